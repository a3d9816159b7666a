/*
 * Picks the lair and nest sites from one seeded generator, then tends them on a slow tick. setup()
 * scans the island grid for the lair, builds it, shuffles the nest candidates and keeps the first
 * that fit; lair, lair_ok and nests hold the result for the later code. The crags must already be
 * in their group by then, or nests could land on them. _process shows hints on every peer, but
 * clients stop before the part that spawns guards and the queen.
 */
#include "game/creatures/spider_nests.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/omni_light3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/scene/scene_tree.h"
#include "game/core/game_state.h"
#include "game/core/run_queries.h"
#include "game/core/settings.h"
#include "game/creatures/enemy_spawner.h"
#include "game/creatures/spider.h"
#include "game/creatures/spider_nest.h"
#include "game/creatures/spider_queen.h"
#include "game/net/message.h"
#include "game/net/net.h"
#include "game/net/msg_creatures.h"
#include "game/visual/mesh_merge.h"
#include "game/visual/nest_materials.h"
#include "game/visual/proc_tex.h"
#include "game/world/flood.h"
#include "game/world/island_map.h"
#include "game/core/collision_layers.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

using eng::PI;
constexpr float DEG = PI / 180.0f;

// The lair's darker stone and floor, shared by every run.
const std::shared_ptr<eng::StandardMaterial>& dark_stone() {
    static std::shared_ptr<eng::StandardMaterial> m;
    if (!m) m = ProcTex::mat(Color(0.36f, 0.36f, 0.37f), "stone", 0.95f, 1.5f);
    return m;
}

const std::shared_ptr<eng::StandardMaterial>& lair_floor() {
    static std::shared_ptr<eng::StandardMaterial> m;
    if (!m) {
        m = eng::StandardMaterial::create(Color(0.16f, 0.15f, 0.14f));
        m->roughness = 1.0f;
    }
    return m;
}

}  // namespace

SpiderNests::SpiderNests() : eng::Node3D("SpiderNests") {}

void SpiderNests::_enter_tree() { inst = this; }

void SpiderNests::_exit_tree() {
    // A new node may enter the tree before the old one leaves; clearing only its own entry keeps
    // the old one from wiping the new.
    if (inst.get() == this) inst.reset();
}

// ---- placement ----

std::vector<WorldPopulation::Zone> SpiderNests::setup(const IslandMap& island) {
    std::vector<WorldPopulation::Zone> zones;
    // The order and number of draws are part of the result: one more or one fewer shifts all later
    // picks, and peers would disagree. World seed 100 gives 100 * 31 + 3011 = 6111.
    eng::Rng rng(static_cast<uint64_t>(island.world_seed * SEED_MULT + SEED_ADD));
    const Vec3 spawn = island.spawn_point;

    // The lair: the highest gentle point outside the camp's ring, the first of equal heights.
    float best_h = -std::numeric_limits<float>::infinity();
    for (int j = 2; j <= 198; j += 2)
        for (int i = 2; i <= 198; i += 2) {
            const Vec3 p = IslandMap::vertex_point(i, j);
            if (eng::flat_distance(p, spawn) < CAMP_FREE) continue;
            const float h = island.height_at(p);
            if (h > best_h && island.slope_at(p) < 0.9f) {
                best_h = h;
                lair = Vec3(p.x, h, p.z);
            }
        }
    // False if no point passed, as best_h is then minus infinity. A best height of 2 or less also
    // fails although lair was written, so test lair_ok before using lair.
    lair_ok = best_h > 2.0f;
    if (lair_ok) {
        lair.y = island.height_at(lair);
        _build_lair(island, rng);
        zones.push_back({lair, LAIR_ZONE});
    }

    std::vector<Vec3> cands;
    for (int j = 2; j <= 197; j += 3)
        for (int i = 2; i <= 197; i += 3) {
            Vec3 p = IslandMap::vertex_point(i, j);
            p.y = island.height_at(p);
            if (island.highland_at(p) < 0.55f || p.y < 2.5f || island.slope_at(p) > 0.8f ||
                eng::flat_distance(p, spawn) < CAMP_FREE || (lair_ok && eng::flat_distance(p, lair) < LAIR_FROM_NEST))
                continue;
            cands.push_back(p);
        }
    // Candidates were gathered in grid order, so the same generator state shuffles them alike on
    // each peer. Unshuffled, the greedy pick below would crowd the nests towards the low-index
    // edge.
    rng.shuffle(cands);

    std::vector<Vec3> crags;
    for (eng::Node* n : group_nodes("crags"))
        if (auto* c = dynamic_cast<eng::Node3D*>(n)) crags.push_back(c->get_global_position());
    auto near_any = [](const Vec3& p, const std::vector<Vec3>& pts, float d) {
        return std::any_of(pts.begin(), pts.end(), [&](const Vec3& q) { return eng::flat_distance(p, q) < d; });
    };
    std::vector<Vec3> placed;
    for (const Vec3& c : cands) {
        if (static_cast<int>(nests.size()) >= NEST_COUNT) break;
        // CRAG_GAP of 4.5 exceeds the nest zone of 4, so only the lair needs crags cleared later.
        // Tight terrain can leave fewer than five nests, or none.
        if (near_any(c, placed, NEST_SPACING) || near_any(c, crags, CRAG_GAP)) continue;
        auto n = std::make_unique<SpiderNest>();
        // The id is the index in nests, which nest() looks up, so the list must not be reordered
        // or thinned.
        n->net_id = static_cast<int>(nests.size());
        n->set_position(Vec3(c.x, c.y - 0.1f, c.z));
        n->set_rotation(Vec3(0.0f, rng.randf() * 2.0f * PI, 0.0f));
        nests.push_back(n.get());
        add_child(std::move(n));
        placed.push_back(c);
        zones.push_back({c, NEST_ZONE});
    }

    // Taken after the last draw, so it covers the lair's look, the shuffle and the nests' turns. A
    // new placement draw belongs above this line.
    placed_state = rng.get_state();
    // Rocks in the zones and crags in the lair leave their groups now, before anything numbers them.
    eng::Node3D* world = dynamic_cast<eng::Node3D*>(get_parent());
    WorldPopulation::clear_rocks(world, zones);
    if (lair_ok) WorldPopulation::clear_group(world, "crags", lair, LAIR_CRAG_CLEAR);
    return zones;
}

// The lair's look takes its draws from the placement's generator, before the nests' shuffle.
void SpiderNests::_build_lair(const IslandMap& island, eng::Rng& rng) {
    const NestMaterials& m = NestMaterials::get();
    _lair_root = add<eng::Node3D>("Lair");
    _lair_root->set_position(lair - Vec3(0.0f, 0.25f, 0.0f));
    Vec3 to_spawn = island.spawn_point - lair;
    const float yaw = std::atan2(to_spawn.x, to_spawn.z);
    _lair_root->set_rotation(Vec3(0.0f, yaw, 0.0f));
    auto* parts = _lair_root->add<eng::Node3D>("Parts");
    // Angles run from +Z towards +X: at radius 4.6, 0 degrees is (0, 0, 4.6) and 90 degrees is
    // (4.6, 0, 0).
    auto around = [](float deg, float r) { return Vec3(std::sin(deg * DEG) * r, 0.0f, std::cos(deg * DEG) * r); };

    auto* body = _lair_root->add<eng::StaticBody3D>("Body");
    body->set_collision_layer(collision_layer::SOLID);
    body->set_collision_mask(0);
    // Nine stones from -150 to 150 degrees, 37.5 apart, leave 60 degrees open around 180. With
    // collision cylinders of radius 1.1, about 0.76 stays free between neighbours and 2.4 at the
    // opening.
    for (int k = 0; k < 9; ++k) {
        const float ang = -150.0f + 37.5f * static_cast<float>(k);
        // Draws go into named values first: declarations run their initialisers in order, while
        // C++ leaves the order of function arguments open, so drawing inside the calls could
        // differ between builds.
        const float w = rng.randf_range(2.0f, 2.8f), h = rng.randf_range(3.6f, 5.2f);
        const float tx = rng.randf_range(-0.12f, 0.12f), tz = rng.randf_range(-0.12f, 0.12f);
        // The foot sits 0.3 below the root, itself 0.25 below the lair's height. With h = 4 the
        // centre is at 1.7 and the untilted stone spans -0.3 to 3.7.
        const Vec3 at = around(ang, 4.6f) + Vec3(0.0f, h / 2.0f - 0.3f, 0.0f);
        MeshMerge::part(parts, eng::PrimitiveMesh::box(Vec3(w, h, 1.6f)), k % 2 == 0 ? dark_stone() : m.stone, at,
                        Vec3(tx, ang * DEG, tz));
        body->add_shape(eng::Shape3D::cylinder(1.1f, 6.0f),
                        eng::Transform3D(eng::Basis(), around(ang, 4.6f) + Vec3(0.0f, 2.7f, 0.0f)));
    }
    const float slab_y[3] = {4.6f, 4.85f, 5.1f}, slab_z[3] = {-2.6f, -0.5f, 1.6f};
    for (int k = 0; k < 3; ++k) {
        const float sx = rng.randf_range(5.0f, 7.0f), sz = rng.randf_range(2.8f, 3.6f);
        const float side = rng.randf_range(-0.8f, 0.8f);
        const float tx = rng.randf_range(-0.12f, 0.12f), ty = rng.randf_range(-0.4f, 0.4f), tz = rng.randf_range(-0.1f, 0.1f);
        MeshMerge::part(parts, eng::PrimitiveMesh::box(Vec3(sx, 1.1f, sz)), dark_stone(), Vec3(side, slab_y[k], slab_z[k]),
                        Vec3(tx, ty, tz));
    }
    MeshMerge::part(parts, eng::PrimitiveMesh::cylinder(4.2f, 4.2f, 0.1f, 24, 1), lair_floor(), Vec3(0.0f, 0.27f, 0.0f));
    for (int k = 0; k < 6; ++k) {
        const float ang = -140.0f + 56.0f * static_cast<float>(k);
        const float y = rng.randf_range(2.0f, 3.6f), tilt = rng.randf_range(-0.5f, 0.5f);
        const float qw = rng.randf_range(2.5f, 3.8f), qh = rng.randf_range(1.8f, 2.8f);
        auto* sheet = MeshMerge::part(parts, eng::PrimitiveMesh::quad(eng::Vec2(qw, qh)), m.web,
                                      around(ang, 3.4f) + Vec3(0.0f, y, 0.0f), Vec3(tilt, ang * DEG, 0.0f));
        sheet->cast_shadow = eng::ShadowCasting::OFF;
    }
    for (int k = 0; k < 7; ++k) {
        const float a = rng.randf() * 2.0f * PI, r = rng.randf_range(1.5f, 3.4f), s = rng.randf_range(0.8f, 1.4f);
        const Vec3 at(std::sin(a) * r, k < 4 ? 3.4f : 0.55f, std::cos(a) * r - 0.6f);
        MeshMerge::part(parts, eng::PrimitiveMesh::sphere(0.35f, 0.9f, 10, 5), m.sac, at, Vec3(0.0f), Vec3(s));
    }
    for (int k = 0; k < 5; ++k) {
        const float x = rng.randf_range(-2.5f, 2.5f), z = rng.randf_range(-2.5f, 2.0f), yaw_b = rng.randf() * 2.0f * PI;
        const float len = rng.randf_range(0.4f, 0.8f), rad = rng.randf_range(0.04f, 0.05f);
        MeshMerge::part(parts, eng::PrimitiveMesh::cylinder(rad, rad, len, 5, 1), m.bone, Vec3(x, 0.35f, z),
                        Vec3(PI / 2.0f, yaw_b, 0.0f));
    }
    // Culling is set on the merged mesh alone, so add every static piece to parts before this
    // point.
    if (eng::MeshInstance3D* merged = MeshMerge::merge(parts, eng::ShadowCasting::ON))
        if (Settings* st = Settings::get()) st->far_cull(merged);
    auto* light = _lair_root->add<eng::OmniLight3D>("Light");
    light->light_color = Color(0.6f, 0.9f, 0.7f);
    light->light_energy = 0.6f;
    light->omni_range = 6.0f;
    light->shadow_enabled = false;
    light->set_position(Vec3(0.0f, 1.6f, -1.5f));
}

bool SpiderNests::lair_drowned() const {
    // No lair counts as drowned, so _queen needs no lair_ok test of its own.
    if (!lair_ok) return true;
    const IslandLink* isl = run_island();
    const float h = isl ? isl->height_at(lair) : lair.y;
    // The lair is lost slightly before the water reaches it: at height 6, once the flood passes
    // 5.7.
    return h < Flood::cur + 0.3;
}

SpiderNest* SpiderNests::nest(int64_t id) const {
    // The range is tested on the 64-bit id before the cast, so a negative or huge id gives null
    // and cannot wrap onto a real nest.
    return id >= 0 && id < static_cast<int64_t>(nests.size()) ? nests[static_cast<size_t>(id)] : nullptr;
}

bool SpiderNests::host_nest_hit(int from, int64_t id, double dmg) {
    SpiderNest* n = nest(id);
    if (!n) return false;
    n->apply_hit(dmg, from);  // a broken nest takes no more
    return true;
}

bool SpiderNests::net_nest_broken(int64_t id, int by) {
    SpiderNest* n = nest(id);
    if (!n) return false;
    n->tear_down(by);
    return true;
}

// ---- the run ----

void SpiderNests::_process(double delta) {
    GameState* gs = GameState::get();
    if (!site_tick(gs, _tick, delta, TICK)) return;
    _hints();
    const Net* net = Net::get();
    if ((net && net->is_client()) || !EnemySpawner::inst.get()) return;
    // Guards come out only by day; the queen is looked after in every phase.
    if (gs->phase == GameState::DAY) _guards();
    _queen();
}

void SpiderNests::_hints() {
    GameState* gs = GameState::get();
    const eng::Node3D* me = run_player();
    if (!me) return;
    const Vec3 p = me->get_global_position();
    if (!_seen_lair && lair_ok && !gs->queen_dead && eng::flat_distance(p, lair) < LAIR_HINT_R) {
        _seen_lair = true;
        gs->banner.emit("Логово Паучихи-матки",
                        "Она спит. Подойдёшь ближе — проснётся. Награда — " + std::to_string(SpiderQueen::SILK) + " шёлка",
                        Color(0.85f, 0.75f, 0.95f));
        // One banner per pass: the nest hint waits for a later tick and does not follow this one
        // at once.
        return;
    }
    if (_seen_nest) return;
    for (SpiderNest* n : nests)
        if (n->is_alive() && eng::flat_distance(p, n->get_global_position()) < NEST_HINT_R) {
            _seen_nest = true;
            gs->banner.emit("Паучье гнездо", "Днём его сторожат пауки. Разорви гнездо любым инструментом — выпадет шёлк",
                            Color(0.9f, 0.9f, 0.95f));
            return;
        }
}

void SpiderNests::_guards() {
    GameState* gs = GameState::get();
    EnemySpawner* sp = EnemySpawner::inst.get();
    if (!gs || !sp) return;
    for (SpiderNest* n : nests) {
        const int live = n->live_guards();
        const Vec3 at = n->get_global_position();
        if (!n->is_alive() || n->guard_cd > 0.0 || live >= SpiderNest::GUARDS || !gs->any_player_near(at, SpiderNest::GUARD_R))
            continue;
        const float a = eng::Rng::global().randf() * 2.0f * PI;
        if (auto* s = dynamic_cast<Spider*>(sp->spawn_kind("gspider", at + Vec3(std::cos(a), 0.0f, std::sin(a)) * 1.2f))) {
            s->home = at;
            s->home_bound = true;
            s->leash = Spider::LEASH;
            n->guards.emplace_back(s);
        }
        // One guard comes per pass, and the count is taken again after it. An empty nest gets its
        // first guard and a wait of 2.5, then its second and a wait of 25; a failed spawn leaves
        // the count short, so it is tried again after 2.5.
        n->guard_cd = n->live_guards() < SpiderNest::GUARDS ? 2.5 : SpiderNest::GUARD_CD;
    }
}

void SpiderNests::_queen() {
    GameState* gs = GameState::get();
    // Once SpiderQueen::die() has set queen_dead, no other queen is made. A drowned lair also
    // stops here, leaving a queen already out as she is.
    if (!gs || gs->queen_dead || lair_drowned()) return;
    SpiderQueen* q = queen.get();
    if (!q || q->state == Enemy::DEAD) {
        queen.reset();
        // Making her at 45 and forgetting her at 75 leaves a band where nothing changes: with the
        // nearest player at 60, a sleeping queen stays and a missing one is not made. A single
        // radius would flicker at its border.
        if (gs->any_player_near(lair, QUEEN_SPAWN_R)) spawn_queen();
        return;
    }
    if (q->asleep && !gs->any_player_near(lair, QUEEN_FORGET_R)) {
        // She leaves the group at once, so group lookups miss her while the queued removal is
        // pending.
        q->remove_from_group("enemies");
        q->queue_free();
        queen.reset();
    }
}

SpiderQueen* SpiderNests::spawn_queen() {
    EnemySpawner* sp = EnemySpawner::inst.get();
    // There is no test for a queen already out, whose handle would be replaced; _queen calls this
    // only when she is gone or dead.
    if (!sp || !lair_ok) return nullptr;
    auto* q = dynamic_cast<SpiderQueen*>(sp->spawn_kind("queen", lair));
    if (!q) return nullptr;
    q->home = lair;
    q->set_rotation(Vec3(0.0f, _lair_root ? _lair_root->get_rotation().y : 0.0f, 0.0f));
    queen = q;
    return q;
}

// ---- messages ----

void SpiderNests::register_handlers(Net& net) {
    // The handlers capture nothing and look up inst for each message, so with no manager in the
    // tree they return false. The hitter is the message's sender, not one of its fields.
    net.on(proto::msg::NEST_HIT, [](const Message& m) {
        SpiderNests* s = inst.get();
        return s && s->host_nest_hit(m.sender, m.whole("id"), m.real("damage"));
    });
    net.on(proto::msg::NEST_BROKEN, [](const Message& m) {
        SpiderNests* s = inst.get();
        return s && s->net_nest_broken(m.whole("id"), static_cast<int>(m.id("by")));
    });
}

}  // namespace game
