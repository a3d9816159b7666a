#pragma once
// Draws a frame of interface triangles over the current framebuffer: batches of textured or coloured
// triangles with scissor clipping (OpenGL 3.3 core). Font pages get GPU copies of their own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <unordered_map>

#include "engine/render/canvas_frame.h"
#include "engine/render/gl/render_target.h"

namespace eng {
class Texture;
}

namespace eng::gl {

class ShaderProgram;

class CanvasPass {
public:
    CanvasPass();
    ~CanvasPass();
    CanvasPass(const CanvasPass&) = delete;
    CanvasPass& operator=(const CanvasPass&) = delete;

    // Needs a current context; false when the shader does not build (its log is on stderr).
    bool init();
    // Builds a program for every canvas_<name>.frag in these folders; false when one fails to build.
    bool load_materials(const std::vector<std::string>& dirs);
    // Releases the GPU objects; the context must still be current.
    void shutdown();
    bool is_ready() const { return _program != nullptr; }
    // Nonzero while ready; a new value each time its atlas of text pictures is made anew.
    uint64_t get_picture_epoch() const { return _program ? _epoch : 0; }

    void render(const CanvasFrame& frame);
    // Black over the bound framebuffer's first `size` pixels.
    void clear_window(IVec2 size);
    int get_draw_calls() const { return _draw_calls; }

private:
    struct GpuTexture {
        unsigned id = 0;
        uint64_t version = 0;
        uint64_t last_used = 0;
    };
    unsigned _texture_for(const CanvasTexRef& ref);
    void _draw_batches(const CanvasFrame& frame, size_t from, size_t to);
    uint64_t _kept_content(const CanvasFrame& frame) const;
    // A page of text pictures (0 when it was never drawn into and `make` is false).
    unsigned _picture_page(int page, bool make);
    void _draw_jobs(const CanvasFrame& frame);
    void _draw(const CanvasBatch& b);
    // Which program is in use: plain colours draw with one that samples nothing.
    enum class Program : uint8_t { OTHER, TEXTURED, COLOR };
    void _use(Program p);
    // The window's (or a picture page's) size, for both programs.
    void _set_screen(float w, float h);
    Program _in_use = Program::OTHER;
    struct PicturePage {
        unsigned tex = 0, fbo = 0;
    };
    std::vector<PicturePage> _pages;
    uint64_t _epoch = 0;

    struct MaterialProgram {
        std::unique_ptr<ShaderProgram> program;
        int u_screen = -1;
        std::unordered_map<std::string, int> uniforms;
    };
    MaterialProgram* _material(const std::string& name);

    std::unordered_map<std::string, MaterialProgram> _materials;
    std::unique_ptr<ShaderProgram> _program, _color;
    unsigned _vao = 0, _vbo = 0, _ebo = 0, _white = 0;
    int _u_screen = -1, _u_tex = -1, _color_u_screen = -1;
    size_t _vbo_cap = 0, _ebo_cap = 0;
    std::unordered_map<uint64_t, GpuTexture> _textures;
    uint64_t _frame_no = 0;
    // The kept backdrop's pixels and what they were drawn from.
    RenderTarget _kept;
    uint64_t _kept_digest = 0;
    int _draw_calls = 0;
};

}  // namespace eng::gl
