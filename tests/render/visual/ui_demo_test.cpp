// Draws a panel with every widget in the game's own theme through the real GL path and checks the pixels.
#include <gtest/gtest.h>

#include "tests/build_dir.h"
#include "render/render_fixture.h"

#include <epoxy/gl.h>

#include <cstdlib>

#include "engine/app/window.h"
#include "engine/io/png.h"
#include "engine/render/font.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/box_container.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/check_box.h"
#include "engine/ui/check_button.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/disc_texture.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/h_slider.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/option_button.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/progress_bar.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/tab_container.h"
#include "engine/ui/texture_rect.h"
#include "engine/ui/theme.h"
#include "game/visual/ui_theme.h"

using namespace eng;

namespace {

const Color TEXT = game::UITheme::TEXT, ACCENT = game::UITheme::ACCENT, DIM = game::UITheme::DIM;

std::string out_dir() { return build_dir(); }

struct Px {
    int r, g, b;
};

class UiDemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        TIDEFALL_SKIP_WITHOUT_GL(window.create("ui demo", {w, h}, true));
        ASSERT_TRUE(canvas.init());
        Gui::get().reset();
        Gui::get().set_fixed_resolution({0, 0}, true);
    }
    void TearDown() override {
        canvas.shutdown();
        Gui::get().reset();
    }
    void render() {
        glViewport(0, 0, w, h);
        glClearColor(0.16f, 0.22f, 0.28f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        canvas.draw(tree, {w, h});
        glFinish();
        pixels = render_test::read_pixels(w, h);
    }
    Px at(int x, int y) const {
        const uint8_t* p = &pixels[(size_t(y) * w + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    // Pixels in a rectangle close to a colour.
    int count_near(Rect2 r, Color c, int tol) const {
        int n = 0;
        for (int y = int(r.position.y); y < int(r.end().y); ++y)
            for (int x = int(r.position.x); x < int(r.end().x); ++x) {
                Px p = at(x, y);
                n += std::abs(p.r - int(c.r * 255)) <= tol && std::abs(p.g - int(c.g * 255)) <= tol &&
                     std::abs(p.b - int(c.b * 255)) <= tol;
            }
        return n;
    }

    static constexpr int W = 1280, H = 720;
    int w = W, h = H;
    Window window;
    CanvasRenderer canvas;
    SceneTree tree;
    std::vector<uint8_t> pixels;
};

}  // namespace

TEST_F(UiDemoTest, DemoPanelWithEveryWidget) {
    auto* screen = tree.get_root()->add<Control>();
    screen->set_anchors_and_offsets_preset(PRESET_FULL_RECT);
    screen->set_theme(game::UITheme::get_theme());
    screen->set_mouse_filter(MouseFilter::IGNORE);

    auto* panel = screen->add<PanelContainer>();
    panel->set_position({40, 30});
    panel->set_custom_minimum_size({560, 0});
    auto* col = panel->add<VBoxContainer>();
    col->add_theme_constant_override("separation", 12);
    auto* title = col->add<Label>("ЛЕМБРА");
    title->add_theme_font_override("font", Font::named("title"));
    title->add_theme_font_size_override("font_size", 56);
    title->add_theme_color_override("font_color", ACCENT);
    title->add_theme_constant_override("outline_size", 8);
    title->add_theme_color_override("font_outline_color", Color(0.12f, 0.07f, 0.03f, 0.9f));
    auto* sub = col->add<Label>("Днём строй. Ночью выживай. ❤ ★ • · — × 100%");
    sub->add_theme_font_size_override("font_size", 22);
    auto* tip = col->add<Label>(
        "Совет: факелы вокруг лагеря отгоняют тени, а лопата обезвреживает взрывного краба, пока горит фитиль.");
    tip->set_autowrap(true);
    tip->add_theme_font_size_override("font_size", 18);
    tip->add_theme_color_override("font_color", DIM);

    auto* buttons = col->add<HBoxContainer>();
    buttons->add_theme_constant_override("separation", 14);
    auto* play = buttons->add<Button>("Играть");
    play->set_custom_minimum_size({160, 58});
    auto* hover = buttons->add<Button>("Наведено");
    auto* off = buttons->add<Button>("Нельзя");
    off->set_disabled(true);

    auto* grid = col->add<GridContainer>();
    grid->set_columns(2);
    grid->add_theme_constant_override("h_separation", 16);
    grid->add_theme_constant_override("v_separation", 10);
    auto* cb = grid->add<CheckBox>("Тени");
    cb->set_pressed(true);
    grid->add<CheckButton>("Туман")->set_pressed(true);
    grid->add<CheckBox>("Трава");
    auto* opt = grid->add<OptionButton>();
    for (const char* t : {"Низкое", "Среднее", "Высокое"}) opt->add_item(t);
    opt->select(1);
    auto* slider = grid->add<HSlider>();
    slider->set_h_size_flags(SIZE_EXPAND_FILL);
    slider->set_max(1.0);
    slider->set_step(0.05);
    slider->set_value(0.6);
    auto* name = grid->add<LineEdit>();
    name->set_placeholder("Имя игрока");
    name->set_custom_minimum_size({220, 0});
    auto* bar = col->add<ProgressBar>();
    bar->set_value(72);
    bar->set_custom_minimum_size({0, 22});
    auto* row = col->add<HBoxContainer>();
    auto* dot = row->add<TextureRect>();
    dot->set_texture(make_disc_texture(32, Color(1, 0.78f, 0.45f)));
    auto* swatch = row->add<ColorRect>(Color(0.3f, 0.6f, 0.9f));
    swatch->set_custom_minimum_size({60, 32});
    auto* typed = row->add<LineEdit>();
    typed->set_h_size_flags(SIZE_EXPAND_FILL);
    typed->set_text("Пётр");

    auto* tabs = screen->add<TabContainer>();
    tabs->set_position({660, 30});
    tabs->set_size({560, 300});
    for (const char* n : {"Графика", "Звук", "Управление"}) {
        auto* page = tabs->add<ScrollContainer>();
        page->set_name(n);
        auto* list = page->add<VBoxContainer>();
        list->set_h_size_flags(SIZE_EXPAND_FILL);
        for (int i = 0; i < 8; ++i) list->add<Label>(std::string(n) + " — строка " + std::to_string(i + 1));
    }

    // An overlay layer like the frame-rate counter: centred at the top, yellow with a black outline.
    auto* top = tree.get_root()->add<CanvasLayer>(100);
    auto* fps = top->add<Label>("FPS: 60  ·  экран 60 Гц");
    fps->add_theme_font_size_override("font_size", 16);
    fps->add_theme_color_override("font_color", Color(1, 1, 0.7f));
    fps->add_theme_constant_override("outline_size", 4);
    fps->add_theme_color_override("font_outline_color", Color(0, 0, 0));
    fps->set_anchors_and_offsets_preset(PRESET_CENTER_TOP, PresetMode::MINSIZE, 4);

    // Lay out, hover one button, give the name field focus, open the option list.
    Gui& gui = Gui::get();
    gui.set_window_size({W, H});
    gui.update(tree.get_root());
    gui.update(tree.get_root());
    gui.input(tree.get_root(), GuiEvent::mouse_motion(hover->get_global_rect().center()));
    name->grab_focus();
    opt->show_popup();
    render();
    render();  // glyphs rasterised in the first frame are in the atlas now
    std::string path = out_dir() + "/ui_demo.png";
    ASSERT_TRUE(write_png(path, W, H, pixels));

    // A close-up of the play button's corner and the title, six times, to look at the edges.
    {
        Rect2 pr0 = play->get_global_rect();
        int x0 = int(pr0.position.x) - 8, y0 = int(title->get_global_rect().position.y), cw = 180, ch = 220, k = 4;
        std::vector<uint8_t> zoom(size_t(cw * k) * size_t(ch * k) * 4);
        for (int y = 0; y < ch * k; ++y)
            for (int x = 0; x < cw * k; ++x)
                std::copy_n(&pixels[(size_t(y0 + y / k) * W + size_t(x0 + x / k)) * 4], 4,
                            &zoom[(size_t(y) * size_t(cw * k) + size_t(x)) * 4]);
        write_png(out_dir() + "/ui_demo_zoom.png", cw * k, ch * k, zoom);
    }
    // Text: the title in accent colour and the overlay's light yellow are there.
    EXPECT_GT(count_near(title->get_global_rect(), ACCENT, 24), 300);
    EXPECT_GT(count_near(fps->get_global_rect(), Color(1, 1, 0.7f), 30), 60);
    EXPECT_GT(count_near(fps->get_global_rect(), Color(0, 0, 0), 30), 60);  // its outline
    // The play button: its corner pixel shows the panel behind it, its edge middle the border.
    Rect2 pr = play->get_global_rect();
    Px corner = at(int(pr.position.x), int(pr.position.y));
    Px edge = at(int(pr.center().x), int(pr.position.y) + 1);
    Px panel_px = at(int(pr.position.x) - 6, int(pr.position.y) + 20);
    EXPECT_NEAR(corner.r, panel_px.r, 6);
    EXPECT_NEAR(corner.g, panel_px.g, 6);
    EXPECT_GT(edge.r, panel_px.r + 20) << "border drawn";
    // The hovered button has the bright accent border; the plain one the faint border.
    Rect2 hr = hover->get_global_rect();
    Px hedge = at(int(hr.center().x), int(hr.position.y) + 1);
    EXPECT_GT(hedge.r, edge.r + 60);
    // The pop-up is drawn over the grid below the option button.
    Rect2 popr = opt->get_popup()->get_global_rect();
    EXPECT_GT(popr.position.y, opt->get_global_rect().end().y);
    Px in_pop = at(int(popr.position.x) + 4, int(popr.center().y));
    EXPECT_NEAR(in_pop.r, int(0.07f * 255), 14);
    // Panel shadow darkens the background below the panel.
    Rect2 panr = panel->get_global_rect();
    Px shade = at(int(panr.center().x), int(panr.end().y) + 4);
    Px far = at(int(panr.center().x), int(panr.end().y) + 60);
    EXPECT_LT(shade.r + shade.g + shade.b, far.r + far.g + far.b - 15);
    // Clipping: tab rows below the page are not drawn under it.
    Rect2 tr = tabs->get_global_rect();
    EXPECT_EQ(count_near(Rect2(tr.position.x, tr.end().y + 2, tr.size.x, 40), TEXT, 30), 0);
    EXPECT_GT(canvas.get_draw_calls(), 0);
}

TEST_F(UiDemoTest, ScaledViewStaysSharpAndInPlace) {
    // The 1280 × 720 layout drawn into a 1920 × 1080 window: controls scale by 1.5 and text is
    // rasterised at the larger size rather than stretched.
    w = 1920;
    h = 1080;
    canvas.shutdown();
    window.destroy();
    ASSERT_TRUE(window.create("ui scaled", {w, h}, true));
    ASSERT_TRUE(canvas.init());
    auto* c = tree.get_root()->add<ColorRect>(Color(1, 0, 0));
    c->set_position({100, 100});
    c->set_size({100, 50});
    auto* l = tree.get_root()->add<Label>("Ночей пережито: 12 ★");
    l->set_position({100, 200});
    l->add_theme_font_size_override("font_size", 20);
    render();
    ASSERT_TRUE(write_png(out_dir() + "/ui_scaled.png", w, h, pixels));
    EXPECT_EQ(l->get_draw_list().pixel_scale, 1.5f);
    // The red rectangle covers window pixels 150..300 × 150..225 exactly.
    EXPECT_EQ(at(150, 150).r, 255);
    EXPECT_EQ(at(299, 224).r, 255);
    EXPECT_LT(at(149, 150).r, 100);
    EXPECT_LT(at(300, 225).r, 100);
    // Glyphs at 30 px: crisp strokes reach full white.
    EXPECT_GT(count_near(Rect2(150, 300, 400, 40), Color(1, 1, 1), 8), 150);
}
