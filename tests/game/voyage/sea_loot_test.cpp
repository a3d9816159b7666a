/*
 * Checks the floating loot of the sea fight: which kind is spawned and when, who can reach it,
 * what it grants, and which host events a client accepts. The tests change the stub voyage's
 * fields and read back powder and hit points that SeaLoot wrote there. Items come from the timed
 * spawn, from add_item, or from a host event sent through loot_event, which applies the same row
 * check as the network before SeaLoot sees the values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/net/message_table.h"
#include "game/net/msg_voyage.h"
#include "protocol/relay_protocol.h"
#include "game/voyage/sea_loot.h"
#include "game/voyage/sea_voyage_stub.h"
#include "game/world/world_fixture.h"

using game::Message;
using game::MessageTable;
using game::SeaLoot;
namespace proto = game::proto;
using eng::Vec3;

namespace {

// The host's loot event as a client's Net hands it on: checked against its row, or dropped (false).
bool loot_event(SeaLoot* l, const eng::Array& event) {
    const MessageTable::Row* row = MessageTable::find(proto::msg::VOYAGE);
    // The check must come first: Message reads the arguments by the row's types.
    if (!MessageTable::fits(*row, event)) return false;
    const Message m(row->args, event, proto::HOST_PEER, row->subs);
    if (m.text("event") == "loot")
        l->net_loot(m.event());
    else
        l->net_lootx(m.event());
    return true;
}

class SeaLootTest : public game_test::WorldFixture {
public:
    // Starts in the state where loot spawns, an upright fight, with the ship at rest so that items
    // move by their own drift alone.
    SeaLoot* make() {
        voyage.ship = add_node<eng::Node3D>();
        voyage.state = game::SeaVoyage::FIGHT;
        voyage.spd = 0.0;
        auto* l = add_node<SeaLoot>();
        l->setup(&voyage);
        return l;
    }
    game_test::StubVoyage voyage;
};

// The rows fit one rule: powder if fewer than three are held and either the draw is below 0.58 or
// the hull is above 0.95, otherwise planks. So 0.9 with a hull of 0.96 gives powder, but 0.1 with
// three held gives planks.
TEST(SeaLootKinds, SpawnKindTable) {
    struct Row {
        float draw;
        int powder;
        double hull;
        const char* kind;
    };
    for (const Row& r : {Row{0.1f, 1, 0.5, "powder"}, Row{0.57f, 1, 0.5, "powder"}, Row{0.58f, 1, 0.5, "planks"},
                         Row{0.1f, 3, 0.5, "planks"}, Row{0.1f, 4, 1.0, "planks"}, Row{0.9f, 2, 0.96, "powder"},
                         Row{0.9f, 2, 0.95, "planks"}, Row{0.9f, 2, -1.0, "planks"}})
        EXPECT_EQ(SeaLoot::spawn_kind(r.draw, r.powder, r.hull), r.kind) << r.draw << " " << r.powder << " " << r.hull;
}

TEST_F(SeaLootTest, CadenceOnlyInTheUprightFight) {
    SeaLoot* l = make();
    voyage.state = game::SeaVoyage::CRUISE;
    run(20.0, 0.1);
    EXPECT_TRUE(l->items().empty());
    voyage.state = game::SeaVoyage::FIGHT;
    voyage.capsize = true;
    // Neither of these 20 s spells may run the countdown down, or the first item would come before
    // the 6 s measured next.
    run(20.0, 0.1);
    EXPECT_TRUE(l->items().empty());
    voyage.capsize = false;
    run(5.9, 0.1);
    EXPECT_TRUE(l->items().empty());
    run(0.2, 0.1);
    ASSERT_EQ(l->items().size(), 1u) << "the first 6 s into the upright fight";
    EXPECT_NEAR(l->items().begin()->second.z, SeaLoot::SPAWN_Z, 0.2f);
    // Read at most 0.2 s after the spawn, which allows for a new wait of 8 to 13 s.
    EXPECT_GE(l->spawn_cd(), 7.8);
    EXPECT_LE(l->spawn_cd(), 13.0);
    // At a standstill items still drift by at 0.6 m/s: 28 m takes about 47 s, so three gather.
    run(40.0, 0.1);
    EXPECT_EQ(l->items().size(), 3u);
    EXPECT_LE(l->spawn_cd(), 0.0) << "the countdown stays expired with three afloat";
    run(30.0, 0.1);
    EXPECT_LE(l->items().size(), 3u);
    for (const auto& [id, it] : l->items()) EXPECT_GE(it.z, SeaLoot::GONE_Z);
}

TEST_F(SeaLootTest, NearItemFromTheDeckOnly) {
    SeaLoot* l = make();
    l->add_item(4, "powder", 1.0f, 0.0f);   // 1.45 + 1.7 m to +x of the middle
    l->add_item(7, "planks", -1.0f, 0.0f);  // the same to -x
    // A step of zero length lets the items take their places without drifting.
    tree->step_frame(0.0);
    const Vec3 deck(0.0f, 1.6f, 0.0f);
    EXPECT_EQ(l->near_item(deck), 4) << "3.15 m both ways: the earlier one";
    EXPECT_EQ(l->near_item(deck + Vec3(0.0f, 0.0f, -3.9f)), -1) << "out of reach at the stern";
    // One metre to +x makes it 2.15 m to item 4 and 4.15 m to item 7.
    EXPECT_EQ(l->near_item(deck + Vec3(1.0f, 0.0f, 0.0f)), 4);
    EXPECT_EQ(l->near_item(deck + Vec3(-1.0f, 0.0f, 0.0f)), 7);
    // This point is close to item 4 but outside the stub's deck box, so is_aboard refuses it.
    EXPECT_EQ(l->near_item(Vec3(3.0f, 0.0f, 0.0f)), -1) << "not from the water";
    EXPECT_EQ(l->kind_of(7), "planks");
    EXPECT_EQ(l->kind_of(8), "");
}

TEST_F(SeaLootTest, GrantsAndPickups) {
    SeaLoot* l = make();
    struct Row {
        int powder_before;
        int powder_after;
    };
    int id = 1;
    // Powder grows by one up to three; a store already above that, such as five, is not cut down.
    for (const Row& r : {Row{0, 1}, Row{1, 2}, Row{2, 3}, Row{3, 3}, Row{5, 5}}) {
        voyage.pow = r.powder_before;
        l->add_item(id, "powder", 1.0f, 10.0f);
        l->host_pick(id, 1);
        EXPECT_EQ(voyage.pow, r.powder_after) << r.powder_before;
        EXPECT_EQ(l->kind_of(id), "") << "taken at once";
        ++id;
    }
    voyage.hp = 50.0;
    l->add_item(id, "planks", 1.0f, 10.0f);
    l->host_pick(id, 1);
    EXPECT_DOUBLE_EQ(voyage.hp, 60.0);
    voyage.hp = 95.0;
    l->add_item(++id, "planks", 1.0f, 10.0f);
    l->host_pick(id, 1);
    EXPECT_DOUBLE_EQ(voyage.hp, 100.0) << "never above the maximum";
    // A second pick of the same item and a pick of an unknown id must both grant nothing.
    l->host_pick(id, 1);
    l->host_pick(999, 1);
    EXPECT_DOUBLE_EQ(voyage.hp, 100.0);
    EXPECT_EQ(l->next_id(), id + 1);
    run(1.0, 0.1);  // the flights to the deck end
    EXPECT_EQ(l->get_child_count(), 0);
}

TEST_F(SeaLootTest, HostEventsAreCheckedOnAClient) {
    // The second argument makes this peer a client, where loot comes from the host's events.
    networked(2, true);
    SeaLoot* l = make();
    EXPECT_FALSE(loot_event(l, {"loot"}));
    EXPECT_FALSE(loot_event(l, {"loot", "1", "powder", 1.0, 16.0})) << "id of the wrong kind";
    EXPECT_FALSE(loot_event(l, {"loot", int64_t(1), "rum", 1.0, 16.0}));
    EXPECT_FALSE(loot_event(l, {"loot", int64_t(1), "powder", std::nan(""), 16.0}));
    EXPECT_FALSE(loot_event(l, {"loot", int64_t(1), "powder", 1.0, 1e9}));
    EXPECT_TRUE(l->items().empty());
    EXPECT_TRUE(loot_event(l, {"loot", int64_t(12), "planks", -1.0, 16.0}));
    EXPECT_EQ(l->kind_of(12), "planks");
    EXPECT_EQ(l->next_id(), 13) << "never below the highest id seen";
    // Longer than the 6 s after which a host would spawn its first item.
    run(10.0, 0.1);
    EXPECT_TRUE(l->items().size() == 1u) << "clients never spawn";
    EXPECT_FALSE(loot_event(l, {"lootx", int64_t(12), int64_t(2), int64_t(2), std::numeric_limits<double>::infinity()}));
    EXPECT_FALSE(loot_event(l, {"lootx", int64_t(12), int64_t(2), 2.5, 80.0}));
    EXPECT_EQ(l->kind_of(12), "planks");
    // The host's totals replace the client's own: powder goes from 1 to 2 and hit points from 100
    // to 80.
    EXPECT_TRUE(loot_event(l, {"lootx", int64_t(12), int64_t(2), int64_t(2), 80.0}));
    EXPECT_EQ(voyage.pow, 2);
    EXPECT_DOUBLE_EQ(voyage.hp, 80.0);
    EXPECT_EQ(l->kind_of(12), "");
}

}  // namespace
