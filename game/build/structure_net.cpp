// The handlers of structures: building through the host, damage and hit-point reports, destruction,
// torches, turret repairs, aim, shots and webs. Bounds are the message table's; what is checked here
// is whether the id names a structure and the request still holds.
#include <cmath>

#include "engine/scene/scene_tree.h"
#include "game/build/build_mode.h"
#include "game/build/structure_kind.h"
#include "game/build/camp.h"
#include "game/build/torch.h"
#include "game/build/turret.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/net/message.h"
#include "game/net/net.h"
#include "game/build/structure_net.h"
#include "game/net/msg_build.h"

namespace game {

namespace msg = proto::msg;
using eng::Vec3;

namespace {

// Finds the structure by id first and casts it to T afterwards, so a torch's id asked for as a
// Turret gives null just as an unknown id does. Null also comes back when there is no game state
// or tree.
template <class T = Structure>
T* structure_of(int64_t id) {
    const GameState* gs = GameState::get();
    eng::SceneTree* t = gs ? gs->get_tree() : nullptr;
    if (!t) return nullptr;
    for (eng::Node* n : t->get_nodes_in_group("structures"))
        if (auto* s = dynamic_cast<Structure*>(n); s && s->net_id == id) return dynamic_cast<T*>(s);
    return nullptr;
}

// An id of zero or less means no creature and skips the search. The match goes through the
// TurretPrey interface, then the node itself is cast to Node3D, as the two are separate bases.
eng::Node3D* creature_of(int64_t id) {
    const GameState* gs = GameState::get();
    eng::SceneTree* t = gs ? gs->get_tree() : nullptr;
    if (!t || id <= 0) return nullptr;
    for (eng::Node* n : t->get_nodes_in_group("enemies"))
        if (auto* p = dynamic_cast<TurretPrey*>(n); p && p->prey_net_id() == id) return dynamic_cast<eng::Node3D*>(n);
    return nullptr;
}

// A kind that is built (the camp moves through its own messages).
bool build_kind(const std::string& kind) {
    // Uses find and not of, which would turn an unknown word into a torch and let it be built.
    const StructureKind* k = StructureKind::find(kind);
    return k && !k->relocate;
}

// "build": checked as the host's own placement would be; a refusal returns what the member paid.
bool on_build(Net& net, const Message& m, const MemberNode& member_node) {
    const std::string& kind = m.text("kind");
    if (!build_kind(kind)) return false;
    const Vec3 p = m.point("pos");
    const float yaw = m.realf("yaw");
    const eng::Node3D* who = member_node ? member_node(m.sender) : nullptr;
    // Without the member's avatar its own distance cannot be judged; every other check holds.
    const Vec3 at = who ? who->get_global_position() : Vec3(1e6f, 0.0f, 1e6f);
    // Each step runs only while there is no objection, so host_build is reached after the ground
    // and site checks have passed. It can still object itself, and its reason then takes the same
    // refund path below.
    std::string problem = BuildMode::off_ground(p) ? "Здесь нельзя строить" : BuildMode::place_problem(kind, p, at, yaw, false);
    if (problem.empty()) problem = BuildMode::host_build(m.sender, kind, p, yaw);
    if (problem.empty()) return true;
    net.refund(m.sender, m.cost("paid"), problem);
    return false;
}

}  // namespace

// The lambdas hold `net` by reference, so it must outlive the handlers registered on it;
// `member_node` is copied into the one that needs it. A handler returns false when it did not
// carry out the message.
void register_structure_handlers(Net& net, MemberNode member_node) {
    net.on(msg::BUILD, [&net, member_node](const Message& m) { return on_build(net, m, member_node); });
    net.on(msg::STRUCT_SPAWN, [](const Message& m) {
        const std::string& kind = m.text("kind");
        // An id already in use is turned down, so a repeated message does not put up a second
        // building.
        if (!build_kind(kind) || structure_of(m.whole("id"))) return false;
        Structure* st = BuildMode::spawn_structure(kind, m.point("pos"), m.realf("yaw"));
        if (!st) return false;
        // Later messages look a structure up by this id, so it has to be set before any of them
        // can reach the new building.
        st->net_id = m.id("id");
        st->owner_peer = m.id("owner");
        return true;
    });
    net.on(msg::STRUCT_DAMAGE, [](const Message& m) {
        Structure* st = structure_of(m.whole("id"));
        if (!st) return false;
        // The reported hit points are capped by the maximum known here: a report of 120 against a
        // local maximum of 100 is taken as 100.
        st->net_damage(m.real("amount"), m.point("from"), std::min(m.real("hp"), st->max_hp));
        return true;
    });
    net.on(msg::STRUCT_HP, [](const Message& m) {
        const Message::Records recs = m.records("records");
        for (std::size_t i = 0; i < recs.size(); ++i) {
            Structure* st = structure_of(recs.whole(i, "id"));
            const double hp = recs.real(i, "hp"), max = recs.real(i, "max");
            // An unknown or dead structure skips only its own record; the rest of the snapshot
            // still applies.
            if (!st || !st->is_alive()) continue;
            st->max_hp = max;
            // Hit points are doubles here but travel as floats, so 33.3 comes back off by about a
            // millionth. The tolerance keeps that from counting as a change and emitting the
            // camp's signal. The maximum is stored before this test, so it is taken over even when
            // hp stands still.
            if (std::fabs(st->hp - hp) < 1e-3) continue;
            st->hp = hp;
            if (st->net_id == msg::CAMP_NET_ID)
                if (GameState* gs = GameState::get()) gs->camp_hp_changed.emit(st->hp, st->max_hp);
        }
        return true;
    });
    net.on(msg::STRUCT_DESTROYED, [](const Message& m) {
        Structure* st = structure_of(m.whole("id"));
        if (!st) return false;
        st->destroy();
        return true;
    });
    net.on(msg::TORCH, [](const Message& m) {
        auto* t = structure_of<Torch>(m.whole("id"));
        if (!t) return false;
        t->net_set(m.flag("doused"));
        return true;
    });
    net.on(msg::RELIGHT, [](const Message& m) {
        auto* t = structure_of<Torch>(m.whole("id"));
        if (!t) return false;
        t->relight();
        return true;
    });
    net.on(msg::TURRET_REPAIR, [&net](const Message& m) {
        // The standard repair when the member gave no fraction.
        const double frac = m.real("fraction", Turret::REPAIR_FRAC);
        auto* t = structure_of<Turret>(m.whole("id"));
        // The null test must come first, as host_repair is called on the turret. A missing turret
        // and a declined repair end alike, with the payment returned and nothing broadcast.
        if (!t || !t->host_repair(frac)) {
            net.refund(m.sender,
                       Net::carried(m, net.price_for(m.sender, [](const GameState& g) { return Turret::repair_cost(g.role); })),
                       "");
            return false;
        }
        // This message carries only the id and starts the repair effect on the receivers; the new
        // hit points reach them through the snapshot sent next.
        net.to_all(msg::STRUCT_REPAIRED, {{"id", t->net_id}});
        send_structure_hp(net);
        return true;
    });
    net.on(msg::STRUCT_REPAIRED, [](const Message& m) {
        auto* t = structure_of<Turret>(m.whole("id"));
        if (!t || !t->is_alive()) return false;
        t->repair_fx();
        return true;
    });
    net.on(msg::TURRET_AIM, [](const Message& m) {
        const Message::Records recs = m.records("records");
        // Ids that match no turret here are passed over and the other records still turn their
        // turrets.
        for (std::size_t i = 0; i < recs.size(); ++i)
            if (auto* t = structure_of<Turret>(recs.whole(i, "id")))
                t->net_aim(static_cast<float>(recs.real(i, "yaw")), static_cast<float>(recs.real(i, "pitch")));
        return true;
    });
    net.on(msg::TURRET_FIRE, [](const Message& m) {
        auto* t = structure_of<Turret>(m.whole("id"));
        if (!t) return false;
        std::vector<Turret::Shot> shots;
        for (const Message& s : m.items("shots")) {
            Turret::Shot shot;
            shot.start = s.point("start");
            shot.dir = glm::normalize(s.point("dir"));
            shot.life = s.real("life");
            // May be null, when the shot had no target or the creature is not found here; the shot
            // is added all the same.
            shot.target = creature_of(s.whole("target"));
            shots.push_back(shot);
        }
        t->net_fire(m.real("yaw"), m.real("pitch"), shots);
        return true;
    });
    // The request half of a pair: the host clears the web and announces it as WEB_CLEARED. The
    // handler of that one clears without sending anything, so the exchange ends there.
    net.on(msg::WEB_CLEAR, [&net](const Message& m) {
        auto* t = structure_of<Turret>(m.whole("id"));
        if (!t || !t->is_alive()) return false;
        t->clear_web(false);
        net.to_all(msg::WEB_CLEARED, {{"id", t->net_id}});
        return true;
    });
    net.on(msg::WEB_CLEARED, [](const Message& m) {
        auto* t = structure_of<Turret>(m.whole("id"));
        if (!t || !t->is_alive()) return false;
        t->clear_web(false);
        return true;
    });
}

// Packs the living, numbered structures into one flat array of id, hp and maximum, the order in
// which the STRUCT_HP handler's records must be read. Does nothing except on the host. The size
// test counts a whole record ahead, so none is cut in half: with room for 10 values, three records
// take 9 and a fourth is left out.
void send_structure_hp(Net& net) {
    const GameState* gs = GameState::get();
    eng::SceneTree* t = gs ? gs->get_tree() : nullptr;
    if (!net.net_host() || !t) return;
    eng::PackedFloat32Array v;
    for (eng::Node* n : t->get_nodes_in_group("structures"))
        if (auto* s = dynamic_cast<Structure*>(n);
            s && s->is_alive() && s->net_id > 0 && v.size() + 3 <= msg::MAX_STRUCT_SNAPSHOT) {
            // A float holds whole numbers exactly up to 16,777,216, so ids below that survive the
            // trip unchanged.
            v.push_back(static_cast<float>(s->net_id));
            v.push_back(static_cast<float>(s->hp));
            v.push_back(static_cast<float>(s->max_hp));
        }
    net.to_all(msg::STRUCT_HP, {{"records", v}});
}

// Built like the hit-point snapshot and under the same cap, but from the "turrets" group and with
// id, yaw and pitch in each record.
void send_turret_aim(Net& net) {
    const GameState* gs = GameState::get();
    eng::SceneTree* t = gs ? gs->get_tree() : nullptr;
    if (!net.net_host() || !t) return;
    eng::PackedFloat32Array v;
    for (eng::Node* n : t->get_nodes_in_group("turrets"))
        if (auto* tu = dynamic_cast<Turret*>(n);
            tu && tu->is_alive() && tu->net_id > 0 && v.size() + 3 <= msg::MAX_STRUCT_SNAPSHOT) {
            v.push_back(static_cast<float>(tu->net_id));
            v.push_back(static_cast<float>(tu->head_yaw()));
            v.push_back(static_cast<float>(tu->head_pitch()));
        }
    // With no living turret there is nothing to aim, so no message goes out; the hit-point
    // snapshot, by contrast, is sent even when empty.
    if (!v.empty()) net.to_all(msg::TURRET_AIM, {{"records", v}});
}

}  // namespace game
