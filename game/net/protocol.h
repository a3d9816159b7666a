#pragma once
// The game's messages between peers: every message word and the limits of their arguments (the
// relay's own protocol is relay_protocol.h). Nothing else writes a message word as a literal.
#include <cstddef>
#include <cstdint>

#include "protocol/relay_protocol.h"

namespace game::proto {

// ---- Game messages (binary: [type word, arguments]) ----
namespace msg {
// "start" [seed], host -> all: the run begins on this island.
inline constexpr const char* START = "start";
inline constexpr int64_t MAX_SEED = 4294967295LL;
// "hurt" [amount, from], host -> the member whose avatar was struck.
inline constexpr const char* HURT = "hurt";
inline constexpr double MAX_HURT = 1000.0;
// "p" sent at the moment of going down stops after the down flag: no tool level.
inline constexpr std::size_t PLAYER_DOWN_ARGS = 6;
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
// "refund" [cost, reason], host -> one member.
inline constexpr const char* REFUND = "refund";
inline constexpr int MAX_REFUND_AMOUNT = 100000;
inline constexpr std::size_t REASON_MAX_CHARS = 200;
// "phase" [phase, day], host -> all: the host's clock entered a phase.
inline constexpr const char* PHASE = "phase";
// "clock" [phase, seconds into it, day], host -> all, once a second.
inline constexpr const char* CLOCK = "clock";
// A day and night take 330 s: 1000 days are over 90 hours of play.
inline constexpr int MAX_DAY = 1000;
inline constexpr double MAX_PHASE_SECONDS = 180.0;  // the longest phase
// "dig" [point, depth], any -> all; "fill" [point, amount], any -> all.
inline constexpr const char* DIG = "dig";
inline constexpr const char* FILL = "fill";
inline constexpr double MAX_DIG_AMOUNT = 6.0;   // a blast digs deeper than a shovel, never past the dig limit
inline constexpr double MAX_FILL_AMOUNT = 4.0;
// "cmove" [point, cost paid], client -> host; "cmv" [point], host -> all: the camp moved.
inline constexpr const char* CAMP_MOVE = "cmove";
inline constexpr const char* CAMP_MOVED = "cmv";
inline constexpr double MAX_WORLD_HEIGHT = 100.0;  // |y| of any point on the island
inline constexpr double ISLAND_HALF = 150.0;       // |x|, |z| of any point on the island square
// "endless" [], host -> all: the won run goes on without end.
inline constexpr const char* ENDLESS = "endless";

// ---- Trees and rocks (ids: index in the "trees" / "rocks" group, from 0) ----
inline constexpr int64_t MAX_WORLD_ID = 100000;      // far above any island's count
inline constexpr double MAX_STRIKE_DAMAGE = 1000.0;  // one blow, any tool and bonus
inline constexpr double MAX_WORLD_HP = 1000.0;       // hit points a tree or rock reports
inline constexpr double MAX_WORLD_COORD = 20000.0;   // |x|, |y|, |z| of a position in a world message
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

// ---- Structures (net ids: 1 the camp, from 100 the built ones) ----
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

// ---- The run, the players, creatures, the ship, the trader, forage, nests, the voyage, team play ----
inline constexpr const char* LOADED = "loaded";   // client -> host: my scene is built
inline constexpr const char* GO = "go";           // host -> all: everyone loaded (or the wait ran out)
inline constexpr const char* PLAYER = "p";        // any -> all: the own player's state
inline constexpr const char* SWING = "sw";        // any -> all: the own player swings
inline constexpr const char* DOWN = "down";       // client -> host: the own player went down
inline constexpr const char* UP = "up";           // client -> host: the own player got up
inline constexpr const char* OVER = "over";       // host -> all: the run ended with this reason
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
inline constexpr const char* SHIP_GIVE = "shipgive";
inline constexpr const char* SHIP_REPAIR = "shiprep";
inline constexpr const char* SHIP = "ship";
inline constexpr const char* TRADE_BUY = "tbuy";
inline constexpr const char* TRADE_OK = "tok";
inline constexpr const char* TRADE = "trade";
inline constexpr const char* FORAGE = "fgh";
inline constexpr const char* FORAGED = "fgx";
inline constexpr const char* COLONY_MOVED = "gmove";
inline constexpr const char* NEST_HIT = "nsh";
inline constexpr const char* NEST_BROKEN = "nsx";
inline constexpr const char* SAIL = "sail";
inline constexpr const char* HARPOON = "harp";
inline constexpr const char* CANNON = "can";
inline constexpr const char* LOOT = "loot";
inline constexpr const char* RIGHT_SHIP = "rt";
inline constexpr const char* VOYAGE = "voy";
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

// Limits of their arguments (outside input: every decoded value is held to these before use).
inline constexpr double MAX_ENC_COORD = 20000.0;     // an encoded point adds 5000 m of height at sea
inline constexpr double MAX_ANGLE = 100.0;           // |yaw|, |pitch| in radians, wound up or not
inline constexpr int MAX_TOOL = 2;                   // 0 axe, 1 shovel, 2 pick
inline constexpr int MAX_TOOL_LEVEL = 3;
inline constexpr double MAX_PLAYER_HP = 1000.0;
inline constexpr int64_t MAX_ENEMY_ID = 16777216;    // exact as a 32-bit real in the snapshots
inline constexpr double MAX_ENEMY_HP = 1000000.0;
inline constexpr double MAX_ENEMY_DAMAGE = 100000.0;
inline constexpr double MAX_KNOCKBACK = 100.0;
inline constexpr double MAX_STUN_S = 60.0;
inline constexpr double MAX_BLAST_RADIUS = 100.0;
inline constexpr int ENEMY_RECORD = 8;               // id, x, y, z, yaw, hp, state, extra
inline constexpr std::size_t MAX_ENEMY_SNAPSHOT = 8 * 4096;
inline constexpr int STRUCT_RECORD = 3;              // id, hp, max hp / id, yaw, pitch
inline constexpr std::size_t WORD_MAX_CHARS = 32;    // kind, ability, item, event words
inline constexpr std::size_t MAX_MAP_ENTRIES = 64;   // deposits, stock, records
inline constexpr std::size_t MAX_LIST_ITEMS = 256;
inline constexpr int MAX_SHIP_STAGE = 6;
inline constexpr int64_t MAX_COUNT = 1000000;        // any whole amount or price
inline constexpr int64_t MAX_LOOT_ID = 100000;
inline constexpr int MAX_PHRASE = 4;
// Creatures: the rest of their limits.
inline constexpr double MAX_ENEMY_EXTRA = 1000000.0;  // the class-specific snapshot value
inline constexpr int MAX_ENEMY_STATE = 4;             // RISING .. DEAD
inline constexpr double MIN_THROW_FLIGHT = 0.05;      // seconds of a thrown boulder's flight
inline constexpr double MAX_THROW_FLIGHT = 5.0;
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
}  // namespace msg

}  // namespace game::proto
