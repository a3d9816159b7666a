#include "engine/render/sub_viewport.h"

namespace eng {

SubViewport::~SubViewport() {
    // Children leave our world while it still exists.
    while (get_child_count() > 0) remove_child(get_child(get_child_count() - 1));
    World3D::leave(_parent_world, &World3D::sub_viewports, this);
    // The colour target belongs to the renderer, which drops it with the viewport.
    _texture->_gl_id = 0;
}

void SubViewport::_enter_tree() {
    _texture->_render_target = true;
    World3D::join(_parent_world, &World3D::sub_viewports, this);
}

void SubViewport::_exit_tree() { World3D::leave(_parent_world, &World3D::sub_viewports, this); }

}  // namespace eng
