/*
 * Drives a burrowing boss on top of MoleCrab's own frame, which does the moving and fighting.
 * _process hands each frame to one of several paths: a network puppet, a dead body, a running
 * warning, or the normal base frame. The override of _surface links tunnel and attack: instead of
 * coming up it starts the _warn countdown, and _process calls _erupt when that runs out. _up_t
 * then counts the time above ground until the next _burrow. On a puppet the warning comes from
 * snapshots, and surfacing shows effects without the eruption's damage or pits.
 */
#include "game/creatures/great_mole.h"

#include <algorithm>
#include <cmath>

#include "engine/core/rng.h"
#include "engine/core/text.h"
#include "engine/render/cpu_particles3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/build/structure.h"
#include "game/core/game_state.h"
#include "game/creatures/boss_kit.h"
#include "game/sound/sfx.h"
#include "game/visual/burst.h"
#include "game/visual/float_text_3d.h"
#include "game/world/flood.h"
#include "game/world/island_map.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

using eng::TAU;
const Color EARTH(0.6f, 0.48f, 0.32f);

void play_flat(const char* sound, float db) {
    if (Sfx* sfx = Sfx::get()) sfx->play(sound, db, 0.0f);
}

}  // namespace

GreatMole::GreatMole() { set_name("GreatMole"); }

// Strength steps up every fifth night by integer division: days 8 to 12 give k = 0, and day 13
// gives k = 1, so 460 hit points before the team factor, speed 2.8 and damage 38. Days before 8
// are held at k = 0.
GreatMole::Stats GreatMole::stats_of(int day, int players) {
    const int k = std::max((day - 8) / 5, 0);
    return {(260.0 + 200.0 * k) * BossKit::team_mult(players), 2.6 + 0.2 * k, 30.0 + 8.0 * k};
}

void GreatMole::setup(int day) {
    MoleCrab::setup(day);
    // Asks for the strength of one player because the team factor is multiplied in two lines
    // below; passing the real team here would count it twice.
    const Stats s = stats_of(day, 1);
    display_name = GreatMoleNights::NAME;
    max_hp = hp = s.hp * BossKit::team_mult();
    speed = s.speed;
    damage = s.damage;
    structure_mult = 1.4;
    attack_range = 2.4;
    hit_range = 3.2;
    keep_away = 2.0;
    windup_time = 0.55;
    recover_time = 0.9;
    player_bias = 1.1;
    coin_min = 30;
    coin_max = 36;
    body_size = Vec3(2.8f, 1.7f, 2.8f);
    body_offset = Vec3(0.0f, 1.0f, 0.2f);
    _aim_height = 1.3f;
    knockback = 0.5;
    bits_color = Color(0.45f, 0.33f, 0.22f);
}

// ---- the body ----

void GreatMole::_build_model() {
    // Set before the base builds the model, so that the colour is in place when the shell is made.
    _shell_colour = Color(0.24f, 0.17f, 0.11f);
    MoleCrab::_build_model();
    _model->set_scale(Vec3(SIZE));
    static std::shared_ptr<eng::StandardMaterial> stone = [] {
        auto m = eng::StandardMaterial::create(Color(0.5f, 0.5f, 0.48f));
        m->roughness = 0.95f;
        return m;
    }();
    static eng::MeshRef spike = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::cone(0.07f, 0.26f, 6), stone);
    // Six stone spikes round the shell, leaning outward.
    for (int i = 0; i < 6; ++i) {
        const float a = TAU * (static_cast<float>(i) + 0.5f) / 6.0f;
        auto* s = _model->add<eng::MeshInstance3D>();
        s->mesh = spike;
        // The spikes are children of the scaled model, so these offsets grow with it: a height of
        // 0.6 ends up 1.56 above the model's origin.
        s->set_position(Vec3(std::sin(a) * 0.36f, 0.6f, std::cos(a) * 0.3f));
        s->set_rotation(Vec3(std::cos(a) * 0.6f, 0.0f, -std::sin(a) * 0.6f));
    }
    if (_mound) _mound->set_scale(Vec3(2.6f, 1.3f, 3.12f));
    if (_dust_p) {
        _dust_p->amount = Burst::chip_count(30, 8);
        _dust_p->scale_amount_max = 2.5f;
        _dust_p->initial_velocity_max = 3.5f;
    }
}

void GreatMole::_enter_tree() {
    // Read before the base call, so the group is joined only on an entry that starts without a
    // model. A later entry does not put the boss back in a group it has left.
    const bool first = _model == nullptr;
    MoleCrab::_enter_tree();
    if (first) add_to_group("boss");
}

void GreatMole::_on_spawned() {
    _say("burrow", 6.0f);
    play_flat("horn", 0.0f);
    if (GameState* gs = GameState::get())
        gs->banner.emit("Великий Кротокраб!",
                        "Роет под землёй — следи за трещинами. Бей, когда вынырнет. Ямы на его пути — ловушка",
                        Color(0.95f, 0.7f, 0.4f));
}

std::string GreatMole::boss_status() const {
    if (burrowed) return "под землёй";
    return is_stuck() ? "ЗАСТРЯЛ!" : "";
}

// ---- cracks ----

eng::MeshInstance3D* GreatMole::crack(const Vec3& at, float angle, double life) {
    eng::Node3D* world = run_world();
    IslandLink* isl = run_island();
    if (!world || !isl) return nullptr;
    static eng::MeshRef mesh = [] {
        auto m = eng::StandardMaterial::create(Color(0.2f, 0.13f, 0.08f));
        m->roughness = 1.0f;
        return eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::box(Vec3(0.18f, 0.04f, 1.3f)), m);
    }();
    eng::Rng& r = eng::Rng::global();
    auto* c = world->add<eng::MeshInstance3D>("Crack");
    c->mesh = mesh;
    c->cast_shadow = eng::ShadowCasting::OFF;
    c->set_global_position(Vec3(at.x, isl->height_at(at) + 0.02f, at.z));
    c->set_rotation(Vec3(0.0f, angle, 0.0f));
    const Vec3 size(r.randf_range(0.7f, 1.3f), 1.0f, r.randf_range(0.7f, 1.4f));
    c->set_scale(size);
    // The callback holds a handle rather than the bare pointer, and frees the crack only if the
    // handle still resolves. With the 0.6 s shrink, a crack of life 3 stands for 3.6 s.
    eng::Handle<eng::MeshInstance3D> h(c);
    auto tw = c->create_tween();
    tw->tween_interval(life);
    tw->tween_property(static_cast<eng::Node3D*>(c), &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(0.001f), 0.6);
    tw->tween_callback([h] {
        if (auto* n = h.get()) n->queue_free();
    });
    return c;
}

// Lays at most one crack per call, and a long frame is not made up for. At one per 0.28 s, each
// lasting 3.6 s, about 13 trail cracks lie on the ground at once.
void GreatMole::_crack_trail(double delta) {
    _crack_t -= delta;
    if (_crack_t > 0.0) return;
    _crack_t = CRACK_EVERY;
    eng::Rng& r = eng::Rng::global();
    const float yaw = get_rotation().y;
    // The unit vector across the heading, so cracks scatter up to 1.6 m to either side of the
    // path.
    const Vec3 side(std::cos(yaw), 0.0f, -std::sin(yaw));
    const Vec3 me = get_global_position();
    crack(me + side * r.randf_range(-1.6f, 1.6f), yaw + r.randf_range(-0.8f, 0.8f), 3.0);
    shake_near(me, 0.08, 16.0);
}

void GreatMole::_mound_shake() {
    if (!_mound) return;
    eng::Rng& r = eng::Rng::global();
    // The body lies UNDER_DEPTH below the ground, so the mound is raised by that much to show at
    // the surface. The sine term adds a bounce of 0 to 0.12, driven by _t, which therefore has to
    // keep advancing during the warning.
    const float up = UNDER_DEPTH + 0.05f + static_cast<float>(std::fabs(std::sin(30.0 * _t)) * 0.12);
    _mound->set_position(Vec3(r.randf_range(-0.08f, 0.08f), up, r.randf_range(-0.08f, 0.08f)));
    if (_dust_p) _dust_p->set_position(_mound->get_position());
}

// ---- the warning and the eruption ----

void GreatMole::_warning_fx() {
    _say("burrow", 8.0f);
    const Vec3 me = get_global_position();
    FloatText3D::spawn(me + Vec3(0.0f, UNDER_DEPTH + 2.0f, 0.0f), "Сейчас вынырнет!", Color(1.0f, 0.6f, 0.3f), 1.0f);
    // Three rings of ten, the outer one just inside the eruption's reach.
    for (const float ring : {1.6f, 3.0f, 4.2f})
        for (int i = 0; i < 10; ++i) {
            const float a = TAU * static_cast<float>(i) / 10.0f;
            // A crack is longest along its own z axis, which the angle a would point outward; the
            // added quarter turn lays it along the ring instead.
            crack(me + Vec3(std::sin(a), 0.0f, std::cos(a)) * ring, a + TAU / 4.0f, 1.6);
        }
}

void GreatMole::_erupt_fx() {
    const Vec3 me = get_global_position();
    IslandLink* isl = run_island();
    const float ground = isl ? isl->height_at(me) : me.y + UNDER_DEPTH;
    _bits(Vec3(me.x, ground + 0.3f, me.z), 40, EARTH);
    _say("stomp", 8.0f);
    if (Sfx* sfx = Sfx::get()) sfx->play_at("dig", me, 6.0f);
    shake_near(me, 0.9, 20.0);
}

// Three outcomes. A puppet surfaces at once and only shows effects; a trapped mole surfaces at
// once and is stuck; otherwise the mole stays below and the warning begins. Calls during a running
// warning change nothing, so the countdown cannot be restarted.
void GreatMole::_surface(bool trapped) {
    if (net_puppet) {
        MoleCrab::_surface(trapped);
        if (trapped)
            stuck = BIG_STUCK;
        else
            _erupt_fx();
        return;
    }
    if (trapped) {
        // Out at once in the pit, without the warning or a blow.
        MoleCrab::_surface(true);
        // Set after the base call so that this longer time is the one that stands.
        stuck = BIG_STUCK;
        _up_t = 0.0;
        return;
    }
    if (_warn > 0.0) return;
    _warn = WARN_TIME;
    _warning_fx();
}

void GreatMole::_erupt() {
    const Vec3 at = get_global_position();
    // Calls the base version by name: _warn is already zero here, so this class's own _surface
    // would start another warning instead of coming up.
    MoleCrab::_surface(false);
    _up_t = 0.0;
    _erupt_fx();
    GameState* gs = GameState::get();
    if (gs)
        for (eng::Node* n : gs->alive_players())
            if (auto* p = dynamic_cast<eng::Node3D*>(n); p && eng::flat_distance(p->get_global_position(), at) < ERUPT_RADIUS)
                gs->damage_node(p, 1.2 * damage, at);
    if (eng::SceneTree* tree = get_tree())
        for (eng::Node* n : tree->get_nodes_in_group("structures"))
            if (auto* st = dynamic_cast<Structure*>(n);
                st && st->is_alive() && eng::flat_distance(st->get_global_position(), at) < ERUPT_RADIUS + st->radius)
                st->take_damage(damage * structure_mult, at);
    IslandLink* isl = run_island();
    if (!isl) return;
    const float a0 = eng::Rng::global().randf() * TAU;
    for (int i = 0; i < 3; ++i) {
        const float a = a0 + TAU * static_cast<float>(i) / 3.0f;
        // Centred on the ground's nearest vertex, so the pit's middle is dug the whole depth (between
        // vertices a dig this size stays too shallow to trap a mole).
        const Vec3 ring = at + Vec3(std::sin(a), 0.0f, std::cos(a)) * PIT_RING;
        const Vec3 p =
            IslandMap::vertex_position(static_cast<int>(std::lround((ring.x + IslandMap::HALF) / IslandMap::CELL)),
                                       static_cast<int>(std::lround((ring.z + IslandMap::HALF) / IslandMap::CELL)), 0.0f);
        // Flood::cur is the level compared against, so a pit is skipped on low ground; fewer than
        // three may appear.
        if (isl->height_at(p) > Flood::cur + PIT_SHORE) isl->dig(p, PIT_DIG);
    }
}

// ---- the frame ----

void GreatMole::_process(double delta) {
    if (net_puppet) {
        _puppet_update(delta);
        return;
    }
    if (state == DEAD) {
        MoleCrab::_process(delta);
        return;
    }
    if (_warn > 0.0) {
        // It waits under the ground where the warning began, out of reach.
        _t += delta;
        _fade_flash(delta);
        _warn -= delta;
        _mound_shake();
        shake_near(get_global_position(), 0.35, 16.0);
        if (_warn <= 0.0) {
            // Cleared before the eruption so that no leftover negative time remains.
            _warn = 0.0;
            _erupt();
        }
        return;
    }
    MoleCrab::_process(delta);
    if (state == DEAD) return;
    if (burrowed) {
        // The base frame may just have started a warning through _surface; the trail stops in that
        // same frame.
        if (_warn <= 0.0) _crack_trail(delta);
        _up_t = 0.0;
        return;
    }
    _up_t += delta;
    // _up_t also runs while the mole is stuck, so a 6 s trap uses up most of the 7 s. Burrowing
    // waits for CHASE, so a blow under way is not cut short.
    if (_up_t > SURFACE_TIME && stuck <= 0.0 && state == CHASE) _burrow();
}

// Undoes _net_extra, which adds 4 for the warning: 5 becomes a warning plus 1 for the base. This
// works only while the base's own value stays below 4.
void GreatMole::net_snapshot(const Vec3& pos, double yaw, double new_hp, int st, double extra) {
    _net_warn = extra >= 4.0;
    MoleCrab::net_snapshot(pos, yaw, new_hp, st, _net_warn ? extra - 4.0 : extra);
}

void GreatMole::_puppet_update(double delta) {
    if (state != DEAD) {
        // Compares with the last frame's flag so the sound, text and rings play once when the
        // warning starts, not on each frame or snapshot.
        if (_net_warn && !_puppet_warn) _warning_fx();
        _puppet_warn = _net_warn;
    }
    MoleCrab::_process(delta);
    if (state == DEAD) return;
    if (burrowed) _crack_trail(delta);
    if (_puppet_warn) _mound_shake();
}

// ---- the fight ----

void GreatMole::_strike_anim(eng::Tween& tw) {
    CrabZombie::_strike_anim(tw);
    _say("stomp", 2.0f);
}

void GreatMole::hit_raw(double dmg, const Vec3& from, const Vec3& point, double kb, bool critical) {
    MoleCrab::hit_raw(dmg, from, point, kb * 0.3, critical);
    // Tested after the base has applied the hit, so a killing blow calls no helpers. Puppets never
    // call them either.
    if (state == DEAD || net_puppet || _summoned || hp_ratio() > 0.5) return;
    _summoned = true;  // once, with or without a spawner
    if (BossKit::call_helpers(*this, "mole", 5.0f))
        FloatText3D::spawn(get_global_position() + Vec3(0.0f, 3.0f, 0.0f), "Кротокрабы на помощь!", Color(1.0f, 0.75f, 0.4f),
                           1.3f);
}

// Shortens a stun of 2 s to 0.6 s; a puppet passes the duration on unchanged.
void GreatMole::stun(double duration) { MoleCrab::stun(net_puppet ? duration : duration * 0.3); }

// ---- the end ----

void GreatMole::die() {
    // Stops a second call from granting the bonus and reward again.
    if (state == DEAD) return;
    remove_from_group("boss");
    MoleCrab::die();
    GameState* gs = GameState::get();
    if (!gs) return;
    // Each kill adds 0.2 up to a cap of 1.6, so from 1.0 the third kill reaches it. The percentage
    // shown is the total, rounded because floating point may give just under 20.
    gs->dmg_mult = std::min(gs->dmg_mult + 0.2, 1.6);
    const int pct = static_cast<int>(std::lround((gs->dmg_mult - 1.0) * 100.0));
    BossKit::reward(*this, 1.8f, "claw",
                    eng::format("Коготь Крота: урон инструментами +%d%%", pct) + "  •  Трофей: Коготь Крота (якорь и руль)");
}

void GreatMole::_death_anim() { BossKit::flip_and_sink(*this, 1.4f); }

// The ending without a reward: it leaves the boss group as die does, but the tool bonus is
// untouched.
void GreatMole::crumble() {
    if (state == DEAD) return;
    remove_from_group("boss");
    if (GameState* gs = GameState::get())
        gs->banner.emit("Великий Кротокраб зарылся глубоко", "Он вернётся через 5 ночей — сильнее", Color(0.95f, 0.7f, 0.45f));
    MoleCrab::crumble();
}

void GreatMole::_crumble_anim() {
    if (burrowed) {
        MoleCrab::_crumble_anim();
        return;
    }
    _say("burrow", 4.0f);
    BossKit::sink_away(*this);
}

}  // namespace game
