// Interface speed: layout and drawing of a 300-control screen, and building a glyph atlas.
#include <benchmark/benchmark.h>

#include "engine/render/font.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/subtree.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/gui.h"
#include "engine/ui/h_slider.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/progress_bar.h"
#include "engine/ui/style_box_flat.h"
#include "engine/ui/theme.h"

using namespace eng;

namespace {

// 300 controls: panels of rows with labels, buttons, sliders and bars, like a settings dialog and a HUD.
int build_screen(Node* root) {
    // Both the theme and the style box are held by shared_ptr, so one box serves the buttons and
    // the panels.
    auto theme = std::make_shared<Theme>();
    auto sb = std::make_shared<StyleBoxFlat>(Color(0.06f, 0.09f, 0.13f, 0.55f), Color(1, 0.85f, 0.6f, 0.18f), 2, 14);
    sb->set_content_margin_all(10);
    theme->set_stylebox("normal", "Button", sb);
    theme->set_stylebox("panel", "PanelContainer", sb);
    theme->default_font_size = 20;
    auto* screen = root->add<Control>();
    screen->set_anchors_and_offsets_preset(PRESET_FULL_RECT);
    screen->set_theme(theme);
    // Starts at 1 for the full-screen Control itself; each later add is counted by hand, so a
    // control added here needs its own increment or the total drifts.
    int count = 1;
    auto* grid = screen->add<GridContainer>();
    grid->set_columns(3);
    grid->set_anchors_and_offsets_preset(PRESET_FULL_RECT);
    ++count;
    for (int p = 0; p < 6; ++p) {
        auto* panel = grid->add<PanelContainer>();
        auto* col = panel->add<VBoxContainer>();
        count += 2;
        for (int r = 0; r < 8; ++r) {
            auto* row = col->add<HBoxContainer>();
            auto* l = row->add<Label>("Строка " + std::to_string(r) + " ★");
            l->set_h_size_flags(SIZE_EXPAND_FILL);
            count += 2;
            // The third cell cycles with the row: rows 0, 3 and 6 get a button, 1, 4 and 7 a
            // slider, 2 and 5 a bar. Either way it is one control, counted once after the
            // branches.
            if (r % 3 == 0) {
                row->add<Button>("Купить")->set_custom_minimum_size({80, 0});
            } else if (r % 3 == 1) {
                auto* s = row->add<HSlider>();
                s->set_custom_minimum_size({120, 0});
                s->set_value(40);
            } else {
                auto* b = row->add<ProgressBar>();
                b->set_custom_minimum_size({120, 0});
                b->set_value(60);
            }
            ++count;
        }
    }
    // Tops the screen up to 300. The screen and grid give 2 and each panel 2 + 8 × 3 = 26, so 2 +
    // 6 × 26 = 158 controls exist here and 142 labels follow. Their x wraps every 40 labels, from
    // 0 to 1170, so they overlap in one line near the bottom edge.
    while (count < 300) {
        screen->add<Label>("Подсказка")->set_position({float(count % 40) * 30.0f, 690.0f});
        ++count;
    }
    return count;
}

// Measures a settled screen: nothing changes between iterations, so the figure is the cost of a
// frame whose controls have no new content.
void BM_LayoutAndDraw300(benchmark::State& state) {
    SceneTree tree;
    int n = build_screen(tree.get_root());
    Gui& gui = Gui::get();
    // Gui is reached through a static accessor and outlives this function's tree, so it is reset
    // before it works on a new one.
    gui.reset();
    gui.set_window_size({1280, 720});
    CanvasFrame frame;
    // One untimed pass does the first layout and drawing, which would otherwise weigh on the first
    // iteration.
    gui.update(tree.get_root());
    gui.build_frame(frame);
    for (auto _ : state) {
        gui.update(tree.get_root());
        gui.build_frame(frame);
        benchmark::DoNotOptimize(frame.vertices.data());
    }
    state.counters["controls"] = n;
    // The frame object is reused by every pass, so these sizes describe the last one built.
    state.counters["vertices"] = double(frame.vertices.size());
    state.counters["batches"] = double(frame.batches.size());
}
BENCHMARK(BM_LayoutAndDraw300)->Unit(benchmark::kMillisecond);

// The same, with every control redrawn each frame (texts and values all changing).
void BM_LayoutAndRedraw300(benchmark::State& state) {
    SceneTree tree;
    build_screen(tree.get_root());
    Gui& gui = Gui::get();
    gui.reset();
    gui.set_window_size({1280, 720});
    CanvasFrame frame;
    std::vector<Control*> all;
    // The controls are gathered once, outside the timing. The raw pointers stay usable because the
    // loop neither adds nor removes nodes.
    walk_subtree_of<Control>(tree.get_root(), [&all](Control* c) { all.push_back(c); });
    for (auto _ : state) {
        for (Control* c : all) c->queue_redraw();
        gui.update(tree.get_root());
        gui.build_frame(frame);
        benchmark::DoNotOptimize(frame.vertices.data());
    }
}
BENCHMARK(BM_LayoutAndRedraw300)->Unit(benchmark::kMillisecond);

void BM_GlyphAtlas250(benchmark::State& state) {
    auto font = Font::named("ui");
    std::u32string chars;
    for (char32_t c = U'А'; c <= U'я'; ++c) chars.push_back(c);  // 64
    chars += U"Ёё❤★•·—×%";
    for (char32_t c = U'!'; c <= U'~'; ++c) chars.push_back(c);  // 94
    // Fills the list up to 250 entries: 64 + 9 + 94 = 167 are there already, so 83 more code
    // points are taken, counting up from the start of the Cyrillic block.
    for (char32_t c = U'Ѐ'; chars.size() < 250; ++c) chars.push_back(c);
    for (auto _ : state) {
        // Clearing belongs inside the timed loop: without it, passes after the first would find
        // their glyphs cached and measure lookups instead of building.
        font->clear_cache();
        for (char32_t c : chars) benchmark::DoNotOptimize(font->get_glyph(c, 22).page);
    }
    state.counters["glyphs"] = double(chars.size());
}
BENCHMARK(BM_GlyphAtlas250)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
