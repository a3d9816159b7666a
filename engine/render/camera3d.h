#pragma once
#include <memory>

#include "engine/core/math.h"
#include "engine/render/world3d.h"
#include "engine/scene/node3d.h"

namespace eng {

// A perspective camera looking along its -Z. The first camera to enter a world becomes its
// current one; make_current switches.
class Camera3D : public Node3D {
public:
    using Node3D::Node3D;
    ~Camera3D() override;

    float fov = 75.0f;  // vertical, degrees
    float near = 0.05f;
    float far = 4000.0f;
    // Above 0, as the window's camera: its first picture's one-time work (uploads, the driver's shader
    // builds) is spread over frames of about this many milliseconds each; the window stays black
    // until `first_drawn`.
    double first_draw_budget_ms = 0.0;
    bool first_drawn() const { return _first_drawn; }
    bool _first_drawn = false;  // renderer side

    void make_current();
    // Setting false hands the world to another of its cameras.
    void set_current(bool on);
    bool is_current() const;

    Mat4 get_projection(float aspect) const;
    Mat4 get_view() const { return get_global_transform().affine_inverse().to_mat4(); }
    // The point on the screen (pixels, origin top left) of a world point, and whether it is in front.
    Vec2 unproject_position(const Vec3& world, IVec2 viewport, bool* in_front = nullptr) const;
    // The world direction through a screen point (pixels).
    Vec3 project_ray_normal(const Vec2& screen, IVec2 viewport) const;

    void _enter_tree() override;
    void _exit_tree() override;

private:
    bool _want_current = false;
    std::weak_ptr<World3D> _world;
};

}  // namespace eng
