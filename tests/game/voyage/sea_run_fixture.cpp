/*
 * Builds the scene for a run at sea and feeds it host events. SetUp gives the game state its
 * island, yard and player before adding the voyage, whose hull comes from the installed factory.
 * voy sends an event through Net as if the host had sent it.
 */
#include "game/voyage/sea_run_fixture.h"

#include "game/core/game_state.h"
#include "game/net/msg_voyage.h"
#include "game/net/net.h"
#include "protocol/relay_protocol.h"

namespace game_test {

void SeaRunFixture::SetUp() {
    WorldFixture::SetUp();
    game::Flood::cur = 0.0;
    world = add_node<eng::Node3D>();
    gs->world = world;
    island = add_node<FakeIsland>();
    island->heights.assign(static_cast<size_t>(game::IslandMap::SIDE) * game::IslandMap::SIDE, -10.0f);
    gs->set_island(island);
    yard = add_node<eng::Node3D>();
    gs->set_shipyard(yard, nullptr);
    gs->ship_stage = game::ShipyardInfo::STAGES;
    player = add_node<eng::Node3D>();
    gs->set_player(player, nullptr);
    // The factory captures this fixture, so TearDown must clear it before the fixture is gone.
    game::Voyage::make_ship = [this](game::Voyage&, const eng::Vec3& p, float yaw) {
        auto* n = world->add<eng::Node3D>("Ship");
        n->set_global_transform(eng::Transform3D(eng::Basis::from_euler(eng::Vec3(0.0f, yaw, 0.0f)), p));
        hull = new StubShip(n);
        return hull;
    };
    voyage = add_node<game::Voyage>();
}

void SeaRunFixture::voy(const eng::Array& event) {
    game::Voyage::register_net_handlers();
    net->receive(game::proto::HOST_PEER, game::proto::msg::VOYAGE, event);
}

}  // namespace game_test
