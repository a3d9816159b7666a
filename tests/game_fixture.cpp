// The fixture's set-up once for every test program, so that a test includes the game's singletons'
// headers only when it reaches into them.
#include "tests/game_fixture.h"

#include "game/core/game_state.h"
#include "game/net/net.h"
#include "game/voyage/voyage.h"

namespace game_test {

void expect_sent_by_rows(const game::Net& net) { EXPECT_EQ(net.unsent, 0) << net.unsent_why; }

void GameFixture::SetUp() {
    if (options.gl) {
        has_gl = open_gl();
        TIDEFALL_SKIP_WITHOUT_GL(has_gl);
    }
    if (options.user_dir) {
        dir.emplace(::testing::UnitTest::GetInstance()->current_test_info()->name());
        eng::UserDir::set_override(dir->str());
    }
    game::TouchMode::touch_arg = false;
    game::TouchMode::enabled = false;
    tree = std::make_unique<eng::SceneTree>();
    if (options.singletons) {
        settings = tree->add_singleton<game::Settings>();
        if (options.sfx) sfx = tree->add_singleton<game::Sfx>();
        gs = tree->add_singleton<game::GameState>();
        net = tree->add_singleton<game::Net>();
        gs->reset();
        if (options.role != GameOptions::ALONE) networked(options.members, options.role == GameOptions::CLIENT);
        if (options.world) {
            world = tree->get_root()->add<eng::Node3D>("World");
            gs->world = world;
            game::Flood::cur = 0.0;
        }
        if (options.seed >= 0) {
            net->in_room = true;
            net->world_seed = options.seed;
        }
    }
}

void GameFixture::TearDown() {
    if (net) expect_sent_by_rows(*net);
    tree.reset();
    // A game scene installs the sea monster's cast for the whole process: a later test's voyage in
    // this program would fight a monster that its tree never spawns.
    game::Voyage::make_cast = nullptr;
    if (options.world) game::Flood::cur = 0.0;
    if (dir) eng::UserDir::set_override("");
    dir.reset();
    game::TouchMode::touch_arg = false;
    game::TouchMode::enabled = false;
}

void GameFixture::networked(int members, bool client) {
    net->active = net->in_room = true;
    net->is_host = !client;
    net->my_id = client ? 2 : 1;
    net->peers.clear();
    for (int i = 1; i <= members; ++i) net->peers[i] = {};
}

}  // namespace game_test
