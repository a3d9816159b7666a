#pragma once
// A run for the trader: the world, a round island with its camp in the middle, a held day clock, the
// local player, the trader and his trade screen. Alone unless the test makes the run networked.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../core/core_fixture.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/ui/gui.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/trade/merchant.h"
#include "game/trade/merchant_boat.h"
#include "game/trade/trade_panel.h"
#include "game/world/day_cycle.h"
#include "game/world/flood.h"

namespace game_test {

// A round island of radius `radius` around the origin, its ground falling 0.5 m a metre past the shore.
class RoundIsland : public FakeIsland {
public:
    explicit RoundIsland(float radius = 40.0f, float cx = 0.0f) {
        heights.assign(static_cast<size_t>(SIDE) * SIDE, 0.0f);
        for (int j = 0; j < SIDE; ++j)
            for (int i = 0; i < SIDE; ++i) {
                const float x = -HALF + CELL * static_cast<float>(i) - cx, z = -HALF + CELL * static_cast<float>(j);
                heights[static_cast<size_t>(j) * SIDE + i] = 3.0f - 0.5f * (std::sqrt(x * x + z * z) - radius + 6.0f);
            }
        orig_heights = heights;
        world_seed = 1234;
    }
};

class TraderFixture : public CoreFixture {
public:
    TraderFixture() : CoreFixture({.world = true}) {}
    void SetUp() override {
        CoreFixture::SetUp();
        eng::Gui::get().reset();
        eng::Input::get().reset();
        island = world->add<RoundIsland>();
        gs->set_island(island);
        camp = world->add<eng::Node3D>();
        gs->set_camp(camp, nullptr);
        cycle = tree->get_root()->add<game::DayCycle>();
        cycle->set_process(false);  // the test holds the clock
        gs->set_cycle(cycle);
        voyage = tree->get_root()->add<SeaVoyage>();
        gs->set_voyage(voyage);
        player = world->add<FakePlayer>();
        gs->set_player(player);
        trader = tree->get_root()->add<game::Merchant>();
        panel = tree->get_root()->add<game::TradePanel>();
    }
    void TearDown() override {
        eng::Gui::get().reset();
        CoreFixture::TearDown();
    }
    // Day `d`, `t` seconds into its day phase.
    void at(int d, double t, int phase = game::GameState::DAY) {
        gs->day = d;
        gs->phase = cycle->phase = phase;
        cycle->t = t;
    }
    void step(double seconds) {
        for (double s = 0.0; s < seconds - 1e-9; s += 1.0 / 60.0) {
            cycle->t += 1.0 / 60.0;
            tree->step_frame(1.0 / 60.0);
        }
    }
    // The trader moored on day 3 and the player at his boat.
    void moored() {
        at(3, game::Merchant::ARRIVE_AT);
        trader->arrive();
        ASSERT_TRUE(trader->present);
        step(game::Merchant::SAIL_TIME + 0.1);
        player->set_global_position(trader->pos);
    }
    void key(eng::Key k) {
        eng::InputEventKey down(k, true);
        eng::Input::get().parse_input_event(down, tree.get());
        eng::InputEventKey up(k, false);
        eng::Input::get().parse_input_event(up, tree.get());
    }

    RoundIsland* island = nullptr;
    eng::Node3D* camp = nullptr;
    game::DayCycle* cycle = nullptr;
    SeaVoyage* voyage = nullptr;
    FakePlayer* player = nullptr;
    game::Merchant* trader = nullptr;
    game::TradePanel* panel = nullptr;
};

}  // namespace game_test
