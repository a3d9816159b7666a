#pragma once
// A picture of the ship afloat: the run's singletons, the test's root as the world, the sea at 0, a
// flat sky and the sun; the user folder is a temporary one of the test's own.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "engine/io/files.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/net/net.h"
#include "game/voyage/shipyard.h"
#include "game/world/flood.h"
#include "render/render_fixture.h"

namespace render_test {

class ShipRenderTest : public RenderTest {
public:
    static constexpr IVec2 SIZE{480, 270};

    void SetUp() override {
        RenderTest::SetUp();
        if (IsSkipped()) return;
        dir = std::filesystem::temp_directory_path() / ("tidefall_ship_render_" + std::to_string(::getpid()));
        UserDir::set_override(dir.string());
        tree->add_singleton<game::Settings>();
        gs = tree->add_singleton<game::GameState>();
        tree->add_singleton<game::Net>();
        gs->reset();
        gs->world = root;
        game::Flood::cur = 0.0;
        add_flat_environment(Color(0.55f, 0.7f, 0.9f), Color(0.45f, 0.45f, 0.45f));
        add_sun(Vec3(-50.0f, 30.0f, 0.0f), 1.1f);
    }
    void TearDown() override {
        tree.reset();
        UserDir::set_override("");
        std::filesystem::remove_all(dir);
    }
    // The shipyard with its six stages finished, built.
    game::Shipyard* finished_yard() {
        gs->ship_stage = game::Shipyard::STAGE_COUNT;
        auto* yard = root->add<game::Shipyard>();
        tree->step_frame(0.0);
        return yard;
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

}  // namespace render_test
