// NetGame: the creatures of a networked run. The host's creatures are numbered and streamed; a client
// keeps copies that follow the snapshots and replay the host's events. Every value from a peer is
// checked (type, finite, in range) before it reaches a creature; a message that fails is dropped.
#include <cmath>

#include "engine/scene/scene_tree.h"
#include "game/core/game_state.h"
#include "game/creatures/enemy.h"
#include "game/creatures/enemy_spawner.h"
#include "game/net/net.h"
#include "game/net/net_args.h"
#include "game/replication/net_game.h"
#include "game/net/protocol.h"

namespace game {

namespace msg = proto::msg;
using eng::Array;
using eng::Variant;
using eng::Vec3;

namespace {

using net_args::from_host;
using net_args::on_host;
using net_args::real_in;

constexpr std::size_t REC = msg::ENEMY_RECORD;

// A creature's yaw winds up as it turns round and round; the copy turns the short way to any
// equal angle, so it travels within one turn and stays inside the angle limit.
float sent_yaw(const Enemy& e) { return std::remainder(e.get_rotation().y, 6.2831853f); }

bool finite_in(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

// A whole creature id; reals are refused so that 2.5 never names creature 2.
bool id_arg(const Variant& v, int64_t& out) {
    if (v.type() != Variant::Type::INT) return false;
    out = v.as_int();
    return out >= 1 && out <= msg::MAX_ENEMY_ID;
}

// Positions are world points: while no ship sails, nothing is ship-relative, and a height that would
// mark a ship-relative point cannot be placed.
constexpr double SHIP_FRAME_MARK = 2500.0;

bool point_ok(const Vec3& p) {
    return finite_in(p.x, -msg::MAX_ENC_COORD, msg::MAX_ENC_COORD) &&
           finite_in(p.y, -msg::MAX_ENC_COORD, SHIP_FRAME_MARK) &&
           finite_in(p.z, -msg::MAX_ENC_COORD, msg::MAX_ENC_COORD);
}

bool point_arg(const Variant& v, Vec3& out) {
    if (v.type() != Variant::Type::VEC3) return false;
    out = v.as_vec3();
    return point_ok(out);
}

bool bool_arg(const Variant& v, bool& out) {
    if (v.type() != Variant::Type::BOOL) return false;
    out = v.as_bool();
    return true;
}

bool text_arg(const Variant& v, std::size_t max_chars, std::string& out) {
    if (v.type() != Variant::Type::STRING || v.as_string().size() > max_chars) return false;
    out = v.as_string();
    return !out.empty();
}

// One record of the packed snapshot.
struct Snap {
    int64_t id;
    Vec3 pos;
    double yaw, hp, extra;
    int state;
};

bool snap_record(const float* r, Snap& s) {
    const double id = r[0], st = r[6];
    if (!finite_in(id, 1.0, static_cast<double>(msg::MAX_ENEMY_ID)) || id != std::floor(id)) return false;
    if (!finite_in(st, 0.0, msg::MAX_ENEMY_STATE) || st != std::floor(st)) return false;
    s.id = static_cast<int64_t>(id);
    s.state = static_cast<int>(st);
    s.pos = Vec3(r[1], r[2], r[3]);
    s.yaw = r[4];
    s.hp = r[5];
    s.extra = r[7];
    return point_ok(s.pos) && finite_in(s.yaw, -msg::MAX_ANGLE, msg::MAX_ANGLE) &&
           finite_in(s.hp, -msg::MAX_ENEMY_HP, msg::MAX_ENEMY_HP) &&
           finite_in(s.extra, -msg::MAX_ENEMY_EXTRA, msg::MAX_ENEMY_EXTRA);
}

}  // namespace

void NetGame::register_enemy_handlers() {
    Net* net = Net::get();
    if (!net) return;
    net->on(msg::ENEMY_SPAWN, [this](int s, const Array& a) { _on_enemy_spawn(s, a); });
    net->on(msg::ENEMY_SNAPSHOT, [this](int s, const Array& a) { _on_enemy_snapshot(s, a); });
    net->on(msg::ENEMY_WINDUP, [this](int s, const Array& a) { _on_enemy_cue(s, a, false); });
    net->on(msg::ENEMY_STRIKE, [this](int s, const Array& a) { _on_enemy_cue(s, a, true); });
    net->on(msg::ENEMY_HIT, [this](int s, const Array& a) { _on_enemy_hit(s, a); });
    net->on(msg::ENEMY_HIT_FX, [this](int s, const Array& a) { _on_enemy_hit_fx(s, a); });
    net->on(msg::ENEMY_STUN, [this](int s, const Array& a) { _on_enemy_stun(s, a); });
    net->on(msg::ENEMY_DIED, [this](int s, const Array& a) { _on_enemy_died(s, a); });
    net->on(msg::ENEMY_GONE, [this](int s, const Array& a) { _on_enemy_gone(s, a); });
    net->on(msg::ENEMY_ABILITY, [this](int s, const Array& a) { _on_enemy_ability(s, a); });
}

Enemy* NetGame::_enemy(int64_t id) const {
    auto it = enemies.find(static_cast<int>(id));
    return it != enemies.end() ? it->second.get() : nullptr;
}

// ---- the host's side ----

void NetGame::register_enemy(Enemy* e) {
    Net* net = Net::get();
    if (!e || e->net_id > 0 || !on_host()) return;
    const int id = _next_enemy_id++;
    e->net_id = id;
    enemies[id] = e;
    net->to_all(msg::ENEMY_SPAWN, {id, e->net_kind, e->get_global_position(), sent_yaw(*e), e->max_hp, e->hp});
}

void NetGame::enemy_event(Enemy* e, const std::string& type, const Array& args) {
    if (!e || e->net_id <= 0 || !on_host()) return;
    Array out{e->net_id};
    out.insert(out.end(), args.begin(), args.end());
    Net::get()->to_all(type, out);
}

void NetGame::broadcast_enemy_hit(Enemy* e, double dmg, const Vec3& from, const Vec3& point, bool critical) {
    if (!e || e->net_id <= 0 || !on_host()) return;
    // Only a client that showed the hit itself ("eh") is left out; a turret's bolts, fired on the
    // host in its owner's name, are news to that owner too.
    const int target = _eh_sender > proto::HOST_PEER ? -_eh_sender : 0;
    // A killing blow reports 0: the copy dies by "ed", not by its hit points.
    Net::get()->send(target, msg::ENEMY_HIT_FX, {e->net_id, dmg, from, point, critical, std::max(e->hp, 0.0)});
}

void NetGame::enemy_left(Enemy* e) {
    if (!e || e->net_id <= 0) return;
    enemies.erase(e->net_id);
    // Leaving the room frees every creature with the scene: nobody is left to be told.
    if (on_host() && !_leaving) Net::get()->to_all(msg::ENEMY_GONE, {e->net_id});
}

void NetGame::send_enemies() {
    if (!on_host()) return;
    eng::PackedFloat32Array v;
    for (auto it = enemies.begin(); it != enemies.end();) {
        Enemy* e = it->second.get();
        if (!e) {
            it = enemies.erase(it);
            continue;
        }
        ++it;
        if (e->state == Enemy::DEAD || v.size() + REC > msg::MAX_ENEMY_SNAPSHOT) continue;
        const Vec3 p = e->get_global_position();
        const float rec[REC] = {static_cast<float>(e->net_id), p.x, p.y, p.z, sent_yaw(*e),
                                              static_cast<float>(e->hp), static_cast<float>(e->state),
                                              static_cast<float>(e->_net_extra())};
        v.insert(v.end(), rec, rec + REC);
    }
    if (!v.empty()) Net::get()->to_all(msg::ENEMY_SNAPSHOT, {v});
}

// "eh" [id, damage, from, point, knockback factor, critical], client -> host.
void NetGame::_on_enemy_hit(int sender, const Array& a) {
    int64_t id = 0;
    double dmg = 0.0, kb = 0.0;
    Vec3 from, point;
    bool crit = false;
    if (!on_host() || sender <= proto::HOST_PEER || sender > proto::MAX_PEER_ID || a.size() < 6 || !id_arg(a[0], id) ||
        !real_in(a[1], 0.0, msg::MAX_ENEMY_DAMAGE, dmg) || !point_arg(a[2], from) || !point_arg(a[3], point) ||
        !real_in(a[4], 0.0, msg::MAX_KNOCKBACK, kb) || !bool_arg(a[5], crit))
        return;
    Enemy* e = _enemy(id);
    if (!e || !e->is_alive()) return;
    e->last_attacker = sender;
    _eh_sender = sender;
    e->hit_raw(dmg, from, point, kb, crit);
    _eh_sender = 0;
}

// "est" [id, seconds], client -> host.
void NetGame::_on_enemy_stun(int sender, const Array& a) {
    int64_t id = 0;
    double secs = 0.0;
    if (!on_host() || sender <= proto::HOST_PEER || a.size() < 2 || !id_arg(a[0], id) ||
        !real_in(a[1], 0.0, msg::MAX_STUN_S, secs))
        return;
    if (Enemy* e = _enemy(id); e && e->is_alive()) e->stun(secs);
}

// ---- the client's side ----

// "es" [id, kind, position, yaw, max hp, hp], host -> all.
void NetGame::_on_enemy_spawn(int sender, const Array& a) {
    int64_t id = 0;
    std::string kind;
    Vec3 pos;
    double yaw = 0.0, max_hp = 0.0, hp = 0.0;
    EnemySpawner* spawner = EnemySpawner::inst.get();
    if (!spawner || !from_host(sender) || a.size() < 6 || !id_arg(a[0], id) || !text_arg(a[1], msg::WORD_MAX_CHARS, kind) ||
        !point_arg(a[2], pos) || !real_in(a[3], -msg::MAX_ANGLE, msg::MAX_ANGLE, yaw) ||
        !real_in(a[4], 1e-6, msg::MAX_ENEMY_HP, max_hp) || !real_in(a[5], 1e-6, msg::MAX_ENEMY_HP, hp))
        return;
    if (_enemy(id)) return;  // already made
    spawner->spawn_puppet = true;
    Enemy* e = spawner->spawn_kind(kind, pos);
    spawner->spawn_puppet = false;
    if (!e) return;
    e->net_id = static_cast<int>(id);
    e->set_global_position(pos);
    Vec3 r = e->get_rotation();
    r.y = static_cast<float>(yaw);
    e->set_rotation(r);
    e->max_hp = max_hp;
    e->hp = std::min(hp, max_hp);
    e->_net_pos = pos;
    e->_net_yaw = yaw;
    enemies[static_cast<int>(id)] = e;
}

// "en" [packed records of eight], host -> all. A trailing partial record is ignored; so is a record
// that fails its checks, or whose id has no copy here.
void NetGame::_on_enemy_snapshot(int sender, const Array& a) {
    const eng::PackedFloat32Array* v = a.empty() ? nullptr : a[0].packed_f32_ptr();
    if (!from_host(sender) || !v || v->size() > msg::MAX_ENEMY_SNAPSHOT) return;
    for (size_t i = 0; i + REC <= v->size(); i += REC) {
        Snap s;
        if (!snap_record(v->data() + i, s)) continue;
        if (Enemy* e = _enemy(s.id)) e->net_snapshot(s.pos, s.yaw, s.hp, s.state, s.extra);
    }
}

// "ew" / "ek" [id], host -> all: the copy plays the windup or the strike; no damage.
void NetGame::_on_enemy_cue(int sender, const Array& a, bool strike) {
    int64_t id = 0;
    if (!from_host(sender) || a.empty() || !id_arg(a[0], id)) return;
    Enemy* e = _enemy(id);
    if (!e) return;
    if (strike)
        e->net_strike();
    else
        e->net_windup();
}

// "ehit" [id, damage, from, point, critical, hp after], host -> all (but a client hitter).
void NetGame::_on_enemy_hit_fx(int sender, const Array& a) {
    int64_t id = 0;
    double dmg = 0.0, hp = 0.0;
    Vec3 from, point;
    bool crit = false;
    if (!from_host(sender) || a.size() < 6 || !id_arg(a[0], id) || !real_in(a[1], 0.0, msg::MAX_ENEMY_DAMAGE, dmg) ||
        !point_arg(a[2], from) || !point_arg(a[3], point) || !bool_arg(a[4], crit) ||
        !real_in(a[5], -msg::MAX_ENEMY_HP, msg::MAX_ENEMY_HP, hp))
        return;
    Enemy* e = _enemy(id);
    if (!e || !e->is_alive()) return;
    e->hp = std::max(hp, 0.01);  // a copy dies only by "ed"
    e->_hit_fx(dmg, from, point, crit);
}

// "ed" [id, loot owner, position], host -> all.
void NetGame::_on_enemy_died(int sender, const Array& a) {
    int64_t id = 0;
    Vec3 pos;
    if (!from_host(sender) || a.size() < 3 || !id_arg(a[0], id) || a[1].type() != Variant::Type::INT || !point_arg(a[2], pos))
        return;
    const int64_t owner = a[1].as_int();
    if (owner != -1 && (owner < 1 || owner > proto::MAX_PEER_ID)) return;
    Enemy* e = _enemy(id);
    if (!e || !e->is_alive()) return;
    e->last_attacker = static_cast<int>(owner);
    e->set_global_position(pos);
    e->_die();
}

// "egone" [id], host -> all: forget the id; a copy that is not dying goes at once.
void NetGame::_on_enemy_gone(int sender, const Array& a) {
    int64_t id = 0;
    if (!from_host(sender) || a.empty() || !id_arg(a[0], id)) return;
    Enemy* e = _enemy(id);
    enemies.erase(static_cast<int>(id));
    if (e && e->is_alive()) e->queue_free();
}

// "eab" [id, ability word, values...], host -> all.
void NetGame::_on_enemy_ability(int sender, const Array& a) {
    int64_t id = 0;
    std::string word;
    if (!from_host(sender) || a.size() < 2 || !id_arg(a[0], id) || !text_arg(a[1], msg::WORD_MAX_CHARS, word)) return;
    if (Enemy* e = _enemy(id)) e->net_ability(Array(a.begin() + 1, a.end()));
}

}  // namespace game
