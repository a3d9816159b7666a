// A peer whose run is at sea, for the tests that fight through the real relay: its voyage and
// spawner answer while it is used, and its run starts as the ship's tests all need it.
#pragma once

#include "net/game_peer.h"

namespace game {
class Voyage;
}  // namespace game

namespace game_test {

struct SeaPeer : SpawnerPeer {
    game::Voyage* voyage = nullptr;

    using SpawnerPeer::SpawnerPeer;
    ~SeaPeer();
    void use();
    // World, player, replication with the voyage's handlers and a finished yard; with `creatures`
    // also the spawner and the creature handlers. The test makes the ship and the voyage after it.
    void begin_sea_run(bool creatures);
};

}  // namespace game_test
