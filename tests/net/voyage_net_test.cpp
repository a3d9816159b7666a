// A voyage between two peers in one process through the real relay: the guest gives the order to
// sail, the host launches the finished yard's ship and steers, the guest's ship follows the host's
// poses, and each peer sees the other's player standing where that player stands on its own deck,
// through the cruise into the fight and past its end, and both win at the harbour. A room that
// closes at sea ends the guest's run.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>

#include "engine/scene/scene_tree.h"
#include "game/core/core_fixture.h"
#include "game/core/game_state.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/replication/remote_player.h"
#include "game/voyage/sea_run_fixture.h"
#include "game/voyage/ship_afloat.h"
#include "game/voyage/shipyard.h"
#include "game/voyage/voyage.h"
#include "game/world/flood.h"
#include "net/game_peer.h"
#include "net/peers_fixture.h"

using namespace game;
using eng::Vec3;

namespace {

struct Peer : game_test::GamePeer {
    game_test::FakeIsland* island = nullptr;
    Voyage* voyage = nullptr;

    using GamePeer::GamePeer;
    void use() {
        GamePeer::use();
        ReplicationLink::make_live(ng);
        Voyage::inst = voyage;
    }
    // Open sea round a finished yard 230 m short of the harbour; the other member's avatar exists.
    void start_run(int other) {
        use();
        net->active = true;
        world = tree->get_root()->add<eng::Node3D>();
        gs->world = world;
        island = tree->get_root()->add<game_test::FakeIsland>();
        island->heights.assign(static_cast<size_t>(IslandMap::SIDE) * IslandMap::SIDE, -10.0f);
        gs->set_island(island);
        // The real yard, finished: the launch puts its ship afloat, hull, deck, rails and weapons.
        gs->ship_stage = ShipyardInfo::STAGES;
        auto* yard = world->add<Shipyard>();
        yard->set_global_position(Vec3(0.0f, 0.0f, -370.0f));
        player = world->add<game_test::FakePlayer>();
        player->set_global_position(Vec3(3.0f, 0.0f, -370.0f));
        gs->set_player(player);
        voyage = tree->get_root()->add<Voyage>();
        // The replication as a run sets it up: every handler, the other member's avatar, and the
        // room's signals (a closed room ends the run).
        ng = tree->get_root()->add<NetGame>();
        ng->setup(nullptr);
        ng->set_waiting(false);
        tree->register_scene("main_menu", [] { return std::make_unique<eng::Node>(); });
        use();
        EXPECT_TRUE(ng->puppets.count(other));
    }
    RemotePlayer* avatar(int peer) const { return ng->puppets.at(peer).get(); }
    // A point in this peer's ship's level frame.
    Vec3 on_ship(const Vec3& p) const { return voyage->flat_xf().xform_inv(p); }
};

class VoyageNetTest : public nettest::PeersFixture<Peer> {
protected:
    void SetUp() override {
        ASSERT_TRUE(relay && relay->running());
        eng::UserDir::set_override(dir.str());
        Flood::cur = 0.0;
        // The fight here has no monster, so it lasts until the test ends it. With the sea monster's cast
        // installed (a game scene built earlier in this process does that), the monster these peers
        // never spawn would count as dead and the host would win in the fight's first frame.
        Voyage::make_cast = nullptr;
        // Game time at most five times real time: a few hundred messages a second between the two.
        pace = 5.0;
        ASSERT_TRUE(meet(2, "Плавание"));
        host().start_run(2);
        guest().start_run(1);
    }
    void TearDown() override {
        leave_all();
        NetGame::inst = nullptr;
        Voyage::inst = nullptr;
        ReplicationLink::make_live(nullptr);
        eng::UserDir::set_override("");
    }
    Peer& host() { return *peers[0]; }
    Peer& guest() { return *peers[1]; }
    // Game seconds on both peers (the relay's messages arrive as they come).
    void ride(double seconds) {
        int left = static_cast<int>(std::lround(seconds * 60.0));
        pump([&] { return --left <= 0; }, 60.0);
    }
    // How far apart the two views of one player stand on their ships: where the owner stands on its
    // deck, and where the other peer shows it on its own.
    float misplaced(Peer& owner, Peer& viewer, int owner_id) {
        const Vec3 own = owner.on_ship(owner.player->get_global_position());
        const Vec3 seen = viewer.on_ship(viewer.avatar(owner_id)->get_global_position());
        return glm::length(own - seen);
    }

    TempDir dir{"voyage_net"};
};

}  // namespace

TEST_F(VoyageNetTest, BothPeersRideOneShipAndSeeEachOtherAboard) {
    guest().use();
    ASSERT_TRUE(guest().voyage->request()) << guest().voyage->sail_problem();
    ASSERT_TRUE(pump([&] { return host().voyage->state == SeaVoyage::LAUNCH && guest().voyage->state == SeaVoyage::LAUNCH; }));
    ASSERT_TRUE(pump([&] { return host().voyage->state == SeaVoyage::CRUISE && guest().voyage->state == SeaVoyage::CRUISE; }));
    for (Peer* p : {&host(), &guest()})
        ASSERT_TRUE(p->voyage->ship && dynamic_cast<ShipAfloat*>(p->voyage->ship->node())) << "the yard's own ship afloat";

    float worst_ship = 0.0f, worst_host = 0.0f, worst_guest = 0.0f;
    // The guest's ship is judged against the host's track of the last six game seconds: the poses
    // travel in real time while the frames here run up to five times faster, so a loaded machine only
    // adds lag (two game seconds were 0.4 s of real time, which a busy machine's relay outran under sail).
    // The track is kept through every frame, also while waiting for the fight and the sail: a check
    // just after a wait would otherwise see half a second of it, and lag beyond that failed it.
    std::deque<Vec3> track;
    auto keep = [&] {
        track.push_back(host().voyage->pos);
        if (track.size() > 360) track.pop_front();
    };
    auto watch = [&](double seconds, bool judge = true) {
        for (int f = 0; f < static_cast<int>(seconds * 60.0); ++f) {
            ride(1.0 / 60.0);
            keep();
            if (!judge || f % 30 != 29) continue;
            float off = 1e9f;
            for (const Vec3& p : track) off = std::min(off, glm::length(p - guest().voyage->pos));
            worst_ship = std::max(worst_ship, off);
            worst_host = std::max(worst_host, misplaced(host(), guest(), 1));
            worst_guest = std::max(worst_guest, misplaced(guest(), host(), 2));
        }
    };
    watch(3.0, false);  // the first poses and states have come
    watch(12.0);
    EXPECT_LT(worst_ship, 0.5f) << "the guest's ship follows the host's";
    EXPECT_LT(worst_host, 0.15f) << "the host, seen aboard the guest's ship";
    EXPECT_LT(worst_guest, 0.15f) << "the guest, seen aboard the host's ship";
    host().use();
    EXPECT_TRUE(host().voyage->is_aboard(host().avatar(2)->get_global_position()));
    guest().use();
    EXPECT_TRUE(guest().voyage->is_aboard(guest().avatar(1)->get_global_position()));

    ASSERT_TRUE(pump(
        [&] {
            keep();
            return host().voyage->state == SeaVoyage::FIGHT && guest().voyage->state == SeaVoyage::FIGHT;
        },
        60.0));
    watch(4.0);
    host().use();
    host().voyage->dev_end_fight();
    ASSERT_TRUE(pump([&] {
        keep();
        return host().voyage->state == SeaVoyage::SAIL && guest().voyage->state == SeaVoyage::SAIL;
    }));
    watch(4.0);
    EXPECT_LT(worst_ship, 0.5f);
    EXPECT_LT(worst_host, 0.15f);
    EXPECT_LT(worst_guest, 0.15f);

    // On to the harbour: the host's ship arrives, and both win (the limit is real seconds for a
    // machine under the sanitizers).
    ASSERT_TRUE(pump([&] { return host().gs->won && guest().gs->won; }, 240.0))
        << "host " << host().voyage->state << " " << host().voyage->remaining << " m, guest " << guest().voyage->state
        << ", in the room: " << host().net->in_room << guest().net->in_room;
    EXPECT_EQ(host().gs->lose_reason, "win");
    EXPECT_EQ(guest().gs->lose_reason, "win");
    EXPECT_GE(guest().voyage->state, SeaVoyage::ARRIVE) << "the guest's ship came in too";
    EXPECT_LT(host().voyage->remaining, 3.0);
    EXPECT_LT(glm::length(host().voyage->pos - guest().voyage->pos), 0.5f) << "one ship at the pier";
}

TEST_F(VoyageNetTest, AHostWhoLeavesAtSeaEndsTheGuestsRun) {
    guest().use();
    ASSERT_TRUE(guest().voyage->request());
    ASSERT_TRUE(pump([&] { return host().voyage->state == SeaVoyage::CRUISE && guest().voyage->state == SeaVoyage::CRUISE; }));
    ride(6.0);  // past the launch's first heading, which here points away from the harbour
    host().use();
    host().net->leave_room();
    ASSERT_TRUE(pump([&] { return guest().ng->leaving(); }));
    guest().use();
    EXPECT_EQ(guest().ng->notice_text(), "Хост закрыл комнату\nВозвращаемся в меню…");
    EXPECT_FALSE(guest().net->active);
    // Until the menu the guest's ship steers by itself toward the harbour, not blind on the last pose.
    auto off_course = [&] {
        const Voyage& v = *guest().voyage;
        const Vec3 to = Voyage::harbor() - v.pos;
        return std::fabs(std::remainder(std::atan2(to.x, to.z) - v.yaw, 2.0 * M_PI));
    };
    const double before = off_course();
    ride(2.0);
    EXPECT_LT(off_course(), before - 0.3);
    EXPECT_EQ(guest().tree->get_current_scene_name(), "");
    ASSERT_TRUE(pump([&] { return guest().tree->get_current_scene_name() == "main_menu"; }));
}
