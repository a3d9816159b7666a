/*
 * Runs a 3D frame from scene to window. render_frame() draws the sub-viewports into their
 * textures, then the main camera's view, and draw_to_window() scales that into the output
 * rectangle; prepare_frame() may collect the main view's lists beforehand, for the next frame
 * only. All of it shares the Impl: settings, statistics, shader library and per-view state. init()
 * has to succeed first, with a current context, and shutdown() returns the GPU objects. The upload
 * methods at the end bring meshes and instances to the GPU, and resend a mesh or multimesh only
 * when its version has changed.
 */
#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "engine/render/camera3d.h"
#include "engine/render/gl/gpu_trash.h"
#include "engine/render/gl/renderer_impl.h"
#include "engine/render/gl/texture_upload.h"
#include "engine/render/multi_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/render/sub_viewport.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_tree.h"

namespace eng {

// Not owned: the renderer that was initialised last. The destructor clears it only if it still
// points to that renderer, so destroying an older one leaves the newer in place.
static Renderer* g_renderer = nullptr;

Renderer::Renderer() : _impl(std::make_unique<Impl>()) {}

Renderer::~Renderer() {
    shutdown();
    if (g_renderer == this) g_renderer = nullptr;
}

Renderer* Renderer::get_singleton() { return g_renderer; }
bool Renderer::is_initialized() const { return _impl->initialized; }
bool Renderer::is_software() const { return _impl->initialized && _impl->software_gl; }

void Renderer::flush() {
    if (_impl->initialized) glFlush();
}
// Stays false until display_format() has tried the copy, which it does only on a software
// rasteriser.
bool Renderer::copies_window_fast() const { return _impl->initialized && _impl->copy_checked && _impl->copy_fast; }
void Renderer::set_settings(const RenderSettings& s) {
    // This refers to the stored settings, so the comparison has to come before the assignment
    // below overwrites them.
    const RenderSettings& was = _impl->settings;
    // Only these two settings mark the programs stale; render_frame() then warms them over the
    // following frames within a time budget.
    if (was.material_detail != s.material_detail || was.shadows != s.shadows) _impl->programs_stale = true;
    _impl->settings = s;
    if (_impl->initialized) _impl->prepare_shaders();
}
const RenderSettings& Renderer::get_settings() const { return _impl->settings; }
const FrameStats& Renderer::get_stats() const { return _impl->stats; }
IRect Renderer::get_output_rect() const { return _impl->output_rect; }
IVec2 Renderer::get_render_size() const { return _impl->render_size; }
bool Renderer::window_left_blank() const { return _impl->left_blank; }

void Renderer::Impl::prepare_shaders() {
    if (unsigned v = detail_variant()) shaders.prepare(v);
}

bool Renderer::init(const std::string& shader_dir, const std::vector<std::string>& more_dirs) {
    Impl& r = *_impl;
    if (r.initialized) return true;
    // Failing here or in the check below leaves `initialized` false and no buffers made, so init()
    // can be called again.
    if (!r.shaders.load_all(shader_dir, more_dirs)) return false;
    if (!r.shaders.scene("standard") || !r.shaders.scene("sky")) {
        std::fprintf(stderr, "shaders: standard and sky are required in %s\n", shader_dir.c_str());
        return false;
    }
    glGenBuffers(1, &r.ubo);
    glBindBuffer(GL_UNIFORM_BUFFER, r.ubo);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(SceneBlock), nullptr, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, gl::ShaderLibrary::SCENE_BLOCK_BINDING, r.ubo);
    glGenVertexArrays(1, &r.empty_vao);
    glGenBuffers(1, &r.instance_vbo);
    // Values of vertex attributes a mesh does not have.
    glVertexAttrib3f(1, 0.0f, 1.0f, 0.0f);
    // The slots are those upload_mesh() fills: 1 is the normal, 2 and 3 the UV sets, 4 the colour
    // and 5 the custom data.
    glVertexAttrib2f(2, 0.0f, 0.0f);
    glVertexAttrib2f(3, 0.0f, 0.0f);
    glVertexAttrib4f(4, 1.0f, 1.0f, 1.0f, 1.0f);
    glVertexAttrib4f(5, 0.0f, 0.0f, 0.0f, 0.0f);
    r.default_material = StandardMaterial::create(Color(0.8f, 0.8f, 0.8f));
    r.software_gl = gl::is_software_gl();
    r.base_instance = epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_base_instance");
    // Counts up for every init() in the process, so no two initialisations share a number and none
    // gets 0.
    static uint64_t sources = 0;
    r.instance_source = ++sources;
    if (r.software_gl) r.soft_flush_tris = Impl::SOFT_FLUSH_TRIS;
    r.initialized = true;
    r.prepare_shaders();
    g_renderer = this;
    return true;
}

void Renderer::shutdown() {
    Impl& r = *_impl;
    if (!r.initialized) return;
    gl::trash(gl::GpuKind::BUFFER, r.ubo);
    gl::trash(gl::GpuKind::BUFFER, r.instance_vbo);
    gl::trash(gl::GpuKind::VERTEX_ARRAY, r.empty_vao);
    r.ubo = r.instance_vbo = r.empty_vao = 0;
    r.instance_capacity = 0;
    r.shadow_atlas.release();
    r.warm_colour.release();
    r.warm_depth.release();
    // A texture handed out by a viewport may outlive its view state. Its GL name belongs to the
    // state, so it is zeroed before the state and its targets go.
    for (auto& [vp, state] : r.sub_views)
        if (auto tex = state->shown_in.lock()) tex->_gl_id = 0;
    r.sub_views.clear();
    r.main_view = std::make_unique<ViewState>();
    r.shaders = gl::ShaderLibrary();
    r.drawn_posts.clear();
    r.default_material.reset();
    // Comes after every owner above has dropped its objects, so they are all deleted while the
    // context is current.
    gl::empty_trash();
    r.initialized = false;
}

void Renderer::set_fixed_time(double seconds) { _impl->fixed_time = seconds; }

IVec2 Renderer::Impl::main_size(IVec2 drawable, IRect* out_rect) const {
    const RenderSettings& s = settings;
    // Where the picture goes: a fixed resolution is scaled to the window, stretched or letterboxed.
    const bool fixed = s.resolution.x > 0 && s.resolution.y > 0;
    IVec2 base = fixed ? s.resolution : drawable;
    if (out_rect) *out_rect = view_rect_in(drawable, s.resolution, s.stretch);
    // The scale applies to the fixed resolution if there is one, else to the window: 1920x1080 at
    // 0.5 renders 960x540. Scales outside 0.25 to 2 are clamped, and neither side falls below one
    // pixel.
    float scale = std::clamp(s.render_scale, 0.25f, 2.0f);
    return glm::max(IVec2(int(std::lround(base.x * scale)), int(std::lround(base.y * scale))), IVec2(1));
}

void Renderer::prepare_frame(SceneTree& tree, IVec2 drawable) {
    Impl& r = *_impl;
    // Cleared first, so each early return below leaves no stale lists marked as ready.
    r.prepared = false;
    auto world = World3D::for_tree(&tree);
    // Sub-viewports are drawn first, through the same lists; a camera's first picture and new
    // programs are prepared with them too.
    if (!r.initialized || r.programs_stale || !world || !world->sub_viewports.empty()) return;
    Camera3D* cam = world->get_camera();
    if (!cam || (cam->first_draw_budget_ms > 0.0 && !cam->_first_drawn)) return;
    const double t0 = thread_cpu_ms();
    // Goes through main_size() with the same clamping as render_frame(), so both work out the same
    // size for the same window.
    const IVec2 size = r.main_size(glm::max(drawable, IVec2(1)));
    r.prepared_key = r.cull_key(*world, *cam, size, r.settings.shadows);
    r.collector.pixels_per_metre = r.prepared_key.pixels_per_metre;
    // The view is taken from the key itself, so the lists and the key that describes them cannot
    // disagree.
    r.collect(*world, r.prepared_key.view_proj, r.prepared_key.pos, Basis(r.prepared_key.basis), r.prepared_key.shadows);
    r.prepared = true;
    r.prepared_cull_ms = thread_cpu_ms() - t0;
}

void Renderer::render_frame(SceneTree& tree, IVec2 drawable, bool window_covered, FunctionRef<void()> meanwhile) {
    Impl& r = *_impl;
    if (!r.initialized) {
        // The caller's work is done even when nothing can be drawn.
        if (meanwhile) meanwhile();
        return;
    }
    // Held in the Impl while the frame is drawn; if it is still set near the end of the frame, it
    // is run there.
    r.meanwhile = meanwhile;
    auto t0 = std::chrono::steady_clock::now();
    // A fixed time of zero or more replaces the clock, which makes the animation time repeatable;
    // a negative one means the time since the start.
    r.time = r.fixed_time >= 0.0 ? r.fixed_time : std::chrono::duration<double>(t0 - r.start).count();
    gl::empty_trash();
    r.stats = FrameStats();
    const uint64_t built_before = r.shaders.built();
    drawable = glm::max(drawable, IVec2(1));
    r.drawable = drawable;
    const RenderSettings& s = r.settings;

    auto world = World3D::for_tree(&tree);
    // Sub-viewports first (nested ones before their parents), each into its texture.
    std::vector<SubViewport*>& vps = r.sub_viewport_list;
    std::vector<World3D*>& pending = r.worlds_pending;
    vps.clear();
    pending.assign(1, world.get());
    // Each viewport is listed before those inside its own world, so walking the list backwards
    // draws the nested ones first. If the main world holds A and B, and B's world holds C, the
    // list is A, B, C and the drawing order C, B, A.
    while (!pending.empty()) {
        World3D* w = pending.back();
        pending.pop_back();
        for (SubViewport* vp : w->sub_viewports) {
            vps.push_back(vp);
            pending.push_back(vp->get_world().get());
        }
    }
    // Drawing the sub-viewports fills the same lists, so whatever was prepared for the main view
    // is lost.
    if (!vps.empty()) r.prepared = false;
    for (auto it = vps.rbegin(); it != vps.rend(); ++it) {
        SubViewport* vp = *it;
        if (vp->update_mode == UpdateMode::DISABLED) continue;
        auto& state = r.sub_views[vp];
        if (!state) state = std::make_unique<ViewState>();
        IVec2 size = glm::clamp(vp->size, IVec2(1), IVec2(8192));
        Texture& tex = *vp->get_texture();
        // Counts the frames since the last draw. With an interval of 3 the picture is kept for two
        // frames and drawn in the third. A changed size or a replaced texture name draws at once.
        if (vp->update_mode == UpdateMode::ALWAYS && state->kept + 1 < vp->redraw_interval && state->final_tex &&
            tex._gl_id == state->final_tex && tex._rt_size.x == size.x && tex._rt_size.y == size.y) {
            ++state->kept;
            continue;
        }
        state->kept = 0;
        ViewParams p;
        p.size = size;
        p.ssao = s.ssao;
        p.glow = s.glow;
        p.fog = s.fog;
        p.shadows = s.shadows;
        // While warm_view() still has work left, the viewport is skipped and its texture stays as
        // it was.
        if (vp->first_draw_budget_ms > 0.0 && !state->warmed &&
            !r.warm_view(*vp->get_world(), vp->get_world()->get_camera(), *state, p, vp->first_draw_budget_ms))
            continue;
        // The texture the viewport hands out: our own colour target, kept per viewport.
        // Past its first picture everything it draws should be built (that picture builds its post passes).
        r.shaders.tell_builds = vp->first_draw_budget_ms > 0.0 && state->frame > 0;
        r.render_view(*vp->get_world(), vp->get_world()->get_camera(), *state, p);
        r.shaders.tell_builds = false;
        state->shown_in = vp->get_texture();
        tex._render_target = true;
        // The name is lent: the view state owns the target, and the texture only points to it for
        // as long as the state lives.
        tex._gl_id = state->final_tex;
        tex._rt_size.x = size.x;
        tex._rt_size.y = size.y;
        // The texture's name can stay the same from picture to picture. This count is what the
        // canvas pass mixes into its digest to notice a new one.
        ++tex._rt_frames;
        // Reached only after a real draw, so a viewport still being warmed keeps its ONCE and gets
        // its picture later.
        if (vp->update_mode == UpdateMode::ONCE) vp->update_mode = UpdateMode::DISABLED;
    }
    // Forget the targets of viewports that are gone; their textures must not keep the deleted name.
    for (auto it = r.sub_views.begin(); it != r.sub_views.end();)
        if (std::find(vps.begin(), vps.end(), it->first) == vps.end()) {
            if (auto tex = it->second->shown_in.lock()) tex->_gl_id = 0;
            // Erasing the state also drops its targets; erase() returns the next entry, so the
            // loop does not advance by itself here.
            it = r.sub_views.erase(it);
        } else {
            ++it;
        }

    IRect out;
    const IVec2 size = r.main_size(drawable, &out);
    r.output_rect = out;
    r.render_size = size;

    ViewParams p;
    p.size = size;
    // Rounds down to a supported count: 8 becomes 4, 3 becomes 2, and 1 or less means no
    // multisampling.
    p.msaa = s.msaa >= 4 ? 4 : (s.msaa >= 2 ? 2 : 1);
    p.fxaa = s.fxaa;
    p.taa = s.taa;
    p.ssao = s.ssao;
    p.glow = s.glow;
    p.fog = s.fog;
    p.shadows = s.shadows;
    // A reduced render scale is sharpened: while tone mapping when no AA pass follows it (on the
    // source's texels, a fraction of the window's pixels), else while upscaling.
    const bool sharpen = s.upscaling == Upscaling::SHARPENED && (size.x < out.w || size.y < out.h);
    // At most one of `sharpen` and `sharpen_late` is set, so the picture is never sharpened twice.
    p.sharpen = sharpen && !p.fxaa && !p.taa;
    p.window = out;
    p.sharpen_late = sharpen && !p.sharpen;
    Camera3D* cam = world->get_camera();
    const Environment* env = cam ? Impl::environment_of(*world) : nullptr;
    const Environment::Vignette* vig = env && env->vignette.amount > 0.0f ? &env->vignette : nullptr;
    // Without an AA pass the view gets the vignette itself, and draw_to_window() is then passed
    // none; with one it is the other way round. Either way it is laid on once.
    if (!p.fxaa && !p.taa) p.vignette = vig;
    // Asked before the window is cleared and drawn, because the check behind it may paint a test
    // colour into the window.
    if (cam) p.display_format = r.display_format(out, size);
    // A camera's first picture prepared over frames: until then the window shows black.
    if (cam && cam->first_draw_budget_ms > 0.0 && !cam->_first_drawn) {
        ViewState& vs = *r.main_view;
        // Warming progress belongs to one camera. Another one starts from the beginning, since
        // what it sees may need different programs.
        if (r.warming_camera != cam->object_id()) {
            r.warming_camera = cam->object_id();
            vs.warmed = vs.passes_warmed = vs.warm_put_off = false;
            vs.warm_cursor = 0;
            vs.warm_pass = 0;
        }
        r.prepared = false;
        // From here on the frame behaves as if there were no camera, so the window is cleared, or
        // left to the caller that covers it.
        if (!vs.warmed && !r.warm_view(*world, cam, vs, p, cam->first_draw_budget_ms)) cam = nullptr;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, drawable.x, drawable.y);
    glDisable(GL_SCISSOR_TEST);
    // The upscale below covers every pixel of a window without bars, and nothing after it tests
    // depth: a software rasteriser would spend a pass on clearing it anyway (GPUs clear for free, and
    // tiled ones want the clear).
    const bool covered =
        (cam && out.x == 0 && out.y == 0 && out.w == drawable.x && out.h == drawable.y) || (!cam && window_covered);
    // Nothing is cleared or drawn in this case and the window keeps undefined or old pixels, so
    // the caller that promised to cover it really has to.
    r.left_blank = !cam && covered && r.software_gl;
    if (!(covered && r.software_gl)) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    if (cam) {
        // What new settings draw with, built over the frames after the change, not at each thing's first draw.
        if (r.programs_stale) {
            r.prepared = false;  // the warm draws go through the same lists
            // The flag stays set until warm_programs() reports that it is done, so the work is
            // spread over as many frames as the budget requires.
            r.programs_stale = !r.warm_programs(*world, p, std::chrono::steady_clock::now(), Impl::STALE_WARM_BUDGET_MS);
        }
        r.shaders.tell_builds = cam->_first_drawn && cam->first_draw_budget_ms > 0.0;
        r.render_view(*world, cam, *r.main_view, p);
        r.shaders.tell_builds = false;
        cam->_first_drawn = true;
        double ts = thread_cpu_ms();
        r.draw_to_window(r.main_view->final_tex, size, out, p, p.vignette ? nullptr : vig);
        // draw_to_window() leaves the viewport at the output rectangle, which is smaller than the
        // window when there are bars.
        glViewport(0, 0, drawable.x, drawable.y);
        r.stats.submit_ms += thread_cpu_ms() - ts;
    }
    // No main view this frame (no camera, or its first picture still being prepared).
    if (r.meanwhile) std::exchange(r.meanwhile, {})();
    r.prepared = false;  // for this frame only
    glBindVertexArray(0);
    glUseProgram(0);
    r.stats.frame_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // A difference of two readings, so it includes the programs built by sub-viewports and by
    // warming in this frame.
    r.stats.programs_built = int(r.shaders.built() - built_before);
    if (!r.shaders.told.empty()) {
        std::fprintf(stderr, "render: a frame after the first picture built %s (%.0f ms)\n", r.shaders.told.c_str(),
                     r.stats.frame_ms);
        r.shaders.told.clear();
    }
}

gl::ShaderProgram* Renderer::Impl::upscale_program(bool sharpen, bool vignette) {
    // The switches as constants: a software rasteriser would run the sharpening's taps anyway.
    static const char* const DEFS[2][2] = {{"#define COPY\n", "#define SHARPEN false\n#define VIGNETTE\n"},
                                           {"#define SHARPEN true\n", "#define SHARPEN true\n#define VIGNETTE\n"}};
    // Indexed by sharpening, then vignette. With neither, the COPY variant is used, the same one
    // that check_window_copy() tests.
    return shaders.post("upscale", DEFS[sharpen ? 1 : 0][vignette ? 1 : 0]);
}

// Draws the finished picture into `out` on the default framebuffer, whatever its size. Depth test,
// blending and culling are off afterwards, and the viewport stays at `out`.
void Renderer::Impl::draw_to_window(GLuint src, IVec2 size, IRect out, const ViewParams& vp, const Environment::Vignette* vig) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, src);
    const bool late = vp.sharpen_late;
    const Environment::Vignette none;
    auto draw = [&](bool vignette, IRect at) {
        gl::ShaderProgram* up = upscale_program(late, vignette);
        up->use();
        // The variant drawn ahead may have the vignette compiled in while none is wanted; its
        // uniforms then come from a default Vignette.
        if (vignette) set_vignette(*up, vig ? *vig : none);
        glUniform1i(up->loc("u_src"), 0);
        glUniform2f(up->loc("u_texel"), 1.0f / size.x, 1.0f / size.y);
        glUniform1i(up->loc("u_sharpen"), late ? 1 : 0);
        glUniform1f(up->loc("u_sharpness"), UPSCALE_SHARPNESS);
        glViewport(at.x, at.y, at.w, at.h);
        // The second argument is true exactly when the COPY variant was chosen above.
        fullscreen(up, !late && !vignette);
    };
    // With an AA pass the vignette is laid on here: the variant with it (or without) is drawn once as
    // this one is, into a pixel this draw then covers, so that neither nightfall nor a hurt flash
    // waits for a software rasteriser to build its pipeline.
    if (vp.fxaa || vp.taa) {
        // Chooses the variant the real draw will not use: with a vignette wanted, the plain one
        // goes first. It has to come before the full draw, which paints over its pixel.
        if (draw_ahead(upscale_program(late, !vig))) draw(!vig, IRect{out.x, out.y, 1, 1});
    }
    draw(vig != nullptr, out);
}

void Renderer::Impl::set_vignette(gl::ShaderProgram& p, const Environment::Vignette& v) {
    // glUniform writes to the program in use, so the caller must have called use() on `p` first.
    glUniform4f(p.loc("u_vignette"), v.amount, v.inner, v.outer, v.x_scale);
    glUniform4f(p.loc("u_vignette_color"), v.color.r, v.color.g, v.color.b, std::clamp(v.max_alpha, 0.0f, 1.0f));
}

GLenum Renderer::Impl::display_format(IRect out, IVec2 size) {
    if (!software_gl) return GL_RGBA8;
    // The check draws and reads back, so its answer is kept until the output rectangle or the
    // render size changes.
    if (!copy_checked || !(out == copy_checked_out) || size != copy_checked_size) {
        copy_checked = true;
        copy_checked_out = out;
        copy_checked_size = size;
        copy_fast = check_window_copy(out, size);
        // Reported once per renderer, however often a resize repeats the check.
        if (!copy_fast && !copy_fault_told) {
            std::fprintf(stderr, "render: the window's fast copy gave a wrong picture; the ordinary path copies it\n");
            copy_fault_told = true;
        }
    }
    return copy_fast ? gl::BGRA8 : GL_RGBA8;
}

// Fills a BGRA8 target of the render size with a known colour, copies it to the window as a frame
// would be, and reads one row back. False means the colour came out wrong, the target could not be
// made, or GL reported an error. The test colour stays in the window, so the frame has to draw
// over it.
bool Renderer::Impl::check_window_copy(IRect out, IVec2 size) {
    gl::RenderTarget src;
    if (!src.ensure(size, gl::BGRA8, false)) return false;
    // Three different levels: any exchange of channels shows.
    static constexpr int KNOWN[3] = {230, 120, 20};
    src.bind();
    // A scissor left on would limit the clear, and the check would then read pixels that never got
    // the colour.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(KNOWN[0] / 255.0f, KNOWN[1] / 255.0f, KNOWN[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(out.x, out.y, out.w, out.h);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    gl::ShaderProgram* up = upscale_program(false, false);
    up->use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, src.color);
    glUniform1i(up->loc("u_src"), 0);
    fullscreen(up, true);
    // A row across the middle crosses every column of the rasteriser's tiles.
    std::vector<uint8_t>& row = copy_check_row;
    row.assign(size_t(std::max(out.w, 1)) * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(out.x, out.y + out.h / 2, std::max(out.w, 1), 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    bool right = glGetError() == GL_NO_ERROR;
    // Two levels of difference are allowed for rounding, and alpha is not compared. With red and
    // blue exchanged, 20 would be read where 230 is expected.
    for (size_t i = 0; right && i < row.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(row[i + size_t(c)]) - KNOWN[c]) > 2) right = false;
    glClearColor(0, 0, 0, 1);
    return right;
}

bool Renderer::capture(Image& out) const {
    if (!_impl->initialized) return false;
    // The window size of the last render_frame(). The pixels come from the back buffer, whose
    // contents are undefined after a swap, so capture before presenting.
    const IVec2 size = _impl->drawable;
    Image img;
    if (!img.create(size.x, size.y, Image::Format::RGBA8)) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, img.data().data());
    // GL returns the bottom row first, while images start at the top.
    img.flip_y();
    // The window is opaque whatever alpha the passes left behind.
    std::vector<uint8_t>& px = img.data();
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    // `out` is touched only on success; both failures return earlier.
    out = std::move(img);
    return true;
}

// ---- uploads ----

void Renderer::Impl::upload_texture(Texture& t) { gl::upload_texture(t); }

void Renderer::Impl::bind_texture(int unit, Texture* t) {
    glActiveTexture(GL_TEXTURE0 + unit);
    if (!t) {
        glBindTexture(GL_TEXTURE_2D, 0);
        return;
    }
    // Uploads before binding, because the upload may be what creates the name read on the next
    // line.
    upload_texture(*t);
    glBindTexture(GL_TEXTURE_2D, t->_gl_id);
}

bool Renderer::Impl::upload_mesh(Mesh& m, int surface) {
    if (surface < 0 || surface >= m.get_surface_count()) return false;
    Mesh::Gpu& g = m._gpu(surface);
    // Both the vertex array and the version must match: a mesh never uploaded has no vertex array,
    // and an edited one has a newer version.
    if (g.vao && g.version == m.version()) return true;
    const SurfaceArrays& a = m.surface_arrays(surface);
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        g.instances_from = 0;
        glGenBuffers(1, &g.vbo);
    }
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    // Interleaving would save little here; arrays go one after another in one buffer.
    size_t n = a.positions.size();
    size_t bytes = n * sizeof(Vec3) + a.normals.size() * sizeof(Vec3) + a.uvs.size() * sizeof(Vec2) +
                   a.uv2s.size() * sizeof(Vec2) + a.colors.size() * sizeof(Color) + a.custom.size() * sizeof(Vec4) +
                   a.part_rows.size() * sizeof(Vec4);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
    // `off` is where the next array starts. For 4 vertices with normals and one UV set, and
    // 12-byte positions, the arrays start at 0, 48 and 96. put() has to be called for the same
    // arrays that were summed above.
    size_t off = 0;
    auto put = [&](GLuint loc, const void* data, size_t count, int comps, size_t elem) {
        // A disabled attribute reads the constant value that init() set for its slot, so a mesh
        // without colours is read as white.
        if (count == 0) {
            glDisableVertexAttribArray(loc);
            return;
        }
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(off), static_cast<GLsizeiptr>(count * elem), data);
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, comps, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(off));
        off += count * elem;
    };
    put(0, a.positions.data(), a.positions.size(), 3, sizeof(Vec3));
    put(1, a.normals.data(), a.normals.size(), 3, sizeof(Vec3));
    put(2, a.uvs.data(), a.uvs.size(), 2, sizeof(Vec2));
    put(3, a.uv2s.data(), a.uv2s.size(), 2, sizeof(Vec2));
    put(4, a.colors.data(), a.colors.size(), 4, sizeof(Color));
    put(5, a.custom.data(), a.custom.size(), 4, sizeof(Vec4));
    g.part_rows = !a.part_rows.empty();
    // The buffer layout may have changed and slots 8 to 10 may be repointed below, so what the
    // last draw set up no longer counts.
    g.instances_from = 0;  // the instance attributes are pointed anew at the next draw
    if (g.part_rows) {
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(off), static_cast<GLsizeiptr>(a.part_rows.size() * sizeof(Vec4)),
                        a.part_rows.data());
        // Every vertex has three rows of four floats, so the stride is three Vec4 and row k starts
        // k Vec4 into the block.
        for (GLuint k = 0; k < 3; ++k)
            glVertexAttribPointer(8 + k, 4, GL_FLOAT, GL_FALSE, 3 * sizeof(Vec4),
                                  reinterpret_cast<const void*>(off + k * sizeof(Vec4)));
        off += a.part_rows.size() * sizeof(Vec4);
    }
    // The instance attributes; a vertex's own transform rows read per vertex instead.
    for (GLuint l = 8; l <= 11; ++l) {
        glEnableVertexAttribArray(l);
        // Slots 8 to 10 advance per vertex when the mesh has part rows, else per instance; slot 11
        // is per instance either way.
        glVertexAttribDivisor(l, g.part_rows && l < 11 ? 0 : 1);
    }
    if (!a.indices.empty()) {
        if (!g.ibo) glGenBuffers(1, &g.ibo);
        // The vertex array records this binding, so it has to happen while g.vao is bound.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(a.indices.size() * sizeof(uint32_t)),
                     a.indices.data(), GL_STATIC_DRAW);
    }
    g.indexed = !a.indices.empty();
    g.count = static_cast<uint32_t>(a.index_count());
    // Set after the data is sent, so the next call with an unchanged mesh returns early.
    g.version = m.version();
    // Unbound so that a later index buffer bind cannot change this mesh's vertex array.
    glBindVertexArray(0);
    return true;
}

void Renderer::Impl::upload_multimesh(MultiMesh& mm) {
    if (mm._gl_buffer && mm._gl_version == mm.version()) return;
    if (!mm._gl_buffer) glGenBuffers(1, &mm._gl_buffer);
    // With use_colors on, colors() is read at every transform's index, so it must be at least as
    // long; otherwise each instance is white.
    std::vector<GpuInstance> data(mm.transforms().size());
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = GpuInstance::from(mm.transforms()[i], mm.use_colors ? mm.colors()[i] : Color(1, 1, 1, 1));
    glBindBuffer(GL_ARRAY_BUFFER, mm._gl_buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(GpuInstance)), data.data(),
                 GL_STATIC_DRAW);
    mm._gl_version = mm.version();
}

void Renderer::Impl::upload_instances() {
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
    size_t bytes = packed.size() * sizeof(GpuInstance);
    if (bytes > instance_capacity) {
        // Grows to at least double: from 1000 bytes, a need of 1200 allocates 2000 and a need of
        // 3000 allocates 3000.
        instance_capacity = std::max(bytes, instance_capacity * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_capacity), nullptr, GL_STREAM_DRAW);
    } else {
        // Orphan the old storage so the driver need not wait for last frame's draws.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_capacity), nullptr, GL_STREAM_DRAW);
    }
    // With nothing packed the storage is still renewed, but no data is written.
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), packed.data());
}

}  // namespace eng
