/*
 * Places a local player at (50, 0, 50) and gives the net a transport that stores each message in
 * sent for the tests to read.
 */
#include "game/gather/gather_fixture.h"

#include "game/core/game_state.h"
#include "game/net/net.h"

namespace gather_test {

void GatherFixture::SetUp() {
    CoreFixture::SetUp();
    player = world->add<ShakyPlayer>();
    player->add_to_group("players");
    player->set_position(eng::Vec3(50.0f, 0.0f, 50.0f));
    gs->set_player(player);
    net->set_transport([this](int t, const std::string& type, const eng::Array& a) { sent.push_back({t, type, a}); });
}

}  // namespace gather_test
