/*
 * Runs the merchant's trade screen. The static view() turns the Merchant and the GameState into
 * rows of text, where a button row carries the operation it performs; refresh() rebuilds both
 * columns from these rows and stores the operations in _ops, and a press runs one by its index and
 * refreshes again. Resource changes from elsewhere queue one refresh, while _process() renews the
 * info line and closes the screen when trading can't go on. Much of the code reserves room in
 * advance, so that buttons don't move under the pointer.
 */
#include "game/trade/trade_panel.h"

#include <algorithm>
#include <cmath>

#include "engine/core/text.h"
#include "engine/input/input_event.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "game/core/canvas_layers.h"
#include "game/core/game_state.h"
#include "game/core/touch_mode.h"
#include "game/core/net_link.h"
#include "game/trade/merchant.h"
#include "game/trade/trade_kit.h"
#include "game/visual/menu_kit.h"
#include "game/visual/ui_theme.h"

namespace game {

using eng::Color;
using eng::Vec2;
using Row = TradePanel::Row;

namespace {

const Color GREEN(0.6f, 0.95f, 0.6f);
const Color RUMOR(0.9f, 0.86f, 0.72f);
// The least width of the side column; refresh() widens it when a button's longest text needs more.
constexpr float SIDE_WIDTH = 360.0f;

Row line(Row::Kind kind, const std::string& text, const Color& color, int size) {
    Row r;
    r.kind = kind;
    r.text = text;
    r.color = color;
    r.size = size;
    return r;
}

Row heading(const char* text) { return line(Row::HEADING, text, UITheme::ACCENT, 24); }

// An empty `problem` means the operation is possible. Otherwise the reason is appended to the
// label and the button is disabled.
Row button(const std::string& label, const std::string& problem, std::function<bool(Merchant&)> op, float height = 40.0f) {
    Row r = line(Row::BUTTON, TradePanel::button_text(label, problem), UITheme::TEXT, 17);
    r.height = height;
    r.disabled = !problem.empty();
    r.op = std::move(op);
    return r;
}

// Tells a good that is sold out, which still has an entry with 0, from one that has no entry at
// all. The amount alone would not show the difference.
bool in_stock_list(const Cost& stock, const std::string& id) {
    for (const auto& [k, n] : stock)
        if (k == id) return true;
    return false;
}

// The held amount is capped at the need: with 14 held of 10 needed the line shows 10 / 10.
std::string order_text(const Merchant& m, const GameState& gs) {
    Cost need;
    Cost::from_variant(gs.trade_order.get("need", eng::Dictionary{}), need);
    std::string parts;
    for (const auto& [k, n] : need)
        parts += (parts.empty() ? "" : ", ") +
                 eng::format("%s %d / %d", GameState::display_name(k).c_str(), std::min(gs.get_resource(k), n), n);
    // An order made on this visit can still be delivered on the next one; an order from an earlier
    // visit is shown as being on its last day.
    const int made = static_cast<int>(gs.trade_order.get("visit", 0).as_int());
    const char* when = made == m.visit ? "\nЖдёт и в следующий приезд." : "\nПоследний срок — сегодня!";
    return eng::format("Привези: %s. Награда — %d монет.%s", parts.c_str(),
                       static_cast<int>(gs.trade_order.get("reward", 0).as_int()), when);
}

}  // namespace

std::string TradePanel::button_text(const std::string& label, const std::string& problem) {
    return problem.empty() ? label : eng::format("%s  —  %s", label.c_str(), problem.c_str());
}

// `hold_line` forces the ship's hold line even when both amounts are 0, which lets refresh()
// measure the text at its full height.
std::string TradePanel::info_text(const Merchant& m, const GameState& gs, bool hold_line) {
    std::string s = eng::format("Монеты: %d   •   у Савы на твои ресурсы: %d мон.   •   отчалит через %d с", gs.coins,
                                m.purse_left(), static_cast<int>(m.time_left()));
    if (hold_line || gs.ship_powder > 0 || gs.ship_planks > 0)
        s += eng::format("\nВ трюме корабля: порох %d / %d, доски %d / %d", gs.ship_powder, Merchant::HOLD_MAX, gs.ship_planks,
                         Merchant::HOLD_MAX);
    const NetLink* net = NetLink::get();
    if (net && net->active) s += "\nТовар общий на всех — цены в сети выше";
    return s;
}

// Only reads its arguments and touches no controls. `listed` names the resources whose optional
// sale rows must stay although none is held any more.
TradePanel::View TradePanel::view(const Merchant& m, const GameState& gs, const std::vector<std::string>& listed) {
    View v;
    v.info = info_text(m, gs);
    v.goods.push_back(heading("Товары"));
    for (const Merchant::Good& g : Merchant::GOODS) {
        const std::string id = g.id;
        const bool rumor = id == "rumor";
        // The rumour is offered whatever the stock holds. A sold-out good keeps its row, dimmed,
        // so the rows below it stay in place.
        if (!rumor && !in_stock_list(m.stock, id)) continue;
        const int left = m.stock.get(id);
        std::string head = eng::format("%s  •  %d мон.", g.name, Merchant::price(id));
        if (rumor && m.rumor_bought()) head = "Слухи  •  куплено";
        if (!rumor) head += eng::format("  •  осталось %d", left);
        if (id == "bandage") head += eng::format("  (у тебя %d)", gs.bandages);
        if (id == "canvas" && gs.canvas > 0) head += "  (у тебя есть)";
        v.goods.push_back(line(Row::HEAD, head, rumor || left > 0 ? UITheme::ACCENT : UITheme::DIM, 18));
        v.goods.push_back(line(Row::DESC, g.desc, UITheme::DIM, 15));
        const char* label = rumor ? (m.rumor_bought() ? "Послушать ещё раз" : "Послушать") : "Купить";
        // The operation captures the id by value and gets the merchant as an argument when
        // pressed, so it holds no pointer to the merchant this view was built from.
        v.goods.push_back(button(
            label, m.buy_problem(id), [id](Merchant& t) { return t.buy(id); }, 36.0f));
    }

    v.side.push_back(heading("Продать Саве"));
    for (const Merchant::Sale& s : Merchant::SELL) {
        const std::string kind = s.kind;
        const bool optional = std::find_if(Merchant::SELL_IF_HAVE.begin(), Merchant::SELL_IF_HAVE.end(),
                                           [&kind](const char* k) { return kind == k; }) != Merchant::SELL_IF_HAVE.end();
        // An optional resource is left out only when none is held and it was not listed earlier in
        // this opening. Selling the last of it therefore leaves the row in place.
        if (optional && gs.get_resource(kind) <= 0 && std::find(listed.begin(), listed.end(), kind) == listed.end()) continue;
        // "дерево 10", as the swaps and costs name amounts: "10 дерево" reads as broken Russian.
        const std::string label = eng::format("%s → %d мон.  (у тебя %d)", gs.cost_text(Cost{{kind, s.amount}}).c_str(), s.coins,
                                              gs.get_resource(kind));
        v.side.push_back(button(label, m.sell_problem(kind), [kind](Merchant& t) { return t.sell(kind); }));
        // The text the button would have with the merchant's purse empty. _fill() measures it, so
        // the column is already wide enough when that reason appears.
        v.side.back().room = button_text(label, Merchant::PURSE_EMPTY);
    }
    v.side.push_back(heading("Обмен"));
    // swaps_now() yields indices into SWAPS, not ids.
    for (int i : m.swaps_now()) {
        const Merchant::Swap& sw = Merchant::SWAPS[static_cast<size_t>(i)];
        const std::string id = sw.id;
        const std::string label =
            eng::format("%s → %s  (ещё %d)", gs.cost_text(sw.gives).c_str(), gs.cost_text(sw.gets).c_str(), m.swap_left(id));
        v.side.push_back(button(label, m.swap_problem(id), [id](Merchant& t) { return t.swap(id); }));
        v.side.back().room = button_text(label, Merchant::SWAPS_DONE);
    }
    v.side.push_back(heading("Заказ Савы"));
    if (m.order_active()) {
        v.side.push_back(line(Row::DESC, order_text(m, gs), UITheme::TEXT, 16));
        const std::string deliver =
            eng::format("Сдать заказ (+%d мон.)", static_cast<int>(gs.trade_order.get("reward", 0).as_int()));
        v.side.push_back(button(
            deliver, m.order_problem(), [](Merchant& t) { return t.deliver_order(); }, 44.0f));
        v.side.back().room = button_text(deliver, Merchant::ORDER_SHORT);
    } else {
        v.side.push_back(line(Row::TEXT, "Заказ сдан — спасибо! Новый в следующий приезд.", GREEN, 16));
    }
    v.rumor_shown = m.rumor_bought();
    // Filled in before the purchase too: refresh() needs the text to size the invisible twin.
    v.rumor = "Сава говорит:\n" + m.rumor_text();
    return v;
}

TradePanel::TradePanel() : eng::CanvasLayer(canvas_layer::TRADE) {
    set_name("TradePanel");
    // Opening the screen sets the menu pause, and the panel has to go on handling input, its
    // animation and the closing check during it.
    set_process_mode(eng::ProcessMode::ALWAYS);
}

TradePanel::~TradePanel() {
    // Cleared only while it still points here, so a panel registered later is not dropped by the
    // end of an older one.
    if (inst == this) inst.reset();
}

void TradePanel::_enter_tree() { inst = this; }

void TradePanel::_exit_tree() {
    if (inst == this) inst.reset();
}

// Also false before _ready() has built the root.
bool TradePanel::is_open() const { return _root && _root->is_visible(); }

void TradePanel::_ready() {
    _root = menu_kit::screen_root(this, "TradeRoot");
    _root->set_mouse_filter(eng::MouseFilter::STOP);
    _panel = menu_kit::modal_panel(_root, Color(0.02f, 0.03f, 0.05f, 0.55f), 0.0f);
    auto* col = _panel->add<eng::VBoxContainer>();
    col->add_theme_constant_override("separation", 8);
    menu_kit::add_label(col, "Лодка Савы", 38, UITheme::ACCENT, true)->set_horizontal_alignment(eng::HAlign::CENTER);
    _info = menu_kit::add_label(col, "", 17, UITheme::DIM);
    _info->set_horizontal_alignment(eng::HAlign::CENTER);
    auto* row = col->add<eng::HBoxContainer>();
    row->add_theme_constant_override("separation", 22);
    _goods = row->add<eng::VBoxContainer>();
    _goods->set_custom_minimum_size(Vec2(430.0f, 0.0f));
    _goods->add_theme_constant_override("separation", 6);
    _side = row->add<eng::VBoxContainer>();
    _side->set_custom_minimum_size(Vec2(SIDE_WIDTH, 0.0f));
    _side->add_theme_constant_override("separation", 6);
    _rumor = menu_kit::add_label(col, "", 16, RUMOR);
    _rumor->set_autowrap(true);
    _rumor->set_custom_minimum_size(Vec2(810.0f, 0.0f));
    _rumor->hide();
    // Bought, the rumour grew the panel, which was then scaled anew to fit: every button moved
    // under the pointer. Its unseen twin holds the same room until then.
    _rumor_room = menu_kit::add_label(col, "", 16, RUMOR);
    _rumor_room->set_modulate(Color(1.0f, 1.0f, 1.0f, 0.0f));  // its outline and shadow too
    _rumor_room->set_autowrap(true);
    _rumor_room->set_custom_minimum_size(Vec2(810.0f, 0.0f));
    _rumor_room->set_mouse_filter(eng::MouseFilter::IGNORE);
    _close = col->add<eng::Button>(TouchMode::enabled ? "Закрыть" : "Закрыть  (E / Esc)");
    _close->set_name("Close");
    _close->set_custom_minimum_size(Vec2(0.0f, 44.0f));
    menu_kit::wire_button(_close);
    _close->pressed.connect(this, [this] { close(); });
    if (GameState* gs = GameState::get()) {
        // Once at the end of the frame, however many resources one operation moved.
        gs->resources_changed.connect(this, [this](const std::string&, int) {
            eng::SceneTree* tree = get_tree();
            // While a refresh is queued further signals are dropped, since that refresh reads the
            // amounts as they are at the end of the frame.
            if (!is_open() || _refresh_queued || !tree) return;
            _refresh_queued = true;
            // The panel can be gone before the deferred call runs; the handle then yields null.
            eng::Handle<TradePanel> me(this);
            tree->call_deferred([me] {
                if (TradePanel* p = me.get()) {
                    p->_refresh_queued = false;
                    p->refresh();
                }
            });
        });
    }
    // Starts closed. The first _set_open(true) relies on it, because flip() only toggles.
    _root->hide();
}

void TradePanel::_set_open(bool on) {
    // flip() would turn a repeated open() into a close, so a request for the present state ends
    // here.
    if (!_root || on == is_open()) return;
    trade_kit::flip(_root);
    if (!on) return;
    // What was listed and how wide the side column grew counts for one opening only. Both are
    // reset before refresh() fills them again, and refresh() itself works only once flip() has
    // made the root visible.
    _listed.clear();
    _side_room = 0.0f;
    refresh();
    menu_kit::fade_in(_panel, 0.15);
    _grow = 0.96f;
    eng::Handle<TradePanel> me(this);
    auto tw = _panel->create_tween();
    // The tween moves only _grow. The panel gets it through fit_panel(), called here for the first
    // frame and then by _process(), so the opening animation and the fitting to the screen do not
    // compete over the scale.
    tw->tween_method<float>(
          [me](const float& g) {
              if (TradePanel* p = me.get()) p->_grow = g;
          },
          0.96f, 1.0f, 0.2)
        .set_trans(eng::Trans::BACK)
        .set_ease(eng::Ease::OUT);
    menu_kit::fit_panel(_panel, FIT_MARGIN, _grow);
    trade_kit::focus_first(buttons(), _close);
}

void TradePanel::open() { _set_open(true); }

void TradePanel::close() { _set_open(false); }

// Rebuilds one column and returns the widest room its buttons ask for, or 0 when no row has a
// `room` text. It appends to _ops without clearing it, as both columns share that list.
float TradePanel::_fill(eng::VBoxContainer* col, const std::vector<Row>& rows) {
    float room = 0.0f;
    // Freed at the end of the frame: the button being pressed is among them.
    for (int i = col->get_child_count() - 1; i >= 0; --i) {
        auto* c = dynamic_cast<eng::Control*>(col->get_child(i));
        // Hidden at once because the old buttons remain children until they are freed, and
        // buttons() tells them from the new ones by visibility.
        if (c) c->hide();
        col->get_child(i)->queue_free();
    }
    for (const Row& r : rows) {
        if (r.kind == Row::BUTTON) {
            auto* b = col->add<eng::Button>(r.text);
            b->set_custom_minimum_size(Vec2(0.0f, r.height));
            b->add_theme_font_size_override("font_size", r.size);
            b->set_disabled(r.disabled);
            if (!r.room.empty()) {
                // The longer text is set just to measure the button, then the real one is put
                // back.
                b->set_text(r.room);
                room = std::max(room, b->get_combined_minimum_size().x);
                b->set_text(r.text);
            }
            menu_kit::wire_button(b);
            // Numbering runs on across the columns: after 5 goods buttons the first side button
            // gets index 5.
            const size_t index = _ops.size();
            _ops.push_back(r.op);
            b->pressed.connect(this, [this, index] { _press(index); });
            continue;
        }
        eng::Label* l = menu_kit::add_label(col, r.text, r.size, r.color, r.kind == Row::HEADING);
        if (r.kind == Row::DESC) {
            l->set_autowrap(true);
            l->set_custom_minimum_size(Vec2(col == _goods ? 430.0f : SIDE_WIDTH, 0.0f));
        }
        if (r.kind == Row::TEXT) l->set_autowrap(true);
    }
    return room;
}

// Goods first, then the side column, each from top to bottom. The close button is not among them.
std::vector<eng::Button*> TradePanel::buttons() const {
    std::vector<eng::Button*> out;
    for (eng::VBoxContainer* col : {_goods, _side})
        if (col)
            for (const auto& ch : col->children())
                if (auto* b = dynamic_cast<eng::Button*>(ch.get()); b && b->is_visible()) out.push_back(b);
    return out;
}

void TradePanel::_press(size_t index) {
    Merchant* m = Merchant::inst.get();
    if (!m || index >= _ops.size() || !_ops[index]) return;
    // Resource signals sent during the operation only queue a refresh. Refreshing right then would
    // clear _ops while one of its functions is still running. Whether the operation succeeded is
    // not looked at, as the refresh shows the outcome either way.
    _ops[index](*m);
    refresh();
}

void TradePanel::refresh() {
    Merchant* m = Merchant::inst.get();
    const GameState* gs = GameState::get();
    if (!is_open() || !m || !gs) return;
    // The keyboard stays on the button at the same place.
    std::vector<eng::Button*> before = buttons();
    const eng::Control* focus = eng::Gui::get().get_focus_owner();
    const auto at = std::find(before.begin(), before.end(), focus);
    // Kept as a position, because the button itself is replaced: focus on the third button is
    // index 2, and the third new button gets it.
    const size_t focused = at == before.end() ? before.size() : static_cast<size_t>(at - before.begin());
    _view = view(*m, *gs, _listed);
    // Noted after the view is built: a resource held now is shown anyway, and from the next
    // refresh on its row stays even at 0.
    for (const Merchant::Sale& s : Merchant::SELL)
        if (std::find(_listed.begin(), _listed.end(), s.kind) == _listed.end() && gs->get_resource(s.kind) > 0)
            _listed.emplace_back(s.kind);
    // The first barrel or bundle bought adds the hold's line: its room is kept from the opening.
    _info->set_text(info_text(*m, *gs, true));
    // The height is measured with the hold line present and kept as the minimum before the real
    // text goes in.
    _info->set_custom_minimum_size(Vec2(0.0f, _info->get_combined_minimum_size().y));
    _info->set_text(_view.info);
    _ops.clear();
    _fill(_goods, _view.goods);
    // The room never shrinks during one opening: after 400 a later 380 still leaves 400.
    _side_room = std::max(_side_room, _fill(_side, _view.side));
    _side->set_custom_minimum_size(Vec2(std::max(SIDE_WIDTH, _side_room), 0.0f));
    // Exactly one of the two labels is visible, so the column holds the rumour's room once, not
    // twice.
    _rumor->set_visible(_view.rumor_shown);
    _rumor->set_text(_view.rumor_shown ? _view.rumor : std::string());
    _rumor_room->set_visible(!_view.rumor_shown);
    _rumor_room->set_text(_view.rumor_shown ? std::string() : _view.rumor);
    _t = 0.0;
    // Taken after both columns are filled, since the index counts across them.
    const std::vector<eng::Button*> now = buttons();
    if (focused < now.size()) now[focused]->grab_focus();
}

void TradePanel::_process(double delta) {
    if (!is_open()) return;
    const Merchant* m = Merchant::inst.get();
    const GameState* gs = GameState::get();
    // Closes by itself when the merchant is gone or no longer present, or the game is over. This
    // also lifts the menu pause through flip().
    if (!m || !m->present || !gs || gs->game_over) {
        close();
        return;
    }
    _t += delta;
    // Twice a second is enough for a countdown in whole seconds; refresh() restarts the interval
    // because it has just set the line.
    if (_t > 0.5) {
        _t = 0.0;
        _view.info = info_text(*m, *gs);
        _info->set_text(_view.info);
    }
    // Repeated every frame, since _grow changes during the opening and a refresh can change the
    // panel's size.
    menu_kit::fit_panel(_panel, FIT_MARGIN, _grow);
}

// Before the pause menu and the trader see the key: the press that closes does not reopen.
void TradePanel::_input(eng::InputEvent& e) {
    // While closed the panel leaves every key to the others.
    if (!is_open()) return;
    if (menu_kit::is_close_event(e) || e.is_action_pressed("interact") || e.is_action_pressed("cancel")) {
        e.set_handled();
        close();
    }
}

}  // namespace game
