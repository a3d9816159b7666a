/*
 * Assembles the camp's model, collision, light and sound around a fire at the local origin, and
 * keeps the camp's health in step with the game state. _build() creates the nodes that _process()
 * animates, upgrade_walls() adds to and destroy() puts out. The methods here that change health
 * end by sending camp_hp_changed, so listeners need not poll. The rug flag lives in GameState and
 * feeds the maximum health, the healing reach and the healing factor. destroy() is final: it marks
 * the camp dead and reports the lost game.
 */
#include "game/build/camp.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_player_3d.h"
#include "engine/core/clock.h"
#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/omni_light3d.h"
#include "engine/render/primitive_mesh.h"
#include "game/core/game_state.h"
#include "game/core/live_list.h"
#include "game/sound/sfx.h"
#include "game/visual/proc_tex.h"
#include "game/world/flood.h"
#include "game/core/collision_layers.h"

namespace game {

using eng::Basis;
using eng::Color;
using eng::PrimitiveMesh;
using eng::Transform3D;
using eng::Vec3;

namespace {
Transform3D at(const Vec3& p, const Basis& b = Basis()) { return Transform3D(b, p); }
eng::MeshRef box(const Vec3& s) { return PrimitiveMesh::mesh(PrimitiveMesh::box(s)); }
eng::MeshRef cyl(float top, float bottom, float h, int sides = 8) {
    return PrimitiveMesh::mesh(PrimitiveMesh::cylinder(top, bottom, h, sides));
}
std::shared_ptr<eng::StandardMaterial> plain(const Color& c, float rough = 0.95f) {
    auto m = eng::StandardMaterial::create(c);
    m->roughness = rough;
    return m;
}
}  // namespace

// Pairs with the add in the constructor: the list holds raw pointers, and one left behind would
// dangle after the camp is gone.
Camp::~Camp() { live_list<Camp>().remove(this); }

// Turns the game state's plain camp node into a Camp by looking it up in the list of living camps.
Camp* Camp::of(const GameState* gs) { return gs ? live_list<Camp>().find(gs->camp_node()) : nullptr; }

Camp::Camp() : Structure("Camp") {
    live_list<Camp>().add(this);
    display_name = "Лагерь";
    max_hp = hp = BASE_HP;
    // BuildMode adds this radius to a new building's clearance, measured from the camp's origin,
    // which is the fire. A building with a clearance of 1.0 is therefore refused nearer than 2.3.
    radius = 1.3;
    light_radius = 9.0;
}

void Camp::_build() {
    auto stone = _flash_mat(ProcTex::mat(Color(0.5f, 0.49f, 0.47f), "stone", 0.95f));
    auto log = _flash_mat(ProcTex::mat(Color(0.42f, 0.28f, 0.16f), "bark", 0.9f));
    // Only the kinds the island already uses, so the camp adds no texture builds to a run's start.
    auto canvas_big = _flash_mat(plain(Color(0.78f, 0.7f, 0.52f)));
    auto canvas_small = _flash_mat(plain(Color(0.55f, 0.62f, 0.5f)));
    auto wood = ProcTex::mat(Color(0.5f, 0.34f, 0.2f), "wood", 0.85f);
    auto dark = plain(Color(0.2f, 0.18f, 0.17f), 0.6f);
    auto ash = eng::StandardMaterial::create(Color(0.16f, 0.14f, 0.13f));
    auto ember = eng::StandardMaterial::create(Color(1.0f, 0.4f, 0.1f));
    ember->emission_enabled = true;
    ember->emission = Color(1.0f, 0.35f, 0.08f);
    ember->emission_energy = 2.0f;
    auto* m = add<eng::Node3D>("Model");

    // The fire pit: stones, ash, leaning logs and embers.
    auto stone_mesh = PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.16f, 0.22f, 6, 4));
    // Twelve stones, one every 30 degrees on a circle of radius 0.8, share a single mesh; the turn
    // by a keeps them from all facing the same way.
    for (int i = 0; i < 12; ++i) {
        const float a = eng::TAU * static_cast<float>(i) / 12.0f;
        _part(m, stone_mesh, stone, at(Vec3(std::cos(a) * 0.8f, 0.06f, std::sin(a) * 0.8f), Basis::from_euler(Vec3(0, a, 0))));
    }
    _part(m, cyl(0.7f, 0.7f, 0.03f, 12), ash, at(Vec3(0.0f, 0.015f, 0.0f)));
    auto log_mesh = cyl(0.05f, 0.06f, 0.8f, 6);
    for (int i = 0; i < 6; ++i) {
        const float a = eng::TAU * static_cast<float>(i) / 6.0f;
        const Vec3 dir(std::cos(a), 0.0f, std::sin(a));
        // The right-hand turn applies first: it tips the upright log by 0.9 rad, then the yaw of
        // -a points that lean at the centre. A log 0.8 long, centred 0.25 out and 0.25 up, ends
        // with its foot on the ground about 0.56 out and its top about 0.5 high near the middle,
        // so the six form a cone.
        _part(m, log_mesh, log, at(dir * 0.25f + Vec3(0.0f, 0.25f, 0.0f), Basis::from_euler(Vec3(0.0f, -a, 0.0f)) * Basis::from_euler(Vec3(0.0f, 0.0f, 0.9f))));
    }
    auto ember_mesh = PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.06f, 0.08f, 5, 3));
    for (int i = 0; i < 5; ++i) {
        // Steps of 1.3 rad do not divide the circle evenly: five embers end at 5.2 rad, leaving a
        // slightly smaller last gap.
        const float a = 1.3f * static_cast<float>(i);
        _part(m, ember_mesh, ember, at(Vec3(std::cos(a) * 0.3f, 0.04f, std::sin(a) * 0.3f)), false);
    }
    std::unique_ptr<eng::Node3D> fire = make_fire(1.6f);
    fire->set_position(Vec3(0.0f, 0.25f, 0.0f));
    _fire = static_cast<eng::Node3D*>(add_child(std::move(fire)));
    _light = add<eng::OmniLight3D>("Light");
    _light->light_color = Color(1.0f, 0.62f, 0.3f);
    _light->omni_range = 14.0f;
    _light->omni_attenuation = 1.2f;
    _light->shadow_enabled = false;
    _light->set_position(Vec3(0.0f, 1.0f, 0.0f));
    // Cooking frame and pot.
    for (float x : {-0.6f, 0.6f}) _part(m, cyl(0.025f, 0.03f, 1.1f, 5), log, at(Vec3(x, 0.55f, 0.0f)));
    _part(m, cyl(0.02f, 0.02f, 1.3f, 5), log, at(Vec3(0.0f, 1.08f, 0.0f), Basis::from_euler(Vec3(0.0f, 0.0f, eng::PI / 2.0f))));
    _part(m, PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.16f, 0.26f, 8, 5)), dark, at(Vec3(0.0f, 0.72f, 0.0f)));

    // Tents: a large one behind the fire and a small one to the left, each a prism with a box collision.
    auto tent = [&](const Vec3& pos, const Vec3& size, float yaw, const eng::StandardMaterialRef& mat) {
        // The prism is centred on its own origin, so it is raised by half its height to stand on
        // the ground: a tent 1.75 high sits at 0.875.
        _part(m, PrimitiveMesh::mesh(PrimitiveMesh::prism(size)), mat, at(pos + Vec3(0.0f, size.y / 2.0f, 0.0f), Basis::from_euler(Vec3(0, yaw, 0))));
        auto* b = add<eng::StaticBody3D>("TentBody");
        // The collision box takes the mesh's place and yaw, so the two must be changed together.
        // It is 0.9 of the width and depth, leaving the canvas edges just outside it.
        b->add_shape(eng::Shape3D::box(Vec3(size.x * 0.9f, size.y, size.z * 0.9f)), at(pos + Vec3(0.0f, size.y / 2.0f, 0.0f), Basis::from_euler(Vec3(0, yaw, 0))));
        b->set_collision_layer(collision_layer::SOLID);
        b->set_collision_mask(0);
        // The tag leads from the body that was hit back to this camp. The pointer stays good
        // because the body is the camp's child and is destroyed with it.
        b->set_meta("structure", this);
    };
    tent(Vec3(0.0f, 0.0f, -3.6f), Vec3(2.6f, 1.75f, 2.8f), 0.0f, canvas_big);
    tent(Vec3(-3.2f, 0.0f, -1.2f), Vec3(1.8f, 1.25f, 2.2f), 1.1f, canvas_small);
    _part(m, box(Vec3(1.0f, 0.05f, 1.8f)), plain(Color(0.55f, 0.2f, 0.18f)), at(Vec3(0.4f, 0.03f, -3.7f)));
    _part(m, box(Vec3(0.5f, 0.12f, 0.3f)), plain(Color(0.85f, 0.82f, 0.75f)), at(Vec3(0.4f, 0.08f, -4.4f)));
    // Flag pole and flag.
    _part(m, cyl(0.03f, 0.04f, 3.3f, 6), wood, at(Vec3(1.75f, 1.65f, -2.4f)));
    _flag = add<eng::Node3D>("Flag");
    _flag->set_position(Vec3(1.75f, 3.05f, -2.4f));
    auto red = eng::StandardMaterial::create(Color(0.8f, 0.15f, 0.12f));
    red->cull = eng::CullMode::DISABLED;
    _part(_flag, box(Vec3(0.7f, 0.42f, 0.02f)), red, at(Vec3(0.37f, 0.0f, 0.0f)));
    // Seats, crates, barrel, woodpile, lantern post.
    for (float a : {0.9f, 2.3f})
        _part(m, cyl(0.16f, 0.17f, 1.1f, 7), log, at(Vec3(std::cos(a) * 1.8f, 0.16f, std::sin(a) * 1.8f), Basis::from_euler(Vec3(0.0f, -a + eng::PI / 2.0f, eng::PI / 2.0f))));
    _part(m, box(Vec3(0.6f, 0.55f, 0.6f)), wood, at(Vec3(2.5f, 0.28f, -1.7f)));
    _part(m, box(Vec3(0.5f, 0.45f, 0.5f)), wood, at(Vec3(3.05f, 0.23f, -2.3f)));
    _part(m, box(Vec3(0.42f, 0.4f, 0.42f)), wood, at(Vec3(2.55f, 0.75f, -1.7f), Basis::from_euler(Vec3(0, 0.4f, 0))));
    _part(m, cyl(0.25f, 0.25f, 0.8f, 10), wood, at(Vec3(3.1f, 0.4f, -1.5f)));
    // One box stands for the three crates and the barrel. It spans x from 2.05 to 3.45, z from
    // -2.85 to -1.25 and reaches 1.1 high, so it has to grow if one of them is moved outward.
    auto* crates = add<eng::StaticBody3D>("CrateBody");
    crates->add_shape(eng::Shape3D::box(Vec3(1.4f, 1.1f, 1.6f)), at(Vec3(2.75f, 0.55f, -2.05f)));
    crates->set_collision_layer(collision_layer::SOLID);
    crates->set_collision_mask(0);
    crates->set_meta("structure", this);
    // Logs per row, from the bottom up. Subtracting (n - 1) / 2 centres each row: four logs lie at
    // -0.315, -0.105, 0.105 and 0.315, three at -0.21, 0 and 0.21, so each row rests over the gaps
    // of the one below. Rows rise by 0.18, less than the 0.2 log thickness, so they nest.
    const int rows[3] = {4, 3, 2};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < rows[r]; ++i)
            _part(m, cyl(0.1f, 0.1f, 1.0f, 6), log,
                  at(Vec3(-2.0f, 0.1f + 0.18f * static_cast<float>(r), 1.8f + 0.21f * (static_cast<float>(i) - (rows[r] - 1) / 2.0f)),
                     Basis::from_euler(Vec3(0.0f, 0.0f, eng::PI / 2.0f))));
    _part(m, cyl(0.04f, 0.05f, 1.6f, 6), wood, at(Vec3(-1.55f, 0.8f, -2.0f)));
    auto glow = eng::StandardMaterial::create(Color(1.0f, 0.8f, 0.45f));
    glow->emission_enabled = true;
    glow->emission = Color(1.0f, 0.7f, 0.35f);
    glow->emission_energy = 1.5f;
    _part(m, box(Vec3(0.16f, 0.2f, 0.16f)), glow, at(Vec3(-1.55f, 1.5f, -1.88f)), false);

    // Stays empty until upgrade_walls() adds its first ring.
    _walls = add<eng::Node3D>("Walls");
    _add_body(eng::Shape3D::cylinder(0.85f, 0.6f), Vec3(0.0f, 0.3f, 0.0f));

    _fire_snd = add<eng::AudioPlayer3D>("FireSnd");
    _fire_snd->set_bus("SFX");
    _fire_snd->set_unit_size(3.0f);
    _fire_snd->set_max_distance(22.0f);
    _fire_snd->set_volume_db(-4.0f);
    if (const Sfx* sfx = Sfx::get()) {
        _fire_snd->set_stream(sfx->get_stream("fire_loop"));
        // Plays only if the stream was really found; without it the camp just stays silent.
        if (_fire_snd->get_stream()) _fire_snd->play();
    }
}

void Camp::_process(double delta) {
    Structure::_process(delta);
    const double t = static_cast<double>(eng::Clock::ticks_msec()) / 1000.0;
    // Mixing sines of unrelated speeds hides the repetition. The sum stays between 0.85 - 0.15 =
    // 0.7 and 0.85 + 0.15 = 1.0.
    const double flicker = 0.85 + 0.1 * std::sin(11.0 * t) * std::sin(3.7 * t) + 0.05 * std::sin(23.0 * t);
    const GameState* gs = GameState::get();
    // Every phase other than DAY gets the full light. With no game state the dim day value is
    // used.
    const double night = gs && gs->phase != GameState::DAY ? 1.0 : 0.35;
    _light_k = night;
    if (_light && !_dead) {
        // Moves the light part of the way to its target each frame, so a change of phase fades in.
        // At 60 frames a second k is about 0.17, and the cap at 1 keeps a frame longer than 0.1 s
        // from overshooting. The target peaks at 2.4 at night and 0.84 by day. The _dead test
        // keeps the energy at the zero set by destroy().
        const double k = std::min(10.0 * delta, 1.0);
        _light->light_energy += static_cast<float>((flicker * 2.4 * night - _light->light_energy) * k);
    }
    if (_flag) {
        _flag->set_rotation(Vec3(0.0f, static_cast<float>(0.15 * std::sin(2.0 * t)), 0.0f));
        _flag->set_scale(Vec3(static_cast<float>(1.0 + 0.04 * std::sin(5.0 * t)), 1.0f, 1.0f));
    }
}

void Camp::_emit_hp() {
    if (GameState* gs = GameState::get()) gs->camp_hp_changed.emit(hp, max_hp);
}

// Raises the walls by one level: more health and one more ring of blocks, with the earlier rings
// left in place.
void Camp::upgrade_walls() {
    ++level;
    const GameState* gs = GameState::get();
    // The maximum is worked out afresh from the level and the rug flag, so the bonus from a rug
    // laid earlier has to be included here or an upgrade would drop it. Current health gains one
    // WALL_HP but never passes the new maximum.
    max_hp = BASE_HP + WALL_HP * level + (gs && gs->camp_rug ? RUG_HP : 0.0);
    hp = std::min(hp + WALL_HP, max_hp);
    if (_walls) {
        auto mat = _flash_mat(ProcTex::mat(level == 1 ? Color(0.46f, 0.46f, 0.48f) : Color(0.38f, 0.4f, 0.45f), "stone", 0.95f));
        auto block = box(Vec3(0.45f, 0.3f, 0.3f));
        // Each level's ring sits on the one below: the first is centred at 0.15, the second at
        // 0.45, matching the block height of 0.3.
        const float y = 0.15f + 0.3f * static_cast<float>(level - 1);
        for (int i = 0; i < 14; ++i) {
            // Fourteen blocks are about 0.45 rad apart, and the extra 0.2 rad per level shifts
            // each ring by almost half a block, so the joints do not line up. The yaw of a quarter
            // turn minus a lays each block's long side along the circle.
            const float a = eng::TAU * static_cast<float>(i) / 14.0f + 0.2f * static_cast<float>(level);
            _part(_walls, block, mat, at(Vec3(std::cos(a) * 1.05f, y, std::sin(a) * 1.05f), Basis::from_euler(Vec3(0.0f, -a + eng::PI / 2.0f, 0.0f))));
        }
    }
    _say("build");
    // The camp bar shows the new maximum at once.
    _emit_hp();
}

void Camp::repair(double frac) {
    // A destroyed camp cannot be repaired, and its bar stays at the zero that destroy() sent.
    if (_dead) return;
    Structure::repair(frac);
    _emit_hp();
}

void Camp::_on_damaged(double, const Vec3&) {
    // Sent before the alarm's time test, so every hit reaches the health bar even when the alarm
    // stays quiet.
    _emit_hp();
    const double now = GameState::now();
    // At most one alarm per ALARM_EVERY. The time is stored only when the alarm goes off, so
    // steady attacks cannot keep pushing it back.
    if (now - _last_alarm <= ALARM_EVERY) return;
    _last_alarm = now;
    if (Sfx* sfx = Sfx::get()) sfx->play("alarm", -4.0f);
    GameState* gs = GameState::get();
    if (!gs) return;
    // A player already at the fire is not sent back to it.
    const eng::Node3D* me = gs->player_node();
    // Uses the healing reach as "at the fire", so the hint follows the rug's larger radius. With
    // no player node the hint to return is shown.
    const bool here = me && eng::flat_distance(me->get_global_position(), get_global_position()) <= heal_radius();
    gs->banner.emit("Лагерь атакуют!", here ? "" : "Возвращайся к костру", Color(1.0f, 0.5f, 0.4f));
}

void Camp::_on_flooded() { _emit_hp(); }

// Runs its effects once: _dead is set first, so a second call returns at once and the loss is not
// reported twice. The node itself is not freed here.
void Camp::destroy() {
    if (_dead) return;
    _dead = true;
    _leave_groups();
    if (_fire) _fire->hide();
    if (_light) {
        _light->light_energy = 0.0f;
        _light->hide();
    }
    if (_fire_snd) _fire_snd->stop();
    if (Sfx* sfx = Sfx::get()) sfx->play("break", 0.0f);
    debris(get_global_position() + Vec3(0.0f, 0.6f, 0.0f), 30, Color(0.3f, 0.25f, 0.2f));
    if (GameState* gs = GameState::get()) {
        // Sends a plain 0 whatever hp still holds, so the bar empties however the camp was
        // destroyed.
        gs->camp_hp_changed.emit(0.0, max_hp);
        // Counts as drowned if the flood dealt the blow, or if the water now stands more than
        // STRUCT_DEPTH above the camp's origin, even when something else finished it. The result
        // picks the reason passed to lose().
        const bool drowned = _flood_killed || Flood::cur - get_global_position().y > Flood::STRUCT_DEPTH;
        gs->lose(drowned ? "camp_flood" : "camp");
    }
}

// Only passes the request and who made it to GameState; health and model change in rug_laid().
void Camp::lay_rug(int by) {
    if (GameState* gs = GameState::get()) gs->lay_rug(by);
}

// Raises health and maximum together, so the damage taken is kept: a camp 30 short of its maximum
// is still 30 short. Call it once for a rug, because each call adds RUG_HP again. The sum agrees
// with upgrade_walls() as long as camp_rug is set.
void Camp::rug_laid() {
    max_hp += RUG_HP;
    hp += RUG_HP;
    _emit_hp();
    _show_rug();
}

void Camp::_show_rug() {
    // The child's name marks the rug as already shown, so repeated calls add no second model.
    if (find_child("Rug")) return;
    auto* rug = add<eng::Node3D>("Rug");
    rug->set_position(Vec3(-1.9f, 0.04f, 1.2f));
    rug->set_rotation(Vec3(0.0f, 0.5f, 0.0f));
    auto fur = plain(Color(0.36f, 0.24f, 0.15f), 1.0f);
    // Stretching the disc by 1.45 along z gives the pelt its length: its edge lies at about 0.75 *
    // 1.45 = 1.09, and the head at 1.15 sits just past it.
    _part(rug, PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.7f, 0.75f, 0.03f, 14)), fur, at(Vec3(0.0f), Basis::from_scale(Vec3(1.0f, 1.0f, 1.45f))));
    auto paw = PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.12f, 0.06f, 6, 3));
    for (float x : {-0.65f, 0.65f})
        for (float z : {-0.75f, 0.75f}) _part(rug, paw, fur, at(Vec3(x, 0.01f, z)));
    _part(rug, PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.2f, 0.16f, 8, 4)), fur, at(Vec3(0.0f, 0.05f, 1.15f)));
}

// Read from the flag on each call, so the wider reach applies as soon as camp_rug is set: a base
// radius of 5 would become 8. _on_damaged() uses it too.
double Camp::heal_radius() {
    const GameState* gs = GameState::get();
    return gs && gs->camp_rug ? HEAL_RADIUS * 1.6 : HEAL_RADIUS;
}

double Camp::heal_mult() {
    const GameState* gs = GameState::get();
    return gs && gs->camp_rug ? 2.0 : 1.0;
}

}  // namespace game
