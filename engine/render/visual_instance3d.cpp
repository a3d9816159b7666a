#include "engine/render/visual_instance3d.h"

namespace eng {

VisualInstance3D::~VisualInstance3D() { World3D::leave(_world, &World3D::visuals, static_cast<VisualInstance3D*>(this)); }
void VisualInstance3D::_enter_tree() { World3D::join(_world, &World3D::visuals, static_cast<VisualInstance3D*>(this)); }
void VisualInstance3D::_exit_tree() { World3D::leave(_world, &World3D::visuals, static_cast<VisualInstance3D*>(this)); }

}  // namespace eng
