#pragma once
// Bear: the island's one bear, "Хозяин бора". The den bear guards the hives and raspberry bushes round
// its den by day, rears up and roars at anyone who comes near, attacks the thief and the stubborn, and
// sleeps in its den from nightfall to morning; some nights it comes to the camp as the night bear.
// Its first death in a run yields a hide besides meat.
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "game/creatures/beast.h"

namespace game {

class EnemySpawner;

class Bear : public Beast {
public:
    static constexpr const char* NAME = "Хозяин бора";
    static constexpr double WARN_R = 8.0;
    static constexpr double ANGRY_R = 6.0;
    static constexpr double GUARD_R = 7.0;
    static constexpr double WAKE_R = 3.2;
    static constexpr int MEAT = 2;
    static constexpr double THIEF_SPEED = 3.2;
    static constexpr double HIVE_R = 40.0;  // a hive robbed this near the den bear angers it

    // The places the den bear guards (ready hives and bushes by its den); the wildlife sets it while it
    // lives. Without it nobody is a thief.
    static inline std::function<std::vector<eng::Vec3>()> guarded_spots;

    Bear();

    // The den bear put out by its den; asleep at once by night and at dawn. Null when the factory gives nothing.
    static Bear* spawn_at_den(EnemySpawner& sp, const eng::Vec3& den);
    // The hit points of a bear on `day` for a team of `players` (1 alone).
    static double hp_of(int day, int players, bool night) { return (70.0 + 5.0 * day) * mp(players) * (night ? 1.2 : 1.0); }

    void setup(int day) override;
    void die() override;

    // A hive was robbed at `hive` (while the bees are awake): the den bear, awake and near, is angered.
    // The authority's; copies ignore it.
    void on_hive_robbed(const eng::Vec3& hive);
    // The first living player near home who stands within GUARD_R of a guarded place, else null.
    eng::Node3D* intruder_at_spots() const;
    double rear() const { return _rear; }
    double sleep_k() const { return _sleep_k; }

protected:
    void _build_model() override;
    void _animate(double delta, double move_speed) override;
    void _windup_anim(eng::Tween& tw) override;
    void _strike_anim(eng::Tween& tw) override;
    void _on_spawned() override;
    void _death_anim() override;
    void _on_hit_landed() override;
    void _on_mode(M m) override;
    void _calm(double delta) override;

private:
    // Night and dawn: the bear's hours in its den.
    static bool _night();
    static double mp(int players);
    double _rear = 0.0, _sleep_k = 0.0, _gait = 0.0, _puff = 0.0;
    eng::Node3D* _torso = nullptr;
    eng::Node3D* _head = nullptr;
    eng::Node3D* _jaw = nullptr;
    std::array<eng::Node3D*, 4> _legs{};
    float _lunge = 0.0f;  // the strike's forward offset, beside the sleep's drop
};

}  // namespace game
