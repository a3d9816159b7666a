#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/render/mesh_instance3d.h"
#include "game/core/touch_mode.h"
#include "game/creatures/enemy.h"
#include "game/creatures/enemy_spawner.h"
#include "game/voyage/kraken_tentacle.h"
#include "game/voyage/cannon.h"
#include "game/voyage/harpoon.h"
#include "game/voyage/sea_foe.h"
#include "game/voyage/sea_run_fixture.h"

using eng::Vec3;
using game::Cannon;
using game::Harpoon;
using game::Voyage;

namespace {

using game_test::SeaFoe;

class DeckWeaponsTest : public game_test::SeaRunFixture {
public:
    void SetUp() override {
        SeaRunFixture::SetUp();
        launch();
        voyage->state = game::SeaVoyage::FIGHT;
        game_test::arm_deck(hull->node(), *voyage);
        cannon = voyage->cannon.get();
        harpoon = voyage->harpoon.get();
        tree->step_frame(0.0);
    }
    // A foe of `kind` with its root at the level point (x, z), relative to the ship.
    SeaFoe* foe(const std::string& kind, float x, float z) {
        auto* f = world->add<SeaFoe>(kind);
        f->set_global_position(hull->node()->to_global(Vec3(x, 0.0f, z)) * Vec3(1.0f, 0.0f, 1.0f));
        return f;
    }
    Cannon* cannon = nullptr;
    Harpoon* harpoon = nullptr;
};

bool same(const Vec3& a, const Vec3& b) { return glm::length(a - b) < 1e-3f; }

TEST_F(DeckWeaponsTest, CannonTargetChoice) {
    // A knot of three tentacles and one apart: the knot wins (30 against 10).
    SeaFoe* a = foe("tentacle", 4.0f, 0.0f);
    SeaFoe* b = foe("tentacle", 5.5f, 1.5f);
    SeaFoe* c = foe("tentacle", 4.5f, -1.5f);
    SeaFoe* lone = foe("tentacle", -12.0f, 0.0f);
    auto aim = cannon->pick_target();
    ASSERT_TRUE(aim);
    EXPECT_EQ(aim->target, nullptr) << "the cannon aims at a point";
    EXPECT_TRUE(same(aim->point, a->aim_point())) << "the first of the knot";
    // One of the knot holding the ship scores 35 and is chosen among the three.
    b->holding = true;
    EXPECT_TRUE(same(cannon->pick_target()->point, b->aim_point()));
    // A lone seizer: 10 + 8 is still less than the knot.
    lone->seizing = true;
    EXPECT_TRUE(same(cannon->pick_target()->point, b->aim_point()));
    // The knot is counted at the roots: aim points far apart change nothing.
    a->aim = Vec3(-3.0f, 1.0f, 0.0f);
    c->aim = Vec3(3.0f, 1.0f, 3.0f);
    EXPECT_TRUE(same(cannon->pick_target()->point, b->aim_point()));

    // The monster up beats the tentacles: its body 2.2 m above its position.
    SeaFoe* k = foe("kraken", 6.0f, 0.6f);
    aim = cannon->pick_target();
    ASSERT_TRUE(aim);
    EXPECT_EQ(aim->target, k);
    EXPECT_TRUE(same(aim->point, k->get_global_position() + Vec3(0.0f, 2.2f, 0.0f)));
    // A capsize attempt's grabs beat the monster: the mean of their aim points.
    a->capsize = c->capsize = true;
    voyage->capsize_on = true;
    aim = cannon->pick_target();
    ASSERT_TRUE(aim);
    EXPECT_EQ(aim->target, nullptr);
    EXPECT_TRUE(same(aim->point, (a->aim_point() + c->aim_point()) * 0.5f));
    voyage->capsize_on = false;
    // In its last rise the monster is not aimed at; one under water neither.
    k->ascent = true;
    EXPECT_TRUE(same(cannon->pick_target()->point, b->aim_point()));
    k->ascent = false;
    k->targetable = false;
    EXPECT_TRUE(same(cannon->pick_target()->point, b->aim_point()));
    // Out of reach (30 m) or dead: nothing.
    for (SeaFoe* f : {a, b, c}) f->state = game::Enemy::DEAD;
    lone->set_global_position(lone->get_global_position() + Vec3(-20.0f, 0.0f, 0.0f));
    EXPECT_FALSE(cannon->pick_target());
}

TEST_F(DeckWeaponsTest, HarpoonTargetChoice) {
    SeaFoe* nearest = foe("tentacle", 2.0f, 4.0f);
    SeaFoe* grip = foe("grab", 2.5f, -3.0f);
    SeaFoe* cap = foe("grab", -2.5f, -2.0f);
    SeaFoe* strong = foe("grab", 2.5f, 0.0f);
    auto chosen = [&] { return harpoon->pick_target()->target; };
    EXPECT_EQ(chosen(), nearest) << "score: minus the distance";
    grip->holding = true;
    EXPECT_EQ(chosen(), grip) << "a grip on the ship: +30";
    cap->capsize = true;
    EXPECT_EQ(chosen(), grip) << "the capsize mark counts only on a holding grab";
    cap->holding = true;
    EXPECT_EQ(chosen(), cap) << "holding in a capsize attempt: +20 more";
    strong->strong = true;
    EXPECT_EQ(chosen(), cap) << "strong but not holding: nothing";
    strong->holding = true;
    EXPECT_EQ(chosen(), cap) << "strong and holding (+10) is still behind the attempt (+20)";
    cap->state = game::Enemy::DEAD;
    EXPECT_EQ(chosen(), strong);
    EXPECT_TRUE(same(harpoon->pick_target()->point, strong->aim_point()));
    // The monster up: its eye, whatever holds the ship.
    SeaFoe* k = foe("kraken", -6.0f, 0.6f);
    auto aim = harpoon->pick_target();
    EXPECT_EQ(aim->target, k);
    EXPECT_TRUE(same(aim->point, k->eye_point()));
    k->ascent = true;
    EXPECT_EQ(chosen(), strong) << "not in its last rise";
    // Beyond 26 m nothing is aimed at.
    k->state = nearest->state = grip->state = strong->state = game::Enemy::DEAD;
    SeaFoe* far = foe("tentacle", 0.0f, 2.96f + 26.5f);
    EXPECT_FALSE(harpoon->pick_target());
    far->set_global_position(far->get_global_position() - Vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(chosen(), far);
}

TEST_F(DeckWeaponsTest, CannonBlastStrikesTheRootsAroundItsPoint) {
    SeaFoe* k = foe("kraken", 6.0f, 0.6f);
    SeaFoe* close = foe("tentacle", 7.0f, 3.0f);      // root 2.6 m (level) from the monster
    SeaFoe* reaching = foe("tentacle", 10.5f, 0.6f);  // root 4.5 m off, its tip over the monster
    reaching->aim = Vec3(-4.0f, 1.5f, 0.0f);
    const auto at = cannon->host_fire(1);
    ASSERT_TRUE(at);
    EXPECT_TRUE(same(*at, k->get_global_position() + Vec3(0.0f, 2.2f, 0.0f)));
    EXPECT_DOUBLE_EQ(k->cannon_dmg, Cannon::DMG_KRAKEN);
    EXPECT_DOUBLE_EQ(close->hp, 500.0 - Cannon::DMG_TENTACLE);
    EXPECT_DOUBLE_EQ(reaching->hp, 500.0) << "the blast is measured at the roots";
    EXPECT_FALSE(cannon->is_ready());
    EXPECT_FALSE(cannon->host_fire(1)) << "reloading";
    EXPECT_DOUBLE_EQ(k->cannon_dmg, Cannon::DMG_KRAKEN);

    // The harpoon: the monster through its own rule, a tentacle by a plain hit.
    EXPECT_TRUE(harpoon->host_fire(1));
    EXPECT_DOUBLE_EQ(k->harpoon_dmg, Harpoon::DMG_KRAKEN);
    k->state = game::Enemy::DEAD;
    steps(Harpoon::RELOAD + 0.1);
    const double before = close->hp;
    ASSERT_TRUE(harpoon->host_fire(1));
    EXPECT_DOUBLE_EQ(close->hp, before - Harpoon::DMG_TENTACLE) << "the nearest tentacle";
    EXPECT_DOUBLE_EQ(reaching->hp, 500.0);
}

TEST_F(DeckWeaponsTest, ReloadAimAndTheFlyingShots) {
    // Riding with the ship, so that only the aim moves.
    auto* t = hull->node()->add<SeaFoe>("tentacle");
    t->set_position(Vec3(5.0f, 0.0f, -0.8f));
    steps(2.0);
    // The cannon turns from the stern toward the tentacle on its +x side.
    const Vec3 q = cannon->to_local(t->aim_point());
    EXPECT_NEAR(eng::angle_difference(cannon->aim_yaw(), std::atan2(q.x, q.z)), 0.0f, 0.01f);
    EXPECT_NEAR(cannon->aim_pitch(), -std::atan2(q.y - 0.5f, std::hypot(q.x, q.z)), 0.01f) << "tilted down from the barrel";
    ASSERT_TRUE(voyage->harpoon);
    harpoon->shot_fx(t->aim_point());
    EXPECT_FALSE(harpoon->bolt_shown());
    steps(0.1);
    EXPECT_TRUE(harpoon->rope_shown()) << "the rope follows the flying bolt";
    steps(3.9);
    EXPECT_NEAR(harpoon->reload_progress(), 0.5, 0.02);
    EXPECT_FALSE(harpoon->rope_shown()) << "reeled in";
    steps(4.1);
    EXPECT_DOUBLE_EQ(harpoon->reload_progress(), 1.0);
    EXPECT_TRUE(harpoon->is_loaded());
    EXPECT_TRUE(harpoon->bolt_shown()) << "the bolt is back when loaded";

    cannon->shot_fx(t->aim_point());
    EXPECT_DOUBLE_EQ(cannon->recoil(), 1.0);
    steps(Cannon::RELOAD - 0.1);
    EXPECT_FALSE(cannon->is_ready());
    steps(0.2);
    EXPECT_TRUE(cannon->is_ready());
    EXPECT_EQ(cannon->effects_live(), 0) << "ball, smoke and flash are gone";

    // Out of the fight both turn back to rest: the cannon to the stern, the harpoon to the bow.
    voyage->state = game::SeaVoyage::SAIL;
    steps(4.0);
    EXPECT_NEAR(eng::angle_difference(cannon->aim_yaw(), eng::PI), 0.0f, 0.02f);
    EXPECT_NEAR(harpoon->aim_yaw(), 0.0f, 0.02f);
    EXPECT_NEAR(cannon->aim_pitch(), 0.0f, 0.02f);
}

TEST(CannonRules, FlightAndFishedPowder) {
    struct Row {
        double dist, time, arc;
    };
    for (const Row& r : {Row{20.0, 0.5, 2.4}, Row{50.0, 0.6, 3.0}, Row{4.0, 0.15, 0.48}}) {
        EXPECT_NEAR(Cannon::flight_time(r.dist), r.time, 1e-9) << r.dist;
        EXPECT_NEAR(Cannon::arc_height(r.dist), r.arc, 1e-9) << r.dist;
    }
    // One barrel more, never past 3 by fishing; what the hold brought stays.
    for (const auto& [before, after] : std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 3}, {3, 3}, {4, 4}})
        EXPECT_EQ(Cannon::fished(before), after) << before;
}

TEST_F(DeckWeaponsTest, PowderAndTheShootersCredit) {
    SeaFoe* t = foe("tentacle", 5.0f, -0.8f);
    t->hp = 40.0;
    voyage->powder = 1;
    voyage->host_cannon_request(3);
    EXPECT_EQ(voyage->powder, 0) << "one charge a shot";
    EXPECT_FALSE(t->is_alive());
    EXPECT_EQ(t->last_attacker, 3) << "the kill is the shooter's";
    steps(Cannon::RELOAD + 0.1);
    SeaFoe* u = foe("tentacle", 5.0f, 0.0f);
    voyage->host_cannon_request(2);
    EXPECT_DOUBLE_EQ(u->hp, 500.0) << "no powder, no shot";
    voyage->powder = 2;
    voyage->capsized = true;
    voyage->host_cannon_request(2);
    EXPECT_EQ(voyage->powder, 2) << "nothing fires while capsized";
    voyage->capsized = false;

    u->hp = 20.0;
    voyage->host_harpoon_request(4);
    EXPECT_FALSE(u->is_alive());
    EXPECT_EQ(u->last_attacker, 4);
    // A blow that does not kill leaves no name behind.
    SeaFoe* w = foe("tentacle", 4.0f, -1.0f);
    voyage->host_cannon_request(2);
    EXPECT_LT(w->hp, 500.0);
    EXPECT_EQ(w->last_attacker, 0);
    EXPECT_EQ(voyage->powder, 1);
}

// A capsize attempt's grabs come up out of the sea for a moment before they can be struck. A shot then
// (the banner and the hint come the moment the attempt starts) went to the slam beside the cannon and
// spent the only charge, and the attempt went on: the cannon holds until a grab is up, and its hint
// line waits with it.
TEST_F(DeckWeaponsTest, CannonWaitsForTheRisingGrabsOfACapsize) {
    SeaFoe* slam = foe("tentacle", 4.0f, -1.0f);
    SeaFoe* grabs[] = {foe("grab", -3.0f, -1.5f), foe("grab", -3.0f, 1.0f)};
    for (SeaFoe* g : grabs) g->capsize = true, g->targetable = false;
    voyage->capsize_on = true;
    voyage->capsize_n = 2;
    voyage->powder = 1;
    player->set_global_position(hull->node()->to_global(Vec3(0.0f, 0.5f, -0.3f)));
    ASSERT_TRUE(voyage->cannon_near());
    EXPECT_TRUE(cannon->waiting_for_grabs());
    EXPECT_FALSE(cannon->pick_target());
    EXPECT_EQ(voyage->hud_hint().find('\n'), std::string::npos) << "no cannon line while they rise";
    voyage->host_cannon_request(1);
    EXPECT_EQ(voyage->powder, 1) << "the charge is kept";
    EXPECT_DOUBLE_EQ(slam->hp, 500.0);

    grabs[1]->targetable = true;  // the first one up
    EXPECT_FALSE(cannon->waiting_for_grabs());
    EXPECT_NE(voyage->hud_hint().find("\nПушка: E — выстрел по щупальцам!"), std::string::npos);
    voyage->host_cannon_request(1);
    EXPECT_EQ(voyage->powder, 0);
    EXPECT_DOUBLE_EQ(grabs[1]->hp, 500.0 - Cannon::DMG_TENTACLE);

    // With no grab of the attempt left alive the cannon aims as it always does.
    for (SeaFoe* g : grabs) g->state = game::Enemy::DEAD;
    EXPECT_FALSE(cannon->waiting_for_grabs());
    ASSERT_TRUE(cannon->pick_target());
    EXPECT_TRUE(same(cannon->pick_target()->point, slam->aim_point()));
}

TEST_F(DeckWeaponsTest, ShotEventsAreCheckedBeforeUse) {
    const Vec3 p = hull->node()->to_global(Vec3(5.0f, 1.0f, 0.0f));
    voyage->powder = 2;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const eng::Array& bad : {eng::Array{"can", Vec3(nan, 0.0f, 0.0f), 1}, eng::Array{"can", p, 101},
                                  eng::Array{"can", p, -1}, eng::Array{"can", p, 1.5}, eng::Array{"can", p},
                                  eng::Array{"can", 3, 1}, eng::Array{"can", Vec3(2.0e5f, 0.0f, 0.0f), 1}}) {
        voy(bad);
        EXPECT_EQ(voyage->powder, 2);
        EXPECT_TRUE(cannon->is_ready());
    }
    for (const eng::Array& bad : {eng::Array{"harp"}, eng::Array{"harp", 1.0}, eng::Array{"harp", Vec3(0.0f, nan, 0.0f)}}) {
        voy(bad);
        EXPECT_TRUE(harpoon->is_loaded());
    }
    voy({"can", Voyage::net_enc(p), 1});
    EXPECT_EQ(voyage->powder, 1);
    EXPECT_FALSE(cannon->is_ready()) << "a good shot replays";
    voy({"harp", p});
    EXPECT_FALSE(harpoon->is_loaded());
}

}  // namespace

namespace {

TEST_F(DeckWeaponsTest, HintsBesideTheWeapons) {
    foe("tentacle", 5.0f, 0.0f);
    const eng::Node3D* deck = hull->node();
    player->set_global_position(deck->to_global(Vec3(0.0f, 0.5f, -0.3f)));
    voyage->powder = 2;
    EXPECT_TRUE(voyage->cannon_near());
    EXPECT_FALSE(voyage->harpoon_near());
    EXPECT_EQ(voyage->hud_hint(), "Пушка: зарядов 2  •  E — выстрел");
    game::TouchMode::enabled = true;
    EXPECT_EQ(voyage->hud_hint(), "Пушка: зарядов 2  •  «Пушка» — выстрел");
    game::TouchMode::enabled = false;
    voyage->host_cannon_request(1);
    EXPECT_EQ(voyage->hud_hint(), "Пушка: заряжают…");
    voyage->powder = 0;
    EXPECT_EQ(voyage->hud_hint(), "Пушка: нет пороха — вылавливай бочки за бортом");
    voyage->capsize_on = true;
    voyage->capsize_n = 3;
    EXPECT_EQ(voyage->hud_hint().find('\n'), std::string::npos) << "no cannon line without powder";
    voyage->powder = 1;
    EXPECT_NE(voyage->hud_hint().find("\nПушка: E — выстрел по щупальцам!"), std::string::npos);
    voyage->capsize_on = false;

    player->set_global_position(deck->to_global(Vec3(0.0f, 0.7f, 1.6f)));
    EXPECT_TRUE(voyage->harpoon_near());
    EXPECT_EQ(voyage->hud_hint(), "Гарпун заряжен  •  E — выстрел");
    harpoon->shot_fx(Vec3(5.0f, 0.5f, 0.0f));
    steps(2.05);
    EXPECT_EQ(voyage->hud_hint(), "Гарпун: перезарядка 25%");
    voyage->capsized = true;
    EXPECT_FALSE(voyage->harpoon_near()) << "not while capsized";
}

}  // namespace

namespace {

// The weapons against the monster's real tentacles beside a ship that stands still.
class RealTentaclesTest : public game_test::SeaRunFixture {
public:
    void SetUp() override {
        SeaRunFixture::SetUp();
        game::KrakenTentacle::add_kinds();
        add_node<game::EnemySpawner>();
        launch(Vec3(0.0f, 0.0f, -500.0f), eng::PI);  // this close to the harbour the fighting ship stands still
        voyage->cast = new game_test::StubCast();
        voyage->state = game::SeaVoyage::FIGHT;
        game_test::arm_deck(hull->node(), *voyage);
    }
    game::KrakenTentacle* make(const std::string& kind, int side, float t) {
        const eng::Transform3D xf = voyage->flat_xf();
        const Vec3 at = xf.xform(Vec3(static_cast<float>(side) * (hull->half_w(t) + 1.2f), 0.0f, t * 4.0f));
        const Vec3 to = kind == "grab" ? at + xf.basis * Vec3(static_cast<float>(-side), 0.0f, 0.0f) : voyage->pos;
        return game::KrakenTentacle::spawn(kind, at, std::atan2(to.x - at.x, to.z - at.z), side, false);
    }
};

TEST_F(RealTentaclesTest, HoldingGrabIsShotFirstAndTheKillIsTheShooters) {
    game::KrakenTentacle* slam = make("tentacle", -1, 0.5f);
    game::KrakenTentacle* grab = make("grab", 1, 0.6f);
    ASSERT_TRUE(slam && grab);
    steps(2.5);
    ASSERT_TRUE(grab->is_holding());
    EXPECT_EQ(voyage->harpoon->pick_target()->target, grab) << "the grip on the ship first";
    grab->hp = 20.0;
    voyage->host_harpoon_request(2);
    EXPECT_FALSE(grab->is_alive());
    EXPECT_EQ(grab->last_attacker, 2);
    // The cannon's blast takes the slam tentacle left, measured at its root.
    slam->max_hp = slam->hp = 500.0;
    voyage->host_cannon_request(3);
    EXPECT_LT(slam->hp, 500.0 - Cannon::DMG_TENTACLE + 1e-6);
    EXPECT_EQ(voyage->powder, 0);
}

}  // namespace

namespace {

int surfaces(const eng::Node* n) {
    int count = 0;
    if (const auto* mi = dynamic_cast<const eng::MeshInstance3D*>(n); mi && mi->is_visible_in_tree() && mi->mesh)
        count += mi->mesh->get_surface_count();
    for (const auto& c : n->children()) count += surfaces(c.get());
    return count;
}

TEST_F(DeckWeaponsTest, ModelsCostAFewDrawCalls) {
    // A surface per material of each part that moves on its own: cart, barrel, the balls beside it;
    // post and coil, fork, stock, the loaded bolt.
    EXPECT_EQ(surfaces(cannon), 4);
    EXPECT_EQ(surfaces(harpoon), 7);
}

}  // namespace
