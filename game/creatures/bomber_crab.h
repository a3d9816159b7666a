#pragma once
// BomberCrab: a sea crab with a glowing sac on its back. At its target it lights a fuse and blows up a
// second later, hurting players, structures and other creatures around it and blowing a crater into
// the island. A stun puts the fuse out; killed first, it fizzles. `blast` is open to any caller.
#include <memory>

#include "game/creatures/crab_zombie.h"

namespace eng {
class MeshInstance3D;
class OmniLight3D;
}  // namespace eng

namespace game {

class BomberCrab : public CrabZombie {
public:
    static constexpr double BLAST_RADIUS = 3.2;

    BomberCrab();

    // Stats of day d (before the random speed factor).
    static double hp_of(int day) { return 2.0 + 0.6 * std::max(day - 5, 0); }
    static double damage_of(int day) { return 32.0 + 3.0 * std::max(day - 5, 0); }
    static double base_speed_of(int day) { return std::min(3.4 + 0.12 * std::max(day - 5, 0), 4.4); }

    // The explosion, on the authority: players, structures and creatures within `radius` are hurt
    // with a fall-off, the island is dug, and the other peers are told ("boom").
    static void blast(const eng::Vec3& at, double radius, double dmg_player, double dmg_struct, Enemy* source = nullptr);
    // Only the sound, the shake and the look of an explosion (the clients' "boom").
    static void blast_fx_local(const eng::Vec3& at, double radius);
    // Share of the centre's damage a player takes at distance d (from 0.9 m above the feet).
    static double player_falloff(double d, double radius) { return 1.0 - 0.6 * d / radius; }
    // Share a structure takes with its edge at distance d.
    static double structure_falloff(double d, double radius) { return 1.0 - 0.5 * d / radius; }

    void setup(int day) override;
    void _process(double delta) override;
    void stun(double duration) override;
    void die() override;
    void net_windup() override {}
    void net_strike() override {}
    Kind prey_kind() const override { return BOMBER_CRAB; }

    double fuse() const { return _fuse; }
    bool fuse_lit() const { return _fuse >= 0.0; }

private:
    void _swell();
    void _unswell();
    void _detonate();

    eng::MeshInstance3D* _sac = nullptr;
    std::shared_ptr<eng::StandardMaterial> _sac_mat;
    eng::OmniLight3D* _glow = nullptr;
    double _beep = 0.0;
    double _fuse = -1.0;
    std::shared_ptr<eng::Tween> _swell_tw;

protected:
    void _build_model() override;
    void _windup() override;
    double _net_extra() const override { return _fuse; }
};

}  // namespace game
