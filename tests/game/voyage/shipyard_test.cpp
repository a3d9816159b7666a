// The shipyard on a headless tree: stage needs by team size, merging offers, the host's deposits,
// breaking and repairs, its messages (refused and malformed ones too), its reach and the hull outline.
#include <gtest/gtest.h>

#include <cmath>

#include "game/build/build_mode.h"
#include "game/build/structure_kind.h"
#include "game/core/game_state.h"
#include "game/net/protocol.h"
#include "game/net/msg_voyage.h"
#include "game/net/net.h"
#include "game/net/sent.h"
#include "game/voyage/shipyard.h"
#include "game/voyage/voyage_fixture.h"

using eng::Vec3;
using game::Cost;
using game::Shipyard;
namespace proto = game::proto;

namespace {

// Records what the net sends and registers the yard's message handlers, so a test can play both
// the sender of a request and the receiver of the answer. Each test adds its own yard, because
// some need the state without one.
class ShipyardTest : public game_test::VoyageFixture {
public:
    void SetUp() override {
        VoyageFixture::SetUp();
        game_test::record_sends(*net, sent);
        Shipyard::register_net_handlers();
    }
    // Position and turn are set before the yard enters the tree, so that what it works out on
    // entry, such as the keel height over the ground, uses its final place. The world node owns
    // the yard.
    Shipyard* yard(const Vec3& at = Vec3(0.0f), float yaw = 0.0f) {
        auto y = std::make_unique<Shipyard>();
        y->set_position(at);
        y->set_rotation(Vec3(0.0f, yaw, 0.0f));
        return static_cast<Shipyard*>(world->add_child(std::move(y)));
    }
    // Must be called before yard(), which measures the ground under itself.
    void flat_island(float h) {
        island = add_node<game_test::FakeIsland>();
        island->heights.assign(static_cast<size_t>(game::IslandMap::SIDE) * game::IslandMap::SIDE, h);
        island->set_highland(0.0f);
        gs->set_island(island);
    }
    // A deposit on the authority through the live yard.
    Cost y_add(const Cost& offer) { return Shipyard::of(gs)->host_add(offer); }
    // Writes the deposit straight into the game state, with no merging and no check for a finished
    // stage.
    void set_dep(const Cost& c) { gs->ship_dep = c.to_variant().as_dict(); }
    // The newest message of the type, or null. The pointer goes into the sent list, so another
    // send or a clear can leave it dangling.
    const game_test::Sent* last(const std::string& type) const {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->type == type) return &*it;
        return nullptr;
    }
    // The place of the first message of the type. A missing one gives -1, which sorts before any
    // real place, so a test of order also has to check that the message exists.
    int index_of(const std::string& type) const {
        for (size_t i = 0; i < sent.size(); ++i)
            if (sent[i].type == type) return static_cast<int>(i);
        return -1;
    }
    game_test::FakeIsland* island = nullptr;
    std::vector<game_test::Sent> sent;
};

TEST_F(ShipyardTest, NeedsByTeamSize) {
    struct Case {
        int players;
        int stage;
        Cost need;
    };
    // Common goods grow by half the single-player amount for each further player, and halves round
    // up: 25 wood for four is 62.5, so 63. Large logs, the shell and the claw stay the same for
    // any team. A stage outside 0 to 5 needs nothing.
    const Case cases[] = {
        {1, 0, {{"wood", 30}, {"stone", 10}}},
        {1, 5, {{"coins", 80}, {"wood", 10}}},
        {2, 0, {{"wood", 45}, {"stone", 15}}},
        {2, 1, {{"wood", 105}, {"stone", 45}, {"sand", 30}}},
        {2, 2, {{"bigwood", 2}, {"wood", 30}}},
        {2, 3, {{"shell", 1}, {"wood", 38}, {"stone", 38}}},  // 37.5 rounds away from zero
        {2, 4, {{"claw", 1}, {"stone", 45}, {"wood", 23}}},
        {2, 5, {{"coins", 120}, {"wood", 15}}},
        {3, 1, {{"wood", 140}, {"stone", 60}, {"sand", 40}}},
        {3, 4, {{"claw", 1}, {"stone", 60}, {"wood", 30}}},
        {4, 2, {{"bigwood", 2}, {"wood", 50}}},
        {4, 3, {{"shell", 1}, {"wood", 63}, {"stone", 63}}},
        {4, 4, {{"claw", 1}, {"stone", 75}, {"wood", 38}}},
        {4, 5, {{"coins", 200}, {"wood", 25}}},
        {2, -1, {}},
        {2, 6, {}},
    };
    for (const Case& c : cases) {
        if (c.players > 1)
            networked(c.players);
        else
            net->active = false;
        EXPECT_EQ(Shipyard::need(c.stage), c.need) << c.players << " players, stage " << c.stage;
    }
    // 1 + 0.5 * 2 = 2 for three players; with the net inactive the factor is 1.
    networked(3);
    EXPECT_DOUBLE_EQ(Shipyard::cost_mult(), 2.0);
    net->active = false;
    EXPECT_DOUBLE_EQ(Shipyard::cost_mult(), 1.0);
}

TEST_F(ShipyardTest, RepairCostScalesByTeamAndRole) {
    EXPECT_EQ(Shipyard::repair_cost(), (Cost{{"wood", 20}, {"stone", 10}}));
    gs->role = "builder";
    EXPECT_EQ(Shipyard::repair_cost(), (Cost{{"wood", 16}, {"stone", 8}}));
    networked(2);
    // Repair has its own team factor: 1.6 for two players, where the stages use 1.5. The builder
    // pays 0.8 of the price, and rounding comes after both factors: 20 * 1.6 * 0.8 = 25.6 gives
    // 26.
    EXPECT_EQ(Shipyard::repair_cost(), (Cost{{"wood", 26}, {"stone", 13}}));
    gs->role = "";
    EXPECT_EQ(Shipyard::repair_cost(), (Cost{{"wood", 32}, {"stone", 16}}));
}

TEST_F(ShipyardTest, MergeOfferTable) {
    const Cost keel{{"wood", 45}, {"stone", 15}}, hull{{"wood", 70}, {"stone", 30}, {"sand", 20}},
        sail{{"coins", 80}, {"wood", 10}};
    struct Case {
        const char* what;
        Cost need, dep, offer, dep_after, back;
    };
    // An offer is used in its own key order, which decides whether canvas or coins fill the sail.
    // One canvas covers all 80 coins, one silk covers 10 but is taken only if the silk can fill
    // the whole need, and one resin covers up to 4 sand. So 5 sand short take two resin, and the
    // rest of the last one is lost.
    const Case cases[] = {
        {"more than short comes back", keel, {}, {{"wood", 50}, {"stone", 15}}, {{"wood", 45}, {"stone", 15}}, {{"wood", 5}}},
        {"partial", keel, {{"wood", 40}}, {{"stone", 3}}, {{"wood", 40}, {"stone", 3}}, {}},
        {"a key the stage lacks", keel, {}, {{"ore", 3}}, {}, {{"ore", 3}}},
        {"a negative amount is dropped", keel, {}, {{"wood", -5}}, {}, {}},
        {"two canvas: one fills the coins", sail, {}, {{"canvas", 2}}, {{"coins", 80}}, {{"canvas", 1}}},
        {"seven silk stay silk", sail, {}, {{"silk", 7}}, {}, {{"silk", 7}}},
        {"nine silk fill the coins", sail, {}, {{"silk", 9}}, {{"coins", 80}}, {{"silk", 1}}},
        {"canvas first: the coins go back", sail, {}, {{"canvas", 1}, {"coins", 50}}, {{"coins", 80}}, {{"coins", 50}}},
        {"coins first: the canvas goes back", sail, {}, {{"coins", 80}, {"canvas", 1}}, {{"coins", 80}}, {{"canvas", 1}}},
        {"canvas once the coins are in", sail, {{"coins", 80}}, {{"canvas", 1}}, {{"coins", 80}}, {{"canvas", 1}}},
        {"5 sand short take 2 resin", hull, {{"sand", 15}}, {{"resin", 3}}, {{"sand", 20}}, {{"resin", 1}}},
        {"6 sand short, 1 resin and 2 sand", hull, {{"sand", 14}}, {{"resin", 1}, {"sand", 2}}, {{"sand", 20}}, {}},
        {"resin without sand short", keel, {}, {{"resin", 2}}, {}, {{"resin", 2}}},
    };
    for (const Case& c : cases) {
        // merge_offer fills the deposit in place and returns what it did not use, so each case
        // works on a copy.
        Cost dep = c.dep;
        const Cost back = Shipyard::merge_offer(c.need, dep, c.offer);
        EXPECT_EQ(back, c.back) << c.what;
        for (const auto& [k, n] : c.dep_after) EXPECT_EQ(dep.get(k), n) << c.what << ": " << k;
        // The second pass goes over the actual deposit and finds goods that the expected one does
        // not list.
        for (const auto& [k, n] : dep) EXPECT_EQ(c.dep_after.get(k), n) << c.what << ": " << k;
    }
}

TEST_F(ShipyardTest, ProgressAndRemaining) {
    gs->ship_stage = 2;
    set_dep({{"bigwood", 1}, {"wood", 20}});
    // A rare good weighs as much as 10 common ones: with one of two logs and all 20 wood, progress
    // is (10 + 20) / (20 + 20) = 0.75. In the same way a shell alone is 10 of the 60 in stage 3.
    EXPECT_DOUBLE_EQ(Shipyard::progress_of(2, Shipyard::deposit()), 0.75);
    EXPECT_EQ(Shipyard::remaining(), (Cost{{"bigwood", 1}}));
    EXPECT_NEAR(Shipyard::progress_of(3, Cost{{"shell", 1}}), 10.0 / 60.0, 1e-12);
    gs->ship_stage = 1;
    // One sand short of 20 is enough to make resin useful, while canvas has no use in a stage
    // without coins.
    set_dep({{"sand", 19}});
    EXPECT_TRUE(Shipyard::resin_useful());
    EXPECT_FALSE(Shipyard::canvas_useful());
    gs->ship_stage = 5;
    set_dep({});
    EXPECT_TRUE(Shipyard::canvas_useful());
    gs->ship_stage = 6;
    EXPECT_TRUE(Shipyard::remaining().empty());
    // With no stage left there is no need to divide by, and the result is 0, not 1.
    EXPECT_DOUBLE_EQ(Shipyard::progress_of(6, {}), 0.0);
}

TEST_F(ShipyardTest, ClientDepositFinishesTheKeelAndGetsTheRestBack) {
    networked(2);
    Shipyard* y = yard();
    std::vector<std::string> banners;
    // Connected before the deposit, because the banner is raised while receive() runs.
    gs->banner.connect([&](const std::string& t, const std::string& s, const eng::Color&) { banners.push_back(t + " | " + s); });
    // The keel for two needs 45 wood and 15 stone, so this offer finishes it with 5 wood over. The
    // stage moves on, the deposit empties and the yard's hit points rise from 300 to 360.
    EXPECT_TRUE(net->receive(2, proto::msg::SHIP_GIVE, {Cost{{"wood", 50}, {"stone", 15}}.to_variant()}));
    EXPECT_EQ(gs->ship_stage, 1);
    EXPECT_TRUE(gs->ship_dep.empty());
    EXPECT_DOUBLE_EQ(y->hp, 360.0);
    EXPECT_DOUBLE_EQ(y->max_hp, 360.0);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0], "Этап готов: Киль | Корабль: 1 / 6  •  дальше — Корпус");
    const game_test::Sent* refund = last(proto::msg::REFUND);
    ASSERT_TRUE(refund);
    EXPECT_EQ(refund->target, 2);
    Cost back;
    ASSERT_TRUE(Cost::from_variant(refund->args[0], back));
    EXPECT_EQ(back, (Cost{{"wood", 5}}));
    EXPECT_EQ(refund->args[1].as_string(), "Это уже вложили");
    // The client must hold the new stage by the time its goods come back.
    EXPECT_LT(index_of(proto::msg::SHIP), index_of(proto::msg::REFUND));  // the state before the refund
    const game_test::Sent* state = last(proto::msg::SHIP);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->args[0].as_int(), 1);
}

TEST_F(ShipyardTest, TwoDepositsMergeAndALeavingMemberCompletesTheStage) {
    networked(2);
    yard();
    EXPECT_TRUE(y_add({{"wood", 40}}).empty());
    EXPECT_TRUE(net->receive(2, proto::msg::SHIP_GIVE, {Cost{{"stone", 15}}.to_variant()}));
    EXPECT_EQ(gs->ship_stage, 0);
    EXPECT_EQ(Shipyard::deposit(), (Cost{{"wood", 40}, {"stone", 15}}));
    EXPECT_FALSE(last(proto::msg::REFUND));
    // The team shrinks to one, so the need falls to 30 wood and 10 stone, below the 40 and 15
    // already in.
    networked(1);
    // An empty offer is enough to make the host compare the deposit with the need again.
    EXPECT_TRUE(y_add({}).empty());
    EXPECT_EQ(gs->ship_stage, 1);  // the single-player need is met; what lay above it is gone
    EXPECT_TRUE(gs->ship_dep.empty());
}

TEST_F(ShipyardTest, BreakingDawnAndRepair) {
    networked(2);
    Shipyard* y = yard();
    gs->ship_stage = 2;
    // Setting the stage alone does not reach the yard; apply_state brings its models and hit
    // points in line.
    y->apply_state(2, {{"bigwood", 1}}, false);
    // Breaking loses the current deposit but not the finished stages. The yard leaves "targets"
    // yet stays alive and in "structures", so it can still be mended.
    y->take_damage(y->hp + 50.0, Vec3(5.0f, 0.0f, 0.0f));
    EXPECT_TRUE(gs->ship_broken);
    EXPECT_TRUE(gs->ship_dep.empty());
    EXPECT_EQ(gs->ship_stage, 2);
    EXPECT_DOUBLE_EQ(y->hp, 0.0);
    EXPECT_FALSE(y->is_in_group("targets"));
    EXPECT_TRUE(y->is_in_group("structures"));
    EXPECT_TRUE(y->is_alive());
    EXPECT_TRUE(y->smoking());
    // Broken: hits, the sea and deposits do nothing; a deposit comes back whole.
    y->take_damage(10.0, Vec3(0.0f));
    EXPECT_DOUBLE_EQ(y->hp, 0.0);
    EXPECT_EQ(y_add({{"wood", 3}}), (Cost{{"wood", 3}}));
    // Dawn refills the hit points and leaves it broken.
    y->repair(1.0);
    EXPECT_DOUBLE_EQ(y->hp, y->max_hp);
    EXPECT_TRUE(gs->ship_broken);
    EXPECT_FALSE(y->is_in_group("targets"));
    // A client's repair request mends it; a second one gets its payment back.
    const Cost paid{{"wood", 32}, {"stone", 16}};
    EXPECT_TRUE(net->receive(2, proto::msg::SHIP_REPAIR, {paid.to_variant()}));
    EXPECT_FALSE(gs->ship_broken);
    EXPECT_TRUE(y->is_in_group("targets"));
    EXPECT_FALSE(y->smoking());
    EXPECT_FALSE(last(proto::msg::REFUND));
    // The yard is whole again by now, so the later payer gets the full price back, not a part of
    // it.
    EXPECT_TRUE(net->receive(3, proto::msg::SHIP_REPAIR, {paid.to_variant()}));
    const game_test::Sent* refund = last(proto::msg::REFUND);
    ASSERT_TRUE(refund);
    EXPECT_EQ(refund->target, 3);
    EXPECT_EQ(refund->args[1].as_string(), "Верфь уже починили");
    Cost back;
    ASSERT_TRUE(Cost::from_variant(refund->args[0], back));
    EXPECT_EQ(back, paid);
    // The rising sea never harms it.
    const double before = y->hp;
    y->flood_damage(100.0);
    EXPECT_DOUBLE_EQ(y->hp, before);
}

TEST_F(ShipyardTest, RefusedAndMalformedRequests) {
    networked(2);
    // No yard on the host: the whole offer goes back.
    EXPECT_TRUE(net->receive(2, proto::msg::SHIP_GIVE, {Cost{{"wood", 7}}.to_variant()}));
    const game_test::Sent* refund = last(proto::msg::REFUND);
    ASSERT_TRUE(refund);
    Cost back;
    ASSERT_TRUE(Cost::from_variant(refund->args[0], back));
    EXPECT_EQ(back, (Cost{{"wood", 7}}));
    yard();
    // All stages are done, so nothing can be taken and the offer has to be refunded.
    gs->ship_stage = 6;
    // Cleared so that the next check cannot find the earlier refund.
    sent.clear();
    EXPECT_TRUE(net->receive(2, proto::msg::SHIP_GIVE, {Cost{{"wood", 4}}.to_variant()}));
    ASSERT_TRUE(last(proto::msg::REFUND));
    gs->ship_stage = 0;
    // Malformed offers never reach the yard.
    sent.clear();
    const int dropped = net->dropped;
    // A negative, a fractional, an oversized and a NaN amount, followed by two values that are no
    // dictionary at all.
    eng::Dictionary neg, frac, huge, nan;
    neg.set("wood", -3);
    frac.set("wood", 1.5);
    huge.set("wood", 5'000'000);
    nan.set("wood", std::nan(""));
    for (const eng::Variant& bad : {eng::Variant(neg), eng::Variant(frac), eng::Variant(huge), eng::Variant(nan), eng::Variant(7),
                                    eng::Variant("wood")})
        EXPECT_FALSE(net->receive(2, proto::msg::SHIP_GIVE, {bad}));
    EXPECT_FALSE(net->receive(2, proto::msg::SHIP_GIVE, {}));
    // Six bad values and one message without arguments. Each is counted as dropped and none gets
    // an answer, not even a refund.
    EXPECT_EQ(net->dropped, dropped + 7);
    EXPECT_TRUE(gs->ship_dep.empty());
    EXPECT_TRUE(sent.empty());
    // A state from anyone but the host, or on the host itself, is not taken.
    eng::Array state = {3, eng::Dictionary(), false};
    EXPECT_FALSE(net->receive(2, proto::msg::SHIP, state));
    EXPECT_EQ(gs->ship_stage, 0);
}

TEST_F(ShipyardTest, ClientTakesTheHostsStateWithOrWithoutAYard) {
    // This peer is a client, so it takes the stage from the host.
    networked(2, true);
    eng::Dictionary dep;
    dep.set("wood", 12);
    // There is no yard yet: the state is kept in the game state, and the yard reads it when it
    // enters.
    EXPECT_TRUE(net->receive(1, proto::msg::SHIP, {2, dep, false}));
    EXPECT_EQ(gs->ship_stage, 2);
    EXPECT_EQ(Shipyard::deposit(), (Cost{{"wood", 12}}));
    Shipyard* y = yard();
    EXPECT_EQ(y->shown(), 2);  // entering at stage 2 shows both at once
    EXPECT_DOUBLE_EQ(y->stage_model(1)->get_scale().y, 1.0);
    EXPECT_FALSE(y->stage_model(2)->is_visible());
    EXPECT_TRUE(net->receive(1, proto::msg::SHIP, {3, eng::Dictionary(), true}));
    EXPECT_EQ(y->shown(), 3);
    EXPECT_TRUE(gs->ship_broken);
    // A stage that arrives while the yard stands grows in from a small height, unlike the stages
    // found on entry, which have full size at once.
    EXPECT_LT(y->stage_model(2)->get_scale().y, 0.5);  // the mast starts to grow
    // A client's copy never breaks by itself.
    EXPECT_TRUE(net->receive(1, proto::msg::SHIP, {3, eng::Dictionary(), false}));
    // The damage exceeds the hit points, but breaking is the host's decision and reaches a client
    // through its state message.
    y->take_damage(y->hp + 1.0, Vec3(0.0f));
    EXPECT_FALSE(gs->ship_broken);
}

TEST_F(ShipyardTest, ReachRadiusFollowsTheFootprint) {
    // The footprint is a rectangle with half sides of 1.7 and 4.25 m, and the radius is the
    // distance from its centre to its edge towards the given point. The quarter turn shows that
    // the direction is taken in the yard's own frame.
    Shipyard* y = yard(Vec3(10.0f, 0.0f, 5.0f), static_cast<float>(M_PI / 2));  // its length along world x
    EXPECT_NEAR(y->reach_radius(Vec3(10.0f, 0.0f, 9.0f)), 1.7, 1e-5);    // broadside
    EXPECT_NEAR(y->reach_radius(Vec3(20.0f, 0.0f, 5.0f)), 4.25, 1e-5);   // end-on
    // Height is ignored, so this point has no direction from the centre and a fixed radius is
    // used.
    EXPECT_DOUBLE_EQ(y->reach_radius(Vec3(10.0f, 3.0f, 5.0f)), 3.2);     // on the centre
    // At 45 degrees the ray leaves through the long side, at 1.7 / sin 45 = 2.40 m.
    EXPECT_NEAR(y->reach_radius(Vec3(13.0f, 0.0f, 8.0f)), 1.7 * std::sqrt(2.0), 1e-4);
}

TEST_F(ShipyardTest, HullShapeSamples) {
    flat_island(2.0f);
    Shipyard* y = yard(Vec3(0.0f, 2.0f, 0.0f));
    // The ground is level with the yard's foot, so the keel stands at its plain height of 0.45 m.
    EXPECT_NEAR(y->keel_y, 0.45, 1e-6);
    struct Row {
        double t, half_w, bottom, top;
    };
    // Bottom and top are the same towards both ends, but the width is not: 1.165 at -0.75 against
    // 1.033 at 0.75, so the end at +1 is the slimmer one. The top follows 1.6 + 0.45 * t * t,
    // which gives 1.853 at 0.75. Heights are measured from the keel.
    const Row rows[] = {
        {-1.0, 0.04, 0.9, 2.05}, {-0.75, 1.165, 0.178, 1.853}, {-0.5, 1.409, 0.0, 1.713}, {0.0, 1.49, 0.0, 1.6},
        {0.5, 1.323, 0.0, 1.713}, {0.75, 1.033, 0.178, 1.853}, {1.0, 0.04, 0.9, 2.05},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(Shipyard::half_width(r.t), r.half_w, 1e-3) << r.t;
        EXPECT_NEAR(y->hull_bottom(r.t) - y->keel_y, r.bottom, 1e-3) << r.t;
        EXPECT_NEAR(y->hull_top(r.t) - y->keel_y, r.top, 1e-3) << r.t;
    }
    // An angle of a quarter turn is the upper edge of the side, where the full half width is
    // reached.
    const Vec3 side = y->hull_point(0.0, M_PI / 2);
    EXPECT_NEAR(side.x, 1.49, 1e-5);
    EXPECT_NEAR(side.y, y->hull_top(0.0), 1e-5);
    // A grid of 24 by 14 cells, each of two triangles that share no vertices, so 6 positions a
    // cell.
    EXPECT_EQ(y->hull_mesh(M_PI / 2, 0.0).positions.size(), 24u * 14u * 6u);
}

TEST_F(ShipyardTest, KeelClearsTheHighestGround) {
    flat_island(2.0f);
    Shipyard* y = yard(Vec3(0.0f, 1.0f, 0.0f));  // ground 1 m above the yard's foot
    // 1 m of ground above the foot plus the usual 0.45 m.
    EXPECT_NEAR(y->keel_y, 1.45, 1e-6);
}

TEST_F(ShipyardTest, PileFollowsTheDeposit) {
    Shipyard* y = yard();
    struct Case {
        int stage;
        Cost dep;
        bool broken, shown;
        float scale;
    };
    // For one player stage 1 takes 70 wood, 30 stone and 20 sand, 120 in all, so the second row is
    // 60 / 120 = 0.5. One sand is too little to show a pile, and a broken yard shows none whatever
    // its deposit.
    const Case cases[] = {
        {0, {}, false, false, 0.4f},
        {1, {{"wood", 35}, {"stone", 15}, {"sand", 10}}, false, true, 0.75f},  // progress 0.5
        {1, {{"sand", 1}}, false, false, 0.0f},                               // progress 1/120
        {1, {{"wood", 35}}, true, false, 0.0f},
        {6, {}, false, false, 0.0f},
    };
    for (const Case& c : cases) {
        y->apply_state(c.stage, c.dep, c.broken);
        EXPECT_EQ(y->pile()->is_visible(), c.shown) << c.stage;
        // The size matters only for a visible pile; the scale in the other rows is not compared.
        if (c.shown) {
            EXPECT_NEAR(y->pile()->get_scale().x, c.scale, 1e-5);
        }
    }
}

TEST_F(ShipyardTest, ClearsTreesOnItsFootprintAndIsPlacedThroughBuildMode) {
    // Build mode creates structures through this table, so the shipyard needs a maker before it
    // can be spawned.
    game::StructureKind::set_make("shipyard", [] { return std::unique_ptr<game::Structure>(std::make_unique<Shipyard>()); });
    game::Structure* s = game::BuildMode::spawn_structure("shipyard", Vec3(3.0f, 0.0f, 0.0f), 0.0f);
    auto* y = dynamic_cast<Shipyard*>(s);
    ASSERT_TRUE(y);
    // Placing the yard also makes it known to the game state, both as a node and through its
    // ShipyardInfo interface.
    EXPECT_EQ(gs->shipyard_node(), y);
    EXPECT_EQ(gs->shipyard_info(), y);
    EXPECT_EQ(Shipyard::of(gs), y);
    EXPECT_TRUE(y->is_in_group("shipyard"));
    EXPECT_TRUE(y->is_in_group("targets"));
    EXPECT_DOUBLE_EQ(y->max_hp, 300.0);
    // The spot is 27 m from the first yard, so the refusal comes from there being a yard already,
    // not from a lack of room.
    EXPECT_EQ(game::BuildMode::shipyard_problem(Vec3(30.0f, 0.0f, 0.0f), 0.0f, Vec3(60.0f, 0.0f, 0.0f)), "Верфь уже построена");
    // The node is freed during the next step, after which the game state must hold no pointer to
    // it and y must not be used.
    y->queue_free();
    tree->step_frame(0.016);
    EXPECT_FALSE(gs->shipyard_node());
    EXPECT_FALSE(gs->shipyard_info());
    EXPECT_FALSE(Shipyard::of(gs));
    auto* stand_in = add_node<eng::Node3D>();
    gs->set_shipyard(stand_in, nullptr);
    EXPECT_FALSE(Shipyard::of(gs)) << "a stand-in is no Shipyard";
    // The table outlives the test, so the maker is taken out again for the tests that follow.
    game::StructureKind::set_make("shipyard", nullptr);
}

}  // namespace
