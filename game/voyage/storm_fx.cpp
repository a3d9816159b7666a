/*
 * Turns a storm strength into weather around the local camera and supplies the swell as a function
 * of time. setup builds the rain, sound and flash nodes; _process then maps the voyage's storm
 * strength to k and drives the rain, its sound, the sea and, during the fight, random lightning
 * from it. bolt builds a strike at once and leaves entries in _bolts and _thunder, which later
 * frames blink, play and remove. Bolts carry their own age, while thunder waits for a moment on
 * the _t clock.
 */
#include "game/voyage/storm_fx.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/audio/audio_player.h"
#include "engine/render/camera3d.h"
#include "engine/render/cpu_particles3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/shader_material.h"
#include "engine/render/standard_material.h"
#include "engine/render/world3d.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/color_rect.h"
#include "game/core/canvas_layers.h"
#include "game/core/run_links.h"
#include "game/core/services.h"
#include "game/core/touch_mode.h"
#include "game/sound/sfx.h"
#include "game/voyage/sea_voyage.h"
#include "game/world/flood.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {
constexpr double RAD = std::numbers::pi / 180.0;
const Color FLASH(0.85f, 0.9f, 1.0f);

}  // namespace

StormFx::StormFx() : eng::Node3D("StormFx") {}

StormFx::~StormFx() = default;

// Strengths up to 0.35 count as calm. 0.55 gives about 0.31, enough for rain (k > 0.15) but not
// for lightning, which needs k > 0.7, a strength above 0.805.
double StormFx::factor(double storm_k) { return std::clamp((storm_k - 0.35) / 0.65, 0.0, 1.0); }

// A pure function of t and k, so equal arguments give an equal swell. Squaring k keeps a weak
// storm gentle: k = 0.5 gives a quarter of the full motion. At k = 1 roll and pitch stay within
// 4.4 degrees and heave between -0.05 and 0.15.
Vec3 StormFx::sway_at(double t, double k) {
    const double k2 = k * k;
    const double roll = RAD * (3.2 * std::sin(0.63 * t) + 1.2 * std::sin(1.37 * t + 1.0));
    const double pitch = RAD * (3.6 * std::sin(0.81 * t + 0.5) + 0.8 * std::sin(1.9 * t));
    const double heave = 0.07 * std::sin(0.9 * t) + 0.03 * std::sin(1.6 * t + 2.0) + 0.05;
    return Vec3(static_cast<float>(roll * k2), static_cast<float>(pitch * k2), static_cast<float>(heave * k2));
}

// 90 m gives 0.3 s. Strikes nearer than 45 m still wait 0.15 s, and those beyond 360 m wait 1.2 s.
double StormFx::thunder_delay(double dist) { return std::clamp(dist / 300.0, 0.15, 1.2); }

// 160 m gives 2 dB; the upper limit holds up to 80 m, the lower one from 480 m on.
float StormFx::thunder_db(double dist) { return static_cast<float>(std::clamp(6.0 - dist / 40.0, -6.0, 4.0)); }

// A null voyage is allowed: the nodes are built, but _process stops after bolts, thunder and
// flash. _voyage is null before this call too, so _process never reaches rain nodes that don't
// exist yet.
void StormFx::setup(SeaVoyage* voyage) {
    _voyage = voyage;
    set_name("StormFx");
    _rng.seed(eng::Rng::global().randi());

    _rain = add<eng::CpuParticles3D>("Rain");
    _rain->amount = TouchMode::enabled ? RAIN_TOUCH : RAIN;
    // At 14 m/s plus gravity a drop falls about 20 m in this time, so one born 7 m above the
    // camera passes well below it before it dies.
    _rain->lifetime = 0.9f;
    // Drops stay in world space, so moving the emitter along with the camera doesn't drag those
    // already falling.
    _rain->local_coords = false;
    _rain->set_as_top_level(true);
    _rain->emission_shape = eng::EmissionShape::BOX;
    _rain->emission_box_extents = Vec3(13.0f, 0.5f, 13.0f);
    _rain->direction = eng::safe_normalize(Vec3(0.15f, -1.0f, 0.05f));
    _rain->spread = 4.0f;
    _rain->initial_velocity_min = 14.0f;
    _rain->initial_velocity_max = 18.0f;
    _rain->gravity = Vec3(0.0f, -18.0f, 0.0f);
    auto drop = eng::StandardMaterial::create(Color(0.78f, 0.84f, 0.92f, 0.32f));
    drop->unshaded = true;
    drop->transparency = eng::Transparency::ALPHA;
    drop->billboard = eng::BillboardMode::FIXED_Y;
    drop->receive_shadows = false;
    drop->cast_shadows = false;
    _rain->mesh = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::quad(eng::Vec2(0.025f, 0.7f)), drop);
    _rain->cast_shadow = eng::ShadowCasting::OFF;
    _rain->set_emitting(false);

    _rain_snd = add<eng::AudioPlayer>("RainSound");
    _rain_snd->set_bus("SFX");
    if (const Sfx* sfx = Sfx::get()) _rain_snd->set_stream(sfx->get_stream("rain"));
    _rain_snd->set_volume_db(-60.0f);

    _layer = add<eng::CanvasLayer>(canvas_layer::STORM_FLASH);
    _layer->set_name("Flash");
    _flash = _layer->add<eng::ColorRect>(Color(FLASH.r, FLASH.g, FLASH.b, 0.0f));
    _flash->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    // The rectangle covers the whole screen even when transparent, so it must let the pointer
    // through.
    _flash->set_mouse_filter(eng::MouseFilter::IGNORE);

    _bolt_mat = eng::StandardMaterial::create(Color(0.85f, 0.9f, 1.0f));
    _bolt_mat->unshaded = true;
    _bolt_mat->disable_fog = true;
    _bolt_mat->cast_shadows = false;
}

// setup has to come before bolt, which adds its node to this object and draws with _bolt_mat.
std::unique_ptr<StormFx> StormFx::pattern() {
    auto s = std::make_unique<StormFx>();
    s->setup(nullptr);
    s->bolt(Vec3(0.0f));  // its thunder comes from a process that never runs
    return s;
}

// The stored pointer is compared with the live voyage before anyone uses it, so a voyage that has
// gone is never dereferenced.
SeaVoyage* StormFx::_voyage_now() const {
    return _voyage && SeaVoyage::live() == _voyage ? _voyage : nullptr;
}

bool StormFx::raining() const { return _rain && _rain->is_emitting(); }

bool StormFx::rain_sound_on() const { return _rain_snd && _rain_snd->is_playing(); }

float StormFx::rain_db() const { return _rain_snd ? _rain_snd->get_volume_db() : -60.0f; }

void StormFx::_set_sea_storm(double v) {
    if (IslandLink* isl = run_island()) isl->sea_storm(static_cast<float>(v));
}

void StormFx::_process(double delta) {
    _t += delta;
    // Bolts flicker off once and go; thunder waits for its distance.
    for (size_t i = _bolts.size(); i-- > 0;) {
        // Both loops run from the back, so an erase moves only entries already visited. After the
        // erase b no longer refers to this bolt, hence the continue.
        Bolt& b = _bolts[i];
        b.age += delta;
        if (b.age >= 0.32) {
            b.node->queue_free();
            _bolts.erase(_bolts.begin() + static_cast<long>(i));
            continue;
        }
        // Shown until 0.08 s, dark until 0.14 s, then shown again until removal at 0.32 s.
        b.node->set_visible(b.age < 0.08 || b.age >= 0.14);
    }
    for (size_t i = _thunder.size(); i-- > 0;) {
        if (_t < _thunder[i].at) continue;
        if (Sfx* sfx = Sfx::get()) sfx->play("thunder", _thunder[i].db, 0.12f);
        _thunder.erase(_thunder.begin() + static_cast<long>(i));
    }
    // A full flash fades out in a third of a second.
    _flash_k = std::max(0.0, _flash_k - 3.0 * delta);
    if (_flash) {
        // The sine swings the fading flash between 0.2 and 1 of its strength, about 9.5 times a
        // second, and alpha never exceeds 0.42.
        const double a = 0.42 * _flash_k * (0.6 + 0.4 * std::sin(60.0 * _t));
        _flash->set_color(Color(FLASH.r, FLASH.g, FLASH.b, static_cast<float>(std::max(a, 0.0))));
    }

    SeaVoyage* v = _voyage_now();
    if (!v) return;
    k = factor(v->storm_k());
    if (const auto w = eng::World3D::of(this))
        if (const eng::Camera3D* cam = w->get_camera())
            _rain->set_global_position(cam->get_global_position() + Vec3(0.0f, 7.0f, 0.0f));
    const bool rain = k > 0.15;
    if (rain != _rain->is_emitting()) _rain->set_emitting(rain);
    _rain->speed_scale = static_cast<float>(0.7 + 0.5 * k);
    if (k > 0.02) {
        if (!_rain_snd->is_playing() && _rain_snd->get_stream()) _rain_snd->play();
        // Converts a linear loudness to decibels: k = 1 gives about -3 dB, k = 0.1 about -23 dB.
        _rain_snd->set_volume_db(static_cast<float>(20.0 * std::log10(0.7 * std::max(k, 0.0001))));
    } else if (_rain_snd->is_playing()) {
        _rain_snd->stop();
    }
    _set_sea_storm(k);
    // The countdown runs only while both conditions hold; otherwise it keeps its value and resumes
    // from there.
    if (k > 0.7 && v->stage() == SeaVoyage::FIGHT) {
        _bolt_cd -= delta;
        if (_bolt_cd <= 0.0) {
            _bolt_cd = _rng.randf_range(5.0f, 11.0f);
            const Vec3 c = v->flat_xf().origin;
            const float a = _rng.randf() * eng::TAU;
            const float d1 = _rng.randf_range(60.0f, 150.0f), d2 = _rng.randf_range(60.0f, 150.0f);
            // Separate radii for x and z still keep the strike 60 to 150 m from the ship, so it
            // never lands on the deck.
            bolt(Vec3(c.x + std::cos(a) * d1, static_cast<float>(Flood::cur), c.z + std::sin(a) * d2));
        }
    }
}

void StormFx::_seg(eng::Node3D* parent, const Vec3& a, const Vec3& b, float thick) {
    const Vec3 d = b - a;
    const float len = glm::length(d);
    // Too short a segment has no usable direction, and d / len would divide by nearly zero.
    if (len < 1e-4f) return;
    auto* mi = parent->add<eng::MeshInstance3D>("Seg");
    mi->mesh = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::box(Vec3(thick, thick, len)), _bolt_mat);
    mi->cast_shadow = eng::ShadowCasting::OFF;
    // The box's length runs along its z: look from the middle toward one end.
    const Vec3 mid = (a + b) * 0.5f;
    // A nearly vertical segment would be parallel to the usual up vector and leave the basis
    // undefined, so x serves instead.
    const Vec3 up = std::fabs(d.y) > 0.99f * len ? Vec3(1.0f, 0.0f, 0.0f) : Vec3(0.0f, 1.0f, 0.0f);
    mi->set_global_transform(eng::Transform3D(eng::Basis::looking_at(d / len, up), mid));
    ++_last_segments;
}

// Ten points from cloud to target make 9 segments, and six of the inner points may each sprout a
// branch with a 40% chance, so a bolt has 9 to 15 segments. The jitter shrinks toward the ground
// and the last point is exactly p.
void StormFx::bolt(const Vec3& p) {
    auto* node = add<eng::Node3D>("Bolt");
    node->set_as_top_level(true);
    _last_segments = 0;
    std::vector<Vec3> path;
    const Vec3 top = p + Vec3(_rng.randf_range(-10.0f, 10.0f), BOLT_H, _rng.randf_range(-10.0f, 10.0f));
    path.push_back(top);
    for (int i = 1; i <= 8; ++i) {
        const float u = static_cast<float>(i) / 9.0f;
        const float jit = 1.0f - 0.5f * u;
        path.push_back(top + (p - top) * u +
                       Vec3(_rng.randf_range(-5.0f, 5.0f), _rng.randf_range(-2.0f, 2.0f), _rng.randf_range(-5.0f, 5.0f)) * jit);
    }
    path.push_back(p);
    for (size_t i = 0; i + 1 < path.size(); ++i) _seg(node, path[i], path[i + 1], 0.5f);
    for (size_t i = 2; i <= 7; ++i)
        if (_rng.randf() < 0.4f)
            _seg(node, path[i],
                 path[i] + Vec3(_rng.randf_range(-9.0f, 9.0f), _rng.randf_range(-12.0f, -5.0f), _rng.randf_range(-9.0f, 9.0f)),
                 0.28f);
    _bolts.push_back({node, 0.0});
    _flash_k = 1.0;
    // Stands in when there is no camera: thunder after about 0.33 s at 3.5 dB.
    double dist = 100.0;
    if (const auto w = eng::World3D::of(this))
        if (const eng::Camera3D* cam = w->get_camera()) dist = glm::length(cam->get_global_position() - p);
    _thunder.push_back({_t + thunder_delay(dist), thunder_db(dist)});
}

// No later frame will lower the sea's storm, so it is set back to calm here.
void StormFx::_exit_tree() {
    _set_sea_storm(0.0);
    eng::Node3D::_exit_tree();
}

}  // namespace game
