/*
 * A button whose label shows the item chosen from a popup list. The popup holds the items, while
 * _selected and the label are set together in select. Only a choice made in the popup emits
 * item_selected.
 */
#include "engine/ui/option_button.h"

#include <cmath>

#include "engine/render/font.h"

namespace eng {

OptionButton::OptionButton() {
    _align = HAlign::LEFT;
    _popup = add<PopupMenu>();
    _popup->set_name("popup");
    // Selects before emitting, so handlers already see the new choice.
    _popup->index_pressed.connect(this, [this](int i) {
        select(i);
        grab_focus();
        item_selected.emit(i);
    });
    _popup->popup_hide.connect(this, [this] { grab_focus(); });
}

void OptionButton::add_item(const std::string& text, int id) {
    _popup->add_item(text, id);
    // The first item added becomes the choice, without a signal.
    if (_selected < 0) select(0);
    update_minimum_size();
}

void OptionButton::clear() {
    _popup->clear();
    _selected = -1;
    set_text("");
}

void OptionButton::select(int index) {
    // -1 is valid and clears the choice; other indices out of range change nothing.
    if (index < -1 || index >= get_item_count()) return;
    _selected = index;
    set_text(index >= 0 ? get_item_text(index) : std::string());
}

void OptionButton::show_popup() {
    if (get_item_count() == 0) return;
    Rect2 r = get_global_rect();
    _popup->popup_at(Vec2(r.position.x, r.end().y + 2.0f), r.size.x, _selected);
}

Vec2 OptionButton::_get_minimum_size() const {
    // Wide enough for the longest item, so the button does not jump when the choice changes.
    Vec2 m = Button::_get_minimum_size();
    auto f = get_theme_font();
    if (!f) return m;
    int fs = get_theme_font_size();
    float cur = f->measure(_chars.data(), _chars.size(), fs), widest = cur;
    for (int i = 0; i < get_item_count(); ++i) {
        std::u32string t = utf8_decode(get_item_text(i));
        widest = std::max(widest, f->measure(t.data(), t.size(), fs));
    }
    // The base size already includes the current label, so only the difference is added: base 60,
    // label 40 and widest 65 give 85.
    m.x += std::ceil(widest - cur);
    return m;
}

Vec2 OptionButton::_indicator_size() const {
    float s = std::round(float(get_theme_font_size()) * 0.6f);
    return Vec2(s, s);
}

void OptionButton::_draw_indicator(const Rect2& r) {
    // A small down arrow.
    Color c = _state_font_color();
    Vec2 p = r.position, s = r.size;
    // In a 10 × 10 box the corners are (0, 2.5), (10, 2.5) and (5, 8).
    draw_colored_polygon({p + Vec2(0.0f, s.y * 0.25f), p + Vec2(s.x, s.y * 0.25f), p + Vec2(s.x * 0.5f, s.y * 0.8f)},
                         c);
}

}  // namespace eng
