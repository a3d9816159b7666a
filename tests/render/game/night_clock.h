#pragma once
// A day clock held in the middle of a night, for shots of what the night draws.
#include "engine/scene/node.h"
#include "game/core/game_state.h"
#include "game/core/capabilities.h"

namespace render_test {

class NightClock : public eng::Node, public game::DayClock {
public:
    int clock_phase() const override { return game::RunState::NIGHT; }
    double elapsed() const override { return 60.0; }
    double time_left() const override { return 60.0; }
    double progress() const override { return 0.5; }
    void set_running(bool) override {}
};

}  // namespace render_test
