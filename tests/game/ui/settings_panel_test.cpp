/*
 * Checks the settings dialog against the settings store in both directions: stored values must
 * appear in the controls, and using a control must store its value at once. Controls, rows and
 * value labels are looked up by settings key. A preset builds the contents again inside the same
 * panel, so pointers to controls have to be fetched anew after it while the panel and its
 * connections stay. The other tests cover layout in different window sizes and the rows that are
 * shown only at times.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/render/font.h"
#include "engine/ui/button.h"
#include "engine/ui/gui.h"
#include "engine/ui/check_button.h"
#include "engine/ui/h_slider.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/option_button.h"
#include "engine/ui/tab_container.h"
#include "game/ui/settings_panel.h"
#include "game/core/game_state.h"
#include "game/visual/ui_theme.h"
#include "menu_fixture.h"

using namespace game;

class SettingsPanelTest : public game_test::MenuFixture {
public:
    // The tree owns the panel. Its controls take their values from the settings as it opens, so a
    // test writes its starting values first.
    SettingsPanel* open() {
        auto* p = tree->get_root()->add<SettingsPanel>();
        return p;
    }
};

TEST_F(SettingsPanelTest, EachControlReadsAndWritesItsKey) {
    settings->set_v("fov", 95.0);
    settings->set_v("shadows", 1);
    settings->set_v("ssao", false);
    SettingsPanel* p = open();
    // Reads the stored values once.
    EXPECT_DOUBLE_EQ(static_cast<eng::HSlider*>(p->control_of("fov"))->get_value(), 95.0);
    EXPECT_EQ(p->value_label("fov")->get_text(), "95°");
    EXPECT_EQ(static_cast<eng::OptionButton*>(p->control_of("shadows"))->get_selected(), 1);
    EXPECT_FALSE(static_cast<eng::Button*>(p->control_of("ssao"))->is_pressed());

    struct Case {
        const char* key;
        int item;        // list entry to choose, or -1
        double slide;    // slider value, or NAN
        eng::Variant want;
    };
    // Each case drives one kind of control: an item of 0 or more picks from a list, a slide that
    // is not NAN moves a slider, and with neither the control is a switch set to the wanted state.
    // Lists must store the value behind an item and not its index: item 3 of "max_fps" stores 90,
    // and item 1 of "render_scale" stores 0.67.
    const Case cases[] = {
        {"max_fps", 3, NAN, 90},        {"aa", 4, NAN, 4},          {"render_scale", 1, NAN, 0.67},
        {"grass", 2, NAN, 2},           {"particles", 0, NAN, 0},   {"view_dist", 0, NAN, 0},
        {"fov", -1, 72.0, 72.0},        {"master", -1, 0.6, 0.6},   {"mouse_sens", -1, 0.31, 0.31},
        {"ssao", -1, NAN, true},        {"menu_3d", -1, NAN, true}, {"show_fps", -1, NAN, true},
    };
    for (const Case& c : cases) {
        eng::Control* ctl = p->control_of(c.key);
        ASSERT_NE(ctl, nullptr) << c.key;
        if (c.item >= 0)
            static_cast<eng::OptionButton*>(ctl)->item_selected.emit(c.item);
        else if (!std::isnan(c.slide))
            static_cast<eng::HSlider*>(ctl)->set_value(c.slide);
        else
            static_cast<eng::Button*>(ctl)->set_pressed(c.want.as_bool());
        // Comparing as floats lets one check serve whole numbers, fractions and switches.
        EXPECT_NEAR(settings->get_v(c.key).as_float(), c.want.as_float(), 1e-9) << c.key;
    }
    EXPECT_EQ(p->value_label("master")->get_text(), "60%");
    EXPECT_EQ(p->value_label("mouse_sens")->get_text(), "0.31");
}

TEST_F(SettingsPanelTest, VolumeDragStoresEveryStep) {
    settings->set_v("music", 0.8);
    SettingsPanel* p = open();
    auto* s = static_cast<eng::HSlider*>(p->control_of("music"));
    std::vector<double> seen;
    settings->changed.connect(p, [&] { seen.push_back(settings->get_v("music").as_float()); });
    // The loop sets 0.8, 0.75, 0.7, 0.65 and 0.6. The first equals the stored value and changes
    // nothing, so four changes are seen and not five. The bound of 0.59 keeps 0.6 in despite
    // rounding errors in the sum.
    for (double v = 0.8; v > 0.59; v -= 0.05) s->set_value(v);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_NEAR(seen.back(), 0.6, 1e-9);
    EXPECT_EQ(p->value_label("music")->get_text(), "60%");
}

TEST_F(SettingsPanelTest, SettingsFileStoresWhatTheSlidersShow) {
    // A file written before sliders kept to their decimals still loads and shows the same.
    settings->set_v("mouse_sens", 0.6200000000000001);
    SettingsPanel* p = open();
    EXPECT_EQ(p->value_label("mouse_sens")->get_text(), "0.62");
    struct Case {
        const char* key;
        double slide;
        const char* line;
    } cases[] = {{"mouse_sens", 0.63, "mouse_sens=0.63\n"},
                 {"mouse_sens", 0.62, "mouse_sens=0.62\n"},
                 {"master", 0.15, "master=0.15\n"},
                 {"sfx", 0.35, "sfx=0.35\n"}};
    for (const Case& c : cases) {
        static_cast<eng::HSlider*>(p->control_of(c.key))->set_value(c.slide);
        // The file is read again after each step, so every change must already be on disk. Binary
        // mode leaves the line ends as they were written.
        std::ifstream in(Settings::file_path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
    }
}

TEST_F(SettingsPanelTest, UnlistedValueShowsTheFirstLabelAndStays) {
    // 75 is not among the choices. The list falls back to its first item for show, but opening the
    // dialog must not write that item over the player's value.
    settings->set_v("max_fps", 75);
    SettingsPanel* p = open();
    EXPECT_EQ(static_cast<eng::OptionButton*>(p->control_of("max_fps"))->get_selected(), 0);
    EXPECT_EQ(settings->get_v("max_fps").as_int(), 75);
}

TEST_F(SettingsPanelTest, PresetRebuildsInPlaceKeepingConnectionsAndFocus) {
    settings->set_v("render_scale", 0.85);
    SettingsPanel* p = open();
    int closes = 0;
    p->closed.connect(p, [&] { ++closes; });
    // Kept only to compare addresses. The old rows live until the end of the frame, so the new
    // control cannot have been given the same address.
    eng::Control* old_scale = p->control_of("render_scale");
    p->preset_button(0)->pressed.emit();
    // The first build is the one made on opening, the second comes from the preset.
    EXPECT_EQ(p->builds(), 2) << "contents made again";
    EXPECT_NE(p->control_of("render_scale"), old_scale);
    EXPECT_EQ(static_cast<eng::OptionButton*>(p->control_of("render_scale"))->get_selected(), 1) << "67 % of the low preset";
    EXPECT_TRUE(p->preset_button(0)->is_pressed());
    EXPECT_FALSE(p->preset_button(2)->is_pressed());
    // The pressed button was replaced with the rest, so focus has to be handed to the new one or
    // the keyboard would lose its place.
    EXPECT_TRUE(p->preset_button(0)->has_focus());
    EXPECT_EQ(settings->get_v("preset").as_int(), 0);
    run(0.1);  // the old rows go at the end of the frame
    p->close();
    EXPECT_EQ(closes, 1) << "the same dialog still tells its opener";
}

TEST_F(SettingsPanelTest, TheFocusedRowsLabelLights) {
    SettingsPanel* p = open();
    auto label_colour = [&](const char* key) {
        // The label is the first child of its row; the cast is unchecked and relies on that order.
        return static_cast<eng::Label*>(p->row_of(key)->get_child(0))->get_theme_color("font_color");
    };
    for (int rebuilt = 0; rebuilt < 2; ++rebuilt) {
        for (const char* key : {"preset", "fullscreen", "resolution", "shadows", "fov", "show_fps"}) {
            SCOPED_TRACE(key);
            p->control_of(key)->grab_focus();
            EXPECT_EQ(label_colour(key), UITheme::ACCENT);
            // Moving the focus to a control outside the row must turn the label back to its plain
            // colour.
            p->done_button()->grab_focus();
            EXPECT_EQ(label_colour(key), UITheme::TEXT);
        }
        p->preset_button(1)->pressed.emit();  // the rows made again light too
    }
}

TEST_F(SettingsPanelTest, ListArrowsStandClearOfTheLongestChoice) {
    // "Авто (под окно)" and "Без ограничения (как у экрана)" ran into their arrows, 4 px on.
    SettingsPanel* p = open();
    for (const char* key : {"resolution", "max_fps", "view_dist"}) {
        auto* o = static_cast<eng::OptionButton*>(p->control_of(key));
        auto font = o->get_theme_font();
        ASSERT_TRUE(font);
        float widest = 0.0f;
        // Every item is measured, as the button has to be wide enough for the longest choice and
        // not just the one selected.
        for (int i = 0; i < o->get_item_count(); ++i) {
            const std::u32string t = eng::utf8_decode(o->get_item_text(i));
            widest = std::max(widest, font->measure(t.data(), t.size(), o->get_theme_font_size()));
        }
        // The arrow's width follows the font: at size 20 it counts as 12 px. What is left of the
        // minimum width after margins, text and arrow is the gap, which must be at least 10 px.
        const float arrow = std::round(o->get_theme_font_size() * 0.6f);
        const float margins = o->get_theme_stylebox("normal")->get_minimum_size().x;
        EXPECT_GE(o->get_combined_minimum_size().x - margins - widest - arrow, 10.0f) << key;
    }
}

TEST_F(SettingsPanelTest, TallWindowsGiveThePagesTheirHeight) {
    // In a tall window the graphics page scrolled in a 440 px box with most of the screen empty.
    eng::Gui::get().set_window_size(eng::IVec2(1280, 720));
    SettingsPanel* p = open();
    eng::Gui::get().update(tree->get_root());
    EXPECT_FLOAT_EQ(p->tabs()->get_size().y, 440.0f);
    eng::Gui::get().set_window_size(eng::IVec2(900, 1400));  // turned while open
    // The new size only reaches the controls when the interface is laid out again, so each resize
    // is followed by an update.
    eng::Gui::get().update(tree->get_root());
    EXPECT_GE(p->tabs()->get_size().y, 850.0f);
    const eng::Rect2 tabs = p->tabs()->get_global_rect();
    EXPECT_GE(tabs.position.y, 0.0f);
    // Tall pages must not push the button below the bottom of the view.
    EXPECT_LE(p->done_button()->get_global_rect().end().y, eng::Gui::get().get_view_size().y);
    eng::Gui::get().set_window_size(eng::IVec2(1024, 600));
    eng::Gui::get().update(tree->get_root());
    EXPECT_FLOAT_EQ(p->tabs()->get_size().y, 440.0f) << "a wide window keeps the box";
}

TEST_F(SettingsPanelTest, CustomResolutionRow) {
    // This size is not in the list, so the last item is selected and the two fields show its
    // parts.
    settings->set_v("resolution", "1700x900");
    SettingsPanel* p = open();
    auto* list = static_cast<eng::OptionButton*>(p->control_of("resolution"));
    EXPECT_EQ(list->get_item_text(list->get_selected()), "Своё…");
    EXPECT_EQ(list->get_item_text(5), "1920 × 1080");
    EXPECT_TRUE(p->custom_row()->is_visible());
    EXPECT_TRUE(p->stretch_row()->is_visible());
    EXPECT_EQ(p->custom_w()->get_text(), "1700");
    EXPECT_EQ(p->custom_h()->get_text(), "900");
    // Only the width is out of range: 99999 is cut to 7680, while the height of 1000 is kept as
    // typed.
    p->custom_w()->set_text("99999");
    p->custom_h()->set_text("1000");
    p->custom_ok()->pressed.emit();
    EXPECT_EQ(settings->get_v("resolution").as_string(), "7680x1000") << "width held to its range";
    list->select(0);  // as the pop-up does before it tells
    list->item_selected.emit(0);
    EXPECT_EQ(settings->get_v("resolution").as_string(), "auto");
    EXPECT_FALSE(p->custom_row()->is_visible());
    EXPECT_FALSE(p->stretch_row()->is_visible()) << "nothing to stretch under «Авто»";
    // Item 8 is the custom one. Choosing it just shows the fields again; a size is stored only
    // when the button beside them is pressed.
    list->select(8);
    list->item_selected.emit(8);
    EXPECT_EQ(settings->get_v("resolution").as_string(), "auto") << "«Своё…» alone stores nothing";
    EXPECT_TRUE(p->custom_row()->is_visible());
}

// With nothing chosen yet the dialog lights the preset whose values are in force.
TEST_F(SettingsPanelTest, LightsThePresetInForce) {
    // The rest of the test needs an unset preset: the lit button then has to come from comparing
    // the values in force, which match the third preset alone.
    ASSERT_EQ(settings->get_v("preset").as_int(), -1);
    SettingsPanel* p = open();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p->preset_button(i)->is_pressed(), i == 2) << i;
}

TEST_F(SettingsPanelTest, TouchDevicesHaveNoResolutionRows) {
    // Set before the panel is opened, as the rows are left out when it is built. Asking for a
    // missing key then gives null, while "vsync" shows that the other rows are still made.
    TouchMode::enabled = true;
    SettingsPanel* p = open();
    EXPECT_EQ(p->control_of("resolution"), nullptr);
    EXPECT_EQ(p->row_of("stretch"), nullptr);
    EXPECT_NE(p->control_of("vsync"), nullptr);
}
