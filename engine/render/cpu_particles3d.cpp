/*
 * Simulates a pool of particles on the CPU and hands the living ones to the draw collector as mesh
 * instances. Restarting sizes the pool and gives each particle a start delay; each step then
 * advances one shared clock, works out every particle's cycle and age from it, spawns, moves and
 * retires particles, and refits the bounds. Collecting only reads that state, sampling the curve
 * and ramp by relative age. Unless `local_coords` is set, particles are held in world space, so
 * spawning, bounds and drawing must all agree on that flag.
 */
#include "engine/render/cpu_particles3d.h"

#include <algorithm>
#include <cmath>

#include "engine/render/draw_collector.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"

namespace eng {

float Curve::sample(float x) const {
    if (points.empty()) return 1.0f;
    if (x <= points.front().first) return points.front().second;
    for (size_t i = 1; i < points.size(); ++i)
        if (x <= points[i].first) {
            auto [x0, y0] = points[i - 1];
            auto [x1, y1] = points[i];
            // Points (0, 0) and (0.5, 2) sampled at 0.25 give 1. Two points at one x make a step:
            // that x itself takes the earlier value, and anything beyond interpolates from the
            // later one.
            return x1 > x0 ? lerp(y0, y1, (x - x0) / (x1 - x0)) : y1;
        }
    return points.back().second;
}

Color Gradient::sample(float x) const {
    if (stops.empty()) return Color(1, 1, 1, 1);
    if (x <= stops.front().first) return stops.front().second;
    for (size_t i = 1; i < stops.size(); ++i)
        if (x <= stops[i].first) {
            float x0 = stops[i - 1].first, x1 = stops[i].first;
            return x1 > x0 ? stops[i - 1].second.lerp(stops[i].second, (x - x0) / (x1 - x0)) : stops[i].second;
        }
    return stops.back().second;
}

// The default look: a camera-facing quad lit by nothing, tinted per particle.
static const MeshRef& default_quad() {
    // Built on the first call and then shared by every emitter without a mesh, so changing this
    // material would change them all.
    static MeshRef m = [] {
        auto mat = StandardMaterial::create();
        mat->billboard = BillboardMode::PARTICLES;
        mat->unshaded = true;
        mat->transparency = Transparency::ALPHA;
        mat->cull = CullMode::DISABLED;
        mat->cast_shadows = false;
        return PrimitiveMesh::mesh(PrimitiveMesh::quad(Vec2(1.0f)), mat);
    }();
    return m;
}

CpuParticles3D::CpuParticles3D(std::string name) : VisualInstance3D(std::move(name)) {
    _rng.seed(Rng::global().randi());
    cast_shadow = ShadowCasting::OFF;
}

void CpuParticles3D::_enter_tree() { VisualInstance3D::_enter_tree(); }

void CpuParticles3D::restart() {
    // An amount of zero or less still gives one particle. Assigning also drops whatever was alive
    // and sets every cycle back to -1, meaning not yet started.
    _p.assign(static_cast<size_t>(std::clamp(amount, 1, 100000)), Particle());
    _inst.reserve(_p.size());  // here, not as the frame collects them
    // Start delays: spread over the cycle, shortened by explosiveness, jittered by randomness.
    size_t n = _p.size();
    // With 4 particles, lifetime 2 and explosiveness 0.5 the span is 1, so delays are 0, 0.25, 0.5
    // and 0.75. Randomness adds at most one slot (0.25 here), which keeps the starting order.
    float span = lifetime * (1.0f - clampf(explosiveness, 0.0f, 1.0f));
    for (size_t i = 0; i < n; ++i) {
        float d = span * float(i) / float(n);
        d += (span / float(n)) * clampf(randomness, 0.0f, 1.0f) * _rng.randf();
        _p[i].delay = d;
    }
    _time = 0.0f;
    _emitting = true;
    _finished_sent = false;
    _started = true;
    // Must be recorded before the preprocess loop: step() calls restart() while these differ from
    // the public fields, so the two would recurse without end.
    _shape = {amount, lifetime, explosiveness};
    if (preprocess > 0.0f) {
        float left = preprocess, dt = 1.0f / 30.0f;
        while (left > 0.0f) {
            step(std::min(dt, left));
            left -= dt;
        }
    }
}

void CpuParticles3D::set_emitting(bool on) {
    // A looping emitter that was merely paused resumes with its clock and particles intact.
    // Switching off stops new spawns only; living particles play out their lives.
    if (on && (!_started || (one_shot && !_emitting))) {
        restart();
        return;
    }
    _emitting = on;
}

int CpuParticles3D::alive_count() const {
    int n = 0;
    for (const Particle& p : _p) n += p.alive ? 1 : 0;
    return n;
}

void CpuParticles3D::_spawn(Particle& p, const Transform3D& xf) {
    Vec3 pos(0.0f);
    switch (emission_shape) {
        case EmissionShape::POINT: break;
        case EmissionShape::SPHERE: {
            // Uniform in the ball: a direction and a radius by the cube root.
            float z = _rng.randf_range(-1.0f, 1.0f), a = _rng.randf() * TAU;
            float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
            // The cube root evens out the density: a draw of 0.125 lands at half the radius, and
            // the inner ball of that size holds an eighth of the volume.
            pos = Vec3(r * std::cos(a), z, r * std::sin(a)) * (emission_sphere_radius * std::cbrt(_rng.randf()));
            break;
        }
        case EmissionShape::BOX:
            pos = Vec3(_rng.randf_range(-1, 1), _rng.randf_range(-1, 1), _rng.randf_range(-1, 1)) * emission_box_extents;
            break;
    }
    // A direction inside the spread cone around `direction`.
    Vec3 dir = safe_normalize(direction, Vec3(1, 0, 0));
    float cone = deg_to_rad(clampf(spread, 0.0f, 180.0f));
    // Interpolating the cosine rather than the angle spreads directions evenly over the cone's cap
    // instead of crowding them at its axis. A spread of 180 covers the whole sphere.
    float cos_t = lerp(1.0f, std::cos(cone), _rng.randf());
    float sin_t = std::sqrt(std::max(0.0f, 1.0f - cos_t * cos_t));
    float phi = _rng.randf() * TAU;
    // The helper must not be nearly parallel to `dir`, or the cross product shrinks towards zero
    // and cannot be normalized.
    Vec3 helper = std::fabs(dir.y) < 0.99f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    Vec3 t = glm::normalize(glm::cross(helper, dir)), b = glm::cross(dir, t);
    Vec3 v = (dir * cos_t + (t * std::cos(phi) + b * std::sin(phi)) * sin_t) *
             _rng.randf_range(initial_velocity_min, initial_velocity_max);
    // World-space particles leave the emitter's space here, so moving the emitter later does not
    // drag them along. Velocity takes the basis only, including any scale in it.
    if (!local_coords) {
        pos = xf.xform(pos);
        v = xf.basis * v;
    }
    p.pos = pos;
    p.vel = v;
    p.age = 0.0f;
    p.angle = 0.0f;
    p.spin = deg_to_rad(_rng.randf_range(angular_velocity_min, angular_velocity_max));
    p.scale = _rng.randf_range(scale_amount_min, scale_amount_max);
    p.damping = _rng.randf_range(damping_min, damping_max);
    p.alive = true;
}

void CpuParticles3D::step(float dt) {
    // Emission starts with the first step, after the caller has set everything up; changing
    // the count or timing starts a new cycle.
    if (_emitting && (!_started || _shape.amount != amount || _shape.lifetime != lifetime ||
                      _shape.explosiveness != explosiveness))
        restart();
    if (!_started || dt <= 0.0f) return;
    float life = std::max(lifetime, 0.001f);
    float t1 = _time + dt;
    _time = t1;
    Transform3D xf = is_inside_tree() ? get_global_transform() : get_transform();
    for (Particle& p : _p) {
        // This particle's start times are delay + k × lifetime (only k = 0 for one-shots);
        // its age comes from the clock so that cycles never drift.
        int k = int(std::floor((t1 - p.delay) / life));
        // With lifetime 1 and delay 0.25, a clock of 1.5 gives k = 1 and an age of 0.25. Before
        // the delay has passed k is negative. A long step jumps straight to the current cycle
        // without replaying those between.
        if (k >= 0 && k != p.cycle && _emitting && !(one_shot && k > 0)) {
            p.cycle = k;
            _spawn(p, xf);
        }
        if (p.alive) {
            // Uses the stored cycle, not k, so a particle that may not respawn keeps ageing past
            // `life` and dies.
            p.age = t1 - (p.delay + p.cycle * life);
            if (p.age >= life) p.alive = false;
        }
    }
    for (Particle& p : _p) {
        if (!p.alive) continue;
        // A particle born partway through the step moves only for the time since its birth, so
        // those started within one long frame do not bunch up.
        float a = std::min(p.age, dt);
        p.vel += gravity * a;
        if (p.damping > 0.0f) {
            float sp = glm::length(p.vel);
            // Damping takes off speed per second and stops at zero, so it never reverses motion:
            // speed 2 with damping 5 over 0.1 s becomes 1.5.
            if (sp > 0.0f) p.vel *= std::max(0.0f, sp - p.damping * a) / sp;
        }
        p.pos += p.vel * a;
        p.angle += p.spin * a;
    }
    if (one_shot && _emitting) {
        bool all_started = true;
        // Nothing being alive is not enough, since random delays can leave the first steps empty;
        // every particle must have started.
        for (const Particle& p : _p) all_started = all_started && p.cycle >= 0;
        if (all_started && alive_count() == 0) {
            // The flags are settled before the signal goes out, so a handler that calls restart()
            // keeps its new cycle.
            _emitting = false;
            if (!_finished_sent) {
                _finished_sent = true;
                finished.emit();
            }
        }
    }
    _update_aabb(xf);
}

void CpuParticles3D::_update_aabb(const Transform3D& xf) {
    bool first = true;
    AABB box;
    float pad = std::max(scale_amount_max, 0.01f);
    if (mesh) {
        AABB m = mesh->get_aabb();
        // One pad serves all particles: a mesh reaching 2 from its origin at a maximum scale of
        // 1.5 pads by 3.
        pad *= std::max({std::fabs(m.position.x), std::fabs(m.end().x), std::fabs(m.position.y), std::fabs(m.end().y),
                         std::fabs(m.position.z), std::fabs(m.end().z)});
    }
    // Bounds are kept in the node's own space because the culler applies the global transform to
    // them, so world-space positions are brought back first.
    Transform3D inv = xf.affine_inverse();
    for (const Particle& p : _p) {
        if (!p.alive) continue;
        Vec3 lp = local_coords ? p.pos : inv.xform(p.pos);
        AABB b{lp - Vec3(pad), Vec3(pad * 2.0f)};
        box = first ? b : box.merge(b);
        first = false;
    }
    _aabb = box;
}

// A scale of zero or less freezes the simulation. The preprocess time is not scaled, as restart()
// steps directly.
void CpuParticles3D::_process(double delta) { step(static_cast<float>(delta) * speed_scale); }

void CpuParticles3D::_materials(std::vector<MaterialUse>& out) {
    const MeshRef& m = mesh ? mesh : default_quad();
    for (int s = 0; s < m->get_surface_count(); ++s)
        out.push_back({m.get(), s, material_override ? material_override.get() : m->surface_material_ptr(s)});
}

void CpuParticles3D::_collect(DrawCollector& out, const Transform3D& world_xf) {
    const MeshRef& m = mesh ? mesh : default_quad();
    _inst.clear();
    float life = std::max(lifetime, 0.001f);
    for (const Particle& p : _p) {
        if (!p.alive) continue;
        // The clamp matters when `lifetime` was shortened after the last step, leaving an age
        // beyond the new life.
        float k = clampf(p.age / life, 0.0f, 1.0f);
        float s = p.scale * scale_amount_curve.sample(k);
        Basis b = Basis::from_axis_angle(Vec3(0, 1, 0), p.angle).scaled(Vec3(s));
        _inst.push_back(GpuInstance::from(Transform3D(b, p.pos), color * color_ramp.sample(k)));
    }
    if (_inst.empty()) return;
    // World-space particles already hold final positions, so applying the node's transform again
    // would move them twice.
    Transform3D model = local_coords ? world_xf : Transform3D();
    Vec3 centre = world_xf.xform(_aabb.center());
    for (int s = 0; s < m->get_surface_count(); ++s) {
        Material* mat = material_override ? material_override.get() : m->surface_get_material(s).get();
        out.add_instances(m.get(), s, mat, model, _inst, cast_shadow, centre);
    }
}

}  // namespace eng
