#pragma once
// What the run's rules need of higher layers, declared here so the core never includes them:
// the network (Net), the run's replication (NetGame), the sound service (Sfx), the camp (Camp) and
// the game scene.
#include <algorithm>
#include <string>

#include "engine/core/math.h"
#include "engine/core/variant.h"
#include "game/core/cost.h"
#include "game/core/singleton.h"

namespace eng {
class Node3D;
}

namespace game {

class Enemy;

class NetLink : public Singleton<NetLink> {
public:
    virtual ~NetLink() = default;
    virtual bool net_active() const = 0;  // a networked run
    virtual bool net_client() const = 0;
    virtual bool net_host() const = 0;
    virtual int peer_id() const = 0;
    virtual int members() const = 0;

    // Requests and announcements the rules make; the network chooses the words.
    virtual void request_turret_upgrade(int level_seen, const std::string& spec, const Cost& paid) = 0;
    virtual void request_rug() = 0;
    virtual void announce_rug(int by) = 0;
    virtual void announce_turret_level() = 0;
};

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
    virtual void enemy_event(Enemy* e, const std::string& type, const eng::Array& args = {}) = 0;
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
