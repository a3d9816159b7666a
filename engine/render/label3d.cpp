/*
 * Turns a string into textured glyph quads and hands them to the draw collector. Setters mostly
 * just mark the label dirty; the next get_size, _materials or _collect runs _rebuild, which lays
 * out the lines and groups the quads into one mesh surface per atlas page and layer. `_pages` and
 * `_layers` run parallel to those surfaces, so a surface index leads to its material. Materials
 * are refilled from the public fields at each use, and atlas textures are shared between labels
 * through one cache.
 */
#include "engine/render/label3d.h"

#include <algorithm>
#include <map>

#include "engine/render/draw_collector.h"

namespace eng {

namespace {

// Atlas pages as textures: white with the glyph coverage in alpha, refreshed when a page grows.
struct PageTexture {
    TextureRef tex;
    uint64_t version = ~0ull;
};

TextureRef page_texture(Font& font, int page) {
    static std::map<std::pair<const Font*, int>, PageTexture> cache;
    PageTexture& pt = cache[{&font, page}];
    const FontAtlasPage& src = font.get_page(page);
    if (!pt.tex || pt.version != src.version) {
        // Image refuses a size of 0, so an empty page still gets one transparent pixel.
        Image img(std::max(1, src.width), std::max(1, src.height), Image::Format::RGBA8);
        auto& d = img.data();
        // Bounded by the image as well as the page: if the page were too large for Image, the
        // buffer would be empty and nothing would be written.
        for (size_t i = 0; i < src.pixels.size() && i * 4 + 3 < d.size(); ++i) {
            // Colour stays white even where coverage is 0, so filtering across a glyph's edge
            // changes only alpha and brings in no dark fringe.
            d[i * 4] = d[i * 4 + 1] = d[i * 4 + 2] = 255;
            d[i * 4 + 3] = src.pixels[i];
        }
        if (!pt.tex) {
            pt.tex = Texture::create(img, false);
            pt.tex->repeat = false;
        } else {
            // Updated in place, so materials already holding this texture see the new glyphs.
            pt.tex->update(img);
        }
        pt.version = src.version;
    }
    return pt.tex;
}

}  // namespace

Label3D::Label3D(std::string name) : VisualInstance3D(std::move(name)) { cast_shadow = ShadowCasting::OFF; }

void Label3D::set_text(const std::string& t) {
    if (t == _text) return;
    _text = t;
    _dirty = true;
}
void Label3D::set_font(std::shared_ptr<Font> f) {
    _font = std::move(f);
    _dirty = true;
}
void Label3D::set_font_size(int s) {
    // Clamped before comparing, so asking for 2000 when the size is already 1023 causes no
    // rebuild.
    s = std::clamp(s, 1, 1023);
    if (s != _font_size) _dirty = true;
    _font_size = s;
}
void Label3D::set_outline_size(int s) {
    s = std::clamp(s, 0, 127);
    if (s != _outline_size) _dirty = true;
    _outline_size = s;
}
void Label3D::set_pixel_size(float p) {
    // Kept above zero so that quads neither collapse nor turn over.
    p = std::max(p, 1e-6f);
    if (p != _pixel_size) _dirty = true;
    _pixel_size = p;
}

Vec2 Label3D::get_size() {
    if (_dirty) _rebuild();
    return _size;
}

void Label3D::_rebuild() {
    // Cleared first, so the early returns below also leave a finished state: an empty mesh, no
    // size and no box.
    _dirty = false;
    // The label lets go of its previous mesh here, so raw mesh pointers from an earlier _collect
    // or _materials must not be relied on after a rebuild.
    _mesh = Mesh::create();
    _pages.clear();
    _layers.clear();
    _size = Vec2(0.0f);
    _aabb = {};
    if (!_font) _font = Font::named("ui");
    if (!_font || _text.empty()) return;
    std::u32string text = utf8_decode(_text);
    // Lines split at "\n"; each centred.
    std::vector<std::pair<size_t, size_t>> lines;
    size_t b = 0;
    // Runs one step past the end to close the last line: "ab\nc" gives (0, 2) and (3, 4). A
    // trailing newline adds an empty line, which still takes up height.
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == U'\n') {
            lines.emplace_back(b, i);
            b = i + 1;
        }
    float line_h = _font->get_height(_font_size), ascent = _font->get_ascent(_font_size);
    float block_h = line_h * lines.size();
    std::vector<float> widths;
    float block_w = 0.0f;
    for (auto [s, e] : lines) {
        // Measured once without the outline, so both layers start from the same x and stay
        // aligned.
        widths.push_back(_font->measure(text.data() + s, e - s, _font_size));
        block_w = std::max(block_w, widths.back());
    }
    _size = Vec2(block_w, block_h) * _pixel_size;
    // Surfaces keyed by (page, outline).
    std::map<std::pair<int, bool>, SurfaceArrays> parts;
    std::vector<ShapedGlyph> shaped;
    for (int layer = 0; layer < 2; ++layer) {
        bool outline = layer == 0;
        if (outline && _outline_size <= 0) continue;
        for (size_t li = 0; li < lines.size(); ++li) {
            auto [s, e] = lines[li];
            shaped.clear();
            _font->shape(text.data() + s, e - s, _font_size, shaped, outline ? _outline_size : 0);
            float x0 = -widths[li] * 0.5f;
            // With two lines of height 40 and ascent 30, the block is 80 high and the baselines
            // fall at -10 and 30.
            float baseline = -block_h * 0.5f + ascent + line_h * li;  // y down from the block's top
            for (const ShapedGlyph& g : shaped) {
                // Glyphs with nothing to draw, or not placed on a page, make no quad; the pen
                // positions in `shaped` are unaffected.
                if (!g.glyph || g.glyph->page < 0 || g.glyph->size.x <= 0) continue;
                const Glyph& gl = *g.glyph;
                SurfaceArrays& a = parts[{gl.page, outline}];
                float left = (x0 + g.x + gl.offset.x) * _pixel_size, right = left + gl.size.x * _pixel_size;
                // The minus sign turns the layout's downward y into the world's upward y: baseline
                // -10 with offset -20 puts the top at 30 font pixels.
                float top = -(baseline + gl.offset.y) * _pixel_size, bottom = top - gl.size.y * _pixel_size;
                uint32_t base = static_cast<uint32_t>(a.positions.size());
                // Corners go counter-clockwise seen from +Z, starting at the bottom left; the uvs
                // below follow the same order, with uv0 at the glyph's top left.
                a.positions.insert(a.positions.end(), {{left, bottom, 0}, {right, bottom, 0}, {right, top, 0}, {left, top, 0}});
                a.normals.insert(a.normals.end(), 4, Vec3(0, 0, 1));
                a.uvs.insert(a.uvs.end(), {{gl.uv0.x, gl.uv1.y}, {gl.uv1.x, gl.uv1.y}, {gl.uv1.x, gl.uv0.y}, {gl.uv0.x, gl.uv0.y}});
                a.indices.insert(a.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            }
        }
    }
    // The map sorts by page and then fill before outline, whatever order the layers were built in.
    // The outline therefore lies beneath because of its lower render priority, not its surface
    // index.
    for (auto& [key, arrays] : parts) {
        // A refused surface gets no page or layer entry either, or every later index would be off
        // by one.
        if (_mesh->add_surface(std::move(arrays)) < 0) continue;
        _pages.push_back(key.first);
        _layers.push_back(key.second);
    }
    // Its materials made now as well, not by the frame that first draws it.
    for (size_t s = 0; s < _pages.size(); ++s) _material(_pages[s], _layers[s]);
    _aabb = _mesh->get_aabb();
    if (billboard != BillboardMode::DISABLED) {
        // Turning to the camera sweeps the text around its centre.
        float r = glm::length(_size) * 0.5f;
        // A block of 0.6 by 0.8 metres has r = 0.5, so the box starts at -0.5 and is 1 metre along
        // each axis.
        _aabb = {Vec3(-r), Vec3(2.0f * r)};
    }
}

// Finds or makes the material for a page and layer, then rewrites its settings. Slots outlive
// rebuilds, so a material keeps its id, and the returned pointer stays good when `_mats` grows
// because the slot only holds a shared pointer to it.
StandardMaterial* Label3D::_material(int page, bool outline) {
    MatSlot* slot = nullptr;
    for (MatSlot& m : _mats)
        if (m.page == page && m.outline == outline) slot = &m;
    if (!slot) {
        _mats.push_back({page, outline, StandardMaterial::create()});
        slot = &_mats.back();
    }
    StandardMaterial& m = *slot->mat;
    // Fetched at each use, since any text in the same font may have added glyphs to the page since
    // the last draw.
    m.albedo_texture = page_texture(*_font, page);
    m.transparency = Transparency::ALPHA;
    m.unshaded = !shaded;
    m.billboard = billboard;
    m.no_depth_test = no_depth_test;
    m.cull = double_sided ? CullMode::DISABLED : CullMode::BACK;
    m.cast_shadows = false;
    m.disable_fog = no_depth_test;
    m.render_priority = outline ? outline_render_priority : render_priority;
    return &m;
}

void Label3D::_materials(std::vector<MaterialUse>& out) {
    if (_dirty) _rebuild();
    if (!_mesh) return;
    for (int s = 0; s < _mesh->get_surface_count(); ++s) out.push_back({_mesh.get(), s, _material(_pages[s], _layers[s])});
}

void Label3D::_collect(DrawCollector& out, const Transform3D& world_xf) {
    if (_dirty) _rebuild();
    if (!_mesh) return;
    for (int s = 0; s < _mesh->get_surface_count(); ++s) {
        bool outline = _layers[s];
        Color c = outline ? outline_modulate : modulate;
        // An invisible layer costs no draw. The colour travels with the draw and not in the mesh
        // or material, so tinting needs no rebuild.
        if (c.a <= 0.0f) continue;
        out.add_surface(_mesh.get(), s, _material(_pages[s], outline), world_xf, ShadowCasting::OFF, c);
    }
}

}  // namespace eng
