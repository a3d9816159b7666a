// The sea monster between two peers in one process through the real relay: the host's director
// calls it up in rounds, the client's copy follows in the ship's frame with the host's mode and eye,
// the client's blows are the host's damage, and the kill at the bridge's eye wins on both peers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/scene/scene_tree.h"
#include "game/creatures/enemy_spawner.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/voyage/kraken.h"
#include "game/voyage/kraken_cast.h"
#include "game/voyage/kraken_tentacle.h"
#include "game/voyage/sea_run_fixture.h"
#include "game/voyage/voyage.h"
#include "game/world/flood.h"
#include "net/peers_fixture.h"
#include "net/sea_peer.h"

using namespace game;
using eng::Vec3;

namespace {

struct Peer : game_test::SeaPeer {
    using SeaPeer::SeaPeer;
    // A run whose ship is launched 170 m short of the harbour: the fight begins at once.
    void start_run() {
        begin_sea_run(true);
        player->add_to_group("players");
        // Made during the launch's fade, on whichever peer is stepping then.
        Voyage::make_ship = [](Voyage&, const Vec3& p, float yaw) {
            auto* n = GameState::get()->world->add<eng::Node3D>("Ship");
            n->set_global_transform(eng::Transform3D(eng::Basis::from_euler(Vec3(0.0f, yaw, 0.0f)), p));
            return new game_test::StubShip(n);
        };
        voyage = tree->get_root()->add<Voyage>();
        use();
        voyage->apply_start(Vec3(0.0f, 0.0f, -600.0f + 170.0f), eng::PI);
        // Out of the monster's bite, far along the deck.
        player->set_global_position(Vec3(0.0f, 1.0f, 60.0f));
    }
    Kraken* monster() {
        use();
        auto* c = dynamic_cast<KrakenCast*>(voyage->cast);
        return c ? c->monster() : nullptr;
    }
};

class KrakenNetTest : public nettest::PeersFixture<Peer> {
protected:
    void SetUp() override {
        ASSERT_TRUE(relay && relay->running());
        eng::UserDir::set_override(dir.str());
        Flood::cur = 0.0;
        KrakenCast::install();
        ASSERT_TRUE(meet(2, "Кракен"));
        host().start_run();
        guest().start_run();
    }
    void TearDown() override {
        leave_all();
        NetGame::inst = nullptr;
        Voyage::inst.reset();
        EnemySpawner::inst.reset();
        Voyage::make_cast = nullptr;
        Voyage::make_ship = nullptr;
        eng::UserDir::set_override("");
    }
    Peer& host() { return *peers[0]; }
    Peer& guest() { return *peers[1]; }

    TempDir dir{"kraken_net"};
};

}  // namespace

TEST_F(KrakenNetTest, TheClientHelpsKillTheHostsMonsterAndBothWin) {
    // The rounds take a minute or two of the game; the limits are real seconds for a loaded machine.
    // (Frames stay at 1/60 s: faster game time would outrun the relay's rate limit.)
    const double DT = 1.0 / 60.0;
    ASSERT_TRUE(pump([&] { return host().monster() && guest().monster(); }, 60.0, DT)) << "the client's copy from the spawn";
    eng::Handle<Kraken> mine(host().monster()), copy(guest().monster());
    EXPECT_TRUE(copy->net_puppet);
    // Twice a second the client cuts at its tentacle copies and strikes its monster copy: from the
    // rail while it is up, at the eye in the ascent.
    double t = 0.0, last = -1.0;
    bool saw_ascent = false, saw_bridge = false;
    auto fight = [&] {
        t += DT;
        if (t - last < 0.5) return;
        last = t;
        guest().use();
        for (KrakenTentacle* c : KrakenTentacle::living(guest().tree.get()))
            if (c->is_targetable()) c->hit(30.0, c->aim_point() + Vec3(0.0f, 0.0f, 1.0f), c->aim_point());
        Kraken* c = copy.get();
        if (!c || !c->is_alive() || !c->is_targetable()) return;
        saw_ascent = saw_ascent || c->is_ascent();
        saw_bridge = saw_bridge || c->has_bridge();
        const Vec3 from = c->is_ascent() ? c->to_global(Vec3(0.0f, 0.5f, 3.3f)) : c->to_global(Vec3(0.0f, 1.2f, 3.0f));
        c->hit(12.0, from, c->eye_point());
    };
    ASSERT_TRUE(pump(
        [&] {
            fight();
            return mine->mode == Kraken::UP;
        },
        120.0, DT))
        << "the first round's tentacles cut, it comes up";
    ASSERT_TRUE(pump([&] { return copy->shown_mode() == Kraken::UP && copy->eye_open; }, 60.0, DT));
    // The copy stands where the host's does, measured from each peer's own ship.
    int frames = 0;
    pump([&] { return ++frames >= 4; }, 60.0, DT);
    const Vec3 a = host().voyage->ship->node()->to_local(mine->get_global_position());
    const Vec3 b = guest().voyage->ship->node()->to_local(copy->get_global_position());
    EXPECT_LT(glm::length(a - b), 0.3f) << "beside the client's own ship";

    const bool won = pump(
        [&] {
            if (host().voyage->state == SeaVoyage::SAIL && guest().voyage->state == SeaVoyage::SAIL) return true;
            fight();
            return false;
        },
        300.0, DT);
    ASSERT_TRUE(won) << "after " << t << " s: host " << host().voyage->state << ", client " << guest().voyage->state << ", round "
                     << host().voyage->round_n << ", hit points " << (mine ? mine->hp : -1.0);
    EXPECT_TRUE(saw_ascent);
    EXPECT_TRUE(saw_bridge) << "the client's copy laid its own bridge";
    EXPECT_GE(host().voyage->round_n, 3);
    EXPECT_EQ(host().gs->kills_by.get("Кракен", 0).as_int(), 0) << "the client's kill, not the host's";
    EXPECT_EQ(guest().gs->kills_by.get("Кракен", 0).as_int(), 1);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->is_alive()) << "the copy dies by the host's word";
}
