#pragma once
// SpiderQueen: the boss asleep in the lair. A player close by or a blow wakes her; awake she fights
// and calls brood; when the players leave her leash she walks home, sleeps and heals. Her death
// sets queen_dead on every peer and drops her silk.
#include <vector>

#include "game/creatures/spider.h"

namespace game {

class SpiderQueen : public Spider {
public:
    static constexpr double WAKE_R = 11.0;
    static constexpr double SUMMON_CD = 13.0;
    static constexpr int MAX_BROOD = 4;
    static constexpr int SILK = 10;
    static constexpr double LEASH_R = 30.0;
    static constexpr double FIRST_SUMMON = 5.0;

    bool asleep = true;

    SpiderQueen();

    static double hp_of(int day, double mp) { return (80.0 + 4.0 * day) * mp; }

    void setup(int day) override;
    void _process(double delta) override;
    void hit_raw(double dmg, const eng::Vec3& from, const eng::Vec3& point, double knockback_mult = 1.0,
                 bool critical = false) override;
    void die() override;
    void crumble() override;
    bool net_ability(const std::string& word, const Message& m) override;

    void wake();
    int brood_alive() const;
    // The brood she called and still keeps count of.
    const std::vector<eng::Handle<Enemy>>& brood() const { return _brood; }
    // Tests: she calls again on her next frame.
    void call_brood_now_for_test() { _summon = 0.0; }

protected:
    void _on_spawned() override {}
    void _arrive_home() override;

private:
    double _summon = 0.0;
    std::vector<eng::Handle<Enemy>> _brood;
    void _call_brood(double delta);
    void _fall_asleep();
};

}  // namespace game
