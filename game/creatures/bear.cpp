/*
 * Plays the den bear's daily round and the night bear's entrance on top of the moods that
 * Beast::_process drives. While a wild bear is neither angry nor heading home, Beast hands the
 * frame to _calm, which picks between sleep, warning, walking up to a thief and roaming; _on_mode
 * voices each change of mood. _animate poses the pivots made in _build_model from _rear, _sleep_k
 * and _lunge. setup reads wild, so that flag has to be right before it runs.
 */
#include "game/creatures/bear.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "engine/core/rng.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/scene/tween.h"
#include "game/core/game_state.h"
#include "game/creatures/enemy_spawner.h"
#include "game/gather/log3d.h"
#include "game/core/net_link.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

// Filled on the first call and then shared, so changing a returned material changes it for every
// bear that uses it. An unknown name gives null.
std::shared_ptr<eng::StandardMaterial> mat(const std::string& name) {
    static std::map<std::string, std::shared_ptr<eng::StandardMaterial>> mats;
    if (mats.empty()) {
        auto make = Enemy::matte;
        mats["fur"] = make(Color(0.36f, 0.23f, 0.13f), 1.0f);
        mats["dark"] = make(Color(0.2f, 0.13f, 0.08f), 1.0f);
        mats["snout"] = make(Color(0.55f, 0.42f, 0.3f), 0.9f);
        mats["nose"] = make(Color(0.05f, 0.04f, 0.04f), 0.4f);
        mats["claw"] = make(Color(0.88f, 0.85f, 0.76f), 0.5f);
        auto eye = make(Color(1.0f, 0.6f, 0.15f), 0.4f);
        eye->emission_enabled = true;
        eye->emission = Color(1.0f, 0.55f, 0.1f);
        eye->emission_energy = 2.2f;
        eye->cast_shadows = false;
        mats["eye"] = eye;
    }
    return mats[name];
}

bool networked() {
    const NetLink* net = NetLink::get();
    return net && net->active;
}

// Steps v toward the goal and stops on it: 0.9 with a step of 0.2 toward 1 gives 1.0, not 1.1.
double ease_to(double v, double to, double step) { return v < to ? std::min(v + step, to) : std::max(v - step, to); }

}  // namespace

Bear::Bear() { set_name("Bear"); }

double Bear::mp(int players) { return EnemySpawner::mp_mult(players); }

Bear* Bear::spawn_at_den(EnemySpawner& sp, const Vec3& den) {
    auto* b = dynamic_cast<Bear*>(sp.spawn_kind("bear", den + Vec3(0.0f, 0.0f, 1.5f)));
    if (!b) return nullptr;
    // Set by hand because the bear is put out 1.5 beside the den, and Beast::_enter_tree takes the
    // bear's own position for a home that is still zero. Leash, roaming and the walk to bed are
    // measured from here.
    b->home = den;
    if (_night()) b->set_mode(SLEEP);
    return b;
}

bool Bear::_night() {
    const GameState* gs = GameState::get();
    return gs && (gs->phase == GameState::NIGHT || gs->phase == GameState::DAWN);
}

void Bear::setup(int day) {
    const NetLink* net = NetLink::get();
    display_name = NAME;
    // The last argument marks the night bear. On day 5 the base is 70 + 25 = 95, or 114 at night,
    // before the factor for team size. net is read only once networked() has found it non-null.
    max_hp = hp = hp_of(day, networked() ? net->player_count() : 1, !wild);
    speed = 5.0;
    calm_speed = 1.3;
    damage = 18.0 + 0.8 * day;
    structure_mult = 2.0;
    player_bias = 0.9;
    attack_range = 1.9;
    hit_range = 2.6;
    keep_away = 1.3;
    windup_time = 0.55;
    recover_time = 1.0;
    coin_min = 10;
    coin_max = 14;
    body_size = Vec3(1.4f, 1.5f, 2.2f);
    body_offset = Vec3(0.0f, 0.8f, 0.0f);
    _aim_height = 0.9f;
    knockback = 1.2;
    rise_speed = 1.6;
    leash = 36.0;
    roam_r = 14.0;
    anger_time = 14.0;
    bits_color = Color(0.4f, 0.27f, 0.16f);
}

// ---- moods ----

eng::Node3D* Bear::intruder_at_spots() const {
    const GameState* gs = GameState::get();
    if (!gs || !guarded_spots) return nullptr;
    const std::vector<Vec3> spots = guarded_spots();
    for (eng::Node* n : gs->alive_players()) {
        auto* p = dynamic_cast<eng::Node3D*>(n);
        if (!p || eng::flat_distance(p->get_global_position(), home) > leash) continue;
        // Players are taken in list order, so of two thieves the first listed is returned, not the
        // nearer.
        for (const Vec3& s : spots)
            if (eng::flat_distance(p->get_global_position(), s) < GUARD_R) return p;
    }
    return nullptr;
}

void Bear::_calm(double delta) {
    eng::Node3D* np = nullptr;
    const double nd = nearest_player_d(&np);
    switch (mode) {
        case SLEEP:
            _animate(delta, 0.0);
            // Woken, it roars once: the roar of its anger.
            if (nd < WAKE_R)
                provoke();
            else if (!_night())
                set_mode(CALM);
            return;
        case WARN:
            if (np) _face(np->get_global_position(), delta);
            _animate(delta, 0.0);
            // A warning starts within 8 but is broken off only beyond 13, so a player stepping to
            // and fro on the edge does not set off roar after roar.
            if (nd > WARN_R + 5.0)
                set_mode(CALM);
            else if (_mode_t >= warn_time) {
                // The verdict once warn_time is up: within 6 it attacks, otherwise it calms down.
                // By day a player still standing at 7 is warned afresh on the next frame, roar
                // included.
                if (nd < ANGRY_R)
                    provoke();
                else
                    set_mode(CALM);
            }
            return;
        default: break;
    }
    // Comes before the lookout for players, so a bear on its way to bed neither warns nor goes
    // after thieves. A hit can still anger it.
    if (_night()) {
        if (_walk_to(home, 1.5 * calm_speed, delta) < 1.5) set_mode(SLEEP);
        return;
    }
    if (nd < WARN_R) {
        set_mode(WARN);
        _animate(delta, 0.0);
        return;
    }
    if (eng::Node3D* thief = intruder_at_spots()) {
        // Reached only while the nearest player is 8 or more away; closer in, the check above
        // makes the bear warn instead.
        _walk_to(thief->get_global_position(), THIEF_SPEED, delta);
        return;
    }
    _roam(delta);
}

void Bear::on_hive_robbed(const Vec3& hive) {
    const NetLink* net = NetLink::get();
    const GameState* gs = GameState::get();
    // The bees sleep at night and at dawn: a hive robbed then raises no alarm.
    const bool bees_awake = gs && (gs->phase == GameState::DAY || gs->phase == GameState::EVENING);
    if (!bees_awake || net_puppet || (net && !net->is_authority()) || !wild || !is_alive() || mode == SLEEP) return;
    if (eng::flat_distance(get_global_position(), hive) < HIVE_R) provoke();
}

// Runs on copies too, through Beast::_copy_frame, so they voice the mood by themselves. Provoking
// an already angry bear changes no mood and stays silent.
void Bear::_on_mode(M m) {
    if (m == WARN) _say("bear_roar", 0.0f);
    if (m == ANGRY) _say("bear_roar", 3.0f);
    if (m == SLEEP) _say("bear_grunt", -8.0f);
}

void Bear::_on_hit_landed() { _say("bear_grunt", 2.0f); }

void Bear::_on_spawned() {
    if (wild) return;
    _say("bear_roar", 2.0f);
    if (GameState* gs = GameState::get())
        gs->banner.emit("Хозяин бора вышел к лагерю!", "Медведь пришёл из леса. Бьёт сильно — держитесь вместе",
                        Color(0.9f, 0.65f, 0.4f));
}

void Bear::die() {
    if (state == DEAD) return;
    const int owner = _loot_owner();
    GameState* gs = GameState::get();
    // Must be read before the next line sets bear_dead, or no death would count as the first.
    const bool first = gs && !gs->bear_dead;
    if (gs) gs->bear_dead = true;
    Enemy::die();
    eng::Node3D* world = run_world();
    if (!world) return;
    eng::Rng& r = eng::Rng::global();
    // Indexes 0 and 1 drop meat; index 2 exists only on the first death and drops the hide, so 3
    // pieces fall once and 2 afterwards.
    for (int i = 0; i < MEAT + (first ? 1 : 0); ++i) {
        auto* l = world->add<Log3D>(i < MEAT ? "meat" : "hide");
        l->owner_peer = owner;
        l->set_global_position(get_global_position() + Vec3(0.0f, _aim_height + 0.3f, 0.0f));
        l->velocity = Vec3(r.randf_range(-1.8f, 1.8f), r.randf_range(3.5f, 5.5f), r.randf_range(-1.8f, 1.8f));
    }
    const NetLink* net = NetLink::get();
    if (first && (owner == -1 || (net && owner == net->my_id)))
        gs->banner.emit("Хозяин бора повержен!", "Шкура — в магазин (Tab): Шуба себе или Ковёр в лагерь",
                        Color(0.95f, 0.75f, 0.45f));
}

// ---- the look ----

void Bear::_build_model() {
    auto fur = _kind_flash_mat(mat("fur"));
    auto dark = _kind_flash_mat(mat("dark"));
    _torso = _model->add<eng::Node3D>("Torso");
    _torso->set_position(Vec3(0.0f, 0.75f, 0.0f));
    _part(_torso, eng::PrimitiveMesh::sphere(0.55f, 1.1f, 14, 7), fur, Vec3(0.0f, 0.05f, -0.35f), Vec3(1.0f, 0.95f, 1.15f));
    _part(_torso, eng::PrimitiveMesh::sphere(0.5f, 1.0f, 14, 7), fur, Vec3(0.0f, 0.08f, 0.35f), Vec3(0.95f, 1.0f, 1.1f));
    _part(_torso, eng::PrimitiveMesh::sphere(0.36f, 0.72f, 10, 5), dark, Vec3(0.0f, 0.42f, 0.25f), Vec3(1.1f, 0.7f, 1.2f));
    _head = _torso->add<eng::Node3D>("Head");
    _head->set_position(Vec3(0.0f, 0.2f, 0.85f));
    _part(_head, eng::PrimitiveMesh::sphere(0.3f, 0.6f, 12, 6), fur, Vec3(0.0f, 0.05f, 0.1f));
    _part(_head, eng::PrimitiveMesh::box(Vec3(0.26f, 0.2f, 0.3f)), mat("snout"), Vec3(0.0f, -0.04f, 0.38f));
    _part(_head, eng::PrimitiveMesh::sphere(0.06f, 0.12f, 8, 4), mat("nose"), Vec3(0.0f, 0.03f, 0.54f));
    _jaw = _head->add<eng::Node3D>("Jaw");
    _jaw->set_position(Vec3(0.0f, -0.14f, 0.24f));
    _part(_jaw, eng::PrimitiveMesh::box(Vec3(0.22f, 0.07f, 0.26f)), mat("snout"), Vec3(0.0f, 0.0f, 0.12f));
    for (int s = -1; s <= 1; s += 2) {
        _part(_head, eng::PrimitiveMesh::sphere(0.09f, 0.12f, 8, 4), dark, Vec3(0.2f * s, 0.3f, 0.02f));
        _part(_head, eng::PrimitiveMesh::sphere(0.035f, 0.07f, 8, 4), mat("eye"), Vec3(0.12f * s, 0.14f, 0.33f))->cast_shadow =
            eng::ShadowCasting::OFF;
    }
    const eng::MeshRef leg = limb_mesh(0.8f, 0.17f);
    const eng::MeshRef claw = _shared_mesh(eng::PrimitiveMesh::cone(0.025f, 0.12f, 5));
    // Front legs hang on the torso (they rise with it when it rears), hind legs on the model.
    const struct {
        eng::Node3D* parent;
        Vec3 at;
    } legs[4] = {{_torso, Vec3(-0.32f, -0.05f, 0.5f)},
                 {_torso, Vec3(0.32f, -0.05f, 0.5f)},
                 {_model, Vec3(-0.34f, 0.75f, -0.5f)},
                 {_model, Vec3(0.34f, 0.75f, -0.5f)}};
    // The order is front left, front right, hind left, hind right. _animate relies on it for the
    // gait and for i < 2 meaning a front leg.
    for (size_t i = 0; i < 4; ++i) {
        auto* pivot = legs[i].parent->add<eng::Node3D>("Leg");
        pivot->set_position(legs[i].at);
        auto* mi = pivot->add<eng::MeshInstance3D>();
        mi->mesh = leg;
        mi->material_override = dark;
        // The pivot sits at the hip and the 0.8 long limb hangs half its length below, so a
        // rotation swings the leg from its top.
        mi->set_position(Vec3(0.0f, -0.4f, 0.0f));
        for (int c = -1; c <= 1; ++c) {
            auto* cl = pivot->add<eng::MeshInstance3D>();
            cl->mesh = claw;
            cl->material_override = mat("claw");
            cl->set_position(Vec3(0.07f * c, -0.76f, 0.16f));
            cl->set_rotation(Vec3(eng::TAU / 4.0f, 0.0f, 0.0f));
        }
        _legs[i] = pivot;
    }
}

void Bear::_animate(double delta, double v) {
    const float t = static_cast<float>(_t);
    const bool rearing = mode == WARN || state == WINDUP;
    // At 3 per second the bear is fully up in a third of a second. The night bear rears as well,
    // through WINDUP.
    _rear = ease_to(_rear, rearing ? 1.0 : 0.0, 3.0 * delta);
    _sleep_k = ease_to(_sleep_k, mode == SLEEP ? 1.0 : 0.0, 1.5 * delta);
    const float rear = static_cast<float>(_rear), sk = static_cast<float>(_sleep_k);
    _gait += delta * (1.5 + 2.2 * v);
    // Full stride from speed 3 up, none at rest or when fully reared. At the roaming speed of 1.3
    // the factor is 0.43 and the legs swing about 0.22 radians.
    const float amp = static_cast<float>(std::clamp(v / 3.0, 0.0, 1.0)) * (1.0f - rear);
    const float sw = std::sin(static_cast<float>(_gait)) * 0.5f * amp;
    // Diagonal legs in the same phase: front left with hind right.
    const float swing[4] = {sw, -sw, -sw, sw};
    for (size_t i = 0; i < 4; ++i)
        if (_legs[i]) _legs[i]->set_rotation(Vec3(swing[i] - (i < 2 ? 0.6f * rear : 0.0f), 0.0f, 0.0f));
    if (_torso) {
        _torso->set_position(Vec3(0.0f, 0.75f + 0.15f * rear - 0.4f * sk, 0.0f));
        _torso->set_rotation(Vec3(-1.05f * rear, 0.0f, 0.0f));
    }
    if (_head) _head->set_rotation(Vec3(0.85f * rear + 0.35f * sk + 0.05f * std::sin(1.3f * t), 0.0f, 0.0f));
    if (_jaw) {
        float open = _rear > 0.5 ? 0.45f : 0.0f;
        if (mode == WARN) open += std::fabs(std::sin(9.0f * t)) * 0.15f;
        _jaw->set_rotation(Vec3(open, 0.0f, 0.0f));
    }
    // Left alone once dead, because the tween in _roll_over_death then turns this same node and
    // would be overwritten here.
    if (_model && state != DEAD) {
        _model->set_position(Vec3(0.0f, -0.25f * sk, _lunge));
        _model->set_rotation(Vec3(0.0f, 0.0f, 0.5f * sk));
    }
    if (mode == SLEEP) {
        _puff -= delta;
        if (_puff <= 0.0) {
            _puff = 4.0;
            const Vec3 fwd = get_global_basis().z();
            _bits(get_global_position() + Vec3(0.0f, 1.0f, 0.0f) + fwd * 1.1f, 2, Color(0.9f, 0.9f, 1.0f, 0.6f));
        }
    }
}

// The tween only writes _lunge; _animate adds it to the model's position together with the sleep's
// drop. Through the handle the callback does nothing if the bear is gone first.
void Bear::_windup_anim(eng::Tween& tw) {
    eng::Handle<Bear> self(this);
    tw.tween_method<double>(
        [self](const double& z) {
            if (Bear* b = self.get()) b->_lunge = static_cast<float>(z);
        },
        0.0, -0.2, windup_time);
}

void Bear::_strike_anim(eng::Tween& tw) {
    eng::Handle<Bear> self(this);
    auto lunge = [self](const double& z) {
        if (Bear* b = self.get()) b->_lunge = static_cast<float>(z);
    };
    // Starts at -0.2, where the windup ends, so the body does not jump; chain() makes the return
    // wait for the lunge.
    tw.tween_method<double>(lunge, -0.2, 0.5, 0.1).set_trans(eng::Trans::QUAD).set_ease(eng::Ease::IN);
    tw.chain().tween_method<double>(lunge, 0.5, 0.0, 0.35);
}

void Bear::_death_anim() { _roll_over_death(0.6, 1.4, 0.6); }

}  // namespace game
