/*
 * Fits a fixed resolution into the window by the smaller axis ratio, so neither side overflows.
 */
#include "engine/render/render_settings.h"

#include <algorithm>
#include <cmath>

namespace eng {

IRect view_rect_in(IVec2 window, IVec2 resolution, bool stretch) {
    window = glm::max(window, IVec2(1));
    if (stretch || resolution.x <= 0 || resolution.y <= 0) return {0, 0, window.x, window.y};
    // 1280×720 in a 1920×1200 window: k = min(1.5, 1.67) = 1.5, giving 1920×1080 at y = 60.
    float k = std::min(float(window.x) / float(resolution.x), float(window.y) / float(resolution.y));
    int w = std::max(1, int(std::lround(resolution.x * k))), h = std::max(1, int(std::lround(resolution.y * k)));
    return {(window.x - w) / 2, (window.y - h) / 2, w, h};
}

}  // namespace eng
