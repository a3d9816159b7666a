#include "game/creatures/enemy_net.h"

#include <cmath>

#include "game/core/services.h"
#include "game/creatures/bomber_crab.h"
#include "game/creatures/enemy.h"
#include "game/creatures/enemy_spawner.h"
#include "game/creatures/mole_crab.h"
#include "game/net/message.h"
#include "game/net/net.h"
#include "game/net/msg_creatures.h"
#include "protocol/relay_protocol.h"

namespace game {

namespace msg = proto::msg;
using eng::Array;
using eng::Vec3;

namespace {

constexpr std::size_t REC = msg::ENEMY_RECORD;

// A creature's yaw winds up as it turns round and round; the copy turns the short way to any
// equal angle, so it travels within one turn and stays inside the angle limit.
float sent_yaw(const Enemy& e) { return std::remainder(e.get_rotation().y, eng::TAU); }

}  // namespace

Enemy* EnemyNet::of(int64_t id) const {
    auto it = enemies.find(static_cast<int>(id));
    return it != enemies.end() ? it->second.get() : nullptr;
}

void EnemyNet::register_handlers(Net& net) {
    net.on(msg::ENEMY_SPAWN, [this](const Message& m) { return _on_spawn(m); });
    // "en": every record whose id has a copy here moves it.
    net.on(msg::ENEMY_SNAPSHOT, [this](const Message& m) {
        const Message::Records recs = m.records("records");
        for (std::size_t i = 0; i < recs.size(); ++i)
            if (Enemy* e = of(recs.whole(i, "id"))) {
                const Vec3 pos(static_cast<float>(recs.real(i, "x")), static_cast<float>(recs.real(i, "y")),
                               static_cast<float>(recs.real(i, "z")));
                e->net_snapshot(_frame.net_dec(pos), recs.real(i, "yaw"), recs.real(i, "hp"),
                                static_cast<int>(recs.whole(i, "state")), recs.real(i, "extra"));
            }
        return true;
    });
    // "ew" / "ek": the copy plays the windup or the strike; no damage.
    for (const bool strike : {false, true})
        net.on(strike ? msg::ENEMY_STRIKE : msg::ENEMY_WINDUP, [this, strike](const Message& m) {
            Enemy* e = of(m.whole("id"));
            if (!e) return false;
            if (strike)
                e->net_strike();
            else
                e->net_windup();
            return true;
        });
    net.on(msg::ENEMY_HIT, [this](const Message& m) { return _on_hit(m); });
    net.on(msg::ENEMY_HIT_FX, [this](const Message& m) {
        Enemy* e = of(m.whole("id"));
        if (!e || !e->is_alive()) return false;
        e->hp = std::max(m.real("hp"), 0.01);  // a copy dies only by "ed"
        e->hit_fx(m.real("damage"), _frame.net_dec(m.point("from")), _frame.net_dec(m.point("at")), m.flag("critical"));
        return true;
    });
    net.on(msg::ENEMY_STUN, [this](const Message& m) {
        Enemy* e = of(m.whole("id"));
        if (!e || !e->is_alive()) return false;
        e->stun(m.real("seconds"));
        return true;
    });
    // "ed": the copy dies where the host's did; the owner's coins are the owner's.
    net.on(msg::ENEMY_DIED, [this](const Message& m) {
        Enemy* e = of(m.whole("id"));
        if (!e) return false;
        if (!e->is_alive()) return true;  // already dying
        e->last_attacker = m.id("owner");
        e->set_global_position(_frame.net_dec(m.point("pos")));
        e->die();
        return true;
    });
    // "egone": forget the id; a copy that is not dying goes at once.
    net.on(msg::ENEMY_GONE, [this](const Message& m) {
        const int64_t id = m.whole("id");
        Enemy* e = of(id);
        enemies.erase(static_cast<int>(id));
        if (e && e->is_alive()) e->queue_free();
        return true;
    });
    net.on(msg::ENEMY_ABILITY, [this](const Message& m) {
        Enemy* e = of(m.whole("id"));
        return e && e->net_ability(m.text("ability"), m.event());
    });
    net.on(msg::ENEMY_MOLE, [this](const Message& m) {
        auto* mole = dynamic_cast<MoleCrab*>(of(m.whole("id")));
        if (!mole) return false;
        mole->net_mole(m.flag("burrowed"), m.flag("trapped"));
        return true;
    });
    // A blast on the host: its look and sound here; the damage comes by its own messages.
    net.on(msg::BOOM, [](const Message& m) {
        BomberCrab::blast_fx_local(m.point("pos"), m.real("radius"));
        return true;
    });
}

// ---- the host's side ----

void EnemyNet::add(Net& net, Enemy* e) {
    if (!e || e->net_id > 0 || !net.net_host()) return;
    const int id = _next_id++;
    e->net_id = id;
    enemies[id] = e;
    net.to_all(msg::ENEMY_SPAWN, spawn_fields(*e));
}

Fields EnemyNet::spawn_fields(const Enemy& e) const {
    return {{"id", e.net_id},     {"kind", e.net_kind}, {"pos", _frame.net_enc(e.get_global_position())},
            {"yaw", sent_yaw(e)}, {"max_hp", e.max_hp}, {"hp", e.hp}};
}

void EnemyNet::event(Net& net, Enemy* e, const std::string& type, const Fields& fields) {
    if (!e || e->net_id <= 0 || !net.net_host()) return;
    Fields out{{"id", e->net_id}};
    out.add(fields);
    net.to_all(type, out);
}

void EnemyNet::broadcast_hit(Net& net, Enemy* e, double dmg, const Vec3& from, const Vec3& point, bool critical) {
    if (!e || e->net_id <= 0 || !net.net_host()) return;
    // Only a client that showed the hit itself ("eh") is left out; a turret's bolts, fired on the
    // host in its owner's name, are news to that owner too.
    const int target = _eh_sender > proto::HOST_PEER ? -_eh_sender : 0;
    // A killing blow reports 0: the copy dies by "ed", not by its hit points.
    net.send(target, msg::ENEMY_HIT_FX,
             {{"id", e->net_id},
              {"damage", dmg},
              {"from", _frame.net_enc(from)},
              {"at", _frame.net_enc(point)},
              {"critical", critical},
              {"hp", std::max(e->hp, 0.0)}});
}

void EnemyNet::left(Net& net, Enemy* e, bool announce) {
    if (!e || e->net_id <= 0) return;
    enemies.erase(e->net_id);
    if (announce && net.net_host()) net.to_all(msg::ENEMY_GONE, {{"id", e->net_id}});
}

void EnemyNet::send_snapshot(Net& net) {
    if (!net.net_host()) return;
    eng::PackedFloat32Array v;
    for (auto it = enemies.begin(); it != enemies.end();) {
        Enemy* e = it->second.get();
        if (!e) {
            it = enemies.erase(it);
            continue;
        }
        ++it;
        if (e->state == Enemy::DEAD || v.size() + REC > msg::MAX_ENEMY_SNAPSHOT) continue;
        // At sea, in the ship's frame: the copy keeps its place beside the client's own ship.
        const Vec3 p = _frame.net_enc(e->get_global_position());
        const float rec[REC] = {static_cast<float>(e->net_id),
                                p.x,
                                p.y,
                                p.z,
                                sent_yaw(*e),
                                static_cast<float>(e->hp),
                                static_cast<float>(e->state),
                                static_cast<float>(e->net_extra())};
        v.insert(v.end(), rec, rec + REC);
    }
    if (!v.empty()) net.to_all(msg::ENEMY_SNAPSHOT, {{"records", v}});
}

// "eh": a client's hit on its copy, carried out here in its name.
bool EnemyNet::_on_hit(const Message& m) {
    Enemy* e = of(m.whole("id"));
    // The client struck what its copy showed a moment ago; a creature that cannot be struck here now
    // (a mole gone under) takes nothing, and the sender gains no claim on its death.
    if (!e || !e->is_alive() || !e->is_targetable()) return false;
    e->last_attacker = m.sender;
    _eh_sender = m.sender;
    e->hit_raw(m.real("damage"), _frame.net_dec(m.point("from")), _frame.net_dec(m.point("at")), m.real("knockback"),
               m.flag("critical"));
    _eh_sender = 0;
    return true;
}

// ---- the client's side ----

bool EnemyNet::_on_spawn(const Message& m) {
    EnemySpawner* spawner = EnemySpawner::inst.get();
    const int64_t id = m.whole("id");
    if (!spawner || of(id)) return false;  // nothing to make them with, or already made
    const Vec3 pos = _frame.net_dec(m.point("pos"));
    const double yaw = m.real("yaw"), max_hp = m.real("max_hp");
    spawner->spawn_puppet = true;
    Enemy* e = spawner->spawn_kind(m.text("kind"), pos);
    spawner->spawn_puppet = false;
    if (!e) return false;
    e->net_id = static_cast<int>(id);
    e->net_place(pos, yaw);
    e->max_hp = max_hp;
    e->hp = m.real("hp");
    enemies[static_cast<int>(id)] = e;
    return true;
}

}  // namespace game
