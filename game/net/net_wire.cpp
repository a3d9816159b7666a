/*
 * Turns loosely typed values and raw bytes from the network into checked C++ values, and frames
 * outgoing packets. The small readers take a possibly null pointer, so a dictionary lookup that
 * found nothing can be passed straight in, and they answer nullopt on a bad value. The list and
 * room readers build on them and pick a fallback per field.
 */
#include "game/net/net_wire.h"

#include <algorithm>
#include <cmath>

#include "engine/io/message_codec.h"
#include "game/core/roles.h"
#include "protocol/relay_protocol.h"

namespace game {

namespace {

// Byte length of the first `n` code points of valid UTF-8.
std::size_t cut_utf8(const std::string& s, std::size_t n) {
    // Needs valid UTF-8: bytes of the form 10xxxxxx are taken as the rest of the current
    // character. Two Cyrillic letters give 4.
    std::size_t i = 0;
    for (std::size_t cp = 0; i < s.size() && cp < n; ++cp) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}

}  // namespace

std::optional<int64_t> NetWire::whole(const eng::Variant* v, int64_t lo, int64_t hi) {
    if (!v || !v->is_num()) return std::nullopt;
    if (v->is(eng::Variant::Type::FLOAT)) {
        const double d = v->as_float();
        // The range is tested before the conversion to an integer, and NaN fails it too. With hi =
        // 3, 3.7 passes and 4.0 does not.
        if (!(d >= static_cast<double>(lo) && d < static_cast<double>(hi) + 1.0)) return std::nullopt;
    }
    const int64_t i = v->as_int();
    if (i < lo || i > hi) return std::nullopt;
    return i;
}

std::optional<std::string> NetWire::text(const eng::Variant* v, std::size_t max_chars) {
    const std::string* s = v ? v->string_ptr() : nullptr;
    // Validity is checked first because cut_utf8 relies on it.
    if (!s || !eng::is_valid_utf8(s->data(), s->size())) return std::nullopt;
    return s->substr(0, cut_utf8(*s, max_chars));
}

std::optional<int> NetWire::peer(const eng::Variant* v) {
    auto p = whole(v, 1, MAX_PEER_ID);
    if (!p) return std::nullopt;
    return static_cast<int>(*p);
}

std::optional<std::string> NetWire::room_id(const eng::Variant* v) {
    const std::string* s = v ? v->string_ptr() : nullptr;
    if (!s || s->empty() || s->size() > ROOM_ID_CHARS) return std::nullopt;
    for (char c : *s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return std::nullopt;
    return *s;
}

std::vector<int> NetWire::look(const eng::Variant* v) {
    std::vector<int> out;
    const eng::Array* a = v ? v->array_ptr() : nullptr;
    if (!a) return out;
    // Entries past the third are ignored and a short list stays short: [5, 2000] gives {5, -1}.
    for (std::size_t i = 0; i < a->size() && i < 3; ++i) {
        if (i < 2)
            out.push_back(static_cast<int>(whole(&(*a)[i], -1, MAX_LOOK_INDEX).value_or(-1)));
        else
            out.push_back(static_cast<int>(whole(&(*a)[i], 0, ROLE_COUNT - 1).value_or(0)));
    }
    return out;
}

std::optional<Net::Room> NetWire::room(const eng::Variant& v) {
    const eng::Dictionary* d = v.dict_ptr();
    if (!d) return std::nullopt;
    auto id = room_id(d->find("id"));
    // The id is the one field without a fallback.
    if (!id) return std::nullopt;
    Net::Room r;
    r.id = *id;
    r.name = text(d->find("name"), NAME_CHARS).value_or("");
    r.host = text(d->find("host"), NICK_CHARS).value_or("");
    r.state = text(d->find("state"), STATE_CHARS).value_or(proto::ctl::STATE_LOBBY);
    r.players = static_cast<int>(whole(d->find("players"), 0, MAX_MEMBERS).value_or(0));
    r.max = static_cast<int>(whole(d->find("max"), 0, MAX_MEMBERS).value_or(Net::MAX_PLAYERS));
    r.day = static_cast<int>(whole(d->find("day"), 0, 1'000'000).value_or(0));
    return r;
}

std::vector<std::uint8_t> NetWire::packet(int32_t target, const std::string& type, const eng::Array& args) {
    std::vector<std::uint8_t> body = eng::MessageCodec::encode(type, args);
    if (body.empty()) return {};
    std::vector<std::uint8_t> out(4 + body.size());
    // Unsigned, so the shifts are well defined for a negative target. Target 258 becomes the bytes
    // 2, 1, 0, 0.
    const auto t = static_cast<uint32_t>(target);
    for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(t >> (8 * i));
    std::copy(body.begin(), body.end(), out.begin() + 4);
    return out;
}

bool NetWire::unpack(const std::uint8_t* data, std::size_t size, int& sender, std::string& type, eng::Array& args) {
    // Four bytes of sender and at least one of body.
    if (!data || size < 5) return false;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(data[i]) << (8 * i);
    const auto s = static_cast<int32_t>(u);
    if (s < 1 || s > MAX_PEER_ID) return false;
    // Decoded into locals, so the caller's outputs stay untouched when decoding fails.
    std::string word;
    eng::Array values;
    if (!eng::MessageCodec::decode(data + 4, size - 4, word, values)) return false;
    sender = s;
    type = std::move(word);
    args = std::move(values);
    return true;
}

}  // namespace game
