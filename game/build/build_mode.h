#pragma once
// The placement mode for turrets, torches, the shipyard and the camp's new place: a ghost on the
// point the player looks at, green or red by the checks, a reach ring and a text line. The shop
// starts it; "attack" places and pays, "cancel" or "pause" ends it.
#include <memory>
#include <string>

#include "engine/core/color.h"
#include "engine/render/standard_material.h"
#include "engine/scene/node3d.h"
#include "game/core/capabilities.h"
#include "game/core/cost.h"

namespace eng {
class CanvasLayer;
class Label;
}  // namespace eng

namespace game {

class RangeRing;
class Structure;

class BuildMode : public eng::Node3D {
public:
    static constexpr float MAX_DIST = 7.0f;
    // How far a member's place may lie off the ground here: its aim found its own ground, which a
    // dig on its way may still be reshaping.
    static constexpr float GROUND_SLACK = 1.5f;
    // The shipyard's half-width, deck and length.
    static constexpr float SHIP_W = static_cast<float>(ShipyardInfo::HULL_W), SHIP_D = static_cast<float>(ShipyardInfo::HULL_D),
                           SHIP_L = static_cast<float>(ShipyardInfo::HULL_L);
    // The nearest a yard's centre comes ahead of the player placing it: its length lies along his
    // heading, so a centre nearer than 5.1 m stands on him; its near end 2.5 m off keeps the ghost's
    // hull (higher than his eyes) from filling his view of the site.
    static constexpr float SHIP_AHEAD = SHIP_L / 2.0f + 2.5f;

    BuildMode();
    ~BuildMode() override;
    static inline eng::Handle<BuildMode> inst;

    void start(const std::string& kind);
    void cancel();
    bool active() const { return !_kind.empty(); }
    const std::string& kind() const { return _kind; }
    bool valid() const { return _valid; }
    const std::string& reason() const { return _reason; }
    const eng::Vec3& pos() const { return _pos; }
    std::string line_text() const;
    // The place is checked as the local player's: the frame's point, the checks, the ghost.
    void update_place();
    // The "attack" input: places the building when the place is valid and paid.
    void place();

    // Whether `spawn_structure` can put up `kind` (its row has a factory); a kind without one (and
    // without a move of its own, as the camp's) is refused with CANT_MAKE.
    static bool makes(const std::string& kind);
    static constexpr const char* CANT_MAKE = "Это пока не построить";
    static Structure* spawn_structure(const std::string& kind, const eng::Vec3& pos, float yaw);
    // A place in the air or under the ground, farther from the ground than GROUND_SLACK.
    static bool off_ground(const eng::Vec3& pos);
    // The first failed check for `kind` at `pos` (the player standing at `player_pos`), or "".
    // `afford` false skips the cost: a host checking a member's request that was paid already.
    static std::string place_problem(const std::string& kind, const eng::Vec3& pos, const eng::Vec3& player_pos,
                                     float yaw, bool afford = true);
    static Cost cost_of(const std::string& kind);
    static std::string name_of(const std::string& kind);
    static float ring_radius(const std::string& kind);
    static std::vector<eng::Vec3> ship_footprint(const eng::Vec3& pos, float yaw);
    static std::string shipyard_problem(const eng::Vec3& pos, float yaw, const eng::Vec3& player_pos);
    // The host builds for a member (itself included): limits, a new net id, "ss" to every member.
    // The refusal reason, or "" when it stands.
    static std::string host_build(int peer, const std::string& kind, const eng::Vec3& pos, float yaw);

    void _enter_tree() override;
    void _exit_tree() override;
    void _process(double delta) override;
    void _input(eng::InputEvent& e) override;

private:
    static bool _in_box(const eng::Vec3& local, float r);
    void _make_ghost();
    float _camera_yaw() const;

    std::string _kind;
    eng::Node3D* _ghost = nullptr;
    RangeRing* _ring = nullptr;
    float _ring_r = 0.0f;
    std::shared_ptr<eng::StandardMaterial> _mat;
    eng::Vec3 _pos{0.0f};
    bool _valid = false;
    std::string _reason;
    eng::CanvasLayer* _layer = nullptr;
    eng::Label* _label = nullptr;
};

}  // namespace game
