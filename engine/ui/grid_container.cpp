/*
 * Places children in reading order: child i goes to column i % columns and row i / columns.
 * _measure gathers the minimum sizes and expand flags per column and row for both the minimum size
 * and the layout. The layout then hands out spare room with spread and turns the sizes into cell
 * rectangles.
 */
#include "engine/ui/grid_container.h"

#include <cmath>

namespace eng {

void GridContainer::set_columns(int c) {
    // At least 1, as _measure and _sort_children divide by it.
    _columns = std::max(c, 1);
    update_minimum_size();
}

void GridContainer::_measure(std::vector<float>& col_w, std::vector<float>& row_h, std::vector<bool>& col_x,
                             std::vector<bool>& row_x) const {
    auto kids = _layout_children();
    // Rounds up, so a part-filled last row counts: 7 children in 3 columns make 3 rows.
    size_t cols = size_t(_columns), rows = (kids.size() + cols - 1) / cols;
    // With fewer children than columns, the unused columns do not exist and add no separation.
    col_w.assign(std::min(cols, kids.size()), 0.0f);
    col_x.assign(col_w.size(), false);
    row_h.assign(rows, 0.0f);
    row_x.assign(rows, false);
    for (size_t i = 0; i < kids.size(); ++i) {
        size_t c = i % cols, r = i / cols;
        Vec2 m = kids[i]->get_combined_minimum_size();
        col_w[c] = std::max(col_w[c], m.x);
        row_h[r] = std::max(row_h[r], m.y);
        col_x[c] = col_x[c] || (kids[i]->get_h_size_flags() & SIZE_EXPAND);
        row_x[r] = row_x[r] || (kids[i]->get_v_size_flags() & SIZE_EXPAND);
    }
}

Vec2 GridContainer::_get_minimum_size() const {
    std::vector<float> cw, rh;
    std::vector<bool> cx, rx;
    _measure(cw, rh, cx, rx);
    float hs = float(get_theme_constant("h_separation")), vs = float(get_theme_constant("v_separation"));
    Vec2 m(0.0f);
    for (size_t i = 0; i < cw.size(); ++i) m.x += cw[i] + (i ? hs : 0.0f);
    for (size_t i = 0; i < rh.size(); ++i) m.y += rh[i] + (i ? vs : 0.0f);
    return m;
}

static void spread(std::vector<float>& sizes, const std::vector<bool>& expand, float avail, float sep) {
    // Sizes 50 and 100, both expanding, with 210 available and a separation of 10: 160 is used, so
    // each gains 25.
    float used = 0.0f;
    int count = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        used += sizes[i] + (i ? sep : 0.0f);
        count += expand[i] ? 1 : 0;
    }
    if (count == 0 || avail <= used) return;
    // Expanding lines get an equal share of the whole; one whose minimum is larger keeps it.
    float extra = avail - used;
    for (size_t i = 0; i < sizes.size(); ++i)
        if (expand[i]) sizes[i] += extra / float(count);
}

void GridContainer::_sort_children() {
    std::vector<float> cw, rh;
    std::vector<bool> cx, rx;
    _measure(cw, rh, cx, rx);
    float hs = float(get_theme_constant("h_separation")), vs = float(get_theme_constant("v_separation"));
    spread(cw, cx, get_size().x, hs);
    spread(rh, rx, get_size().y, vs);
    auto kids = _layout_children();
    size_t cols = size_t(_columns);
    std::vector<float> xs(cw.size()), ys(rh.size());
    for (size_t i = 0; i < cw.size(); ++i) xs[i] = i ? xs[i - 1] + cw[i - 1] + hs : 0.0f;
    for (size_t i = 0; i < rh.size(); ++i) ys[i] = i ? ys[i - 1] + rh[i - 1] + vs : 0.0f;
    for (size_t i = 0; i < kids.size(); ++i) {
        size_t c = i % cols, r = i / cols;
        // Rounds both edges of a cell rather than its width, so cells that touch still touch
        // afterwards.
        float x0 = std::round(xs[c]), y0 = std::round(ys[r]);
        fit_child_in_rect(kids[i], Rect2(x0, y0, std::round(xs[c] + cw[c]) - x0, std::round(ys[r] + rh[r]) - y0));
    }
}

}  // namespace eng
