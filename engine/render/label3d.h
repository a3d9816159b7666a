#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/render/font.h"
#include "engine/render/mesh.h"
#include "engine/render/standard_material.h"
#include "engine/render/visual_instance3d.h"

namespace eng {

// Text in the world: glyph quads from a font atlas, centred on the node, facing +Z (or the
// camera), `pixel_size` metres per font pixel, with an optional outline drawn beneath.
class Label3D : public VisualInstance3D {
public:
    explicit Label3D(std::string name = "Label3D");

    void set_text(const std::string& t);
    const std::string& get_text() const { return _text; }
    void set_font(std::shared_ptr<Font> f);
    void set_font_size(int s);
    int get_font_size() const { return _font_size; }
    void set_outline_size(int s);
    int get_outline_size() const { return _outline_size; }
    void set_pixel_size(float p);

    Color modulate{1, 1, 1, 1};
    Color outline_modulate{0, 0, 0, 1};
    BillboardMode billboard = BillboardMode::DISABLED;
    bool no_depth_test = false;
    bool shaded = false;
    bool double_sided = true;
    int render_priority = 0;
    int outline_render_priority = -1;

    // Size of the text block in metres.
    Vec2 get_size();
    AABB get_aabb() const override { return _aabb; }
    void _collect(DrawCollector& out, const Transform3D& world_xf) override;
    void _materials(std::vector<MaterialUse>& out) override;

private:
    void _rebuild();
    StandardMaterial* _material(int page, bool outline);

    std::string _text;
    std::shared_ptr<Font> _font;
    int _font_size = 32;
    int _outline_size = 12;
    float _pixel_size = 0.005f;
    bool _dirty = true;
    Vec2 _size{0.0f};
    AABB _aabb;
    // One surface per atlas page and layer; `_layers[i]` tells whether surface i is outline.
    MeshRef _mesh;
    std::vector<int> _pages;
    std::vector<bool> _layers;
    struct MatSlot {
        int page = -1;
        bool outline = false;
        std::shared_ptr<StandardMaterial> mat;
    };
    std::vector<MatSlot> _mats;
};

}  // namespace eng
