#pragma once
// Draws a texture in its rectangle: scaled, kept at its size, or fitted by aspect.
#include "engine/render/texture.h"
#include "engine/ui/control.h"

namespace eng {

class TextureRect : public Control {
public:
    enum class Stretch { SCALE, KEEP, KEEP_CENTERED, KEEP_ASPECT, KEEP_ASPECT_CENTERED, KEEP_ASPECT_COVERED };
    TextureRect() { set_mouse_filter(MouseFilter::PASS); }

    void set_texture(std::shared_ptr<Texture> t);
    const std::shared_ptr<Texture>& get_texture() const { return _tex; }
    void set_stretch_mode(Stretch s) {
        _stretch = s;
        queue_redraw();
    }
    // Ignore the texture's size for the minimum size (the control is sized by its anchors).
    void set_ignore_texture_size(bool on) {
        _ignore_size = on;
        update_minimum_size();
    }

    void _draw() override;
    Vec2 _get_minimum_size() const override;
    void _get_type_chain(std::vector<std::string>& out) const override {
        out.push_back("TextureRect");
        Control::_get_type_chain(out);
    }

private:
    std::shared_ptr<Texture> _tex;
    Stretch _stretch = Stretch::SCALE;
    bool _ignore_size = false;
};

}  // namespace eng
