// One member's process in a test that runs several peers through the real relay: its tree, services,
// world, player and replication. Only one peer's services answer at a time; use() makes them this peer's.
#pragma once

#include <memory>
#include <string>

#include "engine/scene/scene_tree.h"
#include "game/core/core_fixture.h"

namespace game {
class EnemySpawner;
class GameState;
class Net;
class NetGame;
class Settings;
}  // namespace game

namespace game_test {

struct GamePeer {
    std::unique_ptr<eng::SceneTree> tree = std::make_unique<eng::SceneTree>();
    game::Settings* settings = nullptr;
    game::GameState* gs = nullptr;
    game::Net* net = nullptr;
    eng::Node3D* world = nullptr;
    FakePlayer* player = nullptr;
    game::NetGame* ng = nullptr;

    explicit GamePeer(const std::string& server);
    // A derived peer that sets more in its use() frees the tree itself, after its own use().
    ~GamePeer();
    GamePeer(const GamePeer&) = delete;
    GamePeer& operator=(const GamePeer&) = delete;
    void use();

protected:
    // Checks what this peer sent and frees its tree; a destructor calls it after its own use().
    void finish();
};

// A peer whose creatures answer while it is used: its replication is live and its spawner is the one.
struct SpawnerPeer : GamePeer {
    game::EnemySpawner* spawner = nullptr;

    using GamePeer::GamePeer;
    ~SpawnerPeer();
    void use();
};

}  // namespace game_test
