#pragma once
// Boar: the wild pig. By day herds graze in the forest, grunt at a player who comes close and charge
// together when one of them is provoked; at night night boars break out at the forest's edge and ram
// the camp's structures at full speed.
#include <array>
#include <memory>

#include "game/creatures/beast.h"

namespace eng {
class StandardMaterial;
}

namespace game {

class EnemySpawner;

class Boar : public Beast {
public:
    static constexpr double ALERT_R = 6.0;
    static constexpr double CHARGE_R = 4.5;
    static constexpr double NIGHT_CHARGE = 8.0;
    static constexpr double MEAT_NIGHT = 0.4;
    static constexpr double HERD_CHAIN = 18.0;  // a newly angry boar rouses herd-mates this near

    double base_speed = 4.0;
    double charge_speed = 7.0;
    int herd = -1;

    Boar();

    // A wild boar of herd `herd` made at `at`, roaming round `home`; null when the factory gives nothing.
    static Boar* spawn_wild(EnemySpawner& sp, const eng::Vec3& at, const eng::Vec3& home, int herd);
    // Whether a night boar with this creature id drops meat in a networked game (every peer alike).
    static bool night_meat(int net_id) { return (net_id * 53 + 7) % 100 < 40; }

    void setup(int day) override;
    void _process(double delta) override;
    void die() override;
    void provoke() override;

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
    eng::Node3D* _snout = nullptr;
    eng::Node3D* _torso = nullptr;
    std::array<eng::Node3D*, 4> _legs{};
    double _dig = 0.0;
    double _gait = 0.0;
};

}  // namespace game
