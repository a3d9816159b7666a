#pragma once
// One crossbow bolt: flies fast, homes on its creature, strikes what it meets, and otherwise sticks
// quivering into trees, rocks and the ground. Cosmetic bolts (a client's replay) hurt nothing.
#include <unordered_set>
#include <vector>

#include "engine/core/object.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/standard_material.h"
#include "engine/scene/node3d.h"

namespace eng {
class CollisionObject3D;
class MeshInstance3D;
}  // namespace eng

namespace game {

class Bolt : public eng::Node3D {
public:
    static constexpr float SPEED = 36.0f;
    static constexpr double STICK_TIME = 2.5;
    static constexpr int TRAIL_POINTS = 9;

    Bolt();
    explicit Bolt(int tier);

    eng::Handle<eng::Node3D> target;
    double damage = 2.0;
    eng::Vec3 from{0.0f};
    int tier = 0;
    const eng::CollisionObject3D* shooter = nullptr;
    bool pierce = false;
    double golem_k = 1.0;
    bool cosmetic = false;
    int owner_peer = -1;
    double life = 1.2;

    // Placed at `pos` flying along `dir`.
    void launch(const eng::Vec3& pos, const eng::Vec3& dir);
    const eng::Vec3& dir() const { return _dir; }
    bool stuck() const { return _stuck >= 0.0; }
    int strikes() const { return static_cast<int>(_hit.size()); }
    static eng::MeshRef bolt_mesh();
    static eng::Color fletch_color(int tier);
    // A fletching plate of a tier, in its colour: one mesh for every bolt of the tier.
    static const eng::MeshRef& fletch_plate(int tier);
    // The colour its fletching is drawn in.
    eng::Color fletch() const { return _fletch ? _fletch->albedo_color : eng::Color(); }
    // Faces `dir`; up is the world's x axis when the direction is nearly vertical.
    static eng::Basis facing(const eng::Vec3& dir);
    // A trail as a flying bolt draws it, outside the tree, for the warm-up of a run's first picture
    // (a bolt draws its trail only once it has flown a few steps).
    static std::unique_ptr<eng::MeshInstance3D> trail_pattern();

    void step(double delta);
    void _enter_tree() override;
    void _physics_process(double delta) override { step(delta); }

private:
    bool _strike(eng::Node3D* creature, const eng::Vec3& point);  // true: the bolt is used up
    bool _sweep(const eng::Vec3& a, const eng::Vec3& b);          // true: the step ends
    void _stick(const eng::Vec3& point, const char* kind);
    eng::Node3D* _next_in_line(const eng::Vec3& p) const;
    void _trail();
    static eng::SurfaceArrays _trail_strip(const std::vector<eng::Vec3>& points, const eng::Vec3& eye, int tier);
    bool _homing() const;

    std::shared_ptr<eng::StandardMaterial> _fletch;
    eng::Vec3 _dir{0.0f, 0.0f, -1.0f};
    std::unordered_set<const eng::Node3D*> _hit;
    double _stuck = -1.0;
    double _wobble = 0.0;
    eng::Basis _stuck_basis;
    std::vector<eng::Vec3> _points;
    eng::MeshInstance3D* _trail_mi = nullptr;
    bool _freed = false;
};

}  // namespace game
