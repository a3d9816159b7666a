/*
 * Lists the node in its world while it is inside the tree; leave empties _world, so the
 * destructor's second call does nothing.
 */
#include "engine/render/world_environment.h"

namespace eng {

using Self = WorldEnvironment;
Self::~WorldEnvironment() { World3D::leave(_world, &World3D::environments, static_cast<Self*>(this)); }
void Self::_enter_tree() { World3D::join(_world, &World3D::environments, static_cast<Self*>(this)); }
void Self::_exit_tree() { World3D::leave(_world, &World3D::environments, static_cast<Self*>(this)); }

}  // namespace eng
