#pragma once
// The 2D pass drawn after the 3D frame: lays out every canvas of the tree and draws it, layer by
// layer, through the renderer's canvas pass.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/gui.h"

namespace eng {

namespace gl {
class CanvasPass;
}
class Renderer;
class SceneTree;

class CanvasRenderer {
public:
    CanvasRenderer();
    ~CanvasRenderer();
    CanvasRenderer(const CanvasRenderer&) = delete;
    CanvasRenderer& operator=(const CanvasRenderer&) = delete;

    // Needs a current GL context; also installs the interface's input hook. False (and nothing drawn
    // later) when the shader does not build.
    // `shader_dirs`: folders whose canvas_<name>.frag files become canvas materials.
    bool init(const std::vector<std::string>& shader_dirs = {});
    void shutdown();
    bool is_ready() const;

    // Lays out and draws the interface of the tree over the current framebuffer.
    void draw(SceneTree& tree, IVec2 window_size);
    // One window frame: the 3D frame, then the interface over it. While the last frame's interface
    // had a kept backdrop, the 3D frame leaves an empty window uncleared (the backdrop covers it).
    void draw_window(Renderer& renderer, SceneTree& tree, IVec2 drawable_size, IVec2 window_size);
    void render(const CanvasFrame& frame);
    const CanvasFrame& get_last_frame() const { return _frame; }
    // Layered text that stays the same is shown from kept pictures (on by default); off, every frame
    // blends its layers one after another.
    void set_text_pictures(bool on);
    int get_draw_calls() const;

private:
    std::unique_ptr<gl::CanvasPass> _pass;
    CanvasFrame _frame;
    bool _covered = false;  // the last frame's backdrop covered the window
    bool _text_pictures = true;
};

}  // namespace eng
