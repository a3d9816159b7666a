/*
 * Holds one table that describes the arguments of each game message, and uses it for checking,
 * composing and reading. An arriving array goes through find and fits by its row; only then may a
 * Message read it, since the readers follow pointers without testing the value's type again. An
 * outgoing one starts as named fields, which compose puts in row order and tests with the same
 * per-argument fits. Values travel by position alone, so a name is turned into an index each time
 * it is used. A name or kind that disagrees with the row is treated as a programming error and
 * aborts, while a value that does not fit merely returns false.
 */
#include "game/net/message_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/core/math.h"
#include "game/core/cost.h"
#include "game/core/resource_kinds.h"
#include "game/net/protocol.h"
#include "game/net/msg_build.h"
#include "game/net/msg_creatures.h"
#include "game/net/msg_gather.h"
#include "game/net/msg_team.h"
#include "game/net/msg_trade.h"
#include "game/net/msg_voyage.h"
#include "game/net/msg_world.h"
#include "protocol/relay_protocol.h"

namespace game {

namespace msg = proto::msg;
using eng::Variant;
using Arg = MessageTable::Arg;
using Kind = MessageTable::Kind;
using Dir = MessageTable::Dir;

namespace {

using Ref = MessageTable::Ref;
constexpr double PEER_MAX = proto::MAX_PEER_ID;
constexpr double EXCLUDES_ZERO = 1e-6;  // the low bound of an amount that must be more than nothing

// Bounds are doubles even for whole numbers, which is exact up to 2^53. The checks in this file
// test the range and not ref, so an id that fits may still name nothing that exists.
Arg whole(const char* n, double lo, double hi, Ref ref = Ref::NONE) {
    Arg a{n, Kind::WHOLE, lo, hi};
    a.ref = ref;
    return a;
}
Arg real(const char* n, double lo, double hi) { return {n, Kind::REAL, lo, hi}; }
// No more than the argument `bound` of its list, when that came.
Arg at_most(Arg a, const char* bound) {
    // Only the name is kept; above_its_bound looks it up in the same argument list on each check,
    // and a name missing from that list aborts.
    a.at_most = bound;
    return a;
}
Arg positive(const char* n, double hi) { return real(n, EXCLUDES_ZERO, hi); }
// len counts bytes, not letters, and lo stays 0, so an empty text fits unless the caller raises
// lo.
Arg text(const char* n, std::size_t len) { return {n, Kind::TEXT, 0.0, 0.0, 0.0, 0.0, len}; }
Arg word(const char* n) { return text(n, msg::WORD_MAX_CHARS); }
Arg name_word(const char* n) {
    Arg a = word(n);
    // For a text, lo is the least length, so this refuses an empty word.
    a.lo = 1.0;
    return a;
}
Arg one_of(const char* n, const std::vector<std::string>& words) {
    Arg a = word(n);
    // The row keeps a pointer to the list, so the list must outlive the table; pass one with
    // static lifetime, never a temporary. The length limit of a word still applies to its entries.
    a.words = &words;
    return a;
}
Arg flag(const char* n) { return {n, Kind::BOOL}; }
// hi is the half-width in x and z, while the height has its own two limits; lo is not used for
// points.
Arg box(const char* n, double half, double y_lo, double y_hi) { return {n, Kind::POINT, 0.0, half, y_lo, y_hi}; }
Arg point(const char* n) { return box(n, msg::MAX_WORLD_COORD, -msg::MAX_WORLD_COORD, msg::MAX_WORLD_COORD); }
Arg enc_point(const char* n) { return box(n, msg::MAX_ENC_COORD, -msg::MAX_ENC_COORD, msg::MAX_ENC_COORD); }
// A point on the island square, checked before anything indexes the ground by it.
Arg island_point(const char* n) { return box(n, msg::ISLAND_HALF, -msg::MAX_WORLD_HEIGHT, msg::MAX_WORLD_HEIGHT); }
Arg unit(const char* n) { return {n, Kind::UNIT}; }
Arg cost(const char* n) { return {n, Kind::COST, 0.0, static_cast<double>(msg::MAX_REFUND_AMOUNT)}; }
Arg counts(const char* n) { return {n, Kind::MAP, 0.0, static_cast<double>(msg::MAX_COUNT), 0.0, 0.0, msg::MAX_MAP_ENTRIES}; }
// len limits the number of floats in the array, not of records: for records of 8 fields, 80 floats
// are 10 records.
Arg records(const char* n, std::size_t len, const std::vector<Arg>& fields) {
    Arg a{n, Kind::PACKED, 0.0, 0.0, 0.0, 0.0, len};
    a.item = &fields;
    return a;
}
Arg angle(const char* n) { return real(n, -msg::MAX_ANGLE, msg::MAX_ANGLE); }
Arg turret_angle(const char* n) { return real(n, -msg::MAX_TURRET_ANGLE, msg::MAX_TURRET_ANGLE); }
// A member who did something, or -1 for nobody.
Arg peer(const char* n) {
    Arg a = whole(n, -1.0, PEER_MAX);
    // The range runs through 0, which is neither a member nor nobody; this leaves -1 and the ids
    // from 1 up.
    a.nonzero = true;
    return a;
}
Arg member(const char* n) { return whole(n, 1.0, PEER_MAX, Ref::MEMBER); }
// Ids count from 0, so the highest one is one below the maximum.
Arg world_id(const char* n, Ref ref) { return whole(n, 0.0, static_cast<double>(msg::MAX_WORLD_ID - 1), ref); }
// Starts at 1, which leaves 0 free to mean no creature where a target is optional.
Arg enemy_id(const char* n = "id") { return whole(n, 1.0, static_cast<double>(msg::MAX_ENEMY_ID), Ref::CREATURE); }
Arg struct_id(Ref ref = Ref::STRUCTURE) { return whole("id", 1.0, static_cast<double>(msg::MAX_STRUCT_ID), ref); }
Arg count(const char* n) { return whole(n, 0.0, static_cast<double>(msg::MAX_COUNT)); }
// What the trader's hold carries for the ship, of one good.
Arg hold(const char* n) { return whole(n, 0.0, msg::MAX_TRADER_HOLD); }

// One shot of a turret's volley: start, direction, flight seconds, target creature id or 0.
const std::vector<Arg> SHOT = {point("start"), unit("dir"), real("life", 0.0, msg::MAX_BOLT_FLIGHT),
                               whole("target", 0.0, static_cast<double>(msg::MAX_ENEMY_ID))};
// A creature in the snapshot.
const std::vector<Arg> ENEMY_RECORD = {
    enemy_id(),
    real("x", -msg::MAX_ENC_COORD, msg::MAX_ENC_COORD),
    real("y", -msg::MAX_ENC_COORD, msg::MAX_ENC_COORD),
    real("z", -msg::MAX_ENC_COORD, msg::MAX_ENC_COORD),
    angle("yaw"),
    real("hp", -msg::MAX_ENEMY_HP, msg::MAX_ENEMY_HP),
    whole("state", 0.0, msg::MAX_ENEMY_STATE),
    real("extra", -msg::MAX_ENEMY_EXTRA, msg::MAX_ENEMY_EXTRA),
};
// The size of a vector is not known at compile time, so this holds only the constant to 8. A new
// field has to be added to the list, the constant and this line together.
static_assert(msg::ENEMY_RECORD == 8);
// A structure's hit points; a turret's aim.
const std::vector<Arg> STRUCT_RECORD = {struct_id(), at_most(real("hp", 0.0, msg::MAX_STRUCT_HP), "max"),
                                        positive("max", msg::MAX_STRUCT_HP)};
// Three fields like STRUCT_RECORD, but without hit points; the order is what the packed floats
// follow.
const std::vector<Arg> AIM_RECORD = {struct_id(Ref::TURRET), turret_angle("yaw"), turret_angle("pitch")};
static_assert(msg::STRUCT_RECORD == 3);

// A world point or a ship-relative one of the voyage.
Arg sea_point(const char* n) { return box(n, msg::MAX_SEA_COORD, -msg::MAX_SEA_COORD, msg::MAX_SEA_COORD); }
// A point on the ground where a creature's ability lands.
Arg ground_point(const char* n) { return box(n, msg::MAX_WORLD_COORD, -msg::MAX_WORLD_HEIGHT, msg::MAX_WORLD_HEIGHT); }
// Which side of the ship: any number but 0, taken by its sign.
Arg side(const char* n) {
    Arg a = real(n, -1.0, 1.0);
    // Zero has no sign to tell a side by, so it is refused, and so is -0.0, which compares equal
    // to it.
    a.nonzero = true;
    return a;
}
Arg heading(const char* n) { return real(n, -msg::MAX_HEADING, msg::MAX_HEADING); }
Arg hull(const char* n) { return real(n, 0.0, msg::MAX_SHIP_HP); }
Arg powder(const char* n) { return whole(n, 0.0, msg::MAX_POWDER_COUNT); }

// What a creature does on every peer, after its id and the ability's word.
const std::vector<MessageTable::Sub> ABILITIES = {
    {"slam", {}, 0},
    {"lift", {}, 0},
    {"throw", {ground_point("start"), ground_point("land"), real("flight", msg::MIN_THROW_FLIGHT, msg::MAX_THROW_FLIGHT)}, 3},
    {"cancel", {}, 0},
    {"blink", {ground_point("to")}, 1},
    {"blinked", {ground_point("to")}, 1},
    {"web", {ground_point("at")}, 1},
    {"tweb", {whole("turret", 1.0, static_cast<double>(msg::MAX_STRUCT_ID), Ref::TURRET)}, 1},
    {"crash", {ground_point("at")}, 1},
    {"wake", {}, 0},
    {"sleep", {}, 0},
};

// The voyage's events, after the event word.
const std::vector<std::string> LOOT_KINDS = {"powder", "planks"};
// The number closing each event is how many of its arguments must come. Only a tail may be left
// off: "unseize" needs "peer" alone, but "quiet" can come only together with "thrown" and "side".
const std::vector<MessageTable::Sub> VOYAGE_EVENTS = {
    {"start", {sea_point("pos"), heading("heading")}, 2},
    {"cruise", {}, 0},
    {"fight", {}, 0},
    {"round", {whole("round", 1.0, msg::MAX_ROUND)}, 1},
    // A pose of the point alone is kept but not followed.
    {"pose",
     {sea_point("pos"), heading("heading"), real("roll", -msg::MAX_ROLL, msg::MAX_ROLL),
      real("speed", -msg::MAX_SHIP_SPEED, msg::MAX_SHIP_SPEED), real("righting", 0.0, 1.0),
      real("time_left", 0.0, msg::MAX_RIGHTING_SECONDS)},
     1},
    {"cap", {side("side"), whole("grabs", 0.0, msg::MAX_GRABS)}, 2},
    {"capend", {}, 0},
    {"strong", {side("side")}, 1},
    {"surf", {whole("final", 0.0, 1.0)}, 1},
    {"hit", {real("damage", 0.0, msg::MAX_SHIP_HP), sea_point("at"), hull("hull")}, 3},
    {"patch", {hull("hull"), whole("planks", 0.0, msg::MAX_HOLD_PLANKS)}, 2},
    {"over", {side("side")}, 1},
    {"righted", {}, 0},
    {"sail", {}, 0},
    {"arrive", {}, 0},
    {"harp", {sea_point("at")}, 1},
    {"can", {sea_point("at"), powder("powder")}, 2},
    {"ink", {sea_point("at")}, 1},
    {"bwarn", {}, 0},
    {"bshake", {}, 0},
    {"seize", {member("peer"), whole("tentacle", 0.0, static_cast<double>(msg::MAX_ENEMY_ID))}, 2},
    // Without the rest it is a quiet end: the seizure ends, nothing is staged.
    {"unseize", {member("peer"), flag("thrown"), side("side"), flag("quiet")}, 1},
    {"loot",
     {whole("id", 1.0, static_cast<double>(msg::MAX_LOOT_ID)), one_of("kind", LOOT_KINDS), side("side"),
      real("z", -msg::MAX_LOOT_Z, msg::MAX_LOOT_Z)},
     4},
    {"lootx", {whole("id", 1.0, static_cast<double>(msg::MAX_LOOT_ID)), member("who"), powder("powder"), hull("hull")}, 4},
};

// The reasons a run ends with.
const std::vector<std::string> RUN_ENDS = {"player", "camp", "camp_flood", "flood", "kraken", "capsize", "win"};
// No speciality, or one of the last turret level (a request's word is judged by the host's rules).
const std::vector<std::string> TURRET_SPECS = {"", "sniper", "shotgun"};

// Every resource a player holds, by key: what a gift may carry.
const std::vector<std::string>& resource_keys() {
    // Built once on first use and returned by reference, because one_of stores the address of the
    // list.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> out;
        for (const ResourceKind& r : RESOURCES) out.push_back(r.key);
        return out;
    }();
    return keys;
}

// A row gives its type, who sends it, its arguments, how many of them must come, and optionally
// its events and whether only a client may request it. The count works from the front: TREE_FALL
// with 3 of 4 may leave off "settled", the last one. A new optional argument therefore belongs at
// the end of its row.
std::vector<MessageTable::Row> make_rows() {
    const Dir REQ = Dir::REQUEST, HOST = Dir::HOST_ALL, ANY = Dir::ANY;
    const bool CLIENTS = true;  // a client's request alone
    // Arguments used by several rows are made once here, so that their bounds agree wherever they
    // appear. Days count from 1, phases from 0.
    const Arg phase = whole("phase", 0.0, msg::PHASE_COUNT - 1), day = whole("day", 1.0, msg::MAX_DAY);
    const Arg e_dmg = real("damage", 0.0, msg::MAX_ENEMY_DAMAGE), e_hp = real("hp", 0.0, msg::MAX_ENEMY_HP);
    // The hit points in an effect may be below zero, so the hit that finishes a tree or rock can
    // be sent as it was reckoned.
    const Arg strike = real("damage", 0.0, msg::MAX_STRIKE_DAMAGE), fx_hp = real("hp", -msg::MAX_WORLD_HP, msg::MAX_WORLD_HP);
    const Arg tree = world_id("id", Ref::TREE), rock = world_id("id", Ref::ROCK), kind = text("kind", msg::KIND_MAX_CHARS);
    // find returns the first row of a type, so each type may stand here only once; a second row
    // for it would never be reached.
    return {
        // The run, the players and the day clock.
        {msg::START, HOST, {whole("seed", 0.0, static_cast<double>(msg::MAX_SEED))}, 1},
        {msg::LOADED, REQ, {}, 0},
        {msg::GO, HOST, {}, 0},
        {msg::PLAYER,
         ANY,
         {enc_point("pos"), angle("yaw"), angle("pitch"), whole("tool", 0.0, msg::MAX_TOOL), real("hp", 0.0, msg::MAX_PLAYER_HP),
          flag("down"), whole("level", 0.0, msg::MAX_TOOL_LEVEL)},
         msg::PLAYER_DOWN_ARGS},
        {msg::SWING, ANY, {flag("charged")}, 1},
        {msg::DOWN, REQ, {}, 0},
        {msg::UP, REQ, {}, 0},
        {msg::HURT, HOST, {positive("amount", msg::MAX_HURT), point("from")}, 2},
        {msg::CLOCK, HOST, {phase, real("t", 0.0, msg::MAX_PHASE_SECONDS), day}, 3},
        {msg::PHASE, HOST, {phase, day}, 2},
        {msg::OVER, HOST, {one_of("reason", RUN_ENDS)}, 1},
        {msg::ENDLESS, HOST, {}, 0},
        // Creatures.
        {msg::ENEMY_SPAWN,
         HOST,
         {enemy_id(), name_word("kind"), enc_point("pos"), angle("yaw"), positive("max_hp", msg::MAX_ENEMY_HP),
          at_most(positive("hp", msg::MAX_ENEMY_HP), "max_hp")},
         6},
        {msg::ENEMY_SNAPSHOT, HOST, {records("records", msg::MAX_ENEMY_SNAPSHOT, ENEMY_RECORD)}, 1},
        {msg::ENEMY_GONE, HOST, {enemy_id()}, 1},
        {msg::ENEMY_HIT,
         REQ,
         {enemy_id(), e_dmg, enc_point("from"), enc_point("at"), real("knockback", 0.0, msg::MAX_KNOCKBACK), flag("critical")},
         6,
         nullptr,
         CLIENTS},
        {msg::ENEMY_HIT_FX, HOST, {enemy_id(), e_dmg, enc_point("from"), enc_point("at"), flag("critical"), e_hp}, 6},
        {msg::ENEMY_STUN, REQ, {enemy_id(), real("seconds", 0.0, msg::MAX_STUN_S)}, 2, nullptr, CLIENTS},
        {msg::ENEMY_WINDUP, HOST, {enemy_id()}, 1},
        {msg::ENEMY_STRIKE, HOST, {enemy_id()}, 1},
        {msg::ENEMY_DIED, HOST, {enemy_id(), peer("owner"), enc_point("pos")}, 3},
        {msg::ENEMY_MOLE, HOST, {enemy_id(), flag("burrowed"), flag("trapped")}, 3},
        {msg::ENEMY_ABILITY, HOST, {enemy_id(), name_word("ability")}, 2, &ABILITIES},
        {msg::BOOM, HOST, {point("pos"), real("radius", 0.0, msg::MAX_BLAST_RADIUS)}, 2},
        // Trees and rocks.
        {msg::TREE_HIT, REQ, {tree, strike, point("from"), point("at")}, 4},
        {msg::TREE_FX, HOST, {tree, fx_hp, point("from"), point("at")}, 4},
        // "settled": it fell before the receiver came; the stump is taken as it stands.
        {msg::TREE_FALL, HOST, {tree, point("from"), peer("by"), flag("settled")}, 3},
        {msg::TREE_GROW, HOST, {tree}, 1},
        {msg::ROCK_HIT, REQ, {rock, strike, point("from"), point("at")}, 4},
        {msg::ROCK_FX, HOST, {rock, fx_hp, point("from"), point("at")}, 4},
        {msg::ROCK_BREAK, HOST, {rock, peer("by"), flag("settled")}, 2},
        {msg::ROCK_GROW, HOST, {rock}, 1},
        // Structures and the camp.
        {msg::BUILD,
         REQ,
         {kind, box("pos", msg::MAX_WORLD_COORD, -msg::MAX_WORLD_HEIGHT, msg::MAX_WORLD_HEIGHT), angle("yaw"), cost("paid")},
         4,
         nullptr,
         CLIENTS},
        {msg::STRUCT_SPAWN,
         HOST,
         {whole("id", static_cast<double>(msg::FIRST_BUILT_ID), static_cast<double>(msg::MAX_STRUCT_ID)), kind,
          island_point("pos"), angle("yaw"), whole("owner", 0.0, PEER_MAX)},
         5},
        {msg::STRUCT_DAMAGE,
         HOST,
         {struct_id(), real("amount", 0.0, msg::MAX_STRUCT_DAMAGE), point("from"), real("hp", 0.0, msg::MAX_STRUCT_HP)},
         4},
        {msg::STRUCT_DESTROYED, HOST, {struct_id()}, 1},
        {msg::STRUCT_HP, HOST, {records("records", msg::MAX_STRUCT_SNAPSHOT, STRUCT_RECORD)}, 1},
        {msg::TURRET_AIM, HOST, {records("records", msg::MAX_STRUCT_SNAPSHOT, AIM_RECORD)}, 1},
        {msg::TURRET_FIRE,
         HOST,
         {struct_id(Ref::TURRET),
          {"shots", Kind::LIST, 1.0, 0.0, 0.0, 0.0, msg::MAX_SHOTS, &SHOT},
          turret_angle("yaw"),
          turret_angle("pitch")},
         4},
        {msg::TURRET_REPAIR, REQ, {struct_id(Ref::TURRET), real("fraction", 0.0, msg::MAX_REPAIR_FRAC), cost("paid")}, 1},
        {msg::STRUCT_REPAIRED, HOST, {struct_id(Ref::TURRET)}, 1},
        {msg::TURRET_UPGRADE, REQ, {whole("level", 0.0, msg::MAX_TURRET_LEVEL), one_of("spec", TURRET_SPECS), cost("paid")}, 3},
        {msg::TURRET_LEVEL, HOST, {whole("level", 0.0, msg::MAX_TURRET_LEVEL), one_of("spec", TURRET_SPECS)}, 2},
        {msg::TORCH, HOST, {struct_id(Ref::TORCH), flag("doused")}, 2},
        {msg::RELIGHT, REQ, {struct_id(Ref::TORCH)}, 1},
        {msg::WEB_CLEAR, REQ, {struct_id(Ref::TURRET)}, 1},
        {msg::WEB_CLEARED, HOST, {struct_id(Ref::TURRET)}, 1},
        {msg::CAMP_WALLS, REQ, {whole("level", 0.0, msg::MAX_CAMP_LEVEL), cost("paid")}, 2},
        {msg::CAMP_LEVEL, HOST, {whole("level", 0.0, msg::MAX_CAMP_LEVEL)}, 1},
        {msg::CAMP_REPAIR, REQ, {cost("paid")}, 1},
        {msg::CAMP_MOVE, REQ, {island_point("pos"), cost("paid")}, 2},
        {msg::CAMP_MOVED, HOST, {island_point("pos")}, 1},
        {msg::RUG, REQ, {}, 0},
        {msg::RUG_LAID, HOST, {member("by")}, 1},
        {msg::REFUND, HOST, {cost("cost"), text("reason", msg::REASON_MAX_CHARS)}, 1},
        // The ship, the trader, forage, nests and the ground.
        {msg::SHIP_GIVE, REQ, {cost("offer")}, 1},
        {msg::SHIP_REPAIR, REQ, {cost("paid")}, 1},
        {msg::SHIP, HOST, {whole("stage", 0.0, msg::MAX_SHIP_STAGE), cost("deposited"), flag("broken")}, 3},
        // No more coins than a refund can carry back.
        {msg::TRADE_BUY, REQ, {word("item"), whole("paid", 0.0, static_cast<double>(msg::MAX_REFUND_AMOUNT))}, 2},
        {msg::TRADE_OK, HOST, {word("item")}, 1},
        {msg::TRADE,
         HOST,
         {flag("present"), point("pos"), angle("yaw"), counts("stock"), hold("powder"), hold("planks"), count("visit"),
          flag("moored")},  // "moored": his boat lies at the shore already (a member who came late)
         7},
        {msg::FORAGE, REQ, {world_id("id", Ref::FORAGE)}, 1},
        // "settled": taken on "day", before the receiver came.
        {msg::FORAGED, HOST, {world_id("id", Ref::FORAGE), peer("by"), flag("settled"), whole("day", 1.0, msg::MAX_DAY)}, 2},
        // The host moved a gull colony away from the sea: where it stands now.
        {msg::COLONY_MOVED, HOST, {world_id("id", Ref::NONE), island_point("pos")}, 2},
        {msg::NEST_HIT, REQ, {world_id("id", Ref::NEST), strike}, 2},
        {msg::NEST_BROKEN, HOST, {world_id("id", Ref::NEST), peer("by")}, 2},
        {msg::DIG, ANY, {island_point("at"), positive("amount", msg::MAX_DIG_AMOUNT)}, 2},
        {msg::FILL, ANY, {island_point("at"), positive("amount", msg::MAX_FILL_AMOUNT)}, 2},
        // The voyage.
        {msg::SAIL, REQ, {}, 0},
        {msg::HARPOON, REQ, {}, 0},
        {msg::CANNON, REQ, {}, 0},
        {msg::LOOT, REQ, {whole("id", 0.0, static_cast<double>(msg::MAX_LOOT_ID))}, 1},
        {msg::RIGHT_SHIP, REQ, {}, 0},
        {msg::VOYAGE, HOST, {word("event")}, 1, &VOYAGE_EVENTS},
        // Team play.
        {msg::REVIVING, ANY, {member("who"), real("progress", 0.0, 1.0)}, 2},
        {msg::REVIVE, ANY, {member("who")}, 1},
        {msg::REVIVED, ANY, {member("by")}, 1},
        {msg::GIVE, ANY, {one_of("key", resource_keys()), whole("amount", 1.0, msg::MAX_GIFT)}, 2},
        {msg::GIFT_TAKEN, ANY, {one_of("key", resource_keys()), whole("amount", 1.0, msg::MAX_GIFT)}, 2},
        {msg::PING, ANY, {word("kind"), point("at"), whole("target", 0.0, static_cast<double>(msg::MAX_ENEMY_ID))}, 3},
        {msg::SAY, ANY, {whole("phrase", 0.0, msg::MAX_PHRASE)}, 1},
        {msg::STATS, ANY, {{"stats", Kind::RECORD, 0.0, static_cast<double>(msg::MAX_COUNT), 0.0, 0.0, msg::MAX_MAP_ENTRIES}}, 1},
    };
}

// Tests the type before as_vec3 reads the value, then holds each component to the bound on its
// own; the length may be larger.
bool finite_vec(const Variant& v, double bound) {
    if (v.type() != Variant::Type::VEC3) return false;
    const eng::Vec3 p = v.as_vec3();
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(p[i]) || std::fabs(p[i]) > bound) return false;
    return true;
}

bool in_box(const Variant& v, const Arg& a) {
    // A coarse pass by the widest limit settles type and finiteness first. For a half-width of 100
    // and heights from -20 to 30 it lets a height of 50 through, and the last line then refuses
    // it.
    if (!finite_vec(v, std::max({a.hi, std::fabs(a.y_lo), std::fabs(a.y_hi)}))) return false;
    const eng::Vec3 p = v.as_vec3();
    return std::fabs(p.x) <= a.hi && std::fabs(p.z) <= a.hi && p.y >= a.y_lo && p.y <= a.y_hi;
}

// One field of a packed record: a finite real in bounds, and a whole number without a fraction.
bool field_fits(const Arg& a, float x) {
    // Compared as the 32-bit reals they travel as, so that a bound itself passes.
    if (!std::isfinite(x) || x < static_cast<float>(a.lo) || x > static_cast<float>(a.hi)) return false;
    // 3.0 passes as a whole number and 3.5 does not; packed records carry only floats, so there is
    // no integer type to test.
    return a.kind != Kind::WHOLE || x == std::floor(x);
}

// The first argument that exceeds the earlier one bounding it, where both came (`n` of them, the
// value of argument i read by `v(i)`); `n` when none does.
template <class Read>
std::size_t above_its_bound(const std::vector<Arg>& args, std::size_t n, Read v) {
    // The bounding argument may stand before or after the bounded one. In STRUCT_RECORD "hp" comes
    // before "max": an hp of 120 with a max of 100 returns 1, the index of "hp".
    for (std::size_t i = 0; i < n; ++i) {
        if (!args[i].at_most) continue;
        const std::size_t j = MessageTable::index(args, args[i].at_most);
        // A bound at or beyond n did not come, so there is nothing to compare with. The negated <=
        // also counts a NaN as too large.
        if (j < n && !(v(i) <= v(j))) return i;
    }
    return n;
}

// For mistakes in the calling code, not for bad input, hence the abort. The length goes with the
// name because a string_view need not end in a zero byte.
[[noreturn]] void misread(std::string_view name, const char* why) {
    std::fprintf(stderr, "message argument '%.*s': %s\n", static_cast<int>(name.size()), name.data(), why);
    std::abort();
}

}  // namespace

const std::vector<MessageTable::Row>& MessageTable::rows() {
    // Made on the first call and kept to the end of the program, so pointers to rows, arguments
    // and events stay valid.
    static const std::vector<Row> r = make_rows();
    return r;
}

// Returns null for an unknown type, which the caller has to handle before checking any arguments.
const MessageTable::Row* MessageTable::find(std::string_view type) {
    for (const Row& r : rows())
        if (type == r.type) return &r;
    return nullptr;
}

bool MessageTable::fits(const Arg& a, const Variant& v) {
    switch (a.kind) {
        case Kind::WHOLE:
            // Only a true integer fits; a real 3.0 is refused here even though it has no fraction.
            return v.type() == Variant::Type::INT && static_cast<double>(v.as_int()) >= a.lo &&
                   static_cast<double>(v.as_int()) <= a.hi && !(a.nonzero && v.as_int() == 0);
        case Kind::REAL: {
            if (!v.is_num()) return false;
            const double x = v.as_float();
            // A NaN or an infinity is refused before the bounds are tried.
            return std::isfinite(x) && x >= a.lo && x <= a.hi && !(a.nonzero && x == 0.0);
        }
        case Kind::TEXT: {
            const std::string* t = v.string_ptr();
            // For a text, lo and len limit the size: name_word sets lo to 1, the plain words leave
            // it at 0.
            if (!t || t->size() > a.len || static_cast<double>(t->size()) < a.lo) return false;
            return !a.words || std::find(a.words->begin(), a.words->end(), *t) != a.words->end();
        }
        case Kind::BOOL: return v.type() == Variant::Type::BOOL;
        case Kind::POINT: return in_box(v, a);
        // Only roughly of unit length: (1, 1, 0) at about 1.41 passes, and a zero vector, which
        // has no direction, does not. Code that needs exactly 1 has to normalize it.
        case Kind::UNIT: {
            if (!finite_vec(v, 2.0)) return false;
            const float l = glm::length(v.as_vec3());
            return l > 0.5f && l < 1.5f;
        }
        case Kind::MAP:
        case Kind::RECORD: {
            const eng::Dictionary* d = v.dict_ptr();
            // For maps len is the number of entries, and lo and hi apply to each value, not to
            // their sum.
            if (!d || d->size() > a.len) return false;
            for (const auto& [k, e] : *d) {
                if (k.size() > msg::WORD_MAX_CHARS) return false;
                const bool num = e.type() == Variant::Type::INT && e.as_int() >= a.lo && e.as_int() <= a.hi;
                // A RECORD may mix short texts with its numbers; a MAP takes integers alone.
                const bool txt = a.kind == Kind::RECORD && e.type() == Variant::Type::STRING &&
                                 e.as_string().size() <= msg::WORD_MAX_CHARS;
                if (!num && !txt) return false;
            }
            return true;
        }
        case Kind::COST: {
            Cost c;
            // from_variant judges the shape of the value; what is added here is a cap on the
            // number of resources and on each amount.
            if (!Cost::from_variant(v, c) || c.size() > msg::MAX_MAP_ENTRIES) return false;
            for (const auto& [k, n] : c)
                if (n > a.hi) return false;
            return true;
        }
        case Kind::LIST: {
            const eng::Array* l = v.array_ptr();
            // For lists lo is the least number of items: a volley must hold at least one shot.
            if (!l || l->size() > a.len || static_cast<double>(l->size()) < a.lo) return false;
            if (!a.item) return true;
            for (const Variant& e : *l) {
                const eng::Array* rec = e.array_ptr();
                // An item has no optional fields; each must come, in the order of the item's list.
                if (!rec || rec->size() != a.item->size()) return false;
                for (std::size_t i = 0; i < rec->size(); ++i)
                    if (!fits((*a.item)[i], (*rec)[i])) return false;
            }
            return true;
        }
        case Kind::PACKED: {
            const eng::PackedFloat32Array* p = v.packed_f32_ptr();
            if (!p || p->size() > a.len) return false;
            // Runs over the whole array, so the floats after the last complete record are covered
            // as well.
            for (float f : *p)
                if (!std::isfinite(f)) return false;
            if (!a.item) return true;
            const std::size_t n = a.item->size();
            // Steps by whole records: 17 floats with 8 fields are two records, and the last float
            // belongs to none. The field list must not be empty, since a step of 0 would never end
            // the loop.
            for (std::size_t r = 0; r + n <= p->size(); r += n) {
                for (std::size_t i = 0; i < n; ++i)
                    if (!field_fits((*a.item)[i], (*p)[r + i])) return false;
                // Bounds between fields hold inside one record, so the reader is shifted to the
                // record that starts at r.
                if (above_its_bound(*a.item, n, [&](std::size_t i) { return (*p)[r + i]; }) < n) return false;
            }
            return true;
        }
        // Nothing fits this kind, so a row that used it would refuse each value.
        case Kind::ANYV: return false;
    }
    return false;
}

namespace {

// The values from `first` on against these arguments: no fewer than `min_args`, no more than `args`.
bool fits_from(const std::vector<Arg>& args, std::size_t min_args, const eng::Array& values, std::size_t first) {
    // Unsigned, so first must not exceed the array's size; the callers pass 0 or have compared the
    // size beforehand.
    const std::size_t n = values.size() - first;
    if (n < min_args || n > args.size()) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (!MessageTable::fits(args[i], values[first + i])) return false;
    // as_float is called only for an argument with at_most and for its bound, so texts and points
    // in the same row are not read as numbers.
    return above_its_bound(args, n, [&](std::size_t i) { return values[first + i].as_float(); }) == n;
}

// Null for a word the row does not list; checking, composing and Message::event all resolve the
// word here.
const MessageTable::Sub* find_sub(const std::vector<MessageTable::Sub>& subs, std::string_view word) {
    for (const MessageTable::Sub& s : subs)
        if (word == s.word) return &s;
    return nullptr;
}

}  // namespace

const MessageTable::Sub* MessageTable::sub_of(const Row& row, const eng::Array& values) {
    // The event word is always the last argument of the row. Without arguments this wraps to the
    // largest size, and the empty() test below returns before it is used.
    const std::size_t at = row.args.size() - 1;
    if (!row.subs || row.args.empty() || values.size() <= at) return nullptr;
    const std::string* word = values[at].string_ptr();
    return word ? find_sub(*row.subs, *word) : nullptr;
}

bool MessageTable::fits(const Row& row, const eng::Array& args) {
    if (!row.subs) return fits_from(row.args, row.min_args, args, 0);
    // With events no argument of the row is optional, whatever its min_args says, because the
    // event's values begin right behind the word.
    if (args.size() < row.args.size()) return false;
    const Sub* sub = sub_of(row, args);
    if (!sub) return false;
    // fits_from checks to the end of the array, so the row's own part is cut out first. For {7,
    // "blink", point} the head is {7, "blink"}, and the event's arguments are checked from
    // position 2.
    const eng::Array head(args.begin(), args.begin() + static_cast<long>(row.args.size()));
    return fits_from(row.args, row.args.size(), head, 0) && fits_from(sub->args, sub->min_args, args, row.args.size());
}

// The fields may come in any order; out receives them in row order. On failure why tells the
// reason and out may be untouched or half filled, so it must not be used.
bool MessageTable::compose(const Row& row, const Fields& fields, eng::Array& out, std::string& why) {
    const Sub* sub = nullptr;
    if (row.subs) {
        // The event has to be known before the other fields are placed, since it decides which
        // names are allowed; hence a first pass for the word alone.
        const char* selector = row.args.back().name;
        for (const Field& f : fields)
            if (std::string_view(f.name) == selector) {
                const std::string* word = f.value.string_ptr();
                sub = word ? find_sub(*row.subs, *word) : nullptr;
                if (!sub) {
                    why = std::string(selector) + " names no event of its row";
                    return false;
                }
            }
        if (!sub) {
            why = std::string("no ") + selector;
            return false;
        }
    }
    const std::size_t head = row.args.size(), total = head + (sub ? sub->args.size() : 0);
    // Treats the row's arguments and the event's as one list. The search below takes the first
    // match, so an event must not reuse a name from its row.
    const auto arg_at = [&](std::size_t i) -> const Arg& { return i < head ? row.args[i] : sub->args[i - head]; };
    std::vector<const eng::Variant*> at(total, nullptr);
    std::size_t count = 0;
    for (const Field& f : fields) {
        std::size_t i = 0;
        while (i < total && std::string_view(arg_at(i).name) != f.name) ++i;
        if (i == total) {
            why = std::string("no field ") + f.name + " in its row";
            return false;
        }
        // Also catches an event word given twice, which the first pass does not notice.
        if (at[i]) {
            why = std::string("field ") + f.name + " given twice";
            return false;
        }
        at[i] = &f.value;
        // One past the furthest position filled, not the number of fields given; the two differ
        // when there is a gap.
        count = std::max(count, i + 1);
    }
    const std::size_t required = sub ? head + sub->min_args : row.min_args;
    out.clear();
    // Gaps cannot be sent, as values are known by position only. "unseize" with "peer" and "quiet"
    // alone gives a count of 5 and stops at "thrown" as missing. Optional fields after the last
    // one given are simply left off.
    for (std::size_t i = 0; i < std::max(count, required); ++i) {
        const Arg& a = arg_at(i);
        if (!at[i]) {
            why = std::string("field ") + a.name + " missing";
            return false;
        }
        // The same test the receiver applies, so a value out of range is caught at the sender,
        // with its field named.
        if (!fits(a, *at[i])) {
            why = std::string("field ") + a.name + " outside its row: " + at[i]->to_string();
            return false;
        }
        out.push_back(*at[i]);
    }
    const std::size_t n_head = std::min(out.size(), head);
    // Row and event are checked apart, because at_most is looked up by name within its own list.
    std::size_t bad = above_its_bound(row.args, n_head, [&](std::size_t i) { return out[i].as_float(); });
    if (bad == n_head && sub) {
        const std::size_t n_sub = out.size() - n_head;
        bad = above_its_bound(sub->args, n_sub, [&](std::size_t i) { return out[head + i].as_float(); });
        // "None found" comes back as the length of the part searched, so it is translated to
        // total; a hit in the event is shifted by head to fit arg_at.
        bad = bad == n_sub ? total : head + bad;
    } else if (bad == n_head) {
        bad = total;
    }
    if (bad < total) {
        why = std::string("field ") + arg_at(bad).name + " above " + arg_at(bad).at_most;
        return false;
    }
    return true;
}

std::size_t MessageTable::index(const std::vector<Arg>& args, std::string_view name) {
    for (std::size_t i = 0; i < args.size(); ++i)
        if (name == args[i].name) return i;
    // Does not return, so callers can use the result as an index without testing it.
    misread(name, "no such argument in its row");
}

// ---- Message ----

const Variant* Message::_get(std::string_view name, Kind kind) const {
    const std::size_t i = MessageTable::index(*_args, name);
    const Kind k = (*_args)[i].kind;
    // Two pairs share a reader: point() also reads a UNIT, and map() also reads a RECORD.
    // Otherwise the kinds must be equal, so real() on a WHOLE argument aborts.
    const bool same = k == kind || (kind == Kind::POINT && k == Kind::UNIT) || (kind == Kind::MAP && k == Kind::RECORD);
    if (!same) misread(name, "read as another kind than its row gives");
    // The kind is checked before this, so a wrong read shows up even when the value did not come.
    // With _first 2 and index 1, an array of 3 values gives null.
    return _first + i < _values->size() ? &(*_values)[_first + i] : nullptr;
}

// Tells an argument that came from one left off, which the fallbacks of the readers cannot do when
// a real value may equal them.
bool Message::has(std::string_view name) const { return _first + MessageTable::index(*_args, name) < _values->size(); }

int64_t Message::whole(std::string_view name, int64_t absent) const {
    const Variant* v = _get(name, Kind::WHOLE);
    return v ? v->as_int() : absent;
}

double Message::real(std::string_view name, double absent) const {
    const Variant* v = _get(name, Kind::REAL);
    return v ? v->as_float() : absent;
}

bool Message::flag(std::string_view name, bool absent) const {
    const Variant* v = _get(name, Kind::BOOL);
    return v ? v->as_bool() : absent;
}

const std::string& Message::text(std::string_view name) const {
    // Static, because a reference is returned; a value that did come is referenced inside the
    // message's array and lives only as long as that does.
    static const std::string none;
    const Variant* v = _get(name, Kind::TEXT);
    return v ? *v->string_ptr() : none;
}

eng::Vec3 Message::point(std::string_view name) const {
    const Variant* v = _get(name, Kind::POINT);
    // A missing point reads as the origin, which is also a valid place; ask has() first where that
    // matters.
    return v ? v->as_vec3() : eng::Vec3(0.0f);
}

Cost Message::cost(std::string_view name) const {
    const Variant* v = _get(name, Kind::COST);
    Cost c;
    // The result of from_variant is ignored, as a checked message has already passed it; a missing
    // cost stays as constructed.
    if (v) Cost::from_variant(*v, c);
    return c;
}

const eng::Dictionary& Message::map(std::string_view name) const {
    static const eng::Dictionary none;
    const Variant* v = _get(name, Kind::MAP);
    return v ? *v->dict_ptr() : none;
}

std::vector<Message> Message::items(std::string_view name) const {
    const Variant* v = _get(name, Kind::LIST);
    std::vector<Message> out;
    const Arg& a = (*_args)[MessageTable::index(*_args, name)];
    // Empty when the argument did not come, and also when the row gives its items no field names
    // to read by.
    if (!v || !a.item) return out;
    // Each item points into this message's array instead of copying it, so the items must not
    // outlive that array.
    for (const Variant& e : *v->array_ptr()) out.emplace_back(*a.item, *e.array_ptr(), sender);
    return out;
}

eng::Array Message::from(std::string_view name) const {
    const std::size_t i = _first + MessageTable::index(*_args, name);
    if (i >= _values->size()) return {};
    // Copies up to the end of the array, so for a row with events the event's values are included
    // too.
    return eng::Array(_values->begin() + static_cast<long>(i), _values->end());
}

Message Message::event() const {
    // The first position after the row's own arguments: the event word sits just before it, and
    // the event's values start at it.
    const std::size_t head = _first + _args->size();
    const std::string* word = _subs && !_args->empty() && head <= _values->size() ? (*_values)[head - 1].string_ptr() : nullptr;
    const Sub* sub = word ? find_sub(*_subs, *word) : nullptr;
    // Reached for a row without events too, so event() may be called only on a message whose row
    // has them.
    if (!sub) misread(_args->empty() ? "" : _args->back().name, "names no event of its row");
    // Reads on in the same array from head and passes no events along, so calling event() on the
    // result aborts.
    return Message(sub->args, *_values, sender, nullptr, head);
}

Message::Records Message::records(std::string_view name) const {
    // Static, since Records keeps a pointer to it; a missing argument then reads as zero records.
    static const eng::PackedFloat32Array none;
    const Variant* v = _get(name, Kind::PACKED);
    const Arg& a = (*_args)[MessageTable::index(*_args, name)];
    if (!a.item) misread(name, "packed without records");
    return Records(*a.item, v ? *v->packed_f32_ptr() : none);
}

// Whole division drops an incomplete record at the end, in line with what fits checks: 17 floats
// with 8 fields give 2.
std::size_t Message::Records::size() const { return _v->size() / _fields->size(); }

double Message::Records::real(std::size_t rec, std::string_view name) const {
    // Records lie one after another in a flat array: "hp", field 5 of the 8 in ENEMY_RECORD, is at
    // 2 * 8 + 5 = 21 for record 2. rec is not checked here and must be below size().
    return (*_v)[rec * _fields->size() + MessageTable::index(*_fields, name)];
}

}  // namespace game
