#pragma once
// The words and bounds of the messages of trees, rocks and forage (tree and rock ids: their index in
// the "trees" / "rocks" group, from 0).
// The run's own words and the limits all messages share are in protocol.h.
#include <cstddef>
#include <cstdint>

namespace game::proto::msg {

inline constexpr int64_t MAX_WORLD_ID = 100000;      // far above any island's count
inline constexpr double MAX_STRIKE_DAMAGE = 1000.0;  // one blow, any tool and bonus
inline constexpr double MAX_WORLD_HP = 1000.0;       // hit points a tree or rock reports
// "th" [tree id, damage, from, point], client -> host.
inline constexpr const char* TREE_HIT = "th";
// "tfx" [tree id, hit points, from, point], host -> all (but the hitter).
inline constexpr const char* TREE_FX = "tfx";
// "tf" [tree id, from, feller], host -> all.
inline constexpr const char* TREE_FALL = "tf";
// "tg" [tree id], host -> all.
inline constexpr const char* TREE_GROW = "tg";
// "rh" [rock id, damage, from, point], client -> host.
inline constexpr const char* ROCK_HIT = "rh";
// "rfx" [rock id, hit points, from, point], host -> all (but the hitter).
inline constexpr const char* ROCK_FX = "rfx";
// "rb" [rock id, breaker], host -> all.
inline constexpr const char* ROCK_BREAK = "rb";
// "rg" [rock id], host -> all.
inline constexpr const char* ROCK_GROW = "rg";
inline constexpr const char* FORAGE = "fgh";
inline constexpr const char* FORAGED = "fgx";

}  // namespace game::proto::msg
