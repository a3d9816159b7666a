// The ship's deck weapons drawn on the finished ship afloat (shots under build/render_shots/).
#include "game/voyage/cannon.h"
#include "game/voyage/harpoon.h"
#include "game/voyage/ship_afloat.h"
#include "game/voyage/shipyard.h"
#include "render/voyage/ship_render_fixture.h"

using namespace render_test;

namespace {

using DeckRenderTest = ShipRenderTest;

TEST_F(DeckRenderTest, CannonAndHarpoonStandOnTheDeck) {
    game::Shipyard* yard = finished_yard();
    auto* ship = root->add<game::ShipAfloat>();
    ship->setup(yard, Vec3(0.0f, 0.0f, 40.0f), 0.0f);
    tree->step_frame(1.0 / 30.0);
    ASSERT_TRUE(ship->cannon && ship->harpoon);
    // From above the +x side abaft the cannon, looking along the deck toward the bow.
    Camera3D* cam = add_camera(ship->to_global(Vec3(4.6f, 3.6f, -2.2f)), ship->to_global(Vec3(0.0f, 0.6f, 1.0f)), 60.0f);
    const Image armed = render("deck_weapons", SIZE);
    ship->cannon->hide();
    ship->harpoon->hide();
    const Image bare = render("deck_weapons_bare", SIZE);
    const Vec2 c = cam->unproject_position(ship->cannon->to_global(Vec3(0.0f, 0.5f, 0.0f)), SIZE);
    const Vec2 h = cam->unproject_position(ship->harpoon->to_global(Vec3(0.0f, 0.8f, 0.0f)), SIZE);
    const int cannon_px = changed(armed, bare, int(c.x) - 45, int(c.y) - 40, 90, 80);
    const int harpoon_px = changed(armed, bare, int(h.x) - 30, int(h.y) - 30, 60, 60);
    EXPECT_GT(cannon_px, 600) << "the cannon's cart, wheels and barrel behind the mast";
    EXPECT_GT(harpoon_px, 150) << "the harpoon's post and barrel on the bow";
    // The cannon's iron is dark: many near-black pixels where it stands.
    int dark = 0;
    for (int y = int(c.y) - 40; y < int(c.y) + 40; ++y)
        for (int x = int(c.x) - 45; x < int(c.x) + 45; ++x)
            if (x >= 0 && y >= 0 && x < SIZE.x && y < SIZE.y && brightness(armed.get_pixel(x, y)) < 0.2f) ++dark;
    EXPECT_GT(dark, 150);

    // Both fire at a point off the +x side: the cannon's smoke and ball, the harpoon's bolt on its rope.
    ship->cannon->show();
    ship->harpoon->show();
    const Vec3 target = ship->to_global(Vec3(7.0f, 1.0f, 4.0f));
    for (int i = 0; i < 40; ++i) tree->step_frame(1.0 / 30.0);  // both turn toward nothing: at rest
    const Image rest = render("deck_weapons_rest", SIZE);
    ship->cannon->shot_fx(target);
    ship->harpoon->shot_fx(target);
    for (int i = 0; i < 5; ++i) tree->step_frame(1.0 / 30.0);
    const Image firing = render("deck_weapons_firing", SIZE);
    EXPECT_TRUE(ship->harpoon->rope_shown());
    const Vec2 m = cam->unproject_position(ship->cannon->muzzle(), SIZE);
    int pale = 0;
    for (int y = int(m.y) - 50; y < int(m.y) + 50; ++y)
        for (int x = int(m.x) - 50; x < int(m.x) + 50; ++x)
            if (x >= 0 && y >= 0 && x < SIZE.x && y < SIZE.y) {
                const Color p = firing.get_pixel(x, y), q = rest.get_pixel(x, y);
                if (brightness(p) > brightness(q) + 0.1f && std::fabs(p.r - p.b) < 0.12f) ++pale;
            }
    EXPECT_GT(pale, 200) << "grey smoke at the muzzle";
    const Vec2 mid = cam->unproject_position((ship->harpoon->to_global(Vec3(0.0f, 0.9f, 0.0f)) + target) * 0.5f, SIZE);
    EXPECT_GT(changed(firing, rest, int(mid.x) - 40, int(mid.y) - 40, 80, 80), 20) << "the bolt and its rope on the way";
}

}  // namespace
