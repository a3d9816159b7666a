/*
 * Builds and runs the screen that ends a run, in victory or defeat. The state's signals, after a
 * delay, or a direct call open it; opening rebuilds the whole content from the game state, submits
 * the run to the records, pauses the tree and frees the mouse. While it is up, each frame checks
 * for a closed room and fits the panel to the view. The buttons lead on to the endless mode, a new
 * island or the menu, and each path has to undo the pause or hand the run to code that carries it
 * on. The line and button builders also record their texts for lookup.
 */
#include "game/ui/game_over.h"

#include <algorithm>
#include <cmath>

#include "engine/core/text.h"
#include "engine/input/input.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/center_container.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "game/core/canvas_layers.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/records.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/core/services.h"
#include "game/sound/sfx.h"
#include "game/ui/team_summary.h"
#include "game/visual/menu_kit.h"
#include "game/visual/ui_theme.h"
#include "game/world/day_cycle.h"
#include "game/world/flood.h"

namespace game {

using eng::Color;
using eng::Vec2;

namespace {
constexpr Color GOLD{1.0f, 0.84f, 0.3f};
constexpr Color RED{1.0f, 0.42f, 0.36f};

bool networked() {
    const Net* n = Net::get();
    return n && n->active;
}

// A missing statistic reads as 0, so an incomplete dictionary still fills its line.
long long whole(const eng::Dictionary& d, const char* k) { return static_cast<long long>(d.get(k, 0).as_int(0)); }
}  // namespace

// Named reasons come first; any other, an empty one included, counts as the player's death and is
// worded by day or night. `net` switches between singular and plural address.
std::string GameOver::title_for(const std::string& reason, bool net, bool by_day) {
    if (reason == "camp") return "Крабы разрушили лагерь";
    if (reason == "camp_flood") return "Лагерь залило водой";
    if (reason == "flood") return "Остров ушёл под воду";
    if (reason == "kraken") return "Кракен утопил корабль";
    if (reason == "capsize") return "Корабль затонул вверх килем";
    if (reason == "win") return net ? "Вы выбрались с острова!" : "Ты выбрался с острова!";
    if (by_day) return net ? "Никто не пережил день" : "Ты не пережил день";
    return net ? "Никто не пережил ночь" : "Ты не пережил ночь";
}

std::string GameOver::kills_line(const eng::Dictionary& kills_by) {
    std::vector<std::pair<std::string, int64_t>> v;
    for (const auto& [name, count] : kills_by) v.emplace_back(name, count.as_int(0));
    // Highest count first, and the stable sort keeps equal counts in the dictionary's order.
    // Counts of 3, 7 and 3 come out as 7 and then the two threes as they stood.
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string out;
    for (const auto& [name, count] : v)
        out += (out.empty() ? "" : ", ") + eng::format("%s ×%lld", name.c_str(), static_cast<long long>(count));
    return out;
}

GameOver::GameOver() : eng::CanvasLayer(canvas_layer::GAME_OVER) {
    set_name("GameOver");
    // The screen pauses the tree itself, so it must keep processing during a pause or its buttons
    // and per-frame checks would stop with the game.
    set_process_mode(eng::ProcessMode::ALWAYS);
}

GameOver::~GameOver() = default;

void GameOver::_ready() {
    _root = menu_kit::screen_root(this, "GameOverRoot");
    _root->hide();
    // Until the scene opens this screen itself, the run's end reaches it from the state's signals.
    if (GameState* gs = GameState::get()) {
        // The handle, not `this`, goes into the delayed calls: the screen may be gone before the
        // timer ends, and the handle then gives null.
        eng::Handle<GameOver> me(this);
        auto later = [me](double seconds, bool only_win) {
            eng::SceneTree* t = me.get() ? me.get()->get_tree() : nullptr;
            if (!t) return;
            // The state is read again when the timer fires, not when the signal came. The win's
            // timer opens the screen only if the reason is still "win"; the death's timer opens it
            // whatever the reason. If both fire, the second finds the screen shown and does
            // nothing.
            t->create_timer(seconds, true)->timeout.connect(me.get(), [me, only_win] {
                const GameState* g = GameState::get();
                if (GameOver* o = me.get())
                    if (!only_win || (g && g->lose_reason == "win")) o->show_screen();
            });
        };
        gs->died.connect(this, [later] { later(DIED_DELAY, false); });
        gs->game_won.connect(this, [later] { later(WON_DELAY, true); });
    }
}

bool GameOver::is_shown() const { return _root && _root->is_visible(); }

void GameOver::_process(double) {
    // Both steps use widgets that `hide_screen` frees, so they must not run while the screen is
    // hidden.
    if (!is_shown()) return;
    _show_farewell();
    _fit_panel();
}

// The room closed under the end screen (the host left, the relay was lost): the team's notice that says
// so stands beneath this panel, so the panel says it, in place of waiting for the host, and offers only
// the way out that the run takes itself a moment later.
void GameOver::_show_farewell() {
    const Net* net = Net::get();
    // `_networked` was stored at the opening, so the notice still appears if the connection is no
    // longer marked active by now.
    if (!_networked || _farewell_shown || !net || net->farewell.empty()) return;
    _farewell_shown = true;
    const std::string text = net->farewell + " — возвращаемся в меню…";
    // A host has buttons in place of the waiting line, so the line is made here. It is appended at
    // the column's end and then moved to the first button's place, which puts it above them all.
    if (!_wait) {
        _wait = _line(text, 17, UITheme::DIM, false, 520.0f);
        if (!_buttons.empty()) _col->move_child(_wait, _buttons.front()->get_index());
    } else {
        _wait->set_text(text);
        // `_line` records its text itself; a replaced text has to be recorded by hand for
        // `has_text` to find it.
        _texts.push_back(text);
    }
    _wait->add_theme_color_override("font_color", Color(1.0f, 0.6f, 0.45f));
    // Relies on the menu button being the last one added.
    for (eng::Button* b : _buttons)
        if (b != _buttons.back()) b->hide();
    // The focus may have been on a button just hidden, which would leave keyboard and gamepad
    // without a target.
    _buttons.back()->grab_focus();
}

// A record banner, a long creature list or a team of four can make the panel taller than the view:
// it is then drawn smaller, about its centre, so that every line and button stays on screen.
void GameOver::_fit_panel() { menu_kit::fit_panel(_panel, FIT_MARGIN); }

// The rectangle as drawn, with the shrinking of `_fit_panel` included: two opposite corners go
// through the global transform, and min and abs put them in order. Empty before the first opening.
eng::Rect2 GameOver::panel_rect() const {
    if (!_panel) return {};
    const eng::Xform2D xf = _panel->get_global_transform();
    const Vec2 a = xf.xform(Vec2(0.0f)), b = xf.xform(_panel->get_size());
    return eng::Rect2(glm::min(a, b), glm::abs(b - a));
}

// Matches the whole label, unlike `has_text`, which accepts a part; null when no button has it.
eng::Button* GameOver::button(const std::string& label) const {
    for (eng::Button* b : _buttons)
        if (b->get_text() == label) return b;
    return nullptr;
}

bool GameOver::has_text(const std::string& part) const {
    return std::any_of(_texts.begin(), _texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// Null for a row outside the table and for a row whose record was not beaten, so a result means
// the value stands in gold.
eng::Label* GameOver::gold_value(int row) const {
    if (row < 0 || row >= static_cast<int>(_run_values.size())) return nullptr;
    return _run_values[static_cast<size_t>(row)];
}

// Adds a centred line at the column's end, so the order of calls is the order on screen. A
// positive `wrap` fixes the line's width and lets it break; with 0 the text stays on one line and
// may widen the panel.
eng::Label* GameOver::_line(const std::string& text, int size, const Color& color, bool title, float wrap) {
    eng::Label* l = menu_kit::add_label(_col, text, size, color, title);
    l->set_horizontal_alignment(eng::HAlign::CENTER);
    if (wrap > 0.0f) {
        l->set_autowrap(true);
        l->set_custom_minimum_size(Vec2(wrap, 0.0f));
        l->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
    }
    _texts.push_back(text);
    return l;
}

double GameOver::_sea_level() const {
    const GameState* gs = GameState::get();
    if (!gs) return 0.0;
    const auto* cycle = gs->day_clock();
    // Without a day clock the level is that of the phase's beginning.
    return Flood::level_at(gs->day, gs->phase, cycle ? cycle->progress() : 0.0);
}

// Fills the solo table of run against record. `_beaten` must be set before the call, as it decides
// which values turn gold.
void GameOver::_stats_table(const eng::Dictionary& st, const eng::Dictionary& rec) {
    auto* grid = _col->add<eng::GridContainer>();
    grid->set_columns(3);
    grid->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
    grid->add_theme_constant_override("h_separation", 40);
    grid->add_theme_constant_override("v_separation", 6);
    auto cell = [&](const std::string& t, int size, const Color& c, bool title, eng::HAlign a) {
        eng::Label* l = menu_kit::add_label(grid, t, size, c, title);
        l->set_horizontal_alignment(a);
        _texts.push_back(t);
        return l;
    };
    cell("", 18, UITheme::DIM, false, eng::HAlign::LEFT);
    cell("Забег", 18, UITheme::DIM, false, eng::HAlign::RIGHT);
    cell("Рекорд", 18, UITheme::DIM, false, eng::HAlign::RIGHT);
    struct Row {
        const char* title;
        const char* stat;
        const char* record;
    };
    // `stat` is the key in the run's statistics and `record` the key in the saved records, which
    // is also the name `_beaten` uses. A wrong key raises no error, it just shows 0.
    static constexpr Row ROWS[3] = {{"Ночей пережито", "nights", "best_nights"},
                                    {"Врагов побеждено", "kills", "best_kills"},
                                    {"Монет собрано", "coins", "best_coins"}};
    _run_values.clear();
    for (const Row& r : ROWS) {
        bool beat = false;
        for (const eng::Variant& k : _beaten) beat |= k.as_string() == r.record;
        cell(r.title, 20, UITheme::TEXT, false, eng::HAlign::LEFT);
        eng::Label* v = cell(std::to_string(whole(st, r.stat)), beat ? 22 : 20, beat ? GOLD : UITheme::TEXT, beat,
                             eng::HAlign::RIGHT);
        // A null is stored for a row not beaten, so that indexes stay those of ROWS: 0 nights, 1
        // kills, 2 coins.
        _run_values.push_back(beat ? v : nullptr);
        cell(std::to_string(whole(rec, r.record)), 20, UITheme::DIM, false, eng::HAlign::RIGHT);
    }
    _line(eng::format("Время: %s   ·   Турелей построено: %lld", Records::fmt_time(st.get("time", 0.0).as_float()).c_str(),
                      whole(st, "turrets")),
          18, UITheme::DIM);
    _line(eng::format("Дерева: %lld   ·   Камня: %lld   ·   Песка: %lld   ·   Построек: %lld", whole(st, "wood"),
                      whole(st, "stone"), whole(st, "sand"), whole(st, "built")),
          18, UITheme::DIM);
    const eng::Variant kb = st.get("kills_by", eng::Dictionary());
    // The type is checked before the value is read as a dictionary, and an empty one adds no line.
    if (kb.is(eng::Variant::Type::DICTIONARY) && !kb.as_dict().empty())
        _line(kills_line(kb.as_dict()), 17, UITheme::DIM, false, 520.0f);
}

// Buttons are kept in the order added, and others rely on it: the first gets the focus at the
// opening and the last must be the way to the menu.
eng::Button* GameOver::_add_button(const std::string& text, void (GameOver::*fn)()) {
    auto* b = _col->add<eng::Button>(text);
    b->set_custom_minimum_size(Vec2(520.0f, 54.0f));
    b->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
    menu_kit::wire_button(b);
    b->pressed.connect(this, [this, fn] {
        menu_kit::click();
        (this->*fn)();
    });
    _buttons.push_back(b);
    _texts.push_back(text);
    return b;
}

// Rebuilds everything from nothing, so no widget survives from an earlier showing. The order
// matters: the title and story come first, then the records are submitted, then the table that
// needs their result, the buttons, and last the pause and the fades.
void GameOver::show_screen() {
    GameState* gs = GameState::get();
    // A call while the screen is up is ignored. Without this the run would be submitted to the
    // records a second time.
    if (!_root || !gs || is_shown()) return;
    menu_kit::free_children(_root);
    _texts.clear();
    _buttons.clear();
    _run_values.clear();
    // The old line was freed with the root's children; left set, the farewell would write to a
    // dead label.
    _wait = nullptr;
    _farewell_shown = false;

    const Net* net = Net::get();
    const bool nw = networked();
    // `nw` is true only with a live Net, so the short circuit also guards the pointer.
    const bool host = nw && net->is_host;
    const bool victory = gs->lose_reason == "win";
    _networked = nw;

    auto* tint = _root->add<eng::ColorRect>(victory ? Color(0.02f, 0.06f, 0.16f, 1.0f) : Color(0.16f, 0.02f, 0.03f, 1.0f));
    _tint = tint;
    tint->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    // Starts fully transparent; the tween at the end raises it to 0.75, so the island stays
    // faintly visible behind.
    tint->set_modulate(Color(1, 1, 1, 0));
    auto* centre = _root->add<eng::CenterContainer>();
    centre->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    centre->set_mouse_filter(eng::MouseFilter::IGNORE);
    auto* panel = centre->add<eng::PanelContainer>();
    _panel = panel;
    panel->set_custom_minimum_size(Vec2(nw ? 820.0f : 560.0f, 0.0f));
    _col = panel->add<eng::VBoxContainer>();
    _col->add_theme_constant_override("separation", nw ? 8 : 14);

    // Without a day clock the run has no phase to speak of.
    const bool by_day = gs->day_clock() && gs->phase == GameState::DAY;
    _line(title_for(gs->lose_reason, nw, by_day), 44, victory ? GOLD : RED, true);

    // The live voyage knows the time at sea, a sinking included; the run's statistic only what was counted.
    const auto* voyage = gs->voyage_info();
    const VoyageView view = voyage ? voyage->voyage_view() : VoyageView{};
    const double sail = voyage ? view.sail_time : gs->stat("voyage_time");
    const std::string sail_text = Records::fmt_time(sail);
    const int found = static_cast<int>(gs->notes_read.size());
    if (victory) {
        // The maximum is tested before the division, and without a voyage there is no ship to
        // judge, so the ordinary arrival text is used.
        const bool narrow = view.ship && view.ship_max_hp > 0.0 && view.ship_hp / view.ship_max_hp < NARROW_ESCAPE;
        if (narrow)
            _line(nw ? "Доплыли чудом — корабль едва держался на воде" : "Доплыл чудом — корабль едва держался на воде", 19,
                  Color(1.0f, 0.7f, 0.45f), false, 520.0f);
        else
            _line(std::string("Корабль причалил к Большой земле, люди на причале встретили ") + (nw ? "вас" : "тебя"), 19,
                  UITheme::TEXT, false, 520.0f);
        _line(
            eng::format("Дней на острове: %d  ·  убито врагов: %d  ·  в плавании: %s", gs->win_day, gs->kills, sail_text.c_str()),
            18, UITheme::DIM);
        _line(eng::format("Кракен повержен на %d-й день  ·  прилив поднялся на %.1f м  ·  записок: %d / %d", gs->win_day,
                          _sea_level(), found, NOTE_COUNT),
              18, UITheme::DIM);
    } else if (gs->won) {
        // A defeat after an earlier victory. With the win on day 5 and the end on day 8 it reads 3
        // nights, and the max keeps the figure from going below zero.
        _line(eng::format("Бесконечный режим: Кракен повержен на %d-й день, после победы пережито ночей: %d", gs->win_day,
                          std::max(gs->day - gs->win_day, 0)),
              18, Color(0.6f, 0.82f, 1.0f), false, 520.0f);
    }
    if (gs->lose_reason == "capsize")
        _line(
            eng::format("Корабль не успели поднять. Проплыли %s — в следующий раз держитесь вместе у корпуса", sail_text.c_str()),
            18, UITheme::TEXT, false, 520.0f);
    if (gs->lose_reason == "kraken") _line("До свободы было рукой подать. Отстрой корабль заново — в другой раз", 18, UITheme::TEXT, false, 520.0f);
    if (gs->lose_reason == "flood" || gs->lose_reason == "camp_flood")
        _line(eng::format("Прилив поднялся на %.1f м  ·  записок найдено: %d / %d", _sea_level(), found, NOTE_COUNT), 18,
              UITheme::TEXT);
    // Progress on the ship is told only for a run that never won, and only once a stage or a
    // shipyard exists, so that a short run does not read "0 / N".
    if (!victory && !gs->won && (gs->ship_stage > 0 || gs->shipyard_node()))
        _line(eng::format("Корабль: построено этапов %d / %d", gs->ship_stage, STAGE_COUNT), 18, UITheme::TEXT);

    // The end of an endless continuation was counted with its victory; its bests still compare.
    const eng::Dictionary st = gs->run_stats();
    // A development start's run is shown against the records but never enters them.
    const eng::Dictionary res =
        gs->dev_start ? eng::Dictionary{{"records", Records::load_all()}} : Records::submit(st, !(gs->won && !victory));
    // Both branches above supply "records", but the development start's dictionary has no "new".
    // `_beaten` is then empty, and neither the banner nor a gold value appears.
    const eng::Dictionary rec = res.get("records", eng::Dictionary()).as_dict();
    _beaten = res.get("new", eng::Array()).as_array();
    if (!_beaten.empty()) {
        eng::Label* b = _line("★ Новый рекорд! ★", 30, GOLD, true);
        b->set_pivot_offset(Vec2(0.0f));
        eng::Handle<eng::Label> h(b);
        auto tw = b->create_tween();
        // Four rounds of two 0.35 s halves, so the banner pulses for 2.8 seconds and comes to rest
        // at its normal size.
        tw->set_loops(4);
        auto scale = [h](const float& k) {
            if (eng::Label* l = h.get()) {
                // The pivot is set anew at each step because the label gets its size from the
                // layout, after this code has run; a fixed one would make it swell from a corner.
                l->set_pivot_offset(l->get_size() * 0.5f);
                l->set_scale(Vec2(k));
            }
        };
        tw->tween_method<float>(scale, 1.0f, 1.08f, 0.35).set_trans(eng::Trans::SINE);
        tw->tween_method<float>(scale, 1.08f, 1.0f, 0.35).set_trans(eng::Trans::SINE);
    }

    // A networked run shows the team in place of the table, so `_run_values` stays empty and
    // `gold_value` gives null.
    if (nw) {
        _line(eng::format("Ночей пережито: %lld   ·   Время: %s   ·   Турелей: %lld", whole(st, "nights"),
                          Records::fmt_time(st.get("time", 0.0).as_float()).c_str(), whole(st, "turrets")),
              18, UITheme::DIM);
        _col->add<TeamSummary>();
    } else {
        _stats_table(st, rec);
    }

    auto* gap = _col->add<eng::Control>();
    gap->set_custom_minimum_size(Vec2(0.0f, 8.0f));
    // The choice of what comes next belongs to a solo player or the host. Other members get a
    // waiting line, which the farewell later reuses.
    if (!nw || host) {
        if (victory) _add_button("Бесконечный режим — вернуться на остров", &GameOver::_on_endless);
        _add_button(nw ? "Новый остров для всех" : "Ещё раз", &GameOver::_on_again);
    } else {
        _wait = _line(victory ? "Хост может продолжить в бесконечном режиме или начать новый остров — ждём…"
                              : "Хост может начать новый остров — ждём…",
                      17, UITheme::DIM, false, 520.0f);
    }
    // Must be added last: the farewell hides every button except the final one.
    _add_button("Главное меню", &GameOver::_on_main_menu);

    _root->show();
    if (eng::SceneTree* t = get_tree()) t->set_pause(true);
    eng::Input::get().set_mouse_mode(eng::MouseMode::VISIBLE);
    if (Sfx* s = Sfx::get()) s->set_ambience("off");
    // The tween may outlive the tint, for instance when the screen is hidden during the 1.2
    // seconds, so it goes through a handle.
    eng::Handle<eng::Control> ht(_tint);
    tint->create_tween()->tween_method<float>(
        [ht](const float& a) {
            if (eng::Control* c = ht.get()) c->set_modulate(Color(1, 1, 1, a));
        },
        0.0f, 0.75f, 1.2);
    // Fitted once here as well, so that a tall panel has its reduced scale before the fade begins
    // and not only at the next frame.
    _fit_panel();
    menu_kit::fade_in(_panel, 0.8, 0.4);
    if (!_buttons.empty()) _buttons.front()->grab_focus();
}

// The way back into the same run: frees the content and lifts the pause that `show_screen` set.
// The panel and column pointers are not reset, so they must not be used until the next opening
// sets them.
void GameOver::hide_screen() {
    if (!_root) return;
    // The focus is released before its button is freed, while the widget still exists.
    menu_kit::drop_focus_within(_root);
    menu_kit::free_children(_root);
    _texts.clear();
    _buttons.clear();
    _run_values.clear();
    _root->hide();
    if (eng::SceneTree* t = get_tree()) t->set_pause(false);
}

void GameOver::_on_endless() {
    GameState* gs = GameState::get();
    // There is nothing to continue unless the Kraken was beaten.
    if (!gs || !gs->won) return;
    // In a run the scene goes on without end (and tells the other members).
    if (auto* scene = dynamic_cast<RunScene*>(get_parent())) {
        scene->continue_endless();
        return;
    }
    // With no run scene as parent the screen does the steps itself: close and unpause, switch the
    // state, then take back the mouse and the game's ambience that the opening had changed.
    hide_screen();
    gs->continue_endless();
    eng::Input::get().set_mouse_mode(eng::MouseMode::CAPTURED);
    if (Sfx* s = Sfx::get()) s->set_ambience("game");
}

void GameOver::_on_again() {
    eng::SceneTree* t = get_tree();
    if (!t) return;
    // In a network game the new island is started through Net and the current scene is not
    // reloaded here. Only the host has this button.
    if (networked()) {
        if (Net* n = Net::get()) n->start_game();
        return;
    }
    // The pause belongs to the tree and not to the scene, so it has to be lifted before the reload
    // or the new run would begin frozen.
    t->set_pause(false);
    t->reload_current_scene();
}

void GameOver::_on_main_menu() {
    if (Net* n = Net::get()) {
        // With a network game running, it does the leaving; otherwise a room still joined is left
        // directly.
        if (NetGame::inst)
            NetGame::inst->leave_to_menu();
        else if (n->active && n->in_room)
            n->leave_room();
        // Cleared last, because the branch above tests `active` to decide whether there is a room
        // to leave.
        n->active = false;
    }
    eng::SceneTree* t = get_tree();
    if (!t) return;
    t->set_pause(false);
    eng::Input::get().set_mouse_mode(eng::MouseMode::VISIBLE);
    t->change_scene("main_menu");
}

}  // namespace game
