/*
 * Builds the shell of a tabbed window and handles its closing. A derived window calls _frame()
 * first, since it creates the tab container that _page() adds to without a check. The tab height
 * follows the view through _fit_tabs(), and a close press or a direct call both end in close().
 */
#include "game/ui/menu_window.h"

#include <algorithm>

#include "engine/input/input_event.h"
#include "engine/ui/box_container.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/tab_container.h"
#include "game/visual/menu_kit.h"
#include "game/visual/ui_theme.h"

namespace game {

eng::VBoxContainer* MenuWindow::_frame(const std::string& title, float backdrop_alpha, eng::Vec2 tabs_min) {
    set_theme(UITheme::get_theme());
    set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    set_mouse_filter(eng::MouseFilter::STOP);
    set_process_mode(eng::ProcessMode::ALWAYS);
    _panel = menu_kit::modal_panel(this, eng::Color(0, 0, 0, backdrop_alpha), tabs_min.x);
    auto* col = _panel->add<eng::VBoxContainer>();
    col->add_theme_constant_override("separation", 14);
    eng::Label* head = menu_kit::add_label(col, title, 34, UITheme::ACCENT, true);
    head->set_horizontal_alignment(eng::HAlign::CENTER);
    _tabs = col->add<eng::TabContainer>();
    _tabs_min = tabs_min;
    // Reads _tabs_min, so the size is stored one line earlier.
    _fit_tabs();
    _tabs->set_v_size_flags(eng::SIZE_EXPAND_FILL);
    resized.connect(this, [this] { _fit_tabs(); });
    return col;
}

// A tall window gives the pages the height it has to spare, so a long page scrolls less in a short box.
void MenuWindow::_fit_tabs() {
    if (!_tabs) return;
    const float spare = eng::Gui::get().get_view_size().y - TALL_SPARE;
    // A view 1080 high gives 1080 - 400 = 680; one 1400 high gives 1000, cut to 900. In a low view
    // tabs_min.y wins; it must not exceed 900, as std::clamp needs ordered bounds.
    _tabs->set_custom_minimum_size(eng::Vec2(_tabs_min.x, std::clamp(spare, _tabs_min.y, TALL_TABS_MAX)));
}

eng::Control* MenuWindow::_page(const std::string& title, int separation) {
    auto* scroll = _tabs->add<eng::ScrollContainer>();
    scroll->set_name(title);
    scroll->set_horizontal_enabled(false);
    // Room on the right for the scroll bar.
    auto* margin = scroll->add<eng::MarginContainer>();
    margin->set_margins(0, 0, 16, 0);
    margin->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    auto* list = margin->add<eng::VBoxContainer>();
    list->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    list->add_theme_constant_override("separation", separation);
    return list;
}

void MenuWindow::_input(eng::InputEvent& e) {
    if (!is_visible_in_tree() || !menu_kit::is_close_event(e)) return;
    e.set_handled();
    close();
}

void MenuWindow::close() {
    // Freeing is deferred, so a second call can still arrive; this keeps closed from being emitted
    // twice.
    if (is_queued_for_deletion()) return;
    menu_kit::click();
    closed.emit();
    queue_free();
}

}  // namespace game
