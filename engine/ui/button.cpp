/*
 * Turns pointer and key events into press, release and toggle signals, and draws the button from
 * the state those events leave behind. _gui_input keeps the pointer hold in _pressing and hands a
 * completed click or an accept key to _on_activated, which flips the toggle state and emits.
 * get_draw_mode folds disabled, hover, hold and toggle into one mode, and both the style box and
 * the font colour are chosen from it. _get_minimum_size and _draw have to reserve the same room
 * for text, icon and indicator, or the content would not fit the size asked for.
 */
#include "engine/ui/button.h"

#include <cmath>

#include "engine/render/font.h"
#include "engine/ui/gui.h"

namespace eng {

Button::Button() { set_focus_mode(FocusMode::ALL); }

void Button::set_text(std::string t) {
    _text = std::move(t);
    // Decoded once here, because measuring and drawing both work on code points rather than UTF-8
    // bytes.
    _chars = utf8_decode(_text);
    update_minimum_size();
}

void Button::set_icon(std::shared_ptr<Texture> icon) {
    _icon = std::move(icon);
    update_minimum_size();
}

void Button::set_flat(bool on) {
    _flat = on;
    queue_redraw();
}

void Button::set_pressed(bool on) {
    // Setting the value it already has emits nothing, so a toggled handler that sets the same
    // state again does not loop.
    if (!_toggle || on == _toggled) return;
    _toggled = on;
    queue_redraw();
    // Emitted last, so handlers already read the new state through is_pressed().
    toggled.emit(on);
}

void Button::set_pressed_no_signal(bool on) {
    if (!_toggle) return;
    _toggled = on;
    queue_redraw();
}

void Button::set_disabled(bool on) {
    _disabled = on;
    // Drops a hold in progress, so a release that arrives after the button is enabled again does
    // not activate it.
    if (on) _pressing = false;
    queue_redraw();
}

void Button::set_text_alignment(HAlign a) {
    _align = a;
    queue_redraw();
}

Button::DrawMode Button::get_draw_mode() const {
    if (_disabled) return DrawMode::DISABLED;
    bool hover = is_hovered();
    // A held button looks pressed only while the pointer is over it, which matches the release
    // rule in _gui_input. A toggled-on button looks pressed wherever the pointer is.
    bool down = (_toggle && _toggled) || (_pressing && hover);
    if (down) return hover ? DrawMode::HOVER_PRESSED : DrawMode::PRESSED;
    return hover ? DrawMode::HOVER : DrawMode::NORMAL;
}

std::shared_ptr<StyleBox> Button::_state_style() const {
    const char* name = "normal";
    switch (get_draw_mode()) {
        case DrawMode::NORMAL: name = "normal"; break;
        case DrawMode::HOVER: name = "hover"; break;
        case DrawMode::PRESSED: name = "pressed"; break;
        case DrawMode::HOVER_PRESSED: name = has_theme_stylebox("hover_pressed") ? "hover_pressed" : "pressed"; break;
        case DrawMode::DISABLED: name = "disabled"; break;
    }
    auto sb = get_theme_stylebox(name);
    // Can still be null when no theme has a normal box, so callers check the result.
    return sb ? sb : get_theme_stylebox("normal");
}

Color Button::_state_font_color() const {
    auto pick = [this](const char* name, const char* fallback) {
        // Asks for existence first, since a missing colour comes back from the getter as
        // transparent, not as an error.
        return has_theme_color(name) ? get_theme_color(name) : get_theme_color(fallback);
    };
    switch (get_draw_mode()) {
        case DrawMode::HOVER: return pick("font_hover_color", "font_color");
        case DrawMode::PRESSED: return pick("font_pressed_color", "font_color");
        case DrawMode::HOVER_PRESSED:
            return has_theme_color("font_hover_pressed_color") ? get_theme_color("font_hover_pressed_color")
                                                                : pick("font_pressed_color", "font_color");
        case DrawMode::DISABLED: return pick("font_disabled_color", "font_color");
        case DrawMode::NORMAL: break;
    }
    // Reached only in NORMAL mode, so hover, pressed and disabled colours win over the focus
    // colour.
    if (has_focus() && has_theme_color("font_focus_color")) return get_theme_color("font_focus_color");
    return get_theme_color("font_color");
}

Vec2 Button::_get_minimum_size() const {
    auto f = get_theme_font();
    int size = get_theme_font_size();
    Vec2 m(0.0f);
    if (f && !_chars.empty()) {
        m.x = std::ceil(f->measure(_chars.data(), _chars.size(), size));
        m.y = f->get_height(size);
    }
    float sep = float(get_theme_constant("h_separation"));
    // Widens the row by one item, with a separation only when something is already there: text 40
    // wide, separation 4 and an icon 16 wide give 60, while the icon alone gives 16. The height is
    // that of the tallest item.
    auto add_item = [&](Vec2 s) {
        if (s.x <= 0.0f) return;
        m.x += s.x + (m.x > 0.0f ? sep : 0.0f);
        m.y = std::max(m.y, s.y);
    };
    if (_icon) add_item(Vec2(float(_icon->get_width()), float(_icon->get_height())));
    add_item(_indicator_size());
    // Taken from the normal box whatever the current state, so a differently sized hover or
    // pressed box does not change the layout.
    auto sb = get_theme_stylebox("normal");
    return m + (sb ? sb->get_minimum_size() : Vec2(0.0f));
}

void Button::_draw() {
    Rect2 r(Vec2(0.0f), get_size());
    auto sb = _state_style();
    if (!_flat && sb) sb->draw(get_draw_list(), r);
    if (has_focus() && !_disabled)
        if (auto fs = get_theme_stylebox("focus")) fs->draw(get_draw_list(), r);
    // A flat button skips drawing the box but still keeps to its content area.
    Rect2 content = sb ? sb->content_rect(r) : r;
    float sep = float(get_theme_constant("h_separation"));
    Vec2 ind = _indicator_size();
    if (ind.x > 0.0f) {
        float y = content.position.y + std::floor((content.size.y - ind.y) * 0.5f);
        float x = _indicator_on_left() ? content.position.x : content.end().x - ind.x;
        _draw_indicator(Rect2(x, y, ind.x, ind.y));
        if (_indicator_on_left()) content.position.x += ind.x + sep;
        // The width shrinks for an indicator on either side; only one on the left also moves the
        // start.
        content.size.x -= ind.x + sep;
    }
    Color fc = _state_font_color();
    if (_icon) {
        Vec2 is(float(_icon->get_width()), float(_icon->get_height()));
        float y = content.position.y + std::floor((content.size.y - is.y) * 0.5f);
        draw_texture_rect(_icon, Rect2(Vec2(content.position.x, y), is), _disabled ? Color(1, 1, 1, 0.5f) : Color());
        content.position.x += is.x + sep;
        content.size.x -= is.x + sep;
    }
    auto f = get_theme_font();
    if (!f || _chars.empty()) return;
    int size = get_theme_font_size();
    float w = f->measure(_chars.data(), _chars.size(), size);
    float x = content.position.x;
    // In a content width of 100, text 41 wide starts 29 in when centred and 59 in when
    // right-aligned; left alignment keeps the start.
    if (_align == HAlign::CENTER) x += std::floor((content.size.x - w) * 0.5f);
    if (_align == HAlign::RIGHT) x += content.size.x - w;
    // Centres the line height and then adds the ascent, because the text position is a baseline
    // and not a top edge.
    float y = content.position.y + std::floor((content.size.y - f->get_height(size)) * 0.5f) + f->get_ascent(size);
    TextStyle st;
    st.color = fc;
    st.outline = get_theme_constant("outline_size");
    st.outline_color = get_theme_color("font_outline_color");
    get_draw_list().add_text(f, Vec2(x, y), _chars, size, st);
}

void Button::_on_activated() {
    Handle<Button> self(this);
    if (_toggle) {
        _toggled = !_toggled;
        // Goes out before pressed, so pressed handlers find the toggle state already flipped.
        toggled.emit(_toggled);
    }
    if (self) pressed.emit();  // a toggled handler may have freed the button
}

void Button::_gui_input(const GuiEvent& e) {
    if (_disabled) {
        // Left clicks are accepted even while disabled, so they count as handled although nothing
        // happens.
        if (e.type == GuiEvent::MOUSE_BUTTON && e.button == MouseButton::LEFT) accept_event();
        return;
    }
    // Taken before any signal is emitted; it is checked after the emits, before members are
    // touched again.
    Handle<Button> self(this);
    if (e.type == GuiEvent::MOUSE_BUTTON && e.button == MouseButton::LEFT) {
        accept_event();
        if (e.pressed) {
            _pressing = true;
            queue_redraw();
            button_down.emit();
        } else if (_pressing) {
            _pressing = false;
            queue_redraw();
            button_up.emit();
            // Release outside cancels the press.
            if (self && has_point(e.position)) _on_activated();
        }
    } else if (e.type == GuiEvent::MOUSE_MOTION && _pressing) {
        // Moving over the edge of a held button changes its draw mode.
        queue_redraw();
    } else if (e.type == GuiEvent::KEY && !e.echo &&
               (e.key == GuiKey::ENTER || e.key == GuiKey::KP_ENTER || e.key == GuiKey::SPACE)) {
        accept_event();
        // Keys activate on the way down and emit neither button_down nor button_up; their release
        // is accepted and otherwise ignored.
        if (e.pressed) _on_activated();
    }
    if (self) queue_redraw();
}

}  // namespace eng
