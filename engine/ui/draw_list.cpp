/*
 * Turns shapes, textured rectangles and text into one shared vertex and index list, cut into
 * commands that each read one texture source. A drawing call opens with _begin, pushes points with
 * _v and triangles with _tri, and closes with _end; consecutive calls with the same source grow
 * one command unless _sealed stands between them. Circles, arcs and lines become point lists for
 * add_polyline or add_convex. Text of several layers is also noted as a hashed run, which append
 * carries over and whole_run can extend to the entire list. Commands hold raw pointers, so
 * keep_alive keeps the owners until clear.
 */
#include "engine/ui/draw_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/canvas_material.h"
#include "engine/render/font.h"
#include "engine/render/texture.h"

namespace eng {

namespace {

// A texture without pixels counts as absent: add_polygon then draws plain colours,
// add_texture_rect draws nothing.
bool usable(const Texture& t) { return t.get_width() > 0 && t.get_height() > 0; }
// Render targets hold their rows bottom-up.
Vec2 tex_uv(const Texture& t, Vec2 uv) { return t._render_target ? Vec2(uv.x, 1.0f - uv.y) : uv; }

// Shoelace sum. With y down, a loop that runs clockwise on screen is positive: (0,0), (1,0),
// (1,1), (0,1) gives +1.
float signed_area(const std::vector<Vec2>& p) {
    float a = 0.0f;
    for (size_t i = 0, n = p.size(); i < n; ++i) {
        const Vec2& u = p[i];
        const Vec2& v = p[(i + 1) % n];
        a += u.x * v.y - v.x * u.y;
    }
    return a * 0.5f;
}

// Drops consecutive points closer than a hundredth of a unit (zero-radius corners, closing repeats).
// `out` is each caller's own scratch, so drawing allocates nothing once warm.
void dedupe(const std::vector<Vec2>& pts, bool closed, std::vector<Vec2>& out) {
    // `out` must be a different vector from `pts`, or this would empty the input. That is why a
    // function passing its scratch on, as add_convex does to add_fringe, meets another scratch
    // there.
    out.clear();
    out.reserve(pts.size());
    for (const Vec2& p : pts)
        if (out.empty() || glm::length(p - out.back()) > 0.01f) out.push_back(p);
    // A closed loop joins its last point to its first by itself, so points at the end that repeat
    // the first would make zero-length edges.
    if (closed)
        while (out.size() > 1 && glm::length(out.front() - out.back()) <= 0.01f) out.pop_back();
}

// Unit normal of the edge a to b. With `orient` +1 it points out of a loop of positive area: the
// top edge (0,0) to (1,0) gives (0,-1), which is up. A zero-length edge gives a zero vector
// instead of dividing by zero.
Vec2 edge_normal(Vec2 a, Vec2 b, float orient) {
    Vec2 d = b - a;
    float len = glm::length(d);
    if (len <= 0.0f) return Vec2(0.0f);
    d /= len;
    return Vec2(d.y, -d.x) * orient;
}

// Offset direction at a corner with a limited miter, so sharp corners do not spike.
Vec2 miter(Vec2 n1, Vec2 n2) {
    Vec2 m = n1 + n2;
    float len = glm::length(m);
    // Opposite normals, where a line folds straight back, cancel out and leave no direction to
    // normalise.
    if (len < 1e-4f) return n1;
    m /= len;
    // The dot product is the cosine of half the turn, and dividing by it puts the offset point on
    // both edges' parallels: a right angle gives 1 / 0.707 = 1.41. The floor of 0.3 caps the
    // length at about 3.3 times the offset.
    float d = std::max(glm::dot(m, n1), 0.3f);
    return m / d;
}

// Compares the sides on which p lies of the three edges. Mixed signs mean outside, so either
// winding works, and a point on an edge counts as inside.
bool point_in_triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    auto cross = [](Vec2 o, Vec2 u, Vec2 v) { return (u.x - o.x) * (v.y - o.y) - (u.y - o.y) * (v.x - o.x); };
    float d1 = cross(p, a, b), d2 = cross(p, b, c), d3 = cross(p, c, a);
    bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

}  // namespace

void DrawList::clear() {
    vertices.clear();
    indices.clear();
    commands.clear();
    runs.clear();
    keep_alive.clear();
    // _sealed is an index into the commands just dropped; left high, it would make _begin open a
    // new command for each shape until the list grew past it.
    _sealed = 0;
    _whole_state = -1;
}

void DrawList::append(const DrawList& other) {
    // Indices in `other` count from its own first vertex, so they shift by the vertices already
    // here: with 100 present, index 3 becomes 103. `other` must be another list, since a vector
    // cannot insert its own range into itself.
    const uint32_t base = static_cast<uint32_t>(vertices.size());
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    size_t run = 0;
    uint32_t run_cmd = 0;
    for (uint32_t ci = 0; ci < other.commands.size(); ++ci) {
        const DrawCommand& cmd = other.commands[ci];
        // Runs are in command order, so one cursor that moves on at the end of a run finds them
        // all.
        const TextRun* r = run < other.runs.size() ? &other.runs[run] : nullptr;
        if (r && ci == r->first_cmd) {
            // Keeps the run's first command from merging into the one before it, which would mix
            // foreign triangles into the run.
            _sealed = commands.size();
            run_cmd = static_cast<uint32_t>(commands.size());
        }
        _begin(cmd.tex);
        const size_t at = indices.size();
        const uint32_t n = cmd.count;  // a local: the index writes could alias it
        indices.resize(at + n);
        const uint32_t* src = other.indices.data() + cmd.first;
        uint32_t* dst = indices.data() + at;
        for (uint32_t i = 0; i < n; ++i) dst[i] = src[i] + base;
        _end();
        if (r && ci + 1 == r->first_cmd + r->cmd_count) {
            // Hash, bounds and vertex count carry over unchanged: the vertices are copied as they
            // are, and the hash takes index offsets relative to the run's first command. The
            // positions in the lists have to be worked out again, as commands outside runs may
            // have merged on the way.
            TextRun t = *r;
            t.first_cmd = run_cmd;
            t.cmd_count = static_cast<uint32_t>(commands.size()) - run_cmd;
            t.first_vertex += base;
            runs.push_back(t);
            _sealed = commands.size();
            ++run;
        }
    }
    keep_alive.insert(keep_alive.end(), other.keep_alive.begin(), other.keep_alive.end());
}

// Continues the last command if it has the same source and is not sealed, else opens an empty one.
// Returns the index the next vertex will get, which callers use as the base for their triangles.
// Since something is about to be recorded, the cached answer of whole_run is dropped here.
uint32_t DrawList::_begin(const CanvasTexRef& tex) {
    _whole_state = -1;
    if (commands.size() <= _sealed || !(commands.back().tex == tex))
        commands.push_back({tex, static_cast<uint32_t>(indices.size()), 0});
    return static_cast<uint32_t>(vertices.size());
}

// Counts from the command's first index, not from this call's, so a merged command covers both: a
// second rectangle takes it from 6 to 12.
void DrawList::_end() { commands.back().count = static_cast<uint32_t>(indices.size()) - commands.back().first; }

// The radius is in device pixels: 20 gives 16 + 8 = 24 segments, and from about 110 up the cap of
// 96 holds.
int DrawList::circle_segments(float radius_px) {
    return std::clamp(static_cast<int>(radius_px * 0.8f) + 8, 8, 96);
}

// Shapes of a fully transparent colour record nothing: they would blend to what is under them.
void DrawList::add_rect(const Rect2& r, const Color& c, bool filled, float width) {
    if (c.a <= 0.0f) return;
    if (filled) {
        // Two triangles share the diagonal from top left to bottom right. No fringe is added, so
        // the edges stay hard.
        _begin({});
        uint32_t a = _v(r.position, c), b = _v(Vec2(r.end().x, r.position.y), c), d = _v(r.end(), c),
                 e = _v(Vec2(r.position.x, r.end().y), c);
        _tri(a, b, d);
        _tri(a, d, e);
        _end();
        return;
    }
    // Outline inside the rectangle, like a border.
    float w = std::min({width, r.size.x * 0.5f, r.size.y * 0.5f});
    // Point lists kept per thread: interfaces redraw shapes every frame.
    static thread_local std::vector<Vec2> outer, inner;
    // The width was capped at half the shorter side, so the inner loop cannot turn inside out: a
    // 10 × 4 rectangle with width 3 uses 2, and its ring closes to a full fill.
    outer.assign({r.position, Vec2(r.end().x, r.position.y), r.end(), Vec2(r.position.x, r.end().y)});
    Rect2 in = r.grow(-w);
    inner.assign({in.position, Vec2(in.end().x, in.position.y), in.end(), Vec2(in.position.x, in.end().y)});
    add_ring(outer, inner, c, c);
}

void DrawList::add_fringe(const std::vector<Vec2>& pts_in, const Color& c, float width) {
    static thread_local std::vector<Vec2> pts, normals;
    if (c.a <= 0.0f) return;
    dedupe(pts_in, true, pts);
    size_t n = pts.size();
    if (n < 3 || width <= 0.0f) return;
    // Makes the normals point outward for either winding; the wrong sign would lay the fringe over
    // the shape.
    float orient = signed_area(pts) >= 0.0f ? 1.0f : -1.0f;
    Color clear = c.with_alpha(0.0f);
    // Each edge's normal once; point i sits between edges i-1 and i.
    normals.resize(n);
    for (size_t i = 0; i < n; ++i) normals[i] = edge_normal(pts[i], pts[(i + 1) % n], orient);
    uint32_t base = _begin({});
    vertices.reserve(vertices.size() + 2 * n);
    indices.reserve(indices.size() + 6 * n);
    for (size_t i = 0; i < n; ++i) {
        Vec2 cur = pts[i];
        // Adding n before subtracting keeps the unsigned index from wrapping at i = 0.
        Vec2 m = miter(normals[(i + n - 1) % n], normals[i]);
        _v(cur, c);
        _v(cur + m * width, clear);
    }
    // Point i owns two vertices, base + 2i on the loop and base + 2i + 1 outside it. The modulo
    // joins the last point back to the first.
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t j = (i + 1) % static_cast<uint32_t>(n);
        _tri(base + 2 * i, base + 2 * i + 1, base + 2 * j + 1);
        _tri(base + 2 * i, base + 2 * j + 1, base + 2 * j);
    }
    _end();
}

void DrawList::add_convex(const std::vector<Vec2>& pts_in, const Color& c, bool antialiased) {
    static thread_local std::vector<Vec2> pts;
    if (c.a <= 0.0f) return;
    dedupe(pts_in, true, pts);
    if (pts.size() < 3) return;
    uint32_t base = _begin({});
    for (const Vec2& p : pts) _v(p, c);
    // A fan from the first point, which covers the shape only because it is convex: four points
    // give 0 1 2 and 0 2 3.
    for (uint32_t i = 1; i + 1 < pts.size(); ++i) _tri(base, base + i, base + i + 1);
    _end();
    // The fringe starts at the edge and fades outward over one device pixel, so the solid part
    // keeps its full size.
    if (antialiased) add_fringe(pts, c, _aa());
}

void DrawList::add_ring(const std::vector<Vec2>& outer, const std::vector<Vec2>& inner, const Color& outer_c,
                        const Color& inner_c) {
    // Point i of one loop is joined to point i of the other, so both must start at the same corner
    // and run the same way. Unequal counts record nothing.
    size_t n = outer.size();
    if (n < 2 || inner.size() != n) return;
    uint32_t base = _begin({});
    for (size_t i = 0; i < n; ++i) {
        _v(outer[i], outer_c);
        _v(inner[i], inner_c);
    }
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t j = (i + 1) % static_cast<uint32_t>(n);
        _tri(base + 2 * i, base + 2 * j, base + 2 * j + 1);
        _tri(base + 2 * i, base + 2 * j + 1, base + 2 * i + 1);
    }
    _end();
}

void DrawList::add_polygon(const std::vector<Vec2>& pts_in, const std::vector<Color>& colors,
                           const std::vector<Vec2>& uvs, const std::shared_ptr<Texture>& tex) {
    // Colours or uvs whose count differs from the points are not read per point: the first colour
    // then serves all, and the uvs become zero.
    size_t n = pts_in.size();
    if (n < 3 || colors.empty()) return;
    CanvasTexRef ref;
    if (tex && usable(*tex)) {
        ref = {CanvasTexKind::RGBA, tex.get(), 0};
        keep_alive.push_back(tex);
    }
    uint32_t base = _begin(ref);
    for (size_t i = 0; i < n; ++i)
        _v(pts_in[i], colors.size() == n ? colors[i] : colors[0],
           uvs.size() == n ? (tex ? tex_uv(*tex, uvs[i]) : uvs[i]) : Vec2(0.0f));
    // Ear clipping on a counter-clockwise (positive area) index loop.
    std::vector<uint32_t> loop(n);
    for (uint32_t i = 0; i < n; ++i) loop[i] = i;
    // Reverses the order of the indices, not the points, so colours and uvs still belong to their
    // vertices.
    if (signed_area(pts_in) < 0.0f) std::reverse(loop.begin(), loop.end());
    size_t guard = 0;
    // Clipping an ear removes one corner, so the loop shrinks until a single triangle is left for
    // the fan below.
    while (loop.size() > 3 && guard++ < n * n) {
        bool clipped = false;
        for (size_t i = 0; i < loop.size(); ++i) {
            size_t ip = (i + loop.size() - 1) % loop.size(), in = (i + 1) % loop.size();
            Vec2 a = pts_in[loop[ip]], b = pts_in[loop[i]], c = pts_in[loop[in]];
            float cr = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
            if (cr <= 0.0f) continue;  // reflex corner
            bool inside = false;
            // An ear may be cut off only if no other remaining corner lies in its triangle,
            // otherwise the triangle would cover area outside the polygon.
            for (size_t k = 0; k < loop.size() && !inside; ++k)
                if (k != ip && k != i && k != in) inside = point_in_triangle(pts_in[loop[k]], a, b, c);
            if (inside) continue;
            _tri(base + loop[ip], base + loop[i], base + loop[in]);
            // Erasing shifts the positions after i, so the search starts again from the front.
            loop.erase(loop.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
            break;
        }
        if (!clipped) break;  // self-intersecting input: fan the rest rather than loop forever
    }
    for (size_t i = 1; i + 1 < loop.size(); ++i) _tri(base + loop[0], base + loop[i], base + loop[i + 1]);
    _end();
}

void DrawList::add_polyline(const std::vector<Vec2>& pts_in, const Color& c_in, float width, bool antialiased,
                            bool closed) {
    static thread_local std::vector<Vec2> pts;
    if (c_in.a <= 0.0f) return;
    dedupe(pts_in, closed, pts);
    size_t n = pts.size();
    if (n < 2) return;
    float aa = antialiased ? _aa() : 0.0f;
    // Lines thinner than a pixel keep a pixel's width and fade instead.
    Color c = c_in;
    // The minimum is one device pixel in local units. At pixel_scale 2 it is 0.5, so a width of
    // 0.25 is drawn 0.5 wide at half the alpha.
    float min_w = _aa();
    if (width < min_w) {
        c.a *= std::max(width, 0.0f) / min_w;
        width = min_w;
    }
    float half = width * 0.5f;
    Color clear = c.with_alpha(0.0f);
    uint32_t base = _begin({});
    for (size_t i = 0; i < n; ++i) {
        Vec2 m;
        auto seg_n = [&](Vec2 a, Vec2 b) { return edge_normal(a, b, 1.0f); };
        // Inner points and closed loops miter the two segments that meet. The ends of an open line
        // have one segment, so they are cut square and get no fringe across the cut.
        if (closed) {
            m = miter(seg_n(pts[(i + n - 1) % n], pts[i]), seg_n(pts[i], pts[(i + 1) % n]));
        } else if (i == 0) {
            m = seg_n(pts[0], pts[1]);
        } else if (i == n - 1) {
            m = seg_n(pts[n - 2], pts[n - 1]);
        } else {
            m = miter(seg_n(pts[i - 1], pts[i]), seg_n(pts[i], pts[i + 1]));
        }
        // Four vertices across the line at each point: transparent edge, solid, solid, transparent
        // edge. They are pushed even without anti-aliasing, which keeps the stride of 4 used
        // below.
        _v(pts[i] + m * (half + aa), clear);
        _v(pts[i] + m * half, c);
        _v(pts[i] - m * half, c);
        _v(pts[i] - m * (half + aa), clear);
    }
    size_t segs = closed ? n : n - 1;
    for (uint32_t i = 0; i < segs; ++i) {
        uint32_t a = base + 4 * i, b = base + 4 * ((i + 1) % static_cast<uint32_t>(n));
        // Strip k lies between vertices k and k + 1: 0 and 2 are the fringes, 1 is the solid core.
        // Without anti-aliasing only the core is drawn.
        for (uint32_t k = aa > 0.0f ? 0 : 1; k < (aa > 0.0f ? 3u : 2u); ++k) {
            _tri(a + k, b + k, b + k + 1);
            _tri(a + k, b + k + 1, a + k + 1);
        }
    }
    _end();
}

void DrawList::add_line(Vec2 a, Vec2 b, const Color& c, float width, bool antialiased) {
    static thread_local std::vector<Vec2> pts;
    pts.assign({a, b});
    // Ends within a hundredth of a unit of each other collapse to one point there, and nothing is
    // drawn.
    add_polyline(pts, c, width, antialiased, false);
}

void DrawList::add_circle(Vec2 center, float radius, const Color& c, bool filled, float width, bool antialiased) {
    if (radius <= 0.0f) return;
    // Uses the radius on the device, so a scaled-up view gets more segments.
    int segs = circle_segments(radius * pixel_scale);
    static thread_local std::vector<Vec2> pts;
    pts.resize(static_cast<size_t>(segs));
    // Stops one step short of the full turn; the closing edge comes from add_convex or the closed
    // polyline. An unfilled circle has its line centred on the radius, half the width to each
    // side.
    for (int i = 0; i < segs; ++i) {
        float a = TAU * float(i) / float(segs);
        pts[static_cast<size_t>(i)] = center + Vec2(std::cos(a), std::sin(a)) * radius;
    }
    if (filled)
        add_convex(pts, c, antialiased);
    else
        add_polyline(pts, c, width, antialiased, true);
}

void DrawList::add_arc(Vec2 center, float radius, float start, float end, int points, const Color& c, float width,
                       bool antialiased) {
    if (points < 2 || radius <= 0.0f) return;
    points = std::min(points, 1024);
    static thread_local std::vector<Vec2> pts;
    pts.resize(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i) {
        // The points include both ends, hence the division by points - 1 and the need for at least
        // two.
        float a = start + (end - start) * float(i) / float(points - 1);
        pts[static_cast<size_t>(i)] = center + Vec2(std::cos(a), std::sin(a)) * radius;
    }
    // After exactly one turn the last point lands on the first. Closing the line drops that repeat
    // and miters the seam, where an open line would show two cut ends.
    bool full = std::fabs(end - start) >= TAU - 1e-4f;
    add_polyline(pts, c, width, antialiased, full);
}

void DrawList::add_material_rect(const std::shared_ptr<CanvasMaterial>& mat, const Rect2& r, const Color& modulate) {
    if (!mat || r.size.x <= 0.0f || r.size.y <= 0.0f) return;
    // The command stores a bare pointer; this reference keeps the material alive as long as the
    // list needs it. A transparent modulate is still recorded here, unlike in add_texture_rect.
    keep_alive.push_back(mat);
    _begin({CanvasTexKind::SHADER, mat.get(), 0});
    uint32_t a = _v(r.position, modulate, Vec2(0.0f, 0.0f));
    uint32_t b = _v(Vec2(r.end().x, r.position.y), modulate, Vec2(1.0f, 0.0f));
    uint32_t d = _v(r.end(), modulate, Vec2(1.0f, 1.0f));
    uint32_t e = _v(Vec2(r.position.x, r.end().y), modulate, Vec2(0.0f, 1.0f));
    _tri(a, b, d);
    _tri(a, d, e);
    _end();
}

void DrawList::add_texture_rect(const std::shared_ptr<Texture>& tex, const Rect2& r, const Color& modulate,
                                const Rect2& uv) {
    if (!tex || !usable(*tex) || modulate.a <= 0.0f) return;
    keep_alive.push_back(tex);
    _begin({CanvasTexKind::RGBA, tex.get(), 0});
    const Texture& t = *tex;
    // Each corner's uv is flipped on its own for a render target, so a partial `uv` rectangle
    // picks the same part of the picture in both row orders.
    uint32_t a = _v(r.position, modulate, tex_uv(t, uv.position));
    uint32_t b = _v(Vec2(r.end().x, r.position.y), modulate, tex_uv(t, Vec2(uv.end().x, uv.position.y)));
    uint32_t d = _v(r.end(), modulate, tex_uv(t, uv.end()));
    uint32_t e = _v(Vec2(r.position.x, r.end().y), modulate, tex_uv(t, Vec2(uv.position.x, uv.end().y)));
    _tri(a, b, d);
    _tri(a, d, e);
    _end();
}

void DrawList::_text_pass(Font& font, Vec2 pos, std::u32string_view text, int size, int outline, const Color& c,
                          const Rect2* clip) {
    // Rasterise at device size so scaled views stay sharp; place glyphs on the device pixel grid.
    int raster = std::clamp(static_cast<int>(std::lround(float(size) * pixel_scale)), 1, 512);
    // Device pixels per local unit after rounding the raster size. Size 13 at scale 1.5 rasterises
    // at 20, so k is 20 / 13, not 1.5; dividing by it gives the text its asked size even when the
    // raster size was clamped.
    float k = float(raster) / float(size);
    static thread_local std::vector<ShapedGlyph> shaped;
    font.shape(text.data(), text.size(), raster, shaped, outline);
    Vec2 pen_px(std::round(pos.x * k), std::round(pos.y * k));
    for (const ShapedGlyph& sg : shaped) {
        const Glyph& g = *sg.glyph;
        // A negative page means there is nothing to draw. The glyphs after it keep their places,
        // as each carries its own x.
        if (g.page < 0) continue;
        // Called for each glyph, yet neighbours on the same page share a command; a change of page
        // opens another.
        _begin({CanvasTexKind::FONT, &font, g.page});
        Vec2 tl = (pen_px + Vec2(std::round(sg.x), 0.0f) + g.offset) / k;
        Vec2 br = tl + g.size / k;
        Vec2 uv0 = g.uv0, uv1 = g.uv1;
        if (clip) {
            Vec2 ctl = glm::max(tl, clip->position), cbr = glm::min(br, clip->end());
            if (cbr.x <= ctl.x || cbr.y <= ctl.y) continue;
            Vec2 span = br - tl;
            // Cuts the uvs in the same proportion as the quad: a glyph from x = 10 to 20 clipped
            // at 15 starts halfway between uv0 and uv1. The test above leaves only quads with a
            // positive span, so the division cannot be by zero.
            Vec2 u0 = uv0 + (uv1 - uv0) * ((ctl - tl) / span), u1 = uv0 + (uv1 - uv0) * ((cbr - tl) / span);
            tl = ctl;
            br = cbr;
            uv0 = u0;
            uv1 = u1;
        }
        uint32_t a = _v(tl, c, uv0), b = _v(Vec2(br.x, tl.y), c, Vec2(uv1.x, uv0.y)), d = _v(br, c, uv1),
                 e = _v(Vec2(tl.x, br.y), c, Vec2(uv0.x, uv1.y));
        _tri(a, b, d);
        _tri(a, d, e);
        _end();
    }
}

void DrawList::add_text(const std::shared_ptr<Font>& font, Vec2 pos, std::u32string_view text, int size,
                        const TextStyle& style, const Rect2* clip) {
    if (!font || text.empty() || size <= 0) return;
    keep_alive.push_back(font);
    // Where this text begins, kept so that its layers can be gathered into one run afterwards.
    const uint32_t first_cmd = static_cast<uint32_t>(commands.size()), first_vertex = static_cast<uint32_t>(vertices.size());
    // Starts the text in a command of its own, even if the last one reads the same font page.
    _sealed = commands.size();
    int layers = 0;
    if (style.shadow_color.a > 0.0f) {
        // The shadow is shaped with the outline too, so it matches the outlined letters rather
        // than the thinner fill.
        _text_pass(*font, pos + style.shadow_offset, text, size, style.outline > 0 ? style.outline : 0,
                   style.shadow_color, clip);
        ++layers;
    }
    if (style.outline > 0 && style.outline_color.a > 0.0f) {
        _text_pass(*font, pos, text, size, style.outline, style.outline_color, clip);
        ++layers;
    }
    if (style.color.a > 0.0f) {
        _text_pass(*font, pos, text, size, 0, style.color, clip);
        ++layers;
    }
    // One layer blends each pixel once already; layered text pays for a picture of its own.
    if (layers > 1) _add_run(first_cmd, first_vertex);
    // Closes the text's commands, so later text on the same page cannot join them and change what
    // the run covers.
    _sealed = commands.size();
}

void DrawList::_add_run(uint32_t first_cmd, uint32_t first_vertex) {
    // Text clipped away entirely may have opened a command but has no vertices, and _run_of reads
    // the first one.
    if (vertices.size() <= first_vertex || commands.size() <= first_cmd) return;
    runs.push_back(_run_of(first_cmd, first_vertex));
}

// Worked out on the first call and kept until _begin or clear resets it, so changes must go
// through the recording calls. `out` is left alone when the answer is false.
bool DrawList::whole_run(TextRun& out) const {
    if (_whole_state < 0) {
        uint32_t shape_triangles = 0;
        bool keepable = !vertices.empty() && !commands.empty();
        for (const DrawCommand& cmd : commands) {
            // Only untextured triangles count. A filled anti-aliased circle of 8 points has 6 in
            // the fan and 16 in the fringe, 22 in all, and passes; one filled rectangle has 2 and
            // does not.
            if (cmd.tex.kind == CanvasTexKind::NONE) shape_triangles += cmd.count / 3;
            // A material may change with time, a texture's pixels without its name changing.
            keepable = keepable && (cmd.tex.kind == CanvasTexKind::NONE || cmd.tex.kind == CanvasTexKind::FONT);
        }
        // Layered text alone (a label's one line) is its own run already.
        const bool one_run = runs.size() == 1 && runs[0].cmd_count == commands.size() && runs[0].vertex_count == vertices.size();
        _whole_state = keepable && (one_run || shape_triangles >= WHOLE_PICTURE_TRIANGLES) ? 1 : 0;
        // `keepable` has already ruled out empty lists, which _run_of(0, 0) could not read.
        if (_whole_state) _whole = one_run ? runs[0] : _run_of(0, 0);
    }
    if (_whole_state) out = _whole;
    return _whole_state == 1;
}

TextRun DrawList::_run_of(uint32_t first_cmd, uint32_t first_vertex) const {
    const uint32_t nv = static_cast<uint32_t>(vertices.size()) - first_vertex;
    // What the run shows: its vertices as laid out from its first one, and the pages they read.
    uint64_t h = 1469598103934665603ull;
    // Multiplying after each xor makes the order of the words count, not just their values.
    auto mix = [&h](uint64_t w) { h = (h ^ w) * 1099511628211ull; };
    auto bits = [](float f) {
        uint32_t u;
        // Copies the bits of the float, so any change of value changes the word; a cast to an
        // integer would lose fractions.
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    // Bounds start from a real vertex, so the run needs at least one; starting from zero would
    // stretch them to the origin.
    Vec2 lo = vertices[first_vertex].pos, hi = lo;
    for (uint32_t i = first_vertex; i < first_vertex + nv; ++i) {
        const CanvasVertex& v = vertices[i];
        lo = glm::min(lo, v.pos);
        hi = glm::max(hi, v.pos);
        mix(uint64_t(bits(v.pos.x)) | uint64_t(bits(v.pos.y)) << 32);
        mix(uint64_t(bits(v.uv.x)) | uint64_t(bits(v.uv.y)) << 32);
        mix(uint64_t(bits(v.color.r)) | uint64_t(bits(v.color.g)) << 32);
        mix(uint64_t(bits(v.color.b)) | uint64_t(bits(v.color.a)) << 32);
    }
    for (size_t c = first_cmd; c < commands.size(); ++c) {
        const DrawCommand& cmd = commands[c];
        mix(reinterpret_cast<uintptr_t>(cmd.tex.key));
        mix(uint64_t(uint32_t(cmd.tex.page)) | uint64_t(cmd.count) << 32);
        // Relative to the run's first command, so the same text hashes alike wherever it stands in
        // the list.
        mix(cmd.first - commands[first_cmd].first);
    }
    return {first_cmd, static_cast<uint32_t>(commands.size()) - first_cmd, first_vertex, nv, h, Rect2(lo, hi - lo)};
}

void DrawList::rounded_points(const Rect2& r, const float rx[4], const float ry[4], int detail,
                              const bool rounded[4], std::vector<Vec2>& out) {
    out.clear();
    // Corner centres and the start angle of each quarter (screen space, y down, clockwise).
    const Vec2 p = r.position, e = r.end();
    const Vec2 centres[4] = {Vec2(p.x + rx[0], p.y + ry[0]), Vec2(e.x - rx[1], p.y + ry[1]),
                             Vec2(e.x - rx[2], e.y - ry[2]), Vec2(p.x + rx[3], e.y - ry[3])};
    // The corners' directions depend on the detail alone: worked out once per detail, as the loop did.
    static thread_local std::vector<std::vector<Vec2>> dirs;
    // At least one step per quarter, since the angle below is divided by `detail`.
    detail = std::max(detail, 1);
    if (dirs.size() <= size_t(detail)) dirs.resize(size_t(detail) + 1);
    // Taken after the resize, which may move the inner vectors and leave an earlier reference
    // dangling.
    std::vector<Vec2>& d = dirs[size_t(detail)];
    if (d.empty()) {
        const float start[4] = {PI, 1.5f * PI, 0.0f, 0.5f * PI};
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i <= detail; ++i) {
                // The top-left corner runs from pointing left to pointing up; with detail 2 its
                // angles are 180, 225 and 270 degrees.
                float a = start[c] + 0.5f * PI * float(i) / float(detail);
                d.push_back(Vec2(std::cos(a), std::sin(a)));
            }
    }
    out.reserve(size_t(4 * (detail + 1)));
    for (int c = 0; c < 4; ++c) {
        if (!rounded[c]) {
            // Steps from the corner centre back out by the radii, which lands on the rectangle's
            // true corner even if the radii given are not zero.
            out.push_back(centres[c] + Vec2(c == 0 || c == 3 ? -rx[c] : rx[c], c < 2 ? -ry[c] : ry[c]));
            continue;
        }
        // The directions lie in four blocks of detail + 1, one per corner. Scaling x and y
        // separately makes quarter ellipses when the radii differ.
        const Vec2* cs = d.data() + c * (detail + 1);
        for (int i = 0; i <= detail; ++i) out.push_back(centres[c] + Vec2(cs[i].x * rx[c], cs[i].y * ry[c]));
    }
}

}  // namespace eng
