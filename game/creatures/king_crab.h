#pragma once
// KingCrab: the boss of every fifth night, a dark red sea crab three times the size with a crown and a
// shield claw held in front (blows from the front do a fifth, from behind a quarter more). Every 7 to
// 11 s it aims at a player 6 to 24 m off and dashes straight ahead; every dash ends with it dazed and its
// shield down. At two thirds and a third of its hit points it calls crabs. Killed, it leaves every
// player its shell and a lasting armour; alive at dawn, it returns to the sea.
#include <set>

#include "game/core/boss_calendar.h"
#include "game/core/capabilities.h"
#include "game/creatures/boss_kit.h"
#include "game/creatures/crab_zombie.h"

namespace game {

class KingCrab : public CrabZombie, public KingCrabNights, public BossStatus {
public:
    static constexpr float SIZE = 3.0f;
    enum M { WALK = 0, AIM = 1, DASH = 2, DAZED = 3 };
    static constexpr double AIM_TIME = 1.1;
    static constexpr double DASH_SPEED = 14.0;
    static constexpr double DASH_TIME = 1.3;
    static constexpr double FRONT_MULT = 0.2;
    static constexpr double BACK_MULT = 1.25;
    // Dazed after a dash: run out or at deep water, into a tree, rock or crag, into a structure.
    static constexpr double DAZE_END = 1.6, DAZE_OBSTACLE = 2.8, DAZE_STRUCTURE = 2.2;
    static constexpr double CHARGE_MIN = 6.0, CHARGE_MAX = 24.0;  // the band a dash is aimed across
    static constexpr float DASH_REACH = 1.6f;                     // what the dash runs into
    static constexpr float DASH_HIT = 2.4f;                       // players it tramples

    M mode = WALK;

    KingCrab();

    // Strength on night `day` for a team of `players` (1 alone).
    using Stats = BossKit::Stats;
    static Stats stats_of(int day, int players);

    void setup(int day) override;
    void _enter_tree() override;
    void _process(double delta) override;
    void hit(double dmg, const eng::Vec3& from, const eng::Vec3& point, double knockback_mult = 1.0,
             bool critical = false) override;
    void hit_raw(double dmg, const eng::Vec3& from, const eng::Vec3& point, double knockback_mult = 1.0,
                 bool critical = false) override;
    void stun(double duration) override;
    void die() override;
    void crumble() override;
    bool net_ability(const std::string& word, const Message& m) override;

    std::string boss_status() const override { return is_shield_up() ? "" : "ОТКРЫТ!"; }
    bool is_shield_up() const;
    // The factor on a blow whose attacker stands at `from`.
    double shield_mult(const eng::Vec3& from) const;
    // The mode as this peer shows it (a copy's from the snapshots).
    M shown_mode() const { return net_puppet ? _puppet_mode : mode; }
    eng::Vec3 facing() const;

    // The charge: the player (else the structure chased) it would aim at now, or null.
    eng::Node3D* charge_candidate() const;
    // Aims at the candidate now, else tries again a second later.
    void try_charge();
    double charge_cooldown() const { return _charge_cd; }
    // How many times it has called its guard (at two thirds and a third of its hit points).
    int guard_calls() const { return _summons; }
    // Tests: straight into a mode as its rules enter it, or the charge's wait set.
    void enter_for_test(M m, double seconds) { _enter(m, seconds); }
    void set_charge_cooldown_for_test(double seconds) { _charge_cd = seconds; }

private:
    double _mode_t = 0.0;
    double _charge_cd = 6.0;
    eng::Vec3 _dash_dir{0.0f, 0.0f, 1.0f};
    std::set<const eng::Node*> _dash_hit;  // compared, never followed
    int _summons = 0;
    double _block_txt = 0.0;
    M _puppet_mode = WALK;
    void _enter(M m, double seconds = 0.0);
    void _dash(double delta);
    void _crash(double daze);
    void _crash_fx(const eng::Vec3& at);
    void _dazed_fx();
    void _summon_test();
    void _puppet_update(double delta);

    eng::Node3D* _crown = nullptr;

protected:
    void _build_model() override;
    void _animate(double delta, double move_speed) override;
    void _strike_anim(eng::Tween& tw) override;
    void _on_spawned() override;
    void _death_anim() override;
    void _crumble_anim() override;
    double _net_extra() const override { return is_stunned() ? DAZED : mode; }
};

}  // namespace game
