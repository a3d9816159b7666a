#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/data_paths.h"
#include "engine/core/function_ref.h"
#include "engine/core/math.h"
#include "engine/render/image.h"
#include "engine/render/render_settings.h"

namespace eng {

class SceneTree;

// What the last frame cost (the FPS overlay and benchmarks read it).
struct FrameStats {
    int draw_calls = 0;         // all passes
    int64_t triangles = 0;      // all passes
    int shadow_draw_calls = 0;  // of which shadow maps
    int64_t shadow_triangles = 0;
    int shadow_static_redraws = 0;  // cascades whose still casters' depth was drawn again
    int objects_visible = 0;  // visual nodes that passed culling
    int objects_culled = 0;
    int sky_cells_left_out = 0;  // of the cheaper sky's grid, wholly behind the ground
    double cull_ms = 0.0;    // CPU time of the calling thread: walking, culling, sorting, batching
    double submit_ms = 0.0;  // CPU time of the calling thread: issuing GL commands (with the driver's share)
    double frame_ms = 0.0;   // wall time of render_frame
    int programs_built = 0;  // shader programs compiled in this frame, warm-up included (each a hitch)
};

// Draws the 3D world of a scene tree with OpenGL 3.3 (forward). Pass order per view:
// shadow maps → opaque → sky → transparent (back to front, by render priority) →
// overlays without depth test → post (ambient occlusion, glow, tone map, TAA, FXAA) →
// upscale onto the window. Sub-viewports are drawn first, each into its own texture.
class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Needs a current GL 3.3 core context. Compiles every shader in the engine's `shader_dir` and
    // in `more_dirs` (the game's programs, built on the engine's common code); on any error the
    // shader's name and the driver's log go to stderr and it returns false (the program should
    // then exit with an error).
    bool init(const std::string& shader_dir = eng::shader_dir(), const std::vector<std::string>& more_dirs = {});
    // Frees GPU objects; the context must still be current.
    void shutdown();
    bool is_initialized() const;
    // The context draws on the CPU (Mesa's llvmpipe and the like), not on a GPU.
    bool is_software() const;
    // The last frame's picture was kept in the window's order and copied onto it by the software
    // rasteriser's fast path, which a known colour drawn through it had shown right.
    bool copies_window_fast() const;

    void set_settings(const RenderSettings& s);
    const RenderSettings& get_settings() const;

    // Draws the tree's world with its current camera into the default framebuffer of
    // `drawable_size` pixels. Without a camera the window is cleared to black, unless the caller
    // covers every pixel of it afterwards (`window_covered`): a clear is a full pass on the CPU.
    // `meanwhile` runs once in every frame, with no GL call of its own: a software rasteriser's
    // threads finish the main view's scene while it runs (the post passes would wait for them).
    void render_frame(SceneTree& tree, IVec2 drawable_size, bool window_covered = false, FunctionRef<void()> meanwhile = {});
    // Culls the main view of the next render_frame now (a software rasteriser's threads finish the
    // last frame meanwhile). Nothing may change in the tree until that frame; it culls anew when its
    // eye, size or settings differ, and forgets this after it.
    void prepare_frame(SceneTree& tree, IVec2 drawable_size);
    // Hands what was drawn so far to the drawing threads without waiting for them (a software
    // rasteriser would otherwise start on the window's last pass only at the swap).
    void flush();
    // The last frame had no camera and left the window as it was (`window_covered`).
    bool window_left_blank() const;
    // Reads the default framebuffer at the last frame's size (what render_frame and later 2D drawing
    // left) before swap, rows top first, opaque.
    bool capture(Image& out) const;

    const FrameStats& get_stats() const;
    // Shaders' time in seconds held at `seconds` (screenshots that must not depend on how long the
    // set-up took); a negative value returns to the clock.
    void set_fixed_time(double seconds);
    // Where the 3D picture lands in the window, and the size it is rendered at.
    IRect get_output_rect() const;
    IVec2 get_render_size() const;
    // We have no low-level rendering device: the water shader takes its shore texture path.
    bool has_rendering_device() const { return false; }

    // The renderer made last by init (null before).
    static Renderer* get_singleton();

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};

}  // namespace eng
