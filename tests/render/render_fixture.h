#pragma once
// Shared by the render tests: one hidden window and renderer for the whole test program,
// a fresh scene tree per test, and pixel helpers. Screenshots go to build/render_shots/.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/build_dir.h"
#include "tests/gl_skip.h"
#include "render/gl_context.h"

#include "engine/core/data_paths.h"
#include "engine/app/window.h"
#include "engine/render/camera3d.h"
#include "engine/render/directional_light3d.h"
#include "engine/render/image.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/standard_material.h"
#include "engine/render/world_environment.h"
#include "engine/scene/scene_tree.h"

namespace render_test {

using namespace eng;

// The bound framebuffer's w × h pixels as RGBA8, top row first and opaque (GL reads rows bottom-up).
inline std::vector<uint8_t> read_pixels(int w, int h) {
    std::vector<uint8_t> raw(size_t(w) * size_t(h) * 4), out(raw.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    for (int y = 0; y < h; ++y) std::copy_n(&raw[size_t(h - 1 - y) * w * 4], size_t(w) * 4, &out[size_t(y) * w * 4]);
    for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
    return out;
}

inline std::string shot_path(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(build_dir()) / "render_shots";
    std::filesystem::create_directories(dir);
    return (dir / (name + ".png")).string();
}

// Mean colour of a rectangle of pixels.
inline Color mean(const Image& img, int x0, int y0, int w, int h) {
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            Color c = img.get_pixel(x, y);
            r += c.r;
            g += c.g;
            b += c.b;
            ++n;
        }
    if (n == 0) return {0, 0, 0, 0};
    return {float(r / n), float(g / n), float(b / n), 1.0f};
}

inline float brightness(const Color& c) { return (c.r + c.g + c.b) / 3.0f; }

// How far apart two RGBA8 pictures of one size are, in levels of 255 over r, g and b: the largest
// difference of one channel and the mean over all of them.
struct Difference {
    int worst = 0;
    double mean = 0.0;
};
inline Difference difference(const Image& a, const Image& b) {
    Difference d;
    double sum = 0.0;
    const size_t n = std::min(a.data().size(), b.data().size());
    for (size_t i = 0; i < n; ++i) {
        if (i % 4 == 3) continue;
        const int x = std::abs(int(a.data()[i]) - int(b.data()[i]));
        d.worst = std::max(d.worst, x);
        sum += x;
    }
    d.mean = n ? sum / double(n / 4 * 3) : 0.0;
    return d;
}

// Pixels of two pictures of one size further apart than `levels` in any of r, g and b.
inline int differing(const Image& a, const Image& b, int levels = 0) {
    int n = 0;
    const float k = (static_cast<float>(levels) + 0.5f) / 255.0f;
    for (int y = 0; y < a.get_height(); ++y)
        for (int x = 0; x < a.get_width(); ++x) {
            const Color p = a.get_pixel(x, y), q = b.get_pixel(x, y);
            n += std::fabs(p.r - q.r) > k || std::fabs(p.g - q.g) > k || std::fabs(p.b - q.b) > k;
        }
    return n;
}

// Adds `level` wherever a surface wearing it lies, through everything: a picture of it tells how
// often each pixel was covered (a part drawn twice or not at all shows).
inline std::shared_ptr<StandardMaterial> add_up_material(float level) {
    auto m = StandardMaterial::create(Color(level, level, level));
    m->unshaded = true;
    m->blend = BlendMode::ADD;
    m->no_depth_test = true;
    m->cull = CullMode::DISABLED;
    return m;
}

// What a test that draws a scene uses: the shared renderer and helpers that add to a tree's root.
class RenderKit {
public:
    virtual ~RenderKit() = default;

protected:
    virtual SceneTree& kit_tree() = 0;
    virtual Node* kit_root() = 0;

    // The renderer as every picture test starts it: nothing that blurs or darkens pixels by itself.
    static void reset_settings() {
        RenderSettings s;
        s.fxaa = false;
        s.ssao = false;
        s.glow = false;
        s.shadow_map_size = 1024;
        GlContext::get().renderer.set_settings(s);
    }
    Renderer& renderer() { return GlContext::get().renderer; }
    RenderSettings& settings_copy() {
        _settings = renderer().get_settings();
        return _settings;
    }
    void apply(const RenderSettings& s) { renderer().set_settings(s); }
    // The shaders' detail level (2 high, below it the cheaper paths), other settings kept.
    void set_detail(int detail) {
        RenderSettings s = renderer().get_settings();
        s.material_detail = detail;
        apply(s);
    }

    Camera3D* add_camera(const Vec3& pos, const Vec3& target, float fov = 60.0f) {
        auto* cam = kit_root()->add<Camera3D>("cam");
        cam->fov = fov;
        cam->far = 500.0f;
        cam->look_at_from_position(pos, target);
        cam->make_current();
        return cam;
    }
    // An environment with a plain colour background, ambient colour and linear tone mapping.
    Environment& add_flat_environment(const Color& bg = Color(0, 0, 0), const Color& ambient = Color(0.2f, 0.2f, 0.2f)) {
        auto* we = kit_root()->add<WorldEnvironment>("env");
        Environment& e = *we->environment;
        e.background = Background::COLOR;
        e.background_color = bg;
        e.ambient_source = AmbientSource::COLOR;
        e.ambient_light_color = ambient;
        e.tonemap_mode = ToneMapper::LINEAR;
        return e;
    }
    MeshInstance3D* add_mesh(SurfaceArrays a, const Color& c, const Vec3& pos, Node* parent = nullptr) {
        auto* mi = (parent ? parent : kit_root())->add<MeshInstance3D>("mesh");
        mi->mesh = PrimitiveMesh::mesh(std::move(a), StandardMaterial::create(c));
        mi->set_position(pos);
        return mi;
    }
    DirectionalLight3D* add_sun(const Vec3& euler_deg, float energy = 1.0f, bool shadows = false) {
        auto* sun = kit_root()->add<DirectionalLight3D>("sun");
        sun->set_rotation(Vec3(deg_to_rad(euler_deg.x), deg_to_rad(euler_deg.y), deg_to_rad(euler_deg.z)));
        sun->light_energy = energy;
        sun->shadow_enabled = shadows;
        return sun;
    }

    // Pixels (every second one each way) that differ by more than 0.12 summed over r, g and b: what a
    // change to the scene put in the picture.
    static int changed_pixels(const Image& a, const Image& b, IVec2 size) {
        int changed = 0;
        for (int y = 0; y < size.y; y += 2)
            for (int x = 0; x < size.x; x += 2) {
                const Color p = a.get_pixel(x, y), q = b.get_pixel(x, y);
                if (std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b) > 0.12f) ++changed;
            }
        return changed;
    }

    // Renders `frames` frames at `size` and returns the last one (also written as a PNG).
    Image render(const std::string& name, IVec2 size = IVec2(160, 90), int frames = 1) {
        // The default framebuffer must hold the picture.
        Window& w = GlContext::get().window;
        IVec2 have = w.drawable_size();
        if (size.x > have.x || size.y > have.y) w.set_size(glm::max(have, size));
        while (glGetError() != GL_NO_ERROR) {
        }
        for (int i = 0; i < frames; ++i) renderer().render_frame(kit_tree(), size);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << name << ": the frame raised a GL error";
        Image img;
        EXPECT_TRUE(renderer().capture(img));
        EXPECT_EQ(img.get_width(), size.x);
        EXPECT_EQ(img.get_height(), size.y);
        img.save_png(shot_path(name));
        return img;
    }

    // One view drawn without (0) and with (1) the blocks `show` switches, each plainly and then
    // added up (`dress` lays the material on every part that may draw, or with null takes it off),
    // `frames` frames each, with the colour passes' draws.
    struct WithAndWithout {
        Image plain[2], added[2];
        int draws[2] = {0, 0};
    };
    WithAndWithout with_and_without(const std::string& name, IVec2 size, int frames, const std::function<void(bool)>& show,
                                    const std::function<void(const MaterialRef&)>& dress, const MaterialRef& add_up) {
        WithAndWithout w;
        for (int on = 0; on < 2; ++on) {
            show(on == 1);
            const std::string shot = name + (on ? "_on" : "_off");
            w.plain[on] = render(shot, size, frames);
            w.draws[on] = renderer().get_stats().draw_calls - renderer().get_stats().shadow_draw_calls;
            dress(add_up);
            w.added[on] = render(shot + "_added", size, frames);
            dress(nullptr);
        }
        return w;
    }

private:
    RenderSettings _settings;
};

// The engine's picture tests: a bare tree with one 3D root.
class RenderTest : public ::testing::Test, public RenderKit {
protected:
    void SetUp() override {
        TIDEFALL_SKIP_WITHOUT_GL(GlContext::get().has_window);
        ASSERT_TRUE(GlContext::get().ok) << "the renderer did not start (shader errors on stderr)";
        reset_settings();
        tree = std::make_unique<SceneTree>();
        root = tree->get_root()->add<Node3D>("scene");
    }
    void TearDown() override { tree.reset(); }
    SceneTree& kit_tree() override { return *tree; }
    Node* kit_root() override { return root; }

    std::unique_ptr<SceneTree> tree;
    Node3D* root = nullptr;
};

}  // namespace render_test
