#pragma once
// The game's picture tests: the game's fixture (singletons, user folder, role) drawing through the
// shared renderer, with a 3D root of the test's own beside the scene.
#include <cmath>

#include "tests/game_fixture.h"
#include "render/render_fixture.h"

#include "engine/render/camera3d.h"
#include "game/scenes/game_scene.h"

namespace render_test {

class GameRenderTest : public game_test::GameFixture, public RenderKit {
public:
    explicit GameRenderTest(game_test::GameOptions o = {}) : GameFixture(drawing(o)) {}

    void SetUp() override {
        GameFixture::SetUp();
        if (skipped()) return;
        ASSERT_TRUE(GlContext::get().ok) << "the renderer did not start (shader errors on stderr)";
        reset_settings();
        root = tree->get_root()->add<Node3D>("scene");
    }

protected:
    SceneTree& kit_tree() override { return *tree; }
    Node* kit_root() override { return root; }

    Node3D* root = nullptr;

private:
    static game_test::GameOptions drawing(game_test::GameOptions o) {
        o.gl = true;
        return o;
    }
};

// Pixels that differ clearly between two pictures of one size, every second one each way.
inline int changed_pixels(const Image& a, const Image& b, IVec2 size) {
    int changed = 0;
    for (int y = 0; y < size.y; y += 2)
        for (int x = 0; x < size.x; x += 2) {
            const Color p = a.get_pixel(x, y), q = b.get_pixel(x, y);
            if (std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b) > 0.12f) ++changed;
        }
    return changed;
}

// A run's scene on one shared seed (the same island every time), seen through a camera of the test's own.
class RunRenderTest : public GameRenderTest {
public:
    RunRenderTest() : GameRenderTest({.role = game_test::GameOptions::HOST, .members = 1, .seed = 7}) {}
    void SetUp() override {
        GameRenderTest::SetUp();
        if (skipped()) return;
        tree->change_scene_to(std::make_unique<game::GameScene>());
        tree->_apply_scene_change();
        scene = dynamic_cast<game::GameScene*>(tree->get_current_scene());
        cam = scene->add<Camera3D>("TestEye");
        cam->fov = 70.0f;
        cam->far = 900.0f;
        cam->make_current();
    }
    game::GameScene* scene = nullptr;
    Camera3D* cam = nullptr;
};

}  // namespace render_test
