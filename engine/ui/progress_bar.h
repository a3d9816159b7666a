#pragma once
// A bar filled to the value's ratio: style boxes "background" and "fill", optional percentage text.
#include "engine/ui/range.h"

namespace eng {

class ProgressBar : public Range {
public:
    ProgressBar() { set_mouse_filter(MouseFilter::STOP); }
    void set_show_percentage(bool on) {
        _show_pct = on;
        update_minimum_size();
    }
    bool is_percentage_shown() const { return _show_pct; }

    void _draw() override;
    Vec2 _get_minimum_size() const override;
    void _get_type_chain(std::vector<std::string>& out) const override {
        out.push_back("ProgressBar");
        Range::_get_type_chain(out);
    }

private:
    bool _show_pct = true;
};

}  // namespace eng
