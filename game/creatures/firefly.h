#pragma once
// Firefly: a small glowing flying insect that goes for the lit torches, hovering over one until it
// has put it out, then looking for the next; with no lit torch in reach it circles the players and
// darts in to bite. Its light swells while it douses, so players can see which torch is in danger.
#include <array>
#include <memory>

#include "game/creatures/enemy.h"

namespace eng {
class OmniLight3D;
class StandardMaterial;
}  // namespace eng

namespace game {

class Torch;

class Firefly : public Enemy {
public:
    static constexpr float FLY_H = 2.4f;
    static constexpr double HOVER_H = 2.35;
    static constexpr double DOUSE_NEED = 1.4;
    static constexpr double TORCH_REACH = 70.0;
    static constexpr double FLOOR = 0.7;  // least height over the ground or the sea, whichever is higher

    Firefly();

    static double hp_of(int day) { return 1.6 + 0.35 * std::max(day - 4, 0); }
    static double damage_of(int day) { return 4.0 + 0.8 * std::max(day - 4, 0); }
    static double base_speed_of(int day) { return std::min(4.0 + 0.15 * std::max(day - 4, 0), 5.2); }
    // Its own voice, "buzz", for the sound bank.
    static void add_voices();

    void setup(int day) override;
    void _process(double delta) override;

    Torch* goal_torch() const;
    double douse_time() const { return _douse_t; }
    double bite_cooldown() const { return _bite_cd; }
    const eng::Vec3& fly_velocity() const { return _fly_vel; }

private:
    // A torch it may go for: there, in the scene and lit.
    static bool _torch_ok(const Torch* t);
    void _choose_goal();
    void _copy_frame(double delta);
    void _grow(double delta);
    void _buzz(double delta, bool hovering);
    void _glow();

    eng::Handle<Torch> _goal_torch;
    double _douse_t = 0.0;
    eng::Vec3 _fly_vel{0.0f};
    double _bite_cd = 0.0;
    double _born = 0.0;
    struct Wing {
        eng::Node3D* pivot = nullptr;
        float side = 1.0f;
    };
    std::array<Wing, 2> _wings{};
    eng::Node3D* _body_root = nullptr;
    std::shared_ptr<eng::StandardMaterial> _belly_mat;
    eng::OmniLight3D* _light = nullptr;
    double _orbit = 0.0;
    double _buzz_t = 0.0;

protected:
    void _build_model() override;
    void _animate(double delta, double move_speed) override;
    void _on_spawned() override;
    void _death_anim() override;
    void _crumble_anim() override;
    double _net_extra() const override { return _douse_t; }
};

}  // namespace game
