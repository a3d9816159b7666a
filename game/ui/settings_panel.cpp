/*
 * Fills the settings dialog and carries each change into Settings as the user makes it. _ready
 * lays the frame and the done button, then _build_contents makes the tabs from row builders that
 * read the stored value, put it into a control and then connect its change to _set(). The preset
 * row goes through Settings::apply_preset instead and has the contents built again, so that the
 * controls read the new values. Widgets are noted by key in maps that hold for one build; the old
 * nodes wait in _trash until _process frees them.
 */
#include "game/ui/settings_panel.h"

#include <charconv>
#include <cmath>

#include "engine/core/text.h"
#include "engine/input/input_event.h"
#include "engine/scene/tween.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/center_container.h"
#include "engine/ui/check_button.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/h_slider.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/option_button.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/tab_container.h"
#include "game/core/settings.h"
#include "game/core/touch_mode.h"
#include "game/ui/controls_info.h"
#include "game/visual/menu_kit.h"
#include "game/visual/ui_theme.h"

namespace game {

using eng::Color;
using eng::Vec2;
using eng::Variant;

namespace {

// Numbers compare across integer and float with a small tolerance, so a render scale held as 1
// still matches the choice 1.0. Mixed kinds, such as a string against a number, do not match.
bool same_value(const Variant& a, const Variant& b) {
    if (a.is_num() && b.is_num()) return std::abs(a.as_float() - b.as_float()) < 1e-6;
    if (a.is(Variant::Type::BOOL) && b.is(Variant::Type::BOOL)) return a.as_bool() == b.as_bool();
    if (a.is(Variant::Type::STRING) && b.is(Variant::Type::STRING)) return a.as_string() == b.as_string();
    return false;
}

// Without a Settings object the built-in default is shown, so the panel can still be built.
Variant stored(const std::string& key) {
    const Settings* s = Settings::get();
    return s ? s->get_v(key) : Settings::defaults().get(key, Variant());
}

// Skips leading spaces, which from_chars does not accept, then reads as many digits as it can: "
// 800" and "800px" both give 800. Empty text, text without a leading number and a number too large
// for int give the fallback.
int parse_int(const std::string& s, int fallback) {
    int v = 0;
    const char* b = s.data();
    while (*b == ' ') ++b;
    auto [p, ec] = std::from_chars(b, s.data() + s.size(), v);
    return ec == std::errc() && p != b ? v : fallback;
}

// "1920x1080" becomes "1920 × 1080"; a text without an "x" comes back unchanged.
std::string res_item(const std::string& r) {
    if (r == "auto") return "Авто (под окно)";
    const size_t x = r.find('x');
    return x == std::string::npos ? r : r.substr(0, x) + " × " + r.substr(x + 1);
}

// Must stay equal to the length of RES_LIST: list positions below it index that array directly,
// and the loop that adds the entries runs to the same count.
constexpr int CUSTOM_INDEX = 8;  // "Своё…" after the eight entries

}  // namespace

SettingsPanel::SettingsPanel() { set_name("SettingsPanel"); }
SettingsPanel::~SettingsPanel() = default;

std::string SettingsPanel::slider_text(double value, const std::string& format) {
    // Rounded, not cut: 0.29 * 100 is slightly below 29 in floating point and a plain cast would
    // show 28%.
    if (format.empty()) return eng::format("%d%%", static_cast<int>(std::lround(value * 100.0)));
    // The cast gives %d the int it expects; a field of view of 75.0 with "%d°" reads "75°".
    if (format.find("%d") != std::string::npos) return eng::format(format.c_str(), static_cast<int>(value));
    return eng::format(format.c_str(), value);
}

// The frame has to be laid first: _build_contents uses _tabs without a check, and the fade needs
// _panel. The done button sits outside the tabs, so it outlives every rebuild and is connected
// just once.
void SettingsPanel::_ready() {
    eng::VBoxContainer* col = _frame("Настройки", 0.5f, Vec2(680.0f, 440.0f));
    auto* done_row = col->add<eng::CenterContainer>();
    _done = done_row->add<eng::Button>("Готово");
    _done->set_custom_minimum_size(Vec2(220.0f, 50.0f));
    menu_kit::wire_button(_done);
    _done->pressed.connect(this, [this] { close(); });

    _build_contents();
    _done->grab_focus();
    menu_kit::fade_in(_panel, 0.2);
}

// Frees the tab pages that _build_contents took out, by now outside the button signal that caused
// the rebuild.
void SettingsPanel::_process(double) { _trash.clear(); }

// Null for a key without a control, such as "resolution" in touch mode. The pointer holds until
// the next _build_contents, so look it up again after a preset.
eng::Control* SettingsPanel::control_of(const std::string& key) const {
    auto it = _controls.find(key);
    return it == _controls.end() ? nullptr : it->second;
}

// Knows more keys than control_of: "resolution_custom" has a row but no control entry.
eng::Control* SettingsPanel::row_of(const std::string& key) const {
    auto it = _rows.find(key);
    return it == _rows.end() ? nullptr : it->second;
}

// Only sliders enter a value label here; other keys give null.
eng::Label* SettingsPanel::value_label(const std::string& key) const {
    auto it = _values.find(key);
    return it == _values.end() ? nullptr : it->second;
}

// Null outside the built buttons, which _apply_preset relies on before it moves the focus.
eng::Button* SettingsPanel::preset_button(int i) const {
    return i >= 0 && i < static_cast<int>(_preset_buttons.size()) ? _preset_buttons[static_cast<size_t>(i)] : nullptr;
}

// A change is dropped when there is no Settings object, in keeping with stored(), which then shows
// defaults.
void SettingsPanel::_set(const std::string& key, const Variant& v) {
    if (Settings* s = Settings::get()) s->set_v(key, v);
}

// The label goes in first and takes the spare width, which pushes the controls to the right edge.
// _light_on_focus counts on it being child 0.
eng::Control* SettingsPanel::_row(eng::Control* page, const std::string& key, const std::string& label) {
    auto* row = page->add<eng::HBoxContainer>();
    row->set_custom_minimum_size(Vec2(0.0f, 36.0f));
    row->add_theme_constant_override("separation", 12);
    eng::Label* l = menu_kit::add_label(row, label, 20, UITheme::TEXT);
    l->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    l->set_vertical_alignment(eng::VAlign::CENTER);
    l->set_mouse_filter(eng::MouseFilter::IGNORE);
    // The first row made under a key keeps the entry; the map is emptied before each build.
    if (!_rows.count(key)) _rows[key] = row;
    return row;
}

// Check and option buttons draw no focus frame, so the row's label shows where the keyboard is.
void SettingsPanel::_light_on_focus(eng::Control* row) {
    auto* label = row->get_child_count() > 0 ? dynamic_cast<eng::Label*>(row->get_child(0)) : nullptr;
    if (!label) return;
    // Starts past the label and takes each focusable control, so a row with several, like the
    // presets or the custom size, lights up for any of them.
    for (int i = 1; i < row->get_child_count(); ++i) {
        auto* c = dynamic_cast<eng::Control*>(row->get_child(i));
        if (!c || c->get_focus_mode() == eng::FocusMode::NONE) continue;
        c->focus_entered.connect(label, [label] { label->add_theme_color_override("font_color", UITheme::ACCENT); });
        c->focus_exited.connect(label, [label] { label->add_theme_color_override("font_color", UITheme::TEXT); });
    }
}

// The state is set without a signal and before the handler is connected, so building a row neither
// writes the setting back nor clicks.
void SettingsPanel::_switch(eng::Control* page, const std::string& key, const std::string& label) {
    eng::Control* row = _row(page, key, label);
    auto* b = row->add<eng::CheckButton>();
    b->set_toggle_mode(true);
    b->set_pressed_no_signal(stored(key).as_bool(false));
    b->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    menu_kit::wire_button(b);
    b->toggled.connect(this, [this, key](bool on) {
        _set(key, on);
        menu_kit::click();
    });
    _controls[key] = b;
}

void SettingsPanel::_list(eng::Control* page, const std::string& key, const std::string& label,
                          const std::vector<Choice>& choices) {
    eng::Control* row = _row(page, key, label);
    auto* o = row->add<eng::OptionButton>();
    o->set_custom_minimum_size(Vec2(220.0f, 0.0f));
    o->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    const Variant have = stored(key);
    int sel = 0;
    for (size_t i = 0; i < choices.size(); ++i) {
        o->add_item(choices[i].label, static_cast<int>(i));
        // The first match wins. If nothing matches, entry 0 is shown, but the stored value stays
        // as it is until the user picks something: 75 for max_fps shows the unlimited entry and
        // remains 75.
        if (same_value(choices[i].value, have) && sel == 0) sel = static_cast<int>(i);
    }
    o->select(sel);
    menu_kit::wire_button(o);
    // Copied because choices is usually a temporary of the calling line and is gone by the time an
    // item is picked.
    std::vector<Variant> values;
    for (const Choice& c : choices) values.push_back(c.value);
    o->item_selected.connect(this, [this, key, values](int i) {
        if (i < 0 || i >= static_cast<int>(values.size())) return;
        _set(key, values[static_cast<size_t>(i)]);
        menu_kit::click();
    });
    _controls[key] = o;
}

void SettingsPanel::_slider(eng::Control* page, const std::string& key, const std::string& label, double lo, double hi,
                            double step, const std::string& format) {
    eng::Control* row = _row(page, key, label);
    auto* s = row->add<eng::HSlider>();
    s->set_custom_minimum_size(Vec2(220.0f, 28.0f));
    s->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    s->set_min(lo);
    s->set_max(hi);
    s->set_step(step);
    // A setting that is absent or not a number starts at the low end.
    s->set_value_no_signal(stored(key).as_float(lo));
    s->set_focus_mode(eng::FocusMode::ALL);
    // Hovering takes the keyboard focus, and the hover sound hangs on the focus, so mouse and
    // keyboard sound alike. The check keeps a slider that already has it from taking it again.
    s->mouse_entered.connect(s, [s] {
        if (!s->has_focus()) s->grab_focus();
    });
    s->focus_entered.connect(s, [] { menu_kit::play("hover", menu_kit::HOVER_DB); });
    // Takes the text from the slider, not from the stored value, so the label agrees with what the
    // slider really holds.
    eng::Label* v = menu_kit::add_label(row, slider_text(s->get_value(), format), 18, UITheme::DIM);
    v->set_custom_minimum_size(Vec2(60.0f, 0.0f));
    v->set_horizontal_alignment(eng::HAlign::RIGHT);
    v->set_vertical_alignment(eng::VAlign::CENTER);
    // Fires throughout a drag, so each step is written to Settings at once. The captured label
    // shares the slider's row and leaves the tree with it.
    s->value_changed.connect(this, [this, key, v, format](double x) {
        _set(key, x);
        v->set_text(slider_text(x, format));
    });
    _controls[key] = s;
    _values[key] = v;
}

void SettingsPanel::_presets(eng::Control* page) {
    eng::Control* row = _row(page, "preset", "Качество графики");
    static constexpr const char* NAMES[3] = {"Низкое", "Среднее", "Высокое"};
    const Settings* st = Settings::get();
    // -1 matches no button, so without Settings none of the three appears pressed.
    const int have = st ? st->preset_in_force() : -1;
    // These still point into the contents of the previous build.
    _preset_buttons.clear();
    for (int i = 0; i < 3; ++i) {
        auto* b = row->add<eng::Button>(NAMES[i]);
        b->set_toggle_mode(true);
        b->set_custom_minimum_size(Vec2(96.0f, 40.0f));
        b->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
        b->add_theme_font_size_override("font_size", 18);
        b->set_pressed_no_signal(have == i);
        menu_kit::wire_button(b);
        b->pressed.connect(this, [this, i] { _apply_preset(i); });
        _preset_buttons.push_back(b);
    }
    // One key can name one control, so "preset" stands for the first button; the others are
    // reached through preset_button.
    _controls["preset"] = _preset_buttons.front();
}

// The preset must be applied before the rebuild, as each row builder reads its value through
// stored() just once.
void SettingsPanel::_apply_preset(int i) {
    if (Settings* s = Settings::get()) s->apply_preset(i);
    menu_kit::click();
    // Same dialog, same connections: only the contents are made again, and the pressed preset
    // keeps the keyboard focus.
    _build_contents();
    if (eng::Button* b = preset_button(i)) b->grab_focus();
    menu_kit::fade_in(_panel, 0.2);
}

void SettingsPanel::_resolution_rows(eng::Control* page) {
    eng::Control* row = _row(page, "resolution", "Разрешение");
    _res = row->add<eng::OptionButton>();
    _res->set_custom_minimum_size(Vec2(220.0f, 0.0f));
    _res->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    const std::string have = stored("resolution").as_string("auto");
    // Starts at the custom entry, so a stored size outside the list, such as 1600x1200, selects it
    // and opens the custom row.
    int sel = CUSTOM_INDEX;
    for (int i = 0; i < 8; ++i) {
        _res->add_item(res_item(RES_LIST[i]), i);
        if (have == RES_LIST[i]) sel = i;
    }
    _res->add_item("Своё…", CUSTOM_INDEX);
    _res->select(sel);
    menu_kit::wire_button(_res);
    _res->item_selected.connect(this, &SettingsPanel::_on_resolution);
    _controls["resolution"] = _res;

    _custom_row = _row(page, "resolution_custom", "   Своё разрешение");
    auto [w, h] = Settings::parse_res(have);
    // Without a usable stored size the fields still need numbers to start from.
    if (w <= 0 || h <= 0) {
        w = 1920;
        h = 1080;
    }
    auto field = [&](int v) {
        auto* e = _custom_row->add<eng::LineEdit>();
        e->set_custom_minimum_size(Vec2(90.0f, 0.0f));
        // Four digits are enough for the largest accepted size, 7680 by 4320.
        e->set_max_length(4);
        e->set_text(std::to_string(v));
        e->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
        return e;
    };
    _cw = field(w);
    menu_kit::add_label(_custom_row, "×", 20, UITheme::DIM)->set_vertical_alignment(eng::VAlign::CENTER);
    _ch = field(h);
    _cok = _custom_row->add<eng::Button>("OK");
    _cok->set_custom_minimum_size(Vec2(60.0f, 36.0f));
    _cok->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    menu_kit::wire_button(_cok);
    _cok->pressed.connect(this, &SettingsPanel::_on_custom_ok);
    // Enter in either field does the same as the OK button.
    _cw->text_submitted.connect(this, [this](const std::string&) { _on_custom_ok(); });
    _ch->text_submitted.connect(this, [this](const std::string&) { _on_custom_ok(); });

    _switch(page, "stretch", "   Растянуть на весь экран");
    // Selecting an entry in code came before the handler was connected, so the first visibility is
    // set here, once all three rows exist.
    _update_resolution_rows();
}

// The custom entry stores nothing by itself: it opens the fields, and the previous resolution
// stays in force until _on_custom_ok.
void SettingsPanel::_on_resolution(int index) {
    if (index >= 0 && index < CUSTOM_INDEX) {
        _set("resolution", std::string(RES_LIST[index]));
        menu_kit::click();
    }
    _update_resolution_rows();
}

void SettingsPanel::_on_custom_ok() {
    if (!_cw || !_ch) return;
    // An unreadable width becomes 1920, then the range applies: 99 turns into 640 and 9999 into
    // 7680. The height works the same way from 1080.
    const int w = std::clamp(parse_int(_cw->get_text(), 1920), 640, 7680);
    const int h = std::clamp(parse_int(_ch->get_text(), 1080), 360, 4320);
    // Written back so the fields show what is stored, not what was typed.
    _cw->set_text(std::to_string(w));
    _ch->set_text(std::to_string(h));
    // Same form as RES_LIST, so a typed 1280 by 720 selects the listed entry at the next build and
    // the custom row is hidden.
    _set("resolution", eng::format("%dx%d", w, h));
    menu_kit::click();
}

void SettingsPanel::_update_resolution_rows() {
    if (!_res) return;
    const int sel = _res->get_selected();
    if (_custom_row) _custom_row->set_visible(sel == CUSTOM_INDEX);
    // Stretching is offered for a fixed size only; entry 0 is "auto".
    if (eng::Control* r = row_of("stretch")) r->set_visible(sel != 0);
}

void SettingsPanel::_build_contents() {
    ++_builds;
    // Remembered so that a preset leaves the user on the same tab.
    const int tab = _tabs->get_current_tab();
    // From the last to the first, so removing a page does not shift those still to come.
    for (int i = _tabs->get_child_count() - 1; i >= 0; --i) {
        eng::Node* n = _tabs->get_child(i);
        // Kept until the next frame: the pressed preset button is still inside its signal.
        _trash.push_back(_tabs->remove_child(n));
    }
    _controls.clear();
    _rows.clear();
    _values.clear();
    // Touch mode skips _resolution_rows, so nothing else would reset these, and they would point
    // into the removed pages.
    _res = nullptr;
    _custom_row = nullptr;
    _cw = _ch = nullptr;
    _cok = nullptr;

    eng::Control* g = _page(TABS[0], 10);
    _presets(g);
    _switch(g, "fullscreen", "Полноэкранный режим");
    if (!TouchMode::enabled) _resolution_rows(g);
    _switch(g, "vsync", "Вертикальная синхронизация");
    _list(g, "max_fps", "Ограничение FPS",
          {{"Без ограничения (как у экрана)", 0}, {"30", 30}, {"60", 60}, {"90", 90}, {"120", 120}, {"144", 144}, {"240", 240}});
    _list(g, "aa", "Сглаживание", {{"Выкл", 0}, {"FXAA", 1}, {"MSAA 2x", 2}, {"MSAA 4x", 3}, {"TAA", 4}});
    _list(g, "render_scale", "Масштаб рендера",
          {{"50%", 0.5}, {"67%", 0.67}, {"75%", 0.75}, {"85%", 0.85}, {"100%", 1.0}});
    _list(g, "shadows", "Тени", {{"Выкл", 0}, {"Низкие", 1}, {"Высокие", 2}});
    _switch(g, "ssao", "Затенение SSAO");
    _switch(g, "glow", "Свечение (bloom)");
    _switch(g, "fog", "Туман и дымка");
    _list(g, "grass", "Трава", {{"Нет", 0}, {"Средне", 1}, {"Много", 2}});
    _list(g, "particles", "Частицы", {{"Мало", 0}, {"Средне", 1}, {"Много", 2}});
    _slider(g, "fov", "Поле зрения (FOV)", 60, 110, 1, "%d°");
    _list(g, "view_dist", "Дальность прорисовки", {{"Близко (быстрее)", 0}, {"Средне", 1}, {"Далеко", 2}});
    _switch(g, "show_fps", "Показывать FPS");

    eng::Control* s = _page(TABS[1], 10);
    // The empty format selects whole percent, as these values run from 0 to 1.
    _slider(s, "master", "Общая громкость", 0.0, 1.0, 0.05, "");
    _slider(s, "music", "Музыка и атмосфера", 0.0, 1.0, 0.05, "");
    _slider(s, "sfx", "Эффекты", 0.0, 1.0, 0.05, "");

    eng::Control* p = _page(TABS[2], 10);
    _slider(p, "mouse_sens", "Чувствительность мыши", 0.05, 0.8, 0.01, "%.2f");
    _switch(p, "head_bob", "Покачивание камеры при ходьбе");
    _switch(p, "screen_shake", "Тряска камеры");
    _switch(p, "hit_stop", "Стоп-кадр при попадании");
    _switch(p, "menu_3d", "Живой 3D-остров в главном меню");

    eng::Control* k = _page(TABS[3], 10);
    ControlsInfo::fill(k, true);
    // Done after all pages are built, because it connects only controls already in their row.
    for (auto& [key, row] : _rows) _light_on_focus(row);

    // Clamped because the first build starts with no pages and so may have no valid current tab to
    // return to.
    _tabs->set_current_tab(std::clamp(tab, 0, _tabs->get_tab_count() - 1));
}

}  // namespace game
