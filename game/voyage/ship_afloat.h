#pragma once
// ShipAfloat: the finished ship on the water. It takes the yard's six stage models under its hull,
// floats them at the sea level, and gives the voyage a deck and rails to walk on, the deck's shape,
// the hull's hit points with their visible damage, a wake and hit effects. The voyage owns its pose
// (position, heading, roll) and every damage decision; the ship bobs its hull inside that pose.
//
// Frame: origin on the sea level under the middle of the hull, y up, bow toward +z, x across; a
// length position t runs from -1 (stern) to +1 (bow), z = t * Shipyard::L / 2.
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/render/standard_material.h"
#include "engine/scene/node3d.h"

namespace eng {
class CpuParticles3D;
class MeshInstance3D;
class StaticBody3D;
}  // namespace eng

namespace game {

class Cannon;
class Harpoon;
class Shipyard;

class ShipAfloat : public eng::Node3D {
public:
    static constexpr double DRAFT = 0.9;    // keel depth under the sea level
    static constexpr double RAIL_H = 1.45;  // rail height above the deck
    static constexpr int RAILS_PER_SIDE = 12;
    static constexpr int MAX_HOLES = 6;
    // The ship of the run while one floats.
    static inline eng::Handle<ShipAfloat> inst;

    struct Rail {
        int side;      // -1 or +1
        double mid_t;  // middle of its segment
        eng::StaticBody3D* wall;
    };

    ShipAfloat();
    ~ShipAfloat() override;

    // 600, 900, 1200, 1500 for one to four players.
    static double ship_max_hp();
    // Builds the ship at the level position `pos` with heading `yaw` from the yard's models; once.
    void setup(Shipyard* yard, const eng::Vec3& pos, float yaw);

    double deck_local_y(double t) const;
    eng::Vec3 deck_point(double x, double t) const;
    double deck_y() const;
    bool is_aboard(const eng::Vec3& p) const;
    // The ship's frame point of a mount on the deck (the deck weapons): 0.02 m into the deck at t.
    eng::Vec3 mount_point(double x, double t) const;

    double hp_ratio() const;
    // The authority's damage; true when the ship is sunk.
    bool take_damage(double amount, const eng::Vec3& at);
    void set_hp(double v);
    void hit_fx(double amount, const eng::Vec3& at);
    void set_solid(bool on);
    void open_rail(int side, double t, bool open);

    double max_hp = 600.0;
    double hp = 600.0;
    bool sailing = false;
    eng::Handle<Shipyard> sy;
    eng::Node3D* hull = nullptr;
    // The deck weapons, children of the ship (they follow its pose, not the hull's bob).
    Harpoon* harpoon = nullptr;
    Cannon* cannon = nullptr;

    // Read by tests and the voyage.
    const std::vector<Rail>& rails() const { return _rails; }
    int hole_count() const { return static_cast<int>(_holes.size()); }
    const std::vector<double>& hole_t() const { return _hole_t; }
    bool smoking() const;
    bool wake_on() const;
    double flash() const { return _flash; }
    double hull_roll() const { return _roll; }
    eng::StaticBody3D* body() const { return _body; }
    // Where hole k sits along the hull and on which side.
    static double hole_station(int k);
    static int hole_side(int k) { return k % 2 == 0 ? 1 : -1; }
    static int holes_for(double ratio);

    void _process(double delta) override;
    void _exit_tree() override;

private:
    void _build_body();
    void _build_fx();
    void _update_holes();
    double _rest_y() const;

    eng::StaticBody3D* _body = nullptr;
    std::vector<Rail> _rails;
    std::vector<eng::MeshInstance3D*> _holes;
    std::vector<double> _hole_t;
    std::shared_ptr<eng::StandardMaterial> _hole_mat;
    std::vector<std::shared_ptr<eng::StandardMaterial>> _flash_mats;
    eng::CpuParticles3D* _smoke = nullptr;
    eng::CpuParticles3D* _wake = nullptr;
    double _time = 0.0;
    double _flash = 0.0;
    double _roll = 0.0;
    bool _solid = true;
};

}  // namespace game
