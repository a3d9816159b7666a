/*
 * Furnishes the tree that RenderTest::SetUp makes, which must have run first, with what a picture
 * of the run needs.
 */
#include "render/run_stage_fixture.h"

#include <unistd.h>

#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/net/net.h"
#include "game/world/flood.h"

namespace render_test {

void RunStageRenderTest::set_up_stage(const std::string& name, double sea, const Vec3& sun) {
    dir = std::filesystem::temp_directory_path() / ("tidefall_" + name + "_render_" + std::to_string(::getpid()));
    // Comes before the singletons, so that a user folder looked up while they are added is this
    // test's own.
    UserDir::set_override(dir.string());
    tree->add_singleton<game::Settings>();
    gs = tree->add_singleton<game::GameState>();
    tree->add_singleton<game::Net>();
    gs->reset();
    gs->world = root;
    game::Flood::cur = sea;
    add_flat_environment(SKY, Color(0.45f, 0.45f, 0.45f));
    add_sun(sun, 1.1f);
}

}  // namespace render_test
