/*
 * Takes a rock through its cycle: hit points, drops and radius derived from its size, breaking
 * under hits, regrowing once the wait is over and nobody stands near, and drowning, which ends the
 * cycle. The tests build a rock with make(), wear it down with strike() and move the frame clock
 * with run() so that the timed states can change. On a client, hits are reported but breaking and
 * growing wait for messages from the host.
 */
#include "game/gather/rock3d.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/physics/static_body3d.h"
#include "game/replication/net_game.h"
#include "game/net/msg_gather.h"
#include "game/gather/gather_fixture.h"
#include "game/net/net.h"

using eng::Vec3;
using game::Rock3D;
namespace msg = game::proto::msg;

namespace {

class RockTest : public gather_test::GatherFixture {
public:
    Rock3D* make(float s, bool ore = false) {
        eng::Rng rng(11);
        auto* r = world->add<Rock3D>();
        r->setup(s, rng, ore);
        return r;
    }
    static void strike(Rock3D* r, double d) { r->hit(d, Vec3(3.0f, 0.0f, 0.0f), Vec3(0.5f, 0.5f, 0.0f)); }
};

TEST(RockValues, FromTheSize) {
    struct Case {
        float s;
        bool ore;
        double hp;
        int stones, ore_n;
        float radius;
    };
    // The radius column follows 0.2 + 0.55 * s: size 1.5 gives 0.2 + 0.825 = 1.025, with ore or
    // without.
    const Case cases[] = {
        {0.75f, false, 5, 3, 0, 0.6125f}, {1.0f, false, 6, 4, 0, 0.75f}, {1.2f, false, 7, 4, 0, 0.86f},
        {1.5f, false, 8, 5, 0, 1.025f},   {1.8f, false, 8, 5, 0, 1.19f}, {0.75f, true, 8, 1, 2, 0.6125f},
        {1.0f, true, 10, 1, 2, 0.75f},    {1.2f, true, 11, 1, 2, 0.86f}, {1.5f, true, 13, 1, 3, 1.025f},
    };
    for (const Case& c : cases) {
        const Rock3D::Values v = Rock3D::values_for(c.s, c.ore);
        EXPECT_DOUBLE_EQ(v.hp, c.hp) << c.s << " " << c.ore;
        EXPECT_EQ(v.stones, c.stones) << c.s;
        EXPECT_EQ(v.ore, c.ore_n) << c.s;
        EXPECT_NEAR(v.radius, c.radius, 1e-5f);
    }
}

TEST_F(RockTest, BreaksIntoOreAndStonesThenRegrowsWhenClear) {
    Rock3D* r = make(1.5f, true);
    EXPECT_TRUE(r->is_in_group("ore_rocks"));
    // A size 1.5 ore rock has 13 hit points, so twelve hits of 1.0 leave it standing with 1 and
    // the thirteenth breaks it.
    for (int i = 0; i < 12; ++i) strike(r, 1.0);
    EXPECT_TRUE(r->is_solid());
    strike(r, 1.0);
    EXPECT_EQ(r->state, Rock3D::BROKEN);
    EXPECT_FALSE(r->collider_on());
    std::map<std::string, int> drops;
    for (auto* l : pickups()) {
        ++drops[l->kind];
        EXPECT_EQ(l->look_kind(), l->kind) << "each pickup looks like what it is";
    }
    EXPECT_EQ(drops["ore"], 3);
    EXPECT_EQ(drops["stone"], 1);
    ASSERT_EQ(player->shakes.size(), 1u);
    EXPECT_DOUBLE_EQ(player->shakes[0], 0.35);

    // Size 1.0: nobody may stand within 2.25 m.
    Rock3D* small = make(1.0f);
    strike(small, 6.0);
    ASSERT_EQ(small->state, Rock3D::BROKEN);
    player->set_position(small->get_position() + Vec3(2.2f, 0.0f, 0.0f));
    // Running past the longest wait leaves the player as the one thing holding the rock back, so
    // after the step out to 2.3 m a few frames are enough.
    run(Rock3D::REGROW_MAX + 0.5);
    EXPECT_EQ(small->state, Rock3D::BROKEN);
    player->set_position(small->get_position() + Vec3(2.3f, 0.0f, 0.0f));
    run(0.05);
    EXPECT_EQ(small->state, Rock3D::GROWING);
    run(1.7);
    EXPECT_EQ(small->state, Rock3D::ALIVE);
    EXPECT_TRUE(small->collider_on());
}

TEST_F(RockTest, DrownedWhileRegrowingStaysBrokenForGood) {
    Rock3D* r = make(1.0f);
    strike(r, 6.0);
    run(0.5);
    r->net_regrow();
    ASSERT_EQ(r->state, Rock3D::GROWING);
    r->drown();
    // Regrowth is over in less than 2 s, so 4 s would reveal a rock that went on growing after it
    // drowned.
    run(4.0);
    EXPECT_EQ(r->state, Rock3D::BROKEN);
    EXPECT_FALSE(r->collider_on());
    r->net_regrow();
    EXPECT_EQ(r->state, Rock3D::BROKEN);
    EXPECT_EQ(pickups().size(), 4u) << "drowning throws nothing";
}

TEST_F(RockTest, NetworkRoads) {
    networked(2, true);
    auto* ng = add_node<game::NetGame>();
    Rock3D* r = make(1.0f);
    // The rock has to exist before the numbering; it gets id 0, which the messages below use.
    ng->objects.number(tree.get());
    ng->objects.register_handlers(*net);
    // The rock has 6 hit points. A client's hits stop at 0.01 instead of breaking it, yet each of
    // the ten is still sent.
    for (int i = 0; i < 10; ++i) strike(r, 1.0);
    EXPECT_DOUBLE_EQ(r->hp, 0.01);
    EXPECT_EQ(sent_of(msg::ROCK_HIT), 10);
    net->receive(1, msg::ROCK_BREAK, {5, 2});             // no such rock
    net->receive(1, msg::ROCK_BREAK, {0, 0});             // no such peer
    net->receive(2, msg::ROCK_BREAK, {0, 2});             // not the host
    EXPECT_TRUE(r->is_solid());
    net->receive(1, msg::ROCK_BREAK, {0, 2});
    EXPECT_EQ(r->state, Rock3D::BROKEN);
    for (auto* l : pickups()) EXPECT_EQ(l->owner_peer, 2);
    // A client never regrows on its own; the host's "rg" does.
    run(Rock3D::REGROW_MAX + 0.5);
    EXPECT_EQ(r->state, Rock3D::BROKEN);
    net->receive(1, msg::ROCK_GROW, {0});
    EXPECT_EQ(r->state, Rock3D::GROWING);
}

}  // namespace
