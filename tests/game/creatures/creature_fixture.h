#pragma once
// A flat island at 2 m with a world, a local player at the origin and the sea at 0 m, run on the
// test clock: the stage of the creature tests.
#include <memory>

#include "../core/core_fixture.h"
#include "engine/scene/scene_tree.h"
#include "game/creatures/crab_zombie.h"
#include "game/creatures/enemy.h"
#include "game/gather/rock3d.h"
#include "game/world/flood.h"
#include "game/core/game_state.h"

namespace game_test {

class CreatureTest : public CoreFixture {
public:
    void SetUp() override {
        CoreFixture::SetUp();
        island = add_node<FlatIsland>();
        gs->set_island(island);
        world = add_node<eng::Node3D>();
        gs->world = world;
        player = add_node<FakePlayer>("players");
        gs->set_player(player);
        player->set_position({0, 2, 0});
        game::Flood::cur = 0.0;
    }
    game::CrabZombie* crab_at(const eng::Vec3& p, int day = 1) {
        auto c = std::make_unique<game::CrabZombie>();
        c->setup(day);
        c->set_position(p);
        game::CrabZombie* raw = c.get();
        world->add_child(std::move(c));
        return raw;
    }
    void run(double seconds, double dt = 1.0 / 60.0) {
        for (double t = 0.0; t < seconds - 1e-9; t += dt) {
            clock.advance(dt);
            tree->step_frame(dt);
        }
    }
    static size_t count() { return game::Enemy::obstacle_count(); }
    game::Rock3D* rock_at(const eng::Vec3& p, eng::Rng& rng) {
        auto* rock = world->add<game::Rock3D>();
        rock->setup(1.0f, rng);
        rock->set_position(p);
        return rock;
    }
    FlatIsland* island = nullptr;
    eng::Node3D* world = nullptr;
    FakePlayer* player = nullptr;

    // A creature of class T set up for `day` and placed at p, chasing already.
    template <class T>
    T* make_at(const eng::Vec3& p, int day = 1) {
        auto c = std::make_unique<T>();
        c->setup(day);
        c->set_position(p);
        T* raw = c.get();
        world->add_child(std::move(c));
        raw->state = game::Enemy::CHASE;
        return raw;
    }
};

}  // namespace game_test
