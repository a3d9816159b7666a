#pragma once
// What the run's rules need of higher layers, declared here so the core never includes them:
// the run's replication (NetGame), the sound service (Sfx), the camp (Camp), the island, the local
// player and the game scene. The network's part is in net_link.h.
#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/core/math.h"
#include "engine/core/variant.h"
#include "game/core/message_fields.h"
#include "game/core/singleton.h"

namespace eng {
class Node3D;
}

namespace game {

class Enemy;

// The replication of a networked run, told by the rules what changed. `live()` is null outside one.
class ReplicationLink {
public:
    virtual ~ReplicationLink() = default;
    static ReplicationLink* live() { return _live; }
    // A test that runs several peers in one process chooses whose replication answers.
    static void make_live(ReplicationLink* r) { _live = r; }

    virtual void toast(const std::string& text) = 0;
    virtual void send_structures() = 0;  // the host's structure snapshot, now
    virtual void camp_level_changed() = 0;
    virtual void turret_level_changed() = 0;
    virtual void local_swing(bool charged) = 0;
    // The body of a member (the local player for this peer), or null.
    virtual eng::Node3D* player_node(int peer) const = 0;
    // The host's creatures: registered at their spawn, told of what everyone sees, forgotten as they leave.
    virtual void register_enemy(Enemy* e) = 0;
    virtual void enemy_event(Enemy* e, const std::string& type, const Fields& fields = {}) = 0;
    virtual void broadcast_enemy_hit(Enemy* e, double dmg, const eng::Vec3& from, const eng::Vec3& point, bool critical) = 0;
    virtual void enemy_left(Enemy* e) = 0;
    // A point as the game messages carry it (relative to the ship while it sails), and back here.
    virtual eng::Vec3 net_enc(const eng::Vec3& p) const { return p; }
    virtual eng::Vec3 net_dec(const eng::Vec3& p) const { return p; }
    // True while the interact key belongs to raising a downed teammate: other users ignore it.
    virtual bool interact_claimed() const { return false; }
    static bool interact_taken() { return _live && _live->interact_claimed(); }

protected:
    static inline ReplicationLink* _live = nullptr;
};

// The game scene as the layers below it see it.
class RunScene {
public:
    virtual ~RunScene() = default;
    // Endless play after a won run (and the other members told).
    virtual void continue_endless() = 0;
    // Stops (on) or resumes (off) the creature spawner while the members load.
    virtual void hold_spawner(bool on) = 0;
};

// The sound service (Sfx).
class SoundLink : public Singleton<SoundLink> {
public:
    virtual ~SoundLink() = default;
    virtual void play_sound(const std::string& sound_name, float volume_db, float pitch_rand) = 0;
};

// The run's island as the rules ask it: its ground, its sea and spawn point, and the changes the rules
// make to it. The world's island answers; the game scene hands it to GameState (`set_island`).
class IslandLink {
public:
    enum Biome { BEACH = 0, SWAMP = 1, MEADOW = 2, FOREST = 3, HIGH = 4 };
    // The island is a square of HALF metres each way from the origin, on a grid of CELL metres.
    static constexpr float HALF = 150.0f;
    static constexpr float CELL = 1.5f;
    static constexpr float NO_DIG_RADIUS = 5.0f;  // the camp's zone
    // Grid vertex (i, j) at height 0.
    static eng::Vec3 vertex_point(int i, int j) {
        return eng::Vec3(-HALF + static_cast<float>(i) * CELL, 0.0f, -HALF + static_cast<float>(j) * CELL);
    }

    virtual ~IslandLink() = default;

    // Ground queries: p.x and p.z only; outside the square the border value.
    virtual float height_at(const eng::Vec3& p) const = 0;
    virtual float slope_at(const eng::Vec3& p) const = 0;
    virtual float swamp_at(const eng::Vec3& p) const = 0;
    virtual float highland_at(const eng::Vec3& p) const = 0;
    virtual int biome_at(const eng::Vec3& p) const = 0;
    virtual float dug_at(const eng::Vec3& p) const = 0;
    // What a shovel meets: "water", "camp", "filling", "deep", "roots", "rock", "crag", "peat", "stone", "sand".
    virtual std::string dig_material(const eng::Vec3& p) const = 0;
    // Footstep surface: "water", "stone", "sand" or "grass".
    virtual std::string step_surface(const eng::Vec3& p) const = 0;
    virtual bool on_island(const eng::Vec3& p) const = 0;
    // Share of the land as generated that stands above level l now.
    virtual float land_fraction(float l) const = 0;

    virtual float sea_height() const = 0;
    virtual eng::Vec3 spawn_place() const = 0;
    virtual float summit() const = 0;  // the highest ground: the sea there ends the run
    virtual int64_t seed() const = 0;  // the world seed every peer shares

    // A local dig is sent to the peers; net_dig and net_fill apply a peer's without sending it again.
    virtual void dig(const eng::Vec3& p, float amount) = 0;
    virtual void net_dig(const eng::Vec3& p, float amount) = 0;
    virtual void net_fill(const eng::Vec3& p, float amount) = 0;
    virtual void flash_no_dig() = 0;
    virtual void flatten_pad(const eng::Vec3& center, float flat_r, float blend_r) = 0;
    virtual void move_no_dig_zone(const eng::Vec3& center, float radius = NO_DIG_RADIUS) = 0;
    virtual void set_spawn_place(const eng::Vec3& p) = 0;  // where the camp now stands
    // The rising sea: its level, what it drowns of the ground's decor, and the storm on its surface.
    virtual void set_sea_level(float l) = 0;
    virtual void flood_decor(float /*l*/) {}
    virtual void sea_storm(float /*strength*/) {}
};

// The local player as the rules reach it: hurt, shaken, lit and lifted. The game scene hands it to
// GameState (`set_player`); a stand-in body that answers nothing may stand in its place.
class PlayerLink {
public:
    virtual ~PlayerLink() = default;
    // Damage landed: knock-back away from the blow, shake and the hurt sound.
    virtual void on_hurt(const eng::Vec3& from, double amount) = 0;
    // The first-person view shaken by blows, falls and breaks nearby.
    virtual void shake(double /*strength*/) {}
    // The lantern the day cycle lights, 0 .. 1.
    virtual bool has_lantern() const { return false; }
    virtual void set_lantern(float /*strength*/) {}
    // The ground beneath rises: the body leaves it at least this fast upward.
    virtual void lift(float /*speed*/) {}
};

// The darkening of the screen's edges after a shadow's blow, 0 .. 1: creatures raise it, the overlay
// shows it and lets it fade.
class ScreenDark {
public:
    static inline double k = 0.0;
    static void darken(double v) { k = std::clamp(std::max(k, v), 0.0, 1.0); }
};

// The run's camp as the rules see it.
class CampLink {
public:
    virtual ~CampLink() = default;
    virtual int wall_level() const = 0;
    virtual void rug_laid() = 0;  // the camp gains the rug's hit points
};

}  // namespace game
