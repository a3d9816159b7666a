#pragma once
// Harpoon: the bow's bolt thrower on a rope. It shoots the monster's eye while the monster is up,
// else the nearest tentacle, with those gripping the ship first (the capsize attempt's and the strong
// ones before the rest). A shot is reeled back in and takes 8 s to reload.
#include <algorithm>
#include <memory>
#include <optional>

#include "game/voyage/deck_weapon.h"

namespace eng {
class MeshInstance3D;
}

namespace game {

class Harpoon : public DeckWeapon {
public:
    static constexpr double RELOAD = 8.0;
    static constexpr double DMG_KRAKEN = 40.0;
    static constexpr double DMG_TENTACLE = 30.0;
    static constexpr float REACH = 26.0f;    // tentacles farther off are not aimed at
    static constexpr float BOLT_OUT = 0.9f;  // where the bolt leaves, along the barrel from its origin
    static constexpr double FLY = 0.22, STAY = 0.5, REEL = 0.5;

    Harpoon();

    void setup(eng::Node3D* s);
    bool is_loaded() const { return reload_left <= 0.0; }
    double reload_progress() const { return 1.0 - std::clamp(reload_left / RELOAD, 0.0, 1.0); }
    std::optional<Aim> pick_target() const override;
    std::optional<eng::Vec3> host_fire(int shooter) override;
    void shot_fx(const eng::Vec3& at) override;

    bool bolt_shown() const;
    bool rope_shown() const;
    // A bolt under `parent`: shaft along +z, point forward, two barbs.
    static eng::Node3D* add_bolt(eng::Node* parent);

protected:
    Rest _rest() const override;
    void _tick(double delta) override;

private:
    void _stretch_rope(const eng::Vec3& a, const eng::Vec3& b);
    eng::Node3D* _bolt = nullptr;
    eng::MeshInstance3D* _rope = nullptr;
    bool _was_loaded = true;
};

}  // namespace game
