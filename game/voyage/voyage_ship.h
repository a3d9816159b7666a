#pragma once
// What the voyage needs of the ship afloat and of the sea monster's cast, each behind a small
// interface: the ship and the monster live in their own classes, the voyage only poses, queries and
// directs them.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace eng {
class Node3D;
}

namespace game {

class VoyageShip {
public:
    virtual ~VoyageShip() = default;
    // The ship's node: the voyage sets its world transform every physics step.
    virtual eng::Node3D* node() const = 0;
    // A deck point at cross share x (-1 ... 1) and length position t (-1 stern ... 1 bow).
    virtual eng::Vec3 deck_point(float x, float t) const = 0;
    virtual bool is_aboard(const eng::Vec3& p) const = 0;
    virtual float half_w(float t) const = 0;
    virtual double hp() const = 0;
    virtual double max_hp() const = 0;
    virtual void set_hp(double v) = 0;
    // Authority only; true when the ship is sunk.
    virtual bool take_damage(double amount, const eng::Vec3& at) = 0;
    virtual void hit_fx(double amount, const eng::Vec3& at) = 0;
    virtual void set_solid(bool on) = 0;
    virtual void set_sailing(bool on) = 0;
    // The deck's world height amidships.
    virtual float deck_y() const { return deck_point(0.0f, 0.0f).y - 0.05f; }
    // Opens the rail of side (sign) near length position t for players to pass, or closes every gap.
    virtual void open_rail(int /*side*/, float /*t*/, bool /*open*/) {}
    double hp_ratio() const { return max_hp() > 0.0 ? std::clamp(hp() / max_hp(), 0.0, 1.0) : 0.0; }
};

// What lies beside the ship and moves with it (the group "ship_carry"): every physics step the voyage
// hands it the ship's level motion of that step and its change of heading.
class ShipCarried {
public:
    virtual ~ShipCarried() = default;
    virtual void carry(const eng::Transform3D& xf, float dyaw) = 0;
};

// The sea monster and its tentacles as the fight's director drives them.
class FightCast {
public:
    struct Grab {
        int side = 1;
        bool strong = false;
    };
    virtual ~FightCast() = default;
    virtual bool monster_alive() const = 0;
    virtual bool monster_deep() const = 0;    // under water, ready to be called up
    virtual bool monster_ascent() const = 0;  // in its final ascent beside the ship
    virtual eng::Vec3 monster_pos() const = 0;
    virtual double monster_hp() const = 0;
    virtual double monster_max_hp() const = 0;
    virtual void spawn_monster(const eng::Vec3& at, const eng::Vec3& deep, float yaw) = 0;
    virtual void spawn_tentacle(const std::string& kind, const eng::Vec3& at, float yaw, int side, bool in_capsize) = 0;
    virtual std::vector<eng::Vec3> tentacle_positions() const = 0;
    virtual int capsize_alive() const = 0;
    virtual void clear_capsize_marks() = 0;
    virtual std::vector<Grab> holding() const = 0;
    virtual void release_all() = 0;
    virtual void dive() = 0;
    virtual void surface(const eng::Vec3& at, float yaw, double floor, bool final) = 0;
    // Development starts: the monster's health set outright (clamped to its range).
    virtual void set_monster_hp(double /*hp*/) {}
    // Development: the monster falls now, as from a killing blow, and every peer sees it die.
    virtual void kill_monster() {}
    // The final ascent's bridge: whether p stands on it, and its shake as every peer sees it.
    virtual bool on_bridge(const eng::Vec3& /*p*/) const { return false; }
    // The final ascent's eye: whether p is within reach of it, and whether it is open.
    virtual bool near_eye(const eng::Vec3& /*p*/) const { return false; }
    virtual bool monster_eye_open() const { return false; }
    virtual void bridge_shake_fx() {}
};

}  // namespace game
