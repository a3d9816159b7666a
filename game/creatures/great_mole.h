#pragma once
// GreatMole: the boss of nights 8, 13, 18, …, a mole crab 2.6 times the size with stone spikes. It
// tunnels under the camp leaving a trail of cracks; at its target the ground shakes and a ring of cracks
// shows for 1.1 s, then it erupts, hurting every player within 4.5 m, damaging structures and tearing
// three pits around it. Above ground it fights for 7 s and burrows again; a pit on its way traps it for
// 6 s. At half its hit points it calls mole crabs. Killed, it leaves every player its claw and a lasting
// bonus to their tools; alive at dawn, it digs away.
#include <memory>

#include "game/core/boss_calendar.h"
#include "game/core/capabilities.h"
#include "game/creatures/boss_kit.h"
#include "game/creatures/mole_crab.h"

namespace eng {
class MeshInstance3D;
}

namespace game {

class GreatMole : public MoleCrab, public GreatMoleNights, public BossStatus {
public:
    static constexpr float SIZE = 2.6f;
    static constexpr double WARN_TIME = 1.1;
    static constexpr double ERUPT_RADIUS = 4.5;
    static constexpr double SURFACE_TIME = 7.0;
    static constexpr double BIG_STUCK = 6.0;
    static constexpr float PIT_RING = 3.4f;   // the pits stand this far round the eruption
    static constexpr float PIT_DIG = 0.7f;    // and this deep
    static constexpr float PIT_SHORE = 0.4f;  // none where the ground is at most this above the sea
    static constexpr double CRACK_EVERY = 0.28;

    GreatMole();

    using Stats = BossKit::Stats;
    // Strength on night `day` for a team of `players` (1 alone).
    static Stats stats_of(int day, int players);

    void setup(int day) override;
    void _enter_tree() override;
    void _process(double delta) override;
    void hit_raw(double dmg, const eng::Vec3& from, const eng::Vec3& point, double knockback_mult = 1.0,
                 bool critical = false) override;
    void stun(double duration) override;
    void die() override;
    void crumble() override;
    // The warning travels in the snapshot's value beside the mole's own flags.
    void net_snapshot(const eng::Vec3& pos, double yaw, double new_hp, int st, double extra) override;

    std::string boss_status() const override;
    bool warning() const { return net_puppet ? _puppet_warn : _warn > 0.0; }

    // One crack in the ground at `at` (its height taken from the island), turned by `angle`, standing
    // `life` seconds before it shrinks away; null without a world or an island.
    static eng::MeshInstance3D* crack(const eng::Vec3& at, float angle, double life);

protected:
    void _build_model() override;
    void _strike_anim(eng::Tween& tw) override;
    void _on_spawned() override;
    void _death_anim() override;
    void _crumble_anim() override;
    double _net_extra() const override { return MoleCrab::_net_extra() + (_warn > 0.0 ? 4.0 : 0.0); }
    void _surface(bool trapped) override;

private:
    double _warn = 0.0;
    double _up_t = 0.0;
    double _crack_t = 0.0;
    bool _summoned = false;
    bool _puppet_warn = false;
    void _erupt();
    void _warning_fx();
    void _erupt_fx();
    void _crack_trail(double delta);
    void _mound_shake();
    void _puppet_update(double delta);

    bool _net_warn = false;  // the latest snapshot's warning flag
};

}  // namespace game
