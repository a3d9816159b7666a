#pragma once
// A panel whose children fill its style box's content area.
#include "engine/ui/container.h"

namespace eng {

class PanelContainer : public Container {
public:
    PanelContainer() { set_mouse_filter(MouseFilter::STOP); }
    void _get_type_chain(std::vector<std::string>& out) const override {
        out.push_back("PanelContainer");
        Container::_get_type_chain(out);
    }
    Vec2 _get_minimum_size() const override;
    void _draw() override;

protected:
    void _sort_children() override;
};

}  // namespace eng
