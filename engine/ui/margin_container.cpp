/*
 * Insets its children by four theme constants. Children share the same rect and overlap, so the
 * minimum size takes the largest child on each axis, not a sum.
 */
#include "engine/ui/margin_container.h"

namespace eng {

void MarginContainer::set_margins(int left, int top, int right, int bottom) {
    add_theme_constant_override("margin_left", left);
    add_theme_constant_override("margin_top", top);
    add_theme_constant_override("margin_right", right);
    add_theme_constant_override("margin_bottom", bottom);
}

Rect2 MarginContainer::_inner() const {
    float l = float(get_theme_constant("margin_left")), t = float(get_theme_constant("margin_top"));
    float r = float(get_theme_constant("margin_right")), b = float(get_theme_constant("margin_bottom"));
    // Margins wider than the control give a zero size, not a negative one: width 30 with margins
    // 20 and 20 gives 0.
    return Rect2(Vec2(l, t), glm::max(get_size() - Vec2(l + r, t + b), Vec2(0.0f)));
}

Vec2 MarginContainer::_get_minimum_size() const {
    Vec2 m(0.0f);
    // Children of 100 × 20 and 60 × 50 need 100 × 50 before margins.
    for (Control* c : _layout_children()) m = glm::max(m, c->get_combined_minimum_size());
    return m + Vec2(float(get_theme_constant("margin_left") + get_theme_constant("margin_right")),
                    float(get_theme_constant("margin_top") + get_theme_constant("margin_bottom")));
}

void MarginContainer::_sort_children() {
    Rect2 r = _inner();
    for (Control* c : _layout_children()) fit_child_in_rect(c, r);
}

}  // namespace eng
