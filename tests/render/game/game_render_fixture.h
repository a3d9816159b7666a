#pragma once
// The game's picture tests: the game's fixture (singletons, user folder, role) drawing through the
// shared renderer, with a 3D root of the test's own beside the scene.
#include "tests/game_fixture.h"
#include "render/render_fixture.h"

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

}  // namespace render_test
