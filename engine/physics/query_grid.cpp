/*
 * Files bodies by the x and z range of their broadphase bounds and refiles them when that range
 * changes. The cell range stored in an entry is the only record of where it is filed, so it may
 * change only between unfiling and refiling. A query gathers entries from cells and the loose
 * list, then tests each with _meets against the handle's current bounds.
 */
#include "engine/physics/query_grid.h"

#include <algorithm>
#include <cmath>

namespace eng {

int QueryGrid::cell_of(btScalar v) {
    // Rounds down, not toward zero: -0.5 belongs to cell -1, and truncation would make cell 0
    // twice as wide.
    const btScalar c = std::floor(v / CELL);
    // Both limits keep the cast to int defined, and the difference of two cells still fits an int.
    if (!(c > -1e8f)) return -100000000;  // and NaN
    return c < 1e8f ? static_cast<int>(c) : 100000000;
}

void QueryGrid::_file(Entry* e, bool in) {
    for (int z = e->z0; z <= e->z1; ++z)
        for (int x = e->x0; x <= e->x1; ++x) {
            std::vector<Entry*>& v = _cells[key(x, z)];
            if (in) {
                v.push_back(e);
                continue;
            }
            auto it = std::find(v.begin(), v.end(), e);
            if (it != v.end()) {
                *it = v.back();
                v.pop_back();
            }
            if (v.empty()) _cells.erase(key(x, z));
        }
}

void QueryGrid::update(btCollisionObject* o) {
    std::unique_ptr<Entry>& slot = _entries[o];
    if (!slot) {
        slot = std::make_unique<Entry>();
        slot->o = o;
    }
    Entry* e = slot.get();
    const btBroadphaseProxy* p = o->getBroadphaseHandle();
    int x0 = 0, x1 = -1, z0 = 0, z1 = -1;
    bool loose = !p;
    if (!loose) {
        x0 = cell_of(p->m_aabbMin.x());
        x1 = cell_of(p->m_aabbMax.x());
        z0 = cell_of(p->m_aabbMin.z());
        z1 = cell_of(p->m_aabbMax.z());
        // Huge or broken bounds are checked on every query rather than filed everywhere.
        loose = !(x1 - x0 < MAX_CELLS && z1 - z0 < MAX_CELLS && (x1 - x0 + 1) * (z1 - z0 + 1) <= MAX_CELLS);
    }
    // The empty range makes _file do nothing. A body over 10 by 7 cells ends up here, since 70
    // exceeds 64.
    if (loose) x0 = z0 = 0, x1 = z1 = -1;
    if (loose == e->loose && x0 == e->x0 && x1 == e->x1 && z0 == e->z0 && z1 == e->z1) return;
    _file(e, false);
    if (e->loose) std::erase(_loose, e);
    e->x0 = x0, e->x1 = x1, e->z0 = z0, e->z1 = z1;
    e->loose = loose;
    _file(e, true);
    if (loose) _loose.push_back(e);
}

void QueryGrid::remove(btCollisionObject* o) {
    auto it = _entries.find(o);
    if (it == _entries.end()) return;
    Entry* e = it->second.get();
    _file(e, false);
    if (e->loose) std::erase(_loose, e);
    _entries.erase(it);
}

// The segment against the body's bounds grown by the query's box, a little wider for rounding:
// meeting a body it does not touch only costs its exact test.
bool QueryGrid::_meets(const Entry* e) const {
    const btBroadphaseProxy* p = e->o->getBroadphaseHandle();
    if (!p) return false;
    btScalar s0 = 0.0f, s1 = 1.0f;
    for (int k = 0; k < 3; ++k) {
        const btScalar pad = btScalar(1e-3) + btScalar(1e-5) * btFabs(_a[k]);
        // The box's high side reaches the body's low face first, hence the crossed _hi and _lo.
        const btScalar lo = p->m_aabbMin[k] - _hi[k] - pad, hi = p->m_aabbMax[k] - _lo[k] + pad;
        if (_d[k] == 0.0f) {
            if (_a[k] < lo || _a[k] > hi) return false;
            continue;
        }
        btScalar u0 = (lo - _a[k]) * _inv[k], u1 = (hi - _a[k]) * _inv[k];
        if (u0 > u1) std::swap(u0, u1);
        s0 = btMax(s0, u0);
        s1 = btMin(s1, u1);
        if (s0 > s1) return false;
    }
    return true;
}

}  // namespace eng
