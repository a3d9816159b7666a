#pragma once
// The game's messages between peers: the run's own words and the limits every kind of message shares.
// The words of each part of the game and their bounds sit beside them in msg_*.h (building, creatures,
// trees and rocks, the world, the voyage, the trader, team play), so a new message rebuilds only what
// reads its part's words. The relay's own protocol is protocol/relay_protocol.h. Nothing else writes
// a message word as a literal.
#include <cstddef>
#include <cstdint>

namespace game::proto::msg {

// "start" [seed], host -> all: the run begins on this island.
inline constexpr const char* START = "start";
inline constexpr int64_t MAX_SEED = 4294967295LL;
// "hurt" [amount, from], host -> the member whose avatar was struck.
inline constexpr const char* HURT = "hurt";
inline constexpr double MAX_HURT = 1000.0;
// "p" sent at the moment of going down stops after the down flag: no tool level.
inline constexpr std::size_t PLAYER_DOWN_ARGS = 6;
// "refund" [cost, reason], host -> one member.
inline constexpr const char* REFUND = "refund";
inline constexpr int MAX_REFUND_AMOUNT = 100000;
inline constexpr std::size_t REASON_MAX_CHARS = 200;
// "endless" [], host -> all: the won run goes on without end.
inline constexpr const char* ENDLESS = "endless";
inline constexpr const char* LOADED = "loaded";  // client -> host: my scene is built
inline constexpr const char* GO = "go";          // host -> all: everyone loaded (or the wait ran out)
inline constexpr const char* PLAYER = "p";       // any -> all: the own player's state
inline constexpr const char* SWING = "sw";       // any -> all: the own player swings
inline constexpr const char* DOWN = "down";      // client -> host: the own player went down
inline constexpr const char* UP = "up";          // client -> host: the own player got up
inline constexpr const char* OVER = "over";      // host -> all: the run ended with this reason

// Limits of their arguments (outside input: every decoded value is held to these before use).
inline constexpr double MAX_WORLD_HEIGHT = 100.0;   // |y| of any point on the island
inline constexpr double ISLAND_HALF = 150.0;        // |x|, |z| of any point on the island square
inline constexpr double MAX_WORLD_COORD = 20000.0;  // |x|, |y|, |z| of a position in a world message
inline constexpr double MAX_ENC_COORD = 20000.0;    // an encoded point adds 5000 m of height at sea
inline constexpr double MAX_ANGLE = 100.0;          // |yaw|, |pitch| in radians, wound up or not
inline constexpr int MAX_TOOL = 2;                  // 0 axe, 1 shovel, 2 pick
inline constexpr int MAX_TOOL_LEVEL = 3;
inline constexpr double MAX_PLAYER_HP = 1000.0;
inline constexpr std::size_t WORD_MAX_CHARS = 32;   // kind, ability, item, event words
inline constexpr std::size_t MAX_MAP_ENTRIES = 64;  // deposits, stock, records
inline constexpr std::size_t MAX_LIST_ITEMS = 256;
inline constexpr int64_t MAX_COUNT = 1000000;  // any whole amount or price

}  // namespace game::proto::msg
