/*
 * Joins the world's list of omni lights on entering the tree, and leaves it on exit and on
 * destruction.
 */
#include "engine/render/omni_light3d.h"

namespace eng {

using Self = OmniLight3D;
Self::~OmniLight3D() { World3D::leave(_world, &World3D::omni_lights, static_cast<Self*>(this)); }
void Self::_enter_tree() { World3D::join(_world, &World3D::omni_lights, static_cast<Self*>(this)); }
void Self::_exit_tree() { World3D::leave(_world, &World3D::omni_lights, static_cast<Self*>(this)); }

}  // namespace eng
