// tidefall-duo: the game as a play tester drives it, for trying a networked run with two processes on
// one machine. It is the tidefall process with one extra node that presses the lobby's buttons a
// player would press: the main menu's "Мультиплеер", then "create" (host) or the room's row (guest),
// and the host's start; in the run it walks forward for a while and then turns toward the other
// member's figure. Everything else (command line, --screenshot, --seconds) is the game's own.
//
//   tidefall-duo --duo host|join|solo --duo-room FILE [--duo-server URL] [--duo-nick N] [--duo-look C,H,R] [--duo-walk S]
//                [--duo-night] [--duo-fight] [--duo-chop] [--duo-trace FILE] [--duo-down] [--duo-revive]
//                [--duo-voyage] [--duo-ascent] [--duo-hardy] ...
// --duo-night: the host presses the dev key F8 until the first night falls. --duo-fight: at night the
// player walks to the nearest creature within 25 m, swings at it in reach, and says so when a kill is
// its own. --duo-chop: by day the player walks to the nearest standing tree and chops until it falls.
// Every duo process reports each tree it sees fall ("duo: tree N falls"), so two logs show whether a
// felling reached both members.
// --duo-trace FILE: twenty times a second the machine's monotonic time in ms with this member's place,
// every other member's figure and every creature (the host's own, the guest's copies), so two logs
// show how far a copy is from what it copies (tools/duo/trace_compare.py).
// --duo-down: the player falls 2 s into the run, as if struck down, and waits for a teammate.
// --duo-revive: after the walk the player goes to a downed teammate's figure and holds the interact
// key beside it until it stands ("duo: raised N at T s").
// --duo-down-at S: the same fall S s into the run (two members down end the run for both).
// --duo-gift KIND:N[:TIMES[:EVERY]]: after the walk (and the chop, which goes on to further trees until
// the gifts are held) the player goes to a teammate, opens the give panel with its key and gives N of
// KIND, TIMES times, one every EVERY s ("duo: gave ..."). Every duo process reports its wood, sand,
// stone and coins as they change ("duo: wood 3 -> 8"), so two logs show a gift paid and arriving.
// --duo-leave-after-gift S: the process closes S s after the first gift arrived, as a player who shuts
// the game (gifts still in flight to it go back to the giver). --duo-end-after-leave S: the process
// ends S s after a teammate left (its screenshot shows what the leaving did).
// --duo-voyage: once the guest's figure is in the run the host puts up a finished yard and launches
// the ship, and the fight begins as the cruise does. At sea each player closes the captain's memo
// when it unlocks, cuts the nearest tentacle, fires a deck weapon at the surfaced monster (the host
// the harpoon, the guest the cannon) and climbs the bridge in the ascent to strike the eye; it says
// when the voyage's phase, the round or the monster's mode changes. At sea the trace's places are in
// the ship's frame ("sme", "sfig", "senemy" with x y z), so that the two ships' offset stays out.
// --duo-ascent: the same, but the monster, in the last third of its health, rises at once for its
// final ascent beside the ship with its arm laid across the deck (as the game's --dev-ascent).
// --duo-players N: the host starts the run once the room holds N members (2 unless given; up to 4).
// --duo-hardy: at sea the player is healed whenever below half health (the tester dodges badly), so
// that a run reaches the monster's end.
// --duo solo: no relay and no room: the title's "Играть" starts a run alone, and with --duo-voyage the
// ship is launched as the host's is. Alone the tester also meets a capsize attempt with the deck weapons
// (the cannon while it has powder, else the harpoon), shoots tentacles with the harpoon whenever it is
// loaded and the monster is down, and fishes what floats within reach. --duo-axe N: the axe is upgraded
// N times at sea (2 by default: the iron one; 0 keeps the first).
// The host writes its room id to FILE; the guest waits for it there.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_main.h"
#include "engine/app/app.h"
#include "engine/input/input.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/button.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/creatures/enemy.h"
#include "game/gather/tree3d.h"
#include "engine/input/input_event.h"
#include "engine/render/camera3d.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/replication/remote_player.h"
#include "game/replication/team_play.h"
#include "game/player/player_fp.h"
#include "game/scenes/main_menu.h"
#include "game/ui/multiplayer_panel.h"
#include "game/scenes/game_scene.h"
#include "game/ui/kraken_briefing.h"
#include "game/voyage/cannon.h"
#include "game/voyage/harpoon.h"
#include "game/voyage/kraken.h"
#include "game/voyage/kraken_tentacle.h"
#include "game/voyage/sea_loot.h"
#include "game/voyage/voyage.h"

namespace {

struct Plan {
    bool host = true, solo = false;
    int axe = 2;
    std::string room_file, server, nick = "Игрок", trace;
    std::vector<int> look;
    double walk = 3.0;
    bool night = false, fight = false, chop = false, down = false, revive = false, voyage = false, ascent = false, hardy = false;
    double down_at = 2.0;
    int players = 2;  // the host starts once the room holds that many
    std::string gift_kind;
    int gift_n = 0, gift_times = 1;
    double gift_every = 0.5;
    double leave_after_gift = -1.0, end_after_leave = -1.0;
    int gift_need() const { return gift_n * gift_times; }
};

class Duo : public eng::Node {
public:
    explicit Duo(Plan p) : eng::Node("Duo"), _p(std::move(p)) {
        if (!_p.trace.empty()) _trace_f = std::fopen(_p.trace.c_str(), "w");
    }
    ~Duo() override {
        if (_trace_f) std::fclose(_trace_f);
    }

    void _ready() override {
        game::Settings* s = game::Settings::get();
        if (!s) return;
        s->set_v("nick", _p.nick);
        if (!_p.server.empty()) s->set_v("server", _p.server);
        if (_p.look.size() == 3) {
            s->set_v("color", _p.look[0]);
            s->set_v("hat", _p.look[1]);
            s->set_v("role", _p.look[2]);
        }
    }

    void _process(double delta) override {
        _t += delta;
        eng::Node* scene = get_tree() ? get_tree()->get_current_scene() : nullptr;
        if (auto* menu = dynamic_cast<game::MainMenu*>(scene)) _lobby(menu);
        if (auto* run = dynamic_cast<game::GameScene*>(scene)) _run(run, delta);
    }

private:
    void _lobby(game::MainMenu* menu) {
        game::Net* net = game::Net::get();
        if (!net || _t < 1.0) return;
        if (_p.solo) {
            if (eng::Button* b = menu->button("Играть"); b && _t > _clicked + 1.0) {
                _clicked = _t;
                b->pressed.emit();
            }
            return;
        }
        game::MultiplayerPanel* panel = nullptr;
        for (int i = 0; i < menu->get_child_count(); ++i)
            if (auto* p = dynamic_cast<game::MultiplayerPanel*>(menu->get_child(i))) panel = p;
        if (!panel) {
            if (eng::Button* b = menu->button("Мультиплеер")) b->pressed.emit();
            return;
        }
        if (_p.host) {
            if (!_asked && net->status == game::Net::St::ONLINE) {
                _asked = true;
                panel->create();
            }
            if (net->in_room && !_written) {
                _written = true;
                std::ofstream(_p.room_file) << net->room_id;
                std::printf("duo: room %s\n", net->room_id.c_str());
            }
            if (net->in_room && static_cast<int>(net->peers.size()) >= _p.players && !_started) {
                _started = true;
                panel->start();
            }
            return;
        }
        if (net->in_room) return;
        std::string id;
        std::ifstream(_p.room_file) >> id;
        if (id.empty()) return;
        // The room's row in the list, as the player would click it.
        for (size_t i = 0; i < net->rooms.size() && i < panel->row_buttons().size(); ++i)
            if (net->rooms[i].id == id && _t > _clicked + 1.0) {
                _clicked = _t;
                panel->row_buttons()[i]->pressed.emit();
            }
    }

    void _run(game::GameScene* run, double) {
        game::GameState* gs = game::GameState::get();
        auto* me = game::PlayerFP::local();
        if (!me) return;
        if (_run_t < 0.0) _run_t = _t;
        const double in_run = _t - _run_t;
        eng::Input& in = eng::Input::get();
        const bool walking = in_run > 2.0 && in_run < 2.0 + _p.walk;
        const bool fighting = _p.fight && gs->phase == game::GameState::NIGHT;
        if (walking && !in.is_action_pressed("move_up")) in.action_press("move_up");
        if (!walking && !fighting && in.is_action_pressed("move_up")) in.action_release("move_up");
        if (_p.night && _p.host && in_run > 3.0 && gs->phase != game::GameState::NIGHT && _t > _f8 + 0.7) {
            _f8 = _t;  // each press ends the phase
            in.push_event(std::make_unique<eng::InputEventKey>(eng::Key::F8, true));
            in.push_event(std::make_unique<eng::InputEventKey>(eng::Key::F8, false));
        }
        _watch_trees();
        _watch_resources(in_run);
        if (game::NetGame::inst) {
            const size_t n = game::NetGame::inst->puppets.size();
            if (n < _members && _left_t < 0.0) {
                _left_t = _t;
                std::printf("duo: a teammate left at %.1f s\n", in_run);
                std::fflush(stdout);
            }
            _members = std::max(_members, n);
        }
        if (_p.end_after_leave >= 0.0 && _left_t >= 0.0 && _t > _left_t + _p.end_after_leave)
            if (eng::App* app = eng::App::get()) app->finish(0);
        if (_p.leave_after_gift >= 0.0 && _gift_came >= 0.0 && _t > _gift_came + _p.leave_after_gift) {
            std::printf("duo: leaves at %.1f s\n", in_run);
            std::fflush(stdout);
            if (eng::App* app = eng::App::get()) app->finish(0);
            return;
        }
        _trace(me);
        const bool crew_in = _p.solo || (game::NetGame::inst && !game::NetGame::inst->puppets.empty());
        if (_p.voyage && _p.host && !_launched && in_run > 3.0 && crew_in) {
            _launched = true;
            const bool ok = run->dev_launch();
            _arm();
            if (ok && game::Voyage::inst && _p.ascent)
                game::Voyage::inst->dev_ascent();
            else if (ok && game::Voyage::inst)
                game::Voyage::inst->dev_fight();
            std::printf("duo: launch %s at %.1f s\n", ok ? "given" : "refused", _t);
            std::fflush(stdout);
        }
        if (_sea(me, in)) return;
        if (_p.down && !_downed && in_run > _p.down_at) {
            _downed = true;
            gs->damage_player(gs->hp + 1.0, me->get_global_position(), false);
        }
        if (_p.revive && in_run > 2.0 + _p.walk && _revive(me, in)) return;
        if (fighting && _fight(me, in)) return;
        if (_p.chop && !fighting && in_run > 2.0 && _chop(me, in)) return;
        if (_p.gift_n > 0 && !gs->dead && in_run > 2.0 + _p.walk && _gift(me, in)) return;
        if (in_run < 2.5 + _p.walk || !game::NetGame::inst) return;
        // Turn toward the other member's figure, as the mouse would.
        for (auto& [peer, h] : game::NetGame::inst->puppets) {
            const game::RemotePlayer* rp = h.get();
            if (!rp) continue;
            const eng::Vec3 d = rp->get_global_position() - me->get_global_position();
            me->set_rotation(eng::Vec3(0.0f, std::atan2(-d.x, -d.z), 0.0f));
            if (me->head()) me->head()->set_rotation(eng::Vec3(-0.08f, 0.0f, 0.0f));
            break;
        }
    }

    // At sea: the memo, the tentacles, the deck weapons and the bridge; true while the voyage runs.
    bool _sea(game::PlayerFP* me, eng::Input& in) {
        game::Voyage* v = game::Voyage::inst.get();
        if (!v || v->state == game::Voyage::IDLE) return false;
        if (!_p.host && !_launched) {
            _launched = true;
            _arm();
        }
        game::Kraken* k = nullptr;
        game::KrakenTentacle* tent = nullptr;
        const eng::Vec3 at = me->get_global_position();
        const eng::Node3D* ship = v->ship_node();
        float best_d = 12.0f;
        const eng::Vec3* slam = nullptr;
        eng::Vec3 slam_at;
        for (eng::Node* n : me->get_tree()->get_nodes_in_group("enemies")) {
            if (auto* m = dynamic_cast<game::Kraken*>(n); m && m->is_alive()) k = m;
            auto* t = dynamic_cast<game::KrakenTentacle*>(n);
            if (!t || !t->is_targetable() || !ship) continue;
            if (!t->grab && (t->pose == game::KrakenTentacle::WINDUP || t->pose == game::KrakenTentacle::SLAM) &&
                eng::flat_distance(t->slam_point(), at) < game::KrakenTentacle::SLAM_R + 1.0f) {
                slam_at = t->slam_point();
                slam = &slam_at;
            }
            const float d = eng::flat_distance(t->aim_point(), at);
            // Only arms within reach of the deck; one out over the water is left to the others.
            if (d < best_d && eng::flat_distance(t->get_global_position(), ship->get_global_position()) < 7.0f) {
                best_d = d;
                tent = t;
            }
        }
        _say_changes(v, k);
        _last_at = _prev_at;
        _prev_at = at;
        if (const game::GameState* g = game::GameState::get(); g && g->hp < _hp - 0.5) {
            const eng::Vec3 q = ship ? v->flat_xf().xform_inv(at) : at;
            std::printf("duo: hurt %.0f -> %.0f at %.1f s, at %.2f %.2f %.2f%s%s\n", _hp, g->hp, _t, q.x, q.y, q.z,
                        me->held_by ? " held" : "", v->is_aboard(at) ? "" : " overboard");
            std::fflush(stdout);
        }
        if (game::GameState* g = game::GameState::get()) {
            // The tester's crew does not dodge as players do: it is kept standing to see the fight through.
            if (_p.hardy && !g->dead && g->hp < game::GameState::MAX_HP * 0.5) g->heal(game::GameState::MAX_HP);
            _hp = g->hp;
        }
        if (game::KrakenBriefing* b = game::KrakenBriefing::inst; b && b->is_open() && b->can_close() && b->close_button())
            b->close_button()->pressed.emit();
        if (in.is_action_pressed("attack") && _t > _swing + 0.1) in.action_release("attack");
        const game::GameState* gs = game::GameState::get();
        if (v->state != game::Voyage::FIGHT || (gs && gs->dead)) {
            if (in.is_action_pressed("move_up")) in.action_release("move_up");
            return true;
        }
        // Capsized: everyone in the water pushes at the hull until it rights.
        if (v->capsized != in.is_action_pressed("interact")) {
            if (v->capsized)
                in.action_press("interact");
            else
                in.action_release("interact");
        }
        if (v->capsized) {
            const bool far = !v->near_hull(at);
            if (far != in.is_action_pressed("move_up")) {
                if (far)
                    in.action_press("move_up");
                else
                    in.action_release("move_up");
            }
            if (far && ship) {
                const eng::Vec3 to = ship->get_global_position() - at;
                me->set_rotation(eng::Vec3(0.0f, std::atan2(-to.x, -to.z), 0.0f));
            }
            return true;
        }
        const bool monster_up = k && k->is_targetable();
        if (_p.solo && ship && (v->capsize_on || (!monster_up && (tent || v->tentacles_left() > 0)))) {
            // Alone, a capsize is met with the deck weapons: the cannon's blast at the pulling grabs,
            // or the harpoon, which picks one of them.
            game::DeckWeapon* use = nullptr;
            if (v->capsize_on && v->powder > 0 && v->cannon && v->cannon->is_ready())
                use = v->cannon.get();
            else if (v->harpoon && v->harpoon->is_loaded())
                use = v->harpoon.get();
            if (use) {
                const eng::Vec3 wp = use->get_global_position();
                const bool near = use->near(at);
                _go_swing(me, in, wp + eng::Vec3(0.0f, 1.5f, 0.0f), near ? 0.0f : eng::flat_distance(wp, at), 0.6f, 0.0f);
                if (near && _t > _fire + 0.4) {
                    _fire = _t;
                    _key(eng::Key::E);
                }
                return true;
            }
        }
        if (_p.solo && v->loot && v->loot->near_item(at) >= 0 && !v->harpoon_near() && !v->cannon_near() && _t > _fire + 0.5) {
            _fire = _t;
            _key(eng::Key::E);  // a barrel or planks within reach: fished
        }
        std::vector<eng::Vec3> danger;
        if (slam) danger.push_back(*slam);
        if (k && k->is_targetable() && !k->is_ascent() && k->bite_in_range(at)) danger.push_back(k->get_global_position());
        if (!danger.empty() && ship && !(k && k->on_bridge(at))) {
            // Out from under a raised arm or the jaws: to the spot of the deck farthest from them.
            const eng::Transform3D xf = v->flat_xf();
            eng::Vec3 best = at;
            float far = -1.0f;
            for (float x : {-0.8f, 0.0f, 0.8f})
                for (float z : {-1.4f, 0.0f, 1.4f, 2.6f}) {
                    const eng::Vec3 spot = xf.xform(eng::Vec3(x, 0.0f, z));
                    float near = 1e9f;
                    for (const eng::Vec3& d : danger) near = std::min(near, eng::flat_distance(spot, d));
                    if (near > far) {
                        far = near;
                        best = spot;
                    }
                }
            const float d = eng::flat_distance(best, at);
            _go_swing(me, in, eng::Vec3(best.x, at.y + 1.5f, best.z), d, 0.3f, 0.0f);
            return true;
        }
        if (k && k->is_ascent() && k->has_bridge()) {
            // Up the arm to the platform before the eye, then strike it.
            const eng::Vec3 foot = k->to_global(k->bridge_end());
            // Within the eye's reach and close enough for the axe to meet the head round it.
            const bool there =
                k->near_eye(at) && glm::length(at + eng::Vec3(0.0f, game::Kraken::HEAD, 0.0f) - k->eye_point()) < 3.0f;
            if (!there && !k->on_bridge(at) && eng::flat_distance(foot, at) > 0.7f)
                _go_swing(me, in, foot + eng::Vec3(0.0f, 1.5f, 0.0f), 10.0f, 1.0f, 0.0f);
            else
                _go_swing(me, in, k->eye_point(), there ? 0.0f : 10.0f, 1.0f, there ? 10.0f : 0.0f);
            return true;
        }
        if (tent) {
            // The arm reaches in over the rail: walk toward it only while the next step stays well on the
            // deck, or where the mast stops the walk, and swing from there.
            const eng::Vec3 aim = tent->aim_point();
            const eng::Vec3 next = at + eng::safe_normalize(eng::Vec3(aim.x - at.x, 0.0f, aim.z - at.z)) * 0.35f;
            const eng::Vec3 q = v->flat_xf().xform_inv(next);
            const bool stuck = glm::length(at - _last_at) < 0.02f && in.is_action_pressed("move_up");
            const bool room = std::fabs(q.x) < 0.9f && std::fabs(q.z) < 2.8f && !stuck;
            _go_swing(me, in, aim, room ? best_d : 0.0f, 1.2f, 3.2f);
            return true;
        }
        game::DeckWeapon* w =
            _p.host ? static_cast<game::DeckWeapon*>(v->harpoon.get()) : static_cast<game::DeckWeapon*>(v->cannon.get());
        if (k && k->is_targetable() && w) {
            const bool near = w->near(at);
            const eng::Vec3 aim = near ? k->eye_point() : w->get_global_position() + eng::Vec3(0.0f, 1.5f, 0.0f);
            _go_swing(me, in, aim, near ? 0.0f : 10.0f, 0.5f, 0.0f);
            // The harpoon goes into the open eye (it sends the monster down); the cannon fires when it can.
            const bool worth = !_p.host || k->eye_open;
            if (near && worth && _t > _fire + 1.0) {
                _fire = _t;
                in.push_event(std::make_unique<eng::InputEventKey>(eng::Key::E, true));
                in.push_event(std::make_unique<eng::InputEventKey>(eng::Key::E, false));
            }
            return true;
        }
        if (in.is_action_pressed("move_up")) in.action_release("move_up");
        return true;
    }

    // A crew that built a ship has better than the first axe: the iron one, bought as in the shop.
    void _arm() {
        game::GameState* gs = game::GameState::get();
        for (int i = 0; gs && i < _p.axe; ++i) {
            for (const auto& [k, n] : gs->next_cost("axe")) gs->add_resource(k, n, false);
            gs->upgrade("axe");
        }
    }

    void _say_changes(const game::Voyage* v, const game::Kraken* k) {
        const int mode = k ? static_cast<int>(k->shown_mode()) : -1;
        const game::GameState* gs = game::GameState::get();
        const int kills = gs ? gs->kills : 0;
        const bool won = gs && gs->won;
        const int sea_state = v->powder * 4 + (v->capsize_on ? 1 : 0) + (v->capsized ? 2 : 0);
        if (v->state == _seen_state && v->round_n == _seen_round && mode == _seen_mode && kills == _kills && won == _seen_won &&
            sea_state == _seen_sea)
            return;
        _seen_sea = sea_state;
        std::printf("duo: sea %.1f s: phase %d round %d monster %d hp %.0f kills %d ship %.0f powder %d%s%s%s\n", _t,
                    static_cast<int>(v->state), v->round_n, mode, k ? k->hp : 0.0, kills, v->ship_hp(), v->powder,
                    v->capsize_on ? " capsizing" : "", v->capsized ? " capsized" : "", won ? " won" : "");
        std::fflush(stdout);
        _seen_state = v->state;
        _seen_round = v->round_n;
        _seen_mode = mode;
        _kills = kills;
        _seen_won = won;
    }

    // Faces the nearest creature, walks up to it and swings now and then; true while one is near.
    bool _fight(game::PlayerFP* me, eng::Input& in) {
        game::GameState* gs = game::GameState::get();
        if (gs->kills != _kills) {
            _kills = gs->kills;
            std::printf("duo: kill %d at %.1f s\n", _kills, _t);
            std::fflush(stdout);
        }
        if (in.is_action_pressed("attack") && _t > _swing + 0.1) in.action_release("attack");
        const eng::Node3D* eye = me->camera();
        if (!eye) return false;
        const game::Enemy* best = nullptr;
        float best_d = 25.0f;
        for (eng::Node* n : me->get_tree()->get_nodes_in_group("enemies"))
            if (auto* e = dynamic_cast<game::Enemy*>(n); e && e->is_targetable()) {
                const float d = eng::flat_distance(e->get_global_position(), me->get_global_position());
                if (d < best_d) {
                    best_d = d;
                    best = e;
                }
            }
        if (!best) {
            if (in.is_action_pressed("move_up")) in.action_release("move_up");
            return false;
        }
        _go_swing(me, in, best->get_global_position() + eng::Vec3(0.0f, best->aim_height(), 0.0f), best_d, 1.8f, 2.4f);
        return true;
    }

    // Walks toward `aim` (flat distance `d`) until within `stop`, faces it and swings within `reach`.
    void _go_swing(game::PlayerFP* me, eng::Input& in, const eng::Vec3& aim, float d, float stop, float reach) {
        const bool walk = d > stop;
        _walk(in, walk);
        const eng::Node3D* eye = me->camera();
        if (!eye) return;
        const eng::Vec3 to = aim - eye->get_global_position();
        me->set_rotation(eng::Vec3(0.0f, std::atan2(-to.x, -to.z), 0.0f));
        if (me->head()) me->head()->set_rotation(eng::Vec3(std::atan2(to.y, std::hypot(to.x, to.z)), 0.0f, 0.0f));
        if (d < reach && _t > _swing + 0.7) {
            _swing = _t;
            in.action_press("attack");
        }
    }

    static long long now_ms() {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

    void _trace(const game::PlayerFP* me) {
        if (!_trace_f || _t < _trace_t + 0.05 || !game::NetGame::inst) return;
        _trace_t = _t;
        const long long ms = now_ms();
        const game::Net* net = game::Net::get();
        const eng::Vec3 p = me->get_global_position();
        const game::Voyage* v = game::Voyage::inst.get();
        if (v && v->state != game::Voyage::IDLE && v->placed() && v->ship_node()) {
            // In the ship's frame, which each peer's copies are placed in.
            const eng::Transform3D xf = v->flat_xf();
            auto put = [&](const char* kind, int id, const eng::Vec3& w) {
                const eng::Vec3 q = xf.xform_inv(w);
                std::fprintf(_trace_f, "%lld %s %d %.3f %.3f %.3f\n", ms, kind, id, q.x, q.y, q.z);
            };
            put("sme", net ? net->my_id : 0, p);
            for (auto& [peer, h] : game::NetGame::inst->puppets)
                if (const game::RemotePlayer* rp = h.get()) put("sfig", peer, rp->get_global_position());
            for (eng::Node* n : me->get_tree()->get_nodes_in_group("enemies"))
                if (auto* e = dynamic_cast<game::Enemy*>(n); e && e->net_id > 0 && e->is_alive())
                    put("senemy", e->net_id, e->get_global_position());
            std::fflush(_trace_f);
            return;
        }
        std::fprintf(_trace_f, "%lld me %d %.3f %.3f\n", ms, net ? net->my_id : 0, p.x, p.z);
        for (auto& [peer, h] : game::NetGame::inst->puppets)
            if (const game::RemotePlayer* rp = h.get()) {
                const eng::Vec3 q = rp->get_global_position();
                std::fprintf(_trace_f, "%lld fig %d %.3f %.3f\n", ms, peer, q.x, q.z);
            }
        for (eng::Node* n : me->get_tree()->get_nodes_in_group("enemies"))
            if (auto* e = dynamic_cast<game::Enemy*>(n); e && e->net_id > 0 && e->is_alive()) {
                const eng::Vec3 q = e->get_global_position();
                std::fprintf(_trace_f, "%lld enemy %d %.3f %.3f\n", ms, e->net_id, q.x, q.z);
            }
        std::fflush(_trace_f);
    }

    // Walks to the nearest downed teammate's figure, faces it and holds the interact key beside it; true
    // while one lies down.
    bool _revive(game::PlayerFP* me, eng::Input& in) {
        if (!game::NetGame::inst) return false;
        float best_d = 60.0f;
        const game::RemotePlayer* best = _nearest_figure(me, true, best_d);
        if (!best) {
            if (in.is_action_pressed("interact")) {
                in.action_release("interact");
                std::printf("duo: raised a teammate at %.1f s\n", _t);
                std::fflush(stdout);
            }
            return false;
        }
        const bool walk = best_d > 1.6f;
        _walk(in, walk);
        const eng::Vec3 to = best->get_global_position() - me->get_global_position();
        me->set_rotation(eng::Vec3(0.0f, std::atan2(-to.x, -to.z), 0.0f));
        if (me->head()) me->head()->set_rotation(eng::Vec3(-0.5f, 0.0f, 0.0f));
        if (!walk && !in.is_action_pressed("interact")) in.action_press("interact");
        return true;
    }

    // The nearest teammate's figure, down or standing, nearer than `d` (which becomes its distance).
    static const game::RemotePlayer* _nearest_figure(const game::PlayerFP* me, bool down, float& d) {
        const game::RemotePlayer* best = nullptr;
        for (auto& [peer, h] : game::NetGame::inst->puppets)
            if (const game::RemotePlayer* rp = h.get(); rp && rp->down == down) {
                const float dd = eng::flat_distance(rp->get_global_position(), me->get_global_position());
                if (dd < d) {
                    d = dd;
                    best = rp;
                }
            }
        return best;
    }

    static void _walk(eng::Input& in, bool on) {
        if (on == in.is_action_pressed("move_up")) return;
        if (on)
            in.action_press("move_up");
        else
            in.action_release("move_up");
    }

    void _key(eng::Key k) {
        eng::Input& in = eng::Input::get();
        in.push_event(std::make_unique<eng::InputEventKey>(k, true));
        in.push_event(std::make_unique<eng::InputEventKey>(k, false));
    }

    // Goes up to the nearest standing teammate, opens the give panel with its key as a player would and
    // presses the amount's button; true while gifts are left.
    bool _gift(game::PlayerFP* me, eng::Input& in) {
        game::TeamPlay* tp = game::TeamPlay::inst;
        game::GameState* gs = game::GameState::get();
        if (!tp || !game::NetGame::inst || _gifts_given >= _p.gift_times) return false;
        if (tp->give_open()) {
            if (_t < _gift_t + _p.gift_every) return true;
            _gift_t = _t;
            const int before = gs->get_resource(_p.gift_kind);
            if (before < _p.gift_n) return true;  // waits for more
            if (tp->give(tp->give_peer(), _p.gift_kind, _p.gift_n)) {
                ++_gifts_given;
                std::printf("duo: gave %d %s to %d at %.1f s (%d of %d)\n", _p.gift_n, _p.gift_kind.c_str(), tp->give_peer(), _t,
                            _gifts_given, _p.gift_times);
                std::fflush(stdout);
            }
            if (_gifts_given >= _p.gift_times) _key(eng::Key::G);  // closes the panel
            return true;
        }
        float best_d = 80.0f;
        const game::RemotePlayer* best = _nearest_figure(me, false, best_d);
        if (!best) {
            if (in.is_action_pressed("move_up")) in.action_release("move_up");
            return _gifts_given > 0;  // the teammate left: gifts stop
        }
        const bool walk = best_d > 2.2f;
        _walk(in, walk);
        if (const eng::Node3D* eye = me->camera()) {
            const eng::Vec3 to = best->get_global_position() + eng::Vec3(0.0f, 1.0f, 0.0f) - eye->get_global_position();
            me->set_rotation(eng::Vec3(0.0f, std::atan2(-to.x, -to.z), 0.0f));
            if (me->head()) me->head()->set_rotation(eng::Vec3(std::atan2(to.y, std::hypot(to.x, to.z)), 0.0f, 0.0f));
        }
        if (!walk && tp->give_focus() && _t > _gift_key + 0.5) {
            _gift_key = _t;
            _key(eng::Key::G);
        }
        return true;
    }

    // Reports the four resources a gift can carry whenever one changes.
    void _watch_resources(double in_run) {
        const game::GameState* gs = game::GameState::get();
        for (size_t k = 0; k < game::TeamPlay::KINDS.size(); ++k) {
            const int now = gs->get_resource(game::TeamPlay::KINDS[k]);
            if (_held[k] >= 0 && now > _held[k] && _gift_came < 0.0 && game::TeamPlay::inst && !_chopping.get()) _gift_came = _t;
            if (_held[k] >= 0 && now != _held[k]) {
                std::printf("duo: %s %d -> %d at %.1f s\n", game::TeamPlay::KINDS[k], _held[k], now, in_run);
                std::fflush(stdout);
            }
            _held[k] = now;
        }
    }

    // Reports every tree that stops standing, checked every frame (the fall's time is a figure).
    void _watch_trees() {
        if (!game::NetGame::inst) return;
        const auto& trees = game::NetGame::inst->objects.trees;
        if (_tree_state.size() != trees.size()) _tree_state.assign(trees.size(), game::Tree3D::ALIVE);
        for (size_t i = 0; i < trees.size(); ++i) {
            const game::Tree3D* t = trees[i].get();
            if (!t) continue;
            if (_tree_state[i] == game::Tree3D::ALIVE && t->state != game::Tree3D::ALIVE) {
                std::printf("duo: tree %d falls at %.1f s (%lld ms)\n", t->net_id, _t, now_ms());
                std::fflush(stdout);
            }
            _tree_state[i] = t->state;
        }
    }

    // Walks to the nearest standing tree, faces its trunk and swings; true while there is one to chop.
    bool _chop(game::PlayerFP* me, eng::Input& in) {
        if (in.is_action_pressed("attack") && _t > _swing + 0.1) in.action_release("attack");
        if (!game::NetGame::inst) return false;
        game::Tree3D* target = _chopping.get();
        if (!target || !target->is_choppable()) {
            if (target) {
                std::printf("duo: felled tree %d at %.1f s\n", target->net_id, _t);
                std::fflush(stdout);
                _felled = true;
            }
            _chopping = {};
            target = nullptr;
            const bool enough = _p.gift_kind != "wood" || _gifts_given > 0 ||
                                game::GameState::get()->get_resource("wood") >= std::min(_p.gift_need(), 6);
            if (_felled && enough) {
                if (in.is_action_pressed("move_up")) in.action_release("move_up");
                return false;
            }
            float best_d = 40.0f;
            for (const auto& h : game::NetGame::inst->objects.trees)
                if (game::Tree3D* t = h.get(); t && t->is_choppable() && !t->ancient) {
                    const float d = eng::flat_distance(t->get_global_position(), me->get_global_position());
                    if (d < best_d) {
                        best_d = d;
                        target = t;
                    }
                }
            if (!target) return false;
            _chopping = target;
        }
        const float d = eng::flat_distance(target->get_global_position(), me->get_global_position());
        _go_swing(me, in, target->get_global_position() + eng::Vec3(0.0f, 1.0f, 0.0f), d, 1.6f, 2.2f);
        return true;
    }

    Plan _p;
    eng::Handle<game::Tree3D> _chopping;
    std::vector<int> _tree_state;
    std::FILE* _trace_f = nullptr;
    double _trace_t = -10.0;
    bool _felled = false, _downed = false;
    int _gifts_given = 0;
    double _gift_t = -10.0, _gift_key = -10.0, _gift_came = -1.0, _left_t = -1.0;
    size_t _members = 0;
    std::array<int, 4> _held{-1, -1, -1, -1};
    double _f8 = -10.0, _swing = -10.0, _fire = -10.0;
    int _kills = 0;
    bool _launched = false, _seen_won = false;
    double _hp = 0.0;
    eng::Vec3 _prev_at{0.0f}, _last_at{0.0f};
    int _seen_state = -1, _seen_round = -1, _seen_mode = -2, _seen_sea = -1;
    double _t = 0.0, _clicked = -10.0, _run_t = -1.0;
    bool _asked = false, _written = false, _started = false;
};

}  // namespace

int main(int argc, char** argv) {
    Plan plan;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has = i + 1 < argc;
        if (a == "--duo" && has) {
            const std::string role = argv[++i];
            plan.host = role != "join";
            plan.solo = role == "solo";
        } else if (a == "--duo-axe" && has) {
            plan.axe = std::atoi(argv[++i]);
        } else if (a == "--duo-room" && has) {
            plan.room_file = argv[++i];
        } else if (a == "--duo-server" && has) {
            plan.server = argv[++i];
        } else if (a == "--duo-nick" && has) {
            plan.nick = argv[++i];
        } else if (a == "--duo-night") {
            plan.night = true;
        } else if (a == "--duo-fight") {
            plan.fight = true;
        } else if (a == "--duo-chop") {
            plan.chop = true;
        } else if (a == "--duo-trace" && has) {
            plan.trace = argv[++i];
        } else if (a == "--duo-down") {
            plan.down = true;
        } else if (a == "--duo-down-at" && has) {
            plan.down = true;
            plan.down_at = std::atof(argv[++i]);
        } else if (a == "--duo-gift" && has) {
            std::stringstream ss(argv[++i]);
            std::vector<std::string> part;
            for (std::string p; std::getline(ss, p, ':');) part.push_back(p);
            plan.gift_kind = part.empty() ? "" : part[0];
            plan.gift_n = part.size() > 1 ? std::atoi(part[1].c_str()) : 0;
            if (part.size() > 2) plan.gift_times = std::max(1, std::atoi(part[2].c_str()));
            if (part.size() > 3) plan.gift_every = std::atof(part[3].c_str());
        } else if (a == "--duo-leave-after-gift" && has) {
            plan.leave_after_gift = std::atof(argv[++i]);
        } else if (a == "--duo-end-after-leave" && has) {
            plan.end_after_leave = std::atof(argv[++i]);
        } else if (a == "--duo-voyage") {
            plan.voyage = true;
        } else if (a == "--duo-ascent") {
            plan.voyage = plan.ascent = true;
        } else if (a == "--duo-players" && has) {
            plan.players = std::clamp(std::atoi(argv[++i]), 1, 4);
        } else if (a == "--duo-hardy") {
            plan.hardy = true;
        } else if (a == "--duo-revive") {
            plan.revive = true;
        } else if (a == "--duo-walk" && has) {
            plan.walk = std::atof(argv[++i]);
        } else if (a == "--duo-look" && has) {
            std::stringstream ss(argv[++i]);
            for (std::string part; std::getline(ss, part, ',');) plan.look.push_back(std::atoi(part.c_str()));
        } else {
            rest.push_back(a);
        }
    }
    if (plan.room_file.empty() && !plan.solo) {
        std::fprintf(stderr, "tidefall-duo: --duo-room FILE is needed\n");
        return 2;
    }
    return game_main(rest, [plan](eng::SceneTree& tree) {
        auto duo = std::make_unique<Duo>(plan);
        duo->set_process_mode(eng::ProcessMode::ALWAYS);
        tree.get_root()->add_child(std::move(duo));
    });
}
