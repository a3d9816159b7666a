/*
 * Shows the shop screen and carries out what is bought on it. The order of the cards is fixed once
 * from the structure kinds and the shop's own cards, and _ready() builds one empty card for each.
 * info() works out a card's texts, price and state from the game state; _refresh() copies them
 * into the widgets, and the hint uses the same answers. A press on a structure's card closes the
 * shop and starts building, while the other cards spend at once and refresh. In a net game a
 * client sends its camp purchases to the host.
 */
#include "game/trade/shop_menu.h"

#include "game/core/capabilities.h"

#include <algorithm>
#include <cmath>

#include "engine/core/text.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "game/build/build_mode.h"
#include "game/build/camp.h"
#include "game/build/structure_kind.h"
#include "game/build/turret.h"
#include "game/core/canvas_layers.h"
#include "game/core/game_state.h"
#include "game/core/touch_mode.h"
#include "game/visual/float_text_3d.h"
#include "game/core/net_link.h"
#include "game/core/services.h"
#include "game/core/run_queries.h"
#include "game/net/msg_build.h"
#include "game/trade/trade_kit.h"
#include "game/visual/menu_kit.h"
#include "game/visual/ui_theme.h"

namespace game {

using eng::Color;
using eng::Vec2;

namespace {
// A format string: the doubled percent signs become single ones and the number is the rug's
// strength, so it must pass through eng::format() before it is shown.
constexpr const char* FULL_HIDE =
    "Шуба — ночью урона по тебе на 25%% меньше, на нагорье — на 40%%.\nКовёр — лагерь +%d прочности, у костра лечит "
    "дальше и вдвое быстрее.";

// Null when there is no camp; users must test it.
Camp* camp_of(const GameState& gs) { return Camp::of(&gs); }

// The shop's own cards, which sell no structure: their slots among the kinds' cards, and whether
// they light the shop's hint when they can be bought.
struct OwnCard {
    const char* id;
    // The place in the common order, shared with the kinds' own slots; a smaller number comes
    // first.
    int slot;
    bool hint;
};
// An id here needs its branch in info(), _buy() and _draw_icon(), because no structure kind
// answers for it.
constexpr OwnCard OWN_CARDS[] = {{"turret_up", 30, true}, {"walls", 40, true}, {"repair", 50, false}, {"hide", 80, false}};

// A structure kind answers first, then the shop's own table; an unknown id lights nothing.
bool lights_hint(const std::string& id) {
    if (const StructureKind* kind = StructureKind::of_card(id)) return kind->card.hint;
    for (const OwnCard& c : OWN_CARDS)
        if (id == c.id) return c.hint;
    return false;
}

std::string plain_real(double v) {
    // The shortest text that reads back as the number: 1.25, 0.95.
    char buf[32];
    // Ten significant digits hide the binary remainder of a number such as 0.95, and %g drops
    // trailing zeros, so 2.0 becomes 2.
    std::snprintf(buf, sizeof(buf), "%.10g", v);
    return buf;
}
}  // namespace

ShopMenu::ShopMenu() : eng::CanvasLayer(canvas_layer::MENUS) {
    set_name("ShopMenu");
    // The menu must go on receiving input while the game is paused, or it could not be closed
    // then.
    set_process_mode(eng::ProcessMode::ALWAYS);
}

ShopMenu::~ShopMenu() = default;

// Built at the first call and kept for the whole run, so the references given out stay valid.
const std::vector<std::string>& ShopMenu::order() {
    static const std::vector<std::string> ids = [] {
        std::vector<std::pair<int, std::string>> slots;
        for (const StructureKind& k : StructureKind::all())
            if (k.card.id) slots.emplace_back(k.card.slot, k.card.id);
        for (const OwnCard& c : OWN_CARDS) slots.emplace_back(c.slot, c.id);
        // The sort is stable, so cards with equal slots keep the order they were added in, with
        // structure kinds ahead of the shop's own.
        std::stable_sort(slots.begin(), slots.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> out;
        for (auto& [slot, id] : slots) out.push_back(std::move(id));
        return out;
    }();
    return ids;
}

// Only reads the state and changes nothing, so it can be called for any card at any time. When ok
// is set the main button shows btn, otherwise why; a second button exists only if btn2 is set.
// Whether the player can pay is left to the callers.
ShopMenu::Info ShopMenu::info(const GameState& gs, const std::string& id) {
    Info i;
    Camp* camp = camp_of(gs);
    // A placement card is its kind's, from its price on.
    if (const StructureKind* kind = StructureKind::of_card(id)) {
        i.cost = kind->price(gs);
        if (kind->card.text) kind->card.text(gs, *kind, i);
    } else if (id == "turret_up") {
        // The level counts from 0, so level 0 offers the plain step to LEVELS[1], level 1 offers
        // the choice between two paths, and level 2 has nothing left. The clamp keeps the table
        // index in range.
        const int lv = std::clamp(gs.turret_level, 0, 2);
        if (lv + 1 < 2) {
            const Turret::Stats& next = Turret::LEVELS[static_cast<size_t>(lv + 1)];
            i.name = "Улучшить: " + next.name;
            i.desc = eng::format("Все турели: урон %s, перезарядка %s с, дальность %d м.", damage_text(next.damage).c_str(),
                                 plain_real(next.reload).c_str(), static_cast<int>(next.range));
            i.cost = gs.turret_upgrade_cost();
            i.ok = true;
            i.btn = "Улучшить";
        } else if (lv + 1 == 2) {
            i.name = "Арбалет III: выбери путь";
            i.desc = eng::format("Снайпер — %s\nКартечь — %s", Turret::SPECS[0].desc, Turret::SPECS[1].desc);
            i.cost = gs.turret_upgrade_cost();
            i.ok = true;
            i.btn = "Снайпер";
            i.btn2 = "Картечь";
        } else {
            // At the top the numbers come from stats() and not from LEVELS, since they depend on
            // the path that was chosen.
            const Turret::Stats st = Turret::stats();
            i.name = st.name;
            i.desc = eng::format("Все турели максимального уровня: урон %s, перезарядка %.2f с, дальность %d м.",
                                 damage_text(st.damage).c_str(), st.reload, static_cast<int>(st.range));
            i.why = "Готово";
        }
    } else if (id == "walls") {
        // No camp: nothing to build walls round.
        if (camp && camp->level < 2) {
            i.name = eng::format("Кладка лагеря %d", camp->level + 1);
            i.desc = "Каменная стенка вокруг костра: +150 к прочности лагеря.";
            i.cost = gs.camp_wall_cost();
            i.ok = true;
            i.btn = "Построить";
        } else {
            i.name = "Кладка лагеря";
            i.desc = camp ? "Лагерь укреплён полностью." : "Нет лагеря.";
            i.why = camp ? "Готово" : "Нет лагеря";
        }
    } else if (id == "repair") {
        i.name = "Починить лагерь";
        // Strength is rounded up, so a camp with 0.3 left shows 1 and not 0.
        const std::string now =
            camp ? eng::format("%d / %d", static_cast<int>(std::ceil(camp->hp)), static_cast<int>(camp->max_hp)) : "—";
        i.desc = eng::format("+40%% прочности.  Сейчас: %s", now.c_str());
        i.cost = gs.camp_repair_cost();
        // The margin of half a point keeps a tiny loss from offering a repair: 199.6 of 200 counts
        // as whole.
        i.ok = camp && camp->is_alive() && camp->hp < camp->max_hp - 0.5;
        i.why = "Лагерь цел";
        i.btn = "Починить";
    } else if (id == "hide") {
        const std::string full = eng::format(FULL_HIDE, static_cast<int>(Camp::RUG_HP));
        i.name = "Медвежья шкура";
        // A hide in hand keeps the card open even if the coat or the rug is already made.
        // _refresh() then blocks each of the two buttons on its own, because ok speaks for the
        // card as a whole.
        if (gs.hide > 0) {
            i.name = eng::format("Медвежья шкура ×%d", gs.hide);
            i.desc = full;
            i.cost = Cost{{"hide", 1}};
            i.ok = true;
            i.btn = gs.coat ? "Шуба есть" : "Шуба";
            i.btn2 = gs.camp_rug ? "Ковёр есть" : (camp ? "Ковёр" : "Нет лагеря");
        } else if (gs.coat && gs.camp_rug) {
            i.desc = "Шуба сшита, ковёр постелен.";
            i.why = "Готово";
        } else {
            i.desc = full + "\nШкура падает с Хозяина бора.";
            i.why = "Нет шкуры";
        }
    }
    return i;
}

// Asks the same info() as the cards, so the hint and an enabled button agree. Cards whose hint
// flag is off are passed over, such as the repair.
bool ShopMenu::can_buy_something() const {
    const GameState* gs = GameState::get();
    if (!gs) return false;
    for (const std::string& id : order()) {
        if (!lights_hint(id)) continue;
        const Info i = info(*gs, id);
        if (i.ok && gs->can_afford(i.cost)) return true;
    }
    return false;
}

// False before _ready() as well, when there is no root yet.
bool ShopMenu::is_open() const { return _root && _root->is_visible(); }

// Builds the widgets once and leaves the screen hidden; the texts and prices come later, from
// _refresh().
void ShopMenu::_ready() {
    _root = menu_kit::screen_root(this, "ShopRoot");
    _root->set_mouse_filter(eng::MouseFilter::STOP);
    _panel = menu_kit::modal_panel(_root, Color(0.02f, 0.03f, 0.05f, 0.55f), 0.0f);
    auto* col = _panel->add<eng::VBoxContainer>();
    col->add_theme_constant_override("separation", 6);
    menu_kit::add_label(col, "Магазин", 40, UITheme::ACCENT, true)->set_horizontal_alignment(eng::HAlign::CENTER);
    _wallet = menu_kit::add_label(col, "", 18, UITheme::DIM);
    _wallet->set_horizontal_alignment(eng::HAlign::CENTER);
    auto* grid = col->add<eng::GridContainer>();
    grid->set_columns(4);
    grid->add_theme_constant_override("h_separation", 12);
    grid->add_theme_constant_override("v_separation", 12);
    // The cards fill the grid in the order they are added, four to a row, so this loop decides
    // their places.
    for (const std::string& id : order()) _make_card(grid, id);
    auto* close = col->add<eng::Button>(TouchMode::enabled ? "Закрыть" : "Закрыть  (Tab / Esc)");
    close->set_name("Close");
    _close = close;
    close->set_custom_minimum_size(Vec2(0.0f, 44.0f));
    menu_kit::wire_button(close);
    close->pressed.connect(this, [this] { toggle(); });
    if (GameState* gs = GameState::get()) {
        // A closed shop ignores changes of resources, since toggle() refreshes it on opening.
        gs->resources_changed.connect(this, [this](const std::string&, int) {
            if (is_open()) _refresh();
        });
        // A level bought through the host shows as bought at once.
        gs->upgraded.connect(this, [this](const std::string&) {
            if (is_open()) _refresh();
        });
    }
    _root->hide();
}

// Makes the widgets of one card and keeps pointers to them under its id. Texts stay empty here,
// and both buttons are made for every card, so _refresh() never has to add or remove any.
void ShopMenu::_make_card(eng::Control* grid, const std::string& id) {
    Card c;
    c.card = trade_kit::card_panel(grid, 275.0f, 14);
    c.card->set_name(id);
    auto* col = c.card->add<eng::VBoxContainer>();
    col->add_theme_constant_override("separation", 3);
    auto* head = col->add<eng::HBoxContainer>();
    head->add_theme_constant_override("separation", 8);
    head->set_custom_minimum_size(Vec2(0.0f, 50.0f));  // a title of two lines
    c.icon = head->add<DrawnControl>();
    c.icon->set_custom_minimum_size(Vec2(44.0f, 44.0f));
    c.icon->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    c.icon->set_mouse_filter(eng::MouseFilter::IGNORE);
    // The drawing runs later, at each redraw, so the function keeps its own copy of the id.
    c.icon->on_draw = [this, id](DrawnControl& d) { _draw_icon(d, id); };
    c.name = menu_kit::add_label(head, "", 21, UITheme::TEXT, true);
    c.name->set_vertical_alignment(eng::VAlign::CENTER);
    c.name->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    c.name->set_autowrap(true);
    c.desc = menu_kit::add_label(col, "", 16, UITheme::DIM);
    c.desc->set_autowrap(true);
    c.desc->set_custom_minimum_size(Vec2(245.0f, 44.0f));
    c.cost = col->add<eng::VBoxContainer>();
    c.cost->add_theme_constant_override("separation", 2);
    // An empty stretch takes up the spare height and pushes the buttons to the bottom, so they
    // line up along a row of cards with texts of different length.
    auto* fill = col->add<eng::Control>();
    fill->set_v_size_flags(eng::SIZE_EXPAND_FILL);
    fill->set_mouse_filter(eng::MouseFilter::IGNORE);
    auto* row = col->add<eng::HBoxContainer>();
    row->add_theme_constant_override("separation", 8);
    for (eng::Button** b : {&c.btn, &c.btn2}) {
        *b = row->add<eng::Button>("");
        (*b)->set_custom_minimum_size(Vec2(0.0f, 44.0f));
        (*b)->set_h_size_flags(eng::SIZE_EXPAND_FILL);
        (*b)->add_theme_font_size_override("font_size", 20);
        menu_kit::wire_button(*b);
    }
    c.btn->pressed.connect(this, [this, id] { _buy(id); });
    c.btn2->pressed.connect(this, [this, id] { _buy2(id); });
    c.btn2->hide();
    _cards[id] = c;
}

// Brings every card in line with the game state. It does nothing until the wallet label exists.
void ShopMenu::_refresh() {
    const GameState* gs = GameState::get();
    if (!gs || !_wallet) return;
    _wallet->set_text(
        eng::format("Монеты: %d   •   Дерево: %d   •   Камень: %d   •   Песок: %d", gs->coins, gs->wood, gs->stone, gs->sand));
    for (auto& [id, c] : _cards) {
        const Info i = info(*gs, id);
        c.name->set_text(menu_kit::keep_last_word(i.name));
        c.desc->set_text(i.desc);
        trade_kit::fill_cost_lines(c.cost, *gs, i.cost, 17);
        // Both conditions are needed: ok says that the thing is on offer, can_afford() that it can
        // be paid for.
        const bool can = i.ok && gs->can_afford(i.cost);
        c.btn->set_text(i.ok ? i.btn : i.why);
        // The hide card stays ok while the player holds a hide, so a coat already made has to
        // block this button separately.
        c.btn->set_disabled(!can || (id == "hide" && gs->coat));
        c.btn2->set_visible(i.btn2.has_value());
        c.btn2->set_text(i.btn2.value_or(""));
        // The rug needs a camp to lie in and can be laid once, so either condition blocks the
        // second button.
        c.btn2->set_disabled(!can || (id == "hide" && (gs->camp_rug || !camp_of(*gs))));
        // A card with two choices describes both of them and gets a taller text area, 96 instead
        // of 44.
        c.desc->set_custom_minimum_size(Vec2(245.0f, i.btn2 ? 96.0f : 44.0f));
        c.icon->queue_redraw();
    }
}

// Opens a closed shop and closes an open one. A false from flip() ends the call, so the refresh,
// the focus and the animation are done only when it reports true.
void ShopMenu::toggle() {
    if (!_root || !trade_kit::flip(_root)) return;
    _refresh();
    std::vector<eng::Button*> buttons;
    // Buttons are collected in the order shown, not in the order of the map. at() relies on
    // _ready() having made a card for each id.
    for (const auto& id : order()) buttons.push_back(_cards.at(id).btn);
    trade_kit::focus_first(buttons, _close);
    trade_kit::open_anim(_panel);
}

bool ShopMenu::_buy_walls(GameState& gs) {
    Camp* camp = camp_of(gs);
    const Cost cost = gs.camp_wall_cost();
    // The spending stands last, so nothing is paid when there is no camp or no step to buy.
    if (!camp || cost.empty() || !gs.spend(cost)) return false;
    gs.stat_add("built");
    NetLink* net = NetLink::get();
    if (net && net->is_client()) {
        // The host decides; the camp changes when its "camp_lv" arrives.
        net->to_host(proto::msg::CAMP_WALLS, {{"level", camp->level}, {"paid", cost.to_variant()}});
        return true;
    }
    camp->upgrade_walls();
    // The others are told only in an active net game, and after the upgrade, so that they get the
    // new level.
    if (ReplicationLink* r = net && net->active ? ReplicationLink::live() : nullptr) r->camp_level_changed();
    return true;
}

bool ShopMenu::_buy_repair(GameState& gs) {
    Camp* camp = camp_of(gs);
    const Cost cost = gs.camp_repair_cost();
    // A camp that has fallen cannot be repaired, and the test comes before the spending so that no
    // resources are lost on it.
    if (!camp || !camp->is_alive() || !gs.spend(cost)) return false;
    gs.stat_add("repairs");
    NetLink* net = NetLink::get();
    // On a client the camp's strength does not change here; true means that the cost is paid and
    // the request sent.
    if (net && net->is_client()) {
        net->to_host(proto::msg::CAMP_REPAIR, {{"paid", cost.to_variant()}});
        return true;
    }
    camp->repair(Camp::REPAIR_AMOUNT);
    if (ReplicationLink* r = net && net->active ? ReplicationLink::live() : nullptr) r->send_structures();
    return true;
}

// The main button. Placing a structure leaves early, while the other purchases share the refresh
// and the pulse at the end; a failed one returns before both.
void ShopMenu::_buy(const std::string& id) {
    GameState* gs = GameState::get();
    if (!gs) return;
    if (const StructureKind* kind = StructureKind::of_card(id)) {
        const Info i = info(*gs, id);
        // State and price are read again at the press and not taken from what the card last
        // showed.
        if (!i.ok || !gs->can_afford(i.cost)) {
            menu_kit::play("error", -4.0f);
            return;
        }
        // The shop closes before building starts. Nothing is spent here; only the kind to be
        // placed is passed on.
        toggle();
        if (build) build->start(kind->word);
        return;
    }
    if (id == "turret_up") {
        // At the step with two paths the main button means the sniper. At any other step no path
        // is named.
        if (!gs->upgrade_turrets(gs->turret_upgrade_takes_spec() ? "sniper" : "")) return;
        menu_kit::play("upgrade", -2.0f);
    } else if (id == "walls") {
        if (!_buy_walls(*gs)) return;
        menu_kit::play("buy", -2.0f);
    } else if (id == "hide") {
        if (!gs->make_coat()) {
            menu_kit::play("error", -4.0f);
            return;
        }
        menu_kit::play("upgrade", -2.0f);
    } else if (id == "repair") {
        if (!_buy_repair(*gs)) return;
        menu_kit::play("build", -2.0f);
    } else {
        return;
    }
    _refresh();
    trade_kit::pulse(_cards.at(id).card);
}

// The second button, which only two cards ever show: the rug for the hide and the shotgun path for
// the turrets. Any other id is ignored.
void ShopMenu::_buy2(const std::string& id) {
    GameState* gs = GameState::get();
    if (!gs) return;
    if (id == "hide") {
        if (!gs->make_rug()) {
            menu_kit::play("error", -4.0f);
            return;
        }
        menu_kit::play("build", -2.0f);
    } else if (id == "turret_up") {
        // Needs no test of the level here, because info() names a second button for this card only
        // at the step where a path is chosen.
        if (!gs->upgrade_turrets("shotgun")) return;
        menu_kit::play("upgrade", -2.0f);
    } else {
        return;
    }
    _refresh();
}

// Draws in a space of about 44 by 44, the least size of the icon. Later shapes cover earlier ones,
// so the order of the calls matters.
void ShopMenu::_draw_icon(DrawnControl& d, const std::string& id) const {
    if (const StructureKind* kind = StructureKind::of_card(id)) {
        if (kind->card.icon) kind->card.icon(d);
        return;
    }
    const Color wood = menu_kit::ICON_WOOD, grey = menu_kit::ICON_GREY;
    if (id == "turret_up") {
        // The turret's own icon is drawn first and the arrow over it, so the upgrade follows any
        // change of that icon.
        if (const StructureKind* turret = StructureKind::find("turret"); turret && turret->card.icon) turret->card.icon(d);
        menu_kit::icon_up_arrow(d, Vec2(37, 10));
    } else if (id == "walls") {
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) {
                // Bricks of 11 by 7 on a step of 12 by 8 leave a gap of 1. The middle row is
                // shifted by half a step: its first brick is at x 10, y 24, that of the bottom row
                // at x 4, y 32.
                const float x = 4.0f + static_cast<float>(k) * 12.0f + (r % 2 ? 6.0f : 0.0f);
                d.draw_rect(eng::Rect2(Vec2(x, 40.0f - 8.0f * static_cast<float>(r + 1)), Vec2(11, 7)), grey);
            }
        d.draw_circle(Vec2(22, 10), 5.0f, Color(1.0f, 0.5f, 0.12f));
        d.draw_circle(Vec2(22, 11), 2.5f, Color(1.0f, 0.85f, 0.35f));
    } else if (id == "repair") {
        d.draw_line(Vec2(8, 38), Vec2(24, 14), wood, 4.0f);
        d.draw_colored_polygon({Vec2(16, 8), Vec2(30, 18), Vec2(26, 24), Vec2(12, 14)}, grey);
        // The green disc with a white cross goes over the lower right corner, after the tool.
        d.draw_circle(Vec2(33, 33), 9.0f, Color(0.3f, 0.75f, 0.35f));
        d.draw_line(Vec2(33, 28), Vec2(33, 38), Color(1, 1, 1), 2.5f);
        d.draw_line(Vec2(28, 33), Vec2(38, 33), Color(1, 1, 1), 2.5f);
    } else if (id == "hide") {
        d.draw_colored_polygon({Vec2(8, 16), Vec2(16, 12), Vec2(28, 12), Vec2(36, 16), Vec2(40, 30), Vec2(32, 40),
                                Vec2(12, 40), Vec2(4, 30)},
                               Color(0.5f, 0.33f, 0.2f));
        // The head covers the upper edge of the skin, and the eyes are drawn last to stay on top
        // of it.
        d.draw_circle(Vec2(22, 12), 7.0f, Color(0.36f, 0.23f, 0.14f));
        d.draw_circle(Vec2(19, 11), 1.5f, Color(0.05f, 0.05f, 0.05f));
        d.draw_circle(Vec2(25, 11), 1.5f, Color(0.05f, 0.05f, 0.05f));
    }
}

void ShopMenu::_input(eng::InputEvent& e) {
    GameState* gs = GameState::get();
    if (e.is_action_pressed("shop")) {
        // Pause and game over stop only the opening; an open shop can still be closed by its key.
        if (!is_open() && gs && (gs->is_paused() || gs->game_over)) return;
        // No shop at sea.
        if (gs && voyage_under_way(gs->voyage_info())) return;
        e.set_handled();
        // A building in progress is cancelled first, so that the shop and the placing of a
        // structure are not active together.
        if (build && build->active()) build->cancel();
        toggle();
    } else if (is_open() && e.is_action_pressed("pause")) {
        e.set_handled();
        toggle();
    }
}

}  // namespace game
