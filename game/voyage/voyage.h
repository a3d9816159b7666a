#pragma once
// The end of a run: from the launch of the finished ship to the mainland's pier (the win), or the
// ship sunk or left capsized (the loss), and after a win the return for endless play. The host (or
// the lone player) decides every change of phase and sends it as one "voy" event; every peer applies
// it through the same apply_* step, so a client's voyage only follows. The class spans
// voyage.cpp (phases, weather, hints), voyage_fight.cpp (the fight's director),
// voyage_motion.cpp (the ship's motion, carrying, the ship-relative encoding), voyage_deck.cpp (the
// deck weapons' requests and the ink) and voyage_net.cpp.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/rng.h"
#include "engine/core/variant.h"
#include "engine/scene/node.h"
#include "game/core/capabilities.h"
#include "game/core/message_fields.h"
#include "game/voyage/sea_voyage.h"
#include "game/voyage/voyage_ship.h"

namespace eng {
class AudioPlayer;
class CanvasLayer;
class ColorRect;
class InputEvent;
class Node3D;
}  // namespace eng

namespace game {

class Cannon;
class Harpoon;
class Message;
class InkFx;
class KrakenTentacle;
class SeaFx;
class SeaLoot;
class StormFx;

class Voyage : public eng::Node, public SeaVoyage, public VoyageInfo, public VoyageLaunch {
public:
    static constexpr double LAUNCH_TIME = 2.8;
    static constexpr double CRUISE_SPEED = 3.4, FIGHT_SPEED = 2.4, SAIL_SPEED = 6.5;
    static constexpr double HOLD_GAP = 110.0;
    static constexpr double SIGNS_AT = 40.0, CLOSER_AT = 58.0, ATTACK_AT = 78.0;
    static constexpr double TURN_RATE = 0.22;
    static constexpr double CAP_ROLL = 40.0, CAP_RATE = 2.4, CAP_TIME = 45.0, RIGHT_TIME = 6.0, CAP_DMG = 0.15;
    static constexpr double ARRIVE_TIME = 6.0;
    static constexpr int REWARD = 50;
    static constexpr double DEEP = 1.5;
    static constexpr float OFF_SHORE = 16.0f;       // beyond the monster's ascent beside the ship
    static constexpr double DEV_SHORE_WAIT = 40.0;  // a development start's fight waits no longer for it
    static constexpr double RESCUE_TIME = 2.0;
    static constexpr double PATCH_BELOW = 0.5, PATCH_HEAL = 0.15;
    static constexpr double NET_REL = 5000.0;
    static constexpr float SHIP_W = static_cast<float>(ShipyardInfo::HULL_W),
                           SHIP_L = static_cast<float>(ShipyardInfo::HULL_L);  // the hull's half-width and length
    // Without the sea monster in the game the fight is storm and flotsam for this long, then won.
    static constexpr double NO_MONSTER_FIGHT = 25.0;
    static constexpr double POSE_EVERY = 0.1;

    // The live voyage.
    static inline eng::Handle<Voyage> inst;
    // The ship (tests put in their own; the yard's ship afloat otherwise) and the monster's cast
    // (KrakenCast::install sets it; without it the fight has no monster).
    static inline std::function<VoyageShip*(Voyage&, const eng::Vec3& pos, float yaw)> make_ship;
    static inline std::function<FightCast*(Voyage&)> make_cast;
    // Set by the game scene: close the shipyard window, the shop and a placement at the launch; the
    // host's own revival on deck for the replication layer.
    std::function<void()> close_island_screens, on_host_revived;
    // Set by the game scene: makes the captain's memo that opens after the launch.
    std::function<std::unique_ptr<eng::Node>()> make_briefing;
    eng::Handle<eng::Node> briefing;
    // Set by the replication layer: other players' avatars ride the ship's motion (D aboard, F beside).
    std::function<void(const eng::Transform3D& D, const eng::Transform3D& F, float dyaw)> carry_others;

    Voyage();
    ~Voyage() override;

    V state = IDLE;
    VoyageShip* ship = nullptr;
    FightCast* cast = nullptr;
    eng::Handle<SeaFx> fx;
    eng::Handle<StormFx> storm_fx;
    eng::Handle<SeaLoot> loot;
    eng::Handle<InkFx> ink;
    // The ship's deck weapons, taken from it at the launch.
    eng::Handle<Harpoon> harpoon;
    eng::Handle<Cannon> cannon;
    int powder = 1, hold_planks = 0;
    std::map<int, int> seized;  // peer -> the seizing tentacle's network id (0: unknown)
    int round_n = 0;
    eng::Vec3 launch_pos{0.0f};
    float launch_yaw = 0.0f;
    double voyage_time = 0.0;
    eng::Vec3 pos{0.0f};
    float yaw = 0.0f;  // the heading
    double roll = 0.0;   // radians, the steady list
    double speed = 0.0;
    double total_dist = 1.0, remaining = 0.0;
    bool capsize_on = false;
    double capsize_side = 1.0;
    int capsize_n = 0;
    bool capsized = false;
    double cap_t = 0.0, righting = 0.0;
    bool pushing = false;
    int capsize_live = -1;  // a client's count of the attempt's live grabs, from the host

    // ---- static queries (safe without a voyage) ----
    static bool active();
    static bool fighting();
    static bool moving();
    static eng::Vec3 harbor();
    // The launch point and heading for a yard at `from`.
    static std::pair<eng::Vec3, float> find_launch(const eng::Vec3& from);
    struct Entry {
        double t;
        std::string kind;
        int side;
    };
    static std::vector<Entry> round_plan(int r, int players);
    static int capsize_count(int r, int players);
    static int tentacle_count(int r, int players);
    static double wanted_speed(V state, bool capsized, bool ascent, int grabs_pos, int grabs_neg, double remaining);
    static eng::Vec3 net_enc(const eng::Vec3& p);
    static eng::Vec3 net_dec(const eng::Vec3& p);
    // Pushers' righting time: seconds for h pushers.
    static double righting_rate(int pushers);

    // ---- phases ----
    std::string sail_problem() const override;
    bool request() override;
    bool host_start();
    void apply_start(const eng::Vec3& point, float heading);
    void apply_cruise();
    void apply_fight();
    void apply_sail();
    void apply_arrive();
    void apply_endless();
    void put_on_deck();
    // A host's "voy" event, checked against its row.
    void net_event(const Message& m);
    static void register_net_handlers();

    double progress() const;
    std::string hud_hint() const;
    std::string interact_label() const;
    VoyageView voyage_view() const override;

    // ---- the fight ----
    int tentacles_left() const;
    int capsize_alive() const;
    int capsize_need() const;
    bool near_hull(const eng::Vec3& p) const;
    void host_damage_ship(double amount, const eng::Vec3& at);
    void host_loot_request(int peer, int id);
    // The local player stands by the weapon and may fire it now.
    bool harpoon_near() const;
    bool cannon_near() const;
    // A player's shot, on the authority; the kill is credited to `peer`.
    void host_harpoon_request(int peer);
    void host_cannon_request(int peer);
    // Ink beside the ship: the director's and the monster's (authority), and its look on every peer.
    void host_ink(const eng::Vec3& at);
    void apply_ink(const eng::Vec3& at);
    void apply_harpoon(const eng::Vec3& at);
    void apply_cannon(const eng::Vec3& at, int powder_left);
    void host_push(int peer);
    void host_grab_strong(int side);
    // Seizing: the host records a tentacle's catch and its end on every peer.
    int peer_of(const eng::Node* player) const;
    bool is_seized(int peer) const { return seized.count(peer) > 0; }
    bool victim_ok(int peer) const;
    void host_seize(KrakenTentacle* tentacle, int peer);
    void host_unseize(int peer, bool thrown, double side, bool quiet);
    void apply_seize(int peer, int tentacle_id, eng::Node3D* tentacle);
    void apply_unseize(int peer, bool thrown, double side, bool quiet);
    void apply_round(int r);
    void apply_capsize_attempt(double side, int n);
    void apply_capsize_end();
    void apply_strong(double side);
    void apply_surface(bool final);
    void apply_patch();
    void apply_capsize(double side);
    void apply_righted();
    // The shakes of the monster's bridge (host; every peer applies).
    void host_bridge_warn();
    void apply_bridge_warn();
    void host_bridge_shake();
    void apply_bridge_shake();
    // Whether p stands on the monster's bridge in its final ascent.
    bool on_bridge(const eng::Vec3& p) const;
    // Development: the fight is won now.
    void dev_end_fight();
    // Development: the fight begins as the ship cruises, the monster already in its last third and
    // no tentacles sent, so it rises at once for its final ascent; no memo, the player turned to it.
    void dev_ascent() { _dev_ascent = true; }
    // Development: the fight begins as the cruise begins, without the omens' minute.
    void dev_fight() { _dev_fight = true; }

    // ---- the sea frame the effects read ----
    V stage() const override { return state; }
    eng::Node3D* ship_node() const override;
    eng::Transform3D flat_xf() const override;
    double storm_k() const override { return _storm; }
    double ship_speed() const override { return speed; }
    float heading() const override { return yaw; }
    bool is_capsized() const override { return capsized; }
    int powder_count() const override { return powder; }
    void set_powder(int n) override { powder = n; }
    double ship_hp() const override;
    double ship_max_hp() const override;
    void set_ship_hp(double hp) override;
    bool is_aboard(const eng::Vec3& p) const override;
    eng::Vec3 deck_point(float x, float z) const override;
    float half_w(float t) const override;

    // For checks.
    double phase_time() const { return _t; }
    double cruise_time() const { return _vt; }
    int signs() const { return _signs; }
    double storm_target() const { return _storm_target; }
    double tension() const { return _tension_vol; }
    double arrive_time() const { return _arrive_t; }
    bool flash_started() const { return _flash_started; }
    float fade_alpha() const;  // the launch's black and the arrival's white over the view
    bool placed() const { return _placed; }
    const std::vector<Entry>& queue() const { return _queue; }
    double roll_extra() const { return _roll_extra; }
    double overboard_time() const { return _ob_t; }
    int pose_count() const { return _poses_sent; }

    void _enter_tree() override;
    void _exit_tree() override;
    void _ready() override;
    void _process(double delta) override;
    void _physics_process(double delta) override;
    void _unhandled_input(eng::InputEvent& e) override;

    // Whether water `h` m below the sea is deep enough under every point of a hull centred at `c`.
    static bool hull_deep(const eng::Vec3& c, float h);
    // The storm at strength `s` at once, not by its slow turn.
    void set_storm_now(double s) { _storm = _storm_target = s; }

private:
    // phases
    void _launch();
    void _fade_launch();
    void _arrival_flash();
    void _open_briefing();
    void _signs_step();
    void _host_begin_fight();
    void _host_victory();
    void _weather_step(double delta);
    void _capture_weather();
    void _music_step(double delta);
    void _banner(const std::string& title, const std::string& sub, const eng::Color& c);
    void _sound(const std::string& name, float db, float pitch_rand = 0.08f);
    void _send(const Fields& event);
    bool _authority() const;
    bool _run_over() const;
    // No land within the monster's reach of either beam: a development start's fight waits for it.
    bool _off_shore() const;
    eng::Node3D* _player() const;
    // fight
    void _fight_step(double delta);
    void _next_round();
    void _run_queue(double delta);
    void _spawn_tentacle(const std::string& kind, int side, bool in_capsize);
    void _host_capsize_attempt(int side);
    void _host_capsize();
    void _host_surface();
    void _capsized_step(double delta);
    void _host_righted();
    void _throw_overboard(double side, float extra_out);
    // The interact key by a weapon: the local checks, then the request.
    void _fire_harpoon();
    void _fire_cannon();
    int _own_peer() const;
    // motion
    void _steer(double delta);
    void _follow(double delta);
    void _apply_pose(double delta);
    void _carry();
    void _slide_and_float(double delta);
    void _overboard_step(double delta);
    eng::Transform3D _ship_xf(double roll_shown, double pitch, double heave) const;

    double _t = 0.0, _vt = 0.0, _sway_t = 0.0, _clock = 0.0;
    bool _placed = false, _won_called = false, _flash_started = false;
    int _signs = 0;
    double _arrive_t = 0.0;
    double _storm = 0.0, _storm_target = 0.0;
    struct Look {
        bool captured = false;
        eng::Color fog, sky_top, sky_horizon;
        float fog_density = 0.0f, ambient = 0.0f, sun = 0.0f;
    } _look;
    double _tension_vol = 0.0;
    eng::AudioPlayer* _tension = nullptr;
    eng::CanvasLayer* _layer = nullptr;
    eng::ColorRect* _fade = nullptr;
    double _fade_a = 0.0;
    // the fade's scripted steps: (time from its start, what happens)
    double _fade_t = -1.0;
    int _fade_step = 0;
    // fight
    std::vector<Entry> _queue;
    double _queue_t = 0.0, _round_t = 0.0;
    bool _surfaced = false;
    std::map<int, double> _helpers;
    double _rt_send = 0.0;
    double _deck_pending = -1.0;
    double _no_monster_t = 0.0;
    bool _dev_ascent = false, _dev_fight = false;
    // motion
    double _roll_extra = 0.0, _roll_kick = 0.0, _cap_roll = 0.0;
    double _pose_send = 0.0;
    eng::Array _net_pose;
    double _net_pose_age = 0.0;
    eng::Transform3D _prev_xf;
    float _prev_yaw = 0.0f;
    bool _player_was_aboard = true;
    double _ob_t = 0.0;
    int _poses_sent = 0;
    eng::Rng _rng;
};

}  // namespace game
