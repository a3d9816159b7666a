#include "render/game/game_render_fixture.h"

#include "engine/core/rng.h"
#include "engine/render/cpu_particles3d.h"
#include "game/core/game_state.h"
#include "game/player/player_fp.h"
#include "game/world/biome_fx.h"
#include "game/world/day_cycle.h"
#include "game/world/island3d.h"
#include "game/world/island_map.h"

using namespace render_test;
using game::RunState;

namespace {

bool wisp_green(const Color& c) { return c.g > 0.25f && c.g > c.r + 0.1f && c.g > c.b + 0.03f; }

int greens(const Image& img) {
    int n = 0;
    for (int y = 0; y < img.get_height(); ++y)
        for (int x = 0; x < img.get_width(); ++x) n += wisp_green(img.get_pixel(x, y));
    return n;
}

game::BiomeFx* biome_fx(game::GameScene* s) {
    for (const auto& c : s->world->children())
        if (auto* fx = dynamic_cast<game::BiomeFx*>(c.get())) return fx;
    return nullptr;
}

// Where the wisps go is drawn from the effects' own generator, which the shared one seeds as the scene
// is built: seeded first, the same draws every run.
class SeededRunRenderTest : public RunRenderTest {
public:
    void SetUp() override {
        eng::Rng::global().seed(11);
        RunRenderTest::SetUp();
    }
};

}  // namespace

// Night in the swamp: green wisps glow over it near the player; by day they are gone.
TEST_F(SeededRunRenderTest, SwampWispsAtNight) {
    game::BiomeFx* fx = biome_fx(scene);
    ASSERT_TRUE(fx);
    const std::vector<Vec3>& spots = fx->swamp_spots();
    ASSERT_FALSE(spots.empty()) << "the island has a swamp";
    const Vec3 spot = spots[spots.size() / 2];
    game::DayCycle* cycle = scene->cycle();
    auto hold = [&](int phase) {
        gs->phase = phase;
        cycle->phase = phase;
        cycle->t = 60.0;
        cycle->apply_look();
    };
    scene->player->set_global_position(spot + Vec3(0.0f, 0.2f, 0.0f));
    hold(RunState::NIGHT);
    for (int i = 0; i < 120; ++i) {
        tree->step_frame(1.0 / 60.0);
        cycle->t = 60.0;
    }
    ASSERT_TRUE(fx->wisps_shown());
    cam->look_at_from_position(spot + Vec3(0.0f, 14.0f, 0.0f), spot + Vec3(0.0f, 0.0f, -0.01f));
    cam->fov = 100.0f;
    const IVec2 size(480, 270);
    Image night = render("swamp_wisps_night", size, 2);
    const int lit = greens(night);
    EXPECT_GT(lit, 40) << "wisps glow";
    hold(RunState::DAY);
    for (int i = 0; i < 30; ++i) tree->step_frame(1.0 / 60.0);
    EXPECT_FALSE(fx->wisps_shown());
}

// By day deep in the highland: the mist drifts round the player, seen from above as pale puffs over the
// ground that are gone when the mist is hidden.
TEST_F(RunRenderTest, HighlandMistRoundThePlayer) {
    game::BiomeFx* fx = biome_fx(scene);
    ASSERT_TRUE(fx && fx->mist());
    scene->dev_biome(game::IslandMap::HIGH);
    const Vec3 at = scene->player->get_global_position();
    ASSERT_GT(scene->island->highland_at(at), 0.7f) << "the island has a highland";
    for (int i = 0; i < 180; ++i) tree->step_frame(1.0 / 60.0);
    ASSERT_GT(game::DayCycle::mood_high, 0.35f);
    ASSERT_TRUE(fx->mist()->is_emitting());
    cam->look_at_from_position(at + Vec3(0.0f, 30.0f, 0.0f), at + Vec3(0.0f, 0.0f, -0.01f));
    cam->fov = 90.0f;
    const IVec2 size(320, 180);
    const Image misty = render("highland_mist", size);
    fx->mist()->hide();
    const Image clear = render("highland_no_mist", size);
    int paler = 0;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            const Color p = misty.get_pixel(x, y), q = clear.get_pixel(x, y);
            paler += p.r > q.r + 0.03f && p.g > q.g + 0.03f && p.b > q.b + 0.03f;
        }
    // 1000 to 1500 of the 57 600 pixels as the puffs drift (the emitter's own draws).
    EXPECT_GT(paler, size.x * size.y / 150) << "the mist shows";
}
