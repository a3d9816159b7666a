/*
 * Turns a CanvasFrame into OpenGL draws: its vertices are packed and uploaded with the indices,
 * then drawn batch by batch with a plain-colour, a textured or a material program. render() draws
 * the frame's picture jobs into page textures first, then copies or redraws the kept leading
 * batches, then draws the rest over the framebuffer that was bound on entry. Nothing is drawn
 * until init() has succeeded, and SHADER batches also need the programs that load_materials()
 * stores by name. _in_use remembers the bound program across these steps, so code that binds
 * another one has to record it. Dropped textures, buffers and framebuffers are queued with trash()
 * and deleted when render() or shutdown() empties the queue.
 */
#include "engine/render/gl/canvas_pass.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/render/canvas_material.h"
#include "engine/render/font.h"
#include "engine/render/gl/gpu_trash.h"
#include "engine/render/gl/shader_program.h"
#include "engine/render/gl/texture_upload.h"
#include "engine/render/texture.h"

namespace eng::gl {

namespace {

// Positions come in pixels with y pointing down and leave in clip space with y pointing up. On an
// 800x600 screen (0, 0) becomes (-1, 1), (400, 300) becomes (0, 0) and (800, 600) becomes (1, -1).
// Materials are built with this vertex shader too, so v_uv and v_color are what their fragment
// shaders receive.
const char* VS = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = vec4(a_pos.x / u_screen.x * 2.0 - 1.0, 1.0 - a_pos.y / u_screen.y * 2.0, 0.0, 1.0);
}
)";

// Straight and premultiplied textures both go through this one program; the blend function set in
// _draw_batches() is what tells them apart.
const char* FS = R"(#version 330 core
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_tex;
out vec4 frag;
// Textures, pictures and font pages (these read as white with their coverage in alpha).
void main() { frag = v_color * texture(u_tex, v_uv); }
)";

// Plain colours: the same colour the textured program gives over a white texel, without the fetch
// (a software rasteriser pays for every sample of every fragment of every fringe).
const char* FS_COLOR = R"(#version 330 core
in vec4 v_color;
out vec4 frag;
void main() { frag = v_color; }
)";

// Four floats and four bytes make 20 bytes without padding. The offsets 0, 8 and 16 given to the
// attribute pointers in init() depend on this order.
struct GpuVertex {
    float x, y, u, v;
    uint8_t r, g, b, a;
};

// What lround(clamp(v) * 255) gives, without the library calls (a NaN reads as 0): the float product
// rounded half away from zero exactly, as double holds every float and its half.
uint8_t to_byte(float v) {
    // For 0.5 the product is 127.5, and adding 0.5 gives 128. For 1.0 the sum is 255.5, which the
    // cast cuts to 255, so the byte cannot overflow.
    const float x = (v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f) * 255.0f;
    return static_cast<uint8_t>(double(x) + 0.5);
}

// Shared by every pass in the process and raised before it is read, so the first epoch is 1 and 0
// stays free to mean "not ready".
uint64_t g_epochs = 0;

// A texture of its own, bound, clamped at its edges and filtered as asked.
GLuint new_texture(GLint filter) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // GL's default minifying filter reads mipmaps, which these textures are not given; left at the
    // default, the texture would count as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return id;
}

uint64_t tex_key(const CanvasTexRef& r) {
    // Moving the pointer up eight bits leaves the low byte to the page number, so pages 0 to 255
    // of one font get different keys. The kind is mixed into the top bits.
    return (reinterpret_cast<uintptr_t>(r.key) << 8) ^ uint64_t(r.page) ^ (uint64_t(r.kind) << 60);
}

}  // namespace

CanvasPass::CanvasPass() = default;
// A pass that is still ready makes GL calls here, so the context has to be current, or shutdown()
// must have run before.
CanvasPass::~CanvasPass() { shutdown(); }

bool CanvasPass::init() {
    // _program doubles as the ready flag; a second call keeps everything, the epoch included.
    if (_program) return true;
    auto prog = std::make_unique<ShaderProgram>();
    auto color = std::make_unique<ShaderProgram>();
    // The drivers' logs are on stderr.
    if (!prog->build("canvas", VS, FS) || !color->build("canvas_color", VS, FS_COLOR)) return false;
    GLuint p = prog->id();
    // The members are set only after both programs have built, so a failure leaves the pass not
    // ready and init() can be tried again.
    _program = std::move(prog);
    _color = std::move(color);
    // The picture pages start out empty, so a caller holding pictures from an earlier epoch can
    // tell that they have to be drawn again.
    _epoch = ++g_epochs;
    _u_screen = glGetUniformLocation(p, "u_screen");
    _u_tex = glGetUniformLocation(p, "u_tex");
    _color_u_screen = glGetUniformLocation(_color->id(), "u_screen");
    glGenVertexArrays(1, &_vao);
    glGenBuffers(1, &_vbo);
    glGenBuffers(1, &_ebo);
    // The vertex array records the attribute pointers and the index buffer. render() later gives
    // the same buffer names new storage, which keeps these pointers valid.
    glBindVertexArray(_vao);
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ebo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(GpuVertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(GpuVertex), reinterpret_cast<void*>(8));
    glEnableVertexAttribArray(2);
    // GL_TRUE normalises the bytes, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GpuVertex), reinterpret_cast<void*>(16));
    glBindVertexArray(0);
    // Its name also stands for "no texture": _draw() compares against it and switches to the
    // program that samples nothing.
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &_white);
    glBindTexture(GL_TEXTURE_2D, _white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    return true;
}

void CanvasPass::shutdown() {
    if (!_program) return;
    _materials.clear();
    for (auto& [k, t] : _textures) trash(GpuKind::TEXTURE, t.id);
    _textures.clear();
    _kept.release();
    // A digest left standing would let a later, freshly made target pass for one that is already
    // drawn.
    _kept_digest = 0;
    for (const PicturePage& pg : _pages) {
        trash(GpuKind::FRAMEBUFFER, pg.fbo);
        trash(GpuKind::TEXTURE, pg.tex);
    }
    _pages.clear();
    trash(GpuKind::TEXTURE, _white);
    trash(GpuKind::BUFFER, _vbo);
    trash(GpuKind::BUFFER, _ebo);
    trash(GpuKind::VERTEX_ARRAY, _vao);
    _program.reset();
    _color.reset();
    _vao = _vbo = _ebo = _white = 0;
    // The next init() makes buffers without storage. With the old capacities render() would skip
    // the allocation and write into nothing.
    _vbo_cap = _ebo_cap = 0;
    // Runs last, when everything above is in the queue and the context is still current.
    empty_trash();
}

// One material that fails to build does not stop the others: the result turns false, but the loop
// goes on and the programs that did build stay usable.
bool CanvasPass::load_materials(const std::vector<std::string>& dirs) {
    namespace fs = std::filesystem;
    bool ok = true;
    for (const std::string& d : dirs) {
        // With an error code passed in, a folder that cannot be opened yields no entries instead
        // of throwing, and the result stays true.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(d, ec)) {
            const std::string stem = e.path().stem().string();
            // Searching backwards from position 0 can only match at the start, so this is a prefix
            // test.
            if (e.path().extension() != ".frag" || stem.rfind("canvas_", 0) != 0) continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream src;
            src << in.rdbuf();
            auto prog = std::make_unique<ShaderProgram>();
            if (!in || !prog->build(stem, VS, src.str())) {
                std::fprintf(stderr, "canvas: %s does not build\n", e.path().string().c_str());
                ok = false;
                continue;
            }
            MaterialProgram m;
            m.u_screen = glGetUniformLocation(prog->id(), "u_screen");
            m.program = std::move(prog);
            // Cuts the seven characters of "canvas_", so canvas_glow.frag is stored as "glow". A
            // file of the same name in a later folder replaces the earlier one, together with its
            // cached uniform locations.
            _materials[stem.substr(7)] = std::move(m);
        }
    }
    return ok;
}

CanvasPass::MaterialProgram* CanvasPass::_material(const std::string& name) {
    auto it = _materials.find(name);
    return it == _materials.end() ? nullptr : &it->second;
}

// Gives the GL name to sample for a batch. A missing key, a failed upload or a page out of range
// gives _white, so the batch is still drawn in its vertex colours. Other textures may be left
// bound on the way, which is why _draw() binds the result itself.
unsigned CanvasPass::_texture_for(const CanvasTexRef& ref) {
    if (ref.kind == CanvasTexKind::NONE || !ref.key) return _white;
    if (ref.kind == CanvasTexKind::RGBA) {
        unsigned id = upload_texture(*static_cast<Texture*>(const_cast<void*>(ref.key)));
        return id ? id : _white;
    }
    // Font pages: our own copies, refreshed when glyphs were added.
    auto* font = static_cast<const Font*>(ref.key);
    if (ref.page < 0 || ref.page >= font->get_page_count()) return _white;
    const FontAtlasPage& p = font->get_page(ref.page);
    // The first use of a page inserts an entry with id 0, which is what makes the block below
    // create the texture.
    GpuTexture& t = _textures[tex_key(ref)];
    t.last_used = _frame_no;
    if (!t.id) {
        t.id = new_texture(GL_LINEAR);
        // Coverage as alpha under white, so text multiplies its colour as any texture does.
        const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    glBindTexture(GL_TEXTURE_2D, t.id);
    if (t.version != p.version) {
        // Rows are one byte per texel and tightly packed. With GL's default alignment of 4, a page
        // 510 texels wide would be read as if its rows were 512 bytes long.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // The whole page is specified again, so a page whose size has changed is handled as well.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, p.width, p.height, 0, GL_RED, GL_UNSIGNED_BYTE, p.pixels.data());
        t.version = p.version;
    }
    return t.id;
}

// Returns the page's texture, or 0 when the number is out of range. Making a page leaves its new
// framebuffer bound for drawing, and growing the vector moves the entries, so keep page numbers
// rather than references.
unsigned CanvasPass::_picture_page(int page, bool make) {
    if (page < 0 || page >= 64) return 0;
    if (size_t(page) >= _pages.size()) {
        if (!make) return 0;
        _pages.resize(size_t(page) + 1);
    }
    PicturePage& pg = _pages[size_t(page)];
    if (!pg.tex && make) {
        pg.tex = new_texture(GL_NEAREST);  // pictures are shown texel for pixel
        // The contents are undefined at first; _draw_jobs() clears each picture's region before
        // drawing into it.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, CanvasFrame::PICTURE_PAGE, CanvasFrame::PICTURE_PAGE, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &pg.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, pg.fbo);
        // For attaching, GL_FRAMEBUFFER means the draw binding, so this reaches the framebuffer
        // bound just above.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pg.tex, 0);
    }
    return pg.tex;
}

// Skips the switch when the program is already bound. That holds only as long as every other bind
// updates _in_use, as _set_screen() and the material branch of _draw_batches() do.
void CanvasPass::_use(Program p) {
    if (p == _in_use) return;
    _in_use = p;
    if (p == Program::COLOR)
        _color->use();
    else if (p == Program::TEXTURED)
        _program->use();
}

// glUniform writes into the program in use, so each of the two has to be bound to receive the
// size. The textured one stays bound afterwards, and _in_use says so.
void CanvasPass::_set_screen(float w, float h) {
    _color->use();
    glUniform2f(_color_u_screen, w, h);
    _program->use();
    glUniform2f(_u_screen, w, h);
    _in_use = Program::TEXTURED;
}

void CanvasPass::_draw(const CanvasBatch& b) {
    const unsigned tex = _texture_for(b.tex);
    if (tex == _white) {
        _use(Program::COLOR);
    } else {
        _use(Program::TEXTURED);
        glBindTexture(GL_TEXTURE_2D, tex);
    }
    // GL wants a byte offset into the index buffer: a batch that starts at index 6 begins at byte
    // 24.
    glDrawElements(GL_TRIANGLES, GLsizei(b.count), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(uintptr_t(b.first) * sizeof(uint32_t)));
    ++_draw_calls;
}

// Each new picture: its region cleared to nothing, then its text's layers blended into it as they
// would be over the window, which leaves the layers composited, premultiplied.
void CanvasPass::_draw_jobs(const CanvasFrame& frame) {
    // render() asks for the bound framebuffer again after the jobs, so the binding found here has
    // to be back in place by then.
    GLint target = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    const int P = CanvasFrame::PICTURE_PAGE;
    // Pages have their own size, so viewport and screen size change for the jobs; render() sets
    // both for the window afterwards.
    glViewport(0, 0, P, P);
    _set_screen(float(P), float(P));
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glEnable(GL_SCISSOR_TEST);
    int bound = -1;
    for (const CanvasPictureJob& j : frame.jobs) {
        if (j.page != bound) {
            // A page that cannot be had skips its job before anything is bound, so `bound` still
            // agrees with GL.
            if (!_picture_page(j.page, true)) continue;
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _pages[size_t(j.page)].fbo);
            bound = j.page;
        }
        // Jobs count y from the top, GL from the bottom: if P were 1024, a job at y 10 with height
        // 20 would start at 994. The scissor also confines the clear, which would otherwise wipe
        // the other pictures on the page.
        glScissor(j.x, P - j.y - j.h, j.w, j.h);
        glClear(GL_COLOR_BUFFER_BIT);
        // The second bound stops a job whose range runs past the end of job_batches.
        for (uint32_t i = j.first; i < j.first + j.count && i < frame.job_batches.size(); ++i) _draw(frame.job_batches[i]);
    }
    glDisable(GL_SCISSOR_TEST);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(target));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
}

void CanvasPass::render(const CanvasFrame& frame) {
    _draw_calls = 0;
    ++_frame_no;
    if (!_program) return;
    // Comes before the return for an empty frame, so dropped objects are deleted even when there
    // is nothing to draw.
    empty_trash();
    if (frame.indices.empty()) return;
    // Keeps its capacity between calls, so steady frames do not allocate.
    static thread_local std::vector<GpuVertex> verts;
    verts.resize(frame.vertices.size());
    for (size_t i = 0; i < frame.vertices.size(); ++i) {
        const CanvasVertex& v = frame.vertices[i];
        verts[i] = {v.pos.x, v.pos.y, v.uv.x, v.uv.y, to_byte(v.color.r), to_byte(v.color.g), to_byte(v.color.b),
                    to_byte(v.color.a)};
    }
    // Other code may have bound its own program since the last frame, so this one is bound without
    // asking _in_use. The sampler uniform set below also goes to it.
    _program->use();
    _in_use = Program::TEXTURED;
    glBindVertexArray(_vao);
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    size_t vbytes = verts.size() * sizeof(GpuVertex), ibytes = frame.indices.size() * sizeof(uint32_t);
    if (vbytes > _vbo_cap) {
        // Twice the need leaves room to grow: 1000 vertices take 20000 bytes and reserve 40000, so
        // up to 2000 fit before the next allocation.
        _vbo_cap = vbytes * 2;
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(_vbo_cap), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vbytes), verts.data());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ebo);
    if (ibytes > _ebo_cap) {
        _ebo_cap = ibytes * 2;
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(_ebo_cap), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(ibytes), frame.indices.data());

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that a transparent target collects coverage: white at alpha 0.5
    // over a cleared page leaves colour 0.5 and alpha 0.5, which is premultiplied.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUniform1i(_u_tex, 0);
    glActiveTexture(GL_TEXTURE0);
    if (!frame.jobs.empty()) _draw_jobs(frame);
    glViewport(0, 0, frame.window.x, frame.window.y);
    _set_screen(float(frame.window.x), float(frame.window.y));
    // ensure() and bind() on the kept target change the binding, so the caller's framebuffer is
    // noted first.
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    size_t from = 0;
    // Zero means there is no backdrop to keep: no kept batches, a count beyond the list, or a
    // material among them.
    const uint64_t kept = frame.kept_batches > 0 && frame.kept_batches <= frame.batches.size() ? _kept_content(frame) : 0;
    if (kept && _kept.ensure(frame.window, GL_RGBA8, false)) {
        if (_kept_digest != kept) {
            // Over the black an empty window shows.
            _kept.bind();
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            _draw_batches(frame, 0, frame.kept_batches);
            _kept_digest = kept;
        }
        // A copy: about half the cost of shading the stretched picture again.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, _kept.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(target));
        // A blit heeds the scissor but not blending. _draw_batches() leaves the scissor off, so
        // the copy replaces the whole window area.
        glBlitFramebuffer(0, 0, frame.window.x, frame.window.y, 0, 0, frame.window.x, frame.window.y, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(target));
        // The copy already holds these batches: with 3 kept out of 10, drawing goes on at index 3.
        from = frame.kept_batches;
    } else if (!kept && _kept.fbo) {
        // Without a backdrop the window-sized target is given back instead of being held unused.
        _kept.release();
        _kept_digest = 0;
    }
    _draw_batches(frame, from, frame.batches.size());
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    // Forget textures nobody drew for a while (freed textures and fonts).
    if (_frame_no % 256 != 0) return;
    for (auto it = _textures.begin(); it != _textures.end();) {
        // A page last used in frame 100 survives the sweep at 512 (412 frames) and goes at 768
        // (668 frames). If it is needed later, _texture_for() makes it again.
        if (_frame_no - it->second.last_used > 600) {
            trash(GpuKind::TEXTURE, it->second.id);
            it = _textures.erase(it);
        } else {
            ++it;
        }
    }
}

// The kept backdrop's drawing with what its textures hold now: a sub-viewport's picture changes
// without its name changing.
uint64_t CanvasPass::_kept_content(const CanvasFrame& frame) const {
    uint64_t h = frame.kept_digest;
    for (uint32_t i = 0; i < frame.kept_batches; ++i) {
        const CanvasTexRef& r = frame.batches[i].tex;
        uint64_t content = 0;
        // Zero tells render() not to keep the backdrop at all.
        if (r.kind == CanvasTexKind::SHADER) return 0;  // a canvas material may change with time
        if (r.kind == CanvasTexKind::RGBA && r.key) {
            const auto* t = static_cast<const Texture*>(r.key);
            // The multiplier keeps the two counters from standing in for each other: version 2
            // with 3 frames differs from version 3 with 2, where a plain sum would not.
            content = t->version() * 0x9E3779B97F4A7C15ull + t->_rt_frames;
        } else if (r.kind == CanvasTexKind::FONT && r.key) {
            const auto* font = static_cast<const Font*>(r.key);
            if (r.page >= 0 && r.page < font->get_page_count()) content = font->get_page(r.page).version;
        }
        // Multiplying after every step makes the order of the batches count, not just their
        // contents.
        h = (h ^ content) * 0x100000001B3ull + i;
    }
    // Zero is taken as the "do not keep" answer, so a hash that happens to be 0 becomes 1.
    return h ? h : 1;
}

void CanvasPass::_draw_batches(const CanvasFrame& frame, size_t from, size_t to) {
    // These mirror the GL state, which must start with the scissor off and the separate blend
    // function set. The end of the method puts both back, since render() may call it twice in a
    // frame.
    bool scissor_on = false, premultiplied = false;
    for (size_t i = from; i < to; ++i) {
        const CanvasBatch& b = frame.batches[i];
        if (b.scissor) {
            if (!scissor_on) glEnable(GL_SCISSOR_TEST);
            scissor_on = true;
            int x = int(std::floor(b.clip.position.x)), y = int(std::floor(b.clip.position.y));
            int x1 = int(std::ceil(b.clip.end().x)), y1 = int(std::ceil(b.clip.end().y));
            // Rounding outwards keeps partly covered pixels, and y is flipped for GL. In a window
            // 600 high, a clip from 10.5 to 50.2 becomes 10 to 51, so the box starts at 549 and is
            // 41 high. The maximum is there because a negative size is a GL error.
            glScissor(x, frame.window.y - y1, std::max(x1 - x, 0), std::max(y1 - y, 0));
        } else if (scissor_on) {
            glDisable(GL_SCISSOR_TEST);
            scissor_on = false;
        }
        const bool picture = b.tex.kind == CanvasTexKind::PICTURE;
        // Pictures already carry their alpha in their colour, so their source factor is one;
        // multiplying again would darken their soft edges.
        if (picture != premultiplied) {
            premultiplied = picture;
            if (picture)
                glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            else
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        }
        if (b.tex.kind == CanvasTexKind::SHADER) {
            // A material without its program draws nothing rather than a flat rectangle.
            const auto* mat = static_cast<const CanvasMaterial*>(b.tex.key);
            MaterialProgram* m = mat ? _material(mat->shader) : nullptr;
            if (!m) continue;
            m->program->use();
            // Makes the next _use() bind its program again.
            _in_use = Program::OTHER;
            // _set_screen() reaches only the two built-in programs, so a material gets the size at
            // its draw.
            glUniform2f(m->u_screen, float(frame.window.x), float(frame.window.y));
            for (const auto& [name, v] : mat->params) {
                // The location is looked up once per name. A -1 for a parameter the shader lacks
                // is cached too and simply not set.
                auto u = m->uniforms.find(name);
                if (u == m->uniforms.end())
                    u = m->uniforms.emplace(name, glGetUniformLocation(m->program->id(), name.c_str())).first;
                if (u->second >= 0) glUniform1f(u->second, v);
            }
            glDrawElements(GL_TRIANGLES, GLsizei(b.count), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(uintptr_t(b.first) * sizeof(uint32_t)));
            ++_draw_calls;
            continue;
        }
        if (picture) {
            // A page never drawn into (a frame built for another pass) shows nothing.
            const unsigned page = _picture_page(b.tex.page, false);
            if (!page) continue;
            _use(Program::TEXTURED);
            glBindTexture(GL_TEXTURE_2D, page);
            glDrawElements(GL_TRIANGLES, GLsizei(b.count), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(uintptr_t(b.first) * sizeof(uint32_t)));
            ++_draw_calls;
            continue;
        }
        _draw(b);
    }
    if (premultiplied) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (scissor_on) glDisable(GL_SCISSOR_TEST);
}

void CanvasPass::clear_window(IVec2 size) {
    glViewport(0, 0, size.x, size.y);
    // glClear is confined by the scissor box, so one left on would leave part of the window
    // uncleared.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace eng::gl
