/*
 * Holds the table of creature kinds and looks rows up by their word. ROWS is fixed and is what
 * all() hands out; rows added while running sit in a separate list that find() searches second. A
 * row's make function builds the creature's class and returns it as an Enemy. Lookups either
 * report a missing word with null, through find(), or fall back to the sea crab, through of().
 */
#include "game/creatures/creature_kind.h"

#include <deque>

#include "game/creatures/bat.h"
#include "game/creatures/bear.h"
#include "game/creatures/boar.h"
#include "game/creatures/bomber_crab.h"
#include "game/creatures/crab_zombie.h"
#include "game/creatures/enemy_spawner.h"
#include "game/creatures/firefly.h"
#include "game/creatures/golem.h"
#include "game/creatures/great_mole.h"
#include "game/creatures/king_crab.h"
#include "game/creatures/mole_crab.h"
#include "game/creatures/shadow_wraith.h"
#include "game/creatures/spider.h"
#include "game/creatures/spider_queen.h"

namespace game {

namespace {

// Each class gets its own plain function with the signature `make` needs. The point is ignored,
// since these classes need no field set from it.
template <class T>
std::unique_ptr<Enemy> plain(const eng::Vec3&) {
    return std::make_unique<T>();
}

// A spider bound to the point it is made at (a nest's guard) or bound by its maker (the queen's brood).
std::unique_ptr<Enemy> bound_spider(const eng::Vec3& at) {
    // Kept as a Spider until both fields are set, because they can't be reached through the Enemy
    // pointer that is returned.
    auto s = std::make_unique<Spider>();
    s->home = at;
    s->home_bound = true;
    return s;
}

// Shared by four rows: the night spider, the nest's guard, the queen and her brood.
constexpr CreatureKind::Voices SPIDER_VOICES = {"spider", "crab_hit", "spider_die"};

// The order of rows matters, as all() hands it on as the night plan's order. Fields must be named
// in the order the struct declares them, or the table won't compile. A row that leaves out the
// arrival gets NONE and stays out of the night's queue. One class may serve several words: "nboar"
// is the boar mixed into the night and counted as hostile, while "boar" is the same class as a
// wild animal of the day.
const std::vector<CreatureKind> ROWS = {
    {.word = "crab",
     .make = plain<CrabZombie>,
     .voices = {"crab_click", "crab_hit", "crab_die"},
     .arrival = CreatureKind::Arrival::MIXED,
     .count = EnemySpawner::crab_count,
     .place = CreatureKind::Place::SHORE,
     .depth = 1.0f,
     .pairs = true},
    {.word = "shadow",
     .make = plain<ShadowWraith>,
     .voices = {"shadow", "shadow_hit", "shadow_die"},
     .arrival = CreatureKind::Arrival::MIXED,
     .count = EnemySpawner::shadow_count,
     .place = CreatureKind::Place::DARK,
     .depth = 1.5f},
    {.word = "mole",
     .make = plain<MoleCrab>,
     .voices = {"crab_click", "crab_hit", "crab_die"},
     .arrival = CreatureKind::Arrival::MIXED,
     .count = EnemySpawner::mole_count,
     .place = CreatureKind::Place::SHORE,
     .depth = MoleCrab::UNDER_DEPTH},
    {.word = "firefly",
     .make = plain<Firefly>,
     .voices = {"buzz", "shadow_hit", "shadow_die"},
     .own_voices = Firefly::add_voices,
     .arrival = CreatureKind::Arrival::MIXED,
     .count = EnemySpawner::firefly_count,
     .place = CreatureKind::Place::DARK,
     .depth = -Firefly::FLY_H},
    {.word = "bomber",
     .make = plain<BomberCrab>,
     .voices = {"crab_click", "crab_hit", "crab_die"},
     .arrival = CreatureKind::Arrival::MIXED,
     .count = EnemySpawner::bomber_count,
     .place = CreatureKind::Place::SHORE,
     .depth = 1.0f},
    {.word = "spider",
     .make = plain<Spider>,
     .voices = SPIDER_VOICES,
     .arrival = CreatureKind::Arrival::MIXED,
     .count = EnemySpawner::spider_count,
     .place = CreatureKind::Place::HIGH,
     .depth = 0.7f},
    {.word = "nboar",
     .make = plain<Boar>,
     .voices = {"boar", "crab_hit", "boar_die"},
     .arrival = CreatureKind::Arrival::MIXED,
     .count = EnemySpawner::boar_count,
     .place = CreatureKind::Place::FOREST,
     .depth = 0.6f},
    {.word = "nbat",
     .make = plain<Bat>,
     .voices = {"bat", "shadow_hit", "bat"},
     .arrival = CreatureKind::Arrival::MIXED,
     .count = EnemySpawner::bat_count,
     .place = CreatureKind::Place::ROOST,
     .depth = -Bat::FLY_H},
    {.word = "golem",
     .make = plain<Golem>,
     .voices = {"golem", "stone", "golem_die"},
     .arrival = CreatureKind::Arrival::SPREAD,
     .count = EnemySpawner::golem_count,
     .place = CreatureKind::Place::SHORE,
     .depth = 2.6f},
    // The island's own animals, put out by day near the players.
    {.word = "bear",
     .make = plain<Bear>,
     .voices = {"bear_grunt", "crab_hit", "bear_die"},
     .wild = true,
     .own_team_hp = true,
     .depth = 0.0f},
    {.word = "boar", .make = plain<Boar>, .voices = {"boar", "crab_hit", "boar_die"}, .wild = true, .depth = 0.0f},
    {.word = "bat", .make = plain<Bat>, .voices = {"bat", "shadow_hit", "bat"}, .wild = true, .depth = -Bat::FLY_H},
    // A nest's guards and the queen are the island's too; her brood counts as hostile.
    {.word = "gspider", .make = bound_spider, .voices = SPIDER_VOICES, .wild = true, .depth = 0.7f},
    {.word = "queen", .make = plain<SpiderQueen>, .voices = SPIDER_VOICES, .wild = true, .own_team_hp = true, .depth = 0.0f},
    {.word = "brood", .make = bound_spider, .voices = SPIDER_VOICES, .depth = 0.7f},
    // The bosses: once on their nights, whatever the team (their classes scale for it), never held back
    // by the cap. The night bear's row goes between them.
    {.word = "king",
     .make = plain<KingCrab>,
     .voices = {"crab_click", "crab_hit", "crab_die"},
     .arrival = CreatureKind::Arrival::ONCE,
     .comes = KingCrab::is_boss_night,
     .at = 0.2,
     .place = CreatureKind::Place::SHORE,
     .cap_exempt = true,
     .own_team_hp = true,
     .depth = 2.6f},
    // The bear comes to the camp on its nights, halfway through the queue, once whatever the team.
    {.word = "nbear",
     .make = plain<Bear>,
     .voices = {"bear_grunt", "crab_hit", "bear_die"},
     .arrival = CreatureKind::Arrival::ONCE,
     .comes = EnemySpawner::bear_comes,
     .at = 0.5,
     .place = CreatureKind::Place::FOREST,
     .own_team_hp = true,
     .depth = 0.6f},
    {.word = "bigmole",
     .make = plain<GreatMole>,
     .voices = {"crab_click", "crab_hit", "crab_die"},
     .arrival = CreatureKind::Arrival::ONCE,
     .comes = GreatMole::is_boss_night,
     .at = 0.25,
     .place = CreatureKind::Place::SHORE,
     .cap_exempt = true,
     .own_team_hp = true,
     .depth = MoleCrab::UNDER_DEPTH},
};

// Rows added from above; a deque keeps the references handed out valid.
std::deque<CreatureKind>& added() {
    // Created at the first call and kept until the program ends.
    static std::deque<CreatureKind> rows;
    return rows;
}

}  // namespace

const std::vector<CreatureKind>& CreatureKind::all() { return ROWS; }

// Compares the text, not the pointers, in a plain walk over both lists. The table comes first. A
// returned pointer stays good, since the table is constant and added rows are only ever appended.
const CreatureKind* CreatureKind::find(std::string_view word) {
    for (const CreatureKind& k : ROWS)
        if (word == k.word) return &k;
    for (const CreatureKind& k : added())
        if (word == k.word) return &k;
    return nullptr;
}

const std::deque<CreatureKind>& CreatureKind::added_rows() { return added(); }

void CreatureKind::add(CreatureKind row) {
    // A row without a word or a maker, or whose word is already taken, is dropped silently, so the
    // first holder of a word keeps it. The null test must come before find(), because a string
    // view can't be made from a null pointer.
    if (!row.word || !row.make || find(row.word)) return;
    added().push_back(std::move(row));
}

void CreatureKind::add_voices() {
    // A kind that leaves own_voices null gets by with clips named in its row; in this table just
    // the firefly brings its own.
    for (const CreatureKind& k : ROWS)
        if (k.own_voices) k.own_voices();
}

const CreatureKind& CreatureKind::of(std::string_view word) {
    const CreatureKind* k = find(word);
    // The fallback is dereferenced without a check, so the table must always keep a row with the
    // word "crab".
    return k ? *k : *find("crab");
}

}  // namespace game
