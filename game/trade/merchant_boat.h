#pragma once
// MerchantBoat: Сава's awned rowing boat with the old man aboard, a lantern at the bow and a hand
// bell. It sails in broadside from 28 m offshore, lies rocking on the sea, and sails out the same
// way. Every peer runs its own from the trader's state; nothing of it is sent and it has no collision.
#include <memory>

#include "engine/core/math.h"
#include "engine/render/mesh.h"
#include "engine/scene/node3d.h"

namespace eng {
class MeshInstance3D;
class OmniLight3D;
}  // namespace eng

namespace game {

class MerchantBoat : public eng::Node3D {
public:
    static constexpr double L = 5.2;  // along the model's z, bow at +z
    static constexpr double W = 1.9;  // beam, along x
    static constexpr double OFFSHORE = 28.0;
    enum Mode { SAILING_IN = 0, MOORED = 1, SAILING_OUT = 2 };

    MerchantBoat();
    ~MerchantBoat() override;

    void place(const eng::Vec3& at, double yaw_value, bool animate);
    void leave(bool animate);
    bool docked() const { return _mode == MOORED; }
    int mode() const { return _mode; }
    // Where the boat comes from and goes to.
    eng::Vec3 from() const { return _from; }
    // The horizontal place at a moment of its movement (the height is the sea's).
    eng::Vec3 flat_at(int mode, double t) const;
    eng::Node3D* body() const { return _body; }
    eng::Node3D* sava() const { return _sava; }
    eng::Node3D* bell() const { return _bell; }
    eng::OmniLight3D* light() const { return _light; }

    // One with its look, outside the tree, for the warm-up of a run's first picture.
    static std::unique_ptr<MerchantBoat> pattern();

    void _enter_tree() override;
    void _process(double delta) override;

    // The shared meshes of the hull with its load, and of the trader (built once).
    static const eng::MeshRef& hull_mesh();
    static const eng::MeshRef& sava_mesh();

private:
    void _build();
    void _pose();

    eng::Vec3 _target{0.0f};
    eng::Vec3 _from{0.0f};
    double _yaw = 0.0;
    double _t = 0.0;
    int _mode = MOORED;
    eng::Node3D* _body = nullptr;
    eng::Node3D* _sava = nullptr;
    eng::Node3D* _bell = nullptr;
    eng::OmniLight3D* _light = nullptr;
    eng::MeshInstance3D* _flame = nullptr;
    double _bob = 0.0;
    float _face = 0.0f;  // the trader's turn toward the shore
};

}  // namespace game
