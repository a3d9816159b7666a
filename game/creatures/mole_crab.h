#pragma once
// MoleCrab: a crab that travels under the ground, seen only as a moving mound of earth. It cannot be
// hit or aimed at while burrowed and breaks out beside its target to fight like a sea crab; a pit the
// players dug traps it for a while, taking extra damage. When its target gets far it burrows again.
#include <memory>

#include "game/creatures/crab_zombie.h"

namespace eng {
class CpuParticles3D;
class MeshInstance3D;
}  // namespace eng

namespace game {

class MoleCrab : public CrabZombie {
public:
    static constexpr const char* NAME = "Кротокраб";
    static constexpr float UNDER_DEPTH = 0.75f;
    static constexpr double STUCK_TIME = 4.0;
    static constexpr double SURFACE_DIST = 2.6;
    static constexpr double REBURROW_CD = 8.0;
    static constexpr double REBURROW_DIST = 12.0;
    static constexpr float PIT_DEPTH = 0.55f;  // a hole deeper than this traps it

    bool burrowed = true;
    double stuck = 0.0;

    MoleCrab();

    static double hp_of(int day) { return 5.0 + 1.4 * std::max(day - 3, 0); }
    static double damage_of(int day) { return 12.0 + 1.5 * std::max(day - 3, 0); }
    static double base_speed_of(int day) { return std::min(2.6 + 0.15 * std::max(day - 3, 0), 3.8); }

    void setup(int day) override;
    bool is_targetable() const override;
    void _process(double delta) override;
    void hit(double dmg, const eng::Vec3& from, const eng::Vec3& point, double knockback_mult = 1.0,
             bool critical = false) override;
    // The host's "emole" on a copy.
    void net_mole(bool is_burrowed, bool trapped);

    double reburrow_cooldown() const { return _reburrow_cd; }
    bool is_stuck() const { return net_puppet ? _net_extra_v >= 2.0 : stuck > 0.0; }
    eng::MeshInstance3D* mound() const { return _mound; }

protected:
    void _build_model() override;
    void _on_spawned() override;
    void _crumble_anim() override;
    double _net_extra() const override { return (burrowed ? 1.0 : 0.0) + (stuck > 0.0 ? 2.0 : 0.0); }
    // Out of the ground, stuck when `trapped` by a pit; the host tells the copies.
    virtual void _surface(bool trapped);
    void _burrow();

    eng::MeshInstance3D* _mound = nullptr;
    eng::CpuParticles3D* _dust_p = nullptr;

private:
    void _tunnel(double delta);
    void _mound_anim(double delta);
    void _shake();

    double _dig_snd = 0.0;
    double _reburrow_cd = REBURROW_CD;
};

}  // namespace game
