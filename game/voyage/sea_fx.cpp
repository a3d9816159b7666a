/*
 * Fills the sea around the ship with scenery and one-off effects: circling gulls, drifting
 * wreckage, leaping dolphins, splashes, rings, shadows, bubbles, fish and a far tentacle. A
 * one-off effect builds its nodes at once and queues a job, a callable that gets the frame time
 * and returns true for as long as it wants to go on; _process runs the jobs and drops the finished
 * ones. Gulls and wreckage are instead kept in lists and moved by their own update methods.
 * Positions are mostly picked in the ship's frame and turned into world space through frame(),
 * while heights come from the flood level. setup must run before anything else, since it makes the
 * materials that the effects share.
 */
#include "game/voyage/sea_fx.h"

#include <algorithm>
#include <cmath>

#include "engine/render/cpu_particles3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "game/sound/sfx.h"
#include "game/visual/proc_tex.h"
#include "game/voyage/kraken_shadow.h"
#include "game/voyage/sea_voyage.h"
#include "game/world/flood.h"

namespace game {

using eng::Color;
using eng::PrimitiveMesh;
using eng::Vec3;

namespace {

// Read afresh at each call, so whatever calls it every frame follows a rising sea, while an effect
// that stores the result keeps the level it started with.
float sea() { return static_cast<float>(Flood::cur); }

// A leaping fish and a rising bubble: what fish_scatter and bubbles show, and the pattern too.
eng::SurfaceArrays fish_shape() { return PrimitiveMesh::box(Vec3(0.08f, 0.14f, 0.42f)); }
eng::SurfaceArrays bubble_shape() { return PrimitiveMesh::sphere(0.12f, 0.24f, 6, 3); }

}  // namespace

SeaFx::SeaFx() : eng::Node3D("SeaFx") {}

SeaFx::~SeaFx() = default;

// The voyage may be null: frame() is then the identity and _process runs nothing but the jobs.
// Each call appends another GULLS gulls, so one object is set up once.
void SeaFx::setup(SeaVoyage* voyage) {
    _voyage = voyage;
    set_name("SeaFx");
    // Takes a single number from the global generator; the later picks in these effects come from
    // _rng and leave the global sequence alone.
    _rng.seed(eng::Rng::global().randi());
    _wood = ProcTex::mat(Color(0.5f, 0.36f, 0.22f), "wood", 0.85f);
    _dark_wood = ProcTex::mat(Color(0.3f, 0.22f, 0.15f), "wood", 0.9f);
    _white = eng::StandardMaterial::create(Color(0.95f, 0.95f, 0.93f));
    _skin = ProcTex::mat(Color(0.2f, 0.08f, 0.16f), "stone", 0.5f, 1.4f);
    _grey = ProcTex::mat(Color(0.2f, 0.2f, 0.22f), "stone");
    _dolphin = ProcTex::mat(Color(0.45f, 0.5f, 0.56f), "stone");
    _fish = ProcTex::mat(Color(0.75f, 0.8f, 0.85f), "stone", 0.25f);
    _fish->metallic = 0.6f;
    _bubble = eng::StandardMaterial::create(Color(0.9f, 0.97f, 1.0f, 0.7f));
    _bubble->transparency = eng::Transparency::ALPHA;
    _bubble->roughness = 0.1f;
    for (auto* m : {&_wood, &_dark_wood, &_white, &_skin, &_grey, &_dolphin, &_fish, &_bubble}) (*m)->cast_shadows = false;
    auto drop = KrakenShadow::soft_mat(Color(0.92f, 0.97f, 1.0f, 0.9f));
    drop->billboard = eng::BillboardMode::PARTICLES;
    _drop = drop;

    const auto body = PrimitiveMesh::box(Vec3(0.14f, 0.12f, 0.45f));
    const auto wing = PrimitiveMesh::box(Vec3(0.7f, 0.03f, 0.22f));
    const auto tip = PrimitiveMesh::box(Vec3(0.2f, 0.03f, 0.15f));
    for (int i = 0; i < GULLS; ++i) {
        Gull g;
        g.node = add<eng::Node3D>("Gull");
        // Top level frees the node from its parent's transform, so the world positions set later
        // hold as they are. The other moving effects do the same.
        g.node->set_as_top_level(true);
        _mesh(g.node, body, _white);
        for (int side = 0; side < 2; ++side) {
            const float s = side == 0 ? -1.0f : 1.0f;
            auto* pivot = g.node->add<eng::Node3D>(side == 0 ? "WingL" : "WingR");
            // The wing is 0.7 wide and centred 0.35 out, so its inner edge lies on the pivot and
            // turning the pivot flaps it from the body. The tip spans 0.62 to 0.82 and overlaps
            // the wing's end by 0.08.
            _mesh(pivot, wing, _white)->set_position(Vec3(s * 0.35f, 0.0f, 0.0f));
            _mesh(pivot, tip, _grey)->set_position(Vec3(s * 0.72f, 0.0f, 0.0f));
            (side == 0 ? g.wing_l : g.wing_r) = pivot;
        }
        // One phase serves both as the gull's starting angle on its circle and as the offset of
        // its wing beat, so the flock neither bunches up nor flaps in step.
        g.phase = _rng.randf() * eng::TAU;
        g.r = _rng.randf_range(9.0f, 16.0f);
        g.h = _rng.randf_range(9.0f, 13.0f);
        _gulls.push_back(g);
    }
}

// Builds a sample of the effects with no voyage, so local positions are world positions. The jobs
// these calls queue wait until _process runs; once it does, they play out and free their nodes as
// usual.
std::unique_ptr<SeaFx> SeaFx::pattern() {
    auto f = std::make_unique<SeaFx>();
    f->setup(nullptr);  // and the gulls
    f->_spawn_debris_cluster();
    f->_start_dolphin();  // and a splash
    f->ring(Vec3(0.0f), 1.0f);
    f->distant_tentacle(Vec3(0.0f));
    f->add_child(KrakenShadow::pattern());  // a shadow passing, a whirlpool
    // What the fish and bubbles show, without the splash and the sound they make.
    f->_mesh(f.get(), fish_shape(), f->_fish);
    f->_mesh(f.get(), bubble_shape(), f->_bubble);
    return f;
}

// The parent owns the new node; the returned pointer is for placing it. Every call makes a new
// mesh, even from the same arrays.
eng::MeshInstance3D* SeaFx::_mesh(eng::Node3D* parent, const eng::SurfaceArrays& a, const eng::MaterialRef& m) {
    auto* mi = parent->add<eng::MeshInstance3D>("Mesh");
    mi->mesh = PrimitiveMesh::mesh(a, m);
    mi->cast_shadow = eng::ShadowCasting::OFF;
    return mi;
}

// The stored pointer is only compared until it proves to be the live voyage, so a voyage that has
// ended gives null and is not followed.
SeaVoyage* SeaFx::_voyage_now() const { return _voyage && SeaVoyage::live() == _voyage ? _voyage : nullptr; }

// The ship's frame, in which +z lies ahead. Effects that call it each frame move along with the
// ship; those that convert a point once stay where they began.
eng::Transform3D SeaFx::frame() const {
    const SeaVoyage* v = _voyage_now();
    return v ? v->flat_xf() : eng::Transform3D();
}

Vec3 SeaFx::_to_world(const Vec3& local) const { return frame().xform(local); }

// A sinking piece stays listed until _update_debris finds its node gone, so the node is tested as
// well.
int SeaFx::sinking_count() const {
    int n = 0;
    for (const Piece& p : _debris)
        if (p.sinking && p.node) ++n;
    return n;
}

// Stays true for a while after stop_gulls, until _update_gulls has flown the birds out and hidden
// them.
bool SeaFx::gulls_visible() const {
    for (const Gull& g : _gulls)
        if (g.node->is_visible()) return true;
    return false;
}

// Gives the zero vector for an index out of range or a piece whose node is gone. Indices shift
// whenever an entry is erased, so one should not be kept across frames.
Vec3 SeaFx::debris_pos(int i) const {
    if (i < 0 || i >= static_cast<int>(_debris.size()) || !_debris[static_cast<size_t>(i)].node) return Vec3(0.0f);
    return _debris[static_cast<size_t>(i)].node->get_global_position();
}

void SeaFx::_process(double delta) {
    _t += delta;
    // One-off effects run whatever the ship does; those they start begin next frame.
    for (Job& j : _new_jobs) _jobs.push_back(std::move(j));
    // Jobs may start others, as a sinking piece starts a ring. Those must not land in _jobs during
    // the loop below, because growing the vector would move the callable that is running.
    _new_jobs.clear();
    for (size_t i = 0; i < _jobs.size();) {
        if (_jobs[i](delta)) {
            ++i;
        } else {
            // The index stays put here, since the erase has moved the next job into this slot.
            _jobs.erase(_jobs.begin() + static_cast<long>(i));
        }
    }
    const SeaVoyage* v = _voyage_now();
    // With no live voyage or no ship node, the gulls and wreckage hold still and the countdowns
    // stop, but the jobs above have already run.
    if (!v || !v->ship_node()) return;
    _update_gulls(delta);
    _update_debris(delta);
    // calm gates only new arrivals. While it is false the countdown keeps its remainder, and a
    // dolphin already leaping finishes.
    if (calm) {
        _dolphin_cd -= delta;
        if (_dolphin_cd <= 0.0) {
            _dolphin_cd = _rng.randf_range(6.0f, 11.0f);
            _start_dolphin();
        }
    }
}

// Only changes the goal; _update_gulls does the leaving, and the birds are not hidden at once.
void SeaFx::stop_gulls() { _gulls_on = false; }

void SeaFx::_update_gulls(double delta) {
    // Moves by 0.25 a second, so a full arrival or departure takes four seconds.
    _gull_k = eng::move_toward(_gull_k, _gulls_on ? 1.0f : 0.0f, 0.25f * static_cast<float>(delta));
    const eng::Transform3D xf = frame();
    const float t = static_cast<float>(_t);
    for (Gull& g : _gulls) {
        const float a = 0.35f * t + g.phase;
        // Extra distance while the flock comes or goes. At _gull_k = 0.5 it is 30, which puts a
        // gull 30 m farther out and 12 m higher than its usual circle.
        const float e = (1.0f - _gull_k) * 60.0f;
        const Vec3 local((g.r + e) * std::cos(a), g.h + 0.4f * e, (g.r + e) * std::sin(a) + 2.0f);
        // The tangent of the circle, the derivative of (cos a, sin a), turned into world space.
        const Vec3 fwd = xf.basis.operator*(Vec3(-std::sin(a), 0.0f, std::cos(a)));
        const Vec3 at = xf.xform(local);
        // Swaps the height of the ship's origin for the sea level, so the gull keeps its height
        // above the water wherever that origin sits.
        g.node->set_global_transform(eng::Transform3D(eng::Basis::looking_at(-fwd), Vec3(at.x, sea() + at.y - xf.origin.y, at.z)));
        // Opposite signs on the two pivots lift both tips together, because the wings point to
        // opposite sides.
        const float f = 0.5f * std::sin(9.0f * t + g.phase);
        g.wing_l->set_rotation(Vec3(0.0f, 0.0f, -f));
        g.wing_r->set_rotation(Vec3(0.0f, 0.0f, f));
        g.node->set_visible(_gull_k > 0.02f);
    }
}

// The cluster's centre is at least 6 m to one side and pieces scatter by up to 4 m, so none starts
// within 2 m of the ship's centre line.
void SeaFx::_spawn_debris_cluster() {
    const float s = _rng.randf() < 0.5f ? -1.0f : 1.0f;
    const Vec3 centre(s * _rng.randf_range(6.0f, 15.0f), 0.0f, _rng.randf_range(60.0f, 80.0f));
    const int n = static_cast<int>(_rng.randi_range(3, 6));
    for (int i = 0; i < n; ++i) {
        // A ship at rest gathers wreckage ahead of it: the oldest go first.
        while (static_cast<int>(_debris.size()) >= DEBRIS_CAP) {
            // If the evicted piece was sinking, its job finds the handle empty once the node is
            // freed and ends by itself.
            if (eng::Node3D* old = _debris.front().node.get()) old->queue_free();
            _debris.erase(_debris.begin());
        }
        auto* node = add<eng::Node3D>("Wreck");
        node->set_as_top_level(true);
        const int kind = static_cast<int>(_rng.randi_range(0, 4));
        const float heading = _rng.randf() * eng::TAU;
        // The heading sits on this inner node because _update_debris overwrites the outer node's
        // whole rotation to rock it.
        auto* body = node->add<eng::Node3D>("Body");
        body->set_rotation(Vec3(0.0f, heading, 0.0f));
        // Kinds 0 and 1 are both planks, so planks make up about two in five.
        if (kind <= 1) {
            _mesh(body, PrimitiveMesh::box(Vec3(0.35f, 0.08f, _rng.randf_range(1.6f, 3.2f))), _wood);
        } else if (kind == 2) {
            _mesh(body, PrimitiveMesh::cylinder(0.38f, 0.38f, 1.0f, 10, 1), _dark_wood)->set_rotation(Vec3(0.0f, 0.0f, eng::PI * 0.5f));
        } else if (kind == 3) {
            _mesh(body, PrimitiveMesh::box(Vec3(0.8f, 0.7f, 0.8f)), _wood)->set_rotation(Vec3(0.2f, 0.0f, 0.1f));
        } else {
            const float len = _rng.randf_range(4.0f, 6.0f), r = _rng.randf_range(0.12f, 0.16f);
            _mesh(body, PrimitiveMesh::cylinder(r, r, len, 7, 1), _dark_wood)->set_rotation(Vec3(eng::PI * 0.5f, 0.0f, 0.0f));
            auto* sail = _mesh(body, PrimitiveMesh::box(Vec3(1.4f, 0.02f, 1.1f)), _white);
            sail->set_position(Vec3(0.9f, 0.0f, 0.0f));
            sail->set_rotation(Vec3(0.0f, _rng.randf() * eng::TAU, 0.0f));
        }
        const Vec3 local = centre + Vec3(_rng.randf_range(-4.0f, 4.0f), 0.0f, _rng.randf_range(-4.0f, 4.0f));
        const Vec3 at = _to_world(local);
        node->set_global_position(Vec3(at.x, sea() + 0.05f, at.z));
        _debris.push_back({eng::Handle<eng::Node3D>(node), _rng.randf() * eng::TAU, false});
    }
}

void SeaFx::_update_debris(double delta) {
    if (calm) {
        _debris_cd -= delta;
        if (_debris_cd <= 0.0) {
            _debris_cd = _rng.randf_range(11.0f, 17.0f);
            _spawn_debris_cluster();
        }
    }
    const Vec3 c = frame().origin;
    const float t = static_cast<float>(_t);
    // Walks backwards so that erasing an entry does not skip the one before it.
    for (size_t i = _debris.size(); i-- > 0;) {
        Piece& p = _debris[i];
        eng::Node3D* n = p.node.get();
        if (!n) {
            _debris.erase(_debris.begin() + static_cast<long>(i));
            continue;
        }
        // The job from suck_debris moves this piece now; bobbing it here would pull it back to the
        // surface. Its entry goes once the node is freed.
        if (p.sinking) continue;
        Vec3 at = n->get_global_position();
        // Horizontal distance from the ship, so the flood's height plays no part.
        if (std::hypot(at.x - c.x, at.z - c.z) > DEBRIS_FAR) {
            n->queue_free();
            _debris.erase(_debris.begin() + static_cast<long>(i));
            continue;
        }
        at.y = sea() + 0.05f + 0.12f * std::sin(1.3f * t + p.phase);
        n->set_global_position(at);
        n->set_rotation(Vec3(0.0f, 0.0f, 0.08f * std::sin(0.9f * t + p.phase)));
    }
}

// Marks the floating pieces within the radius of the ship and returns how many were newly marked;
// pieces already sinking are not counted again.
int SeaFx::suck_debris(float radius) {
    const Vec3 c = frame().origin;
    int n = 0;
    for (Piece& p : _debris) {
        eng::Node3D* node = p.node.get();
        if (!node || p.sinking) continue;
        const Vec3 at = node->get_global_position();
        if (std::hypot(at.x - c.x, at.z - c.z) > radius) continue;
        p.sinking = true;
        ++n;
        const double wait = _rng.randf_range(0.0f, 2.0f);
        eng::Handle<eng::Node3D> h = p.node;
        // A negative age is the delay: the piece floats on, no longer bobbing, for up to two
        // seconds before it goes down, so a group does not sink in step.
        double age = -wait;
        bool rang = false;
        const float y0 = at.y;
        _add_job([this, h, age, rang, y0](double dt) mutable {
            eng::Node3D* piece = h.get();
            if (!piece) return false;
            age += dt;
            if (age < 0.0) return true;
            if (!rang) {
                rang = true;
                ring(piece->get_global_position(), 2.5f, 1.6f);
                if (Sfx* sfx = Sfx::get()) sfx->play_at("splash", piece->get_global_position(), -4.0f);
            }
            const float k = std::min(static_cast<float>(age / 1.6), 1.0f);
            Vec3 q = piece->get_global_position();
            // Starts slowly and speeds up: halfway through the 1.6 seconds it is 0.625 m down, at
            // the end 2.5 m.
            q.y = y0 - 2.5f * k * k;
            piece->set_global_position(q);
            piece->set_rotation(Vec3(0.0f, 1.5f * eng::TAU * k, 0.0f));
            if (k >= 1.0f) {
                piece->queue_free();
                return false;
            }
            return true;
        });
    }
    return n;
}

void SeaFx::_start_dolphin() {
    const float s = _rng.randf() < 0.5f ? -1.0f : 1.0f;
    const float z0 = _rng.randf_range(-6.0f, 10.0f);
    const float x = s * _rng.randf_range(7.0f, 12.0f);
    // Kept for the whole leap, so the dolphin comes down to the level it left even if the flood
    // moves meanwhile.
    const float w = sea();
    auto* d = add<eng::Node3D>("Dolphin");
    d->set_as_top_level(true);
    auto* body = _mesh(d, PrimitiveMesh::capsule(0.28f, 2.0f, 8, 3), _dolphin);
    body->set_rotation(Vec3(eng::PI * 0.5f, 0.0f, 0.0f));
    auto* fin = _mesh(d, PrimitiveMesh::cone(0.18f, 0.45f, 6), _dolphin);
    fin->set_position(Vec3(0.0f, 0.33f, -0.1f));
    fin->set_rotation(Vec3(-0.4f, 0.0f, 0.0f));
    const Vec3 start = _to_world(Vec3(x, 0.0f, z0));
    splash(Vec3(start.x, w, start.z), 10);
    // Must be matched by exactly one decrement, which is why both ways out of the job, node gone
    // and leap done, lower it.
    ++_dolphins_alive;
    eng::Handle<eng::Node3D> h(d);
    double age = 0.0;
    _add_job([this, h, age, x, z0, w](double dt) mutable {
        eng::Node3D* n = h.get();
        if (!n) {
            --_dolphins_alive;
            return false;
        }
        age += dt;
        const float k = std::min(static_cast<float>(age / 1.6), 1.0f);
        // Converted anew each frame, so the leap keeps pace with the ship while covering 7 m along
        // its z.
        const Vec3 p = _to_world(Vec3(x, 0.0f, z0 + 7.0f * k));
        const eng::Transform3D xf = frame();
        const float yaw = std::atan2(xf.basis.z().x, xf.basis.z().z);
        // Runs from 0.6 m under the water up to 1.8 m above it at k = 0.5, then back.
        n->set_global_position(Vec3(p.x, w - 0.6f + 2.4f * std::sin(k * eng::PI), p.z));
        // Nose up leaving the water, down entering it (a positive pitch about x lowers the nose).
        n->set_rotation(Vec3(0.9f - 1.8f * k, yaw, 0.0f));
        if (k >= 1.0f) {
            const Vec3 end = n->get_global_position();
            // The leap ends 0.6 m below the stored level, so adding it back puts the splash on the
            // surface.
            splash(Vec3(end.x, end.y + 0.6f, end.z), 10);
            n->queue_free();
            --_dolphins_alive;
            return false;
        }
        return true;
    });
}

// p is a world position, and an amount below one still gives one drop. A big splash has faster and
// larger drops, not more of them.
void SeaFx::splash(const Vec3& p, int amount, bool big) {
    auto* e = add<eng::CpuParticles3D>("Splash");
    e->set_as_top_level(true);
    e->set_global_position(p);
    e->one_shot = true;
    e->amount = std::max(1, amount);
    e->explosiveness = 0.9f;
    e->lifetime = 1.1f;
    e->direction = Vec3(0.0f, 1.0f, 0.0f);
    e->spread = 35.0f;
    e->initial_velocity_min = 2.0f * (big ? 1.6f : 1.0f);
    e->initial_velocity_max = 4.5f * (big ? 1.6f : 1.0f);
    e->gravity = Vec3(0.0f, -9.0f, 0.0f);
    e->color_ramp.stops = {{0.0f, Color(1, 1, 1, 1)}, {1.0f, Color(1, 1, 1, 0)}};
    e->mesh = PrimitiveMesh::mesh(PrimitiveMesh::quad(eng::Vec2(big ? 0.63f : 0.35f)), _drop);
    e->cast_shadow = eng::ShadowCasting::OFF;
    e->set_emitting(true);
    eng::Handle<eng::Node3D> h(e);
    double age = 0.0;
    _add_job([h, age](double dt) mutable {
        age += dt;
        // The drops live 1.1 seconds; waiting until 1.6 lets the last ones fade before the node
        // goes. If the node vanishes earlier, the empty handle ends the job.
        if (age < 1.6) return static_cast<bool>(h);
        if (eng::Node3D* n = h.get()) n->queue_free();
        return false;
    });
}

void SeaFx::ring(const Vec3& p, float radius, float duration) {
    // Each ring has its own material because the job fades its alpha; a shared one would fade all
    // rings together.
    auto mat = eng::StandardMaterial::create(Color(0.95f, 0.98f, 1.0f, 0.7f));
    mat->unshaded = true;
    mat->transparency = eng::Transparency::ALPHA;
    mat->cast_shadows = false;
    auto* r = _mesh(this, PrimitiveMesh::torus(0.8f, 1.0f, 24, 4), mat);
    r->set_as_top_level(true);
    r->set_global_position(Vec3(p.x, sea() + 0.08f, p.z));
    r->set_scale(Vec3(0.3f, 0.15f, 0.3f));
    eng::Handle<eng::Node3D> h(r);
    double age = 0.0;
    // Keeps the division below defined when the duration is zero or negative.
    const float dur = std::max(duration, 0.01f);
    _add_job([h, age, mat, radius, dur](double dt) mutable {
        eng::Node3D* n = h.get();
        if (!n) return false;
        age += dt;
        const float k = std::min(static_cast<float>(age) / dur, 1.0f);
        // The torus has an outer radius of 1, so the scale is the ring's radius in metres. For
        // radius 2.5 it is 1.4 at half time, with alpha down to 0.35.
        const float s = 0.3f + (radius - 0.3f) * k;
        n->set_scale(Vec3(s, 0.15f, s));
        mat->albedo_color.a = 0.7f * (1.0f - k);
        if (k >= 1.0f) {
            n->queue_free();
            return false;
        }
        return true;
    });
}

// from and to are in the ship's frame and converted every frame, so the track travels and turns
// with the ship. The returned shadow is freed when the pass ends, so a caller must not hold the
// bare pointer beyond that.
KrakenShadow* SeaFx::shadow_pass(const Vec3& from, const Vec3& to, float duration, const eng::Vec2& size, bool with_eye) {
    auto* s = add<KrakenShadow>();
    s->set_as_top_level(true);
    s->set_size(size);
    s->eye = with_eye ? 0.9f : 0.0f;
    eng::Handle<KrakenShadow> h(s);
    double age = 0.0;
    const float dur = std::max(duration, 0.01f);
    auto place = [this, from, to, dur](KrakenShadow* n, double a) {
        const float k = std::min(static_cast<float>(a) / dur, 1.0f);
        const Vec3 w = _to_world(from + (to - from) * k);
        n->set_global_position(Vec3(w.x, sea() + 0.04f, w.z));
        const Vec3 d = frame().basis.operator*(to - from);
        n->set_rotation(Vec3(0.0f, std::atan2(d.x, d.z), 0.0f));
        // Fades in over the first quarter of the way and out over the last.
        n->alpha = eng::smoothstep(0.0f, 0.25f, k) * (1.0f - eng::smoothstep(0.75f, 1.0f, k));
        return k >= 1.0f;
    };
    // The job first runs in a later _process, so the shadow is placed and made transparent now.
    place(s, 0.0);
    _add_job([h, age, place](double dt) mutable {
        KrakenShadow* n = h.get();
        if (!n) return false;
        age += dt;
        if (place(n, age)) {
            n->queue_free();
            return false;
        }
        return true;
    });
    return s;
}

void SeaFx::bubbles(const Vec3& local, float duration) {
    const Vec3 w = _to_world(local);
    // The spot is converted once, so the bubbles stay in place while the ship moves on.
    auto* e = add<eng::CpuParticles3D>("Bubbles");
    e->set_as_top_level(true);
    e->set_global_position(Vec3(w.x, sea() - 0.05f, w.z));
    e->amount = 40;
    e->lifetime = 0.9f;
    e->emission_shape = eng::EmissionShape::SPHERE;
    e->emission_sphere_radius = 2.2f;
    e->direction = Vec3(0.0f, 1.0f, 0.0f);
    e->spread = 20.0f;
    e->initial_velocity_min = 0.3f;
    e->initial_velocity_max = 0.9f;
    e->gravity = Vec3(0.0f);
    e->scale_amount_min = 0.5f;
    e->scale_amount_max = 1.6f;
    e->mesh = PrimitiveMesh::mesh(bubble_shape(), _bubble);
    e->cast_shadow = eng::ShadowCasting::OFF;
    e->set_emitting(true);
    if (Sfx* sfx = Sfx::get()) sfx->play_at("bubbles", e->get_global_position(), 0.0f);
    eng::Handle<eng::CpuParticles3D> h(e);
    double age = 0.0;
    _add_job([h, age, duration](double dt) mutable {
        eng::CpuParticles3D* n = h.get();
        if (!n) return false;
        age += dt;
        if (age >= duration && n->is_emitting()) n->set_emitting(false);
        // The extra 1.2 seconds outlast a bubble's 0.9, so those already rising finish after
        // emission stops.
        if (age >= duration + 1.2) {
            n->queue_free();
            return false;
        }
        return true;
    });
}

void SeaFx::fish_scatter(const Vec3& local) {
    const Vec3 c0 = _to_world(local);
    const Vec3 c(c0.x, sea() - 0.2f, c0.z);
    const auto shape = fish_shape();
    for (int i = 0; i < 10; ++i) {
        const float a = _rng.randf() * eng::TAU;
        const float dist = _rng.randf_range(2.5f, 5.0f), arc = _rng.randf_range(0.6f, 1.4f);
        const double wait = _rng.randf_range(0.0f, 0.8f), fly = _rng.randf_range(0.5f, 0.8f);
        const Vec3 target = c + Vec3(std::cos(a), 0.0f, std::sin(a)) * dist;
        auto* f = _mesh(this, shape, _fish);
        f->set_as_top_level(true);
        f->set_global_position(c);
        // Hidden until its own delay is over; otherwise all ten would show stacked at the start
        // point.
        f->set_visible(false);
        const float yaw = std::atan2(target.x - c.x, target.z - c.z);
        eng::Handle<eng::Node3D> h(f);
        double age = -wait;
        _add_job([h, age, fly, c, target, arc, yaw](double dt) mutable {
            eng::Node3D* n = h.get();
            if (!n) return false;
            age += dt;
            if (age < 0.0) return true;
            const float k = std::min(static_cast<float>(age / fly), 1.0f);
            n->set_visible(true);
            // Starts and ends 0.2 m under the surface, so an arc of 1.0 peaks 0.8 m above it.
            n->set_global_position(c + (target - c) * k + Vec3(0.0f, arc * std::sin(k * eng::PI), 0.0f));
            n->set_rotation(Vec3(0.8f - 1.6f * k, yaw, 0.0f));
            if (k >= 1.0f) {
                n->queue_free();
                return false;
            }
            return true;
        });
    }
    if (Sfx* sfx = Sfx::get()) sfx->play_at("splash", Vec3(c.x, sea(), c.z), -6.0f);
}

void SeaFx::distant_tentacle(const Vec3& local, float height) {
    const Vec3 w = _to_world(local);
    const Vec3 root(w.x, sea(), w.z);
    auto* t = add<eng::Node3D>("FarTentacle");
    t->set_as_top_level(true);
    std::vector<eng::Node3D*> segs;
    for (int i = 0; i < 12; ++i) {
        const float u0 = static_cast<float>(i) / 12.0f, u1 = static_cast<float>(i + 1) / 12.0f;
        const float r0 = 0.9f + (0.12f - 0.9f) * u0, r1 = 0.9f + (0.12f - 0.9f) * u1;
        // Each segment is a tenth longer than its share of the height, which covers the gaps where
        // the arm bends.
        segs.push_back(_mesh(t, PrimitiveMesh::cylinder(r1, r0, 1.1f * height / 12.0f, 8, 1), _skin));
    }
    splash(root, 22, true);
    const float psi = _rng.randf() * eng::TAU;
    eng::Handle<eng::Node3D> h(t);
    double age = 0.0;
    _add_job([h, age, segs, root, height, psi](double dt) mutable {
        // The segments are children of this node, so the bare pointers in segs may be used only
        // after this check.
        eng::Node3D* n = h.get();
        if (!n) return false;
        age += dt;
        const float k = std::min(static_cast<float>(age / 4.5), 1.0f);
        const float rise = eng::smoothstep(0.0f, 0.25f, k) * (1.0f - eng::smoothstep(0.7f, 1.0f, k));
        // With rise at 0 the whole arm is lowered by its height and the tip is level with the sea;
        // with rise at 1 the base is.
        Vec3 below = root + Vec3(0.0f, -height * (1.0f - rise), 0.0f);
        for (int i = 0; i < 12; ++i) {
            const float u = static_cast<float>(i + 1) / 12.0f;
            const Vec3 joint = root + Vec3(2.0f * u * std::sin(2.2f * u + 6.0f * k + psi), -height * (1.0f - rise) + u * height,
                                           1.5f * u * u);
            const Vec3 d = joint - below;
            const float len = glm::length(d);
            // Two joints at the same spot would give no direction, so the segment then stands
            // upright. The side vector below has a fallback too, for a segment lying along z.
            const Vec3 up = len > 1e-4f ? d / len : Vec3(0.0f, 1.0f, 0.0f);
            // The cylinder stands along its y: turn y onto the segment's line.
            const Vec3 side = eng::safe_normalize(glm::cross(up, Vec3(0.0f, 0.0f, 1.0f)), Vec3(1.0f, 0.0f, 0.0f));
            // Side, up and fwd form a right-handed basis, so the segment is turned without being
            // mirrored.
            const Vec3 fwd = glm::cross(side, up);
            segs[static_cast<size_t>(i)]->set_global_transform(eng::Transform3D(eng::Basis(side, up, fwd), (below + joint) * 0.5f));
            below = joint;
        }
        if (k >= 1.0f) {
            n->queue_free();
            return false;
        }
        return true;
    });
}

// p is a world position. The six rings start 0.6 seconds apart with end radii from 14 down to 6.5;
// the last starts at 3 seconds and is gone by about 5.5, within the shadow's six.
void SeaFx::whirlpool(const Vec3& p) {
    for (int i = 0; i < 6; ++i) {
        double wait = 0.6 * i;
        const float r = 14.0f - 1.5f * static_cast<float>(i);
        _add_job([this, wait, p, r](double dt) mutable {
            wait -= dt;
            if (wait > 0.0) return true;
            ring(p, r, 2.5f);
            return false;
        });
    }
    auto* s = add<KrakenShadow>();
    s->set_as_top_level(true);
    s->set_size(eng::Vec2(12.0f, 12.0f));
    s->set_global_position(Vec3(p.x, sea() + 0.04f, p.z));
    eng::Handle<KrakenShadow> h(s);
    double age = 0.0;
    _add_job([h, age](double dt) mutable {
        KrakenShadow* n = h.get();
        if (!n) return false;
        age += dt;
        const float k = std::min(static_cast<float>(age / 6.0), 1.0f);
        n->set_rotation(Vec3(0.0f, 2.0f * eng::TAU * k, 0.0f));
        // Rises from nothing to 0.9 at half time and back, so the shadow is invisible when it is
        // freed.
        n->alpha = 0.9f * std::sin(k * eng::PI);
        if (k >= 1.0f) {
            n->queue_free();
            return false;
        }
        return true;
    });
}

}  // namespace game
