#pragma once
// A control that places its children itself, using their minimum sizes and size flags.
#include "engine/ui/control.h"

namespace eng {

class Container : public Control {
public:
    Container() { set_mouse_filter(MouseFilter::PASS); }
    // Places a child in `r`: filling it when the child's flags say fill, else at its minimum size at the
    // start, centre or end.
    static void fit_child_in_rect(Control* child, const Rect2& r);
    void _get_type_chain(std::vector<std::string>& out) const override {
        out.push_back("Container");
        Control::_get_type_chain(out);
    }

protected:
    bool _is_container() const override { return true; }
    std::vector<Control*> _layout_children() const;
};

}  // namespace eng
