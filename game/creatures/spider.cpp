/*
 * Gives one kind of enemy its numbers, body, motions, web spitting and silk. Each frame passes
 * through _process, which leaves the work to Enemy, walks a bound spider home, or runs Enemy's
 * frame and then tries a spit. A spit decided here is also sent as an event through the host link,
 * and net_ability turns such an event back into a call of the same spit methods. Tweens and
 * _animate share the pose: the tweens write the pitch, lunge, fang opening and leg curl, and
 * _animate applies the last two along with the gait.
 */
#include "game/creatures/spider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/rng.h"
#include "engine/physics/character_body3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/build/structure.h"
#include "game/build/turret.h"
#include "game/core/game_state.h"
#include "game/core/run_queries.h"
#include "game/core/services.h"
#include "game/creatures/spider_web.h"
#include "game/gather/log3d.h"
#include "game/gather/tree3d.h"
#include "game/net/message_table.h"
#include "game/core/net_link.h"
#include "game/net/msg_creatures.h"
#include "game/sound/sfx.h"
#include "game/visual/proc_tex.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

using eng::PI;

// Draws come from the one global generator, so a result that must agree between machines cannot
// rest on it; silk_lucky uses the id for that.
eng::Rng& fx_rng() { return eng::Rng::global(); }

struct SpiderLook {
    std::shared_ptr<eng::StandardMaterial> body, leg, mark, eye, fang, hair;
};

std::shared_ptr<eng::StandardMaterial> glowing(const Color& c, const Color& glow, float energy) {
    auto m = eng::StandardMaterial::create(c);
    m->emission_enabled = true;
    m->emission = glow;
    m->emission_energy = energy;
    return m;
}

// Built on the first call and shared by the spiders made afterwards, so changing one of these
// materials changes it on all of them. A filled body marks the whole set as ready.
const SpiderLook& look() {
    static SpiderLook l;
    if (l.body) return l;
    l.body = eng::StandardMaterial::create(Color(0.16f, 0.14f, 0.13f));
    l.body->roughness = 0.55f;
    ProcTex::apply(l.body, "stone", 3.0f);
    l.leg = eng::StandardMaterial::create(Color(0.22f, 0.18f, 0.15f));
    l.leg->roughness = 0.6f;
    l.mark = glowing(Color(0.75f, 0.18f, 0.12f), Color(0.6f, 0.1f, 0.05f), 0.6f);
    l.eye = glowing(Color(1.0f, 0.25f, 0.2f), Color(1.0f, 0.2f, 0.15f), 3.0f);
    l.fang = eng::StandardMaterial::create(Color(0.85f, 0.8f, 0.7f));
    l.fang->roughness = 0.3f;
    l.hair = eng::StandardMaterial::create(Color(0.45f, 0.4f, 0.33f));
    l.hair->roughness = 1.0f;
    return l;
}

}  // namespace

Spider::Spider() { set_name("Spider"); }

void Spider::setup(int day) {
    eng::Rng& r = fx_rng();
    display_name = "Паук";
    // On day 3 this gives 3.5 + 1.1 * 2 = 5.7 health, and the damage below comes to 7 + 1.2 * 2 =
    // 9.4.
    max_hp = hp = hp_of(day);
    // The cap of 5.0 is applied before the random tenth either way, so a late spider can still
    // reach 5.5. The cap holds from day 12, where 3.7 + 0.12 * 11 = 5.02.
    speed = base_speed_of(day) * r.randf_range(0.9f, 1.1f);
    damage = damage_of(day);
    structure_mult = 0.35;
    player_bias = 0.55;
    attack_range = 1.35;
    hit_range = 1.9;
    windup_time = 0.28;
    recover_time = 0.6;
    coin_min = 1;
    coin_max = 2;
    body_size = Vec3(1.1f, 0.6f, 1.2f);
    body_offset = Vec3(0.0f, 0.4f, 0.0f);
    _aim_height = 0.4f;
    knockback = 7.0;
    rise_speed = 2.2;
    bits_color = Color(0.3f, 0.35f, 0.22f);
    // A random first wait keeps spiders set up together from spitting in step, and gives the
    // player at least two seconds.
    spit_cd = r.randf_range(2.0f, 5.0f);
}

// ---- the look ----

void Spider::_build_model() {
    const SpiderLook& l = look();
    auto body = _kind_flash_mat(l.body);
    // The scale is taken from size_k while building, so size_k has to be set before then. The
    // measures below are for size 1 and grow with the model.
    _model->set_scale(Vec3(static_cast<float>(size_k)));
    _body_root = _model->add<eng::Node3D>("Body");
    _body_root->set_position(Vec3(0.0f, 0.42f, 0.0f));
    // Returns the part so that a caller can still switch off its shadow, as the marks and the eyes
    // do.
    auto sphere = [](eng::Node3D* parent, float r, const eng::MaterialRef& m, const Vec3& at, const Vec3& scale = Vec3(1.0f)) {
        auto* mi = parent->add<eng::MeshInstance3D>();
        mi->mesh = _shared_mesh(eng::PrimitiveMesh::sphere(r, 2.0f * r, 12, 6));
        mi->material_override = m;
        mi->set_position(at);
        mi->set_scale(scale);
        return mi;
    };
    // Head in front, the abdomen on its own pivot behind.
    sphere(_body_root, 0.22f, body, Vec3(0.0f, 0.0f, 0.24f), Vec3(1.0f, 0.85f, 1.05f));
    _abdomen = _body_root->add<eng::Node3D>("Abdomen");
    _abdomen->set_position(Vec3(0.0f, 0.06f, -0.12f));
    sphere(_abdomen, 0.36f, body, Vec3(0.0f, 0.08f, -0.3f), Vec3(1.0f, 0.85f, 1.15f));
    for (int s = -1; s <= 1; s += 2)
        sphere(_abdomen, 0.06f, l.mark, Vec3(0.09f * s, 0.36f, -0.3f), Vec3(1.0f, 0.5f, 1.4f))->cast_shadow =
            eng::ShadowCasting::OFF;
    const eng::MeshRef spike = _shared_mesh(eng::PrimitiveMesh::cone(0.025f, 0.16f, 5));
    for (int k = 0; k < 5; ++k) {
        auto* h = _abdomen->add<eng::MeshInstance3D>();
        h->mesh = spike;
        h->material_override = l.hair;
        // Five angles from -0.9 to 0.9 radians make an arc over the back. The middle one, k = 2,
        // stands at x = 0 and y = 0.36, and the roll of -a leans the others outward.
        const float a = -0.9f + 0.45f * static_cast<float>(k);
        h->set_position(Vec3(0.3f * std::sin(a), 0.28f * std::cos(a) + 0.08f, -0.42f));
        h->set_rotation(Vec3(-0.6f, 0.0f, -a));
    }
    // Six eyes: two big, four small.
    const float eye_r[6] = {0.045f, 0.045f, 0.028f, 0.028f, 0.025f, 0.025f};
    const Vec3 eye_at[6] = {{-0.07f, 0.1f, 0.42f}, {0.07f, 0.1f, 0.42f},   {-0.13f, 0.07f, 0.38f},
                            {0.13f, 0.07f, 0.38f}, {-0.04f, 0.16f, 0.38f}, {0.04f, 0.16f, 0.38f}};
    for (int k = 0; k < 6; ++k) sphere(_body_root, eye_r[k], l.eye, eye_at[k])->cast_shadow = eng::ShadowCasting::OFF;
    const eng::MeshRef fang = _shared_mesh(eng::PrimitiveMesh::cone(0.035f, 0.16f, 6));
    for (int i = 0; i < 2; ++i) {
        const float s = i == 0 ? -1.0f : 1.0f;
        auto* pivot = _body_root->add<eng::Node3D>("Fang");
        pivot->set_position(Vec3(0.06f * s, -0.08f, 0.4f));
        auto* f = pivot->add<eng::MeshInstance3D>();
        f->mesh = fang;
        f->material_override = l.fang;
        f->set_rotation(Vec3(PI, 0.0f, 0.0f));  // pointing down
        f->set_position(Vec3(0.0f, -0.07f, 0.02f));
        // The pivot is kept, not the mesh: _animate overwrites the whole rotation, which on the
        // mesh would undo the half turn that points the cone down.
        _fangs[static_cast<size_t>(i)] = pivot;
    }
    // Legs: four a side, fanned from forward to backward, an upper and a lower segment each.
    const eng::MeshRef upper = limb_mesh(0.42f, 0.04f), lower = limb_mesh(0.62f, 0.03f);
    for (int i = 0; i < 8; ++i) {
        const int idx = i % 4;
        const float side = i < 4 ? 1.0f : -1.0f;
        Leg& leg = _legs[static_cast<size_t>(i)];
        leg.side = side;
        // The rest yaw is stored because _animate sets each rotation afresh as rest plus swing, so
        // the pose cannot drift. Along a side it runs 0.75, 0.25, -0.25, -0.75, mirrored on the
        // other.
        leg.yaw = side * (0.75f - 0.5f * static_cast<float>(idx));
        // Neighbours on a side, and the two legs of a pair, step half a cycle apart. The first leg
        // has phase 0 on one side and PI on the other, the second PI + 0.3 and 0.3; the 0.3 per
        // leg makes a ripple.
        leg.phase = ((idx + (side > 0.0f ? 0 : 1)) % 2 == 0 ? 0.0f : PI) + 0.3f * static_cast<float>(idx);
        leg.pivot = _body_root->add<eng::Node3D>("Leg");
        leg.pivot->set_position(Vec3(0.12f * side, 0.0f, 0.14f - 0.09f * static_cast<float>(idx)));
        // In the pivot's frame the leg reaches out along x (by side), the knee up, the foot down.
        const Vec3 knee = Vec3(0.34f * side, 0.24f, 0.0f);
        const Vec3 foot = Vec3(0.75f * side, -0.42f, 0.0f);
        auto seg = [&](const eng::MeshRef& m, const Vec3& a, const Vec3& b) {
            auto* mi = leg.pivot->add<eng::MeshInstance3D>();
            mi->mesh = m;
            mi->material_override = l.leg;
            const Vec3 d = b - a;
            const float len = glm::length(d);
            // The segment's up axis is turned along a to b and its centre put halfway between
            // them. The two points must differ, as the direction is divided by their distance.
            eng::Basis bs = Tree3D::basis_up(d / len);
            mi->set_basis(bs);
            mi->set_position(a + d * 0.5f);
            return mi;
        };
        seg(upper, Vec3(0.0f), knee);
        seg(lower, knee, foot);
        leg.pivot->set_rotation(Vec3(0.0f, leg.yaw, 0.0f));
    }
}

// Sets the pose from the clocks and the tweened values, without moving the spider itself.
// _death_anim calls it with a zero delta to redraw the legs while they curl.
void Spider::_animate(double delta, double move_speed) {
    // The gait runs at 3 radians a second even when standing, and faster with speed: at 2.5 it is
    // 3 + 15 = 18.
    _walk += delta * (3.0 + 6.0 * move_speed);
    // Strides are full from a speed of 2.5 upward. The floor of 0.12 leaves a standing spider a
    // slight fidget.
    const float amp = static_cast<float>(std::clamp(move_speed / 2.5, 0.12, 1.0));
    const float w = static_cast<float>(_walk), t = static_cast<float>(_t);
    for (const Leg& leg : _legs) {
        if (!leg.pivot) continue;
        const float swing = std::sin(w + leg.phase) * 0.35f * amp;
        // The cosine is cut off below zero, so a leg is raised in one half of its cycle and stays
        // down in the other. The side factor makes the same roll mean upward on both sides.
        const float lift = leg.side * std::max(std::cos(w + leg.phase), 0.0f) * 0.35f * amp;
        // The curl has the opposite sign to the lift, so a full curl folds each leg down by 0.9
        // radians.
        leg.pivot->set_rotation(Vec3(0.0f, leg.yaw + swing, lift + leg.side * static_cast<float>(-0.9 * _curl)));
    }
    if (_body_root && state != DEAD) {
        // Only the height is changed on the position read back, since the strike tween moves z on
        // the same node.
        Vec3 p = _body_root->get_position();
        p.y = 0.42f + std::fabs(std::sin(2.0f * w)) * 0.025f * amp;
        _body_root->set_position(p);
    }
    if (_abdomen) _abdomen->set_rotation(Vec3(0.0f, 0.06f * std::sin(2.2f * t), 0.0f));
    // While chasing, the fangs work on their own clock and _fang_open is ignored; in other states
    // the windup and strike tweens decide.
    const double open = state == CHASE ? std::fabs(std::sin(6.0 * _t)) * 0.25 : _fang_open;
    for (size_t i = 0; i < _fangs.size(); ++i)
        if (_fangs[i]) _fangs[i]->set_rotation(Vec3(0.0f, 0.0f, static_cast<float>((i == 0 ? -1.0 : 1.0) * open)));
}

// Replaces the pitch alone and keeps the other two angles of the body root.
void Spider::_set_pitch(double a) {
    if (!_body_root) return;
    Vec3 r = _body_root->get_rotation();
    r.x = static_cast<float>(a);
    _body_root->set_rotation(r);
}

// Rears back to a pitch of -0.45 with the fangs at 0.6 over windup_time. _strike_anim starts from
// exactly these two values, so change them in both places or the body will jump.
void Spider::_windup_anim(eng::Tween& tw) {
    // The tween holds a handle instead of a bare pointer, so a step that comes after the spider is
    // freed does nothing.
    eng::Handle<Spider> self(this);
    tw.tween_method<double>(
          [self](const double& k) {
              if (Spider* s = self.get()) {
                  s->_set_pitch(-0.45 * k);
                  s->_fang_open = 0.6 * k;
              }
          },
          0.0, 1.0, windup_time)
        .set_trans(eng::Trans::SINE);
}

// Snaps from the reared pose to a pitch of -0.45 + 0.65 = 0.2 and 0.35 forward in 0.08 seconds,
// closing the fangs on the way.
void Spider::_strike_anim(eng::Tween& tw) {
    eng::Handle<Spider> self(this);
    auto pose = [self](const double& k) {
        if (Spider* s = self.get(); s && s->_body_root) {
            s->_set_pitch(-0.45 + 0.65 * k);
            Vec3 p = s->_body_root->get_position();
            p.z = static_cast<float>(0.35 * k);
            s->_body_root->set_position(p);
            s->_fang_open = 0.6 * (1.0 - k);
        }
    };
    tw.tween_method<double>(pose, 0.0, 1.0, 0.08);
    // Chained, so it waits for the lunge to end, then takes the pitch from 0.2 and the offset from
    // 0.35 back to zero.
    tw.chain().tween_method<double>(
        [self](const double& k) {
            if (Spider* s = self.get(); s && s->_body_root) {
                s->_set_pitch(0.2 * (1.0 - k));
                Vec3 p = s->_body_root->get_position();
                p.z = static_cast<float>(0.35 * (1.0 - k));
                s->_body_root->set_position(p);
            }
        },
        0.0, 1.0, 0.25);
}

void Spider::_on_spawned() {
    _say("spider_hiss", -4.0f);
    _bits(get_global_position() + Vec3(0.0f, 0.3f, 0.0f), 10, Color(0.45f, 0.4f, 0.34f));
}

void Spider::_on_hit_landed() { _say("snap", -2.0f); }

// Rolls the model onto its back with curling legs, drops it, lets it lie, flattens it and then
// frees the spider. The steps take 0.35 + 0.2 + 0.8 + 0.4 = 1.75 seconds; without a model it is
// freed at once.
void Spider::_death_anim() {
    if (!_model) {
        queue_free();
        return;
    }
    eng::Handle<Spider> self(this);
    eng::Handle<eng::Node3D> m(_model);
    const float k = static_cast<float>(size_k);
    auto tw = create_tween();
    // The first three tweens, curl, roll and hop, run together. From there each chain() waits for
    // what came before.
    tw->set_parallel(true);
    tw->tween_method<double>(
        [self](const double& c) {
            if (Spider* s = self.get()) {
                // The curl must be followed by a call of _animate, because that is where it
                // reaches the legs.
                s->_curl = c;
                s->_animate(0.0, 0.0);
            }
        },
        0.0, 1.0, 0.3);
    tw->tween_method<double>(
          [m](const double& a) {
              if (auto* n = m.get()) n->set_rotation(Vec3(0, 0, static_cast<float>(a)));
          },
          0.0, PI, 0.35)
        .set_trans(eng::Trans::BACK);
    tw->tween_method<double>(
        [m, k](const double& y) {
            if (auto* n = m.get()) n->set_position(Vec3(0, static_cast<float>(y) * k, 0));
        },
        0.0, 0.35, 0.2);
    tw->chain().tween_method<double>(
        [m, k](const double& y) {
            if (auto* n = m.get()) n->set_position(Vec3(0, static_cast<float>(y) * k, 0));
        },
        0.35, 0.0, 0.2);
    tw->chain().tween_interval(0.8);
    tw->chain().tween_method<double>(
        [m, k](const double& f) {
            // The squash starts from k, not from 1, or a spider of another size would jump in
            // scale here.
            if (auto* n = m.get()) n->set_scale(glm::mix(Vec3(k), Vec3(1.1f, 0.01f, 1.1f) * k, static_cast<float>(f)));
        },
        0.0, 1.0, 0.4);
    tw->chain().tween_callback([self] {
        if (Spider* s = self.get()) s->queue_free();
    });
}

// ---- targets and the leash ----

void Spider::_pick_target() {
    // An unbound spider chooses as Enemy does; a bound one considers players only, so it gets no
    // building as a target.
    if (!home_bound) {
        Enemy::_pick_target();
        return;
    }
    GameState* gs = GameState::get();
    eng::Node3D* best = nullptr;
    float best_d = std::numeric_limits<float>::infinity();
    const Vec3 me = get_global_position();
    if (gs)
        for (eng::Node* n : gs->alive_players()) {
            auto* p = dynamic_cast<eng::Node3D*>(n);
            // The leash is measured from home, not from the spider: with a leash of 24, a player
            // 25 from home is passed over even when standing beside it. Among those left, the one
            // nearest the spider wins.
            if (!p || eng::flat_distance(p->get_global_position(), home) > leash) continue;
            const float d = eng::flat_distance(p->get_global_position(), me);
            if (d < best_d) {
                best_d = d;
                best = p;
            }
        }
    // Assigned even when nobody was found, so the last target is dropped once it leaves the leash.
    target = best;
}

bool Spider::sees_intruder() const {
    const GameState* gs = GameState::get();
    if (!gs) return false;
    for (eng::Node* n : gs->alive_players())
        if (auto* p = dynamic_cast<eng::Node3D*>(n); p && eng::flat_distance(p->get_global_position(), home) < leash) return true;
    return false;
}

// ---- the frame ----

void Spider::_process(double delta) {
    // These states belong wholly to Enemy. The spider does not walk home or spit in them, and
    // spit_cd stands still; a puppet's spits come in through net_ability.
    if (net_puppet || state == DEAD || state == RISING || is_stunned()) {
        Enemy::_process(delta);
        return;
    }
    if (home_bound && !sees_intruder()) {
        _go_home(delta);
        return;
    }
    _returning = false;
    Enemy::_process(delta);
    // The state is tested again because the spider may have died during Enemy's frame.
    if (state != DEAD) _try_spit(delta);
}

// Stands in for Enemy's frame while no player is within the leash, so it has to do the clock,
// movement, knockback, turning and animation itself.
void Spider::_go_home(double delta) {
    _t += delta;
    const Vec3 me = get_global_position();
    // Besides ending the walk, this keeps the direction below from being normalized at zero
    // length.
    if (eng::flat_distance(me, home) < 1.5f) {
        _arrive_home();
        return;
    }
    _returning = true;
    Vec3 dir = home - me;
    dir.y = 0.0f;
    dir = glm::normalize(dir);
    const float vl = glm::length(_vel);
    // Knockback loses 9 units of speed a second and keeps its direction. A push of 3 is down to
    // 2.1 after a tenth of a second, and the clamp at zero stops it from reversing.
    if (vl > 0.0f) _vel *= std::max(vl - static_cast<float>(9.0 * delta), 0.0f) / vl;
    const Vec3 move = dir * static_cast<float>(0.7 * speed) + _vel;
    Vec3 next = me + move * static_cast<float>(delta);
    // The height closes on the ground by a share of the gap, a fifth per frame at 60 frames a
    // second. The limit of 1 prevents overshoot on a long frame.
    if (IslandLink* isl = run_island())
        next.y = me.y + (isl->height_at(next) - me.y) * static_cast<float>(std::min(12.0 * delta, 1.0));
    set_global_position(next);
    Vec3 r = get_rotation();
    r.y = eng::lerp_angle(r.y, std::atan2(dir.x, dir.z), static_cast<float>(std::min(7.0 * delta, 1.0)));
    set_rotation(r);
    _animate(delta, glm::length(Vec3(move.x, 0.0f, move.z)));
}

void Spider::_arrive_home() {
    // Gone home: no coins, no silk, no kill.
    _leave_fight();
    eng::Handle<Spider> self(this);
    const Vec3 start = get_position();
    auto tw = create_tween();
    // Sinks 0.8 into the ground in 0.6 seconds; the callback comes after that and frees the
    // spider.
    tw->tween_method<double>(
        [self, start](const double& k) {
            if (Spider* s = self.get()) s->set_position(start - Vec3(0.0f, static_cast<float>(0.8 * k), 0.0f));
        },
        0.0, 1.0, 0.6);
    tw->tween_callback([self] {
        if (Spider* s = self.get()) s->queue_free();
    });
}

// ---- spitting ----

void Spider::_try_spit(double delta) {
    // The wait runs below zero while no target fits and is set again only by a spit, so the spider
    // fires on the first frame that allows it.
    spit_cd -= delta;
    const GameState* gs = GameState::get();
    if (spit_cd > 0.0 || state != CHASE || !gs || gs->game_over) return;
    const Vec3 me = get_global_position();
    eng::Rng& r = fx_rng();
    // Turrets come before the chased target, and the first suitable one in the group is taken, not
    // the nearest. Bound spiders leave turrets alone.
    if (!home_bound)
        for (eng::Node* n : group_nodes("turrets")) {
            auto* tu = dynamic_cast<Turret*>(n);
            if (!tu || !tu->is_alive() || tu->is_webbed() || eng::flat_distance(tu->get_global_position(), me) >= SPIT_MAX)
                continue;
            // Gives a wait of 6.75 to 9.75 seconds; the one after a spit at a player can reach
            // 10.5.
            spit_cd = WEB_CD * r.randf_range(0.9f, 1.3f);
            spit_turret(tu);
            return;
        }
    eng::Node3D* t = target.get();
    if (!_target_valid(t) || dynamic_cast<Structure*>(t)) return;
    const Vec3 tp = t->get_global_position();
    const float d = eng::flat_distance(tp, me);
    // A target that is already slowed by a web is not spat at again, nor is one too near or too
    // far.
    if (d < SPIT_MIN || d > SPIT_MAX || SpiderWeb::slow_at(tp) < 1.0) return;
    spit_cd = WEB_CD * r.randf_range(0.9f, 1.4f);
    Vec3 aim = tp;
    // Only this machine's own player has a velocity to lead; an avatar is aimed where it stands.
    if (t == run_player())
        if (auto* body = dynamic_cast<eng::CharacterBody3D*>(t)) aim += Vec3(body->velocity.x, 0.0f, body->velocity.z) * 0.35f;
    spit_web(aim);
}

float Spider::web_radius() const { return size_k > 1.5 ? SpiderWeb::RADIUS * 1.3f : SpiderWeb::RADIUS; }

// The forward axis is flattened so that a tilt does not move the mouth, with +z in its place if
// nothing is left of it. At size 2 the point lies 0.9 up and 0.7 ahead.
Vec3 Spider::_mouth() const {
    const Vec3 fwd = get_global_basis().z();
    const Vec3 f = eng::safe_normalize(Vec3(fwd.x, 0.0f, fwd.z), Vec3(0.0f, 0.0f, 1.0f));
    return get_global_position() + Vec3(0.0f, 0.45f * static_cast<float>(size_k), 0.0f) +
           f * (0.35f * static_cast<float>(size_k));
}

// Serves both a spit decided here and one replayed by net_ability.
void Spider::spit_web(const Vec3& at) {
    // A puppet only replays, so it must not announce the spit again.
    if (!net_puppet)
        if (ReplicationLink* ng = _host_link())
            ng->enemy_event(this, proto::msg::ENEMY_ABILITY, {{"ability", "web"}, {"at", at}});
    if (Sfx* sfx = Sfx::get()) sfx->play_at("web_spit", get_global_position(), 0.0f);
    IslandLink* isl = run_island();
    // Only the end of the thread uses this raised point; the web itself is placed at the point
    // given.
    const Vec3 ground(at.x, (isl ? isl->height_at(at) : at.y) + 0.1f, at.z);
    SpiderWeb::thread_fx(_mouth(), ground);
    eng::Node3D* world = run_world();
    if (!world) return;
    // The web lands after the thread, whatever becomes of the spider meanwhile.
    const float rad = web_radius();
    // The tween belongs to the world and its callback copies the point and radius, so freeing the
    // spider neither cancels the web nor leaves a dangling pointer.
    auto tw = world->create_tween();
    tw->tween_interval(SPIT_DELAY);
    tw->tween_callback([at, rad] { SpiderWeb::place(at, rad); });
}

// Works like spit_web but webs the turret at once, without the delay. The event carries the
// turret's net_id, as a pointer means nothing on another machine.
void Spider::spit_turret(Turret* tu) {
    if (!tu) return;
    if (!net_puppet)
        if (ReplicationLink* ng = _host_link())
            ng->enemy_event(this, proto::msg::ENEMY_ABILITY, {{"ability", "tweb"}, {"turret", tu->net_id}});
    if (Sfx* sfx = Sfx::get()) sfx->play_at("web_spit", get_global_position(), 0.0f);
    SpiderWeb::thread_fx(_mouth(), tu->get_global_position() + Vec3(0.0f, 1.1f, 0.0f));
    tu->web_up(TURRET_WEB_TIME);
}

// Returns true only when the word was carried out. A dead spider, an unknown word and a turret id
// with no match all give false.
bool Spider::net_ability(const std::string& word, const Message& m) {
    if (state == DEAD) return false;
    if (word == "web") {
        spit_web(m.point("at"));
        return true;
    }
    if (word == "tweb") {
        const int id = m.id("turret");
        for (eng::Node* n : group_nodes("turrets"))
            if (auto* tu = dynamic_cast<Turret*>(n); tu && tu->net_id == id) {
                spit_turret(tu);
                return true;
            }
        return false;
    }
    return false;
}

// ---- death and the dawn ----

bool Spider::silk_lucky() const {
    if (silk_drop > 1) return true;
    const NetLink* net = NetLink::get();
    // Every peer runs this death on its own copy: the id decides alike everywhere.
    if (net && net->active) return (37 * net_id + 11) % 100 < 55;
    return fx_rng().randf() < SILK_CHANCE;
}

void Spider::die() {
    // The silk is thrown outside Enemy::die, so this method needs its own guard against dropping
    // it twice.
    if (state == DEAD) return;
    // Owner and luck are settled before the base death runs, so nothing it changes can affect
    // them.
    const int owner = _loot_owner();
    const bool lucky = silk_lucky();
    Enemy::die();
    eng::Node3D* world = run_world();
    if (!lucky || !world) return;
    eng::Rng& r = fx_rng();
    const Vec3 p = get_global_position() + Vec3(0.0f, _aim_height + 0.2f, 0.0f);
    for (int i = 0; i < silk_drop; ++i) {
        auto* silk = world->add<Log3D>("silk");
        silk->owner_peer = owner;
        silk->set_global_position(p);
        silk->velocity = Vec3(r.randf_range(-1.8f, 1.8f), r.randf_range(3.5f, 5.5f), r.randf_range(-1.8f, 1.8f));
    }
}

void Spider::crumble() {
    const GameState* gs = GameState::get();
    // Only the dawn is refused: in another phase, or with no game state, a bound spider crumbles
    // like the rest.
    if (home_bound && gs && gs->phase == GameState::DAWN) return;
    Enemy::crumble();
}

}  // namespace game
