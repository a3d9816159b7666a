#include "render/game/game_render_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/io/files.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/net/net.h"
#include "game/world/day_cycle.h"
#include "game/world/flood.h"
#include "game/creatures/enemy_spawner.h"
#include "game/scenes/game_scene.h"
#include "game/world/island3d.h"

using namespace render_test;
using game::RunState;

namespace {

// A run on island 7 seen through a camera of the test's own: the clock and the sea are set by hand.
// A shared seed, and this peer runs the clock.
class DayNightTest : public GameRenderTest {
public:
    DayNightTest() : GameRenderTest({.role = game_test::GameOptions::HOST, .members = 1, .seed = 7}) {}
    void SetUp() override {
        GameRenderTest::SetUp();
        if (skipped()) return;
        settings->set_v("grass", 2);
        tree->change_scene_to(std::make_unique<game::GameScene>());
        tree->_apply_scene_change();
        scene = dynamic_cast<game::GameScene*>(tree->get_current_scene());
        // The light and the sea are what these pictures compare: no creatures wander into them.
        if (game::EnemySpawner* sp = game::EnemySpawner::inst.get()) sp->queue_free();
        cycle = scene->cycle();
        cam = scene->add<Camera3D>("TestEye");
        cam->fov = 70.0f;
        cam->far = 900.0f;
        cam->make_current();
        renderer().set_fixed_time(1.0);  // the water's waves must not depend on how long the set-up took
    }
    void TearDown() override {
        if (has_gl) renderer().set_fixed_time(-1.0);
        GameRenderTest::TearDown();
    }
    // The clock at a moment of a day; a few frames let the sea and its cover follow.
    void at(int day, int phase, double t) {
        gs->day = day;
        gs->phase = cycle->phase = phase;
        cycle->t = t;
        for (int i = 0; i < 40; ++i) tree->step_frame(1.0 / 60.0);
        cycle->t = t;
        cycle->apply_look();
    }
    static float luma(const Color& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

    game::GameScene* scene = nullptr;
    game::DayCycle* cycle = nullptr;
    Camera3D* cam = nullptr;
};

}  // namespace

// The meadow by the camp by day, at dusk and at night: the same place, the light of the hour.
TEST_F(DayNightTest, MeadowByDayDuskAndNight) {
    game::Island3D* is = scene->island;
    Vec3 eye = is->spawn_point + Vec3(0.0f, 0.0f, 7.0f);
    eye.y = is->height_at(eye) + 1.7f;
    const Vec3 inland = safe_normalize(Vec3(-eye.x, 0.0f, -eye.z), Vec3(1, 0, 0));
    cam->look_at_from_position(eye, eye + inland * 30.0f - Vec3(0.0f, 4.0f, 0.0f));
    const IVec2 size(640, 360);

    at(1, RunState::DAY, 60.0);
    Image day = render("meadow_day", size, 2);
    at(1, RunState::EVENING, 8.0);  // the sunset look, the sun low
    Image dusk = render("meadow_dusk", size, 2);
    at(1, RunState::NIGHT, 60.0);
    Image night = render("meadow_night", size, 2);

    // The brightest blue of the top band is open sky between the crowns.
    auto sky_of = [](const Image& img) {
        Color best(0, 0, 0);
        for (int x = 0; x < 640; x += 8) {
            const Color p = mean(img, x, 2, 8, 6);
            if (p.b - p.r > best.b - best.r) best = p;
        }
        return best;
    };
    const Color day_sky = sky_of(day), day_ground = mean(day, 300, 300, 40, 40);
    EXPECT_GT(day_sky.b, day_sky.r + 0.1f) << "a blue sky by day";
    EXPECT_GT(day_ground.g, day_ground.b * 1.3f) << "green meadow under the eye";
    EXPECT_GT(day_ground.g, day_ground.r);
    const Color dusk_ground = mean(dusk, 300, 300, 40, 40);
    EXPECT_LT(luma(dusk_ground), luma(day_ground)) << "dusk is darker";
    EXPECT_GT(dusk_ground.r / std::max(dusk_ground.b, 0.01f), day_ground.r / std::max(day_ground.b, 0.01f)) << "and warmer";
    const Color night_ground = mean(night, 300, 300, 40, 40), night_sky = sky_of(night);
    EXPECT_LT(luma(night_ground), 0.6f * luma(day_ground)) << "night is dark, but for the lantern";
    EXPECT_LT(luma(night_sky), 0.3f * luma(day_sky));
    EXPECT_GT(night_sky.b, night_sky.r) << "a deep blue night sky";
}

// After night 3 the sea stands 0.93 m higher: a low shore is under water, its grass gone.
TEST_F(DayNightTest, FloodedShoreAfterNightThree) {
    game::Island3D* is = scene->island;
    // Walk out from the camp until the ground drops below the level after night 3.
    const float level = static_cast<float>(game::Flood::level_after(3));
    const Vec3 c = is->spawn_point;
    Vec3 out = safe_normalize(Vec3(c.x, 0.0f, c.z), Vec3(1, 0, 0));
    Vec3 shore = c;
    for (float d = 0.0f; d < 150.0f; d += 0.5f) {
        shore = c + out * d;
        if (is->height_at(shore) < level * 0.5f) break;
    }
    Vec3 eye = shore - out * 18.0f;
    eye.y = std::max(is->height_at(eye), level) + 4.0f;
    cam->look_at_from_position(eye, shore + Vec3(0.0f, 0.0f, 0.0f));
    const IVec2 size(640, 360);

    // Dry sand below the horizon: pale, warm, brighter in red than in blue.
    auto sandy = [](const Image& img) {
        int n = 0;
        for (int y = 180; y < 360; y += 2)
            for (int x = 0; x < 640; x += 2) {
                const Color p = img.get_pixel(x, y);
                if (p.r > 0.5f && p.r > p.b + 0.12f && p.g > p.b) ++n;
            }
        return n;
    };
    at(1, RunState::DAY, 60.0);
    Image before = render("shore_day1", size, 2);
    at(4, RunState::DAY, 60.0);
    EXPECT_NEAR(game::Flood::cur, level, 1e-3);
    Image after = render("shore_after_night3", size, 2);
    EXPECT_LT(sandy(after) + 500, sandy(before)) << "the sea has taken the low shore";
    size_t drowned = 0;
    for (const auto& d : is->decor()) drowned += d.flooded;
    EXPECT_GT(drowned, 10u) << "the cover under the new sea is hidden";
}
