#pragma once
// Spider: the night spider of the highlands, a nest's day guard and the queen's brood. A bound spider
// belongs to a home point and fights only players within its leash, walking home and vanishing when
// they leave; every spider spits ground webs at players and cocoons at turrets, may drop silk, and a
// bound one outlives the dawn.
#include <array>
#include <memory>

#include "game/creatures/enemy.h"

namespace eng {
class StandardMaterial;
}

namespace game {

class Turret;

class Spider : public Enemy {
public:
    static constexpr double SILK_CHANCE = 0.55;
    static constexpr double SPIT_MIN = 3.5;
    static constexpr double SPIT_MAX = 12.0;
    static constexpr double WEB_CD = 7.5;
    static constexpr double TURRET_WEB_TIME = 7.0;
    static constexpr double LEASH = 24.0;
    static constexpr double SPIT_DELAY = 0.22;  // from the spit to the web on the ground

    eng::Vec3 home{0.0f};
    bool home_bound = false;
    double leash = LEASH;
    double spit_cd = 0.0;
    double size_k = 1.0;
    int silk_drop = 1;

    Spider();

    static double hp_of(int day) { return 3.5 + 1.1 * (day - 1); }
    static double damage_of(int day) { return 7.0 + 1.2 * (day - 1); }
    static double base_speed_of(int day) { return std::min(3.7 + 0.12 * (day - 1), 5.0); }

    void setup(int day) override;
    void _process(double delta) override;
    void die() override;
    void crumble() override;
    bool net_ability(const std::string& word, const Message& m) override;

    void spit_web(const eng::Vec3& at);
    void spit_turret(Turret* tu);
    // The radius of the webs it spits.
    float web_radius() const;

    // An alive player within the leash of home.
    bool sees_intruder() const;
    // Whether its death drops silk (decided by its id in a networked run, alike on every peer).
    bool silk_lucky() const;
    // Tests: one frame's spitting step on its own.
    void spit_step_for_test(double delta) { _try_spit(delta); }

protected:
    bool _returning = false;
    void _build_model() override;
    void _animate(double delta, double move_speed) override;
    void _windup_anim(eng::Tween& tw) override;
    void _strike_anim(eng::Tween& tw) override;
    void _on_spawned() override;
    void _death_anim() override;
    void _pick_target() override;
    void _on_hit_landed() override;
    void _go_home(double delta);
    virtual void _arrive_home();
    void _try_spit(double delta);
    eng::Vec3 _mouth() const;
    // Tilts the body (pitch) and opens the fangs; the queen rears with it.
    void _set_pitch(double a);
    eng::Node3D* _body_root = nullptr;

private:
    struct Leg {
        eng::Node3D* pivot = nullptr;
        float side = 1.0f, yaw = 0.0f, phase = 0.0f;
    };
    std::array<Leg, 8> _legs{};
    std::array<eng::Node3D*, 2> _fangs{};
    eng::Node3D* _abdomen = nullptr;
    double _fang_open = 0.0;
    double _curl = 0.0;  // legs curled in death
};

}  // namespace game
