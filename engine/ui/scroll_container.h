#pragma once
// Shows part of one child that may be larger than itself, clipped; scrolled by the wheel, by dragging
// the content (a mouse or a finger) and by the thin bar drawn at the right (style boxes "scroll" and
// "grabber" of type VScrollBar).
#include "engine/ui/container.h"

namespace eng {

class ScrollContainer : public Container {
public:
    ScrollContainer();
    void set_horizontal_enabled(bool on) { _h_enabled = on; }
    void set_vertical_enabled(bool on) { _v_enabled = on; }
    void set_scroll(Vec2 s);
    Vec2 get_scroll() const { return _scroll; }
    Vec2 get_max_scroll() const;
    // Scrolls just enough for a descendant to be inside the view.
    void ensure_control_visible(Control* c);
    // Keyboard focus moving to a control inside scrolls it into view (on by default).
    void set_follow_focus(bool on) { _follow_focus = on; }
    void _descendant_focused(Control* c) override {
        if (_follow_focus) ensure_control_visible(c);
    }
    static constexpr float WHEEL_STEP = 48.0f;
    static constexpr float DRAG_DEADZONE = 6.0f;

    Signal<> scroll_changed;

    void _gui_input(const GuiEvent& e) override;
    bool _intercept_pointer(const GuiEvent& e) override;
    void _draw() override;
    Vec2 _get_minimum_size() const override;
    void _get_type_chain(std::vector<std::string>& out) const override {
        out.push_back("ScrollContainer");
        Container::_get_type_chain(out);
    }

protected:
    void _sort_children() override;

private:
    Control* _content() const;
    Vec2 _scroll{0.0f};
    bool _h_enabled = false, _v_enabled = true, _follow_focus = true;
    bool _pressing = false, _dragging = false;
    Vec2 _press_pos{0.0f}, _press_scroll{0.0f};
};

}  // namespace eng
