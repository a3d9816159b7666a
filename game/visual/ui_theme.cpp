/*
 * Builds the game's interface look in code, once, on first request, and hands out labels in that
 * look. The theme and the title font are file-level state filled by the same build, so whatever
 * needs the font asks for the theme first. Labels carry their size and colour as overrides of
 * their own, while buttons, tabs, sliders and the rest are described by the theme's entries. Soft
 * round dots are a separate matter, drawn pixel by pixel and cached by size.
 */
#include "game/visual/ui_theme.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/render/font.h"
#include "engine/render/image.h"
#include "engine/ui/disc_texture.h"
#include "engine/ui/label.h"
#include "engine/ui/style_box_flat.h"
#include "engine/ui/theme.h"

namespace game {

using eng::Color;
using eng::StyleBox;
using eng::StyleBoxFlat;

namespace {

// Stays null until _build has returned, so nothing called from _build may ask for the theme, the
// title font or a label: each would start the build again.
std::shared_ptr<eng::Theme> g_theme;
std::shared_ptr<eng::Font> g_title;

// Each call makes a new box, so the caller can still adjust its shadow or a single border side
// without touching the others. `mx` and `my` pad the content left and right, top and bottom.
std::shared_ptr<StyleBoxFlat> box(const Color& bg, const Color& border, float width, float radius, float mx = 22.0f,
                                  float my = 10.0f) {
    auto sb = std::make_shared<StyleBoxFlat>(bg, border, width, radius);
    sb->anti_aliasing = true;
    sb->set_content_margin(eng::SIDE_LEFT, mx);
    sb->set_content_margin(eng::SIDE_RIGHT, mx);
    sb->set_content_margin(eng::SIDE_TOP, my);
    sb->set_content_margin(eng::SIDE_BOTTOM, my);
    return sb;
}

constexpr Color NONE{0, 0, 0, 0};

}  // namespace

std::shared_ptr<eng::Theme> UITheme::_build() {
    auto t = std::make_shared<eng::Theme>();
    t->default_font = eng::Font::named("ui");
    t->default_font_size = FONT_SIZE;
    g_title = eng::Font::named("title");

    // Buttons.
    auto pressed = box({0.2f, 0.15f, 0.1f, 0.85f}, {1, 0.7f, 0.35f, 1.0f}, 2, 14);
    // All the button's state boxes share border width, corner radius and margins, so its text does
    // not move when the state changes; only the colours differ.
    t->set_stylebox("normal", "Button", box({0.06f, 0.09f, 0.13f, 0.55f}, {1, 0.85f, 0.6f, 0.18f}, 2, 14));
    t->set_stylebox("hover", "Button", box({0.12f, 0.15f, 0.2f, 0.78f}, {1, 0.78f, 0.45f, 0.85f}, 2, 14));
    t->set_stylebox("pressed", "Button", pressed);
    t->set_stylebox("hover_pressed", "Button", pressed);
    t->set_stylebox("disabled", "Button", box({0.05f, 0.05f, 0.06f, 0.4f}, {1, 1, 1, 0.08f}, 2, 14));
    // Just a frame, with the width and radius of the state boxes so that it lines up with their
    // border; the centre is left undrawn.
    auto focus = box(NONE, {1, 0.85f, 0.55f, 0.5f}, 2, 14);
    focus->draw_center = false;
    t->set_stylebox("focus", "Button", focus);
    t->set_color("font_color", "Button", TEXT);
    t->set_color("font_hover_color", "Button", ACCENT);
    t->set_color("font_pressed_color", "Button", Color(1, 0.9f, 0.7f));
    t->set_color("font_hover_pressed_color", "Button", ACCENT);
    t->set_color("font_focus_color", "Button", TEXT);
    t->set_font_size("font_size", "Button", 24);

    // Panels.
    auto panel = box({0.05f, 0.08f, 0.11f, 0.88f}, {1, 0.85f, 0.6f, 0.22f}, 2, 18, 28, 22);
    panel->shadow_color = Color(0, 0, 0, 0.45f);
    panel->shadow_size = 24;
    t->set_stylebox("panel", "Panel", panel);
    t->set_stylebox("panel", "PanelContainer", panel);

    // Labels.
    t->set_color("font_color", "Label", TEXT);
    t->set_color("font_shadow_color", "Label", Color(0, 0, 0, 0.45f));
    t->set_constant("shadow_offset_x", "Label", 0);
    t->set_constant("shadow_offset_y", "Label", 2);

    // Tabs.
    auto tab_sel = box({0.14f, 0.17f, 0.22f, 0.95f}, {1, 0.78f, 0.45f, 0.8f}, 0, 10, 18, 8);
    // The box was made with border width 0, so this one side is all that shows of its border
    // colour: a line under the selected tab.
    tab_sel->border_width[eng::SIDE_BOTTOM] = 3;
    t->set_stylebox("tab_selected", "TabContainer", tab_sel);
    t->set_stylebox("tab_unselected", "TabContainer", box({0.06f, 0.08f, 0.11f, 0.6f}, NONE, 0, 10, 18, 8));
    t->set_stylebox("tab_hovered", "TabContainer", box({0.1f, 0.13f, 0.17f, 0.85f}, NONE, 0, 10, 18, 8));
    t->set_stylebox("panel", "TabContainer", box({0.03f, 0.05f, 0.08f, 0.6f}, {1, 1, 1, 0.06f}, 1, 10, 18, 16));
    t->set_color("font_selected_color", "TabContainer", ACCENT);
    t->set_color("font_unselected_color", "TabContainer", DIM);
    t->set_color("font_hovered_color", "TabContainer", TEXT);
    t->set_font_size("font_size", "TabContainer", 20);

    // Check and option buttons: no focus frame; check boxes draw no button frame behind them.
    auto empty = std::make_shared<StyleBox>();
    // OptionButton shares only the text colours, the font size and the missing focus frame; its
    // own boxes are set further down, so the padding loop leaves it out.
    for (const char* type : {"CheckBox", "CheckButton", "OptionButton"}) {
        t->set_color("font_color", type, TEXT);
        t->set_color("font_hover_color", type, ACCENT);
        t->set_color("font_pressed_color", type, TEXT);
        t->set_color("font_hover_pressed_color", type, ACCENT);
        t->set_color("font_focus_color", type, TEXT);
        t->set_font_size("font_size", type, 20);
        t->set_stylebox("focus", type, empty);
    }
    for (const char* type : {"CheckBox", "CheckButton"})
        for (const char* s : {"normal", "hover", "pressed", "hover_pressed", "disabled"}) {
            // A plain StyleBox serves for its margins alone. They are the same in every state, so
            // the row keeps its height when pointed at or pressed.
            auto pad = std::make_shared<StyleBox>();
            pad->set_content_margin(eng::SIDE_TOP, 4);
            pad->set_content_margin(eng::SIDE_BOTTOM, 4);
            pad->set_content_margin(eng::SIDE_LEFT, 0);
            pad->set_content_margin(eng::SIDE_RIGHT, 0);
            t->set_stylebox(s, type, pad);
        }
    t->set_constant("h_separation", "OptionButton", 12);  // the arrow stands clear of the longest choice
    // One box for three states: pressing an option button changes nothing in its frame beyond what
    // hovering did.
    auto opt_hot = box({0.14f, 0.17f, 0.22f, 0.95f}, {1, 0.78f, 0.45f, 0.8f}, 1, 8);
    t->set_stylebox("normal", "OptionButton", box({0.1f, 0.13f, 0.17f, 0.9f}, {1, 0.85f, 0.6f, 0.25f}, 1, 8));
    t->set_stylebox("hover", "OptionButton", opt_hot);
    t->set_stylebox("pressed", "OptionButton", opt_hot);
    t->set_stylebox("hover_pressed", "OptionButton", opt_hot);

    // Pop-up menus.
    t->set_stylebox("panel", "PopupMenu", box({0.07f, 0.09f, 0.12f, 0.98f}, {1, 0.85f, 0.6f, 0.3f}, 1, 8));
    t->set_stylebox("hover", "PopupMenu", box({1, 0.78f, 0.45f, 0.2f}, NONE, 0, 6));
    t->set_color("font_color", "PopupMenu", TEXT);
    t->set_color("font_hover_color", "PopupMenu", ACCENT);
    t->set_font_size("font_size", "PopupMenu", 20);

    // Sliders.
    auto fill = box({1, 0.72f, 0.4f, 0.9f}, NONE, 0, 4, 0, 3);
    t->set_stylebox("slider", "HSlider", box({1, 1, 1, 0.12f}, NONE, 0, 4, 0, 3));
    t->set_stylebox("grabber_area", "HSlider", fill);
    t->set_stylebox("grabber_area_highlight", "HSlider", fill);
    // The highlighted grabber is slightly larger as well as whiter, 20 against 18.
    t->set_icon("grabber", "HSlider", eng::make_disc_texture(18, Color(1, 0.92f, 0.8f)));
    t->set_icon("grabber_highlight", "HSlider", eng::make_disc_texture(20, Color(1, 1, 1)));
    return t;
}

std::shared_ptr<eng::Theme> UITheme::get_theme() {
    if (!g_theme) g_theme = _build();
    return g_theme;
}

// The theme is fetched for its side effect: the build is what sets the title font.
std::shared_ptr<eng::Font> UITheme::title_font() {
    get_theme();
    return g_title;
}

// The theme itself is not put on the label; just size, colour and, if asked for, the title font
// are fixed here. Without a loaded title font the label keeps its ordinary one. The caller owns
// the result.
std::unique_ptr<eng::Label> UITheme::label(const std::string& text, int size, const Color& color,
                                           bool use_title_font) {
    get_theme();
    auto l = std::make_unique<eng::Label>(text);
    l->add_theme_font_size_override("font_size", size);
    l->add_theme_color_override("font_color", color);
    if (use_title_font && g_title) l->add_theme_font_override("font", g_title);
    return l;
}

// The label ignores the mouse, so text laid over a button does not take its clicks. An `outline`
// of 0 or less adds none. The parent owns the label, and the returned pointer is good only as long
// as the label exists.
eng::Label* UITheme::add_label(eng::Control* parent, const std::string& text, int size, const Color& color,
                               bool use_title_font, int outline) {
    auto l = label(text, size, color, use_title_font);
    l->set_mouse_filter(eng::MouseFilter::IGNORE);
    if (outline > 0) {
        l->add_theme_constant_override("outline_size", outline);
        l->add_theme_color_override("font_outline_color", Color(0.02f, 0.03f, 0.05f, 0.85f));
    }
    eng::Label* raw = l.get();
    parent->add_child(std::move(l));
    return raw;
}

eng::TextureRef UITheme::soft_dot(int sz) {
    static std::map<int, eng::TextureRef> cache;
    // The upper bound limits the memory for one dot: 4096 squared at four bytes a pixel is already
    // 64 MiB.
    if (sz < 1 || sz > 4096) return nullptr;
    if (auto it = cache.find(sz); it != cache.end()) return it->second;
    eng::Image img(sz, sz, eng::Image::Format::RGBA8);
    // Radial fade from the centre to the middle of the right edge.
    const double c = sz * 0.5;
    for (int y = 0; y < sz; ++y)
        for (int x = 0; x < sz; ++x) {
            // Measured from pixel centres. For size 4, c is 2: pixel (2, 2) lies 0.71 off the
            // centre, d is 0.35 and alpha about 0.65; the corner (0, 0) has d 1.06, which is
            // capped at 1 and gives alpha 0.
            double d = std::hypot(x + 0.5 - c, y + 0.5 - c) / c;
            img.set_pixel(x, y, Color(1, 1, 1, float(1.0 - std::min(d, 1.0))));
        }
    auto tex = eng::Texture::create(img);
    // Without this, filtering at the border could mix in the opposite edge, whose middle pixels
    // are not fully transparent.
    tex->repeat = false;
    cache[sz] = tex;
    return tex;
}

}  // namespace game
