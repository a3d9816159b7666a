/*
 * Gives placed structures their shared life: entering the scene, taking hits or flood damage,
 * flashing, repair and collapse, plus helpers for bodies, mesh parts, smoke and fire. Damage
 * lowers hp, plays effects through hooks that subclasses override, and at zero leads to destroy().
 * A network host reports hits and destruction to its peers, who apply a hit through net_damage().
 * The _dead flag guards these paths, so a fallen structure takes no more damage and cannot be
 * repaired here.
 */
#include "game/build/structure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/audio/audio_player_3d.h"
#include "engine/core/clock.h"
#include "engine/core/rng.h"
#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/cpu_particles3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/visual/burst.h"
#include "game/core/net_link.h"
#include "game/net/msg_build.h"
#include "game/sound/sfx.h"
#include "game/visual/float_text_3d.h"
#include "game/visual/ui_theme.h"
#include "game/core/collision_layers.h"

namespace game {

using eng::Color;
using eng::Vec3;
namespace msg = proto::msg;

const Color Structure::FLASH_RED(1.0f, 0.45f, 0.35f);

namespace {
// False without a link or an active session, so solo play sends nothing.
bool net_host() {
    const NetLink* n = NetLink::get();
    return n && n->active && n->is_host;
}
float flat_dist(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
}  // namespace

std::string Structure::fmt_num(const char* f, double v) {
    // Longer text is cut to 63 characters, since snprintf keeps room for the terminator.
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

Structure::Structure(const char* node_name) : eng::Node3D(node_name) {}

void Structure::_enter_tree() {
    // Setup happens once, even if the node leaves the tree and enters again; a second pass would
    // build the parts twice and restore full hp. Values read here, such as max_hp, is_target and
    // light_radius, must be set before the first entry.
    if (_entered) return;
    _entered = true;
    add_to_group("structures");
    if (is_target) add_to_group("targets");
    if (light_radius > 0.0) add_to_group("lights");
    hp = max_hp;
    _build();
    // The player is created after _build(), so a _say() call made inside _build() finds no player
    // and stays silent.
    _snd = add<eng::AudioPlayer3D>("Snd");
    _snd->set_bus("SFX");
    _snd->set_unit_size(6.0f);
    _snd->set_max_distance(50.0f);
}

// Fades the hit flash. A subclass that overrides this has to call it as well, or its flash stays
// lit.
void Structure::_process(double delta) {
    if (_flash > 0.0) _set_flash(std::max(_flash - FLASH_FADE * delta, 0.0));
}

void Structure::_set_flash(double f) {
    _flash = f;
    for (auto& m : _flash_mats) m->emission_energy = static_cast<float>(_flash * 1.2);
    // The kind's materials are switched only when the lit state changes, not on each step of the
    // fade.
    if (!_kind_flash.mats.empty() && (_flash > 0.0) != _kind_flash.on) _kind_flash.show(this, _flash > 0.0);
}

// Works on a copy, because turning on emission in a shared material would make everything that
// uses it flash. A null base yields plain white.
std::shared_ptr<eng::StandardMaterial> Structure::flash_ready(const std::shared_ptr<eng::StandardMaterial>& base) {
    auto m = base ? base->duplicate() : eng::StandardMaterial::create(Color(1, 1, 1));
    m->emission_enabled = true;
    m->emission = FLASH_RED;
    m->emission_energy = 0.0f;
    return m;
}

// Registers a private flashing twin for a shared material, once per material, and hands back the
// shared one for normal display. The result is the reference passed in, so it lives only as long
// as the argument.
const std::shared_ptr<eng::StandardMaterial>& Structure::_kind_flash_mat(const std::shared_ptr<eng::StandardMaterial>& shared) {
    for (const auto& [s, own] : _kind_flash.mats)
        if (s == shared) return shared;
    _kind_flash.mats.emplace_back(shared, _flash_mat(shared));
    return shared;
}

void Structure::_drop_kind_flash_mat(const eng::StandardMaterial* shared) {
    for (auto it = _kind_flash.mats.begin(); it != _kind_flash.mats.end(); ++it)
        if (it->first.get() == shared) {
            // The twin leaves the flash list before the pair is erased, since its pointer is read
            // from that pair. The loop must end here because erasing invalidates the iterator.
            _drop_flash_mat(static_cast<const eng::StandardMaterial*>(it->second.get()));
            _kind_flash.mats.erase(it);
            return;
        }
}

double Structure::reach_radius(const Vec3&) const { return radius; }

std::string Structure::amount_text(double amount) {
    // Near-whole amounts lose the decimal: 3.0 shows as "-3", 2.5 as "-2.5".
    if (std::fabs(amount - std::round(amount)) < 1e-9) return fmt_num("-%.0f", amount);
    return fmt_num("-%.1f", amount);
}

// Shared by take_damage() and net_damage(), so a hit looks the same on the host and on its peers.
// It changes no hp.
void Structure::_damage_fx(double amount, const Vec3& from) {
    _set_flash(1.0);
    _say(hit_sound, -2.0f);
    const Vec3 base = get_global_position();
    FloatText3D::spawn(base + Vec3(0.0f, 1.6f, 0.0f), amount_text(amount), Color(1.0f, 0.55f, 0.4f));
    debris(base + Vec3(0.0f, 0.6f, 0.0f), 6);
    _on_damaged(amount, from);
}

void Structure::take_damage(double amount, const Vec3& from) {
    // Written as a negated comparison so that NaN is refused along with zero and negative amounts.
    if (_dead || !(amount > 0.0)) return;
    hp = std::max(hp - amount, 0.0);
    _damage_fx(amount, from);
    if (net_host() && net_id > 0)
        NetLink::get()->to_all(msg::STRUCT_DAMAGE, {{"id", net_id}, {"amount", amount}, {"from", from}, {"hp", hp}});
    if (hp <= 0.0) {
        destroy();
        _report_destroyed();
    }
}

// The amount feeds only the effects; hp comes from new_hp. Reaching zero does not destroy the
// structure here, as destruction has its own message.
void Structure::net_damage(double amount, const Vec3& from, double new_hp) {
    if (_dead) return;
    hp = std::max(new_hp, 0.0);
    _damage_fx(amount, from);
}

// Quieter than a hit: no flash, number or damage message, only the _on_flooded() hook and bubbles
// at most once per BUBBLE_EVERY. Only a flood death is sent to peers.
void Structure::flood_damage(double amount) {
    if (_dead || !(amount > 0.0)) return;
    hp = std::max(hp - amount, 0.0);
    _on_flooded();
    const double now = GameState::now();
    if (now - _bubble_t > BUBBLE_EVERY) {
        _bubble_t = now;
        debris(get_global_position() + Vec3(0.0f, 0.3f, 0.0f), 6, Color(0.8f, 0.92f, 1.0f, 0.9f));
    }
    if (hp <= 0.0) {
        // Set before destroy(), so that overrides and listeners of destroyed can already see that
        // water was the cause.
        _flood_killed = true;
        destroy();
        _report_destroyed();
    }
}

void Structure::_report_destroyed() {
    if (net_host() && net_id > 0) NetLink::get()->to_all(msg::STRUCT_DESTROYED, {{"id", net_id}});
}

void Structure::repair(double frac) {
    if (_dead) return;
    // The fraction is of max_hp, not of what is missing. With 300 of 400 left, 0.4 adds 160 and
    // the result is capped at 400.
    hp = std::min(hp + max_hp * frac, max_hp);
}

// Stops the structure counting as a target or a light. Membership of "structures" is ended
// separately by destroy().
void Structure::_leave_groups() {
    remove_from_group("targets");
    remove_from_group("lights");
}

void Structure::destroy() {
    if (_dead) return;
    // Set before anything else, so a listener of destroyed that calls destroy() again returns at
    // once.
    _dead = true;
    _leave_groups();
    remove_from_group("structures");
    // Groups and collision are dropped at once, while the node itself lives on for the half-second
    // collapse. Otherwise the falling wreck would still block the way and be found in group
    // searches.
    if (_body) _body->set_collision_layer(collision_layer::NONE);
    const Vec3 base = get_global_position();
    if (Sfx* sfx = Sfx::get()) sfx->play_at("break", base, 0.0f);
    debris(base + Vec3(0.0f, 0.8f, 0.0f), 22);
    destroyed.emit();
    auto tw = create_tween();
    tw->tween_property(static_cast<eng::Node3D*>(this), &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(1.15f, 0.05f, 1.15f), 0.5)
        .set_trans(eng::Trans::BACK)
        .set_ease(eng::Ease::IN);
    // The callback holds a handle rather than a bare pointer, so it does nothing if the structure
    // is already gone.
    eng::Handle<Structure> h(this);
    tw->tween_callback([h] {
        if (Structure* s = h.get()) s->queue_free();
    });
}

void Structure::_say(const std::string& sound, float vol) {
    const Sfx* sfx = Sfx::get();
    auto clip = sfx ? sfx->get_stream(sound) : nullptr;
    // An unknown sound or a missing player means silence, not an error.
    if (!clip || !_snd) return;
    _snd->set_stream(clip);
    _snd->set_volume_db(vol);
    // Up to 10 percent of random pitch keeps repeated hits from sounding identical.
    _snd->set_pitch_scale(eng::Rng::global().randf_range(0.9f, 1.1f));
    _snd->play();
}

void Structure::debris(const Vec3& at, int amount, const Color& col) {
    Burst::chips(at, amount, col,
                 {.lifetime = 1.0f, .explosiveness = 0.95f, .spread = 75.0f, .speed_min = 2.0f, .speed_max = 4.5f,
                  .gravity = Vec3(0.0f, -14.0f, 0.0f), .scale_min = 0.7f, .scale_max = 1.5f, .free_after = 2.2},
                 true);
}

eng::StaticBody3D* Structure::_add_body(std::shared_ptr<eng::Shape3D> shape, const Vec3& offset) {
    auto* b = add<eng::StaticBody3D>("Body");
    b->add_shape(std::move(shape), eng::Transform3D(eng::Basis(), offset));
    b->set_collision_layer(collision_layer::SOLID);
    // With an empty mask the body looks for no contacts itself; others meet it through the SOLID
    // layer. The "structure" meta leads from a body that was hit back to its owner.
    b->set_collision_mask(0);
    b->set_meta("structure", this);
    _body = b;
    return b;
}

// Materials made here join _flash_mats, which is what makes them light up in _set_flash().
std::shared_ptr<eng::StandardMaterial> Structure::_flash_mat(const std::shared_ptr<eng::StandardMaterial>& base) {
    auto m = flash_ready(base);
    _flash_mats.push_back(m);
    return m;
}

void Structure::_drop_flash_mat(const eng::StandardMaterial* m) {
    std::erase_if(_flash_mats, [m](const auto& x) { return x.get() == m; });
}

eng::MeshInstance3D* Structure::_part(eng::Node3D* parent, eng::MeshRef mesh, eng::MaterialRef mat, const eng::Transform3D& xf,
                                      bool shadow) {
    auto* mi = parent->add<eng::MeshInstance3D>();
    mi->mesh = std::move(mesh);
    mi->material_override = std::move(mat);
    mi->set_transform(xf);
    if (!shadow) mi->cast_shadow = eng::ShadowCasting::OFF;
    return mi;
}

// Brightness at a point from 0 to 1, falling linearly with horizontal distance. The strongest
// light wins and lights do not add up: 2 m from a light of radius 8 gives 0.75, and a second one
// giving 0.5 changes nothing.
double Structure::light_at(const Vec3& p) {
    GameState* gs = GameState::get();
    eng::SceneTree* tree = gs ? gs->get_tree() : nullptr;
    if (!tree) return 0.0;
    double best = 0.0;
    for (eng::Node* n : tree->get_nodes_in_group("lights")) {
        auto* s = dynamic_cast<Structure*>(n);
        // A light whose _light_k is under one half counts as out.
        if (!s || !s->is_alive() || s->light_radius <= 0.0 || s->_light_k < 0.5) continue;
        const double d = flat_dist(p, s->get_global_position());
        if (d < s->light_radius) best = std::max(best, 1.0 - d / s->light_radius);
    }
    return best;
}

std::shared_ptr<eng::StandardMaterial> Structure::smoke_material(int dot_size) {
    auto mat = eng::StandardMaterial::create(Color(1, 1, 1));
    mat->unshaded = true;
    mat->billboard = eng::BillboardMode::PARTICLES;
    mat->transparency = eng::Transparency::ALPHA;
    mat->vertex_color_use_as_albedo = true;
    mat->albedo_texture = UITheme::soft_dot(dot_size);
    mat->cast_shadows = false;
    return mat;
}

eng::CpuParticles3D* Structure::add_smoke(eng::Node3D* parent, const char* name, int amount, float life, const Vec3& box,
                                          float size, const Color& from, const Color& to) {
    auto* e = parent->add<eng::CpuParticles3D>(name);
    e->amount = amount;
    e->lifetime = life;
    e->emission_shape = eng::EmissionShape::BOX;
    e->emission_box_extents = box;
    e->direction = Vec3(0.0f, 1.0f, 0.0f);
    e->spread = 15.0f;
    e->gravity = Vec3(0.3f, 0.8f, 0.0f);
    e->initial_velocity_min = 0.4f;
    e->initial_velocity_max = 0.9f;
    e->scale_amount_min = e->scale_amount_max = size;
    e->color_ramp.stops = {{0.0f, from}, {1.0f, to}};
    e->material_override = smoke_material(64);
    e->cast_shadow = eng::ShadowCasting::OFF;
    // Smoke starts switched off; the caller turns emission on when it is wanted.
    e->set_emitting(false);
    return e;
}

// Returns a detached node that the caller owns and has to add to the scene. The factor k scales
// sizes and speeds, but not particle counts or lifetimes, so a bigger fire costs no more
// particles.
std::unique_ptr<eng::Node3D> Structure::make_fire(float k) {
    auto fire = std::make_unique<eng::Node3D>("Fire");
    auto mat = eng::StandardMaterial::create(Color(1, 1, 1));
    mat->unshaded = true;
    mat->billboard = eng::BillboardMode::PARTICLES;
    mat->transparency = eng::Transparency::ALPHA;
    mat->blend = eng::BlendMode::ADD;
    mat->vertex_color_use_as_albedo = true;
    mat->albedo_texture = UITheme::soft_dot(64);
    mat->cast_shadows = false;
    auto emitter = [&](const char* name, float size, int amount, float life, float sphere, float spread, const Vec3& grav,
                       float vmin, float vmax) {
        auto* e = fire->add<eng::CpuParticles3D>(name);
        e->amount = amount;
        e->lifetime = life;
        e->emission_shape = eng::EmissionShape::SPHERE;
        e->emission_sphere_radius = sphere;
        e->direction = Vec3(0, 1, 0);
        e->spread = spread;
        e->gravity = grav;
        e->initial_velocity_min = vmin;
        e->initial_velocity_max = vmax;
        e->scale_amount_min = e->scale_amount_max = size;
        e->material_override = mat;
        e->cast_shadow = eng::ShadowCasting::OFF;
        return e;
    };
    auto* flames = emitter("Flames", 0.35f * k, 26, 0.7f, 0.12f * k, 12.0f, Vec3(0.0f, 1.2f * k, 0.0f), 0.5f * k, 1.0f * k);
    // Replaces the single size set by the emitter helper with a spread of 30 percent either way;
    // at k = 1 flames range from 0.245 to 0.455.
    flames->scale_amount_min = 0.35f * k * 0.7f;
    flames->scale_amount_max = 0.35f * k * 1.3f;
    flames->scale_amount_curve.points = {{0.0f, 0.6f}, {0.3f, 1.0f}, {1.0f, 0.1f}};
    flames->color_ramp.stops = {{0.0f, Color(1.0f, 0.85f, 0.4f, 0.9f)}, {0.4f, Color(1.0f, 0.45f, 0.12f, 0.75f)}, {1.0f, Color(0.8f, 0.15f, 0.05f, 0.0f)}};
    auto* sparks = emitter("Sparks", 0.05f * k, 8, 1.6f, 0.15f * k, 25.0f, Vec3(0.2f, 0.6f, 0.1f), 0.8f * k, 1.8f * k);
    sparks->color_ramp.stops = {{0.0f, Color(1.0f, 0.8f, 0.4f, 1.0f)}, {1.0f, Color(1.0f, 0.4f, 0.1f, 0.0f)}};
    return fire;
}

}  // namespace game
