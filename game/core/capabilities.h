#pragma once
// Small capabilities that objects of several subsystems answer; callers ask with dynamic_cast.
#include <algorithm>
#include <string>

#include "engine/core/math.h"

namespace eng {
class Node3D;
}

namespace game {

// Another member's avatar: forwards raw damage to that member.
class RemoteHurtable {
public:
    virtual ~RemoteHurtable() = default;
    virtual void remote_hurt(double amount, const eng::Vec3& from) = 0;
};

// An avatar that can be down.
class DownState {
public:
    virtual ~DownState() = default;
    virtual bool is_down() const = 0;
};

// Another member's body in a run (the avatar): the member it belongs to.
class MemberBody {
public:
    virtual ~MemberBody() = default;
    virtual int member_peer() const = 0;
};

// What holds a seized player (a sea-monster tentacle): the player hangs below the hold point and each
// struggle strikes the holder through its hit.
class PlayerHolder {
public:
    virtual ~PlayerHolder() = default;
    virtual eng::Vec3 hold_point() const = 0;
    virtual double struggle_damage() const = 0;
};

// What lights the shop hint (the run's shop screen answers it).
class ShopHint {
public:
    virtual ~ShopHint() = default;
    virtual bool can_buy_something() const = 0;
};

// Creatures, structures: counted by count_of only while alive.
class Living {
public:
    virtual ~Living() = default;
    virtual bool is_alive() const = 0;
};

// Structures: the dawn repair adds a share of the maximum hit points.
class Repairable {
public:
    virtual ~Repairable() = default;
    virtual void repair(double frac) = 0;
};

// Structures the rising sea wears down (on the authority).
class FloodDamageable {
public:
    virtual ~FloodDamageable() = default;
    virtual double flood_max_hp() const = 0;
    // Height of the structure's base (world y).
    virtual float flood_base() const = 0;
    virtual void flood_damage(double amount) = 0;
};

// Anything whose health the overlay shows: creatures, structures, the camp, trees, rocks, bosses.
class Health {
public:
    virtual ~Health() = default;
    virtual double hp_ratio() const = 0;
    virtual double health() const { return hp_ratio(); }
    virtual double max_health() const { return 1.0; }
};

// A name the overlay shows (creatures, structures).
class Named {
public:
    virtual ~Named() = default;
    virtual std::string shown_name() const = 0;
};

// A boss's short status after its name on the boss bar ("ОТКРЫТ!", "под землёй"); empty for none.
class BossStatus {
public:
    virtual ~BossStatus() = default;
    virtual std::string boss_status() const = 0;
};

// The night spawner (group "spawner") as the evening's warning asks it: can it make this kind?
class NightPlan {
public:
    virtual ~NightPlan() = default;
    virtual bool makes(const std::string& kind) const = 0;
};

// The day clock as the overlay and the rules read it and hold it.
class DayClock {
public:
    virtual ~DayClock() = default;
    virtual int clock_phase() const = 0;   // DAY, EVENING, NIGHT or DAWN
    virtual double elapsed() const = 0;    // seconds into the phase
    virtual double time_left() const = 0;  // seconds left in the phase
    virtual double progress() const = 0;   // 0 ... 1 through the phase
    // Stops (false) or runs the clock again: while the members load, and at sea until endless play.
    virtual void set_running(bool on) = 0;
};

// The shipyard as the overlay and the pause menu read it.
class ShipyardInfo {
public:
    static constexpr int STAGES = 6;
    // The hull in metres (length, half-width scale, side height above the keel amidships): the yard,
    // its placement ghost, the ship afloat and the sea loot all measure by it.
    static constexpr double HULL_L = 8.0, HULL_W = 1.45, HULL_D = 1.6;
    // Spider silk sewn into the sail's canvas instead of its coins.
    static constexpr int SILK_CANVAS = 8;
    // What the ship's stages (and the trader's canvas) cost a team of that many players.
    static double team_mult(int players) { return 1.0 + 0.5 * std::max(players - 1, 0); }
    virtual ~ShipyardInfo() = default;
    virtual int stage_count() const = 0;
    virtual double progress() const = 0;  // 0 ... 1 of the stage under way
    virtual bool standing() const = 0;    // not torn down (a broken yard still stands)
};

// The voyage as the overlay and the pause menu read it, in one snapshot a frame.
struct VoyageView {
    enum Phase { IDLE, LAUNCH, CRUISE, FIGHT, SAIL, ARRIVE, DONE };
    Phase state = IDLE;
    bool ship = false;                      // a live ship afloat
    double ship_hp = 0.0, ship_max_hp = 1.0;
    double progress = 0.0;                  // 0 at the launch point ... 1 at the harbour
    double remaining = 0.0;                 // metres to the harbour
    int powder = 0, round_n = 0, tentacles_left = 0;
    bool capsized = false, capsize_on = false;
    std::string hud_hint;                   // the centre line at sea, in the device's wording
    double sail_time = 0.0;                 // seconds under way so far
    bool active() const { return state >= LAUNCH && state <= ARRIVE; }
};
class VoyageInfo {
public:
    virtual ~VoyageInfo() = default;
    virtual VoyageView voyage_view() const = 0;
};

// The voyage's launch as the shipyard window asks for it.
class VoyageLaunch {
public:
    virtual ~VoyageLaunch() = default;
    virtual std::string sail_problem() const = 0;  // why the ship cannot sail now, or ""
    virtual bool request() = 0;                    // asks for the launch; true when it was asked
};

// The visiting trader as the overlay reads it.
struct TraderView {
    bool present = false;      // his boat is moored now
    eng::Vec3 target{0.0f};    // his boat while it exists, else where he moors
    std::string hud_hint;      // "E — торговать с Савой" within reach, else empty
    bool can_open = false;     // the trade screen would open on the interact key now
};
class TraderInfo {
public:
    static constexpr double NEAR = 4.4;  // the trading distance
    virtual ~TraderInfo() = default;
    virtual TraderView trader_view() const = 0;
};

}  // namespace game

namespace game {

// A creature as turrets and their bolts see it.
class TurretPrey {
public:
    enum Kind { PLAIN, BOMBER_CRAB, GOLEM };
    virtual ~TurretPrey() = default;
    virtual bool is_targetable() const = 0;
    virtual bool turret_ok() const { return true; }
    virtual float aim_height() const { return 0.5f; }
    virtual Kind prey_kind() const { return PLAIN; }
    // The structure it is after, or null.
    virtual eng::Node3D* prey_target() const { return nullptr; }
    virtual void set_last_attacker(int /*peer*/) {}
    virtual int prey_net_id() const { return 0; }
    virtual void bolt_hit(double damage, const eng::Vec3& from, const eng::Vec3& point) = 0;
};

}  // namespace game
