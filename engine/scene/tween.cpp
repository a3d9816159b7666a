/*
 * Evaluates easing curves and advances tweens through their steps. Each _step call scales the
 * given time by the speed and feeds it to the current group of parallel steps. The group is over
 * once all its members are, and the unused time flows into the next group in the same call, so
 * short steps lose no time between frames. Signals fire from inside that loop, which is why the
 * killed flag is tested again and again.
 */
#include "engine/scene/tween.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/scene/node.h"
#include "engine/scene/scene_tree.h"

namespace eng {

namespace {
constexpr double kPi = 3.14159265358979323846;

// The "in" curves; out, in-out and out-in are built from them.
double ease_in(Trans tr, double t) {
    switch (tr) {
        case Trans::LINEAR: return t;
        case Trans::SINE: return 1.0 - std::cos(t * kPi * 0.5);
        case Trans::QUAD: return t * t;
        case Trans::CUBIC: return t * t * t;
        case Trans::QUART: return t * t * t * t;
        case Trans::QUINT: return t * t * t * t * t;
        case Trans::EXPO: return t <= 0.0 ? 0.0 : std::pow(2.0, 10.0 * (t - 1.0)) - 0.001;
        case Trans::CIRC: return 1.0 - std::sqrt(std::max(0.0, 1.0 - t * t));
        case Trans::BACK: {
            const double s = 1.70158;
            // Dips below zero while t is under s / (s + 1), about 0.63: at t = 0.5 it gives about
            // -0.088.
            return t * t * ((s + 1.0) * t - s);
        }
        case Trans::ELASTIC: {
            if (t <= 0.0) return 0.0;
            if (t >= 1.0) return 1.0;
            const double p = 0.3, s = p / 4.0;
            double u = t - 1.0;
            // The quarter-period shift s puts the sine at -1 when u is 0, so the curve arrives at
            // 1 without a jump.
            return -(std::pow(2.0, 10.0 * u) * std::sin((u - s) * (2.0 * kPi) / p));
        }
        case Trans::BOUNCE: {
            // This is the "out" shape, mirrored below to get "in". The arcs meet at height 1; for
            // x = 0.5 the second one gives 0.015625 + 0.75 = 0.765625, so "in" at 0.5 is 0.234375.
            auto out = [](double x) {
                if (x < 1.0 / 2.75) return 7.5625 * x * x;
                if (x < 2.0 / 2.75) { x -= 1.5 / 2.75; return 7.5625 * x * x + 0.75; }
                if (x < 2.5 / 2.75) { x -= 2.25 / 2.75; return 7.5625 * x * x + 0.9375; }
                x -= 2.625 / 2.75;
                return 7.5625 * x * x + 0.984375;
            };
            return 1.0 - out(1.0 - t);
        }
        case Trans::SPRING: {
            double u = 1.0 - t;
            double v = (std::sin(u * kPi * (0.2 + 2.5 * u * u * u)) * std::pow(1.0 - u, 2.2) + u) * (1.0 + 1.2 * (1.0 - u));
            return 1.0 - v;
        }
    }
    // Reached only by a value outside the enumerators, which is then treated as linear.
    return t;
}
}  // namespace

double ease_value(Trans trans, Ease ease, double t) {
    if (t <= 0.0) t = 0.0;
    if (t >= 1.0) t = 1.0;
    double v;
    // The mixed modes squeeze two curves into half the time and half the height each. With QUAD at
    // t = 0.25, IN_OUT gives 0.125 and OUT_IN gives 0.375.
    switch (ease) {
        case Ease::IN: v = ease_in(trans, t); break;
        case Ease::OUT: v = 1.0 - ease_in(trans, 1.0 - t); break;
        case Ease::IN_OUT:
            v = t < 0.5 ? ease_in(trans, 2.0 * t) * 0.5 : 0.5 + (1.0 - ease_in(trans, 2.0 - 2.0 * t)) * 0.5;
            break;
        case Ease::OUT_IN:
        default:
            v = t < 0.5 ? (1.0 - ease_in(trans, 1.0 - 2.0 * t)) * 0.5 : 0.5 + ease_in(trans, 2.0 * t - 1.0) * 0.5;
            break;
    }
    // Exact ends, so a finished step lands on its target.
    if (t == 0.0) return 0.0;
    // The curve alone can miss the end: EXPO gives 1 - 0.001 = 0.999 here.
    if (t == 1.0) return 1.0;
    return v;
}

void Tween::kill() {
    _killed = true;
    _running = false;
}

// Three loops with one pass done leave 2; an endless tween reports -1.
int Tween::get_loops_left() const { return _loops == 0 ? -1 : _loops - _loops_done; }

void Tween::_bind(Node* node) {
    _bound.reset(node);
    // Remembered apart from the handle, so that a tween whose node is gone differs from one that
    // never had a node.
    _was_bound = node != nullptr;
}

bool Tween::_runs_when_paused() const {
    if (_was_bound) {
        Node* n = _bound.get();
        return n && n->effective_process_mode() == ProcessMode::ALWAYS;
    }
    return _pause_always;
}

bool Tween::_should_process() const {
    if (!_running || _killed) return false;
    if (_was_bound) {
        Node* n = _bound.get();
        if (!n) return false;
        if (!n->is_inside_tree()) return false;
        return n->can_process();
    }
    SceneTree* t = SceneTree::current();
    return _pause_always || !(t && t->is_paused());
}

bool Tween::_step(double dt) {
    if (_killed) return false;
    if (_finished) return false;
    // A paused tween returns true so that its owner keeps it for a later play().
    if (!_running) return true;
    if (_steps.empty()) {
        _finished = true;
        finished.emit();
        return false;
    }
    auto self = shared_from_this();  // callbacks may drop the last outside reference
    double left = dt * _speed;
    int guard = 0;
    while (!_killed) {
        auto& group = _steps[_current];
        if (!_started_step) {
            for (auto& t : group) t->start();
            _done_in_step.assign(group.size(), false);
            _started_step = true;
        }
        bool all_done = true;
        // The member that ended last has the least time over, and that is what the next group
        // gets. With 0.5 to spend on parallel steps of 0.2 and 0.3, the leftovers are 0.3 and 0.2,
        // so 0.2 is carried on.
        double group_left = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < group.size() && !_killed; ++i) {
            if (_done_in_step[i]) continue;
            double r = group[i]->step(left);
            if (r < 0.0) {
                all_done = false;
            } else {
                _done_in_step[i] = true;
                group_left = std::min(group_left, r);
            }
        }
        if (_killed) return false;
        if (!all_done) return true;
        if (!std::isfinite(group_left)) group_left = 0.0;
        step_finished.emit(static_cast<int>(_current));
        _started_step = false;
        left = group_left;
        ++_current;
        if (_current >= _steps.size()) {
            ++_loops_done;
            _current = 0;
            if (_loops != 0 && _loops_done >= _loops) {
                // Set before the signal, so handlers already see the tween as no longer valid.
                _finished = true;
                finished.emit();
                return false;
            }
            loop_finished.emit(_loops_done);
        }
        // A loop of zero-length steps would spin forever: continue next frame.
        if (++guard > 10000) return true;
    }
    return false;
}

}  // namespace eng
