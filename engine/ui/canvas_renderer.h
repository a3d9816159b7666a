#pragma once
// The 2D pass drawn after the 3D frame: every canvas of the tree, layer by layer, as batches of
// textured or coloured triangles with scissor clipping (OpenGL 3.3 core).
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/core/math.h"
#include "engine/ui/gui.h"

namespace eng {

namespace gl {
class ShaderProgram;
}
class SceneTree;
class Texture;

class CanvasRenderer {
public:
    CanvasRenderer();
    ~CanvasRenderer();
    CanvasRenderer(const CanvasRenderer&) = delete;
    CanvasRenderer& operator=(const CanvasRenderer&) = delete;

    // Needs a current GL context; also installs the interface's input hook. False (and nothing drawn
    // later) when the shader does not build.
    bool init();
    void shutdown();
    bool is_ready() const { return _program != nullptr; }

    // Lays out and draws the interface of the tree over the current framebuffer.
    void draw(SceneTree& tree, IVec2 window_size);
    void render(const CanvasFrame& frame);
    const CanvasFrame& get_last_frame() const { return _frame; }
    int get_draw_calls() const { return _draw_calls; }

private:
    struct GpuTexture {
        unsigned id = 0;
        uint64_t version = 0;
        uint64_t last_used = 0;
    };
    unsigned _texture_for(const CanvasTexRef& ref);
    unsigned _upload(Texture& t);

    std::unique_ptr<gl::ShaderProgram> _program;
    unsigned _vao = 0, _vbo = 0, _ebo = 0, _white = 0;
    int _u_screen = -1, _u_mode = -1, _u_tex = -1;
    size_t _vbo_cap = 0, _ebo_cap = 0;
    std::unordered_map<uint64_t, GpuTexture> _textures;
    uint64_t _frame_no = 0;
    CanvasFrame _frame;
    int _draw_calls = 0;
};

}  // namespace eng
