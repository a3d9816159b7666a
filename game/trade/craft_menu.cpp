/*
 * Builds a hidden upgrade screen once and then keeps rewriting it from the run state. _ready makes
 * one card for each entry of TOOLS and keeps the widget pointers in _cards; _refresh fills those
 * same widgets, so it relies on _ready having run. It is called on opening, when resources change
 * and after a purchase. A press on a card's button goes through _buy to GameState::upgrade, whose
 * answer decides whether anything follows. The craft and pause keys and the Close button all end
 * in toggle.
 */
#include "game/trade/craft_menu.h"

#include <cmath>
#include <vector>

#include "engine/core/text.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "game/build/build_mode.h"
#include "game/core/canvas_layers.h"
#include "game/core/game_state.h"
#include "game/core/touch_mode.h"
#include "game/sound/sfx.h"
#include "game/trade/trade_kit.h"
#include "game/visual/menu_kit.h"
#include "game/visual/ui_theme.h"

namespace game {

using eng::Color;
using eng::Vec2;

namespace {
// A factor as a decimal with at least one digit after the point: 2.0, 0.34, 3.5.
std::string factor(double v) {
    // The format gives 2.00 and the loop stops at 2.0, because the zero then last follows the
    // point. 3.50 loses one zero, 0.34 none.
    std::string s = eng::format("%.2f", v);
    while (s.size() > 1 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
    return s;
}
// Rounded, not cut: 1.15 * 100.0 comes out just under 115 in a double, and a plain cast would show
// 114.
int percent(double speed) { return static_cast<int>(std::lround(speed * 100.0)); }
}  // namespace

CraftMenu::CraftMenu() : eng::CanvasLayer(canvas_layer::MENUS) {
    set_name("CraftMenu");
    // The open screen can pause the game, and this node must still get the key that closes it.
    set_process_mode(eng::ProcessMode::ALWAYS);
}

CraftMenu::~CraftMenu() = default;

namespace {
// The formats in factors() contain this same separator, spaces included, and _refresh passes both
// on together, so they have to change together.
constexpr const char* FACTOR_SEP = "  •  ";
}  // namespace

// Any id other than axe and shovel falls through to the last format, which is how the pick gets
// its line.
std::string CraftMenu::factors(const std::string& tool, const ToolTier& t) {
    if (tool == "axe") return eng::format("Урон по дереву: %s  •  Скорость: %d%%", factor(t.damage).c_str(), percent(t.speed));
    if (tool == "shovel")
        return eng::format("Песок: ×%s  •  Камень: ×%s  •  Скорость: %d%%", factor(t.sand).c_str(), factor(t.stone).c_str(),
                           percent(t.speed));
    return eng::format("По валунам: %s  •  Камень в яме: ×%s  •  Урон по врагам: %s (по голему ×2)  •  Скорость: %d%%",
                       factor(t.rock).c_str(), factor(t.stone).c_str(), factor(t.combat).c_str(), percent(t.speed));
}

bool CraftMenu::is_open() const { return _root && _root->is_visible(); }

void CraftMenu::_ready() {
    _root = menu_kit::screen_root(this, "CraftRoot");
    _root->set_mouse_filter(eng::MouseFilter::STOP);
    _panel = menu_kit::modal_panel(_root, Color(0.02f, 0.03f, 0.05f, 0.55f), 0.0f);
    auto* col = _panel->add<eng::VBoxContainer>();
    col->add_theme_constant_override("separation", 16);
    menu_kit::add_label(col, "Улучшения", 44, UITheme::ACCENT, true)->set_horizontal_alignment(eng::HAlign::CENTER);
    menu_kit::add_label(col, "Лучший инструмент — быстрее рубит, копает и дробит камень", 18, UITheme::DIM)
        ->set_horizontal_alignment(eng::HAlign::CENTER);
    auto* row = col->add<eng::HBoxContainer>();
    row->add_theme_constant_override("separation", 18);
    // This fixes the order of the cards and the keys of _cards. _refresh and toggle look the same
    // ids up with at(), which throws for a missing one.
    for (const char* t : TOOLS) _make_card(row, t);
    auto* close = col->add<eng::Button>(TouchMode::enabled ? "Закрыть" : "Закрыть  (C / Esc)");
    close->set_name("Close");
    _close = close;
    close->set_custom_minimum_size(Vec2(0.0f, 48.0f));
    menu_kit::wire_button(close);
    close->pressed.connect(this, [this] { toggle(); });
    // Connected only if a run state exists by now; otherwise the cards update just on opening and
    // after a purchase. It also fires while the screen is hidden.
    if (GameState* gs = GameState::get())
        gs->resources_changed.connect(this, [this](const std::string&, int) { _refresh(); });
    _root->hide();
}

void CraftMenu::_make_card(eng::Control* row, const std::string& tool) {
    Card c;
    c.card = trade_kit::card_panel(row, 320.0f, 18);
    c.card->set_name(tool);
    auto* col = c.card->add<eng::VBoxContainer>();
    col->add_theme_constant_override("separation", 8);
    c.name = menu_kit::add_label(col, "", 26, UITheme::TEXT, true);
    auto wrapped = [&](int size, const Color& color) {
        eng::Label* l = menu_kit::add_label(col, "", size, color);
        l->set_autowrap(true);
        l->set_custom_minimum_size(Vec2(284.0f, 0.0f));
        return l;
    };
    c.factors = wrapped(17, UITheme::DIM);
    auto* rule = col->add<eng::ColorRect>(Color(1.0f, 0.85f, 0.6f, 0.18f));
    rule->set_custom_minimum_size(Vec2(0.0f, 1.0f));
    rule->set_mouse_filter(eng::MouseFilter::IGNORE);
    c.next = menu_kit::add_label(col, "", 20, UITheme::ACCENT);
    c.next_factors = wrapped(16, UITheme::DIM);
    c.cost = col->add<eng::VBoxContainer>();
    c.cost->add_theme_constant_override("separation", 2);
    // An empty stretch takes the spare height, so the button sits at the bottom of the card
    // however long the texts above are.
    auto* fill = col->add<eng::Control>();
    fill->set_v_size_flags(eng::SIZE_EXPAND_FILL);
    fill->set_mouse_filter(eng::MouseFilter::IGNORE);
    c.btn = col->add<eng::Button>("Улучшить");
    c.btn->set_custom_minimum_size(Vec2(0.0f, 50.0f));
    menu_kit::wire_button(c.btn);
    // The tool id is captured by copy: the parameter refers to a temporary string that is gone
    // long before the press.
    c.btn->pressed.connect(this, [this, tool] { _buy(tool); });
    _cards[tool] = c;
}

void CraftMenu::_refresh() {
    const GameState* gs = GameState::get();
    if (!gs) return;
    for (const char* tool : TOOLS) {
        Card& c = _cards.at(tool);
        const ToolTable& tiers = gs->tiers_of(tool);
        // A level outside the table still picks an existing tier: with three tiers, level 5 gives
        // lv = 2. The table must hold at least one.
        const int lv = std::clamp(gs->level_of(tool), 0, static_cast<int>(tiers.size()) - 1);
        c.name->set_text(tiers[static_cast<size_t>(lv)].name);
        menu_kit::set_items_text(c.factors, factors(tool, tiers[static_cast<size_t>(lv)]), FACTOR_SEP);
        const Cost cost = gs->next_cost(tool);
        trade_kit::fill_cost_lines(c.cost, *gs, cost, 19);
        // The second test also guards the lv + 1 index used below.
        if (cost.empty() || lv + 1 >= static_cast<int>(tiers.size())) {
            c.next->set_text("Максимальный уровень");
            c.next_factors->set_text("");
            c.btn->set_text("Готово");
            c.btn->set_disabled(true);
            continue;
        }
        c.next->set_text(std::string("→ ") + tiers[static_cast<size_t>(lv + 1)].name);
        menu_kit::set_items_text(c.next_factors, factors(tool, tiers[static_cast<size_t>(lv + 1)]), FACTOR_SEP);
        c.btn->set_text("Улучшить");
        c.btn->set_disabled(!gs->can_afford(cost));
    }
}

void CraftMenu::_buy(const std::string& tool) {
    GameState* gs = GameState::get();
    if (!gs || !gs->upgrade(tool)) return;
    if (Sfx* sfx = Sfx::get()) sfx->play("upgrade", -2.0f, 0.0f);  // the same note every time
    _refresh();
    trade_kit::pulse(_cards.at(tool).card);
}

void CraftMenu::toggle() {
    // Past this point the screen is opening. The refresh comes before the focus, since it sets
    // which buttons are disabled.
    if (!_root || !trade_kit::flip(_root)) return;
    _refresh();
    std::vector<eng::Button*> buttons;
    for (const auto& id : TOOLS) buttons.push_back(_cards.at(id).btn);
    trade_kit::focus_first(buttons, _close);
    trade_kit::open_anim(_panel);
}

void CraftMenu::_unhandled_input(eng::InputEvent& e) {
    GameState* gs = GameState::get();
    if (e.is_action_pressed("craft")) {
        // Only opening is refused here, since the open screen may itself be what paused the run.
        // The refused event stays unhandled.
        if (!is_open() && gs && (gs->is_paused() || gs->game_over)) return;
        e.set_handled();
        // A placement does not run on under the screen.
        if (!is_open() && build && build->active()) build->cancel();
        toggle();
    } else if (is_open() && e.is_action_pressed("pause")) {
        e.set_handled();
        toggle();
    }
}

}  // namespace game
