#pragma once
// Beast: the base of the island's animals (the bear and the boars). A wild one lives by moods: it roams
// round its home, warns a player who comes too close, attacks when provoked, gives up and walks home
// when the anger runs out or it strays too far, and heals fully at home. A night one has no moods and
// fights like any night creature. The authority runs the moods; copies take them from the snapshots.
#include <limits>
#include <optional>

#include "game/creatures/enemy.h"

namespace game {

class Beast : public Enemy {
public:
    enum M { CALM = 0, WARN = 1, ANGRY = 2, SLEEP = 3, HOME = 4 };

    M mode = CALM;
    eng::Vec3 home{0.0f};
    double leash = 30.0;
    double roam_r = 12.0;
    double calm_speed = 1.2;
    double anger_time = 12.0;
    double warn_time = 2.5;

    void set_mode(M m);
    virtual void provoke();
    double mode_time() const { return _mode_t; }
    double anger_left() const { return _anger_left; }
    bool is_night_beast() const { return !wild; }

    void _enter_tree() override;
    void _process(double delta) override;
    void hit_raw(double dmg, const eng::Vec3& from, const eng::Vec3& point, double knockback_mult = 1.0,
                 bool critical = false) override;
    bool turret_ok() const override { return !wild || mode == ANGRY; }

    // The flat distance to the nearest living player and that player (infinity and null without one).
    double nearest_player_d(eng::Node3D** who = nullptr) const;

protected:
    void _pick_target() override;
    // One step toward p at spd; the flat distance to p before the step.
    double _walk_to(const eng::Vec3& p, double spd, double delta);
    void _roam(double delta);
    void _face(const eng::Vec3& p, double delta);
    double _net_extra() const override { return static_cast<double>(mode); }
    // The beasts' death: a bouncing quarter roll onto its side in `roll` s, lying `lie` s, flattening in
    // `flatten` s, then freed.
    void _roll_over_death(double roll, double lie, double flatten);
    // Every mood change, on every peer (sounds).
    virtual void _on_mode(M /*m*/) {}
    // The moods CALM, WARN and SLEEP; the base roams.
    virtual void _calm(double delta) { _roam(delta); }

    double _mode_t = 0.0;
    double _anger_left = 0.0;
    std::optional<eng::Vec3> _roam_to;
    double _roam_wait = 0.0;

private:
    void _copy_frame(double delta);
};

}  // namespace game
