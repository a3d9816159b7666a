#pragma once
// Small pieces every menu screen shares: a control drawn by a callback, the menu-button behaviour
// (pointing focuses, focus plays "hover", action plays "click"), labels added in place and the
// fade-in of an opened window.
#include <functional>
#include <string>
#include <vector>

#include "engine/ui/control.h"

namespace eng {
class Button;
class Label;
class InputEvent;
}  // namespace eng

namespace game {

// A control whose picture comes from a callback (seascape, sparks, icons, touch controls).
class DrawnControl : public eng::Control {
public:
    std::function<void(DrawnControl&)> on_draw;
    void _draw() override {
        if (on_draw) on_draw(*this);
    }
};

namespace menu_kit {

constexpr float HOVER_DB = -8.0f;  // every menu but the title screen

// Pointing at the button focuses it; every focus plays "hover" at `hover_db` while `hover_ok`
// (when given) allows it.
void wire_button(eng::Button* b, float hover_db = HOVER_DB, std::function<bool()> hover_ok = {});
void play(const std::string& sound, float db = 0.0f);
void click();
// A label from the shared look, added to `parent`.
eng::Label* add_label(eng::Node* parent, const std::string& text, int size, const eng::Color& color,
                      bool title_font = false);
// A full-screen control in the shared look, the root of a screen on its own layer.
eng::Control* screen_root(eng::Node* layer, const std::string& name);
// Queues every child of `n` for freeing (a screen's contents rebuilt).
void free_children(eng::Node* n);
// Drops the keyboard focus when it lies inside `screen` (a screen being hidden must not keep
// taking arrow keys from the game).
void drop_focus_within(eng::Control* screen);
// Buttons under a window that opened over them stop taking the keyboard focus, and take it again.
void set_focusable(const std::vector<eng::Button*>& buttons, bool on);
// A full-screen backdrop of `tint` and a centred panel at least `min_width` wide on `parent`;
// returns the panel.
eng::Control* modal_panel(eng::Node* parent, const eng::Color& tint, float min_width);
// A panel taller or wider than the view (less `margin` each side) is drawn smaller about its centre,
// by `grow` more (an opening animation), so that every line and button stays on screen. Its centring
// parent grows past the view by what the panel overflows. The scale given.
float fit_panel(eng::Control* panel, float margin, float grow = 1.0f);
// Fades a control in from transparent over `seconds`.
void fade_in(eng::Control* c, double seconds, double delay = 0.0);
// A line of items joined by `sep` for a wrapping label: the spaces within each item become
// non-breaking but the one before a parenthesis, so the line wraps between its items, never inside one
// ("Арбалет I", "Камень в яме").
std::string whole_items(const std::string& text, const std::string& sep);
// The last word, when it is a short one ("1", "II", "×2"), joined to the one before by a non-breaking
// space, so that a wrapping title never leaves it alone on its last line.
std::string keep_last_word(const std::string& text);
// Sets a wrapping label to such a line; where it wraps, the separator's mark is left out.
void set_items_text(eng::Label* label, const std::string& text, const std::string& sep);
// The press of "pause" or "ui_cancel" with which a window on top closes itself.
bool is_close_event(const eng::InputEvent& e);

// The shop's card icons, drawn in 44 × 44: their shared colours and the upward arrow of an upgrade or a move.
inline const eng::Color ICON_WOOD{0.55f, 0.38f, 0.22f}, ICON_GREY{0.55f, 0.56f, 0.6f}, ICON_DARK{0.2f, 0.16f, 0.12f};
void icon_up_arrow(DrawnControl& d, eng::Vec2 at);

}  // namespace menu_kit

}  // namespace game
