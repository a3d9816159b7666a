#include "game/net/message_table.h"

#include <cmath>

#include "engine/core/math.h"
#include "game/core/cost.h"
#include "game/net/protocol.h"

namespace game {

namespace msg = proto::msg;
using eng::Variant;
using Arg = MessageTable::Arg;
using Kind = MessageTable::Kind;
using Dir = MessageTable::Dir;

namespace {

constexpr double PEER_MAX = proto::MAX_PEER_ID;

Arg whole(double lo, double hi) { return {Kind::WHOLE, lo, hi}; }
Arg real(double lo, double hi) { return {Kind::REAL, lo, hi}; }
Arg text(std::size_t len) { return {Kind::TEXT, 0.0, 0.0, len}; }
Arg word() { return text(msg::WORD_MAX_CHARS); }
Arg flag() { return {Kind::BOOL}; }
Arg point() { return {Kind::POINT, 0.0, msg::MAX_WORLD_COORD}; }
Arg enc_point() { return {Kind::POINT, 0.0, msg::MAX_ENC_COORD}; }
Arg unit() { return {Kind::UNIT}; }
Arg cost() { return {Kind::COST, 0.0, static_cast<double>(msg::MAX_REFUND_AMOUNT)}; }
Arg counts() { return {Kind::MAP, 0.0, static_cast<double>(msg::MAX_COUNT), msg::MAX_MAP_ENTRIES}; }
Arg packed(std::size_t len) { return {Kind::PACKED, 0.0, 0.0, len}; }
Arg angle() { return real(-msg::MAX_ANGLE, msg::MAX_ANGLE); }
// A member who did something; -1 and 0 name nobody (the sea, a blast).
Arg peer() { return whole(-1.0, PEER_MAX); }
Arg member() { return whole(1.0, PEER_MAX); }
Arg tree_id() { return whole(0.0, static_cast<double>(msg::MAX_WORLD_ID - 1)); }
Arg enemy_id() { return whole(1.0, static_cast<double>(msg::MAX_ENEMY_ID)); }
Arg struct_id() { return whole(1.0, static_cast<double>(msg::MAX_STRUCT_ID)); }
Arg count() { return whole(0.0, static_cast<double>(msg::MAX_COUNT)); }

// One shot of a turret's volley: start, direction, flight seconds, target creature id or 0.
const std::vector<Arg>& shot() {
    static const std::vector<Arg> s = {point(), unit(), real(0.0, msg::MAX_BOLT_FLIGHT),
                                       whole(0.0, static_cast<double>(msg::MAX_ENEMY_ID))};
    return s;
}

std::vector<MessageTable::Row> make_rows() {
    const Dir REQ = Dir::REQUEST, HOST = Dir::HOST_ALL, ANY = Dir::ANY;
    const Arg tool = whole(0.0, msg::MAX_TOOL), phase = whole(0.0, 3.0), day = whole(1.0, msg::MAX_DAY);
    const Arg e_hp = real(0.0, msg::MAX_ENEMY_HP), e_dmg = real(0.0, msg::MAX_ENEMY_DAMAGE);
    const Arg strike = real(0.0, msg::MAX_STRIKE_DAMAGE), fx_hp = real(-msg::MAX_WORLD_HP, msg::MAX_WORLD_HP);
    return {
        // The run, the players and the day clock.
        {msg::START, HOST, {whole(0.0, static_cast<double>(msg::MAX_SEED))}, 1},
        {msg::LOADED, REQ, {}, 0},
        {msg::GO, HOST, {}, 0},
        {msg::PLAYER, ANY,
         {enc_point(), angle(), angle(), tool, real(0.0, msg::MAX_PLAYER_HP), flag(), whole(0.0, msg::MAX_TOOL_LEVEL)}, 6},
        {msg::SWING, ANY, {flag()}, 1},
        {msg::DOWN, REQ, {}, 0},
        {msg::UP, REQ, {}, 0},
        {msg::HURT, HOST, {real(0.0, msg::MAX_HURT), point()}, 2},
        {msg::CLOCK, HOST, {phase, real(0.0, msg::MAX_PHASE_SECONDS), day}, 3},
        {msg::PHASE, HOST, {phase, day}, 2},
        {msg::OVER, HOST, {word()}, 1},
        {msg::ENDLESS, HOST, {}, 0},
        // Creatures.
        {msg::ENEMY_SPAWN, HOST, {enemy_id(), word(), enc_point(), angle(), e_hp, e_hp}, 6},
        {msg::ENEMY_SNAPSHOT, HOST, {packed(msg::MAX_ENEMY_SNAPSHOT)}, 1},
        {msg::ENEMY_GONE, HOST, {enemy_id()}, 1},
        {msg::ENEMY_HIT, REQ, {enemy_id(), e_dmg, enc_point(), enc_point(), real(0.0, msg::MAX_KNOCKBACK), flag()}, 6},
        {msg::ENEMY_HIT_FX, HOST, {enemy_id(), e_dmg, enc_point(), enc_point(), flag(), e_hp}, 6},
        {msg::ENEMY_STUN, REQ, {enemy_id(), real(0.0, msg::MAX_STUN_S)}, 2},
        {msg::ENEMY_WINDUP, HOST, {enemy_id()}, 1},
        {msg::ENEMY_STRIKE, HOST, {enemy_id()}, 1},
        {msg::ENEMY_DIED, HOST, {enemy_id(), peer(), point()}, 3},
        {msg::ENEMY_MOLE, HOST, {enemy_id(), flag(), flag()}, 3},
        {msg::ENEMY_ABILITY, HOST, {enemy_id(), word()}, 2, true},
        {msg::BOOM, HOST, {point(), real(0.0, msg::MAX_BLAST_RADIUS)}, 2},
        // Trees and rocks.
        {msg::TREE_HIT, REQ, {tree_id(), strike, point(), point()}, 4},
        {msg::TREE_FX, HOST, {tree_id(), fx_hp, point(), point()}, 4},
        {msg::TREE_FALL, HOST, {tree_id(), point(), peer()}, 3},
        {msg::TREE_GROW, HOST, {tree_id()}, 1},
        {msg::ROCK_HIT, REQ, {tree_id(), strike, point(), point()}, 4},
        {msg::ROCK_FX, HOST, {tree_id(), fx_hp, point(), point()}, 4},
        {msg::ROCK_BREAK, HOST, {tree_id(), peer()}, 2},
        {msg::ROCK_GROW, HOST, {tree_id()}, 1},
        // Structures and the camp.
        {msg::BUILD, REQ, {text(msg::KIND_MAX_CHARS), point(), angle(), cost()}, 4},
        {msg::STRUCT_SPAWN, HOST,
         {whole(static_cast<double>(msg::FIRST_BUILT_ID), static_cast<double>(msg::MAX_STRUCT_ID)), text(msg::KIND_MAX_CHARS),
          point(), angle(), whole(0.0, PEER_MAX)},
         5},
        {msg::STRUCT_DAMAGE, HOST, {struct_id(), real(0.0, msg::MAX_STRUCT_DAMAGE), point(), real(0.0, msg::MAX_STRUCT_HP)}, 4},
        {msg::STRUCT_DESTROYED, HOST, {struct_id()}, 1},
        {msg::STRUCT_HP, HOST, {packed(msg::MAX_STRUCT_SNAPSHOT)}, 1},
        {msg::TURRET_AIM, HOST, {packed(msg::MAX_STRUCT_SNAPSHOT)}, 1},
        {msg::TURRET_FIRE, HOST, {struct_id(), {Kind::LIST, 0.0, 0.0, msg::MAX_SHOTS, &shot()}, angle(), angle()}, 4},
        {msg::TURRET_REPAIR, REQ, {struct_id(), real(0.0, 1.0), cost()}, 1},
        {msg::STRUCT_REPAIRED, HOST, {struct_id()}, 1},
        {msg::TURRET_UPGRADE, REQ, {whole(0.0, msg::MAX_TURRET_LEVEL), word(), cost()}, 3},
        {msg::TURRET_LEVEL, HOST, {whole(0.0, msg::MAX_TURRET_LEVEL), word()}, 2},
        {msg::TORCH, HOST, {struct_id(), flag()}, 2},
        {msg::RELIGHT, REQ, {struct_id()}, 1},
        {msg::WEB_CLEAR, REQ, {struct_id()}, 1},
        {msg::WEB_CLEARED, HOST, {struct_id()}, 1},
        {msg::CAMP_WALLS, REQ, {whole(0.0, msg::MAX_CAMP_LEVEL), cost()}, 2},
        {msg::CAMP_LEVEL, HOST, {whole(0.0, msg::MAX_CAMP_LEVEL)}, 1},
        {msg::CAMP_REPAIR, REQ, {cost()}, 1},
        {msg::CAMP_MOVE, REQ, {point(), cost()}, 2},
        {msg::CAMP_MOVED, HOST, {point()}, 1},
        {msg::RUG, REQ, {}, 0},
        {msg::RUG_LAID, HOST, {member()}, 1},
        {msg::REFUND, HOST, {cost(), text(msg::REASON_MAX_CHARS)}, 1},
        // The ship, the trader, forage, nests and the ground.
        {msg::SHIP_GIVE, REQ, {cost()}, 1},
        {msg::SHIP_REPAIR, REQ, {cost()}, 1},
        {msg::SHIP, HOST, {whole(0.0, msg::MAX_SHIP_STAGE), counts(), flag()}, 3},
        {msg::TRADE_BUY, REQ, {word(), count()}, 2},
        {msg::TRADE_OK, HOST, {word()}, 1},
        {msg::TRADE, HOST, {flag(), point(), angle(), counts(), count(), count(), count()}, 7},
        {msg::FORAGE, REQ, {tree_id()}, 1},
        {msg::FORAGED, HOST, {tree_id(), peer()}, 2},
        {msg::NEST_HIT, REQ, {tree_id(), strike}, 2},
        {msg::NEST_BROKEN, HOST, {tree_id(), peer()}, 2},
        {msg::DIG, ANY, {point(), real(0.0, msg::MAX_DIG_AMOUNT)}, 2},
        {msg::FILL, ANY, {point(), real(0.0, msg::MAX_FILL_AMOUNT)}, 2},
        // The voyage.
        {msg::SAIL, REQ, {}, 0},
        {msg::HARPOON, REQ, {}, 0},
        {msg::CANNON, REQ, {}, 0},
        {msg::LOOT, REQ, {whole(0.0, static_cast<double>(msg::MAX_LOOT_ID))}, 1},
        {msg::RIGHT_SHIP, REQ, {}, 0},
        {msg::VOYAGE, HOST, {word()}, 1, true},
        // Team play.
        {msg::REVIVING, ANY, {member(), real(0.0, 1.0)}, 2},
        {msg::REVIVE, ANY, {member()}, 1},
        {msg::REVIVED, ANY, {member()}, 1},
        {msg::GIVE, ANY, {word(), whole(1.0, 9999.0)}, 2},
        {msg::PING, ANY, {word(), point(), whole(0.0, static_cast<double>(msg::MAX_ENEMY_ID))}, 3},
        {msg::SAY, ANY, {whole(0.0, msg::MAX_PHRASE)}, 1},
        {msg::STATS, ANY, {{Kind::RECORD, 0.0, static_cast<double>(msg::MAX_COUNT), msg::MAX_MAP_ENTRIES}}, 1},
    };
}

bool finite_vec(const Variant& v, double bound) {
    if (v.type() != Variant::Type::VEC3) return false;
    const eng::Vec3 p = v.as_vec3();
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(p[i]) || std::fabs(p[i]) > bound) return false;
    return true;
}

// The tail of an event word: plain values, every number finite and every point bounded.
bool plain(const Variant& v, int depth) {
    if (depth > 4) return false;
    switch (v.type()) {
        case Variant::Type::NIL:
        case Variant::Type::BOOL:
        case Variant::Type::INT: return true;
        case Variant::Type::FLOAT: return std::isfinite(v.as_float()) && std::fabs(v.as_float()) <= 1e9;
        case Variant::Type::STRING: return v.as_string().size() <= msg::REASON_MAX_CHARS;
        case Variant::Type::VEC3: return finite_vec(v, msg::MAX_ENC_COORD);
        case Variant::Type::ARRAY: {
            const eng::Array* a = v.array_ptr();
            if (a->size() > msg::MAX_LIST_ITEMS) return false;
            for (const Variant& e : *a)
                if (!plain(e, depth + 1)) return false;
            return true;
        }
        case Variant::Type::DICTIONARY: {
            const eng::Dictionary* d = v.dict_ptr();
            if (d->size() > msg::MAX_MAP_ENTRIES) return false;
            for (const auto& [k, e] : *d)
                if (k.size() > msg::WORD_MAX_CHARS || !plain(e, depth + 1)) return false;
            return true;
        }
        case Variant::Type::PACKED_FLOAT32_ARRAY:
            for (float f : *v.packed_f32_ptr())
                if (!std::isfinite(f)) return false;
            return v.packed_f32_ptr()->size() <= msg::MAX_ENEMY_SNAPSHOT;
        default: return false;
    }
}

}  // namespace

const std::vector<MessageTable::Row>& MessageTable::rows() {
    static const std::vector<Row> r = make_rows();
    return r;
}

const MessageTable::Row* MessageTable::find(std::string_view type) {
    for (const Row& r : rows())
        if (type == r.type) return &r;
    return nullptr;
}

bool MessageTable::fits(const Arg& a, const Variant& v) {
    switch (a.kind) {
        case Kind::WHOLE:
            return v.type() == Variant::Type::INT && static_cast<double>(v.as_int()) >= a.lo &&
                   static_cast<double>(v.as_int()) <= a.hi;
        case Kind::REAL: {
            if (!v.is_num()) return false;
            const double x = v.as_float();
            return std::isfinite(x) && x >= a.lo && x <= a.hi;
        }
        case Kind::TEXT: return v.type() == Variant::Type::STRING && v.as_string().size() <= a.len;
        case Kind::BOOL: return v.type() == Variant::Type::BOOL;
        case Kind::POINT: return finite_vec(v, a.hi);
        case Kind::UNIT: {
            if (!finite_vec(v, 2.0)) return false;
            const float l = glm::length(v.as_vec3());
            return l > 0.5f && l < 1.5f;
        }
        case Kind::MAP:
        case Kind::RECORD: {
            const eng::Dictionary* d = v.dict_ptr();
            if (!d || d->size() > a.len) return false;
            for (const auto& [k, e] : *d) {
                if (k.size() > msg::WORD_MAX_CHARS) return false;
                const bool num = e.type() == Variant::Type::INT && e.as_int() >= a.lo && e.as_int() <= a.hi;
                const bool txt = a.kind == Kind::RECORD && e.type() == Variant::Type::STRING &&
                                 e.as_string().size() <= msg::WORD_MAX_CHARS;
                if (!num && !txt) return false;
            }
            return true;
        }
        case Kind::COST: {
            Cost c;
            if (!Cost::from_variant(v, c) || c.size() > msg::MAX_MAP_ENTRIES) return false;
            for (const auto& [k, n] : c)
                if (n > a.hi) return false;
            return true;
        }
        case Kind::LIST: {
            const eng::Array* l = v.array_ptr();
            if (!l || l->size() > a.len) return false;
            if (!a.item) return true;
            for (const Variant& e : *l) {
                const eng::Array* rec = e.array_ptr();
                if (!rec || rec->size() != a.item->size()) return false;
                for (std::size_t i = 0; i < rec->size(); ++i)
                    if (!fits((*a.item)[i], (*rec)[i])) return false;
            }
            return true;
        }
        case Kind::PACKED: {
            const eng::PackedFloat32Array* p = v.packed_f32_ptr();
            if (!p || p->size() > a.len) return false;
            for (float f : *p)
                if (!std::isfinite(f)) return false;
            return true;
        }
        case Kind::ANYV: return plain(v, 0);
    }
    return false;
}

bool MessageTable::fits(const Row& row, const eng::Array& args) {
    if (args.size() < row.min_args) return false;
    if (args.size() > row.args.size() && !row.variadic) return false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Arg& a = i < row.args.size() ? row.args[i] : Arg{Kind::ANYV};
        if (!fits(a, args[i])) return false;
    }
    return true;
}

}  // namespace game
