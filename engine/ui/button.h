#pragma once
// A push or toggle button with text and an optional icon. `pressed` fires on release inside the button
// (or on accept from the keyboard). Style boxes normal, hover, pressed, hover_pressed, disabled and
// focus; text colours font_color, font_hover_color, font_pressed_color, font_hover_pressed_color,
// font_disabled_color, font_focus_color; constant h_separation between icon and text.
#include <string>

#include "engine/render/texture.h"
#include "engine/ui/control.h"

namespace eng {

class Button : public Control {
public:
    enum class DrawMode { NORMAL, HOVER, PRESSED, HOVER_PRESSED, DISABLED };

    Button();
    explicit Button(std::string text) : Button() { set_text(std::move(text)); }

    void set_text(std::string t);
    const std::string& get_text() const { return _text; }
    void set_icon(std::shared_ptr<Texture> icon);
    void set_flat(bool on);
    bool is_flat() const { return _flat; }
    void set_toggle_mode(bool on) { _toggle = on; }
    bool is_toggle_mode() const { return _toggle; }
    // The toggle state; emits toggled when it changes (not pressed).
    void set_pressed(bool on);
    // The toggle state without toggled (a chosen role shown pressed).
    void set_pressed_no_signal(bool on);
    bool is_pressed() const { return _toggled; }
    void set_disabled(bool on);
    bool is_disabled() const { return _disabled; }
    void set_text_alignment(HAlign a);
    DrawMode get_draw_mode() const;

    Signal<> pressed;
    Signal<bool> toggled;
    Signal<> button_down;
    Signal<> button_up;

    void _draw() override;
    void _gui_input(const GuiEvent& e) override;
    Vec2 _get_minimum_size() const override;
    void _hover_changed(bool) override { queue_redraw(); }
    void _pointer_cancelled() override {
        _pressing = false;
        queue_redraw();
    }
    void _get_type_chain(std::vector<std::string>& out) const override {
        out.push_back("Button");
        Control::_get_type_chain(out);
    }

protected:
    // The style box of the current state, with the fall-backs hover_pressed → pressed and any → normal.
    std::shared_ptr<StyleBox> _state_style() const;
    Color _state_font_color() const;
    // Room reserved by subclasses for an indicator (check box, switch, arrow).
    virtual Vec2 _indicator_size() const { return Vec2(0.0f); }
    virtual void _draw_indicator(const Rect2& /*content*/) {}
    virtual bool _indicator_on_left() const { return false; }
    virtual void _on_activated();

    std::string _text;
    std::u32string _chars;
    std::shared_ptr<Texture> _icon;
    HAlign _align = HAlign::CENTER;
    bool _flat = false, _toggle = false, _toggled = false, _disabled = false;
    bool _pressing = false;  // held down by the pointer or a key
};

}  // namespace eng
