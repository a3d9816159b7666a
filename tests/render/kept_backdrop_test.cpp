// A kept backdrop through the real GL path: its pixels are copied in from frame to frame, and follow
// every change of its drawing and of what its texture holds (a sub-viewport's picture included).
#include <gtest/gtest.h>

#include "render/render_fixture.h"

#include "engine/render/sub_viewport.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/gui.h"
#include "engine/ui/texture_rect.h"

namespace {

using namespace eng;
using render_test::GlContext;

constexpr IVec2 SIZE(320, 180);

class KeptBackdropTest : public render_test::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        static CanvasRenderer* c = [] {
            auto* x = new CanvasRenderer();
            return x->init() ? x : nullptr;
        }();
        ASSERT_NE(c, nullptr);
        canvas = c;
        Gui::get().reset();
        Gui::get().set_base_size(Vec2(SIZE));
        Window& w = GlContext::get().window;
        if (w.drawable_size().x < SIZE.x || w.drawable_size().y < SIZE.y) w.set_size(glm::max(w.drawable_size(), SIZE));
    }
    void TearDown() override {
        tree.reset();
        Gui::get().reset();
        Gui::get().set_base_size(Vec2(1280.0f, 720.0f));
    }
    Image frame() {
        tree->step_frame(1.0 / 30.0);
        canvas->draw_window(renderer(), *tree, SIZE, SIZE);
        Image img;
        EXPECT_TRUE(renderer().capture(img));
        return img;
    }
    static std::shared_ptr<Texture> plain(const Color& c) {
        Image img(4, 4, Image::Format::RGBA8);
        img.fill(c);
        return Texture::create(img, false);
    }
    CanvasRenderer* canvas = nullptr;
};

bool near(const Color& a, const Color& b) {
    return std::abs(a.r - b.r) < 0.02f && std::abs(a.g - b.g) < 0.02f && std::abs(a.b - b.b) < 0.02f;
}

TEST_F(KeptBackdropTest, FollowsItsDrawingAndItsTextures) {
    auto* back = tree->get_root()->add<TextureRect>();
    back->set_anchors_and_offsets_preset(PRESET_FULL_RECT);
    back->set_kept_backdrop(true);
    auto tex = plain(Color(1, 0, 0));
    back->set_texture(tex);
    auto* mover = tree->get_root()->add<ColorRect>(Color(0, 1, 0));
    mover->set_size(Vec2(20.0f));
    const Color red(1, 0, 0), green(0, 1, 0), blue(0, 0, 1), black(0, 0, 0);

    mover->set_position(Vec2(20.0f, 20.0f));
    Image img = frame();
    EXPECT_TRUE(near(img.get_pixel(160, 90), red));
    EXPECT_TRUE(near(img.get_pixel(30, 30), green));
    // Drawn over a copy of the kept pixels: what moved away leaves no trace.
    for (int i = 0; i < 3; ++i) {
        mover->set_position(Vec2(100.0f + 40.0f * i, 60.0f));
        img = frame();
        EXPECT_TRUE(near(img.get_pixel(30, 30), red)) << i;
        EXPECT_TRUE(near(img.get_pixel(110 + 40 * i, 70), green)) << i;
    }
    // New pixels in the same texture, then a tint on the drawing.
    Image b(4, 4, Image::Format::RGBA8);
    b.fill(blue);
    tex->update(b);
    EXPECT_TRUE(near(frame().get_pixel(160, 90), blue));
    back->set_modulate(Color(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_TRUE(near(frame().get_pixel(160, 90), Color(0, 0, 0.5f)));
    back->set_modulate(Color(1, 1, 1, 1));

    // A sub-viewport's picture changes under the same texture.
    auto* vp = tree->get_root()->add<SubViewport>();
    vp->size = IVec2(32, 18);
    auto* sub = vp->add<Node3D>();
    auto* we = sub->add<WorldEnvironment>();
    we->environment->background = Background::COLOR;
    we->environment->tonemap_mode = ToneMapper::LINEAR;
    we->environment->glow_enabled = false;
    we->environment->background_color = Color(0, 1, 0);
    sub->add<Camera3D>()->make_current();
    back->set_texture(vp->get_texture());
    img = frame();
    const Color first = img.get_pixel(160, 90);
    EXPECT_GT(first.g, 0.5f);
    we->environment->background_color = Color(1, 0, 1);
    img = frame();
    const Color second = img.get_pixel(160, 90);
    EXPECT_GT(second.r, 0.5f) << "the kept copy follows the viewport's new picture";
    EXPECT_LT(second.g, 0.2f);

    // Gone, it leaves the black of an empty window, not its last pixels.
    back->set_visible(false);
    vp->queue_free();
    mover->set_visible(false);
    EXPECT_TRUE(near(frame().get_pixel(160, 90), black));
}

}  // namespace
