// The live sea: tables of wading, flood damage and sinking; the drowning timeline; the camp warning;
// the tide line; the camp move and its network guard; the run to the summit.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/rng.h"
#include "engine/render/camera3d.h"
#include "game/build/build_mode.h"
#include "game/build/camp.h"
#include "game/build/camp_move.h"
#include "game/core/game_state.h"
#include "game/gather/rock3d.h"
#include "game/gather/tree3d.h"
#include "game/replication/net_game.h"
#include "game/replication/remote_player.h"
#include "game/net/protocol.h"
#include "game/net/msg_build.h"
#include "game/net/msg_world.h"
#include "game/net/net.h"
#include "game/world/flood.h"
#include "game/world/island3d.h"
#include "game/world/world_fixture.h"

using eng::Vec3;
using game::Flood;
using game::RunState;

namespace {

// The sea's level and its freeze are class-wide values in Flood, while island and flood stay null
// until make_sea has run. A test therefore calls make_sea first, then hold.
class FloodTest : public game_test::WorldFixture {
public:
    // A sea over an island without ground (enough for levels, sinking and the player).
    void make_sea(bool generated = false) {
        island = add_node<game::Island3D>();
        // The fixed argument gives the same terrain on each run, which the tests that search for
        // places or read heights depend on.
        if (generated) island->generate(7);
        gs->set_island(island);
        make_cycle();
        flood = add_node<Flood>();
    }
    // The tide held at `level` from the next frame on.
    void hold(double level) {
        // A value of zero or more pins the tide, and -1.0 means it is not pinned. The short frame
        // lets the node carry the value into Flood::cur before the test reads anything.
        Flood::frozen = level;
        tree->step_frame(0.01);
    }
    game::Island3D* island = nullptr;
    Flood* flood = nullptr;
};

class FakeTurret : public eng::Node3D, public game::Living {
public:
    bool is_alive() const override { return true; }
};

}  // namespace

TEST_F(FloodTest, WadingSlowsBetweenHalfAMetreAndOneAndAThird) {
    make_sea();
    // The multiplier falls in a straight line from 1.0 at 0.55 m to 0.55 at 1.35 m and is flat
    // outside that span. At 0.95 m, halfway, it is 1 - 0.45 / 2 = 0.775.
    const std::pair<double, double> rows[] = {{0.0, 1.0}, {0.55, 1.0}, {0.95, 0.775}, {1.35, 0.55}, {3.0, 0.55}};
    for (auto [depth, mult] : rows) {
        // Depth is written straight into the node and read back with no frame between, since a
        // frame would work it out anew.
        flood->depth = depth;
        EXPECT_NEAR(flood->wade_mult(), mult, 1e-9) << depth;
    }
}

TEST_F(FloodTest, FloodDamageGrowsWithDepthOnTheAuthorityOnly) {
    make_sea();
    // Water over the base -> share of maximum hit points lost per second.
    const std::pair<float, double> rows[] = {{0.11f, 0.0}, {0.15f, 0.006}, {0.3f, 0.012}, {0.6f, 0.024}, {0.9f, 0.036}, {2.0f, 0.036}};
    std::vector<game_test::FakeStructure*> s;
    for (auto [water, rate] : rows) {
        auto* f = add_node<game_test::FakeStructure>("structures");
        // With the sea held at 1.0, a base at 1 - water stands exactly that deep. The rate is 0.04
        // per metre, so 0.3 m gives 0.012; it stops growing at 0.9 m, and 0.11 m is still too
        // shallow to do harm.
        f->set_global_position(Vec3(0.0f, 1.0f - water, 0.0f));
        s.push_back(f);
    }
    hold(1.0);
    for (int n = 0; n < 100; ++n) tree->step_frame(0.1);  // ten seconds
    // Every structure was worn for the same gathered seconds, at its own rate.
    EXPECT_EQ(s[0]->hp, 100.0);
    // The worn time is read back from the 0.15 m structure: a loss of 6 points would mean 6 / (100
    // * 0.006) = 10 s. The lower bound of 9 leaves room for seconds gathered but not yet applied.
    const double seconds = (100.0 - s[1]->hp) / (100.0 * rows[1].second);
    EXPECT_GT(seconds, 9.0);
    EXPECT_LE(seconds, 10.01);
    for (size_t k = 1; k < s.size(); ++k)
        EXPECT_NEAR(100.0 - s[k]->hp, 100.0 * rows[k].second * seconds, 1e-6) << rows[k].first;

    // The second argument makes this peer a client, so the same water must now leave the hit
    // points alone for three more seconds.
    networked(2, true);
    const double before = s.back()->hp;
    for (int n = 0; n < 30; ++n) tree->step_frame(0.1);
    EXPECT_EQ(s.back()->hp, before) << "clients follow the host's hit points";
}

TEST_F(FloodTest, TreesAndRocksSinkPastTwentyCentimetres) {
    make_sea();
    eng::Rng rng(1);
    auto* standing = add_node<game::Tree3D>("trees");
    standing->setup(game::Tree3D::OAK, rng);
    // The limit itself still counts as standing: 1.0 - 0.8 is 0.2 m, and the pine one centimetre
    // lower is already past it.
    standing->set_global_position(Vec3(0.0f, 0.8f, 0.0f));
    auto* sinking = add_node<game::Tree3D>("trees");
    sinking->setup(game::Tree3D::PINE, rng);
    sinking->set_global_position(Vec3(5.0f, 0.79f, 0.0f));
    auto* rock = add_node<game::Rock3D>("rocks");
    rock->setup(1.0f, rng);
    rock->set_global_position(Vec3(-5.0f, 0.7f, 0.0f));
    hold(1.0);
    tree->step_frame(0.6);
    EXPECT_FALSE(standing->is_drowned()) << "0.2 m over its base: it stands";
    EXPECT_TRUE(sinking->is_drowned()) << "0.21 m: it sinks";
    EXPECT_TRUE(rock->is_drowned());
}

// Past 1.3 m the breath lasts 2 s; then 4.5 hit points every half second; surfacing refills it.
TEST_F(FloodTest, DrowningTimeline) {
    make_sea();
    auto* player = add_node<game_test::FakePlayer>();
    gs->set_player(player);
    hold(2.0);
    // Depth is the level minus the player's height, so 0.7 under a sea at 2.0 is the deepest point
    // that still allows breathing. The next position is one centimetre lower and starts the breath
    // running out.
    player->set_global_position(Vec3(0.0f, 2.0f - 1.3f, 0.0f));
    tree->step_frame(0.1);
    EXPECT_FALSE(flood->drowning) << "1.3 m under water is still breathing";
    player->set_global_position(Vec3(0.0f, 2.0f - 1.31f, 0.0f));
    std::vector<double> hp;
    for (int n = 0; n < 40; ++n) {  // 4 s in steps of 0.1 s
        tree->step_frame(0.1);
        // Sample k is taken after (k + 1) * 0.1 s, so hp[18] is at 1.9 s, hp[23] at 2.4 s and
        // hp[37] at 3.8 s. They lie between the hits at 2.5, 3.0 and 3.5 s, so rounding in the
        // summed steps cannot shift a result.
        hp.push_back(gs->hp);
    }
    EXPECT_TRUE(flood->drowning);
    EXPECT_EQ(flood->breath, 0.0);
    EXPECT_DOUBLE_EQ(hp[18], 100.0) << "no harm while the breath lasts";
    EXPECT_DOUBLE_EQ(hp[23], 100.0) << "the first half second of drowning";
    EXPECT_NEAR(hp[37], 100.0 - 3 * 4.5, 1e-6) << "4.5 at 2.5, 3.0 and 3.5 s";
    EXPECT_EQ(player->hurts, 0) << "no knock-back from water";

    player->set_global_position(Vec3(0.0f, 5.0f, 0.0f));
    // Breath returns at 1.5 s per second: 13 steps give 1.95 of 2 s, and the 14th would give 2.1
    // but is capped at BREATH.
    for (int n = 0; n < 13; ++n) tree->step_frame(0.1);
    EXPECT_LT(flood->breath, Flood::BREATH);
    tree->step_frame(0.1);
    EXPECT_DOUBLE_EQ(flood->breath, Flood::BREATH) << "back in 1.33 s";
    EXPECT_EQ(flood->depth, 0.0);
}

TEST_F(FloodTest, CampWarningOncePerNightNeverByDay) {
    make_sea();
    auto* camp = add_node<game::Camp>();
    gs->set_camp(camp);
    camp->set_global_position(Vec3(0.0f, 0.3f, 0.0f));
    hold(0.2);
    for (int n = 0; n < 4; ++n) tree->step_frame(0.5);
    EXPECT_TRUE(banners.empty()) << "water above the camp by day: no warning";
    // The phase is set by hand without the signal, so the once-a-night flag changes only where the
    // test emits phase_changed itself.
    cycle->phase = gs->phase = RunState::NIGHT;
    for (int n = 0; n < 6; ++n) tree->step_frame(0.5);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0], "Вода подходит к лагерю!");
    EXPECT_EQ(subtitles[0], "Перенеси лагерь выше (Tab)");
    // Only the signal says evening; gs->phase stays NIGHT, so the warning may come again at once
    // and the second banner proves that the flag was cleared.
    gs->phase_changed.emit(RunState::EVENING);  // the next evening clears the flag
    for (int n = 0; n < 2; ++n) tree->step_frame(0.5);
    EXPECT_EQ(banners.size(), 2u);
}

TEST_F(FloodTest, TideLineAndLandLeft) {
    make_sea(true);
    tree->step_frame(0.01);
    EXPECT_EQ(flood->hud_text(), "Прилив +0.00 м  •  суши 100%  •  ночью ≈ +32 см");
    cycle->phase = gs->phase = RunState::NIGHT;
    // Sixty seconds is half of the first night, so the level is 0.324 * 0.5 = 0.162. By night the
    // text says that the water is rising instead of giving the land share and the forecast.
    cycle->t = 60.0;
    tree->step_frame(0.01);
    EXPECT_NEAR(Flood::cur, 0.162, 0.001) << "half the first night's rise at its middle";
    EXPECT_EQ(flood->hud_text(), "Прилив +0.16 м  •  вода поднимается");
    cycle->phase = gs->phase = RunState::DAWN;
    cycle->t = 0.0;
    // The fields are set before the signal goes out, so whoever listens already sees dawn. The
    // land share must then match the whole first rise, 0.324 m.
    gs->phase_changed.emit(RunState::DAWN);
    tree->step_frame(0.01);
    EXPECT_NEAR(flood->land_left, island->land_fraction(0.324f), 1e-6);
    EXPECT_LT(flood->land_left, 1.0f);
    EXPECT_NE(flood->hud_text().find("ночью ≈ +31 см"), std::string::npos) << "night 2 rises 0.3064 m";
    // Called without a level, freeze holds the present one. By the schedule, night 9 would stand
    // more than 1.5 m up, so a level still at 0.324 shows that the day no longer matters.
    Flood::freeze();
    gs->day = 9;
    cycle->phase = gs->phase = RunState::NIGHT;
    tree->step_frame(0.01);
    EXPECT_NEAR(Flood::cur, 0.324, 0.001) << "a frozen tide no longer rises";
    EXPECT_NE(flood->hud_text().find("прилив остановлен"), std::string::npos);
}

// The summit is reached about 90 s into night 22, once, and only then.
TEST_F(FloodTest, RunEndsOnceAtTheSummit) {
    make_sea();
    // This island has no generated ground, so the summit height is set by hand from the same
    // schedule the sea follows.
    island->summit_h = static_cast<float>(Flood::level_after(Flood::SUMMIT_NIGHT) + Flood::SUMMIT_ABOVE);
    int deaths = 0;
    gs->died.connect(gs, [&] { ++deaths; });
    gs->day = 22;
    cycle->phase = gs->phase = RunState::NIGHT;
    cycle->t = 80.0;
    // Starting at 80 s, the 200 steps reach to about 100 s. Stopping at game_over leaves cycle->t
    // at the moment the run ended.
    for (int n = 0; n < 200 && !gs->game_over; ++n) tree->step_frame(0.1);
    EXPECT_EQ(gs->lose_reason, "flood");
    EXPECT_NEAR(cycle->t, 90.0, 3.0);
    // Two more seconds past the end: died must not be emitted again.
    for (int n = 0; n < 20; ++n) tree->step_frame(0.1);
    EXPECT_EQ(deaths, 1);
}

TEST_F(FloodTest, LeavingResetsTheClassWideSea) {
    make_sea();
    hold(1.5);
    EXPECT_EQ(Flood::cur, 1.5);
    EXPECT_EQ(Flood::inst.get(), flood);
    // Taking the node out of the tree must clear the level, the freeze and the instance pointer,
    // or the next sea would start from this one's values.
    tree->get_root()->remove_child(flood);
    EXPECT_EQ(Flood::cur, 0.0);
    EXPECT_EQ(Flood::frozen, -1.0);
    EXPECT_EQ(Flood::inst.get(), nullptr);
}

namespace {

// Puts a camp with two turrets on real terrain and looks for a valid higher place for it. The
// fixture has the same name as the class under test, so the tests must write game::CampMove in
// full.
class CampMove : public FloodTest {
public:
    void SetUp() override {
        FloodTest::SetUp();
        make_sea(true);
        camp = add_node<game::Camp>();
        gs->set_camp(camp);
        // The camp stands 0.05 m below the spawn point, an offset that a move has to keep.
        camp->set_global_position(island->spawn_point - Vec3(0.0f, 0.05f, 0.0f));
        island->add_no_dig_zone(camp->get_global_position());
        for (const Vec3& off : {Vec3(3.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, -4.0f)}) {
            auto* t = add_node<FakeTurret>("turrets");
            t->set_global_position(camp->get_global_position() + off);
            turrets.push_back(t);
        }
        // Somewhere higher, 8 .. 30 m away, flat enough.
        eng::Rng rng(2);
        const Vec3 c = camp->get_global_position();
        for (int n = 0; n < 20000; ++n) {
            // The candidate keeps the camp's own height as y, so tests that need the ground under
            // target ask height_at.
            const Vec3 p = c + Vec3(rng.randf_range(-30.0f, 30.0f), 0.0f, rng.randf_range(-30.0f, 30.0f));
            if (eng::flat_distance(p, c) > 8.0f && game::CampMove::problem(p).empty()) {
                target = p;
                break;
            }
        }
    }
    game::Camp* camp = nullptr;
    std::vector<FakeTurret*> turrets;
    // An x of 1000 means that the search found nothing; tests that use target assert x below 500
    // first.
    Vec3 target{1000.0f};
};

}  // namespace

TEST_F(CampMove, CarriesTheTurretsKeepingTheirOffsets) {
    ASSERT_LT(target.x, 500.0f) << "no place for the camp found";
    EXPECT_EQ(game::CampMove::zone_turrets().size(), 2u);
    eng::Rng rng(4);
    auto* near_tree = add_node<game::Tree3D>("trees");
    near_tree->setup(game::Tree3D::OAK, rng);
    near_tree->set_global_position(target + Vec3(2.0f, 0.0f, 1.0f));
    // The heights below are read after this call, so they describe the levelled pad and not the
    // slope that was there before.
    game::CampMove::apply(target);
    const Vec3 c = camp->get_global_position();
    EXPECT_FLOAT_EQ(c.x, target.x);
    EXPECT_NEAR(c.y, island->height_at(target) - 0.05f, 1e-4f);
    EXPECT_NEAR(island->height_at(target + Vec3(1.0f, 0.0f, 0.0f)), island->height_at(target), 1e-3f) << "a level pad";
    EXPECT_NEAR(island->spawn_point.y, c.y + 0.05f, 1e-5f);
    EXPECT_TRUE(island->in_no_dig_zone(target));
    // The spawn point has moved with the camp by now, so this probe lies 30 m off on both axes,
    // about 42 m from the new camp and outside its zone.
    EXPECT_FALSE(island->in_no_dig_zone(island->spawn_point + (c - target) - Vec3(30.0f, 0.0f, 30.0f)));
    EXPECT_NEAR(turrets[0]->get_global_position().x - c.x, 3.0f, 1e-4f);
    EXPECT_NEAR(turrets[1]->get_global_position().z - c.z, -4.0f, 1e-4f);
    EXPECT_TRUE(near_tree->is_drowned()) << "cleared for the camp";
    ASSERT_FALSE(banners.empty());
    EXPECT_EQ(banners.back(), "Лагерь перенесён");
    EXPECT_EQ(subtitles.back(), "Костёр горит на новом месте, выше над водой • турели переехали вместе с ним: 2");
}

TEST_F(CampMove, PlaceChecks) {
    const Vec3 c = camp->get_global_position();
    EXPECT_EQ(game::CampMove::problem(Vec3(140.0f, 0.0f, 140.0f)), "Слишком низко — вода рядом");
    // Beside the camp on its own pad: not higher.
    EXPECT_EQ(game::CampMove::problem(c + Vec3(2.0f, 0.0f, 0.0f)), "Нужно место выше, чем сейчас (хотя бы на 0,5 м)");
    // The last answer shows that height is checked before distance, as 2 m away is also too close.
    // Lowering the camp by 3 m makes the same ground high enough, so the distance rule gets to
    // answer.
    camp->set_global_position(c - Vec3(0.0f, 3.0f, 0.0f));
    EXPECT_EQ(game::CampMove::problem(c + Vec3(5.9f, 0.0f, 0.0f)), "Слишком близко к старому месту");
}

// The shop's camp move as the player makes it: build mode's camp kind checks the place the camera
// looks at, pays and moves the camp, and ends.
TEST_F(CampMove, PlacedThroughBuildMode) {
    ASSERT_LT(target.x, 500.0f) << "no place for the camp found";
    gs->coins = gs->wood = gs->stone = 100;
    // The price is read before the move, so the payment is compared with what was asked at that
    // time.
    const game::Cost cost = gs->camp_move_cost();
    auto* cam = add_node<eng::Camera3D>();
    const Vec3 ground(target.x, island->height_at(target), target.z);
    // Two metres up and two back, the camera looks down at 45 degrees straight at the target, so
    // the place found should be within 0.3 m of it.
    cam->look_at_from_position(ground + Vec3(0.0f, 2.0f, 2.0f), ground);
    cam->make_current();
    auto* bm = add_node<game::BuildMode>();
    bm->start("camp");
    // The place is worked out by hand here instead of by a frame, and it must be valid before
    // place is called.
    bm->update_place();
    ASSERT_TRUE(bm->valid()) << bm->reason();
    EXPECT_LT(eng::flat_distance(bm->pos(), target), 0.3f);
    bm->place();
    EXPECT_FALSE(bm->active());
    EXPECT_LT(eng::flat_distance(camp->get_global_position(), target), 0.3f);
    EXPECT_EQ(gs->coins, 100 - cost.get("coins"));
    EXPECT_EQ(gs->wood, 100 - cost.get("wood"));
    EXPECT_EQ(gs->stats["built"], 0) << "a move is not a building";
}

// A client's camp move reaches the host as "cmove": nonsense is dropped, a refused place is paid
// back, a good one moves the camp and goes out as "cmv".
TEST_F(CampMove, HostChecksAClientsRequest) {
    ASSERT_LT(target.x, 500.0f);
    networked(2);
    std::vector<std::pair<int, std::string>> sent;
    // The transport records messages in order instead of sending them, so the test can count the
    // replies.
    net->set_transport([&](int to, const std::string& type, const eng::Array&) { sent.emplace_back(to, type); });
    auto* ng = add_node<game::NetGame>();
    ng->register_handlers();
    const Vec3 c = camp->get_global_position();
    const eng::Variant paid = game::Cost{{"wood", 5}}.to_variant();
    // Not-a-number, infinite and far-off positions get no answer at all, not even a refund.
    for (const Vec3& bad : {Vec3(NAN, 0, 0), Vec3(0, 0, INFINITY), Vec3(400.0f, 5.0f, 0.0f)})
        net->receive(2, game::proto::msg::CAMP_MOVE, {bad, paid});
    EXPECT_TRUE(sent.empty());
    // This position is well formed but not higher than the camp, so the cost goes back to sender 2
    // and the camp stays.
    net->receive(2, game::proto::msg::CAMP_MOVE, {c + Vec3(2.0f, 0.0f, 0.0f), paid});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::pair<int, std::string>{2, game::proto::msg::REFUND}));
    EXPECT_EQ(camp->get_global_position(), c);
    net->receive(2, game::proto::msg::CAMP_MOVE, {target, paid});
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].second, game::proto::msg::CAMP_MOVED);
    EXPECT_FLOAT_EQ(camp->get_global_position().x, target.x);
}

TEST_F(FloodTest, PeersDigsArriveCheckedAndAreNotEchoed) {
    make_sea(true);
    networked(2, true);
    std::vector<std::string> sent;
    net->set_transport([&](int, const std::string& type, const eng::Array&) { sent.push_back(type); });
    auto* ng = add_node<game::NetGame>();
    ng->register_handlers();
    // A full copy, so that a change to any single height shows up in the comparison.
    const std::vector<float> before = island->heights;
    eng::Vec3 p = island->spawn_point + Vec3(20.0f, 0.0f, 20.0f);
    if (!gs->world.get()) gs->world = add_node<eng::Node3D>();
    ng->make_avatar(3)->apply_state(p, 0.0f, 0.0f, 1, 100.0, false);  // the digger stands there
    // In turn: a position that is not a number, one too far off, a depth that is not a number, a
    // huge depth, a missing depth, and a number where the position belongs.
    for (const eng::Array& bad : {eng::Array{Vec3(NAN, 0, 0), 0.3}, eng::Array{Vec3(200.0f, 0, 0), 0.3},
                                  eng::Array{Vec3(10.0f, 0, 10.0f), NAN}, eng::Array{Vec3(10.0f, 0, 10.0f), 1e9},
                                  eng::Array{Vec3(10.0f, 0, 10.0f)}, eng::Array{1, 0.3}})
        net->receive(3, game::proto::msg::DIG, bad);
    EXPECT_EQ(island->heights, before);
    net->receive(3, game::proto::msg::DIG, {p, 0.32});
    EXPECT_NE(island->heights, before);
    EXPECT_TRUE(sent.empty()) << "a received dig is never sent again";
    // A local dig does go out, which also proves that the empty list above was not due to a dead
    // transport.
    island->dig(p + Vec3(3.0f, 0.0f, 0.0f), 0.32f);
    EXPECT_EQ(sent, std::vector<std::string>{game::proto::msg::DIG});
}
