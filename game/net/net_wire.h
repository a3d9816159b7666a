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

namespace game {

class NetWire {
public:
    static constexpr int MAX_PEER_ID = 1000;      // the relay numbers members from 1 upward, lowest free first
    static constexpr int MAX_LOOK_INDEX = 999;    // colours and hats are wrapped by their tables
    static constexpr int ROLE_COUNT = 5;
    static constexpr int64_t MAX_SEED = 4294967295LL;
    static constexpr std::size_t MAX_ROOMS = 2000;
    static constexpr std::size_t MAX_MEMBERS = 16;
    static constexpr std::size_t NICK_CHARS = 32;
    static constexpr std::size_t NAME_CHARS = 64;
    static constexpr std::size_t STATE_CHARS = 16;
    static constexpr std::size_t ROOM_ID_CHARS = 32;
    static constexpr std::size_t MSG_CHARS = 200;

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
