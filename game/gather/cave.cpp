/*
 * Builds a cave in its own frame from boxes whose heights follow the island's ground, keeping for
 * each box a visible part, a collision shape and an entry in _blocks. The node must have its final
 * place and heading before build() runs, since the ground is sampled through local_point and the
 * roosts are stored as world points. build() and place_ore() draw from the caller's generator, so
 * the number and order of draws are part of the result: one draw more or less changes whatever is
 * placed afterwards.
 */
#include "game/gather/cave.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/omni_light3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "game/core/run_links.h"
#include "game/core/settings.h"
#include "game/gather/rock3d.h"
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

std::shared_ptr<eng::StandardMaterial> glowing(const Color& c, const Color& glow, float energy) {
    auto m = eng::StandardMaterial::create(c);
    m->emission_enabled = true;
    m->emission = glow;
    m->emission_energy = energy;
    m->cast_shadows = false;
    return m;
}

}  // namespace

Cave::Cave() : eng::Node3D("Cave") {}

// Made on the first call; the stone material, set first, marks them as made.
const Cave::Materials& Cave::_materials() {
    static Materials m;
    if (m.stone) return m;
    m.stone = ProcTex::mat(Color(0.4f, 0.39f, 0.38f), "stone", 0.95f, 1.2f);
    m.dark = ProcTex::mat(Color(0.27f, 0.26f, 0.26f), "stone", 1.0f, 1.6f);
    m.glow = glowing(Color(0.5f, 0.9f, 1.0f), Color(0.35f, 0.8f, 1.0f), 2.2f);
    m.shroom = glowing(Color(0.6f, 1.0f, 0.6f), Color(0.4f, 1.0f, 0.5f), 1.6f);
    return m;
}

// Maps a floor point of the cave to the world at the height of the mouth, not of the ground there;
// callers that need the ground replace y with the island's height.
Vec3 Cave::local_point(float x, float z) const {
    // Before entering the tree the node's own transform is the world's (it sits under the world node).
    const eng::Transform3D t = is_inside_tree() ? get_global_transform() : get_transform();
    return t.xform(Vec3(x, 0.0f, z));
}

// Asks the island for the ground at the mouth; without an island link the node's own height stands
// in.
bool Cave::drowned() const {
    const IslandLink* isl = run_island();
    const Vec3 mouth = local_point(0.0f, 0.0f);
    return (isl ? isl->height_at(mouth) : mouth.y) < Flood::cur + 0.2;
}

// Uses the upright collision boxes, so the small tilt of the visible ones and the boulders are not
// counted. The roof and back wall give x from -3.4 to 3.4, the first walls start at z = -0.175 and
// the back wall ends at 14.3. Before build() both corners are zero.
std::pair<eng::Vec2, eng::Vec2> Cave::footprint() const {
    if (_blocks.empty()) return {eng::Vec2(0.0f), eng::Vec2(0.0f)};
    eng::Vec2 lo(1e9f), hi(-1e9f);
    for (const Block& b : _blocks) {
        lo = glm::min(lo, eng::Vec2(b.centre.x - b.size.x / 2.0f, b.centre.z - b.size.z / 2.0f));
        hi = glm::max(hi, eng::Vec2(b.centre.x + b.size.x / 2.0f, b.centre.z + b.size.z / 2.0f));
    }
    return {lo, hi};
}

void Cave::build(eng::Rng& rng, const IslandMap& island) {
    const Materials& mat = _materials();
    const float y0 = local_point(0.0f, 0.0f).y;
    // Ground height relative to the mouth, which is the frame the parts are placed in.
    auto ground = [&](float x, float z) { return island.height_at(local_point(x, z)) - y0; };
    auto* parts = add<eng::Node3D>("Parts");
    _body = add<eng::StaticBody3D>("Body");
    _body->set_collision_layer(collision_layer::SOLID);
    _body->set_collision_mask(0);
    _blocks.clear();
    // A block: a slightly tilted box to look at, an upright box to walk against.
    auto block = [&](const Vec3& size, const Vec3& at, const std::shared_ptr<eng::StandardMaterial>& m) {
        // Drawn into named values one after another: the order in which a call's arguments are
        // evaluated is not fixed by the language, and peers could then build different caves.
        const float tx = rng.randf_range(-0.04f, 0.04f), ty = rng.randf_range(-0.05f, 0.05f), tz = rng.randf_range(-0.04f, 0.04f);
        MeshMerge::part(parts, eng::PrimitiveMesh::box(size), m, at, Vec3(tx, ty, tz));
        _body->add_shape(eng::Shape3D::box(size), eng::Transform3D(eng::Basis(), at));
        _blocks.push_back({at, size});
    };
    // A boulder's sphere with a coarse copy for far off: seven sides and four rings keep its equator, so
    // it stays as wide (fewer rings would leave it narrower, and show as a jump).
    auto boulder = [](eng::MeshInstance3D* mi, int radial, int rings) {
        mi->mesh = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::sphere(0.5f, 1.0f, radial, rings),
                                            eng::PrimitiveMesh::sphere(0.5f, 1.0f, 7, 4));
    };
    // Five segments centred at z = 1.3, 3.9, 6.5, 9.1 and 11.7, then the back wall. Walls are 2.95
    // long at steps of 2.6, so neighbours overlap by 0.35; the last pair ends at 13.175, inside
    // the back wall, which begins at 12.9.
    for (int k = 0; k <= SEGS; ++k) {
        const float z = k == SEGS ? LENGTH : static_cast<float>(k) * 2.6f + 1.3f;
        const float gh = ground(0.0f, z);
        const float gl = std::min(ground(-2.1f, z), ground(2.1f, z));
        if (k == SEGS) {
            block(Vec3(6.8f, 5.6f, 1.4f), Vec3(0.0f, gh + 1.55f, 13.6f), mat.dark);
            break;
        }
        // The walls reach down to the lower side, so no gap opens under them on a slope.
        const float h = 5.1f + (gh - gl);
        // The bottom lies 1.2 under the lower side and the top at gh + 3.9 whatever the slope.
        // With gh = 0 and gl = -0.5, h is 5.6 and the wall runs from -1.7 to 3.9.
        for (float side : {-1.0f, 1.0f})
            block(Vec3(1.3f, h, 2.95f), Vec3(2.7f * side, gl + h / 2.0f - 1.2f, z), k % 2 == 0 ? mat.dark : mat.stone);
        // The slab's underside is at gh + 3.1, which is ROOF, and its top at gh + 4.2, so the
        // walls end inside it.
        block(Vec3(6.8f, 1.1f, 2.9f), Vec3(0.0f, gh + 3.65f, z), mat.dark);
        for (int b = 0; b < 2; ++b) {
            // Boulders have no collision shape. The lowest point is gh + 4.1 - 0.15 * r, at least
            // gh + 3.71, so they rest in the slab and do not hang into the tunnel.
            const float r = rng.randf_range(1.6f, 2.6f), x = rng.randf_range(-1.8f, 1.8f), dz = rng.randf_range(-1.0f, 1.0f);
            boulder(MeshMerge::part(parts, eng::PrimitiveMesh::sphere(0.5f, 1.0f, 10, 5), mat.stone,
                                    Vec3(x, gh + 4.1f + 0.2f * r, z + dz), Vec3(0.0f), Vec3(1.3f * r, 0.7f * r, r)),
                    10, 5);
        }
    }
    for (float side : {-1.0f, 1.0f})
        boulder(MeshMerge::part(parts, eng::PrimitiveMesh::sphere(0.5f, 1.0f, 10, 6), mat.stone,
                                Vec3(2.8f * side, ground(2.8f * side, 0.3f) + 0.35f * ROOF, 0.3f), Vec3(0.0f),
                                Vec3(1.6f, 3.9f, 1.6f)),
                10, 6);
    // The first five are crystals, the rest mushrooms, on alternating sides just inside the walls,
    // whose inner faces are at 2.05. A crystal takes three draws and a mushroom two.
    for (int k = 0; k < 10; ++k) {
        const float z = rng.randf_range(1.5f, 12.5f);
        const float side = k % 2 == 0 ? -1.0f : 1.0f;
        eng::MeshInstance3D* mi = nullptr;
        if (k < 5) {
            const float tilt = rng.randf_range(-0.4f, 0.4f), lean = rng.randf_range(0.2f, 0.6f);
            const float x = 1.95f * side;
            mi = MeshMerge::part(parts, eng::PrimitiveMesh::cone(0.09f, 0.45f, 6), mat.glow, Vec3(x, ground(x, z) + 0.2f, z),
                                 Vec3(tilt, 0.0f, -side * lean));
        } else {
            const float s = rng.randf_range(1.0f, 2.0f);
            const float x = 1.75f * side;
            mi = MeshMerge::part(parts, eng::PrimitiveMesh::sphere(0.08f, 0.08f, 8, 3, true), mat.shroom,
                                 Vec3(x, ground(x, z) + 0.02f, z), Vec3(0.0f), Vec3(s));
        }
        mi->cast_shadow = eng::ShadowCasting::OFF;
    }
    const float back = ground(0.0f, 12.2f);
    // The webs hang just before the back wall, their upper edge 2.3 + 0.8 = 3.1 above the floor,
    // level with the roof.
    for (float side : {-1.0f, 1.0f}) {
        auto* web = MeshMerge::part(parts, eng::PrimitiveMesh::quad(eng::Vec2(1.8f, 1.6f)), NestMaterials::get().web,
                                    Vec3(1.6f * side, back + 2.3f, 12.4f), Vec3(0.0f, 0.8f * side, 0.0f));
        web->cast_shadow = eng::ShadowCasting::OFF;
    }
    // Comes after the last part has been added under Parts, so that the merged model holds them
    // all.
    if (eng::MeshInstance3D* merged = MeshMerge::merge(parts))
        if (Settings* st = Settings::get()) st->far_cull(merged);

    _light = add<eng::OmniLight3D>("Light");
    _light->light_color = Color(0.55f, 0.8f, 1.0f);
    _light->light_energy = 0.7f;
    _light->omni_range = 7.0f;
    _light->shadow_enabled = false;
    // At z = 8.45 with a range of 7 the light ends about 1.45 inside the mouth and does not spill
    // out.
    _light->set_position(Vec3(0.0f, ground(0.0f, 0.65f * LENGTH) + 1.6f, 0.65f * LENGTH));

    roosts.clear();
    for (int k = 0; k < ROOSTS; ++k) {
        const float z = 3.0f + 2.0f * static_cast<float>(k), x = rng.randf_range(-1.2f, 1.2f);
        Vec3 p = local_point(x, z);
        // Roosts follow the floor at z = 3, 5, 7, 9 and 11, each 2.75 above it, a little below the
        // roof.
        p.y = island.height_at(p) + (ROOF - 0.35f);
        roosts.push_back(p);
    }
}

// Without a world it returns an empty list before any draw. The world owns the rocks; the returned
// pointers only refer to them.
std::vector<Rock3D*> Cave::place_ore(eng::Rng& rng, const IslandMap& island, eng::Node3D* world) {
    std::vector<Rock3D*> out;
    if (!world) return out;
    const float spots[2][2] = {{-0.9f, 0.62f * LENGTH}, {1.0f, 0.86f * LENGTH}};
    for (const auto& s : spots) {
        auto rock = std::make_unique<Rock3D>();
        rock->setup(rng.randf_range(1.0f, 1.2f), rng, true);
        rock->ore += RICH_ORE;
        Vec3 p = local_point(s[0], s[1]);
        // Sunk a little, so no gap shows under the rock on uneven ground.
        p.y = island.height_at(p) - 0.12f;
        rock->set_position(p);
        // The pointer is taken before the move below empties the unique_ptr.
        out.push_back(rock.get());
        world->add_child(std::move(rock));
    }
    return out;
}

}  // namespace game
