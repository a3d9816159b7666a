#pragma once
// A picture of something of the run: the run's singletons, the test's root as the world, a flat sky and
// the sun; the user folder is a temporary one of the test's own. Tests of the game's folders only.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/io/files.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/net/net.h"
#include "game/world/flood.h"
#include "render/render_fixture.h"

namespace render_test {

class RunStageRenderTest : public RenderTest {
public:
    static constexpr Color SKY{0.55f, 0.7f, 0.9f};

    void TearDown() override {
        tree.reset();
        UserDir::set_override("");
        std::filesystem::remove_all(dir);
    }

protected:
    // Called from SetUp once RenderTest's has run and the test is not skipped. `name` names the user
    // folder; `sun` is the sun's angles in degrees.
    void set_up_stage(const std::string& name, double sea, const Vec3& sun) {
        dir = std::filesystem::temp_directory_path() / ("tidefall_" + name + "_render_" + std::to_string(::getpid()));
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

    std::filesystem::path dir;
    game::GameState* gs = nullptr;
};

}  // namespace render_test
