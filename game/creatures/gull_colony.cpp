/*
 * Keeps small groups of gulls on the shore, animates them round the local player and moves a group
 * when the sea comes up to it. place() adds a colony to the scene; entering the tree builds its
 * rocks and birds and ties it to the day's phases. From then on _process() feeds _fly(), which
 * chooses between fleeing, wheeling and perching from the flag and timers that flee(), scare() and
 * the player's distance set. Moves are decided by the host through pick_spot() and repeated on the
 * clients by the message handler, which finds the colony by its number.
 */
#include "game/creatures/gull_colony.h"

#include <algorithm>
#include <cmath>

#include "engine/core/rng.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/scene/scene_tree.h"
#include "game/core/boss_calendar.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/run_queries.h"
#include "game/gather/forage.h"
#include "game/net/message_table.h"
#include "game/net/net.h"
#include "game/net/msg_creatures.h"
#include "game/sound/sfx.h"
#include "game/visual/proc_tex.h"
#include "game/world/flood.h"
#include "game/world/island_map.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

constexpr const char* GROUP = "gull_colonies";

// White, wing grey, beak orange, rock, guano: shared by every colony.
eng::StandardMaterialRef gull_mat(int which) {
    // Filled whole on the first call. The first slot stands for all five in the test below, so a
    // new material has to be made in the same block.
    static std::array<eng::StandardMaterialRef, 5> m;
    if (!m[0]) {
        auto plain = [](Color c) {
            auto s = eng::StandardMaterial::create(c);
            s->roughness = 0.85f;
            s->cast_shadows = false;
            return s;
        };
        m[0] = plain(Color(0.95f, 0.95f, 0.93f));
        m[1] = plain(Color(0.55f, 0.58f, 0.62f));
        // The wings are single flat quads, so both faces must be drawn or a wing would vanish from
        // one side.
        m[1]->cull = eng::CullMode::DISABLED;
        m[2] = plain(Color(1.0f, 0.7f, 0.15f));
        m[3] = ProcTex::mat(Color(0.46f, 0.45f, 0.43f), "stone", 0.9f, 1.4f);
        m[4] = eng::StandardMaterial::create(Color(0.85f, 0.85f, 0.8f));
        m[4]->roughness = 1.0f;
    }
    return m[static_cast<size_t>(which)];
}

}  // namespace

GullColony::GullColony() : eng::Node3D("GullColony") {}
GullColony::~GullColony() = default;

GullColony* GullColony::place(eng::Node3D& parent, int id, const Vec3& p) {
    auto c = std::make_unique<GullColony>();
    // Set before add_child, because entering the tree runs _build(), which seeds its random
    // numbers from this.
    c->net_id = id;
    c->set_position(p);
    GullColony* raw = c.get();
    parent.add_child(std::move(c));
    // The position set earlier counts from the parent; this one makes p a world point even when
    // the parent is not at the origin.
    raw->set_global_position(p);
    return raw;
}

bool GullColony::omen_tonight(int64_t day) { return KingCrabNights::is_boss_night(day) || GreatMoleNights::is_boss_night(day); }

Vec3 GullColony::nest_offset(int k) {
    // Half a turn apart: k = 0 gives about (2.15, 0, 1.47) and k = 1 the same point negated. The
    // height stays 0, so whoever uses the offset has to find the ground there.
    const float a = static_cast<float>(k) * eng::PI + 0.6f;
    return Vec3(std::cos(a), 0.0f, std::sin(a)) * NEST_R;
}

std::vector<Vec3> GullColony::find_spots(const IslandMap& island) {
    std::vector<Vec3> out;
    // Each axis takes 49 values, 3 to 195 in steps of 4, so 2401 points are tried.
    for (int j = 3; j <= 195; j += 4)
        for (int i = 3; i <= 195; i += 4) {
            Vec3 p = IslandMap::vertex_point(i, j);
            p.y = island.height_at(p);
            if (p.y > 1.0f && p.y < 6.0f && island.slope_at(p) < 0.6f && eng::flat_distance(p, island.spawn_point) > SPAWN_FREE)
                out.push_back(p);
        }
    // Stable, so points of equal height keep their grid order. pick_spot() takes the first that
    // fits, so this order decides where a colony goes.
    std::stable_sort(out.begin(), out.end(), [](const Vec3& a, const Vec3& b) { return a.y < b.y; });
    return out;
}

GullColony* GullColony::find(int64_t id) {
    eng::SceneTree* tree = eng::SceneTree::current();
    if (!tree) return nullptr;
    for (eng::Node* n : tree->get_nodes_in_group(GROUP))
        if (auto* c = dynamic_cast<GullColony*>(n); c && c->net_id == id) return c;
    return nullptr;
}

void GullColony::register_handlers(Net& net) {
    // The host moved a colony: the same colony goes to the same place here.
    net.on(proto::msg::COLONY_MOVED, [](const Message& m) {
        GullColony* c = find(m.whole("id"));
        IslandLink* isl = run_island();
        if (!c || !isl) return false;
        Vec3 p = m.point("pos");
        // The ground height is read again here, so the colony stands on this peer's own terrain
        // whatever height was sent.
        p.y = isl->height_at(p);
        c->move_to(p);
        return true;
    });
}

// ---- the look ----

void GullColony::_build() {
    // A colony that enters the tree again would otherwise grow a second set of rocks and gulls.
    if (_built) return;
    _built = true;
    // Number 0 seeds with 5, number 1 with 136. The draws below are taken in a fixed order, so
    // adding or moving one changes the look of everything drawn after it.
    eng::Rng rng(static_cast<uint64_t>(static_cast<int64_t>(net_id) * 131 + 5));
    static const eng::MeshRef lump =
        eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::sphere(0.5f, 1.0f, 8, 5), eng::PrimitiveMesh::sphere(0.5f, 1.0f, 5, 3));
    auto add_lump = [&](const Vec3& at, const Vec3& scale, int mat) {
        auto* mi = add<eng::MeshInstance3D>("Rock");
        mi->mesh = lump;
        mi->material_override = gull_mat(mat);
        mi->set_position(at);
        mi->set_scale(scale);
        mi->set_rotation(Vec3(0.0f, rng.randf() * eng::TAU, 0.0f));
    };
    for (int k = 0; k < 3; ++k) {
        const float r = rng.randf_range(0.8f, 1.4f);
        // 2.1 radians is close to a third of a turn, which spreads the three rocks evenly. Their
        // centres lie low enough to sink them a little: at r = 1 a rock reaches from about -0.15
        // to 0.65.
        const float a = 2.1f * static_cast<float>(k);
        add_lump(Vec3(1.4f * std::cos(a), 0.25f * r, 1.4f * std::sin(a)), Vec3(1.4f * r, 0.8f * r, r), 3);
    }
    add_lump(Vec3(1.4f, 0.9f, 0.0f), Vec3(0.5f), 4);
    static const eng::MeshRef body = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::sphere(0.12f, 0.24f, 8, 4));
    static const eng::MeshRef head = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::sphere(0.07f, 0.14f, 8, 4));
    static const eng::MeshRef beak = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::cone(0.025f, 0.09f, 6));
    static const eng::MeshRef wing = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::quad(eng::Vec2(0.42f, 0.16f)));
    auto part = [](eng::Node3D* parent, const eng::MeshRef& mesh, int mat, const Vec3& at) {
        auto* mi = parent->add<eng::MeshInstance3D>();
        mi->mesh = mesh;
        mi->material_override = gull_mat(mat);
        mi->cast_shadow = eng::ShadowCasting::OFF;
        mi->set_position(at);
        return mi;
    };
    for (int i = 0; i < GULLS; ++i) {
        Gull& g = _gulls[static_cast<size_t>(i)];
        // One number per gull sets its wing beat, its place on the circle and the way it flees: 0,
        // 1.7, 3.4, 5.1 and 6.8 radians, no two alike even after a full turn.
        g.phase = 1.7f * static_cast<float>(i);
        const float a = 1.3f * static_cast<float>(i);
        g.perch = Vec3(1.6f * std::cos(a), 0.85f + 0.2f * static_cast<float>(i % 2), 1.6f * std::sin(a));
        g.node = add<eng::Node3D>("Gull");
        g.node->set_position(g.perch);
        g.node->set_rotation(Vec3(0.0f, rng.randf() * eng::TAU, 0.0f));
        part(g.node, body, 0, Vec3(0.0f, 0.12f, 0.0f))->set_scale(Vec3(1.0f, 1.0f, 1.6f));
        part(g.node, head, 0, Vec3(0.0f, 0.22f, 0.17f));
        part(g.node, beak, 2, Vec3(0.0f, 0.21f, 0.26f))->set_rotation(Vec3(eng::PI / 2.0f, 0.0f, 0.0f));
        for (int s = -1; s <= 1; s += 2) {
            auto* pivot = g.node->add<eng::Node3D>(s < 0 ? "WingL" : "WingR");
            // The pivot sits at the shoulder and the quad's centre half its 0.42 width farther
            // out, so the inner edge lies on the pivot and turning the pivot beats the wing.
            pivot->set_position(Vec3(0.08f * static_cast<float>(s), 0.16f, 0.0f));
            part(pivot, wing, 1, Vec3(0.21f * static_cast<float>(s), 0.0f, 0.0f))
                ->set_rotation(Vec3(-eng::PI / 2.0f, 0.0f, 0.0f));
            (s < 0 ? g.left : g.right) = pivot;
        }
    }
}

// ---- the colony's life ----

void GullColony::_enter_tree() {
    // Must come before the phase signal is connected: _on_phase() uses the gulls' nodes without
    // testing them.
    _build();
    add_to_group(GROUP);
    if (GameState* gs = GameState::get()) gs->phase_changed.connect(this, &GullColony::_on_phase);
    _cry = eng::Rng::global().randf_range(1.0f, 6.0f);
}

void GullColony::_exit_tree() { remove_from_group(GROUP); }

void GullColony::_on_phase(int phase) {
    // Out at sea the island's birds are no one's concern.
    const GameState* gs = GameState::get();
    if (!gs || voyage_under_way(gs->voyage_info())) return;
    if (phase == GameState::EVENING && omen_tonight(gs->day)) flee();
    // Only a colony that fled needs bringing back. The gulls go on flying outward while hidden, so
    // they are put straight on their perches; gliding home at the usual speed would take them far
    // too long.
    if (phase == GameState::DAY && fled) {
        fled = false;
        for (Gull& g : _gulls) {
            g.node->show();
            g.node->set_position(g.perch);
        }
    }
}

void GullColony::flee() {
    // A second call while they are away must neither restart the clock that hides them nor cry
    // again.
    if (fled) return;
    fled = true;
    _flee_t = 0.0;
    if (Sfx* sfx = Sfx::get()) sfx->play_at("gull", get_global_position(), 4.0f);
}

void GullColony::move_to(const Vec3& p) {
    set_global_position(p);
    // Each nest on the ground at its own place, as when the colony was placed: on a slope the
    // colony's height would leave it in the air or under the sand.
    const IslandLink* isl = run_island();
    // The gulls are children and come along by themselves, but the nests are held by handle and
    // have to be moved one by one. A handle whose nest is gone is skipped.
    for (auto& h : nests)
        if (Forage* f = h.get()) {
            Vec3 q = p + f->offset;
            if (isl) q.y = isl->height_at(q);
            f->relocate(q);
        }
}

bool GullColony::pick_spot(double sea, Vec3& out) const {
    IslandLink* isl = run_island();
    const Vec3 here = get_global_position();
    // With the sea at 1.0, a colony on ground at 1.25 or lower wants to move and the new ground
    // must be at 1.9 or higher. That gap means the sea must rise at least 0.65 more before the
    // next move. `out` is written only when the answer is true.
    if (!isl || !spots || isl->height_at(here) > sea + WET) return false;
    eng::SceneTree* tree = get_tree();
    for (const Vec3& s : *spots) {
        const float g = isl->height_at(s);
        if (g < sea + DRY || eng::flat_distance(s, isl->spawn_place()) <= SPAWN_FREE) continue;
        bool crowded = false;
        if (tree)
            for (eng::Node* n : tree->get_nodes_in_group(GROUP))
                if (auto* c = dynamic_cast<GullColony*>(n);
                    c && c != this && eng::flat_distance(c->get_global_position(), s) < APART)
                    crowded = true;
        if (crowded) continue;
        out = Vec3(s.x, g, s.z);
        return true;
    }
    return false;
}

// The host alone decides a move and tells the others where.
bool GullColony::host_move() {
    Net* net = Net::get();
    // With no Net at all the game is played alone, and the colony moves without any message.
    if (net && !net->is_authority()) return false;
    Vec3 to;
    if (!pick_spot(Flood::cur, to)) return false;
    move_to(to);
    if (net && net->net_host()) net->to_all(proto::msg::COLONY_MOVED, {{"id", net_id}, {"pos", to}});
    return true;
}

void GullColony::_process(double delta) {
    _t += delta;
    eng::Node3D* me = run_player();
    if (!me) return;
    const double d = eng::flat_distance(me->get_global_position(), get_global_position());
    // A fled colony is updated at any distance; otherwise its clock would stop and the gulls would
    // still be hanging in the air when someone came near.
    if (d > FAR_R && !fled) return;
    _fly(delta, d);
}

void GullColony::_flap(Gull& g, float k, float t) {
    // k blends beating and rest: 1 swings the wings 0.7 radians either way, 0 holds them still at
    // 0.1. The two sides get opposite signs because they mirror each other.
    const float a = 0.7f * k * std::sin(14.0f * t + g.phase) + 0.1f * (1.0f - k);
    if (g.left) g.left->set_rotation(Vec3(0.0f, 0.0f, -a));
    if (g.right) g.right->set_rotation(Vec3(0.0f, 0.0f, a));
}

void GullColony::_fly(double delta, double d) {
    const float t = static_cast<float>(_t), dt = static_cast<float>(delta);
    if (fled) {
        _flee_t += delta;
        for (Gull& g : _gulls) {
            const Vec3 out(std::cos(g.phase), 0.0f, std::sin(g.phase));
            // 9 outward and 3 up each second, so a gull is about 72 away and 24 up when it is
            // hidden after 8 seconds.
            g.node->set_position(g.node->get_position() + (out * 9.0f + Vec3(0.0f, 3.0f, 0.0f)) * dt);
            g.node->set_rotation(Vec3(0.0f, std::atan2(out.x, out.z), 0.0f));
            _flap(g, 1.0f, t);
            if (_flee_t > FLEE_HIDE) g.node->hide();
        }
        return;
    }
    Sfx* sfx = Sfx::get();
    if (d < SCARE_R) {
        // The startled cry comes only on the change from calm. While the player stays near, the
        // timer is refilled each frame, and it starts to run down once they step out of range.
        if (_scared <= 0.0 && sfx) sfx->play_at("gull", get_global_position(), 0.0f);
        _scared = CALM_TIME;
    } else if (_scared > 0.0) {
        _scared -= delta;
    }
    const bool scared = _scared > 0.0;
    _cry -= delta;
    // The timer runs on below zero while the player is out of earshot, so a cry may greet them as
    // soon as they come within range.
    if (_cry <= 0.0 && d < CRY_R) {
        eng::Rng& r = eng::Rng::global();
        _cry = scared ? r.randf_range(1.0f, 2.5f) : r.randf_range(5.0f, 12.0f);
        if (sfx) sfx->play_at("gull", get_global_position(), scared ? -3.0f : -10.0f);
    }
    for (Gull& g : _gulls) {
        const Vec3 at = g.node->get_position();
        Vec3 goal;
        if (scared) {
            const float a = 0.9f * t + g.phase;
            // The goal runs round at 0.9 radians a second on a radius of 5, or 4.5 a second, the
            // same as the step limit at the end of the loop. Raising one without the other makes
            // the gulls lag or cut the circle.
            goal = Vec3(5.0f * std::cos(a), 5.5f + std::sin(1.3f * t + g.phase), 5.0f * std::sin(a));
            // Wheeling round the rocks, facing along the circle.
            g.node->set_rotation(Vec3(0.0f, std::atan2(-std::sin(a), std::cos(a)), 0.0f));
            _flap(g, 1.0f, t);
        } else {
            goal = g.perch;
            const Vec3 to = goal - at;
            if (glm::length(to) > 0.15f) {
                Vec3 r = g.node->get_rotation();
                // Right above or below the perch there is no direction to face, so the gull keeps
                // its heading as it settles.
                if (eng::flat_distance(goal, at) > 0.01f)
                    r.y = eng::lerp_angle(r.y, std::atan2(to.x, to.z), std::min(4.0f * dt, 1.0f));
                g.node->set_rotation(r);
                _flap(g, 1.0f, t);
            } else {
                _flap(g, 0.0f, t);
            }
        }
        g.node->set_position(eng::move_toward(at, goal, 4.5f * dt));
    }
}

}  // namespace game
