// TeamPlay's overlay on the team layer: the prompt, the revive bar and label, the feed, the phrase
// and give panels, and the full-screen surface of the edge arrows. Only the give panel takes the mouse.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include "engine/core/text.h"
#include "engine/render/font.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/center_container.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/style_box_flat.h"
#include "game/core/game_state.h"
#include "game/core/canvas_layers.h"
#include "game/core/touch_mode.h"
#include "game/replication/team_play.h"
#include "game/visual/menu_kit.h"
#include "game/visual/ui_theme.h"

namespace game {

using eng::Color;
using eng::Control;
using eng::Label;
using eng::Vec2;

namespace {

const Color REVIVE_FILL{0.4f, 0.9f, 0.45f};
const Color REVIVE_TEXT{0.6f, 1.0f, 0.65f};

// Builds a new style box on each call, so the phrase panel and the give panel never share one and
// a change to one leaves the other alone.
std::shared_ptr<eng::StyleBoxFlat> panel_style() {
    auto sb = std::make_shared<eng::StyleBoxFlat>(Color(0.06f, 0.07f, 0.09f, 0.88f), UITheme::ACCENT, 1.5f, 8.0f);
    for (eng::Side s : {eng::SIDE_LEFT, eng::SIDE_TOP, eng::SIDE_RIGHT, eng::SIDE_BOTTOM}) sb->set_content_margin(s, 14.0f);
    return sb;
}

// Both vertical anchors move to the middle of the screen, so `top` counts pixels below the centre
// and the 1000 pixel width is split evenly around it. The prompt (size 22, top 46) thus takes 46
// to 80, between the revive bar at 24 to 38 and the revive label, which starts at 110. The label
// is returned hidden, so whoever sets its text must also show it.
Label* centred_label(Control* root, const std::string& text, int size, const Color& col, float top) {
    Label* l = UITheme::add_label(root, text, size, col, false, 6);
    l->set_anchors_and_offsets_preset(eng::PRESET_CENTER_TOP);
    l->set_anchor(eng::SIDE_TOP, 0.5f);
    l->set_anchor(eng::SIDE_BOTTOM, 0.5f);
    l->set_horizontal_alignment(eng::HAlign::CENTER);
    l->set_offset(eng::SIDE_LEFT, -500.0f);
    l->set_offset(eng::SIDE_RIGHT, 500.0f);
    l->set_offset(eng::SIDE_TOP, top);
    l->set_offset(eng::SIDE_BOTTOM, top + size + 12.0f);
    l->hide();
    return l;
}

// "Дерево" from "дерево".
std::string capitalised(const std::string& s) {
    // The display names are Cyrillic: their first letter is two bytes, its capital 0x20 or 0x50 below.
    if (s.size() < 2) return s;
    // The bytes go through unsigned char because plain char may be signed, and then a comparison
    // with 0xD0 would never match.
    const auto b0 = static_cast<unsigned char>(s[0]), b1 = static_cast<unsigned char>(s[1]);
    std::string out = s;
    // Letters from "а" to "п" keep their lead byte: "д" is D0 B4 and becomes D0 94, "Д".
    if (b0 == 0xD0 && b1 >= 0xB0 && b1 <= 0xBF) {
        out[1] = static_cast<char>(b1 - 0x20);
    } else if (b0 == 0xD1 && b1 >= 0x80 && b1 <= 0x8F) {
        // Letters from "р" to "я" have their capitals under the other lead byte, so both bytes
        // change: "р", D1 80, becomes D0 A0, "Р". The length stays the same, which is why the copy
        // can be edited in place. A first letter outside these ranges and ASCII comes back as it
        // was.
        out[0] = static_cast<char>(0xD0);
        out[1] = static_cast<char>(b1 + 0x20);
    } else if (std::islower(b0)) {
        out[0] = static_cast<char>(std::toupper(b0));
    }
    return out;
}

}  // namespace

// Builds the whole overlay once; a second call returns at the first line, so the stored pointers
// stay valid and no handler is connected twice. The prompt, the bar, the revive label and both
// panels start hidden.
void TeamPlay::_build_overlay() {
    if (_layer) return;
    _layer = add<eng::CanvasLayer>(canvas_layer::TEAM_OVERLAY);
    auto* root = _layer->add<Control>();
    root->set_name("TeamOverlay");
    root->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    root->set_mouse_filter(eng::MouseFilter::IGNORE);
    root->set_theme(UITheme::get_theme());

    _arrow_layer = root->add<DrawnControl>();
    _arrow_layer->set_name("EdgeArrows");
    _arrow_layer->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    _arrow_layer->set_mouse_filter(eng::MouseFilter::IGNORE);
    // The surface holds no arrows of its own: it draws whatever _collect_arrows left in _arrows,
    // and that method asks for the redraw.
    _arrow_layer->on_draw = [this](DrawnControl& c) { _draw_arrows(c); };

    _prompt_label = centred_label(root, "", 22, UITheme::ACCENT, 46.0f);

    _bar_bg = root->add<eng::ColorRect>(Color(0, 0, 0, 0.5f));
    _bar_bg->set_mouse_filter(eng::MouseFilter::IGNORE);
    _bar_bg->set_anchors_preset(eng::PRESET_CENTER);
    _bar_bg->set_offset(eng::SIDE_LEFT, -TeamPlay::BAR_W * 0.5f);
    _bar_bg->set_offset(eng::SIDE_RIGHT, TeamPlay::BAR_W * 0.5f);
    _bar_bg->set_offset(eng::SIDE_TOP, 24.0f);
    _bar_bg->set_offset(eng::SIDE_BOTTOM, 24.0f + TeamPlay::BAR_H);
    _bar_fill = _bar_bg->add<eng::ColorRect>(REVIVE_FILL);
    _bar_fill->set_mouse_filter(eng::MouseFilter::IGNORE);
    // The fill is a child of the background, so hiding the background hides both. Its width starts
    // at 0 and is meant to run up to BAR_W.
    _bar_fill->set_size(Vec2(0.0f, TeamPlay::BAR_H));
    _bar_bg->hide();

    _rev_label = centred_label(root, "", 24, REVIVE_TEXT, 110.0f);

    _feed_box = root->add<eng::VBoxContainer>();
    _feed_box->set_mouse_filter(eng::MouseFilter::IGNORE);
    _feed_box->set_anchors_preset(eng::PRESET_BOTTOM_LEFT);
    _feed_box->set_grow_vertical(eng::GrowDirection::BEGIN);
    _feed_box->set_offset(eng::SIDE_LEFT, 20.0f);
    _feed_box->set_offset(eng::SIDE_RIGHT, TeamPlay::FEED_RIGHT);
    // Above the camp and health bars of the overlay's lower-left corner.
    _feed_box->set_offset(eng::SIDE_TOP, -TeamPlay::FEED_BOTTOM);
    // Top and bottom offsets are equal, so the box has no height of its own. Its lines give it
    // height, and growing toward BEGIN sends that height upward from 104 pixels above the screen's
    // bottom. Anything that moves the column must shift both offsets together.
    _feed_box->set_offset(eng::SIDE_BOTTOM, -TeamPlay::FEED_BOTTOM);
    _feed_box->add_theme_constant_override("separation", 2);

    // The phrase panel at the middle of the left edge.
    auto* phr = root->add<eng::PanelContainer>();
    phr->set_name("Phrases");
    phr->add_theme_stylebox_override("panel", panel_style());
    phr->set_mouse_filter(eng::MouseFilter::IGNORE);
    phr->set_anchors_preset(eng::PRESET_CENTER_LEFT, true);  // centred on the left edge whatever the size now
    phr->set_grow_vertical(eng::GrowDirection::BOTH);
    phr->set_offset(eng::SIDE_LEFT, 20.0f);
    // Left and right offsets are equal as well, which leaves the panel's width to its content.
    phr->set_offset(eng::SIDE_RIGHT, 20.0f);
    auto* col = phr->add<eng::VBoxContainer>();
    col->add_theme_constant_override("separation", 6);
    UITheme::add_label(col, "Быстрые фразы", 22, UITheme::ACCENT, true, 0);
    // Phrases are shown from 1 while PHRASES is indexed from 0. Their order matters beyond this
    // list, as ping_title takes entries 0 and 3 for its titles.
    for (size_t i = 0; i < PHRASES.size(); ++i)
        UITheme::add_label(col, eng::format("%d  —  %s", static_cast<int>(i + 1), PHRASES[i]), 19, UITheme::TEXT, false, 0);
    UITheme::add_label(col, "T — закрыть", 15, UITheme::DIM, false, 0);
    phr->hide();
    _phrase_panel = phr;

    // The give panel, centred.
    auto* centre = root->add<eng::CenterContainer>();
    centre->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    // The container covers the whole screen only to centre the panel, so it must let the mouse
    // through or it would swallow clicks even while the panel is hidden.
    centre->set_mouse_filter(eng::MouseFilter::IGNORE);
    auto* give = centre->add<eng::PanelContainer>();
    give->set_name("Give");
    give->add_theme_stylebox_override("panel", panel_style());
    auto* gcol = give->add<eng::VBoxContainer>();
    gcol->add_theme_constant_override("separation", 8);
    _give_title = UITheme::add_label(gcol, "", 24, UITheme::ACCENT, true, 0);
    _give_title->set_horizontal_alignment(eng::HAlign::CENTER);
    _give_rows = gcol->add<eng::VBoxContainer>();
    _give_rows->add_theme_constant_override("separation", 6);
    // The caption is chosen once, when the overlay is built; a later change of TouchMode::enabled
    // does not reach it.
    auto* close = gcol->add<eng::Button>(TouchMode::enabled ? "Закрыть" : "Закрыть (G / Esc)");
    close->set_custom_minimum_size(Vec2(0.0f, 40.0f));
    menu_kit::wire_button(close);
    close->pressed.connect(this, [this] {
        menu_kit::click();
        close_give();
    });
    give->hide();
    _give_panel = give;
}

// Throws away the rows and builds them again from the current resources, instead of updating
// buttons in place. Without an overlay it does nothing; without a GameState it leaves the panel
// with no rows.
void TeamPlay::_refresh_give_rows() {
    if (!_give_rows) return;
    menu_kit::free_children(_give_rows);
    const GameState* gs = GameState::get();
    if (!gs) return;
    _give_title->set_text(eng::format("Передать: %s", _nick(_give_peer).c_str()));
    for (const char* kind : KINDS) {
        auto* row = _give_rows->add<eng::HBoxContainer>();
        row->add_theme_constant_override("separation", 8);
        const int held = gs->get_resource(kind);
        Label* name = UITheme::add_label(row, eng::format("%s: %d", capitalised(GameState::display_name(kind)).c_str(), held), 20,
                                         UITheme::TEXT, false, 0);
        name->set_custom_minimum_size(Vec2(170.0f, 0.0f));
        // give_buttons answers in the order of the buttons: one entry for each of GIVE_STEPS, then
        // one for "Всё". With three steps, index 3 is therefore "Всё", and GIVE_STEPS must not be
        // read at that index.
        const std::vector<bool> on = give_buttons(kind);
        for (size_t i = 0; i < on.size(); ++i) {
            const bool all = i == GIVE_STEPS.size();
            auto* b = row->add<eng::Button>(all ? std::string("Всё") : std::to_string(GIVE_STEPS[i]));
            b->set_custom_minimum_size(Vec2(64.0f, 38.0f));
            b->set_disabled(!on[i]);
            menu_kit::wire_button(b);
            const std::string k = kind;
            const int n = all ? held : GIVE_STEPS[i];
            // The kind and the amount are fixed when the row is built, while the receiver is read
            // at the press. With 37 held, "Всё" asks for 37 until the next refresh, so the rows
            // have to be rebuilt when the held amount changes.
            b->pressed.connect(this, [this, k, n] { give(_give_peer, k, n); });
        }
    }
}

void TeamPlay::_draw_arrows(DrawnControl& c) const {
    const auto font = c.get_theme_font();
    const float W = c.get_size().x;
    for (const ShownArrow& a : _arrows) {
        // n is d turned by a quarter, the sideways axis of the triangle.
        const Vec2 d = a.arrow.dir, p = a.arrow.base, n(-d.y, d.x);
        const float s = 13.0f * a.scale;
        if (font) {
            const std::string text = eng::format("%s %d м", a.text.c_str(), static_cast<int>(std::lround(a.arrow.dist)));
            const float w = font->get_string_size(text, 15).x;
            // Inward of the arrow; toward a side border also by half the label, so it never hides the arrow.
            const Vec2 at = p - d * (26.0f + std::fabs(d.x) * w * 0.5f);
            // The label is kept 6 pixels from both sides. The inner max keeps the upper bound from
            // falling below the lower one when a label is wider than the screen, which std::clamp
            // does not allow.
            const float x = std::clamp(at.x - w * 0.5f, 6.0f, std::max(6.0f, W - w - 6.0f));
            c.draw_string(font, Vec2(x, at.y + 5.0f), text, 15, a.color, 5, Color(0, 0, 0, 0.7f * a.color.a));
        }
        // The tip lies s beyond the base point and the two back corners half of s behind it. At
        // scale 1 that is 13 pixels forward, well within the 48 of ARROW_INSET; a standing
        // teammate's 0.7 gives 9.1.
        c.draw_colored_polygon({p + d * s, p + n * (0.7f * s) - d * (0.5f * s), p - n * (0.7f * s) - d * (0.5f * s)}, a.color);
    }
}

}  // namespace game
