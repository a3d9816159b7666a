#include "engine/ui/canvas_renderer.h"

#include "engine/render/gl/canvas_pass.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_tree.h"

namespace eng {

CanvasRenderer::CanvasRenderer() : _pass(std::make_unique<gl::CanvasPass>()) {}
CanvasRenderer::~CanvasRenderer() = default;

bool CanvasRenderer::init(const std::vector<std::string>& shader_dirs) {
    if (!_pass->init() || !_pass->load_materials(shader_dirs)) return false;
    set_text_pictures(_text_pictures);
    // With a window the interface takes input before the game.
    Gui::get().install_input_hook();
    return true;
}

void CanvasRenderer::shutdown() {
    _pass->shutdown();
    _frame.picture_epoch = 0;
}

// Kept in the frame itself, so every frame built into it carries it.
void CanvasRenderer::set_text_pictures(bool on) {
    _text_pictures = on;
    _frame.picture_epoch = on ? _pass->get_picture_epoch() : 0;
}

bool CanvasRenderer::is_ready() const { return _pass->is_ready(); }
int CanvasRenderer::get_draw_calls() const { return _pass->get_draw_calls(); }

void CanvasRenderer::draw(SceneTree& tree, IVec2 window_size) {
    Gui& gui = Gui::get();
    gui.set_window_size(window_size);
    gui.update(tree.get_root());
    gui.build_frame(_frame);
    render(_frame);
}

void CanvasRenderer::draw_window(Renderer& renderer, SceneTree& tree, IVec2 drawable_size, IVec2 window_size) {
    // The 3D frame comes first: sub-viewports draw their pictures before the interface lays out
    // what shows them. The interface is laid out and built while the rasteriser finishes the 3D
    // scene, and drawn over the finished picture.
    const bool covered = _covered && drawable_size == window_size;
    renderer.render_frame(tree, drawable_size, covered, [&] {
        // The interface keeps to the 3D view: with a fixed resolution, out of the bars.
        const RenderSettings& rs = renderer.get_settings();
        Gui& gui = Gui::get();
        gui.set_fixed_resolution(rs.resolution, !rs.stretch);
        gui.set_window_size(window_size);
        gui.update(tree.get_root());
        gui.build_frame(_frame);
    });
    _covered = _frame.kept_batches > 0;
    // The backdrop went this frame: the window was left as it was.
    if (!_covered && renderer.window_left_blank()) _pass->clear_window(window_size);
    render(_frame);
}

void CanvasRenderer::render(const CanvasFrame& frame) { _pass->render(frame); }

}  // namespace eng
