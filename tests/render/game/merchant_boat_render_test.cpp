// Сава's boat drawn for real, moored on a plain sea under a plain sky: the hull with its load, the
// striped awning, the trader under it and the lantern at the bow (shots under build/render_shots/).
#include <filesystem>
#include <string>

#include "game/trade/merchant_boat.h"
#include "game/world/flood.h"
#include "render/run_stage_fixture.h"

using namespace render_test;
using game::MerchantBoat;

namespace {

class MerchantBoatRenderTest : public RunStageRenderTest {
public:
    void SetUp() override {
        RenderTest::SetUp();
        if (IsSkipped()) return;
        set_up_stage("boat", 0.0, Vec3(-40.0f, 35.0f, 20.0f));
    }
};

}  // namespace

TEST_F(MerchantBoatRenderTest, MooredWithTheTraderAboard) {
    auto* boat = root->add<MerchantBoat>();
    boat->place(Vec3(0.0f), 0.0, false);
    tree->step_frame(1.0 / 60.0);
    ASSERT_TRUE(boat->docked());
    // Broadside from the shore side, a little above the rail.
    add_camera(Vec3(-5.0f, 1.9f, 0.3f), Vec3(0.0f, 0.8f, 0.0f), 55.0f);
    const Image img = render("merchant_boat_moored", IVec2(320, 180));
    const int solid = count(img, 0, 0, 320, 180, [](const Color& c) { return !sky(c); });
    EXPECT_GT(solid, 320 * 180 / 8) << "the boat fills the middle of the view";
    EXPECT_LT(solid, 320 * 180 * 3 / 4);
    // The awning's red stripes, the pale cloth above the hull, the brown wood of the hull below it.
    auto red = [](const Color& c) { return c.r > 0.35f && c.g < 0.55f * c.r && c.b < 0.5f * c.r; };
    auto pale = [](const Color& c) { return c.r > 0.6f && c.g > 0.55f && c.b > 0.4f && c.r > c.b + 0.08f; };
    auto wood = [](const Color& c) { return c.r > 0.12f && c.r > c.g * 1.15f && c.g > c.b * 1.1f && c.r < 0.6f; };
    EXPECT_GT(count(img, 0, 0, 320, 90, red), 150);
    EXPECT_GT(count(img, 0, 0, 320, 90, pale), 150);
    EXPECT_GT(count(img, 0, 90, 320, 90, wood), 1500);
    // The trader's blue-grey coat between the awning and the hull.
    auto coat = [](const Color& c) { return c.b > c.r + 0.06f && c.b > 0.25f && !sky(c); };
    EXPECT_GT(count(img, 100, 40, 120, 100, coat), 40);
    // The boat rides the sea: raised with it, its pixels move up.
    game::Flood::cur = 0.8;
    tree->step_frame(1.0 / 60.0);
    const Image up = render("merchant_boat_high_sea", IVec2(320, 180));
    EXPECT_GT(count(up, 0, 0, 320, 60, [](const Color& c) { return !sky(c); }),
              count(img, 0, 0, 320, 60, [](const Color& c) { return !sky(c); }) + 200);
}
