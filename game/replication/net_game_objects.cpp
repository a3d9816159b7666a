// NetGame: the world's shared objects (trees and rocks by their index in generation order) and the
// messages that carry their hits, falls, breaks and regrowth.
#include <cmath>

#include "engine/scene/scene_tree.h"
#include "game/core/game_state.h"
#include "game/gather/rock3d.h"
#include "game/gather/tree3d.h"
#include "game/net/net.h"
#include "game/net/net_args.h"
#include "game/replication/net_game.h"
#include "game/net/protocol.h"
#include "game/scenes/game_scene.h"

namespace game {

namespace msg = proto::msg;
using eng::Array;
using eng::Variant;
using eng::Vec3;

namespace {

bool get_id(const Variant& v, int64_t& out) {
    if (v.type() != Variant::Type::INT) return false;
    out = v.as_int();
    return out >= 0 && out < msg::MAX_WORLD_ID;
}

using net_args::real_in;

bool get_point(const Variant& v, Vec3& out) {
    if (v.type() != Variant::Type::VEC3) return false;
    out = v.as_vec3();
    const auto ok = [](float c) { return std::isfinite(c) && std::fabs(c) <= msg::MAX_WORLD_COORD; };
    return ok(out.x) && ok(out.y) && ok(out.z);
}

bool get_peer(const Variant& v, int& out) {
    if (v.type() != Variant::Type::INT) return false;
    const int64_t p = v.as_int();
    if (p != -1 && (p < 1 || p > proto::MAX_PEER_ID)) return false;
    out = static_cast<int>(p);
    return true;
}

// A strike report: id, damage, from, point.
struct Strike {
    int64_t id;
    double damage;
    Vec3 from, point;
};
bool get_strike(const Array& a, double lo, double hi, Strike& s) {
    return a.size() >= 4 && get_id(a[0], s.id) && real_in(a[1], lo, hi, s.damage) && get_point(a[2], s.from) && get_point(a[3], s.point);
}

using net_args::from_host;
using net_args::on_host;

}  // namespace

void NetGame::number_world() {
    trees.clear();
    rocks.clear();
    eng::SceneTree* t = get_tree() ? get_tree() : eng::SceneTree::current();
    if (!t) return;
    for (eng::Node* n : t->get_nodes_in_group("trees"))
        if (auto* tr = dynamic_cast<Tree3D*>(n)) {
            tr->net_id = static_cast<int>(trees.size());
            trees.emplace_back(tr);
        }
    for (eng::Node* n : t->get_nodes_in_group("rocks"))
        if (auto* r = dynamic_cast<Rock3D*>(n)) {
            r->net_id = static_cast<int>(rocks.size());
            rocks.emplace_back(r);
        }
}

Tree3D* NetGame::tree_of(const Variant& v) const {
    int64_t id = 0;
    if (!get_id(v, id) || id >= static_cast<int64_t>(trees.size())) return nullptr;
    return trees[static_cast<size_t>(id)].get();
}

Rock3D* NetGame::rock_of(const Variant& v) const {
    int64_t id = 0;
    if (!get_id(v, id) || id >= static_cast<int64_t>(rocks.size())) return nullptr;
    return rocks[static_cast<size_t>(id)].get();
}

void NetGame::register_object_handlers() {
    Net* net = Net::get();
    if (!net) return;
    net->on(msg::TREE_HIT, [this](int s, const Array& a) { _on_tree_hit(s, a); });
    net->on(msg::TREE_FX, [this](int s, const Array& a) { _on_tree_fx(s, a); });
    net->on(msg::TREE_FALL, [this](int s, const Array& a) { _on_tree_fall(s, a); });
    net->on(msg::TREE_GROW, [this](int s, const Array& a) { _on_tree_grow(s, a); });
    net->on(msg::ROCK_HIT, [this](int s, const Array& a) { _on_rock_hit(s, a); });
    net->on(msg::ROCK_FX, [this](int s, const Array& a) { _on_rock_fx(s, a); });
    net->on(msg::ROCK_BREAK, [this](int s, const Array& a) { _on_rock_break(s, a); });
    net->on(msg::ROCK_GROW, [this](int s, const Array& a) { _on_rock_grow(s, a); });
}

// "th" [tree id, damage, from, point], client -> host.
void NetGame::_on_tree_hit(int sender, const Array& a) {
    Strike st;
    if (!on_host() || sender < 1 || sender > proto::MAX_PEER_ID || !get_strike(a, 0.0, msg::MAX_STRIKE_DAMAGE, st)) return;
    if (Tree3D* t = tree_of(a[0])) t->apply_hit(st.damage, st.from, st.point, sender);
}

// "tfx" [tree id, hit points, from, point], host -> all.
void NetGame::_on_tree_fx(int sender, const Array& a) {
    Strike st;
    if (!from_host(sender) || !get_strike(a, -msg::MAX_WORLD_HP, msg::MAX_WORLD_HP, st)) return;
    if (Tree3D* t = tree_of(a[0])) t->net_fx(st.damage, st.from, st.point);
}

// "tf" [tree id, from, feller], host -> all.
void NetGame::_on_tree_fall(int sender, const Array& a) {
    Vec3 from;
    int owner = -1;
    if (!from_host(sender) || a.size() < 3 || !get_point(a[1], from) || !get_peer(a[2], owner)) return;
    if (Tree3D* t = tree_of(a[0])) t->net_fall(from, owner);
}

// "tg" [tree id], host -> all.
void NetGame::_on_tree_grow(int sender, const Array& a) {
    if (!from_host(sender) || a.empty()) return;
    if (Tree3D* t = tree_of(a[0])) t->net_regrow();
}

// "rh" [rock id, damage, from, point], client -> host.
void NetGame::_on_rock_hit(int sender, const Array& a) {
    Strike st;
    if (!on_host() || sender < 1 || sender > proto::MAX_PEER_ID || !get_strike(a, 0.0, msg::MAX_STRIKE_DAMAGE, st)) return;
    if (Rock3D* r = rock_of(a[0])) r->apply_hit(st.damage, st.from, st.point, sender);
}

// "rfx" [rock id, hit points, from, point], host -> all.
void NetGame::_on_rock_fx(int sender, const Array& a) {
    Strike st;
    if (!from_host(sender) || !get_strike(a, -msg::MAX_WORLD_HP, msg::MAX_WORLD_HP, st)) return;
    if (Rock3D* r = rock_of(a[0])) r->net_fx(st.damage, st.from, st.point);
}

// "rb" [rock id, breaker], host -> all.
void NetGame::_on_rock_break(int sender, const Array& a) {
    int owner = -1;
    if (!from_host(sender) || a.size() < 2 || !get_peer(a[1], owner)) return;
    if (Rock3D* r = rock_of(a[0])) r->net_break(owner);
}

// "rg" [rock id], host -> all.
void NetGame::_on_rock_grow(int sender, const Array& a) {
    if (!from_host(sender) || a.empty()) return;
    if (Rock3D* r = rock_of(a[0])) r->net_regrow();
}

// "endless" [], host -> all.
void NetGame::_on_endless(int sender, const Array&) {
    if (from_host(sender) && _game) _game->continue_endless();
}

}  // namespace game
