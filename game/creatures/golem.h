#pragma once
// Golem: the heavy night creature. It walks slowly and strikes hard with both fists (its blow splashes
// other players near the front), slams the ground against players close by (a red ring warns) and
// throws boulders at players who keep their distance (a ring marks where it lands). Below 35 % of its
// hit points it rages: faster, quicker and more often. It glows from cracks that turn orange with its
// wounds, and breaks apart when it dies. GolemBoulder is the thrown rock.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/mesh.h"
#include "game/creatures/enemy.h"

namespace eng {
class StandardMaterial;
}

namespace game {

class RangeRing;

class Golem : public Enemy {
public:
    static constexpr double SLAM_R = 3.8;
    static constexpr double SLAM_TELL = 1.15;
    static constexpr double THROW_MIN = 8.0;
    static constexpr double THROW_MAX = 21.0;
    static constexpr double THROW_TELL = 1.0;
    static constexpr double RAGE_AT = 0.35;

    bool rage = false;

    Golem();

    static double hp_of(int day) { return 30.0 + 10.0 * std::max(day - 3, 0); }
    static double damage_of(int day) { return 22.0 + 3.0 * std::max(day - 3, 0); }
    static double speed_of(int day) { return std::min(1.5 + 0.06 * std::max(day - 3, 0), 2.1); }
    static int crystals_of(int day) { return std::clamp(2 + (day - 3) / 2, 2, 8); }
    // The flight time of a boulder over `dist` metres.
    static double flight_of(double dist) { return std::clamp(dist / 14.0, 0.75, 1.4); }

    // The rough boulder of a size and seed, built once and shared.
    static eng::MeshRef boulder_mesh(const eng::Vec3& size, int seed);
    static size_t boulder_cache_size() { return _boulders.size(); }

    void setup(int day) override;
    void _process(double delta) override;
    void die() override;
    void crumble() override;
    bool net_ability(const std::string& word, const Message& m) override;
    Kind prey_kind() const override { return GOLEM; }

    void start_slam();
    void start_throw(eng::Node3D* player);

    const std::string& special() const { return _sp; }
    double special_left() const { return _sp_t; }
    double slam_cooldown() const { return _slam_cd; }
    double throw_cooldown() const { return _throw_cd; }
    void set_cooldowns(double slam, double thrown) {
        _slam_cd = slam;
        _throw_cd = thrown;
    }
    bool holding() const;
    int crystal_count() const { return _crystals; }
    RangeRing* ring() const { return _ring; }

protected:
    void _build_model() override;
    void _animate(double delta, double move_speed) override;
    void _windup_anim(eng::Tween& tw) override;
    void _strike_anim(eng::Tween& tw) override;
    void _on_spawned() override;
    void _death_anim() override;
    void _crumble_anim() override;
    void _on_hit_landed() override;

private:
    void _cancel_special(bool tell);
    void _slam_impact();
    void _release();
    void _enrage();
    void _update_glow();
    void _pose(double arms, double torso, double seconds, double back_after = -1.0);
    void _lift();
    void _footstep(int foot);
    void _dust(const eng::Vec3& at, int amount);

    static inline std::map<std::string, eng::MeshRef> _boulders;

    int _day = 3;
    std::string _sp;
    double _sp_t = 0.0;
    double _sp_rec = 0.0;
    double _slam_cd = 3.0, _throw_cd = 4.0;
    eng::Handle<eng::Node3D> _throw_at;
    eng::Vec3 _last_aim{0.0f}, _aim_vel{0.0f};  // the local player's motion, to lead a throw at it
    RangeRing* _ring = nullptr;
    eng::Node3D* _held = nullptr;
    int _crystals = 2;
    eng::Node3D* _torso = nullptr;
    std::array<eng::Node3D*, 2> _arms{};
    std::array<eng::Node3D*, 2> _legs{};
    std::array<eng::Node3D*, 2> _knees{};
    std::shared_ptr<eng::StandardMaterial> _glow_mat, _crystal_mat;
    std::shared_ptr<eng::Tween> _pose_tw;
    int _step_half = 0;
};

// A boulder in flight on an arc from `from` to `to`, landing with damage in a ring (or only showing).
class GolemBoulder : public eng::Node3D {
public:
    static constexpr double RADIUS = 1.8;

    eng::Vec3 from{0.0f}, to{0.0f};
    double flight = 1.0;
    double damage = 10.0;
    double structure_dmg = 8.0;
    bool deal = true;

    GolemBoulder();
    static GolemBoulder* throw_rock(const eng::Vec3& from, const eng::Vec3& to, double flight, double damage,
                                    double structure_dmg, bool deal);
    // Where it is after `t` seconds of flight.
    eng::Vec3 position_at(double t) const;

    void _enter_tree() override;
    void _process(double delta) override;
    bool landed() const { return _landed; }

private:
    void _land();
    double _t = 0.0;
    bool _landed = false;
    eng::Node3D* _rock = nullptr;
    RangeRing* _ring = nullptr;
};

}  // namespace game
