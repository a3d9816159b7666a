#pragma once
// The crossbow turret: picks the most urgent creature in reach, turns its crossbow and shoots homing
// bolts, then reloads. The authority searches and shoots; clients show the host's aim and replay its
// shots with harmless bolts. All turrets share one level and specialisation (GameState).
#include <array>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/variant.h"
#include "game/build/structure.h"
#include "game/core/cost.h"

namespace eng {
class MeshInstance3D;
}

namespace game {

class RangeRing;

class Turret : public Structure {
public:
    struct Stats {
        std::string name;
        double damage = 2.0, reload = 1.6, range = 15.0;
        eng::Color tint;
        int bolts = 1;
        bool pierce = false;
        double golem_k = 1.0;
        std::string spec;
    };
    struct Spec {
        const char* key;
        const char* name;
        double range_k, reload_k, damage_k;
        int bolts;
        bool pierce;
        double golem_k;
        const char* desc;
    };
    struct Shot {
        eng::Vec3 start, dir;
        double life = 1.2;
        eng::Node3D* target = nullptr;
    };
    struct RepairResult {
        bool ok = false;
        std::string text;
        eng::Color color;
    };
    static const std::array<Stats, 3> LEVELS;
    static const std::array<Spec, 2> SPECS;
    static const Cost REPAIR_COST;
    static Cost repair_cost(const std::string& role) { return role == "builder" ? Cost{{"wood", 1}} : REPAIR_COST; }
    static constexpr double REPAIR_FRAC = 0.25;
    static constexpr double SEARCH_EVERY = 0.25;
    static constexpr double KEEP_MARGIN = 3.0;
    static constexpr float MUZZLE_UP = 1.2f;
    static constexpr float LIMB_REST = 0.16f, LIMB_DRAWN = 0.44f;
    static constexpr float LIMB_PIVOT_Z = 0.5f, LIMB_LEN = 0.44f, NOCK_Z = 0.22f, BOLT_LEN = 0.55f;
    // Where a bow's limb tip lies in the crossbow's frame (side +1 left, −1 right) at a limb angle.
    static eng::Vec3 limb_tip(float side, float y, float pivot_z, float len, float angle);
    // Readings of the model for tests: the bows, the crank's turn, the string's nock point.
    int bow_count() const { return static_cast<int>(_bows.size()); }
    double crank_turn() const { return _crank_turn; }
    eng::Vec3 nock_point(int bow = 0) const;
    eng::Node3D* crossbow() const { return _bow; }

    Turret();

    static Stats stats();
    // The tier of `level` (0..2) with the specialisation `spec` at the last level.
    static Stats stats_of(int level, const std::string& spec);
    static Stats with_spec(const Stats& base, const std::string& spec);
    static double target_score(eng::Node3D* creature, double dist, bool sniper = false);
    static bool attacking_structure(eng::Node3D* creature);

    double reload_progress() const;
    void show_info() { _hover = 0.2; }
    RepairResult axe_repair();
    // The host's answer to a member's "trep": its copy repaired by the fraction, "srep" and hit points.
    bool host_repair(double frac);
    void repair_fx();
    bool is_webbed() const { return _web > 0.0; }
    void web_up(double sec);
    void clear_web(bool by_player = true);
    void player_unweb();
    void net_aim(double yaw, double pitch);
    void net_fire(double yaw, double pitch, const std::vector<Shot>& shots);

    eng::Node3D* aim() const { return _aim.get(); }
    double cooldown() const { return _cooldown; }
    double head_yaw() const { return _head_yaw; }
    double head_pitch() const { return _head_pitch; }
    int searches() const { return _searches; }
    bool reloading() const { return _reloading; }

    void _process(double delta) override;
    void destroy() override;

protected:
    void _build() override;

private:
    static bool _near_structure(const eng::Vec3& p, double dist);
    eng::Node3D* _search(double range);
    eng::Node3D* _fan_target(const eng::Vec3& from, const eng::Vec3& dir, const std::vector<eng::Node3D*>& exclude,
                             double range) const;
    void _fire(const Stats& s);
    void _make_bolt(const Shot& shot, const Stats& s, bool cosmetic);
    void _shot_fx(const Stats& s);
    void _animate(double delta);
    void _pose();
    void _rebuild_model();
    struct Shapes;
    static const Shapes& _shapes(int level, const std::string& spec);
    struct BaseMeshes {
        eng::MeshRef leg, hub;
    };
    static const BaseMeshes& _base_meshes();
    void _on_upgraded(const std::string& what);

    double _cooldown = 0.5;
    double _scan = 0.0;
    eng::Handle<eng::Node3D> _aim;
    bool _aimed = false;  // an aim was taken; its loss asks for a new search
    double _web = 0.0;
    eng::Node3D* _cocoon = nullptr;
    double _net_yaw = 0.0, _net_pitch = 0.0;
    double _head_yaw = 0.0, _head_pitch = 0.0;
    int _searches = 0;
    // Animation.
    double _draw = 1.0, _limb = LIMB_DRAWN, _limb_v = 0.0, _recoil = 0.0, _bolt_in = 1.0;
    double _crank_turn = 0.0;  // radians the crank wheel has turned
    int _clicks = 0;
    bool _reloading = false;
    double _hover = 0.0;
    std::string _model_key;
    eng::Node3D* _yaw_pivot = nullptr;
    eng::Node3D* _pitch_pivot = nullptr;
    eng::Node3D* _bow = nullptr;
    // One bow: its height on the stock, limb pivots and length, the two limbs and string pieces.
    struct Bow {
        float y = 0.0f, pivot_z = LIMB_PIVOT_Z, len = LIMB_LEN;
        eng::Node3D* limb[2] = {nullptr, nullptr};  // left (+x), right
        eng::MeshInstance3D* string[2] = {nullptr, nullptr};
    };
    std::vector<Bow> _bows;
    eng::Node3D* _crank = nullptr;
    eng::Node3D* _loaded = nullptr;
    eng::Node3D* _decor = nullptr;                     // on the legs and the hub, rebuilt with the model
    std::shared_ptr<eng::StandardMaterial> _limb_mat;  // shared by the turrets of its level
    RangeRing* _ring = nullptr;
    // The health and reload bar over the turret, facing the camera while shown.
    eng::Node3D* _bar = nullptr;
    eng::Node3D* _bar_reload = nullptr;
    eng::Node3D* _bar_hp = nullptr;
    eng::MeshInstance3D* _bar_reload_mi = nullptr;
    std::shared_ptr<eng::StandardMaterial> _bar_hp_mat;
    void _make_bar();
    void _update_bar();
};

}  // namespace game
