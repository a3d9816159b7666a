// The ship's deck weapons drawn on the finished ship afloat (shots under build/render_shots/).
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/io/files.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/net/net.h"
#include "game/voyage/cannon.h"
#include "game/voyage/harpoon.h"
#include "game/voyage/ship_afloat.h"
#include "game/voyage/shipyard.h"
#include "game/world/flood.h"
#include "render/render_fixture.h"

using namespace render_test;

namespace {

const Color SKY(0.55f, 0.7f, 0.9f);
const IVec2 SIZE(480, 270);

class DeckRenderTest : public RenderTest {
public:
    void SetUp() override {
        RenderTest::SetUp();
        if (IsSkipped()) return;
        dir = std::filesystem::temp_directory_path() / ("tidefall_deck_render_" + std::to_string(::getpid()));
        UserDir::set_override(dir.string());
        tree->add_singleton<game::Settings>();
        gs = tree->add_singleton<game::GameState>();
        tree->add_singleton<game::Net>();
        gs->reset();
        gs->world = root;
        game::Flood::cur = 0.0;
        add_flat_environment(SKY, Color(0.45f, 0.45f, 0.45f));
        add_sun(Vec3(-50.0f, 30.0f, 0.0f), 1.1f);
    }
    void TearDown() override {
        tree.reset();
        UserDir::set_override("");
        std::filesystem::remove_all(dir);
    }
    // Pixels that differ between two pictures within a rectangle.
    static int changed(const Image& a, const Image& b, int x0, int y0, int w, int h) {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y0 + h, SIZE.y); ++y)
            for (int x = std::max(x0, 0); x < std::min(x0 + w, SIZE.x); ++x) {
                const Color p = a.get_pixel(x, y), q = b.get_pixel(x, y);
                if (std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b) > 0.1f) ++n;
            }
        return n;
    }
    std::filesystem::path dir;
    game::GameState* gs = nullptr;
};

TEST_F(DeckRenderTest, CannonAndHarpoonStandOnTheDeck) {
    gs->ship_stage = game::Shipyard::STAGE_COUNT;
    auto* yard = root->add<game::Shipyard>();
    tree->step_frame(0.0);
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
