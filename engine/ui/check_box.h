#pragma once
// A toggle button with a box on the left: icons "checked" / "unchecked" from the theme, else a drawn box.
#include "engine/ui/button.h"

namespace eng {

class CheckBox : public Button {
public:
    CheckBox();
    explicit CheckBox(std::string text) : CheckBox() { set_text(std::move(text)); }
    void _get_type_chain(std::vector<std::string>& out) const override {
        out.push_back("CheckBox");
        Button::_get_type_chain(out);
    }

protected:
    Vec2 _indicator_size() const override;
    void _draw_indicator(const Rect2& r) override;
    bool _indicator_on_left() const override { return true; }
};

}  // namespace eng
