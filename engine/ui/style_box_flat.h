#pragma once
// A flat box: background, borders per side, corner radii per corner, anti-aliased edges and a soft shadow.
#include "engine/core/color.h"
#include "engine/ui/style_box.h"

namespace eng {

class StyleBoxFlat : public StyleBox {
public:
    Color bg_color{0.6f, 0.6f, 0.6f, 1.0f};
    Color border_color{0.8f, 0.8f, 0.8f, 1.0f};
    float border_width[4] = {0, 0, 0, 0};   // left, top, right, bottom
    float corner_radius[4] = {0, 0, 0, 0};  // top-left, top-right, bottom-right, bottom-left
    int corner_detail = 8;
    bool draw_center = true;
    bool anti_aliasing = true;
    float anti_aliasing_size = 1.0f;  // in device pixels
    Color shadow_color{0, 0, 0, 0.6f};
    float shadow_size = 0.0f;
    Vec2 shadow_offset{0.0f};

    StyleBoxFlat() = default;
    // The usual box: one border width and one radius everywhere.
    StyleBoxFlat(const Color& bg, const Color& border, float width, float radius);

    void set_border_width_all(float w);
    void set_corner_radius_all(float r);
    void draw(DrawList& dl, const Rect2& rect) const override;

protected:
    float _default_margin(Side s) const override { return border_width[s]; }
};

}  // namespace eng
