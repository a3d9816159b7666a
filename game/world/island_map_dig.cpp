// Digging, filling, levelling and the refill of holes on IslandMap's height grid.
#include <algorithm>
#include <cmath>
#include <vector>

#include "game/net/protocol.h"
#include "game/net/msg_world.h"
#include "game/core/ground_obstacle.h"
#include "game/world/island_map.h"

namespace game {

using eng::Vec3;

// The messages that reshape the ground are bounded to the island square.
static_assert(IslandMap::HALF == proto::msg::ISLAND_HALF);

namespace {

// Digs and fills lower or raise the height grid under a round brush, then spread the change to
// neighbours until steps fit MAX_STEP or a step budget ends. Local changes are sent and applied;
// network ones pass through _net_change, which may hold them in _pending while a refill is close.
// Each dig stamps its hole with the clock. advance_refill moves that clock, turns stamps that are
// old enough into batches marked in _refilling, eases them back to orig_heights and then releases
// the waiting changes.
constexpr size_t COUNT = static_cast<size_t>(IslandMap::SIDE) * IslandMap::SIDE;
constexpr int LO = 1, HI = IslandMap::N - 1;  // the border vertices never change

// The brush's centre in fractional grid units, and the inclusive range of vertices around it.
struct Brush {
    float cx, cz;
    int i0, j0, i1, j1;
};

// p must be finite, since casting NaN to int is undefined. With the centre at 10.3 and a radius of
// 2 cells, i runs from 8 to 13; the range is a square, so callers still test brush_dist.
Brush brush_at(const Vec3& p, float radius) {
    Brush b;
    b.cx = (p.x + IslandMap::HALF) / IslandMap::CELL;
    b.cz = (p.z + IslandMap::HALF) / IslandMap::CELL;
    const float rc = radius / IslandMap::CELL;
    auto lo = [](float v) { return std::clamp(static_cast<int>(std::floor(v)), LO, HI); };
    auto hi = [](float v) { return std::clamp(static_cast<int>(std::ceil(v)), LO, HI); };
    b.i0 = lo(b.cx - rc), b.i1 = hi(b.cx + rc), b.j0 = lo(b.cz - rc), b.j1 = hi(b.cz + rc);
    return b;
}

// Distance over the ground in world units; the height plays no part.
float brush_dist(const Brush& b, int i, int j) {
    const float di = static_cast<float>(i) - b.cx, dj = static_cast<float>(j) - b.cz;
    return std::sqrt(di * di + dj * dj) * IslandMap::CELL;
}

// The four neighbours in the order +i, -i, +j, -j that digs may change.
template <class F>
void each_neighbour(int k, F&& f) {
    const int i = k % IslandMap::SIDE, j = k / IslandMap::SIDE;
    // The order decides which vertex is relaxed next, and so the outcome when RELAX_STEPS runs
    // out.
    const int n[4][2] = {{i + 1, j}, {i - 1, j}, {i, j + 1}, {i, j - 1}};
    for (const auto& q : n)
        if (q[0] >= LO && q[0] <= HI && q[1] >= LO && q[1] <= HI) f(q[0], q[1], IslandMap::idx(q[0], q[1]));
}

bool finite_amount(float a, double max) { return std::isfinite(a) && a > 0.0f && a <= max; }

}  // namespace

// Also false until the grid has its full size, so code past this test may index heights.
bool IslandMap::on_island(const Vec3& p) const {
    return heights.size() == COUNT && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) &&
           std::fabs(p.x) <= HALF && std::fabs(p.z) <= HALF;
}

// The limit can lie above the present ground, so callers take the smaller of the two before using
// it as a floor.
float IslandMap::_dig_limit(int k) const { return std::max(orig_heights[k] - MAX_DEPTH, sea_level + MIN_Y); }

void IslandMap::dig(const Vec3& p, float amount) {
    if (!on_island(p) || !finite_amount(amount, proto::msg::MAX_DIG_AMOUNT)) return;
    // _net_in is set while a network change is applied, which keeps that change from being sent
    // out again.
    if (!_net_in) _send_change(proto::msg::DIG, p, amount);
    _apply_dig(p, amount);
}

void IslandMap::net_dig(const Vec3& p, float amount) { _net_change(true, p, amount); }

void IslandMap::_net_change(bool dig_it, const Vec3& p, float amount) {
    // Tested before _touches_refill, whose brush needs finite coordinates. The amount is checked
    // only once dig or fill runs.
    if (!on_island(p)) return;
    // Once one change waits, the later ones wait too, even far from the refill. If the queue is
    // full, the change is applied at once instead of being dropped.
    const bool wait = !_pending.empty() || _touches_refill(p, dig_it ? DIG_RADIUS : FILL_RADIUS);
    if (wait && _pending.size() < MAX_PENDING) {
        _pending.push_back({dig_it, p, amount});
        return;
    }
    _apply_net({dig_it, p, amount});
}

void IslandMap::_apply_net(const Pending& c) {
    _net_in = true;
    if (c.dig)
        dig(c.p, c.amount);
    else
        fill(c.p, c.amount);
    _net_in = false;
}

// The brush's vertices and one ring beyond, where its first slope step lands.
bool IslandMap::_touches_refill(const Vec3& p, float radius) const {
    if (_refilling.empty()) return false;
    // Tests the whole square range, so a refill near a corner also makes the change wait.
    const Brush b = brush_at(p, radius + CELL);
    for (int j = b.j0; j <= b.j1; ++j)
        for (int i = b.i0; i <= b.i1; ++i)
            if (_refilling.count(idx(i, j))) return true;
    return false;
}

// In arrival order; a change that still meets a refill waits for the next step, as do those after it.
void IslandMap::_apply_pending() {
    size_t n = 0;
    for (; n < _pending.size(); ++n) {
        // _apply_net calls dig and fill directly; net_dig and net_fill could append to the queue
        // being walked here and break this reference.
        const Pending& c = _pending[n];
        if (_touches_refill(c.p, c.dig ? DIG_RADIUS : FILL_RADIUS)) break;
        _apply_net(c);
    }
    _pending.erase(_pending.begin(), _pending.begin() + static_cast<std::ptrdiff_t>(n));
}

void IslandMap::fill(const Vec3& p, float amount) {
    if (!on_island(p) || !finite_amount(amount, proto::msg::MAX_FILL_AMOUNT)) return;
    if (!_net_in) _send_change(proto::msg::FILL, p, amount);
    _apply_fill(p, amount);
}

void IslandMap::net_fill(const Vec3& p, float amount) { _net_change(false, p, amount); }

void IslandMap::_apply_dig(const Vec3& p, float amount) {
    const Brush b = brush_at(p, DIG_RADIUS);
    Box box{b.i0, b.j0, b.i0, b.j0};
    std::vector<int> queue;
    bool changed = false;
    for (int j = b.j0; j <= b.j1; ++j)
        for (int i = b.i0; i <= b.i1; ++i) {
            const float dist = brush_dist(b, i, j);
            if (dist > DIG_RADIUS || is_protected(i, j)) continue;
            const int k = idx(i, j);
            // Full strength at the centre, 0.75 at half the radius and 0 at the rim.
            const float w = 1.0f - (dist / DIG_RADIUS) * (dist / DIG_RADIUS);
            const float h = heights[k];
            // With h = 2, a cut of 1 and a limit of 1.5, the result is 1.5. With h = 1.2 the inner
            // min gives 1.2 and nothing changes; without it, digging would raise the ground to
            // 1.5.
            const float nw = std::max(h - amount * w, std::min(_dig_limit(k), h));
            if (nw < h - 0.001f) {
                heights[k] = nw;
                queue.push_back(k);
                box.grow(i, j);
                changed = true;
            }
        }
    // No step steeper than MAX_STEP from a lowered vertex: deep holes widen into funnels.
    for (int steps = 0; !queue.empty() && steps < RELAX_STEPS; ++steps) {
        const int v = queue.back();
        queue.pop_back();
        const float top = heights[v] + MAX_STEP;
        each_neighbour(v, [&](int i, int j, int n) {
            // Protected vertices keep their height, so the step beside a no-dig zone may stay
            // steeper than MAX_STEP.
            if (is_protected(i, j)) return;
            const float hn = heights[n];
            if (hn <= top + 0.001f) return;
            const float nw = std::max(top, std::min(_dig_limit(n), hn));
            if (nw < hn - 0.001f) {
                heights[n] = nw;
                queue.push_back(n);
                box.grow(i, j);
            }
        });
    }
    if (!changed) return;
    // Comes after the widening, so that the box and the heights cover the whole funnel.
    _stamp_hole(box);
    _refresh_area(box);
    _sink_trees(box);
}

// Floods out from each dug vertex in the box and restamps the connected hole, parts outside the
// box included. A hole therefore waits REFILL_DELAY from its latest dig and comes due as one.
void IslandMap::_stamp_hole(const Box& box) {
    auto in_hole = [this](int k) { return heights[k] < orig_heights[k] - 0.005f && !_refilling.count(k); };
    std::vector<uint8_t> seen(COUNT, 0);
    std::vector<int> stack;
    // One budget for all the floods of this call, not one for each hole.
    int steps = 0;
    for (int j = box.j0; j <= box.j1; ++j)
        for (int i = box.i0; i <= box.i1; ++i) {
            const int s = idx(i, j);
            if (seen[s] || !in_hole(s)) continue;
            // Marked when pushed, so a vertex enters the stack only once.
            seen[s] = 1;
            stack.push_back(s);
            while (!stack.empty() && steps < HOLE_STEPS) {
                const int v = stack.back();
                stack.pop_back();
                ++steps;
                _dug_stamp[v] = _time;
                each_neighbour(v, [&](int, int, int n) {
                    if (!seen[n] && in_hole(n)) {
                        seen[n] = 1;
                        stack.push_back(n);
                    }
                });
            }
            // Vertices are left over here when the budget ran out during the flood.
            stack.clear();
        }
}

void IslandMap::advance_refill(double delta) {
    if (!std::isfinite(delta) || delta < 0.0) return;
    _time += delta;
    _check_acc += delta;
    if (heights.size() != COUNT) return;
    // Stamps are looked through at most once per 0.25 of clock time, not on each call.
    if (_check_acc >= 0.25 && !_dug_stamp.empty()) {
        _check_acc = 0.0;
        Batch batch;
        for (auto it = _dug_stamp.begin(); it != _dug_stamp.end();) {
            if (_time - it->second >= REFILL_DELAY) {
                batch.verts.push_back(it->first);
                // The starting height is kept because the easing blends from it, not from the last
                // tick's height.
                batch.start.push_back(heights[it->first]);
                it = _dug_stamp.erase(it);
            } else {
                ++it;
            }
        }
        if (!batch.verts.empty()) {
            Vec3 mean(0.0f);
            for (int k : batch.verts) {
                // From here on fills leave these vertices alone, near_refill reports them and
                // network changes close by wait.
                _refilling.insert(k);
                mean += vertex_position(k % SIDE, k / SIDE, heights[k]);
            }
            _refill.push_back(std::move(batch));
            // batch has been moved from, so the count comes from the stored one.
            _refill_sound(true, mean / static_cast<float>(_refill.back().verts.size()));
        }
    }
    if (_refill.empty()) return;
    _refill_acc += delta;
    if (_refill_acc < REFILL_TICK) return;
    // After a long pause the ground moves on by 0.1 at most instead of jumping; the rest of the
    // time is dropped.
    const double step = std::min(_refill_acc, 0.1);
    _refill_acc = 0.0;
    const Layer old = heights;
    // An empty box: i1 stays -1 until a vertex changes, which is tested below.
    Box box{SIDE, SIDE, -1, -1};
    bool finished = false;
    for (Batch& b : _refill) {
        b.t = std::min(b.t + step / REFILL_TIME, 1.0);
        // Eases in and out: t = 0.25 gives about 0.16, and t = 0.5 gives 0.5.
        const float e = static_cast<float>(b.t * b.t * (3.0 - 2.0 * b.t));
        for (size_t n = 0; n < b.verts.size(); ++n) {
            const int k = b.verts[n];
            // The last tick takes the original height itself, so no rounding remainder is left to
            // count as a hole.
            const float h = e >= 1.0f ? orig_heights[k] : b.start[n] + (orig_heights[k] - b.start[n]) * e;
            if (h != heights[k]) {
                heights[k] = h;
                box.grow(k % SIDE, k / SIDE);
            }
        }
    }
    for (auto it = _refill.begin(); it != _refill.end();) {
        if (it->t >= 1.0) {
            // Must happen before _apply_pending, which stops at the first change that still meets
            // a marked vertex.
            for (int k : it->verts) _refilling.erase(k);
            it = _refill.erase(it);
            finished = true;
        } else {
            ++it;
        }
    }
    if (box.i1 >= 0) {
        _refresh_area(box);
        _lift_objects(box, old, false);
        if (finished) _refill_sound(false, Vec3(0.0f));
    }
    // Comes last, as these changes alter heights themselves, while old should differ from heights
    // by the refill alone.
    if (finished && !_pending.empty()) _apply_pending();
}

void IslandMap::_apply_fill(const Vec3& p, float amount) {
    const Layer old = heights;
    const Brush b = brush_at(p, FILL_RADIUS);
    Box box{b.i0, b.j0, b.i0, b.j0};
    std::vector<int> queue;
    const bool based = base_heights.size() == COUNT;
    for (int j = b.j0; j <= b.j1; ++j)
        for (int i = b.i0; i <= b.i1; ++i) {
            const float dist = brush_dist(b, i, j);
            const int k = idx(i, j);
            if (dist > FILL_RADIUS || _refilling.count(k)) continue;  // the camp zone can be filled
            const float w = 1.0f - (dist / FILL_RADIUS) * (dist / FILL_RADIUS);
            const float h = heights[k];
            // Measured from base_heights where present: orig_heights rises with each mound and
            // would carry the cap up with it.
            const float cap = (based ? base_heights[k] : orig_heights[k]) + FILL_MAX;
            // The max keeps ground already above the cap where it is: h = 5 with a cap of 4 stays
            // 5.
            const float nw = std::min(h + amount * w, std::max(cap, h));
            if (nw > h + 0.001f) {
                heights[k] = nw;
                // A mound becomes the new undug level. Filling a hole from 1 to 2 where the
                // original is 3 leaves the original at 3, so the hole remains; filling on to 3.5
                // raises it to 3.5.
                orig_heights[k] = std::max(orig_heights[k], nw);
                queue.push_back(k);
                box.grow(i, j);
            }
        }
    if (queue.empty()) return;
    for (int steps = 0; !queue.empty() && steps < RELAX_STEPS; ++steps) {
        const int v = queue.back();
        queue.pop_back();
        // The reverse of digging: neighbours are pulled up to MAX_STEP below a raised vertex,
        // without the cap.
        const float bottom = heights[v] - MAX_STEP;
        each_neighbour(v, [&](int i, int j, int n) {
            if (_refilling.count(n) || heights[n] >= bottom - 0.001f) return;
            heights[n] = bottom;
            orig_heights[n] = std::max(orig_heights[n], bottom);
            queue.push_back(n);
            box.grow(i, j);
        });
    }
    // A hole filled back up no longer waits for its refill.
    for (int j = box.j0; j <= box.j1; ++j)
        for (int i = box.i0; i <= box.i1; ++i) {
            const int k = idx(i, j);
            // Uses the same tolerance as _stamp_hole. A partly filled hole keeps its stamp and its
            // waiting time.
            if (heights[k] >= orig_heights[k] - 0.005f) _dug_stamp.erase(k);
        }
    _refresh_area(box);
    _lift_objects(box, old, true);
}

// The first matching reason wins, and "ok" means none was found. fill does not consult this answer
// itself.
std::string IslandMap::fill_material(const Vec3& p) const {
    const float h = height_at(p);
    if (h < sea_level - FILL_DEEP) return "deep";
    // Answers "high" from 0.25 below the cap, where little could still be added.
    if (base_heights.size() == COUNT && h >= sample(base_heights, p) + FILL_MAX - 0.25f) return "high";
    if (near_refill(p)) return "filling";
    for (const GroundObstacle* r : _obstacles_of(ObstacleKind::ROCKS)) {
        if (!r || !r->is_solid()) continue;
        const Vec3 f = r->obstacle_foot();
        const float dx = f.x - p.x, dz = f.z - p.z;
        if (std::sqrt(dx * dx + dz * dz) <= r->obstacle_radius() + 0.4f) return "rock";
    }
    return "ok";
}

void IslandMap::flatten_pad(const Vec3& center, float flat_r, float blend_r) {
    // blend_r must exceed flat_r, or the blend would have no width to fall over.
    if (!on_island(center) || !std::isfinite(flat_r) || !std::isfinite(blend_r) || blend_r <= flat_r || flat_r < 0.0f)
        return;
    const Layer old = heights;
    float sum = 0.0f;
    // Three rings of eight samples make the 24 divided by below. The ring of radius 0 reads the
    // centre eight times, giving it a third of the weight.
    for (float r : {0.0f, 1.5f, 3.0f})
        for (int a = 0; a < 8; ++a) {
            const float ang = static_cast<float>(a) * (eng::PI / 4.0f);
            sum += height_at(center + Vec3(std::cos(ang) * r, 0.0f, std::sin(ang) * r));
        }
    const float target = sum / 24.0f;
    const Brush b = brush_at(center, blend_r);
    Box box{SIDE, SIDE, -1, -1};
    for (int j = b.j0; j <= b.j1; ++j)
        for (int i = b.i0; i <= b.i1; ++i) {
            const float d = brush_dist(b, i, j);
            if (d >= blend_r) continue;
            const int k = idx(i, j);
            const float t = 1.0f - eng::smoothstep(flat_r, blend_r, d);
            // Inside flat_r the target is assigned as it is, so the pad is level without rounding
            // differences.
            const float nw = t >= 1.0f ? target : heights[k] + (target - heights[k]) * t;
            if (std::fabs(nw - heights[k]) < 0.001f) continue;
            // Setting both layers makes the pad undug ground; with its stamp gone too, no later
            // refill starts from it.
            heights[k] = orig_heights[k] = nw;
            _dug_stamp.erase(k);
            box.grow(i, j);
        }
    if (box.i1 < 0) return;
    _refresh_area(box);
    _lift_objects(box, old, false);
}

}  // namespace game
