#pragma once
// A button showing the selected item of a list; pressing it opens the list as a pop-up menu below it.
// Choosing emits item_selected with the item's index.
#include "engine/ui/button.h"
#include "engine/ui/popup_menu.h"

namespace eng {

class OptionButton : public Button {
public:
    OptionButton();

    void add_item(const std::string& text, int id = -1);
    void clear();
    int get_item_count() const { return _popup->get_item_count(); }
    std::string get_item_text(int i) const { return _popup->get_item_text(i); }
    int get_item_id(int i) const { return _popup->get_item_id(i); }
    // Selects without emitting; -1 clears the selection.
    void select(int index);
    int get_selected() const { return _selected; }
    int get_selected_id() const { return get_item_id(_selected); }
    PopupMenu* get_popup() const { return _popup; }
    void show_popup();

    Signal<int> item_selected;

    void _get_type_chain(std::vector<std::string>& out) const override {
        out.push_back("OptionButton");
        Button::_get_type_chain(out);
    }
    Vec2 _get_minimum_size() const override;

protected:
    Vec2 _indicator_size() const override;
    void _draw_indicator(const Rect2& r) override;
    void _on_activated() override { show_popup(); }

private:
    PopupMenu* _popup;
    int _selected = -1;
};

}  // namespace eng
