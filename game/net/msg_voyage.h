#pragma once
// The words and bounds of the messages of the shipyard, the ship and the voyage.
// The run's own words and the limits all messages share are in protocol.h.
#include <cstddef>
#include <cstdint>

namespace game::proto::msg {

inline constexpr const char* SHIP_GIVE = "shipgive";
inline constexpr const char* SHIP_REPAIR = "shiprep";
inline constexpr const char* SHIP = "ship";
inline constexpr const char* SAIL = "sail";
inline constexpr const char* HARPOON = "harp";
inline constexpr const char* CANNON = "can";
inline constexpr const char* LOOT = "loot";
inline constexpr const char* RIGHT_SHIP = "rt";
inline constexpr const char* VOYAGE = "voy";
inline constexpr int MAX_SHIP_STAGE = 6;
inline constexpr int64_t MAX_LOOT_ID = 100000;
// The voyage's events.
inline constexpr double MAX_SEA_COORD = 1.0e5;  // no world or ship-relative point of the voyage lies farther out
inline constexpr double MAX_HEADING = 10.0;     // the ship's heading, radians
inline constexpr double MAX_ROLL = 3.2;
inline constexpr double MAX_SHIP_SPEED = 20.0;
inline constexpr double MAX_RIGHTING_SECONDS = 46.0;  // the time to right the capsized ship, and a second more
inline constexpr double MAX_SHIP_HP = 1.0e6;          // hull points, and a blow to them
inline constexpr int MAX_ROUND = 10000;
inline constexpr int MAX_GRABS = 64;
inline constexpr int MAX_HOLD_PLANKS = 1000;
inline constexpr int MAX_POWDER_COUNT = 100;
inline constexpr double MAX_LOOT_Z = 50.0;  // floating loot along the ship's length, metres

}  // namespace game::proto::msg
