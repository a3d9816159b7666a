/*
 * Runs the sea journey as a chain of states: launch, cruise, fight, sail, arrival and finally
 * done. The authority decides when to move on, sends an event and calls the matching apply_ method
 * itself; those methods check the state first where a repeat would do harm. Launching has two
 * halves: apply_start begins a fade, and _launch builds the ship and its helpers once the screen
 * is dark, so code in between must cope with a null ship. _process advances the clocks, weather,
 * music and the current state, while the hint and input methods read the result. pos, yaw,
 * remaining and _storm_target are shared by nearly all of it.
 */
#include "game/voyage/voyage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/audio/audio_player.h"
#include "engine/core/text.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/input/key.h"
#include "engine/render/environment.h"
#include "engine/render/directional_light3d.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/color_rect.h"
#include "game/core/canvas_layers.h"
#include "game/core/game_state.h"
#include "game/core/touch_mode.h"
#include "game/creatures/enemy.h"
#include "game/creatures/enemy_spawner.h"
#include "game/core/net_link.h"
#include "game/net/protocol.h"
#include "game/net/msg_voyage.h"
#include "game/player/player_fp.h"
#include "game/sound/sfx.h"
#include "game/voyage/afloat_hull.h"
#include "game/voyage/cannon.h"
#include "game/voyage/harpoon.h"
#include "game/voyage/ink_fx.h"
#include "game/voyage/mainland.h"
#include "game/voyage/ship_afloat.h"
#include "game/voyage/shipyard.h"
#include "game/voyage/sea_fx.h"
#include "game/voyage/sea_loot.h"
#include "game/voyage/storm_fx.h"
#include "game/world/day_cycle.h"
#include "game/world/flood.h"
#include "game/world/island_map.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

// Read afresh on each call, because the water level can change.
float sea() { return static_cast<float>(Flood::cur); }

DayCycle* run_cycle() { return DayCycle::current(); }

}  // namespace

Voyage::Voyage() : eng::Node("Voyage") {}

// ship and cast are owned here, so whatever make_ship and make_cast return must be allocated with
// new and handed over for good.
Voyage::~Voyage() {
    delete ship;
    delete cast;
}

// ---------------------------------------------------------------- static queries

bool Voyage::active() {
    // Relies on the order of the enum: the states from LAUNCH to ARRIVE must stay together, with
    // IDLE and DONE outside them.
    const Voyage* v = inst.get();
    return v && v->state >= LAUNCH && v->state <= ARRIVE;
}

bool Voyage::fighting() {
    const Voyage* v = inst.get();
    return v && v->state == FIGHT;
}

// Asks whether a ship exists during an active voyage, not whether it has any speed. active() has
// already checked inst, so the arrow after it is not used on null.
bool Voyage::moving() { return active() && inst->ship; }

// Takes the harbor's x and z but replaces its height with the water level. Without a mainland a
// fixed point on the -z side keeps routes and headings defined.
Vec3 Voyage::harbor() {
    if (const Mainland* m = Mainland::inst.get()) {
        const Vec3 h = m->harbor_point();
        return Vec3(h.x, sea(), h.z);
    }
    return Vec3(0.0f, sea(), -600.0f);
}

// Samples 27 points, three lines of nine along the hull, with some margin on the sides and ends. A
// single point that is too shallow rejects the place; without an island everything counts as deep.
bool Voyage::hull_deep(const Vec3& c, float h) {
    const IslandLink* isl = run_island();
    if (!isl) return true;
    const float lim = sea() - static_cast<float>(DEEP);
    // Heading 0 looks along +z. find_launch computes its heading with atan2(x, z) to match, and
    // the two must stay in step.
    const Vec3 fwd(std::sin(h), 0.0f, std::cos(h)), right(std::cos(h), 0.0f, -std::sin(h));
    for (int xi = -1; xi <= 1; ++xi)
        for (int i = 0; i <= 8; ++i) {
            // i runs from 0 to 8 and maps to -1 ... 1, so the samples reach 0.8 past both ends of
            // the hull.
            const float z = static_cast<float>(i - 4) / 4.0f * (SHIP_L * 0.5f + 0.8f);
            const Vec3 p = c + right * (static_cast<float>(xi) * (SHIP_W + 0.4f)) + fwd * z;
            if (isl->height_at(p) > lim) return false;
        }
    return true;
}

// Walks 48 rays, 7.5 degrees apart, outward from the yard and takes the cheapest place where the
// whole hull floats. The cost is the distance plus up to 120 for facing away from the harbor: 50 m
// straight toward it costs 50, while 20 m at a right angle costs 20 + 60 = 80 and loses.
std::pair<Vec3, float> Voyage::find_launch(const Vec3& from) {
    const float lim = 0.97f * IslandMap::HALF;
    const Vec3 hb = harbor();
    const Vec3 goal = eng::safe_normalize(Vec3(hb.x - from.x, 0.0f, hb.z - from.z), Vec3(0.0f, 0.0f, -1.0f));
    double best_cost = std::numeric_limits<double>::infinity();
    // The answer when there is no island or no ray finds deep water: 40 m along x, at the height
    // of the starting point.
    std::pair<Vec3, float> best{from + Vec3(40.0f, 0.0f, 0.0f), 0.0f};
    const IslandLink* isl = run_island();
    if (!isl) return best;
    for (int k = 0; k < 48; ++k) {
        const float a = eng::TAU * static_cast<float>(k) / 48.0f;
        const Vec3 dir(std::cos(a), 0.0f, std::sin(a));
        const float h = std::atan2(dir.x, dir.z);
        const double penalty = 60.0 * (1.0 - static_cast<double>(glm::dot(dir, goal)));
        // Cost only grows along a ray, so the walk stops as soon as it can't beat the best place
        // found so far.
        for (int d = 4; d < 320 && d + penalty < best_cost; d += 2) {
            const Vec3 c = from + dir * static_cast<float>(d);
            if (std::fabs(c.x) > lim || std::fabs(c.z) > lim) break;
            // The single test at the centre comes first because hull_deep may read the height 27
            // times.
            if (isl->height_at(c) < sea() - static_cast<float>(DEEP) && hull_deep(c, h)) {
                best_cost = d + penalty;
                best = {Vec3(c.x, sea(), c.z), h};
                break;
            }
        }
    }
    return best;
}

// ---------------------------------------------------------------- life

void Voyage::_enter_tree() {
    // Makes this the voyage that the static queries answer for.
    inst.reset(this);
    _register();
    if (GameState* gs = GameState::get()) gs->set_voyage(this);
}

void Voyage::_ready() {
    _rng.seed(eng::Rng::global().randi());
    _layer = add<eng::CanvasLayer>(canvas_layer::VOYAGE_FADE);
    _layer->set_name("VoyageFade");
    _fade = _layer->add<eng::ColorRect>(Color(0.0f, 0.0f, 0.0f, 0.0f));
    _fade->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    // The fade covers the screen all the time, mostly transparent, and must not swallow clicks.
    _fade->set_mouse_filter(eng::MouseFilter::IGNORE);
    _tension = add<eng::AudioPlayer>("Tension");
    _tension->set_bus("Music");
    if (const Sfx* sfx = Sfx::get()) _tension->set_stream(sfx->get_stream("tension"));
    _tension->set_volume_db(-60.0f);
}

void Voyage::_exit_tree() {
    // Clears the shared handle only if it still points here, so a newer voyage that has already
    // entered the tree keeps its place. The check on voyage_info() below does the same for
    // GameState.
    if (inst.get() == this) inst.reset();
    _unregister();
    if (GameState* gs = GameState::get())
        if (gs->voyage_info() == this) gs->clear_voyage();
}

// With no network link this peer is its own authority, so a lone player runs the host's branches.
bool Voyage::_authority() const {
    const NetLink* n = NetLink::get();
    return !n || n->is_authority();
}

bool Voyage::_run_over() const {
    const GameState* gs = GameState::get();
    return gs && gs->game_over;
}

eng::Node3D* Voyage::_player() const { return run_player(); }

void Voyage::_banner(const std::string& title, const std::string& sub, const Color& c) {
    if (GameState* gs = GameState::get()) gs->banner.emit(title, sub, c);
}

void Voyage::_sound(const std::string& name, float db, float pitch_rand) {
    if (Sfx* sfx = Sfx::get()) sfx->play(name, db, pitch_rand);
}

// Does nothing for a lone player or a client. It doesn't apply the event here either, so the
// caller must also call the apply_ method.
void Voyage::_send(const Fields& event) {
    NetLink* n = NetLink::get();
    if (n && n->active && n->is_host) n->to_all(proto::msg::VOYAGE, event);
}

// ---------------------------------------------------------------- sea frame

eng::Node3D* Voyage::ship_node() const { return ship ? ship->node() : nullptr; }

// Position and yaw at water level without roll or pitch, so points taken from it don't tilt with
// the ship.
eng::Transform3D Voyage::flat_xf() const {
    return eng::Transform3D(eng::Basis::from_euler(Vec3(0.0f, yaw, 0.0f)), Vec3(pos.x, sea(), pos.z));
}

double Voyage::ship_hp() const { return ship ? ship->hp() : 0.0; }
// Without a ship this is 1 rather than 0, so a share of health can still be divided out.
double Voyage::ship_max_hp() const { return ship ? ship->max_hp() : 1.0; }
void Voyage::set_ship_hp(double hp) {
    if (ship) ship->set_hp(hp);
}
bool Voyage::is_aboard(const Vec3& p) const { return ship && ship->is_aboard(p); }
Vec3 Voyage::deck_point(float x, float z) const { return ship ? ship->deck_point(x, z) : flat_xf().origin; }
float Voyage::half_w(float t) const { return ship ? ship->half_w(t) : SHIP_W; }

// With 600 in total and 150 left this gives 0.75. The floor of 1 keeps the division valid for a
// route of no length.
double Voyage::progress() const { return std::clamp(1.0 - remaining / std::max(total_dist, 1.0), 0.0, 1.0); }

// ---------------------------------------------------------------- the sail request and the start

std::string Voyage::sail_problem() const {
    // An empty text means the ship may sail. When several obstacles hold, the order of the tests
    // decides which one the player reads.
    const GameState* gs = GameState::get();
    if (gs && gs->won) return "Кракен уже повержен";
    if (state != IDLE) return "Корабль уже в море";
    if (gs && gs->game_over) return "Игра окончена";
    if (!gs || !gs->shipyard_node()) return "Нет верфи";
    if (gs->ship_stage < ShipyardInfo::STAGES) return "Корабль ещё не достроен";
    if (gs->ship_broken) return "Сначала почини верфь";
    return "";
}

// On a client true means only that the request was sent; the host may still refuse it in
// host_start.
bool Voyage::request() {
    if (!sail_problem().empty()) {
        _sound("error", -4.0f, 0.0f);
        return false;
    }
    NetLink* n = NetLink::get();
    if (n && n->is_client()) {
        n->to_host(proto::msg::SAIL);
        return true;
    }
    return host_start();
}

bool Voyage::host_start() {
    // Checked again here because a client's request doesn't pass through the host's own request().
    if (!sail_problem().empty()) return false;
    const GameState* gs = GameState::get();
    // sail_problem has just made sure that both gs and the yard's node exist.
    const auto [point, heading] = find_launch(gs->shipyard_node()->get_global_position());
    // The chosen place travels with the event, so the search result is shared rather than computed
    // again.
    _send({{"event", "start"}, {"pos", point}, {"heading", static_cast<double>(heading)}});
    apply_start(point, heading);
    return true;
}

void Voyage::apply_start(const Vec3& point, float heading) {
    // A second start during a voyage would reset its clock and position, so it is ignored.
    if (state != IDLE) return;
    state = LAUNCH;
    _t = 0.0;
    // Stays false until _launch has built the ship; the authority won't begin the cruise before
    // that.
    _placed = false;
    launch_pos = pos = point;
    launch_yaw = yaw = heading;
    roll = 0.0;
    speed = 0.0;
    _rt_send = 0.0;
    if (close_island_screens) close_island_screens();
    // Time of day stands still for the voyage. A cancelled launch and apply_endless set it running
    // again.
    if (DayCycle* c = run_cycle()) c->set_process(false);
    _banner("Отплытие!", "Корабль спускают на воду — все на борт!", Color(1.0f, 0.85f, 0.45f));
    _sound("horn", 0.0f, 0.0f);
    if (_authority()) {
        // The spawn queue goes first, so it can't add enemies behind those crumbled below.
        if (EnemySpawner* sp = EnemySpawner::inst.get()) sp->cancel_queue();
        if (eng::SceneTree* tree = get_tree())
            for (eng::Node* n : tree->get_nodes_in_group("enemies"))
                if (auto* e = dynamic_cast<Enemy*>(n)) e->crumble();
    }
    // Starts the fade on the next frame; a negative _fade_t means that none is running.
    _fade_t = 0.0;
    _fade_step = 0;
}

// The launch under a black fade: dark in 0.7 s, the ship in the water, a pause, light again in 0.9 s.
void Voyage::_fade_launch() {
    if (_fade_t < 0.0) return;
    if (_fade_t < 0.7) {
        _fade_a = _fade_t / 0.7;
    } else if (_fade_step == 0) {
        // This branch is tested before the later times, so one long frame can't skip the launch: a
        // jump from 0.6 to 2.0 s still lands here first and brightens on a later frame.
        _fade_step = 1;
        _fade_a = 1.0;
        _launch();
    } else if (_fade_t < 1.05) {
        _fade_a = 1.0;
    } else if (_fade_t < 1.95) {
        _fade_a = 1.0 - (_fade_t - 1.05) / 0.9;
    } else {
        _fade_a = 0.0;
        _fade_t = -1.0;
        _open_briefing();
    }
    if (_fade) _fade->set_color(Color(0.0f, 0.0f, 0.0f, static_cast<float>(_fade_a)));
}

// The captain's memo once the ship is afloat, unless the launch came to nothing or one is still up.
void Voyage::_open_briefing() {
    const GameState* gs = GameState::get();
    if (!make_briefing || _dev_ascent || state == IDLE || (gs && (gs->game_over || gs->won)) || briefing.get()) return;
    std::unique_ptr<eng::Node> b = make_briefing();
    if (!b) return;
    // The pointer is noted before ownership moves to the tree. The handle then tells whether a
    // memo is still open.
    briefing = b.get();
    add_child(std::move(b));
}

bool Voyage::_off_shore() const {
    // Six points, three along each side at OFF_SHORE from the middle, must all be deep. Without an
    // island there is no shore to clear.
    const IslandLink* isl = run_island();
    if (!isl) return true;
    const eng::Transform3D xf = flat_xf();
    for (float x : {-OFF_SHORE, OFF_SHORE})
        for (float z : {-6.0f, 0.0f, 6.0f})
            if (isl->height_at(xf.xform(Vec3(x, 0.0f, z))) > sea() - DEEP) return false;
    return true;
}

void Voyage::_launch() {
    GameState* gs = GameState::get();
    eng::Node3D* world = run_world();
    auto* yard = Shipyard::of(gs);
    if (!gs || !world) return;
    if (!gs->shipyard_node()) {
        // The yard went between the start and the water: back on the island, never stuck launching.
        state = IDLE;
        // Undoes the stop made in apply_start.
        if (DayCycle* c = run_cycle()) c->set_process(true);
        _banner("Отплытие отменено", "Нет верфи", Color(1.0f, 0.6f, 0.45f));
        return;
    }
    // A supplied make_ship takes precedence over building the ship from the yard. Either way this
    // object owns the returned wrapper, and its destructor deletes it.
    if (make_ship) {
        ship = make_ship(*this, launch_pos, launch_yaw);
    } else if (yard) {
        auto* afloat = world->add<ShipAfloat>();
        afloat->setup(yard, launch_pos, launch_yaw);
        ship = new AfloatHull(afloat);
    }
    if (!ship) return;
    // Only a ShipAfloat carries a harpoon and a cannon. With another kind of ship both handles are
    // left alone here.
    if (auto* afloat = dynamic_cast<ShipAfloat*>(ship->node())) {
        harpoon.reset(afloat->harpoon);
        cannon.reset(afloat->cannon);
    }
    // The effects belong to the world node; the voyage keeps handles to them, which is why later
    // code asks for fx or loot and checks the result.
    auto* sfx_node = world->add<SeaFx>();
    sfx_node->setup(this);
    fx.reset(sfx_node);
    auto* st = world->add<StormFx>();
    st->setup(this);
    storm_fx.reset(st);
    auto* sl = world->add<SeaLoot>();
    sl->setup(this);
    loot.reset(sl);
    ink.reset(world->add<InkFx>());
    if (make_cast) cast = make_cast(*this);
    // One charge is free: three stored ones make four. The stores are emptied below so they can't
    // be loaded a second time.
    powder = 1 + gs->ship_powder;
    hold_planks = gs->ship_planks;
    gs->ship_powder = gs->ship_planks = 0;
    // The pose comes before the two lines that record it, so the remembered transform is that of
    // the ship already in place.
    _apply_pose(0.0);
    _prev_xf = ship->node()->get_global_transform();
    _prev_yaw = yaw;
    const Vec3 hb = harbor();
    // The straight distance over the water, ignoring height. total_dist keeps the starting value
    // for progress().
    remaining = std::hypot(hb.x - pos.x, hb.z - pos.z);
    total_dist = remaining;
    put_on_deck();
    // Set once the ship stands and the player is aboard, because this flag lets the cruise begin.
    _placed = true;
    _capture_weather();
    _sound("splash", 2.0f);
}

void Voyage::put_on_deck() {
    eng::Node3D* p = _player();
    if (!p || !ship) return;
    static const float SPOTS[4][2] = {{0.0f, -0.05f}, {-0.55f, 0.3f}, {0.55f, 0.3f}, {0.0f, 0.55f}};
    NetLink* n = NetLink::get();
    // Peer ids count from 1: id 1 gets the first spot, id 3 the third, and ids above 4 share the
    // last. A lone player takes the first.
    const int spot = n && n->active ? std::clamp(n->my_id - 1, 0, 3) : 0;
    // Slightly above the deck, so the player settles onto it rather than starting inside it.
    p->set_global_position(ship->deck_point(SPOTS[spot][0], SPOTS[spot][1]) + Vec3(0.0f, 0.15f, 0.0f));
    // Speed from before the move would otherwise carry the player off the new spot.
    if (auto* fp = PlayerFP::local()) fp->velocity = Vec3(0.0f);
    p->set_rotation(Vec3(0.0f, yaw + eng::PI, 0.0f));
    _ob_t = 0.0;
    GameState* gs = GameState::get();
    // A dead player comes back with half health. A client reports this to the host, the host calls
    // its own hook, and a lone player needs neither.
    if (gs && gs->dead) {
        gs->revive(GameState::MAX_HP * 0.5, true);
        if (n && n->active && !n->is_host) n->to_host(proto::msg::UP);
        if (on_host_revived && n && n->active && n->is_host) on_host_revived();
    }
}

void Voyage::apply_cruise() {
    if (state != LAUNCH) return;
    state = CRUISE;
    // The cruise has its own clock, since _t keeps running from the launch. _signs goes back to
    // the first omen with it.
    _vt = 0.0;
    _signs = 0;
    _banner("Курс — на маяк!", "Корабль идёт сам. Вдали — Большая земля", Color(0.75f, 0.9f, 1.0f));
}

// ---------------------------------------------------------------- every frame

void Voyage::_process(double delta) {
    // Nothing below runs before or after a voyage, so clocks, weather and pose stand still. The
    // music is cut at once rather than faded.
    if (state == IDLE || state == DONE) {
        _tension_vol = 0.0;
        if (_tension && _tension->is_playing()) _tension->stop();
        return;
    }
    _t += delta;
    _clock += delta;
    if (_fade_t >= 0.0) {
        _fade_t += delta;
        _fade_launch();
    }
    // The time reported at the end leaves out the launch and the arrival.
    if (_placed && state != LAUNCH && state != ARRIVE) voyage_time += delta;
    _weather_step(delta);
    _music_step(delta);
    const bool auth = _authority();
    switch (state) {
        case LAUNCH:
            if (auth && _placed && _t >= LAUNCH_TIME && !_run_over()) {
                _send({{"event", "cruise"}});
                apply_cruise();
            }
            break;
        // Omens play on every peer, but the authority alone starts the fight: at ATTACK_AT, or
        // sooner when less than HOLD_GAP + 70 of the route is left, so a short crossing can't
        // reach the harbor without one.
        case CRUISE:
            _vt += delta;
            if (fx && ship) _signs_step();
            // The development starts fight at once, but off the shore: launched beside the beach, the
            // monster rose over it, and on its bridge the island's trees took the blows meant for the eye.
            if (auth && !_run_over() &&
                (((_dev_ascent || _dev_fight) && (_off_shore() || _vt >= DEV_SHORE_WAIT)) || _vt >= ATTACK_AT ||
                 remaining < HOLD_GAP + 70.0))
                _host_begin_fight();
            break;
        case FIGHT:
            if (auth && !_run_over()) _fight_step(delta);
            break;
        case SAIL:
            // Both near and almost stopped: a ship still moving fast at the quay has not arrived
            // yet.
            if (auth && remaining < 3.0 && speed < 0.6) {
                _send({{"event", "arrive"}});
                apply_arrive();
            }
            if (remaining < 140.0)
                if (Mainland* m = Mainland::inst.get()) m->waving = true;
            break;
        case ARRIVE:
            _arrive_t += delta;
            // The flash takes 1 s to whiten and starts 1.2 s early, so the screen is already white
            // when the win is called.
            if (!_flash_started && _arrive_t > ARRIVE_TIME - 1.2) {
                _flash_started = true;
                // Stops a launch fade that might still be running, since both paint the same
                // rectangle.
                _fade_t = -1.0;
                _arrival_flash();
            }
            if (!_won_called && _arrive_t >= ARRIVE_TIME) {
                // The state can stay ARRIVE for many frames, so the flag keeps the win and the
                // statistic from being counted twice.
                _won_called = true;
                if (GameState* gs = GameState::get()) {
                    // Recorded before win(), so the total is already there when the victory is
                    // handled.
                    gs->stat_add("voyage_time", voyage_time);
                    gs->win();
                }
            }
            break;
        default:
            break;
    }
    if (state == FIGHT || state == CRUISE || state == SAIL || state == LAUNCH) _overboard_step(delta);
    // A delayed return to the deck: the value counts down and a negative one means nothing is
    // waiting. If the ship is upside down when time runs out, the move is dropped.
    if (_deck_pending >= 0.0) {
        _deck_pending -= delta;
        if (_deck_pending < 0.0 && !capsized) put_on_deck();
    }
    _capsized_step(delta);
}

float Voyage::fade_alpha() const { return _fade ? _fade->get_color().a : 0.0f; }

void Voyage::_arrival_flash() {
    if (!_fade) return;
    // White over 1 s, then clear over 1.2 s. It plays out while the victory screen pauses the tree and
    // after endless play stops the voyage: a flash left half-way would veil the screen for good.
    eng::Handle<eng::ColorRect> h(_fade);
    // Captures a handle instead of the raw pointer, because the tween may outlive the rectangle.
    auto alpha = [h](const double& a) {
        if (eng::ColorRect* r = h.get()) r->set_color(Color(1.0f, 0.97f, 0.9f, static_cast<float>(a)));
    };
    eng::SceneTree* tree = get_tree();
    auto tw = tree ? tree->create_tween() : create_tween();
    tw->set_pause_always();
    tw->tween_method<double>(alpha, 0.0, 0.9, 1.0);
    tw->tween_method<double>(alpha, 0.9, 0.0, 1.2);
}

// A scripted row of omens in which _signs is the next step. At most one step plays per call, so a
// late peer catches up in order, one per frame. Being near the meeting place brings forward steps
// 0 and 4; the others wait for their time, and the fight may cut the row short.
void Voyage::_signs_step() {
    const double t = _vt;
    const bool near = remaining < HOLD_GAP + 170.0;
    SeaFx* f = fx.get();
    switch (_signs) {
        case 0:
            if (t >= SIGNS_AT || near) {
                // The sky darkens at 0.06 a second, so this level is reached about 9 s later.
                _storm_target = 0.55;
                f->calm = false;
                f->stop_gulls();
                f->shadow_pass(Vec3(-28, 0, 34), Vec3(26, 0, 12), 7.0f, eng::Vec2(11, 17), true);
                _banner("Что-то большое под водой…", "Чайки улетели, рыба мечется. Держись ближе к середине палубы",
                        Color(0.7f, 0.85f, 1.0f));
                _sound("thud", -6.0f);
                _signs = 1;
            }
            break;
        case 1:
            if (t >= 43.0) {
                f->bubbles(Vec3(8, 0, 14), 3.0f);
                _signs = 2;
            }
            break;
        case 2:
            if (t >= 45.5) {
                f->fish_scatter(Vec3(-9, 0, 16));
                _signs = 3;
            }
            break;
        case 3:
            if (t >= 49.0) {
                f->distant_tentacle(Vec3(-52, 0, 70), 11.0f);
                _sound("kraken_growl", -10.0f);
                _signs = 4;
            }
            break;
        case 4:
            if (t >= CLOSER_AT || (near && remaining < HOLD_GAP + 130.0)) {
                f->shadow_pass(Vec3(-16, 0, -2), Vec3(16, 0, 4), 4.0f, eng::Vec2(9, 15), true);
                f->bubbles(Vec3(-3, 0, 6), 2.0f);
                _signs = 5;
            }
            break;
        case 5:
            if (t >= 60.0) {
                // Tilts the ship to either side with equal chance.
                _roll_kick = (_rng.randf() < 0.5f ? -1.0 : 1.0) * 7.0;
                _sound("thud", 2.0f);
                _sound("creak", 2.0f);
                if (auto* p = PlayerFP::local()) p->shake(0.8);
                _banner("Корабль вздрогнул!", "Под корпусом прошло щупальце", Color(1.0f, 0.7f, 0.5f));
                _signs = 6;
            }
            break;
        case 6:
            if (t >= 62.0) {
                f->suck_debris(45.0f);
                f->fish_scatter(Vec3(7, 0, -4));
                _signs = 7;
            }
            break;
        case 7:
            if (t >= 66.0) {
                f->distant_tentacle(Vec3(24, 0, 26), 9.0f);
                _sound("kraken_growl", -4.0f);
                _signs = 8;
            }
            break;
        default:
            break;
    }
}

void Voyage::_host_begin_fight() {
    _send({{"event", "fight"}});
    // The state changes before the monster is created, so it appears in a fight already under way.
    apply_fight();
    const float side = _rng.randf() < 0.5f ? -1.0f : 1.0f;
    const Vec3 deep = flat_xf().xform(Vec3(7.0f * side, 0.0f, 1.0f));
    // It starts 6 below the surface, 7 to one side of the ship. At yaw 0 and side 1 it stands on
    // +x with heading -90 degrees, which points along -x, back at the ship.
    if (cast) cast->spawn_monster(Vec3(deep.x, sea() - 6.0f, deep.z), deep, yaw - side * eng::PI * 0.5f);
    _no_monster_t = 0.0;
    _next_round();
    if (_dev_ascent && cast) {
        // Comes after _next_round, so whatever that call queued is dropped and the development
        // ascent begins at a third of the health.
        _queue.clear();
        cast->set_monster_hp(cast->monster_max_hp() / 3.0);
    }
}

void Voyage::apply_fight() {
    if (state == FIGHT) return;
    // A peer still in the launch passes through the cruise first, so its clock and omens are set
    // as on the others.
    if (state == LAUNCH) apply_cruise();
    state = FIGHT;
    _t = 0.0;
    _storm_target = 1.0;
    if (SeaFx* f = fx.get()) {
        f->calm = false;
        f->stop_gulls();
    }
    _banner("Кракен!", "Щупальца хватаются за борта — руби их! Гарпун — на носу (E)", Color(1.0f, 0.45f, 0.4f));
    _sound("kraken_roar", 2.0f);
}

// The loop walks a copy of seized, so changes made to the map while letting people go can't break
// the iteration.
void Voyage::_host_victory() {
    // Everyone held is set down on deck before the tentacles go.
    for (const auto& [peer, id] : std::map<int, int>(seized)) host_unseize(peer, false, 1.0, false);
    if (auto* p = PlayerFP::local()) p->held_by.reset();
    if (cast) cast->release_all();
    _send({{"event", "sail"}});
    apply_sail();
}

void Voyage::apply_sail() {
    // Besides keeping the states in order, this guard stops a repeated call from paying REWARD
    // again.
    if (state == SAIL || state == ARRIVE || state == DONE) return;
    // Read before the state changes, while the monster may still be there. If it is gone, the
    // whirlpool opens 7 to the side of the ship.
    const Vec3 at = cast && cast->monster_alive() ? cast->monster_pos() : flat_xf().xform(Vec3(7.0f, 0.0f, 0.0f));
    state = SAIL;
    _t = 0.0;
    capsize_on = false;
    _roll_extra = 0.0;
    _storm_target = 0.0;
    // Victory can come while the hull is upside down; it must be righted before it sails on.
    if (capsized) apply_righted();
    if (ship) ship->set_sailing(true);
    if (SeaFx* f = fx.get()) {
        f->whirlpool(at);
        f->calm = true;
    }
    if (GameState* gs = GameState::get()) gs->add_resource("coins", REWARD);
    _banner("Кракен повержен!", eng::format("Тучи расходятся. Курс — на Большую землю!  •  +%d монет", REWARD),
            Color(1.0f, 0.85f, 0.35f));
    _sound("victory", 0.0f);
}

void Voyage::apply_arrive() {
    if (state == ARRIVE || state == DONE) return;
    state = ARRIVE;
    _arrive_t = 0.0;
    if (Mainland* m = Mainland::inst.get()) m->waving = true;
    // Below 30% health the greeting changes; nothing else depends on it.
    const bool battered = ship && ship->hp_ratio() < 0.3;
    _banner("Большая земля!", battered ? "Доплыли чудом — корабль едва держится!" : "Люди на причале машут вам!",
            Color(1.0f, 0.9f, 0.5f));
    _sound("cheer", 0.0f);
    _sound("horn", -2.0f);
}

void Voyage::apply_endless() {
    // From here _process returns early, so everything the voyage altered has to be put back in
    // this call: ship, player, daylight and tide.
    state = DONE;
    capsized = capsize_on = false;
    _storm = _storm_target = 0.0;
    if (Mainland* m = Mainland::inst.get()) m->waving = false;
    if (ship) {
        ship->set_sailing(false);
        ship->set_solid(true);
        pos = launch_pos;
        yaw = launch_yaw;
        roll = 0.0;
        speed = 0.0;
        _cap_roll = _roll_kick = _roll_extra = 0.0;
        // Written straight to the node, because no later frame of this state will pose the ship.
        ship->node()->set_global_transform(
            eng::Transform3D(eng::Basis::from_euler(Vec3(0.0f, launch_yaw, 0.0f)), Vec3(launch_pos.x, sea(), launch_pos.z)));
    }
    seized.clear();
    auto* p = PlayerFP::local();
    if (p) p->held_by.reset();
    const GameState* gs = GameState::get();
    if (p && gs) {
        if (const IslandLink* isl = run_island()) {
            // The random offset spreads players who return together.
            Vec3 at = isl->spawn_place() + Vec3(_rng.randf_range(-1.5f, 1.5f), 0.0f, 2.6f);
            // The height is read after the offset, at the final spot, with 0.3 added to keep the
            // feet out of the ground.
            at.y = isl->height_at(at) + 0.3f;
            p->set_global_position(at);
            p->velocity = Vec3(0.0f);
            p->set_physics_process(true);
            p->ride_floors = true;
        }
    }
    if (DayCycle* c = run_cycle()) {
        c->set_process(true);
        // The storm has written over the sky and the sun, and _weather_step no longer runs, so the
        // day cycle takes the look back.
        c->apply_look();
    }
    Flood::freeze();
    _banner("Бесконечный режим", "Корабль вернулся к острову, прилив остановился. Сколько ещё ночей продержишься?",
            Color(0.6f, 0.9f, 1.0f));
}

// ---------------------------------------------------------------- weather and music

void Voyage::_capture_weather() {
    DayCycle* c = run_cycle();
    if (!c || !c->environment() || !c->sun()) return;
    const eng::Environment& e = *c->environment();
    // Keeps the look from before the storm. _weather_step blends from these values every frame;
    // blending from the current ones would darken the scene further each time.
    _look.captured = true;
    _look.fog = e.fog_light_color;
    _look.fog_density = e.fog_density;
    _look.ambient = e.ambient_light_energy;
    _look.sky_top = e.sky.sky_top_color;
    _look.sky_horizon = e.sky.sky_horizon_color;
    _look.sun = c->sun()->light_energy;
}

void Voyage::_weather_step(double delta) {
    // Storms gather slowly and clear fast: 0 to 1 takes about 17 s, 1 to 0 under 6 s.
    const double rate = _storm_target > _storm ? 0.06 : 0.18;
    _storm = eng::move_toward(static_cast<float>(_storm), static_cast<float>(_storm_target), static_cast<float>(rate * delta));
    DayCycle* c = run_cycle();
    // The strength above has already moved by now, so it follows its target even when there is no
    // sky to paint.
    if (!_look.captured || !c || !c->environment() || !c->sun()) return;
    eng::Environment& e = *c->environment();
    // Even a full storm keeps a quarter of the clear colours. At k = 0.75 fog is 1.45 times as
    // dense, ambient light falls to about 78% and the sun to about 59%.
    const float k = 0.75f * static_cast<float>(_storm);
    const Color grey(0.36f, 0.4f, 0.46f);
    auto mix = [k](const Color& a, const Color& b) {
        return Color(a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a);
    };
    e.fog_light_color = mix(_look.fog, grey);
    e.fog_density = _look.fog_density * (1.0f + 0.6f * k);
    e.ambient_light_energy = _look.ambient * (1.0f - 0.3f * k);
    e.sky.sky_top_color = mix(_look.sky_top, Color(0.22f, 0.25f, 0.3f));
    e.sky.sky_horizon_color = mix(_look.sky_horizon, grey);
    // Kept equal to the sky's horizon so that no seam shows where the two meet.
    e.sky.ground_horizon_color = e.sky.sky_horizon_color;
    c->sun()->light_energy = _look.sun * (1.0f - 0.55f * k);
}

void Voyage::_music_step(double delta) {
    double want = 0.0;
    // Music waits for the first omen, so the opening of the cruise stays quiet.
    if (state == CRUISE && _signs >= 1) want = 0.7;
    if (state == FIGHT) want = 1.0;
    _tension_vol = eng::move_toward(static_cast<float>(_tension_vol), static_cast<float>(want), static_cast<float>(0.3 * delta));
    if (!_tension) return;
    if (_tension_vol > 0.01) {
        if (!_tension->is_playing() && _tension->get_stream()) _tension->play();
        // Turns a linear volume into decibels: the cruise level of 0.7 gives about -5 dB, the
        // fight about -2 dB. The test against 0.01 keeps the logarithm away from zero.
        _tension->set_volume_db(static_cast<float>(20.0 * std::log10(0.8 * _tension_vol)));
    } else if (_tension->is_playing()) {
        _tension->stop();
    }
}

// ---------------------------------------------------------------- hints

std::string Voyage::hud_hint() const {
    // The first matching case wins, so the order is a ranking: capsized, held, tipping over, the
    // climb to the eye, and then the things within reach.
    if (!active()) return "";
    const bool touch = TouchMode::enabled;
    char buf[320];
    if (capsized) {
        const eng::Node3D* p = _player();
        const std::string act = p && near_hull(p->get_global_position())
                                    ? std::string("держи ") + (touch ? "«Поднять»" : "E") + " — переворачивай!"
                                    : "плыви к корпусу (держи пробел, чтобы не тонуть)";
        // Rounded up, so the countdown still shows 1 with 0.4 s left and reaches 0 only when time
        // is up.
        std::snprintf(buf, sizeof buf, "КОРАБЛЬ ПЕРЕВЕРНУЛСЯ  •  %d с\n%s  •  %d%%", static_cast<int>(std::ceil(cap_t)),
                      act.c_str(), static_cast<int>(righting * 100.0));
        return buf;
    }
    if (const auto* p = PlayerFP::local(); p && p->held_by) {
        std::snprintf(buf, sizeof buf, "ТЕБЯ СХВАТИЛО ЩУПАЛЬЦЕ!\nжми %s — вырывайся", touch ? "«Удар»" : "ЛКМ");
        return buf;
    }
    const char* cannon_key = touch ? "«Пушка»" : "E";
    if (capsize_on) {
        std::snprintf(buf, sizeof buf, "ПЕРЕВОРАЧИВАЕТ!  крен %d° из %d°  •  перерубите ещё: %d",
                      static_cast<int>(std::fabs(eng::rad_to_deg(static_cast<float>(roll)))), static_cast<int>(CAP_ROLL),
                      capsize_need());
        // The first line is copied out because buf is used again for the cannon's line.
        std::string text = buf;
        if (cannon_near() && powder > 0 && !cannon->waiting_for_grabs()) {
            std::snprintf(buf, sizeof buf, "\nПушка: %s — выстрел по щупальцам!", cannon_key);
            text += buf;
        }
        return text;
    }
    // Before the cannon's line: a lone player stands beside the cannon when the arm comes down, and in
    // the ascent the cannon no longer hurts the monster.
    if (cast && cast->monster_ascent())
        if (const eng::Node3D* p = _player()) {
            const Vec3 at = p->get_global_position();
            if (cast->near_eye(at))
                return cast->monster_eye_open() ? "У ГЛАЗА!  бей, когда он открыт (×3)" : "Глаз закрыт — жди, сейчас откроется";
            if (!cast->on_bridge(at)) return "Лезь по щупальцу к глазу Кракена!";
        }
    if (cannon_near()) {
        const Cannon* c = cannon.get();
        if (powder <= 0) return "Пушка: нет пороха — вылавливай бочки за бортом";
        if (!c->is_ready()) return "Пушка: заряжают…";
        std::snprintf(buf, sizeof buf, "Пушка: зарядов %d  •  %s — выстрел", powder, cannon_key);
        return buf;
    }
    if (const SeaLoot* l = loot.get())
        if (const eng::Node3D* p = _player()) {
            const int id = l->near_item(p->get_global_position());
            if (id >= 0) {
                std::snprintf(buf, sizeof buf, "%s — выловить %s", touch ? "«Выловить»" : "E",
                              l->kind_of(id) == "powder" ? "бочку с порохом" : "доски (починка)");
                return buf;
            }
        }
    if (harpoon_near()) {
        const Harpoon* h = harpoon.get();
        if (h->is_loaded())
            std::snprintf(buf, sizeof buf, "Гарпун заряжен  •  %s — выстрел", touch ? "«Гарпун»" : "E");
        else
            std::snprintf(buf, sizeof buf, "Гарпун: перезарядка %d%%", static_cast<int>(h->reload_progress() * 100.0));
        return buf;
    }
    return "";
}

// Tests harpoon, cannon and loot in the same order as _unhandled_input, so the label names what a
// press will use. Change the two together.
std::string Voyage::interact_label() const {
    if (!fighting() || capsized) return "";
    const auto* p = PlayerFP::local();
    if (!p || p->held_by) return "";
    if (harpoon_near()) return "Гарпун";
    if (cannon_near()) return "Пушка";
    if (const SeaLoot* l = loot.get(); l && l->near_item(p->get_global_position()) >= 0) return "Выловить";
    return "";
}

VoyageView Voyage::voyage_view() const {
    VoyageView v;
    // Cast by number, so the states here and VoyageView::Phase must keep the same order and
    // values.
    v.state = static_cast<VoyageView::Phase>(state);
    v.ship = ship != nullptr;
    v.ship_hp = ship_hp();
    v.ship_max_hp = ship_max_hp();
    v.progress = progress();
    v.remaining = remaining;
    v.powder = powder;
    v.round_n = round_n;
    v.tentacles_left = tentacles_left();
    v.capsized = capsized;
    v.capsize_on = capsize_on;
    v.hud_hint = hud_hint();
    v.sail_time = voyage_time;
    return v;
}

void Voyage::_unhandled_input(eng::InputEvent& e) {
    // Development builds: F9 wins the fight at once, the monster dying as from a killing blow.
    if (const auto* k = dynamic_cast<const eng::InputEventKey*>(&e);
        k && k->pressed && !k->echo && k->physical == eng::Key::F9 && DayCycle::dev_build()) {
        // Only the authority may end the fight this way; elsewhere the key does nothing.
        if (state == FIGHT && _authority()) {
            dev_end_fight();
            e.set_handled();
        }
        return;
    }
    // Key repeats are ignored, so holding the key doesn't fire again and again.
    if (!e.is_action_pressed("interact") || e.is_echo() || ReplicationLink::interact_taken()) return;
    const GameState* gs = GameState::get();
    if (state != FIGHT || _run_over() || (gs && (gs->is_paused() || gs->dead))) return;
    auto* p = PlayerFP::local();
    if (!p) return;
    if (capsized) {
        // The press is used up without an action: with the hull upside down the key is held to
        // right the ship, not to fire.
        e.set_handled();
        return;
    }
    if (p->held_by) return;
    if (harpoon_near()) {
        e.set_handled();
        _fire_harpoon();
        return;
    }
    if (cannon_near()) {
        e.set_handled();
        _fire_cannon();
        return;
    }
    SeaLoot* l = loot.get();
    // -1 stands for nothing in reach, and the press is then left for others to handle.
    const int id = l ? l->near_item(p->get_global_position()) : -1;
    if (id < 0) return;
    e.set_handled();
    NetLink* n = NetLink::get();
    // A client only asks, and the pick itself happens on the host. A lone player picks directly
    // under id 1.
    if (n && n->is_client())
        n->to_host(proto::msg::LOOT, {{"id", id}});
    else
        l->host_pick(id, n && n->active ? n->my_id : 1);
}

}  // namespace game
