#pragma once
// Bodies filed by the ground cells (x, z) their bounds cover, for rays and sweeps: a short query
// looks in a few cells instead of walking the whole broadphase tree. Bodies over many cells are
// kept aside and checked one by one. The bounds are Bullet's own (the broadphase handle's), so a
// query meets every body the broadphase would have given it.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>
#include <btBulletCollisionCommon.h>

namespace eng {

class QueryGrid {
public:
    // After the body entered the world or its bounds changed.
    void update(btCollisionObject* o);
    void remove(btCollisionObject* o);
    int loose_count() const { return static_cast<int>(_loose.size()); }

    // f(o) once for each body whose bounds, grown by the moving box [grow_lo, grow_hi] around the
    // segment's points, the segment from a to b may meet.
    template <class F>
    void visit(const btVector3& a, const btVector3& b, const btVector3& grow_lo, const btVector3& grow_hi, F&& f);

private:
    struct Entry {
        btCollisionObject* o;
        int x0 = 0, x1 = -1, z0 = 0, z1 = -1;  // cells it is filed in; none when loose
        bool loose = false;
        uint32_t stamp = 0;
    };
    static constexpr btScalar CELL = 8.0f;
    static constexpr int MAX_CELLS = 64;  // bodies over more cells than this are kept aside
    static constexpr int MAX_ROWS = 256;  // queries wider than this many cells look at every body

    static int64_t key(int x, int z) { return (static_cast<int64_t>(x) << 32) ^ static_cast<uint32_t>(z); }
    static int cell_of(btScalar v);
    void _file(Entry* e, bool in);
    bool _meets(const Entry* e) const;

    std::unordered_map<const btCollisionObject*, std::unique_ptr<Entry>> _entries;
    std::unordered_map<int64_t, std::vector<Entry*>> _cells;
    std::vector<Entry*> _loose;
    uint32_t _stamp = 0;
    // The query being visited.
    btVector3 _a, _d, _inv, _lo, _hi;
};

template <class F>
void QueryGrid::visit(const btVector3& a, const btVector3& b, const btVector3& grow_lo, const btVector3& grow_hi,
                      F&& f) {
    if (++_stamp == 0) {
        for (auto& [o, e] : _entries) e->stamp = 0;
        _stamp = 1;
    }
    _a = a;
    _d = b - a;
    for (int k = 0; k < 3; ++k) _inv[k] = _d[k] == 0.0f ? 0.0f : 1.0f / _d[k];
    _lo = grow_lo;
    _hi = grow_hi;
    auto offer = [&](Entry* e) {
        if (e->stamp == _stamp) return;
        e->stamp = _stamp;
        if (_meets(e)) f(e->o);
    };
    for (size_t i = 0; i < _loose.size(); ++i) offer(_loose[i]);
    // Row by row, only the columns the grown segment passes over within the row.
    const btScalar zlo = btMin(a.z(), b.z()) + grow_lo.z(), zhi = btMax(a.z(), b.z()) + grow_hi.z();
    const btScalar xlo = btMin(a.x(), b.x()) + grow_lo.x(), xhi = btMax(a.x(), b.x()) + grow_hi.x();
    if (cell_of(zhi) - cell_of(zlo) > MAX_ROWS || cell_of(xhi) - cell_of(xlo) > MAX_ROWS) {  // across the world
        for (auto& [o, e] : _entries) offer(e.get());
        return;
    }
    const btScalar pad = btScalar(1e-3) + btScalar(1e-5) * (btFabs(a.x()) + btFabs(b.x()));
    for (int cz = cell_of(zlo), cz1 = cell_of(zhi); cz <= cz1; ++cz) {
        btScalar s0 = 0.0f, s1 = 1.0f;
        if (_d.z() != 0.0f) {
            // The points whose grown box reaches into this row.
            btScalar u0 = (cz * CELL - grow_hi.z() - a.z()) / _d.z(), u1 = ((cz + 1) * CELL - grow_lo.z() - a.z()) / _d.z();
            if (u0 > u1) std::swap(u0, u1);
            s0 = btMax(s0, u0);
            s1 = btMin(s1, u1);
            if (s0 > s1) {
                s0 = 0.0f;  // rounding at the row's edge: take the whole span
                s1 = 1.0f;
            }
        }
        const btScalar xa = a.x() + _d.x() * s0, xb = a.x() + _d.x() * s1;
        const int cx1 = cell_of(btMax(xa, xb) + grow_hi.x() + pad);
        for (int cx = cell_of(btMin(xa, xb) + grow_lo.x() - pad); cx <= cx1; ++cx) {
            auto it = _cells.find(key(cx, cz));
            if (it == _cells.end()) continue;
            const std::vector<Entry*>& v = it->second;
            for (size_t i = 0; i < v.size(); ++i) offer(v[i]);
        }
    }
}

}  // namespace eng
