#include "engine/ui/range.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
// Decimal places of x up to 9, or -1 when it has more.
int decimals(double x) {
    double p = 1.0;
    for (int d = 0; d <= 9; ++d, p *= 10.0) {
        const double s = x * p;
        if (std::abs(s - std::round(s)) <= 1e-9 * std::max(1.0, std::abs(s))) return d;
    }
    return -1;
}
}  // namespace

double Range::_snapped(double v) const {
    if (_step > 0.0) {
        v = _min + std::round((v - _min) / _step) * _step;
        // min + k × step gathers binary error (0.05 + 57 × 0.01 = 0.6200000000000001); the value is
        // shown and stored, so it lands on the decimal that min and step spell.
        const int dm = decimals(_min), ds = decimals(_step);
        if (dm >= 0 && ds >= 0) {
            const double p = std::pow(10.0, std::max(dm, ds));
            v = std::round(v * p) / p;
        }
    }
    return std::clamp(v, _min, std::max(_min, _max));
}

void Range::set_min(double v) {
    if (!std::isfinite(v)) return;
    _min = v;
    set_value(_value);
}

void Range::set_max(double v) {
    if (!std::isfinite(v)) return;
    _max = v;
    set_value(_value);
}

void Range::set_step(double v) {
    if (!std::isfinite(v) || v < 0.0) return;
    _step = v;
    set_value(_value);
}

void Range::set_value_no_signal(double v) {
    if (!std::isfinite(v)) return;
    _value = _snapped(v);
    queue_redraw();
}

void Range::set_value(double v) {
    if (!std::isfinite(v)) return;
    double old = _value;
    set_value_no_signal(v);
    if (_value != old) value_changed.emit(_value);
}

double Range::get_as_ratio() const { return _max > _min ? (_value - _min) / (_max - _min) : 0.0; }

void Range::set_as_ratio(double r) {
    if (!std::isfinite(r)) return;
    set_value(_min + std::clamp(r, 0.0, 1.0) * (_max - _min));
}

}  // namespace eng
