/*
 * Pickups are thrown into a world and stepped on fixed frames to check how they bounce, rest,
 * merge, expire and pay out. Ownership decides who collects: a copy that is mine flies to the
 * local player after a short wait and adds its count to the game state, while another peer's copy
 * only lies there until it expires. Tests move the player far away to leave pickups lying, and
 * back to have them collected.
 */
#include "game/gather/log3d.h"

#include <gtest/gtest.h>

#include "game/replication/net_game.h"
#include "game/gather/gather_fixture.h"
#include "game/core/game_state.h"
#include "game/net/net.h"

using eng::Vec3;
using game::Log3D;

namespace {

class LogTest : public gather_test::GatherFixture {
public:
    // Kind and owner are set before the node enters the world, position and velocity after. The
    // world owns the pickup, so the returned pointer is good only until the pickup is collected,
    // merged or expired.
    Log3D* throw_at(const Vec3& at, const Vec3& v, const std::string& kind = "wood", int owner = -1) {
        auto* l = new Log3D();
        l->kind = kind;
        l->owner_peer = owner;
        world->add_child(std::unique_ptr<eng::Node>(l));
        l->set_global_position(at);
        l->velocity = v;
        return l;
    }
};

TEST_F(LogTest, WhoseCopyIsCollected) {
    struct Case {
        bool networked;
        int my_id, owner;
        bool mine;
    };
    // Without a network the owner does not matter, and with one an owner of -1 belongs to
    // everybody. Only another peer's number makes a copy not mine.
    const Case cases[] = {{false, 0, 3, true}, {true, 2, -1, true}, {true, 2, 2, true}, {true, 2, 3, false}};
    for (const Case& c : cases) {
        net->active = c.networked;
        net->my_id = c.my_id;
        Log3D l;
        l.owner_peer = c.owner;
        EXPECT_EQ(l.is_mine(), c.mine) << c.networked << " " << c.owner;
    }
}

TEST_F(LogTest, BouncesAboveOnePointFiveAndRestsBelow) {
    Log3D* fast = throw_at(Vec3(0.0f, 0.2f, 0.0f), Vec3(1.0f, -5.0f, 0.0f));
    Log3D* slow = throw_at(Vec3(10.0f, 0.17f, 0.0f), Vec3(0.0f, -1.2f, 0.0f));
    run(1.0 / 60.0);
    // One frame of gravity takes the speed from 5 to 5.3, and the bounce gives back 0.35 of it,
    // about 1.86 upwards. The slow one reaches only about 1.5 and stays down.
    EXPECT_NEAR(fast->velocity.y, (5.0f + 18.0f / 60.0f) * 0.35f, 1e-4f);
    EXPECT_NEAR(fast->velocity.x, 0.6f, 1e-5f);
    EXPECT_FALSE(fast->is_resting());
    EXPECT_TRUE(slow->is_resting());
    EXPECT_NEAR(slow->get_position().y, Log3D::GROUND_LIFT, 1e-5f);
}

TEST_F(LogTest, OwnersCopyWaitsThenFliesInAndCredits) {
    player->set_position(Vec3(0.0f));
    throw_at(Vec3(0.3f, 0.5f, 0.0f), Vec3(0.0f, 3.0f, 0.0f));
    run(0.6);
    EXPECT_EQ(pickups().size(), 1u) << "not drawn in during its first 0.7 s";
    EXPECT_EQ(gs->wood, 0);
    run(1.0);
    EXPECT_TRUE(pickups().empty());
    EXPECT_EQ(gs->wood, 1);
}

TEST_F(LogTest, OtherPeersCopyIgnoresTheLocalPlayerAndExpiresWithoutItsOwner) {
    networked(3);
    auto* ng = add_node<game::NetGame>();
    (void)ng;
    player->set_position(Vec3(0.0f));
    Log3D* other = throw_at(Vec3(0.2f, 0.2f, 0.0f), Vec3(0.0f), "stone", 3);
    run(2.0);
    EXPECT_FALSE(other->is_queued_for_deletion());
    EXPECT_EQ(gs->stone, 0);
    // 31 s in all: the copy is gone by then, and nobody here was credited.
    run(29.0);
    EXPECT_TRUE(pickups().empty());
    EXPECT_EQ(gs->stone, 0);
}

// Pickups left lying merge with their count into the oldest of their kind and owner within a few
// metres (fresh ones stay apart), and past the cap the oldest go; a merged pickup credits its whole count.
TEST_F(LogTest, UncollectedPickupsMergeAndKeepToACap) {
    player->set_position(Vec3(500.0f, 0.0f, 0.0f));
    // Thrown 0.1 s ahead of the rest, which makes it the oldest and so the one that takes in the
    // others' counts.
    Log3D* first = throw_at(Vec3(0.0f, 0.17f, 0.0f), Vec3(0.0f, -1.0f, 0.0f));
    run(0.1);
    for (int i = 1; i < 5; ++i) throw_at(Vec3(0.4f * static_cast<float>(i), 0.17f, 0.0f), Vec3(0.0f, -1.0f, 0.0f));
    throw_at(Vec3(0.5f, 0.17f, 0.5f), Vec3(0.0f, -1.0f, 0.0f), "stone");               // another kind
    throw_at(Vec3(0.0f, 0.17f, 0.5f), Vec3(0.0f, -1.0f, 0.0f), "wood", 3);             // another owner
    throw_at(Vec3(Log3D::MERGE_RADIUS + 0.5f, 0.17f, 0.0f), Vec3(0.0f, -1.0f, 0.0f));  // out of reach
    run(1.0);
    EXPECT_EQ(pickups().size(), 8u) << "fresh pickups lie apart";
    run(Log3D::MERGE_AGE);
    // Left are the merged wood of five, the stone, peer 3's wood and the one out of reach.
    ASSERT_EQ(pickups().size(), 4u);
    EXPECT_EQ(first->count, 5);
    player->set_position(Vec3(0.0f));
    run(1.0);
    EXPECT_TRUE(pickups().empty());
    // Peer 3's wood is credited as well, because without a network each pickup counts as mine.
    EXPECT_EQ(gs->wood, 5 + 1 + 1);
    EXPECT_EQ(gs->stone, 1);

    player->set_position(Vec3(500.0f, 0.0f, 0.0f));
    const int extra = 12;
    for (int i = 0; i < Log3D::CAP + extra; ++i) {
        throw_at(Vec3(3.0f * static_cast<float>(i % 40), 0.17f, 3.0f * static_cast<float>(i / 40) + 10.0f),
                 Vec3(0.0f, -1.0f, 0.0f), "coins");
        // A frame between throws gives each pickup its own age, so it is clear which are the
        // oldest.
        run(1.0 / 60.0);
    }
    run(0.1);
    int resting = 0;
    for (Log3D* l : pickups()) resting += l->is_resting();
    EXPECT_EQ(resting, Log3D::CAP);
    // Pickups removed by the cap pay nothing.
    EXPECT_EQ(gs->coins, 0);
}

// A kind given after the pickup entered the world still changes its look.
TEST_F(LogTest, LookFollowsALateKind) {
    Log3D* l = throw_at(Vec3(0.0f, 3.0f, 0.0f), Vec3(0.0f));
    EXPECT_EQ(l->look_kind(), "wood");
    l->kind = "coins";
    run(0.1);
    EXPECT_EQ(l->look_kind(), "coins");
}

TEST(LogTexts, CoinsAndKinds) {
    EXPECT_EQ(Log3D::collect_text("coins", 1), "+1 монета");
    EXPECT_EQ(Log3D::collect_text("coins", 2), "+2 монеты");
    EXPECT_EQ(Log3D::collect_text("wood", 1), "+1 дерево");
    // A kind without a text of its own is shown by its raw name.
    EXPECT_EQ(Log3D::collect_text("unknown_kind", 3), "+3 unknown_kind");
    EXPECT_EQ(Log3D::look_of("sand").pieces, 3);
    EXPECT_FLOAT_EQ(Log3D::look_of("mystery").text.r, 1.0f);
}

}  // namespace
