// The in-game overlay: one frame's update and drawing (every element that redraws each frame).
#include <benchmark/benchmark.h>

#include "engine/core/clock.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/ui/hud.h"

namespace {

// At sea in the fight: the ship and voyage bars and the centre hint draw every frame too.
class FightVoyage : public eng::Node, public game::VoyageInfo {
public:
    game::VoyageView voyage_view() const override {
        return {.state = game::VoyageView::FIGHT, .ship = true, .ship_hp = 140.0, .ship_max_hp = 300.0,
                .progress = 0.55, .remaining = 610.0, .powder = 1, .capsize_on = true,
                .hud_hint = "ПЕРЕВОРАЧИВАЕТ!  крен 12° из 40°  •  перерубите ещё: 2"};
    }
};

void BM_HudFrame(benchmark::State& state) {
    eng::ManualClock clock{10'000'000};
    eng::SceneTree tree;
    tree.add_singleton<game::Settings>();
    auto* gs = tree.add_singleton<game::GameState>();
    gs->reset();
    gs->set_voyage(tree.get_root()->add<FightVoyage>());
    auto* hud = tree.get_root()->add<game::Hud>();
    eng::Gui& gui = eng::Gui::get();
    gui.reset();
    gui.set_window_size({1280, 720});
    eng::CanvasFrame frame;
    // A busy moment: low health pulsing, stamina showing, a hurt flash, the night vignette.
    gs->hp = 20.0;
    gs->stamina = 40.0;
    game::Hud::darken(0.5);
    for (auto _ : state) {
        clock.advance(1.0 / 60.0);
        gs->hurt.emit(1.0);
        hud->_process(1.0 / 60.0);
        gui.update(tree.get_root());
        gui.build_frame(frame);
        benchmark::DoNotOptimize(frame.vertices.data());
    }
}
BENCHMARK(BM_HudFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
