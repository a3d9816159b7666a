/*
 * Turns the day's number into a queue of kind words at nightfall and works it off frame by frame.
 * A phase change to night fills the queue through plan_night; _process then runs the timer down,
 * picks a place to suit the kind at the head and hands both to spawn_kind, which builds the
 * creature, puts it into the world and registers it when this machine hosts. Planning and release
 * are the authority's work; a client's creatures come through the same spawn_kind with
 * spawn_puppet set around the call. Dawn empties the authority's queue and crumbles the creatures
 * on every machine.
 */
#include "game/creatures/enemy_spawner.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "engine/scene/scene_tree.h"
#include "game/build/camp.h"
#include "game/build/structure.h"
#include "game/core/game_state.h"
#include "game/core/boss_calendar.h"
#include "game/creatures/creature_kind.h"
#include "game/creatures/enemy.h"
#include "game/creatures/wildlife.h"
#include "game/core/net_link.h"
#include "game/core/services.h"
#include "game/world/day_cycle.h"
#include "game/world/flood.h"

namespace game {

using eng::Vec3;

namespace {

using eng::TAU;

// Zero is returned for n == 0 only to avoid a modulo by zero; it is no valid index then, so
// callers check for an empty list first.
int rand_index(eng::Rng& rng, size_t n) { return n == 0 ? 0 : static_cast<int>(rng.randi() % static_cast<uint32_t>(n)); }

}  // namespace

EnemySpawner::EnemySpawner() : eng::Node("EnemySpawner") {}
EnemySpawner::~EnemySpawner() = default;

// ---- counting rules ----

double EnemySpawner::mp_mult(int players) { return 1.0 + 0.6 * std::max(players - 1, 0); }
// Extra players add creatures only up to the cap: two players give 1.6, three would give 2.2 and
// are held at 2.0.
double EnemySpawner::count_mult(int players) { return std::min(mp_mult(players), MP_COUNT_CAP); }
// What the cap cuts from the numbers comes back as health, so count times health still equals
// mp_mult. Four players: 2.8 / 2.0 = 1.4 times the health; with two the cap is not reached and the
// factor is 1.
double EnemySpawner::hp_mult(int players) { return mp_mult(players) / count_mult(players); }
double EnemySpawner::wild_hp_mult(int players) { return 1.0 + 0.3 * std::max(players - 1, 0); }
int EnemySpawner::scaled(int n, bool networked, int players) {
    if (!networked) return n;
    // Rounds up, so a group of 4 with two players is 6.4 and becomes 7. The 1e-9 keeps a product
    // that floating point left a hair above a whole number from gaining one more creature.
    return static_cast<int>(std::ceil(n * count_mult(players) - 1e-9));
}
// Starts at 4 on day 1, grows by 3 a day and reaches its limit of 40 on day 13. The sums here are
// done in 64 bits and limited before the cast, so a very late day still fits an int.
int EnemySpawner::crab_count(int64_t d) { return static_cast<int>(std::min<int64_t>(4 + 3 * (d - 1), 40)); }
int EnemySpawner::shadow_count(int64_t d) { return d < 2 ? 0 : static_cast<int>(std::min<int64_t>(2 + 2 * (d - 2), 16)); }
// The integer division adds one every second day: 1 on days 3 and 4, 2 on days 5 and 6, up to 5
// from day 11.
int EnemySpawner::golem_count(int64_t d) { return d < 3 ? 0 : static_cast<int>(std::min<int64_t>(1 + (d - 3) / 2, 5)); }
int EnemySpawner::mole_count(int64_t d) { return d < 3 ? 0 : static_cast<int>(std::min<int64_t>(2 + (d - 3), 10)); }
int EnemySpawner::firefly_count(int64_t d) { return d < 4 ? 0 : static_cast<int>(std::min<int64_t>(3 + (d - 4), 9)); }
int EnemySpawner::bomber_count(int64_t d) { return d < 5 ? 0 : static_cast<int>(std::min<int64_t>(2 + (d - 5), 10)); }
int EnemySpawner::spider_count(int64_t d) { return d < 3 ? 0 : static_cast<int>(std::min<int64_t>(2 + (d - 3), 10)); }
int EnemySpawner::boar_count(int64_t d) { return d < 4 ? 0 : static_cast<int>(std::min<int64_t>(1 + (d - 4) / 2, 5)); }
int EnemySpawner::bat_count(int64_t d) { return d < 6 ? 0 : static_cast<int>(std::min<int64_t>(3 + (d - 6), 8)); }
// The base limit before scaling for players: 8 on day 1, 22 from day 8 on.
int EnemySpawner::max_alive(int64_t d) { return static_cast<int>(std::min<int64_t>(6 + 2 * d, 22)); }

// A dead bear never returns. Otherwise it comes from day 13 regardless, or as early as day 6 if
// its den is under water; without Wildlife only the later day counts.
bool EnemySpawner::bear_comes(int64_t d) {
    GameState* gs = GameState::get();
    if (gs && gs->bear_dead) return false;
    const Wildlife* w = Wildlife::inst.get();
    return d >= 13 || (d >= 6 && w && w->den_drowned());
}

// Wild creatures are left out, so they take no room from the night's creatures under the cap in
// _release.
int EnemySpawner::hostile_count() {
    eng::SceneTree* tree = eng::SceneTree::current();
    if (!tree) return 0;
    int n = 0;
    for (eng::Node* node : tree->get_nodes_in_group("enemies"))
        if (auto* e = dynamic_cast<Enemy*>(node); e && !e->wild) ++n;
    return n;
}

bool EnemySpawner::is_built(const std::string& kind) { return CreatureKind::find(kind) != nullptr; }

// ---- the night's plan ----

const CreatureKind& EnemySpawner::kind_of(const std::string& word) const {
    // The spawner's own rows win over the shared lookup below, which also settles words that are
    // not among them.
    for (const CreatureKind& k : *kinds)
        if (word == k.word) return k;
    return CreatureKind::of(word);
}

void EnemySpawner::plan_night(int64_t d, bool networked, int players, eng::Rng& rng) {
    using Arrival = CreatureKind::Arrival;
    // Order matters from here on: the mixed kinds are queued and shuffled first, and the others
    // are inserted afterwards, so the shuffle cannot move them from their places.
    _queue.clear();
    for (const CreatureKind& k : *kinds)
        if (k.arrival == Arrival::MIXED && k.count)
            for (int i = scaled(k.count(d), networked, players); i > 0; --i) _queue.emplace_back(k.word);
    // Fisher-Yates with our own generator: the same shuffle on every library.
    for (size_t i = _queue.size(); i > 1; --i) std::swap(_queue[i - 1], _queue[static_cast<size_t>(rand_index(rng, i))]);
    auto insert_at = [this](double frac, const char* kind) {
        // The fraction is taken of the queue as it stands now, which grows with each insertion.
        // Clamping keeps the index between the front and the end, so an empty queue or a fraction
        // of 1 is valid too.
        size_t at = std::min(static_cast<size_t>(std::max(frac * static_cast<double>(_queue.size()), 0.0)), _queue.size());
        _queue.insert(_queue.begin() + static_cast<long>(at), kind);
    };
    // Spread kinds stand evenly between 45 % and 85 % of the queue; the once-a-night kinds (bosses,
    // the night bear) at their own place, whatever the number of players.
    for (const CreatureKind& k : *kinds) {
        if (k.arrival == Arrival::SPREAD && k.count) {
            const int g = scaled(k.count(d), networked, players);
            // With g = 2 the fractions are 0.45 and 0.65; with g = 4 they are 0.45, 0.55, 0.65 and
            // 0.75.
            for (int i = 0; i < g; ++i) insert_at(0.45 + 0.4 * i / std::max(g, 1), k.word);
        } else if (k.arrival == Arrival::ONCE && k.comes && k.comes(d)) {
            insert_at(k.at, k.word);
        }
    }
    // The releases are spaced to fill about 60 % of the night, as long as the cap does not hold
    // them back. Counting at least one entry avoids dividing by zero on an empty plan.
    _interval = DayCycle::DURATION[GameState::NIGHT] * 0.6 / static_cast<double>(std::max<size_t>(_queue.size(), 1));
    _timer = 2.0;
}

// ---- places ----

Vec3 EnemySpawner::_origin(eng::Rng& rng) const {
    GameState* gs = GameState::get();
    if (!gs) return Vec3(0.0f);
    auto* camp = Camp::of(gs);
    // A living camp draws three arrivals in four; the rest start from a random living player. The
    // random number is drawn only when there is such a camp, so the generator's sequence depends
    // on it.
    if (camp && camp->is_alive() && rng.randf() < 0.75f) return camp->get_global_position();
    auto alive = gs->alive_players();
    if (!alive.empty())
        if (auto* p = dynamic_cast<eng::Node3D*>(alive[static_cast<size_t>(rand_index(rng, alive.size()))]))
            return p->get_global_position();
    if (auto* p = gs->player_node()) return p->get_global_position();
    return Vec3(0.0f);
}

Vec3 EnemySpawner::shore_spot(const Vec3& origin, eng::Rng& rng) const {
    IslandLink* isl = run_island();
    struct Hit {
        float dist;
        Vec3 p;
    };
    std::vector<Hit> hits;
    const float start = rng.randf() * TAU;
    for (int i = 0; i < 24; ++i) {
        const float a = start + TAU * static_cast<float>(i) / 24.0f;
        const Vec3 dir(std::cos(a), 0.0f, std::sin(a));
        // Walks outward along one of 24 rays, 15 degrees apart, in steps of 2 m and stops at the
        // first point below or barely above the flood. A ray that meets no water within 220 m adds
        // nothing. Without an island the first step already counts as shore.
        for (float r = 4.0f; r < 220.0f; r += 2.0f) {
            Vec3 p = origin + dir * r;
            if (!isl || isl->height_at(p) < Flood::cur + 0.1) {
                p.y = isl ? isl->height_at(p) : 0.0f;
                hits.push_back({r, p});
                break;
            }
        }
    }
    if (hits.empty()) return origin + Vec3(30.0f, 0.0f, 0.0f);
    // A stable sort keeps rays of equal distance in the order they were cast, so the same
    // generator state leads to the same choice.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.dist < b.dist; });
    std::vector<Hit> pick;
    for (const Hit& h : hits)
        if (h.dist >= 16.0f && pick.size() < 6) pick.push_back(h);
    // All the water found is closer than 16 m, as on a small or nearly flooded island: settle for
    // the three nearest hits.
    if (pick.empty())
        for (size_t i = 0; i < std::min<size_t>(3, hits.size()); ++i) pick.push_back(hits[i]);
    Hit h = pick[static_cast<size_t>(rand_index(rng, pick.size()))];
    Vec3 out = h.p - origin;
    out.y = 0.0f;
    const float l = glm::length(out);
    // Moves the spot 1.5 m further out along its ray, past the waterline. The length test avoids
    // dividing by zero, and the height stays that of the hit.
    if (l > 1e-4f) h.p += out / l * 1.5f;
    return h.p;
}

Vec3 EnemySpawner::find_dark_spot(eng::Rng& rng) const {
    GameState* gs = GameState::get();
    IslandLink* isl = run_island();
    eng::SceneTree* tree = get_tree();
    Vec3 from(0.0f);
    if (gs) {
        auto alive = gs->alive_players();
        eng::Node3D* p = alive.empty() ? gs->player_node()
                                       : dynamic_cast<eng::Node3D*>(alive[static_cast<size_t>(rand_index(rng, alive.size()))]);
        if (p) from = p->get_global_position();
    }
    // Up to 40 throws in a ring 20 to 35 m around one player. A spot must stand more than 0.8
    // above the flood and be unlit; if none fits, the creature comes from the shore instead.
    for (int tries = 0; tries < 40 && isl; ++tries) {
        const float a = rng.randf() * TAU, r = rng.randf_range(20.0f, 35.0f);
        Vec3 p = from + Vec3(std::cos(a), 0.0f, std::sin(a)) * r;
        p.y = isl->height_at(p);
        if (p.y <= Flood::cur + 0.8 || Structure::light_at(p) > 0.0) continue;
        bool clear = true;
        // Beyond being unlit, the spot must keep 4 m clear of the reach of each structure burning
        // at half strength or more: a light radius of 10 rules out everything nearer than 14 m.
        if (tree)
            for (eng::Node* n : tree->get_nodes_in_group("lights"))
                if (auto* s = dynamic_cast<Structure*>(n); s && s->is_alive() && s->light_k() >= 0.5 &&
                                                       eng::flat_distance(s->get_global_position(), p) < s->light_radius + 4.0)
                    clear = false;
        if (clear) return p;
    }
    return shore_spot(_origin(rng), rng);
}

Vec3 EnemySpawner::find_high_spot(eng::Rng& rng) const {
    IslandLink* isl = run_island();
    const Vec3 origin = _origin(rng);
    Vec3 best(0.0f);
    // Negative means nothing found yet; an accepted height is above 0.4, so the sign alone decides
    // the fallback at the end.
    float best_h = -1.0f;
    for (int tries = 0; tries < 60 && isl; ++tries) {
        const float a = rng.randf() * TAU, r = rng.randf_range(22.0f, 80.0f);
        Vec3 p = origin + Vec3(std::cos(a), 0.0f, std::sin(a)) * r;
        p.y = isl->height_at(p);
        if (p.y < Flood::cur + 0.8 || Structure::light_at(p) > 0.0) continue;
        const float h = isl->highland_at(p);
        if (h > 0.4f && h > best_h) {
            best_h = h;
            best = p;
            // High enough to stop searching; otherwise all 60 throws are used and the highest one
            // wins.
            if (h > 0.7f) break;
        }
    }
    return best_h >= 0.0f ? best : find_dark_spot(rng);
}

// ---- the factory ----

void EnemySpawner::bosses_first(const std::string& already_out) {
    // Splitting into two lists keeps the order within each group. The timer is left alone, so the
    // first boss still waits out the current interval.
    std::vector<std::string> bosses, rest;
    for (const std::string& w : _queue) (kind_of(w).arrival == CreatureKind::Arrival::ONCE ? bosses : rest).push_back(w);
    if (!already_out.empty()) std::erase(bosses, already_out);
    bosses.insert(bosses.end(), rest.begin(), rest.end());
    _queue = std::move(bosses);
}

std::unique_ptr<Enemy> EnemySpawner::_make(const CreatureKind& k, const std::string& word, const Vec3& point) {
    const GameState* gs = GameState::get();
    std::unique_ptr<Enemy> e = k.make(point);
    e->idle_sound = k.voices.idle;
    e->hit_sound = k.voices.hit;
    e->die_sound = k.voices.die;
    e->wild = !k.exact && k.wild;  // before setup, which may read it
    // The requested word is stored, not the row's own: it is what spawn_fields sends as "kind",
    // and a client looks its row up by it.
    e->net_kind = word;
    e->setup(gs ? gs->day : 1);
    return e;
}

std::unique_ptr<eng::Node> EnemySpawner::every_kind() {
    auto all = std::make_unique<eng::Node>("Kinds");
    const auto one = [&all](const CreatureKind& k) {
        std::unique_ptr<Enemy> e = _make(k, k.word, Vec3(0.0f));
        e->build_model_alone();
        all->add_child(std::move(e));
    };
    for (const CreatureKind& k : CreatureKind::all()) one(k);
    // The sea monster and its tentacles are added rows, outside the night plan.
    for (const CreatureKind& k : CreatureKind::added_rows()) one(k);
    return all;
}

Enemy* EnemySpawner::spawn_kind(const std::string& kind, const Vec3& point) {
    eng::Node3D* world = run_world();
    // Nothing could own the creature.
    if (!world) return nullptr;
    const CreatureKind& k = kind_of(kind);  // a word not in the table makes a sea crab
    std::unique_ptr<Enemy> e = _make(k, kind, point);
    NetLink* net = NetLink::get();
    // Health grows with the team only in a network game, and not for exact kinds or those that
    // scale their own. With four players a wild creature gets 1.9 times its health, another 1.4.
    // On a copy, _on_spawn overwrites both values with the host's.
    if (net && net->active && !k.exact && !k.own_team_hp) {
        e->max_hp *= e->wild ? wild_hp_mult(net->player_count()) : hp_mult(net->player_count());
        e->hp = e->max_hp;
    }
    Vec3 p = point;
    // Exact kinds stay at the given point; the others are set on the ground there, lowered by the
    // kind's depth.
    if (!k.exact) {
        IslandLink* isl = run_island();
        p.y = (isl ? isl->height_at(point) : point.y) - k.depth;
    }
    e->set_position(p);
    // Position and puppet flag are set before add_child, so they already hold when the node enters
    // the tree.
    e->net_puppet = spawn_puppet;
    // Ownership passes to the world with the move, so the plain pointer must be taken first.
    Enemy* raw = e.get();
    world->add_child(std::move(e));
    // The host numbers what it makes and tells the others; a copy is the network's own.
    if (!spawn_puppet && net && net->active && net->is_host)
        if (ReplicationLink* r = ReplicationLink::live()) r->register_enemy(raw);
    return raw;
}

// ---- the night ----

void EnemySpawner::_enter_tree() {
    inst = this;
    add_to_group("spawner");
    if (GameState* gs = GameState::get()) gs->phase_changed.connect(this, &EnemySpawner::_on_phase);
}

void EnemySpawner::_exit_tree() {
    // Clears the handle only if it still points here, so a spawner that has meanwhile taken over
    // keeps its place.
    if (inst.get() == this) inst.reset();
}

void EnemySpawner::_on_phase(int phase) {
    GameState* gs = GameState::get();
    NetLink* net = NetLink::get();
    const bool authority = !net || net->is_authority();
    if (phase == GameState::NIGHT && authority && gs)
        plan_night(gs->day, net && net->active, net ? net->player_count() : 1, eng::Rng::global());
    else if (phase == GameState::DAWN)
        _dawn();
}

void EnemySpawner::_dawn() {
    NetLink* net = NetLink::get();
    if (!net || net->is_authority()) _queue.clear();
    eng::SceneTree* tree = get_tree();
    if (!tree) return;
    // The creatures are gathered first and crumbled afterwards, so crumble() never runs in the
    // middle of the walk over the group.
    std::vector<Enemy*> all;
    for (eng::Node* n : tree->get_nodes_in_group("enemies"))
        if (auto* e = dynamic_cast<Enemy*>(n)) all.push_back(e);
    for (Enemy* e : all) e->crumble();
}

void EnemySpawner::_process(double delta) { _release(delta); }

void EnemySpawner::_release(double delta) {
    GameState* gs = GameState::get();
    NetLink* net = NetLink::get();
    if (_queue.empty() || !gs || gs->game_over || !gs->player_node() || (net && net->is_client())) return;
    _timer -= delta;
    if (_timer > 0.0) return;
    eng::Rng& rng = eng::Rng::global();
    _timer = _interval * rng.randf_range(0.6f, 1.4f);
    // A copy, since the entry is erased below while the word is still needed for the place, the
    // spawn and the pair.
    const std::string head = _queue.front();
    const CreatureKind& k = kind_of(head);
    // The cap scales like the groups do: day 1 with two players gives 8 * 1.6 = 12.8, so 13.
    const int cap = scaled(max_alive(gs->day), net && net->active, net ? net->player_count() : 1);
    if (hostile_count() >= cap && !k.cap_exempt) {
        // The head stays in the queue and is tried again in 1.5 s, in place of the interval just
        // drawn. Kinds behind it wait too, even exempt ones.
        _timer = 1.5;
        return;
    }
    _queue.erase(_queue.begin());
    Vec3 place;
    switch (k.place) {
        case CreatureKind::Place::DARK: place = find_dark_spot(rng); break;
        case CreatureKind::Place::FOREST:
            place = Wildlife::inst.get() ? Wildlife::inst->forest_origin(head == "nbear", rng) : find_dark_spot(rng);
            break;
        case CreatureKind::Place::HIGH: place = find_high_spot(rng); break;
        case CreatureKind::Place::ROOST:
            place = Wildlife::inst.get() ? Wildlife::inst->bat_origin(rng) : find_high_spot(rng);
            break;
        case CreatureKind::Place::SHORE: place = shore_spot(_origin(rng), rng); break;
    }
    spawn_kind(head, place);
    // Some kinds (crabs) come in pairs now and then, from the same spot.
    if (k.pairs && !_queue.empty() && _queue.front() == head && rng.randf() < 0.3f) {
        // The partner uses up its own queue entry, so the night's total is unchanged. It comes at
        // once, with no cap check or wait of its own, up to 2.5 m off on each axis.
        _queue.erase(_queue.begin());
        const float dx = rng.randf_range(-2.5f, 2.5f);
        const float dz = rng.randf_range(-2.5f, 2.5f);
        spawn_kind(head, place + Vec3(dx, 0.0f, dz));
    }
}

}  // namespace game
