/*
 * Recognises a triangle mesh that is really a height grid and hands its triangles to Bullet by
 * cell. detect() checks the vertices and triangles and returns null when something does not fit;
 * otherwise it keeps the x and z lines, one height per lattice point and one code byte per
 * triangle. _triangle() rebuilds the corners from these. Box queries become a range of rows and
 * columns, while raycasts go through _ray(), which narrows the columns row by row. Lines may be
 * unevenly spaced.
 */
#include "engine/physics/grid_shape.h"

#include <algorithm>
#include <cstring>
#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <LinearMath/btAabbUtil2.h>

namespace eng {

namespace {

// Stricter than ==: 0 and -0 differ here, so a stored height is bit for bit that of each vertex
// sharing it.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Sorted distinct values (a -0 coordinate is refused before it could merge with 0). Neighbouring
// vertices mostly share their lines, so repeats of the last two are left out before sorting.
std::vector<btScalar> lines(const std::vector<float>& verts, int axis) {
    std::vector<btScalar> v;
    for (size_t k = axis; k < verts.size(); k += 3) {
        const float x = verts[k];
        const size_t n = v.size();
        if ((n > 0 && v[n - 1] == x) || (n > 1 && v[n - 2] == x)) continue;
        v.push_back(x);
    }
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// The line of value x, looked for next to the last one first.
size_t line_of(const std::vector<btScalar>& l, float x, size_t& hint) {
    if (l[hint] == x) return hint;
    if (hint + 1 < l.size() && l[hint + 1] == x) return ++hint;
    if (hint > 0 && l[hint - 1] == x) return --hint;
    // The lines were collected from these same vertices, so the search lands on x itself, not just
    // near it.
    hint = std::lower_bound(l.begin(), l.end(), x) - l.begin();
    return hint;
}

}  // namespace

// Makes Bullet treat the shape as concave and ask for its triangles through processAllTriangles().
GridShape::GridShape() { m_shapeType = CUSTOM_CONCAVE_SHAPE_TYPE; }

std::unique_ptr<GridShape> GridShape::detect(const std::vector<float>& verts, const std::vector<int>& idx) {
    const size_t tris = idx.size() / 3, nv = verts.size() / 3;
    if (tris < 2 || idx.size() % 3 != 0) return nullptr;
    std::unique_ptr<GridShape> g(new GridShape());
    g->_xs = lines(verts, 0);
    g->_zs = lines(verts, 2);
    const size_t cols = g->_xs.size() - 1, rows = g->_zs.size() - 1;
    // Two triangles per cell: 3 x lines and 4 z lines make 2 * 3 cells, so exactly 12 triangles.
    if (cols < 1 || rows < 1 || 2 * cols * rows != tris) return nullptr;
    g->_cols = static_cast<int>(cols);
    g->_rows_n = static_cast<int>(rows);
    // Each vertex's lattice point, holding one height only.
    const size_t stride = cols + 1;
    std::vector<uint32_t> point(nv);
    std::vector<uint8_t> set(stride * (rows + 1), 0);
    g->_heights.assign(set.size(), 0.0f);
    size_t hx = 0, hz = 0;
    for (size_t v = 0; v < nv; ++v) {
        const float* p = &verts[3 * v];
        if (same_bits(p[0], -0.0f) || same_bits(p[2], -0.0f)) return nullptr;
        // Row times stride plus column: with stride 3, row 2 and column 1 give 7, which the
        // triangle loop splits again into 7 % 3 = 1 and 7 / 3 = 2.
        const size_t at = line_of(g->_zs, p[2], hz) * stride + line_of(g->_xs, p[0], hx);
        if (set[at] && !same_bits(g->_heights[at], p[1])) return nullptr;  // not a height field
        set[at] = 1;
        g->_heights[at] = p[1];
        point[v] = static_cast<uint32_t>(at);
    }
    g->_corners.assign(2 * cols * rows, 0);
    std::vector<uint8_t> halves(cols * rows, 0);
    for (size_t t = 0; t < tris; ++t) {
        size_t ci[3], cj[3];
        for (int k = 0; k < 3; ++k) {
            const uint32_t at = point[idx[3 * t + k]];
            ci[k] = at % stride;
            cj[k] = at / stride;
        }
        const size_t i0 = std::min({ci[0], ci[1], ci[2]}), j0 = std::min({cj[0], cj[1], cj[2]});
        // All corners on the last line: no cell begins there.
        if (i0 >= cols || j0 >= rows) return nullptr;
        uint8_t code = 0, seen = 0;
        for (int k = 0; k < 3; ++k) {
            if (ci[k] > i0 + 1 || cj[k] > j0 + 1) return nullptr;
            // Corner number 0..3 within the cell: bit 0 is the higher x line, bit 1 the higher z
            // line.
            const uint8_t c = static_cast<uint8_t>((ci[k] - i0) + 2 * (cj[k] - j0));
            if (seen & (1u << c)) return nullptr;  // two corners the same: not a cell's triangle
            seen |= static_cast<uint8_t>(1u << c);
            // Two bits per corner in the triangle's own order, which preserves its winding.
            // Corners 0, 2, 1 give 0 + 8 + 16 = 24.
            code |= static_cast<uint8_t>(c << (2 * k));
        }
        const size_t cell = j0 * cols + i0;
        // As the total is already known to be two per cell, refusing a third also means that no
        // cell is left short.
        if (halves[cell] >= 2) return nullptr;
        g->_corners[2 * cell + halves[cell]++] = code;
    }
    btScalar ylo = BT_LARGE_FLOAT, yhi = -BT_LARGE_FLOAT;
    for (size_t k = 0; k < set.size(); ++k)
        if (set[k]) {
            ylo = btMin(ylo, g->_heights[k]);
            yhi = btMax(yhi, g->_heights[k]);
        }
    // Cells per unit on average, for the guess in _lower(): 4 columns over 0..8 give 0.5. Two
    // distinct lines at least, so the width is not zero.
    g->_inv_x = static_cast<btScalar>(cols) / (g->_xs.back() - g->_xs.front());
    g->_inv_z = static_cast<btScalar>(rows) / (g->_zs.back() - g->_zs.front());
    g->_lo = btVector3(g->_xs.front(), ylo, g->_zs.front());
    g->_hi = btVector3(g->_xs.back(), yhi, g->_zs.back());
    return g;
}

// The first line at or above v (past v when strict), guessed from an even spacing, then walked.
size_t GridShape::_lower(const std::vector<btScalar>& l, btScalar inv, btScalar v, bool strict) {
    const size_t n = l.size();
    const btScalar guess = (v - l[0]) * inv;
    // Clamped before the cast, since converting a negative or huge float to size_t is undefined;
    // the negated test sends NaN to 0 as well.
    size_t k = !(guess > 0.0f) ? 0 : guess >= static_cast<btScalar>(n - 1) ? n - 1 : static_cast<size_t>(guess);
    auto below = [&](btScalar x) { return strict ? x <= v : x < v; };
    while (k > 0 && !below(l[k - 1])) --k;
    while (k < n && below(l[k])) ++k;
    return k;
}

// Cells whose span meets [lo, hi], bounds included as a triangle's bounds test does.
bool GridShape::_columns(btScalar lo, btScalar hi, int& first, int& last) const {
    if (!(lo <= hi)) return false;
    // With those lines, the range 4..4 gives first = 2 - 1 = 1 and last = 3 - 1 = 2: both cells
    // touching the line at 4.
    first = static_cast<int>(std::max<size_t>(_lower(_xs, _inv_x, lo, false), 1)) - 1;
    last = static_cast<int>(std::min<size_t>(_lower(_xs, _inv_x, hi, true), _xs.size() - 1)) - 1;
    // A range off the grid comes out reversed: 9..10 gives first 4, last 3.
    return first <= last;
}

bool GridShape::_rows(btScalar lo, btScalar hi, int& first, int& last) const {
    if (!(lo <= hi)) return false;
    first = static_cast<int>(std::max<size_t>(_lower(_zs, _inv_z, lo, false), 1)) - 1;
    last = static_cast<int>(std::min<size_t>(_lower(_zs, _inv_z, hi, true), _zs.size() - 1)) - 1;
    return first <= last;
}

void GridShape::_triangle(int i, int j, int half, Triangle& t) const {
    const int stride = _cols + 1, cell = j * _cols + i;
    const uint8_t code = _corners[2 * cell + half];
    for (int k = 0; k < 3; ++k) {
        const int c = (code >> (2 * k)) & 3, ii = i + (c & 1), jj = j + (c >> 1);
        t.v[k].setValue(_xs[ii], _heights[jj * stride + ii], _zs[jj]);
    }
    // Numbers the triangle by cell and half, not by its place in the index list given to detect().
    t.index = 2 * cell + half;
}

void GridShape::processAllTriangles(btTriangleCallback* cb, const btVector3& lo, const btVector3& hi) const {
    if (auto* ray = dynamic_cast<btTriangleRaycastCallback*>(cb)) {
        _ray(cb, ray->m_from, ray->m_to, lo, hi);
        return;
    }
    for_each_in(lo, hi, [cb](Triangle& t) { cb->processTriangle(t.v, 0, t.index); });
}

// A long slanted ray's box covers many cells it never crosses: each row takes only the columns
// the ray passes over within it, padded so that rounding never loses one.
void GridShape::_ray(btTriangleCallback* cb, const btVector3& from, const btVector3& to, const btVector3& lo,
                     const btVector3& hi) const {
    int j0, j1;
    if (!_rows(lo.z(), hi.z(), j0, j1)) return;
    const btScalar dx = to.x() - from.x(), dz = to.z() - from.z();
    // Grows with the coordinates, as float rounding errors do.
    const btScalar pad = btScalar(1e-3) + btScalar(1e-5) * (btFabs(from.x()) + btFabs(to.x()));
    for (int j = j0; j <= j1; ++j) {
        btScalar xlo = lo.x(), xhi = hi.x();
        if (dz != 0.0f) {
            // Fractions of the ray at the row's two z lines. From (0, 0) to (100, 10) in x and z,
            // the row 2..3 gives 0.2 and 0.3, so x 20..30, widened by 0.002 on each side.
            btScalar s0 = (_zs[j] - from.z()) / dz, s1 = (_zs[j + 1] - from.z()) / dz;
            if (s0 > s1) std::swap(s0, s1);
            s0 = btMax(s0, btScalar(0));
            s1 = btMin(s1, btScalar(1));
            // Otherwise the ray does not reach this row within its length, and the row keeps the
            // box's full column range.
            if (s0 <= s1) {
                const btScalar a = from.x() + dx * s0, b = from.x() + dx * s1;
                xlo = btMax(xlo, btMin(a, b) - pad);
                xhi = btMin(xhi, btMax(a, b) + pad);
            }
        }
        int i0, i1;
        if (_columns(xlo, xhi, i0, i1))
            _row(j, i0, i1, lo.y(), hi.y(), [cb](Triangle& t) { cb->processTriangle(t.v, 0, t.index); });
    }
}

void GridShape::getAabb(const btTransform& t, btVector3& lo, btVector3& hi) const {
    // Encloses the local bounds, grown by the margin, after rotation.
    btTransformAabb(_lo, _hi, getMargin(), t, lo, hi);
}

}  // namespace eng
