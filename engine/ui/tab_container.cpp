/*
 * Shows one child page at a time under a strip of tabs. A tab index is a position in the list that
 * _pages rebuilds on each call, so it shifts when children are added, removed or reordered.
 * _current picks the visible page and _hovered affects only the look of a tab. _apply_visibility
 * brings the pages in line with _current and runs after child changes, on selection and before
 * layout. Drawing and hit testing both take their rectangles from get_tab_rect, so they agree.
 */
#include "engine/ui/tab_container.h"

#include <cmath>

#include "engine/render/font.h"

namespace eng {

TabContainer::TabContainer() {
    set_mouse_filter(MouseFilter::STOP);
    set_focus_mode(FocusMode::NONE);
}

std::vector<Control*> TabContainer::_pages() const {
    std::vector<Control*> out;
    // Top-level controls, such as a pop-up added as a child, are placed on their own and get no
    // tab.
    for (const auto& ch : children())
        if (auto* c = dynamic_cast<Control*>(ch.get()); c && !c->is_set_as_top_level()) out.push_back(c);
    return out;
}

void TabContainer::_child_changed() {
    // Runs before the base class reacts, so _current is already in range by then.
    _apply_visibility();
    Container::_child_changed();
}

void TabContainer::_apply_visibility() {
    auto pages = _pages();
    if (pages.empty()) return;
    // After the last of three pages is removed while selected, _current goes from 2 to 1. This
    // correction emits no tab_changed. With no pages at all the index is left alone.
    _current = std::clamp(_current, 0, static_cast<int>(pages.size()) - 1);
    for (size_t i = 0; i < pages.size(); ++i) pages[i]->set_visible(static_cast<int>(i) == _current);
}

void TabContainer::set_current_tab(int i) {
    if (i < 0 || i >= get_tab_count()) return;
    bool changed = i != _current;
    _current = i;
    // Applied even when the tab is already current, which hides pages that were made visible from
    // elsewhere. The signal comes last, so listeners see the new page in place.
    _apply_visibility();
    queue_redraw();
    if (changed) tab_changed.emit(i);
}

Control* TabContainer::get_current_tab_control() const {
    auto pages = _pages();
    return _current >= 0 && _current < static_cast<int>(pages.size()) ? pages[size_t(_current)] : nullptr;
}

void TabContainer::set_tab_title(int i, const std::string& title) {
    auto pages = _pages();
    if (i < 0 || i >= static_cast<int>(pages.size())) return;
    // Keyed by the page and not by the index, so a title stays with its page when the order
    // changes.
    _titles[pages[size_t(i)]] = title;
    update_minimum_size();
}

std::string TabContainer::get_tab_title(int i) const {
    auto pages = _pages();
    if (i < 0 || i >= static_cast<int>(pages.size())) return {};
    auto it = _titles.find(pages[size_t(i)]);
    // A page without a title of its own shows its node name.
    return it != _titles.end() ? it->second : pages[size_t(i)]->get_name();
}

float TabContainer::_tab_height() const {
    auto f = get_theme_font();
    float h = f ? f->get_height(get_theme_font_size()) : 16.0f;
    float m = 0.0f;
    // Takes the tallest of the three styles, so the strip keeps its height and the page does not
    // jump as tabs are hovered or selected.
    for (const char* n : {"tab_selected", "tab_unselected", "tab_hovered"})
        if (auto sb = get_theme_stylebox(n)) m = std::max(m, sb->get_minimum_size().y);
    return h + m;
}

float TabContainer::_tab_width(int i) const {
    auto f = get_theme_font();
    std::u32string t = utf8_decode(get_tab_title(i));
    float w = f ? std::ceil(f->measure(t.data(), t.size(), get_theme_font_size())) : 0.0f;
    // A hovered tab is measured with the unselected style, so hovering does not shift its
    // neighbours. Selecting may, if the two styles have different side margins.
    auto sb = get_theme_stylebox(i == _current ? "tab_selected" : "tab_unselected");
    return w + (sb ? sb->get_minimum_size().x : 0.0f);
}

Rect2 TabContainer::get_tab_rect(int i) const {
    float x = 0.0f;
    // Tabs sit edge to edge, so each left edge is the sum of the widths before it: widths 50, 70
    // and 40 put the third tab at 120.
    for (int k = 0; k < i; ++k) x += _tab_width(k);
    return Rect2(x, 0.0f, _tab_width(i), _tab_height());
}

Vec2 TabContainer::_get_minimum_size() const {
    Vec2 m(0.0f);
    // Hidden pages count too, so the container is large enough for whichever page is selected.
    for (Control* c : _pages()) m = glm::max(m, c->get_combined_minimum_size());
    if (auto sb = get_theme_stylebox("panel")) m += sb->get_minimum_size();
    float tabs = 0.0f;
    for (int i = 0; i < get_tab_count(); ++i) tabs += _tab_width(i);
    return Vec2(std::max(m.x, tabs), m.y + _tab_height());
}

void TabContainer::_sort_children() {
    _apply_visibility();
    float th = _tab_height();
    // The page area starts below the strip; its height stops at zero when the control is shorter
    // than the tabs.
    Rect2 r(0.0f, th, get_size().x, std::max(get_size().y - th, 0.0f));
    if (auto sb = get_theme_stylebox("panel")) r = sb->content_rect(r);
    // Only the current page is placed; another one gets its rectangle in a layout pass after it is
    // selected.
    if (Control* c = get_current_tab_control()) fit_child_in_rect(c, r);
}

void TabContainer::_draw() {
    float th = _tab_height();
    if (auto sb = get_theme_stylebox("panel"))
        sb->draw(get_draw_list(), Rect2(0.0f, th, get_size().x, std::max(get_size().y - th, 0.0f)));
    auto f = get_theme_font();
    int fs = get_theme_font_size();
    for (int i = 0; i < get_tab_count(); ++i) {
        Rect2 tr = get_tab_rect(i);
        // Selected wins over hovered, here and in the text color below.
        const char* style = i == _current ? "tab_selected" : i == _hovered ? "tab_hovered" : "tab_unselected";
        auto sb = get_theme_stylebox(style);
        // A theme without a box for the selected or hovered state falls back to the plain tab.
        if (!sb) sb = get_theme_stylebox("tab_unselected");
        if (sb) sb->draw(get_draw_list(), tr);
        if (!f) continue;
        TextStyle st;
        st.color = get_theme_color(i == _current ? "font_selected_color"
                                   : i == _hovered ? "font_hovered_color"
                                                   : "font_unselected_color");
        // The text starts at the left of the tab's content area and is centred vertically within
        // it.
        Rect2 cr = sb ? sb->content_rect(tr) : tr;
        std::u32string t = utf8_decode(get_tab_title(i));
        float y = cr.position.y + std::floor((cr.size.y - f->get_height(fs)) * 0.5f) + f->get_ascent(fs);
        get_draw_list().add_text(f, Vec2(cr.position.x, y), t, fs, st);
    }
}

void TabContainer::_gui_input(const GuiEvent& e) {
    auto tab_at = [this](Vec2 p) {
        for (int i = 0; i < get_tab_count(); ++i)
            if (get_tab_rect(i).has_point(p)) return i;
        // -1 matches no tab, so moving off the strip clears the hover.
        return -1;
    };
    if (e.type == GuiEvent::MOUSE_MOTION) {
        int h = tab_at(e.position);
        if (h != _hovered) {
            _hovered = h;
            queue_redraw();
        }
    } else if (e.is_left_press()) {
        int t = tab_at(e.position);
        // A press that hits no tab is left unaccepted.
        if (t >= 0) {
            set_current_tab(t);
            accept_event();
        }
    }
}

}  // namespace eng
