// One member's process in a test that runs several peers through the real relay: its tree, services,
// world, player and replication. Only one peer's services answer at a time; use() makes them this peer's.
#pragma once

#include <memory>
#include <string>

#include "engine/scene/scene_tree.h"
#include "game/core/core_fixture.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/creatures/enemy_spawner.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"

namespace game_test {

struct GamePeer {
    std::unique_ptr<eng::SceneTree> tree = std::make_unique<eng::SceneTree>();
    game::Settings* settings = tree->add_singleton<game::Settings>();
    game::GameState* gs = tree->add_singleton<game::GameState>();
    game::Net* net = tree->add_singleton<game::Net>();
    eng::Node3D* world = nullptr;
    FakePlayer* player = nullptr;
    game::NetGame* ng = nullptr;

    explicit GamePeer(const std::string& server) {
        use();
        gs->reset();
        settings->set_v("server", server);
    }
    // A derived peer that sets more in its use() frees the tree itself, after its own use().
    ~GamePeer() {
        if (!tree) return;
        use();
        expect_sent_by_rows(*net);
        tree.reset();
    }
    GamePeer(const GamePeer&) = delete;
    GamePeer& operator=(const GamePeer&) = delete;
    void use() {
        tree->make_current();
        game::Settings::make_current(settings);
        game::GameState::make_current(gs);
        game::NetLink::make_current(net);
        game::NetGame::inst = ng;
    }
};

// A peer whose creatures answer while it is used: its replication is live and its spawner is the one.
struct SpawnerPeer : GamePeer {
    game::EnemySpawner* spawner = nullptr;

    using GamePeer::GamePeer;
    ~SpawnerPeer() {
        if (!tree) return;
        use();
        expect_sent_by_rows(*net);
        tree.reset();
    }
    void use() {
        GamePeer::use();
        game::ReplicationLink::make_live(ng);
        game::EnemySpawner::inst = spawner;
    }
};

}  // namespace game_test
