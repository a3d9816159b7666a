/*
 * Lays children out in one row or column and works out the smallest size that holds them. Both
 * methods use index a for the stacking axis and b for the other, so one body serves both
 * directions.
 */
#include "engine/ui/box_container.h"

#include <cmath>

namespace eng {

Vec2 BoxContainer::_get_minimum_size() const {
    auto kids = _layout_children();
    float sep = float(get_theme_constant("separation"));
    Vec2 m(0.0f);
    int a = _vertical ? 1 : 0, b = 1 - a;
    for (size_t i = 0; i < kids.size(); ++i) {
        Vec2 c = kids[i]->get_combined_minimum_size();
        // Separation goes only between children: lengths 30 and 50 with separation 4 need 84.
        m[a] += c[a] + (i > 0 ? sep : 0.0f);
        m[b] = std::max(m[b], c[b]);
    }
    return m;
}

void BoxContainer::_sort_children() {
    auto kids = _layout_children();
    // Also keeps n - 1 below from wrapping around.
    if (kids.empty()) return;
    int a = _vertical ? 1 : 0, b = 1 - a;
    float sep = float(get_theme_constant("separation"));
    Vec2 size = get_size();
    size_t n = kids.size();
    std::vector<float> len(n);
    std::vector<bool> expand(n);
    float fixed = sep * float(n - 1), ratio_sum = 0.0f, total_min = fixed;
    for (size_t i = 0; i < n; ++i) {
        len[i] = kids[i]->get_combined_minimum_size()[a];
        total_min += len[i];
        int flags = _vertical ? kids[i]->get_v_size_flags() : kids[i]->get_h_size_flags();
        expand[i] = (flags & SIZE_EXPAND) != 0;
        if (expand[i])
            ratio_sum += kids[i]->get_stretch_ratio();
        else
            fixed += len[i];
    }
    float offset = 0.0f;
    if (ratio_sum > 0.0f) {
        // Share the space among expanding children; one whose share is below its minimum keeps the
        // minimum and leaves the sharing, then the rest share again.
        float space = size[a] - fixed;
        // Each removal shrinks the others' shares, so children already passed must be checked
        // again. With 300 to share equally and minimums 200, 10, 10, the first share of 100 is too
        // small; that child keeps 200 and the others get 50 each.
        bool changed = true;
        while (changed && ratio_sum > 0.0f) {
            changed = false;
            for (size_t i = 0; i < n; ++i) {
                if (!expand[i]) continue;
                float share = space * kids[i]->get_stretch_ratio() / ratio_sum;
                if (share < len[i]) {
                    expand[i] = false;
                    space -= len[i];
                    ratio_sum -= kids[i]->get_stretch_ratio();
                    changed = true;
                }
            }
        }
        for (size_t i = 0; i < n; ++i)
            if (expand[i]) len[i] = ratio_sum > 0.0f ? space * kids[i]->get_stretch_ratio() / ratio_sum : len[i];
    } else {
        // Clamped at zero, so children that do not fit start at the near edge and run past the far
        // one.
        float free = std::max(size[a] - total_min, 0.0f);
        if (_alignment == Alignment::CENTER) offset = std::floor(free * 0.5f);
        if (_alignment == Alignment::END) offset = free;
    }
    float at = offset;
    for (size_t i = 0; i < n; ++i) {
        // Both edges are rounded from the unrounded running position, so errors do not add up.
        // Three lengths of 33.4 without separation get edges 0, 33, 67, 100.
        float begin = std::round(at), end = std::round(at + len[i]);
        Rect2 r;
        r.position[a] = begin;
        r.size[a] = end - begin;
        r.position[b] = 0.0f;
        r.size[b] = size[b];
        fit_child_in_rect(kids[i], r);
        at += len[i] + sep;
    }
}

}  // namespace eng
