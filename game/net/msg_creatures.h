#pragma once
// The words and bounds of the creatures' messages: spawns, snapshots, blows, abilities, the spider
// nests and the gull colony.
// The run's own words and the limits all messages share are in protocol.h.
#include <cstddef>
#include <cstdint>

namespace game::proto::msg {

inline constexpr const char* ENEMY_SPAWN = "es";
inline constexpr const char* ENEMY_SNAPSHOT = "en";
inline constexpr const char* ENEMY_GONE = "egone";
inline constexpr const char* ENEMY_HIT = "eh";
inline constexpr const char* ENEMY_HIT_FX = "ehit";
inline constexpr const char* ENEMY_STUN = "est";
inline constexpr const char* ENEMY_WINDUP = "ew";
inline constexpr const char* ENEMY_STRIKE = "ek";
inline constexpr const char* ENEMY_DIED = "ed";
inline constexpr const char* ENEMY_MOLE = "emole";
inline constexpr const char* ENEMY_ABILITY = "eab";
inline constexpr const char* BOOM = "boom";
inline constexpr const char* COLONY_MOVED = "gmove";
inline constexpr const char* NEST_HIT = "nsh";
inline constexpr const char* NEST_BROKEN = "nsx";
inline constexpr int64_t MAX_ENEMY_ID = 16777216;  // exact as a 32-bit real in the snapshots
inline constexpr double MAX_ENEMY_HP = 1000000.0;
inline constexpr double MAX_ENEMY_DAMAGE = 100000.0;
inline constexpr double MAX_KNOCKBACK = 100.0;
inline constexpr double MAX_STUN_S = 60.0;
inline constexpr double MAX_BLAST_RADIUS = 100.0;
inline constexpr int ENEMY_RECORD = 8;  // id, x, y, z, yaw, hp, state, extra
inline constexpr std::size_t MAX_ENEMY_SNAPSHOT = 8 * 4096;
// Creatures: the rest of their limits.
inline constexpr double MAX_ENEMY_EXTRA = 1000000.0;  // the class-specific snapshot value
inline constexpr int MAX_ENEMY_STATE = 4;             // RISING .. DEAD
inline constexpr double MIN_THROW_FLIGHT = 0.05;      // seconds of a thrown boulder's flight
inline constexpr double MAX_THROW_FLIGHT = 5.0;

}  // namespace game::proto::msg
