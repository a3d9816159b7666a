/*
 * Keeps a list of items, each with its text and decoded characters, and shows them as equal rows
 * inside the "panel" box. popup_at sizes and places the menu, then registers it with Gui, which
 * also answers whether it is open. Mouse and key input both move the one index _hovered, and a
 * choice from either ends in activate. Measuring, hit testing and drawing share _item_height, so a
 * change to the row layout has to reach all three.
 */
#include "engine/ui/popup_menu.h"

#include <cmath>

#include "engine/render/font.h"
#include "engine/ui/gui.h"

namespace eng {

PopupMenu::PopupMenu() {
    set_as_top_level(true);
    set_visible(false);
    set_focus_mode(FocusMode::ALL);
}

void PopupMenu::add_item(const std::string& text, int id) {
    // The size is read before the item is appended, so an item without an id gets its own index:
    // the third one added gets 2. Ids are not checked for duplicates.
    _items.push_back({text, utf8_decode(text), id < 0 ? static_cast<int>(_items.size()) : id});
    update_minimum_size();
}

void PopupMenu::clear() {
    _items.clear();
    _hovered = -1;
    update_minimum_size();
}

std::string PopupMenu::get_item_text(int i) const {
    return i >= 0 && i < get_item_count() ? _items[size_t(i)].text : std::string();
}

int PopupMenu::get_item_id(int i) const { return i >= 0 && i < get_item_count() ? _items[size_t(i)].id : -1; }

void PopupMenu::set_item_text(int i, const std::string& text) {
    if (i < 0 || i >= get_item_count()) return;
    _items[size_t(i)].text = text;
    _items[size_t(i)].chars = utf8_decode(text);
    update_minimum_size();
}

float PopupMenu::_item_height() const {
    auto f = get_theme_font();
    return (f ? f->get_height(get_theme_font_size()) : 16.0f) + float(get_theme_constant("v_separation"));
}

Vec2 PopupMenu::_get_minimum_size() const {
    auto f = get_theme_font();
    int fs = get_theme_font_size();
    float w = 0.0f;
    for (const Item& it : _items) w = std::max(w, f ? f->measure(it.chars.data(), it.chars.size(), fs) : 0.0f);
    auto sb = get_theme_stylebox("panel");
    auto hv = get_theme_stylebox("hover");
    // The 16 is 8 units of padding on both sides of the text; _draw starts the text at the same 8
    // past the left margin of the hover box, so the two numbers belong together.
    Vec2 m(std::ceil(w) + (hv ? hv->get_minimum_size().x : 0.0f) + 16.0f, _item_height() * float(_items.size()));
    m += sb ? sb->get_minimum_size() : Vec2(0.0f);
    return glm::max(m, Vec2(_min_width, 0.0f));
}

void PopupMenu::popup_at(Vec2 global_pos, float min_width, int hovered) {
    // Stored before measuring, because _get_minimum_size reads it as the lower bound of the width.
    _min_width = min_width;
    _hovered = hovered;
    update_minimum_size();
    Vec2 m = get_combined_minimum_size();
    // Keep the menu inside the view.
    Vec2 view = Gui::get().get_view_size();
    Vec2 p = global_pos;
    // A menu 200 high asked for at y 500 in a view 600 high moves up to 400. One taller than the
    // view starts at 0 and runs past the bottom.
    if (p.y + m.y > view.y) p.y = std::max(0.0f, view.y - m.y);
    if (p.x + m.x > view.x) p.x = std::max(0.0f, view.x - m.x);
    set_anchors_preset(PRESET_TOP_LEFT);
    set_position(p);
    set_size(m);
    Gui::get().open_popup(this);
    grab_focus();
    queue_redraw();
}

void PopupMenu::close() {
    if (!is_open()) return;
    Gui::get().close_popup(this);
}

bool PopupMenu::is_open() const { return Gui::get().is_popup_open(this); }

void PopupMenu::_focus_changed(bool focused) {
    queue_redraw();
    (void)focused;
}

int PopupMenu::_item_at(Vec2 local) const {
    auto sb = get_theme_stylebox("panel");
    float top = sb ? sb->get_margin(SIDE_TOP) : 0.0f;
    if (local.x < 0.0f || local.x >= get_size().x) return -1;
    // floor, not a plain cast, keeps the strip above the first row out of it: 3 units above with
    // rows of 20 gives -0.15, which a cast would turn into row 0 and floor turns into -1.
    int i = static_cast<int>(std::floor((local.y - top) / _item_height()));
    return (i >= 0 && i < get_item_count()) ? i : -1;
}

void PopupMenu::activate(int index) {
    if (index < 0 || index >= get_item_count()) return;
    // The id is copied first, since a listener of the signals below may change the items.
    int id = _items[size_t(index)].id;
    // A listener may also destroy the menu, so the handle is tested before each later signal is
    // touched. Closing comes first, so that listeners run after the close request.
    Handle<PopupMenu> self(this);
    close();
    popup_hide.emit();
    if (self) index_pressed.emit(index);
    if (self) id_pressed.emit(id);
}

void PopupMenu::_gui_input(const GuiEvent& e) {
    if (e.type == GuiEvent::MOUSE_MOTION) {
        int i = _item_at(e.position);
        if (i != _hovered) {
            _hovered = i;
            queue_redraw();
        }
        accept_event();
    } else if (e.type == GuiEvent::MOUSE_BUTTON && e.button == MouseButton::LEFT) {
        accept_event();
        // The choice is made on release. A release off the rows gives -1, which activate ignores,
        // leaving the menu as it is.
        if (!e.pressed) activate(_item_at(e.position));
    } else if (e.type == GuiEvent::KEY && e.pressed) {
        int n = get_item_count();
        // Also keeps the remainder below from dividing by zero.
        if (n == 0) return;
        if (e.key == GuiKey::DOWN || e.key == GuiKey::UP) {
            // Both directions wrap. With nothing hovered (-1), Down goes to row 0 and Up to the
            // last row.
            _hovered = e.key == GuiKey::DOWN ? (_hovered + 1) % n : (_hovered <= 0 ? n - 1 : _hovered - 1);
            queue_redraw();
            accept_event();
        } else if (e.key == GuiKey::ENTER || e.key == GuiKey::KP_ENTER || e.key == GuiKey::SPACE) {
            accept_event();
            activate(_hovered);
        } else if (e.key == GuiKey::TAB) {
            accept_event();  // focus stays in the menu while it is open
        }
    }
}

void PopupMenu::_draw() {
    Rect2 r(Vec2(0.0f), get_size());
    auto sb = get_theme_stylebox("panel");
    if (sb) {
        sb->draw(get_draw_list(), r);
        r = sb->content_rect(r);
    }
    auto f = get_theme_font();
    if (!f) return;
    int fs = get_theme_font_size();
    float ih = _item_height();
    auto hv = get_theme_stylebox("hover");
    float pad = (hv ? hv->get_margin(SIDE_LEFT) : 0.0f) + 8.0f;
    for (int i = 0; i < get_item_count(); ++i) {
        Rect2 ir(r.position.x, r.position.y + ih * float(i), r.size.x, ih);
        bool hot = i == _hovered;
        if (hot && hv) hv->draw(get_draw_list(), ir);
        TextStyle st;
        st.color = get_theme_color(hot ? "font_hover_color" : "font_color");
        // The spare height is v_separation, split above and below the text: with 5, the text
        // starts floor(2.5) = 2 units down, and the ascent then leads to the baseline.
        float y = ir.position.y + std::floor((ih - f->get_height(fs)) * 0.5f) + f->get_ascent(fs);
        get_draw_list().add_text(f, Vec2(ir.position.x + pad, y), _items[size_t(i)].chars, fs, st);
    }
}

}  // namespace eng
