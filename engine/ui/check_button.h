#pragma once
// A toggle button with a switch on the right: icons "checked" / "unchecked" from the theme, else a drawn
// pill with a knob.
#include "engine/ui/button.h"

namespace eng {

class CheckButton : public Button {
public:
    CheckButton();
    explicit CheckButton(std::string text) : CheckButton() { set_text(std::move(text)); }
    void _get_type_chain(std::vector<std::string>& out) const override {
        out.push_back("CheckButton");
        Button::_get_type_chain(out);
    }

protected:
    Vec2 _indicator_size() const override;
    void _draw_indicator(const Rect2& r) override;
};

}  // namespace eng
