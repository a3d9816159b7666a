#pragma once
// Children fill it less the margins (constants margin_left, margin_top, margin_right, margin_bottom).
#include "engine/ui/container.h"

namespace eng {

class MarginContainer : public Container {
public:
    void _get_type_chain(std::vector<std::string>& out) const override {
        out.push_back("MarginContainer");
        Container::_get_type_chain(out);
    }
    Vec2 _get_minimum_size() const override;
    // Sets all four margins as overrides.
    void set_margins(int left, int top, int right, int bottom);

protected:
    void _sort_children() override;

private:
    Rect2 _inner() const;
};

}  // namespace eng
