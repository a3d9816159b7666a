/*
 * Builds animations as a list of groups, where groups run in order and the steps inside one run
 * together. The builder calls append a step and return a reference to it for further options.
 * Tween::_step then starts a group and calls step on its members, whose return value says either
 * that they still run or how much time they left unused. That leftover is the only timing passed
 * between steps, so every Tweener has to keep to it.
 */
#pragma once
// Tween: a sequence of steps (property, method, interval, callback), sequential or parallel,
// with delays, loops and kill; bound to a node it dies with the node and follows its pause mode.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"

namespace eng {

class Node;

enum class Trans { LINEAR, SINE, QUINT, QUART, QUAD, EXPO, ELASTIC, CUBIC, CIRC, BOUNCE, BACK, SPRING };
// With the power curves, IN_OUT is slow at both ends and OUT_IN is slow around the middle.
enum class Ease { IN, OUT, IN_OUT, OUT_IN };

// The easing curve value at t in [0, 1] (0 → 0, 1 → 1; back and elastic overshoot).
double ease_value(Trans trans, Ease ease, double t);

// PropertyTweener and MethodTweener need an overload for their value type. The number and vector
// forms do not clamp t, so overshooting curves pass the target: from 10 to 20 at t = 1.1 gives 21.
inline float tween_lerp(float a, float b, double t) { return static_cast<float>(a + (b - a) * t); }
inline double tween_lerp(double a, double b, double t) { return a + (b - a) * t; }
inline Vec2 tween_lerp(const Vec2& a, const Vec2& b, double t) { return a + (b - a) * static_cast<float>(t); }
inline Vec3 tween_lerp(const Vec3& a, const Vec3& b, double t) { return a + (b - a) * static_cast<float>(t); }
inline Vec4 tween_lerp(const Vec4& a, const Vec4& b, double t) { return a + (b - a) * static_cast<float>(t); }
inline Color tween_lerp(const Color& a, const Color& b, double t) { return a.lerp(b, static_cast<float>(t)); }

class Tween;

// One step of a tween; returned so that its options can be chained.
class Tweener {
public:
    // Tween owns its steps through base pointers, so deletion has to be virtual.
    virtual ~Tweener() = default;
    // The flag marks a curve chosen for this step; Tween::_add fills in the tween's own curve
    // where it is off.
    Tweener& set_trans(Trans t) { trans = t; has_trans = true; return *this; }
    Tweener& set_ease(Ease e) { ease = e; has_ease = true; return *this; }
    Tweener& set_delay(double d) { delay = d; return *this; }

    // Engine internal.
    virtual void start() { elapsed = 0.0; started = false; }
    // Advances by dt; returns leftover time once finished (>= 0), or -1 while running.
    virtual double step(double dt) = 0;
    Trans trans = Trans::LINEAR;
    Ease ease = Ease::IN_OUT;
    double delay = 0.0;
    // Time since the group started, delay included. start() zeroes it, so a loop waits out the
    // delay again.
    double elapsed = 0.0;
    bool started = false;
    bool has_trans = false, has_ease = false;
};

// Moves a value from its start to its target by calling the setter on each step after the delay. T
// needs operator+ even without as_relative(), because the virtual step() compiles _add in.
template <class T>
class PropertyTweener : public Tweener {
public:
    PropertyTweener(std::function<T()> getter, std::function<void(const T&)> setter, T final_value, double duration)
        : _get(std::move(getter)), _set(std::move(setter)), _final(final_value), _duration(duration) {}
    PropertyTweener& from(const T& v) { _from = v; _has_from = true; return *this; }
    PropertyTweener& from_current() { _has_from = false; return *this; }
    PropertyTweener& as_relative() { _relative = true; return *this; }
    // Hides the base setter to return the derived type, so from() or as_relative() can still
    // follow in the chain.
    PropertyTweener& set_trans(Trans t) { trans = t; has_trans = true; return *this; }
    PropertyTweener& set_ease(Ease e) { ease = e; has_ease = true; return *this; }
    PropertyTweener& set_delay(double d) { delay = d; return *this; }

    double step(double dt) override {
        elapsed += dt;
        if (elapsed < delay) return -1.0;
        // Start and target are fixed once per run, after the delay, and again on every loop. A
        // relative change of 10 from 0 over three loops therefore ends at 30, unless from() pins
        // the start.
        if (!started) {
            started = true;
            _start = _has_from ? _from : _get();
            _target = _relative ? _add(_start, _final) : _final;
        }
        double t = elapsed - delay;
        // A duration of zero or less jumps to the target as soon as the delay is over. The target
        // is set directly, without interpolation, so no rounding remains.
        if (_duration <= 0.0 || t >= _duration) {
            _set(_target);
            // With delay 0.5, duration 1 and 1.7 elapsed, t is 1.2 and 0.2 is handed on.
            return t - (_duration > 0.0 ? _duration : 0.0);
        }
        _set(tween_lerp(_start, _target, ease_value(trans, ease, t / _duration)));
        return -1.0;
    }

private:
    static T _add(const T& a, const T& b) { return a + b; }
    std::function<T()> _get;
    std::function<void(const T&)> _set;
    T _final;
    T _from{};
    T _start{};
    T _target{};
    double _duration;
    bool _has_from = false;
    bool _relative = false;
};

// Same timing as PropertyTweener, but both ends are given at creation, so every loop repeats the
// same values. The function is called unchecked and must not be empty.
template <class T>
class MethodTweener : public Tweener {
public:
    MethodTweener(std::function<void(const T&)> fn, T from, T to, double duration)
        : _fn(std::move(fn)), _from(from), _to(to), _duration(duration) {}
    MethodTweener& set_trans(Trans t) { trans = t; has_trans = true; return *this; }
    MethodTweener& set_ease(Ease e) { ease = e; has_ease = true; return *this; }
    MethodTweener& set_delay(double d) { delay = d; return *this; }
    double step(double dt) override {
        elapsed += dt;
        if (elapsed < delay) return -1.0;
        started = true;
        double t = elapsed - delay;
        if (_duration <= 0.0 || t >= _duration) {
            _fn(_to);
            return t - (_duration > 0.0 ? _duration : 0.0);
        }
        _fn(tween_lerp(_from, _to, ease_value(trans, ease, t / _duration)));
        return -1.0;
    }

private:
    std::function<void(const T&)> _fn;
    T _from, _to;
    double _duration;
};

class IntervalTweener : public Tweener {
public:
    explicit IntervalTweener(double d) : _duration(d) {}
    double step(double dt) override {
        elapsed += dt;
        // Reaching the duration exactly returns 0, which counts as finished; only negative values
        // mean still running.
        return elapsed >= _duration ? elapsed - _duration : -1.0;
    }

private:
    double _duration;
};

// Calls its function once per run: the tween marks the step done after the first non-negative
// result and does not step it again until the next loop. An empty function is skipped.
class CallbackTweener : public Tweener {
public:
    explicit CallbackTweener(std::function<void()> fn) : _fn(std::move(fn)) {}
    CallbackTweener& set_delay(double d) { delay = d; return *this; }
    double step(double dt) override {
        elapsed += dt;
        if (elapsed < delay) return -1.0;
        if (_fn) _fn();
        return elapsed - delay;
    }

private:
    std::function<void()> _fn;
};

// Must be owned by a shared_ptr, because _step calls shared_from_this(), which throws otherwise.
class Tween : public Object, public std::enable_shared_from_this<Tween> {
public:
    Tween() = default;

    // A property through its getter and setter; the start value is read when the step starts.
    template <class T>
    PropertyTweener<T>& tween_property(std::function<T()> getter, std::function<void(const T&)> setter,
                                       const T& final_value, double duration) {
        return _add(std::make_unique<PropertyTweener<T>>(std::move(getter), std::move(setter), final_value, duration));
    }
    // A member property of an object, e.g. tween_property(node, &Node3D::get_position, &Node3D::set_position, p, 1.0).
    template <class O, class T>
    PropertyTweener<T>& tween_property(O* obj, T (O::*getter)() const, void (O::*setter)(const T&),
                                       const T& final_value, double duration) {
        // The handle lets the object die before the tween. The getter then yields T{} and the
        // setter does nothing, while the step still runs its full time.
        Handle<O> h(obj);
        return tween_property<T>(
            [h, getter]() -> T { O* o = h.get(); return o ? (o->*getter)() : T{}; },
            [h, setter](const T& v) { if (O* o = h.get()) (o->*setter)(v); }, final_value, duration);
    }
    template <class T>
    MethodTweener<T>& tween_method(std::function<void(const T&)> fn, const T& from, const T& to, double duration) {
        return _add(std::make_unique<MethodTweener<T>>(std::move(fn), from, to, duration));
    }
    IntervalTweener& tween_interval(double seconds) { return _add(std::make_unique<IntervalTweener>(seconds)); }
    CallbackTweener& tween_callback(std::function<void()> fn) { return _add(std::make_unique<CallbackTweener>(std::move(fn))); }

    // The next step runs together with the previous one.
    Tween& parallel() { _next_parallel = true; return *this; }
    // Every following step runs in parallel with the previous one (until chain()).
    Tween& set_parallel(bool p = true) { _all_parallel = p; return *this; }
    // Under set_parallel(), makes only the next step open a new group; the ones after it join that
    // group.
    Tween& chain() { _next_chain = true; return *this; }
    // Counts total passes, so 2 plays the sequence twice.
    Tween& set_loops(int loops = 0) { _loops = loops; return *this; }  // 0: forever
    Tween& set_trans(Trans t) { _trans = t; return *this; }
    Tween& set_ease(Ease e) { _ease = e; return *this; }
    // Multiplies the time passed in: at 2.0 a one-second step takes half a second.
    Tween& set_speed_scale(double s) { _speed = s; return *this; }
    Tween& set_ignore_time_scale(bool on = true) { _ignore_time_scale = on; return *this; }
    // Runs while the tree is paused (for tweens not bound to a node).
    Tween& set_pause_always(bool on = true) { _pause_always = on; return *this; }

    void kill();
    void pause() { _running = false; }
    void play() { if (!_killed) _running = true; }
    bool is_running() const { return _running && !_killed && !_finished; }
    // Stays true while paused, unlike is_running().
    bool is_valid() const { return !_killed && !_finished; }
    int get_loops_left() const;

    Signal<> finished;
    // Carries the number of passes done, but is not sent for the last one: three loops send 1, 2
    // and then finished.
    Signal<int> loop_finished;
    // Carries the group's index from 0, so parallel steps share one signal, sent when the slowest
    // is done.
    Signal<int> step_finished;

    // Engine internal.
    void _bind(Node* node);
    Node* _bound_node() const { return _bound.get(); }
    bool _is_bound() const { return _was_bound; }
    bool _ignores_time_scale() const { return _ignore_time_scale; }
    bool _runs_when_paused() const;
    bool _should_process() const;
    // Advances by scaled time dt; returns false when the tween is done and can be dropped.
    bool _step(double dt);

private:
    // Takes ownership of the step and returns a reference that stays valid as the vectors grow,
    // since only the pointers move.
    template <class S>
    S& _add(std::unique_ptr<S> t) {
        // The defaults are copied now, so changing the tween's curve later affects only steps
        // added afterwards.
        if (!t->has_trans) t->trans = _trans;
        if (!t->has_ease) t->ease = _ease;
        S& ref = *t;
        // The first step opens a group, and parallel() wins over chain(). With set_parallel(),
        // adding A, B, chain(), C, D gives the groups {A, B} and {C, D}.
        bool parallel = !_steps.empty() && (_next_parallel || (_all_parallel && !_next_chain));
        if (!parallel) _steps.emplace_back();
        _steps.back().push_back(std::move(t));
        _next_parallel = false;
        _next_chain = false;
        return ref;
    }

    std::vector<std::vector<std::unique_ptr<Tweener>>> _steps;
    // Matches the current group by index and is rebuilt whenever a group starts.
    std::vector<bool> _done_in_step;
    size_t _current = 0;
    int _loops = 1;
    int _loops_done = 0;
    double _speed = 1.0;
    Trans _trans = Trans::LINEAR;
    Ease _ease = Ease::IN_OUT;
    Handle<Node> _bound;
    bool _was_bound = false;
    bool _next_parallel = false;
    bool _all_parallel = false;
    bool _next_chain = false;
    // On from the start, so a new tween advances without a call to play().
    bool _running = true;
    bool _killed = false;
    bool _finished = false;
    // Off between groups; the next pass of _step then calls start() on the members before stepping
    // them.
    bool _started_step = false;
    bool _ignore_time_scale = false;
    bool _pause_always = false;
};

}  // namespace eng
