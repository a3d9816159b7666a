// The sea monster's whole fight between two peers in one process through the real relay: the host's
// director calls it up in rounds with their tentacles, the client's copies follow in the ship's frame,
// the client cuts a capsize attempt down and hacks itself free of a seizure, climbs the bridge of the
// final ascent and kills the monster at its eye, and both peers sail on to the harbour and win.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>

#include "engine/scene/scene_tree.h"
#include "game/creatures/enemy_spawner.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/replication/remote_player.h"
#include "game/voyage/kraken.h"
#include "game/voyage/kraken_cast.h"
#include "game/voyage/kraken_tentacle.h"
#include "game/voyage/sea_run_fixture.h"
#include "game/voyage/ship_afloat.h"
#include "game/voyage/shipyard.h"
#include "game/voyage/voyage.h"
#include "game/world/flood.h"
#include "game/core/game_state.h"
#include "net/peers_fixture.h"
#include "net/sea_peer.h"

using namespace game;
using eng::Vec3;

namespace {

struct Peer : game_test::SeaPeer {
    using SeaPeer::SeaPeer;
    // A run whose ship is launched 170 m short of the harbour, so the fight begins at once; the other
    // member's figure rides along.
    void start_run(int other) {
        begin_sea_run(true);
        ng->register_player_handlers();
        ng->make_avatar(other);
        player->add_to_group("players");
        // The finished yard's own ship goes afloat at the launch.
        world->add<Shipyard>()->set_global_position(Vec3(0.0f, 0.0f, -600.0f + 170.0f));
        voyage = tree->get_root()->add<Voyage>();
        use();
        voyage->apply_start(Vec3(0.0f, 0.0f, -600.0f + 170.0f), eng::PI);
        // The host stands far off, out of the fight's reach: the client alone fights on deck.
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
        // Game time at most five times real time: the relay limits each connection's messages a second.
        pace = 5.0;
        ASSERT_TRUE(meet(2, "Кракен"));
        host().start_run(2);
        guest().start_run(1);
    }
    void TearDown() override {
        leave_all();
        NetGame::inst = nullptr;
        Voyage::inst.reset();
        EnemySpawner::inst.reset();
        Voyage::make_cast = nullptr;
        eng::UserDir::set_override("");
    }
    Peer& host() { return *peers[0]; }
    Peer& guest() { return *peers[1]; }

    TempDir dir{"kraken_net"};
};

}  // namespace

TEST_F(KrakenNetTest, TheClientFightsTheWholeFightAndBothWin) {
    // The rounds take a minute or two of the game; the limits are real seconds for a loaded machine.
    const double DT = 1.0 / 60.0;
    ASSERT_TRUE(pump([&] { return host().monster() && guest().monster(); }, 60.0, DT)) << "the client's copy from the spawn";
    eng::Handle<Kraken> mine(host().monster()), copy(guest().monster());
    EXPECT_TRUE(copy->net_puppet);
    for (Peer* p : {&host(), &guest()})
        ASSERT_TRUE(p->voyage->ship && dynamic_cast<ShipAfloat*>(p->voyage->ship->node())) << "the yard's own ship afloat";
    guest().use();
    const Vec3 spot(0.4f, 0.0f, 0.5f);  // where the client stands on its deck, in the ship's frame

    // What the fight showed.
    double t = 0.0, last = -1.0, seized_at = -1.0, freed_after = -1.0;
    bool attempt[2] = {false, false}, capsized = false, saw_ascent = false, saw_bridge = false, struck_on_bridge = false;
    bool carrier_checked = false, carrier_down = false;
    eng::Handle<KrakenTentacle> carrier;
    // Every frame the client stands on its deck (on the bridge in the ascent) and nobody falls; twice a
    // second it cuts at its tentacle copies (sparing a seizer until it has caught the client) and
    // strikes its monster copy: from the rail while it is up, at the eye from the bridge's platform.
    auto fight = [&] {
        t += DT;
        for (Peer* p : {&host(), &guest()}) {
            p->gs->hp = 100.0;
            const int i = p == &host() ? 0 : 1;
            attempt[i] = attempt[i] || p->voyage->capsize_on;
            capsized = capsized || p->voyage->capsized;
        }
        guest().use();
        Voyage* v = guest().voyage;
        Kraken* c = copy.get();
        const bool climbing = c && c->is_alive() && c->has_bridge();
        Vec3 at = v->flat_xf().xform(spot + Vec3(0.0f, 0.5f, 0.0f));
        if (climbing) at = c->to_global(Vec3(0.0f, 0.5f, static_cast<float>(Kraken::PLAT_Z)));
        guest().player->set_global_position(at);
        const bool held = v->is_seized(2);
        if (held && seized_at < 0.0) seized_at = t;
        if (!held && seized_at >= 0.0 && freed_after < 0.0) freed_after = t - seized_at;
        if (freed_after > 0.0 && !carrier_checked && t > seized_at + freed_after + 0.5) {
            carrier_checked = true;
            carrier_down = !carrier || !carrier->is_alive();
        }
        if (t - last < 0.5) return;
        last = t;
        for (KrakenTentacle* k : KrakenTentacle::living(guest().tree.get())) {
            if (!k->is_targetable() || (k->seizer && seized_at < 0.0 && !k->is_seizing())) continue;
            if (k->is_seizing()) carrier = k;
            k->hit(30.0, k->aim_point() + Vec3(0.0f, 0.0f, 1.0f), k->aim_point());
        }
        if (!c || !c->is_alive() || !c->is_targetable()) return;
        saw_ascent = saw_ascent || c->is_ascent();
        saw_bridge = saw_bridge || climbing;
        if (c->is_ascent()) {
            if (!c->on_bridge(at)) return;
            struck_on_bridge = true;
            c->hit(12.0, at, c->eye_point());  // from the feet, as a player's blow
        } else {
            c->hit(12.0, c->to_global(Vec3(0.0f, 1.2f, 3.0f)), c->eye_point());
        }
    };
    // Where the host's monster stood from its own ship over the last 240 frames: the copy trails it
    // by the relay's delay, which at this pace is up to a few game seconds.
    std::deque<Vec3> trail;
    auto note = [&] {
        trail.push_back(host().voyage->ship->node()->to_local(mine->get_global_position()));
        if (trail.size() > 240) trail.pop_front();
    };
    ASSERT_TRUE(pump(
        [&] {
            fight();
            note();
            return mine->mode == Kraken::UP;
        },
        120.0, DT))
        << "the first round's tentacles cut, it comes up";
    ASSERT_TRUE(pump(
        [&] {
            note();
            return copy->shown_mode() == Kraken::UP && copy->eye_open;
        },
        60.0, DT));
    // The copy stands where the host's stood, measured from each peer's own ship.
    int frames = 0;
    pump(
        [&] {
            note();
            return ++frames >= 4;
        },
        60.0, DT);
    const Vec3 b = guest().voyage->ship->node()->to_local(copy->get_global_position());
    float off = 1e9f;
    for (const Vec3& a : trail) off = std::min(off, glm::length(a - b));
    EXPECT_LT(off, 0.3f) << "beside the client's own ship";

    const bool won = pump(
        [&] {
            if (host().voyage->state == SeaVoyage::SAIL && guest().voyage->state == SeaVoyage::SAIL) return true;
            fight();
            return false;
        },
        300.0, DT);
    ASSERT_TRUE(won) << "after " << t << " s: host " << host().voyage->state << ", client " << guest().voyage->state << ", round "
                     << host().voyage->round_n << ", hit points " << (mine ? mine->hp : -1.0);
    EXPECT_GE(host().voyage->round_n, 3) << "two surfacings and the ascent";
    EXPECT_TRUE(attempt[0] && attempt[1]) << "a capsize attempt on both peers";
    EXPECT_FALSE(capsized) << "cut down before it turned the ship over";
    EXPECT_GE(seized_at, 0.0) << "a seizer caught the client";
    EXPECT_GT(freed_after, 0.0);
    EXPECT_LT(freed_after, KrakenTentacle::CARRY_TIME) << "hacked free before the throw";
    EXPECT_TRUE(carrier_checked && carrier_down) << "the client's blows killed the carrier";
    EXPECT_TRUE(saw_ascent);
    EXPECT_TRUE(saw_bridge) << "the client's copy laid its own bridge";
    EXPECT_TRUE(struck_on_bridge) << "the client struck from the bridge";
    EXPECT_EQ(host().gs->kills_by.get("Кракен", 0).as_int(), 0) << "the client's kill, not the host's";
    EXPECT_EQ(guest().gs->kills_by.get("Кракен", 0).as_int(), 1);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->is_alive()) << "the copy dies by the host's word";

    // On to the harbour: both win.
    ASSERT_TRUE(pump(
        [&] {
            for (Peer* p : {&host(), &guest()}) p->gs->hp = 100.0;
            return host().gs->won && guest().gs->won;
        },
        240.0, DT))
        << "host " << host().voyage->state << " " << host().voyage->remaining << " m, client " << guest().voyage->state;
    EXPECT_EQ(guest().gs->lose_reason, "win");
}
