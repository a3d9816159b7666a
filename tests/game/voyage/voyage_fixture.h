#pragma once
// A headless run world for the ship's tests: the core singletons, a world node and the sea at 0.
#include "game/core/core_fixture.h"
#include "game/core/game_state.h"
#include "game/world/flood.h"

namespace game_test {

class VoyageFixture : public CoreFixture {
public:
    void SetUp() override {
        CoreFixture::SetUp();
        world = add_node<eng::Node3D>();
        gs->world = world;
        game::Flood::cur = 0.0;
    }
    void TearDown() override {
        game::Flood::cur = 0.0;
        CoreFixture::TearDown();
    }
    eng::Node3D* world = nullptr;
};

}  // namespace game_test
