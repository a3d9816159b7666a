// The host's "voy" events on a client: every value is checked (kind, finite, in range) before it
// reaches the voyage, the ship or the loot; an unknown word or a bad value drops the event.
#include <cmath>
#include <string>

#include "engine/core/variant.h"
#include "game/net/message_table.h"
#include "game/net/net.h"
#include "game/net/protocol.h"
#include "game/player/player_fp.h"
#include "game/voyage/sea_loot.h"
#include "game/voyage/voyage.h"

namespace game {

namespace {

using eng::Variant;

constexpr double WORLD = 1.0e5;  // no world or ship-relative point lies farther out

bool real(const Variant& v, double lo, double hi, double& out) {
    if (!MessageTable::fits(MessageTable::Arg{"", MessageTable::Kind::REAL, lo, hi}, v)) return false;
    out = v.as_float();
    return true;
}

bool whole(const Variant& v, int64_t lo, int64_t hi, int64_t& out) {
    if (!v.is(Variant::Type::INT)) return false;
    out = v.as_int();
    return out >= lo && out <= hi;
}

bool point(const Variant& v, eng::Vec3& out) {
    if (!v.is(Variant::Type::VEC3)) return false;
    out = v.as_vec3();
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(out[i]) || std::fabs(out[i]) > WORLD) return false;
    return true;
}

bool side(const Variant& v, double& out) {
    if (!real(v, -1.0, 1.0, out) || out == 0.0) return false;
    out = out < 0.0 ? -1.0 : 1.0;
    return true;
}

}  // namespace

void Voyage::net_event(const eng::Array& list) {
    if (list.empty() || !list[0].is(Variant::Type::STRING)) return;
    const std::string w = list[0].as_string();
    const eng::Array a(list.begin() + 1, list.end());
    const size_t n = a.size();
    double r1 = 0.0, r2 = 0.0, r3 = 0.0, r4 = 0.0, r5 = 0.0;
    int64_t i1 = 0, i2 = 0;
    eng::Vec3 p;
    if (w == "start") {
        if (n >= 2 && point(a[0], p) && real(a[1], -10.0, 10.0, r1)) apply_start(p, static_cast<float>(r1));
    } else if (w == "cruise") {
        apply_cruise();
    } else if (w == "fight") {
        apply_fight();
    } else if (w == "round") {
        if (n >= 1 && whole(a[0], 1, 10000, i1)) apply_round(static_cast<int>(i1));
    } else if (w == "pose") {
        // A pose with fewer values is kept but not followed; a bad value drops it whole.
        if (n < 1 || !point(a[0], p)) return;
        eng::Array pose{p};
        if (n >= 6) {
            if (!real(a[1], -10.0, 10.0, r1) || !real(a[2], -3.2, 3.2, r2) || !real(a[3], -20.0, 20.0, r3) ||
                !real(a[4], 0.0, 1.0, r4) || !real(a[5], 0.0, CAP_TIME + 1.0, r5))
                return;
            pose = {p, r1, r2, r3, r4, r5};
        }
        _net_pose = pose;
        _net_pose_age = 0.0;
    } else if (w == "cap") {
        if (n >= 2 && side(a[0], r1) && whole(a[1], 0, 64, i1)) apply_capsize_attempt(r1, static_cast<int>(i1));
    } else if (w == "capend") {
        apply_capsize_end();
    } else if (w == "strong") {
        if (n >= 1 && side(a[0], r1)) apply_strong(r1);
    } else if (w == "surf") {
        if (n >= 1 && whole(a[0], 0, 1, i1)) apply_surface(i1 == 1);
    } else if (w == "hit") {
        if (n >= 3 && real(a[0], 0.0, 1e6, r1) && point(a[1], p) && real(a[2], 0.0, 1e6, r2) && ship) {
            ship->set_hp(r2);
            ship->hit_fx(r1, p);
        }
    } else if (w == "patch") {
        if (n >= 2 && real(a[0], 0.0, 1e6, r1) && whole(a[1], 0, 1000, i1)) {
            hold_planks = static_cast<int>(i1);
            if (ship) {
                ship->set_hp(r1);
                apply_patch();
            }
        }
    } else if (w == "over") {
        if (n >= 1 && side(a[0], r1)) apply_capsize(r1);
    } else if (w == "righted") {
        apply_righted();
    } else if (w == "sail") {
        apply_sail();
    } else if (w == "arrive") {
        apply_arrive();
    } else if (w == "can") {
        if (n >= 2 && point(a[0], p) && whole(a[1], 0, 100, i1)) apply_cannon(net_dec(p), static_cast<int>(i1));
    } else if (w == "harp") {
        if (n >= 1 && point(a[0], p)) apply_harpoon(p);
    } else if (w == "ink") {
        if (n >= 1 && point(a[0], p)) apply_ink(net_dec(p));
    } else if (w == "bwarn") {
        apply_bridge_warn();
    } else if (w == "bshake") {
        apply_bridge_shake();
    } else if (w == "seize") {
        if (n >= 2 && whole(a[0], 1, proto::MAX_PEER_ID, i1) && whole(a[1], 0, 1 << 30, i2))
            apply_seize(static_cast<int>(i1), static_cast<int>(i2), nullptr);
    } else if (w == "unseize") {
        // A word without its details is a quiet one: the seizure ends, nothing is staged.
        if (n >= 1 && whole(a[0], 1, proto::MAX_PEER_ID, i1)) {
            const bool full = n >= 4 && a[1].is(Variant::Type::BOOL) && side(a[2], r1) && a[3].is(Variant::Type::BOOL);
            apply_unseize(static_cast<int>(i1), full && a[1].as_bool(), full ? r1 : 1.0, !full || a[3].as_bool());
        }
    } else if (w == "loot") {
        if (SeaLoot* l = loot.get()) l->net_loot(a);
    } else if (w == "lootx") {
        if (n >= 4 && whole(a[2], 0, 100, i1)) {
            powder = static_cast<int>(i1);
            if (SeaLoot* l = loot.get())
                l->net_lootx(a);
            else if (ship && real(a[3], 0.0, 1e6, r1))
                ship->set_hp(r1);
        }
    }
}

}  // namespace game

namespace game {

// The voyage's messages: the host's events on clients, and the clients' requests on the host.
void Voyage::register_net_handlers() {
    Net* net = Net::get();
    if (!net) return;
    net->on(proto::msg::VOYAGE, [](const Message& m) {
        Voyage* v = inst.get();
        if (!v) return false;
        v->net_event(m.from("event"));
        return true;
    });
    net->on(proto::msg::SAIL, [](const Message&) {
        Voyage* v = inst.get();
        if (!v) return false;
        v->host_start();
        return true;
    });
    // A shot in the sender's name: the weapon's own timer and target decide whether it fires.
    net->on(proto::msg::HARPOON, [](const Message& m) {
        Voyage* v = inst.get();
        if (!v || v->state != FIGHT || v->capsized || m.sender < 1 || m.sender > proto::MAX_PEER_ID) return false;
        v->host_harpoon_request(m.sender);
        return true;
    });
    net->on(proto::msg::CANNON, [](const Message& m) {
        Voyage* v = inst.get();
        if (!v || v->state != FIGHT || v->capsized || v->powder <= 0 || m.sender < 1 || m.sender > proto::MAX_PEER_ID)
            return false;
        v->host_cannon_request(m.sender);
        return true;
    });
    net->on(proto::msg::LOOT, [](const Message& m) {
        Voyage* v = inst.get();
        if (!v || v->state != FIGHT || v->capsized) return false;
        v->host_loot_request(m.sender, m.id("id"));
        return true;
    });
    net->on(proto::msg::RIGHT_SHIP, [](const Message& m) {
        Voyage* v = inst.get();
        if (!v || !v->capsized) return false;
        v->host_push(m.sender);
        return true;
    });
}

}  // namespace game
