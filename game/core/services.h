#pragma once
// What the run's rules need of higher layers, declared here so the core never includes them:
// the network (Net), the sound service (Sfx) and the camp (Camp).
#include <string>

#include "game/core/cost.h"
#include "game/core/singleton.h"

namespace game {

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

// The sound service (Sfx).
class SoundLink : public Singleton<SoundLink> {
public:
    virtual ~SoundLink() = default;
    virtual void play_sound(const std::string& sound_name, float volume_db, float pitch_rand) = 0;
};

// The run's camp as the rules see it.
class CampLink {
public:
    virtual ~CampLink() = default;
    virtual int wall_level() const = 0;
    virtual void rug_laid() = 0;  // the camp gains the rug's hit points
};

}  // namespace game
