/*
 * Keeps one socket to the relay and runs two kinds of traffic over it: JSON control texts that
 * manage rooms, and binary packets that carry game messages. _process polls the socket and feeds
 * handle_control and handle_packet; the latter passes game messages to receive, which checks them
 * against the message table before a handler runs. Outgoing game messages are first checked by
 * _compose, and to_host on a peer that is not a client goes straight to receive. in_room, is_host,
 * my_id and peers change together when a room is created, joined or left, and much of the code
 * relies on them agreeing. Handlers must be registered before their messages arrive, or the hold
 * must be on until they are.
 */
#include "game/core/net_link.h"

#include <chrono>
#include <random>

#include "engine/core/clock.h"
#include "engine/io/json.h"
#include "engine/net/web_socket_client.h"
#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/core/settings.h"
#include "game/net/message_table.h"
#include "game/core/capabilities.h"
#include "game/net/net_wire.h"
#include "game/net/protocol.h"
#include "game/net/msg_build.h"
#include "protocol/relay_protocol.h"

namespace game {

namespace ctl = proto::ctl;

namespace {


// Gives an empty Variant when no Settings object exists, so callers need no null check of their
// own.
eng::Variant setting(const char* key) {
    Settings* s = Settings::get();
    return s ? s->get_v(key) : eng::Variant();
}

// The bounds given to whole() make the cast to int lossless; a value it does not accept becomes
// `def`.
int setting_int(const char* key, int def) {
    auto v = setting(key);
    auto i = NetWire::whole(&v, INT32_MIN, INT32_MAX);
    return i ? static_cast<int>(*i) : def;
}

// Cuts blanks from both ends. For "  Bo \n" the first other character is at 2 and the last at 3,
// so substr(2, 2) gives "Bo". Text of blanks alone has to return early, since the arithmetic below
// would start from npos.
std::string trim(const std::string& s) {
    const char* blanks = " \t\r\n\f\v";
    const auto a = s.find_first_not_of(blanks);
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(blanks) - a + 1);
}

}  // namespace

Net::Net() : eng::Node("Net") {
    set_process_mode(eng::ProcessMode::ALWAYS);
    std::random_device rd;
    // std::random_device may be deterministic on some platforms; the clock's ticks keep the seed
    // from resting on it alone.
    const auto t = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    _rng.seed((static_cast<uint64_t>(rd()) << 32) ^ rd() ^ t);
}

// Defined here and not in the header, where WebSocketClient is only declared: destroying the
// unique_ptr needs the complete type.
Net::~Net() = default;

// ---- requests of the run's rules ----

void Net::request_turret_upgrade(int level_seen, const std::string& spec, const Cost& paid) {
    // The payment travels with the request; carried() reads a field named "paid" back, so a
    // refusal can return what was spent and not the current price.
    to_host(proto::msg::TURRET_UPGRADE, {{"level", level_seen}, {"spec", spec}, {"paid", paid.to_variant()}});
}

void Net::request_rug() { to_host(proto::msg::RUG); }

void Net::announce_rug(int by) { to_all(proto::msg::RUG_LAID, {{"by", by}}); }

void Net::announce_turret_level() {
    // Nothing is sent from here: the live replication link is told, and without one the call does
    // nothing.
    if (ReplicationLink* r = ReplicationLink::live()) r->turret_level_changed();
}

int Net::peer_of(const eng::Node* node) {
    if (!node) return 0;
    if (node == run_player()) {
        // my_id is 0 once a room is left, so the local player then gives the same answer as an
        // unknown node.
        const NetLink* net = get();
        return net ? net->my_id : 0;
    }
    if (const auto* body = dynamic_cast<const MemberBody*>(node)) return body->member_peer();
    return 0;
}

// ---- identity and looks ----

std::string Net::server_url() {
    std::string s = setting("server").as_string();
    return s.empty() ? DEFAULT_SERVER : s;
}

std::string Net::shown_nick(const std::string& nick) { return nick.empty() ? proto::DEFAULT_NICK : nick; }

std::string Net::nick() {
    // Trimming comes first so that a nick made of blanks counts as none and gets the default name.
    std::string n = trim(setting("nick").as_string());
    return shown_nick(n);
}

// May hold -1 for colour and hat; look_of() replaces these for display, while the relay and the
// member table get them as they are.
Net::Look Net::my_look() { return {setting_int("color", -1), setting_int("hat", -1), setting_int("role", 0)}; }

// Writes the settings first, because my_look() reads them back for the table and the message. A
// negative role leaves the stored role alone. The own entry in `peers` is changed here directly,
// since _on_peer_look ignores news about this peer.
void Net::set_look(int color, int hat, int role) {
    if (Settings* s = Settings::get()) {
        s->set_v("color", color);
        s->set_v("hat", hat);
        if (role >= 0) s->set_v("role", role);
    }
    if (!in_room) return;
    auto it = peers.find(my_id);
    if (it == peers.end()) return;
    const Look l = my_look();
    it->second.look = {l.color, l.hat, l.role};
    _send_control({{"t", ctl::LOOK}, {"look", l.to_array()}});
    lobby_changed.emit();
}

// Takes this peer's look from the settings and another member's from the table. An unknown peer
// gets the defaults, so the result has no negative colour or hat.
Net::Look Net::look_of(int peer) const {
    Look l;
    if (peer == my_id) {
        l = my_look();
    } else if (auto it = peers.find(peer); it != peers.end()) {
        const auto& v = it->second.look;
        // Colour and hat are taken only as a pair; a list of two numbers leaves the role at 0.
        if (v.size() >= 2) {
            l.color = v[0];
            l.hat = v[1];
        }
        if (v.size() >= 3) l.role = v[2];
    }
    // Members who chose nothing still differ by their number: peer 3 gets index 2 for both colour
    // and hat. Peer 0 or below is treated as 1 and gets index 0. The index is not limited here to
    // the number of colours or hats.
    const int fallback = std::max(peer, 1) - 1;
    if (l.color < 0) l.color = fallback;
    if (l.hat < 0) l.hat = fallback;
    return l;
}

std::string Net::role_of(int peer) const { return role_of_index(look_of(peer).role); }

// ---- connection and rooms ----

void Net::connect_server() { _open(false); }

// Starts a connection only from OFFLINE, so repeated calls during an attempt or while online
// change nothing. The outcome is seen later, in _process; a connect that fails at once leaves the
// status OFFLINE.
void Net::_open(bool quiet) {
    if (status != St::OFFLINE) return;
    eng::WebSocketClient::Limits lim;
    // Our own count of silence gives up on the relay, with its own text.
    lim.idle_timeout_s = SILENCE_LOST + 5.0;
    lim.max_message_bytes = BUFFER_BYTES;
    lim.out_buffer_bytes = BUFFER_BYTES;
    lim.max_queued = MAX_QUEUED;
    _ws = std::make_unique<eng::WebSocketClient>(lim);
    // Our own timer gives up first, with its own text.
    if (!_ws->connect(server_url(), CONNECT_TIMEOUT + 2.0)) {
        _ws.reset();
        _queue.clear();  // nothing queued can ever leave on this attempt; later ones must not carry it
        if (!quiet) error_msg.emit("Не удалось подключиться к серверу");
        return;
    }
    _quiet = quiet;
    // An attempt is now under way, so a planned reconnect must not start another.
    _reconnect_cd = -1.0;
    status = St::CONNECTING;
    _conn_timer = 0.0;
    _silence = 0.0;
    _ping_cd = 0.0;
    status_changed.emit();
}

// Turning the watch on asks for a list in the first online frame outside a room, as the countdown
// is 0. Turning it off cancels a planned reconnect but keeps an open connection.
void Net::watch_rooms(bool on) {
    _list_wanted = on;
    _list_cd = 0.0;
    if (on)
        connect_server();
    else
        _reconnect_cd = -1.0;
}

// Needs no connection beforehand: _send_control queues the text and connects. The room exists for
// this peer only when the relay's answer reaches _on_created.
void Net::create_room(const std::string& title) {
    _send_control({{"t", ctl::CREATE},
                   {"name", title},
                   {"nick", nick()},
                   {"look", my_look().to_array()},
                   {"ver", proto::VERSION},
                   {"max", MAX_PLAYERS}});
}

void Net::join_room(const std::string& id) {
    _send_control({{"t", ctl::JOIN}, {"room", id}, {"nick", nick()}, {"look", my_look().to_array()}, {"ver", proto::VERSION}});
}

void Net::leave_room() {
    // Must come before _leave_state(), which clears in_room. The socket stays open, so rooms can
    // be listed or joined again without reconnecting.
    if (in_room) _send_control({{"t", ctl::LEAVE}});
    drop_held();
    _leave_state();
    active = false;
    // The handlers belong to the run that is ending; kept, they would act on the next room's
    // messages.
    clear_handlers();
    lobby_changed.emit();
}

void Net::kick(int peer) {
    if (is_host) _send_control({{"t", ctl::KICK}, {"peer", peer}});
}

// The local copy changes for whoever calls, but the relay is told only by the host.
void Net::set_room_state(const std::string& state, int day) {
    room_state = state;
    if (is_host) _send_control({{"t", ctl::ROOM_STATE}, {"state", state}, {"day", day}});
}

// Target 0 reaches every other member but not the sender, so the host raises game_started for
// itself. The others raise it in handle_packet, with the same seed.
void Net::start_game() {
    if (!is_host) return;
    world_seed = static_cast<int64_t>(_rng.randi());
    set_room_state(ctl::STATE_PLAYING, 1);
    send(0, proto::msg::START, {{"seed", world_seed}});
    game_started.emit(world_seed);
}

void Net::_leave_state() {
    in_room = false;
    is_host = false;
    my_id = 0;
    peers.clear();
}

// Returns to OFFLINE after a lost or failed connection. State is cleared before the signals go
// out, so their listeners see the final values. `active` is left as it was; _process uses its own
// copy to report the end of a run.
void Net::_reset() {
    // Read before _leave_state() clears it, to tell the lobby only when a room was really lost.
    const bool had_room = in_room;
    _ws.reset();
    status = St::OFFLINE;
    _leave_state();
    room_id.clear();
    _queue.clear();
    ping_ms = -1;
    // Only a lobby that watches rooms plans a reconnect; otherwise the link stays down until
    // something calls connect_server().
    if (_list_wanted) _reconnect_cd = RECONNECT_DELAY;
    status_changed.emit();
    if (had_room) lobby_changed.emit();
    // The rooms of a relay we lost are no longer there to join (a list from before a run still said
    // "в лобби" with its join button, behind "Не удалось подключиться к серверу").
    if (!rooms.empty()) {
        rooms.clear();
        rooms_updated.emit(rooms);
    }
}

// ---- control messages ----

void Net::_send_control(const eng::Dictionary& msg) {
    const std::string text = eng::to_json_text(eng::Variant(msg));
    if (_control_transport) {
        _control_transport(text);
    } else if (status == St::ONLINE && _ws) {
        _ws->send_text(text);
    } else {
        // Queued before connecting, so that an attempt failing at once clears this text too.
        // During an attempt connect_server() does nothing and the text waits its turn.
        _queue.push_back(text);
        connect_server();
    }
}

// For pings and list requests, which are worthless when late: without a socket or a transport the
// text is dropped and no connection is started.
void Net::_send_now(const eng::Dictionary& msg) {
    const std::string text = eng::to_json_text(eng::Variant(msg));
    if (_control_transport)
        _control_transport(text);
    else if (_ws)
        _ws->send_text(text);
}

void Net::handle_control(const std::string& text) {
    // A hostile relay's text costs a scan, never a parse: too long, too deep or too many values is dropped.
    if (text.size() > proto::SERVER_TEXT_MAX_BYTES ||
        !proto::json_within(text, proto::CONTROL_MAX_DEPTH, proto::SERVER_TEXT_MAX_VALUES))
        return;
    auto parsed = eng::parse_json_variant(text);
    if (!parsed) return;
    const eng::Dictionary* m = parsed->dict_ptr();
    if (!m) return;
    const eng::Variant* tv = m->find("t");
    const std::string* t = tv ? tv->string_ptr() : nullptr;
    if (!t) return;
    const std::string& type = *t;
    // The ping carried our own clock as its id, so no sent time need be stored. With now 50120 and
    // id 50000 the round trip is 120 ms. An id later than now is refused; a missing one counts as
    // 0 and is ignored once the clock is past ten minutes.
    if (type == ctl::PONG) {
        const eng::Variant* idv = m->find("id");
        const int64_t now = static_cast<int64_t>(eng::Clock::ticks_msec());
        auto id = idv ? NetWire::whole(idv, 0, now) : std::optional<int64_t>(0);
        if (!id) return;
        const int64_t rtt = now - *id;
        if (rtt > 600'000) return;  // not one of our pings
        ping_ms = static_cast<int>(rtt);
    } else if (type == ctl::ROOMS) {
        // Built aside and swapped in at the end, so a message whose "rooms" is no array leaves the
        // old list standing. Unreadable entries are skipped one by one, and a message without
        // "rooms" empties the list.
        std::vector<Room> list;
        if (const eng::Variant* rv = m->find("rooms")) {
            const eng::Array* a = rv->array_ptr();
            if (!a) return;
            for (const auto& e : *a) {
                if (list.size() >= NetWire::MAX_ROOMS) break;
                if (auto r = NetWire::room(e)) list.push_back(std::move(*r));
            }
        }
        rooms = std::move(list);
        rooms_updated.emit(rooms);
    } else if (type == ctl::CREATED) {
        _on_created(*m);
    } else if (type == ctl::JOINED) {
        _on_joined(*m);
    } else if (type == ctl::PEER_JOINED) {
        _on_peer_joined(*m);
    } else if (type == ctl::PEER_LOOK) {
        _on_peer_look(*m);
    } else if (type == ctl::PEER_LEFT) {
        _on_peer_left(*m);
    } else if (type == ctl::ROOM_CLOSED) {
        const eng::Variant* r = m->find("reason");
        // An absent reason becomes an empty one, but an unreadable reason drops the whole message
        // and the room stays open.
        auto reason = r ? NetWire::text(r, NetWire::STATE_CHARS) : std::optional<std::string>("");
        if (!reason) return;
        _on_closed(*reason);
    } else if (type == ctl::KICKED) {
        _on_closed(ctl::REASON_KICKED);
    } else if (type == ctl::ERROR) {
        const eng::Variant* mv = m->find("msg");
        auto msg = mv ? NetWire::text(mv, NetWire::MSG_CHARS) : std::optional<std::string>("Ошибка");
        if (!msg) return;
        error_msg.emit(msg->empty() ? "Ошибка" : *msg);
    }
    // "left" and unknown types: nothing.
}

// Everything is checked before the first field changes, so a bad message leaves the state whole.
// The creator takes id 1, the one whose host messages admits() accepts, and starts as the sole
// member.
void Net::_on_created(const eng::Dictionary& m) {
    auto id = NetWire::room_id(m.find("room"));
    const eng::Variant* info = m.find("info");
    if (!id || !info || !info->dict_ptr()) return;
    auto name = NetWire::text(info->dict_ptr()->find("name"), NetWire::NAME_CHARS);
    if (!name) return;
    in_room = true;
    is_host = true;
    my_id = 1;
    room_id = *id;
    room_name = *name;
    room_state = ctl::STATE_LOBBY;
    const Look l = my_look();
    peers.clear();
    peers[1] = Member{nick(), {l.color, l.hat, l.role}};
    lobby_changed.emit();
}

void Net::_on_joined(const eng::Dictionary& m) {
    const eng::Variant* pv = m.find("peer");
    auto me = NetWire::peer(pv);
    auto id = NetWire::room_id(m.find("room"));
    const eng::Variant* info = m.find("info");
    const eng::Variant* list = m.find("peers");
    // Id 1 belongs to the room's creator; a joiner holding it would pass for the host.
    if (!me || *me == 1 || !id || !info || !info->dict_ptr() || !list || !list->array_ptr()) return;
    auto name = NetWire::text(info->dict_ptr()->find("name"), NetWire::NAME_CHARS);
    auto state = NetWire::text(info->dict_ptr()->find("state"), NetWire::STATE_CHARS);
    if (!name || !state) return;
    std::map<int, Member> members;
    for (const auto& e : *list->array_ptr()) {
        const eng::Dictionary* d = e.dict_ptr();
        if (!d) continue;
        auto p = NetWire::peer(d->find("peer"));
        // Bad entries and those past the limit are skipped without refusing the join. Should an id
        // come twice, the later entry wins.
        if (!p || members.size() >= NetWire::MAX_MEMBERS) continue;
        members[*p] = Member{NetWire::text(d->find("nick"), NetWire::NICK_CHARS).value_or(""), NetWire::look(d->find("look"))};
    }
    in_room = true;
    is_host = false;
    my_id = *me;
    room_id = *id;
    room_name = *name;
    room_state = *state;
    peers = std::move(members);
    lobby_changed.emit();
}

void Net::_on_peer_joined(const eng::Dictionary& m) {
    auto p = NetWire::peer(m.find("peer"));
    auto nk = NetWire::text(m.find("nick"), NetWire::NICK_CHARS);
    if (!in_room || !p || *p == my_id || !nk || !m.find("look")) return;
    // A full table refuses new ids only; a known id is still overwritten with its new nick and
    // look.
    if (!peers.count(*p) && peers.size() >= NetWire::MAX_MEMBERS) return;
    peers[*p] = Member{*nk, NetWire::look(m.find("look"))};
    lobby_changed.emit();
    peer_joined.emit(*p);
}

void Net::_on_peer_look(const eng::Dictionary& m) {
    auto p = NetWire::peer(m.find("peer"));
    if (!in_room || !p || *p == my_id || !m.find("look")) return;
    auto it = peers.find(*p);
    // A look for an id not in the table is ignored, so it cannot create a member without a nick.
    if (it == peers.end()) return;
    it->second.look = NetWire::look(m.find("look"));
    lobby_changed.emit();
    look_changed.emit(*p);
}

void Net::_on_peer_left(const eng::Dictionary& m) {
    auto p = NetWire::peer(m.find("peer"));
    // erase() returns 0 for an id not in the table, so a repeated departure raises no signals.
    // Listeners of peer_left find the member already gone from `peers`.
    if (!in_room || !p || *p == my_id || !peers.erase(*p)) return;
    lobby_changed.emit();
    peer_left.emit(*p);
}

void Net::_on_closed(const std::string& reason) {
    if (!in_room) return;  // a late word about a room we already left
    _leave_state();
    // Set before the signals, so a listener of either can read why the room closed.
    closed_reason = reason;
    lobby_changed.emit();
    room_closed.emit(reason);
}

// ---- game messages ----

void Net::on(const std::string& type, Handler handler) { _handlers[type] = std::move(handler); }

// Wraps the handler into the checked form. It has no way to refuse, so the wrapper answers true
// and its messages do not add to `dropped` as refusals.
void Net::on(const std::string& type, RawHandler handler) {
    _handlers[type] = [h = std::move(handler)](const Message& m) {
        h(m.sender, m.values());
        return true;
    };
}

// Finds the first rule the message breaks, and fills `out` when there is none. A request sent to
// target 0, for instance, is refused before its fields are looked at. The host-only rule applies
// during a networked game; outside one this peer is its own authority.
bool Net::_compose(int target, const std::string& type, const Fields& fields, eng::Array& out) {
    const MessageTable::Row* row = MessageTable::find(type);
    std::string why;
    if (!row)
        why = "no row";
    else if (row->dir == MessageTable::Dir::REQUEST && target != proto::HOST_PEER)
        why = "a request to another than the host";
    else if (row->dir == MessageTable::Dir::HOST_ALL && active && !is_host)
        why = "the host's message from a member";
    else if (MessageTable::compose(*row, fields, out, why))
        return true;
    ++unsent;
    unsent_why = type + ": " + why;
    return false;
}

// A client sends over the wire. The host and a single player run the handler before this call
// returns, so its effects are already in place for the caller.
void Net::to_host(const std::string& type, const Fields& fields) {
    eng::Array args;
    if (!_compose(proto::HOST_PEER, type, fields, args)) return;
    // Outside a networked game HOST_PEER stands in for the sender, since admits() refuses an id
    // below 1 and my_id may be 0.
    if (is_client())
        send_unchecked(proto::HOST_PEER, type, args);
    else
        receive(active ? my_id : proto::HOST_PEER, type, args);
}

void Net::to_all(const std::string& type, const Fields& fields) { send(0, type, fields); }

void Net::send(int target, const std::string& type, const Fields& fields) {
    eng::Array args;
    if (_compose(target, type, fields, args)) send_unchecked(target, type, args);
}

void Net::send_unchecked(int target, const std::string& type, const eng::Array& args) {
    // Outside a room nothing leaves, which lets the same game code announce things in single
    // player.
    if (!in_room) return;
    if (_transport) {
        _transport(target, type, args);
        return;
    }
    if (status != St::ONLINE || !_ws) return;
    auto bytes = NetWire::packet(target, type, args);
    // An empty result from packet() means there is nothing to send.
    if (!bytes.empty()) _ws->send_binary(bytes);
}

// The single way to a handler for local, arriving and held messages alike, so all of them meet the
// same checks. A type with no handler returns false without being counted in `dropped`.
bool Net::receive(int sender, const std::string& type, const eng::Array& args) {
    if (!admits(sender, type, args)) {
        ++dropped;
        return false;
    }
    auto it = _handlers.find(type);
    if (it == _handlers.end()) return false;
    Handler h = it->second;  // the handler may replace itself
    // Cannot be null here: admits() has already refused types without a row.
    const MessageTable::Row* row = MessageTable::find(type);
    const Message m(row->args, args, sender, row->subs);
    if (row->dir == MessageTable::Dir::REQUEST && request_gate) {
        // Copied for the same reason as the handler: a call to clear_handlers() from inside the
        // gate would destroy the function while it runs.
        const auto gate = request_gate;
        if (!gate(type, m)) {
            ++dropped;
            return true;
        }
    }
    if (!h(m)) ++dropped;
    return true;
}

// Lends the game state the member's role for one call of `price`, then puts the own role back.
// `price` should therefore only read: whatever else it changed would stay changed.
Cost Net::price_for(int peer, const std::function<Cost(const GameState&)>& price) const {
    GameState* gs = GameState::get();
    // Without a game state the price is empty, and refund() sends nothing for an empty price.
    if (!gs) return {};
    // The prices read the payer's role; the host prices the member's operation as the member.
    const std::string own = gs->role;
    gs->role = role_of(peer);
    Cost c = price(*gs);
    gs->role = own;
    return c;
}

Cost Net::carried(const Message& m, const Cost& price) { return m.has("paid") ? m.cost("paid") : price; }

void Net::refund(int peer, const Cost& price, const std::string& reason) {
    if (!price.empty()) send(peer, proto::msg::REFUND, {{"cost", price.to_variant()}, {"reason", reason}});
}

// Decides by direction once the sender and arguments are in bounds. A host message must come from
// the host and not arrive on it: from peer 2 to peer 3 it is refused. A request is taken by any
// peer that is not a client, and a clients_only row also refuses the host's own.
bool Net::admits(int sender, const std::string& type, const eng::Array& args) const {
    const MessageTable::Row* row = MessageTable::find(type);
    if (!row || sender < 1 || sender > proto::MAX_PEER_ID || !MessageTable::fits(*row, args)) return false;
    switch (row->dir) {
        case MessageTable::Dir::HOST_ALL: return sender == proto::HOST_PEER && !is_host;
        case MessageTable::Dir::REQUEST: return !is_client() && !(row->clients_only && sender == proto::HOST_PEER);
        case MessageTable::Dir::ANY: return true;
    }
    return false;
}

void Net::handle_packet(const std::uint8_t* data, std::size_t size) {
    int sender = 0;
    std::string type;
    eng::Array args;
    // Packets that were under way when we left the room are stale.
    if (!in_room || !NetWire::unpack(data, size, sender, type, args) || sender == my_id) return;
    // Handled here, ahead of both the hold and the handlers: this message is what starts a run, so
    // it cannot wait for that run to register anything.
    if (type == proto::msg::START) {
        if (!admits(sender, type, args)) {
            ++dropped;
            return;
        }
        world_seed = Message(MessageTable::find(type)->args, args, sender).whole("seed");
        room_state = ctl::STATE_PLAYING;
        game_started.emit(world_seed);
        return;
    }
    if (_holding) {
        // The first message that does not fit spoils the hold, and later ones are dropped even if
        // they would fit, since a gap cannot be repaired. With 8192 as the limit the 8192nd
        // message is kept and the 8193rd spoils it. Bytes are counted by packet size, before
        // unpacking.
        if (_hold_spoilt || _held.size() >= hold_max_messages || _held_bytes + size > hold_max_bytes) {
            _hold_spoilt = true;
            ++dropped;
            return;
        }
        _held_bytes += size;
        _held.push_back({sender, std::move(type), std::move(args)});
        return;
    }
    receive(sender, type, args);
}

bool Net::release_held() {
    const bool spoilt = _hold_spoilt;
    std::deque<Held> held;
    // The queue is taken out and the hold ended before any handler runs, so a handler may start a
    // new hold or leave the room without disturbing this loop.
    held.swap(_held);
    _holding = false;
    _hold_spoilt = false;
    _held_bytes = 0;
    if (spoilt) {
        // Messages past the bound were counted as they came; this adds those that had been kept.
        dropped += static_cast<int>(held.size());
        return false;
    }
    for (const Held& h : held) {
        if (!in_room) break;  // a handler left the room: the rest is stale
        receive(h.sender, h.type, h.args);
    }
    return true;
}

// Unlike a spoilt release, this does not add the forgotten messages to `dropped`.
void Net::drop_held() {
    _held.clear();
    _holding = false;
    _hold_spoilt = false;
    _held_bytes = 0;
}

// ---- the frame ----

void Net::_process(double delta) {
    if (!_ws) {
        if (_reconnect_cd >= 0.0 && _list_wanted && status == St::OFFLINE) {
            _reconnect_cd -= delta;
            if (_reconnect_cd <= 0.0) {
                // Cleared before the attempt, so one planned reconnect makes one attempt; if that
                // one is lost later, _reset() plans the next.
                _reconnect_cd = -1.0;
                _open(true);
            }
        }
        return;
    }
    _ws->poll();
    const auto st = _ws->state();
    using WS = eng::WebSocketClient::State;
    if (st == WS::CONNECTING) {
        _conn_timer += delta;
        if (_conn_timer > CONNECT_TIMEOUT) {
            // Copied before _reset(), whose signals may lead a listener to open a new connection
            // and change _quiet.
            const bool quiet = _quiet;
            _ws->close();
            _reset();
            if (!quiet) error_msg.emit("Сервер не отвечает");
        }
        return;
    }
    if (st == WS::CLOSING) return;
    _silence += delta;
    if (st == WS::CLOSED || _silence > SILENCE_LOST) {
        // Copied before _reset(), because a listener of its signals may call leave_room(), which
        // clears `active`, and the end of the run would go unreported.
        const bool was_active = active;
        const bool quiet = _quiet;  // cleared once online
        const bool never_online = status != St::ONLINE;
        _reset();
        // A relay that refused the connection was never reached, so nothing was lost.
        if (!quiet) error_msg.emit(never_online ? "Не удалось подключиться к серверу" : "Соединение с сервером потеряно");
        if (was_active) {
            closed_reason = ctl::REASON_CONNECTION;
            room_closed.emit(ctl::REASON_CONNECTION);
        }
        return;
    }
    // Runs once per connection, in the first frame that finds the socket open. The time spent
    // connecting must not count as silence, and the waiting control texts go out oldest first.
    if (status != St::ONLINE) {
        _silence = 0.0;
        status = St::ONLINE;
        _quiet = false;
        status_changed.emit();
        while (!_queue.empty() && _ws) {
            _ws->send_text(_queue.front());
            _queue.pop_front();
        }
    }
    eng::WebSocketClient::Message msg;
    while (_ws && _ws->next(msg)) {
        // Any message proves the relay alive, not just a pong, even one that is then dropped as
        // malformed.
        _silence = 0.0;
        if (msg.kind == eng::WebSocketClient::Kind::TEXT)
            handle_control(std::string(msg.text()));
        else
            handle_packet(msg.data.data(), msg.data.size());
    }
    if (!_ws) return;
    // Pings keep to the wall clock too: frames slower than real time (a stalled or overloaded machine)
    // must still speak before the relay's idle limit, which counts real seconds, drops the connection.
    _ping_cd -= delta;
    const auto now = std::chrono::steady_clock::now();
    // Either clock can trigger a ping, and both restart together below. _open() zeroes the
    // countdown, so a new connection pings in its first online frame.
    if (_ping_cd <= 0.0 || now - _ping_sent >= std::chrono::duration<double>(PING_EVERY)) {
        _ping_cd = PING_EVERY;
        _ping_sent = now;
        _send_now({{"t", ctl::PING}, {"id", static_cast<int64_t>(eng::Clock::ticks_msec())}});
    }
    // The list is asked for only outside a room, and the countdown stands still inside one.
    if (_list_wanted && !in_room) {
        _list_cd -= delta;
        if (_list_cd <= 0.0) {
            _list_cd = LIST_EVERY;
            _send_now({{"t", ctl::LIST}, {"ver", proto::VERSION}});
        }
    }
}

}  // namespace game
