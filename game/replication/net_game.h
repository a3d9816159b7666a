#pragma once
// NetGame: replication of a running networked game. Lives under the game scene of a networked run.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/rect2.h"
#include "engine/core/object.h"

#include "engine/core/signal.h"
#include "engine/core/variant.h"
#include "engine/scene/node.h"
#include "game/core/cost.h"
#include "game/core/services.h"
#include "game/creatures/enemy_net.h"
#include "game/gather/gather_net.h"

namespace eng {
class CanvasLayer;
class ColorRect;
class Control;
class Label;
class Node3D;
}

namespace game {

class Enemy;
class GameState;
class Message;
class RemotePlayer;
class Rock3D;
class TeamPlay;
class Tree3D;

class NetGame : public eng::Node, public ReplicationLink {
public:
    static constexpr double SEND_ENEMIES = 0.1;   // creature snapshot "en" and turret aim "ta", host
    static constexpr double SEND_STRUCT = 1.0;    // structure hit points "sh", host
    static constexpr double SEND_CLOCK = 1.0;     // day clock "clock", host
    static constexpr double LOAD_TIMEOUT = 40.0;  // the longest the host waits for "loaded"
    // A waiting client says "loaded" again this often: the first one may reach a host that has not
    // registered its handlers yet (a restart), and the host answers a late one with "go".
    static constexpr double LOADED_RESEND = 3.0;
    static constexpr double TOAST_TIME = 4.0;
    static constexpr float TOAST_TOP = 166.0f;    // below the compasses and the voyage, boss and ship bars
    static constexpr double CLOSE_DELAY = 2.5;    // room closed: seconds before the main menu

    NetGame();
    ~NetGame() override;
    static inline NetGame* inst = nullptr;  // the live replication object or null

    // ---- the run (net_game_run.cpp) ----
    // Starts replication of the run the game scene has just built, in a fixed order: role, numbering,
    // the camp, avatars, handlers, signals, overlay, team play, waiting, "loaded".
    void setup(RunScene* game);
    bool waiting = true;          // the load handshake is not over
    std::set<int> down_peers;     // members that are down; decisive on the host
    // Stops (on) or resumes (off) the day clock and the creature spawner.
    void set_waiting(bool on);
    // The player leaves the room; the caller changes to the main menu itself.
    void leave_to_menu();
    bool leaving() const { return _leaving; }
    // Host: members that reported "loaded" (itself included).
    const std::set<int>& loaded() const { return _loaded; }
    // Shows a toast for TOAST_TIME seconds (and tells `toasted`).
    void toast(const std::string& text) override;
    eng::Signal<std::string> toasted;
    // Set by the overlay every frame: where its banner ends, 0 with none. The toast stands under it.
    float banner_bottom = 0.0f;
    // The overlay's texts, for tests.
    std::string toast_text() const;
    std::string notice_text() const;
    std::vector<std::string> team_rows() const;
    // Where the team list stands on the screen (interface units); empty before its first row.
    eng::Rect2 team_list_rect() const;
    void _process(double delta) override;
    void _exit_tree() override;

    // Team play of this run, made by setup.
    eng::Handle<TeamPlay> team;
    static constexpr double OPENING_LINES = 14.0;  // the role and controls lines in the team feed
    // A downed teammate within reach: the interact key raises it and nothing else.
    bool interact_claimed() const override;

    // Trees and rocks by network id, with the handlers of their messages.
    GatherNet objects;
    // Other members' avatars by peer id.
    std::map<int, eng::Handle<RemotePlayer>> puppets;

    // The local player for the own id, else that member's avatar.
    eng::Node3D* player_node(int peer) const override;

    // ---- other players (net_game_players.cpp) ----
    static constexpr double SEND_PLAYER = 0.05;  // the own player's state "p", every peer
    // The member's avatar, made under the world at its start spot when it has none.
    RemotePlayer* make_avatar(int peer);
    // Frees the member's avatar at the end of the frame; the nick it showed (DEFAULT_NICK without one).
    std::string remove_avatar(int peer);
    // The handlers of "p" and "sw".
    void register_player_handlers();
    // The local player swung a tool: "sw" to all.
    void local_swing(bool charged) override;
    // The own player's state "p" to all at once; going down sends the short form.
    void send_player(bool going_down = false);

    // Host: every member learns the shared turret level ("tlv").
    void turret_level_changed() override;
    // Host: every member learns the camp's wall level ("camp_lv") and the structures' hit points.
    void camp_level_changed() override;
    // The member's own handlers ("hurt", "refund"), the gate that refuses requests once the run is
    // over, and those of the world, the camp's move and the shop's upgrades, beside them below.
    void register_handlers();
    // The structures' handlers, beside them in build/; a placement is judged from its member's figure.
    void register_structure_handlers();
    // Host: every live structure's hit points ("sh").
    void send_structures() override;
    // Host: every live turret's aim ("ta"), right after the creature snapshot.
    void send_turret_aim();
    // A price as the host computes it for that member (its role's discount): what a refused request
    // that names no payment gives back.
    static Cost price_for(int peer, const std::function<Cost(const GameState&)>& price);
    // Host: "refund" of that price to the member, with the reason; nothing when the price is empty.
    static void refund(int peer, const Cost& price, const std::string& reason);
    // A member's digs and fills (every peer judges them alike): a swing's worth at most, near where
    // the member stands. The host's own digs (blasts, burrowing creatures) are not limited.
    static constexpr double MEMBER_DIG_RATE = 12.0;  // per second: four steps in the fastest swing
    static constexpr double MEMBER_DIG_BURST = 8.0;  // two swings' steps arriving together
    static constexpr float MEMBER_DIG_REACH = 6.0f;  // metres from its last reported place
    // ---- creatures (net_game_enemies.cpp) ----
    // The creatures by id, with the handlers of their messages; points travel in this run's frame.
    EnemyNet creatures{*this};
    void register_enemy(Enemy* e) override;
    void enemy_event(Enemy* e, const std::string& type, const Fields& fields = {}) override;
    void broadcast_enemy_hit(Enemy* e, double dmg, const eng::Vec3& from, const eng::Vec3& point, bool critical) override;
    // Host: a registered creature is being freed ("egone"; none while the room is being left).
    void enemy_left(Enemy* e) override;
    // The voyage's ship-relative form of points at sea.
    eng::Vec3 net_enc(const eng::Vec3& p) const override;
    eng::Vec3 net_dec(const eng::Vec3& p) const override;
    // Avatars beside the ship within this reach ride its motion at sea.
    static constexpr float SHIP_CARRY_REACH = 45.0f;
    // The ship's motion of one step: avatars aboard by the whole of it (D), swimmers beside it by
    // its level part (F), their reported places with them.
    void carry_avatars(const eng::Transform3D& D, const eng::Transform3D& F);
    void register_enemy_handlers();
    // Host: the creature snapshot "en".
    void send_enemies();

private:
    RunScene* _game = nullptr;
    double _player_cd = 0.0;
    // Counts the player stream down and sends "p" every SEND_PLAYER.
    void _player_step(double delta);
    bool _on_hurt(const Message& m);
    bool _on_refund(const Message& m);
    // A member's dig or fill is taken (net_game_players.cpp).
    bool _member_may_dig(int peer, const eng::Vec3& at);
    void _dig_budget_step(double delta);
    std::map<int, double> _dig_budget;  // a member's digs left; filled up over time

    // The run: handshake, downs, the end, members leaving, the room closing (net_game_run.cpp).
    void _register_run_handlers();
    void _connect_signals();
    void _handshake_step(double delta);
    void _go();
    bool _on_loaded(int sender);
    // Host: the world as it stands, to a member that loaded after the start (net_game_late.cpp).
    void _send_world_to(int peer);
    void _on_local_down();
    void _on_local_up();
    bool _on_down(int peer);
    void _all_down_check();
    void _on_phase_changed(int phase);
    void _on_died();
    void _on_won();
    void _on_peer_left(int peer);
    void _on_room_closed(const std::string& reason);
    // The run cannot go on with the others: the notice says why, and the main menu follows.
    void _abandon(const std::string& why, bool leave_room);
    void _on_game_started();
    // Counts `cd` down by delta; at zero or below restarts it at `period` and says so.
    static bool _due(double& cd, double period, double delta);
    std::set<int> _loaded;
    double _wait_t = 0.0, _resend_cd = 0.0;
    double _cd_enemies = 0.0, _cd_struct = 0.0, _cd_clock = 0.0;
    bool _leaving = false;

    // The overlay: toast, team list, centre notice (net_game_overlay.cpp).
    void _build_overlay();
    void _refresh_overlay(double delta);
    struct Row {
        eng::Control* box = nullptr;
        eng::ColorRect* dot = nullptr;
        eng::Label* name = nullptr;
        eng::Label* role = nullptr;
        eng::ColorRect* fill = nullptr;
    };
    eng::CanvasLayer* _layer = nullptr;
    eng::Label* _toast = nullptr;
    eng::Label* _notice = nullptr;
    eng::Control* _list = nullptr;
    std::map<int, Row> _rows;
    double _toast_t = 0.0;
    float _toast_top = TOAST_TOP;
};

}  // namespace game
