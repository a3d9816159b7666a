#pragma once
// A list of items shown above everything (style boxes "panel" and "hover"; font_color, font_hover_color;
// constant v_separation). Choosing an item emits index_pressed and id_pressed and closes the menu; a press
// outside or Escape closes it too.
#include <string>
#include <vector>

#include "engine/ui/control.h"

namespace eng {

class PopupMenu : public Control {
public:
    PopupMenu();

    void add_item(const std::string& text, int id = -1);
    void clear();
    int get_item_count() const { return static_cast<int>(_items.size()); }
    std::string get_item_text(int i) const;
    int get_item_id(int i) const;
    void set_item_text(int i, const std::string& text);

    // Opens at a global position, at least `min_width` wide; the hovered item starts at `hovered`.
    void popup_at(Vec2 global_pos, float min_width = 0.0f, int hovered = -1);
    void close();
    bool is_open() const;
    int get_hovered() const { return _hovered; }
    void activate(int index);

    Signal<int> index_pressed;
    Signal<int> id_pressed;
    Signal<> popup_hide;

    void _draw() override;
    void _gui_input(const GuiEvent& e) override;
    Vec2 _get_minimum_size() const override;
    void _focus_changed(bool focused) override;
    void _get_type_chain(std::vector<std::string>& out) const override {
        out.push_back("PopupMenu");
        Control::_get_type_chain(out);
    }

private:
    float _item_height() const;
    int _item_at(Vec2 local) const;

    struct Item {
        std::string text;
        std::u32string chars;
        int id;
    };
    std::vector<Item> _items;
    int _hovered = -1;
    float _min_width = 0.0f;
};

}  // namespace eng
