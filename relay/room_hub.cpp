/*
 * Keeps the relay's rooms and passes traffic between their members. on_text parses a control
 * message and, unless it is a ping, runs the matching room operation under the exclusive lock;
 * on_binary forwards frames under the shared lock; on_close takes a gone connection out. _rooms
 * owns the rooms while _by_id and _seats hold raw pointers into them, so the three must change
 * together. The host is always peer 1 and the first member, and a room ends when its host leaves.
 * Changes that show in the room list call touched(), so cached answers are built again.
 */
#include "relay/room_hub.h"

#include "relay/hygiene.h"
#include "relay/limits.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace relay {

namespace ctl = game::proto::ctl;
namespace {

using nlohmann::json;

const json* field(const json& msg, const char* key)
{
    auto it = msg.find(key);
    return it == msg.end() ? nullptr : &*it;
}

const std::string* text_field(const json& msg, const char* key)
{
    const json* v = field(msg, key);
    return v != nullptr && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

std::optional<std::int64_t> int_field(const json& msg, const char* key)
{
    const json* v = field(msg, key);
    if (v == nullptr)
        return std::nullopt;
    // Unsigned is tested first because nlohmann also counts unsigned values as integers, and a
    // plain get would wrap 9223372036854775808 to a negative number. Such a value gives nullopt,
    // as do strings and fractions, 2.0 included.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v->is_number_integer())
        return v->get<std::int64_t>();
    return std::nullopt;
}

std::string clean_or(const std::string* text, std::size_t max_chars, const char* fallback)
{
    std::string s = text != nullptr ? clean_text(*text, max_chars) : std::string();
    return s.empty() ? std::string(fallback) : s;
}


std::shared_ptr<const std::string> dump(const json& msg)
{
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default one would
    // throw. The shared string lets one serialised message serve several receivers.
    return std::make_shared<const std::string>(msg.dump(-1, ' ', false, json::error_handler_t::replace));
}

std::uint64_t splitmix(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

RoomHub::RoomHub(HubOutput& out, std::uint64_t seed) : _out(out), _rng(seed) {}

void RoomHub::on_text(ConnId from, std::string_view text)
{
    // The cheap checks first: a hostile text costs a scan, never a parse.
    if (text.size() > CONTROL_MAX_BYTES || !game::proto::nesting_within(text, CONTROL_MAX_DEPTH)) return;
    try {
        // With exceptions turned off, parse reports bad JSON as a discarded value, which the next
        // test drops along with arrays and plain values.
        const json msg = json::parse(text.begin(), text.end(), nullptr, false);
        if (msg.is_discarded() || !msg.is_object())
            return;
        const std::string* t = text_field(msg, "t");
        if (t == nullptr)
            return;
        if (*t == ctl::PING) {
            // Needs no room: answered without the lock.
            const json* id = field(msg, "id");
            if (id != nullptr && id->is_number_integer())
                send(from, json{{"t", ctl::PONG}, {"id", *id}});
            return;
        }
        const std::unique_lock lock(_mu);
        handle(from, *t, msg);
    } catch (...) {
        // Outside input never takes the server down; a message that cannot be handled is dropped.
    }
}

void RoomHub::handle(ConnId from, const std::string& t, const json& msg)
{
    if (t == ctl::LIST)
        return do_list(from, msg);
    if (t == ctl::CREATE)
        return do_create(from, msg);
    if (t == ctl::JOIN)
        return do_join(from, msg);

    auto it = _seats.find(from);
    if (it == _seats.end())
        return;
    const Seat seat = it->second;
    if (t == ctl::LEAVE) {
        leave(from);
        send(from, json{{"t", ctl::LEFT}});
    } else if (t == ctl::KICK) {
        do_kick(from, seat, msg);
    } else if (t == ctl::ROOM_STATE) {
        do_room_state(from, seat, msg);
    } else if (t == ctl::LOOK) {
        do_look(seat, msg);
    }
}

// A token bucket per connection: it starts full at LIST_BURST, regains LIST_PER_S tokens a second
// up to that cap, and pays one token per request. With 0.4 tokens left a request is refused but
// the 0.4 stays, so fractions add up across refusals.
bool RoomHub::list_allowed(ConnId from)
{
    const auto now = Clock::now();
    auto [it, fresh] = _list_tokens.try_emplace(from, ListTokens{static_cast<double>(LIST_BURST), now});
    ListTokens& b = it->second;
    if (!fresh) {
        b.tokens = std::min(static_cast<double>(LIST_BURST),
                            b.tokens + LIST_PER_S * std::chrono::duration<double>(now - b.at).count());
        b.at = now;
    }
    if (b.tokens < 1.0)
        return false;
    b.tokens -= 1.0;
    return true;
}

void RoomHub::do_list(ConnId from, const json& msg)
{
    const std::string* ver = text_field(msg, "ver");
    if (ver == nullptr || !list_allowed(from))
        return;
    // Cleaned the same way as in do_create, so equal input compares equal to room->ver.
    std::string want = clean_text(*ver, VER_MAX_CHARS);
    // Built once per change of the rooms and shared by every asker: the answer is one snapshot.
    if (auto cached = _list_cache.find(want); cached != _list_cache.end())
        return _out.send_text(from, cached->second);
    json rooms = json::array();
    // Keys are the creation numbers, so the oldest room is listed first. front() is the host, and
    // it exists because leave() removes a room along with its host.
    for (const auto& [id, room] : _rooms) {
        if (room->ver != want)
            continue;
        rooms.push_back(json{{"id", room->id},
                             {"name", room->name},
                             {"host", room->members.front().nick},
                             {"players", room->members.size()},
                             {"max", room->max},
                             {"state", room->state},
                             {"day", room->day}});
    }
    auto text = dump(json{{"t", "rooms"}, {"rooms", std::move(rooms)}});
    _list_cache.emplace(std::move(want), text);
    _out.send_text(from, std::move(text));
}

void RoomHub::do_create(ConnId from, const json& msg)
{
    const std::string* ver = text_field(msg, "ver");
    if (ver == nullptr)
        return;
    // Comes after the version check, so a request without one leaves the sender in its old room. A
    // connection has one seat, so the old one must be given up first.
    leave(from);
    auto room = std::make_unique<Room>();
    room->id = new_room_id();
    room->name = clean_or(text_field(msg, "name"), NAME_MAX_CHARS, "Комната");
    room->ver = clean_text(*ver, VER_MAX_CHARS);
    const auto max = int_field(msg, "max");
    // Clamped as 64-bit before the cast, so a huge value cannot wrap: 0 becomes 1, 5000000000
    // becomes MAX_MEMBERS, and a missing or non-integer max gives MAX_MEMBERS.
    room->max = max ? static_cast<int>(std::clamp<std::int64_t>(*max, 1, MAX_MEMBERS)) : MAX_MEMBERS;
    room->members.push_back(
        Member{from, 1, clean_or(text_field(msg, "nick"), NICK_MAX_CHARS, DEFAULT_NICK), clean_look(field(msg, "look"))});
    Room* r = room.get();
    r->seq = _next_seq++;
    _by_id.emplace(r->id, r);
    _rooms.emplace(r->seq, std::move(room));
    _seats[from] = Seat{r, 1};
    touched();
    send(from, json{{"t", ctl::CREATED}, {"room", r->id}, {"info", {{"name", r->name}}}});
}

void RoomHub::do_join(ConnId from, const json& msg)
{
    const std::string* room_id = text_field(msg, "room");
    const std::string* ver = text_field(msg, "ver");
    if (room_id == nullptr || ver == nullptr)
        return;
    // Refusals are checked before anything changes: a refused request gets the error and nothing else.
    auto it = _by_id.find(*room_id);
    if (it == _by_id.end())
        return send_error(from, "Комната не найдена");
    if (it->second->ver != clean_text(*ver, VER_MAX_CHARS))
        return send_error(from, "Другая версия игры");
    if (static_cast<int>(it->second->members.size()) >= it->second->max)
        return send_error(from, "Комната заполнена");
    if (it->second->state != ctl::STATE_LOBBY)
        return send_error(from, "Игра уже идёт");

    leave(from);
    it = _by_id.find(*room_id); // leaving may have closed this very room
    if (it == _by_id.end())
        return send_error(from, "Комната не найдена");
    Room& room = *it->second;

    // Finds the lowest free peer number and its place in one pass, starting after the host. With
    // members 1, 2 and 4, 2 is taken, then 4 differs from 3, so the newcomer becomes 3 and goes in
    // before 4, which keeps the vector sorted.
    int peer = 2;
    auto pos = room.members.begin() + 1;
    while (pos != room.members.end() && pos->peer == peer)
        ++pos, ++peer;
    Member m{from, peer, clean_or(text_field(msg, "nick"), NICK_MAX_CHARS, DEFAULT_NICK), clean_look(field(msg, "look"))};
    // Sent before the insert, so it reaches the earlier members only; the newcomer finds itself in
    // the peers list of its own answer.
    send_others(room, 0, json{{"t", ctl::PEER_JOINED}, {"peer", peer}, {"nick", m.nick}, {"look", m.look}});
    room.members.insert(pos, std::move(m));
    _seats[from] = Seat{&room, peer};
    touched();

    json peers = json::array();
    for (const Member& member : room.members)
        peers.push_back(json{{"peer", member.peer}, {"nick", member.nick}, {"look", member.look}});
    send(from, json{{"t", ctl::JOINED},
                    {"peer", peer},
                    {"room", room.id},
                    {"info", {{"name", room.name}, {"state", room.state}}},
                    {"peers", std::move(peers)}});
}

void RoomHub::do_kick(ConnId from, const Seat& seat, const json& msg)
{
    const auto peer = int_field(msg, "peer");
    if (!peer)
        return;
    if (seat.peer != 1)
        return send_error(from, "Только хост может это сделать");
    if (*peer == 1)
        return;
    for (const Member& m : seat.room->members) {
        if (m.peer == *peer) {
            const ConnId victim = m.conn;
            // The notice goes first, then leave() tells the remaining members. The loop must end
            // right after, because leave() has changed the vector it walks.
            send(victim, json{{"t", ctl::KICKED}});
            leave(victim);
            return;
        }
    }
}

void RoomHub::do_room_state(ConnId from, const Seat& seat, const json& msg)
{
    const std::string* state = text_field(msg, "state");
    if (state == nullptr)
        return;
    if (seat.peer != 1)
        return send_error(from, "Только хост может это сделать");
    // do_join compares this text with STATE_LOBBY, so any other state shuts the room to newcomers.
    // Members are not told; a message without a day sets it to 0.
    seat.room->state = clean_text(*state, STATE_MAX_CHARS);
    seat.room->day = int_field(msg, "day").value_or(0);
    touched();
}

void RoomHub::do_look(const Seat& seat, const json& msg)
{
    const json* look = field(msg, "look");
    if (look == nullptr)
        return;
    for (Member& m : seat.room->members) {
        if (m.peer == seat.peer) {
            m.look = clean_look(look);
            send_others(*seat.room, seat.peer, json{{"t", ctl::PEER_LOOK}, {"peer", m.peer}, {"look", m.look}});
            return;
        }
    }
}

// The first four bytes hold a signed little-endian target: positive reaches that peer, 0 everyone
// else in the room, negative everyone else but that peer. FE FF FF FF reads as -2 and skips peer
// 2. The sender never gets its own frame back.
void RoomHub::on_binary(ConnId from, const void* data, std::size_t size)
{
    if (size < 4)
        return;
    // One copy, made outside the lock and shared by every receiver.
    auto frame = std::make_shared<std::string>(static_cast<const char*>(data), size);
    const std::shared_lock lock(_mu);
    auto it = _seats.find(from);
    if (it == _seats.end())
        return;
    const Room& room = *it->second.room;
    const int self = it->second.peer;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const std::int64_t target = static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[0]) |
                                                          static_cast<std::uint32_t>(bytes[1]) << 8 |
                                                          static_cast<std::uint32_t>(bytes[2]) << 16 |
                                                          static_cast<std::uint32_t>(bytes[3]) << 24);
    const auto id = static_cast<std::uint32_t>(self);
    // The target is overwritten with the sender's number, taken from its seat, lowest byte first.
    // This must come before the first send, as the receivers share these bytes.
    for (int k = 0; k < 4; ++k)
        (*frame)[k] = static_cast<char>((id >> (8 * k)) & 0xFF);
    std::shared_ptr<const std::string> shared = std::move(frame);
    for (const Member& m : room.members) {
        if (m.peer == self || (target > 0 && m.peer != target) || (target < 0 && m.peer == -target))
            continue;
        _out.send_binary(m.conn, shared);
    }
}

void RoomHub::on_close(ConnId from)
{
    try {
        const std::unique_lock lock(_mu);
        _list_tokens.erase(from);
        leave(from);
    } catch (...) {
    }
}

// Callers hold the exclusive lock. Without a seat it does nothing, so do_create and do_join call
// it unconditionally.
void RoomHub::leave(ConnId from)
{
    auto it = _seats.find(from);
    if (it == _seats.end())
        return;
    Room& room = *it->second.room;
    const int peer = it->second.peer;
    // peer was copied first because this ends the entry behind it; room stays valid, since _rooms
    // owns it.
    _seats.erase(it);
    touched();
    if (peer == 1) {
        const json closed{{"t", ctl::ROOM_CLOSED}, {"reason", ctl::REASON_HOST_LEFT}};
        for (const Member& m : room.members) {
            if (m.peer != 1) {
                // Each seat must go before remove_room frees the room it points to.
                _seats.erase(m.conn);
                send(m.conn, closed);
            }
        }
        remove_room(room);
        return;
    }
    std::erase_if(room.members, [peer](const Member& m) { return m.peer == peer; });
    if (room.members.empty()) {
        remove_room(room);
        return;
    }
    send_others(room, 0, json{{"t", ctl::PEER_LEFT}, {"peer", peer}});
}

void RoomHub::send(ConnId to, const json& msg) { _out.send_text(to, dump(msg)); }

void RoomHub::send_error(ConnId to, const char* text) { send(to, json{{"t", ctl::ERROR}, {"msg", text}}); }

void RoomHub::send_others(const Room& room, int except_peer, const json& msg)
{
    // Serialised once for all receivers. Peer numbers start at 1, so an except_peer of 0 leaves
    // nobody out.
    const auto text = dump(msg);
    for (const Member& m : room.members) {
        if (m.peer != except_peer)
            _out.send_text(m.conn, text);
    }
}

std::string RoomHub::new_room_id()
{
    static constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string id(6, 'a');
    do {
        // Each character takes one base-36 digit, lowest first: bits of 37 would give bbaaaa. An
        // id held by an open room is drawn again.
        std::uint64_t bits = splitmix(_rng);
        for (char& c : id) {
            c = ALPHABET[bits % 36];
            bits /= 36;
        }
    } while (_by_id.count(id) != 0);
    return id;
}

void RoomHub::remove_room(const Room& room)
{
    _by_id.erase(room.id);
    // Copied because the room is destroyed inside the erase, and a reference to its own seq would
    // die with it.
    const std::uint64_t seq = room.seq;
    _rooms.erase(seq); // frees `room`
}

} // namespace relay
