/*
 * Runs a crab that carries its own bomb, and the explosion itself. _windup() lights the fuse by
 * setting _fuse to a time of zero or more, _process() burns it down while driving the sac, glow
 * and sound, and _detonate() sets off blast() and removes the crab. A negative _fuse means unlit,
 * which is how stun() and die() put it out. Copies take the fuse from the network value and never
 * detonate by themselves. blast() deals the damage and then calls blast_fx_local() for the
 * effects.
 */
#include "game/creatures/bomber_crab.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/rng.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/omni_light3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/build/structure.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/core/settings.h"
#include "game/core/net_link.h"
#include "game/net/msg_creatures.h"
#include "game/sound/sfx.h"
#include "game/visual/burst.h"
#include "game/visual/float_text_3d.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

// Wider and flatter than the normal scale of 1; _unswell() returns the model to 1.
const Vec3 SWOLLEN(1.15f, 0.85f, 1.15f);

// The distance a blast measures to a player: from 0.9 m above the feet to 0.4 m above the blast.
float blast_distance(const Vec3& feet, const Vec3& at) {
    return glm::length((feet + Vec3(0.0f, 0.9f, 0.0f)) - (at + Vec3(0.0f, 0.4f, 0.0f)));
}

eng::CpuParticles3D* blast_chips(const Vec3& at, double full, int least, const Color& c, float v0, float v1, float life,
                                 float gravity) {
    return Burst::chips(at, full, c,
                        {.lifetime = life,
                         .spread = 85.0f,
                         .speed_min = v0,
                         .speed_max = v1,
                         .gravity = Vec3(0.0f, gravity, 0.0f),
                         .scale_min = 1.0f,
                         .scale_max = 2.5f,
                         .free_after = life + 1.4},
                        true, least);
}

}  // namespace

BomberCrab::BomberCrab() { set_name("BomberCrab"); }

// The base setup runs first so that the values below replace its own. Up to day 5 the day formulas
// give their base numbers; on day 10 they give 5 hp, 47 damage and speed 4.0 before the random
// factor.
void BomberCrab::setup(int day) {
    CrabZombie::setup(day);
    display_name = "Взрывной краб";
    max_hp = hp = hp_of(day);
    speed = base_speed_of(day) * eng::Rng::global().randf_range(0.92f, 1.08f);
    damage = damage_of(day);
    structure_mult = 1.8;
    attack_range = 1.2;
    windup_time = 1.0;
    keep_away = 0.2;
    coin_min = 3;
    coin_max = 4;
    player_bias = 1.7;
    bits_color = Color(0.9f, 0.45f, 0.15f);
}

void BomberCrab::_build_model() {
    // Set before the base call so that the colour is already in place while the base builds its
    // part of the model.
    _shell_colour = Color(0.32f, 0.2f, 0.16f);
    CrabZombie::_build_model();
    // Each crab makes its own sac material because _process() changes its emission every frame; a
    // shared one would make the crabs pulse with each other's fuses.
    auto sac = eng::StandardMaterial::create(Color(1.0f, 0.32f, 0.06f));
    sac->emission_enabled = true;
    sac->emission = Color(1.0f, 0.28f, 0.03f);
    sac->emission_energy = 0.8f;
    sac->roughness = 0.4f;
    _sac_mat = sac;
    _sac = _model->add<eng::MeshInstance3D>("Sac");
    _sac->mesh = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::sphere(0.24f, 0.42f, 12, 6), _sac_mat);
    _sac->set_position(Vec3(0.0f, 0.78f, -0.06f));
    auto* stub = _model->add<eng::MeshInstance3D>("Fuse");
    auto dark = eng::StandardMaterial::create(Color(0.12f, 0.1f, 0.08f));
    stub->mesh = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::cylinder(0.025f, 0.03f, 0.16f, 6, 1), dark);
    stub->set_position(Vec3(0.0f, 1.02f, -0.06f));
    stub->set_rotation(Vec3(0.3f, 0.0f, 0.0f));
    _glow = _model->add<eng::OmniLight3D>("Glow");
    _glow->light_color = Color(1.0f, 0.5f, 0.15f);
    _glow->omni_range = 3.0f;
    _glow->light_energy = 0.6f;
    _glow->shadow_enabled = false;
    _glow->set_position(Vec3(0.0f, 0.9f, 0.0f));
}

void BomberCrab::_swell() {
    // The running scale tween is killed first, or the old and new ones would both write the
    // model's scale.
    if (_swell_tw) _swell_tw->kill();
    _swell_tw = create_tween();
    _swell_tw->tween_property(_model, &eng::Node3D::get_scale, &eng::Node3D::set_scale, SWOLLEN, windup_time)
        .set_trans(eng::Trans::SINE);
}

void BomberCrab::_unswell() {
    if (_swell_tw) _swell_tw->kill();
    _swell_tw = create_tween();
    _swell_tw->tween_property(_model, &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(1.0f), 0.15);
    // _process() scales the sac only while the fuse is lit, so the last swollen size would stay if
    // it weren't reset here.
    if (_sac) _sac->set_scale(Vec3(1.0f));
}

// Only starts the fuse; the countdown and the explosion happen in _process(). With _beep at 0 the
// first fuse sound comes on the next lit frame.
void BomberCrab::_windup() {
    if (ReplicationLink* ng = _host_link()) ng->enemy_event(this, proto::msg::ENEMY_WINDUP);
    state = WINDUP;
    _fuse = windup_time;
    _beep = 0.0;
    _swell();
}

void BomberCrab::_process(double delta) {
    // Read before the base call, which may end the stun, so a frame that began stunned still
    // leaves the fuse out.
    const bool was_stunned = is_stunned();
    Enemy::_process(delta);
    if (net_puppet && state != DEAD) {
        const double extra = _net_extra_v;
        // A copy compares its own fuse with the received one to catch the moment of lighting or
        // going out, so the swelling starts once and not on every frame.
        if (_fuse < 0.0 && extra >= 0.0) {
            _beep = 0.0;
            _swell();
        } else if (_fuse >= 0.0 && extra < 0.0) {
            _unswell();
        }
        // The received time replaces the local one each frame, so the countdown below doesn't add
        // up on a copy. The lower bound keeps a fuse received as 0 above zero.
        _fuse = extra >= 0.0 ? std::max(extra, 0.001) : -1.0;
    }
    if (was_stunned) {
        _fuse = -1.0;
        return;
    }
    if (state == DEAD || !_sac) return;
    const bool lit = _fuse >= 0.0;
    // The pulse quickens as the fuse burns: with a windup of 1 s the rate goes from 9 through 19
    // at half time to 29 at the end, against a steady 3 when unlit.
    const double rate = lit ? 9.0 + (1.0 - _fuse / windup_time) * 20.0 : 3.0;
    const double pulse = 0.5 + 0.5 * std::sin(_t * rate);
    _sac_mat->emission_energy = static_cast<float>(0.5 + pulse * (lit ? 3.5 : 0.8));
    if (_glow) _glow->light_energy = static_cast<float>(0.4 + pulse * (lit ? 2.0 : 0.5));
    _beep -= delta;
    if (lit) {
        _fuse -= delta;
        const double left = std::max(_fuse, 0.0);
        // The sac grows by up to 45 percent as the time runs out, and the pulse adds up to 8
        // percent on top, so it peaks at about 1.57.
        _sac->set_scale(Vec3(static_cast<float>((1.0 + (1.0 - left / windup_time) * 0.45) * (1.0 + 0.08 * pulse))));
        if (_beep <= 0.0) {
            // The gap between sounds shrinks with the time left, from about 0.26 s at the start to
            // 0.08 s at the end.
            _beep = 0.08 + 0.18 * left;
            _say("fuse", 0.0f);
        }
        if (_fuse <= 0.0 && !net_puppet) _detonate();
        return;
    }
    // _beep is reset only when the sound is due within 25 m, so it stays below zero while the
    // local player is far away and the hiss starts on the first frame in range.
    if (_beep <= 0.0) {
        eng::Node3D* me = run_player();
        if (me && eng::flat_distance(me->get_global_position(), get_global_position()) < 25.0f) {
            _beep = 0.9;
            if (Sfx* sfx = Sfx::get()) sfx->play_at("fuse", get_global_position() + Vec3(0.0f, 0.8f, 0.0f), -10.0f, 0.05f);
        }
    }
}

void BomberCrab::_detonate() {
    if (state == DEAD) return;
    _leave_fight();
    // Passing `this` as the source keeps the crab out of its own blast's list of creatures.
    blast(get_global_position(), BLAST_RADIUS, damage, damage * structure_mult, this);
    queue_free();  // no coins, no kill; the copies go with "egone"
}

// The fuse state is read first because it is cleared below, and the text should appear only if a
// burning fuse was put out. If the base call leaves the crab unstunned, the fuse burns on. Copies
// leave the fuse to the received value.
void BomberCrab::stun(double duration) {
    const bool lit = _fuse >= 0.0;
    Enemy::stun(duration);
    if (net_puppet || !is_stunned()) return;
    _fuse = -1.0;
    _unswell();
    if (lit)
        FloatText3D::spawn(get_global_position() + Vec3(0.0f, _aim_height + 0.95f, 0.0f), "фитиль погас",
                           Color(1.0f, 0.7f, 0.35f), 0.75f);
}

void BomberCrab::die() {
    if (state == DEAD) return;
    // Death puts the fuse out without a blast. The swelling tween is stopped, while the sac gets
    // its own tween that squashes it flat.
    _fuse = -1.0;
    if (_swell_tw) _swell_tw->kill();
    if (_glow) _glow->light_energy = 0.0f;
    if (_sac) {
        auto tw = create_tween();
        tw->tween_property(static_cast<eng::Node3D*>(_sac), &eng::Node3D::get_scale, &eng::Node3D::set_scale,
                           Vec3(1.4f, 0.15f, 1.4f), 0.15);
    }
    const Vec3 p = get_global_position();
    _bits(p + Vec3(0.0f, 0.8f, 0.0f), 14, Color(1.0f, 0.6f, 0.2f));
    FloatText3D::spawn(p + Vec3(0.0f, 1.2f, 0.0f), "Пшш!", Color(1.0f, 0.7f, 0.4f));
    Enemy::die();
}

// ---- the blast ----

void BomberCrab::blast(const Vec3& at, double radius, double dmg_player, double dmg_struct, Enemy* source) {
    // Only an active host sends the message, and it carries just the place and radius, since the
    // damage is dealt here.
    NetLink* net = NetLink::get();
    if (net && net->active && net->is_host) net->to_all(proto::msg::BOOM, {{"pos", at}, {"radius", radius}});
    GameState* gs = GameState::get();
    if (gs)
        for (eng::Node* n : gs->alive_players())
            if (auto* p = dynamic_cast<eng::Node3D*>(n)) {
                // This distance counts height: on level ground a player standing on the blast is
                // still 0.5 away and takes about 91 percent. At half the default radius, 1.6, the
                // share is 0.7, so 32 damage becomes 22.4.
                const double d = blast_distance(p->get_global_position(), at);
                if (d < radius) gs->damage_node(p, dmg_player * player_falloff(d, radius), at);
            }
    if (eng::SceneTree* tree = eng::SceneTree::current()) {
        // Damage may destroy structures and kill creatures, which leave their groups meanwhile.
        std::vector<eng::Handle<Structure>> structures;
        for (eng::Node* n : tree->get_nodes_in_group("structures"))
            if (auto* s = dynamic_cast<Structure*>(n); s && s->is_alive()) structures.emplace_back(s);
        for (auto& h : structures) {
            Structure* s = h.get();
            if (!s || !s->is_alive()) continue;
            // Measured to the structure's edge and held at 0 inside it, so big structures are
            // reached from further off. A centre 4 m away with radius 1 gives 3 m, and at blast
            // radius 3.2 a share of about 0.53.
            const double d = std::max(static_cast<double>(eng::flat_distance(s->get_global_position(), at)) - s->radius, 0.0);
            if (d < radius) s->take_damage(dmg_struct * structure_falloff(d, radius), at);
        }
        std::vector<eng::Handle<Enemy>> hit;
        for (eng::Node* n : tree->get_nodes_in_group("enemies"))
            if (auto* e = dynamic_cast<Enemy*>(n);
                e && e != source && e->is_targetable() && eng::flat_distance(e->get_global_position(), at) < radius)
                hit.emplace_back(e);
        // Creatures take a flat 35 percent of the player damage with no fall-off, so 32 gives 11.2
        // at the centre and at the edge alike.
        for (auto& h : hit)
            if (Enemy* e = h.get()) e->hit(0.35 * dmg_player, at, e->get_global_position() + Vec3(0.0f, e->aim_height(), 0.0f));
    }
    if (auto* isl = run_island()) {
        isl->dig(at, 0.45f);
        isl->dig(at + Vec3(0.6f, 0.0f, 0.3f), 0.3f);
    }
    blast_fx_local(at, radius);
}

void BomberCrab::blast_fx_local(const Vec3& at, double radius) {
    if (Sfx* sfx = Sfx::get()) sfx->play_at("boom", at, 4.0f, 0.1f);
    GameState* gs = GameState::get();
    if (!gs) return;
    if (eng::Node3D* me = gs->player_node(); me && !gs->game_over)
        if (PlayerLink* view = gs->player_link()) {
            const double d = blast_distance(me->get_global_position(), at);
            // The shake reaches five times the blast radius, 16 m for the default. It is full up
            // to 3.2 m, 0.7 at 8 m and about 0.2 at the limit.
            if (d < 5.0 * radius) view->shake(std::clamp(1.2 - d / (5.0 * radius), 0.15, 1.0));
        }
    eng::Node3D* world = gs->world.get();
    if (!world) return;
    const Vec3 c = at + Vec3(0.0f, 0.4f, 0.0f);
    auto* fx = world->add<eng::Node3D>("Blast");
    fx->set_global_position(c);
    // Made anew for each blast because the tween below fades its alpha, which would otherwise fade
    // other fireballs too.
    auto fire = eng::StandardMaterial::create(Color(1.0f, 0.75f, 0.3f, 0.9f));
    fire->unshaded = true;
    fire->transparency = eng::Transparency::ALPHA;
    fire->cast_shadows = false;
    auto* ball = fx->add<eng::MeshInstance3D>("Fireball");
    ball->mesh = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::sphere(1.0f, 2.0f, 16, 8), fire);
    ball->cast_shadow = eng::ShadowCasting::OFF;
    ball->set_scale(Vec3(0.3f));
    auto* light = fx->add<eng::OmniLight3D>("Flash");
    light->light_color = Color(1.0f, 0.6f, 0.25f);
    light->omni_range = 12.0f;
    light->light_energy = 6.0f;
    auto tw = fx->create_tween();
    // Ball, fade and light run side by side, the longest ending after 0.5 s. The chained wait of
    // 1.4 s starts after them, so the node is freed about 1.9 s after the blast.
    tw->set_parallel(true);
    tw->tween_property(static_cast<eng::Node3D*>(ball), &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(2.2f), 0.25)
        .set_trans(eng::Trans::EXPO)
        .set_ease(eng::Ease::OUT);
    tw->tween_method<double>([fire](const double& a) { fire->albedo_color.a = static_cast<float>(a); }, 0.9, 0.0, 0.4)
        .set_delay(0.1);
    eng::Handle<eng::OmniLight3D> lh(light);
    tw->tween_method<double>(
        [lh](const double& e) {
            if (auto* l = lh.get()) l->light_energy = static_cast<float>(e);
        },
        6.0, 0.0, 0.5);
    eng::Handle<eng::Node3D> self(fx);
    tw->chain().tween_interval(1.4);
    tw->chain().tween_callback([self] {
        if (auto* n = self.get()) n->queue_free();
    });
    blast_chips(c, 30, 4, Color(1.0f, 0.6f, 0.2f), 4.5f, 9.0f, 0.7f, -9.0f);
    // The positive gravity makes this grey burst drift upward, while the bursts before and after
    // it fall.
    blast_chips(c, 18, 1, Color(0.3f, 0.28f, 0.26f, 0.8f), 1.5f, 3.0f, 1.6f, 1.5f);
    blast_chips(c, 22, 1, Color(0.55f, 0.45f, 0.32f), 3.0f, 6.0f, 1.0f, -9.0f);
}

}  // namespace game
