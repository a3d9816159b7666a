/*
 * Gives the sea crab its stats for the day, builds its body from shared meshes and materials, and
 * moves the legs and claws. The base class calls in: setup sets the numbers, _build_model fills
 * the leg, claw and pincer arrays, and _animate then poses them each frame. The claws have two
 * drivers: _animate sways them while the crab chases or rises, and the wind-up and strike tweens
 * take them over for an attack. Shapes and materials are shared between crabs, so what differs
 * from one to the next goes into scale, rotation and modulate.
 */
#include "game/creatures/crab_zombie.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "engine/core/rng.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/scene/tween.h"
#include "game/core/run_links.h"
#include "game/core/services.h"
#include "game/world/flood.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

using eng::PI;

// The first call fills the table, and later ones hand out the same shared materials, so changing a
// returned one changes it on every crab. A name not in the table yields a null pointer.
std::shared_ptr<eng::StandardMaterial> mat(const std::string& name) {
    static std::map<std::string, std::shared_ptr<eng::StandardMaterial>> mats;
    if (mats.empty()) {
        auto make = [](Color c, float rough) {
            auto m = eng::StandardMaterial::create(c);
            m->roughness = rough;
            return m;
        };
        mats["shell"] = make(Color(0.42f, 0.24f, 0.2f), 0.7f);
        mats["limb"] = make(Color(0.55f, 0.3f, 0.22f), 0.65f);
        mats["rot"] = make(Color(0.36f, 0.45f, 0.24f), 1.0f);
        mats["bone"] = make(Color(0.85f, 0.82f, 0.7f), 0.8f);
        auto eye = make(Color(0.6f, 1.0f, 0.35f), 0.5f);
        eye->emission_enabled = true;
        eye->emission = Color(0.55f, 1.0f, 0.3f);
        eye->emission_energy = 3.5f;
        mats["eye"] = eye;
    }
    return mats[name];
}

// The shell's one material for every crab: each crab's own shell colour is its parts' modulate.
std::shared_ptr<eng::StandardMaterial> shell_mat() {
    // A copy, because whitening the "shell" entry itself would lose the base colour that
    // _build_model still reads from it. White lets the modulate show as the shell's true colour.
    static std::shared_ptr<eng::StandardMaterial> m = [] {
        auto s = mat("shell")->duplicate();
        s->albedo_color = Color(1.0f, 1.0f, 1.0f);
        return s;
    }();
    return m;
}

}  // namespace

CrabZombie::CrabZombie() { set_name("CrabZombie"); }

void CrabZombie::setup(int day) {
    display_name = "Краб-зомби";
    max_hp = hp = hp_of(day);
    // The day's cap of 4.2 applies before the random factor, so a late crab can reach 4.62. On day
    // 5 the base is 2.5 + 0.18 * 4 = 3.22, giving about 2.9 to 3.54.
    speed = base_speed_of(day) * eng::Rng::global().randf_range(0.9f, 1.1f);
    damage = damage_of(day);
    structure_mult = 0.4;
}

void CrabZombie::_on_spawned() {
    _say("splash", -2.0f);
    IslandLink* isl = run_island();
    const Vec3 p = get_global_position();
    // Water flies up only where the ground is at most 0.2 above the flood level, so a crab rising
    // on dry land gets the sound alone. The spray starts at the water's surface, not at the crab,
    // which may still be underground.
    if (isl && isl->height_at(p) <= Flood::cur + 0.2)
        _bits(Vec3(p.x, static_cast<float>(Flood::cur + 0.05), p.z), 16, Color(0.8f, 0.92f, 1.0f, 0.9f));
}

void CrabZombie::_build_model() {
    eng::Rng& r = eng::Rng::global();
    // A kind that set its own colour keeps it exactly; otherwise the tint goes at most halfway to
    // the murky green.
    const Color shell_colour =
        _shell_colour ? *_shell_colour : mat("shell")->albedo_color.lerp(Color(0.3f, 0.33f, 0.22f), r.randf_range(0.0f, 0.5f));
    // Returns the shared material unchanged, but also registers this crab's own flash copy of it.
    // Shell parts must use this pointer for a hit to light them up.
    _shell_mat = _kind_flash_mat(shell_mat());
    // Every crab's parts share their meshes and materials, so the renderer draws each part of all
    // the crabs at once; sizes that vary go into the part's scale.
    auto shell = [&](eng::Node3D* parent, const char* key, const std::function<eng::SurfaceArrays()>& make,
                     const std::function<eng::SurfaceArrays()>& coarse, const Vec3& pos) {
        auto* mi = _kind_part(parent, _kind_mesh(key, make, coarse), _shell_mat, pos);
        mi->set_modulate(shell_colour);
        return mi;
    };
    auto* body = shell(
        _model, "crab_body", [] { return eng::PrimitiveMesh::sphere(0.42f, 0.5f, 12, 6); },
        [] { return eng::PrimitiveMesh::sphere(0.42f, 0.5f, 6, 3); }, Vec3(0.0f, 0.45f, 0.0f));
    body->set_scale(Vec3(1.25f, 0.62f, 1.0f));
    const eng::MeshRef rot = _kind_mesh(
        "crab_rot", [] { return eng::PrimitiveMesh::sphere(1.0f, 2.0f, 6, 3); },
        [] { return eng::PrimitiveMesh::sphere(1.0f, 2.0f, 3, 2); });
    // The rot sphere has a radius of 1, so the scale is the lump's radius: 0.08 to 0.14.
    for (int i = 0; i < 4; ++i) {
        float a = r.randf_range(0.0f, 2.0f * PI), rad = r.randf_range(0.08f, 0.14f);
        _kind_part(_model, rot, mat("rot"), Vec3(std::sin(a) * 0.3f, 0.6f, std::cos(a) * 0.25f))->set_scale(Vec3(rad));
    }
    const eng::MeshRef spike_mesh = _kind_mesh(
        "crab_spike", [] { return eng::PrimitiveMesh::cone(0.04f, 0.18f, 6); },
        [] { return eng::PrimitiveMesh::cone(0.04f, 0.18f, 3); });
    for (int i = 0; i < 2; ++i) {
        auto* spike = _kind_part(_model, spike_mesh, mat("bone"), Vec3((i == 0 ? -0.12f : 0.14f), 0.68f, -0.05f));
        spike->set_rotation(Vec3(r.randf_range(-0.6f, 0.6f), 0.0f, r.randf_range(-0.6f, 0.6f)));
    }
    const eng::MeshRef eye = _kind_mesh(
        "crab_eye", [] { return eng::PrimitiveMesh::sphere(0.05f, 0.1f, 8, 4); },
        [] { return eng::PrimitiveMesh::sphere(0.05f, 0.1f, 4, 2); });
    // Steps from -1 straight to 1: once for the left side, once for the right.
    for (int s = -1; s <= 1; s += 2) {
        auto* stalk = _kind_part(_model, limb_mesh(0.2f, 0.02f), mat("limb"), Vec3(0.1f * s, 0.68f, 0.34f));
        stalk->set_rotation(Vec3(0.4f, 0.0f, 0.0f));
        _kind_part(_model, eye, mat("eye"), Vec3(0.1f * s, 0.8f, 0.38f));
    }
    int li = 0;
    for (int s = -1; s <= 1; s += 2)
        for (int i = 0; i < 3; ++i) {
            auto* pivot = _model->add<eng::Node3D>();
            pivot->set_position(Vec3(0.38f * s, 0.42f, 0.18f - 0.2f * i));
            pivot->set_rotation(Vec3(0.0f, s * (0.25f - 0.25f * i), 0.0f));
            auto* upper = _kind_part(pivot, limb_mesh(0.3f, 0.035f), mat("limb"), Vec3(0.13f * s, 0.075f, 0.0f));
            upper->set_rotation(Vec3(0.0f, 0.0f, -s * PI / 3.0f));
            auto* lower = _kind_part(pivot, limb_mesh(0.48f, 0.028f), mat("limb"), Vec3(0.32f * s, -0.12f, 0.0f));
            lower->set_rotation(Vec3(0.0f, 0.0f, s * 0.35f));
            // Legs of one side are 2.1 rad apart, about a third of a cycle, and the other side is
            // half a cycle off, so opposite legs never swing together. Two sides of three legs
            // fill the six slots exactly.
            _legs[static_cast<size_t>(li++)] = {pivot, static_cast<float>(s), i * 2.1f + (s < 0 ? PI : 0.0f)};
        }
    auto pincer = [] { return eng::PrimitiveMesh::prism(Vec3(0.08f, 0.07f, 0.22f), 0.5f); };
    for (int i = 0; i < 2; ++i) {
        const float s = i == 0 ? -1.0f : 1.0f;
        auto* arm = _model->add<eng::Node3D>();
        arm->set_position(Vec3(0.3f * s, 0.45f, 0.32f));
        auto* fore = _kind_part(arm, limb_mesh(0.3f, 0.045f), mat("limb"), Vec3(0.0f, 0.0f, 0.15f));
        fore->set_rotation(Vec3(PI / 2.0f, 0.0f, 0.0f));
        auto* palm = shell(
            arm, "crab_palm", [] { return eng::PrimitiveMesh::sphere(0.1f, 0.2f, 8, 4); },
            [] { return eng::PrimitiveMesh::sphere(0.1f, 0.2f, 4, 2); }, Vec3(0.0f, 0.0f, 0.32f));
        palm->set_scale(Vec3(1.0f, 0.6f, 1.0f));
        shell(arm, "crab_pincer", pincer, {}, Vec3(-0.03f * s, 0.0f, 0.45f));
        auto* jaw = arm->add<eng::Node3D>();
        jaw->set_position(Vec3(0.04f * s, 0.0f, 0.36f));
        auto* moving = shell(jaw, "crab_pincer", pincer, {}, Vec3(0.0f, 0.0f, 0.09f));
        // Mirrored across x, so one prism mesh serves both halves of the claw.
        moving->set_scale(Vec3(-1.0f, 1.0f, 1.0f));
        _claws[static_cast<size_t>(i)] = arm;
        _pincers[static_cast<size_t>(i)] = jaw;
    }
}

void CrabZombie::_animate(double delta, double move_speed) {
    // The step rate follows the speed: 2 rad/s at rest, 12 rad/s at a speed of 2. Adding to a
    // running phase keeps the legs from jumping when the speed changes.
    _walk += delta * (2.0 + 5.0 * move_speed);
    // Full swing from a speed of 2 upward; at 0.3 or below it stays at 0.15, so a standing crab
    // still fidgets.
    const float amp = static_cast<float>(std::clamp(move_speed / 2.0, 0.15, 1.0));
    const float w = static_cast<float>(_walk);
    for (const Leg& l : _legs) {
        if (!l.pivot) continue;
        const float ph = w + l.phase;
        // Starts from the present rotation so the y angle that _build_model gave the leg's fan
        // survives; just x and z are written.
        Vec3 rot = l.pivot->get_rotation();
        rot.x = std::sin(ph) * 0.45f * amp;
        // The foot lifts only while the cosine is positive, which is when the leg swings one way;
        // on the way back it stays down.
        rot.z = l.side * std::max(std::cos(ph), 0.0f) * 0.3f * amp;
        l.pivot->set_rotation(rot);
    }
    _model->set_position(Vec3(0.0f, std::fabs(std::sin(2.0f * w)) * 0.03f * amp, 0.0f));
    _model->set_rotation(Vec3(0.0f, 0.0f, std::sin(w) * 0.05f * amp));
    // In the other states the wind-up and strike tweens own the claws, and writing them here would
    // fight those tweens.
    if (state == CHASE || state == RISING) {
        const float k = static_cast<float>(std::min(8.0 * delta, 1.0));
        for (int i = 0; i < 2; ++i) {
            eng::Node3D* arm = _claws[static_cast<size_t>(i)];
            eng::Node3D* jaw = _pincers[static_cast<size_t>(i)];
            if (!arm || !jaw) continue;
            Vec3 r = arm->get_rotation();
            // Closes part of the gap each frame, about 13% at 60 frames a second, so the arm eases
            // back from its strike pose into the sway instead of snapping.
            r.x += (std::sin(2.0f * static_cast<float>(_t) + i) * 0.12f - r.x) * k;
            arm->set_rotation(r);
            jaw->set_rotation(Vec3(0.0f, std::fabs(std::sin(3.0f * static_cast<float>(_t) + 1.7f * i)) * 0.4f, 0.0f));
        }
    }
}

void CrabZombie::_windup_anim(eng::Tween& tw) {
    for (int i = 0; i < 2; ++i) {
        eng::Handle<eng::Node3D> arm(_claws[static_cast<size_t>(i)]), jaw(_pincers[static_cast<size_t>(i)]);
        // Starts from wherever the sway has left the arm, so the raise begins without a jump. A
        // missing arm counts as 0.
        tw.tween_method<double>([arm](const double& a) { if (auto* n = arm.get()) n->set_rotation(Vec3(static_cast<float>(a), 0, 0)); },
                                arm ? arm->get_rotation().x : 0.0f, -0.9, windup_time)
            .set_trans(eng::Trans::SINE);
        tw.tween_method<double>([jaw](const double& a) { if (auto* n = jaw.get()) n->set_rotation(Vec3(0, static_cast<float>(a), 0)); },
                                0.0, 0.7, windup_time);
    }
}

void CrabZombie::_strike_anim(eng::Tween& tw) {
    for (int i = 0; i < 2; ++i) {
        eng::Handle<eng::Node3D> arm(_claws[static_cast<size_t>(i)]), jaw(_pincers[static_cast<size_t>(i)]);
        // Starts at the wind-up's end values, -0.9 for the arm and 0.7 for the jaw. Change them in
        // both places, or the claws jump at the strike.
        tw.tween_method<double>([arm](const double& a) { if (auto* n = arm.get()) n->set_rotation(Vec3(static_cast<float>(a), 0, 0)); },
                                -0.9, 0.35, 0.1)
            .set_trans(eng::Trans::QUAD)
            .set_ease(eng::Ease::IN);
        tw.tween_method<double>([jaw](const double& a) { if (auto* n = jaw.get()) n->set_rotation(Vec3(0, static_cast<float>(a), 0)); },
                                0.7, 0.0, 0.08);
    }
}

}  // namespace game
