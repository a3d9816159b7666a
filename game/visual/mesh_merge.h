#pragma once
// Turns a model assembled from many small meshes into one mesh with one surface per material, so that
// it costs a few draw calls. Bodies, lights, particles and other nodes with a job stay where they are.
#include "engine/render/visual_instance3d.h"

namespace eng {
class Node3D;
class MeshInstance3D;
}  // namespace eng

namespace game {

class MeshMerge {
public:
    // Gathers every visible mesh under root, placed relative to root, frees the gathered mesh nodes and
    // the plain grouping nodes left empty, and adds the merged mesh as root's last child. Null (and no
    // change) when the subtree holds no mesh. Hidden parts stay as they are.
    static eng::MeshInstance3D* merge(eng::Node3D* root, eng::ShadowCasting cast_shadow = eng::ShadowCasting::ON);
};

}  // namespace game
