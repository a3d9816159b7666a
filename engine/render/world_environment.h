#pragma once
#include <memory>

#include "engine/render/environment.h"
#include "engine/render/world3d.h"
#include "engine/scene/node.h"

namespace eng {

// Gives its world an Environment; the first one in a world wins.
class WorldEnvironment : public Node {
public:
    using Node::Node;
    ~WorldEnvironment() override;

    EnvironmentRef environment = Environment::create();

    void _enter_tree() override;
    void _exit_tree() override;

private:
    std::weak_ptr<World3D> _world;
};

}  // namespace eng
