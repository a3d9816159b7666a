#pragma once
// A picture of something of the run: the run's singletons, the test's root as the world, a flat sky and
// the sun; the user folder is a temporary one of the test's own. Tests of the game's folders only.
#include <cmath>
#include <filesystem>
#include <string>

#include "engine/io/files.h"
#include "render/render_fixture.h"

namespace game {
class GameState;
}  // namespace game

namespace render_test {

class RunStageRenderTest : public RenderTest {
public:
    static constexpr Color SKY{0.55f, 0.7f, 0.9f};

    static bool sky(const Color& c) { return std::fabs(c.r - SKY.r) + std::fabs(c.g - SKY.g) + std::fabs(c.b - SKY.b) < 0.06f; }
    // Pixels of a rectangle that pass `test`.
    template <class F>
    static int count(const Image& img, int x0, int y0, int w, int h, F test) {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) n += test(img.get_pixel(x, y)) ? 1 : 0;
        return n;
    }

    void TearDown() override {
        tree.reset();
        UserDir::set_override("");
        std::filesystem::remove_all(dir);
    }

protected:
    // Called from SetUp once RenderTest's has run and the test is not skipped. `name` names the user
    // folder; `sun` is the sun's angles in degrees.
    void set_up_stage(const std::string& name, double sea, const Vec3& sun);

    std::filesystem::path dir;
    game::GameState* gs = nullptr;
};

}  // namespace render_test
