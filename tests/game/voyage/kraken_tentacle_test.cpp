// The sea monster's tentacles: stats, the host's pose machine per kind, landing, seizing and the
// carry's endings, the snapshot value a client decodes, the body curve and the severing at death.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/label3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/standard_material.h"
#include "game/creatures/enemy_spawner.h"
#include "game/player/player_fp.h"
#include "game/voyage/kraken_tentacle.h"
#include "game/voyage/sea_run_fixture.h"
#include "game/core/game_state.h"

using eng::Vec3;
using game::KrakenTentacle;
using game::Voyage;
using P = game::KrakenTentacle::P;

namespace {

// Another member's body on deck: it can be down, and damage to it is recorded.
class Mate : public eng::Node3D, public game::DownState, public game::MemberBody, public game::RemoteHurtable {
public:
    bool down = false;
    int peer = 2;
    // A running sum, so a test can tell one blow from two.
    double hurt = 0.0;
    bool is_down() const override { return down; }
    int member_peer() const override { return peer; }
    void remote_hurt(double amount, const Vec3&) override { hurt += amount; }
};

// Puts a tentacle beside a ship that stays still, in the fight state and with the director idle,
// so only what a test sets off moves the pose machine. The player stands amidships and is in the
// "players" group, where tentacles look for targets.
class TentacleTest : public game_test::SeaRunFixture {
public:
    void SetUp() override {
        SeaRunFixture::SetUp();
        KrakenTentacle::add_kinds();
        spawner = add_node<game::EnemySpawner>();
        launch(Vec3(0.0f, 0.0f, -500.0f), eng::PI);  // this close to the harbour the fighting ship stands still
        voyage->cast = new game_test::StubCast();    // a monster that never comes up: the director waits
        voyage->state = game::SeaVoyage::FIGHT;
        player->add_to_group("players");
        on_deck(player, 0.0f, 0.0f);
    }
    // A tentacle of `kind` beside the hull on `side`, at length position t, risen and idle or holding.
    KrakenTentacle* make(const std::string& kind, int side, float t = 0.0f, bool risen = true) {
        // The spot is worked out in the ship's flat frame: 1.2 m outside the hull's half width at
        // t, and 4 m along for each unit of t, so t = 0.4 is 1.6 m from the middle.
        const eng::Transform3D xf = voyage->flat_xf();
        const Vec3 at = xf.xform(Vec3(static_cast<float>(side) * (hull->half_w(t) + 1.2f), 0.0f, t * 4.0f));
        // A grab faces straight across the hull, so it meets the rail square on; the other kinds
        // face the ship's centre, so their yaw changes with t.
        const Vec3 to = kind == "grab" ? at + xf.basis * Vec3(static_cast<float>(-side), 0.0f, 0.0f) : voyage->pos;
        KrakenTentacle* k = KrakenTentacle::spawn(kind, at, std::atan2(to.x - at.x, to.z - at.z), side, false);
        // A full rise takes 1 / 0.9 s, about 1.11, so 1.2 s leaves it just past the rise. A caller
        // that wants to time the rise passes false.
        if (k && risen) steps(1.2);
        return k;
    }
    void on_deck(eng::Node3D* n, float x, float t) { n->set_global_position(hull->deck_point(x, t)); }
    // Steps until the pose changes (at most `limit` s); the seconds it took.
    double until_pose_changes(KrakenTentacle* k, double limit = 10.0) {
        // The pose is compared with the one at the call, so call this right after the previous
        // change. The step that brings the change is counted, and a result near the limit means
        // that the pose did not change.
        const P was = k->pose;
        double s = 0.0;
        while (k->pose == was && s < limit) {
            tree->step_frame(DT);
            s += DT;
        }
        return s;
    }
    static constexpr double DT = 1.0 / 60.0;
    game::EnemySpawner* spawner = nullptr;
};

// The rows fit a base of 13 for a grab and 16 otherwise, plus 0.3 or 0.4 for each day after 15,
// times 1 + 0.6 for each further player. A grab on day 20 with two players: (13 + 5 * 0.3) * 1.6 =
// 23.2.
TEST(TentacleRules, HitPointsByKindDayAndTeam) {
    struct Row {
        bool grab;
        int day, players;
        double hp;
    };
    for (const Row& r : {Row{true, 20, 2, 23.2}, Row{false, 20, 2, 28.8}, Row{true, 10, 1, 13.0}, Row{false, 16, 1, 16.4},
                         Row{false, 1, 4, 16.0 * 2.8}, Row{true, 15, 3, 13.0 * 2.2}})
        EXPECT_NEAR(KrakenTentacle::max_hp_of(r.grab, r.day, r.players), r.hp, 1e-9)
            << r.grab << " " << r.day << " " << r.players;
}

TEST(TentacleRules, ExtraValuesRoundTripAndBadOnesAreRefused) {
    // These three are never put in a world; encoding reads nothing but the fields set here.
    KrakenTentacle grab, seize, slam;
    grab.grab = true;
    grab.pose = KrakenTentacle::HOLD;
    grab.strong = true;
    grab.hold_t = 7.5;
    seize.seizer = true;
    seize.pose = KrakenTentacle::CARRY;
    seize.victim = 3;
    slam.pose = KrakenTentacle::LIE;
    slam.slam_dist = 3.7f;
    // The hundreds carry the pose and the rest depends on it: 800 for the hold, 50 for strong, 7.5
    // s held.
    EXPECT_DOUBLE_EQ(grab.encode_extra(), 857.5);
    // A carry adds 10 and the victim's peer number: 1000 + 10 + 3.
    EXPECT_DOUBLE_EQ(seize.encode_extra(), 1013.0);
    // Lying adds the slam distance: 400 + 3.7.
    EXPECT_NEAR(slam.encode_extra(), 403.7, 1e-6);
    KrakenTentacle::Extra e;
    // As a float of the snapshot.
    ASSERT_TRUE(KrakenTentacle::decode_extra(static_cast<float>(grab.encode_extra()), true, e));
    EXPECT_EQ(e.pose, KrakenTentacle::HOLD);
    EXPECT_TRUE(e.strong);
    EXPECT_NEAR(e.hold_t, 7.5, 1e-4);
    ASSERT_TRUE(KrakenTentacle::decode_extra(static_cast<float>(seize.encode_extra()), false, e));
    EXPECT_EQ(e.pose, KrakenTentacle::CARRY);
    EXPECT_EQ(e.victim, 3);
    ASSERT_TRUE(KrakenTentacle::decode_extra(static_cast<float>(slam.encode_extra()), false, e));
    EXPECT_EQ(e.pose, KrakenTentacle::LIE);
    // The same struct still held victim 3 from the decode before, so -1 shows that an accepted
    // value overwrites what its pose does not carry.
    EXPECT_EQ(e.victim, -1);
    // Near 403.7 floats lie about 0.00003 apart, so the distance comes back rounded, well inside
    // this tolerance.
    EXPECT_NEAR(e.slam_dist, 3.7f, 1e-4f);
    ASSERT_TRUE(KrakenTentacle::decode_extra(103.0, false, e)) << "the first slam distance";
    struct Bad {
        double v;
        bool grab;
    };
    // Some fail on the pose, some on the rest: 400.5 and 409 give slam distances of 0.5 and 9, and
    // 845 a hold time of 45, past the cap of 40. Peer 300 in a carry makes 1310, which spills over
    // into the hundreds.
    for (const Bad& b : {Bad{1103.0, false}, Bad{1100.0, true}, Bad{-3.0, false}, Bad{std::nan(""), false},
                         Bad{std::numeric_limits<double>::infinity(), true}, Bad{1e9, false}, Bad{400.5, false},
                         Bad{409.0, false}, Bad{845.0, true}, Bad{1010.0 + 300.0, false}}) {
        // Set again for each row, so that a decode which writes the pose before it refuses the
        // value is caught.
        e.pose = KrakenTentacle::SINK;
        EXPECT_FALSE(KrakenTentacle::decode_extra(b.v, b.grab, e)) << b.v;
        EXPECT_EQ(e.pose, KrakenTentacle::SINK) << "a refused value changes nothing";
    }
}

TEST_F(TentacleTest, KindsTheirStatsAndTheRise) {
    struct Row {
        const char* kind;
        const char* name;
        float len, r0;
        Vec3 box;
    };
    for (const Row& r : {Row{"tentacle", "Щупальце Кракена", 6.2f, 0.48f, Vec3(1.2f, 3.0f, 1.2f)},
                         Row{"grab", "Хватающее щупальце", 7.0f, 0.62f, Vec3(1.4f, 1.6f, 1.6f)},
                         Row{"seize", "Цепкое щупальце", 7.0f, 0.52f, Vec3(1.2f, 3.0f, 1.2f)}}) {
        // Not stepped by make(), since the checks below time the rise from the moment of spawning.
        KrakenTentacle* k = make(r.kind, 1, 0.0f, false);
        ASSERT_NE(k, nullptr) << r.kind;
        EXPECT_EQ(k->display_name, r.name);
        EXPECT_FLOAT_EQ(k->length(), r.len);
        EXPECT_FLOAT_EQ(k->base_radius(), r.r0);
        EXPECT_EQ(k->body_size, r.box);
        EXPECT_EQ(k->grab, std::string(r.kind) == "grab");
        EXPECT_EQ(k->seizer, std::string(r.kind) == "seize");
        EXPECT_DOUBLE_EQ(k->damage, 22.0);
        EXPECT_FALSE(k->is_targetable());
        // 0.6 s and 0.7 s bracket the moment during the 1.11 s rise when aiming and the body box
        // both switch on.
        steps(0.6);
        EXPECT_FALSE(k->is_targetable()) << "not yet at 0.6 s";
        EXPECT_FALSE(k->box_on());
        steps(0.1);
        EXPECT_TRUE(k->is_targetable()) << "0.67 s after it came";
        EXPECT_TRUE(k->box_on());
        EXPECT_TRUE(k->is_in_group("tentacles") && k->is_in_group("ship_carry") && k->is_in_group("enemies"));
    }
}

// Segment i of every tentacle of one shape is one mesh drawn with one material, so the renderer draws
// it for all of them at once; a hit flashes the struck one's body alone, and a glowing tip is its own.
TEST_F(TentacleTest, TentaclesOfAShapeShareTheirSegmentsAndAHitOrAGlowIsTheirOwn) {
    KrakenTentacle* a = make("tentacle", 1, -0.4f);
    KrakenTentacle* b = make("tentacle", -1, 0.4f);
    KrakenTentacle* g = make("grab", 1, 0.4f);
    ASSERT_TRUE(a && b && g);
    // Gives null if the first child is not a mesh; the callers use the result unchecked.
    auto skin = [](KrakenTentacle* k, int i) {
        auto* mi = dynamic_cast<eng::MeshInstance3D*>(k->segment(i)->get_child(0));
        return mi;
    };
    // Keeps both from starting a slam by themselves: a glowing tip would take its own material and
    // break the comparisons.
    a->set_strike_cooldown_for_test(100.0);
    b->set_strike_cooldown_for_test(100.0);
    a->pose_for_test(KrakenTentacle::IDLE, 0.0);
    b->pose_for_test(KrakenTentacle::IDLE, 0.0);
    steps(DT);
    for (int i = 0; i < KrakenTentacle::SEGS; ++i) {
        SCOPED_TRACE(i);
        // Has to hold before skin() is used, as that looks at the first child alone.
        ASSERT_EQ(a->segment(i)->get_child_count(), 1) << "a segment and all it wears is one part";
        EXPECT_EQ(skin(a, i)->mesh, skin(b, i)->mesh);
        EXPECT_NE(skin(a, i)->mesh, skin(g, i)->mesh) << "another shape has its own";
        EXPECT_EQ(skin(a, i)->material_override, skin(b, i)->material_override);
        EXPECT_EQ(skin(a, i)->mesh->get_surface_count(), 1);
    }
    // Taken from the one that is not struck, and before the hit, so it stays the reference for
    // every later comparison.
    const eng::MaterialRef shared = skin(b, 0)->material_override;
    // Just enough damage to set off the flash without killing it.
    a->hit(0.01, voyage->pos, a->aim_point());
    steps(DT);
    // Gives 0 for a missing or unlit material, so the checks below fail on those as well as on a
    // weak glow.
    auto lit = [&](KrakenTentacle* k, int i) {
        auto* m = dynamic_cast<eng::StandardMaterial*>(skin(k, i)->material_override.get());
        return m && m->emission_enabled ? m->emission_energy : 0.0f;
    };
    EXPECT_GT(lit(a, 0), 0.5f) << "the struck one flashes";
    EXPECT_GT(lit(a, KrakenTentacle::SEGS - 1), 0.5f) << "its tip too";
    for (int i = 0; i < KrakenTentacle::SEGS; ++i) EXPECT_EQ(skin(b, i)->material_override, shared) << i;
    steps(0.5);
    for (int i = 0; i < KrakenTentacle::SEGS; ++i) EXPECT_EQ(skin(a, i)->material_override, shared) << i;
    // Winding up a slam, the tip glows red on this one alone; the body keeps the shared skin.
    a->pose_for_test(KrakenTentacle::WINDUP, 0.0);
    // Well inside the 1.3 s windup, so the slam has not begun and the glow is still building.
    steps(0.5);
    ASSERT_GT(a->tip_glow(), 0.3);
    EXPECT_GT(lit(a, KrakenTentacle::SEGS - 1), 0.3f);
    EXPECT_EQ(skin(a, 0)->material_override, shared);
    EXPECT_EQ(skin(b, KrakenTentacle::SEGS - 1)->material_override, shared);
}

TEST_F(TentacleTest, SlamCycleAndItsLanding) {
    auto* mate = add_node<Mate>();
    mate->add_to_group("players");
    on_deck(mate, 0.9f, 0.6f);  // 2.4 m along from the player
    KrakenTentacle* k = make("tentacle", 1);
    ASSERT_EQ(k->pose, KrakenTentacle::IDLE);
    // Set after the rise, so the wait for the windup is known to be half a second.
    k->set_strike_cooldown_for_test(0.5);
    EXPECT_NEAR(until_pose_changes(k), 0.5, 0.05);
    ASSERT_EQ(k->pose, KrakenTentacle::WINDUP);
    // Aimed at the nearest player aboard: the blow lands on the player.
    EXPECT_LT(eng::flat_distance(k->slam_point(), player->get_global_position()), 0.05f);
    // Read before the blow; the landing is checked against these.
    const double hp = gs->hp, ship = hull->hp();
    struct Step {
        P next;
        double secs;
    };
    // Each row names the pose that comes next and the time spent in the one before it: the windup
    // lasts 1.3 s, the slam 0.22, lying 1.3 and drawing back 0.6.
    for (const Step& s : {Step{KrakenTentacle::SLAM, 1.3}, Step{KrakenTentacle::LIE, 0.22}, Step{KrakenTentacle::BACK, 1.3},
                          Step{KrakenTentacle::IDLE, 0.6}}) {
        EXPECT_NEAR(until_pose_changes(k), s.secs, 0.03) << s.next;
        EXPECT_EQ(k->pose, s.next);
        // The damage is dealt on the change from slam to lying, so this is the first moment it can
        // be seen: 22 to the player, 26 to the hull.
        if (s.next == KrakenTentacle::LIE) {
            EXPECT_DOUBLE_EQ(gs->hp, hp - 22.0) << "under the blow";
            EXPECT_DOUBLE_EQ(mate->hurt, 0.0) << "2.4 m off";
            EXPECT_DOUBLE_EQ(hull->hp(), ship - 26.0);
            // Lying on the deck it takes half again.
            const double before = k->hp;
            // Must be struck here, while the pose is still lying: 4 * 1.5 = 6.
            k->hit_raw(4.0, player->get_global_position(), k->aim_point());
            EXPECT_DOUBLE_EQ(k->hp, before - 6.0);
        }
    }
    // Back at idle a new wait between 2.6 and 4.2 s is set; the slack covers the one frame of 1/60
    // s that may already have run off it.
    EXPECT_GE(k->strike_cooldown(), 2.6 - 0.02);
    EXPECT_LE(k->strike_cooldown(), 4.2);
}

TEST_F(TentacleTest, GrabHoldsAndTurnsStrongOnceNotCountingStuns) {
    // Left unrisen so that the refusal of stuns can be tried in the rise and then in the reach.
    KrakenTentacle* k = make("grab", 1, 0.0f, false);
    k->stun(2.0);
    EXPECT_DOUBLE_EQ(k->stun_left, 0.0) << "rising: no stun";
    EXPECT_NEAR(until_pose_changes(k), 1.0 / 0.9, 0.03);
    ASSERT_EQ(k->pose, KrakenTentacle::REACH);
    k->stun(2.0);
    EXPECT_DOUBLE_EQ(k->stun_left, 0.0) << "reaching: no stun";
    EXPECT_NEAR(until_pose_changes(k), 0.8, 0.03);
    ASSERT_EQ(k->pose, KrakenTentacle::HOLD);
    EXPECT_TRUE(k->is_holding());
    ASSERT_EQ(KrakenTentacle::holding(tree.get()).size(), 1u);
    // The grip is on the rail of its own side.
    const Vec3 rail = hull->node()->to_local(k->to_global(k->rail_point()));
    // Dividing by 4 turns metres along the hull back into the length position that half_w() takes,
    // the reverse of what make() does.
    EXPECT_NEAR(rail.x, hull->half_w(rail.z / 4.0f), 0.02f);
    steps(3.0);
    k->stun(1.0);
    steps(2.9);
    EXPECT_FALSE(k->strong) << "the stunned second does not count";
    // 3.0 s before the stun plus 2.9 s after it, less the stunned second, makes 4.9.
    EXPECT_NEAR(k->hold_t, 4.9, 0.05);
    // The heel's text shows once, when the grab turns strong.
    int shown_frames = 0;
    // Twelve seconds, far longer than the text stays up, so a second showing would add to the
    // count of frames.
    for (int i = 0; i < 12 * 60; ++i) {
        tree->step_frame(DT);
        bool shown = false;
        for (int c = 0; c < world->get_child_count(); ++c) {
            const auto* t = dynamic_cast<eng::Label3D*>(world->get_child(c));
            shown = shown || (t && t->get_text() == "Сильный крен!");
        }
        shown_frames += shown ? 1 : 0;
        // 91 frames, about 1.5 s, have passed, which brings the hold time to some 6.4 s; strength
        // has come somewhere between that and 4.9.
        if (i == 90) {
            EXPECT_TRUE(k->strong);
        }
    }
    EXPECT_GT(shown_frames, 0);
    EXPECT_LT(shown_frames, 2 * 60) << "once";
    EXPECT_EQ(k->pose, KrakenTentacle::HOLD) << "a grab never lets go by itself";
    // Without the cap, 800 + 50 + 55 would give 905 and a client would read another pose from the
    // hundreds.
    k->hold_t = 55.0;
    EXPECT_DOUBLE_EQ(k->encode_extra(), 890.0) << "the hold time it reports stops at 40";
}

// The carry's three endings with a real player: thrown at 5 s, freed by damage, or let go for good.
class SeizeTest : public TentacleTest {
public:
    void SetUp() override {
        TentacleTest::SetUp();
        // The input object is shared by all tests in the process, so it is cleared before use and
        // again in TearDown(), or a pressed action could leak into the next test.
        eng::Input::get().reset();
        eng::Input::get().attach(tree.get());
        // A real player needs something solid to stand on. The floor is a child of the hull's
        // node, so it keeps its place on the ship.
        auto* floor = hull->node()->add<eng::StaticBody3D>("Deck");
        floor->add_shape(eng::Shape3D::box(Vec3(2.6f, 0.2f, 8.0f)));
        floor->set_position(Vec3(0.0f, 0.4f, 0.0f));
        // The fixture's own player leaves the group, so that the tentacle's choice of victim does
        // not fall on it instead of the real one.
        player->remove_from_group("players");
        fp = world->add<game::PlayerFP>();
        gs->set_player(fp);
        on_deck(fp, 0.0f, 0.0f);
        eng::PhysicsWorld::of(tree.get())->flush();
    }
    void TearDown() override {
        eng::Input::get().reset();
        TentacleTest::TearDown();
    }
    // A seize tentacle on side +1 that has caught the player.
    KrakenTentacle* caught() {
        KrakenTentacle* k = make("seize", 1);
        k->set_strike_cooldown_for_test(0.0);
        // Placed again because make() has run the world for over a second, in which the player may
        // have moved.
        on_deck(fp, 0.3f, 0.0f);
        steps(0.1);
        EXPECT_TRUE(k->winding_up_a_seizure());
        // 0.1 s of the 1.3 s windup has gone already. The checks here are EXPECT ones because
        // gtest's ASSERT macros need a function that returns void.
        EXPECT_NEAR(until_pose_changes(k), 1.3 - 0.1, 0.1);
        EXPECT_EQ(k->pose, KrakenTentacle::SEIZE);
        until_pose_changes(k);
        EXPECT_EQ(k->pose, KrakenTentacle::CARRY);
        return k;
    }
    game::PlayerFP* fp = nullptr;
};

TEST_F(SeizeTest, ThrownWhenTheTimeRunsOut) {
    KrakenTentacle* k = caught();
    // Peer 1 is the local player here.
    EXPECT_TRUE(voyage->is_seized(1));
    EXPECT_EQ(fp->held_by.get(), k);
    EXPECT_EQ(banners.back(), "Тебя схватило!");
    steps(1.0);
    // The body's origin hangs 1.25 m under the hold point, so adding that height should bring the
    // two together.
    EXPECT_LT(glm::length(fp->get_global_position() + Vec3(0.0f, 1.25f, 0.0f) - k->hold_point()), 0.3f) << "hangs below the tip";
    const double hp = gs->hp;
    // One second of the five has been used by the steps above.
    EXPECT_NEAR(until_pose_changes(k), 4.0, 0.05);
    EXPECT_EQ(k->pose, KrakenTentacle::BACK);
    EXPECT_EQ(banners.back(), "Тебя швырнуло в море!");
    EXPECT_FALSE(voyage->is_seized(1));
    EXPECT_FALSE(fp->held_by);
    EXPECT_DOUBLE_EQ(gs->hp, hp - 15.0);
    // Measured sideways in the ship's frame, 1.45 + 6.5 = 7.95 m from the centre line; the
    // absolute value accepts either side.
    EXPECT_NEAR(std::fabs(voyage->flat_xf().xform_inv(fp->get_global_position()).x), 1.45f + 6.5f, 0.05f);
}

TEST_F(SeizeTest, StrugglesFreeTheVictimOntoTheDeck) {
    // By the rule tested above, day 30 alone gives 16 + 15 * 0.4 = 22 hit points, so the 20 from
    // five struggles leaves it alive. Set before caught(), which spawns it.
    gs->day = 30;  // late enough for a tentacle to outlast the 18 that frees its victim
    KrakenTentacle* k = caught();
    // Each turn is a press and a release of its own. Four would come to 16, short of 18, so the
    // fifth is the one that frees.
    for (int i = 0; i < 5; ++i) {
        eng::Input::get().action_press("attack");
        steps(2 * DT, DT);
        eng::Input::get().action_release("attack");
        steps(2 * DT, DT);
    }
    EXPECT_EQ(k->pose, KrakenTentacle::BACK) << "five struggles of 4 reach 18";
    EXPECT_TRUE(k->is_alive());
    EXPECT_FALSE(voyage->is_seized(1));
    EXPECT_FALSE(fp->held_by);
    EXPECT_TRUE(hull->is_aboard(fp->get_global_position()));
    EXPECT_NE(banners.back(), "Тебя швырнуло в море!");
}

TEST_F(SeizeTest, AVictimWhoGoesDownIsLetGoForGood) {
    networked(2);  // alone, a player who falls ends the run
    KrakenTentacle* k = caught();
    const Vec3 at = fp->get_global_position();
    gs->damage_player(500.0, at, false);
    ASSERT_TRUE(gs->dead);
    // The release comes from the tentacle's own step, not from the damage call, so it needs time
    // to run.
    steps(2 * DT, DT);
    EXPECT_EQ(k->pose, KrakenTentacle::BACK);
    EXPECT_FALSE(voyage->is_seized(1)) << "the seizure does not outlive the victim";
    EXPECT_FALSE(fp->held_by) << "a revived player is not stuck under the tentacle";
    gs->revive(50.0, true);
    // The same tentacle can take the player again.
    on_deck(fp, 0.3f, 0.0f);
    k->set_strike_cooldown_for_test(0.0);
    // Outlasts the 0.6 s of drawing back, so the tentacle is ready to strike again.
    steps(0.7);
    // From idle, three changes lead to the carry: windup, seizure, carry. The loop stops early if
    // some of them have already passed.
    for (int i = 0; i < 3 && k->pose != KrakenTentacle::CARRY; ++i) until_pose_changes(k);
    EXPECT_EQ(k->pose, KrakenTentacle::CARRY);
    EXPECT_TRUE(voyage->is_seized(1));
}

TEST_F(SeizeTest, KillingTheCarrierSetsTheVictimDownAndSeversIt) {
    KrakenTentacle* k = caught();
    const int kills = gs->kills;
    k->hit(k->hp + 1.0, fp->get_global_position(), k->aim_point());
    EXPECT_FALSE(k->is_alive());
    EXPECT_FALSE(k->is_in_group("tentacles") || k->is_in_group("enemies"));
    EXPECT_FALSE(fp->held_by);
    EXPECT_TRUE(hull->is_aboard(fp->get_global_position())) << "set down on deck";
    EXPECT_EQ(gs->kills, kills + 1);
    eng::Node3D* cut = k->severed_piece();
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->get_name(), "TentaclePiece");
    EXPECT_EQ(cut->get_child_count(), 7) << "segments 9 to 15 fly off";
    // The stump keeps segments 0 to 8; the flying piece stands in for the seven that are hidden.
    for (int i = 0; i < KrakenTentacle::SEGS; ++i) EXPECT_EQ(k->segment(i)->is_visible(), i < 9) << i;
    const Vec3 start = cut->get_global_position();
    steps(0.2);
    EXPECT_GT(cut->get_global_position().y, start.y) << "thrown up first";
    // Handles turn false once their node is gone. The raw pointers must not be used after the next
    // steps, so only these are asked.
    eng::Handle<KrakenTentacle> held(k);
    eng::Handle<eng::Node3D> piece(cut);
    steps(1.3);
    EXPECT_FALSE(held) << "the stump sank and the tentacle went";
    steps(1.0);
    EXPECT_FALSE(piece) << "the cut end sank after its splash";
}

TEST_F(TentacleTest, AClientCopyFollowsTheSnapshotsAndLetsGoOnlyLocally) {
    networked(2, true);
    // Switched on only around the spawn, so that this one tentacle is a client's copy and later
    // ones are not.
    spawner->spawn_puppet = true;
    KrakenTentacle* k = make("seize", 1, 0.0f, false);
    spawner->spawn_puppet = false;
    ASSERT_TRUE(k->net_puppet);
    const Vec3 at = k->get_global_position();
    struct Row {
        double extra;
        P pose;
        int victim;
        float dist;
    };
    // The rows run in order on one tentacle. The carry value holds no distance, so 3.7 stays from
    // the row before; the two refused values leave pose, victim and distance alone; the idle value
    // then clears the victim and brings 5.5.
    for (const Row& r : {Row{403.7, KrakenTentacle::LIE, -1, 3.7f}, Row{1012.0, KrakenTentacle::CARRY, 2, 3.7f},
                         Row{1100.0, KrakenTentacle::CARRY, 2, 3.7f}, Row{std::nan(""), KrakenTentacle::CARRY, 2, 3.7f},
                         Row{105.5, KrakenTentacle::IDLE, -1, 5.5f}}) {
        k->net_snapshot(at, 0.3, k->hp, game::Enemy::CHASE, r.extra);
        steps(2 * DT, DT);
        EXPECT_EQ(k->pose, r.pose) << r.extra;
        EXPECT_EQ(k->victim, r.victim) << r.extra;
        EXPECT_FLOAT_EQ(k->slam_dist, r.dist) << r.extra;
    }
    steps(1.0);
    // The yaw of 0.3 came with each snapshot above; a second is allowed for the copy to turn to
    // it.
    EXPECT_NEAR(k->get_rotation().y, 0.3f, 0.01f);
    // The host's seizure of this peer, then the copy's release at a capsize.
    voyage->apply_seize(2, 0, k);
    k->victim = 2;
    k->release();
    EXPECT_FALSE(k->is_alive());
    EXPECT_TRUE(voyage->is_seized(2)) << "only the host unseizes";
}

TEST_F(TentacleTest, CurveEndsPerPose) {
    KrakenTentacle* k = make("tentacle", 1);
    KrakenTentacle* g = make("grab", -1, 0.5f);
    // Time for the grab to finish its 0.8 s reach and take hold, so that its rail point is
    // settled.
    steps(1.0);
    ASSERT_EQ(g->pose, KrakenTentacle::HOLD);
    // The tips below are in the tentacle's own frame, with +Z towards the ship. The blow lands 0.9
    // m beyond slam_dist, so 3.7 would land 4.6 m out.
    const float L = k->length(), D = k->deck_height(), d = k->slam_dist;
    const Vec3 rail = g->rail_point();
    struct Row {
        KrakenTentacle* t;
        P pose;
        double pt;
        Vec3 tip;
        float tol;
    };
    // Tolerances follow the pose: wide where the tip sways, as in idle, and 1e-4 where a movement
    // has just reached its end, as in the slam at its full 0.22 s.
    for (const Row& r : {Row{k, KrakenTentacle::IDLE, 0.0, Vec3(0.0f, 0.9f * L, 0.9f), 1.4f},
                         Row{k, KrakenTentacle::WINDUP, 1.3, Vec3(0.0f, L, -1.8f), 0.07f},
                         Row{k, KrakenTentacle::SLAM, 0.22, Vec3(0.0f, D + 0.12f, d + 0.9f), 1e-4f},
                         Row{k, KrakenTentacle::LIE, 0.5, Vec3(0.0f, D + 0.12f, d + 0.9f), 0.07f},
                         Row{k, KrakenTentacle::SEIZE, 0.32, Vec3(0.0f, D + 1.1f, d + 0.9f), 1e-4f},
                         Row{k, KrakenTentacle::CARRY, 0.6, Vec3(0.0f, 0.85f * L, -1.4f), 0.33f},
                         Row{g, KrakenTentacle::HOLD, 0.0,
                             rail + 1.1f * glm::normalize(Vec3(rail.x, 0.0f, rail.z)) + Vec3(0.0f, -0.4f, 0.0f), 0.16f}}) {
        // The curve is computed directly, with no step between, so the pose time is exactly the
        // one in the row.
        r.t->pose_for_test(r.pose, r.pt);
        r.t->compute_curve();
        // The curve has SEGS + 1 points: the first is the root, 0.3 m under the origin, and the
        // last is the tip.
        EXPECT_LT(glm::length(r.t->curve()[0] - Vec3(0.0f, -0.3f, 0.0f)), 1e-4f) << r.pose;
        EXPECT_LT(glm::length(r.t->curve()[KrakenTentacle::SEGS] - r.tip), r.tol) << r.pose;
    }
    // Lying, the tip rests on the slam point; risen halfway, everything sinks by half the length and 0.8.
    k->pose = KrakenTentacle::LIE;
    k->compute_curve();
    EXPECT_LT(glm::length(k->to_global(k->curve()[KrakenTentacle::SEGS]) - k->slam_point() - Vec3(0.0f, 0.12f, 0.0f)), 0.07f);
    // Copied by value, since computing the curve again overwrites the points.
    const Vec3 up = k->curve()[8];
    k->set_rise_for_test(0.5f);
    k->compute_curve();
    // The drop is the missing share of the rise times length plus 0.8: 0.5 * (6.2 + 0.8) = 3.5 m
    // for this kind.
    EXPECT_NEAR(up.y - k->curve()[8].y, 0.5f * (L + 0.8f), 1e-4f);
}

}  // namespace
