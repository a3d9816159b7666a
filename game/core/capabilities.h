#pragma once
// Small capabilities that objects of several subsystems answer; callers ask with dynamic_cast.
#include "engine/core/math.h"

namespace game {

// The local player: knock-back, shake and the hurt sound when damage lands.
class HurtReceiver {
public:
    virtual ~HurtReceiver() = default;
    virtual void on_hurt(const eng::Vec3& from, double amount) = 0;
};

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

// Creatures, structures: counted by count_of only while alive.
class Living {
public:
    virtual ~Living() = default;
    virtual bool is_alive() const = 0;
};

// The island's ground as the rules see it.
class GroundInfo {
public:
    virtual ~GroundInfo() = default;
    virtual float highland_at(const eng::Vec3& p) const = 0;
};

}  // namespace game
