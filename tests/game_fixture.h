#pragma once
// The one set-up of the game's tests: a headless tree with the singletons the game makes (Settings,
// Sfx, GameState, Net, in that order), a fresh temporary user folder, a network role and, for tests
// that draw, a GL context. Fixtures of a folder derive from it and add what they stand on.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "tests/gl_skip.h"
#include "tests/temp_dir.h"

#include "engine/core/clock.h"
#include "engine/io/files.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "game/core/settings.h"
#include "game/core/touch_mode.h"
#include "game/sound/sfx.h"
#include "game/world/flood.h"
#include "render/gl_context.h"

namespace game {
class GameState;
class Net;
}  // namespace game

namespace game_test {

struct GameOptions {
    enum Role { ALONE, HOST, CLIENT };
    bool singletons = true;  // Settings, GameState (reset) and Net
    bool sfx = false;        // the sound service too, mixing headless
    bool user_dir = true;    // a fresh temporary user folder for the test, removed after it
    Role role = ALONE;       // HOST or CLIENT: a networked run (this peer 1 as host, 2 as client)
    int members = 2;         // of that many members
    bool world = false;      // a world node for the run's objects (GameState::world), the sea at 0
    int64_t seed = -1;       // 0 or more: in a room with that shared world seed (the same island every time)
    bool gl = false;         // the test draws: it skips without a GL context (fails under TIDEFALL_REQUIRE_GL)
};

// Every message a peer built fitted its row: a sender that breaks one is a fault of the game. A test
// that breaks one on purpose clears `unsent` after it.
void expect_sent_by_rows(const game::Net& net);

class GameFixture : public ::testing::Test {
public:
    explicit GameFixture(GameOptions o = {}) : options(o) {}

    void SetUp() override;
    void TearDown() override;
    // Derived set-ups stop when the test will not run (no GL, or a failed set-up).
    bool skipped() const { return IsSkipped() || HasFatalFailure(); }
    // A networked run of `members` members; this peer is the host unless `client`.
    void networked(int members, bool client = false);
    template <class T>
    T* add_node(const char* group = nullptr) {
        T* n = tree->get_root()->add<T>();
        if (group) n->add_to_group(group);
        return n;
    }

protected:
    // Whether the test can draw; a fixture with a window of its own answers for it.
    virtual bool open_gl() { return render_test::GlContext::get().has_window; }

public:
    GameOptions options;
    bool has_gl = false;  // the context opened: teardown may call GL
    eng::ManualClock clock{10'000'000};
    std::optional<TempDir> dir;
    std::unique_ptr<eng::SceneTree> tree;
    game::Settings* settings = nullptr;
    game::Sfx* sfx = nullptr;
    game::GameState* gs = nullptr;
    game::Net* net = nullptr;
    eng::Node3D* world = nullptr;
};

}  // namespace game_test
