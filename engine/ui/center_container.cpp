/*
 * Takes the largest child minimum on each axis as its own, and centres the children independently,
 * so they may overlap.
 */
#include "engine/ui/center_container.h"

#include <cmath>

namespace eng {

Vec2 CenterContainer::_get_minimum_size() const {
    Vec2 m(0.0f);
    for (Control* c : _layout_children()) m = glm::max(m, c->get_combined_minimum_size());
    return m;
}

void CenterContainer::_sort_children() {
    for (Control* c : _layout_children()) {
        Vec2 m = c->get_combined_minimum_size();
        // Floored to whole pixels; a child larger than the container gets a negative position and
        // overhangs on both sides.
        Vec2 p = glm::floor((get_size() - m) * 0.5f);
        c->_set_rect_from_container(Rect2(p, m));
    }
}

}  // namespace eng
