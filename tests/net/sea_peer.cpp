/*
 * Builds the world of a peer whose run is at sea and, on destruction, makes that peer current
 * again through use() before finishing it, since Voyage::inst is one global for the whole process.
 */
#include "net/sea_peer.h"

#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/creatures/enemy_spawner.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/voyage/voyage.h"

namespace game_test {

SeaPeer::~SeaPeer() {
    if (!tree) return;
    use();
    finish();
}

void SeaPeer::use() {
    SpawnerPeer::use();
    game::Voyage::inst.reset(voyage);
}

void SeaPeer::begin_sea_run(bool creatures) {
    use();
    net->active = true;
    world = tree->get_root()->add<eng::Node3D>();
    gs->world = world;
    player = world->add<FakePlayer>();
    gs->set_player(player);
    if (creatures) spawner = tree->get_root()->add<game::EnemySpawner>();
    ng = tree->get_root()->add<game::NetGame>();
    ng->register_handlers();
    if (creatures) ng->register_enemy_handlers();
    // Static and given no peer, so use() must already have made this one current.
    game::Voyage::register_net_handlers();
    ng->set_waiting(false);
    gs->set_shipyard(world->add<eng::Node3D>(), nullptr);
    gs->ship_stage = game::ShipyardInfo::STAGES;
}

}  // namespace game_test
