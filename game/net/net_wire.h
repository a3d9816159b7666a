#pragma once
// NetWire: reading what the relay and other members send (outside input: every value is checked
// against its range, texts are cut to length) and framing game packets.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/variant.h"
#include "game/net/net.h"
#include "protocol/relay_protocol.h"

namespace game {

class NetWire {
public:
    static constexpr int MAX_PEER_ID = proto::MAX_PEER_ID;
    static constexpr int MAX_LOOK_INDEX = 999;    // colours and hats are wrapped by their tables
    static constexpr std::size_t MAX_ROOMS = proto::MAX_ROOMS_LISTED;
    static constexpr std::size_t MAX_MEMBERS = proto::MAX_MEMBERS;
    static constexpr std::size_t NICK_CHARS = proto::NICK_MAX_CHARS;
    static constexpr std::size_t NAME_CHARS = proto::NAME_MAX_CHARS;
    static constexpr std::size_t STATE_CHARS = proto::STATE_MAX_CHARS;
    static constexpr std::size_t ROOM_ID_CHARS = proto::ROOM_ID_CHARS;
    static constexpr std::size_t MSG_CHARS = proto::ERROR_MAX_CHARS;

    // A number whose whole part lies in [lo, hi].
    static std::optional<int64_t> whole(const eng::Variant* v, int64_t lo, int64_t hi);
    // A text cut to `max_chars` code points.
    static std::optional<std::string> text(const eng::Variant* v, std::size_t max_chars);
    // 1..MAX_PEER_ID.
    static std::optional<int> peer(const eng::Variant* v);
    // 1..ROOM_ID_CHARS of letters, digits, '-' and '_'.
    static std::optional<std::string> room_id(const eng::Variant* v);
    // Up to three numbers; a colour or hat out of range becomes -1 (not chosen), a role out of range 0.
    // Not a list: empty.
    static std::vector<int> look(const eng::Variant* v);
    // Null when it is not a map or has no usable id; other fields fall back or are clamped.
    static std::optional<Net::Room> room(const eng::Variant& v);

    // 4-byte little-endian target, then the encoded [type, args]; empty when they cannot be encoded.
    static std::vector<std::uint8_t> packet(int32_t target, const std::string& type, const eng::Array& args);
    // The sender (first four bytes) and the decoded body; false for anything malformed.
    static bool unpack(const std::uint8_t* data, std::size_t size, int& sender, std::string& type, eng::Array& args);
};

}  // namespace game
