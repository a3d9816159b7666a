/*
 * Runs a breakable nest through its life: standing, torn down, grown back at a later dawn, or
 * drowned for good. Blows enter at hit, which on a client only reports them to the host and
 * elsewhere goes on to apply_hit and, once the health is gone, tear_down. The flags alive and
 * drowned gate these steps, and the collision layers are switched along with them. Collapse,
 * regrowth and sinking share one tween slot, so each kills the one before it.
 */
#include "game/creatures/spider_nest.h"

#include <algorithm>
#include <cmath>

#include "engine/core/rng.h"
#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/scene/tween.h"
#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/core/settings.h"
#include "game/creatures/enemy.h"
#include "game/creatures/spider_web.h"
#include "game/gather/log3d.h"
#include "game/core/net_link.h"
#include "game/net/msg_creatures.h"
#include "game/sound/sfx.h"
#include "game/visual/burst.h"
#include "game/visual/mesh_merge.h"
#include "game/visual/nest_materials.h"
#include "game/world/flood.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

using eng::PI;

eng::Rng& fx_rng() { return eng::Rng::global(); }

}  // namespace

SpiderNest::SpiderNest() : eng::Node3D("SpiderNest") {}

const NestMaterials& SpiderNest::_materials() { return NestMaterials::get(); }

// The nest must already stand in its place when it enters the tree, because the webs are laid
// around its global position.
void SpiderNest::_enter_tree() {
    // The model doubles as the mark of a finished setup, so entering the tree again does not add a
    // second body, signal connection or set of webs.
    if (_model) return;
    add_to_group("nests");
    _build_model();
    _body = add<eng::StaticBody3D>("Body");
    // The cylinder is centred on its origin, so it is raised by half its height to stand on the
    // ground.
    _body->add_shape(eng::Shape3D::cylinder(BODY_R, BODY_H), eng::Transform3D(eng::Basis(), Vec3(0.0f, BODY_H / 2.0f, 0.0f)));
    _body->set_collision_mask(0);
    // Lets code that has found only the body get back to the nest.
    _body->set_meta("nest", this);
    _set_layers(true);
    if (GameState* gs = GameState::get()) gs->phase_changed.connect(this, &SpiderNest::_on_phase);
    _spread_webs();
}

// With no layer the body stays in the tree but can no longer be found by collisions, so a broken
// nest needs no rebuilding to return.
void SpiderNest::_set_layers(bool on) {
    if (_body) _body->set_collision_layer(on ? 3u : 0u);
}

// The look draws from the effects' generator: it may differ between peers.
void SpiderNest::_build_model() {
    const NestMaterials& m = _materials();
    eng::Rng& r = fx_rng();
    _model = add<eng::Node3D>("Model");
    auto* parts = _model->add<eng::Node3D>("Parts");
    for (int k = 0; k < 5; ++k) {
        // Stones are spaced 1.26 radians apart with a jitter of 0.3 either way, so two neighbours
        // stay at least 0.65 apart in angle.
        const float a = 2.0f * PI * static_cast<float>(k) / 5.0f + r.randf_range(-0.3f, 0.3f);
        const float s = r.randf_range(0.5f, 1.0f);
        const float h = s * r.randf_range(0.8f, 1.6f);
        MeshMerge::part(parts, eng::PrimitiveMesh::box(Vec3(s, h, s)), m.stone,
                        Vec3(std::cos(a) * 1.5f, 0.4f * s, std::sin(a) * 1.5f),
                        Vec3(r.randf_range(-0.3f, 0.3f), r.randf() * 2.0f * PI, r.randf_range(-0.3f, 0.3f)));
    }
    MeshMerge::part(parts, eng::PrimitiveMesh::cylinder(0.05f, 1.6f, 1.7f, 9, 1, false, false), m.web, Vec3(0.0f, 0.85f, 0.0f));
    for (int k = 0; k < 3; ++k) {
        // Sine goes to x and cosine to z, the reverse of the stones, so that the same angle used
        // as yaw turns the sheet's face away from the centre.
        const float a = 2.0f * PI * static_cast<float>(k) / 3.0f;
        // A sheet 1.3 m out, facing outward and leaning back.
        auto* sheet = MeshMerge::part(parts, eng::PrimitiveMesh::quad(eng::Vec2(1.8f, 1.2f)), m.web,
                                      Vec3(std::sin(a) * 1.3f, 0.7f, std::cos(a) * 1.3f), Vec3(-0.4f, a, 0.0f));
        sheet->cast_shadow = eng::ShadowCasting::OFF;
    }
    for (int k = 0; k < 5; ++k) {
        const float a = r.randf() * 2.0f * PI, rad = r.randf_range(0.2f, 0.9f);
        const float y = 0.18f + r.randf_range(0.0f, 0.5f), sc = r.randf_range(0.8f, 1.3f);
        MeshMerge::part(parts, eng::PrimitiveMesh::sphere(0.2f, 0.34f, 8, 4), m.sac,
                        Vec3(std::cos(a) * rad, y, std::sin(a) * rad), Vec3(0.0f), Vec3(sc));
    }
    for (int k = 0; k < 2; ++k) {
        const float x = r.randf_range(-1.2f, 1.2f), z = r.randf_range(-1.2f, 1.2f), yaw = r.randf() * 2.0f * PI;
        const float rad = r.randf_range(0.03f, 0.04f);
        MeshMerge::part(parts, eng::PrimitiveMesh::cylinder(rad, rad, 0.5f, 5, 1), m.bone, Vec3(x, 0.05f, z),
                        Vec3(PI / 2.0f, yaw, 0.0f));
    }
    // The parts become one mesh, which may be missing, hence the test. Shake, collapse and sinking
    // act on _model above it, so they need no single parts.
    if (eng::MeshInstance3D* merged = MeshMerge::merge(parts, eng::ShadowCasting::OFF))
        if (Settings* st = Settings::get()) st->far_cull(merged);
}

// Lays three webs about a third of a turn apart, 2.6 to 3.6 out. A web that could not be placed is
// skipped, the others are tied to this nest. It runs at setup and again on each regrowth.
void SpiderNest::_spread_webs() {
    eng::Rng& r = fx_rng();
    const Vec3 c = get_global_position();
    for (int i = 0; i < 3; ++i) {
        const float a = 2.0f * PI * static_cast<float>(i) / 3.0f + r.randf_range(-0.4f, 0.4f);
        const float d = r.randf_range(2.6f, 3.6f);
        if (SpiderWeb* w = SpiderWeb::place(c + Vec3(std::cos(a), 0.0f, std::sin(a)) * d, WEB_R, -1.0)) w->tie(this);
    }
}

int SpiderNest::live_guards() {
    // Counting also cleans the list: guards that are dead or already freed are erased from it for
    // good.
    std::erase_if(guards, [](const eng::Handle<Enemy>& h) {
        Enemy* e = h.get();
        return !e || !e->is_alive();
    });
    return static_cast<int>(guards.size());
}

void SpiderNest::_process(double delta) {
    _time += delta;
    guard_cd = std::max(guard_cd - delta, 0.0);
    if (_shake > 0.0) {
        // A blow sets the shake to 1, so it dies away in a quarter of a second. It is lowered
        // before the offsets are worked out, so the last step uses zero and puts the model back
        // exactly in the middle.
        _shake = std::max(_shake - 4.0 * delta, 0.0);
        if (_model) {
            const double t = _time;
            Vec3 p = _model->get_position();
            p.x = static_cast<float>(std::sin(47.0 * t) * _shake * 0.06);
            p.z = static_cast<float>(std::cos(41.0 * t) * _shake * 0.06);
            _model->set_position(p);
        }
    }
    // The increment comes first so that frames are counted whatever the second test says. The
    // flood is looked at on every 60th frame, about once a second at 60 frames a second.
    if (++_frames % 60 != 0 || drowned) return;
    IslandLink* isl = run_island();
    // The nest goes under a little early: with the ground at 2.05 and the water at 2.0, 2.05 is
    // below 2.1 and it drowns.
    if (isl && isl->height_at(get_global_position()) < Flood::cur + 0.1) _drown();
}

// Final, since tear_down and regrow both refuse a drowned nest. It drops no silk, and the node
// remains, hidden after sinking 2 units in 3 seconds.
void SpiderNest::_drown() {
    drowned = true;
    alive = false;
    _set_layers(false);
    // A collapse or regrowth still running is stopped, and its callback with it.
    if (_anim) _anim->kill();
    eng::Handle<eng::Node3D> m(_model);
    _anim = create_tween();
    _anim->tween_method<double>(
        [m](const double& y) {
            if (auto* n = m.get()) n->set_position(Vec3(0, static_cast<float>(y), 0));
        },
        0.0, -2.0, 3.0);
    _anim->tween_callback([m] {
        if (auto* n = m.get()) n->set_visible(false);
    });
}

// ---- blows ----

void SpiderNest::hit(double damage, const Vec3& point) {
    // A NaN must not get through: it would turn hp into NaN, the test hp > 0 in apply_hit would
    // fail, and the nest would break at once.
    if (!is_alive() || !std::isfinite(damage)) return;
    _hit_fx(point);
    NetLink* net = NetLink::get();
    if (net && net->is_client()) {
        // The host decides the break; this copy never breaks by its own count.
        hp = std::max(hp - damage, 0.01);
        net->to_host(proto::msg::NEST_HIT, {{"id", net_id}, {"damage", damage}});
        return;
    }
    // The striker is this machine's id in a networked run and -1 in a solo one; tear_down makes it
    // the owner of the silk.
    apply_hit(damage, net && net->active ? net->my_id : -1);
}

void SpiderNest::apply_hit(double damage, int by) {
    // Tested here too, as this can be called without going through hit.
    if (!is_alive()) return;
    hp -= damage;
    if (hp > 0.0) return;
    tear_down(by);
    NetLink* net = NetLink::get();
    // Only the host announces the break, and only after its own nest is down.
    if (net && net->active && net->is_host) net->to_all(proto::msg::NEST_BROKEN, {{"id", net_id}, {"by", by}});
}

void SpiderNest::tear_down(int by) {
    // A second call for the same break stops here, so silk is thrown once and broken_day is not
    // moved.
    if (!alive || drowned) return;
    alive = false;
    // _on_phase counts the days to regrowth from this value.
    if (GameState* gs = GameState::get()) broken_day = gs->day;
    _set_layers(false);
    const Vec3 c = get_global_position();
    if (Sfx* sfx = Sfx::get()) sfx->play_at("spider_hiss", c, 0.0f);
    _hit_fx(c + Vec3(0.0f, 0.8f, 0.0f));
    if (eng::Node3D* world = run_world()) {
        eng::Rng& r = fx_rng();
        for (int i = 0; i < NEST_SILK; ++i) {
            auto* silk = world->add<Log3D>("silk");
            silk->owner_peer = by;
            silk->set_global_position(c + Vec3(0.0f, 1.0f, 0.0f));
            silk->velocity = Vec3(r.randf_range(-2.0f, 2.0f), r.randf_range(3.5f, 5.5f), r.randf_range(-2.0f, 2.0f));
        }
    }
    // The squash takes over from a regrowth that may still be running.
    if (_anim) _anim->kill();
    eng::Handle<eng::Node3D> m(_model);
    _anim = create_tween();
    _anim
        ->tween_method<double>(
            [m](const double& k) {
                if (auto* n = m.get()) n->set_scale(glm::mix(Vec3(1.0f), Vec3(1.2f, 0.15f, 1.2f), static_cast<float>(k)));
            },
            0.0, 1.0, 0.5)
        .set_trans(eng::Trans::BACK)
        .set_ease(eng::Ease::IN);
}

// Brings back full health, the collision layers and fresh webs at once, while the model takes 2
// seconds to rise.
void SpiderNest::regrow() {
    if (alive || drowned) return;
    alive = true;
    hp = HP;
    _set_layers(true);
    if (_anim) _anim->kill();
    eng::Handle<eng::Node3D> m(_model);
    // Growth starts from the scale the model has now, so a collapse cut short does not jump.
    const Vec3 from = _model ? _model->get_scale() : Vec3(1.0f);
    _anim = create_tween();
    _anim
        ->tween_method<double>(
            [m, from](const double& k) {
                if (auto* n = m.get()) n->set_scale(glm::mix(from, Vec3(1.0f), static_cast<float>(k)));
            },
            0.0, 1.0, 2.0)
        .set_trans(eng::Trans::SINE);
    _spread_webs();
}

void SpiderNest::_on_phase(int phase) {
    const GameState* gs = GameState::get();
    if (phase != GameState::DAWN || !gs || alive || drowned) return;
    // If REGROW_DAYS were 3, a nest broken on day 4 would return at the first dawn with the day at
    // 7 or later. Being a comparison and not an equality, it still works when a dawn was missed.
    if (broken_day + REGROW_DAYS <= gs->day) regrow();
}

// Shared by a blow and by the break itself, so a breaking blow plays it twice, at the point struck
// and above the centre. The shake is set, not added, so quick blows do not build it up.
void SpiderNest::_hit_fx(const Vec3& point) {
    _shake = 1.0;
    if (Sfx* sfx = Sfx::get()) sfx->play_at("leaves", point, -4.0f);
    Burst::spawn(point, {.amount = Burst::chip_count(8.0),
                         .lifetime = 0.8f,
                         .spread = 80.0f,
                         .speed_min = 1.0f,
                         .speed_max = 2.5f,
                         .color = Color(0.95f, 0.95f, 0.9f),
                         .free_after = 1.2});
}

}  // namespace game
