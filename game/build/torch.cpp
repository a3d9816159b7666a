/*
 * Builds a torch from a pole, a glowing wrap, a fire, a lamp and a body, and runs its cycle of
 * burning, being doused and lighting again. The seconds in _doused are the shared state: while
 * they are above zero, _process counts them down and holds the lamp at zero energy. The host or a
 * solo game ends the wait through relight, while a client asks the host and lights again when
 * net_set brings the answer.
 */
#include "game/build/torch.h"

#include <cmath>

#include "engine/core/clock.h"
#include "engine/physics/shape3d.h"
#include "engine/render/cpu_particles3d.h"
#include "engine/render/omni_light3d.h"
#include "engine/render/primitive_mesh.h"
#include "game/core/game_state.h"
#include "game/core/net_link.h"
#include "game/net/msg_build.h"
#include "game/sound/sfx.h"
#include "game/visual/proc_tex.h"
#include "game/visual/ui_theme.h"

namespace game {

using eng::Color;
using eng::PrimitiveMesh;
using eng::Vec3;

Torch::Torch() : Structure("Torch") {
    display_name = "Факел";
    max_hp = hp = 30.0;
    radius = 0.25;
    light_radius = 7.0;
    is_target = false;
    _offset = static_cast<double>(object_id() % 100u);
}

void Torch::_build() {
    auto pole = _flash_mat(ProcTex::mat(Color(0.45f, 0.3f, 0.17f), "bark", 0.9f));
    _part(this, PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.045f, 0.06f, 1.7f, 7)), pole,
          eng::Transform3D(eng::Basis(), Vec3(0.0f, 0.85f, 0.0f)));
    auto wrap = eng::StandardMaterial::create(Color(0.55f, 0.3f, 0.15f));
    wrap->emission_enabled = true;
    wrap->emission = Color(1.0f, 0.4f, 0.1f);
    wrap->emission_energy = 0.6f;
    _part(this, PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.07f, 0.06f, 0.16f, 7)), wrap,
          eng::Transform3D(eng::Basis(), Vec3(0.0f, 1.72f, 0.0f)));
    std::unique_ptr<eng::Node3D> fire = make_fire(0.75f);
    fire->set_position(Vec3(0.0f, 1.85f, 0.0f));
    _fire = static_cast<eng::Node3D*>(add_child(std::move(fire)));
    _light = add<eng::OmniLight3D>("Light");
    _light->light_color = Color(1.0f, 0.65f, 0.32f);
    _light->omni_range = 9.0f;
    _light->omni_attenuation = 1.3f;
    _light->shadow_enabled = false;
    _light->set_position(Vec3(0.0f, 1.9f, 0.0f));
    _add_body(eng::Shape3D::cylinder(0.12f, 2.0f), Vec3(0.0f, 1.0f, 0.0f));
    _process(0.0);  // a torch placed at night lights the ground from its first frame
}

float Torch::light_energy() const { return _light ? _light->light_energy : 0.0f; }

// Sends only from the host of an active session and only for a torch with a net id, so a client
// that douses through net_set echoes nothing back.
void Torch::_send_state(bool doused) {
    NetLink* net = NetLink::get();
    if (net && net->active && net->is_host && net_id > 0) net->to_all(proto::msg::TORCH, {{"id", net_id}, {"doused", doused}});
}

void Torch::douse(double sec) {
    // A torch already doused keeps its running time: a second douse of 25 s with 10 s left still
    // ends after 10. Written as !(sec > 0.0), the test turns away NaN too.
    if (_dead || _doused > 0.0 || !(sec > 0.0)) return;
    _send_state(true);
    _doused = sec;
    if (_fire) _fire->hide();
    _light_k = 0.0;
    if (Sfx* sfx = Sfx::get()) sfx->play_at("fizz", get_global_position() + Vec3(0.0f, 1.8f, 0.0f), -2.0f);
    // The smoke is made at the first douse and kept; later douses only switch its emission on
    // again.
    if (!_smoke) {
        _smoke = add<eng::CpuParticles3D>("Smoke");
        _smoke->set_position(Vec3(0.0f, 1.85f, 0.0f));
        _smoke->amount = 10;
        _smoke->lifetime = 1.6f;
        _smoke->direction = Vec3(0, 1, 0);
        _smoke->spread = 15.0f;
        _smoke->initial_velocity_min = 0.4f;
        _smoke->initial_velocity_max = 0.8f;
        _smoke->gravity = Vec3(0.0f, 0.3f, 0.0f);
        _smoke->scale_amount_min = 0.8f * 0.25f;
        _smoke->scale_amount_max = 1.6f * 0.25f;
        _smoke->color_ramp.stops = {{0.0f, Color(0.35f, 0.35f, 0.38f, 0.7f)}, {1.0f, Color(0.35f, 0.35f, 0.38f, 0.0f)}};
        _smoke->material_override = smoke_material(32);
        _smoke->cast_shadow = eng::ShadowCasting::OFF;
    }
    _smoke->set_emitting(true);
}

void Torch::relight() {
    if (_dead || _doused <= 0.0) return;
    NetLink* net = NetLink::get();
    // A client changes nothing here: its torch stays doused until the host's message reaches
    // net_set.
    if (net && net->is_client()) {
        if (net_id > 0) net->to_host(proto::msg::RELIGHT, {{"id", net_id}});
        return;
    }
    _send_state(false);
    _light_again();
}

void Torch::_light_again() {
    if (_dead || _doused <= 0.0) return;
    _doused = 0.0;
    if (_fire) _fire->show();
    if (_smoke) _smoke->set_emitting(false);
    if (Sfx* sfx = Sfx::get()) sfx->play_at("ignite", get_global_position() + Vec3(0.0f, 1.8f, 0.0f), -2.0f);
}

void Torch::net_set(bool doused) {
    if (doused)
        douse(DOUSE_TIME);
    else
        _light_again();
}

void Torch::_process(double delta) {
    Structure::_process(delta);
    if (_dead) return;
    if (_doused > 0.0) {
        _light_k = 0.0;
        if (_light) _light->light_energy = 0.0f;
        _doused -= delta;
        if (_doused <= 0.0) {
            // relight and _light_again both refuse a time of zero or less, so a sliver is put back
            // before the call. On a client the torch waits at this sliver, dark, until the host's
            // message arrives.
            _doused = 0.01;
            const NetLink* net = NetLink::get();
            if (!net || !net->is_client()) relight();
        }
        return;
    }
    const double t = static_cast<double>(eng::Clock::ticks_msec()) / 1000.0 + _offset;
    // The product of the sines stays within ±1, so flicker runs from 0.73 to 0.97: an energy of
    // about 1.24 to 1.65 outside the day phase and 0.18 to 0.24 by day.
    const double flicker = 0.85 + 0.12 * std::sin(13.0 * t) * std::sin(4.1 * t);
    const GameState* gs = GameState::get();
    const bool dark = gs && gs->phase != GameState::DAY;
    _light_k = dark ? 1.0 : 0.0;
    if (_light) _light->light_energy = static_cast<float>(flicker * (dark ? 1.7 : 0.25));
}

}  // namespace game
