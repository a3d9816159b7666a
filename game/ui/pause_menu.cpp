/*
 * Runs the in-game pause menu: a column of buttons beside a text summary of the run. The frame and
 * buttons are built once in _ready and hidden; toggle() shows or hides them, sets the pause and
 * mouse mode, and on opening rebuilds the summary. summary() yields lines tagged with a kind,
 * which _rebuild_summary() turns into styled labels. Sub-windows are tracked by handles, make the
 * menu's buttons unfocusable while open and return the focus through their closed signal; toggle()
 * does nothing while one is up.
 */
#include "game/ui/pause_menu.h"

#include <cmath>

#include "engine/core/text.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/center_container.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "game/build/camp.h"
#include "game/build/turret.h"
#include "game/core/canvas_layers.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/records.h"
#include "game/core/touch_mode.h"
#include "game/core/run_queries.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/gather/notes.h"
#include "game/trade/merchant.h"
#include "game/ui/how_to_play_panel.h"
#include "game/ui/hud.h"
#include "game/ui/kraken_briefing.h"
#include "game/ui/note_panel.h"
#include "game/visual/menu_kit.h"
#include "game/ui/settings_panel.h"
#include "game/visual/ui_theme.h"
#include "game/world/day_cycle.h"

namespace game {

using eng::Color;
using eng::Vec2;

namespace {
// summary() joins items with this and _rebuild_summary() passes the same constant to
// set_items_text, so both sides must keep using one separator.
constexpr const char* SEP = "   ·   ";

std::string lower(const std::string& s) {
    // The phase names are Cyrillic words with one capital: Д В Н Р.
    static const std::pair<const char*, const char*> CAPS[] = {{"День", "день"}, {"Вечер", "вечер"}, {"Ночь", "ночь"},
                                                             {"Рассвет", "рассвет"}};
    // Whole words are compared because a byte-wise tolower does not lower Cyrillic letters in
    // UTF-8. A name missing from the table comes back unchanged, capital included.
    for (const auto& [a, b] : CAPS)
        if (s == a) return b;
    return s;
}

}  // namespace

// The order of push_back is the order on screen. The method reads state and builds no widgets; the
// kind of each line decides its font, size and colour later.
std::vector<PauseMenu::Line> PauseMenu::summary(const GameState& gs) {
    std::vector<Line> out;
    // The phase indexes PHASE_NAMES, so it is clamped to 0..3 to keep an odd value from reading
    // outside the names.
    const int phase = std::clamp(gs.phase, 0, 3);
    std::string first = eng::format("День %d — %s", gs.day, lower(GameState::PHASE_NAMES[phase]).c_str());
    if (const auto* cycle = gs.day_clock()) {
        // Fractions are cut and negative time becomes 0. With 125.7 seconds left, left is 125 and
        // the text reads 2:05; %02d supplies the zero.
        const int left = std::max(0, static_cast<int>(cycle->time_left()));
        first += eng::format("  ·  %d:%02d", left / 60, left % 60);
    }
    out.push_back({Line::TITLE, first});

    out.push_back({Line::HEADING, "Ресурсы"});
    out.push_back({Line::TEXT, eng::format("Дерево %d%sКамень %d%sПесок %d%sМонеты %d", gs.wood, SEP, gs.stone, SEP, gs.sand, SEP,
                                           gs.coins)});

    // Only things the player has are collected, and with none of them the whole line is left out
    // rather than shown blank.
    std::vector<std::string> extras;
    if (gs.heal_items_count() > 0) extras.push_back(gs.heal_items_text() + " (H)");
    if (gs.hide > 0) extras.push_back(eng::format("Медвежья шкура %d (магазин)", gs.hide));
    if (gs.coat) extras.push_back("Шуба");
    if (gs.camp_rug) extras.push_back("Ковёр в лагере");
    if (gs.canvas > 0) extras.push_back(eng::format("Парусина %d", gs.canvas));
    if (gs.silk > 0) extras.push_back(eng::format("Шёлк %d", gs.silk));
    if (gs.ship_powder > 0 || gs.ship_planks > 0)
        extras.push_back(eng::format("В трюме: порох %d, доски %d", gs.ship_powder, gs.ship_planks));
    if (gs.whet_mult() > 1.0) extras.push_back("Наточено до рассвета");
    if (!extras.empty()) {
        std::string s;
        // The separator goes in front of each item but the first, so two items give one separator
        // and none trails at the end.
        for (const std::string& e : extras) s += (s.empty() ? "" : SEP) + e;
        out.push_back({Line::WARM, s});
    }

    // There are three outcomes: a merchant on the shore gets a warm line, an absent one a faint
    // line about the next visit, and during a voyage or after a win an absent one gets no line.
    if (const Merchant* m = Merchant::inst.get()) {
        if (m->present)
            out.push_back({Line::WARM, "Торговец Сава у берега — E у лодки"});
        else if (!voyage_under_way(gs.voyage_info()) && !gs.won)
            out.push_back({Line::FAINT, "Торговец Сава: " + Merchant::next_text()});
    }

    out.push_back({Line::HEADING, "Инструменты"});
    out.push_back({Line::TEXT, std::string(gs.axe().name) + SEP + gs.shovel().name + SEP + gs.pick().name});

    out.push_back({Line::HEADING, "Защита"});
    std::string camp = "Лагерь —";
    // Health is rounded up, so a camp with 0.4 left reads 1 and not 0 while it still stands.
    // Without a camp the dash from the line above remains.
    if (const auto* c = Camp::of(&gs))
        camp = eng::format("Лагерь %d / %d", static_cast<int>(std::ceil(c->hp)), static_cast<int>(std::ceil(c->max_hp)));
    out.push_back({Line::TEXT, camp + eng::format("%sТурели: %d × %s%sФакелы: %d", SEP, gs.count_of("turrets"),
                                                  Turret::stats_of(gs.turret_level, gs.turret_spec).name.c_str(), SEP,
                                                  gs.count_of("torches"))});

    // The ship section needs a shipyard, and its durability line also needs an active voyage whose
    // view has a ship.
    if (gs.shipyard_node()) {
        out.push_back({Line::HEADING, "Корабль"});
        out.push_back({Line::TEXT, Hud::ship_text()});
        if (const auto* v = gs.voyage_info()) {
            const VoyageView view = v->voyage_view();
            if (view.active() && view.ship)
                out.push_back({Line::TEXT, eng::format("Прочность корабля: %d / %d", static_cast<int>(std::ceil(view.ship_hp)),
                                                       static_cast<int>(view.ship_max_hp))});
        }
    }

    const eng::Dictionary st = gs.run_stats();
    out.push_back({Line::HEADING, "Забег"});
    out.push_back({Line::TEXT, eng::format("Ночей пережито: %lld%sВрагов: %lld%sВремя: %s",
                                           static_cast<long long>(st.get("nights", 0).as_int()), SEP,
                                           static_cast<long long>(st.get("kills", 0).as_int()), SEP,
                                           Records::fmt_time(st.get("time", 0.0).as_float()).c_str())});

    const eng::Dictionary rec = Records::load_all();
    // Records appear only once a run has been recorded. The wins line is nested here, so it too
    // depends on runs being above 0.
    if (rec.get("runs", 0).as_int() > 0) {
        out.push_back({Line::FAINT,
                       eng::format("Рекорд: %lld ноч., %lld врагов", static_cast<long long>(rec.get("best_nights", 0).as_int()),
                                   static_cast<long long>(rec.get("best_kills", 0).as_int()))});
        if (rec.get("wins", 0).as_int() > 0)
            out.push_back(
                {Line::GOLD, eng::format("Побед над Кракеном: %lld", static_cast<long long>(rec.get("wins", 0).as_int()))});
    }
    return out;
}

PauseMenu::PauseMenu() : eng::CanvasLayer(canvas_layer::PAUSE) {
    set_name("PauseMenu");
    // The menu must go on receiving input in the paused tree, since the same key and buttons have
    // to end the pause.
    set_process_mode(eng::ProcessMode::ALWAYS);
}

PauseMenu::~PauseMenu() = default;

void PauseMenu::_ready() {
    _root = menu_kit::screen_root(this, "PauseRoot");
    _root->set_mouse_filter(eng::MouseFilter::STOP);
    // The frozen world shows through, darkened and cooled.
    _panel = menu_kit::modal_panel(_root, Color(0.03f, 0.045f, 0.07f, 0.62f), 760.0f);
    auto* cols = _panel->add<eng::HBoxContainer>();
    cols->add_theme_constant_override("separation", 24);

    auto* left = cols->add<eng::VBoxContainer>();
    left->set_custom_minimum_size(Vec2(320.0f, 0.0f));
    left->add_theme_constant_override("separation", 12);
    menu_kit::add_label(left, "Пауза", 44, UITheme::ACCENT, true);
    _add_button(left, "Продолжить", &PauseMenu::toggle);
    _add_button(left, "Как играть", &PauseMenu::_on_help);
    // This button is kept by pointer because toggle() rewrites its text with the count, after
    // which button(NOTES) would no longer find it. The other buttons keep their text and are
    // looked up by it.
    _notes_btn = _add_button(left, NOTES, &PauseMenu::_on_notes);
    _add_button(left, BRIEFING, &PauseMenu::_on_briefing);
    _add_button(left, "Настройки", &PauseMenu::_on_settings);
    _add_button(left, "Главное меню", &PauseMenu::_on_main_menu);

    auto* rule = cols->add<eng::ColorRect>(Color(1.0f, 0.85f, 0.6f, 0.18f));
    rule->set_custom_minimum_size(Vec2(2.0f, 0.0f));
    rule->set_mouse_filter(eng::MouseFilter::IGNORE);

    _summary = cols->add<eng::VBoxContainer>();
    _summary->set_custom_minimum_size(Vec2(380.0f, 0.0f));
    _summary->add_theme_constant_override("separation", 6);
    // The menu starts closed, and is_open() reads this visibility as the open state, so there is
    // no separate flag to keep in step.
    _root->hide();
}

eng::Button* PauseMenu::_add_button(eng::Control* col, const std::string& text, void (PauseMenu::*fn)()) {
    auto* b = col->add<eng::Button>(text);
    b->set_name(text);
    b->set_custom_minimum_size(Vec2(320.0f, 54.0f));
    menu_kit::wire_button(b);
    b->pressed.connect(this, [this, fn, text] {
        if (text != "Продолжить") menu_kit::click();  // toggling clicks by itself
        (this->*fn)();
    });
    _buttons.push_back(b);
    const size_t n = _buttons.size();
    // The focus ring is linked anew after each addition, so it is closed whatever the number of
    // buttons. With n = 3, the upper neighbour of 0 is (0 + 3 - 1) % 3 = 2 and the lower neighbour
    // of 2 is 0. Adding n before subtracting keeps the unsigned index from wrapping below zero.
    for (size_t i = 0; i < n; ++i) {
        _buttons[i]->set_focus_neighbor(eng::SIDE_TOP, _buttons[(i + n - 1) % n]);
        _buttons[i]->set_focus_neighbor(eng::SIDE_BOTTOM, _buttons[(i + 1) % n]);
    }
    return b;
}

// Matches the text currently shown, so renaming a button breaks lookups by its old label; callers
// have to handle null.
eng::Button* PauseMenu::button(const std::string& label) const {
    for (eng::Button* b : _buttons)
        if (b->get_text() == label) return b;
    return nullptr;
}

bool PauseMenu::is_open() const { return _root && _root->is_visible(); }

bool PauseMenu::has_sub_panel() const {
    // Settings and help stop counting once they are queued for deletion, while the briefing and
    // the note reader count until their handles are empty.
    auto alive = [](const eng::Handle<eng::Control>& h) { return h.get() && !h.get()->is_queued_for_deletion(); };
    return alive(_settings) || alive(_help) || _briefing.get() || _notes.get();
}

// The fight's memo is there from the launch until the arrival, never after a win.
bool PauseMenu::briefing_offered() {
    // With no game state or no voyage the answer is no; the state is tested before voyage_info()
    // is reached.
    const GameState* gs = GameState::get();
    if (gs && gs->won) return false;
    const auto* v = gs ? gs->voyage_info() : nullptr;
    if (!v) return false;
    const VoyageView view = v->voyage_view();
    return view.state == VoyageView::FIGHT || view.active();
}

void PauseMenu::_on_briefing() {
    auto b = std::make_unique<KrakenBriefing>();
    b->locked = false;
    b->from_world = false;
    // The handle is taken and the signal connected before the move at the end, which hands
    // ownership to the tree and leaves b empty.
    _briefing = b.get();
    menu_kit::set_focusable(_buttons, false);
    b->closed.connect(this, [this] {
        menu_kit::set_focusable(_buttons, true);
        if (eng::Button* btn = button(BRIEFING)) btn->grab_focus();
    });
    add_child(std::move(b));
}

std::string PauseMenu::notes_text(size_t found) {
    return eng::format("%s  (%d / %d)", NOTES, static_cast<int>(found), Notes::count());
}

// The reader opened from here keeps the menu's pause and hands the focus back when it closes.
void PauseMenu::_on_notes() {
    auto r = std::make_unique<NotePanel>();
    // With true, the reader's close() would lift the pause and capture the mouse while this menu
    // is still on screen. It is set before add_child because the reader's _ready reads it.
    r->from_world = false;
    _notes = r.get();
    menu_kit::set_focusable(_buttons, false);
    r->closed.connect(this, [this] {
        menu_kit::set_focusable(_buttons, true);
        if (_notes_btn) _notes_btn->grab_focus();
    });
    add_child(std::move(r));
}

void PauseMenu::toggle() {
    GameState* gs = GameState::get();
    // Refusing while a sub-window is up keeps the pause from being lifted beneath it; after the
    // game is over the menu neither opens nor closes.
    if (!_root || has_sub_panel() || (gs && gs->game_over)) return;
    if (KrakenBriefing::inst && KrakenBriefing::inst->is_open()) return;
    const bool open = !_root->is_visible();
    // Another open menu blocks only opening. Closing has to pass, or this menu could not be left
    // while menu_open is set.
    if (open && gs && gs->menu_open) return;
    _root->set_visible(open);
    if (gs) gs->set_menu_paused(open);
    // The condition groups as (open or touch), so the cursor is captured only when the menu closes
    // outside touch mode.
    eng::Input::get().set_mouse_mode(open || TouchMode::enabled ? eng::MouseMode::VISIBLE : eng::MouseMode::CAPTURED);
    menu_kit::click();
    if (!open) {
        // Without this a button could keep the keyboard focus while hidden. Nothing below is
        // needed for closing, hence the return.
        menu_kit::drop_focus_within(_root);
        return;
    }
    // State may have changed since the last opening, so the summary, the briefing button's
    // visibility and the note count are all refreshed here.
    _rebuild_summary();
    if (eng::Button* b = button(BRIEFING)) b->set_visible(briefing_offered());
    if (_notes_btn) _notes_btn->set_text(notes_text(gs ? gs->notes_read.size() : 0));
    if (!_buttons.empty()) _buttons.front()->grab_focus();
    menu_kit::fade_in(_panel, 0.15);
}

void PauseMenu::_rebuild_summary() {
    // Old labels go first, or each opening would append another copy of the summary. Without a
    // game state the column then stays empty.
    menu_kit::free_children(_summary);
    const GameState* gs = GameState::get();
    if (!gs) return;
    for (const Line& l : summary(*gs)) {
        eng::Label* lab = nullptr;
        // Each kind must create a label, because lab is used right after the switch; a new kind
        // needs its own case here.
        switch (l.kind) {
            case Line::TITLE: lab = menu_kit::add_label(_summary, l.text, 26, UITheme::TEXT, true); break;
            case Line::HEADING: lab = menu_kit::add_label(_summary, l.text, 19, UITheme::ACCENT, true); break;
            case Line::TEXT:
                lab = menu_kit::add_label(_summary, "", 17, UITheme::TEXT);
                menu_kit::set_items_text(lab, l.text, SEP);
                break;
            case Line::WARM:
                lab = menu_kit::add_label(_summary, "", 17, Color(1.0f, 0.8f, 0.55f));
                menu_kit::set_items_text(lab, l.text, SEP);
                break;
            case Line::FAINT: lab = menu_kit::add_label(_summary, l.text, 16, Color(1, 1, 1, 0.5f)); break;
            case Line::GOLD: lab = menu_kit::add_label(_summary, l.text, 16, Color(1.0f, 0.84f, 0.3f, 0.7f)); break;
        }
        lab->set_autowrap(true);
        lab->set_custom_minimum_size(Vec2(380.0f, 0.0f));
    }
}

void PauseMenu::_unhandled_input(eng::InputEvent& e) {
    // This runs only for input nobody took earlier, so an open note reader gets the key first and
    // the menu stays as it is.
    if (!e.is_action_pressed("pause")) return;
    e.set_handled();
    toggle();
}

void PauseMenu::_on_settings() {
    auto p = std::make_unique<SettingsPanel>();
    // The handle is stored before ownership moves on, so has_sub_panel() can see the window from
    // the moment it opens.
    _settings = p.get();
    _open_window(std::move(p), "Настройки");
}

void PauseMenu::_on_help() {
    auto p = std::make_unique<HowToPlayPanel>();
    _help = p.get();
    _open_window(std::move(p), "Как играть");
}

// The menu's own buttons sit out while a window is over them; its closing hands the focus back.
void PauseMenu::_open_window(std::unique_ptr<MenuWindow> w, const std::string& opener) {
    // The opener must be the exact label of the button that opened the window, since the focus is
    // returned by looking up that text. If none matches, the buttons become focusable again but
    // none is focused.
    menu_kit::set_focusable(_buttons, false);
    w->closed.connect(this, [this, opener] {
        menu_kit::set_focusable(_buttons, true);
        if (eng::Button* b = button(opener)) b->grab_focus();
    });
    _root->add_child(std::move(w));
}

void PauseMenu::_on_main_menu() {
    if (Net* net = Net::get()) {
        // A running NetGame handles its own departure; otherwise a joined room is left directly.
        // active is cleared last because the second branch still tests it.
        if (NetGame::inst)
            NetGame::inst->leave_to_menu();
        else if (net->active && net->in_room)
            net->leave_room();
        net->active = false;
    }
    // toggle() refuses to open while menu_open is set, so the flag must not outlast this menu.
    if (GameState* gs = GameState::get()) gs->menu_open = false;
    eng::SceneTree* tree = get_tree();
    if (!tree) return;
    // The pause belongs to the tree and not to the scene, so it would carry over and freeze the
    // main menu if it were not lifted before the change.
    tree->set_pause(false);
    eng::Input::get().set_mouse_mode(eng::MouseMode::VISIBLE);
    tree->change_scene("main_menu");
}

}  // namespace game
