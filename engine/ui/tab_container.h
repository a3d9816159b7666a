#pragma once
// Pages (its child controls) with a row of tabs on top; only the current page shows. Style boxes
// tab_selected, tab_unselected, tab_hovered, panel; colours font_selected_color, font_unselected_color,
// font_hovered_color. Tab titles are the pages' names unless set.
#include <map>

#include "engine/ui/container.h"

namespace eng {

class TabContainer : public Container {
public:
    TabContainer();
    int get_tab_count() const { return static_cast<int>(_pages().size()); }
    void set_current_tab(int i);
    int get_current_tab() const { return _current; }
    Control* get_current_tab_control() const;
    void set_tab_title(int i, const std::string& title);
    std::string get_tab_title(int i) const;
    // Rectangle of a tab in local space.
    Rect2 get_tab_rect(int i) const;

    Signal<int> tab_changed;

    void _draw() override;
    void _gui_input(const GuiEvent& e) override;
    Vec2 _get_minimum_size() const override;
    void _hover_changed(bool h) override {
        if (!h) _hovered = -1;
        queue_redraw();
    }
    void _get_type_chain(std::vector<std::string>& out) const override {
        out.push_back("TabContainer");
        Container::_get_type_chain(out);
    }

protected:
    void _sort_children() override;
    void _child_changed() override;

private:
    std::vector<Control*> _pages() const;
    float _tab_height() const;
    float _tab_width(int i) const;
    void _apply_visibility();

    int _current = 0;
    int _hovered = -1;
    std::map<const Control*, std::string> _titles;
};

}  // namespace eng
