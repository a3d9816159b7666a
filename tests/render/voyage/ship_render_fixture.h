#pragma once
// A picture of the ship afloat: the run's singletons, the test's root as the world, the sea at 0, a
// flat sky and the sun; the user folder is a temporary one of the test's own.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "game/voyage/shipyard.h"
#include "render/run_stage_fixture.h"

namespace render_test {

class ShipRenderTest : public RunStageRenderTest {
public:
    static constexpr IVec2 SIZE{480, 270};

    void SetUp() override {
        RenderTest::SetUp();
        if (IsSkipped()) return;
        set_up_stage("ship", 0.0, Vec3(-50.0f, 30.0f, 0.0f));
    }
    // The shipyard with its six stages finished, built.
    game::Shipyard* finished_yard();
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
};

}  // namespace render_test
