/*
 * Hands messages to the network layer as if they had come from other peers, then checks the game
 * state, the recorded outgoing messages and the toasts. A test calls networked(n) to play the
 * host, or networked(n, true) to play a client, before it sends or receives anything. The client
 * tests show a purchase paid at once and completed when the host's result arrives or undone by
 * "refund"; the host tests show the other end, where a request is carried out and announced,
 * refunded, or dropped as malformed. The recorder is seldom cleared by itself, so tests empty it
 * between steps whenever they count messages.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "../core/core_fixture.h"
#include "engine/io/json.h"
#include "engine/ui/button.h"
#include "../net/sent.h"
#include "game/net/msg_team.h"
#include "game/replication/net_game.h"
#include "game/build/camp.h"
#include "game/core/game_state.h"
#include "game/net/net.h"
#include "game/world/day_cycle.h"
#include "game/trade/shop_menu.h"

using namespace game;

namespace {

using game_test::Sent;

// Puts a NetGame and a Camp into the core fixture. Messages given to net->receive run the real
// handlers, while whatever the game sends in reply is kept in `sent`.
class NetGameTest : public game_test::CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        ng = add_node<NetGame>();
        // The handlers must be registered before a test calls receive: a type without a handler is
        // not delivered, as the "unknown" message in the first test shows.
        ng->register_handlers();
        game_test::record_sends(*net, sent);
        ng->toasted.connect([this](std::string t) { toasts.push_back(t); });
        camp = add_node<Camp>();
        // The game state reaches the camp through this pointer; rug, wall and repair handling is
        // checked on this very node.
        gs->set_camp(camp);
    }
    NetGame* ng = nullptr;
    Camp* camp = nullptr;
    std::vector<Sent> sent;
    std::vector<std::string> toasts;
};

}  // namespace

TEST_F(NetGameTest, NetOutsideARoomIsASinglePlayerAuthority) {
    EXPECT_TRUE(net->is_authority());
    EXPECT_FALSE(net->is_client());
    EXPECT_EQ(net->player_count(), 1);
    int ran = 0, from = 0;
    // Counts the runs and keeps the sender, so one handler shows both how many of the three sends
    // below came back and under which peer number.
    net->on(game::proto::msg::SAY, [&](int s, const eng::Array&) {
        ++ran;
        from = s;
    });
    net->to_host(game::proto::msg::SAY, {{"phrase", 1}});
    net->to_all(game::proto::msg::SAY, {{"phrase", 1}});
    net->send(3, game::proto::msg::SAY, {{"phrase", 1}});
    // Three sends, one local delivery with sender 1, and nothing recorded: outside a room the
    // single player answers its own requests, and no message leaves.
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(from, 1);
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(net->receive(1, "unknown", {}));
}

// Follows the hide through both answers: 2, then 1 when paid, 2 after the refund, and 1 again for
// the second try. While a request is pending make_rug returns false and takes nothing.
TEST_F(NetGameTest, ClientRugIsPaidOnceUntilTheHostAnswers) {
    networked(2, true);
    gs->add_resource("hide", 2);
    EXPECT_TRUE(gs->make_rug());
    EXPECT_FALSE(gs->make_rug());  // waiting for the host
    EXPECT_EQ(gs->hide, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, 1);
    EXPECT_EQ(sent[0].type, "rug");
    // The host says a rug already lies: the hide comes back, and it is not earned.
    net->receive(1, "refund", {Cost{{"hide", 1}}.to_variant(), ""});
    EXPECT_EQ(gs->hide, 2);
    EXPECT_FALSE(gs->rug_pending());
    EXPECT_EQ(toasts, std::vector<std::string>{"Не вышло — ресурсы возвращены"});
    EXPECT_TRUE(gs->make_rug());
    // The host's confirmation sets the rug and ends the wait. The next make_rug fails for another
    // reason than the first refusal: the rug now lies there.
    net->receive(1, "rugx", {1});
    EXPECT_TRUE(gs->camp_rug);
    EXPECT_FALSE(gs->rug_pending());
    EXPECT_FALSE(gs->make_rug());
}

TEST_F(NetGameTest, HostRugRequests) {
    networked(3);
    net->receive(2, "rug", {});
    EXPECT_TRUE(gs->camp_rug);
    EXPECT_DOUBLE_EQ(camp->max_hp, 500.0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, "rugx");
    // Target 0 rather than peer 2: the news is not addressed to the buyer alone, and the argument
    // names who laid the rug.
    EXPECT_EQ(sent[0].target, 0);
    EXPECT_EQ(sent[0].args, (eng::Array{2}));
    net->receive(3, "rug", {});  // a second request: its hide goes back
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].target, 3);
    EXPECT_EQ(sent[1].type, "refund");
    EXPECT_EQ(sent[1].args[0], Cost({{"hide", 1}}).to_variant());
    // Still 500, so a refused request must not add the rug's bonus a second time.
    EXPECT_DOUBLE_EQ(camp->max_hp, 500.0);
}

TEST_F(NetGameTest, HostTurretRequests) {
    networked(2);
    // Two members pay 1.6 times the price of each level.
    eng::Variant paid = Cost{{"coins", 40}, {"stone", 16}}.to_variant();
    // The last level at the same factor: 55 × 1.6 = 88 coins, 25 × 1.6 = 40 stone, 15 × 1.6 = 24
    // sand.
    const eng::Variant last = Cost{{"coins", 88}, {"stone", 40}, {"sand", 24}}.to_variant();
    // One "tup" request and its outcome. A reason, even an empty one, means a refund; no reason
    // with a changed level means a "tlv" announcement; no reason and the same level means the
    // message is dropped in silence.
    struct Case {
        const char* name;
        int level_before;
        eng::Array args;
        int level_after;
        const char* refund_reason;  // null: no refund
        eng::Variant back = {};     // the refund when not what was paid
    };
    // The first argument is the level the sender saw when it paid. It has to equal the host's
    // level: 0 against 0 buys level 1, while 0 against 1 means somebody else was faster and the
    // payment returns.
    const Case cases[] = {
        {"first level", 0, {0, "", paid}, 1, nullptr},
        {"stale level", 1, {0, "", paid}, 1, "Турели уже улучшили"},
        // What the member paid goes back as it came, whatever the host's price is now.
        {"stale level, another payment", 1, {0, "", last}, 1, "Турели уже улучшили", last},
        {"no level left", 2, {2, "sniper", paid}, 2, "Турели уже улучшили"},
        {"last level, sniper", 1, {1, "sniper", paid}, 2, nullptr},
        {"last level, empty spec", 1, {1, "", paid}, 1, ""},
        {"malformed: unknown spec", 1, {1, "laser", last}, 1, nullptr},
        {"malformed: no cost", 0, {0, ""}, 0, nullptr},
        {"malformed: negative cost", 0, {0, "", Cost{{"coins", -5}}.to_variant()}, 0, nullptr},
        {"malformed: level as text", 0, {"0", "", paid}, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gs->turret_level = c.level_before;
        // The sniper row leaves its spec behind, so spec and recorder are reset for each row along
        // with the level.
        gs->turret_spec.clear();
        sent.clear();
        net->receive(2, "tup", c.args);
        EXPECT_EQ(gs->turret_level, c.level_after);
        // Tests the pointer, not the text: the row with the reason "" also expects a refund, just
        // one without an explanation.
        if (c.refund_reason) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].target, 2);
            EXPECT_EQ(sent[0].type, "refund");
            // A NIL `back` stands for the usual payment; the row that paid another sum names it,
            // which proves the refund is copied from the request and not worked out anew.
            EXPECT_EQ(sent[0].args[0], c.back.is(eng::Variant::Type::NIL) ? paid : c.back);
            EXPECT_EQ(sent[0].args[1].as_string(), c.refund_reason);
        } else if (c.level_after != c.level_before) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].type, "tlv");
            EXPECT_EQ(sent[0].args, (eng::Array{c.level_after, gs->turret_spec}));
        } else {
            EXPECT_TRUE(sent.empty());
        }
    }
}

TEST_F(NetGameTest, ClientTurretUpgradeWaitsForTheHost) {
    networked(2, true);
    gs->add_resource("coins", 100);
    gs->add_resource("stone", 50);
    int upgrades = 0;
    // The signal carries the name of what was upgraded, so other upgrades are left out of the
    // count.
    gs->upgraded.connect([&](const std::string& w) {
        if (w == "turret") ++upgrades;
    });
    EXPECT_TRUE(gs->upgrade_turrets(""));
    EXPECT_EQ(gs->turret_level, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, "tup");
    EXPECT_EQ(gs->coins, 60);  // 25 × 1.6
    net->receive(1, "tlv", {1, ""});
    net->receive(1, "tlv", {1, ""});  // the same again: no second signal
    net->receive(2, "tlv", {2, "sniper"});  // not from the host
    net->receive(1, "tlv", {7, "sniper"});  // out of range
    EXPECT_EQ(gs->turret_level, 1);
    EXPECT_EQ(upgrades, 1);
    // The refund lifts coins from 60 to 100 but must leave the earned total alone, or a refused
    // purchase would count as income.
    int earned = gs->coins_earned;
    net->receive(1, "refund", {Cost{{"coins", 40}}.to_variant(), "Турели уже улучшили"});
    EXPECT_EQ(gs->coins, 100);
    EXPECT_EQ(gs->coins_earned, earned);
    EXPECT_EQ(toasts.back(), "Турели уже улучшили — ресурсы возвращены");
}

TEST_F(NetGameTest, HurtFromTheHost) {
    networked(2, true);
    // The rows share one health value, so order matters: 100 − 12.5 = 87.5, then 87.5 − 5 = 82.5,
    // and each later row must leave 82.5 untouched.
    const std::pair<eng::Array, double> cases[] = {
        {{12.5, eng::Vec3(1, 0, 0)}, 87.5},
        {{5, eng::Vec3(0)}, 82.5},               // a whole amount
        {{-5.0, eng::Vec3(0)}, 82.5},            // not a hit
        {{1e9, eng::Vec3(0)}, 82.5},             // out of range
        {{5.0, "here"}, 82.5},                   // no position
        {{5.0}, 82.5},                           // too short
    };
    for (const auto& [args, hp] : cases) {
        net->receive(1, "hurt", args);
        EXPECT_DOUBLE_EQ(gs->hp, hp) << eng::Variant(args).to_string();
    }
    net->receive(3, "hurt", {50.0, eng::Vec3(0)});  // only the host hurts
    EXPECT_DOUBLE_EQ(gs->hp, 82.5);
}

TEST_F(NetGameTest, ClientWallsPaySendAndWaitForTheHost) {
    networked(3, true);
    gs->coins = gs->wood = gs->stone = 100;
    auto* shop = add_node<ShopMenu>();
    const Cost cost = gs->camp_wall_cost();
    shop->card("walls").btn->pressed.emit();
    EXPECT_EQ(gs->coins, 100 - cost.get("coins"));
    EXPECT_EQ(camp->level, 0) << "the camp waits for the host";
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, "walls");
    EXPECT_EQ(sent[0].args, (eng::Array{0, cost.to_variant()}));
    std::vector<std::string> heard;
    // Connected after the purchase, so the list holds just what the host's answer sets off: one
    // "walls" signal even though two levels are gained.
    gs->upgraded.connect([&](std::string w) { heard.push_back(std::move(w)); });
    net->receive(1, "camp_lv", {2});
    EXPECT_EQ(camp->level, 2) << "caught up one level at a time";
    EXPECT_DOUBLE_EQ(camp->max_hp, 700.0);
    EXPECT_EQ(heard, std::vector<std::string>{"walls"});
    net->receive(1, "camp_lv", {7});
    net->receive(2, "camp_lv", {1});
    EXPECT_EQ(camp->level, 2) << "out of range or not from the host";

    sent.clear();
    // The camp needs damage before the repair card has anything to buy. The client sends "crep"
    // and leaves the health to the host.
    camp->hp = 100.0;
    shop->card("repair").btn->pressed.emit();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, "crep");
    EXPECT_DOUBLE_EQ(camp->hp, 100.0) << "the host repairs";
}

TEST_F(NetGameTest, HostWallAndRepairRequests) {
    networked(3);
    const Cost paid{{"coins", 24}};
    net->receive(2, "walls", {0, paid.to_variant()});
    EXPECT_EQ(camp->level, 1);
    // More messages may follow the purchase, so only the first is pinned down: it must announce
    // the new level.
    ASSERT_GE(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, "camp_lv");
    EXPECT_EQ(sent[0].args, (eng::Array{1}));
    sent.clear();
    // A second buyer of the same level gets back what it paid.
    net->receive(3, "walls", {0, paid.to_variant()});
    EXPECT_EQ(camp->level, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, 3);
    EXPECT_EQ(sent[0].type, "refund");
    EXPECT_EQ(sent[0].args, (eng::Array{paid.to_variant(), "Лагерь уже укрепили"}));
    sent.clear();
    // A level that is not a number makes the whole request malformed; it is dropped without a
    // refund.
    net->receive(2, "walls", {"x", paid.to_variant()});
    EXPECT_TRUE(sent.empty()) << "malformed";

    // At level 1 the maximum is 550, so a repair from 500 can add no more than 50. The next
    // request finds the camp full and gets its payment back with an empty reason.
    camp->hp = 500.0;
    net->receive(2, "crep", {paid.to_variant()});
    EXPECT_DOUBLE_EQ(camp->hp, 550.0) << "capped at the maximum";
    sent.clear();
    net->receive(2, "crep", {paid.to_variant()});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args, (eng::Array{paid.to_variant(), ""})) << "an undamaged camp is not repaired";
    camp->take_damage(10000.0, eng::Vec3(0.0f));
    sent.clear();
    net->receive(2, "crep", {paid.to_variant()});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, "refund") << "a destroyed camp is not repaired";
}

TEST_F(NetGameTest, ClientRefusedWallsGetsItsResourcesBack) {
    networked(2, true);
    gs->coins = gs->wood = gs->stone = 100;
    auto* shop = add_node<ShopMenu>();
    const Cost cost = gs->camp_wall_cost();
    shop->card("walls").btn->pressed.emit();
    net->receive(1, "refund", {cost.to_variant(), "Лагерь уже укрепили"});
    EXPECT_EQ(gs->coins, 100);
    // The host's reason opens the toast. With an empty reason the text starts with "Не вышло"
    // instead, as in the rug test.
    EXPECT_EQ(toasts, std::vector<std::string>{"Лагерь уже укрепили — ресурсы возвращены"});
}

// "clock" in the client's own phase takes only the time, whatever day it names; another phase of a day
// not older moves the client into it; an older day changes nothing; a day past a run's reach is refused.
TEST_F(NetGameTest, ClockFollowsTheHostsTime) {
    networked(2, true);
    auto* dc = add_node<DayCycle>();
    gs->set_cycle(dc);
    gs->day = 3;
    // The phase is held by both the game state and the cycle; they start out equal so that the
    // first rows count as the client's own phase.
    gs->phase = dc->phase = RunState::DAY;
    dc->t = 10.0;
    struct Row {
        eng::Array args;
        int phase, day;
        double t;
    };
    // Arguments are phase, time, day, and every row starts from the state the one before left. The
    // fourth names day 2 while the client is in day 3, so evening and 5.0 stay; the last names day
    // 3 and moves it into night.
    const Row rows[] = {
        {{RunState::DAY, 50.0, 4}, RunState::DAY, 3, 50.0},        {{RunState::DAY, 60.0, 2}, RunState::DAY, 3, 60.0},
        {{RunState::EVENING, 5.0, 3}, RunState::EVENING, 3, 5.0},  {{RunState::NIGHT, 7.0, 2}, RunState::EVENING, 3, 5.0},
        {{RunState::NIGHT, 7.0, 5000}, RunState::EVENING, 3, 5.0}, {{RunState::NIGHT, 8.0, 3}, RunState::NIGHT, 3, 8.0},
    };
    for (const Row& r : rows) {
        net->receive(1, "clock", r.args);
        EXPECT_EQ(dc->phase, r.phase) << eng::to_json_text(eng::Variant(r.args));
        EXPECT_EQ(gs->day, r.day) << eng::to_json_text(eng::Variant(r.args));
        EXPECT_DOUBLE_EQ(dc->t, r.t) << eng::to_json_text(eng::Variant(r.args));
    }
    // The "phase" message has the same limit on the day, so the night reached by the last row
    // stays.
    net->receive(1, "phase", {RunState::DAWN, 5000});
    EXPECT_EQ(dc->phase, RunState::NIGHT) << "no run reaches day 5000";
}

// After the run has ended the host carries out no request; each one's payment goes back to its sender.
TEST_F(NetGameTest, RequestsAfterTheRunEndedAreRefunded) {
    networked(3);
    gs->game_over = true;
    const int dropped = net->dropped;
    const Cost paid{{"wood", 7}, {"stone", 3}};
    net->receive(2, "walls", {0, paid.to_variant()});
    net->receive(3, "crep", {Cost{{"coins", 40}}.to_variant()});
    EXPECT_EQ(camp->level, 0);
    ASSERT_EQ(sent.size(), 2u);
    Cost back;
    EXPECT_EQ(sent[0].type, "refund");
    EXPECT_EQ(sent[0].target, 2);
    ASSERT_TRUE(Cost::from_variant(sent[0].args[0], back));
    EXPECT_EQ(back, paid);
    EXPECT_EQ(sent[0].args[1].as_string(), "Игра уже окончена");
    EXPECT_EQ(sent[1].target, 3);
    ASSERT_TRUE(Cost::from_variant(sent[1].args[0], back));
    EXPECT_EQ(back, (Cost{{"coins", 40}}));
    // A refunded request is counted as dropped too, so the counter rises by two although both
    // senders were answered.
    EXPECT_EQ(net->dropped, dropped + 2);
}

#include "game/replication/remote_player.h"
#include "game/world/island3d.h"

// A member's digs land only near where it stands and no faster than a swing digs; the rest are
// dropped and counted, and the ground stays as it was.
TEST_F(NetGameTest, AMembersDigsAreBoundByItsReachAndRate) {
    networked(3);
    gs->world = add_node<eng::Node3D>();
    auto* island = add_node<Island3D>();
    island->generate(7);
    gs->set_island(island);
    const eng::Vec3 at(island->spawn_point.x + 12.0f, 0.0f, island->spawn_point.z);
    const eng::Vec3 ground(at.x, island->height_at(at), at.z);
    RemotePlayer* two = ng->make_avatar(2);
    ASSERT_TRUE(two);
    // Reach is measured from the figure, so it has to stand on the spot before the first dig
    // arrives.
    two->apply_state(ground, 0.0f, 0.0f, 1, 100.0, false);
    // A dig counts as taken when the drop counter did not move. No frame runs inside the loop, so
    // the budget cannot refill between attempts.
    auto digs_taken = [&](int from, const eng::Vec3& p, int n) {
        int taken = 0;
        for (int i = 0; i < n; ++i) {
            const int dropped = net->dropped;
            net->receive(from, "dig", {p, 0.01});
            taken += net->dropped == dropped;
        }
        return taken;
    };
    EXPECT_EQ(digs_taken(2, ground + eng::Vec3(3.0f, 0.0f, 2.0f), 1), 1) << "within reach";
    EXPECT_EQ(digs_taken(2, ground + eng::Vec3(40.0f, 0.0f, 0.0f), 1), 0) << "out of reach";
    EXPECT_EQ(digs_taken(3, ground, 1), 0) << "a member without a figure here";
    const float before = island->height_at(ground);
    // One dig of the burst went on the first accepted call above. The one out of reach cost
    // nothing, or the count would be lower still.
    EXPECT_EQ(digs_taken(2, ground, 300), static_cast<int>(NetGame::MEMBER_DIG_BURST) - 1) << "a burst, then no more";
    // Every accepted dig lowers this point by 0.01, so the ground sinks by 0.01 times the digs
    // taken and not by the 3 m that 300 requests ask for.
    EXPECT_NEAR(island->height_at(ground), before - 0.01f * (NetGame::MEMBER_DIG_BURST - 1), 0.02f);
    // Sixty frames of 1/60 s pass one second of game time, enough to fill the budget to a whole
    // burst.
    for (int i = 0; i < 60; ++i) tree->step_frame(1.0 / 60.0);
    EXPECT_EQ(digs_taken(2, ground, 300), static_cast<int>(NetGame::MEMBER_DIG_BURST)) << "the budget fills again";
    EXPECT_EQ(digs_taken(2, ground, 1), 0);
}
