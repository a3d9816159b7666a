#pragma once
// A box drawn behind a control with content margins. The base box draws nothing (an empty box).
#include <memory>

#include "engine/ui/draw_list.h"

namespace eng {

enum Side { SIDE_LEFT = 0, SIDE_TOP = 1, SIDE_RIGHT = 2, SIDE_BOTTOM = 3 };
enum Corner { CORNER_TOP_LEFT = 0, CORNER_TOP_RIGHT = 1, CORNER_BOTTOM_RIGHT = 2, CORNER_BOTTOM_LEFT = 3 };

class StyleBox {
public:
    virtual ~StyleBox() = default;
    virtual void draw(DrawList& /*dl*/, const Rect2& /*rect*/) const {}
    // Content margin of a side: the explicit one when set (>= 0), else what the box itself needs.
    float get_margin(Side s) const {
        return _content_margin[s] >= 0.0f ? _content_margin[s] : _default_margin(s);
    }
    float get_content_margin(Side s) const { return _content_margin[s]; }
    void set_content_margin(Side s, float v) { _content_margin[s] = v; }
    void set_content_margin_all(float v) {
        for (float& m : _content_margin) m = v;
    }
    Vec2 get_minimum_size() const {
        return Vec2(get_margin(SIDE_LEFT) + get_margin(SIDE_RIGHT), get_margin(SIDE_TOP) + get_margin(SIDE_BOTTOM));
    }
    Vec2 get_offset() const { return Vec2(get_margin(SIDE_LEFT), get_margin(SIDE_TOP)); }
    Rect2 content_rect(const Rect2& r) const {
        return Rect2(r.position + get_offset(), glm::max(r.size - get_minimum_size(), Vec2(0.0f)));
    }

protected:
    virtual float _default_margin(Side) const { return 0.0f; }

private:
    float _content_margin[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
};

}  // namespace eng
