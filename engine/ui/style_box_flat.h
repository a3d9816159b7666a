#pragma once
// A flat box: background, borders per side, corner radii per corner, anti-aliased edges and a soft shadow.
#include <array>
#include <vector>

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

private:
    // Controls redraw the same boxes at the same sizes over and over: the last few tessellations are kept,
    // keyed by every input bit for bit, and replayed.
    using Key = std::array<float, 32>;
    struct Cached {
        Key key;
        DrawList geometry;
    };
    // A copy of a box starts with nothing remembered.
    struct Cache {
        std::vector<Cached> entries;
        size_t next = 0;
        Cache() = default;
        Cache(const Cache&) {}
        Cache& operator=(const Cache&) {
            entries.clear();
            next = 0;
            return *this;
        }
    };
    static constexpr size_t CACHE_SIZE = 8;
    Key _key(const Rect2& rect, float pixel_scale) const;
    void _tessellate(DrawList& dl, const Rect2& rect) const;
    mutable Cache _cache;
};

}  // namespace eng
