#include "render/game/game_render_fixture.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "engine/io/files.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/net/net.h"
#include "game/player/player_fp.h"
#include "game/world/island3d.h"
#include "game/scenes/game_scene.h"

using namespace render_test;

// A run as the game starts it, from a shared seed so the picture is the same every time: the
// player, lifted above the camp, looks out to sea under the daytime sky.
namespace {
class SceneRenderTest : public GameRenderTest {
public:
    SceneRenderTest() : GameRenderTest({.seed = 7}) {}
};
}  // namespace

TEST_F(SceneRenderTest, GameSceneShowsSkyIslandAndSea) {
    ASSERT_TRUE(tree->change_scene_to(std::make_unique<game::GameScene>()));
    tree->_apply_scene_change();
    auto* scene = dynamic_cast<game::GameScene*>(tree->get_current_scene());
    ASSERT_TRUE(scene && scene->player.get());
    game::PlayerFP* player = scene->player.get();
    const Vec3 out = scene->island->spawn_point;
    player->set_rotation(Vec3(0.0f, std::atan2(-out.x, -out.z) + PI, 0.0f));  // facing away from the centre
    player->head()->set_rotation(Vec3(-0.3f, 0.0f, 0.0f));
    for (int i = 0; i < 30; ++i) {
        player->set_global_position(out + Vec3(0.0f, 30.0f, 0.0f));
        player->velocity = Vec3(0.0f);
        tree->step_frame(1.0 / 60.0);
    }

    const IVec2 size(640, 360);
    Image img = render("game_scene_run", size, 2);
    const Color top = mean(img, 300, 4, 40, 12);
    EXPECT_GT(top.b, top.r + 0.1f) << "blue sky at the top";
    EXPECT_GT(top.b, 0.5f);
    const Color ground = mean(img, 300, 320, 40, 30);
    EXPECT_GT(ground.r + ground.g, 1.6f * ground.b) << "land under the camera";
    // Below the horizon, hazy sea: as blue as the sky but darker, never green like the land.
    int sea = 0;
    for (int y = 60; y < 250; ++y)
        for (int x = 0; x < size.x; x += 4) {
            const Color c = img.get_pixel(x, y);
            if (c.b > c.r + 0.1f && c.b > c.g && c.b < top.b - 0.02f) ++sea;
        }
    EXPECT_GT(sea, 300) << "open sea around the island";
}
