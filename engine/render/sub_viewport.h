#pragma once
#include <memory>

#include "engine/core/math.h"
#include "engine/render/texture.h"
#include "engine/render/world3d.h"
#include "engine/scene/node.h"

namespace eng {

enum class UpdateMode { DISABLED, ONCE, ALWAYS };

// Renders its own world (its 3D descendants) with its own current camera into a texture.
class SubViewport : public Node {
public:
    using Node::Node;
    ~SubViewport() override;

    IVec2 size{256, 256};
    UpdateMode update_mode = UpdateMode::ALWAYS;
    // ALWAYS draws one frame in this many and shows that picture between; a new size, or a
    // viewport not drawn yet, draws at once.
    int redraw_interval = 1;
    // Above 0: the first picture's one-time work (uploads, the driver's shader builds) is spread over
    // frames of about this many milliseconds each, and the texture stays empty until it is drawn.
    double first_draw_budget_ms = 0.0;

    const World3DRef& get_world() const { return _own_world; }
    // The picture; valid (and the same object) for the viewport's whole life.
    const TextureRef& get_texture() const { return _texture; }

    void _enter_tree() override;
    void _exit_tree() override;

private:
    World3DRef _own_world = std::make_shared<World3D>();
    TextureRef _texture = [] {
        auto t = std::make_shared<Texture>();
        t->_render_target = true;
        return t;
    }();
    std::weak_ptr<World3D> _parent_world;
};

}  // namespace eng
