#pragma once
// Shipyard: the one building where the team builds its ship, six stages fed from one shared deposit.
// The run's ship state lives in GameState (ship_stage, ship_dep, ship_broken); the host alone changes
// it and sends it whole in "ship", clients ask with "shipgive" and "shiprep". The yard shows the hull
// growing on its stand, stage by stage, and its hull outline (half_width, hull_top, keel_y) is the one
// every ship-borne piece of the game measures the ship by.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/variant.h"
#include "engine/render/mesh.h"
#include "game/build/structure.h"
#include "game/core/capabilities.h"
#include "game/core/cost.h"

namespace eng {
class CpuParticles3D;
class SurfaceBuilder;
}  // namespace eng

namespace game {

class GameState;

class Shipyard : public Structure, public ShipyardInfo {
public:
    static constexpr double L = HULL_L;                                                // hull and footprint length
    static constexpr double W = HULL_W;                                                // half-width scale of the hull
    static constexpr double D = HULL_D;                                                // side height above the keel at mid-ship
    static constexpr std::array<const char*, 3> ITEMS = {"bigwood", "shell", "claw"};  // trophies
    static constexpr const char* CANVAS = "canvas";
    static constexpr const char* RESIN = "resin";
    static constexpr const char* SILK = "silk";
    static constexpr int STAGE_COUNT = ShipyardInfo::STAGES;
    static const Cost REPAIR_COST;

    struct Stage {
        const char* id;
        const char* name;
        Cost cost;
        const char* desc;
    };
    static const std::array<Stage, STAGE_COUNT> STAGES;

    Shipyard();
    ~Shipyard() override;
    // The run's shipyard (the one GameState links to) when it is a Shipyard, else null.
    static Shipyard* of(const GameState* gs);

    // ---- rules, without a live yard ----
    static bool is_item(const std::string& key);
    static Cost need(int i);
    static double cost_mult();
    static Cost repair_cost();
    static Cost deposit();  // ship_dep of the run as a Cost
    static Cost remaining();
    static bool resin_useful();
    static bool canvas_useful();
    // The same for any stage with `dep` put in (the shipyard window measures the stages ahead).
    static Cost remaining(int stage, const Cost& dep);
    static bool resin_useful(int stage, const Cost& dep);
    static bool canvas_useful(int stage, const Cost& dep);
    static Cost merge_offer(const Cost& n, Cost& dep, const Cost& offer);
    static double progress_of(int stage, const Cost& dep);

    // ---- the live yard ----
    Cost host_add(const Cost& offer);
    void host_repair();
    void host_set(int stage, const Cost& dep, bool broken);
    void apply_state(int stage, const Cost& dep, bool broken);
    double progress() const override;
    int stage_count() const override { return STAGE_COUNT; }
    bool standing() const override { return is_alive(); }

    double reach_radius(const eng::Vec3& from) const override;
    void take_damage(double amount, const eng::Vec3& from) override;
    void flood_damage(double) override {}

    // ---- hull shape, in the yard's frame ----
    static double half_width(double t);
    double hull_top(double t) const;
    double hull_bottom(double t) const;
    // The hull's surface at `t` along and angle `a` round it (0 at the keel), `inflate` m outward.
    eng::Vec3 hull_point(double t, double a, double inflate = 0.0) const;
    // The hull's skin up to angle `a_lim` on both sides.
    eng::SurfaceArrays hull_mesh(double a_lim, double inflate) const;
    double keel_y = 0.5;

    int shown() const { return _shown; }
    eng::Node3D* stage_model(int i) const;
    // The six stage models leave the yard for the ship afloat; the yard stays an empty stand.
    std::vector<std::unique_ptr<eng::Node3D>> take_models();
    eng::Node3D* pile() const { return _pile; }
    eng::Node3D* flag() const { return _flag.get(); }
    bool smoking() const;
    // The flash-capable materials of the stage models (the ship afloat flashes its own copies).
    std::shared_ptr<eng::StandardMaterial> material(const std::string& key);

    void _enter_tree() override;
    void _exit_tree() override;
    void _process(double delta) override;

    // The handlers of "shipgive", "shiprep" and "ship" (shipyard_net.cpp).
    static void register_net_handlers();

private:
    // ---- display ----
    void _show_stage(int stage, bool anim);
    void _update_pile();
    void _set_broken_fx(bool on);
    // The ground height under a point of the yard's frame, relative to the yard (0 without an island).
    double _ground_local(double x, double z) const;
    void _build() override;
    void _build_stand(eng::Node3D* root);
    void _build_pile();
    void _build_stages();
    void _build_smoke();
    void _clear_trees();
    eng::Node3D* _model_of(int i) const;

    std::array<eng::Handle<eng::Node3D>, STAGE_COUNT> _stages{};
    eng::Node3D* _pile = nullptr;
    eng::CpuParticles3D* _smoke = nullptr;
    eng::Handle<eng::Node3D> _flag;
    int _shown = 0;
    bool _in_scene = false;
    float _yaw = 0.0f;
    std::map<std::string, std::shared_ptr<eng::StandardMaterial>> _mats;
};

}  // namespace game
