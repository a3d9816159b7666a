#include "engine/ui/canvas_renderer.h"

#include "engine/render/gl/canvas_pass.h"
#include "engine/scene/scene_tree.h"

namespace eng {

CanvasRenderer::CanvasRenderer() : _pass(std::make_unique<gl::CanvasPass>()) {}
CanvasRenderer::~CanvasRenderer() = default;

bool CanvasRenderer::init(const std::vector<std::string>& shader_dirs) {
    if (!_pass->init() || !_pass->load_materials(shader_dirs)) return false;
    // With a window the interface takes input before the game.
    Gui::get().install_input_hook();
    return true;
}

void CanvasRenderer::shutdown() { _pass->shutdown(); }
bool CanvasRenderer::is_ready() const { return _pass->is_ready(); }
int CanvasRenderer::get_draw_calls() const { return _pass->get_draw_calls(); }

void CanvasRenderer::draw(SceneTree& tree, IVec2 window_size) {
    Gui& gui = Gui::get();
    gui.set_window_size(window_size);
    gui.update(tree.get_root());
    gui.build_frame(_frame);
    render(_frame);
}

void CanvasRenderer::render(const CanvasFrame& frame) { _pass->render(frame); }

}  // namespace eng
