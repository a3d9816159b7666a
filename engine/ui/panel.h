#pragma once
// A plain background: draws the style box "panel".
#include "engine/ui/control.h"

namespace eng {

class Panel : public Control {
public:
    void _draw() override { draw_style_box(get_theme_stylebox("panel"), Rect2(Vec2(0.0f), get_size())); }
    void _get_type_chain(std::vector<std::string>& out) const override {
        out.push_back("Panel");
        Control::_get_type_chain(out);
    }
};

}  // namespace eng
