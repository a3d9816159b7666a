/*
 * Points the process-wide service pointers at one peer's own objects, and keeps them there while
 * that peer's tree is freed.
 */
#include "net/game_peer.h"

#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/creatures/enemy_spawner.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"

namespace game_test {

GamePeer::GamePeer(const std::string& server)
    : settings(tree->add_singleton<game::Settings>()),
      gs(tree->add_singleton<game::GameState>()),
      net(tree->add_singleton<game::Net>()) {
    use();
    gs->reset();
    settings->set_v("server", server);
}

GamePeer::~GamePeer() {
    // A derived destructor that already ran finish() leaves the tree null, so nothing is checked
    // or freed twice.
    if (!tree) return;
    use();
    finish();
}

void GamePeer::finish() {
    expect_sent_by_rows(*net);
    tree.reset();
}

void GamePeer::use() {
    tree->make_current();
    game::Settings::make_current(settings);
    game::GameState::make_current(gs);
    game::NetLink::make_current(net);
    game::NetGame::inst = ng;
}

SpawnerPeer::~SpawnerPeer() {
    if (!tree) return;
    use();
    finish();
}

void SpawnerPeer::use() {
    // Not virtual: a call through GamePeer would leave the previous peer's link and spawner
    // current.
    GamePeer::use();
    game::ReplicationLink::make_live(ng);
    game::EnemySpawner::inst = spawner;
}

}  // namespace game_test
