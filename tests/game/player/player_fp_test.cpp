#include "game/player/player_fp.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/camera3d.h"
#include "game/build/camp.h"
#include "game/core/game_state.h"
#include "game/net/net.h"
#include "game/world/flood.h"
#include "game/scenes/game_scene.h"
#include "game/world/island3d.h"
#include "player_fixture.h"

using eng::Vec2;
using eng::Vec3;
using game::PlayerFP;
using game_test::PlayerFixture;

namespace {

class PlayerTest : public PlayerFixture {};

// An island whose ground falls 0.5 m per metre toward +x, so the sea floor lies 3 m under the water
// from x = 6 on; the physics floor stays flat.
class RampIsland : public game_test::FakeIsland {
public:
    RampIsland() {
        heights.assign(static_cast<size_t>(SIDE) * SIDE, 0.0f);
        for (int j = 0; j < SIDE; ++j)
            for (int i = 0; i < SIDE; ++i) heights[static_cast<size_t>(j * SIDE + i)] = -0.5f * (i * CELL - HALF);
        spawn_point = Vec3(-10.0f, 5.0f, 0.0f);
    }
};

}  // namespace

TEST_F(PlayerTest, EntersWithBodyHeadCameraRayAndLantern) {
    EXPECT_TRUE(player->is_in_group("players"));
    ASSERT_TRUE(player->head() && player->camera() && player->aim_ray() && player->lantern());
    EXPECT_FLOAT_EQ(player->head()->get_position().y, PlayerFP::EYE);
    EXPECT_TRUE(player->camera()->is_current());
    EXPECT_FLOAT_EQ(player->camera()->fov, 80.0f);
    EXPECT_FLOAT_EQ(player->floor_max_angle, 0.8727f);
    EXPECT_EQ(eng::Input::get().get_mouse_mode(), eng::MouseMode::CAPTURED);
    step(30);
    EXPECT_TRUE(player->is_on_floor());
    EXPECT_NEAR(player->get_position().y, 0.0f, 0.02f);
}

// Steady speeds on the flat floor and the jump's apex.
// The run's own player is the PlayerFP that GameState links to, and no other.
TEST_F(PlayerTest, LocalIsTheLinkedPlayerOnly) {
    EXPECT_EQ(PlayerFP::local(), player);
    auto* other = world->add<game_test::FakePlayer>();
    gs->set_player(other);
    EXPECT_EQ(PlayerFP::local(), nullptr) << "a PlayerFP the run does not link is not its player";
    gs->set_player(player);
    player->queue_free();
    step();
    EXPECT_EQ(PlayerFP::local(), nullptr);
}

TEST_F(PlayerTest, KinematicsOnFlatGround) {
    struct Case {
        const char* name;
        bool sprint;
        bool back;
        float speed;
    } cases[] = {
        {"walk", false, false, PlayerFP::WALK},
        {"sprint", true, false, PlayerFP::SPRINT},
        {"sprint needs forward input", true, true, PlayerFP::WALK},
    };
    for (const Case& c : cases) {
        gs->stamina = 100.0;
        player->velocity = Vec3(0.0f);
        const char* dir = c.back ? "move_down" : "move_up";
        press(dir);
        if (c.sprint) press("sprint");
        step(60);
        EXPECT_NEAR(flat_speed(), c.speed, 0.02f) << c.name;
        EXPECT_EQ(player->sprinting, c.sprint && !c.back) << c.name;
        release(dir);
        release("sprint");
        step(30);
        EXPECT_LT(flat_speed(), 0.01f) << c.name << ": stops on release";
    }

    step(5);
    const float y0 = player->get_position().y;
    press("jump");
    float apex = y0;
    for (int i = 0; i < 80; ++i) {
        step();
        apex = std::max(apex, player->get_position().y);
    }
    release("jump");
    const float expect = PlayerFP::JUMP * PlayerFP::JUMP / (2.0f * PlayerFP::GRAVITY);
    EXPECT_NEAR(apex - y0, expect, 0.06f);
    EXPECT_TRUE(player->is_on_floor());
}

// Sprint drains 16/s, locks at 0 until 30, regains 24/s after 0.8 s; a dash costs 32 and also works
// while exhausted, opens 0.30 s without damage, and is refused below 32 stamina.
TEST_F(PlayerTest, StaminaAndDash) {
    press("move_up");
    press("sprint");
    seconds(1.0);
    EXPECT_NEAR(gs->stamina, 100.0 - 16.0, 0.5);
    release("sprint");
    seconds(0.7);
    EXPECT_NEAR(gs->stamina, 84.0, 0.5) << "no regain within 0.8 s";
    seconds(0.6);
    EXPECT_NEAR(gs->stamina, 84.0 + 24.0 * 0.5, 1.0);

    gs->stamina = 5.0;
    press("sprint");
    seconds(0.5);
    EXPECT_DOUBLE_EQ(gs->stamina, 0.0);
    EXPECT_TRUE(player->is_exhausted());
    seconds(1.5);  // 0.8 s pause, then 24/s: still below 30
    EXPECT_FALSE(player->sprinting) << "locked below 30";
    EXPECT_TRUE(player->is_exhausted());
    seconds(0.8);
    EXPECT_FALSE(player->is_exhausted());
    EXPECT_TRUE(player->sprinting);
    release("sprint");
    release("move_up");

    struct Case {
        double stamina;
        bool exhausted;
        bool ok;
    } cases[] = {{31.9, false, false}, {32.0, true, true}, {100.0, false, true}};
    for (const Case& c : cases) {
        gs->stamina = PlayerFP::STAMINA_UNLOCK;  // rested: no exhaustion left from the last case
        step(20);
        if (c.exhausted) {  // sprinted dry, and not a frame since for the stamina to lift it
            gs->stamina = 0.5;
            press("move_up");
            press("sprint");
            step(5);
            release("sprint");
            release("move_up");
            ASSERT_TRUE(player->is_exhausted());
        }
        gs->stamina = c.stamina;
        ASSERT_EQ(player->is_exhausted(), c.exhausted);
        const double before = gs->stamina;
        EXPECT_EQ(player->try_dash(Vec3(1.0f, 0.0f, 0.0f)), c.ok) << c.stamina;
        if (!c.ok) {
            EXPECT_DOUBLE_EQ(gs->stamina, before);
            EXPECT_FALSE(player->is_dashing());
            continue;
        }
        EXPECT_DOUBLE_EQ(gs->stamina, before - PlayerFP::DASH_COST);
        EXPECT_NEAR(gs->invuln_until - game::GameState::now(), 0.30, 1e-6);
        EXPECT_FALSE(player->try_dash(Vec3(1.0f, 0.0f, 0.0f))) << "one dash at a time";
        step(2);
        EXPECT_NEAR(player->velocity.x, PlayerFP::DASH_SPEED, 0.01f);
        const double hp = gs->hp;
        gs->damage_player(10.0, Vec3(0.0f));
        EXPECT_DOUBLE_EQ(gs->hp, hp) << "invulnerable while dashing";
        step(15);
        EXPECT_FALSE(player->is_dashing());
    }
}

TEST_F(PlayerTest, JumpWithSprintDashesInstead) {
    step(5);
    gs->stamina = 10.0;
    press("sprint");
    press("jump");
    step();
    EXPECT_FALSE(player->is_dashing()) << "too little stamina: no dash";
    EXPECT_LT(player->velocity.y, 1.0f) << "and no jump either";
    release("jump");
    release("sprint");
    step(5);
    gs->stamina = 80.0;
    press("sprint");
    press("jump");
    step();
    EXPECT_TRUE(player->is_dashing());
    EXPECT_NEAR(gs->stamina, 80.0 - PlayerFP::DASH_COST, 0.5);
}

// Walking into open sea stops where the bottom lies 3 m under the water; the way back is free, and
// the wall keeps the free axis.
TEST_F(PlayerTest, DeepWaterWall) {
    auto* island = world->add<RampIsland>();
    gs->set_island(island);
    player->set_rotation(Vec3(0.0f, -eng::PI / 2.0f, 0.0f));  // facing +x
    press("move_up");
    seconds(3.0);
    EXPECT_NEAR(player->get_position().x, 6.0f, 0.15f);
    EXPECT_LT(island->height_at(player->get_position()), 0.0f);
    release("move_up");
    // sideways along the wall: z moves, x stays
    const float x = player->get_position().x;
    player->set_rotation(Vec3(0.0f, -eng::PI / 4.0f, 0.0f));  // facing +x and -z
    press("move_up");
    seconds(1.0);
    release("move_up");
    EXPECT_NEAR(player->get_position().x, x, 0.1f);
    EXPECT_LT(player->get_position().z, -2.0f);
    // back up the slope is free
    player->set_rotation(Vec3(0.0f, eng::PI / 2.0f, 0.0f));
    press("move_up");
    seconds(1.0);
    release("move_up");
    EXPECT_LT(player->get_position().x, x - 3.0f);

    // a risen sea moves the wall inland: 3 m under a level of 2 m is x = 2
    world->add<game::Flood>();
    game::Flood::cur = 2.0;
    player->set_global_position(Vec3(-4.0f, 0.01f, 0.0f));
    player->set_rotation(Vec3(0.0f, -eng::PI / 2.0f, 0.0f));
    press("move_up");
    seconds(2.0);
    release("move_up");
    EXPECT_NEAR(player->get_position().x, 2.0f, 0.15f);

    // falling out of the world returns to the spawn point
    player->set_global_position(Vec3(0.0f, -25.0f, 0.0f));
    step();
    EXPECT_NEAR(player->get_position().x, -10.0f, 0.3f);
    EXPECT_NEAR(player->get_position().y, 6.0f, 0.3f);
}

// The sea's depth at the player's feet slows walking from 0.55 m on; deeper than 0.95 m the player
// swims: it sinks at most 3 m/s and rises at 2.4 m/s while "jump" is held.
TEST_F(PlayerTest, WadingAndSwimming) {
    auto* sea = world->add<game::Flood>();
    struct Case {
        double depth;
        float speed;
    } cases[] = {{0.5, PlayerFP::WALK}, {0.9, PlayerFP::WALK * (1.0f - 0.45f * 0.35f / 0.8f)}, {2.0, PlayerFP::WALK * 0.55f}};
    for (const Case& c : cases) {
        press("move_up");
        for (int i = 0; i < 60; ++i) {
            sea->depth = c.depth;
            step();
        }
        release("move_up");
        EXPECT_NEAR(flat_speed(), c.speed, 0.02f) << c.depth;
        step(30);
    }

    player->set_global_position(Vec3(0.0f, 12.0f, 0.0f));
    player->velocity = Vec3(0.0f);
    for (int i = 0; i < 120; ++i) {
        sea->depth = 5.0;
        step();
        ASSERT_GE(player->velocity.y, -3.0f - 1e-4f);
    }
    EXPECT_NEAR(player->velocity.y, -3.0f, 1e-4f) << "sinks at the limit";
    press("jump");
    const float y = player->get_position().y;
    for (int i = 0; i < 60; ++i) {
        sea->depth = 5.0;
        step();
    }
    release("jump");
    EXPECT_NEAR(player->velocity.y, 2.4f, 0.01f);
    EXPECT_NEAR(player->get_position().y - y, 2.4f, 0.15f) << "rises 2.4 m in a second";
}

TEST_F(PlayerTest, LookTurnsAndClampsPitch) {
    settings->set_v("mouse_sens", 0.25);
    const float sens = 0.25f * 0.01f;
    player->look(Vec2(100.0f, 0.0f));
    EXPECT_NEAR(player->get_rotation().y, -100.0f * sens, 1e-4f);
    EXPECT_NEAR(player->look_velocity().x, 0.04f, 1e-6f);
    player->look(Vec2(0.0f, -100000.0f));
    EXPECT_NEAR(player->head()->get_rotation().x, PlayerFP::PITCH_LIMIT, 1e-4f);
    player->look(Vec2(0.0f, 100000.0f));
    EXPECT_NEAR(player->head()->get_rotation().x, -PlayerFP::PITCH_LIMIT, 1e-4f);

    gs->hp = 50.0;
    gs->damage_player(50.0, Vec3(0.0f));  // goes down: the run is lost alone
    ASSERT_TRUE(player->is_down());
    const float yaw = player->get_rotation().y;
    player->look(Vec2(100.0f, 0.0f));
    EXPECT_FLOAT_EQ(player->get_rotation().y, yaw) << "no look while down";
}

// By day or dawn 4 hp/s from 4 s after a hurt; otherwise only the camp heals, 3 hp/s from 3 s on.
TEST_F(PlayerTest, Regeneration) {
    auto* camp = world->add<game::Camp>();
    struct Case {
        const char* name;
        int phase;
        bool at_camp;
        double since_hurt;
        double rate;
    } cases[] = {
        {"day, 4.5 s after", game::RunState::DAY, false, 4.5, 4.0},
        {"dawn, 4.5 s after", game::RunState::DAWN, false, 4.5, 4.0},
        {"day, 3.5 s after, no camp", game::RunState::DAY, false, 3.5, 0.0},
        {"day, 3.5 s after, at camp", game::RunState::DAY, true, 3.5, 3.0},
        {"night, away", game::RunState::NIGHT, false, 10.0, 0.0},
        {"night, at camp", game::RunState::NIGHT, true, 3.5, 3.0},
        {"evening, at camp, 2 s after", game::RunState::EVENING, true, 2.0, 0.0},
    };
    for (const Case& c : cases) {
        gs->phase = c.phase;
        camp->set_position(c.at_camp ? Vec3(3.0f, 0.0f, 0.0f) : Vec3(30.0f, 0.0f, 0.0f));
        gs->set_camp(camp);
        gs->hp = 50.0;
        gs->last_hurt = game::GameState::now() - c.since_hurt;
        step(30);  // stays within the window it started in
        EXPECT_NEAR(gs->hp, 50.0 + c.rate * 0.5, 0.15) << c.name;
    }
}

TEST_F(PlayerTest, HurtPushesAwayAndDownStopsTheBody) {
    step(5);
    player->on_hurt(Vec3(-3.0f, 0.0f, 0.0f), 5.0);
    EXPECT_NEAR(player->velocity.x, 5.5f, 1e-4f);
    EXPECT_NEAR(player->velocity.y, 2.5f, 1e-4f);
    EXPECT_FLOAT_EQ(player->shake_strength(), 0.6f);
    player->velocity = Vec3(0.0f);
    player->on_hurt(player->get_position() + Vec3(0.0f, 4.0f, 0.0f), 5.0);
    EXPECT_NEAR(glm::length(Vec2(player->velocity.x, player->velocity.z)), 0.0f, 1e-5f) << "from above: only up";

    net->active = net->in_room = true;  // networked: down, not lost
    net->peers[1] = {};
    net->peers[2] = {};
    net->is_host = true;
    gs->damage_player(1000.0, Vec3(0.0f));
    ASSERT_TRUE(player->is_down());
    press("move_up");
    step(60);
    EXPECT_LT(flat_speed(), 0.01f);
    EXPECT_LT(player->head()->get_position().y, 0.5f) << "the head sank";
    release("move_up");
    gs->revive(50.0, true);
    EXPECT_FALSE(player->is_down());
    EXPECT_FLOAT_EQ(player->head()->get_position().y, PlayerFP::EYE);
}

// The run puts its player beside the spawn point under the world node and looks through its camera.
TEST(PlayerInScene, GameSceneAddsThePlayer) {
    struct Fixture : game_test::CoreFixture {
        void TestBody() override {}
    } f;
    f.SetUp();
    auto scene = std::make_unique<game::GameScene>();
    game::GameScene* s = scene.get();
    ASSERT_TRUE(f.tree->change_scene_to(std::move(scene)));
    f.tree->_apply_scene_change();
    auto* p = PlayerFP::local();
    ASSERT_TRUE(p);
    EXPECT_EQ(s->player.get(), p);
    EXPECT_EQ(p->get_parent(), s->world);
    const Vec3 start = s->island->spawn_point + Vec3(0.0f, 0.0f, 2.6f);
    EXPECT_NEAR(p->get_global_position().x, start.x, 1e-4f);
    EXPECT_NEAR(p->get_global_position().z, start.z, 1e-4f);
    EXPECT_NEAR(p->get_global_position().y, s->island->height_at(start) + 0.2f, 1e-4f);
    EXPECT_EQ(p->peer_id, 0);
    EXPECT_TRUE(p->camera()->is_current());
    EXPECT_EQ(s->camera(), nullptr) << "no orbiting camera in a run";
    ASSERT_TRUE(f.tree->change_scene_to(std::make_unique<eng::Node>("other")));
    f.tree->_apply_scene_change();
    EXPECT_FALSE(f.gs->player_node());
    f.TearDown();
}
