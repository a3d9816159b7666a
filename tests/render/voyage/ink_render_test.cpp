// The sea monster's ink over the screen, drawn for real over a plain background (shots under
// build/render_shots/): dark blots with their runs and the two bands, gone again six seconds later.
#include <gtest/gtest.h>

#include "engine/render/image.h"
#include "engine/scene/scene_tree.h"
#include "game/voyage/ink_fx.h"
#include "render/game/canvas_fixture.h"

using namespace eng;

namespace {

class InkRenderTest : public render_test::CanvasFixture {};

TEST_F(InkRenderTest, BlotsCoverTheScreenAndFade) {
    if (skipped()) return;
    auto* ink = tree->get_root()->add<game::InkFx>();
    frames(1);
    render("ink_clear");
    const Image clear = img;
    ink->splat(1.0);
    frames(1);
    render("ink_screen");
    const Image inked = img;
    int black = 0;
    for (int y = 0; y < H; y += 2)
        for (int x = 0; x < W; x += 2) black += render_test::brightness(inked.get_pixel(x, y)) < 0.1f ? 1 : 0;
    const int all = (W / 2) * (H / 2);
    EXPECT_GT(black, all / 12) << "several dark blots";
    EXPECT_LT(black, all * 2 / 3) << "the middle stays clear";
    const float mid_inked = render_test::brightness(render_test::mean(inked, W / 2 - 20, H / 2 - 20, 40, 40));
    const float mid_clear = render_test::brightness(render_test::mean(clear, W / 2 - 20, H / 2 - 20, 40, 40));
    EXPECT_NEAR(mid_inked, mid_clear, 0.02f) << "no blot in the very middle";
    // The bands darken the top and bottom rows wherever no blot lies.
    float top_inked = 1.0f;
    for (int x = 0; x < W; x += 40)
        top_inked = std::min(top_inked, render_test::brightness(render_test::mean(inked, x, 2, 4, 4)));
    EXPECT_LT(top_inked, render_test::brightness(render_test::mean(clear, 0, 2, 4, 4)) - 0.1f);
    // Six seconds later it is all gone.
    frames(181);
    render("ink_gone");
    int left = 0;
    for (int y = 0; y < H; y += 2)
        for (int x = 0; x < W; x += 2) left += render_test::brightness(img.get_pixel(x, y)) < 0.1f ? 1 : 0;
    EXPECT_EQ(left, 0);
}

}  // namespace
