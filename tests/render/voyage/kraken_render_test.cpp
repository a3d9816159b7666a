// The sea monster drawn for real: surfaced beside the finished ship with its eye open, seen from
// over the far rail (shot under build/render_shots/).
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/io/files.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/net/net.h"
#include "game/voyage/kraken.h"
#include "game/voyage/ship_afloat.h"
#include "game/voyage/shipyard.h"
#include "game/world/flood.h"
#include "render/render_fixture.h"

using namespace render_test;

namespace {

const Color SKY(0.5f, 0.58f, 0.66f);
const Color SEA(0.1f, 0.22f, 0.3f);

TEST_F(RenderTest, KrakenSurfacedBesideTheShip) {
    const auto dir = std::filesystem::temp_directory_path() / ("tidefall_kraken_render_" + std::to_string(::getpid()));
    UserDir::set_override(dir.string());
    tree->add_singleton<game::Settings>();
    auto* gs = tree->add_singleton<game::GameState>();
    tree->add_singleton<game::Net>();
    gs->reset();
    gs->world = root;
    gs->ship_stage = 6;
    game::Flood::cur = 0.0;
    add_flat_environment(SKY, Color(0.5f, 0.5f, 0.55f));
    add_sun(Vec3(-40.0f, 150.0f, 0.0f), 1.1f);
    add_mesh(PrimitiveMesh::plane(Vec2(400.0f)), SEA, Vec3(0.0f));
    // The yard far off, its finished ship afloat at the origin heading +z.
    auto* yard = root->add<game::Shipyard>();
    yard->set_position(Vec3(0.0f, -50.0f, -200.0f));
    auto* ship = root->add<game::ShipAfloat>();
    ship->setup(yard, Vec3(0.0f), 0.0f);
    // The monster 3.85 m off the +x side, 0.6 m under the water, facing the ship.
    auto k = std::make_unique<game::Kraken>();
    k->setup(1);
    game::Kraken* kr = k.get();
    root->add_child(std::move(k));
    kr->surface(Vec3(3.85f, -0.6f, 0.6f), -eng::PI * 0.5f, 0.0);
    for (int i = 0; i < 60; ++i) tree->step_frame(1.0 / 30.0);
    ASSERT_EQ(kr->mode, game::Kraken::UP);
    ASSERT_TRUE(kr->eye_open);
    for (int i = 0; i < 15; ++i) tree->step_frame(1.0 / 30.0);  // the lids draw back
    // From behind the far rail, over the deck, toward the eye.
    add_camera(Vec3(-1.3f, 2.9f, -2.2f), kr->eye_point() + Vec3(0.0f, 0.6f, 0.0f), 66.0f);
    const Image img = render("kraken_surfaced", IVec2(480, 270), 1);
    int amber = 0, body = 0, sky = 0;
    for (int y = 0; y < 270; ++y)
        for (int x = 0; x < 480; ++x) {
            const Color c = img.get_pixel(x, y);
            if (c.r > 0.75f && c.g > 0.45f && c.b < 0.35f && c.r > c.b + 0.45f) ++amber;
            if (c.r > c.g + 0.04f && c.b > c.g + 0.02f && c.r < 0.55f) ++body;
            if (std::fabs(c.r - SKY.r) + std::fabs(c.g - SKY.g) + std::fabs(c.b - SKY.b) < 0.05f) ++sky;
        }
    EXPECT_GT(amber, 300) << "the open eye glows amber";
    EXPECT_GT(body, 8000) << "the purple body fills much of the view";
    EXPECT_GT(sky, 2000) << "the sky shows above it";
    // The whole of it from off the bow: the mantle stands well above the deck.
    add_camera(Vec3(9.0f, 4.0f, 14.0f), Vec3(2.5f, 2.2f, 0.0f), 60.0f);
    const Image far = render("kraken_from_the_bow", IVec2(480, 270), 1);
    int tall = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 480; ++x) {
            const Color c = far.get_pixel(x, y);
            tall += c.r > c.g + 0.04f && c.b > c.g + 0.02f && c.r < 0.55f ? 1 : 0;
        }
    EXPECT_GT(tall, 800) << "the mantle rises high over the water";
    tree.reset();
    UserDir::set_override("");
    std::filesystem::remove_all(dir);
}

}  // namespace
