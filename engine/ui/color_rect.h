/*
 * Fills its whole rectangle with one stored colour.
 */
#pragma once
// A rectangle of one colour.
#include "engine/ui/control.h"

namespace eng {

class ColorRect : public Control {
public:
    ColorRect() = default;
    explicit ColorRect(const Color& c) : _color(c) {}
    void set_color(const Color& c) {
        // The recorded drawing still holds the old colour, so storing the new one has to be
        // followed by a redraw request.
        _color = c;
        queue_redraw();
    }
    const Color& get_color() const { return _color; }
    void _draw() override { draw_rect(Rect2(Vec2(0.0f), get_size()), _color); }
    void _get_type_chain(std::vector<std::string>& out) const override {
        out.push_back("ColorRect");
        Control::_get_type_chain(out);
    }

private:
    Color _color{1, 1, 1, 1};
};

}  // namespace eng
