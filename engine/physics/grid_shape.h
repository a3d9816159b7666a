#pragma once
// A triangle mesh that is a height grid (terrain): two triangles in every cell of a lattice of
// columns x and rows z. A query box finds its cells by index instead of walking a tree, and a
// sweep sees its triangles nearest first and stops once none can be nearer than its best hit.
// Every triangle keeps its vertices, bit for bit, and their order.
#include <cstdint>
#include <memory>
#include <vector>
#include <BulletCollision/CollisionShapes/btConcaveShape.h>

namespace eng {

class GridShape : public btConcaveShape {
public:
    // The grid behind these triangles, or null when they are anything else.
    static std::unique_ptr<GridShape> detect(const std::vector<float>& verts, const std::vector<int>& idx);

    struct Triangle {
        btVector3 v[3];
        int index;  // cell * 2 + half
    };
    // Each triangle whose bounds meet the box, by rows then columns.
    template <class F>
    void for_each_in(const btVector3& lo, const btVector3& hi, F&& f) const;

    void processAllTriangles(btTriangleCallback* cb, const btVector3& lo, const btVector3& hi) const override;
    void getAabb(const btTransform& t, btVector3& lo, btVector3& hi) const override;
    void setLocalScaling(const btVector3&) override {}  // bodies are never scaled
    const btVector3& getLocalScaling() const override { return _scaling; }
    void calculateLocalInertia(btScalar, btVector3& inertia) const override { inertia.setZero(); }
    const char* getName() const override { return "Grid"; }

private:
    GridShape();
    bool _columns(btScalar lo, btScalar hi, int& first, int& last) const;
    bool _rows(btScalar lo, btScalar hi, int& first, int& last) const;
    void _triangle(int i, int j, int half, Triangle& t) const;
    static size_t _lower(const std::vector<btScalar>& l, btScalar inv, btScalar v, bool strict);
    void _ray(btTriangleCallback* cb, const btVector3& from, const btVector3& to, const btVector3& lo,
              const btVector3& hi) const;
    template <class F>
    void _row(int j, int i0, int i1, btScalar ylo, btScalar yhi, F&& f) const;

    std::vector<btScalar> _xs, _zs;  // the lattice lines, ascending
    btScalar _inv_x = 0.0f, _inv_z = 0.0f;  // lines per metre, to guess a line's index
    std::vector<btScalar> _heights;  // (row line) * (columns + 1) + column line
    std::vector<uint8_t> _corners;   // per triangle: its three cell corners (x + 2z), two bits each
    int _cols = 0, _rows_n = 0;
    btVector3 _lo, _hi;
    btVector3 _scaling{1, 1, 1};
};

template <class F>
void GridShape::_row(int j, int i0, int i1, btScalar ylo, btScalar yhi, F&& f) const {
    Triangle t;
    for (int i = i0; i <= i1; ++i)
        for (int half = 0; half < 2; ++half) {
            _triangle(i, j, half, t);
            if (btMin(t.v[0].y(), btMin(t.v[1].y(), t.v[2].y())) <= yhi &&
                btMax(t.v[0].y(), btMax(t.v[1].y(), t.v[2].y())) >= ylo)
                f(t);
        }
}

template <class F>
void GridShape::for_each_in(const btVector3& lo, const btVector3& hi, F&& f) const {
    int i0, i1, j0, j1;
    if (!_columns(lo.x(), hi.x(), i0, i1) || !_rows(lo.z(), hi.z(), j0, j1)) return;
    for (int j = j0; j <= j1; ++j) _row(j, i0, i1, lo.y(), hi.y(), f);
}

}  // namespace eng
