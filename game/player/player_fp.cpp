/*
 * Runs the first-person player: input, movement, aiming, camera and going down or getting up. The
 * physics tick turns input into velocity, moves the body, then corrects its position for deep
 * water, falling out and being held, and ends with the attack step. The frame update refreshes the
 * aim, heals, and eases the camera back from impulses that other methods leave in shared fields
 * such as the shake, dash tilt and landing dip. GameState signals drive going down and standing
 * up, and the down flag they set cuts most of the other methods short.
 */
#include "game/player/player_fp.h"

#include <algorithm>
#include <cmath>

#include "engine/core/clock.h"
#include "engine/core/rng.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/physics/ray_cast3d.h"
#include "engine/physics/shape3d.h"
#include "engine/render/camera3d.h"
#include "engine/render/omni_light3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/build/camp.h"
#include "game/build/structure.h"
#include "game/creatures/enemy.h"
#include "game/core/game_state.h"
#include "game/core/live_list.h"
#include "game/creatures/spider_web.h"
#include "game/core/services.h"
#include "game/core/settings.h"
#include "game/core/touch_mode.h"
#include "game/gather/forage.h"
#include "game/gather/rock3d.h"
#include "game/gather/tree3d.h"
#include "game/sound/sfx.h"
#include "game/visual/float_text_3d.h"
#include "game/world/flood.h"
#include "game/core/collision_layers.h"

namespace game {

using eng::Vec2;
using eng::Vec3;

namespace {

// A missing Settings object or a value that is no bool counts as on.
bool setting_on(const char* key) {
    const Settings* s = Settings::get();
    return !s || s->get_v(key).as_bool(true);
}

float setting_fov() {
    const Settings* s = Settings::get();
    return s ? static_cast<float>(s->get_v("fov").as_float(80.0)) : 80.0f;
}

}  // namespace

IslandLink* PlayerFP::_island() { return run_island(); }

void PlayerFP::_sfx(const char* name, float volume_db, float pitch_rand) {
    if (Sfx* s = Sfx::get()) s->play(name, volume_db, pitch_rand);
}

// The live list is what local() searches, so the destructor must take the player out again.
PlayerFP::PlayerFP() : eng::CharacterBody3D("PlayerFP") { live_list<PlayerFP>().add(this); }

PlayerFP::~PlayerFP() { live_list<PlayerFP>().remove(this); }

PlayerFP* PlayerFP::local() { return live_list<PlayerFP>().find(run_player()); }

void PlayerFP::_enter_tree() {
    CharacterBody3D::_enter_tree();
    if (_head) return;  // built once; re-entering keeps it
    // The capsule is raised by half its height, which puts the node's origin at the feet. Ground
    // heights and spawn points can then be used as positions directly.
    add_shape(eng::Shape3D::capsule(CAPSULE_RADIUS, CAPSULE_HEIGHT),
              eng::Transform3D(eng::Basis(), Vec3(0.0f, CAPSULE_HEIGHT * 0.5f, 0.0f)));
    set_collision_layer(collision_layer::SOLID);
    set_collision_mask(collision_layer::SOLID);
    // 0.8727 rad is 50 degrees, the steepest slope that still counts as floor.
    floor_max_angle = 0.8727f;
    floor_snap_length = 0.4f;

    _head = add<eng::Node3D>("Head");
    _head->set_position(Vec3(0.0f, EYE, 0.0f));
    _camera = _head->add<eng::Camera3D>("Camera");
    _camera->near = 0.03f;
    _camera->far = 1500.0f;
    _camera->fov = setting_fov();
    _camera->make_current();

    _ray = _camera->add<eng::RayCast3D>("Aim");
    _ray->target_position = Vec3(0.0f, 0.0f, -REACH);
    _ray->collision_mask = collision_layer::SOLID_STRUCK;
    _ray->exclude_parent = true;
    _ray->enabled = false;  // cast by hand, each frame and at impact

    _build_view();

    _lantern = _head->add<eng::OmniLight3D>("Lantern");
    _lantern->set_position(Vec3(0.25f, 0.1f, -0.2f));
    _lantern->light_color = eng::Color(1.0f, 0.72f, 0.42f);
    _lantern->omni_range = 13.0f;
    _lantern->omni_attenuation = 1.3f;
    _lantern->light_energy = 0.0f;
    _lantern->shadow_enabled = false;
    _lantern->hide();
}

void PlayerFP::_ready() {
    if (GameState* gs = GameState::get()) {
        gs->died.connect(this, [this] { _go_down(); });
        gs->player_down.connect(this, [this] { _go_down(); });
        gs->player_revived.connect(this, [this] { _stand_up(); });
        gs->upgraded.connect(this, [this](std::string) { _apply_tiers(); });
        // The press that placed a building ends the mode; it must not also swing.
        gs->building_changed.connect(this, [this](bool on) {
            if (!on && eng::Input::get().is_action_pressed("attack")) _held_click = true;
        });
    }
    // Applies a new field of view at once; mouse sensitivity, screen shake and head bob are read
    // from Settings at each use and need no handler.
    if (Settings* s = Settings::get()) s->changed.connect(this, [this] { _on_settings_changed(); });
    add_to_group("players");
    if (!TouchMode::enabled) eng::Input::get().set_mouse_mode(eng::MouseMode::CAPTURED);
}

void PlayerFP::_exit_tree() {
    if (_down_tween) _down_tween->kill();
    if (_charge_tween) _charge_tween->kill();
    if (_swing_tween) _swing_tween->kill();
    if (GameState* gs = GameState::get())
        if (gs->player_node() == this) gs->clear_player();
    CharacterBody3D::_exit_tree();
}

void PlayerFP::_on_settings_changed() {
    if (_camera) _camera->fov = setting_fov();
}

// ---- operations ----

void PlayerFP::look(const Vec2& relative) {
    // Yaw turns the whole body, so movement follows the view, while pitch turns only the head and
    // is clamped. At sensitivity 0.25 the factor is 0.0025 rad per unit of motion: 100 units turn
    // 0.25 rad, about 14 degrees.
    if (_dead || !_head) return;
    const Settings* s = Settings::get();
    const float sens = static_cast<float>((s ? s->get_v("mouse_sens").as_float(0.25) : 0.25) * 0.01);
    rotate_y(-relative.x * sens);
    Vec3 r = _head->get_rotation();
    r.x = eng::clampf(r.x - relative.y * sens, -PITCH_LIMIT, PITCH_LIMIT);
    _head->set_rotation(r);
    _look_vel += relative * 0.0004f;
}

void PlayerFP::shake(double amount) {
    // The stronger shake wins instead of adding up, so many small hits cannot build a huge one.
    if (setting_on("screen_shake")) _shake = std::max(_shake, static_cast<float>(amount));
}

void PlayerFP::on_hurt(const Vec3& from, double) {
    const Vec3 away(get_global_position().x - from.x, 0.0f, get_global_position().z - from.z);
    // A source straight above or below leaves no horizontal direction, and normalizing it would
    // divide by zero. The knock upward still happens.
    if (glm::length(away) > 1e-4f) velocity += glm::normalize(away) * 5.5f;
    velocity.y += 2.5f;
    shake(0.6f);
    _sfx("hurt", 0.0f, 0.1f);
}

bool PlayerFP::try_dash(const Vec3& dir) {
    GameState* gs = GameState::get();
    const double stamina = gs ? gs->stamina : 0.0;
    // Without a GameState stamina reads as 0 and the dash is refused here. The unchecked use of gs
    // below depends on that, and so on DASH_COST staying above 0.
    if (_dash_t > 0.0 || stamina < DASH_COST || _dead) {
        if (stamina < DASH_COST) _sfx("error", -12.0f, 0.0f);
        return false;
    }
    // With no movement input the dash goes straight ahead.
    Vec3 d = glm::length(dir) < 0.1f ? -get_global_basis().z() : dir;
    _dash_dir = eng::safe_normalize(Vec3(d.x, 0.0f, d.z), -get_global_basis().z());
    _dash_t = DASH_TIME;
    gs->stamina -= DASH_COST;
    _stamina_used = GameState::now();
    // Invulnerability outlasts the dash by 0.12 s.
    gs->invuln_until = GameState::now() + DASH_TIME + 0.12;
    // A dash to the right gives -0.09 rad of roll, one to the left +0.09, and a dash straight
    // ahead none. The frame update unwinds it at 0.5 rad/s, in about 0.18 s.
    _dash_tilt = -glm::dot(_dash_dir, get_global_basis().x()) * 0.09f;
    _sfx("dash", -4.0f, 0.08f);
    // A kick only: the frame update eases the field of view back to its target.
    if (_camera) _camera->fov += 7.0f;
    return true;
}

bool PlayerFP::near_camp() const {
    const GameState* gs = GameState::get();
    const Camp* c = Camp::of(gs);
    if (!c || !c->is_alive()) return false;
    // Distance is measured on the flat, so height above or below the camp does not matter. The
    // radius grows once the rug is laid.
    return eng::flat_distance(c->get_global_position(), get_global_position()) <= Camp::heal_radius();
}

// ---- input ----

void PlayerFP::_unhandled_input(eng::InputEvent& event) {
    if (_dead) return;
    eng::Input& in = eng::Input::get();
    const GameState* gs = GameState::get();
    if (auto* mm = event.as<eng::InputEventMouseMotion>()) {
        if (in.get_mouse_mode() == eng::MouseMode::CAPTURED && !TouchMode::enabled) look(mm->relative);
        return;
    }
    if (auto* mb = event.as<eng::InputEventMouseButton>()) {
        if (!mb->pressed) return;
        // The first click after the cursor was freed only captures the mouse again. It is marked
        // as held and handled, so that it does not also act in the game.
        if (in.get_mouse_mode() != eng::MouseMode::CAPTURED &&
            !(gs && gs->is_paused()) && !TouchMode::enabled) {
            in.set_mouse_mode(eng::MouseMode::CAPTURED);
            _held_click = true;
            event.set_handled();
            return;
        }
        const int tool = gs ? gs->tool : 0;
        if (mb->button == eng::MouseButton::WHEEL_DOWN) {
            switch_tool((tool + 1) % 3);
            return;
        }
        if (mb->button == eng::MouseButton::WHEEL_UP) {
            // Adding 2 modulo 3 steps back by one without going negative: tool 0 goes to 2, tool 1
            // to 0.
            switch_tool((tool + 2) % 3);
            return;
        }
    }
    static const char* const TOOL_KEYS[3] = {"tool_1", "tool_2", "tool_3"};
    for (int i = 0; i < 3; ++i)
        if (event.is_action_pressed(TOOL_KEYS[i])) {
            switch_tool(i);
            return;
        }
}

bool PlayerFP::_pressed_fresh(const char* action) const {
    const GameState* gs = GameState::get();
    // An open menu swallows the press.
    return !(gs && gs->menu_open) && eng::Input::get().is_action_just_pressed(action);
}

// ---- the sea ----

// Without a sea there is no wading or swimming, and the deep-water wall stands 3 m below level 0.
PlayerFP::Sea PlayerFP::_sea() const {
    const Flood* f = Flood::inst.get();
    if (!f) return Sea{};
    return Sea{true, static_cast<float>(Flood::cur), static_cast<float>(f->depth), static_cast<float>(f->wade_mult())};
}

// ---- physics tick ----

void PlayerFP::_stamina_update(bool running, double delta) {
    GameState* gs = GameState::get();
    if (!gs) return;
    const double now = GameState::now();
    // Running dry sets _exhausted, which blocks sprinting until stamina is back at STAMINA_UNLOCK.
    // Without that gap the sprint would flicker on and off around zero. Regeneration waits
    // STAMINA_DELAY after the last use, and a dash restarts that wait too.
    if (running) {
        gs->stamina = std::max(gs->stamina - STAMINA_SPRINT * delta, 0.0);
        _stamina_used = now;
        if (gs->stamina <= 0.0) _exhausted = true;
    } else if (now - _stamina_used > STAMINA_DELAY) {
        gs->stamina = std::min(gs->stamina + STAMINA_REGEN * delta, RunState::MAX_STAMINA);
    }
    if (gs->stamina >= STAMINA_UNLOCK) _exhausted = false;
}

void PlayerFP::_physics_process(double delta) {
    const float dt = static_cast<float>(delta);
    // A downed body takes no input but still falls and slides to a stop, so one struck in mid-air
    // reaches the ground.
    if (_dead) {
        velocity.x = eng::move_toward(velocity.x, 0.0f, 20.0f * dt);
        velocity.z = eng::move_toward(velocity.z, 0.0f, 20.0f * dt);
        velocity.y -= GRAVITY * dt;
        move_and_slide(delta);
        return;
    }
    GameState* gs = GameState::get();
    eng::Input& in = eng::Input::get();
    const bool menu = gs && gs->menu_open;

    // 1-2. movement input and the wish direction
    Vec2 mv = in.get_vector("move_left", "move_right", "move_up", "move_down");
    if (TouchMode::enabled && glm::length(stick) > 0.05f)
        mv = glm::length(stick) > 1.0f ? glm::normalize(stick) : stick;
    if (menu) mv = Vec2(0.0f);
    // Local -z is forward, so a negative mv.y moves ahead, which is also why sprinting asks for
    // mv.y < 0. The result has unit length or is zero: a half-pushed stick sets the direction, not
    // a lower speed.
    const Vec3 wish = eng::safe_normalize(get_global_basis() * Vec3(mv.x, 0.0f, mv.y), Vec3(0.0f));

    // 3-4. sprint and stamina
    const bool busy = _swinging || _charging;
    const double stamina = gs ? gs->stamina : 0.0;
    const bool sprint = in.is_action_pressed("sprint") && mv.y < 0.0f && !busy && !_exhausted && stamina > 0.0;
    // Holding sprint while standing still costs nothing.
    _stamina_update(sprint && glm::length(mv) > 0.1f, delta);
    sprinting = sprint;

    // Speed
    const Sea sea = _sea();
    float speed = sprint ? SPRINT : WALK;
    if (busy) speed *= 0.8f;
    if (sea.exists) speed *= sea.wade;

    // Webs slow a player standing in them
    const double web = is_on_floor() ? SpiderWeb::slow_at(get_global_position()) : 1.0;
    if (web < 1.0) {
        // Replaces the speed worked out above, so sprinting gives no advantage inside a web. The
        // wading factor is applied again because it was part of the replaced value.
        speed = WALK * static_cast<float>(web) * (sea.exists ? sea.wade : 1.0f);
        sprinting = false;
        if (!_web_hinted) {
            _web_hinted = true;
            const Vec3 f = eng::safe_normalize(Vec3(-get_global_basis().z().x, 0.0f, -get_global_basis().z().z), Vec3(0, 0, -1));
            FloatText3D::spawn(get_global_position() + f * 1.5f + Vec3(0.0f, 1.9f, 0.0f), "Паутина! Режь ударом (ЛКМ)",
                               eng::Color(0.9f, 0.92f, 1.0f));
        }
    }

    // 7-8. horizontal velocity
    const float accel = is_on_floor() ? 40.0f : 8.0f;
    // A dash overrides steering and keeps a constant speed for its whole time. Afterwards velocity
    // moves toward the wish speed by at most accel * dt: 40 on the floor and 8 in the air, so a
    // jump keeps most of its momentum.
    if (_dash_t > 0.0) {
        _dash_t -= delta;
        velocity.x = _dash_dir.x * DASH_SPEED;
        velocity.z = _dash_dir.z * DASH_SPEED;
    } else {
        const Vec2 h = eng::move_toward(Vec3(velocity.x, velocity.z, 0.0f), Vec3(wish.x * speed, wish.z * speed, 0.0f),
                                        accel * dt);
        velocity.x = h.x;
        velocity.z = h.y;
    }

    // Vertical
    if (sea.exists && sea.depth > SWIM_DEPTH) {
        velocity.y -= GRAVITY * 0.3f * dt;
        if (!menu && in.is_action_pressed("jump")) velocity.y = std::max(velocity.y, 2.4f);
        velocity.y = std::max(velocity.y, -3.0f);
    } else if (!is_on_floor()) {
        velocity.y -= GRAVITY * dt;
    } else if (_pressed_fresh("jump")) {
        // With sprint held, the jump press becomes a dash, and a refused dash does not turn into a
        // jump. In touch mode the press is always a jump.
        if (in.is_action_pressed("sprint") && !TouchMode::enabled)
            try_dash(wish);
        else
            velocity.y = JUMP;
    }

    // Slide
    const Vec3 before = get_global_position();
    IslandLink* island = _island();
    // A deck or a bridge above the water stands over whatever sea floor: the wall is the ground's.
    if (is_on_floor() && island) _raised = before.y > sea.level + RAISED && before.y > island->height_at(before) + RAISED;
    if (sea.depth > 0.0f) _raised = false;
    move_and_slide(delta);

    // The deep-water wall: the open sea is not walked into
    if (island) {
        const float deep = sea.level - DEEP_WALL;
        Vec3 p = get_global_position();
        const float old_h = island->height_at(before);
        // Blocks only steps that lead deeper, so a player who is already beyond the line, for
        // instance after the sea rose, can still walk out.
        if (!_raised && island->height_at(p) < deep && island->height_at(p) < old_h) {
            // Tries to keep the x part of the move, then the z part, and gives up both only if
            // each ends too deep. The player thus slides along the shore instead of sticking to
            // it. The height from the move is kept.
            Vec3 q(p.x, p.y, before.z);
            if (island->height_at(q) < deep) q = Vec3(before.x, p.y, p.z);
            if (island->height_at(q) < deep) q = Vec3(before.x, p.y, before.z);
            set_global_position(q);
        }
        // Fall-out
        if (get_global_position().y < FALL_OUT) {
            set_global_position(island->spawn_place() + Vec3(0.0f, 1.0f, 0.0f));
            velocity = Vec3(0.0f);
        }
    }

    // Held by a tentacle: hang below its hold point; every fresh attack is a struggle against it.
    // A holder that is gone or holds nothing lets go.
    if (held_by) {
        // The holder is kept as a plain node and cast to PlayerHolder each tick, so any creature
        // with that interface can hold the player. Checking for removal first keeps the player
        // from hanging on a node that is leaving the tree.
        eng::Node3D* h = held_by.get();
        auto* holder = dynamic_cast<PlayerHolder*>(h);
        if (!holder || !h->is_inside_tree() || h->is_queued_for_deletion()) {
            held_by.reset();
        } else {
            const Vec3 at = holder->hold_point();
            // Comes after the move and so overrides whatever walking or gravity did this tick.
            set_global_position(at - Vec3(0.0f, 1.25f, 0.0f));
            velocity = Vec3(0.0f);
            if (_pressed_fresh("attack")) {
                if (auto* e = dynamic_cast<Enemy*>(h)) e->hit(holder->struggle_damage(), get_global_position(), at);
                shake(0.35);
                _sfx("weapon_shell", -2.0f, 0.1f);
            }
        }
    }

    // Landing
    const bool floor = is_on_floor();
    // Only the change from air to floor counts. The dip of 0.08 m fades at 0.4 m/s, in 0.2 s.
    if (floor && !_was_floor) {
        _land_dip = 0.08f;
        _sfx("step", -2.0f, 0.2f);
    }
    _was_floor = floor;

    // 15.
    _attack_step(delta);
}

// ---- frame update ----

void PlayerFP::_update_aim() {
    // All targets are cleared first, so at most one is set afterwards and a miss leaves none. The
    // kind of target comes from the metadata on the collider; one that is dead, felled or drowned
    // gives no target, and the ray does not look behind it.
    aim_enemy.reset();
    aim_structure.reset();
    aim_tree.reset();
    aim_rock.reset();
    aim_forage.reset();
    aim_dig.clear();
    if (!_ray || !_ray->force_raycast_update()) return;
    eng::CollisionObject3D* c = _ray->get_collider();
    const GameState* gs = GameState::get();
    IslandLink* island = _island();
    if (auto* e = c->get_meta_as<Enemy>("enemy")) {
        if (e->is_targetable()) aim_enemy = e;
    } else if (auto* st = c->get_meta_as<Structure>("structure")) {
        if (st->is_alive()) aim_structure = st;
    } else if (auto* tree = c->get_meta_as<Tree3D>("tree")) {
        if (tree->is_choppable()) aim_tree = tree;
    } else if (auto* rock = c->get_meta_as<Rock3D>("rock")) {
        if (rock->is_solid()) aim_rock = rock;
    } else if (auto* spot = c->get_meta_as<Forage>("harvest")) {
        if (!spot->drowned) aim_forage = spot;
    } else if (c->has_meta("terrain")) {
        const int tool = gs ? gs->tool : 0;
        if ((tool == 1 || tool == 2) && island) {
            const Vec3 p = _ray->get_collision_point();
            aim_dig = island->dig_material(p);
            // floor() rather than a bare cast, which rounds toward zero and would merge the cells
            // on both sides of 0. Progress belongs to one cell and one material, so aiming at
            // another starts the digging over.
            const eng::IVec2 key(static_cast<int>(std::floor(p.x / DIG_CELL)), static_cast<int>(std::floor(p.z / DIG_CELL)));
            if (key != _dig_key || aim_dig != _dig_mat) dig_progress = 0.0;
        }
    }
}

void PlayerFP::_footstep() {
    IslandLink* island = _island();
    const std::string surface = island ? island->step_surface(get_global_position()) : "grass";
    float db = -9.0f;
    if (surface == "sand") db = -7.0f;
    else if (surface == "stone") db = -8.0f;
    else if (surface == "water") db = -6.0f;
    if (sprinting) db += 2.0f;
    _sfx(("step_" + surface).c_str(), db, 0.15f);
}

void PlayerFP::_process(double delta) {
    const float dt = static_cast<float>(delta);
    GameState* gs = GameState::get();
    // 1.
    _update_trail(delta);
    _combo_expire();
    // 2.
    _update_aim();
    // Lantern
    const double t = static_cast<double>(eng::Clock::ticks_msec());
    // The product of two sines with unrelated periods gives an uneven flicker between 0.84 and 1.0
    // of _lantern_k.
    const float flicker = _lantern_k * static_cast<float>(0.92 + 0.08 * std::sin(t * 0.011) * std::sin(t * 0.0037));
    if (_lantern) {
        _lantern->light_energy = flicker * 1.6f;
        _lantern->set_visible(flicker > 0.01f);
    }
    // Regeneration
    if (!_dead && gs) {
        const double since = GameState::now() - gs->last_hurt;
        // Out of the dark, healing starts 4 s after the last hurt at 4 per second. Otherwise the
        // camp heals after 3 s at 3 per second, or 6 with the rug. By day near the camp, the
        // camp's rate covers the fourth second.
        if (!gs->is_dark() && since > 4.0)
            gs->heal(4.0 * delta);
        else if (near_camp() && since > 3.0)
            gs->heal(3.0 * Camp::heal_mult() * delta);
    }
    // 5.
    if (_dead) return;
    // Head bob and footsteps
    const float s = glm::length(Vec2(velocity.x, velocity.z));
    const bool moving = s > 0.5f && is_on_floor();
    // The factor is capped at 1 so that a long frame cannot overshoot the target.
    _bob_amp = eng::lerp(_bob_amp, moving ? 1.0f : 0.0f, std::min(dt * 8.0f, 1.0f));
    _bob += dt * s * 1.9f;
    // The phase grows by 1.9 per metre, so a step sounds about every 1.65 m at any speed.
    const int step = static_cast<int>(std::floor(_bob / eng::PI));
    if (moving && step != _last_step) {
        _last_step = step;
        _footstep();
    }
    // Camera position
    const float k = setting_on("head_bob") ? _bob_amp : 0.0f;
    _land_dip = eng::move_toward(_land_dip, 0.0f, 0.4f * dt);
    Vec3 cam(std::sin(_bob / 2.0f) * 0.035f * k, -std::fabs(std::cos(_bob / 2.0f)) * 0.05f * k - _land_dip, 0.0f);
    // Dash roll
    _dash_tilt = eng::move_toward(_dash_tilt, 0.0f, 0.5f * dt);
    // 9.
    _update_offhand(delta);
    // Shake
    if (_shake > 0.0f) {
        eng::Rng& r = eng::Rng::global();
        cam += Vec3(r.randf_range(-1.0f, 1.0f), r.randf_range(-1.0f, 1.0f), 0.0f) * _shake * 0.06f;
        _shake = eng::move_toward(_shake, 0.0f, 2.5f * dt);
    }
    if (_camera) {
        _camera->set_position(cam);
        _camera->set_rotation(Vec3(0.0f, 0.0f, _dash_tilt));
    }
    // 11.
    _look_vel = eng::lerp(_look_vel, Vec2(0.0f), std::min(dt * 10.0f, 1.0f));
    // Field of view
    if (_camera) {
        float target = setting_fov();
        // A full charge narrows the view by 4 degrees, a half charge by 2.
        if (_charging) target -= 4.0f * static_cast<float>(_charge_time / CHARGE_TIME);
        _camera->fov = eng::lerp(_camera->fov, target, std::min(dt * 10.0f, 1.0f));
    }
    // 13.
    _place_hand(delta);
}

// ---- down and up ----

void PlayerFP::_go_down() {
    // Two signals lead here, died and player_down, and the second must not restart the fall.
    if (_dead) return;
    _dead = true;
    if (_offhand) _offhand->hide();
    _cancel_charge();
    if (_down_tween) _down_tween->kill();
    _down_tween = create_tween();
    _down_tween->set_parallel(true);
    _down_tween->tween_property(_head, &eng::Node3D::get_position, &eng::Node3D::set_position, Vec3(0.0f, 0.35f, 0.0f), 0.9)
        .set_trans(eng::Trans::BOUNCE)
        .set_ease(eng::Ease::OUT);
    // The tween's callback holds a handle, not a raw pointer, so it does nothing once the head is
    // gone. The pitch is captured so that only the roll changes during the fall.
    eng::Handle<eng::Node3D> head(_head);
    const float pitch = _head->get_rotation().x;
    _down_tween
        ->tween_method<float>(
            [head, pitch](const float& roll) {
                if (eng::Node3D* h = head.get()) h->set_rotation(Vec3(pitch, 0.0f, roll));
            },
            _head->get_rotation().z, eng::deg_to_rad(75.0f), 0.9)
        .set_trans(eng::Trans::QUAD);
    if (_hand) {
        const Vec3 hp = _hand->get_position();
        _down_tween->tween_property(_hand, &eng::Node3D::get_position, &eng::Node3D::set_position,
                                    Vec3(hp.x, -1.2f, hp.z), 0.5);
    }
}

void PlayerFP::_stand_up() {
    // A fall still playing would go on pulling the head down after the reset.
    if (_down_tween) _down_tween->kill();
    _dead = false;
    _swinging = false;
    if (_head) {
        _head->set_position(Vec3(0.0f, EYE, 0.0f));
        _head->set_rotation(Vec3(_head->get_rotation().x, 0.0f, 0.0f));
    }
    if (_hand) _hand->set_position(HAND_REST);
    GameState* gs = GameState::get();
    IslandLink* island = _island();
    // Unless the revival happens on the spot, the player is moved next to the spawn place. The
    // ground height is read after the random offset, since it belongs to the final x and z, and
    // 0.3 m is added to start just above it.
    if (gs && !gs->revive_in_place && island) {
        eng::Rng& r = eng::Rng::global();
        Vec3 p = island->spawn_place() + Vec3(r.randf_range(-1.5f, 1.5f), 0.0f, 2.6f);
        p.y = island->height_at(p) + 0.3f;
        set_global_position(p);
        velocity = Vec3(0.0f);
    }
    _sfx("grow", -4.0f, 0.08f);
}

}  // namespace game
