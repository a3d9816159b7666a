#pragma once
// Children at their minimum size in the centre.
#include "engine/ui/container.h"

namespace eng {

class CenterContainer : public Container {
public:
    void _get_type_chain(std::vector<std::string>& out) const override {
        out.push_back("CenterContainer");
        Container::_get_type_chain(out);
    }
    Vec2 _get_minimum_size() const override;

protected:
    void _sort_children() override;
};

}  // namespace eng
