// TeamPlay's run: set-up and handlers, reviving, the prompt, giving, phrases, the feed, the stats
// exchange and input. The pings live in team_play_pings.cpp, the overlay in team_play_overlay.cpp.
#include "game/replication/team_play.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/text.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/render/camera3d.h"
#include "engine/render/world3d.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/box_container.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "game/core/game_state.h"
#include "game/core/touch_mode.h"
#include "game/net/message.h"
#include "game/net/net.h"
#include "game/net/msg_team.h"
#include "protocol/relay_protocol.h"
#include "game/player/player_fp.h"
#include "game/replication/net_game.h"
#include "game/replication/remote_player.h"
#include "game/sound/sfx.h"
#include "game/visual/ui_theme.h"

namespace game {

namespace msg = proto::msg;

static_assert(std::tuple_size_v<decltype(TeamPlay::PHRASES)> == msg::MAX_PHRASE + 1,
              "the phrase's row admits every phrase and no other");

using eng::Vec3;

// Only the index travels between players, so the order must match on all sides. It also sets the
// digit keys in _input, and _show_phrase attaches pings to indices 0 and 3.
const std::array<const char*, 5> TeamPlay::PHRASES = {"Помогите!", "Иду!", "Спасибо!", "Нужны ресурсы", "Все к лагерю!"};
const std::array<const char*, 4> TeamPlay::KINDS = {"wood", "sand", "stone", "coins"};
const std::array<int, 3> TeamPlay::GIVE_STEPS = {1, 5, 10};

namespace {

void play(const char* name, float db, float pitch_rand = 0.0f) {
    if (Sfx* s = Sfx::get()) s->play(name, db, pitch_rand);
}

// The camera is found through the player's node, or through the world while there is no player;
// with neither the result is null.
eng::Camera3D* camera_of(const GameState& gs) {
    const eng::Node3D* anchor = gs.player_node() ? gs.player_node() : gs.world.get();
    const auto w = anchor ? eng::World3D::of(anchor) : nullptr;
    return w ? w->get_camera() : nullptr;
}

}  // namespace

// ---- records ----

void TeamRecords::put(int peer, const eng::Dictionary& rec) {
    // A peer has one record: a repeated put replaces it in place, so the order of first arrival
    // stays.
    for (auto& [p, r] : _list)
        if (p == peer) {
            r = rec;
            return;
        }
    _list.emplace_back(peer, rec);
}

// The pointer leads to the stored record itself, which a later put for the same peer overwrites.
const eng::Dictionary* TeamRecords::find(int peer) const {
    for (const auto& [p, r] : _list)
        if (p == peer) return &r;
    return nullptr;
}

// ---- life ----

TeamPlay::TeamPlay() : eng::Node("TeamPlay") {
    inst = this;
    // Processing goes on while the tree is paused, so the give panel can still be closed and
    // timers keep running.
    set_process_mode(eng::ProcessMode::ALWAYS);
}

TeamPlay::~TeamPlay() {
    // A newer instance may already have taken over inst, so only the own entry is cleared.
    if (inst == this) inst = nullptr;
}

void TeamPlay::_exit_tree() {
    if (inst == this) inst = nullptr;
    for (auto& [peer, p] : _pings)
        if (p.marker) p.marker->queue_free();
    _pings.clear();
    // An open give panel holds the menu pause; leaving without releasing it would keep the game
    // paused.
    if (GameState* gs = GameState::get(); gs && _give_peer) gs->set_menu_paused(false);
    _give_peer = 0;
}

// The run's end and the player's death both send the stats. A peer that leaves triggers the refund
// of gifts it never confirmed.
void TeamPlay::setup(NetGame* net_game) {
    _ng = net_game;
    _register();
    if (GameState* gs = GameState::get()) {
        gs->died.connect(this, [this] { _send_stats(); });
        gs->game_won.connect(this, [this] { _send_stats(); });
    }
    if (Net* net = Net::get()) net->peer_left.connect(this, [this](int peer) { _refund_gifts(peer); });
    _build_overlay();
}

// Each handler returns whether it accepted the message; false refuses it. Without Net nothing is
// registered.
bool TeamPlay::_register() {
    Net* net = Net::get();
    if (!net) return false;
    net->on(msg::REVIVING, [this](const Message& m) { return _h_rv(m); });
    net->on(msg::REVIVE, [this](const Message& m) { return _h_revive(m); });
    net->on(msg::REVIVED, [this](const Message& m) { return _h_revived(m); });
    net->on(msg::GIVE, [this](const Message& m) { return _h_give(m); });
    net->on(msg::GIFT_TAKEN, [this](const Message& m) { return _h_gift_taken(m); });
    net->on(msg::PING, [this](const Message& m) { return _h_ping(m); });
    net->on(msg::SAY, [this](const Message& m) { return _h_say(m); });
    net->on(msg::STATS, [this](const Message& m) { return _h_stats(m); });
    return true;
}

// A figure waiting for deletion can still be in the map, so it is treated as absent. Callers get
// null for it and for unknown peers.
RemotePlayer* TeamPlay::_avatar(int peer) const {
    if (!_ng) return nullptr;
    auto it = _ng->puppets.find(peer);
    RemotePlayer* rp = it != _ng->puppets.end() ? it->second.get() : nullptr;
    return rp && !rp->is_queued_for_deletion() ? rp : nullptr;
}

// Tries the figure first, then the peer's entry in Net for a member without a figure, and last the
// default nick.
std::string TeamPlay::_nick(int peer) const {
    const Net* net = Net::get();
    if (net && peer == net->my_id) return "Ты";
    if (const RemotePlayer* rp = _avatar(peer)) return rp->nick;
    if (net)
        if (auto it = net->peers.find(peer); it != net->peers.end()) return Net::shown_nick(it->second.nick);
    return proto::DEFAULT_NICK;
}

// ---- acting ----

bool TeamPlay::_can_act() const {
    const GameState* gs = GameState::get();
    // One gate for reviving, the prompts and opening the give panel: each of them stops as soon as
    // the player is dead, in a menu, paused or building.
    if (!gs || !gs->player_node() || gs->dead || gs->game_over || gs->menu_open || gs->is_paused() || gs->building) return false;
    if (!gs->aim_ok()) return false;
    return !_ng || !_ng->waiting;
}

RemotePlayer* TeamPlay::downed_near() const {
    const eng::Node3D* me = run_player();
    if (!me || !_ng) return nullptr;
    const Vec3 at = me->get_global_position();
    RemotePlayer* best = nullptr;
    // Starting best_d at the limit makes one comparison serve as both the range test and the
    // search for the nearest; a figure exactly at REVIVE_DIST does not count.
    float best_d = REVIVE_DIST;
    for (const auto& [peer, h] : _ng->puppets) {
        RemotePlayer* rp = _avatar(peer);
        if (!rp || !rp->down) continue;
        const float d = glm::length(rp->get_global_position() - at);
        if (d < best_d) {
            best_d = d;
            best = rp;
        }
    }
    return best;
}

RemotePlayer* TeamPlay::_teammate_in_view() const {
    const GameState* gs = GameState::get();
    if (!gs || !gs->player_node() || !_ng) return nullptr;
    const eng::Camera3D* cam = camera_of(*gs);
    if (!cam) return nullptr;
    const eng::Transform3D xf = cam->get_global_transform();
    const Vec3 fwd = glm::normalize(-xf.basis.z());
    RemotePlayer* best = nullptr;
    // The teammate closest to the middle of the view wins, not the nearest one. A cosine of 0.8
    // limits the choice to about 37 degrees off the view direction.
    float best_cos = 0.8f;
    for (const auto& [peer, h] : _ng->puppets) {
        RemotePlayer* rp = _avatar(peer);
        if (!rp) continue;
        // Aims one unit above the figure's origin, nearer to the body than to the feet.
        const Vec3 to = rp->get_global_position() + Vec3(0.0f, 1.0f, 0.0f) - xf.origin;
        const float d = glm::length(to);
        if (d > GIVE_DIST || d < 1e-4f) continue;
        const float c = glm::dot(fwd, to / d);
        if (c > best_cos) {
            best_cos = c;
            best = rp;
        }
    }
    return best;
}

// ---- reviving ----

std::string TeamPlay::revive_status_text() const {
    if (!_rev_by || _rev_by_pct <= 0.0) return "";
    return eng::format("%s поднимает тебя… %d%%", _nick(_rev_by).c_str(), static_cast<int>(std::lround(_rev_by_pct * 100.0)));
}

// This only asks: the downed player's own side decides in _h_revive whether it gets up, and credit
// comes back through _h_revived.
void TeamPlay::finish_revive(int peer) {
    if (Net* net = Net::get()) net->send(peer, msg::REVIVE, {{"who", net->my_id}});
    play("grow", -4.0f);
}

void TeamPlay::_update_revive(double delta) {
    // The helper's name disappears when its progress messages stop coming, for instance because it
    // left in the middle.
    if (_rev_by_t > 0.0) {
        _rev_by_t -= delta;
        if (_rev_by_t <= 0.0) {
            _rev_by_t = 0.0;
            _rev_by = 0;
        }
    }
    GameState* gs = GameState::get();
    Net* net = Net::get();
    if (!gs || !net) return;
    const bool hold = _can_act() && eng::Input::get().is_action_pressed("interact");
    RemotePlayer* cand = downed_near();
    // Written each frame, so the reaching pose ends as soon as the key is let go or nobody downed
    // is near.
    if (auto* pl = PlayerFP::local()) pl->reaching = hold && cand;
    // Also ends when another downed teammate becomes the nearest; the new one is then started on
    // the next frame, from zero.
    if (!hold || !cand || (_rev_target && cand->peer_id != _rev_target)) {
        // Sent once, as _rev_target is cleared right after. It takes the bar down for the others
        // at once instead of letting it lapse.
        if (_rev_target) net->to_all(msg::REVIVING, {{"who", _rev_target}, {"progress", 0.0}});
        _rev_target = 0;
        _rev_t = 0.0;
        _rev_bar_on = false;
        return;
    }
    if (!_rev_target) {
        _rev_target = cand->peer_id;
        // Health is noted at the start, so wounds from before the attempt do not break it. A zero
        // send timer makes the first progress message go out on this frame.
        _rev_hp = gs->hp;
        _rev_send = 0.0;
    }
    // _rev_hp follows the health every frame, so only a drop of more than HIT_DROP within one
    // frame counts as a hit; a slow drain does not. The hit resets the time but keeps the target,
    // and holding on starts again from zero.
    if (gs->hp < _rev_hp - HIT_DROP) {
        _rev_t = 0.0;
        if (_ng) _ng->toast("Тебя ударили — подъём сбит");
    }
    _rev_hp = gs->hp;
    _rev_t += delta;
    const double progress = std::clamp(_rev_t / REVIVE_TIME, 0.0, 1.0);
    _rev_bar_on = true;
    // The figure's progress lapses unless renewed, so it is set here every frame, while the other
    // players get it every RV_EVERY seconds.
    cand->set_revive_progress(progress);
    _rev_send -= delta;
    if (_rev_send <= 0.0) {
        _rev_send = RV_EVERY;
        net->to_all(msg::REVIVING, {{"who", _rev_target}, {"progress", progress}});
    }
    if (progress >= 1.0) {
        finish_revive(_rev_target);
        _rev_target = 0;
        _rev_t = 0.0;
        _rev_bar_on = false;
    }
}

// Returns 0 to 100 while an attempt runs and −1 when no bar is to be shown.
float TeamPlay::revive_bar() const {
    return _rev_bar_on ? static_cast<float>(std::clamp(_rev_t / REVIVE_TIME, 0.0, 1.0) * 100.0) : -1.0f;
}

// The same message serves two readers: the downed player learns who is raising it, everyone else
// updates the bar over that figure. It is refused for a local player who is not down and for a
// peer without a figure here.
bool TeamPlay::_h_rv(const Message& m) {
    const Net* net = Net::get();
    const GameState* gs = GameState::get();
    if (!net || !gs) return false;
    const int who = m.id("who");
    const double p = m.real("progress");
    if (who == net->my_id) {
        if (!gs->dead) return false;
        // Zero progress means the helper gave up, so its name is cleared at once.
        _rev_by = p > 0.0 ? m.sender : 0;
        _rev_by_pct = p;
        _rev_by_t = RV_LAPSE;
        return true;
    }
    RemotePlayer* rp = _avatar(who);
    if (!rp) return false;
    rp->set_revive_progress(p);
    return true;
}

bool TeamPlay::_h_revive(const Message& m) {
    GameState* gs = GameState::get();
    Net* net = Net::get();
    if (!gs || !net || !gs->dead || gs->game_over) return false;
    // Only a teammate who kneels beside this player here can raise it.
    const RemotePlayer* by = _avatar(m.sender);
    const eng::Node3D* me = gs->player_node();
    // The distance is measured between the helper's figure as it stands here and the local player;
    // with either node absent the request is refused.
    if (!by || !me || glm::length(by->get_global_position() - me->get_global_position()) >= REVIVE_TRUST) return false;
    gs->revive(REVIVE_HP, true);  // NetGame tells the host that this player is up
    // The player is up, so the status line about being raised must not linger until its timer runs
    // out.
    _rev_by = 0;
    _rev_by_pct = 0.0;
    _rev_by_t = 0.0;
    if (_ng) _ng->send_player();
    // Goes to everyone, since the helper counts its revive from this message and the others show
    // the news.
    net->to_all(msg::REVIVED, {{"by", m.sender}});
    if (_ng) _ng->toast(eng::format("%s поднял тебя!", _nick(m.sender).c_str()));
    return true;
}

bool TeamPlay::_h_revived(const Message& m) {
    GameState* gs = GameState::get();
    const Net* net = Net::get();
    if (!gs || !net) return false;
    const int by = m.id("by");
    // The sender is the player who was raised and "by" names the helper. The revive is counted
    // here, after the raised side confirmed it, and not when the bar filled.
    if (by == net->my_id) {
        gs->stat_add("revives");
        if (_ng) _ng->toast(eng::format("Ты поднял %s!", _nick(m.sender).c_str()));
    } else if (_ng) {
        _ng->toast(eng::format("%s поднял %s", _nick(by).c_str(), _nick(m.sender).c_str()));
    }
    // Clears the bar over the raised figure without waiting for the lapse.
    if (RemotePlayer* rp = _avatar(m.sender)) rp->set_revive_progress(0.0);
    return true;
}

// ---- the prompt ----

void TeamPlay::_update_prompt() {
    // Both are rebuilt every frame, because the give key acts on _focus_give and must not reach a
    // teammate who is no longer in view.
    _focus_give = 0;
    _prompt.clear();
    if (!_can_act()) return;
    if (const RemotePlayer* d = downed_near()) _prompt = eng::format("Держи [E] — поднять %s", d->nick.c_str());
    if (_give_peer) return;
    if (const RemotePlayer* v = _teammate_in_view()) {
        _focus_give = v->peer_id;
        // The revive hint has precedence in the text, but _focus_give is set all the same, so the
        // give key works beside it.
        if (_prompt.empty()) _prompt = eng::format("[G] Передать ресурсы — %s", v->nick.c_str());
    }
}

std::string TeamPlay::prompt_text() const { return _prompt; }

std::string TeamPlay::revive_label_text() const {
    const GameState* gs = GameState::get();
    return gs && gs->dead ? revive_status_text() : std::string();
}

// ---- giving ----

void TeamPlay::open_give(int peer) {
    GameState* gs = GameState::get();
    if (!gs) return;
    // A nonzero _give_peer is also the mark that the panel is open; close_give, _process and
    // _input test it.
    _give_peer = peer;
    _refresh_give_rows();
    if (_give_panel) _give_panel->show();
    gs->set_menu_paused(true);
    eng::Input::get().set_mouse_mode(eng::MouseMode::VISIBLE);
    play("click", 0.0f);
}

void TeamPlay::close_give() {
    // A call with no panel open returns here, so it cannot lift a pause that something else has
    // set.
    if (!_give_peer) return;
    _give_peer = 0;
    if (_give_panel) _give_panel->hide();
    GameState* gs = GameState::get();
    if (!gs) return;
    gs->set_menu_paused(false);
    // The mouse stays free when the game is over or played by touch.
    if (!gs->game_over && !TouchMode::enabled) eng::Input::get().set_mouse_mode(eng::MouseMode::CAPTURED);
}

// One flag for each entry of GIVE_STEPS and a last one for giving everything. With 7 held the
// result is true, true, false, true; with nothing held all are false.
std::vector<bool> TeamPlay::give_buttons(const std::string& kind) const {
    const GameState* gs = GameState::get();
    const int held = gs ? gs->get_resource(kind) : 0;
    std::vector<bool> out;
    for (int n : GIVE_STEPS) out.push_back(held > 0 && n <= held);
    out.push_back(held > 0);
    return out;
}

bool TeamPlay::give(int peer, const std::string& kind, int n) {
    GameState* gs = GameState::get();
    Net* net = Net::get();
    if (!gs || !net) return false;
    // Never more than the receiver takes in one gift: what it would drop is not paid.
    n = std::min({n, gs->get_resource(kind), GIFT_MAX});
    // Paid only to a teammate still in the room, whose figure is here.
    if (n <= 0 || !_avatar(peer) || !net->peers.count(peer)) {
        play("error", 0.0f);
        return false;
    }
    // Payment comes before the message, so a failed spend sends nothing.
    if (!gs->spend(Cost{{kind, n}})) return false;
    net->send(peer, msg::GIVE, {{"key", kind}, {"amount", n}});
    // The gift stays listed until the receiver confirms it; whatever is still listed when the peer
    // leaves is paid back by _refund_gifts.
    _unconfirmed[peer].emplace_back(kind, n);
    gs->stat_add("gifts", n);
    play(kind == "coins" ? "coin" : "pickup", -4.0f, 0.08f);
    if (_ng) _ng->toast(eng::format("%s: −%d %s", _nick(peer).c_str(), n, GameState::display_name(kind).c_str()));
    _refresh_give_rows();
    return true;
}

bool TeamPlay::_h_give(const Message& m) {
    GameState* gs = GameState::get();
    const std::string& key = m.text("key");
    const int64_t n = m.whole("amount");
    if (!gs) return false;                              // the table admits only resource keys and 1 .. GIFT_MAX
    gs->add_resource(key, static_cast<int>(n), false);  // a gift is not earned
    // The reply repeats key and amount exactly, because the giver finds the gift by these two
    // values.
    if (Net* net = Net::get()) net->send(m.sender, msg::GIFT_TAKEN, {{"key", key}, {"amount", n}});
    play(key == "coins" ? "coin" : "pickup", -2.0f, 0.08f);
    if (_ng)
        _ng->toast(eng::format("%s передал тебе: %d %s", _nick(m.sender).c_str(), static_cast<int>(n),
                               GameState::display_name(key).c_str()));
    if (_give_peer) _refresh_give_rows();
    return true;
}

std::size_t TeamPlay::unconfirmed_gifts(int peer) const {
    auto it = _unconfirmed.find(peer);
    return it != _unconfirmed.end() ? it->second.size() : 0;
}

// Confirmations come in the order the gifts went, but one that matches none is refused.
bool TeamPlay::_h_gift_taken(const Message& m) {
    auto it = _unconfirmed.find(m.sender);
    if (it == _unconfirmed.end()) return false;
    auto& q = it->second;
    const std::pair<std::string, int> gift(m.text("key"), static_cast<int>(m.whole("amount")));
    auto g = std::find(q.begin(), q.end(), gift);
    if (g == q.end()) return false;
    // Removes one entry only: of two equal gifts, the second still waits for its own confirmation.
    q.erase(g);
    // Empty lists are dropped, so a peer is in the map only while something is unconfirmed.
    if (q.empty()) _unconfirmed.erase(it);
    return true;
}

void TeamPlay::_refund_gifts(int peer) {
    auto it = _unconfirmed.find(peer);
    if (it == _unconfirmed.end()) return;
    std::map<std::string, int> back;  // one line a kind, however many gifts were lost
    // Unconfirmed gifts of 5 wood, 5 wood and 10 wood come back as one entry of 20.
    for (const auto& [kind, n] : it->second) back[kind] += n;
    // Erased before anything is paid back, so a second call for the same peer finds nothing to
    // refund.
    _unconfirmed.erase(it);
    GameState* gs = GameState::get();
    if (!gs) return;
    for (const auto& [kind, n] : back) {
        gs->add_resource(kind, n, false);  // it was ours before; nothing new is earned
        // give counted the gift when it was sent, so the count is taken back here.
        gs->stat_add("gifts", -n);
        if (_ng) _ng->toast(eng::format("Подарок не дошёл — возвращено: %d %s", n, GameState::display_name(kind).c_str()));
    }
    if (_give_peer) _refresh_give_rows();
}

// ---- phrases and the feed ----

void TeamPlay::say(int idx) {
    // The range test also protects the array access in _show_phrase, which repeats it because a
    // received index comes in by another way.
    if (idx < 0 || idx >= static_cast<int>(PHRASES.size())) return;
    Net* net = Net::get();
    if (!net) return;
    net->to_all(msg::SAY, {{"phrase", idx}});
    _show_phrase(net->my_id, idx);
}

void TeamPlay::_show_phrase(int peer, int idx) {
    if (idx < 0 || idx >= static_cast<int>(PHRASES.size())) return;
    const Net* net = Net::get();
    feed(eng::format("%s: %s", _nick(peer).c_str(), PHRASES[static_cast<size_t>(idx)]),
         RemotePlayer::color_for(peer).lightened(0.35f));
    if (RemotePlayer* rp = _avatar(peer)) rp->say(PHRASES[static_cast<size_t>(idx)]);
    // The calls for help and for resources also place a ping where the speaker stands, provided
    // its node is known. The other phrases only make a sound, and not for the player's own.
    if (idx == 0 || idx == 3) {
        if (const eng::Node3D* n = _ng ? _ng->player_node(peer) : nullptr)
            _place_ping(peer, idx == 0 ? "help" : "res", n->get_global_position(), 0);
    } else if (net && peer != net->my_id) {
        play("hover", -2.0f);
    }
}

bool TeamPlay::_h_say(const Message& m) {
    _show_phrase(m.sender, m.id("phrase"));
    return true;
}

void TeamPlay::toggle_phrases() {
    if (!_phrase_panel) return;
    _phrase_panel->set_visible(!_phrase_panel->is_visible());
    // The panel closes by itself in _process after PHRASE_TIME, and each toggle starts that time
    // anew.
    _phr_t = PHRASE_TIME;
    play("click", 0.0f);
}

bool TeamPlay::phrases_open() const { return _phrase_panel && _phrase_panel->is_visible(); }

void TeamPlay::feed(const std::string& text, const eng::Color& col, double life) {
    if (!_feed_box) return;
    eng::Label* l = UITheme::add_label(_feed_box, text, 18, col, false, 5);
    // Wrapped at the column's width from its first layout, so it never shows as one line running out.
    l->set_autowrap(true);
    l->set_custom_minimum_size(eng::Vec2(_feed_box->get_offset(eng::SIDE_RIGHT) - _feed_box->get_offset(eng::SIDE_LEFT), 0.0f));
    _feed.push_back({l, life});
    // New lines are added at the back, so the front one is the oldest. It leaves the list at once,
    // although the label itself is freed later, so nothing here touches it again.
    while (_feed.size() > FEED_MAX) {
        _feed.front().label->queue_free();
        _feed.erase(_feed.begin());
    }
}

std::vector<std::string> TeamPlay::feed_lines() const {
    std::vector<std::string> out;
    for (const FeedLine& f : _feed) out.push_back(f.label->get_text());
    return out;
}

eng::Control* TeamPlay::feed_column() const { return _feed_box; }

void TeamPlay::_update_feed(double delta) {
    if (_feed_box) {
        // The column keeps at least FEED_BOTTOM from the bottom and moves higher when feed_floor
        // plus FEED_GAP asks for more.
        const float bottom = -std::max(FEED_BOTTOM, feed_floor + FEED_GAP);
        if (_feed_box->get_offset(eng::SIDE_BOTTOM) != bottom) {
            _feed_box->set_offset(eng::SIDE_TOP, bottom);
            _feed_box->set_offset(eng::SIDE_BOTTOM, bottom);
        }
        // A feed_right of zero or less sets no limit; a positive one can only make the column
        // narrower than FEED_RIGHT.
        const float right = feed_right > 0.0f ? std::min(FEED_RIGHT, feed_right) : FEED_RIGHT;
        if (_feed_box->get_offset(eng::SIDE_RIGHT) != right) {
            _feed_box->set_offset(eng::SIDE_RIGHT, right);
            const float w = right - _feed_box->get_offset(eng::SIDE_LEFT);
            // Lines got their width when they were added, so those already shown must be given the
            // new one to wrap correctly.
            for (const FeedLine& f : _feed) f.label->set_custom_minimum_size(eng::Vec2(w, 0.0f));
        }
    }
    for (auto it = _feed.begin(); it != _feed.end();) {
        it->left -= delta;
        if (it->left <= 0.0) {
            it->label->queue_free();
            // erase returns the next line, so the loop continues without the increment and skips
            // none.
            it = _feed.erase(it);
            continue;
        }
        // Fully visible until the last second, then fading: with 0.4 s left the opacity is 0.4.
        it->label->set_modulate(eng::Color(1, 1, 1, static_cast<float>(std::clamp(it->left, 0.0, 1.0))));
        ++it;
    }
}

// ---- the stats exchange ----

void TeamPlay::_send_stats() {
    GameState* gs = GameState::get();
    Net* net = Net::get();
    if (!gs || !net) return;
    const eng::Dictionary rec = gs->my_summary();
    // The own record goes into the same list as the others', under the own id, so readers need no
    // special case. Sending again, as after a second death, replaces the earlier record.
    team_stats.put(net->my_id, rec);
    net->to_all(msg::STATS, {{"stats", rec}});
    stats_updated.emit();
}

bool TeamPlay::_h_stats(const Message& m) {
    team_stats.put(m.sender, m.map("stats"));
    stats_updated.emit();
    return true;
}

// ---- every frame ----

void TeamPlay::_process(double delta) {
    _ping_cd = std::max(0.0, _ping_cd - delta);
    // Reviving and the prompt are settled before the labels further down are filled, so the
    // overlay shows this frame's state.
    _update_revive(delta);
    _update_prompt();
    _update_pings(delta);
    _update_feed(delta);
    if (phrases_open()) {
        _phr_t -= delta;
        if (_phr_t <= 0.0) _phrase_panel->hide();
    }
    if (_give_peer) {
        const GameState* gs = GameState::get();
        // A receiver whose figure is gone, or the local player's death, closes the panel and so
        // releases its pause.
        if (!_avatar(_give_peer) || !gs || gs->dead || gs->game_over) close_give();
    }
    _collect_arrows();
    // The overlay shows what the frame decided.
    if (_prompt_label) {
        _prompt_label->set_text(_prompt);
        _prompt_label->set_visible(!_prompt.empty());
    }
    if (_bar_bg) {
        const float bar = revive_bar();
        _bar_bg->set_visible(bar >= 0.0f);
        // revive_bar gives −1 for no bar, which would make the width negative; the floor of 0
        // prevents that. At 50 the fill is half of BAR_W.
        _bar_fill->set_size(eng::Vec2(BAR_W * std::max(bar, 0.0f) / 100.0f, BAR_H));
    }
    if (_rev_label) {
        const std::string t = revive_label_text();
        _rev_label->set_text(t);
        _rev_label->set_visible(!t.empty());
    }
}

// ---- input ----

void TeamPlay::_input(eng::InputEvent& e) {
    // Closing marks the event as handled; otherwise the same press of the give key could reach
    // _unhandled_input and open the panel again.
    if (_give_peer && (e.is_action_pressed("pause") || e.is_action_pressed("give"))) {
        close_give();
        e.set_handled();
        return;
    }
    // Digit keys are taken only while the phrase list is open and otherwise pass on.
    if (!phrases_open()) return;
    const auto* k = e.as<eng::InputEventKey>();
    if (!k || !k->pressed || k->echo) return;
    // Counts from the key 1 by physical position, so the keyboard layout does not matter: key 3
    // gives index 2. This needs the digit codes to be consecutive.
    const int d = static_cast<int>(k->physical) - static_cast<int>(eng::Key::K1);
    if (d < 0 || d >= static_cast<int>(PHRASES.size())) return;
    _phrase_panel->hide();
    say(d);
    e.set_handled();
}

void TeamPlay::_unhandled_input(eng::InputEvent& e) {
    const GameState* gs = GameState::get();
    if (!gs) return;
    // dead is left out on purpose of this test alone, so a downed player can still call out and
    // ping, while giving goes through the stricter _can_act.
    const bool free_to_call = gs->player_node() && !gs->game_over && !gs->menu_open;
    if (e.is_action_pressed("give")) {
        if (_focus_give && _can_act()) {
            open_give(_focus_give);
            e.set_handled();
        }
    } else if (e.is_action_pressed("phrases")) {
        if (free_to_call) {
            toggle_phrases();
            e.set_handled();
        }
    } else if (e.is_action_pressed("ping")) {
        if (free_to_call && gs->aim_ok()) {
            ping_aim();
            e.set_handled();
        }
    }
}

}  // namespace game
