#pragma once
// Internal state of eng::Renderer, shared by its .cpp files.
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/render/culler.h"
#include "engine/render/draw_collector.h"
#include "engine/render/environment.h"
#include "engine/render/gl/render_target.h"
#include "engine/render/gl/shader_library.h"
#include "engine/render/renderer.h"
#include "engine/render/visual_instance3d.h"
#include "engine/render/world3d.h"

namespace eng {

// CPU time of this thread in milliseconds: what culling and submission cost us, whatever else
// runs on the machine.
inline double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

class Camera3D;
class Node;
class DirectionalLight3D;
class Texture;
class MultiMesh;
class StandardMaterial;
class ShaderMaterial;
class ViewOccluder;

// The Scene uniform block exactly as common.glsl declares it (std140: all vec4/mat4).
struct SceneBlock {
    Mat4 view, proj, view_proj, inv_view, inv_proj, inv_view_proj;
    Vec4 camera_pos, viewport, sun_dir, sun_color;
    Mat4 shadow_mat[4];
    Vec4 shadow_split, shadow_info, shadow_texel;
    Vec4 sky_top, sky_horizon, ground_bottom, ground_horizon;
    Vec4 ambient, ambient_params, fog_color, fog_params;
    Vec4 omni_pos[32], omni_color[32];
    int32_t counts[4];
};

// The depth of a cascade's casters that keep still, drawn over a square round the eye wide enough
// for any way it looks: each frame copies the cascade's part of it and draws only what moves.
struct StaticShadow {
    gl::RenderTarget target;
    bool valid = false;
    int res = 0, count = 0, half = 0;  // half: of the square's side, in texels
    GLenum format = 0;
    float texel = 0.0f, split = 0.0f, front = 0.0f, back = 0.0f;
    Vec3 sun{0.0f}, origin{0.0f};  // origin: light space, across snapped to texels
    uint64_t digest = 0;
    bool drawn = false;        // the target holds that depth (else only the bounds are followed)
    float redraw_rate = 0.0f;  // of frames that needed the square drawn again, lately
    // The tile as last drawn (a far cascade may show it a few frames more).
    bool tile_ok = false;
    int tile_age = 0;
    Vec3 tile_eye{0.0f}, tile_centre{0.0f};
    IVec2 tile_lo{0}, tile_hi{0};
    Mat4 tile_lvp{1.0f};
};

// Render targets and history of one view (the window or a sub-viewport).
struct ViewState {
    gl::RenderTarget msaa, hdr, ao, ao_tmp, glow, glow_tmp, ldr_a, ldr_b;
    gl::RenderTarget history[2];
    int history_index = 0;
    bool has_history = false;
    Mat4 prev_view_proj{1.0f};
    uint64_t frame = 0;
    int kept = 0;                // frames its last picture has been shown without a redraw
    bool warmed = false;         // its first picture's one-time work is done
    bool passes_warmed = false;  // the passes after its scene's draws drawn once (warm_passes)
    bool warm_put_off = false;   // its last warm-up frame left the next step to the frame after
    size_t warm_cursor = 0;      // the next item of its world to warm
    static constexpr int WARM_PASSES = 3;
    int warm_pass = 0;  // and its next program: colour in the shadows' reach, beyond it, shadow
    GLuint final_tex = 0;
    std::weak_ptr<Texture> shown_in;  // a sub-viewport's texture, which hands final_tex out
    StaticShadow static_shadow[2];
    Vec3 shadow_sun{0.0f};  // the sun's direction the cascades are drawn for, stepping now and then
};

// What a view is drawn with.
struct ViewParams {
    IVec2 size{1, 1};
    int msaa = 1;
    bool fxaa = false, taa = false, ssao = true, glow = true, fog = true;
    int shadows = 2;
    bool sharpen = false;  // tone mapping sharpens (a reduced render scale without AA)
    GLuint target_fbo = 0;  // 0: keep the result in ViewState::final_tex only
    GLenum display_format = GL_RGBA8;  // of the finished picture (gl::BGRA8: the window's order)
    // Laid on by the tone mapping when it writes the finished picture (the window's, without an AA
    // pass after it), so that the window's copy stays plain.
    const Environment::Vignette* vignette = nullptr;
    // The main view's: where its picture lands in the window (empty for a sub-viewport), and whether
    // the copy there sharpens (an AA pass ran after the tone mapping).
    IRect window{};
    bool sharpen_late = false;
};

struct Renderer::Impl {
    gl::ShaderLibrary shaders;
    RenderSettings settings;
    FrameStats stats;
    bool initialized = false;
    GLuint ubo = 0;
    GLuint empty_vao = 0;
    GLuint instance_vbo = 0;
    size_t instance_capacity = 0;
    gl::RenderTarget shadow_atlas;
    // What a tile of the atlas holds, so a far cascade can be kept instead of redrawn.
    struct CascadeCache {
        bool valid = false;
        int res = 0, count = 0, age = 0;
        float split = 0.0f, texel = 0.0f;
        Vec3 eye{0.0f}, centre{0.0f}, sun{0.0f};  // centre: of the view's slice, which turning moves
        Vec2 lo{0.0f}, hi{0.0f};                   // the drawn texels' box across the light
        Mat4 lvp{1.0f};
    };
    static constexpr int CASCADE_KEEP_FRAMES = 4;
    static constexpr float NEAR_FILL = 0.75f;  // share of its tile the near cascade fills below high
    static constexpr int MAX_STATIC_SIDE = 4096;
    // Above this share of frames redrawing a cascade's still depth, the cascade is drawn whole.
    static constexpr float MAX_REDRAW_RATE = 0.15f, REDRAW_RATE_WEIGHT = 0.1f;
    // The cascades follow the sun in steps of this angle (degrees): their kept depth stays valid
    // between steps, and a step moves a 10 m tree's shadow by about 4 cm.
    static constexpr float SUN_STEP_DEG = 0.25f;
    CascadeCache cascade_cache[4];
    const ViewState* atlas_view = nullptr;  // whose cascades the atlas holds
    std::unique_ptr<ViewState> main_view = std::make_unique<ViewState>();
    std::unordered_map<const void*, std::unique_ptr<ViewState>> sub_views;
    IVec2 drawable{1, 1};  // of the last frame: what capture reads
    bool left_blank = false;      // the last frame neither drew nor cleared the window
    uint64_t warming_camera = 0;  // the window's camera whose first picture is being prepared
    IRect output_rect;
    IVec2 render_size{0, 0};
    std::shared_ptr<StandardMaterial> default_material;
    std::vector<std::string> missing_shader_warned;
    double time = 0.0;
    double fixed_time = -1.0;  // >= 0: shaders see this time
    double shadow_cull_ms = 0.0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    // Frame scratch.
    DrawCollector collector;
    Culler culler;
    std::vector<GpuInstance> packed;
    std::vector<const DrawCollector::Item*> casters, cascade_list;
    std::vector<std::pair<uint64_t, uint32_t>> caster_keys, sort_keys;
    std::vector<const DrawCollector::Item*> sorted;
    std::vector<AABB> caster_boxes;  // light-space centre (position) and half extent (size)
    struct Batch {
        const DrawCollector::Item* item;
        uint32_t first, count;  // into `packed` (or the multimesh's buffer)
        AABB box;               // world bounds of everything in the batch
        DrawPlace place;        // in the opaque colour pass
        bool own_buffer = false;  // a multimesh's instances from its own buffer
    };
    std::vector<Batch> batches, batches_tmp;
    std::vector<Vec3> sky_corners;
    std::vector<GLint> sky_firsts;
    std::vector<GLsizei> sky_counts;
    std::vector<const DrawCollector::Item*> opaque, transparent, overlay, sort_tmp;
    std::vector<std::pair<float, OmniLight3D*>> near_lights, near_lights_tmp;
    std::vector<SubViewport*> sub_viewport_list;
    std::vector<World3D*> worlds_pending;
    std::string post_defines;
    std::vector<const gl::ShaderProgram*> drawn_posts;  // post variants drawn once ahead of their use
    // True the first time a post variant is asked about (then it is to be drawn once ahead).
    bool draw_ahead(const gl::ShaderProgram* p) {
        if (!p || std::find(drawn_posts.begin(), drawn_posts.end(), p) != drawn_posts.end()) return false;
        drawn_posts.push_back(p);
        return true;
    }
    // The caller's work for the wait before the main view's post passes (taken when run).
    FunctionRef<void()> meanwhile;
    SceneBlock block{};
    // Software GL only: triangles submitted between flushes (0 = never), and the count since the last.
    static constexpr int64_t SOFT_FLUSH_TRIS = 20000;
    static constexpr float UPSCALE_SHARPNESS = 0.5f;  // of a reduced render scale, 0..1
    int64_t soft_flush_tris = 0, flush_tris = 0;
    bool base_instance = false;    // draws say where their instances start: no attribute set-up per draw
    uint64_t instance_source = 0;  // this renderer's instance buffer, unique in the process (GL names are reused)
    bool software_gl = false;  // Mesa's rasteriser: every full-screen pass costs CPU time

    // renderer.cpp
    // The shader variant the settings draw with, and compiling it ahead of the first draw.
    unsigned detail_variant() const { return settings.material_detail < 2 ? gl::ShaderLibrary::LOW_DETAIL : 0u; }
    void prepare_shaders();
    void upload_texture(Texture& t);
    void bind_texture(int unit, Texture* t);
    bool upload_mesh(Mesh& m, int surface);
    void upload_multimesh(MultiMesh& mm);
    void upload_instances();

    // renderer_scene.cpp
    // One cascade's fit in light space, as the shadow pass works it out each frame.
    struct CascadeShape {
        int res, count;
        GLenum format;
        int side, tile;  // texels drawn of the tile's side, and the tile's
        float radius, texel, split;
        Vec3 centre;            // light space, across snapped to texels
        Vec2 need_lo, need_hi;  // across: where this frame's receivers look
        bool far;               // a far cascade: what moves in it may show a few frames late
    };
    void render_view(World3D& world, Camera3D* cam, ViewState& vs, const ViewParams& vp);
    void ensure_scene_targets(ViewState& vs, const ViewParams& vp);
    // What the main view's culling depends on, besides the world's nodes.
    struct CullKey {
        const World3D* world = nullptr;
        const Camera3D* cam = nullptr;
        const void* occluder = nullptr;
        Mat4 view_proj{1.0f};
        Vec3 pos{0.0f};
        Mat3 basis{1.0f};
        float pixels_per_metre = 0.0f;
        unsigned variant = 0;
        bool shadows = false;
        bool operator==(const CullKey& o) const {
            return world == o.world && cam == o.cam && occluder == o.occluder && view_proj == o.view_proj && pos == o.pos &&
                   basis == o.basis && pixels_per_metre == o.pixels_per_metre && variant == o.variant && shadows == o.shadows;
        }
    };
    CullKey cull_key(World3D& world, Camera3D& cam, IVec2 size, int shadow_setting, Mat4* view = nullptr, Mat4* proj = nullptr,
                     DirectionalLight3D** sun = nullptr) const;
    // The main view's draws culled ahead, before the last frame's swap, while nothing changes until
    // the next frame: used by that frame when its key is the same.
    bool prepared = false;
    CullKey prepared_key;
    double prepared_cull_ms = 0.0;
    // The main view's render size in a window of `drawable` pixels, and where the picture lands.
    IVec2 main_size(IVec2 drawable, IRect* out = nullptr) const;
    void collect(World3D& world, const Mat4& view_proj, const Vec3& cam_pos, const Basis& cam_basis, bool shadows);
    void setup_block(World3D& world, Camera3D& cam, const Mat4& view, const Mat4& proj, const ViewParams& vp,
                     const Environment* env, DirectionalLight3D* sun);
    int shadow_pass(DirectionalLight3D* sun, const Camera3D& cam, float aspect, const ViewParams& vp, ViewState& vs);
    // Draws a cascade from its kept still depth and what moves; false when it cannot (draw it whole).
    bool static_cascade(StaticShadow& st, const CascadeShape& s, const Vec3& eye, const Mat3& to_light, const Basis& lb, float th,
                        float aspect, const DirectionalLight3D& sun, IVec2 tile_at, Mat4& lvp);
    // Below high the cascades keep their still casters' depth between frames.
    bool keeps_static_shadows() const { return settings.material_detail < 2; }
    // `batch`: neighbours of one surface and material merge, and the colour pass draws them by
    // distance bands; `in_order` instead keeps the list's order and merges only neighbours, drawn in
    // that order within their one draw (the see-through pass: the same blending).
    void draw_items(std::vector<const DrawCollector::Item*>& items, bool shadow, bool batch, bool in_order = false);
    // Appends an item's instances to `packed` (a multimesh's from its own transforms).
    void pack_instances(const DrawCollector::Item& it);
    // `unshadowed`: the colour program without the shadow lookup.
    gl::ShaderProgram* bind_material(Material* m, bool shadow, uint64_t& last_material, bool unshadowed = false);
    // The program bind_material takes for a material in a pass; false for one it cannot draw.
    struct ProgramChoice {
        const std::string* shader = nullptr;
        unsigned variant = 0;
        int flags = 0;  // the standard shader's switches
        bool unshadowed = false;
    };
    bool choose_program(const StandardMaterial* sm, const ShaderMaterial* shm, bool shadow, bool unshadowed,
                        ProgramChoice& c) const;
    // Whether a colour draw within `box` takes no shadow: none this frame, or all of it beyond
    // shadow_reach (where the shaders' lookup fades to full light), with room for what vertex
    // stages move (sway, waves).
    bool beyond_shadows(const AABB& box) const;
    static constexpr float SHADOW_REACH_MARGIN = 2.0f;
    float shadow_reach = -1.0f;  // this frame's, from the eye; negative: no shadows
    // `occluder`: the world's, ready for this view (null: none); `far`: the camera's far plane.
    void draw_sky(const Environment* env, ViewOccluder* occluder, float far);
    // The shadow map on its unit as the colour passes sample it; before any shadow pass a stand-in of
    // the format and sampling that pass will give it (`shadows`), so that programs drawn on it then
    // need nothing new later.
    void bind_shadow_map(bool shadows);
    void set_shadow_sampling();
    // The world's environment: its first WorldEnvironment's, or null.
    static const Environment* environment_of(const World3D& world);
    void set_draw_lights(gl::ShaderProgram& p, const AABB& box);

    // renderer_warm.cpp
    // One frame's share of a view's first-picture work, at most about `budget_ms`; true once done.
    bool warm_view(World3D& world, Camera3D* cam, ViewState& vs, const ViewParams& vp, double budget_ms);
    static const Environment* first_environment(const World3D& world);
    static DirectionalLight3D* first_sun(const World3D& world);
    // Below high the shadow atlas holds 16-bit depth.
    GLenum shadow_depth_format() const { return settings.material_detail < 2 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24; }
    gl::RenderTarget warm_colour, warm_depth;
    std::vector<const DrawCollector::Item*> warm_one;
    void ensure_warm_targets(int samples);
    // The warm targets bound as the colour or the shadow pass binds its own.
    void bind_warm_target(bool shadow);
    // Every program the world's materials (and those of its `later` nodes) may draw with at these
    // settings, shown or not, each drawn once with a surface of its own layout and the material's
    // state, until `budget_ms` have passed since `t0`; true once nothing is left.
    bool warm_programs(World3D& world, const ViewParams& vp, std::chrono::steady_clock::time_point t0, double budget_ms);
    void list_warm_draws(VisualInstance3D& v);
    // The passes after a view's scene draws (the sky, the multisampled copy, every post pass the view
    // takes, the window's copy), each drawn once into one pixel of its own target with its real
    // inputs: a software rasteriser builds a pipeline at its first draw, which the first picture
    // would wait for. The picture's own draws cover those pixels.
    void warm_passes(Camera3D& cam, ViewState& vs, const ViewParams& vp, const Environment* env, const Mat4& view,
                     const Mat4& proj);
    bool warm_pixel = false;  // fullscreen passes draw into one pixel (warm_passes)
    // A frame's lists made as big as the whole world could fill them (every surface in view and
    // casting), so that a steady frame never grows them however its creatures move.
    void reserve_frame_lists(size_t surfaces);
    // The settings changed what the materials draw with: their new programs are built over the next frames.
    bool programs_stale = false;
    static constexpr double STALE_WARM_BUDGET_MS = 12.0;
    struct WarmDraw {
        Material* material;
        Mesh* mesh;
        int surface;
        unsigned layout;  // which vertex arrays the surface has: the driver builds its vertex stage per layout
        bool casts;
        bool operator<(const WarmDraw& o) const {
            return std::tie(material, layout, casts, mesh, surface) < std::tie(o.material, o.layout, o.casts, o.mesh, o.surface);
        }
    };
    std::vector<VisualInstance3D::MaterialUse> warm_listed;
    std::vector<WarmDraw> warm_draws;
    // What has been drawn in the warm targets: program, layout and the material's pipeline state.
    std::set<std::tuple<const gl::ShaderProgram*, unsigned, uint64_t>> warm_done;
    DrawCollector::Item warm_item;

    // The window's upscale program: sharpening while upscaling, the environment's vignette, or
    // neither (the plain copy).
    gl::ShaderProgram* upscale_program(bool sharpen, bool vignette);
    // The main view's finished picture `src` (`size` texels) into the window's rectangle `out`, with
    // the vignette `vig` where an AA pass left it to this copy.
    void draw_to_window(GLuint src, IVec2 size, IRect out, const ViewParams& vp, const Environment::Vignette* vig);
    static void set_vignette(gl::ShaderProgram& p, const Environment::Vignette& v);
    // The finished picture's format: the window's order on a software rasteriser, whose fast copy
    // of it is checked once for each placement and size (some versions exchange red and blue).
    GLenum display_format(IRect out, IVec2 size);
    // Draws a known colour through the plain copy into the window and reads it back: true when right.
    bool check_window_copy(IRect out, IVec2 size);
    bool copy_checked = false, copy_fast = false, copy_fault_told = false;
    IRect copy_checked_out;
    IVec2 copy_checked_size{0, 0};
    std::vector<uint8_t> copy_check_row;

    // renderer_post.cpp
    void post(ViewState& vs, const ViewParams& vp, const Environment* env, const Mat4& proj,
              const Mat4& view_proj_unjittered);
    // `rect`: as two triangles on the target's rectangle rather than one reaching past it.
    void fullscreen(gl::ShaderProgram* p, bool rect = false);
};

}  // namespace eng
