#pragma once
// One peer's start of a networked run on a shared seed, in a tree of its own: its own settings (every
// quality key at one level), its own peer id and a temporary user folder. The scene is built and
// nothing has run yet, so what the build placed can be compared between peers.
#include <cstdint>
#include <memory>

#include "tests/temp_dir.h"

#include "engine/scene/scene_tree.h"

namespace game_test {

struct PeerRun {
    PeerRun(int64_t seed, int peer, int quality);
    ~PeerRun();
    TempDir dir;
    std::unique_ptr<eng::SceneTree> tree;
    bool built = false;
};

}  // namespace game_test
