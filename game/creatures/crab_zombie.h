#pragma once
// CrabZombie: the sea crab, the first and commonest night creature. It climbs out of the surf and goes
// for the players and the camp with the base's behaviour; it sets its stats by day and builds and
// animates its body.
#include <array>
#include <memory>
#include <optional>

#include "game/creatures/enemy.h"

namespace game {

class CrabZombie : public Enemy {
public:
    CrabZombie();

    // Stats of day d (before the random speed factor).
    static double hp_of(int day) { return 3.0 + 1.5 * (day - 1); }
    static double damage_of(int day) { return 10.0 + 1.5 * (day - 1); }
    static double base_speed_of(int day) { return std::min(2.5 + 0.18 * (day - 1), 4.2); }

    void setup(int day) override;

protected:
    void _build_model() override;
    void _animate(double delta, double move_speed) override;
    void _windup_anim(eng::Tween& tw) override;
    void _strike_anim(eng::Tween& tw) override;
    void _on_spawned() override;
    // A kind's own shell colour in place of the random tint of the sea crab's.
    std::optional<eng::Color> _shell_colour;
    std::array<eng::Node3D*, 2> _claws{};

private:
    struct Leg {
        eng::Node3D* pivot = nullptr;
        float side = 1.0f, phase = 0.0f;
    };
    std::array<Leg, 6> _legs{};
    std::array<eng::Node3D*, 2> _pincers{};
    std::shared_ptr<eng::StandardMaterial> _shell_mat;
};

}  // namespace game
