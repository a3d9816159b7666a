#include <cstdlib>

#include "engine/core/text.h"
#include "engine/core/variant.h"
#include "engine/render/font.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/check_box.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/h_slider.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/option_button.h"
#include "engine/ui/progress_bar.h"
#include "engine/ui/box_container.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/tab_container.h"
#include "ui_fixture.h"

using namespace eng;

using WidgetTest = UiTest;

namespace {
template <class T>
T* placed(Node* parent, Rect2 r) {
    auto* c = parent->add<T>();
    c->set_position(r.position);
    c->set_size(r.size);
    return c;
}
}  // namespace

TEST_F(WidgetTest, ButtonEmitsPressedOnReleaseInsideOnly) {
    auto* b = placed<Button>(root(), Rect2(100, 100, 200, 50));
    b->set_text("Играть");
    int presses = 0, downs = 0;
    b->pressed.connect([&] { ++presses; });
    b->button_down.connect([&] { ++downs; });
    struct Case {
        Vec2 down, up;
        int expect;
    } cases[] = {
        {{150, 120}, {160, 125}, 1},  // inside → inside
        {{150, 120}, {500, 500}, 0},  // dragged off before release
        {{500, 500}, {150, 120}, 0},  // pressed elsewhere
    };
    for (const Case& c : cases) {
        presses = 0;
        press(c.down);
        EXPECT_EQ(presses, 0) << "nothing on press";
        move(c.up);
        release(c.up);
        EXPECT_EQ(presses, c.expect);
    }
    EXPECT_EQ(downs, 2);
    // Disabled buttons swallow the click without pressing; keyboard accept presses a focused one.
    b->set_disabled(true);
    presses = 0;
    EXPECT_TRUE(click({150, 120}));
    EXPECT_EQ(presses, 0);
    b->set_disabled(false);
    b->grab_focus();
    EXPECT_TRUE(key(GuiKey::ENTER));
    EXPECT_EQ(presses, 1);
}

TEST_F(WidgetTest, ButtonStatesAndToggle) {
    auto* b = placed<CheckBox>(root(), Rect2(0, 0, 200, 40));
    bool last = false;
    int toggles = 0;
    b->toggled.connect([&](bool on) {
        last = on;
        ++toggles;
    });
    EXPECT_EQ(b->get_draw_mode(), Button::DrawMode::NORMAL);
    move({10, 10});
    EXPECT_EQ(b->get_draw_mode(), Button::DrawMode::HOVER);
    press({10, 10});
    EXPECT_EQ(b->get_draw_mode(), Button::DrawMode::HOVER_PRESSED);
    release({10, 10});
    EXPECT_TRUE(b->is_pressed());
    EXPECT_TRUE(last);
    move({400, 400});
    EXPECT_EQ(b->get_draw_mode(), Button::DrawMode::PRESSED);
    click({10, 10});
    EXPECT_FALSE(b->is_pressed());
    EXPECT_EQ(toggles, 2);
    b->set_disabled(true);
    EXPECT_EQ(b->get_draw_mode(), Button::DrawMode::DISABLED);
}

TEST_F(WidgetTest, SliderValuesAreTheDecimalsOfTheirStep) {
    // The value is stored and shown: 0.05 + 57 × 0.01 must be 0.62, never 0.6200000000000001.
    struct Case {
        double min, max, step;
        int places;
    } cases[] = {{0.05, 0.8, 0.01, 2}, {0.0, 1.0, 0.05, 2}, {0.25, 2.0, 0.1, 2}, {60.0, 110.0, 1.0, 0}};
    auto* s = placed<HSlider>(root(), Rect2(100, 100, 216, 20));
    for (const Case& c : cases) {
        s->set_min(c.min);
        s->set_max(c.max);
        s->set_step(c.step);
        for (int k = 0; c.min + k * c.step <= c.max + 1e-9; ++k) {
            s->set_value(c.min + k * c.step + c.step * 0.3);
            const std::string shown = format("%.*f", c.places, s->get_value());
            EXPECT_EQ(s->get_value(), std::strtod(shown.c_str(), nullptr)) << format_real(s->get_value());
        }
    }
}

TEST_F(WidgetTest, SliderDragLandsOnStep) {
    auto* s = placed<HSlider>(root(), Rect2(100, 100, 216, 20));  // grabber 16: 200 px of travel
    s->set_min(0.0);
    s->set_max(1.0);
    s->set_step(0.05);
    std::vector<double> seen;
    s->value_changed.connect([&](double v) { seen.push_back(v); });
    bool ended_changed = false;
    s->drag_ended.connect([&](bool changed) { ended_changed = changed; });
    press({108, 110});  // the left end
    EXPECT_DOUBLE_EQ(s->get_value(), 0.0);
    for (float x : {150.0f, 171.0f, 233.0f}) move({x, 110});
    release({233, 110});
    // 233 → (233 − 108) / 200 = 0.625 → 0.65 (nearest step; 0.625 sits between 0.60 and 0.65).
    EXPECT_NEAR(s->get_value(), 0.65, 1e-9);
    EXPECT_TRUE(ended_changed);
    for (double v : seen) EXPECT_NEAR(std::round(v / 0.05) * 0.05, v, 1e-9) << v;
    // Dragging past the end clamps; keys step.
    press({300, 110});
    move({900, 110});
    release({900, 110});
    EXPECT_DOUBLE_EQ(s->get_value(), 1.0);
    s->grab_focus();
    key(GuiKey::LEFT);
    EXPECT_NEAR(s->get_value(), 0.95, 1e-9);
    s->set_value(std::nan(""));
    EXPECT_NEAR(s->get_value(), 0.95, 1e-9);
}

TEST_F(WidgetTest, LineEditTypesCyrillicAndHoldsItsMaximum) {
    auto* e = placed<LineEdit>(root(), Rect2(10, 10, 300, 40));
    auto* other = placed<Button>(root(), Rect2(10, 100, 100, 40));
    (void)other;
    std::vector<std::string> changes;
    std::string submitted;
    int exits = 0;
    e->text_changed.connect([&](const std::string& t) { changes.push_back(t); });
    e->text_submitted.connect([&](const std::string& t) { submitted = t; });
    e->focus_exited.connect([&] { ++exits; });
    e->set_placeholder("Имя");
    e->set_max_length(8);
    click({50, 30});
    ASSERT_TRUE(e->has_focus());
    EXPECT_TRUE(type("Пёт"));
    EXPECT_TRUE(type("р"));
    EXPECT_EQ(e->get_text(), "Пётр");
    EXPECT_TRUE(key(GuiKey::BACKSPACE));
    EXPECT_EQ(e->get_text(), "Пёт");  // one code point, two bytes
    EXPECT_EQ(e->get_caret_column(), 3);
    std::string rejected;
    e->text_change_rejected.connect([&](const std::string& r) { rejected = r; });
    type("р Великий");
    EXPECT_EQ(e->get_text(), "Пётр Вел");
    EXPECT_EQ(e->get_length(), 8u);
    EXPECT_EQ(rejected, "икий");
    type("!");
    EXPECT_EQ(e->get_text(), "Пётр Вел");
    ASSERT_NE(e->get_theme_font(), nullptr);
    ASSERT_FALSE(e->get_theme_font()->has_char(U'\U0001F642'));
    // Caret moves and selection replace.
    key(GuiKey::HOME);
    key(GuiKey::RIGHT, true);
    key(GuiKey::RIGHT, true);
    EXPECT_EQ(e->get_selected_text(), "Пё");
    type("Я");
    EXPECT_EQ(e->get_text(), "Ятр Вел");
    key(GuiKey::ENTER);
    EXPECT_EQ(submitted, "Ятр Вел");
    EXPECT_EQ(changes.back(), "Ятр Вел");
    // Clicking elsewhere takes the focus away.
    click({50, 120});
    EXPECT_FALSE(e->has_focus());
    EXPECT_EQ(exits, 1);
    // Control characters never enter; set_text cuts at the maximum.
    e->set_text("a\x01" "bcdefghijkl");
    EXPECT_EQ(e->get_text(), "abcdefgh");
    // Nor does what the font cannot draw: a typed smiley would show as a box here and in every peer's list.
    e->set_text("");
    click({50, 30});
    type("Аня\xF0\x9F\x99\x82!");
    EXPECT_EQ(e->get_text(), "Аня!");
}

TEST_F(WidgetTest, OptionButtonEmitsItemSelectedFromItsPopup) {
    auto* o = placed<OptionButton>(root(), Rect2(100, 100, 240, 40));
    for (const char* t : {"Низкое", "Среднее", "Высокое"}) o->add_item(t);
    EXPECT_EQ(o->get_selected(), 0);
    EXPECT_EQ(o->get_text(), "Низкое");
    std::vector<int> picked;
    o->item_selected.connect([&](int i) { picked.push_back(i); });
    click({150, 120});
    PopupMenu* pop = o->get_popup();
    ASSERT_TRUE(pop->is_open());
    layout();
    Rect2 pr = pop->get_global_rect();
    EXPECT_GE(pr.position.y, 140.0f);  // below the button
    EXPECT_GE(pr.size.x, 240.0f);
    // The pop-up is on top of everything: the third item.
    auto sb = pop->get_theme_stylebox("panel");
    float ih = (pop->get_size().y - sb->get_minimum_size().y) / 3.0f;
    Vec2 third(pr.position.x + 20, pr.position.y + sb->get_margin(SIDE_TOP) + ih * 2.5f);
    EXPECT_EQ(Gui::get().get_control_at(third), pop);
    click(third);
    EXPECT_FALSE(pop->is_open());
    ASSERT_EQ(picked, std::vector<int>{2});
    EXPECT_EQ(o->get_text(), "Высокое");
    EXPECT_EQ(o->get_selected_id(), 2);
    EXPECT_TRUE(o->has_focus());
    // A press outside closes the pop-up and chooses nothing; so does Escape.
    click({150, 120});
    ASSERT_TRUE(pop->is_open());
    EXPECT_TRUE(click({900, 600}));
    EXPECT_FALSE(pop->is_open());
    click({150, 120});
    EXPECT_TRUE(key(GuiKey::ESCAPE));
    EXPECT_FALSE(pop->is_open());
    // Keyboard: accept opens, Down and Enter choose.
    o->grab_focus();
    key(GuiKey::ENTER);
    ASSERT_TRUE(pop->is_open());
    key(GuiKey::DOWN);
    key(GuiKey::ENTER);
    EXPECT_EQ(picked.back(), 0);  // from the selected item (2) down wraps to 0
}

TEST_F(WidgetTest, MouseFilterZOrderAndLayers) {
    auto* under = placed<ColorRect>(root(), Rect2(0, 0, 400, 400));
    auto* over = placed<ColorRect>(root(), Rect2(0, 0, 200, 200));
    layout();
    int under_hits = 0;
    under->gui_input.connect([&](const GuiEvent& e) { under_hits += e.is_left_press(); });
    // Later siblings are on top; STOP keeps the event from the one below.
    EXPECT_EQ(Gui::get().get_control_at({50, 50}), over);
    over->set_mouse_filter(MouseFilter::IGNORE);
    EXPECT_EQ(Gui::get().get_control_at({50, 50}), under);
    over->set_mouse_filter(MouseFilter::STOP);
    // z index beats tree order.
    under->set_z_index(1);
    layout();
    EXPECT_EQ(Gui::get().get_control_at({50, 50}), under);
    under->set_z_index(0);
    // A canvas layer draws over layer 0 whatever the tree order.
    auto* layer = root()->add<CanvasLayer>(5);
    root()->move_child(layer, 0);
    auto* top = placed<ColorRect>(layer, Rect2(0, 0, 100, 100));
    layout();
    EXPECT_EQ(Gui::get().get_control_at({50, 50}), top);
    layer->hide();
    layout();
    EXPECT_EQ(Gui::get().get_control_at({50, 50}), over);
    // PASS lets unaccepted events reach the parent.
    auto* child = placed<ColorRect>(under, Rect2(300, 300, 50, 50));
    child->set_mouse_filter(MouseFilter::PASS);
    click({310, 310});
    EXPECT_EQ(under_hits, 1);
    child->set_mouse_filter(MouseFilter::STOP);
    click({310, 310});
    EXPECT_EQ(under_hits, 1);
    // Nothing under the pointer: the game gets the event.
    EXPECT_FALSE(click({1000, 700}));
}

TEST_F(WidgetTest, ControlsBelowPlainNodesAreFoundAndForgotten) {
    // Built off the tree, then attached: the interface finds the control through the plain nodes.
    auto holder = std::make_unique<Node>("holder");
    auto* mid = holder->add<Node>("mid");
    auto* rect = placed<ColorRect>(mid, Rect2(0, 0, 100, 100));
    Node* attached = root()->add_child(std::move(holder));
    for (int i = 0; i < 3; ++i) root()->add<Node>()->add<Node>();  // a 3D world beside it
    layout();
    EXPECT_EQ(Gui::get().get_control_at({50, 50}), rect);
    EXPECT_TRUE(attached->has_canvas_items());
    EXPECT_FALSE(root()->get_child(-1)->has_canvas_items());
    auto gone = mid->remove_child(rect);
    layout();
    EXPECT_EQ(Gui::get().get_control_at({50, 50}), nullptr);
    EXPECT_FALSE(attached->has_canvas_items());
}

TEST_F(WidgetTest, KeyboardFocusNavigation) {
    auto* box = add<VBoxContainer>();
    box->set_size(Vec2(300, 400));
    std::vector<Button*> b;
    for (const char* t : {"Играть", "Мультиплеер", "Выход"}) {
        b.push_back(box->add<Button>(t));
    }
    layout();
    b[0]->grab_focus();
    EXPECT_TRUE(key(GuiKey::TAB));
    EXPECT_TRUE(b[1]->has_focus());
    key(GuiKey::TAB, true);
    EXPECT_TRUE(b[0]->has_focus());
    key(GuiKey::DOWN);
    key(GuiKey::DOWN);
    EXPECT_TRUE(b[2]->has_focus());
    EXPECT_FALSE(key(GuiKey::DOWN));  // nothing further down
    // Explicit neighbours wrap around.
    b[2]->set_focus_neighbor(SIDE_BOTTOM, b[0]);
    EXPECT_TRUE(key(GuiKey::DOWN));
    EXPECT_TRUE(b[0]->has_focus());
    key(GuiKey::TAB, true);
    EXPECT_TRUE(b[2]->has_focus());
    // Cancel is not the interface's: it reaches the game.
    EXPECT_FALSE(key(GuiKey::ESCAPE));
    // Hiding the focused control drops the focus; freeing one too.
    b[2]->hide();
    EXPECT_EQ(Gui::get().get_focus_owner(), nullptr);
    b[1]->grab_focus();
    box->remove_child(b[1]);
    EXPECT_EQ(Gui::get().get_focus_owner(), nullptr);
}

TEST_F(WidgetTest, ScrollByWheelAndDrag) {
    auto* sc = placed<ScrollContainer>(root(), Rect2(0, 0, 300, 200));
    auto* list = sc->add<VBoxContainer>();
    list->add_theme_constant_override("separation", 0);
    for (int i = 0; i < 10; ++i) list->add<Button>("Комната " + std::to_string(i))->set_custom_minimum_size({0, 50});
    layout();
    EXPECT_FLOAT_EQ(sc->get_max_scroll().y, 300.0f);
    // The wheel over a button scrolls the list.
    EXPECT_TRUE(send(GuiEvent::mouse_button({100, 100}, MouseButton::WHEEL_DOWN, true)));
    layout();
    EXPECT_FLOAT_EQ(sc->get_scroll().y, ScrollContainer::WHEEL_STEP);
    EXPECT_FLOAT_EQ(list->get_position().y, -ScrollContainer::WHEEL_STEP);
    for (int i = 0; i < 20; ++i) send(GuiEvent::mouse_button({100, 100}, MouseButton::WHEEL_DOWN, true));
    EXPECT_FLOAT_EQ(sc->get_scroll().y, 300.0f);
    // A finger dragged over the buttons scrolls; the button under it is not pressed.
    int presses = 0;
    for (const auto& ch : list->children()) static_cast<Button*>(ch.get())->pressed.connect([&] { ++presses; });
    GuiEvent t;
    t.type = GuiEvent::TOUCH;
    t.pressed = true;
    t.position = {100, 150};
    send(t);
    GuiEvent d;
    d.type = GuiEvent::DRAG;
    d.position = {100, 250};
    send(d);
    t.pressed = false;
    t.position = {100, 250};
    send(t);
    EXPECT_FLOAT_EQ(sc->get_scroll().y, 200.0f);
    EXPECT_EQ(presses, 0);
    click({100, 150});
    EXPECT_EQ(presses, 1);  // a tap still presses
    // A second finger is not the pointer: it neither presses nor disturbs the first.
    GuiEvent f1 = t, f2 = t;
    f1.pressed = f2.pressed = true;
    f1.position = f2.position = {100, 150};
    f2.finger = 1;
    EXPECT_TRUE(send(f1));
    EXPECT_FALSE(send(f2));
    f2.pressed = false;
    EXPECT_FALSE(send(f2));
    f1.pressed = false;
    send(f1);
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(Gui::get().get_hovered(), nullptr);
    // Clipping: rows scrolled out are not hit.
    layout();
    EXPECT_EQ(Gui::get().get_control_at({100, 250}), nullptr);
}

TEST_F(WidgetTest, TabsSwitchPagesAndProgressShowsRatio) {
    auto* tabs = placed<TabContainer>(root(), Rect2(0, 0, 500, 300));
    auto* a = tabs->add<Control>();
    a->set_name("Графика");
    auto* b = tabs->add<Control>();
    b->set_name("Звук");
    layout();
    EXPECT_TRUE(a->is_visible());
    EXPECT_FALSE(b->is_visible());
    int changed = -1;
    tabs->tab_changed.connect([&](int i) { changed = i; });
    Rect2 t1 = tabs->get_tab_rect(1);
    click(t1.center());
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(b->is_visible());
    EXPECT_FALSE(a->is_visible());
    layout();
    EXPECT_GE(b->get_position().y, t1.end().y);
    auto* p = placed<ProgressBar>(root(), Rect2(0, 400, 200, 30));
    p->set_value(42.4);
    EXPECT_DOUBLE_EQ(p->get_value(), 42.0);
    EXPECT_DOUBLE_EQ(p->get_as_ratio(), 0.42);
}

TEST_F(WidgetTest, ModulateIsInheritedInTheFrame) {
    auto* parent = placed<ColorRect>(root(), Rect2(0, 0, 100, 100));
    parent->set_color(Color(1, 1, 1, 1));
    parent->set_modulate(Color(1, 0.5f, 1, 0.5f));
    auto* child = placed<ColorRect>(parent, Rect2(10, 10, 10, 10));
    child->set_color(Color(0.5f, 1, 1, 1));
    child->set_self_modulate(Color(1, 1, 0, 1));
    layout();
    CanvasFrame f;
    Gui::get().build_frame(f);
    ASSERT_EQ(f.vertices.size(), 8u);
    EXPECT_EQ(f.vertices[0].color, Color(1, 0.5f, 1, 0.5f));
    EXPECT_EQ(f.vertices[4].color, Color(0.5f, 0.5f, 0, 0.5f));
    EXPECT_EQ(f.vertices[4].pos, Vec2(10, 10));
    // Hidden parents hide children.
    parent->hide();
    layout();
    Gui::get().build_frame(f);
    EXPECT_TRUE(f.vertices.empty());
}

TEST_F(WidgetTest, FullyTransparentDrawingAddsNothingToTheFrame) {
    // A finished fade (modulate alpha 0) over a tint of colour alpha 0: no triangles at all.
    auto* fade = placed<ColorRect>(root(), Rect2(0, 0, 100, 100));
    fade->set_color(Color(0, 0, 0, 1));
    fade->set_modulate(Color(1, 1, 1, 0));
    auto* under_fade = placed<ColorRect>(fade, Rect2(10, 10, 10, 10));
    under_fade->set_color(Color(1, 1, 1, 1));
    auto* tint = placed<ColorRect>(root(), Rect2(0, 0, 100, 100));
    tint->set_color(Color(0.05f, 0.25f, 0.42f, 0.0f));
    layout();
    CanvasFrame f;
    Gui::get().build_frame(f);
    EXPECT_TRUE(f.vertices.empty());
    EXPECT_TRUE(f.batches.empty());
    // Only its own drawing goes with a transparent self-modulate: the child still shows.
    fade->set_modulate(Color(1, 1, 1, 1));
    fade->set_self_modulate(Color(1, 1, 1, 0));
    layout();
    Gui::get().build_frame(f);
    ASSERT_EQ(f.vertices.size(), 4u);
    EXPECT_EQ(f.vertices[0].pos, Vec2(10, 10));
    // The tint shows again as soon as it has any alpha.
    tint->set_color(Color(0.05f, 0.25f, 0.42f, 0.01f));
    layout();
    Gui::get().build_frame(f);
    EXPECT_EQ(f.vertices.size(), 8u);
}

TEST_F(WidgetTest, ContentScaleMapsWindowToView) {
    Gui& g = Gui::get();
    g.set_window_size({2560, 1440});
    EXPECT_EQ(g.get_view_size(), Vec2(1280, 720));
    EXPECT_EQ(g.window_to_view({1280, 720}), Vec2(640, 360));
    // A fixed 1280 × 720 view in a 1000 × 1000 window keeping the aspect: bars top and bottom.
    g.set_fixed_resolution({1280, 720}, true);
    g.set_window_size({1000, 1000});
    EXPECT_EQ(g.get_view_rect_px(), Rect2(0, 218, 1000, 563));  // whole pixels, as the 3D view's
    EXPECT_NEAR(g.window_to_view({500, 218}).y, 0.0f, 1e-3f);
    EXPECT_NEAR(g.window_to_view({500, 781}).y, 720.0f, 1e-3f);
    // Ignoring the aspect: stretched over the whole window.
    g.set_fixed_resolution({1280, 720}, false);
    EXPECT_EQ(g.get_view_rect_px(), Rect2(0, 0, 1000, 1000));
    EXPECT_EQ(g.window_to_view({1000, 1000}), Vec2(1280, 720));
    // A click in window pixels reaches the control under it.
    g.set_fixed_resolution({0, 0}, true);
    g.set_window_size({2560, 1440});
    auto* b = placed<Button>(root(), Rect2(100, 100, 100, 50));
    int n = 0;
    b->pressed.connect([&] { ++n; });
    g.input(root(), GuiEvent::mouse_button({300, 250}, MouseButton::LEFT, true));
    g.input(root(), GuiEvent::mouse_button({300, 250}, MouseButton::LEFT, false));
    EXPECT_EQ(n, 1);
}

TEST_F(WidgetTest, TooltipShowsAfterThePointerRests) {
    auto* swatch = placed<ColorRect>(root(), Rect2(100, 100, 40, 40));
    swatch->set_tooltip_text("Бирюзовый");
    layout();
    CanvasFrame f;
    move({110, 110});
    tree.step_frame(0.2);
    layout();
    Gui::get().build_frame(f);
    EXPECT_TRUE(Gui::get().get_tooltip().empty());
    tree.step_frame(0.4);
    layout();
    Gui::get().build_frame(f);
    ASSERT_FALSE(Gui::get().get_tooltip().empty());
    // Below-right of the pointer, with text glyphs.
    bool has_text = false;
    for (const DrawCommand& c : Gui::get().get_tooltip().commands) has_text |= c.tex.kind == CanvasTexKind::FONT;
    EXPECT_TRUE(has_text);
    EXPECT_GT(Gui::get().get_tooltip().vertices.front().pos.x, 110.0f);
    // Leaving hides it.
    move({600, 600});
    layout();
    Gui::get().build_frame(f);
    EXPECT_TRUE(Gui::get().get_tooltip().empty());
}

TEST_F(WidgetTest, ScrollFollowsKeyboardFocus) {
    auto* sc = placed<ScrollContainer>(root(), Rect2(0, 0, 300, 200));
    auto* list = sc->add<VBoxContainer>();
    list->add_theme_constant_override("separation", 0);
    std::vector<Button*> rows;
    for (int i = 0; i < 10; ++i) {
        rows.push_back(list->add<Button>("Строка " + std::to_string(i)));
        rows.back()->set_custom_minimum_size({0, 50});
    }
    layout();
    rows[6]->grab_focus();  // rows 300..350
    EXPECT_FLOAT_EQ(sc->get_scroll().y, 150.0f);
    rows[1]->grab_focus();
    EXPECT_FLOAT_EQ(sc->get_scroll().y, 50.0f);
}

TEST_F(WidgetTest, APopupOpenedInsideAScrollDoesNotScrollAwayFromIt) {
    // The pop-up lies over the screen, not in the scrolled content: its focus must not scroll the
    // list, or the button moves away from the menu it just opened.
    auto* sc = placed<ScrollContainer>(root(), Rect2(0, 0, 300, 200));
    auto* list = sc->add<VBoxContainer>();
    list->add_theme_constant_override("separation", 0);
    for (int i = 0; i < 2; ++i) list->add<Button>("Строка")->set_custom_minimum_size({0, 50});
    auto* o = list->add<OptionButton>();
    o->set_custom_minimum_size({0, 40});
    for (int i = 0; i < 8; ++i) o->add_item("Пункт " + std::to_string(i));
    for (int i = 0; i < 4; ++i) list->add<Button>("Строка")->set_custom_minimum_size({0, 50});
    layout();
    ASSERT_FLOAT_EQ(o->get_global_rect().position.y, 100.0f);
    click({150, 120});
    PopupMenu* pop = o->get_popup();
    ASSERT_TRUE(pop->is_open());
    layout();
    EXPECT_FLOAT_EQ(sc->get_scroll().y, 0.0f);
    EXPECT_NEAR(pop->get_global_rect().position.y, o->get_global_rect().end().y, 3.0f);
}

TEST_F(WidgetTest, HandlersMayFreeControls) {
    // A dialog that closes itself from its own button, and drops a sibling panel at once.
    auto* panel = placed<ColorRect>(root(), Rect2(0, 0, 400, 300));
    auto* other = placed<ColorRect>(root(), Rect2(500, 0, 100, 100));
    auto* close = placed<CheckBox>(panel, Rect2(10, 10, 200, 40));
    close->grab_focus();
    bool toggled = false;
    close->toggled.connect([&](bool) {
        toggled = true;
        panel->queue_free();
        root()->remove_child(other);  // destroyed here
    });
    layout();
    EXPECT_TRUE(click({50, 30}));
    EXPECT_TRUE(toggled);
    EXPECT_EQ(Gui::get().get_control_at({550, 50}), nullptr);
    tree.end_frame();
    EXPECT_EQ(Gui::get().get_focus_owner(), nullptr);
    EXPECT_FALSE(click({50, 30}));
    layout();
    CanvasFrame f;
    Gui::get().build_frame(f);
    EXPECT_TRUE(f.vertices.empty());
}
