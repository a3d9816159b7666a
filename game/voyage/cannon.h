#pragma once
// Cannon: the ship's gun behind the mast. It shoots the monster's body while the monster is up,
// the grabs of a capsize attempt while one is on, else the thickest knot of tentacles; its blast
// strikes every tentacle whose root is near the point. Each shot takes a charge of powder (the
// voyage keeps the count) and 2.5 s to reload.
#include <algorithm>
#include <optional>

#include "game/voyage/deck_weapon.h"

namespace game {

class Cannon : public DeckWeapon {
public:
    static constexpr double RELOAD = 2.5;
    static constexpr float SPLASH_R = 3.6f;  // level radius of the blast
    static constexpr double DMG_TENTACLE = 45.0;
    static constexpr double DMG_KRAKEN = 60.0;
    static constexpr int MAX_POWDER = 3;    // what barrels fished from the sea can bring the count to
    static constexpr float REACH = 30.0f;   // tentacles farther off are not aimed at
    static constexpr float MUZZLE = 1.05f;  // along the barrel from its origin

    Cannon();

    void setup(eng::Node3D* s);
    bool is_ready() const { return reload_left <= 0.0; }
    std::optional<Aim> pick_target() const override;
    std::optional<eng::Vec3> host_fire(int shooter) override;
    void shot_fx(const eng::Vec3& at) override;
    // A capsize attempt whose grabs are all still rising: none can be struck yet, and a shot now would
    // spend the powder on whatever else is near while the attempt goes on, so the cannon holds.
    bool waiting_for_grabs() const;

    // The ball's flight to a point `dist` away: seconds and the arc's height.
    static double flight_time(double dist) { return std::clamp(dist / 40.0, 0.15, 0.6); }
    static double arc_height(double dist) { return std::min(0.12 * dist, 3.0); }
    // The count after a powder barrel is fished: one more, but not past MAX_POWDER by fishing.
    static int fished(int powder) { return std::max(powder, std::min(powder + 1, MAX_POWDER)); }
    double recoil() const { return _recoil; }
    eng::Vec3 muzzle() const;

protected:
    Rest _rest() const override;
    void _tick(double delta) override;

private:
    void _blast(const eng::Vec3& at);
    double _recoil = 0.0;
};

}  // namespace game
