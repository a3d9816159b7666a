#pragma once
// A value between min and max, snapped to step (from min); value_changed fires when it changes.
#include "engine/ui/control.h"

namespace eng {

class Range : public Control {
public:
    void set_min(double v);
    void set_max(double v);
    void set_step(double v);
    double get_min() const { return _min; }
    double get_max() const { return _max; }
    double get_step() const { return _step; }
    // Clamped and snapped; non-finite values are ignored.
    void set_value(double v);
    void set_value_no_signal(double v);
    double get_value() const { return _value; }
    double get_as_ratio() const;
    void set_as_ratio(double r);

    Signal<double> value_changed;

    void _get_type_chain(std::vector<std::string>& out) const override {
        out.push_back("Range");
        Control::_get_type_chain(out);
    }

protected:
    double _snapped(double v) const;

private:
    double _min = 0.0, _max = 100.0, _step = 1.0, _value = 0.0;
};

}  // namespace eng
