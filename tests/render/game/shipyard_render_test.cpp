// The shipyard's model drawn for real: the empty stand, the ship at each of its six stages and the
// broken yard, from one side-on view over a plain sky (shots under build/render_shots/).
#include <filesystem>
#include <string>

#include "game/voyage/shipyard.h"
#include "game/core/game_state.h"
#include "render/run_stage_fixture.h"

using namespace render_test;
using game::Shipyard;

namespace {

class ShipyardRenderTest : public RunStageRenderTest {
public:
    void SetUp() override {
        RenderTest::SetUp();
        if (IsSkipped()) return;
        set_up_stage("yard", -5.0, Vec3(-50.0f, 30.0f, 0.0f));
        add_camera(Vec3(11.0f, 4.0f, 5.0f), Vec3(0.0f, 2.6f, 0.0f), 60.0f);
    }
    // A fresh yard with `stage` stages finished, drawn once.
    Image shot(int stage, bool broken, const std::string& name) {
        if (Shipyard* old = Shipyard::of(gs)) {
            old->queue_free();
            tree->step_frame(0.0);
        }
        gs->ship_stage = stage;
        gs->ship_broken = broken;
        root->add<Shipyard>();
        tree->step_frame(0.0);
        return render(name, IVec2(320, 180));
    }
    static int solid(const Image& img, int x0 = 0, int y0 = 0, int w = 320, int h = 180) {
        return count(img, x0, y0, w, h, [](const Color& c) { return !sky(c); });
    }
};

}  // namespace

TEST_F(ShipyardRenderTest, TheShipGrowsStageByStage) {
    Image img[7];
    for (int s = 0; s <= 6; ++s) img[s] = shot(s, false, "shipyard_stage_" + std::to_string(s));
    int n[7];
    for (int s = 0; s <= 6; ++s) n[s] = solid(img[s]);
    // The stand alone leaves most of the view to the sky; the keel adds a little, the hull a lot.
    EXPECT_LT(n[0], 320 * 180 / 8);
    EXPECT_GT(n[1], n[0] + 150);
    EXPECT_GT(n[2], n[1] * 2);
    // The mast rises above the hull: the band above the sides is sky until then.
    const int hull_only = solid(img[2], 0, 0, 320, 50), with_mast = solid(img[3], 0, 0, 320, 50);
    EXPECT_LT(hull_only, 60);
    EXPECT_GT(with_mast, hull_only + 150);
    // The plating: the hull's bottom turns the shell's red-orange.
    auto red = [](const Color& c) { return c.r > 0.3f && c.g < 0.62f * c.r && c.b < 0.5f * c.r; };
    EXPECT_LT(count(img[3], 0, 0, 320, 180, red), 80);
    EXPECT_GT(count(img[4], 0, 0, 320, 180, red), 500);
    // The anchor and rudder add a few pixels; the sail a wide pale sheet high up.
    EXPECT_GT(n[5], n[4]);
    auto pale = [](const Color& c) { return c.r > 0.7f && c.g > 0.62f && c.b > 0.45f && c.r - c.b > 0.1f; };
    EXPECT_GT(count(img[6], 0, 0, 320, 110, pale), count(img[5], 0, 0, 320, 110, pale) + 500);
}

TEST_F(ShipyardRenderTest, BrokenYardLeans) {
    const Image upright = shot(3, false, "shipyard_stage_3_upright");
    const Image broken = shot(3, true, "shipyard_broken");
    // The same ship, leaning about its length: many pixels change, the mast still stands above.
    int differ = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x) {
            const Color a = upright.get_pixel(x, y), b = broken.get_pixel(x, y);
            differ += std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) > 0.15f ? 1 : 0;
        }
    EXPECT_GT(differ, 800);
    EXPECT_GT(solid(broken, 0, 0, 320, 50), 100);
}
