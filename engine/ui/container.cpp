/*
 * Gives containers their shared tools: choosing the children that take part in the layout, and
 * fitting one child into a slot by its size flags.
 */
#include "engine/ui/container.h"

#include <cmath>

namespace eng {

// Solves one axis. A slot at 10 with extent 100 and a minimum of 30 puts the child at 45 when
// centred, at 80 at the end and at 10 otherwise.
static void fit_axis(int flags, float at, float extent, float min, float& pos, float& size) {
    if (flags & SIZE_FILL) {
        pos = at;
        size = extent;
        return;
    }
    size = std::min(min, extent);
    if (flags & SIZE_SHRINK_CENTER)
        pos = at + std::floor((extent - size) * 0.5f);
    else if (flags & SIZE_SHRINK_END)
        pos = at + extent - size;
    else
        pos = at;
}

void Container::fit_child_in_rect(Control* child, const Rect2& r) {
    Vec2 m = child->get_combined_minimum_size();
    Vec2 p, s;
    // A slot smaller than the child's minimum is widened to it, so the child overflows to the
    // right or bottom instead of being squeezed.
    fit_axis(child->get_h_size_flags(), r.position.x, std::max(r.size.x, m.x), m.x, p.x, s.x);
    fit_axis(child->get_v_size_flags(), r.position.y, std::max(r.size.y, m.y), m.y, p.y, s.y);
    child->_set_rect_from_container(Rect2(p, glm::max(s, m)));
}

std::vector<Control*> Container::_layout_children() const {
    std::vector<Control*> out;
    for (const auto& ch : children())
        if (Control* c = _layout_child(ch.get())) out.push_back(c);
    return out;
}

}  // namespace eng
