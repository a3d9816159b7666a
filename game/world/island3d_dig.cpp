// Island3D's side of digging: the peers hear of it, the chunks and the ground cover follow the new
// heights, things standing on rising ground are carried up, and the no-dig zone shows its ring.
#include <cmath>

#include "engine/physics/character_body3d.h"
#include "engine/render/camera3d.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/standard_material.h"
#include "engine/render/world3d.h"
#include "engine/scene/scene_tree.h"
#include "game/core/run_links.h"
#include "game/core/services.h"
#include "game/core/net_link.h"
#include "game/sound/sfx.h"
#include "game/world/island3d.h"

namespace game {

using eng::Vec3;

// Returns without sending when no link exists or the link is inactive, so a lone player's digging
// needs no special case. The amount is widened to double for the message.
void Island3D::_send_change(const char* type, const Vec3& p, float amount) {
    NetLink* net = NetLink::get();
    if (net && net->active) net->to_all(type, {{"at", p}, {"amount", static_cast<double>(amount)}});
}

void Island3D::_refresh_area(const Box& box) {
    // The margin of one vertex brings in the chunk across a border: a change at i = 20 gives 19 /
    // 20 = 0 to 21 / 20 = 1, so both chunks holding that vertex are rebuilt. The clamp covers the
    // far edge, where i = 200 gives 201 / 20 = 10 but the last chunk is 9.
    const int ci0 = std::clamp((box.i0 - 1) / CH, 0, CHUNKS - 1), ci1 = std::clamp((box.i1 + 1) / CH, 0, CHUNKS - 1);
    const int cj0 = std::clamp((box.j0 - 1) / CH, 0, CHUNKS - 1), cj1 = std::clamp((box.j1 + 1) / CH, 0, CHUNKS - 1);
    for (int cj = cj0; cj <= cj1; ++cj)
        for (int ci = ci0; ci <= ci1; ++ci) rebuild_chunk(ci, cj);
    _update_decor(box);
}

namespace {

// The box widened by one cell, in metres, bounds included.
bool in_box(const IslandMap::Box& b, const Vec3& p) {
    // A changed vertex also tilts the ground in the cells around it, so things up to one cell
    // outside the changed vertices may need moving too.
    const float x0 = -IslandMap::HALF + static_cast<float>(b.i0 - 1) * IslandMap::CELL;
    const float x1 = -IslandMap::HALF + static_cast<float>(b.i1 + 1) * IslandMap::CELL;
    const float z0 = -IslandMap::HALF + static_cast<float>(b.j0 - 1) * IslandMap::CELL;
    const float z1 = -IslandMap::HALF + static_cast<float>(b.j1 + 1) * IslandMap::CELL;
    return p.x >= x0 && p.x <= x1 && p.z >= z0 && p.z <= z1;
}

}  // namespace

// Must run after the heights have changed, with old as the layer from before: the difference
// between the two at an object's place is how far it rises. With ground going from 2.0 to 2.5, an
// object at 2.1 goes to 2.6, while one at 3.0 stays. Sinking ground moves nothing here.
void Island3D::_lift_objects(const Box& box, const Layer& old, bool with_camp) {
    eng::SceneTree* tree = get_tree();
    if (!tree) return;
    eng::Node* camp = run_camp();
    auto lift = [&](eng::Node3D* o) {
        const Vec3 pos = o->get_global_position();
        if (!in_box(box, pos)) return;
        const float was = sample(old, pos), now = height_at(pos);
        // Things standing higher (flying, on top of something) stay where they are.
        if (now > was + 0.0005f && pos.y < was + 0.6f) o->set_global_position(pos + Vec3(0.0f, now - was, 0.0f));
    };
    // The camp may turn up in more than one of these groups; the flag keeps it from being raised
    // twice for the same change.
    bool camp_done = false;
    for (const char* group : {"trees", "rocks", "structures", "enemies"})
        for (eng::Node* n : tree->get_nodes_in_group(group)) {
            auto* o = dynamic_cast<eng::Node3D*>(n);
            if (!o) continue;
            if (n == camp) {
                if (!with_camp || camp_done) continue;
                camp_done = true;
            }
            lift(o);
        }
    // Reached when the camp belongs to none of the groups above, so it still follows the ground.
    if (with_camp && !camp_done)
        if (auto* c = dynamic_cast<eng::Node3D*>(camp)) lift(c);

    eng::Node3D* player = run_player();
    if (!player) return;
    const Vec3 pos = player->get_global_position();
    if (!in_box(box, pos)) return;
    const float was = sample(old, pos), now = height_at(pos);
    // Unlike the objects above, the player is measured against the new ground: at half a metre or
    // more over it there is nothing to correct.
    if (now <= was + 0.0005f || pos.y >= now + 0.5f) return;
    // The second bound guarantees a place just above the new ground even if the player stood level
    // with or below the old one: with ground from 1.0 to 1.4 and the player at 1.0, the result is
    // 1.42, not 1.4.
    player->set_global_position(Vec3(pos.x, std::max(pos.y + (now - was), now + 0.02f), pos.z));
    if (PlayerLink* p = run_player_link()) p->lift(1.5f);
}

void Island3D::_sink_trees(const Box& box) {
    eng::SceneTree* tree = get_tree();
    if (!tree) return;
    const float x0 = -HALF + static_cast<float>(box.i0 - 1) * CELL, x1 = -HALF + static_cast<float>(box.i1 + 1) * CELL;
    const float z0 = -HALF + static_cast<float>(box.j0 - 1) * CELL, z1 = -HALF + static_cast<float>(box.j1 + 1) * CELL;
    for (eng::Node* n : tree->get_nodes_in_group("trees")) {
        auto* t = dynamic_cast<eng::Node3D*>(n);
        if (!t) continue;
        const Vec3 p = t->get_global_position();
        // The border of the widened box lies one cell outside the changed vertices, where the
        // ground kept its height, so trees exactly on it are skipped.
        if (p.x <= x0 || p.x >= x1 || p.z <= z0 || p.z >= z1) continue;
        // Trees are set 0.1 into the ground and only ever moved down here; rising ground is left
        // to _lift_objects. If the ground falls to 2.0, a tree at 2.4 goes to 1.9, and one at 1.91
        // is close enough to stay.
        const float h = height_at(p) - 0.1f;
        if (h < p.y - 0.02f) t->set_global_position(Vec3(p.x, h, p.z));
    }
}

void Island3D::_refill_sound(bool start, const Vec3& at) {
    Sfx* sfx = Sfx::get();
    if (!sfx) return;
    if (start)
        sfx->play_at("dig", Vec3(at.x, height_at(at), at.z), -4.0f, 0.1f);
    else
        sfx->play("dig", -14.0f, 0.2f);
}

void Island3D::_process(double delta) {
    advance_refill(delta);
    if (const auto w = eng::World3D::of(this))
        if (const eng::Camera3D* cam = w->get_camera()) update_cover_distance(cam->get_global_position());
    // Keep this return below the refill and the cover distance, which have to advance whether or
    // not a zone is shown.
    if (_zone_nodes.empty()) return;
    // A flash set to 1 fades out in two thirds of a second, whatever the frame rate.
    _zone_flash = std::max(0.0f, _zone_flash - 1.5f * static_cast<float>(delta));
    if (_zone_mat) _zone_mat->albedo_color.a = zone_ring_alpha();
    if (_zone_fill_mat) _zone_fill_mat->albedo_color.a = zone_disc_alpha();
}

float Island3D::zone_ring_alpha() const {
    // At rest the ring breathes between 0.58 and 0.78 about every 2.5 seconds. A full flash adds
    // 0.5, which the clamp holds at 1.
    return std::clamp(0.68f + 0.1f * std::sin(2.5f * static_cast<float>(island_time())) + 0.5f * _zone_flash, 0.0f, 1.0f);
}

float Island3D::zone_disc_alpha() const { return 0.09f + 0.18f * _zone_flash; }

void Island3D::_clear_zone_mesh() {
    // The two materials are kept, so a later build reuses them. Emptying the list also makes
    // _process skip the fading.
    for (eng::MeshInstance3D* n : _zone_nodes) remove_child(n);
    _zone_nodes.clear();
}

// Built once at the zone's creation from the ground of that moment.
void Island3D::_build_zone_mesh(const Vec3& center, float radius) {
    constexpr int SEG = 96;
    auto material = [](const eng::Color& c, int priority) {
        auto m = eng::StandardMaterial::create(c);
        m->unshaded = true;
        m->transparency = eng::Transparency::ALPHA;
        m->cull = eng::CullMode::DISABLED;
        m->cast_shadows = false;
        m->render_priority = priority;
        return m;
    };
    // A band of SEG segments between radii r0 and r1, lifted above the ground.
    auto band = [&](eng::SurfaceArrays& s, float r0, float r1, float lift) {
        // Indices are offset by the vertices already present, which lets several bands share one
        // surface.
        const uint32_t base = static_cast<uint32_t>(s.positions.size());
        // The loop includes SEG, so the last pair repeats the first at a full turn and closes the
        // band: 97 pairs, 194 vertices.
        for (int a = 0; a <= SEG; ++a) {
            const float ang = static_cast<float>(a) * eng::TAU / SEG;
            for (float r : {r0, r1}) {
                Vec3 p = center + Vec3(std::cos(ang) * r, 0.0f, std::sin(ang) * r);
                // The ground is sampled at the world position first; only then is the point made
                // relative to this node.
                p.y = height_at(p) + lift;
                s.positions.push_back(p - get_global_position());
                s.normals.emplace_back(0.0f, 1.0f, 0.0f);
            }
        }
        for (uint32_t a = 0; a < SEG; ++a) {
            const uint32_t q = base + a * 2;
            s.indices.insert(s.indices.end(), {q, q + 1, q + 2, q + 1, q + 3, q + 2});
        }
    };
    if (!_zone_mat) {
        _zone_mat = material(eng::Color(1.0f, 0.1f, 0.08f, 0.7f), 1);
        _zone_fill_mat = material(eng::Color(0.95f, 0.15f, 0.1f, 0.07f), 0);
    }
    eng::SurfaceArrays disc;
    const float inner = std::max(radius - 0.2f, 0.0f);
    // Eight narrow bands let the disc follow uneven ground between its centre and its rim. It ends
    // where the ring begins and lies a little lower.
    for (int b = 0; b < 8; ++b) band(disc, inner * b / 8.0f, inner * (b + 1) / 8.0f, 0.042f);
    eng::SurfaceArrays ring;
    band(ring, radius - 0.2f, radius + 0.2f, 0.06f);
    for (auto* pair : {&disc, &ring}) {
        auto* mi = add<eng::MeshInstance3D>(pair == &ring ? "NoDigRing" : "NoDigDisc");
        auto mesh = eng::Mesh::create();
        // The move empties the arrays, but pair still tells ring from disc because only its
        // address is compared.
        mesh->add_surface(std::move(*pair), pair == &ring ? _zone_mat : _zone_fill_mat);
        mi->mesh = mesh;
        mi->cast_shadow = eng::ShadowCasting::OFF;
        _zone_nodes.push_back(mi);
    }
}

}  // namespace game
