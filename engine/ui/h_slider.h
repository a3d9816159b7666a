#pragma once
// A horizontal slider: style boxes "slider" (track), "grabber_area" / "grabber_area_highlight" (the
// part up to the grabber); icons "grabber" / "grabber_highlight", else a drawn disc. Dragging lands on
// the step; Left / Right move one step.
#include "engine/ui/range.h"

namespace eng {

class HSlider : public Range {
public:
    HSlider();
    void set_editable(bool on) { _editable = on; }
    bool is_editable() const { return _editable; }
    void set_scrollable(bool on) { _scrollable = on; }
    bool is_dragging() const { return _dragging; }

    Signal<> drag_started;
    Signal<bool> drag_ended;  // value changed during the drag

    void _draw() override;
    void _gui_input(const GuiEvent& e) override;
    Vec2 _get_minimum_size() const override;
    void _hover_changed(bool) override { queue_redraw(); }
    void _get_type_chain(std::vector<std::string>& out) const override {
        out.push_back("HSlider");
        out.push_back("Slider");
        Range::_get_type_chain(out);
    }

private:
    Vec2 _grabber_size() const;
    void _set_from_x(float x);

    bool _editable = true, _scrollable = true, _dragging = false;
    double _drag_start_value = 0.0;
};

}  // namespace eng
