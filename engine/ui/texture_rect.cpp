/*
 * Turns the stretch mode into a destination rectangle and a texture region and adds one textured
 * quad to the draw list; without a texture nothing is drawn and the minimum size is zero.
 */
#include "engine/ui/texture_rect.h"

#include <cmath>

namespace eng {

void TextureRect::set_texture(std::shared_ptr<Texture> t) {
    _tex = std::move(t);
    update_minimum_size();
}

Vec2 TextureRect::_get_minimum_size() const {
    if (_ignore_size || !_tex) return Vec2(0.0f);
    return Vec2(float(_tex->get_width()), float(_tex->get_height()));
}

void TextureRect::_draw() {
    // Empty textures are turned away too, since the aspect modes divide by the texture's size.
    if (!_tex || _tex->get_width() <= 0 || _tex->get_height() <= 0) return;
    Vec2 size = get_size(), ts(float(_tex->get_width()), float(_tex->get_height()));
    Rect2 r(Vec2(0.0f), size), uv(0, 0, 1, 1);
    switch (_stretch) {
        case Stretch::SCALE: break;
        case Stretch::KEEP: r.size = ts; break;
        // Floored to whole pixels: a spare width of 37 gives an offset of 18.
        case Stretch::KEEP_CENTERED: r = Rect2(glm::floor((size - ts) * 0.5f), ts); break;
        case Stretch::KEEP_ASPECT:
        case Stretch::KEEP_ASPECT_CENTERED: {
            float k = std::min(size.x / ts.x, size.y / ts.y);
            Vec2 s = ts * k;
            r = Rect2(_stretch == Stretch::KEEP_ASPECT ? Vec2(0.0f) : (size - s) * 0.5f, s);
            break;
        }
        case Stretch::KEEP_ASPECT_COVERED: {
            // Fill the rectangle and crop the texture's overhang evenly.
            float k = std::max(size.x / ts.x, size.y / ts.y);
            // A square texture in a 200 by 100 control shows its middle half: vis is (1, 0.5) and
            // uv starts at (0, 0.25).
            Vec2 vis = size / (ts * k);
            uv = Rect2((Vec2(1.0f) - vis) * 0.5f, vis);
            break;
        }
    }
    get_draw_list().add_texture_rect(_tex, r, Color(), uv);
}

}  // namespace eng
