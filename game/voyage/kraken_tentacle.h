#pragma once
// KrakenTentacle: one of the sea monster's tentacles beside the sailing ship. The slam kind rears and
// slams across the deck; the grab kind grips a rail for good, listing the ship, and turns strong after
// a while; the seize kind slams too but lashes at a player standing close, lifts the victim over the
// water and throws it into the sea unless the crew hurts it enough in time. The host runs the pose
// machine; a client's copy follows the snapshots and decodes the pose from their extra value.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "game/core/capabilities.h"
#include "game/creatures/enemy.h"
#include "game/voyage/voyage_ship.h"

namespace eng {
class MeshInstance3D;
class StandardMaterial;
}  // namespace eng

namespace game {

class Voyage;

class KrakenTentacle : public Enemy, public PlayerHolder, public ShipCarried {
public:
    enum P { RISE = 0, IDLE = 1, WINDUP = 2, SLAM = 3, LIE = 4, BACK = 5, SINK = 6, REACH = 7, HOLD = 8, SEIZE = 9, CARRY = 10 };
    static constexpr int SEGS = 16;
    static constexpr float LEN = 6.2f;
    static constexpr double WINDUP_T = 1.3, SLAM_T = 0.22, LIE_T = 1.3, BACK_T = 0.6, REACH_T = 0.8;
    static constexpr float SLAM_R = 2.0f;
    static constexpr double SHIP_DMG = 26.0;
    static constexpr double GRAB_STRONG = 6.0, GRAB_WARN = 3.8;
    static constexpr float RAIL_UP = 0.55f;
    static constexpr double SEIZE_T = 0.32;
    static constexpr float SEIZE_R = 2.3f;
    static constexpr double CARRY_TIME = 5.0, FREE_DMG = 18.0, STRUGGLE_DMG = 4.0;
    static constexpr int MAX_CUTS = 6;

    bool grab = false;
    P pose = RISE;
    float slam_dist = 3.0f;
    double hold_t = 0.0;
    bool strong = false;
    float side = 1.0f;
    bool in_capsize = false;
    bool seizer = false;
    int victim = -1;

    KrakenTentacle();
    ~KrakenTentacle() override;

    // The players factor of the tentacles' hit points and of the damage that frees a victim.
    static double players_factor(int players);
    static double max_hp_of(bool grab_kind, int day, int players);
    // The snapshot's extra value, and its decoding into the pose and details; false (and nothing
    // changed) for a value that names no pose or detail.
    struct Extra {
        P pose = RISE;
        bool strong = false;
        double hold_t = 0.0;
        float slam_dist = 3.0f;
        int victim = -1;
        bool carrying = false;  // the victim form rather than the slam distance
    };
    double encode_extra() const;
    static bool decode_extra(double extra, bool grab_kind, Extra& out);
    // The curve's control points for a pose (base, a, b, tip) in the tentacle's own frame, before the
    // rise lowers them; `rail` is the gripped rail point, `deck` the deck's height above the base.
    struct Controls {
        eng::Vec3 a, b, tip;
    };
    Controls controls(P p, double pt, double t_sway, double t_clock, float deck, const eng::Vec3& rail) const;
    void compute_curve();
    // The curve's points from base to tip in its own frame, as compute_curve left them.
    const std::array<eng::Vec3, SEGS + 1>& curve() const { return _pts; }
    // The rail point a grab grips, in its own frame.
    eng::Vec3 rail_point() const;

    // ---- queries ----
    bool is_targetable() const override;
    bool is_holding() const override { return grab && is_alive() && pose == HOLD; }
    bool is_seizing() const override { return seizer && is_alive() && pose == CARRY; }
    bool holds_strong() const override { return is_holding() && strong; }
    bool in_capsize_attempt() const override { return in_capsize && is_alive(); }
    eng::Vec3 aim_point() const override;
    eng::Vec3 hold_point() const override;
    double struggle_damage() const override { return STRUGGLE_DMG; }
    eng::Vec3 slam_point() const;
    eng::Vec3 forward() const;
    float deck_height() const;  // the deck's height above the base (0.6 without a ship)
    int hit_box_point() const;

    // ---- what the director does ----
    void carry(const eng::Transform3D& xf, float dyaw) override;
    void release();

    // ---- the tentacles of the fight, as the monster's cast hands them to the director ----
    static KrakenTentacle* spawn(const std::string& kind, const eng::Vec3& at, float yaw, int side, bool in_capsize);
    static std::vector<KrakenTentacle*> living(eng::SceneTree* tree);
    static std::vector<eng::Vec3> positions(eng::SceneTree* tree);
    static int capsize_alive(eng::SceneTree* tree);
    static void clear_capsize_marks(eng::SceneTree* tree);
    static std::vector<FightCast::Grab> holding(eng::SceneTree* tree);
    static void release_all(eng::SceneTree* tree);
    // The creature kinds "tentacle", "grab" and "seize".
    static void add_kinds();

    // ---- Enemy ----
    void setup(int day) override;
    void hit(double dmg, const eng::Vec3& from, const eng::Vec3& point, double knockback_mult = 1.0,
             bool critical = false) override;
    void hit_raw(double dmg, const eng::Vec3& from, const eng::Vec3& point, double knockback_mult = 1.0,
                 bool critical = false) override;
    void hit_fx(double dmg, const eng::Vec3& from, const eng::Vec3& point, bool critical) override;
    void harpoon_hit(double dmg, const eng::Vec3& from) override;
    void cannon_hit(double dmg, const eng::Vec3& from) override;
    void stun(double duration) override;
    void die() override;
    void crumble() override {}

    void _enter_tree() override;
    void _process(double delta) override;

    // For checks.
    int cut_count() const { return static_cast<int>(_cuts.size()); }
    double tip_glow() const { return _glow; }
    eng::Node3D* segment(int i) const { return i >= 0 && i < SEGS ? _segs[static_cast<size_t>(i)] : nullptr; }
    eng::Node3D* severed_piece() const { return _piece.get(); }
    bool box_on() const;
    eng::Vec3 box_center() const;  // in the tentacle's own frame
    float length() const { return _len; }
    float base_radius() const { return _r0; }
    double strike_cooldown() const { return _cd; }
    bool winding_up_a_seizure() const { return _seize_try; }
    // Tests: the next blow's wait; a pose `pt` seconds in; how far it has risen (1 is full height).
    void set_strike_cooldown_for_test(double seconds) { _cd = seconds; }
    void pose_for_test(P p, double pt) {
        pose = p;
        _pt = pt;
    }
    void set_rise_for_test(float rise) { _rise = rise; }

private:
    std::array<eng::Vec3, SEGS + 1> _pts{};
    double _pt = 0.0;
    double _cd = 2.5;
    bool _seize_try = false;
    double _seize_dmg = 0.0, _carry_t = 0.0;
    float _phase = 0.0f;
    float _rise = 0.0f;
    float _len = LEN, _r0 = 0.48f;
    void _host_step(double delta);
    void _grab_step();
    void _puppet_step(double delta);
    void _set_pose(P p);
    bool _aim_seize();
    void _aim();
    void _face(const eng::Vec3& goal);
    void _land();
    int _catch();
    void _carry_step(double delta);
    void _slam_fx();
    static void _spray(const eng::Vec3& at, int amount);
    void _place_body();
    void _sever();
    void _leave();
    void _dress();

    double _glow = 0.0;
    double _idle_in = 4.0;
    std::array<eng::Node3D*, SEGS> _segs{};
    std::array<eng::MeshInstance3D*, SEGS> _skin_parts{};
    std::array<float, SEGS> _seg_len{};
    std::shared_ptr<eng::StandardMaterial> _skin, _tip_mat, _cut_mat;
    std::vector<eng::Node3D*> _cuts;
    eng::Handle<eng::Node3D> _piece;

protected:
    void _build_model() override;
    void _on_spawned() override;
    void _death_anim() override;
    double _net_extra() const override { return encode_extra(); }
};

}  // namespace game
