/*
 * Turns a Spec into a one-shot particle node under the run's world node and gives that node a
 * tween which queues it for freeing. The chip helpers settle count, colour and fade on their own
 * copy of a look, then go through the same spawn path. Only the chip mesh is shared between calls,
 * so a returned pointer is borrowed from the tree and must not be kept past free_after.
 */
#include "game/visual/burst.h"

#include <algorithm>

#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/scene/node3d.h"
#include "engine/scene/tween.h"
#include "game/core/run_links.h"
#include "game/core/settings.h"

namespace game {

eng::MeshRef Burst::chip_mesh() {
    static eng::MeshRef mesh;
    if (!mesh) {
        auto m = eng::StandardMaterial::create(eng::Color(1, 1, 1));
        m->roughness = 0.9f;
        mesh = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::box(eng::Vec3(0.09f, 0.02f, 0.07f)), m);
    }
    return mesh;
}

eng::CpuParticles3D* Burst::spawn(const eng::Vec3& at, const Spec& spec) {
    eng::Node3D* world = run_world();
    if (!world) return nullptr;
    auto* p = world->add<eng::CpuParticles3D>("Burst");
    p->one_shot = true;
    // A count of zero or below still emits one piece.
    p->amount = std::max(1, spec.amount);
    p->lifetime = spec.lifetime;
    p->explosiveness = spec.explosiveness;
    p->emission_shape = spec.shape;
    p->emission_sphere_radius = spec.sphere_radius;
    p->emission_box_extents = spec.box_extents;
    p->direction = spec.direction;
    p->spread = spec.spread;
    p->initial_velocity_min = spec.speed_min;
    p->initial_velocity_max = spec.speed_max;
    p->gravity = spec.gravity;
    // A spin of 90 gives each piece a rate between -90 and 90, so pieces turn both ways.
    p->angular_velocity_min = -spec.spin;
    p->angular_velocity_max = spec.spin;
    p->scale_amount_min = spec.scale_min;
    p->scale_amount_max = spec.scale_max;
    p->color = spec.color;
    p->color_ramp = spec.ramp;
    p->mesh = spec.mesh ? spec.mesh : chip_mesh();
    p->material_override = spec.material;
    p->cast_shadow = eng::ShadowCasting::OFF;
    p->set_global_position(at);
    auto tw = p->create_tween();
    eng::Handle<eng::CpuParticles3D> h(p);
    // Counted from the spawn and not tied to lifetime: a free_after shorter than lifetime cuts the
    // pieces off in flight.
    tw->tween_interval(spec.free_after);
    tw->tween_callback([h] {
        if (auto* q = h.get()) q->queue_free();
    });
    return p;
}

int Burst::chip_count(double full, int least, int extra) {
    const Settings* st = Settings::get();
    return std::max(least, static_cast<int>(full * (st ? st->particle_mult() : 1.0))) + extra;
}

eng::CpuParticles3D* Burst::chips(const eng::Vec3& at, double full, const eng::Color& color, Spec look, bool fade,
                                  int least, int extra) {
    look.amount = chip_count(full, least, extra);
    look.color = color;
    // A ramp left in the caller's look must not show when fade is off.
    look.ramp.stops.clear();
    if (fade) look.ramp.stops = {{0.0f, eng::Color(1, 1, 1, 1)}, {1.0f, eng::Color(1, 1, 1, 0)}};
    return spawn(at, look);
}

}  // namespace game
