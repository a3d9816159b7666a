// A fixed resolution that keeps its aspect in a wider window: the 3D view sits between bars, and the
// interface lays out inside the same rectangle, never in a bar. Run through the App, as the game runs.
#include <gtest/gtest.h>

#include "engine/app/app.h"
#include "engine/io/png.h"
#include "engine/render/camera3d.h"
#include "engine/render/renderer.h"
#include "engine/render/world_environment.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/gui.h"
#include "render/render_fixture.h"

using namespace eng;

TEST(Letterbox, InterfaceKeepsToTheLetterboxedView) {
    AppOptions o;
    o.size = IVec2(480, 180);
    o.has_size = true;
    o.frames = 2;  // glyph-free, but the first frame lays out
    o.screenshot = render_test::shot_path("letterbox_interface");
    App app(o);
    TIDEFALL_SKIP_WITHOUT_GL(app.init());
    RenderSettings rs = app.renderer()->get_settings();
    rs.resolution = IVec2(320, 180);
    rs.stretch = false;
    app.renderer()->set_settings(rs);

    Node* root = app.tree().get_root();
    auto* world = root->add<Node3D>("world");
    world->add<Camera3D>("cam")->make_current();
    auto* we = world->add<WorldEnvironment>("env");
    we->environment->background = Background::COLOR;
    we->environment->background_color = Color(0, 1, 0);
    we->environment->tonemap_mode = ToneMapper::LINEAR;
    // Corner marks of the 1280 × 720 interface: 160 units are 40 pixels at this size.
    auto* tl = root->add<ColorRect>(Color(1, 0, 0));
    tl->set_position({0, 0});
    tl->set_size({160, 160});
    auto* br = root->add<ColorRect>(Color(0, 0, 1));
    br->set_custom_minimum_size({160, 160});
    br->set_anchors_and_offsets_preset(PRESET_BOTTOM_RIGHT, PresetMode::MINSIZE);
    ASSERT_EQ(app.run(), 0);

    EXPECT_EQ(app.renderer()->get_output_rect(), (IRect{80, 0, 320, 180}));
    const Rect2 view = Gui::get().get_view_rect_px();
    EXPECT_EQ(view, Rect2(80, 0, 320, 180)) << "the interface's rectangle is the 3D view's";

    int w = 0, h = 0;
    std::vector<uint8_t> px;
    ASSERT_TRUE(read_png(o.screenshot, w, h, px));
    ASSERT_EQ(w, 480);
    auto at = [&](int x, int y) {
        const uint8_t* p = &px[(size_t(y) * w + x) * 4];
        return Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f);
    };
    EXPECT_LT(render_test::brightness(at(40, 20)), 0.05f) << "left bar stays black";
    EXPECT_LT(render_test::brightness(at(440, 160)), 0.05f) << "right bar stays black";
    EXPECT_GT(at(100, 20).r, 0.9f) << "top-left mark at the view's corner";
    EXPECT_GT(at(380, 160).b, 0.9f) << "bottom-right mark at the view's corner";
    EXPECT_GT(at(240, 90).g, 0.9f) << "the 3D view between them";
}
