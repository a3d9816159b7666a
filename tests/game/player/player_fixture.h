#pragma once
// A headless run with a player standing on a flat floor in the tree's collision world. Time is a
// manual clock stepped with the fixed steps, so stamina, hurts and combos see the same seconds.
#include <memory>

#include "engine/input/input.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "game/core/core_fixture.h"
#include "game/core/game_state.h"
#include "game/player/player_fp.h"

namespace game_test {

class PlayerFixture : public CoreFixture {
public:
    static constexpr double DT = 1.0 / 60.0;

    PlayerFixture() : CoreFixture({.world = true}) {}
    void SetUp() override {
        CoreFixture::SetUp();
        eng::Input::get().reset();
        eng::Input::get().attach(tree.get());
        floor = world->add<eng::StaticBody3D>("Floor");
        floor->add_shape(eng::Shape3D::box(eng::Vec3(400.0f, 1.0f, 400.0f)));
        floor->set_position(eng::Vec3(0.0f, -0.5f, 0.0f));
        player = world->add<game::PlayerFP>();
        player->set_position(eng::Vec3(0.0f, 0.01f, 0.0f));
        gs->set_player(player);
        eng::PhysicsWorld::of(tree.get())->flush();
    }
    void TearDown() override {
        eng::Input::get().reset();
        CoreFixture::TearDown();
    }
    // n fixed steps, each followed by a frame, with the clock moving along.
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            clock.advance(DT);
            tree->physics_step();
            tree->process(DT);
            tree->end_frame();
        }
    }
    void seconds(double s) { step(static_cast<int>(s / DT + 0.5)); }
    void press(const char* a) { eng::Input::get().action_press(a); }
    void release(const char* a) { eng::Input::get().action_release(a); }
    float flat_speed() const { return glm::length(eng::Vec2(player->velocity.x, player->velocity.z)); }

    eng::StaticBody3D* floor = nullptr;
    game::PlayerFP* player = nullptr;
};

}  // namespace game_test
