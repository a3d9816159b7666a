#pragma once
// Kraken: the boss of the voyage. It lurks under the water beside the ship, rises when the fight's
// director calls it, glares with one great eye that opens and shuts, bites the deck, and can be hurt
// only down to the floor the director sets for each surfacing; then it squirts ink and dives. In its
// last third it rises farther out and lays an arm across the deck as a bridge to its eye, shaking it
// every few seconds. The host runs it; a client's copy follows the snapshots and decodes the mode and
// the eye from the snapshot's extra value. The class spans kraken.cpp (behaviour, damage, the bridge,
// the copy) and kraken_model.cpp (the body and its animation).
#include <array>
#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "game/core/capabilities.h"
#include "game/creatures/enemy.h"
#include "game/voyage/voyage_ship.h"

namespace eng {
class MeshInstance3D;
class StandardMaterial;
class StaticBody3D;
}  // namespace eng

namespace game {

class KrakenShadow;

class Kraken : public Enemy, public BossStatus, public ShipCarried {
public:
    enum M { DEEP = 0, RISE = 1, UP = 2, BITE = 3, DIVE = 4, ASCENT = 5 };

    static constexpr double UP_TIME = 12.0, RISE_TIME = 1.6, DIVE_TIME = 1.6;
    static constexpr double BITE_WIND = 0.9, BITE_R = 3.6, BITE_DMG = 30.0;
    static constexpr int PHASES = 3;
    static constexpr double EYE_OPEN = 3.0, EYE_SHUT = 1.6, EYE_MULT = 2.0, HARPOON_EYE = 3.0;
    static constexpr double ASC_TIME = 30.0, ASC_H = 1.6, ASC_DIST = 9.5, ASC_RISE = 2.4, ASC_MULT = 3.0;
    static constexpr double EYE_REACH = 4.2, SHAKE_EVERY = 6.5, SHAKE_DMG = 12.0;
    static constexpr float HEAD = 1.5f;  // a striker's reach toward the eye is measured from this above its feet
    static constexpr double PLAT_Y = 0.35, PLAT_Z = 3.3;
    static constexpr double BASE_HP = 270.0;
    // The ascent's shake warning comes this long before the shake.
    static constexpr double SHAKE_WARN = 1.2;

    M mode = DEEP;
    eng::Vec3 surf_pos{0.0f}, deep_pos{0.0f};
    double floor_hp = 0.0;
    bool eye_open = false;
    eng::Handle<KrakenShadow> shadow;

    Kraken();
    ~Kraken() override;

    // Hit points for a team of `players` (1 outside a networked game).
    static double max_hp_for(int players);
    // The floor a surfacing at `hp` of `max` gets: the lower edge of the third `hp` lies in.
    static double floor_for(double hp, double max);
    // A snapshot's extra value as (mode, eye open); false for a value no host sends.
    static bool decode_extra(double extra, M& mode, bool& open);

    // ---- the director's calls (host) ----
    void surface(const eng::Vec3& pos, float face_yaw, double new_floor);
    void ascend(const eng::Vec3& pos, float face_yaw);
    void dive();

    // ---- the deck weapons (host) ----
    void harpoon_hit(double dmg, const eng::Vec3& from) override;
    void cannon_hit(double dmg, const eng::Vec3& from) override;

    // ---- queries (every peer) ----
    M shown_mode() const { return net_puppet ? _puppet_mode : mode; }
    bool is_targetable() const override;
    bool is_ascent() const override { return is_alive() && shown_mode() == ASCENT; }
    eng::Vec3 eye_point() const override;
    eng::Vec3 forward() const;
    std::string boss_status() const override;
    bool on_bridge(const eng::Vec3& p) const;
    bool near_eye(const eng::Vec3& p) const;
    bool bite_in_range(const eng::Vec3& p) const;
    bool has_bridge() const { return _bridge != nullptr; }
    eng::Vec3 bridge_end() const { return _bridge_end; }
    void bridge_shake_fx();
    void carry(const eng::Transform3D& xf, float dyaw) override;
    void crumble() override {}

    // ---- the creature base's hooks ----
    void setup(int day) override;
    void hit(double dmg, const eng::Vec3& from, const eng::Vec3& point, double knockback_mult = 1.0,
             bool critical = false) override;
    void hit_raw(double dmg, const eng::Vec3& from, const eng::Vec3& point, double knockback_mult = 1.0,
                 bool critical = false) override;
    void hit_fx(double dmg, const eng::Vec3& from, const eng::Vec3& point, bool critical) override;
    void die() override;

    void _enter_tree() override;
    void _exit_tree() override;
    void _process(double delta) override;

    // For checks.
    double shake_clock() const { return _shake_t; }
    double dead_time() const { return _dead_t; }
    // Tests and benchmarks: the mode it is up in lasts `seconds` more.
    void hold_up_for_test(double seconds) { _up_left = seconds; }

private:
    double _mt = 0.0;
    double _bite_cd = 3.0;
    double _up_left = 0.0;
    double _eye_t = 0.0;
    double _eye_hurt = 0.0;
    double _blink = 1.0;
    M _puppet_mode = DEEP;
    double _shake_t = 0.0;
    bool _shake_warned = false;
    void _set_mode(M m);
    void _host_step(double delta);
    void _puppet_step();
    void _eye_clock(double delta);
    void _bite();
    void _apply_damage(double dmg, const eng::Vec3& from, const eng::Vec3& point, bool critical);
    void _ascent_step(double delta);
    void _place_y(float y);
    void _spray(const eng::Vec3& at, int amount);
    void _banner(const std::string& title, const std::string& sub, const eng::Color& c);
    // the bridge
    void _bridge_step(double delta);
    void _build_bridge();
    void _remove_bridge(bool at_once);
    eng::Node3D* _build_bridge_look(const eng::Vec3& top, float len);
    // the body
    void _animate_body(double delta);
    void _death_step(double delta);

    double _dive_from = 0.0;  // the height a dive starts at
    double _dead_t = -1.0;
    eng::Vec3 _dead_at{0.0f};
    double _idle_in = 6.0;
    // bridge
    eng::StaticBody3D* _bridge = nullptr;
    eng::Node3D* _bridge_vis = nullptr;
    eng::Vec3 _bridge_end{0.0f, -1.0f, 8.7f};
    double _rail_side = 1.0, _rail_t = 0.0;
    bool _rail_open = false;
    double _grow_t = -1.0;
    double _jerk_t = -1.0;
    eng::Handle<eng::Node3D> _sinking;
    double _sink_t = 0.0;
    // model
    eng::Node3D *_body_root = nullptr, *_eye_pivot = nullptr, *_lid_top = nullptr, *_lid_bot = nullptr;
    eng::Node3D* _jaw = nullptr;
    std::array<eng::Node3D*, 8> _arms{};
    std::array<eng::Node3D*, 8> _feelers{};
    std::shared_ptr<eng::StandardMaterial> _eye_mat, _skin, _glow_mat;
    eng::Vec2 _gaze{0.0f};

protected:
    void _build_model() override;
    void _on_spawned() override;
    void _death_anim() override;
    double _net_extra() const override { return static_cast<double>(mode) + (eye_open ? 10.0 : 0.0); }
};

}  // namespace game
