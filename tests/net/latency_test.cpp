// A duo played far from the relay: the client talks to it through the delaying proxy, 150 ± 40 ms
// each way, and both peers run in real time. What the host decides reaches the client in step and
// copies move without jumps; what the client asks comes back, a refusal with its refund.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include "engine/scene/scene_tree.h"
#include "game/core/core_fixture.h"
#include "game/core/cost.h"
#include "game/core/game_state.h"
#include "game/creatures/enemy.h"
#include "game/creatures/enemy_spawner.h"
#include "game/gather/tree3d.h"
#include "game/net/net.h"
#include "game/net/msg_build.h"
#include "game/net/msg_gather.h"
#include "game/replication/net_game.h"
#include "game/replication/remote_player.h"
#include "game/world/day_cycle.h"
#include "game/world/flood.h"
#include "net/game_peer.h"
#include "net/peers_fixture.h"
#include "tools/delay_proxy/delay_proxy.h"

using namespace game;
using eng::Vec3;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double DELAY_MS = 150.0, JITTER_MS = 40.0;

struct Peer : game_test::SpawnerPeer {
    DayCycle* cycle = nullptr;
    Tree3D* trees[2] = {nullptr, nullptr};

    explicit Peer(const std::string& server) : SpawnerPeer(server) { use(); }
    // The run as both peers build it from one seed: flat ground, two trees, the day clock, the
    // spawner and the whole replication; the other member's figure stands at its spot.
    void start_run(int other) {
        use();
        net->active = true;
        auto* island = tree->get_root()->add<game_test::FlatIsland>();
        gs->set_island(island);
        world = tree->get_root()->add<eng::Node3D>();
        gs->world = world;
        eng::Rng rng(7);
        for (int i = 0; i < 2; ++i) {
            trees[i] = world->add<Tree3D>();
            trees[i]->setup(Tree3D::OAK, rng);
            trees[i]->set_position({-20.0f - 6.0f * static_cast<float>(i), 2.0f, 10.0f});
        }
        player = world->add<game_test::FakePlayer>();
        player->add_to_group("players");
        player->set_position(net->my_id == 1 ? Vec3(0, 2, -12) : Vec3(-10, 2, 0));
        gs->set_player(player);
        cycle = tree->get_root()->add<DayCycle>();
        cycle->setup(std::make_shared<eng::Environment>(), nullptr);
        spawner = tree->get_root()->add<EnemySpawner>();
        ng = tree->get_root()->add<NetGame>();
        ng->register_handlers();
        ng->register_player_handlers();
        ng->register_structure_handlers();
        ng->register_enemy_handlers();
        ng->objects.number(tree.get());
        ng->objects.register_handlers(*net);
        ng->make_avatar(other)->set_global_position(other == 1 ? Vec3(0, 2, -12) : Vec3(-10, 2, 0));
        ng->set_waiting(false);
        use();
    }
};

class LatencyTest : public nettest::PeersFixture<Peer> {
protected:
    void SetUp() override {
        ASSERT_TRUE(relay && relay->running());
        tidefall_tools::DelayProxy::Options o;
        o.to_port = relay->port();
        o.delay_ms = DELAY_MS;
        o.jitter_ms = JITTER_MS;
        proxy = std::make_unique<tidefall_tools::DelayProxy>(o);
        ASSERT_TRUE(proxy->start());
        eng::UserDir::set_override(dir.str());
        Flood::cur = 0.0;
        ASSERT_TRUE(meet(2, "Далеко", [this](int i) { return i == 0 ? relay->url() : proxy->url(); }));
        host().start_run(2);
        guest().start_run(1);
    }
    void TearDown() override {
        leave_all();
        proxy.reset();
        NetGame::inst = nullptr;
        ReplicationLink::make_live(nullptr);
        EnemySpawner::inst.reset();
        eng::UserDir::set_override("");
    }
    Peer& host() { return *peers[0]; }
    Peer& guest() { return *peers[1]; }

    // Frames on both peers whose game time is the real time that passed, as a player's machine runs
    // them; `each` sees every frame. False if `done` never held within `limit_s`.
    bool live(const std::function<bool()>& done, double limit_s, const std::function<void(double)>& each = {}) {
        const auto end = Clock::now() + std::chrono::duration<double>(limit_s);
        auto last = Clock::now();
        while (Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
            const auto now = Clock::now();
            const double dt = std::clamp(std::chrono::duration<double>(now - last).count(), 1.0 / 240.0, 0.1);
            last = now;
            clock.advance(dt);
            for (auto& p : peers) {
                p->use();
                p->tree->step_frame(dt);
            }
            if (each) each(dt);
            if (done()) return true;
        }
        return false;
    }
    static double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

    std::unique_ptr<tidefall_tools::DelayProxy> proxy;
    TempDir dir{"latency_net"};
};

}  // namespace

TEST_F(LatencyTest, ADuoFarFromTheRelayStaysInStep) {
    // A crab goes for the host's player; the client's copy trails it by the delay, never jumping.
    host().use();
    Enemy* crab = host().spawner->spawn_kind("crab", {0, 0, 0});
    ASSERT_TRUE(crab);
    const int id = crab->net_id;
    ASSERT_TRUE(live([&] { return guest().ng->creatures.of(id) != nullptr; }, 5.0));
    Enemy* copy = guest().ng->creatures.of(id);
    const Vec3 guest_start = guest().player->get_global_position();
    // A jump is how much farther a copy moved in a frame than what it copies did (a slow frame moves both).
    float copy_error = 0.0f, copy_jump = 0.0f, avatar_error = 0.0f, avatar_jump = 0.0f;
    double clock_error = 0.0, walked = 0.0;
    Vec3 copy_was = copy->get_global_position(), avatar_was = host().ng->puppets.at(2)->get_global_position();
    Vec3 crab_was = crab->get_global_position(), walker_was = guest_start;
    live([] { return false; }, 4.0,
         [&](double dt) {
             // Meanwhile the client's player walks east at 4 m/s; the host's figure of it follows.
             walked += 4.0 * dt;
             guest().player->set_global_position(guest_start + Vec3(static_cast<float>(walked), 0, 0));
             const Vec3 c = copy->get_global_position(), a = host().ng->puppets.at(2)->get_global_position();
             if (crab->state == Enemy::CHASE)
                 copy_error = std::max(copy_error, eng::flat_distance(c, crab->get_global_position()));
             if (walked > 1.0)
                 avatar_error = std::max(avatar_error, eng::flat_distance(a, guest().player->get_global_position()));
             const Vec3 o = crab->get_global_position(), w = guest().player->get_global_position();
             copy_jump = std::max(copy_jump, eng::flat_distance(c, copy_was) - eng::flat_distance(o, crab_was));
             avatar_jump = std::max(avatar_jump, eng::flat_distance(a, avatar_was) - eng::flat_distance(w, walker_was));
             copy_was = c, avatar_was = a, crab_was = o, walker_was = w;
             clock_error = std::max(clock_error, std::fabs(host().cycle->t - guest().cycle->t));
         });
    std::printf("[latency] crab copy error %.2f m, largest jump %.2f m; avatar error %.2f m, jump %.2f m; clock %.3f s\n",
                copy_error, copy_jump, avatar_error, avatar_jump, clock_error);
    EXPECT_EQ(crab->state, Enemy::CHASE);
    // A crab runs about 3 m/s and a walker 4 m/s: the delay, the snapshot period and the smoothing
    // put a copy about a metre behind; more would mean a lost or late stream.
    EXPECT_LT(copy_error, 2.5f);
    EXPECT_LT(avatar_error, 3.5f);
    EXPECT_GT(avatar_error, 0.2f) << "the figure trails the walker: the stream is delayed";
    // Far below the 8 m beyond which a copy is put in place at once: it glides.
    EXPECT_LT(copy_jump, 1.5f);
    EXPECT_LT(avatar_jump, 1.5f);
    EXPECT_EQ(guest().cycle->phase, host().cycle->phase);
    EXPECT_LT(clock_error, 0.5) << "the day clock stays in step";

    // The host fells a tree: the client's falls one delay later.
    host().use();
    Tree3D* felled = host().trees[0];
    felled->apply_hit(1e6, felled->get_global_position() + Vec3(1, 1, 0), felled->get_global_position(), 1);
    ASSERT_NE(felled->state, Tree3D::ALIVE);
    auto t0 = Clock::now();
    ASSERT_TRUE(live([&] { return guest().trees[0]->state != Tree3D::ALIVE; }, 3.0));
    const double fall_ms = ms_since(t0);

    // The client's blows go to the host and the fall comes back: a round trip.
    guest().use();
    Tree3D* chopped = guest().trees[1];
    t0 = Clock::now();
    chopped->hit(proto::msg::MAX_STRIKE_DAMAGE, chopped->get_global_position() + Vec3(1, 1, 0), chopped->get_global_position());
    ASSERT_TRUE(live([&] { return chopped->state != Tree3D::ALIVE; }, 3.0));
    const double chop_ms = ms_since(t0);
    EXPECT_NE(host().trees[1]->state, Tree3D::ALIVE);
    std::printf("[latency] a felled tree falls on the client after %.0f ms; the client's chop falls after %.0f ms\n", fall_ms,
                chop_ms);
    EXPECT_GT(fall_ms, DELAY_MS - JITTER_MS - 10.0) << "the proxy holds what it forwards";
    EXPECT_LT(fall_ms, 1000.0);
    EXPECT_GT(chop_ms, 2.0 * (DELAY_MS - JITTER_MS) - 10.0);
    EXPECT_LT(chop_ms, 2000.0);

    // A place the host refuses (high above the ground) comes back with what it carried.
    guest().use();
    const int coins = guest().gs->coins;
    guest().net->to_host(
        proto::msg::BUILD,
        {{"kind", "turret"}, {"pos", Vec3(-10, 60, 6)}, {"yaw", 0.0}, {"paid", Cost{{"coins", 45}}.to_variant()}});
    ASSERT_TRUE(live([&] { return guest().gs->coins == coins + 45; }, 3.0)) << "the refund arrived";
    EXPECT_GT(proxy->longest_hold_ms(), DELAY_MS - JITTER_MS);
}
