// NetGame's overlay on its own layer: the toast near the top, the team list in the top-left corner and
// the centre notice (waiting, down, leaving). It never takes the mouse.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/scene/node3d.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "game/core/game_state.h"
#include "game/core/canvas_layers.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/net/player_looks.h"
#include "protocol/relay_protocol.h"
#include "game/replication/remote_player.h"
#include "game/visual/ui_theme.h"
#include "game/world/day_cycle.h"

namespace game {

using eng::Color;
using eng::Control;
using eng::Label;

namespace {

// The list stands right of the overlay's resource column, left of the compasses.
constexpr float TOAST_H = 34.0f;
// A row and its gap take 54 units. The bar starts at x 16 within the row and ends at 146, inside
// ROW_W.
constexpr float LIST_X = 150.0f, LIST_Y = 16.0f, ROW_W = 170.0f, ROW_H = 50.0f, ROW_GAP = 4.0f, BAR_W = 130.0f;
const Color WARM{1.0f, 0.9f, 0.7f};

Label* add_label(Control* parent, const std::string& text, int size, const Color& col, int outline) {
    return UITheme::add_label(parent, text, size, col, false, outline);
}

eng::ColorRect* add_rect(Control* parent, const Color& c, float x, float y, float w, float h) {
    auto* r = parent->add<eng::ColorRect>(c);
    // Set on each rectangle, as ignoring the mouse on the parent alone would still let this one
    // catch clicks.
    r->set_mouse_filter(eng::MouseFilter::IGNORE);
    r->set_position({x, y});
    r->set_size({w, h});
    return r;
}

// Seconds until the next dawn: the rest of this phase and every full phase before dawn.
int seconds_to_dawn(const DayClock& dc) {
    const int phase = dc.clock_phase();
    // A phase that has run past its length counts as 0 left rather than taking time off the phases
    // added next.
    double s = std::max(0.0, DayCycle::DURATION[static_cast<size_t>(phase)] - dc.elapsed());
    // Starts at the phase after this one and stops at dawn without adding it. In the phase just
    // before dawn nothing is added; during dawn itself the other three are, which gives the
    // following dawn.
    for (int p = (phase + 1) % 4; p != RunState::DAWN; p = (p + 1) % 4) s += DayCycle::DURATION[static_cast<size_t>(p)];
    // Rounds up so that the count does not show 0 while time remains. The small subtraction keeps
    // a sum such as 12.0000000001 at 12 instead of 13.
    return static_cast<int>(std::ceil(s - 1e-9));
}

}  // namespace

void NetGame::_build_overlay() {
    // A second call keeps the overlay already built.
    if (_layer) return;
    _layer = add<eng::CanvasLayer>(canvas_layer::NET_OVERLAY);
    auto* root = _layer->add<Control>();
    root->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    root->set_mouse_filter(eng::MouseFilter::IGNORE);
    root->set_theme(UITheme::get_theme());

    _toast = add_label(root, "", 22, WARM, 6);
    _toast->set_anchors_and_offsets_preset(eng::PRESET_CENTER_TOP);
    _toast->set_horizontal_alignment(eng::HAlign::CENTER);
    // Offsets count from the centre anchor: a box 1200 wide, in which the text centres itself
    // whatever its length.
    _toast->set_offset(eng::SIDE_LEFT, -600.0f);
    _toast->set_offset(eng::SIDE_RIGHT, 600.0f);
    _toast->set_offset(eng::SIDE_TOP, TOAST_TOP);
    _toast->set_offset(eng::SIDE_BOTTOM, TOAST_TOP + TOAST_H);
    // Hidden by zero alpha, not by hide(), because _refresh_overlay fades the toast through the
    // same modulate.
    _toast->set_modulate(Color(1, 1, 1, 0));

    _list = root->add<Control>();
    _list->set_mouse_filter(eng::MouseFilter::IGNORE);
    _list->set_position({LIST_X, LIST_Y});

    _notice = add_label(root, "", 34, UITheme::TEXT, 9);
    _notice->set_anchors_and_offsets_preset(eng::PRESET_CENTER);
    _notice->set_horizontal_alignment(eng::HAlign::CENTER);
    _notice->set_offset(eng::SIDE_LEFT, -640.0f);
    _notice->set_offset(eng::SIDE_RIGHT, 640.0f);
    _notice->set_vertical_alignment(eng::VAlign::CENTER);
    // From -140 to 40 the box is 180 high with its middle 50 above the screen's centre.
    _notice->set_offset(eng::SIDE_TOP, -140.0f);
    _notice->set_offset(eng::SIDE_BOTTOM, 40.0f);
    _notice->hide();
}

void NetGame::toast(const std::string& text) {
    // Emitted before the label is checked, so listeners hear the text even when no overlay has
    // been built. A new toast replaces the one showing and restarts its time.
    toasted.emit(text);
    if (!_toast) return;
    _toast->set_text(text);
    _toast_t = TOAST_TIME;
    _toast->set_modulate(Color(1, 1, 1, 1));
}

// The label keeps its text after fading out, so the timer decides whether there is a toast.
std::string NetGame::toast_text() const { return _toast && _toast_t > 0.0 ? _toast->get_text() : std::string(); }
std::string NetGame::notice_text() const { return _notice && _notice->is_visible() ? _notice->get_text() : std::string(); }

std::vector<std::string> NetGame::team_rows() const {
    std::vector<std::string> out;
    for (const auto& [peer, r] : _rows) out.push_back(r.name->get_text());
    return out;
}

eng::Rect2 NetGame::team_list_rect() const {
    if (!_list || _rows.empty()) return {};
    const float n = static_cast<float>(_rows.size());
    // Gaps lie between rows only: three rows give 3 * 50 + 2 * 4 = 158.
    return eng::Rect2(_list->get_position(), {ROW_W, n * ROW_H + (n - 1.0f) * ROW_GAP});
}

void NetGame::_refresh_overlay(double delta) {
    if (!_layer) return;
    if (_toast_t > 0.0) {
        _toast_t = std::max(0.0, _toast_t - delta);
        // Time left doubles as alpha, capped at 1: a 4 second toast stays solid for 3 seconds and
        // fades over the last, so 0.4 s left means alpha 0.4.
        _toast->set_modulate(Color(1, 1, 1, static_cast<float>(std::clamp(_toast_t, 0.0, 1.0))));
    }
    // Under a banner (the first day's at the start) rather than over it; back up, gently, once it goes.
    const float want = std::max(TOAST_TOP, banner_bottom > 0.0f ? banner_bottom + 8.0f : 0.0f);
    // Moves down at once and up by a share of the distance. A banner ending at 200 puts the toast
    // at 208; when it goes, a 0.05 s frame covers 0.3 of the 42 units back to 166, giving 195.4.
    // The cap at 1 keeps a long frame from overshooting.
    _toast_top = want > _toast_top ? want : _toast_top + (want - _toast_top) * static_cast<float>(std::min(1.0, 6.0 * delta));
    _toast->set_offset(eng::SIDE_TOP, _toast_top);
    _toast->set_offset(eng::SIDE_BOTTOM, _toast_top + TOAST_H);
    const Net* net = Net::get();
    const GameState* gs = GameState::get();
    // Placed after the toast's steps, so a toast still fades when the network or the game state is
    // gone.
    if (!net || !gs) return;

    // The team list: one row per member in ascending peer id, made on first need.
    for (auto it = _rows.begin(); it != _rows.end();) {
        // Rows of members that left go first. erase returns the next row, so the loop must not
        // advance after it.
        if (net->peers.count(it->first)) {
            ++it;
            continue;
        }
        it->second.box->queue_free();
        it = _rows.erase(it);
    }
    float y = 0.0f;
    for (const auto& [peer, member] : net->peers) {
        Row& r = _rows[peer];
        // The lookup above makes an empty Row for a new member, and a null box marks it as still
        // to be built. Later frames only update it.
        if (!r.box) {
            r.box = _list->add<Control>();
            r.box->set_mouse_filter(eng::MouseFilter::IGNORE);
            r.box->set_size({ROW_W, ROW_H});
            r.dot = add_rect(r.box, Color(1, 1, 1), 0.0f, 6.0f, 10.0f, 10.0f);
            r.name = add_label(r.box, "", 16, UITheme::TEXT, 4);
            r.name->set_position({16.0f, 0.0f});
            r.role = add_label(r.box, "", 13, UITheme::DIM, 3);
            r.role->set_position({16.0f, 21.0f});
            // The dark strip has the size of a full bar, so it shows the lost part as the fill
            // shrinks.
            add_rect(r.box, Color(0.08f, 0.08f, 0.1f, 0.7f), 16.0f, 40.0f, BAR_W, 6.0f);
            r.fill = add_rect(r.box, Color(0.85f, 0.2f, 0.18f), 16.0f, 40.0f, BAR_W, 6.0f);
        }
        // Placed anew each frame, so the rows below close up when a member leaves.
        r.box->set_position({0.0f, y});
        y += ROW_H + ROW_GAP;
        std::string name = Net::shown_nick(member.nick);
        if (peer == proto::HOST_PEER) name += " (хост)";
        if (peer == net->my_id) name += " — ты";
        r.name->set_text(name);
        const std::string role = net->role_of(peer);
        r.role->set_text(role.empty() ? std::string() : gs->role_name(role));
        r.dot->set_color(looks::color_for(peer));
        // These stand for a member whose avatar does not exist yet: a full bar, not down.
        double hp = RunState::MAX_HP;
        bool down = false;
        // The own player has no entry among the puppets, so its row reads GameState; the others
        // show what their avatars hold.
        if (peer == net->my_id) {
            hp = gs->hp;
            down = gs->dead;
        } else if (auto p = puppets.find(peer); p != puppets.end() && p->second.get()) {
            hp = p->second.get()->hp;
            down = p->second.get()->down;
        }
        // Down empties the bar whatever hit points are stored. Half of MAX_HP gives a fill 65
        // wide.
        const double k = down ? 0.0 : std::clamp(hp / RunState::MAX_HP, 0.0, 1.0);
        r.fill->set_size({static_cast<float>(BAR_W * k), 6.0f});
        r.box->set_modulate(Color(1, 1, 1, down ? 0.5f : 1.0f));
    }

    // The centre notice keeps the leaving text once the room has closed.
    if (_leaving) return;
    std::string notice;
    // One notice at a time, by rank: a silent connection hides the waiting text, and waiting hides
    // the text for a downed player.
    if (net->silence() > Net::SILENCE_WARN) {
        notice = "Связь прерывается…";
    } else if (waiting) {
        // The count of loaded members is kept on the host, so a client shows the text without
        // numbers.
        if (net->is_host) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "Ждём игроков… %d / %d", static_cast<int>(_loaded.size()), static_cast<int>(net->peers.size()));
            notice = buf;
        } else {
            notice = "Ждём игроков…";
        }
    } else if (gs->dead && !gs->game_over) {
        notice = "Ты упал";
        // Without a day clock the line with the seconds is left out and the rest still shows.
        if (const auto* dc = gs->day_clock()) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "\nВстанешь на рассвете: %d с", seconds_to_dawn(*dc));
            notice += buf;
        }
        notice += "\nПопроси товарищей поднять тебя — T, 1";
    }
    // An empty text also hides the label, and notice_text relies on that visibility.
    _notice->set_text(notice);
    if (notice.empty())
        _notice->hide();
    else
        _notice->show();
}

}  // namespace game
