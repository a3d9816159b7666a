// The trader's visits, stock, prices and trading, headless.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "game/net/message_table.h"
#include "game/net/protocol.h"
#include "game/net/msg_trade.h"
#include "game/core/game_state.h"
#include "game/net/net.h"
#include "protocol/relay_protocol.h"
#include "../net/sent.h"
#include "trader_fixture.h"

using namespace game;
using eng::Vec3;
using game_test::Sent;

namespace {

// Adds a log of sent messages and a search for boats to the trader fixture. Tests of a lone player
// leave the log unused.
class MerchantTest : public game_test::TraderFixture {
public:
    // A networked run in which this peer hosts `members`, recording what it sends.
    void host_of(int members) {
        // The recording attaches to the net object, so the networked run is set up first.
        networked(members);
        game_test::record_sends(*net, sent);
    }
    // Searches from the newest message back and gives null when none of that type was sent. The
    // pointer leads into the log, so it must not be used after the log is cleared or grows.
    const Sent* last(const std::string& type) const {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->type == type) return &*it;
        return nullptr;
    }
    // Looks through the children of the world instead of asking the trader, because a boat that is
    // sailing away is no longer the trader's boat but still exists.
    std::vector<MerchantBoat*> boats() const {
        std::vector<MerchantBoat*> out;
        for (const auto& c : world->children())
            if (auto* b = dynamic_cast<MerchantBoat*>(c.get())) out.push_back(b);
        return out;
    }
    std::vector<Sent> sent;
};

// Replication whose interact key is held for a downed teammate in reach, or not.
class ClaimingLink : public ReplicationLink {
public:
    // Only this flag matters to the tests; the other overrides do nothing and are there to
    // complete the interface.
    bool claimed = false;
    bool interact_claimed() const override { return claimed; }
    void toast(const std::string&) override {}
    void send_structures() override {}
    void camp_level_changed() override {}
    void turret_level_changed() override {}
    void local_swing(bool) override {}
    eng::Node3D* player_node(int) const override { return nullptr; }
    void register_enemy(Enemy*) override {}
    void enemy_event(Enemy*, const std::string&, const game::Fields&) override {}
    void broadcast_enemy_hit(Enemy*, double, const Vec3&, const Vec3&, bool) override {}
    void enemy_left(Enemy*) override {}
};

}  // namespace

TEST_F(MerchantTest, VisitCalendarAndNextText) {
    // The rule gives days 3, 5, 7 and 9 here; day 1 is odd but too early.
    for (int d = 1; d <= 10; ++d) EXPECT_EQ(Merchant::is_visit_day(d), d >= 3 && d % 2 == 1) << d;
    struct Case {
        int day, phase, visit;
        const char* text;
    } cases[] = {
        {1, GameState::DAY, 0, "приплывёт на 3-й день"}, {3, GameState::DAY, 0, "приплывёт сегодня днём"},
        {3, GameState::DAY, 3, "приплывёт на 5-й день"}, {3, GameState::EVENING, 0, "приплывёт на 5-й день"},
        {4, GameState::DAY, 3, "приплывёт на 5-й день"}, {5, GameState::NIGHT, 5, "приплывёт на 7-й день"},
    };
    // The visit field holds the day of the last attempt. On day 3 by daylight the text says today
    // while it is 0, but day 5 once it is 3. In the evening of day 3 the chance has passed, so day
    // 5 is named even with no visit made.
    for (const Case& c : cases) {
        at(c.day, 10.0, c.phase);
        trader->visit = c.visit;
        EXPECT_EQ(Merchant::next_text(), c.text) << c.day << " " << c.phase << " " << c.visit;
    }
}

// The trader may come on a visit day, in the day phase, from second 40 up to but not including
// second 115.
TEST_F(MerchantTest, CanArriveTable) {
    struct Case {
        int day;
        double t;
        int phase;
        bool ok;
        const char* what;
    } cases[] = {
        {3, 39.9, GameState::DAY, false, "before 40 s"},
        {3, 40.0, GameState::DAY, true, "at 40 s"},
        {3, 114.9, GameState::DAY, true, "just before the warning"},
        {3, 115.0, GameState::DAY, false, "from the warning on"},
        {4, 60.0, GameState::DAY, false, "day 4"},
        {5, 60.0, GameState::DAY, true, "day 5"},
        {3, 5.0, GameState::EVENING, false, "evening"},
    };
    for (const Case& c : cases) {
        at(c.day, c.t, c.phase);
        EXPECT_EQ(trader->can_arrive(), c.ok) << c.what;
    }
    // Day 3 at 60 s would allow an arrival, so each change below is the one reason for the
    // refusal. Each is undone before the next, except the removal of the clock, which comes last.
    at(3, 60.0);
    trader->visit = 3;
    EXPECT_FALSE(trader->can_arrive()) << "one attempt a visit day";
    trader->visit = 0;
    gs->won = true;
    EXPECT_FALSE(trader->can_arrive()) << "no trader after the win";
    gs->won = false;
    voyage->sailing = true;
    EXPECT_FALSE(trader->can_arrive()) << "no trader at sea";
    voyage->sailing = false;
    gs->game_over = true;
    EXPECT_FALSE(trader->can_arrive());
    gs->game_over = false;
    gs->clear_cycle();
    EXPECT_FALSE(trader->can_arrive()) << "no day clock";
}

// Stock is a pure draw from its arguments, so equal seeds and visits give equal goods. The loop
// runs over the visit days from 3 to 59 to see the whole spread of the draw.
TEST_F(MerchantTest, StockFromTheSeedAndVisit) {
    EXPECT_EQ(Merchant::make_stock(77, 5, 1, false), Merchant::make_stock(77, 5, 1, false));
    std::set<std::string> dropped;
    bool differs = false;
    for (int v = 3; v < 60; v += 2) {
        const Cost s = Merchant::make_stock(77, v, 1, false);
        // Visit 3 equals itself, so it takes a later visit to set this flag.
        differs |= !(s == Merchant::make_stock(77, 3, 1, false));
        EXPECT_GE(s.get("bandage"), 2);
        EXPECT_LE(s.get("bandage"), 3);
        EXPECT_EQ(s.get("canvas"), 1);
        EXPECT_EQ(s.size(), 4u) << "bandages, two of three extras and the canvas";
        for (const char* x : {"powder", "planks", "whet"}) {
            // Walks over the entries to see whether the item is listed at all, since get also
            // answers 0 for an item that is not there.
            bool has = false;
            for (const auto& [k, n] : s) has |= k == x;
            if (!has) dropped.insert(x);
        }
        // With 4 as the third argument the bandages go from 2 or 3 to 8 or 9, which is two more
        // for each step above 1. An extra that is in stock has 4 pieces, here seen on the
        // whetstone.
        const Cost four = Merchant::make_stock(77, v, 4, true);
        EXPECT_TRUE(four.get("bandage") == 8 || four.get("bandage") == 9);
        EXPECT_TRUE(four.get("whet") == 0 || four.get("whet") == 4);
        EXPECT_EQ(four.get("canvas"), 0) << "no canvas once the ship is complete";
        // The rumour is sold without being part of the stock.
        EXPECT_EQ(four.get("rumor"), 0);
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(dropped.size(), 3u) << "each extra is left out on some visit";
}

TEST_F(MerchantTest, MooringSearchOnASyntheticIsland) {
    // A bowl of land 40 m round with the camp in the middle: every ray reaches deep water as soon,
    // so the first ray wins.
    const float R = 40.0f;
    // The ground falls by half a metre per metre outward. It meets sea level at 40 m, since 3 -
    // 0.5 * 6 is 0, and lies 1 m deep at 42 m, since 3 - 0.5 * 8 is -1. That is where the spot is
    // expected.
    auto bowl = [R](const Vec3& p) { return 3.0f - 0.5f * (std::sqrt(p.x * p.x + p.z * p.z) - R + 6.0f); };
    auto spot = Merchant::find_spot(bowl, Vec3(0.0f), 0.0, 99);
    ASSERT_TRUE(spot.has_value());
    EXPECT_NEAR(std::sqrt(spot->at.x * spot->at.x + spot->at.z * spot->at.z), 42.0f, 0.6f);
    EXPECT_FLOAT_EQ(spot->at.y, 0.0f);
    // Repeats the first draw of the search with the same seed to learn the angle of its first ray.
    eng::Rng rng(99);
    const double base = static_cast<double>(rng.randf()) * eng::TAU;
    // The drawn angle lies between 0 and a full turn, while atan2 answers between minus and plus
    // half a turn. The remainder brings both to one range: 4.0 becomes about -2.28.
    EXPECT_NEAR(std::atan2(spot->at.z, spot->at.x), std::remainder(base, eng::TAU), 1e-3);
    // The boat lies along the shore: its length across the ray.
    const Vec3 d = eng::safe_normalize(Vec3(spot->at.x, 0.0f, spot->at.z), Vec3(1, 0, 0));
    // Sine and cosine of the yaw give the direction of the boat's length in x and z. A dot product
    // of 0 with the ray means that the two are at right angles.
    EXPECT_NEAR(std::sin(spot->yaw) * d.x + std::cos(spot->yaw) * d.z, 0.0, 1e-4);
    // With the camp off centre toward +x the shortest way to deep water is east.
    auto east = Merchant::find_spot(bowl, Vec3(30.0f, 0.0f, 0.0f), 0.0, 99);
    // From x = 30 the 42 m ring is 12 m away to the east but 72 m to the west. The rays are spread
    // from a random start, so z is given some room.
    ASSERT_TRUE(east.has_value());
    EXPECT_GT(east->at.x, 38.0f);
    EXPECT_NEAR(east->at.z, 0.0f, 12.0f);
    // The same island, day and sea: the same spot.
    EXPECT_EQ(Merchant::find_spot(bowl, Vec3(30.0f, 0.0f, 0.0f), 0.0, 99)->at, east->at);
    // A higher sea moves the shore inland.
    auto high = Merchant::find_spot(bowl, Vec3(0.0f), 1.0, 99);
    // With the sea at 1 m, the bowl is 1 m deep already where the ground is at 0, which is at 40 m
    // instead of 42 m.
    EXPECT_LT(glm::length(Vec3(high->at.x, 0, high->at.z)), 41.0f);
    EXPECT_FLOAT_EQ(high->at.y, 1.0f);
    // A shelf that stays too shallow for 14 m past the shore, and land without a shore: no spot.
    auto shelf = [](const Vec3& p) { return std::sqrt(p.x * p.x + p.z * p.z) < 20.0f ? 2.0f : -0.5f; };
    // The shelf is under water from 20 m on, but only half a metre deep, while the bowl's spot has
    // a full metre.
    EXPECT_FALSE(Merchant::find_spot(shelf, Vec3(0.0f), 0.0, 99).has_value());
    EXPECT_FALSE(Merchant::find_spot([](const Vec3&) { return 5.0f; }, Vec3(0.0f), 0.0, 99).has_value());
}

// Online the goods cost half as much again, rounded: 8 becomes 12 and 3 becomes 5. The canvas
// grows with the crew instead, by half of 55 for each member after the first: two members pay
// 82.5, rounded to 83, and four pay 137.5, rounded to 138.
TEST_F(MerchantTest, PricesAloneAndOnline) {
    struct Case {
        int members;  // 0: alone
        int bandage, powder, planks, whet, rumor, canvas;
    } cases[] = {
        {0, 8, 14, 12, 10, 3, 55},   {1, 12, 21, 18, 15, 5, 55},  {2, 12, 21, 18, 15, 5, 83},
        {3, 12, 21, 18, 15, 5, 110}, {4, 12, 21, 18, 15, 5, 138},
    };
    // The lone case has to come first, because nothing in the loop leaves the networked run again.
    for (const Case& c : cases) {
        if (c.members > 0) networked(c.members);
        EXPECT_EQ(Merchant::price("bandage"), c.bandage) << c.members;
        EXPECT_EQ(Merchant::price("powder"), c.powder);
        EXPECT_EQ(Merchant::price("planks"), c.planks);
        EXPECT_EQ(Merchant::price("whet"), c.whet);
        EXPECT_EQ(Merchant::price("rumor"), c.rumor);
        EXPECT_EQ(Merchant::price("canvas"), c.canvas) << c.members;
    }
}

// Most cases set up more than one obstacle at once, and the text that comes back shows which check
// goes first. Lack of coins comes last: with five bandages and no coins, the answer is the
// carrying limit.
TEST_F(MerchantTest, BuyProblemPrecedence) {
    moored();
    trader->stock = Cost{{"bandage", 1}, {"powder", 1}, {"whet", 1}, {"canvas", 1}};
    // Restores a state in which coins, hold and trader stand in the way of nothing. It leaves the
    // stock alone.
    auto fresh = [this] {
        gs->coins = 100;
        gs->bandages = gs->canvas = gs->ship_powder = gs->ship_planks = 0;
        gs->ship_stage = 0;
        gs->whet_day = 0;
        trader->present = true;
        trader->rumor_visit = 0;
    };
    // Two cases rest on the state before them: planks are missing from the stock list and so count
    // as sold out, and a rumour already bought this visit is free even with no coins.
    struct Case {
        const char* id;
        std::function<void()> set;
        const char* problem;
    } cases[] = {
        {"bandage", [this] { trader->present = false; }, "Сава уже отчалил"},
        {"rumor", [this] { gs->coins = 2; }, "Не хватает монет"},
        {"rumor", [this] { gs->coins = 0, trader->rumor_visit = trader->visit; }, ""},
        {"canvas", [this] { gs->ship_stage = 6, gs->canvas = 1, gs->coins = 0; }, "Парус уже есть"},
        {"canvas", [this] { gs->canvas = 1, trader->stock.set("canvas", 0); }, "Раскупили"},
        {"canvas", [this] { gs->canvas = 1, gs->coins = 0; }, "Парусина уже есть"},
        {"planks", [] {}, "Раскупили"},
        {"bandage", [this] { gs->bandages = 5, gs->coins = 0; }, "С собой не больше 5"},
        {"powder", [this] { gs->ship_powder = 3, gs->coins = 0; }, "Трюм полон"},
        {"whet", [this] { gs->whet_day = gs->day, gs->coins = 0; }, "Уже наточено"},
        {"whet", [this] { gs->coins = 9; }, "Не хватает монет"},
        {"whet", [] {}, ""},
    };
    for (Case& c : cases) {
        fresh();
        // One case sells the canvas out, so its count is put back before each case.
        trader->stock.set("canvas", 1);
        c.set();
        EXPECT_EQ(trader->buy_problem(c.id), c.problem) << c.id << " / " << c.problem;
    }
}

// The coins go from 30 to 22 for the bandage, to 8 for the powder and to 5 for the rumour. The
// refused second powder costs nothing.
TEST_F(MerchantTest, AloneABuyPaysAndGrantsAtOnce) {
    moored();
    gs->coins = 30;
    trader->stock = Cost{{"bandage", 2}, {"powder", 1}};
    EXPECT_TRUE(trader->buy("bandage"));
    EXPECT_EQ(gs->coins, 22);
    EXPECT_EQ(gs->bandages, 1);
    EXPECT_EQ(trader->stock.get("bandage"), 1);
    EXPECT_TRUE(trader->buy("powder"));
    EXPECT_EQ(gs->ship_powder, 1) << "powder goes to the hold";
    EXPECT_EQ(trader->stock.get("powder"), 0);
    EXPECT_FALSE(trader->buy("powder")) << "sold out";
    EXPECT_EQ(gs->coins, 8);
    // The rumour is bought once a visit and told again for nothing.
    EXPECT_TRUE(trader->buy("rumor"));
    EXPECT_EQ(gs->coins, 5);
    EXPECT_TRUE(trader->buy("rumor"));
    EXPECT_EQ(gs->coins, 5);
    EXPECT_NE(trader->rumor_text().find("«Загляну снова на 5-й день.»"), std::string::npos);
}

// The host checks each request again and answers with the goods or a refund. The rows run in order
// on one shared stock and hold, so moving one changes what the later ones find.
TEST_F(MerchantTest, HostDecidesEveryClientPurchase) {
    moored();
    host_of(3);
    // The hold already has 2 planks of 3, so the first sale fills it. The next is refused for the
    // full hold although one is still in stock.
    trader->stock = Cost{{"bandage", 1}, {"planks", 2}};
    gs->ship_planks = 2;
    // The canvas costs 110 for three members, so 83 is a wrong price as well, but the answer names
    // the missing stock, which is therefore checked before the price. The rumour is refused even
    // at its proper price of 5, as it is no stocked item.
    struct Case {
        const char* id;
        int paid;
        bool ok;
        const char* reason;
        int bandages_left, planks_left, hold;
    } cases[] = {
        {"bandage", 1, false, "Не хватает монет", 1, 2, 2},  // a wrong price declared
        {"bandage", 12, true, "", 0, 2, 2},
        {"bandage", 12, false, "Товар раскупили", 0, 2, 2},  // the second buyer of the last one
        {"planks", 18, true, "", 0, 1, 3},
        {"planks", 18, false, "Трюм полон", 0, 1, 3},
        {"rumor", 5, false, "Товар раскупили", 0, 1, 3},
        {"canvas", 83, false, "Товар раскупили", 0, 1, 3},  // not stocked
    };
    for (const Case& c : cases) {
        // An answer left from the row before could otherwise be taken for this one.
        sent.clear();
        EXPECT_EQ(trader->host_buy(2, c.id, c.paid), c.ok) << c.id << " " << c.paid;
        EXPECT_EQ(trader->stock.get("bandage"), c.bandages_left);
        EXPECT_EQ(trader->stock.get("planks"), c.planks_left);
        EXPECT_EQ(gs->ship_planks, c.hold);
        const Sent* answer = last(c.ok ? proto::msg::TRADE_OK : proto::msg::REFUND);
        ASSERT_NE(answer, nullptr) << c.id;
        EXPECT_EQ(answer->target, 2);
        if (!c.ok) {
            // A refund carries the amount as a cost in argument 0 and the reason as text in
            // argument 1.
            Cost back;
            ASSERT_TRUE(Cost::from_variant(answer->args[0], back));
            EXPECT_EQ(back, (Cost{{"coins", c.paid}})) << "what the buyer said it paid";
            EXPECT_EQ(answer->args[1].as_string(), c.reason);
        }
        const Sent* st = last(proto::msg::TRADE);
        ASSERT_NE(st, nullptr) << "the state follows every decision";
        // The state is sent with target 0, while the answer names the buyer, peer 2.
        EXPECT_EQ(st->target, 0);
        // Argument 5 of the state is the number of planks in the hold; argument 4 before it is the
        // powder.
        EXPECT_EQ(st->args[5].as_int(), c.hold);
    }
    EXPECT_EQ(gs->coins, 0) << "the host's own coins never move for a client's purchase";
    // The trader gone: the coins go back.
    trader->depart();
    // Earlier refunds are dropped, so the one found below belongs to this purchase.
    sent.clear();
    EXPECT_FALSE(trader->host_buy(3, "planks", 18));
    ASSERT_NE(last(proto::msg::REFUND), nullptr);
    EXPECT_EQ(last(proto::msg::REFUND)->args[1].as_string(), "Сава уже отчалил");
}

// A client pays and lowers its own copy of the stock at once, then asks the host. Goods come with
// the host's answer, and the next state message overwrites the guessed stock.
TEST_F(MerchantTest, ClientPaysFirstAndTheStateReplacesItsGuess) {
    moored();
    networked(2, true);
    game_test::record_sends(*net, sent);
    trader->stock = Cost{{"bandage", 2}};
    gs->coins = 20;
    EXPECT_TRUE(trader->buy("bandage"));
    // The online price of 12 is taken from 20 before any answer arrives.
    EXPECT_EQ(gs->coins, 8);
    EXPECT_EQ(gs->bandages, 0) << "granted only on the host's word";
    EXPECT_EQ(trader->stock.get("bandage"), 1);
    const Sent* req = last(proto::msg::TRADE_BUY);
    ASSERT_NE(req, nullptr);
    EXPECT_EQ(req->target, proto::HOST_PEER);
    EXPECT_EQ(req->args[0].as_string(), "bandage");
    // The client declares what it paid, which lets the host compare prices and return exactly that
    // amount.
    EXPECT_EQ(req->args[1].as_int(), 12);
    // The messages received below reach the trader through these handlers, so they are registered
    // first.
    Merchant::register_net_handlers(*net);
    EXPECT_TRUE(net->receive(1, proto::msg::TRADE_OK, {"bandage"}));
    EXPECT_EQ(gs->bandages, 1);
    // The host's state: unknown goods and the rumour are left out, the hold is held to its size.
    eng::Dictionary stock{{"bandage", 0}, {"rumor", 3}, {"gold", 9}};
    // The fields are present, position, yaw, stock, powder in the hold, planks in the hold and
    // visit.
    EXPECT_TRUE(net->receive(1, proto::msg::TRADE, {true, trader->pos, trader->yaw, stock, 3, 1, 3}));
    // A count of 0 stays as an entry, so sold-out goods are still listed, while the two other
    // names are dropped.
    EXPECT_EQ(trader->stock, (Cost{{"bandage", 0}}));
    EXPECT_EQ(gs->ship_powder, 3);
    EXPECT_EQ(gs->ship_planks, 1);
    // A message with a negative visit is refused as a whole.
    EXPECT_FALSE(net->receive(1, proto::msg::TRADE, {true, trader->pos, trader->yaw, stock, 3, 1, -4})) << "bounds";
    // This message says that the trader has left, so the check after it proves that a refused
    // message changes nothing.
    EXPECT_FALSE(net->receive(2, proto::msg::TRADE, {false, trader->pos, trader->yaw, stock, 0, 0, 3})) << "only the host";
    EXPECT_TRUE(trader->present);
    EXPECT_TRUE(net->receive(1, proto::msg::TRADE, {false, trader->pos, trader->yaw, stock, 0, 0, 3}));
    EXPECT_FALSE(trader->present);
}

// The trader can spend only a limited sum on a visit, 26 coins on day 3. Ten wood bring 3 coins,
// so eight sales pay 24 and leave 2, too little for a ninth.
TEST_F(MerchantTest, SellingAgainstThePurse) {
    moored();
    EXPECT_EQ(Merchant::purse_cap(3), 26);
    gs->wood = 100;
    gs->honey = 1;
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(trader->sell("wood")) << i;
    EXPECT_EQ(gs->coins, 24);
    EXPECT_EQ(gs->wood, 20);
    EXPECT_EQ(trader->purse_left(), 2);
    EXPECT_EQ(trader->sell_problem("wood"), "У Савы кончились монеты");
    // The single honey is in hand, so only the purse can stand in the way.
    EXPECT_EQ(trader->sell_problem("honey"), "У Савы кончились монеты");
    EXPECT_FALSE(trader->sell("wood"));
    EXPECT_EQ(gs->wood, 20);
    // No stone is held, and the missing goods are named before the empty purse.
    EXPECT_EQ(trader->sell_problem("stone"), "Нужно 10");
    // The departure goes before both: the wood and the purse are as they were, but the text
    // changes.
    trader->present = false;
    EXPECT_EQ(trader->sell_problem("wood"), "Сава уже отчалил");
}

TEST_F(MerchantTest, SwapsAndTheirCount) {
    moored();
    const auto two = trader->swaps_now();
    EXPECT_NE(two[0], two[1]);
    // The pair depends only on the world seed and the visit, so peers need not send it to each
    // other.
    EXPECT_EQ(two, Merchant::swaps_of(island->world_seed, trader->visit)) << "every peer draws the same two";
    const Merchant::Swap& sw = Merchant::SWAPS[static_cast<size_t>(two[0])];
    // Goods for four swaps are given but only three are made, so the fourth is refused for the
    // count and not for lack of goods.
    for (const auto& [k, n] : sw.gives) gs->add_resource(k, n * 4);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(trader->swap(sw.id)) << i;
    EXPECT_EQ(trader->swap_problem(sw.id), "Хватит на сегодня");
    for (const auto& [k, n] : sw.gets) EXPECT_EQ(gs->get_resource(k), 3 * n + (sw.gives.get(k) ? 4 * n : 0));
    // A swap of another visit is not offered here.
    for (int i = 0; i < 6; ++i)
        if (i != two[0] && i != two[1]) {
            // Four of the six swaps in the table are left out on any one visit.
            EXPECT_EQ(trader->swap_problem(Merchant::SWAPS[static_cast<size_t>(i)].id), "Сава так не меняет");
        }
    // The next visit counts again.
    trader->depart();
    // The clock moves to the next visit day before the arrival, as a second arrival on day 3 would
    // not be allowed.
    at(5, Merchant::ARRIVE_AT);
    trader->arrive();
    ASSERT_TRUE(trader->present);
    EXPECT_EQ(trader->swap_left(sw.id), Merchant::SWAP_MAX);
}

// An undelivered order survives one further visit: the one from day 3 is still there on day 5 and
// gives way on day 7. Delivery ends it sooner, at the very next visit.
TEST_F(MerchantTest, OrderWaitsOneVisitAndIsReplacedAfter) {
    const eng::Dictionary o3 = Merchant::make_order(3);
    Cost need;
    ASSERT_TRUE(Cost::from_variant(o3.get("need", eng::Dictionary{}), need));
    EXPECT_EQ(need.size(), 2u);
    // The two goods are drawn, so the amount is checked by name: 20 wood, 11 stone or 13 of
    // anything else.
    for (const auto& [k, n] : need) EXPECT_EQ(n, k == "wood" ? 20 : k == "stone" ? 11 : 13) << k;
    EXPECT_EQ(o3.get("reward", 0).as_int(), 32);
    // The reward is 32 on day 3 and 40 on day 7, two coins a day. At that pace day 20 would pay
    // 66, but it pays 50.
    EXPECT_EQ(Merchant::make_order(20).get("reward", 0).as_int(), 50);
    moored();
    EXPECT_EQ(gs->trade_order.get("visit", 0).as_int(), 3);
    EXPECT_TRUE(trader->order_active());
    EXPECT_EQ(trader->order_problem(), "Ещё не собрано");
    // Leaves first, then moves the clock, then arrives, so that each call is a separate visit.
    auto visit = [this](int d) {
        trader->depart();
        at(d, Merchant::ARRIVE_AT);
        trader->arrive();
    };
    visit(5);
    EXPECT_EQ(gs->trade_order.get("visit", 0).as_int(), 3) << "still offered on day 5";
    visit(7);
    EXPECT_EQ(gs->trade_order.get("visit", 0).as_int(), 7) << "replaced on day 7";
    Cost now;
    Cost::from_variant(gs->trade_order.get("need", eng::Dictionary{}), now);
    // Exactly the needed goods are handed over, so the delivery has nothing to spare.
    for (const auto& [k, n] : now) gs->add_resource(k, n);
    EXPECT_TRUE(trader->deliver_order());
    // This is the reward of the order made on day 7, not the 32 of the first one.
    EXPECT_EQ(gs->coins, 40);
    EXPECT_EQ(trader->order_problem(), "Заказ сдан — новый в следующий приезд");
    visit(9);
    EXPECT_TRUE(trader->order_active()) << "a delivered order is replaced at the next visit";
}

// The key picks the smallest item that covers the missing health, and the largest held when none
// does. At 70 health the honey is used and the bandage saved; at 20 the bandage goes first.
TEST_F(MerchantTest, HealKeyChoosesTheItem) {
    struct Case {
        double hp;
        int bandages, honey, berries;
        const char* used;
        int used_before;  // of the item used
    } cases[] = {
        {70.0, 1, 1, 0, "honey", 1},    // 30 missing: honey covers it
        {20.0, 0, 0, 2, "berries", 2},  // 80 missing, only berries
        {20.0, 1, 1, 1, "bandage", 1},  // nothing covers 80: the largest
        {100.0, 1, 1, 1, "", 0},        // full health
        {40.0, 0, 0, 0, "", 0},         // nothing held
    };
    for (const Case& c : cases) {
        gs->hp = c.hp;
        gs->bandages = c.bandages;
        gs->honey = c.honey;
        gs->berries = c.berries;
        key(eng::Key::H);
        // The sum shows that exactly one item was used, or none, and the check after it shows
        // which one. An empty name in the table means none.
        EXPECT_EQ(gs->bandages + gs->honey + gs->berries, c.bandages + c.honey + c.berries - (*c.used ? 1 : 0)) << c.used;
        if (*c.used) {
            EXPECT_EQ(gs->get_resource(c.used), c.used_before - 1);
        }
    }
    // Honey would be used at 50 health, so the pause is the only thing that stops it here.
    gs->hp = 50.0;
    gs->honey = 1;
    tree->set_pause(true);
    key(eng::Key::H);
    EXPECT_EQ(gs->honey, 1) << "not while paused";
}

// Runs one visit by the clock: arrival once second 40 has passed, a warning at 115 and departure
// at 135. A second visit is then cut short by the evening.
TEST_F(MerchantTest, VisitRunsOnTheHostsClock) {
    at(3, 39.0);
    // The clock reaches 39.5, still short of 40; the next step carries it past.
    step(0.5);
    EXPECT_FALSE(trader->present);
    step(1.0);
    ASSERT_TRUE(trader->present);
    EXPECT_EQ(trader->visit, 3);
    MerchantBoat* boat = trader->boat.get();
    ASSERT_NE(boat, nullptr);
    EXPECT_FALSE(boat->docked());
    // The player stands right at the mooring, so only the moving boat can keep the screen shut.
    player->set_global_position(trader->pos);
    EXPECT_FALSE(trader->can_open()) << "not while the boat sails in";
    EXPECT_EQ(trader->hud_hint(), "");
    step(Merchant::SAIL_TIME);
    EXPECT_TRUE(boat->docked());
    EXPECT_TRUE(trader->can_open());
    EXPECT_EQ(trader->hud_hint(), "E — торговать с Савой");
    std::vector<std::string> banners;
    gs->banner.connect(
        trader, [&banners](const std::string& t, const std::string& s, const eng::Color&) { banners.push_back(t + " / " + s); });
    // Setting the clock just short of the mark skips the wait, and the small step crosses it,
    // which is what sets off the warning.
    cycle->t = 114.9;
    step(0.2);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0], "Сава скоро отчалит / Ещё ~20 с — успей поторговать");
    cycle->t = 134.9;
    step(0.2);
    EXPECT_FALSE(trader->present);
    EXPECT_EQ(banners.back(), "Сава отчалил / Вернётся на 5-й день");
    // The trader lets go of the boat at once, but the boat stays in the world until it has sailed
    // out. That is why the list of boats is checked only after the sailing time.
    EXPECT_EQ(trader->boat.get(), nullptr);
    step(Merchant::SAIL_TIME + 0.5);
    EXPECT_TRUE(boats().empty()) << "the boat sails away and is gone";
    // Evening sends a present trader away without a word.
    at(5, 60.0);
    step(0.1);
    ASSERT_TRUE(trader->present);
    banners.clear();
    // The phase is written directly, so the signal is sent by hand for the trader to notice the
    // evening.
    gs->phase = GameState::EVENING;
    gs->phase_changed.emit(GameState::EVENING);
    EXPECT_FALSE(trader->present);
    EXPECT_TRUE(banners.empty());
}

TEST_F(MerchantTest, ADayWithoutAMooringIsSentToo) {
    host_of(2);
    auto* dry = world->add<game_test::FakeIsland>();
    // Ground at 8 m everywhere has no shore, so the search finds no place to moor.
    dry->heights.assign(static_cast<size_t>(IslandMap::SIDE) * IslandMap::SIDE, 8.0f);
    gs->set_island(dry);
    at(3, 50.0);
    step(0.1);
    EXPECT_FALSE(trader->present);
    // The failed attempt still counts as the visit of day 3, so it is not tried again at every
    // step.
    EXPECT_EQ(trader->visit, 3);
    const Sent* st = last(proto::msg::TRADE);
    ASSERT_NE(st, nullptr);
    // Peers are told too: argument 0 says that nobody is present, and argument 6 carries the used
    // visit day.
    EXPECT_FALSE(st->args[0].as_bool());
    EXPECT_EQ(st->args[6].as_int(), 3);
}

TEST_F(MerchantTest, InteractOpensTheScreenAndClosesIt) {
    moored();
    key(eng::Key::E);
    ASSERT_TRUE(panel->is_open());
    EXPECT_TRUE(tree->is_paused()) << "alone the open screen pauses";
    // The open screen takes this press; if the trader answered it as well, the screen would open
    // again at once.
    key(eng::Key::E);
    EXPECT_FALSE(panel->is_open()) << "the same press does not reopen it";
    EXPECT_FALSE(tree->is_paused());
    key(eng::Key::E);
    ASSERT_TRUE(panel->is_open());
    // He sails away: the screen closes.
    trader->depart();
    EXPECT_FALSE(panel->is_open());
    // Too far from the boat: nothing opens.
    at(5, Merchant::ARRIVE_AT);
    trader->arrive();
    // The boat is given time to dock, so the distance of 6 m is the only reason left for the
    // screen to stay shut.
    step(Merchant::SAIL_TIME + 0.1);
    player->set_global_position(trader->pos + Vec3(6.0f, 0.0f, 0.0f));
    key(eng::Key::E);
    EXPECT_FALSE(panel->is_open());
}

TEST_F(MerchantTest, InteractRaisesADownedTeammateFirst) {
    moored();
    ClaimingLink link;
    ReplicationLink::make_live(&link);
    link.claimed = true;
    key(eng::Key::E);
    EXPECT_FALSE(panel->is_open()) << "the press raises the teammate";
    link.claimed = false;
    key(eng::Key::E);
    EXPECT_TRUE(panel->is_open());
    // The link lives on this test's stack, so it is taken out of use before the test returns.
    // Otherwise later code would reach a destroyed object.
    ReplicationLink::make_live(nullptr);
}

// Checks the path of the boat as plain numbers first, then by running frames. The sailing distance
// is 28 m and the time 9 s.
TEST_F(MerchantTest, BoatMotionEndPoints) {
    const Vec3 at(10.0f, 0.0f, 0.0f);
    camp->set_global_position(Vec3(0.0f));
    auto* b = world->add<MerchantBoat>();
    b->place(at, 0.0, true);  // beam +x, away from the camp
    EXPECT_EQ(b->from(), at + Vec3(28.0f, 0.0f, 0.0f));
    EXPECT_EQ(b->flat_at(MerchantBoat::SAILING_IN, 0.0), b->from());
    EXPECT_EQ(b->flat_at(MerchantBoat::SAILING_IN, Merchant::SAIL_TIME), at);
    EXPECT_EQ(b->flat_at(MerchantBoat::SAILING_OUT, Merchant::SAIL_TIME), b->from());
    // Slowing in and speeding out: half the time covers more than half the way in, less out.
    EXPECT_GT(glm::length(b->flat_at(MerchantBoat::SAILING_IN, 4.5) - b->from()), 14.0f);
    // At 4.5 s, half of the time, an even speed would give 14 m in both directions.
    EXPECT_LT(glm::length(b->flat_at(MerchantBoat::SAILING_OUT, 4.5) - at), 14.0f);
    auto* other = world->add<MerchantBoat>();
    other->place(at, eng::TAU / 2.0, true);  // beam -x points at the camp: it comes from the far side
    // Turned half round, the boat would come from the camp's side, so the approach is flipped and
    // starts at the same point as the first. The small tolerance takes up the rounding of the
    // turned direction.
    EXPECT_LT(glm::length(other->from() - (at + Vec3(28.0f, 0.0f, 0.0f))), 1e-3f);
    other->leave(false);
    // Moored after 9 s; riding the sea level.
    for (int i = 0; i < 9 * 60 + 2; ++i) tree->step_frame(1.0 / 60.0);
    EXPECT_TRUE(b->docked());
    const float y0 = b->get_global_position().y;
    // The sea is raised directly, and a single frame must be enough for the moored boat to follow
    // it.
    Flood::cur = 0.4;
    tree->step_frame(1.0 / 60.0);
    EXPECT_NEAR(b->get_global_position().y - y0, 0.4f, 0.02f);
    // Called back while sailing in: out from where it is, its clock started again.
    auto* third = world->add<MerchantBoat>();
    third->place(at, 0.0, true);
    for (int i = 0; i < 3 * 60; ++i) tree->step_frame(1.0 / 60.0);
    // After 3 of the 9 seconds the boat is still on its way. One frame after the call it may have
    // moved by at most 5 cm, so it must not jump to the berth or to its outer end.
    const Vec3 mid = third->get_global_position();
    third->leave(true);
    tree->step_frame(1.0 / 60.0);
    EXPECT_LT(eng::flat_distance(third->get_global_position(), mid), 0.05f);
    EXPECT_EQ(third->mode(), MerchantBoat::SAILING_OUT);
    for (int i = 0; i < 9 * 60 + 2; ++i) tree->step_frame(1.0 / 60.0);
    // Two boats were sent away and have removed themselves; the moored one must remain, and it is
    // compared by pointer.
    EXPECT_EQ(boats(), std::vector<MerchantBoat*>{b}) << "the other two are gone";
}
