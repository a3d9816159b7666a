// NetGame's handlers of structures: building through the host, damage and hit-point reports,
// destruction, torches, turret repairs, aim, shots and webs. Every value from a peer is checked
// (type, finite, in range) before it reaches a structure.
#include <cmath>

#include "engine/scene/scene_tree.h"
#include "game/build/build_mode.h"
#include "game/build/camp.h"
#include "game/build/torch.h"
#include "game/build/turret.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/net/net.h"
#include "game/net/net_args.h"
#include "game/replication/net_game.h"
#include "game/net/protocol.h"
#include "game/world/island_map.h"

namespace game {

namespace msg = proto::msg;
using eng::Variant;
using eng::Vec3;

namespace {

using net_args::from_host;
using net_args::on_host;
using net_args::real_in;

// Takes only a VEC3 whose three components are finite and within MAX_WORLD_COORD either way. The
// isfinite test can't be folded into the limit: NaN compares false with >, so it would pass. out
// is already overwritten when a component fails, so callers may use it only after true.
bool world_vec(const Variant& v, Vec3& out) {
    if (v.type() != Variant::Type::VEC3) return false;
    out = v.as_vec3();
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(out[i]) || std::fabs(out[i]) > msg::MAX_WORLD_COORD) return false;
    return true;
}

// Tighter form for places to build on. world_vec goes first, so the comparisons after it see only
// finite numbers; damage origins and shots use world_vec itself, as they may lie off the island.
bool island_vec(const Variant& v, Vec3& out) {
    return world_vec(v, out) && std::fabs(out.x) <= IslandMap::HALF && std::fabs(out.z) <= IslandMap::HALF &&
           std::fabs(out.y) <= msg::MAX_WORLD_HEIGHT;
}

// A closed list: a new buildable kind must be added here, or both the build request and the spawn
// message for it are dropped.
bool build_kind(const Variant& v, std::string& out) {
    if (v.type() != Variant::Type::STRING) return false;
    out = v.as_string();
    return out == "turret" || out == "torch" || out == "shipyard";
}

// Walks the "structures" group for the id, then casts to T. A wrong type, an id out of range, no
// match and a match of another kind all give nullptr: a torch's id asked for as a Turret finds
// nothing. One null check in a handler therefore covers all of these.
template <class T = Structure>
T* structure_of(const Variant& v) {
    // The type is tested before as_int is read. The lower bound of 1 means a structure whose
    // net_id is 0 can't be reached by a message.
    if (v.type() != Variant::Type::INT || v.as_int() < 1 || v.as_int() > msg::MAX_STRUCT_ID) return nullptr;
    const GameState* gs = GameState::get();
    eng::SceneTree* t = gs ? gs->get_tree() : nullptr;
    if (!t) return nullptr;
    for (eng::Node* n : t->get_nodes_in_group("structures"))
        if (auto* s = dynamic_cast<Structure*>(n); s && s->net_id == v.as_int()) return dynamic_cast<T*>(s);
    return nullptr;
}

// The creature a shot is aimed at, found through the TurretPrey interface in the "enemies" group.
// nullptr is a normal answer, for instance when the creature is already gone here, and the caller
// keeps the shot.
eng::Node3D* creature_of(const Variant& v) {
    if (v.type() != Variant::Type::INT || v.as_int() <= 0) return nullptr;
    const GameState* gs = GameState::get();
    eng::SceneTree* t = gs ? gs->get_tree() : nullptr;
    if (!t) return nullptr;
    for (eng::Node* n : t->get_nodes_in_group("enemies"))
        if (auto* p = dynamic_cast<TurretPrey*>(n); p && p->prey_net_id() == v.as_int()) return dynamic_cast<eng::Node3D*>(n);
    return nullptr;
}

}  // namespace

// Messages that state a result are gated on from_host, requests from members on on_host. The camp
// doesn't come through a spawn message, so it gets its fixed id here, before any handler can look
// it up.
void NetGame::register_structure_handlers() {
    Net* net = Net::get();
    if (!net) return;
    if (const GameState* gs = GameState::get())
        if (auto* camp = dynamic_cast<Camp*>(gs->camp.get())) camp->net_id = static_cast<int>(msg::CAMP_NET_ID);
    net->on(msg::BUILD, [this](int s, const eng::Array& a) { _on_build(s, a); });
    net->on(msg::STRUCT_SPAWN, [](int s, const eng::Array& a) {
        std::string kind;
        Vec3 p;
        double yaw = 0.0;
        // The size test must stay ahead of the indexing. The last test refuses an id already in
        // use, so a repeated spawn doesn't put a second structure under the same id.
        if (!from_host(s) || a.size() < 5 || !build_kind(a[1], kind) || !island_vec(a[2], p) || !real_in(a[3], -100.0, 100.0, yaw) ||
            a[0].type() != Variant::Type::INT || a[0].as_int() < msg::FIRST_BUILT_ID || a[0].as_int() > msg::MAX_STRUCT_ID ||
            a[4].type() != Variant::Type::INT || a[4].as_int() < 0 || a[4].as_int() > proto::MAX_PEER_ID || structure_of(a[0]))
            return;
        // Id and owner are set only after the spawn succeeds; until then no other message can find
        // the structure.
        if (Structure* st = BuildMode::spawn_structure(kind, p, static_cast<float>(yaw))) {
            st->net_id = static_cast<int>(a[0].as_int());
            st->owner_peer = static_cast<int>(a[4].as_int());
        }
    });
    net->on(msg::STRUCT_DAMAGE, [](int s, const eng::Array& a) {
        Structure* st = a.empty() ? nullptr : structure_of(a[0]);
        double amount = 0.0, hp = 0.0;
        Vec3 from;
        if (!from_host(s) || !st || a.size() < 4 || !real_in(a[1], 0.0, msg::MAX_STRUCT_DAMAGE, amount) || !world_vec(a[2], from) ||
            !real_in(a[3], 0.0, msg::MAX_STRUCT_HP, hp))
            return;
        // The reported hit points are capped by the local maximum: a report of 120 for a structure
        // with max_hp 100 is passed on as 100.
        st->net_damage(amount, from, std::min(hp, st->max_hp));
    });
    // A flat list of id, hp, max triples, as send_structures packs it. A bad record is skipped and
    // the rest still apply.
    net->on(msg::STRUCT_HP, [](int s, const eng::Array& a) {
        const eng::PackedFloat32Array* v = a.empty() ? nullptr : a[0].packed_f32_ptr();
        if (!from_host(s) || !v) return;  // whole records only: a trailing part is ignored
        // With 7 floats the loop reads records at 0 and 3, and stops at 6 because 8 is past the
        // end.
        for (size_t i = 0; i + 2 < v->size(); i += 3) {
            const float id = (*v)[i], hp = (*v)[i + 1], max = (*v)[i + 2];
            // The range is checked before the cast below, since converting NaN or a float too
            // large for the integer type is undefined.
            if (!std::isfinite(id) || !std::isfinite(hp) || !std::isfinite(max) || id < 1.0f || id > msg::MAX_STRUCT_ID) continue;
            Structure* st = structure_of(Variant(static_cast<int64_t>(id)));
            if (!st || !st->is_alive() || max <= 0.0f || max > msg::MAX_STRUCT_HP || hp < 0.0f || hp > max) continue;
            // Set before the comparison below, so a changed maximum is taken even when the hit
            // points stay the same.
            st->max_hp = max;
            // A difference under 0.001 counts as none, so repeated snapshots of an untouched camp
            // don't emit the signal each time.
            if (std::fabs(st->hp - hp) < 1e-3) continue;
            st->hp = hp;
            if (st->net_id == msg::CAMP_NET_ID)
                if (GameState* gs = GameState::get()) gs->camp_hp_changed.emit(st->hp, st->max_hp);
        }
    });
    net->on(msg::STRUCT_DESTROYED, [](int s, const eng::Array& a) {
        Structure* st = a.empty() ? nullptr : structure_of(a[0]);
        if (from_host(s) && st) st->_destroy();
    });
    net->on(msg::TORCH, [](int s, const eng::Array& a) {
        auto* t = a.empty() ? nullptr : structure_of<Torch>(a[0]);
        if (from_host(s) && t && a.size() >= 2 && a[1].type() == Variant::Type::BOOL) t->net_set(a[1].as_bool());
    });
    // The sender isn't looked at: any member may ask for any torch.
    net->on(msg::RELIGHT, [](int, const eng::Array& a) {
        auto* t = a.empty() ? nullptr : structure_of<Torch>(a[0]);
        if (on_host() && t) t->relight();
    });
    net->on(msg::TURRET_REPAIR, [this](int s, const eng::Array& a) {
        Net* n = Net::get();
        if (!on_host()) return;
        // Twice the standard repair at most; the standard one when the member gave no fraction.
        const double frac = a.size() > 1 ? std::clamp(a[1].as_float(), 0.0, msg::MAX_REPAIR_FRAC) : Turret::REPAIR_FRAC;
        auto* t = structure_of<Turret>(a[0]);
        if (!t || !t->host_repair(frac)) {
            // Reached when the id names no turret here or host_repair refuses. The amount is
            // worked out on the host, not read from the message.
            refund(s, price_for(s, [](const GameState& g) { return Turret::repair_cost(g.role); }), "");
            return;
        }
        // This message only plays the effect on the clients. The new hit points go in the snapshot
        // sent right after, so they don't wait for the next periodic one.
        n->to_all(msg::STRUCT_REPAIRED, {t->net_id});
        send_structures();
    });
    net->on(msg::STRUCT_REPAIRED, [](int s, const eng::Array& a) {
        auto* t = a.empty() ? nullptr : structure_of<Turret>(a[0]);
        if (from_host(s) && t && t->is_alive()) t->repair_fx();
    });
    net->on(msg::TURRET_AIM, [](int s, const eng::Array& a) {
        const eng::PackedFloat32Array* v = a.empty() ? nullptr : a[0].packed_f32_ptr();
        if (!from_host(s) || !v) return;  // whole records only: a trailing part is ignored
        for (size_t i = 0; i + 2 < v->size(); i += 3) {
            const float id = (*v)[i], yaw = (*v)[i + 1], pitch = (*v)[i + 2];
            if (!std::isfinite(id) || !std::isfinite(yaw) || !std::isfinite(pitch) || id < 1.0f || id > msg::MAX_STRUCT_ID ||
                std::fabs(yaw) > 10.0f || std::fabs(pitch) > 10.0f)
                continue;
            if (auto* t = structure_of<Turret>(Variant(static_cast<int64_t>(id)))) t->net_aim(yaw, pitch);
        }
    });
    // All or nothing: the turret fires only after the whole list has passed, so one malformed shot
    // drops the volley.
    net->on(msg::TURRET_FIRE, [](int s, const eng::Array& a) {
        auto* t = a.empty() ? nullptr : structure_of<Turret>(a[0]);
        double yaw = 0.0, pitch = 0.0;
        if (!from_host(s) || !t || a.size() < 4 || a[1].type() != Variant::Type::ARRAY || !real_in(a[2], -10.0, 10.0, yaw) ||
            !real_in(a[3], -10.0, 10.0, pitch))
            return;
        const eng::Array list = a[1].as_array();
        if (list.empty() || list.size() > msg::MAX_SHOTS) return;
        std::vector<Turret::Shot> shots;
        for (const Variant& v : list) {
            const eng::Array sh = v.as_array();
            Turret::Shot shot;
            // The length test keeps a zero direction away from normalize, which would divide by
            // zero. Any longer vector is fine: (0, 0, 5) becomes (0, 0, 1).
            if (sh.size() < 4 || !world_vec(sh[0], shot.start) || !world_vec(sh[1], shot.dir) || glm::length(shot.dir) < 1e-3f ||
                !real_in(sh[2], 0.0, msg::MAX_BOLT_FLIGHT, shot.life))
                return;
            shot.dir = glm::normalize(shot.dir);
            shot.target = creature_of(sh[3]);
            shots.push_back(shot);
        }
        t->net_fire(yaw, pitch, shots);
    });
    net->on(msg::WEB_CLEAR, [](int, const eng::Array& a) {
        auto* t = a.empty() ? nullptr : structure_of<Turret>(a[0]);
        if (!on_host() || !t || !t->is_alive()) return;
        // The host clears its own web first, then announces it; clients clear theirs on
        // WEB_CLEARED.
        t->clear_web(false);
        Net::get()->to_all(msg::WEB_CLEARED, {t->net_id});
    });
    net->on(msg::WEB_CLEARED, [](int s, const eng::Array& a) {
        auto* t = a.empty() ? nullptr : structure_of<Turret>(a[0]);
        if (from_host(s) && t && t->is_alive()) t->clear_web(false);
    });
}

// "build" [kind, point, yaw, cost paid], client -> host: checked as the host's own placement would be;
// a refusal returns the cost the host computes itself, never what the member declared.
void NetGame::_on_build(int sender, const eng::Array& a) {
    Net* net = Net::get();
    std::string kind;
    Vec3 p;
    double yaw = 0.0;
    // An unknown kind is dropped without a refund, since there is no price to look up for it.
    if (!on_host() || sender == net->my_id || !build_kind(a[0], kind)) return;
    std::string problem;
    // Unlike a bad kind, a bad point or angle becomes a refusal with a reason, so the member gets
    // its cost back.
    if (!island_vec(a[1], p) || !real_in(a[2], -100.0, 100.0, yaw)) {
        problem = "Здесь нельзя строить";
    } else {
        const eng::Node3D* who = player_node(sender);
        // Without the member's avatar its own distance cannot be judged; every other check holds.
        const Vec3 at = who ? who->get_global_position() : Vec3(1e6f, 0.0f, 1e6f);
        // An empty string means success in both calls. host_build runs only once the place is
        // accepted, and its own refusal leads to the same refund.
        problem = BuildMode::place_problem(kind, p, at, static_cast<float>(yaw), false);
        if (problem.empty()) problem = BuildMode::host_build(sender, kind, p, static_cast<float>(yaw));
    }
    if (problem.empty()) return;
    // A torch is paid in peat or in wood, as the member held; the declaration only tells which form.
    Cost said;
    // The declared cost is parsed only for torches. A declaration of 500 peat still returns just
    // the discounted TORCH_COST_PEAT; an unreadable one, or one without peat, falls back to the
    // wood price.
    const bool peat = kind == "torch" && Cost::from_variant(a[3], said) && said.get("peat") > 0;
    refund(sender, price_for(sender, [&](const GameState& g) {
        return peat ? g.discounted(GameState::TORCH_COST_PEAT) : kind == "torch" ? g.discounted(GameState::TORCH_COST) : BuildMode::cost_of(kind);
    }), problem);
}

// Sends the state of living, numbered structures, not changes, so a client that missed one is put
// right by the next. Called on a timer from _process and directly after a repair.
void NetGame::send_structures() {
    Net* net = Net::get();
    const GameState* gs = GameState::get();
    eng::SceneTree* t = gs ? gs->get_tree() : nullptr;
    if (!on_host() || !t) return;
    eng::PackedFloat32Array v;
    // Room for three more floats is checked before each record, so the cap never cuts one in half;
    // structures past it are left out of this snapshot.
    for (eng::Node* n : t->get_nodes_in_group("structures"))
        if (auto* s = dynamic_cast<Structure*>(n); s && s->is_alive() && s->net_id > 0 && v.size() + 3 <= msg::MAX_STRUCT_SNAPSHOT) {
            v.push_back(static_cast<float>(s->net_id));
            v.push_back(static_cast<float>(s->hp));
            v.push_back(static_cast<float>(s->max_hp));
        }
    net->to_all(msg::STRUCT_HP, {v});
}

// Same triple layout and cap as send_structures, but with id, yaw and pitch from the "turrets"
// group. The order must match what the TURRET_AIM handler reads.
void NetGame::send_turret_aim() {
    const GameState* gs = GameState::get();
    eng::SceneTree* t = gs ? gs->get_tree() : nullptr;
    if (!on_host() || !t) return;
    eng::PackedFloat32Array v;
    for (eng::Node* n : t->get_nodes_in_group("turrets"))
        if (auto* tu = dynamic_cast<Turret*>(n); tu && tu->is_alive() && tu->net_id > 0 && v.size() + 3 <= msg::MAX_STRUCT_SNAPSHOT) {
            v.push_back(static_cast<float>(tu->net_id));
            v.push_back(static_cast<float>(tu->head_yaw()));
            v.push_back(static_cast<float>(tu->head_pitch()));
        }
    // With no living turret there is nothing to aim, so no message goes out.
    if (!v.empty()) Net::get()->to_all(msg::TURRET_AIM, {v});
}

}  // namespace game
