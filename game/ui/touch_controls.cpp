/*
 * Turns touches into the named actions the rest of the game listens for, plus a few direct calls
 * on the local player. A new finger is given a role by touch_down (button, stick, camera or none),
 * and its later moves and its lifting are handled by that role. The button list is worked out anew
 * from the game state each frame and again at each touch, so nothing may rely on a button still
 * being listed. Actions pressed through _action are remembered in _held, which lets release_all
 * let go of them when play stops or the node leaves the tree.
 */
#include "game/ui/touch_controls.h"

#include <algorithm>
#include <cmath>

#include "engine/core/text.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/render/font.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "game/core/canvas_layers.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/core/net_link.h"
#include "game/player/player_fp.h"
#include "game/replication/team_play.h"
#include "game/sound/sfx.h"
#include "game/ui/ship_panel.h"
#include "game/visual/menu_kit.h"
#include "game/visual/ui_theme.h"
#include "game/voyage/voyage.h"

namespace game {

using eng::Color;
using eng::Vec2;

namespace {
constexpr const char* MOVES[4] = {"move_left", "move_right", "move_up", "move_down"};
// Share of the view's width where a touch that hits no button grabs the stick: on a view 1280
// wide, x below 537.6.
constexpr float LEFT_SHARE = 0.42f;

bool networked() {
    const NetLink* n = NetLink::get();
    return n && n->active;
}
}  // namespace

TouchControls::TouchControls() : eng::CanvasLayer(canvas_layer::TOUCH) {
    set_name("TouchControls");
    // Processing has to go on during a pause, because _process is what notices that play has
    // stopped and lets go of held input.
    set_process_mode(eng::ProcessMode::ALWAYS);
}

TouchControls::~TouchControls() {
    if (inst == this) inst = nullptr;
}

void TouchControls::_enter_tree() { inst = this; }

void TouchControls::_exit_tree() {
    // The input state outlives this node, so an action still down here would stay pressed after it
    // is gone.
    release_all();
    // The pointer is cleared only if it is still ours; a newer instance may have replaced it.
    if (inst == this) inst = nullptr;
}

void TouchControls::_ready() {
    _surface = add<DrawnControl>();
    _surface->set_name("TouchSurface");
    _surface->set_theme(UITheme::get_theme());
    _surface->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    _surface->set_mouse_filter(eng::MouseFilter::IGNORE);
    _surface->on_draw = [this](DrawnControl& c) { _draw(c); };
}

bool TouchControls::in_game() {
    const GameState* gs = GameState::get();
    return gs && gs->player_node() && !gs->game_over && !gs->is_paused();
}

// Positions are measured from the right and bottom edges, so the buttons keep to their corner at
// any view size. The order of the list matters: touch_down takes the first button that matches.
std::vector<TouchControls::Btn> TouchControls::layout(float W, float H) {
    std::vector<Btn> v;
    const GameState* gs = GameState::get();
    if (!gs) return v;
    const bool down = gs->dead;
    const bool building = gs->building;
    // The right column starts under the overlay's day, phase, tide and ship lines.
    v.push_back({"pause", {W - 48, COLUMN_TOP}, 30, "II", "pause", false});
    if (!down) {
        v.push_back({"shop", {W - 48, COLUMN_TOP + 66}, 30, "Магаз.", "shop", false});
        v.push_back({"craft", {W - 48, COLUMN_TOP + 132}, 30, "Улучш.", "craft", false});
    }
    if (networked()) {
        v.push_back({"ping", {W - 48, COLUMN_TOP + 198}, 30, "Метка", "ping", false});
        // An empty action means that _press recognises the button by its id; the dash and tool
        // buttons work the same way.
        v.push_back({"phr", {W - 48, COLUMN_TOP + 264}, 30, "Фразы", "", false});
    }
    if (!down) v.push_back({"attack", {W - 140, H - 140}, 74, building ? "Поставить" : "Удар", "attack", true});
    if (building) v.push_back({"cancel", {W - 300, H - 80}, 48, "Отмена", "cancel", false});
    if (!down && !building) {
        v.push_back({"jump", {W - 290, H - 78}, 50, "Прыжок", "jump", true});
        v.push_back({"dash", {W - 300, H - 205}, 44, "Рывок", "", false});
        static constexpr const char* TOOLS[3] = {"Топор", "Лопата", "Кирка"};
        // The clamp keeps the index inside the three names whatever the tool number is.
        v.push_back({"tool", {W - 165, H - 300}, 42, TOOLS[std::clamp(gs->tool, 0, 2)], "", false});
        // Team play's context buttons share one slot: a downed teammate near comes first.
        if (const TeamPlay* tp = TeamPlay::inst) {
            if (tp->downed_near())
                v.push_back({"revive", {W - 330, H - 330}, 50, "Поднять", "interact", true});
            else if (tp->give_focus())
                v.push_back({"give", {W - 330, H - 330}, 44, "Передать", "give", false});
        }
        // At sea the slot goes to righting the capsized hull (held, as the key is), else to the deck
        // weapon or the loot in reach; a downed teammate's button keeps both away.
        const bool revive = std::any_of(v.begin(), v.end(), [](const Btn& b) { return b.id == "revive"; });
        bool sea_action = false;
        if (const Voyage* voy = Voyage::inst.get(); voy && !revive) {
            const eng::Node3D* me = gs->player_node();
            if (voy->capsized && me && voy->near_hull(me->get_global_position())) {
                v.push_back({"rt", {W - 330, H - 330}, 54, "Поднять", "interact", true});
                sea_action = true;
            } else if (std::string deck = voy->interact_label(); !deck.empty()) {
                v.push_back({"harp", {W - 330, H - 330}, 54, std::move(deck), "interact", false});
                sea_action = true;
            }
        }
        // The yard's button stands above the tool's, clear of the slot and of the right column, so it
        // can show beside the trader's.
        if (!revive && !sea_action && ShipPanel::near_shipyard())
            v.push_back({"ship", {W - 165, H - 420}, 42, "Верфь", "interact", false});
        // The trader's button shares the slot: a downed teammate's keeps it away, the give button
        // does not (it comes first in the list, so it takes a touch on both).
        const auto* trader = gs->trader_info();
        if (!revive && !sea_action && trader && trader->trader_view().can_open)
            v.push_back({"trader", {W - 330, H - 330}, 44, "Торговец", "interact", false});
        const int heal = gs->heal_items_count();
        if (heal > 0) {
            // The wording depends on whether bandages make up the whole count: 3 of 3 reads as
            // bandages ×3, while 3 of 5 reads as healing ×5.
            const bool only_bandages = gs->bandages == heal;
            v.push_back({"bandage",
                         {W - 430, H - 90},
                         38,
                         eng::format(only_bandages ? "Бинт ×%d" : "Лечение ×%d", heal),
                         "bandage",
                         false});
        }
    }
    return v;
}

// The result points into _buttons, so it is good only until the list is next rebuilt.
const TouchControls::Btn* TouchControls::button(const std::string& id) const {
    for (const Btn& b : _buttons)
        if (b.id == id) return &b;
    return nullptr;
}

void TouchControls::_action(const std::string& action, bool down) {
    if (down)
        _held.insert(action);
    else
        _held.erase(action);
    // The set is updated before the event goes out, so a handler that asks about the action during
    // the event gets the new state.
    eng::InputEventAction e(action, down, down ? 1.0f : 0.0f);
    eng::Input::get().parse_input_event(e, get_tree());
}

// Presses now and releases in a deferred call, so the action is seen as down before it goes up.
// Without a tree there is nothing to defer to, and the release follows at once.
void TouchControls::_tap(const std::string& action) {
    _action(action, true);
    // The deferred call may come after this node is freed, so it carries a handle and its own copy
    // of the name. It also checks that the action is still held, since release_all may have let go
    // of it already.
    eng::Handle<TouchControls> me(this);
    auto release = [me, action] {
        if (TouchControls* t = me.get())
            if (t->holds(action)) t->_action(action, false);
    };
    if (eng::SceneTree* tree = get_tree())
        tree->call_deferred(release);
    else
        release();
}

void TouchControls::_press(const Btn& b) {
    GameState* gs = GameState::get();
    auto* player = PlayerFP::local();
    if (b.id == "tool") {
        // Steps through the tools in a ring: 0, 1, 2 and back to 0.
        if (player && gs) player->switch_tool((gs->tool + 1) % 3);
    } else if (b.id == "dash") {
        if (player && player->is_on_floor()) {
            eng::Vec3 dir(0.0f);
            // A stick within 0.2 of its centre counts as idle, and try_dash then gets a zero
            // vector.
            if (glm::length(_stick_vec) > 0.2f) {
                const Vec2 s = glm::normalize(_stick_vec);
                // Stick x becomes the player's local x and stick y the local z, so a push up the
                // screen, which is negative y, points along local -z. The vector is normalised
                // first, so how far the stick is pushed does not matter.
                dir = player->get_global_basis().m * eng::Vec3(s.x, 0.0f, s.y);
            }
            player->try_dash(dir);
        }
    } else if (b.id == "phr") {
        _phrases_open = true;
    } else if (!b.action.empty()) {
        if (b.hold)
            _action(b.action, true);
        else
            _tap(b.action);
    }
    if (Sfx* s = Sfx::get()) s->play("click", -10.0f, 0.05f);
}

// Drawing and hit testing both take their rectangles from here, which keeps them in step. A pitch
// of 62 with a height of 54 leaves gaps of 8: on a 1280 by 720 view row 0 starts at (470, 210) and
// row 1 at (470, 272).
eng::Rect2 TouchControls::phrase_row(int i, Vec2 view) {
    return eng::Rect2(Vec2(view.x / 2.0f - 170.0f, view.y / 2.0f - 150.0f + 62.0f * static_cast<float>(i)), Vec2(340.0f, 54.0f));
}

bool TouchControls::touch_down(int finger, Vec2 at) {
    if (!in_game()) return false;
    const Vec2 view = eng::Gui::get().get_view_size();
    // Any touch closes the picker; one on a row says that phrase. The finger does nothing more.
    if (_phrases_open) {
        _phrases_open = false;
        for (int i = 0; i < static_cast<int>(TeamPlay::PHRASES.size()); ++i)
            if (phrase_row(i, view).has_point(at)) {
                if (TeamPlay* tp = TeamPlay::inst) tp->say(i);
                break;
            }
        // The finger is still recorded, so its later move and release are consumed here and do not
        // reach the interface below.
        _fingers[finger] = {Finger::NONE, "", ""};
        return true;
    }
    // The list is rebuilt at the moment of the touch, so the test runs against the current state
    // and not the last frame's.
    _buttons = layout(view.x, view.y);
    for (const Btn& b : _buttons) {
        // The touch area is 15 % larger than the drawn circle: a radius of 30 accepts touches up
        // to 34.5 away.
        if (glm::length(at - b.centre) <= 1.15f * b.radius) {
            // The finger keeps the action itself and not just the button's id, so lifting it
            // releases the action even if the button has left the layout meanwhile. A tapped
            // button stores nothing, as _tap does its own release.
            _fingers[finger] = {Finger::BTN, b.id, b.hold ? b.action : ""};
            _press(b);
            return true;
        }
    }
    if (at.x < LEFT_SHARE * eng::Gui::get().get_view_size().x) {
        // A newer finger takes the stick over; the older one stops counting.
        if (_stick_finger >= 0 && _stick_finger != finger) _fingers[_stick_finger] = {Finger::NONE, "", ""};
        _fingers[finger] = {Finger::STICK, "", ""};
        _stick_finger = finger;
        _stick_on = true;
        // The stick has no fixed place: its centre is wherever the finger landed, so it starts at
        // rest.
        _base = at;
        _stick_vec = Vec2(0.0f);
        _apply_stick();
        return true;
    }
    _fingers[finger] = {Finger::LOOK, "", ""};
    return true;
}

bool TouchControls::touch_move(int finger, Vec2 at, Vec2 relative) {
    auto it = _fingers.find(finger);
    if (it == _fingers.end()) return false;
    if (it->second.role == Finger::STICK && finger == _stick_finger) {
        Vec2 v = at - _base;
        const float len = glm::length(v);
        // Past the rim the base is dragged along, staying exactly one radius behind the finger, so
        // turning back takes effect at once. With a radius of 100 and a finger 150 to the right,
        // the base moves 50 and the vector is cut to 100. The base must move first, while v still
        // has its full length.
        if (len > STICK_R) {
            _base += v * ((len - STICK_R) / len);
            v *= STICK_R / len;
        }
        _stick_vec = v / STICK_R;
        _apply_stick();
    } else if (it->second.role == Finger::LOOK) {
        const Settings* s = Settings::get();
        const float sens = static_cast<float>(s ? s->get_v("mouse_sens").as_float(0.25) : 0.25);
        // A sensitivity of 0.25 is the neutral point: a drag of 10 then turns into 13, and at 0.5
        // into 26.
        _last_look = relative * (sens / 0.25f) * 1.3f;
        if (auto* p = PlayerFP::local()) p->look(_last_look);
    }
    return true;
}

bool TouchControls::touch_up(int finger) {
    auto it = _fingers.find(finger);
    if (it == _fingers.end()) return false;
    // A copy is taken because erasing the entry invalidates the iterator, and the role and action
    // are needed afterwards.
    const Finger f = it->second;
    _fingers.erase(it);
    // A finger that lost the stick to a newer one fails this test, so lifting it leaves the newer
    // one steering.
    if (finger == _stick_finger) {
        _stick_finger = -1;
        _stick_on = false;
        _stick_vec = Vec2(0.0f);
        _apply_stick();
    }
    // Two fingers can hold the same action. The first to lift releases it, and the check keeps the
    // second from sending another release.
    if (f.role == Finger::BTN && !f.action.empty() && holds(f.action)) _action(f.action, false);
    return true;
}

void TouchControls::_apply_stick() {
    eng::Input& in = eng::Input::get();
    // Splits the vector into one strength per direction, in the order of MOVES; of two opposite
    // directions at least one is 0. For (-0.6, 0.03) move_left is pressed at 0.6 and the rest are
    // released, since 0.03 is within the dead zone.
    const float s[4] = {std::max(-_stick_vec.x, 0.0f), std::max(_stick_vec.x, 0.0f), std::max(-_stick_vec.y, 0.0f),
                        std::max(_stick_vec.y, 0.0f)};
    for (int i = 0; i < 4; ++i) {
        if (s[i] > 0.05f)
            in.action_press(MOVES[i], std::min(s[i], 1.0f));
        else
            in.action_release(MOVES[i]);
    }
    // Sprinting takes an almost full push that also points mostly up: at full length, within about
    // 57 degrees of straight up. The action is sent only when this changes, not on every move.
    const bool sprint = glm::length(_stick_vec) > 0.92f && _stick_vec.y < -0.55f;
    if (sprint && !holds("sprint"))
        _action("sprint", true);
    else if (!sprint && holds("sprint"))
        _action("sprint", false);
    // The player also gets the raw vector, without the dead zone applied to the actions.
    if (auto* p = PlayerFP::local()) p->stick = _stick_vec;
}

void TouchControls::release_all() {
    // Works on a copy, because _action erases from _held while the loop runs.
    const std::set<std::string> held = _held;
    for (const std::string& a : held) _action(a, false);
    // The movement actions are pressed straight on the input and are not in _held, so they are
    // released separately.
    for (const char* m : MOVES) eng::Input::get().action_release(m);
    _fingers.clear();
    _stick_finger = -1;
    _stick_on = false;
    _stick_vec = Vec2(0.0f);
    _phrases_open = false;
    if (auto* p = PlayerFP::local()) p->stick = Vec2(0.0f);
}

void TouchControls::_process(double) {
    const bool play = in_game();
    // Clearing the fingers makes this run once per interruption and not on every paused frame.
    if (!play && !_fingers.empty()) release_all();
    eng::Input& in = eng::Input::get();
    // Checked each frame, so a pointer captured elsewhere becomes visible again on the next one.
    if (in.get_mouse_mode() != eng::MouseMode::VISIBLE) in.set_mouse_mode(eng::MouseMode::VISIBLE);
    const Vec2 view = eng::Gui::get().get_view_size();
    _buttons = play ? layout(view.x, view.y) : std::vector<Btn>{};
    if (_surface) {
        _surface->set_visible(play);
        _surface->queue_redraw();
    }
}

void TouchControls::_input(eng::InputEvent& e) {
    eng::Gui& gui = eng::Gui::get();
    if (const auto* t = e.as<eng::InputEventScreenTouch>()) {
        const Vec2 at = gui.window_to_view(t->position);
        // Outside play touch_down refuses the touch, and touch_up refuses a finger it has no
        // record of, so both events stay unhandled and remain available to menus.
        const bool used = t->pressed ? touch_down(t->index, at) : touch_up(t->index);
        if (used) e.set_handled();
    } else if (const auto* d = e.as<eng::InputEventScreenDrag>()) {
        const Vec2 at = gui.window_to_view(d->position);
        // Converting both end points and subtracting cancels any offset between window and view,
        // leaving the drag in view units.
        const Vec2 rel = gui.window_to_view(d->position) - gui.window_to_view(d->position - d->relative);
        if (touch_move(d->index, at, rel)) e.set_handled();
    }
}

void TouchControls::_draw(DrawnControl& c) const {
    const Vec2 sz = c.get_size();
    const auto font = c.get_theme_font();
    auto label = [&](Vec2 at, const std::string& text, int size) {
        if (!font) return;
        const float w = font->get_string_size(text, size).x;
        // The text is centred by its measured width, and the baseline is put 0.35 of the font size
        // below the middle: 7 for size 20.
        c.draw_string(font, at + Vec2(-w * 0.5f, size * 0.35f), text, size, Color(1, 1, 1, 0.95f), 4, Color(0, 0, 0, 0.6f));
    };
    // Stick.
    const Vec2 base = _stick_on ? _base : Vec2(170.0f, sz.y - 190.0f);
    const float a = _stick_on ? 0.55f : 0.28f;
    // The disc darkens in proportion to the ring: 0.22 at rest and about 0.43 while the stick is
    // in use.
    c.draw_circle(base, STICK_R, Color(0, 0, 0, 0.22f * a / 0.28f));
    c.draw_arc(base, STICK_R, 0.0f, eng::TAU, 48, Color(1, 1, 1, a), 3.0f);
    // The stick vector is at most 1 long, so the knob's centre stays on or inside the ring.
    c.draw_circle(base + _stick_vec * STICK_R, 42.0f, Color(1, 1, 1, 0.9f * a));
    if (holds("sprint")) label(base - Vec2(0.0f, STICK_R + 18.0f), "Бег", 20);
    // Buttons.
    const GameState* gs = GameState::get();
    for (const Btn& b : _buttons) {
        // The highlight follows the action and not the finger, so buttons that share an action
        // light up together, and one without an action stays dim.
        const bool held = !b.action.empty() && holds(b.action);
        Color fill(1, 1, 1, held ? 0.4f : 0.16f);
        if (b.id == "attack") fill = Color(0.9f, 0.3f, 0.25f, held ? 0.55f : 0.3f);
        if (b.id == "revive" || b.id == "rt") fill = Color(0.35f, 0.85f, 0.4f, held ? 0.6f : 0.35f);
        c.draw_circle(b.centre, b.radius, fill);
        c.draw_arc(b.centre, b.radius, 0.0f, eng::TAU, 40, Color(1, 1, 1, 0.55f), 2.5f);
        label(b.centre, b.label, b.radius > 60 ? 22 : b.radius > 35 ? 17 : 14);
        if (b.id == "dash" && gs) {
            // The share of stamina left is drawn as an arc from the top of the button, clockwise
            // because y points down; at half stamina it ends at the bottom.
            const float k = static_cast<float>(std::clamp(gs->stamina / RunState::MAX_STAMINA, 0.0, 1.0));
            if (k > 0.0f)
                c.draw_arc(b.centre, b.radius + 6.0f, -eng::PI / 2.0f, -eng::PI / 2.0f + eng::TAU * k, 40,
                           Color(1.0f, 0.85f, 0.4f, 0.8f), 3.0f);
        }
    }
    // The picker is drawn last so that its shade covers the stick and buttons, which take no
    // touches while it is open.
    if (_phrases_open) {
        c.draw_rect(eng::Rect2(Vec2(0.0f), sz), Color(0, 0, 0, 0.35f));
        for (int i = 0; i < static_cast<int>(TeamPlay::PHRASES.size()); ++i) {
            const eng::Rect2 r = phrase_row(i, sz);
            c.draw_rect(r, Color(0.08f, 0.08f, 0.1f, 0.9f));
            c.draw_rect(r, Color(1.0f, 0.78f, 0.45f, 0.9f), false, 2.0f);
            label(r.position + r.size * 0.5f, TeamPlay::PHRASES[static_cast<size_t>(i)], 22);
        }
    }
}

}  // namespace game
