#pragma once
// KrakenCast: the sea monster and its tentacles as the voyage's director drives them. It makes them
// through the spawner's kinds, finds the monster on every peer (a client's is the replicated copy)
// and answers the director's questions about them.
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "game/voyage/voyage_ship.h"

namespace game {

class Kraken;

class KrakenCast : public FightCast {
public:
    // Adds the monster's and the tentacles' kind words to the spawner's table (once) and has every
    // voyage use this cast.
    static void install();

    bool monster_alive() const override;
    bool monster_deep() const override;
    bool monster_ascent() const override;
    eng::Vec3 monster_pos() const override;
    double monster_hp() const override;
    double monster_max_hp() const override;
    void set_monster_hp(double hp) override;
    void kill_monster() override;
    void spawn_monster(const eng::Vec3& at, const eng::Vec3& deep, float yaw) override;
    void dive() override;
    void surface(const eng::Vec3& at, float yaw, double floor, bool final) override;
    bool on_bridge(const eng::Vec3& p) const override;
    bool near_eye(const eng::Vec3& p) const override;
    bool monster_eye_open() const override;
    void bridge_shake_fx() override;

    void spawn_tentacle(const std::string& kind, const eng::Vec3& at, float yaw, int side, bool in_capsize) override;
    std::vector<eng::Vec3> tentacle_positions() const override;
    int capsize_alive() const override;
    void clear_capsize_marks() override;
    std::vector<Grab> holding() const override;
    void release_all() override;

    // The monster of this fight: the one made here, else the first in the group "boss".
    Kraken* monster() const;

private:
    mutable eng::Handle<Kraken> _monster;
    eng::Vec3 _last_pos{0.0f};
};

}  // namespace game
