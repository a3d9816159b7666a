/*
 * Stacks every child in the same rectangle, the content area of the "panel" box, so the minimum
 * size is the largest child minimum on each axis plus that box's margins, not a sum of children.
 */
#include "engine/ui/panel_container.h"

namespace eng {

Vec2 PanelContainer::_get_minimum_size() const {
    Vec2 m(0.0f);
    for (Control* c : _layout_children()) m = glm::max(m, c->get_combined_minimum_size());
    auto sb = get_theme_stylebox("panel");
    return m + (sb ? sb->get_minimum_size() : Vec2(0.0f));
}

void PanelContainer::_sort_children() {
    auto sb = get_theme_stylebox("panel");
    Rect2 r(Vec2(0.0f), get_size());
    if (sb) r = sb->content_rect(r);
    for (Control* c : _layout_children()) fit_child_in_rect(c, r);
}

void PanelContainer::_draw() { draw_style_box(get_theme_stylebox("panel"), Rect2(Vec2(0.0f), get_size())); }

}  // namespace eng
