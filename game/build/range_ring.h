#pragma once
// A ring on the ground that shows a radius (build mode, turrets, slam warnings). It lives in world
// coordinates and rebuilds its mesh only when its centre, radius or colour changes.
#include "engine/core/color.h"
#include "engine/render/mesh_instance3d.h"

namespace game {

class RangeRing : public eng::MeshInstance3D {
public:
    static constexpr int SEGMENTS = 72;
    static constexpr float EDGE = 0.14f;
    static constexpr float FADE = 1.4f;

    RangeRing();
    void set_ring(const eng::Vec3& center, float radius, const eng::Color& color);
    int builds() const { return _builds; }

private:
    void _rebuild();
    eng::Vec3 _center{1e30f};
    float _radius = -1.0f;
    eng::Color _color{1, 1, 1, 1};
    int _builds = 0;
};

}  // namespace game
