#pragma once
// The players' campfire camp: walls, rug, heal radius. Its hit points belong to the authority.
#include <algorithm>
#include <string>

#include "engine/scene/node3d.h"
#include "game/core/capabilities.h"
#include "game/core/services.h"

namespace game {

class Camp : public eng::Node3D,
             public Living,
             public CampLink,
             public Health,
             public Named,
             public Repairable,
             public FloodDamageable {
public:
    static constexpr double BASE_HP = 400.0;
    static constexpr double WALL_HP = 150.0;
    static constexpr double RUG_HP = 100.0;

    Camp();

    int level = 0;  // wall level 0..2
    double hp = BASE_HP;
    double max_hp = BASE_HP;

    bool is_alive() const override { return hp > 0.0; }
    double hp_ratio() const override { return max_hp > 0.0 ? std::clamp(hp / max_hp, 0.0, 1.0) : 0.0; }
    double health() const override { return hp; }
    double max_health() const override { return max_hp; }
    std::string shown_name() const override { return "Лагерь"; }

    // Hit points on the authority: the dawn repair and the sea (a camp drowned at 0 ends the run).
    void repair(double frac) override;
    double flood_max_hp() const override { return max_hp; }
    float flood_base() const override { return get_global_position().y; }
    void flood_damage(double amount) override;
    void _enter_tree() override;

    int wall_level() const override { return level; }
    void rug_laid() override;
    static double heal_radius();  // 5 m, 8 m with the rug
    static double heal_mult();    // 1, 2 with the rug
};

}  // namespace game
