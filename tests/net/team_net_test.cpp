// Team play between four peers in one process through the real relay: each runs its replication
// from the load handshake on. One goes down and another raises it, a gift arrives, a ping is seen by
// every peer, and at the end every peer holds the same four records.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <string>

#include "engine/input/input.h"
#include "game/core/core_fixture.h"
#include "game/core/game_state.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/replication/remote_player.h"
#include "game/replication/team_play.h"
#include "net/game_peer.h"
#include "net/peers_fixture.h"

using namespace game;
using eng::Vec3;

namespace {

struct Peer : game_test::GamePeer {
    using GamePeer::GamePeer;
    void use() {
        GamePeer::use();
        ReplicationLink::make_live(ng);
        TeamPlay::inst = ng ? ng->team.get() : nullptr;
    }
    // The run as the game scene starts it: the world, the player, then the replication with its team play.
    void start_run(const Vec3& at) {
        use();
        net->active = true;
        world = tree->get_root()->add<eng::Node3D>();
        gs->world = world;
        player = world->add<game_test::FakePlayer>();
        player->set_global_position(at);
        gs->set_player(player);
        ng = tree->get_root()->add<NetGame>();
        ng->setup(nullptr);
        use();
    }
    TeamPlay* team() const { return ng->team.get(); }
    RemotePlayer* avatar(int peer) const { return ng->puppets.at(peer).get(); }
};

class TeamNetTest : public nettest::PeersFixture<Peer> {
protected:
    void SetUp() override {
        ASSERT_TRUE(relay && relay->running());
        eng::UserDir::set_override(dir.str());
        ASSERT_TRUE(meet(4, "Вчетвером"));
        // Peer 3 stands beside peer 2; the others are far from both.
        const Vec3 spots[4] = {{-20.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, {11.5f, 0.0f, 0.0f}, {40.0f, 0.0f, 0.0f}};
        for (int i = 0; i < 4; ++i) peers[static_cast<size_t>(i)]->start_run(spots[i]);
        eng::Input::get().set_mouse_mode(eng::MouseMode::CAPTURED);
    }
    void TearDown() override {
        eng::Input::get().action_release("interact");
        eng::Input::get().set_mouse_mode(eng::MouseMode::VISIBLE);
        leave_all();
        NetGame::inst = nullptr;
        TeamPlay::inst = nullptr;
        ReplicationLink::make_live(nullptr);
        eng::UserDir::set_override("");
    }
    // Frames of 1/60 s, at most about 250 a second: each peer's player stream then stays far under the
    // relay's rate limit however fast the machine runs.
    bool paced(const std::function<bool()>& done, double limit_s = 30.0) {
        return pump(
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                return done();
            },
            limit_s);
    }
    Peer& at(int peer) { return *peers[static_cast<size_t>(peer - 1)]; }
    bool everyone(const std::function<bool(Peer&)>& f) {
        for (auto& p : peers) {
            p->use();
            if (!f(*p)) return false;
        }
        return true;
    }

    TempDir dir{"team_net"};
};

}  // namespace

TEST_F(TeamNetTest, ADownedPlayerIsRaisedGiftsArrivePingsShowAndRecordsMeet) {
    ASSERT_TRUE(paced([&] { return everyone([](Peer& p) { return !p.ng->waiting; }); }));
    // Every figure stands where its owner does.
    ASSERT_TRUE(paced([&] {
        return everyone([&](Peer& p) {
            for (auto& [peer, h] : p.ng->puppets)
                if (!h.get() || glm::length(h.get()->get_global_position() - at(peer).player->get_global_position()) > 0.1f)
                    return false;
            return true;
        });
    }));

    // Peer 2 goes down; every peer sees its figure down, and the host counts it.
    at(2).use();
    at(2).gs->damage_player(1000.0, Vec3(0.0f));
    ASSERT_TRUE(at(2).gs->dead);
    ASSERT_TRUE(paced([&] { return at(1).ng->down_peers.count(2) && at(3).avatar(2)->down && at(4).avatar(2)->down; }));

    // Peer 3 holds E beside it; peer 2 hears the progress and gets up after three seconds.
    eng::Input::get().action_press("interact");
    bool heard = false;
    ASSERT_TRUE(paced([&] {
        at(2).use();
        heard |= at(2).team()->revive_status_text().find("поднимает тебя") != std::string::npos;
        return !at(2).gs->dead;
    }));
    eng::Input::get().action_release("interact");
    EXPECT_TRUE(heard);
    EXPECT_DOUBLE_EQ(at(2).gs->hp, TeamPlay::REVIVE_HP);
    ASSERT_TRUE(paced([&] {
        at(3).use();
        return at(3).gs->stat("revives") == 1.0 && at(1).ng->down_peers.empty() && !at(4).avatar(2)->down;
    }));

    // Peer 4 hands peer 1 five stones.
    at(4).use();
    at(4).gs->add_resource("stone", 8);
    ASSERT_TRUE(at(4).team()->give(1, "stone", 5));
    EXPECT_EQ(at(4).gs->stone, 3);
    ASSERT_TRUE(paced([&] { return at(1).gs->stone == 5; }));
    ASSERT_TRUE(paced([&] { return at(4).team()->unconfirmed_gifts(1) == 0; })) << "the receiver confirms";

    // Peer 1 pings a spot; the three others show it as peer 1's.
    at(1).use();
    at(1).team()->send_ping("here", Vec3(3.0f, 1.0f, -7.0f));
    ASSERT_TRUE(paced([&] {
        return everyone([](Peer& p) {
            auto it = p.team()->pings().find(1);
            return it != p.team()->pings().end() && it->second.kind == "here" &&
                   glm::length(it->second.marker->get_global_position() - Vec3(3.0f, 1.0f, -7.0f)) < 1e-3f;
        });
    }));

    // Peer 4 calls for help: the line in every feed, and everywhere a "help" ping over peer 4.
    at(4).use();
    at(4).team()->say(0);
    ASSERT_TRUE(paced([&] {
        return everyone([](Peer& p) {
            const auto lines = p.team()->feed_lines();
            auto it = p.team()->pings().find(4);
            return !lines.empty() && lines.back().find("Помогите!") != std::string::npos && it != p.team()->pings().end() &&
                   it->second.kind == "help";
        });
    }));

    // The host's run ends; every peer gathers the same four records.
    at(1).use();
    at(1).gs->lose("camp");
    ASSERT_TRUE(paced([&] { return everyone([](Peer& p) { return p.team()->team_stats.size() == 4; }); }));
    for (auto& p : peers) {
        p->use();
        for (int peer = 1; peer <= 4; ++peer) {
            const eng::Dictionary* rec = p->team()->team_stats.find(peer);
            ASSERT_NE(rec, nullptr);
            EXPECT_EQ(rec->get("revives", 0).as_int(), peer == 3 ? 1 : 0);
            EXPECT_EQ(rec->get("downs", 0).as_int(), peer == 2 ? 1 : 0);
            EXPECT_EQ(rec->get("gifts", 0).as_int(), peer == 4 ? 5 : 0);
        }
    }
}
