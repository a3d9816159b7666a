#pragma once
// Children in a row (HBoxContainer) or a column (VBoxContainer), `separation` apart. Children with the
// expand flag share the free space by their stretch ratios; without any, `alignment` places the group.
#include "engine/ui/container.h"

namespace eng {

class BoxContainer : public Container {
public:
    enum class Alignment { BEGIN, CENTER, END };
    explicit BoxContainer(bool vertical) : _vertical(vertical) {}
    void set_alignment(Alignment a) { _alignment = a; }
    Alignment get_alignment() const { return _alignment; }
    bool is_vertical() const { return _vertical; }
    void _get_type_chain(std::vector<std::string>& out) const override {
        out.push_back(_vertical ? "VBoxContainer" : "HBoxContainer");
        out.push_back("BoxContainer");
        Container::_get_type_chain(out);
    }
    Vec2 _get_minimum_size() const override;

protected:
    void _sort_children() override;

private:
    bool _vertical;
    Alignment _alignment = Alignment::BEGIN;
};

class HBoxContainer : public BoxContainer {
public:
    HBoxContainer() : BoxContainer(false) {}
};

class VBoxContainer : public BoxContainer {
public:
    VBoxContainer() : BoxContainer(true) {}
};

}  // namespace eng
