#pragma once
// One-shot particle bursts of the world objects (leaves, chips, dust): made under the run's world
// node, emitting at once and freeing themselves a few seconds later.
#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/render/cpu_particles3d.h"

namespace game {

class Burst {
public:
    struct Spec {
        int amount = 8;
        float lifetime = 1.0f;
        float explosiveness = 0.9f;
        eng::EmissionShape shape = eng::EmissionShape::POINT;
        float sphere_radius = 0.0f;
        eng::Vec3 box_extents{0.0f};
        eng::Vec3 direction{0, 1, 0};
        float spread = 45.0f;
        float speed_min = 1.0f, speed_max = 2.0f;
        eng::Vec3 gravity{0, -9.8f, 0};
        float spin = 0.0f;  // degrees per second, either way
        float scale_min = 1.0f, scale_max = 1.0f;
        eng::Color color{1, 1, 1, 1};
        eng::Gradient ramp{};  // over each particle's life; empty: none
        eng::MeshRef mesh{};   // null: the shared chip
        eng::MaterialRef material{};
        double free_after = 4.0;
    };
    // Null outside a run (no world node).
    static eng::CpuParticles3D* spawn(const eng::Vec3& at, const Spec& spec);
    // Chips of one colour thrown out of `at` (hits, debris, splinters, dust): `full` pieces at full
    // particle quality, fewer with it (whole part, at least `least`), plus `extra` at any quality; with
    // `fade` they fade out over their life. `look` gives the throw; its amount, colour and ramp are set here.
    static eng::CpuParticles3D* chips(const eng::Vec3& at, double full, const eng::Color& color, Spec look, bool fade,
                                      int least = 1, int extra = 0);
    // The particle count `chips` uses.
    static int chip_count(double full, int least = 1, int extra = 0);
    // The shared chip of every burst: a small box whose colour is the particle's.
    static eng::MeshRef chip_mesh();
};

}  // namespace game
