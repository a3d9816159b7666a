/*
 * Lays out the island's den, caves, herds, forage and gull colonies, then brings their animals out
 * and takes them back as players come and go. setup() does the layout once from a random stream
 * seeded by the world, so the order of its draws decides the result. After that _process works in
 * ticks: hints and colony moves come first, and bear, herds and bats follow on a peer that is not
 * a client. Herds and roosts keep a count of animals left beside handles to those that are out,
 * and _on_phase refills the counts at dawn.
 */
#include "game/creatures/wildlife.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/scene/scene_tree.h"
#include "game/build/camp.h"
#include "game/core/game_state.h"
#include "game/core/run_queries.h"
#include "game/creatures/bat.h"
#include "game/creatures/bear.h"
#include "game/creatures/bear_den.h"
#include "game/creatures/beast.h"
#include "game/creatures/boar.h"
#include "game/creatures/enemy_spawner.h"
#include "game/creatures/gull_colony.h"
#include "game/creatures/spider_nest.h"
#include "game/creatures/spider_nests.h"
#include "game/gather/cave.h"
#include "game/gather/forage_service.h"
#include "game/gather/tree3d.h"
#include "game/core/net_link.h"
#include "game/world/flood.h"
#include "game/world/island_map.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

using eng::PI;

// No point of `pts` nearer than d (flat).
bool clear_of(const Vec3& p, const std::vector<Vec3>& pts, float d) {
    // An empty list counts as clear, and a point at exactly d passes.
    return std::none_of(pts.begin(), pts.end(), [&](const Vec3& q) { return eng::flat_distance(p, q) < d; });
}

// A flat quarter turn: (0, 0, 1) becomes (1, 0, 0) with sign 1 and (-1, 0, 0) with sign -1. The
// height part is dropped.
Vec3 turned(const Vec3& d, float sign) { return Vec3(sign * d.z, 0.0f, -sign * d.x); }

}  // namespace

Wildlife::Wildlife() : eng::Node3D("Wildlife") {}

void Wildlife::_enter_tree() {
    inst = this;
    if (GameState* gs = GameState::get()) gs->phase_changed.connect(this, &Wildlife::_on_phase);
    Forage::listener = this;
    // The function below may outlive this node, so it holds a handle and answers with an empty
    // list once the node is gone.
    eng::Handle<Wildlife> self(this);
    Bear::guarded_spots = [self] {
        const Wildlife* w = self.get();
        return w ? w->bear_spots() : std::vector<Vec3>{};
    };
}

void Wildlife::_exit_tree() {
    // If another Wildlife has taken over as inst, the hooks are its own and must stay.
    if (inst.get() != this) return;
    inst.reset();
    if (Forage::listener == this) Forage::listener = nullptr;
    Bear::guarded_spots = nullptr;
}

// ---- placement ----

Forage* Wildlife::_place_forage(const std::string& kind, const Vec3& p, eng::Rng& rng, const IslandMap& island) {
    const float yaw = rng.randf() * 2.0f * PI;
    ForageService* fs = ForageService::inst.get();
    if (!fs) return nullptr;  // the draw above is taken all the same, so peers stay in step
    Forage* f = fs->add(kind, this);
    f->set_global_position(Vec3(p.x, island.height_at(p) - 0.05f, p.z));
    f->set_rotation(Vec3(0.0f, yaw, 0.0f));
    forage.push_back(f);
    return f;
}

// Spider nests, crags and trees must stand before this runs, since it reads their positions. Each
// step adds to the lists that later steps keep clear of, so den, caves, herds, forage and colonies
// can't be reordered freely. Any draw added, dropped or moved shifts everything placed after it.
std::vector<WorldPopulation::Zone> Wildlife::setup(const IslandMap& island) {
    std::vector<WorldPopulation::Zone> zones;
    eng::Rng rng(static_cast<uint64_t>(island.world_seed * SEED_MULT + SEED_ADD));
    const Vec3 spawn = island.spawn_point;
    auto ground = [&](const Vec3& p) { return island.height_at(p); };

    std::vector<Vec3> taken, crags;
    // Places already claimed; the den and the caves are added to the list as they are chosen.
    if (SpiderNests* sn = SpiderNests::inst.get()) {
        for (SpiderNest* n : sn->nests) taken.push_back(n->get_global_position());
        if (sn->lair_ok) taken.push_back(sn->lair);
    }
    for (eng::Node* n : group_nodes("crags"))
        if (auto* c = dynamic_cast<eng::Node3D*>(n)) crags.push_back(c->get_global_position());

    std::vector<Vec3> cave_c, den_c, boar_c, berry_c, coast_c;
    // Tests every third grid vertex, 65 by 65 points. A point may enter several lists: level
    // forest 35 m from the spawn is a candidate both for boars and for berries.
    for (int j = 3; j <= 195; j += 3)
        for (int i = 3; i <= 195; i += 3) {
            const Vec3 p = IslandMap::vertex_point(i, j);
            const float h = ground(p);
            if (h < 0.4f) continue;
            const float dc = eng::flat_distance(p, spawn), hl = island.highland_at(p), sl = island.slope_at(p);
            const int b = island.biome_at(p);
            if (hl > 0.42f && h > 3.0f && sl < 0.85f && dc > CAMP_FREE && clear_of(p, taken, 14.0f) && clear_of(p, crags, 7.0f))
                cave_c.push_back(p);
            if (hl > 0.38f && hl < 0.8f && h > 2.6f && sl < 0.55f && dc > 45.0f && clear_of(p, taken, 25.0f)) den_c.push_back(p);
            if (b == IslandMap::FOREST && sl < 0.5f && dc > 30.0f) boar_c.push_back(p);
            if ((b == IslandMap::FOREST || b == IslandMap::MEADOW) && sl < 0.5f && dc > 18.0f) berry_c.push_back(p);
            if (b == IslandMap::BEACH && h > 0.5f && h < 1.6f && sl < 0.6f && dc > 25.0f) coast_c.push_back(p);
        }
    // The lists are walked from the front below, so the shuffle is what makes the first fit a
    // random choice. The order of these five calls is part of the stream too.
    rng.shuffle(cave_c);
    rng.shuffle(den_c);
    rng.shuffle(boar_c);
    rng.shuffle(coast_c);
    rng.shuffle(berry_c);

    // The den: among the first 60 candidates, the one with the most pines within 12 m.
    std::vector<Vec3> pines;
    for (eng::Node* n : group_nodes("trees"))
        if (auto* t = dynamic_cast<Tree3D*>(n); t && t->kind == Tree3D::PINE) pines.push_back(t->get_global_position());
    // Starting at -1 lets a candidate with no pines at all win, so den_ok is false only when den_c
    // is empty. On a tie the earlier candidate stays.
    int best = -1;
    for (size_t k = 0; k < std::min<size_t>(60, den_c.size()); ++k) {
        const int count = static_cast<int>(
            std::count_if(pines.begin(), pines.end(), [&](const Vec3& q) { return eng::flat_distance(q, den_c[k]) < 12.0f; }));
        if (count > best) {
            best = count;
            den = den_c[k];
        }
    }
    den_ok = best >= 0;
    if (den_ok) {
        den.y = ground(den);
        taken.push_back(den);
        zones.push_back({den, 5.5f});
    }

    // Caves, in three passes with looser rules.
    struct Pass {
        // For the mouth, the distances to claimed places and to other caves; for the tunnel, the
        // least highland value at its middle and the room to crags, with 2 m more to claimed
        // places.
        float taken, spacing, mid_hl, gap;
    };
    const Pass passes[3] = {{16.0f, CAVE_SPACING, 0.4f, 6.0f}, {10.0f, 21.0f, 0.32f, 6.0f}, {8.0f, 15.0f, 0.3f, 4.5f}};
    std::vector<Vec3> cave_at;
    std::vector<bool> used(cave_c.size(), false);
    // A later pass tries the leftover candidates again and runs only while caves are lacking; a
    // cave placed earlier still blocks its surroundings.
    for (const Pass& pass : passes)
        for (size_t ci = 0; ci < cave_c.size() && static_cast<int>(caves.size()) < CAVES; ++ci) {
            const Vec3 p = cave_c[ci];
            if (used[ci] || !clear_of(p, taken, pass.taken) || !clear_of(p, cave_at, pass.spacing)) continue;
            // Height differences over 3 m along x and z, which together point uphill. The tunnel
            // prefers to run that way, into the hill.
            const Vec3 slope(ground(p + Vec3(1.5f, 0, 0)) - ground(p - Vec3(1.5f, 0, 0)), 0.0f,
                             ground(p + Vec3(0, 0, 1.5f)) - ground(p - Vec3(0, 0, 1.5f)));
            const Vec3 away = eng::safe_normalize(Vec3(p.x - spawn.x, 0.0f, p.z - spawn.z), Vec3(0, 0, 1));
            std::vector<Vec3> dirs;
            // Below 0.25 over those 3 m the direction says little, and on level ground normalizing
            // it would divide by zero.
            if (glm::length(slope) > 0.25f) {
                const Vec3 up = glm::normalize(slope);
                // Uphill is dropped when it leads back toward the spawn, more than about 107
                // degrees off the outward direction.
                if (glm::dot(up, away) > -0.3f) dirs.push_back(up);
            }
            // Order is preference, as the first direction that fits is taken: uphill, then
            // outward, then the two sides.
            dirs.push_back(away);
            dirs.push_back(turned(away, 1.0f));
            dirs.push_back(turned(away, -1.0f));
            auto fits = [&](const Vec3& d) {
                const Vec3 back = p + d * Cave::LENGTH, mid = p + d * (Cave::LENGTH / 2.0f);
                const float rise = ground(back) - ground(p);
                if (rise < -2.5f || rise > 4.0f || island.highland_at(back) < 0.3f || ground(back) < 3.0f) return false;
                if (island.highland_at(mid) < pass.mid_hl || eng::flat_distance(mid, spawn) < CAMP_FREE + 1.0f) return false;
                // Five points from the mouth to the far end. The last one needs only high ground;
                // the distances to crags and claimed places aren't asked of it.
                for (int k = 0; k <= 4; ++k) {
                    const Vec3 q = p + d * (Cave::LENGTH * static_cast<float>(k) / 4.0f);
                    if (island.highland_at(q) < 0.3f) return false;
                    if (k < 4 && (!clear_of(q, crags, pass.gap) || !clear_of(q, taken, pass.gap + 2.0f))) return false;
                }
                return true;
            };
            const auto d = std::find_if(dirs.begin(), dirs.end(), fits);
            if (d == dirs.end()) continue;
            auto cave = std::make_unique<Cave>();
            // The index in caves is the number; peers that place in the same order give a cave the
            // same one.
            cave->net_id = static_cast<int>(caves.size());
            Cave* c = cave.get();
            add_child(std::move(cave));
            c->set_global_position(Vec3(p.x, ground(p), p.z));
            // Turns the cave's local +z onto d: a direction of (1, 0, 0) gives a quarter turn.
            c->set_rotation(Vec3(0.0f, std::atan2(d->x, d->z), 0.0f));
            caves.push_back(c);
            used[ci] = true;
            cave_at.push_back(p);
            taken.push_back(p);
            // Four circles at 0, 4, 8 and 12 m with a radius of 4.5 overlap into one cleared strip
            // along the tunnel.
            for (int k = 0; k < 4; ++k) zones.push_back({p + *d * (4.0f * static_cast<float>(k)), 4.5f});
        }

    // The herds' places: apart from each other and from what is taken; they clear nothing.
    std::vector<Vec3> herd_at;
    for (const Vec3& p : boar_c) {
        if (static_cast<int>(herds.size()) >= HERDS) break;
        // Boar candidates are tested against the den and the caves too, since both are in taken by
        // now.
        if (!clear_of(p, herd_at, 45.0f) || !clear_of(p, taken, 20.0f)) continue;
        herd_at.push_back(p);
        herds.push_back({Vec3(p.x, ground(p), p.z), HERD_SIZE, {}});
    }

    std::vector<Vec3> forage_at;
    // The spot is recorded even when no forage service exists and nothing is placed. The loops
    // below count forage_at, so they end at the same point and use the same draws either way.
    auto put = [&](const std::string& kind, const Vec3& p) {
        _place_forage(kind, p, rng, island);
        forage_at.push_back(p);
        zones.push_back({p, 1.4f});
    };
    if (den_ok)
        for (int t = 0; t < 40 && static_cast<int>(forage_at.size()) < HIVES + DEN_BERRIES; ++t) {
            const float a = rng.randf() * 2.0f * PI, r = rng.randf_range(7.0f, 20.0f);
            const Vec3 p = den + Vec3(std::cos(a), 0.0f, std::sin(a)) * r;
            if (ground(p) < 1.5f || island.slope_at(p) > 0.7f || eng::flat_distance(p, spawn) < CAMP_FREE - 8.0f ||
                !clear_of(p, forage_at, 5.0f))
                continue;
            put(static_cast<int>(forage_at.size()) < HIVES ? "hive" : "berry", p);
        }
    int wild = 0;
    for (const Vec3& p : berry_c) {
        if (wild >= WILD_BERRIES) break;
        // forage_at already holds the hives and bushes by the den, so wild berries keep 25 m from
        // those as well.
        if (!clear_of(p, forage_at, 25.0f)) continue;
        put("berry", p);
        ++wild;
    }

    // Colonies on the beach, each with two nests on opposite sides.
    std::vector<Vec3> colony_at;
    ForageService* fs = ForageService::inst.get();
    for (const Vec3& p : coast_c) {
        if (static_cast<int>(colonies.size()) >= COLONIES) break;
        if (!clear_of(p, colony_at, 35.0f)) continue;
        colony_at.push_back(p);
        GullColony* col = GullColony::place(*this, static_cast<int>(colonies.size()), Vec3(p.x, ground(p), p.z));
        if (fs)
            for (int k = 0; k < 2; ++k) {
                Forage* n = fs->add("gullnest", this);
                n->offset = GullColony::nest_offset(k);
                // A nest takes the height of the ground under itself, not that of the colony's
                // centre, so it sits right on sloping sand.
                const Vec3 at = col->get_global_position() + n->offset;
                n->set_global_position(Vec3(at.x, ground(at), at.z));
                forage.push_back(n);
                col->nests.emplace_back(n);
            }
        colonies.push_back(col);
        zones.push_back({p, 3.0f});
    }

    gull_spots = GullColony::find_spots(island);
    // One read-only list shared by all colonies instead of a copy for each.
    const auto spots = std::make_shared<const std::vector<Vec3>>(gull_spots);
    for (GullColony* c : colonies) c->spots = spots;

    // Rocks in the zones leave now, before anything numbers them; the caves' own ore comes after.
    auto* world = dynamic_cast<eng::Node3D*>(get_parent());
    WorldPopulation::clear_rocks(world, zones);
    for (Cave* c : caves) {
        c->build(rng, island);
        c->place_ore(rng, island, world);
        // One roost per cave, pushed in the same order: _tick_bats pairs cave_bats[i] with
        // caves[i].
        cave_bats.push_back({BATS, {}});
    }
    if (den_ok) _den_root = BearDen::build(*this, den, spawn, rng);
    // Taken after the last draw, so peers that placed alike hold the same state here.
    placed_state = rng.get_state();
    return zones;
}

// ---- what others ask ----

bool Wildlife::den_drowned() const {
    // Without a den the answer is true, so callers can use it as the one test for a usable den.
    // With one, the den counts as lost slightly early: at a height of 3.0 once the water passes
    // 2.7.
    if (!den_ok) return true;
    const IslandLink* isl = run_island();
    return (isl ? isl->height_at(den) : den.y) < Flood::cur + 0.3;
}

std::vector<Vec3> Wildlife::bear_spots() const {
    std::vector<Vec3> out;
    if (!den_ok) return out;
    // Forage round the den is placed up to 20 m away, so 24 takes in all of it, and any wild bush
    // that happens to stand as near. Picked plants drop out until they are ready again.
    for (const Forage* f : forage)
        if (f->kind != "gullnest" && f->is_ready() && eng::flat_distance(f->get_global_position(), den) < 24.0f)
            out.push_back(f->get_global_position());
    return out;
}

Vec3 Wildlife::bat_origin(eng::Rng& rng) const {
    std::vector<Vec3> mouths;
    for (const Cave* c : caves)
        if (!c->drowned()) mouths.push_back(c->local_point(0.0f, 1.0f));
    EnemySpawner* sp = EnemySpawner::inst.get();
    const GameState* gs = GameState::get();
    const auto* camp = Camp::of(gs);
    if (!mouths.empty()) {
        // One mouth is drawn, and if it lies too far from the camp the high spot is used; the
        // other mouths aren't tried.
        const Vec3 pick = rng.pick(mouths);
        if (!camp || eng::flat_distance(pick, camp->get_global_position()) < 110.0f) return pick;
    }
    return sp ? sp->find_high_spot(rng) : Vec3(0.0f);
}

Vec3 Wildlife::forest_origin(bool is_bear, eng::Rng& rng) {
    const GameState* gs = GameState::get();
    const IslandLink* isl = run_island();
    const auto* camp = Camp::of(gs);
    // The distances below are measured from the camp, or from the spawn place when there is no
    // camp.
    const Vec3 ref = camp ? camp->get_global_position() : (isl ? isl->spawn_place() : Vec3(0.0f));
    if (is_bear) {
        // The den's own bear leaves before a place is given for another, so the two are never out
        // together.
        if (Bear* b = bear.get(); b && b->is_alive()) b->despawn();
        bear.reset();
        if (!den_drowned() && eng::flat_distance(den, ref) < 110.0f) return den;
    } else {
        std::vector<Vec3> places;
        for (const Herd& h : herds)
            if ((isl ? isl->height_at(h.p) : h.p.y) > Flood::cur + 0.5 && eng::flat_distance(h.p, ref) < 90.0f)
                places.push_back(h.p);
        if (!places.empty()) {
            Vec3 p = rng.pick(places);
            // Two separate declarations fix the order of the draws; as arguments of one
            // constructor call, it would be left to the compiler.
            const float dx = rng.randf_range(-3.0f, 3.0f), dz = rng.randf_range(-3.0f, 3.0f);
            return p + Vec3(dx, 0.0f, dz);
        }
    }
    EnemySpawner* sp = EnemySpawner::inst.get();
    return sp ? sp->find_dark_spot(rng) : ref;
}

void Wildlife::on_harvest(Forage& f, int) {
    // A robbed nest sends its colony's gulls up on every peer (the harvest cries at the nest itself).
    if (f.kind == "gullnest")
        for (GullColony* c : colonies)
            if (std::any_of(c->nests.begin(), c->nests.end(), [&](const eng::Handle<Forage>& n) { return n.get() == &f; }))
                c->scare();
    // A hive robbed while the bees are awake angers the den bear nearby (it answers on the authority).
    if (f.kind == "hive" && Forage::bees_awake())
        if (Bear* b = bear.get()) b->on_hive_robbed(f.get_global_position());
}

Bear* Wildlife::spawn_bear() {
    EnemySpawner* sp = EnemySpawner::inst.get();
    Bear* b = sp && den_ok ? Bear::spawn_at_den(*sp, den) : nullptr;
    // A failed spawn stores null, which also clears the old handle. A bear still alive isn't
    // looked for here, so the caller must do that first.
    bear = b;
    return b;
}

// ---- the run ----

void Wildlife::_process(double delta) {
    GameState* gs = GameState::get();
    if (!site_tick(gs, _tick, delta, TICK)) return;
    _hints();
    _move_colonies();
    const NetLink* net = NetLink::get();
    // Clients stop here: creatures are brought out and taken back on the authority alone, while
    // the hints and colony calls above run on every peer.
    if ((net && net->is_client()) || !EnemySpawner::inst.get()) return;
    _tick_bear();
    _tick_herds();
    _tick_bats();
}

void Wildlife::_tick_bear() {
    GameState* gs = GameState::get();
    // Once bear_dead is set, this function brings no bear out again.
    if (!gs || gs->bear_dead) return;
    Bear* b = bear.get();
    if (b && !b->is_alive()) {
        bear.reset();
        b = nullptr;
    }
    if (!b) {
        // From day 13 on, no new bear leaves the den at night; one already out isn't touched by
        // this test.
        if (den_drowned() || (gs->phase == GameState::NIGHT && gs->day >= 13)) return;
        if (gs->any_player_near(den, BEAR_SPAWN_R)) spawn_bear();
        return;
    }
    // It goes home only when calm and with no player near either the bear or the den. Testing the
    // bear's place alone could remove it while someone stands at the den, and the next tick could
    // bring it straight back.
    if (b->mode != Beast::ANGRY && !gs->any_player_near(b->get_global_position(), BEAR_FORGET_R) &&
        !gs->any_player_near(den, BEAR_FORGET_R)) {
        b->despawn();
        bear.reset();
    }
}

void Wildlife::_hints() {
    GameState* gs = GameState::get();
    const eng::Node3D* me = run_player();
    if (!me) return;
    const Vec3 p = me->get_global_position();
    auto near = [&](const Vec3& q, float r) { return eng::flat_distance(p, q) < r; };
    struct Hint {
        const char* key;
        bool when;
        const char *title, *line;
        Color color;
    };
    const Hint hints[] = {
        {"den", den_ok && !gs->bear_dead && near(den, 28.0f), "Берлога Хозяина бора",
         "Днём медведь сторожит ульи и малинник. Ночью спит — тогда и бери мёд", Color(0.95f, 0.75f, 0.45f)},
        {"cave", std::any_of(caves.begin(), caves.end(), [&](const Cave* c) { return near(c->center(), 14.0f); }), "Пещера",
         "В глубине — богатая руда (кирка). Под сводом спят летучие мыши", Color(0.6f, 0.85f, 1.0f)},
        {"herd", std::any_of(herds.begin(), herds.end(), [&](const Herd& h) { return near(h.p, 22.0f); }), "Кабаны",
         "Не подходи близко — стадо бросится. Мясо лечит (H)", Color(0.85f, 0.7f, 0.55f)},
        {"gulls",
         std::any_of(colonies.begin(), colonies.end(),
                     [&](const GullColony* c) { return near(c->get_global_position(), 16.0f); }),
         "Птичий базар", "В гнёздах — яйца. Чайки улетают перед бедой", Color(0.9f, 0.95f, 1.0f)},
    };
    // One banner per tick, in table order. Another that is due stays unseen and gets its chance on
    // a later tick, if the player is still near.
    for (const Hint& h : hints) {
        if (_seen[h.key] || !h.when) continue;
        _seen[h.key] = true;
        gs->banner.emit(h.title, h.line, h.color);
        return;
    }
}

namespace {

// Drops the dead and the freed from a list of creatures; returns how many died.
int prune(std::vector<eng::Handle<Enemy>>& list) {
    // A creature that was freed counts as dead too. Code that takes creatures away alive must
    // therefore clear its list itself, or the herd or roost would shrink.
    const size_t was = list.size();
    std::erase_if(list, [](const eng::Handle<Enemy>& h) {
        Enemy* e = h.get();
        return !e || !e->is_alive();
    });
    return static_cast<int>(was - list.size());
}

}  // namespace

void Wildlife::_tick_herds() {
    GameState* gs = GameState::get();
    EnemySpawner* sp = EnemySpawner::inst.get();
    const IslandLink* isl = run_island();
    if (!gs || !sp || !isl) return;
    for (size_t i = 0; i < herds.size(); ++i) {
        Herd& h = herds[i];
        // With 3 left and one of the three killed, 2 remain. Those are all that come out the next
        // time, until dawn refills the count.
        h.left = std::max(h.left - prune(h.boars), 0);
        // A herd whose place the sea took never comes out again, and its boars leave once none is
        // angry: their home is under water, so they would stand at the shore for the rest of the run.
        const bool drowned = isl->height_at(h.p) < Flood::cur + 0.5;
        if (h.boars.empty()) {
            if (drowned || h.left <= 0 || !gs->any_player_near(h.p, HERD_SPAWN_R)) continue;
            for (int k = 0; k < h.left; ++k) {
                // Spreads the boars evenly on a circle of 2.5 m round the place: four of them
                // stand at 0, 90, 180 and 270 degrees.
                const float a = 2.0f * PI * static_cast<float>(k) / static_cast<float>(h.left);
                if (Boar* b = Boar::spawn_wild(*sp, h.p + Vec3(std::cos(a), 0.0f, std::sin(a)) * 2.5f, h.p, static_cast<int>(i)))
                    h.boars.emplace_back(b);
            }
        } else if ((drowned || !gs->any_player_near(h.p, HERD_FORGET_R)) &&
                   std::none_of(h.boars.begin(), h.boars.end(), [](const eng::Handle<Enemy>& b) {
                       const auto* beast = dynamic_cast<const Beast*>(b.get());
                       return beast && beast->mode == Beast::ANGRY;
                   })) {
            // Taken away, not killed: the list empties before their removal could count as deaths.
            for (const auto& b : h.boars)
                if (Enemy* e = b.get()) e->despawn();
            h.boars.clear();
        }
    }
}

void Wildlife::_tick_bats() {
    GameState* gs = GameState::get();
    EnemySpawner* sp = EnemySpawner::inst.get();
    if (!gs || !sp) return;
    // The global generator serves here, since this runs on the authority alone and has no need to
    // match other peers.
    eng::Rng& r = eng::Rng::global();
    for (size_t i = 0; i < caves.size() && i < cave_bats.size(); ++i) {
        Roost& roost = cave_bats[i];
        Cave* c = caves[i];
        roost.left = std::max(roost.left - prune(roost.bats), 0);
        // The dead are counted first, but a flooded cave neither sends bats out nor calls back
        // those already out.
        if (c->drowned()) continue;
        const Vec3 mid = c->center();
        if (roost.bats.empty()) {
            if (roost.left <= 0 || !gs->any_player_near(mid, CAVE_SPAWN_R) || c->roosts.empty()) continue;
            for (int k = 0; k < roost.left; ++k) {
                const float dx = r.randf_range(-0.4f, 0.4f), dz = r.randf_range(-0.4f, 0.4f);
                // Roosts are reused in turn when there are more bats than places: with four
                // roosts, the sixth bat (k = 5) gets roost 1. The random shift keeps two on one
                // roost apart.
                const Vec3 at = c->roosts[static_cast<size_t>(k) % c->roosts.size()] + Vec3(dx, 0.0f, dz);
                if (Bat* b = Bat::spawn_roosting(*sp, at, Cave::ROOF)) roost.bats.emplace_back(b);
            }
        } else if (!gs->any_player_near(mid, CAVE_FORGET_R) &&
                   std::all_of(roost.bats.begin(), roost.bats.end(), [](const eng::Handle<Enemy>& b) {
                       const auto* bat = dynamic_cast<const Bat*>(b.get());
                       return !bat || bat->roosting;
                   })) {
            // Reached only when the whole roost sleeps; a single waking bat keeps all of them out,
            // however far the players are.
            for (const auto& b : roost.bats)
                if (Enemy* e = b.get()) e->despawn();
            roost.bats.clear();
        }
    }
}

// The host decides every move (clients follow its "gmove"), so a nest stands at one place everywhere.
void Wildlife::_move_colonies() {
    for (GullColony* c : colonies) c->host_move();
}

void Wildlife::_on_phase(int phase) {
    GameState* gs = GameState::get();
    // At sea the island's days pass unseen: no refills, no omen over the waves.
    if (!gs || voyage_under_way(gs->voyage_info())) return;
    if (phase == GameState::DAWN) {
        // Only the count is refilled. Boars already out get no company until their list is empty
        // and the herd comes out anew.
        for (Herd& h : herds) h.left = HERD_SIZE;
        // From day 6 on, a roost holds one bat more.
        for (Roost& r : cave_bats) r.left = gs->day >= 6 ? BATS + 1 : BATS;
    } else if (phase == GameState::EVENING) {
        // The gulls leave before a boss night; raised after the evening's own banner, it shows next.
        const IslandLink* isl = run_island();
        // One colony above the water is enough for the omen. Without an island or with all
        // colonies flooded there are no gulls to leave, and the banner stays away.
        const bool dry = std::any_of(colonies.begin(), colonies.end(), [&](const GullColony* c) {
            return isl && isl->height_at(c->get_global_position()) > Flood::cur;
        });
        if (GullColony::omen_tonight(gs->day) && dry)
            gs->banner.emit("Чайки улетели с берега!", "Птицы чуют беду — этой ночью придёт кто-то большой",
                            Color(0.85f, 0.9f, 1.0f));
    }
}

}  // namespace game
