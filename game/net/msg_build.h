#pragma once
// The words and bounds of the messages of building: structures (net ids: 1 the camp, from 100 the
// built ones), the turrets' and the camp's upgrades, the rug and the camp's move.
// The run's own words and the limits all messages share are in protocol.h.
#include <cstddef>
#include <cstdint>

namespace game::proto::msg {

// "tup" [level seen, spec, cost paid], client -> host.
inline constexpr const char* TURRET_UPGRADE = "tup";
// "rug" [], client -> host.
inline constexpr const char* RUG = "rug";
// "rugx" [member], host -> all: the rug lies.
inline constexpr const char* RUG_LAID = "rugx";
// "tlv" [level, spec], host -> all.
inline constexpr const char* TURRET_LEVEL = "tlv";
inline constexpr int MAX_TURRET_LEVEL = 2;
// "walls" [wall level seen, cost paid], client -> host.
inline constexpr const char* CAMP_WALLS = "walls";
// "crep" [cost paid], client -> host.
inline constexpr const char* CAMP_REPAIR = "crep";
// "camp_lv" [wall level], host -> all.
inline constexpr const char* CAMP_LEVEL = "camp_lv";
inline constexpr int MAX_CAMP_LEVEL = 2;
// "cmove" [point, cost paid], client -> host; "cmv" [point], host -> all: the camp moved.
inline constexpr const char* CAMP_MOVE = "cmove";
inline constexpr const char* CAMP_MOVED = "cmv";
inline constexpr int64_t CAMP_NET_ID = 1;
inline constexpr int64_t FIRST_BUILT_ID = 100;
inline constexpr int64_t MAX_STRUCT_ID = 1000000;
inline constexpr double MAX_STRUCT_HP = 5000.0;
inline constexpr double MAX_STRUCT_DAMAGE = 5000.0;
// "build" [kind, point, yaw, cost paid], client -> host.
inline constexpr const char* BUILD = "build";
// "ss" [net id, kind, point, yaw, builder], host -> all: a structure stands.
inline constexpr const char* STRUCT_SPAWN = "ss";
inline constexpr std::size_t KIND_MAX_CHARS = 16;
// "sd" [net id, amount, from, hit points], host -> all.
inline constexpr const char* STRUCT_DAMAGE = "sd";
// "sh" [packed (net id, hit points, max hit points) triples], host -> all, once a second.
inline constexpr const char* STRUCT_HP = "sh";
inline constexpr std::size_t MAX_STRUCT_SNAPSHOT = 3 * 512;
// "sx" [net id], host -> all: destroyed.
inline constexpr const char* STRUCT_DESTROYED = "sx";
// "torch" [net id, doused], host -> all; "relight" [net id], client -> host.
inline constexpr const char* TORCH = "torch";
inline constexpr const char* RELIGHT = "relight";
// "trep" [net id, fraction, cost paid], client -> host; "srep" [net id], host -> all.
inline constexpr const char* TURRET_REPAIR = "trep";
inline constexpr const char* STRUCT_REPAIRED = "srep";
inline constexpr double MAX_REPAIR_FRAC = 0.5;
// "ta" [packed (net id, yaw, pitch) triples], host -> all, ten times a second.
inline constexpr const char* TURRET_AIM = "ta";
// "tfire" [net id, shots, yaw, pitch], host -> all; a shot is [start, direction, flight time, target id].
inline constexpr const char* TURRET_FIRE = "tfire";
inline constexpr std::size_t MAX_SHOTS = 3;
inline constexpr double MAX_BOLT_FLIGHT = 2.0;
inline constexpr double MAX_TURRET_ANGLE = 10.0;  // |yaw|, |pitch| of a turret's head
// "twc" [net id], client -> host; "twx" [net id], host -> all: a player freed a webbed turret.
inline constexpr const char* WEB_CLEAR = "twc";
inline constexpr const char* WEB_CLEARED = "twx";
inline constexpr int STRUCT_RECORD = 3;  // id, hp, max hp / id, yaw, pitch

}  // namespace game::proto::msg
