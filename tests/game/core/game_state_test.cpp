/*
 * Exercises the run state held in gs: damage and death, links to scene nodes, resources, prices,
 * role yields, upgrades, healing, statistics and the hit-stop. The tests drive gs directly, then
 * read back its fields and the signals it emits, which an Events record collects. Fake nodes stand
 * in for the player, a mate, the island and the turrets; a node passed to queue_free() is gone
 * once the tree has stepped a frame. Table tests share one gs across their rows, so a row first
 * restores the state it depends on.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core_fixture.h"
#include "engine/audio/audio_player.h"
#include "game/sound/sfx.h"
#include "game/build/camp.h"
#include "game/core/game_state.h"
#include "game/net/net.h"
#include "game/core/run_queries.h"

using namespace game;
using game_test::CoreFixture;
using game_test::FakeAvatar;
using game_test::FakeIsland;
using game_test::FakePlayer;
using game_test::FakeTurret;

namespace {

// Collects what gs signals so that a test can compare counts, amounts and order. The handlers
// capture a pointer to this record, so it must not move, and it has to be alive whenever a
// connected signal fires.
struct Events {
    std::vector<double> hurt;
    int died = 0, down = 0, won = 0;
    std::vector<std::string> upgraded;
    std::vector<std::pair<std::string, int>> resources;
    void watch(GameState* gs) {
        gs->hurt.connect([this](double a) { hurt.push_back(a); });
        gs->died.connect([this] { ++died; });
        gs->player_down.connect([this] { ++down; });
        gs->game_won.connect([this] { ++won; });
        gs->upgraded.connect([this](std::string w) { upgraded.push_back(w); });
        gs->resources_changed.connect([this](std::string k, int n) { resources.emplace_back(k, n); });
    }
};

}  // namespace

using GameStateTest = CoreFixture;

// A row lands one hit on a fresh run of 100 hp and checks hp, the signals and the player's
// reaction together. The hurt signal carries the amount after reductions but not cut to the hp
// left: 150 against 100 hp reports 150 and leaves 0.
TEST_F(GameStateTest, DamageToThePlayer) {
    struct Case {
        const char* name;
        std::function<void(CoreFixture&, GameState&, FakeIsland&)> setup;
        double amount;
        double hp_after;
        std::vector<double> hurt;
        int died, down;
    };
    // Reductions multiply. Armour 0.6, the coat's 0.75 in the dark and its 0.8 on the highland
    // turn 10 into 10 * 0.6 * 0.75 * 0.8 = 3.6, leaving 96.4. A highland weight of exactly 0.45
    // does not count yet, so that row keeps the night factor alone: 7.5. The two lethal rows
    // differ by the network: alone the run ends with died, in a room the player goes down instead.
    const Case cases[] = {
        {"plain hit", [](auto&, auto&, auto&) {}, 10, 90, {10}, 0, 0},
        {"armour", [](auto&, GameState& g, auto&) { g.armor_mult = 0.6; }, 10, 94, {6}, 0, 0},
        {"coat by day", [](auto&, GameState& g, auto&) { g.coat = true; }, 10, 90, {10}, 0, 0},
        {"coat at night", [](auto&, GameState& g, auto&) { g.coat = true; g.phase = GameState::NIGHT; }, 10, 92.5, {7.5}, 0, 0},
        {"coat in the evening on the highland, armour",
         [](auto&, GameState& g, FakeIsland& i) { g.coat = true; g.phase = GameState::EVENING; g.armor_mult = 0.6; i.set_highland(0.5f); },
         10, 96.4, {3.6}, 0, 0},
        {"coat at night, highland weight at the limit",
         [](auto&, GameState& g, FakeIsland& i) { g.coat = true; g.phase = GameState::NIGHT; i.set_highland(0.45f); }, 10, 92.5, {7.5}, 0, 0},
        {"dash window", [](auto&, GameState& g, auto&) { g.invuln_until = GameState::now() + 0.2; }, 10, 100, {}, 0, 0},
        {"zero", [](auto&, auto&, auto&) {}, 0, 100, {}, 0, 0},
        {"negative", [](auto&, auto&, auto&) {}, -5, 100, {}, 0, 0},
        {"run over", [](auto&, GameState& g, auto&) { g.game_over = true; }, 10, 100, {}, 0, 0},
        {"down", [](auto&, GameState& g, auto&) { g.dead = true; }, 10, 100, {}, 0, 0},
        {"lethal alone", [](auto&, auto&, auto&) {}, 150, 0, {150}, 1, 0},
        {"lethal networked", [](CoreFixture& f, auto&, auto&) { f.networked(2); }, 150, 0, {150}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gs->reset();
        // Puts the row back into single player, since a lethal hit has a different outcome in a
        // room.
        net->active = net->in_room = net->is_host = false;
        auto* player = add_node<FakePlayer>("players");
        auto* island = add_node<FakeIsland>();
        gs->set_player(player);
        gs->set_island(island);
        Events ev;
        ev.watch(gs);
        c.setup(*this, *gs, *island);
        // Read after the setup, because the "down" row sets dead itself; the later check then
        // accepts either that or a fresh fall.
        bool was_dead = gs->dead;
        gs->damage_player(c.amount, eng::Vec3(0), true);
        EXPECT_NEAR(gs->hp, c.hp_after, 1e-9);
        ASSERT_EQ(ev.hurt.size(), c.hurt.size());
        for (size_t i = 0; i < c.hurt.size(); ++i) EXPECT_NEAR(ev.hurt[i], c.hurt[i], 1e-9);
        EXPECT_EQ(player->hurts, static_cast<int>(c.hurt.size()));
        EXPECT_EQ(ev.died, c.died);
        EXPECT_EQ(ev.down, c.down);
        EXPECT_EQ(gs->dead, was_dead || c.down == 1);
        if (c.died) {
            EXPECT_EQ(gs->lose_reason, "player");
        }
        if (c.down) {
            EXPECT_DOUBLE_EQ(gs->stat("downs"), 1.0);
        }
        // ev ends with this pass of the loop while gs lives on. Handlers left connected would
        // write into a destroyed record during the next row.
        gs->hurt.disconnect_all();
        gs->died.disconnect_all();
        gs->player_down.disconnect_all();
        gs->game_won.disconnect_all();
        gs->upgraded.disconnect_all();
        gs->resources_changed.disconnect_all();
        player->queue_free();
        island->queue_free();
        // The queued nodes are released by the frame step; without it the next row would start
        // with this row's player still in the "players" group.
        tree->step_frame(0.0);
    }
}

// The push flag decides who reacts. With true the player's on_hurt runs and gs plays nothing
// itself; with false the link is not called and gs plays the flat "hurt" sound. Damage lands
// either way.
TEST_F(GameStateTest, HitsGrantNoInvulnerabilityAndPushChoosesTheReaction) {
    auto* player = add_node<FakePlayer>("players");
    gs->set_player(player);
    auto* sfx = tree->add_singleton<Sfx>();
    int pool = sfx->pool_index();
    gs->damage_player(10, eng::Vec3(0), true);
    EXPECT_EQ(sfx->pool_index(), pool);  // the player's own reaction plays the sound
    gs->damage_player(10, eng::Vec3(0), false);  // at once after the first: still lands
    EXPECT_DOUBLE_EQ(gs->hp, 80.0);
    EXPECT_EQ(player->hurts, 1);
    // One step of the pool index means one sound was started, and the old index is the slot it was
    // started in, which is why the index was saved beforehand.
    ASSERT_EQ(sfx->pool_index(), pool + 1);
    eng::AudioPlayer* flat = sfx->pool_player(pool);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->get_stream(), sfx->get_stream("hurt"));
    EXPECT_FLOAT_EQ(flat->get_volume_db(), -4.0f);
    // After the single player's death nothing more lands.
    gs->damage_player(500, eng::Vec3(0));
    // The run is over by now, so this hit must change neither the reason nor the hp.
    gs->damage_player(5, eng::Vec3(0));
    EXPECT_EQ(gs->lose_reason, "player");
    EXPECT_DOUBLE_EQ(gs->hp, 0.0);
}

// The player is reached through its link only while its body lives; a stand-in body answers nothing.
TEST_F(GameStateTest, ThePlayerLinkLivesWithItsBody) {
    // Passing nullptr as the link registers a body that offers no player interface. Damage must
    // still reduce hp, here from 100 to 90, with no reaction to call.
    auto* stand_in = add_node<eng::Node3D>();
    gs->set_player(stand_in, nullptr);
    EXPECT_EQ(gs->player_node(), stand_in);
    EXPECT_EQ(gs->player_link(), nullptr);
    gs->damage_player(10, eng::Vec3(0), true);
    EXPECT_DOUBLE_EQ(gs->hp, 90.0);

    auto* player = add_node<FakePlayer>();
    gs->set_player(player);
    EXPECT_EQ(gs->player_link(), player);
    player->queue_free();
    tree->step_frame(0.0);
    EXPECT_EQ(gs->player_node(), nullptr);
    EXPECT_EQ(gs->player_link(), nullptr) << "no link outlives its body";
    // With no body at all the hp still belongs to the run, so the hit is counted: 90 becomes 80.
    gs->damage_player(10, eng::Vec3(0), true);
    EXPECT_DOUBLE_EQ(gs->hp, 80.0);
}

// The camp's link lives with its node; a stand-in node answers nothing, and Camp::of finds no camp in it.
TEST_F(GameStateTest, TheCampLinkLivesWithItsNode) {
    auto* stand_in = add_node<eng::Node3D>();
    gs->set_camp(stand_in, nullptr);
    EXPECT_EQ(gs->camp_node(), stand_in);
    EXPECT_EQ(gs->camp_link(), nullptr);
    // Camp::of needs a real Camp behind the node, so a plain node registered as the camp gives
    // null, not a wrongly cast pointer.
    EXPECT_EQ(Camp::of(gs), nullptr);
    auto* camp = add_node<Camp>();
    gs->set_camp(camp);
    EXPECT_EQ(gs->camp_link(), camp);
    EXPECT_EQ(Camp::of(gs), camp);
    camp->queue_free();
    tree->step_frame(0.0);
    EXPECT_EQ(gs->camp_node(), nullptr);
    EXPECT_EQ(gs->camp_link(), nullptr);
    EXPECT_EQ(Camp::of(gs), nullptr);
}

// The voyage's link lives with its node: once it is freed the island's rules see no ship at sea.
TEST_F(GameStateTest, TheVoyageLinkLivesWithItsNode) {
    // The link and the node are two bases of one object, so freeing the node also destroys the
    // interface. A link kept past that point would dangle.
    auto* sea = add_node<game_test::SeaVoyage>();
    sea->sailing = true;
    gs->set_voyage(sea);
    EXPECT_EQ(gs->voyage_info(), sea);
    EXPECT_TRUE(voyage_under_way(gs->voyage_info()));
    sea->queue_free();
    tree->step_frame(0.0);
    EXPECT_EQ(gs->voyage_info(), nullptr);
    // voyage_under_way is handed null here and has to answer false, so callers may pass the link
    // on without checking it.
    EXPECT_FALSE(voyage_under_way(gs->voyage_info()));
}

// The trader's link lives with his node: the overlay finds no trader once he is freed.
TEST_F(GameStateTest, TheTraderLinkLivesWithItsNode) {
    struct Trader : eng::Node, TraderInfo {
        TraderView trader_view() const override {
            TraderView v;
            v.present = true;
            return v;
        }
    };
    auto* trader = add_node<Trader>();
    gs->set_merchant(trader);
    ASSERT_EQ(gs->trader_info(), trader);
    EXPECT_TRUE(gs->trader_info()->trader_view().present);
    trader->queue_free();
    tree->step_frame(0.0);
    EXPECT_EQ(gs->trader_info(), nullptr);
}

// The shipyard's link lives with its node and belongs to the run: a stand-in answers nothing, a freed
// yard leaves no link, and a reset forgets a live one.
TEST_F(GameStateTest, TheShipyardLinkLivesWithItsNodeAndItsRun) {
    // Half built and standing, so a run that holds this yard differs from a new one.
    struct Yard : eng::Node3D, ShipyardInfo {
        int stage_count() const override { return STAGES; }
        double progress() const override { return 0.5; }
        bool standing() const override { return true; }
    };
    auto* stand_in = add_node<eng::Node3D>();
    gs->set_shipyard(stand_in, nullptr);
    EXPECT_EQ(gs->shipyard_node(), stand_in);
    EXPECT_EQ(gs->shipyard_info(), nullptr);
    auto* yard = add_node<Yard>();
    gs->set_shipyard(yard);
    EXPECT_EQ(gs->shipyard_info(), yard);
    yard->queue_free();
    tree->step_frame(0.0);
    EXPECT_EQ(gs->shipyard_node(), nullptr);
    EXPECT_EQ(gs->shipyard_info(), nullptr);

    auto* next = add_node<Yard>();
    gs->set_shipyard(next);
    // A second, untouched GameState serves as the yardstick: comparing run() with it covers the
    // whole run record at once, without naming its fields.
    GameState fresh;
    EXPECT_FALSE(gs->run() == fresh.run()) << "a run with a yard is not a fresh run";
    // The yard is still alive at this point, so it is the reset that drops the link, not the
    // freeing of a node. The player's link, by contrast, survives a reset.
    gs->reset();
    EXPECT_EQ(gs->shipyard_node(), nullptr);
    EXPECT_EQ(gs->shipyard_info(), nullptr);
    EXPECT_TRUE(gs->run() == fresh.run());
}

// Damage to a node is routed by who it is: a mate's avatar gets the amount forwarded through
// remote_hurt, while the local player's node lowers gs->hp.
TEST_F(GameStateTest, DamageNodeAndPlayerQueries) {
    auto* player = add_node<FakePlayer>("players");
    auto* mate = add_node<FakeAvatar>("players");
    auto* other = add_node<FakeAvatar>();
    gs->set_player(player);
    player->set_position({0, 50, 0});  // high above: only flat distance counts
    mate->set_position({3, 0, 0});
    gs->damage_node(mate, 7, eng::Vec3(0));
    gs->damage_node(other, 7, eng::Vec3(0));
    EXPECT_DOUBLE_EQ(mate->forwarded, 7.0);
    gs->damage_node(player, 5, eng::Vec3(0));
    EXPECT_DOUBLE_EQ(gs->hp, 95.0);

    // Height is ignored: from x = 1 the player is 1 m away on the flat and the mate 2 m, although
    // the player hangs 50 m up.
    EXPECT_EQ(gs->nearest_player({1, 0, 0}), player);
    // The radius is inclusive: the player is exactly 2 m away on the flat.
    EXPECT_TRUE(gs->any_player_near({0, 0, 2}, 2.0));
    EXPECT_FALSE(gs->any_player_near({10, 0, 10}, 2.0));
    mate->down = true;
    EXPECT_EQ(gs->alive_players().size(), 1u);
    // The downed mate stands on the very spot asked about but is skipped by default. Passing false
    // takes downed members into account again.
    EXPECT_EQ(gs->nearest_player({3, 0, 0}), player);
    EXPECT_EQ(gs->nearest_player({3, 0, 0}, false), mate);
    gs->lose("camp");
    // A finished run has no living players, even though the local player was never hit to zero.
    EXPECT_TRUE(gs->alive_players().empty());
    EXPECT_EQ(gs->nearest_player({0, 0, 0}), nullptr);
    EXPECT_FALSE(gs->is_player_alive(nullptr));
}

// The first ending sticks. lose("win") is treated as a victory, after which a loss and a second
// win change nothing, so game_won fires once and died not at all.
TEST_F(GameStateTest, RunLifecycle) {
    Events ev;
    ev.watch(gs);
    gs->lose("win");  // a victory
    EXPECT_TRUE(gs->won);
    EXPECT_EQ(gs->win_day, 1);
    gs->lose("flood");
    gs->win();
    EXPECT_EQ(gs->lose_reason, "win");
    EXPECT_EQ(ev.won, 1);
    EXPECT_EQ(ev.died, 0);
    networked(2);
    gs->dead = true;
    // Going on clears the ending but keeps won, and it also lifts a downed player back to full hp.
    // The dead flag is set beforehand to show this.
    gs->continue_endless();
    EXPECT_FALSE(gs->game_over);
    EXPECT_TRUE(gs->lose_reason.empty());
    EXPECT_TRUE(gs->won);
    EXPECT_FALSE(gs->dead);
    EXPECT_DOUBLE_EQ(gs->hp, GameState::MAX_HP);
    EXPECT_FALSE(gs->revive_in_place);
    gs->revive(50);  // not down: nothing
    EXPECT_DOUBLE_EQ(gs->hp, GameState::MAX_HP);
    gs->dead = true;
    // A revive never leaves the player at zero: 0 hp asked for becomes 1. The second argument is
    // kept in revive_in_place.
    gs->revive(0, true);
    EXPECT_DOUBLE_EQ(gs->hp, 1.0);
    EXPECT_TRUE(gs->revive_in_place);
}

// Guards against a run value that reset() misses. A value newly added to the run should be changed
// here too, otherwise a forgotten reset of it would go unnoticed.
TEST_F(GameStateTest, ResetRunEqualsAFreshRun) {
    // Play a little of everything, then reset: every run value is back, the scene links stay.
    auto* player = add_node<FakePlayer>();
    gs->set_player(player);
    gs->add_resource("wood", 7);
    gs->add_resource("honey", 2);
    gs->day = 5;
    gs->phase = GameState::NIGHT;
    gs->damage_player(30.0, {}, true);
    gs->register_kill("Краб");
    gs->stat_add("trees");
    gs->notes_read.push_back(3);
    gs->trade_order.set("wood", 2);
    gs->turret_spec = "sniper";
    gs->revive_in_place = true;
    // The hit-stop slows the tree's clock, which lies outside the run record, so the time scale
    // gets its own check at the end.
    gs->hit_stop(0.5);
    gs->lose("drown");
    gs->reset();
    GameState fresh;
    EXPECT_TRUE(gs->run() == fresh.run());
    EXPECT_EQ(gs->player_node(), player);
    EXPECT_DOUBLE_EQ(tree->get_time_scale(), 1.0);
}

// Each resource word counts in its own field: one added to a word moves that field and no other.
TEST_F(GameStateTest, EveryResourceWordHasItsOwnCounter) {
    // The amount is the index plus one, so the first word adds 1 and the second 2. A zero amount
    // would prove nothing, and differing amounts expose a mix-up between words.
    for (size_t i = 0; i < game::RESOURCES.size(); ++i) {
        const ResourceKind& r = game::RESOURCES[i];
        gs->reset();
        gs->add_resource(r.key, 1 + static_cast<int>(i));
        EXPECT_EQ(gs->*(r.count), 1 + static_cast<int>(i)) << r.key;
        for (const ResourceKind& other : game::RESOURCES) {
            if (&other == &r) continue;
            EXPECT_EQ(gs->get_resource(other.key), 0) << r.key << " moved " << other.key;
        }
        EXPECT_EQ(GameState::display_name(r.key), r.name);
    }
    // An unknown word has no entry, and its display name falls back to the word itself.
    EXPECT_EQ(GameState::resource("nothing"), nullptr);
    EXPECT_EQ(GameState::display_name("nothing"), "nothing");
}

// A price is checked in full before anything is taken: with 15 coins but 11 of 12 wood the coins
// stay too, and no signal goes out.
TEST_F(GameStateTest, SpendIsAllOrNothing) {
    Events ev;
    ev.watch(gs);
    Cost cost{{"coins", 15}, {"wood", 12}};
    gs->add_resource("coins", 15);
    gs->add_resource("wood", 11);
    // Adding resources signals as well, so the record is emptied to leave just what spend() emits.
    ev.resources.clear();
    EXPECT_FALSE(gs->spend(cost));
    EXPECT_EQ(gs->coins, 15);
    EXPECT_EQ(gs->wood, 11);
    EXPECT_TRUE(ev.resources.empty());
    gs->add_resource("wood", 1);
    ev.resources.clear();
    EXPECT_TRUE(gs->spend(cost));
    // One signal per resource, with the change as a negative number, in the order of the cost.
    EXPECT_EQ(ev.resources, (std::vector<std::pair<std::string, int>>{{"coins", -15}, {"wood", -12}}));
    EXPECT_EQ(gs->coins_earned, 15);

    // Unknown keys hold nothing but still signal.
    ev.resources.clear();
    gs->add_resource("ship", 0);
    EXPECT_EQ(ev.resources.size(), 1u);
    EXPECT_EQ(gs->get_resource("ship"), 0);
    EXPECT_FALSE(gs->can_afford(Cost{{"mana", 1}}));
    EXPECT_TRUE(gs->can_afford(Cost{}));

    // Coins earned: spending never lowers it, refunds never raise it.
    gs->add_resource("coins", -10);
    // The count may go below zero: from 0 coins, -10 gives -10, +7 gives -3, and the refund of 30
    // gives 27. coins_earned adds the 7 to its 15 and ignores the other two.
    gs->add_resource("coins", 7);
    EXPECT_EQ(gs->coins_earned, 22);
    gs->refund(Cost{{"coins", 30}, {"wood", 2}});
    EXPECT_EQ(gs->coins, 27);
    EXPECT_EQ(gs->coins_earned, 22);
}

// However many refunds come back, a counter stops at the most a player holds and never wraps.
TEST_F(GameStateTest, CountersStopAtTheLargestAmount) {
    // 22000 refunds of 100000 make 2.2 billion, more than a 32-bit int holds (2147483647), so a
    // plain sum would wrap to a negative count.
    for (int i = 0; i < 22000; ++i) gs->refund(Cost{{"wood", 100000}});
    EXPECT_EQ(gs->wood, GameState::MAX_RESOURCE);
    gs->add_resource("coins", 2147483647);
    gs->add_resource("coins", 2147483647);
    EXPECT_EQ(gs->coins, GameState::MAX_RESOURCE);
    EXPECT_EQ(gs->coins_earned, GameState::MAX_RESOURCE) << "only what was added counts";
    EXPECT_TRUE(gs->spend(Cost{{"wood", 10}}));
    EXPECT_EQ(gs->wood, GameState::MAX_RESOURCE - 10);
}

// The expected prices fit a factor of 1 + 0.6 for each further member, times 0.8 for a builder,
// rounded to the nearest whole. For three members and a builder that is 2.2 * 0.8 = 1.76, so a
// wall of 15 coins, 12 wood and 12 stone costs 26, 21 and 21.
TEST_F(GameStateTest, DiscountedByRoleAndPlayerCount) {
    struct Case {
        const char* name;
        int members;  // 0: single player
        const char* role;
        Cost in, out;
    };
    const Case cases[] = {
        {"alone", 0, "", GameState::TORCH_COST, GameState::TORCH_COST},
        {"host alone in a room", 1, "", GameState::CAMP_MOVE_COST, GameState::CAMP_MOVE_COST},
        {"two members", 2, "", GameState::TORCH_COST, Cost{{"wood", 5}}},
        {"two members, peat", 2, "", GameState::TORCH_COST_PEAT, Cost{{"peat", 2}, {"wood", 2}}},
        {"builder alone in a room", 1, "builder", GameState::REPAIR_COST, Cost{{"coins", 5}}},
        {"builder, three members", 3, "builder", GameState::CAMP_WALL_COST[0], Cost{{"coins", 26}, {"wood", 21}, {"stone", 21}}},
        {"builder alone, minimum 1", 0, "builder", Cost{{"wood", 1}}, Cost{{"wood", 1}}},
        {"four members", 4, "", GameState::SHIPYARD_COST, Cost{{"wood", 34}, {"stone", 17}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        net->active = net->in_room = net->is_host = false;
        // Members left over from the row before would raise this row's prices, so the list is
        // emptied before a new room is made.
        net->peers.clear();
        if (c.members > 0) networked(c.members);
        gs->role = c.role;
        EXPECT_EQ(gs->discounted(c.in), c.out);
    }
    gs->role = "";
    net->active = false;
    for (int i = 0; i < 2; ++i) add_node<FakeTurret>("turrets");
    add_node<FakeTurret>("turrets")->alive = false;
    EXPECT_EQ(gs->turret_cost().get("coins"), 28);
    networked(2);
    // A second member raises 28 to 28 * 1.6 = 44.8, rounded to 45.
    EXPECT_EQ(gs->turret_cost().get("coins"), 45);
    networked(3);
    gs->role = "builder";  // no role discount on turret levels
    gs->turret_level = 1;
    EXPECT_EQ(gs->turret_upgrade_cost(), (Cost{{"coins", 121}, {"stone", 55}, {"sand", 33}}));
    gs->turret_level = 2;
    // An empty cost means that there is no further level, not that the level is free.
    EXPECT_TRUE(gs->turret_upgrade_cost().empty());
}

// A role's bonus is carried as a fraction until it makes a whole unit. The lumber row fits 0.3 per
// call: the fourth call reaches 1.2, pays 2 and keeps 0.2; the seventh reaches 1.1; the tenth
// reaches exactly 1.0 and must pay as well, so rounding errors may not hold it back.
TEST_F(GameStateTest, YieldsWithTheirAccumulator) {
    struct Case {
        const char* role;
        const char* kind;
        std::vector<int> gains;
    };
    const Case cases[] = {
        {"lumber", "wood", {1, 1, 1, 2, 1, 1, 2, 1, 1, 2}},
        {"hunter", "coins", {1, 1, 1, 2}},
        {"miner", "stone", {1, 1, 1, 2, 1, 1, 2}},
        {"miner", "wood", {1, 1, 1, 1}},
        {"", "coins", {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.role) + "/" + c.kind);
        gs->reset();
        gs->role = c.role;
        std::vector<int> got;
        for (size_t i = 0; i < c.gains.size(); ++i) got.push_back(gs->gain(c.kind));
        EXPECT_EQ(got, c.gains);
    }
    gs->reset();
    gs->role = "lumber";
    // Three calls leave a remainder of 0.9. Had the reset kept it, the next call would pay 2 and
    // the sum below would be 4.
    for (int i = 0; i < 3; ++i) gs->gain("wood");
    gs->reset();  // the remainder goes with the run
    gs->role = "lumber";
    EXPECT_EQ(gs->gain("wood") + gs->gain("wood") + gs->gain("wood"), 3);
}

// Each purchase must take its price once, raise its level and signal once; a refused one must
// leave everything as it was.
TEST_F(GameStateTest, ToolCoatRugAndTurretUpgrades) {
    Events ev;
    ev.watch(gs);
    auto give = [&](const Cost& c) { for (const auto& [k, n] : c) gs->add_resource(k, n); };
    struct Case {
        const char* which;
        int level_before;
        bool affordable;
        bool ok;
        const char* emitted;
    };
    const Case cases[] = {
        {"axe", 0, true, true, "axe"},      {"pick", 2, true, true, "pick"},  {"shovel", 1, true, true, "shovel"},
        {"hoe", 0, true, true, "shovel"},   {"axe", 3, true, false, ""},     {"pick", 0, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        gs->reset();
        ev.upgraded.clear();
        gs->axe_level = gs->pick_level = gs->shovel_level = c.level_before;
        // Read before the upgrade, because the price depends on the current level. Level 3 is the
        // last, and its next cost is empty.
        Cost cost = gs->next_cost(c.which);
        EXPECT_EQ(cost.empty(), c.level_before == 3);
        if (c.affordable) give(cost);
        int wood = gs->wood;
        EXPECT_EQ(gs->upgrade(c.which), c.ok);
        // "hoe" is counted on the shovel's level and signalled as "shovel", the path taken by a
        // word that is neither "axe" nor "pick" in this table.
        EXPECT_EQ(gs->level_of(c.which), c.level_before + (c.ok ? 1 : 0));
        EXPECT_EQ(gs->wood, c.ok ? wood - cost.get("wood") : wood);
        EXPECT_EQ(ev.upgraded, c.ok ? std::vector<std::string>{c.emitted} : std::vector<std::string>{});
    }
    gs->reset();
    EXPECT_EQ(gs->tool_name(0), "Деревянный топор");
    gs->shovel_level = 3;
    EXPECT_EQ(gs->tool_name(1), "Кристальная лопата");
    EXPECT_EQ(gs->next_cost("pick"), (Cost{{"wood", 10}, {"stone", 6}}));

    // Coat and rug.
    ev.upgraded.clear();
    EXPECT_FALSE(gs->make_coat());
    gs->add_resource("hide", 2);
    EXPECT_TRUE(gs->make_coat());
    // One hide is left, so this is refused because the coat is already owned and not for want of
    // hide.
    EXPECT_FALSE(gs->make_coat());
    EXPECT_FALSE(gs->make_rug());  // no camp: the hide stays
    EXPECT_EQ(gs->hide, 1);
    auto* camp = add_node<Camp>();
    gs->set_camp(camp);
    // Starts at an impossible value, so a signal that never comes cannot pass for a correct one.
    double hp_events = -1;
    gs->camp_hp_changed.connect([&](double hp, double) { hp_events = hp; });
    EXPECT_TRUE(gs->make_rug());
    EXPECT_TRUE(gs->camp_rug);
    EXPECT_DOUBLE_EQ(camp->max_hp, 500.0);
    EXPECT_DOUBLE_EQ(hp_events, 500.0);
    gs->add_resource("hide", 1);
    EXPECT_FALSE(gs->make_rug());
    EXPECT_EQ(gs->hide, 1);
    EXPECT_EQ(ev.upgraded, (std::vector<std::string>{"coat", "rug"}));

    // Turret levels.
    ev.upgraded.clear();
    give(Cost{{"coins", 200}, {"stone", 100}, {"sand", 100}});
    EXPECT_TRUE(gs->upgrade_turrets(""));
    EXPECT_EQ(gs->turret_level, 1);
    EXPECT_EQ(gs->coins, 175);
    // Level 1 cost 25 coins. The next step takes a known specialisation; an empty or unknown one
    // is refused before payment, so the coins stay at 175.
    EXPECT_FALSE(gs->upgrade_turrets(""));  // the last level needs a specialisation
    EXPECT_FALSE(gs->upgrade_turrets("laser"));
    EXPECT_EQ(gs->coins, 175);
    EXPECT_TRUE(gs->upgrade_turrets("shotgun"));
    EXPECT_EQ(gs->turret_level, 2);
    EXPECT_EQ(gs->turret_spec, "shotgun");
    EXPECT_FALSE(gs->upgrade_turrets("sniper"));
    EXPECT_EQ(ev.upgraded, (std::vector<std::string>{"turret", "turret"}));

    EXPECT_EQ(gs->cost_text(GameState::CAMP_WALL_COST[0]), "монеты 15, дерево 12, камень 12");
    EXPECT_EQ(gs->cost_text(Cost{{"ship", 2}, {"ore", 1}}), "ship 2, железная руда 1");
}

// The choice is the smallest item that covers the missing hp, to avoid waste; if none does, the
// largest one held.
TEST_F(GameStateTest, HealItems) {
    struct Case {
        const char* name;
        double hp;
        Cost held;
        const char* pick;
    };
    const Case cases[] = {
        {"60 missing", 40, Cost{{"honey", 1}, {"meat", 1}, {"berries", 1}}, "honey"},
        {"18 missing", 82, Cost{{"honey", 1}, {"meat", 1}, {"berries", 1}}, "meat"},
        {"9.6 missing", 90.4, Cost{{"berries", 1}, {"eggs", 1}}, "berries"},
        {"nothing covers: the largest", 10, Cost{{"eggs", 1}, {"meat", 2}}, "meat"},
        {"nothing held", 10, Cost{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gs->reset();
        gs->hp = c.hp;
        for (const auto& [k, n] : c.held) gs->add_resource(k, n);
        EXPECT_EQ(gs->pick_heal_item(), c.pick);
    }
    gs->reset();
    gs->add_resource("bandage", 2);
    gs->add_resource("honey", 1);
    EXPECT_EQ(gs->heal_items_count(), 3);
    EXPECT_EQ(gs->heal_items_text(), "Бинты 2 · Мёд 1");
    // With 0.4 hp missing no item is used up, while 0.6 missing is enough to spend one.
    gs->hp = 99.6;
    EXPECT_EQ(gs->use_heal(), "");
    gs->hp = 99.4;
    EXPECT_EQ(gs->use_heal(), "honey");
    EXPECT_DOUBLE_EQ(gs->hp, 100.0);
    gs->hp = 20;
    EXPECT_EQ(gs->use_heal(), "bandage");
    // The honey is gone, so a bandage is taken; it gives 50, from 20 to 70.
    EXPECT_DOUBLE_EQ(gs->hp, 70.0);
    EXPECT_EQ(gs->bandages, 1);
    gs->dead = true;
    EXPECT_EQ(gs->use_heal(), "");
    EXPECT_FALSE(gs->use_bandage());
    gs->heal(10);
    EXPECT_DOUBLE_EQ(gs->hp, 70.0);
}

TEST_F(GameStateTest, RunStats) {
    auto s = gs->run_stats();
    // The default of -1 tells a missing key apart from a real zero.
    EXPECT_EQ(s.get("nights", -1).as_int(), 0);
    EXPECT_EQ(s.get("endless_nights", -1).as_int(), 0);
    gs->day = 9;
    gs->win();
    gs->continue_endless();
    gs->day = 12;
    gs->stat_add("wood", 4.7);
    gs->register_kill("Краб");
    gs->register_kill("Краб");
    gs->add_resource("coins", 3);
    clock.advance(75.5);
    s = gs->run_stats();
    // Nights are the days begun minus one: 12 - 1 = 11. Endless nights count from the victory on
    // day 9: 12 - 9 = 3.
    EXPECT_EQ(s.get("nights", 0).as_int(), 11);
    EXPECT_EQ(s.get("endless_nights", 0).as_int(), 3);
    EXPECT_EQ(s.get("win_day", 0).as_int(), 9);
    EXPECT_TRUE(s.get("won", false).as_bool());
    // Statistics gather as fractions but are reported as whole numbers, cut and not rounded: 4.7
    // becomes 4.
    EXPECT_EQ(s.get("wood", 0).type(), eng::Variant::Type::INT);
    EXPECT_EQ(s.get("wood", 0).as_int(), 4);
    EXPECT_EQ(s.get("kills", 0).as_int(), 2);
    EXPECT_EQ(s.get("kills_by", 0).as_dict().get("Краб", 0).as_int(), 2);
    EXPECT_EQ(s.get("coins", 0).as_int(), 3);
    EXPECT_NEAR(s.get("time", 0).as_float(), 75.5, 1e-6);
}

TEST_F(GameStateTest, HitStopAndWhetstone) {
    gs->hit_stop(0.05);
    EXPECT_NEAR(tree->get_time_scale(), 0.03, 1e-12);
    // A longer stop replaces the shorter one still running.
    gs->hit_stop(0.09);
    // 0.09 s of real time at 3 %: frames pass the scaled delta.
    for (int i = 0; i < 5; ++i) gs->_process(0.02 * tree->get_time_scale());
    EXPECT_NEAR(tree->get_time_scale(), 1.0, 1e-12);
    settings->set_v("hit_stop", false);
    gs->hit_stop(0.05);
    EXPECT_NEAR(tree->get_time_scale(), 1.0, 1e-12);
    settings->set_v("hit_stop", true);
    gs->hit_stop(0.05);
    gs->reset();
    EXPECT_NEAR(tree->get_time_scale(), 1.0, 1e-12);

    // The whetstone's bonus needs both its own day and the night: at dawn it is gone although the
    // day number is still 3.
    gs->whet_day = gs->day = 3;
    gs->phase = GameState::NIGHT;
    EXPECT_DOUBLE_EQ(gs->whet_mult(), 1.25);
    gs->phase = GameState::DAWN;
    EXPECT_DOUBLE_EQ(gs->whet_mult(), 1.0);
}
