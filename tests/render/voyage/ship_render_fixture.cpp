/*
 * Sets the stage count before the yard exists, then builds it with a zero-length frame.
 */
#include "render/voyage/ship_render_fixture.h"

#include "game/core/game_state.h"

namespace render_test {

game::Shipyard* ShipRenderTest::finished_yard() {
    gs->ship_stage = game::Shipyard::STAGE_COUNT;
    auto* yard = root->add<game::Shipyard>();
    tree->step_frame(0.0);
    return yard;
}

}  // namespace render_test
