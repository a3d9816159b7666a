#pragma once
#include <utility>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/rng.h"
#include "engine/core/signal.h"
#include "engine/render/draw_collector.h"
#include "engine/render/mesh.h"
#include "engine/render/visual_instance3d.h"

namespace eng {

// A piecewise-linear curve over 0..1 (points sorted by x).
struct Curve {
    std::vector<std::pair<float, float>> points;
    float sample(float x) const;
};

// A colour ramp over 0..1 (stops sorted by offset).
struct Gradient {
    std::vector<std::pair<float, Color>> stops;
    Color sample(float x) const;
};

enum class EmissionShape { POINT, SPHERE, BOX };

// Particles simulated on the CPU and drawn as instances of a mesh (a camera-facing quad when no
// mesh is given). Particle i of a cycle starts at i / amount × lifetime × (1 − explosiveness).
class CpuParticles3D : public VisualInstance3D {
public:
    explicit CpuParticles3D(std::string name = "CpuParticles3D");

    int amount = 8;
    float lifetime = 1.0f;
    bool one_shot = false;
    float explosiveness = 0.0f;
    float randomness = 0.0f;  // random share of each particle's start delay
    float preprocess = 0.0f;  // seconds simulated when emission starts
    float speed_scale = 1.0f;
    bool local_coords = false;

    EmissionShape emission_shape = EmissionShape::POINT;
    float emission_sphere_radius = 1.0f;
    Vec3 emission_box_extents{1.0f};

    Vec3 direction{1, 0, 0};
    float spread = 45.0f;  // degrees
    float initial_velocity_min = 0.0f, initial_velocity_max = 0.0f;
    Vec3 gravity{0, -9.8f, 0};
    float damping_min = 0.0f, damping_max = 0.0f;
    float angular_velocity_min = 0.0f, angular_velocity_max = 0.0f;  // degrees per second
    float scale_amount_min = 1.0f, scale_amount_max = 1.0f;
    Curve scale_amount_curve;  // empty: 1
    Color color{1, 1, 1, 1};
    Gradient color_ramp;  // empty: white

    MeshRef mesh;                // null: a 1 × 1 quad facing the camera
    MaterialRef material_override;

    // Starts (or stops) emitting; starting again after a finished one-shot restarts it.
    void set_emitting(bool on);
    bool is_emitting() const { return _emitting; }
    void restart();
    int alive_count() const;

    // Emitted when a one-shot emitter's last particle has died.
    Signal<> finished;

    AABB get_aabb() const override { return _aabb; }
    void _collect(DrawCollector& out, const Transform3D& world_xf) override;
    void _materials(std::vector<MaterialUse>& out) override;
    void _process(double delta) override;
    void _enter_tree() override;
    // Advances the simulation by dt seconds (the frame update calls this).
    void step(float dt);

private:
    struct Particle {
        Vec3 pos{0.0f}, vel{0.0f};
        float age = 0.0f, angle = 0.0f, spin = 0.0f, scale = 1.0f, damping = 0.0f, delay = 0.0f;
        bool alive = false;
        int cycle = -1;
    };
    void _spawn(Particle& p, const Transform3D& xf);
    void _update_aabb(const Transform3D& xf);
    std::vector<Particle> _p;
    std::vector<GpuInstance> _inst;
    Rng _rng;
    float _time = 0.0f;
    bool _emitting = true;
    bool _finished_sent = false;
    bool _started = false;
    struct {
        int amount = 0;
        float lifetime = 0.0f, explosiveness = 0.0f;
    } _shape;
    AABB _aabb;
};

}  // namespace eng
