// A peer whose run is at sea, for the tests that fight through the real relay: its voyage and
// spawner answer while it is used, and its run starts as the ship's tests all need it.
#pragma once

#include "game/creatures/enemy_spawner.h"
#include "game/replication/net_game.h"
#include "game/core/services.h"
#include "game/voyage/voyage.h"
#include "game/core/game_state.h"
#include "game/net/net.h"
#include "net/game_peer.h"

namespace game_test {

struct SeaPeer : SpawnerPeer {
    game::Voyage* voyage = nullptr;

    using SpawnerPeer::SpawnerPeer;
    ~SeaPeer() {
        if (!tree) return;
        use();
        expect_sent_by_rows(*net);
        tree.reset();
    }
    void use() {
        SpawnerPeer::use();
        game::Voyage::inst.reset(voyage);
    }
    // World, player, replication with the voyage's handlers and a finished yard; with `creatures`
    // also the spawner and the creature handlers. The test makes the ship and the voyage after it.
    void begin_sea_run(bool creatures) {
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
        game::Voyage::register_net_handlers();
        ng->set_waiting(false);
        gs->set_shipyard(world->add<eng::Node3D>(), nullptr);
        gs->ship_stage = game::ShipyardInfo::STAGES;
    }
};

}  // namespace game_test
