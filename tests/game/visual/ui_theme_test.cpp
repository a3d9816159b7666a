// The shared theme: every style of the look, fonts and sizes, the label builder and soft dots.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/font.h"
#include "engine/ui/label.h"
#include "engine/ui/style_box_flat.h"
#include "engine/ui/theme.h"
#include "game/visual/ui_theme.h"

using eng::Color;
using game::UITheme;

namespace {

// Compares the theme that UITheme builds with the values of the look, written out in tables, so a
// changed colour, margin or size fails with its type and name. The theme is built on first request
// and shared from then on; the tests only read it. Colours go through this helper, which allows
// 1e-4 per channel and puts `what` into the failure message. The last two tests look at pixels of
// generated images: the slider grabbers and the soft dots.
void expect_color(const Color& a, const Color& b, const std::string& what) {
    EXPECT_NEAR(a.r, b.r, 1e-4) << what;
    EXPECT_NEAR(a.g, b.g, 1e-4) << what;
    EXPECT_NEAR(a.b, b.b, 1e-4) << what;
    EXPECT_NEAR(a.a, b.a, 1e-4) << what;
}

// The label builder loads the theme (and so the title font) itself.
TEST(UIThemeTest, LabelBuildsWithTitleFont) {
    auto l = UITheme::label("Остров", 48, UITheme::ACCENT, true);
    ASSERT_NE(UITheme::title_font(), nullptr);
    // No theme was set on this label, yet it already answers with the title font, size and colour:
    // the builder puts them on the label itself.
    EXPECT_EQ(l->get_theme_font("font"), UITheme::title_font());
    EXPECT_EQ(l->get_text(), "Остров");
    EXPECT_EQ(l->get_theme_font_size("font_size"), 48);
    expect_color(l->get_theme_color("font_color"), UITheme::ACCENT, "colour");

    auto plain = UITheme::label("день", 18);
    // Without the title flag and a colour the label depends on a theme for both, so it is given
    // one before they are asked for.
    plain->set_theme(UITheme::get_theme());
    expect_color(plain->get_theme_color("font_color"), UITheme::TEXT, "default colour");
    EXPECT_EQ(plain->get_theme_font("font"), UITheme::get_theme()->default_font);
    // Proves that the title font is used only on request, not as the font of ordinary labels.
    EXPECT_NE(plain->get_theme_font("font"), UITheme::title_font());
}

TEST(UIThemeTest, BuiltOnceWithBothFonts) {
    auto t = UITheme::get_theme();
    ASSERT_NE(t, nullptr);
    // The same pointer both times: the theme is not rebuilt for a second caller.
    EXPECT_EQ(UITheme::get_theme(), t);
    ASSERT_NE(t->default_font, nullptr);
    EXPECT_EQ(t->default_font_size, 22);
    // If both fonts were the same object, the label test could not tell a title from plain text.
    EXPECT_NE(t->default_font, UITheme::title_font());
    expect_color(UITheme::TEXT, Color(0.97f, 0.93f, 0.85f), "TEXT");
    expect_color(UITheme::ACCENT, Color(1.0f, 0.78f, 0.45f), "ACCENT");
    expect_color(UITheme::DIM, Color(0.75f, 0.78f, 0.8f), "DIM");
}

TEST(UIThemeTest, EveryFlatBoxOfTheLook) {
    struct Row {
        const char* type;
        const char* name;
        Color bg, border;
        // One number each for all four sides and all four corners. Boxes that differ from side to
        // side, such as the selected tab, cannot be a row and are checked separately below.
        float width, radius;
        // Left, top, right, bottom: 22, 10, 22, 10 means 22 at the sides and 10 above and below.
        float ml, mt, mr, mb;  // content margins
    };
    // Fully transparent. As a background it is a checked value, for the focus frame; as a border
    // it only fills the column, since those rows have width 0.
    const Color none(0, 0, 0, 0);
    const Row rows[] = {
        {"Button", "normal", {0.06f, 0.09f, 0.13f, 0.55f}, {1, 0.85f, 0.6f, 0.18f}, 2, 14, 22, 10, 22, 10},
        {"Button", "hover", {0.12f, 0.15f, 0.2f, 0.78f}, {1, 0.78f, 0.45f, 0.85f}, 2, 14, 22, 10, 22, 10},
        {"Button", "pressed", {0.2f, 0.15f, 0.1f, 0.85f}, {1, 0.7f, 0.35f, 1.0f}, 2, 14, 22, 10, 22, 10},
        {"Button", "hover_pressed", {0.2f, 0.15f, 0.1f, 0.85f}, {1, 0.7f, 0.35f, 1.0f}, 2, 14, 22, 10, 22, 10},
        {"Button", "disabled", {0.05f, 0.05f, 0.06f, 0.4f}, {1, 1, 1, 0.08f}, 2, 14, 22, 10, 22, 10},
        {"Button", "focus", none, {1, 0.85f, 0.55f, 0.5f}, 2, 14, 22, 10, 22, 10},
        {"Panel", "panel", {0.05f, 0.08f, 0.11f, 0.88f}, {1, 0.85f, 0.6f, 0.22f}, 2, 18, 28, 22, 28, 22},
        {"PanelContainer", "panel", {0.05f, 0.08f, 0.11f, 0.88f}, {1, 0.85f, 0.6f, 0.22f}, 2, 18, 28, 22, 28, 22},
        {"TabContainer", "tab_unselected", {0.06f, 0.08f, 0.11f, 0.6f}, none, 0, 10, 18, 8, 18, 8},
        {"TabContainer", "tab_hovered", {0.1f, 0.13f, 0.17f, 0.85f}, none, 0, 10, 18, 8, 18, 8},
        {"TabContainer", "panel", {0.03f, 0.05f, 0.08f, 0.6f}, {1, 1, 1, 0.06f}, 1, 10, 18, 16, 18, 16},
        {"OptionButton", "normal", {0.1f, 0.13f, 0.17f, 0.9f}, {1, 0.85f, 0.6f, 0.25f}, 1, 8, 22, 10, 22, 10},
        {"OptionButton", "hover", {0.14f, 0.17f, 0.22f, 0.95f}, {1, 0.78f, 0.45f, 0.8f}, 1, 8, 22, 10, 22, 10},
        {"OptionButton", "pressed", {0.14f, 0.17f, 0.22f, 0.95f}, {1, 0.78f, 0.45f, 0.8f}, 1, 8, 22, 10, 22, 10},
        {"PopupMenu", "panel", {0.07f, 0.09f, 0.12f, 0.98f}, {1, 0.85f, 0.6f, 0.3f}, 1, 8, 22, 10, 22, 10},
        {"PopupMenu", "hover", {1, 0.78f, 0.45f, 0.2f}, none, 0, 6, 22, 10, 22, 10},
        {"HSlider", "slider", {1, 1, 1, 0.12f}, none, 0, 4, 0, 3, 0, 3},
        {"HSlider", "grabber_area", {1, 0.72f, 0.4f, 0.9f}, none, 0, 4, 0, 3, 0, 3},
        {"HSlider", "grabber_area_highlight", {1, 0.72f, 0.4f, 0.9f}, none, 0, 4, 0, 3, 0, 3},
    };
    auto t = UITheme::get_theme();
    for (const Row& r : rows) {
        std::string what = std::string(r.type) + "/" + r.name;
        // The lookup takes the name first and then the type, the reverse of the table's columns.
        // The cast gives null for a style of another class, so the assertion below covers a
        // missing box and a wrong one alike.
        auto sb = std::dynamic_pointer_cast<eng::StyleBoxFlat>(t->get_stylebox(r.name, r.type));
        ASSERT_NE(sb, nullptr) << what;
        expect_color(sb->bg_color, r.bg, what + " background");
        // A border of width 0 is never seen, so its colour is left unchecked.
        if (r.width > 0) expect_color(sb->border_color, r.border, what + " border");
        // Sides and corners are both numbered 0 to 3, so one loop serves both.
        for (int s = 0; s < 4; ++s) {
            EXPECT_FLOAT_EQ(sb->border_width[s], r.width) << what;
            EXPECT_FLOAT_EQ(sb->corner_radius[s], r.radius) << what;
        }
        EXPECT_TRUE(sb->anti_aliasing) << what;
        EXPECT_FLOAT_EQ(sb->get_margin(eng::SIDE_LEFT), r.ml) << what;
        EXPECT_FLOAT_EQ(sb->get_margin(eng::SIDE_TOP), r.mt) << what;
        EXPECT_FLOAT_EQ(sb->get_margin(eng::SIDE_RIGHT), r.mr) << what;
        EXPECT_FLOAT_EQ(sb->get_margin(eng::SIDE_BOTTOM), r.mb) << what;
    }
    // The selected tab: a bottom border of 3 only.
    auto sel = std::dynamic_pointer_cast<eng::StyleBoxFlat>(t->get_stylebox("tab_selected", "TabContainer"));
    ASSERT_NE(sel, nullptr);
    expect_color(sel->bg_color, {0.14f, 0.17f, 0.22f, 0.95f}, "tab_selected");
    expect_color(sel->border_color, {1, 0.78f, 0.45f, 0.8f}, "tab_selected border");
    EXPECT_FLOAT_EQ(sel->border_width[eng::SIDE_BOTTOM], 3);
    // The other three sides are summed, so a width on one of them is enough to fail.
    EXPECT_FLOAT_EQ(sel->border_width[eng::SIDE_TOP] + sel->border_width[eng::SIDE_LEFT] +
                        sel->border_width[eng::SIDE_RIGHT], 0);
    EXPECT_FLOAT_EQ(sel->corner_radius[0], 10);
    // The panel's shadow.
    auto panel = std::dynamic_pointer_cast<eng::StyleBoxFlat>(t->get_stylebox("panel", "PanelContainer"));
    expect_color(panel->shadow_color, {0, 0, 0, 0.45f}, "panel shadow");
    EXPECT_FLOAT_EQ(panel->shadow_size, 24);
    // Check and option buttons draw no focus frame; check boxes no button frame.
    for (const char* type : {"CheckBox", "CheckButton", "OptionButton"}) {
        auto f = t->get_stylebox("focus", type);
        ASSERT_NE(f, nullptr) << type;
        // Two conditions together: an entry must exist, and it must not be a flat box, which would
        // draw a frame.
        EXPECT_EQ(std::dynamic_pointer_cast<eng::StyleBoxFlat>(f), nullptr) << type;
    }
    // OptionButton is missing from this list on purpose: its normal state is a flat box with a
    // border, checked in the table.
    for (const char* type : {"CheckBox", "CheckButton"}) {
        auto n = t->get_stylebox("normal", type);
        ASSERT_NE(n, nullptr) << type;
        EXPECT_EQ(std::dynamic_pointer_cast<eng::StyleBoxFlat>(n), nullptr) << type;
    }
}

TEST(UIThemeTest, TextColoursAndSizes) {
    struct Row {
        const char* type;
        const char* name;
        Color c;
    };
    const Color pressed(1, 0.9f, 0.7f);
    const Row colours[] = {
        {"Button", "font_color", UITheme::TEXT},
        {"Button", "font_hover_color", UITheme::ACCENT},
        {"Button", "font_pressed_color", pressed},
        {"Button", "font_hover_pressed_color", UITheme::ACCENT},
        {"Button", "font_focus_color", UITheme::TEXT},
        {"Label", "font_color", UITheme::TEXT},
        {"Label", "font_shadow_color", Color(0, 0, 0, 0.45f)},
        {"TabContainer", "font_selected_color", UITheme::ACCENT},
        {"TabContainer", "font_unselected_color", UITheme::DIM},
        {"TabContainer", "font_hovered_color", UITheme::TEXT},
        {"CheckBox", "font_color", UITheme::TEXT},
        {"CheckBox", "font_hover_color", UITheme::ACCENT},
        {"CheckButton", "font_hover_color", UITheme::ACCENT},
        {"OptionButton", "font_color", UITheme::TEXT},
        {"OptionButton", "font_hover_color", UITheme::ACCENT},
        {"PopupMenu", "font_color", UITheme::TEXT},
        {"PopupMenu", "font_hover_color", UITheme::ACCENT},
    };
    auto t = UITheme::get_theme();
    for (const Row& r : colours) {
        auto c = t->get_color(r.name, r.type);
        // The lookup returns an optional, so a missing entry is told apart from a black one and
        // stops the test before it is dereferenced.
        ASSERT_TRUE(c.has_value()) << r.type << "/" << r.name;
        expect_color(*c, r.c, std::string(r.type) + "/" + r.name);
    }
    EXPECT_EQ(t->get_constant("shadow_offset_x", "Label"), 0);
    // With x at 0 and y at 2 the label's shadow falls straight down.
    EXPECT_EQ(t->get_constant("shadow_offset_y", "Label"), 2);
    // None of these sizes equals the theme's default of 22, so a control that merely fell back to
    // the default would be noticed.
    const std::pair<const char*, int> sizes[] = {{"Button", 24},      {"TabContainer", 20}, {"CheckBox", 20},
                                                 {"CheckButton", 20}, {"OptionButton", 20}, {"PopupMenu", 20}};
    for (auto [type, size] : sizes) EXPECT_EQ(t->get_font_size("font_size", type), size) << type;
}

TEST(UIThemeTest, SliderGrabbersAreDiscs) {
    auto t = UITheme::get_theme();
    struct Row {
        const char* name;
        // Both width and height: the icon has to be square for the disc to fill it.
        int size;
        Color c;
    } rows[] = {{"grabber", 18, {1, 0.92f, 0.8f}}, {"grabber_highlight", 20, {1, 1, 1}}};
    for (const Row& r : rows) {
        auto icon = t->get_icon(r.name, "HSlider");
        ASSERT_NE(icon, nullptr) << r.name;
        EXPECT_EQ(icon->get_width(), r.size);
        EXPECT_EQ(icon->get_height(), r.size);
        // For the 18 pixel grabber this is pixel (9, 9), well inside the disc and so fully opaque.
        Color mid = icon->get_image().get_pixel(r.size / 2, r.size / 2);
        EXPECT_NEAR(mid.a, 1.0f, 0.01f);
        // Green alone is enough to tell the two grabbers apart, 0.92 against 1.
        EXPECT_NEAR(mid.g, r.c.g, 0.01f);
        // The corner lies outside the disc; a filled square would be opaque here.
        EXPECT_NEAR(icon->get_image().get_pixel(0, 0).a, 0.0f, 0.01f);
    }
}

TEST(UIThemeTest, SoftDotsFadeAndAreCachedBySize) {
    auto a = UITheme::soft_dot();
    ASSERT_NE(a, nullptr);
    // The call without an argument gave the same pointer, so the default size is 32 and shares its
    // cache entry with an explicit 32.
    EXPECT_EQ(UITheme::soft_dot(32), a);
    auto b = UITheme::soft_dot(64);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_EQ(b->get_width(), 64);
    const eng::Image& img = b->get_image();
    // With an even width the middle falls between pixels, so (32, 32) is next to it and may be
    // slightly below full alpha.
    EXPECT_GT(img.get_pixel(32, 32).a, 0.97f);
    // The fade is close to linear: 16 of the 32 pixels from the middle to the edge leave about
    // half the alpha.
    EXPECT_NEAR(img.get_pixel(48, 32).a, 0.5f, 0.03f);  // halfway to the middle of the right edge
    EXPECT_LT(img.get_pixel(63, 32).a, 0.03f);
    // A corner is about 45 pixels from the middle, beyond the radius of 32, so it must be exactly
    // clear and not just faint.
    EXPECT_EQ(img.get_pixel(0, 0).a, 0.0f);
    // The dot is white and fades only in alpha.
    EXPECT_EQ(img.get_pixel(32, 32).r, 1.0f);
    // A size of zero or less yields no texture, so callers that compute a size have to expect
    // null.
    EXPECT_EQ(UITheme::soft_dot(0), nullptr);
    EXPECT_EQ(UITheme::soft_dot(-5), nullptr);
}

}  // namespace
