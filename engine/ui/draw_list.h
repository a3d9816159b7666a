#pragma once
// Triangles recorded by a control's drawing, in the control's local space. Shapes are tessellated on the CPU
// with a feathered fringe for anti-aliasing, so one simple shader draws everything and layouts can be drawn
// and inspected without a GPU.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/color.h"
#include "engine/render/canvas_frame.h"
#include "engine/core/rect2.h"

namespace eng {

class Font;
struct CanvasMaterial;
class Texture;

struct DrawCommand {
    CanvasTexRef tex;
    uint32_t first = 0;  // into indices
    uint32_t count = 0;
};

// Text decoration for add_text.
struct TextStyle {
    Color color;
    int outline = 0;
    Color outline_color{0, 0, 0, 1};
    Vec2 shadow_offset{0.0f};
    Color shadow_color{0, 0, 0, 0};
};

// The layers of one add_text call (or a whole list, see `DrawList::whole_run`): its own commands and
// vertices, and a hash of what they show, so the interface can keep them composited as one picture
// while they stay the same.
struct TextRun {
    uint32_t first_cmd = 0, cmd_count = 0;
    uint32_t first_vertex = 0, vertex_count = 0;
    uint64_t hash = 0;
    Rect2 bounds;  // of its quads, local units
};

class DrawList {
public:
    std::vector<CanvasVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<DrawCommand> commands;
    std::vector<TextRun> runs;                            // in command order
    std::vector<std::shared_ptr<const void>> keep_alive;  // textures and fonts referenced by commands
    // Device pixels per local unit: sets the fringe width and the size text is rasterised at.
    float pixel_scale = 1.0f;

    void clear();
    bool empty() const { return indices.empty(); }
    // Everything recorded, as one run: worth a picture of its own when it is one run of layered text
    // or has shapes of at least this many triangles (the software rasteriser pays for each thin
    // fringe triangle far more than for a quad's pixels). False when it holds what a picture cannot
    // keep (a canvas material, a texture whose pixels may change) or too little to be worth it.
    static constexpr uint32_t WHOLE_PICTURE_TRIANGLES = 16;
    bool whole_run(TextRun& out) const;
    // Appends what `other` recorded, as if its drawing calls had been made on this list.
    void append(const DrawList& other);

    void add_rect(const Rect2& r, const Color& c, bool filled = true, float width = 1.0f);
    // A filled convex polygon with an anti-aliased edge (points in either winding).
    void add_convex(const std::vector<Vec2>& pts, const Color& c, bool antialiased = true);
    // A ring between two point loops of equal count (outer and inner), with per-loop colours.
    void add_ring(const std::vector<Vec2>& outer, const std::vector<Vec2>& inner, const Color& outer_c,
                  const Color& inner_c);
    // The fringe outside a convex loop: from `c` at the loop to transparent `width` units out.
    void add_fringe(const std::vector<Vec2>& pts, const Color& c, float width);
    // Any simple polygon (ear clipping), optionally textured and with per-point colours.
    void add_polygon(const std::vector<Vec2>& pts, const std::vector<Color>& colors,
                     const std::vector<Vec2>& uvs = {}, const std::shared_ptr<Texture>& tex = nullptr);
    void add_line(Vec2 a, Vec2 b, const Color& c, float width = 1.0f, bool antialiased = true);
    void add_polyline(const std::vector<Vec2>& pts, const Color& c, float width = 1.0f, bool antialiased = true,
                      bool closed = false);
    void add_circle(Vec2 center, float radius, const Color& c, bool filled = true, float width = 1.0f,
                    bool antialiased = true);
    void add_arc(Vec2 center, float radius, float start, float end, int points, const Color& c, float width = 1.0f,
                 bool antialiased = true);
    // A rectangle shaded by a canvas material (uv 0..1 across it).
    void add_material_rect(const std::shared_ptr<CanvasMaterial>& mat, const Rect2& r, const Color& modulate = Color());
    void add_texture_rect(const std::shared_ptr<Texture>& tex, const Rect2& r, const Color& modulate = Color(),
                          const Rect2& uv = Rect2(0, 0, 1, 1));
    // Text on one line, `pos` on the baseline at the start. Draws shadow, outline, then fill.
    // With `clip`, glyphs are cut to that rectangle (scrolled text inside a field).
    void add_text(const std::shared_ptr<Font>& font, Vec2 pos, std::u32string_view text, int size,
                  const TextStyle& style, const Rect2* clip = nullptr);

    // Points of a rounded rectangle, clockwise from the top-left corner; radii per corner (tl, tr, br, bl)
    // and per axis. A corner with no radius gives one point, else `detail` + 1 points.
    static void rounded_points(const Rect2& r, const float rx[4], const float ry[4], int detail,
                               const bool rounded[4], std::vector<Vec2>& out);
    static int circle_segments(float radius_px);

private:
    uint32_t _begin(const CanvasTexRef& tex);
    void _end();
    void _add_run(uint32_t first_cmd, uint32_t first_vertex);
    // The hash and bounds of commands [first_cmd, end) and vertices [first_vertex, end).
    TextRun _run_of(uint32_t first_cmd, uint32_t first_vertex) const;
    void _tri(uint32_t a, uint32_t b, uint32_t c) {
        indices.push_back(a);
        indices.push_back(b);
        indices.push_back(c);
    }
    uint32_t _v(Vec2 p, const Color& c, Vec2 uv = Vec2(0.0f)) {
        vertices.push_back({p, uv, c});
        return static_cast<uint32_t>(vertices.size() - 1);
    }
    float _aa() const { return 1.0f / std::max(pixel_scale, 0.01f); }
    void _text_pass(Font& font, Vec2 pos, std::u32string_view text, int size, int outline, const Color& c,
                    const Rect2* clip);
    // Commands before this index take no more triangles (a text run's stay its own).
    size_t _sealed = 0;
    // whole_run's answer while nothing more is recorded: -1 not worked out yet, 0 no, 1 `_whole`.
    mutable int _whole_state = -1;
    mutable TextRun _whole;
};

}  // namespace eng
