/*
 * Shows the shipyard window, through which the player pays into the ship's stages, repairs the
 * yard and sets sail. view() turns the game state into a plain View of texts and flags, and
 * _refresh copies that into widgets, so rules about what is offered belong in view() and offer().
 * The buttons call give_all, repair and sail, which check the state again, since it may have
 * changed after the last refresh. In a network game a client pays locally and sends the host a
 * message, while the host changes the yard directly. toggle() opens and closes the window and
 * resets what lasts for one opening.
 */
#include "game/ui/ship_panel.h"

#include <algorithm>
#include <cmath>

#include "engine/core/text.h"
#include "engine/input/input_event.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "game/core/canvas_layers.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/core/touch_mode.h"
#include "game/core/net_link.h"
#include "game/net/msg_voyage.h"
#include "game/player/player_fp.h"
#include "game/sound/sfx.h"
#include "game/trade/trade_kit.h"
#include "game/visual/menu_kit.h"
#include "game/visual/float_text_3d.h"
#include "game/visual/ui_theme.h"
#include "game/voyage/shipyard.h"
#include "game/voyage/voyage.h"

namespace game {

using eng::Color;
using eng::Vec2;
using eng::Vec3;

namespace {

const Color GREEN(0.6f, 0.95f, 0.6f);
const Color RED(1.0f, 0.6f, 0.5f);

Shipyard* run_yard() {
    const GameState* gs = GameState::get();
    return Shipyard::of(gs);
}

// A NetLink may exist without a running session, so its active flag decides.
bool networked() {
    const NetLink* n = NetLink::get();
    return n && n->active;
}

void error_sound() {
    if (Sfx* sfx = Sfx::get()) sfx->play("error", -4.0f, 0.0f);
}

// An empty text means sailing is possible. Without a voyage the answer is a refusal, which keeps
// the sail button disabled.
std::string sail_problem() {
    const Voyage* v = Voyage::inst.get();
    return v ? v->sail_problem() : "Нельзя отплыть";
}

}  // namespace

ShipPanel::ShipPanel() : eng::CanvasLayer(canvas_layer::SHIP_PANEL) {
    set_name("ShipPanel");
    // Keeps the window processing while the tree is paused.
    set_process_mode(eng::ProcessMode::ALWAYS);
}

ShipPanel::~ShipPanel() = default;

// _root is null until _ready, which counts as closed.
bool ShipPanel::is_open() const { return _root && _root->is_visible(); }

std::string ShipPanel::mult_text(double k) {
    std::string s = eng::format("%.2f", k);
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    // After the zeros of "2.00" are gone a bare point is left at the end.
    if (!s.empty() && s.back() == '.') s.pop_back();
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

// Gives the yard when the player aims at it or stands on or close to its footprint, otherwise
// null. Both _unhandled_input and any prompt can treat null as out of reach.
Shipyard* ShipPanel::near_shipyard() {
    Shipyard* yard = run_yard();
    auto* p = run_player();
    if (!yard || !p) return nullptr;
    if (const PlayerFP* fp = PlayerFP::local(); fp && fp->aim_structure.get() == yard) return yard;
    const Vec3 c = yard->get_global_position(), q = p->get_global_position();
    const float yaw = yard->get_rotation().y;
    // Turns the player's offset back by the yard's yaw, so the test runs along the yard's own
    // sides whichever way it faces. The zero height leaves the vertical distance out.
    const eng::Basis back = eng::Basis::from_euler(Vec3(0.0f, -yaw, 0.0f));
    const Vec3 l = back.m * Vec3(q.x - c.x, 0.0f, q.z - c.z);
    if (std::fabs(l.x) < Shipyard::W + 2.2 && std::fabs(l.z) < Shipyard::L / 2.0 + 2.2) return yard;
    return nullptr;
}

// Works out what one press would pay from what the player holds toward what the current stage
// still lacks. Substitutes go first: each takes the cost it replaces out of rem, so the last loop
// does not ask for it a second time. Nothing is spent here; the result is empty if the player has
// nothing that fits.
Cost ShipPanel::offer(const GameState& gs) {
    Cost rem = Shipyard::remaining();
    Cost out;
    // Builds the remaining cost anew without the one key.
    auto strike = [&rem](const char* key) {
        Cost kept;
        for (const auto& [k, n] : rem)
            if (k != key) kept.set(k, n);
        rem = kept;
    };
    const bool canvas_ok = Shipyard::canvas_useful();
    // Ready canvas is preferred to silk, and a single piece covers all the coins still due. Silk
    // is considered only when no canvas is held, and then exactly the amount for one canvas is
    // taken.
    if (gs.get_resource(Shipyard::CANVAS) > 0 && canvas_ok) {
        out.set(Shipyard::CANVAS, 1);
        strike("coins");
    } else if (gs.get_resource(Shipyard::SILK) >= Shipyard::SILK_CANVAS && canvas_ok) {
        out.set(Shipyard::SILK, Shipyard::SILK_CANVAS);
        strike("coins");
    }
    const int resin = gs.get_resource(Shipyard::RESIN);
    if (resin > 0 && rem.get("sand") > 0) {
        const int short_sand = rem.get("sand");
        // Rounds up, so a partly used piece of resin still closes the gap. If one piece stood for
        // 4 sand and 10 were missing, (10 + 3) / 4 gives 3 pieces.
        const int r = std::min(resin, (short_sand + GameState::RESIN_SAND - 1) / GameState::RESIN_SAND);
        out.set(Shipyard::RESIN, r);
        // The last piece may cover more than is missing, so the rest stops at zero. With 2 pieces
        // of 4 against 10 sand, 2 remain to be paid as plain sand.
        const int left = std::max(short_sand - GameState::RESIN_SAND * r, 0);
        if (left > 0)
            rem.set("sand", left);
        else
            strike("sand");
    }
    for (const auto& [k, n] : rem) {
        // Pays a part when the player has less than is needed: 3 held against 5 missing offers 3.
        const int give = std::min(gs.get_resource(k), n);
        if (give > 0) out.set(k, give);
    }
    return out;
}

ShipPanel::View ShipPanel::view(const GameState& gs, bool armed) { return view(gs, armed, gs.ship_stage); }

// Describes the window as it would look at stage `at`, which lets _refresh measure stages the run
// has not reached. Touches no widgets. A value of STAGE_COUNT or more means the ship is finished.
ShipPanel::View ShipPanel::view(const GameState& gs, bool armed, int at) {
    View v;
    const int stage = std::clamp(at, 0, Shipyard::STAGE_COUNT);
    const bool now = stage == std::clamp(gs.ship_stage, 0, Shipyard::STAGE_COUNT);
    const Cost dep = now ? Shipyard::deposit() : Cost{};  // nothing lies in a stage ahead yet
    for (int i = 0; i < Shipyard::STAGE_COUNT; ++i) {
        // Stages before the shown one are ticked, the shown one gets the arrow and later ones a
        // dot.
        const char* mark = i < stage ? "✓" : i == stage ? "►" : "·";
        v.stages.push_back(eng::format("%s  %d. %s", mark, i + 1, Shipyard::STAGES[static_cast<size_t>(i)].name));
    }
    v.repair_shown = gs.ship_broken;
    if (const Shipyard* yard = run_yard()) {
        // Rounded up, so a yard with 0.4 points left reads 1 and not 0.
        v.hp_line = gs.ship_broken ? "Верфь разбита — почини, чтобы строить дальше"
                                   : eng::format("Прочность верфи: %d / %d  •  враги охотно её ломают — защищай",
                                                 static_cast<int>(std::ceil(yard->hp)), static_cast<int>(yard->max_hp));
    }
    const Cost repair = Shipyard::repair_cost();
    v.repair_text = eng::format("Починить верфь (%s)", gs.cost_text(repair).c_str());
    // Set whether or not the yard is broken; repair_shown decides if the button appears.
    v.repair_disabled = !gs.can_afford(repair);
    // A finished ship has no stage entry to read, so both endings return before STAGES is indexed.
    if (stage >= Shipyard::STAGE_COUNT) {
        v.deposit_shown = false;
        if (gs.won) {
            v.title = "Кракен повержен";
            v.desc = "Корабль стоит на якоре у берега. Прилив остановился — это бесконечный режим: держись сколько сможешь.";
            return v;
        }
        v.title = "Корабль готов!";
        v.desc =
            "Пора уплывать. Корабль спустят на воду у ближайшего берега, все окажутся на палубе.\n"
            "Кракен не отпустит без боя: руби щупальца у бортов, а когда он всплывёт — бей в глаз. "
            "Береги корабль — если Кракен его разломает, всё кончено.";
        if (networked()) v.desc += "\nОтплывает вся команда сразу.";
        v.sail_shown = true;
        // The reason doubles as the button's text, so a disabled button explains itself. The
        // confirming text appears only when nothing stands in the way.
        const std::string why = sail_problem();
        v.sail_disabled = !why.empty();
        if (!why.empty())
            v.sail_text = why;
        else if (armed)
            v.sail_text = "Точно? Нажми ещё раз — отплываем!";
        else
            v.sail_text = networked() ? "Отплыть всей командой!" : "Отплыть!";
        return v;
    }
    const Shipyard::Stage& st = Shipyard::STAGES[static_cast<size_t>(stage)];
    v.title = eng::format("Этап %d / %d: %s", stage + 1, Shipyard::STAGE_COUNT, st.name);
    v.desc = st.desc;
    if (networked()) {
        // Used without a null check because networked() has just found the link.
        const NetLink* n = NetLink::get();
        v.desc += eng::format("\nВклад общий: что вложит каждый, идёт в один корабль. Игроков: %d — цена ×%s (трофеи как есть).",
                              n->player_count(), mult_text(Shipyard::cost_mult()).c_str());
    }
    // One row for each resource of the stage, from the full need and not from what remains, so
    // paid resources stay listed as complete.
    for (const auto& [k, need] : Shipyard::need(stage)) {
        const int has = gs.get_resource(k), in = dep.get(k);
        // Green once the stage has enough, the normal colour while the player holds some, red when
        // there is none to give.
        const Color c = in >= need ? GREEN : has > 0 ? UITheme::TEXT : RED;
        v.rows.push_back(
            {eng::format("%s: %d / %d   (у тебя %d)", trade_kit::cap_words(GameState::display_name(k)).c_str(), in, need, has), c,
             need > 0 ? std::clamp(static_cast<double>(in) / need, 0.0, 1.0) : 1.0});
    }
    // Tested against the deposit of the shown stage, so the hints follow `at` and not just the
    // run's own stage.
    if (Shipyard::canvas_useful(stage, dep)) {
        const int canvas = gs.get_resource(Shipyard::CANVAS), silk = gs.get_resource(Shipyard::SILK);
        if (canvas > 0)
            v.rows.push_back({eng::format("Парусина у тебя: %d — заменит все монеты этапа", canvas), GREEN});
        else
            v.rows.push_back({"Парусину можно купить у торговца Савы — она заменит монеты", UITheme::DIM});
        if (silk >= Shipyard::SILK_CANVAS)
            v.rows.push_back(
                {eng::format("Паучий шёлк: %d / %d — хватит, чтобы сшить парусину вместо монет", silk, Shipyard::SILK_CANVAS),
                 GREEN});
        else
            v.rows.push_back({eng::format("Паучий шёлк: %d / %d — сошьёшь парусину (пауки и гнёзда нагорья, Паучиха-матка)", silk,
                                          Shipyard::SILK_CANVAS),
                              UITheme::DIM});
    }
    if (Shipyard::resin_useful(stage, dep) && gs.get_resource(Shipyard::RESIN) > 0)
        v.rows.push_back({eng::format("Смола у тебя: %d — каждая заменит %d песка (конопатка)", gs.get_resource(Shipyard::RESIN),
                                      GameState::RESIN_SAND),
                          GREEN});
    // offer() works from what the current stage lacks, so it says nothing about another stage.
    const Cost o = now ? offer(gs) : Cost{};
    // A broken yard takes no deposits, and give_all applies the same rule.
    v.deposit_disabled = o.empty() || gs.ship_broken;
    v.deposit_text = gs.ship_broken ? "Сначала почини верфь" : o.empty() ? "Нечего вложить" : "Вложить всё, что есть";
    return v;
}

// Builds the widgets once and leaves them hidden. Texts, colours and button states come later from
// _refresh, so the strings given here are placeholders until the first opening.
void ShipPanel::_ready() {
    inst = eng::Handle<ShipPanel>(this);
    _root = menu_kit::screen_root(this, "ShipRoot");
    _root->set_mouse_filter(eng::MouseFilter::STOP);
    _panel = menu_kit::modal_panel(_root, Color(0.02f, 0.03f, 0.05f, 0.55f), 0.0f);
    auto* col = _panel->add<eng::VBoxContainer>();
    col->add_theme_constant_override("separation", 12);
    menu_kit::add_label(col, "Верфь", 44, UITheme::ACCENT, true)->set_horizontal_alignment(eng::HAlign::CENTER);
    _hp = menu_kit::add_label(col, "", 17, UITheme::DIM);
    _hp->set_horizontal_alignment(eng::HAlign::CENTER);
    auto* cols = col->add<eng::HBoxContainer>();
    cols->add_theme_constant_override("separation", 28);
    auto* left = trade_kit::card_panel(cols, 240.0f, 16);
    _stages = left->add<eng::VBoxContainer>();
    _stages->add_theme_constant_override("separation", 8);
    auto* right = cols->add<eng::VBoxContainer>();
    right->add_theme_constant_override("separation", 10);
    right->set_custom_minimum_size(Vec2(560.0f, 0.0f));
    _text = _add_text(right);
    // A finished stage brought a longer text and more rows: the window grew and its buttons moved
    // from under the pointer. An unseen twin takes each stage's text in turn to find the room.
    _room = _add_text(right);
    _room.box->hide();
    auto button = [this, right](const char* text, float h, auto action) {
        auto* b = right->add<eng::Button>(text);
        b->set_custom_minimum_size(Vec2(0.0f, h));
        menu_kit::wire_button(b);
        b->pressed.connect(this, action);
        return b;
    };
    _give = button("Вложить всё, что есть", 50.0f, [this] { give_all(); });
    _repair = button("Починить верфь", 46.0f, [this] { repair(); });
    // Stands in for the repair button after a repair; _refresh gives it the button's height.
    _repair_room = right->add<eng::Control>();
    _repair_room->set_mouse_filter(eng::MouseFilter::IGNORE);
    _repair_room->hide();
    _sail = button("Отплыть!", 64.0f, [this] { sail(); });
    _sail->hide();
    _close = col->add<eng::Button>(TouchMode::enabled ? "Закрыть" : "Закрыть  (E / Esc)");
    _close->set_custom_minimum_size(Vec2(0.0f, 46.0f));
    menu_kit::wire_button(_close);
    _close->pressed.connect(this, [this] { toggle(); });
    // Skipped while closed, since measuring every stage is wasted on a hidden window; toggle()
    // refreshes on opening.
    if (GameState* gs = GameState::get())
        gs->resources_changed.connect(this, [this](const std::string&, int) {
            if (is_open()) _refresh();
        });
    _root->hide();
}

void ShipPanel::_exit_tree() {
    // Clears the shared handle only if it still names this panel, so another that has registered
    // meanwhile keeps its place.
    if (inst.get() == this) inst = {};
}

// Used for both the visible text and its hidden twin. They must be built alike, with the same
// fonts and wrap width, or the twin's measured height would not fit the visible one.
ShipPanel::Text ShipPanel::_add_text(eng::VBoxContainer* parent) {
    Text t;
    t.box = parent->add<eng::VBoxContainer>();
    t.box->add_theme_constant_override("separation", 10);
    t.title = menu_kit::add_label(t.box, "", 28, UITheme::TEXT, true);
    t.desc = menu_kit::add_label(t.box, "", 17, UITheme::DIM);
    t.desc->set_autowrap(true);
    t.desc->set_custom_minimum_size(Vec2(560.0f, 0.0f));
    t.rows = t.box->add<eng::VBoxContainer>();
    t.rows->add_theme_constant_override("separation", 4);
    return t;
}

void ShipPanel::_show_text(const Text& t, const View& v) {
    t.title->set_text(v.title);
    t.desc->set_text(v.desc);
    // At once, not at the frame's end: the twin is measured right after.
    while (t.rows->get_child_count() > 0) t.rows->remove_child(t.rows->get_child(0));
    for (const Row& r : v.rows) {
        eng::Label* l = menu_kit::add_label(t.rows, r.text, 18, r.color);
        l->set_autowrap(true);
        l->set_custom_minimum_size(Vec2(560.0f, 0.0f));
        // A negative fill marks a row without a bar; a fill of zero still draws the dark track.
        if (r.fill < 0.0) continue;
        auto* bar = t.rows->add<DrawnControl>();
        bar->set_custom_minimum_size(Vec2(560.0f, 6.0f));
        bar->set_mouse_filter(eng::MouseFilter::IGNORE);
        // Copied, because the row belongs to a View that may be gone when the bar is drawn; those
        // measured in _refresh are locals.
        const double fill = r.fill;
        bar->on_draw = [fill](DrawnControl& d) {
            const Vec2 s = d.get_size();
            d.draw_rect(eng::Rect2(0.0f, 0.0f, s.x, s.y), Color(0.0f, 0.0f, 0.0f, 0.45f));
            if (fill > 0.0) d.draw_rect(eng::Rect2(0.0f, 0.0f, s.x * static_cast<float>(fill), s.y), Color(0.95f, 0.75f, 0.4f));
        };
    }
}

// Brings all widgets in line with the game state. Called on opening, after each action and on
// resource changes while open, so it must be able to run again at any time.
void ShipPanel::_refresh() {
    const GameState* gs = GameState::get();
    if (!gs || !_root) return;
    // The armed flag goes in so that the sail button asks for its second press.
    _view = view(*gs, _sail_armed);
    menu_kit::free_children(_stages);
    const int stage = std::clamp(gs->ship_stage, 0, Shipyard::STAGE_COUNT);
    for (int i = 0; i < Shipyard::STAGE_COUNT; ++i) {
        const bool cur = i == stage;
        const Color c = i < stage ? GREEN : cur ? UITheme::ACCENT : UITheme::DIM;
        menu_kit::add_label(_stages, _view.stages[static_cast<size_t>(i)], cur ? 21 : 19, c, cur);
    }
    _hp->set_text(_view.hp_line);
    _show_text(_text, _view);
    // The room of the widest stage line and of the tallest text any stage brings.
    Vec2 room(0.0f);
    for (int i = 0; i < Shipyard::STAGE_COUNT; ++i) {
        const View at = view(*gs, _sail_armed, i);
        // Measured in the larger size and heading font of the current stage, so the column does
        // not widen when the mark moves on. The _show_text call below clears it away with the
        // twin's rows.
        eng::Label* line = menu_kit::add_label(_room.rows, at.stages[static_cast<size_t>(i)], 21, UITheme::ACCENT, true);
        room.x = std::max(room.x, line->get_combined_minimum_size().x);
        _show_text(_room, at);
        // Keeps the largest height over the stages, so with heights of 300, 340 and 320 the text
        // gets 340 throughout.
        room.y = std::max(room.y, _room.box->get_combined_minimum_size().y);
    }
    _stages->set_custom_minimum_size(Vec2(room.x, 0.0f));
    _text.box->set_custom_minimum_size(Vec2(0.0f, room.y));
    _give->set_visible(_view.deposit_shown);
    _give->set_text(_view.deposit_text);
    _give->set_disabled(_view.deposit_disabled);
    // Repaired, the button keeps its room unseen until the window closes: the close button rose
    // into its place, under the pointer that had just pressed it.
    _repair_kept = _repair_kept || _view.repair_shown;
    _repair->set_visible(_view.repair_shown);
    // Button and spacer are never visible together, so the layout holds exactly one of them from
    // the first repair offer on.
    _repair_room->set_visible(_repair_kept && !_view.repair_shown);
    _repair_room->set_custom_minimum_size(Vec2(0.0f, _repair->get_combined_minimum_size().y));
    _repair->set_text(_view.repair_text);
    _repair->set_disabled(_view.repair_disabled);
    _sail->set_visible(_view.sail_shown);
    _sail->set_text(_view.sail_text);
    _sail->set_disabled(_view.sail_disabled);
}

// The state is read before the flip, which changes it. Both flags are cleared before _refresh, so
// a first press on sail from an earlier visit does not count in this one.
void ShipPanel::toggle() {
    if (!_root) return;
    const bool opening = !is_open();
    if (opening) _sail_armed = _repair_kept = false;
    trade_kit::flip(_root);
    if (!opening) return;
    _refresh();
    // Must follow _refresh, which decides which of these buttons are visible and enabled.
    trade_kit::focus_first({_give, _repair, _sail}, _close);
    trade_kit::open_anim(_panel);
}

void ShipPanel::give_all() {
    GameState* gs = GameState::get();
    Shipyard* yard = run_yard();
    if (!gs || !yard || gs->ship_broken) {
        error_sound();
        return;
    }
    const Cost o = offer(*gs);
    // The offer is charged before it reaches the yard; if spending fails, nothing has been sent or
    // added.
    if (o.empty() || !gs->spend(o)) {
        error_sound();
        return;
    }
    double sum = 0.0;
    for (const auto& [k, n] : o) sum += n;
    gs->stat_add("ship", sum);
    NetLink* net = NetLink::get();
    // The client does not touch the yard itself: the resources are already gone here and the
    // message tells the host what was paid.
    if (net && net->is_client()) {
        net->to_host(proto::msg::SHIP_GIVE, {{"offer", o.to_variant()}});
    } else {
        // host_add hands back a cost that is returned to the player, so the result must not be
        // dropped.
        gs->refund(yard->host_add(o));
    }
    FloatText3D::spawn(yard->get_global_position() + Vec3(0.0f, 3.2f, 0.0f), "-" + gs->cost_text(o), Color(1.0f, 0.85f, 0.5f));
    if (Sfx* sfx = Sfx::get()) sfx->play("buy", -2.0f, 0.0f);
    _refresh();
}

void ShipPanel::repair() {
    GameState* gs = GameState::get();
    Shipyard* yard = run_yard();
    const Cost cost = Shipyard::repair_cost();
    // spend() stands last on purpose: the checks before it stop the chain, so nothing is charged
    // when the yard is missing or whole.
    if (!gs || !yard || !gs->ship_broken || !gs->spend(cost)) {
        error_sound();
        return;
    }
    gs->stat_add("repairs");
    NetLink* net = NetLink::get();
    // The client reports what it paid and leaves the repair to the host.
    if (net && net->is_client())
        net->to_host(proto::msg::SHIP_REPAIR, {{"paid", cost.to_variant()}});
    else
        yard->host_repair();
    _refresh();
}

// Takes two presses: the first arms the button and changes its text, the second sends the request.
// A problem that turns up between them refuses the second press as well.
void ShipPanel::sail() {
    Voyage* v = Voyage::inst.get();
    if (!v || !v->sail_problem().empty()) {
        error_sound();
        return;
    }
    if (!_sail_armed) {
        _sail_armed = true;
        menu_kit::click();
        _refresh();
        return;
    }
    _sail_armed = false;
    // The window closes only if the request was accepted. It is checked for being open again
    // because the request may already have closed it, and toggle() would then open it.
    if (v->request() && is_open()) toggle();
}

void ShipPanel::_input(eng::InputEvent& e) {
    // Open, the window takes its closing keys before the pause menu sees them.
    if (!is_open()) return;
    if (menu_kit::is_close_event(e) || e.is_action_pressed("interact") || e.is_action_pressed("cancel")) {
        // Without this the same interact press could go on to _unhandled_input, which would find
        // the window closed and open it again.
        e.set_handled();
        toggle();
    }
}

void ShipPanel::_unhandled_input(eng::InputEvent& e) {
    // Only opens; closing belongs to _input. Echoes are ignored, so holding the key does not bring
    // the window back after it was closed.
    if (is_open() || !e.is_action_pressed("interact") || e.is_echo() || ReplicationLink::interact_taken()) return;
    const GameState* gs = GameState::get();
    // No opening after the run has ended, during a pause or while the player is placing a
    // building.
    if (!gs || gs->game_over || gs->is_paused() || gs->building) return;
    if (const PlayerFP* p = PlayerFP::local(); p && p->is_down()) return;
    // The press is marked handled only after this test, so away from the yard the key stays free
    // for other uses.
    if (!near_shipyard()) return;
    e.set_handled();
    toggle();
}

}  // namespace game
