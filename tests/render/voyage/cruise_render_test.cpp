// The finished ship launched and under way in the cruise, seen from the sea beside it (shots under
// build/render_shots/).
#include "engine/render/primitive_mesh.h"
#include "game/voyage/ship_afloat.h"
#include "game/voyage/shipyard.h"
#include "game/voyage/voyage.h"
#include "game/core/game_state.h"
#include "render/voyage/ship_render_fixture.h"

using namespace render_test;

namespace {

using CruiseRenderTest = ShipRenderTest;

TEST_F(CruiseRenderTest, TheShipUnderSailInTheCruise) {
    gs->set_shipyard(finished_yard());
    add_mesh(PrimitiveMesh::plane(Vec2(2000.0f)), Color(0.1f, 0.3f, 0.42f), Vec3(0.0f, -0.05f, 0.0f));
    auto* v = root->add<game::Voyage>();
    v->apply_start(Vec3(0.0f, 0.0f, 60.0f), 0.0f);
    for (int i = 0; i < 30 * 6 && v->state != game::SeaVoyage::CRUISE; ++i) tree->step_frame(1.0 / 30.0);
    ASSERT_EQ(v->state, game::SeaVoyage::CRUISE);
    ASSERT_NE(v->ship, nullptr);
    auto* ship = dynamic_cast<game::ShipAfloat*>(v->ship->node());
    ASSERT_NE(ship, nullptr) << "the yard's own ship";
    for (int i = 0; i < 30 * 4; ++i) tree->step_frame(1.0 / 30.0);
    EXPECT_GT(v->speed, 1.0) << "under way";

    // From the water off its +x side, a little ahead, looking back at the hull and the sail.
    Camera3D* cam = add_camera(ship->to_global(Vec3(14.0f, 3.0f, 6.0f)), ship->to_global(Vec3(0.0f, 2.5f, 0.0f)), 55.0f);
    const Image at_sea = render("ship_cruise", SIZE);
    ship->hide();
    const Image empty = render("ship_cruise_empty", SIZE);
    ship->show();
    const Vec2 hull = cam->unproject_position(ship->to_global(Vec3(0.0f, 0.6f, 0.0f)), SIZE);
    const Vec2 sail = cam->unproject_position(ship->to_global(Vec3(0.0f, 4.0f, 0.0f)), SIZE);
    EXPECT_GT(changed(at_sea, empty, int(hull.x) - 80, int(hull.y) - 20, 160, 40), 1500) << "the hull on the water";
    // The sail: pale canvas above the hull where the sky was.
    int pale = 0;
    for (int y = int(sail.y) - 35; y < int(sail.y) + 35; ++y)
        for (int x = int(sail.x) - 35; x < int(sail.x) + 35; ++x)
            if (x >= 0 && y >= 0 && x < SIZE.x && y < SIZE.y && brightness(at_sea.get_pixel(x, y)) > 0.6f &&
                changed(at_sea, empty, x, y, 1, 1) == 1)
                ++pale;
    EXPECT_GT(pale, 400) << "the sail set above the deck";
}

}  // namespace
