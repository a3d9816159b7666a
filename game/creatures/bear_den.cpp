/*
 * Puts the den together under one root: visible pieces as child meshes, collision as cylinders on
 * a single static body, and at the end a merge of the meshes. All placing is done in the root's
 * own space with +z as the front, so turning the root turns the whole den. The random draws follow
 * one fixed sequence that has to stay as it is for peers to agree.
 */
#include "game/creatures/bear_den.h"

#include <cmath>

#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "game/core/settings.h"
#include "game/creatures/enemy.h"
#include "game/visual/mesh_merge.h"
#include "game/visual/proc_tex.h"
#include "game/core/collision_layers.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

eng::StandardMaterialRef den_mat(int which) {
    static eng::StandardMaterialRef stone, dark, hole, bone;
    if (!stone) {
        stone = ProcTex::mat(Color(0.5f, 0.48f, 0.45f), "stone");
        dark = ProcTex::mat(Color(0.3f, 0.28f, 0.27f), "stone");
        hole = eng::StandardMaterial::create(Color(0.03f, 0.03f, 0.03f));
        hole->roughness = 1.0f;
        bone = eng::StandardMaterial::create(Color(0.86f, 0.83f, 0.72f));
        bone->roughness = 0.8f;
    }
    // Any number other than 0, 1 or 2 gives bone.
    return which == 0 ? stone : which == 1 ? dark : which == 2 ? hole : bone;
}

eng::MeshInstance3D* piece(eng::Node3D* parent, const eng::MeshRef& mesh, const eng::StandardMaterialRef& m, const Vec3& at,
                           const Vec3& scale, float yaw = 0.0f) {
    auto* mi = parent->add<eng::MeshInstance3D>();
    mi->mesh = mesh;
    mi->material_override = m;
    mi->set_position(at);
    mi->set_rotation(Vec3(0.0f, yaw, 0.0f));
    mi->set_scale(scale);
    return mi;
}

}  // namespace

BearDen::BearDen() : eng::Node3D("BearDen") {}

BearDen* BearDen::build(eng::Node3D& parent, const Vec3& den, const Vec3& spawn, eng::Rng& rng) {
    auto* root = parent.add<BearDen>();
    root->set_position(den - Vec3(0.0f, 0.2f, 0.0f));
    // Turns the root's +z toward the spawn point: a spawn straight along +x gives atan2(10, 0), a
    // quarter turn.
    root->set_rotation(Vec3(0.0f, std::atan2(spawn.x - den.x, spawn.z - den.z), 0.0f));
    static const eng::MeshRef ball =
        eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::sphere(0.5f, 1.0f, 12, 6), eng::PrimitiveMesh::sphere(0.5f, 1.0f, 8, 4));
    static const eng::MeshRef half = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::sphere(0.9f, 1.4f, 12, 4, true),
                                                              eng::PrimitiveMesh::sphere(0.9f, 1.4f, 8, 3, true));
    auto* body = root->add<eng::StaticBody3D>("Body");
    body->set_collision_layer(collision_layer::SOLID);
    body->set_collision_mask(0);
    const Vec3 centre(0.0f, 0.0f, -0.5f);
    for (int k = 0; k < BOULDERS; ++k) {
        // The angles run -140, -84, -28, 28, 84, 140 degrees from the front. Neighbours stand 56
        // apart, while 80 stay open behind.
        const float a = eng::deg_to_rad(-140.0f + 56.0f * static_cast<float>(k));
        const float r = rng.randf_range(1.3f, 1.9f);
        const Vec3 at = centre + Vec3(std::sin(a), 0.0f, std::cos(a)) * ARC_R;
        piece(root, ball, den_mat(k % 2), at + Vec3(0.0f, 0.35f * r, 0.0f), Vec3(1.3f * r, r, 1.1f * r), a);
        // The cylinder has a fixed size whatever r was drawn, so the random scale changes only the
        // look.
        body->add_shape(eng::Shape3D::cylinder(1.2f, 3.0f), eng::Transform3D(eng::Basis(), at + Vec3(0.0f, 1.2f, 0.0f)));
    }
    piece(root, ball, den_mat(1), Vec3(0.0f, 1.8f, -0.9f), Vec3(3.6f, 1.6f, 3.2f));
    piece(root, half, den_mat(2), Vec3(0.0f, 0.05f, 1.0f), Vec3(1.2f, 1.1f, 0.5f));
    for (int i = 0; i < BONES; ++i) {
        // Each draw is its own statement because C++ leaves the order of evaluating call arguments
        // open; drawn inside the call below, the values could land differently on another build.
        const float len = rng.randf_range(0.4f, 0.7f);
        const float x = rng.randf_range(-1.2f, 1.2f);
        const float z = rng.randf_range(1.4f, 2.4f);
        const float turn = rng.randf() * eng::TAU;
        auto* b = piece(root, Enemy::limb_mesh(len, 0.04f), den_mat(3), Vec3(x, 0.25f, z), Vec3(1.0f));
        // Lying flat: the limb stands along y, so tip it over before the turn.
        b->set_rotation(Vec3(eng::TAU / 4.0f, turn, 0.0f));
    }
    // Comes last, since a piece added later would not be in the merged mesh.
    if (eng::MeshInstance3D* merged = MeshMerge::merge(root))
        if (Settings* st = Settings::get()) st->far_cull(merged);
    return root;
}

}  // namespace game
