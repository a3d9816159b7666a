/*
 * Builds the key help as rows of a key cap and a description. Filling walks the static groups,
 * expands each row's key pattern through the input map and puts the result on a chip, then gives
 * the chips one common width. Names are looked up while the rows are built and the labels keep
 * plain text, so a table already on screen has to be built again to show a changed binding.
 */
#include "game/ui/controls_info.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/input/input_event.h"
#include "engine/input/input_map.h"
#include "engine/ui/box_container.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/style_box_flat.h"
#include "game/core/input_actions.h"
#include "game/core/touch_mode.h"
#include "game/visual/menu_kit.h"
#include "game/visual/ui_theme.h"

namespace game {

// Groups and rows appear in the order written here. Names in braces must be action names of the
// input map, since one without a binding shows as "—"; words outside braces are printed as they
// stand. The array's size is part of its type, so adding a group means raising the 8 in the header
// too.
const std::array<ControlsInfo::Group, 8> ControlsInfo::GROUPS = {{
    {"Движение",
     {{"{move_up} {move_left} {move_down} {move_right}", "ходить"},
      {"Мышь", "смотреть"},
      {"{sprint}", "бег (тратит выносливость)"},
      {"{jump}", "прыжок"},
      {"{sprint} + {jump}", "рывок: на миг неуязвим, тратит выносливость"}}},
    {"Работа и бой",
     {{"{tool_1} / {tool_2} / {tool_3}", "топор / лопата / кирка (или колесо мыши)"},
      {"{attack}", "рубить, копать, бить (зажать — повторять)"},
      {"Зажать {attack}", "по врагу — заряженный удар ×2,5"},
      {"3 точных подряд", "размах по всем врагам рядом"},
      {"Лопата", "оглушает врага, гасит фитиль взрывного краба"}}},
    {"Прилив",
     {{"Держать {jump}", "в глубокой воде — плыть"},
      {"{shop} → лагерь", "перенести лагерь выше"},
      {"Подойти к бутылке", "прочитать записку (все — в паузе)"}}},
    {"Лагерь и постройки",
     {{"{craft}", "улучшить инструменты"},
      {"{shop}", "магазин: турели, факелы, лагерь"},
      {"{attack} / {cancel}", "поставить / отменить постройку"},
      {"Топор по турели", "починка за 2 дерева"}}},
    {"Корабль", {{"{shop} → верфь", "поставить верфь (одна на остров)"}, {"{interact} у верфи", "вложить ресурсы, починить верфь"}}},
    {"Торговец Сава",
     {{"{interact} у лодки", "торговать: товары, продажа, обмен, заказ"},
      {"{bandage}", "подлечиться: бинт +50, мёд +35, мясо +20, яйца +15, малина +10"}}},
    {"Вместе (сетевая игра)",
     {{"Держать {interact}", "поднять упавшего товарища"},
      {"{give}", "передать ресурсы товарищу (смотри на него)"},
      {"{ping/}", "метка: «Сюда» или «Враг!»"},
      {"{phrases}, затем 1–5", "быстрые фразы"}}},
    {"Прочее", {{"{pause}", "пауза"}}},
}};

namespace {

// Keys with a name of their own here are listed; the others take the engine's name.
std::string key_label(eng::Key k) {
    switch (k) {
        case eng::Key::SPACE: return "Пробел";
        case eng::Key::ESCAPE: return "Esc";
        case eng::Key::ENTER: return "Enter";
        default: return eng::key_name(k);
    }
}

std::string mouse_label(eng::MouseButton b) {
    switch (b) {
        case eng::MouseButton::LEFT: return "ЛКМ";
        case eng::MouseButton::RIGHT: return "ПКМ";
        case eng::MouseButton::MIDDLE: return "СКМ";
        case eng::MouseButton::WHEEL_UP: return "Колесо вверх";
        case eng::MouseButton::WHEEL_DOWN: return "Колесо вниз";
        default: return eng::mouse_button_name(b);
    }
}

std::string event_label(const eng::InputEvent& e) {
    // The physical key wins when it is set; the keycode is the fallback for events that carry no
    // physical key.
    if (const auto* k = e.as<eng::InputEventKey>()) return key_label(k->physical != eng::Key::NONE ? k->physical : k->keycode);
    if (const auto* m = e.as<eng::InputEventMouseButton>()) return mouse_label(m->button);
    // An event that is neither a key nor a mouse button has no name here.
    return "";
}

// "Пробел" inside a phrase reads in lower case.
std::string lower_first_cyrillic(const std::string& s) {
    // The other names, such as "W" or "ЛКМ", keep their capitals in a phrase. A joined list such
    // as "Пробел / W" does not match either and stays as it is.
    if (s == "Пробел") return "пробел";
    return s;
}

}  // namespace

// With `all` unset this is the first binding in the map's order; with it set, every binding joined
// by " / ", mouse before keys. An action with no binding at all gives a dash, so a chip is not
// left blank.
std::string ControlsInfo::binding_name(const std::string& action, bool all) {
    const auto events = eng::InputMap::get().action_get_events(action);
    // Touch devices drop the mouse buttons from the map; the table still names them.
    std::vector<std::string> mouse_defaults;
    // These names come from the default bindings, not from the live map, and stay empty without
    // touch mode.
    if (TouchMode::enabled)
        for (const InputAction& a : default_input_actions())
            if (a.name == action)
                for (const InputBinding& b : a.events)
                    if (b.kind == InputBinding::MOUSE) mouse_defaults.push_back(mouse_label(b.button));
    if (events.empty() && mouse_defaults.empty()) return "—";
    // On touch a binding still in the map goes before the mouse default, which is used when the
    // map has none.
    if (!all) return events.empty() ? mouse_defaults.front() : event_label(*events.front());
    // Mouse buttons first: "СКМ / Q".
    std::string mice, keys;
    for (const std::string& m : mouse_defaults) mice += (mice.empty() ? "" : " / ") + m;
    for (const eng::InputEvent* e : events) {
        // The reference picks the list the label joins, so each list keeps the map's order within
        // itself and one separator rule serves both.
        std::string& to = e->as<eng::InputEventMouseButton>() ? mice : keys;
        if (!to.empty()) to += " / ";
        to += event_label(*e);
    }
    if (mice.empty()) return keys;
    if (keys.empty()) return mice;
    return mice + " / " + keys;
}

// Copies the pattern and replaces each {action} on the way. For "Держать {jump}" with the space
// key bound, the text up to the brace is copied, the name is looked up and the result is "Держать
// пробел".
std::string ControlsInfo::key_text(const std::string& pattern) {
    std::string out;
    size_t i = 0;
    while (i < pattern.size()) {
        const size_t open = pattern.find('{', i);
        if (open == std::string::npos) {
            out += pattern.substr(i);
            break;
        }
        const size_t close = pattern.find('}', open);
        // A brace that is not closed is printed as it stands together with the rest of the
        // pattern.
        if (close == std::string::npos) {
            out += pattern.substr(i);
            break;
        }
        out += pattern.substr(i, open - i);
        std::string action = pattern.substr(open + 1, close - open - 1);
        // The trailing slash asks for all bindings and must come off before the lookup, as it is
        // no part of the action's name.
        const bool all = !action.empty() && action.back() == '/';
        if (all) action.pop_back();
        const std::string name = binding_name(action, all);
        // A name that opens the pattern keeps its capital: "{jump}" alone gives "Пробел", while in
        // "{sprint} + {jump}" the second name is inside the phrase and goes to lower case.
        out += open == 0 ? name : lower_first_cyrillic(name);
        i = close + 1;
    }
    return out;
}

eng::Control* ControlsInfo::key_chip(eng::Node* parent, const std::string& text, int size) {
    auto* chip = parent->add<eng::PanelContainer>();
    auto sb = std::make_shared<eng::StyleBoxFlat>(eng::Color(1, 1, 1, 0.08f), eng::Color(1.0f, 0.8f, 0.5f, 0.55f), 1.0f, 7.0f);
    // The thicker lower edge makes the chip look like a raised key cap.
    sb->border_width[eng::SIDE_BOTTOM] = 3.0f;
    sb->set_content_margin(eng::SIDE_LEFT, 10);
    sb->set_content_margin(eng::SIDE_RIGHT, 10);
    sb->set_content_margin(eng::SIDE_TOP, 3);
    sb->set_content_margin(eng::SIDE_BOTTOM, 4);
    chip->add_theme_stylebox_override("panel", sb);
    // A starting minimum for a chip used by itself; `fill` replaces it with the widest chip's
    // width.
    chip->set_custom_minimum_size(eng::Vec2(150.0f, 0.0f));
    chip->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    chip->set_mouse_filter(eng::MouseFilter::IGNORE);
    eng::Label* l = menu_kit::add_label(chip, text, size, eng::Color(1.0f, 0.9f, 0.72f));
    l->set_horizontal_alignment(eng::HAlign::CENTER);
    return chip;
}

// Appends without clearing, so a parent that is filled again must be emptied first or the table
// stands there twice.
void ControlsInfo::fill(eng::Node* parent, bool compact) {
    std::vector<eng::Control*> chips;
    for (const Group& g : GROUPS) {
        auto* head = menu_kit::add_label(parent, g.title, compact ? 18 : 20, UITheme::ACCENT, true);
        head->set_name(g.title);
        for (const Row& r : g.rows) {
            auto* row = parent->add<eng::HBoxContainer>();
            row->add_theme_constant_override("separation", 12);
            row->set_mouse_filter(eng::MouseFilter::IGNORE);
            chips.push_back(key_chip(row, key_text(r.keys), compact ? 15 : 17));
            eng::Label* d = menu_kit::add_label(row, r.desc, compact ? 16 : 18, UITheme::TEXT);
            // The description wraps and takes the width the chip leaves, so a long one grows
            // downwards instead of pushing the row wider.
            d->set_autowrap(true);
            d->set_h_size_flags(eng::SIZE_EXPAND_FILL);
            d->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
        }
    }
    // One width for every chip, the widest key's, so that the descriptions start in one column.
    float widest = 0.0f;
    // Measured in a second pass because the widest chip is known only once every group has been
    // added.
    for (eng::Control* c : chips) widest = std::max(widest, c->get_combined_minimum_size().x);
    for (eng::Control* c : chips) c->set_custom_minimum_size(eng::Vec2(widest, 0.0f));
}

}  // namespace game
