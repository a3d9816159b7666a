/*
 * Registers the camera with its World3D, settles which camera that world uses, and converts
 * between world space and pixels. A request to be current made outside a world is remembered and
 * applied on entry. Pixel y runs downward while projected y runs upward, so both conversions flip
 * it.
 */
#include "engine/render/camera3d.h"

namespace eng {

Camera3D::~Camera3D() { _exit_tree(); }

void Camera3D::_enter_tree() {
    World3D::join(_world, &World3D::cameras, this);
    auto w = _world.lock();
    if (w && (_want_current || !w->get_camera())) w->_set_camera(this);
}

void Camera3D::_exit_tree() {
    // Locked before leaving, so the world can still be asked for its current camera afterwards.
    auto w = _world.lock();
    World3D::leave(_world, &World3D::cameras, this);
    if (w && w->get_camera() == this) w->_set_camera(w->cameras.empty() ? nullptr : w->cameras.front());
}

void Camera3D::make_current() { set_current(true); }

void Camera3D::set_current(bool on) {
    _want_current = on;
    auto w = _world.lock();
    if (!w) return;
    if (on)
        w->_set_camera(this);
    else if (w->get_camera() == this) {
        Camera3D* next = nullptr;
        for (Camera3D* c : w->cameras)
            if (c != this) {
                next = c;
                break;
            }
        w->_set_camera(next);
    }
}

bool Camera3D::is_current() const {
    auto w = _world.lock();
    return w ? w->get_camera() == this : _want_current;
}

Mat4 Camera3D::get_projection(float aspect) const {
    // Near and far are kept positive and apart, as the projection divides by their difference.
    float n = near > 1e-4f ? near : 1e-4f;
    float f = far > n * 1.001f ? far : n * 1.001f;
    return glm::perspective(deg_to_rad(clampf(fov, 1.0f, 179.0f)), aspect > 0.0f ? aspect : 1.0f, n, f);
}

Vec2 Camera3D::unproject_position(const Vec3& world, IVec2 viewport, bool* in_front) const {
    float aspect = viewport.y > 0 ? float(viewport.x) / float(viewport.y) : 1.0f;
    Vec4 c = get_projection(aspect) * get_view() * Vec4(world, 1.0f);
    if (in_front) *in_front = c.w > 0.0f;
    // On the eye plane the divide is undefined. Points behind the camera still yield a pixel, so
    // callers need in_front to tell.
    if (std::fabs(c.w) < 1e-9f) return Vec2(0.0f);
    Vec2 ndc(c.x / c.w, c.y / c.w);
    // In an 800 by 600 viewport, ndc (0.5, 0.5) becomes pixel (600, 150).
    return {(ndc.x * 0.5f + 0.5f) * viewport.x, (0.5f - ndc.y * 0.5f) * viewport.y};
}

Vec3 Camera3D::project_ray_normal(const Vec2& screen, IVec2 viewport) const {
    float aspect = viewport.y > 0 ? float(viewport.x) / float(viewport.y) : 1.0f;
    Vec2 ndc(viewport.x > 0 ? screen.x / viewport.x * 2.0f - 1.0f : 0.0f,
             viewport.y > 0 ? 1.0f - screen.y / viewport.y * 2.0f : 0.0f);
    Mat4 inv = glm::inverse(get_projection(aspect));
    Vec4 v = inv * Vec4(ndc, 1.0f, 1.0f);
    Vec3 dir_view = Vec3(v) / (std::fabs(v.w) > 1e-12f ? v.w : 1.0f);
    // The eye is the view-space origin, so the unprojected point is itself the direction; only the
    // basis applies, not the position.
    return safe_normalize(get_global_basis() * dir_view);
}

}  // namespace eng
