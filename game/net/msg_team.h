#pragma once
// The words and bounds of team play's messages: raising the downed, gifts, pings, phrases and
// statistics.
// The run's own words and the limits all messages share are in protocol.h.
#include <cstddef>
#include <cstdint>

namespace game::proto::msg {

inline constexpr const char* REVIVING = "rv";
inline constexpr const char* REVIVE = "revive";
inline constexpr const char* REVIVED = "revived";
inline constexpr const char* GIVE = "give";
inline constexpr int MAX_GIFT = 9999;  // the most one gift carries
// "gok" [key, amount], the receiver back to the giver: the gift arrived; one not confirmed when its
// receiver leaves goes back to the giver.
inline constexpr const char* GIFT_TAKEN = "gok";
inline constexpr const char* PING = "ping";
inline constexpr const char* SAY = "say";
inline constexpr const char* STATS = "stats";
inline constexpr int MAX_PHRASE = 4;

}  // namespace game::proto::msg
