#pragma once
// Bat: cave bats hang asleep under the roof of the caves, wake when a player comes close or strikes one,
// swarm the intruders while any stays near their roost and then hang up again. Night bats come with
// the night, hunt one player at a time and keep out of lit ground. Both circle their prey and dart in
// to bite.
#include <array>
#include <memory>

#include "game/creatures/enemy.h"

namespace eng {
class StandardMaterial;
}

namespace game {

class EnemySpawner;
class Structure;

class Bat : public Enemy {
public:
    static constexpr float FLY_H = 2.2f;
    static constexpr double LEASH = 20.0;
    static constexpr double WAKE_R = 7.0;
    static constexpr double CHAIN_R = 10.0;  // a waking bat wakes roosting neighbours this near
    static constexpr double SHY_LIGHT = 0.15;
    static constexpr float RIM_STEP = 0.35f;  // radians the rim goal runs ahead of the bat

    eng::Vec3 home{0.0f};
    double roof = 3.0;
    bool roosting = false;

    Bat();

    // A cave bat hanging asleep at `roost`, its home the ground under it; null when the factory gives nothing.
    static Bat* spawn_roosting(EnemySpawner& sp, const eng::Vec3& roost, float roof);
    // The light a night bat keeps out of at p: the nearest lit one whose circle holds p, else null.
    static Structure* shy_light(const eng::Vec3& p);

    void setup(int day) override;
    void _enter_tree() override;
    void _process(double delta) override;
    void hit_raw(double dmg, const eng::Vec3& from, const eng::Vec3& point, double knockback_mult = 1.0,
                 bool critical = false) override;
    bool turret_ok() const override { return !roosting; }

    void wake();
    eng::Vec3 roost_point() const { return home + eng::Vec3(0.0f, static_cast<float>(roof - 0.35), 0.0f); }
    const eng::Vec3& fly_velocity() const { return _fly_vel; }
    double bite_cooldown() const { return _bite_cd; }

private:
    // The cave bat's prey: the living player within the leash of home nearest to the bat, else null.
    eng::Node3D* _intruder() const;
    void _copy_frame(double delta);
    void _grow(double delta);
    void _squeak_tick(double delta);

    eng::Vec3 _fly_vel{0.0f};
    double _bite_cd = 0.0;
    double _orbit = 0.0;
    struct Wing {
        eng::Node3D* pivot = nullptr;
        float side = 1.0f;
    };
    std::array<Wing, 2> _wings{};
    eng::Node3D* _body_root = nullptr;
    double _squeak = 0.0;
    double _born = 0.0;

protected:
    void _build_model() override;
    void _animate(double delta, double move_speed) override;
    void _on_spawned() override;
    void _death_anim() override;
    void _crumble_anim() override;
    double _net_extra() const override { return roosting ? 1.0 : 0.0; }
};

}  // namespace game
