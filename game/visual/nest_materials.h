#pragma once
// The spider highlands' four shared materials: silk, egg sacs, nest stone and bones. Nests and the
// lair are built of them, caves hang their cobwebs in silk and the bear's den scatters the bones.
#include <memory>

namespace eng {
class StandardMaterial;
}

namespace game {

struct NestMaterials {
    std::shared_ptr<eng::StandardMaterial> web, sac, stone, bone;
    // Built on first use.
    static const NestMaterials& get();
};

}  // namespace game
