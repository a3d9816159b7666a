/*
 * Builds rock stacks out of scaled boxes and draws neighbouring ones together. setup makes one
 * crag from random numbers: it merges the boxes into one mesh and adds a plain cylinder to collide
 * with. draw_in_blocks comes after that, once the crags stand at their final places, and joins the
 * meshes of each ground square into one that carries every crag's transform.
 */
#include "game/world/crag.h"

#include <cmath>
#include <map>

#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/draw_collector.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "game/core/settings.h"
#include "game/visual/mesh_merge.h"
#include "game/visual/proc_tex.h"
#include "game/core/collision_layers.h"

namespace game {

using eng::Basis;
using eng::Transform3D;
using eng::Vec3;

namespace {
struct Kit {
    eng::MaterialRef stone, lichen;
    eng::MeshRef box;
};
const Kit& kit() {
    static Kit k;
    // The box is built last and so marks the whole kit as ready; every crag then shares the same
    // materials and unit box.
    if (k.box) return k;
    k.stone = ProcTex::mat(eng::Color(0.5f, 0.5f, 0.49f), "stone", 0.95f, 1.5f);
    auto lichen = eng::StandardMaterial::create(eng::Color(0.62f, 0.55f, 0.3f));
    lichen->roughness = 1.0f;
    k.lichen = lichen;
    k.box = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::box(Vec3(1.0f)));
    return k;
}
}  // namespace

// Call it once per crag, since each call adds a new shape and body. The random numbers go into
// locals one at a time because C++ leaves the evaluation order of a call's arguments open;
// reordering the draws changes the crags a seed gives.
void Crag::setup(eng::Rng& rng) {
    const Kit& k = kit();
    add_to_group("crags");
    auto* shape = add<eng::Node3D>("Shape");
    auto block = [&](const Vec3& size, const Vec3& centre, const Vec3& rot, const eng::MaterialRef& m) {
        auto* mi = shape->add<eng::MeshInstance3D>();
        mi->mesh = k.box;
        mi->material_override = m;
        mi->set_transform(Transform3D(Basis::from_euler(rot) * Basis::from_scale(size), centre));
    };
    const float h = rng.randf_range(2.2f, 4.8f);
    const float w = rng.randf_range(1.2f, 2.0f);
    const int n = static_cast<int>(rng.randi_range(3, 5));
    for (int i = 0; i < n; ++i) {
        const float kk = static_cast<float>(i) / static_cast<float>(n);
        const float b = w * eng::lerp(1.0f, 0.45f, kk) * rng.randf_range(0.8f, 1.1f);
        const float depth = b * rng.randf_range(0.7f, 1.0f);
        const float cx = rng.randf_range(-0.15f, 0.15f) * w;
        // Blocks are 1.25 times as tall as their spacing, so neighbours overlap: with h = 4 and n
        // = 4 the centres lie at 0.5, 1.5, 2.5 and 3.5 and each block is 1.25 tall.
        const float cy = h * (kk + 0.5f / static_cast<float>(n));
        const float cz = rng.randf_range(-0.15f, 0.15f) * w;
        const float rx = rng.randf_range(-0.12f, 0.12f);
        const float ry = rng.randf_range(-0.5f, 0.5f);
        const float rz = rng.randf_range(-0.12f, 0.12f);
        block(Vec3(b, 1.25f * h / static_cast<float>(n), depth), Vec3(cx, cy, cz), Vec3(rx, ry, rz), k.stone);
    }
    block(Vec3(0.5f * w, 0.08f, 0.4f * w), Vec3(0.0f, h + 0.05f, 0.0f), Vec3(0.0f), k.lichen);
    const int scree = static_cast<int>(rng.randi_range(3, 5));
    for (int i = 0; i < scree; ++i) {
        const float a = rng.randf() * eng::TAU;
        const float d = rng.randf_range(0.8f, 1.6f) * w;
        const float sz = rng.randf_range(0.25f, 0.55f);
        const float rx = rng.randf();
        const float ry = rng.randf() * eng::TAU;
        const float rz = rng.randf();
        block(Vec3(sz), Vec3(std::cos(a) * d, 0.15f, std::sin(a) * d), Vec3(rx, ry, rz), k.stone);
    }
    _mesh = MeshMerge::merge(shape);
    if (_mesh)
        if (Settings* st = Settings::get()) st->far_cull(_mesh);
    height = h;
    radius = 0.55f * w;
    _body = add<eng::StaticBody3D>("Body");
    // Centred at half its height, so it stands on the crag's base and ends 1 m above h: an h of 3
    // gives a cylinder from 0 to 4.
    _body->add_shape(eng::Shape3D::cylinder(radius, h + 1.0f), Transform3D(Basis(), Vec3(0.0f, (h + 1.0f) * 0.5f, 0.0f)));
    _body->set_collision_layer(collision_layer::SOLID);
    _body->set_collision_mask(0);
}

std::vector<eng::MeshInstance3D*> Crag::draw_in_blocks(eng::Node* parent, const std::vector<Crag*>& crags) {
    std::vector<eng::MeshInstance3D*> out;
    std::map<std::pair<int, int>, std::vector<eng::MeshInstance3D*>> cells;
    for (Crag* c : crags)
        if (c && c->_mesh && c->_mesh->mesh) {
            const Vec3 p = c->get_global_position();
            // A cast alone would round towards zero and join the cells on both sides of it into
            // one of double width; floor keeps them equal.
            cells[{static_cast<int>(std::floor(p.x / BLOCK)), static_cast<int>(std::floor(p.z / BLOCK))}].push_back(c->_mesh);
        }
    for (const auto& [cell, members] : cells) {
        if (members.size() < 2) continue;
        // Each crag's own points and normals, with its transform in every vertex: the block draws them
        // through it as the crag does, and maps its stone in the crag's own space.
        std::vector<eng::MaterialRef> mats;
        std::vector<eng::SurfaceArrays> parts;
        for (const eng::MeshInstance3D* mi : members) {
            const eng::GpuInstance placed = eng::GpuInstance::from(mi->get_global_transform());
            for (int s = 0; s < mi->mesh->get_surface_count(); ++s) {
                const eng::MaterialRef m = mi->get_active_material(s);
                // parts runs parallel to mats, so a material's index also finds its arrays, and
                // each material becomes one surface of the block.
                size_t k = 0;
                while (k < mats.size() && mats[k] != m) ++k;
                if (k == mats.size()) {
                    mats.push_back(m);
                    parts.emplace_back();
                }
                parts[k].append(mi->mesh->surface_arrays(s));
                // Adds one set of rows for each vertex just appended, keeping part_rows in step
                // with positions. The transform is fixed here, so a crag moved later leaves its
                // copy behind.
                for (size_t v = 0; v < mi->mesh->surface_arrays(s).positions.size(); ++v)
                    parts[k].part_rows.insert(parts[k].part_rows.end(), placed.rows, placed.rows + 3);
            }
        }
        auto mesh = eng::Mesh::create();
        bool whole = true;
        for (size_t k = 0; k < mats.size() && whole; ++k) whole = mesh->add_surface(std::move(parts[k]), mats[k]) >= 0;
        // If a surface is refused, the block is dropped before its node exists, and its crags are
        // left as they were.
        if (!whole) continue;
        auto* block = parent->add<eng::MeshInstance3D>("CragBlock");
        block->set_as_top_level(true);  // its vertices carry where they stand
        block->mesh = std::move(mesh);
        block->cast_shadow = eng::ShadowCasting::OFF;  // the crags cast their own
        eng::VisualInstance3D::group_ranges(std::vector<eng::VisualInstance3D*>(members.begin(), members.end()), block);
        out.push_back(block);
    }
    return out;
}

}  // namespace game
