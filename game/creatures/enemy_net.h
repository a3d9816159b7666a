#pragma once
// The creatures of a networked run by creature id: the host numbers its creatures and streams them;
// a client keeps copies that follow the snapshots and replay the host's events. The handlers of
// "es", "en", "ew", "ek", "eh", "ehit", "est", "ed", "egone", "eab", "emole" and "boom".
#include <cstdint>
#include <map>
#include <string>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/variant.h"
#include "game/core/message_fields.h"

namespace game {

class Enemy;
class Message;
class Net;
class ReplicationLink;

class EnemyNet {
public:
    // Positions travel in the frame `frame` gives (the ship's while it sails).
    explicit EnemyNet(const ReplicationLink& frame) : _frame(frame) {}

    // Registered creatures (host) or their copies (client) by creature id.
    std::map<int, eng::Handle<Enemy>> enemies;
    // The live creature filed under that id, else null.
    Enemy* of(int64_t id) const;
    void register_handlers(Net& net);

    // Host: the next creature id, filing and "es" to every member.
    void add(Net& net, Enemy* e);
    // Host: a registered creature's event (its id and `fields`) to every member.
    void event(Net& net, Enemy* e, const std::string& type, const Fields& fields);
    // Host: "ehit" after a hit, to every member but a client whose own hit came through "eh".
    void broadcast_hit(Net& net, Enemy* e, double dmg, const eng::Vec3& from, const eng::Vec3& point, bool critical);
    // A registered creature is being freed; the host tells the members ("egone") when `announce`.
    void left(Net& net, Enemy* e, bool announce);
    // Host: the snapshot "en" of every registered creature.
    void send_snapshot(Net& net);
    // "es" of a registered creature.
    Fields spawn_fields(const Enemy& e) const;

private:
    bool _on_hit(const Message& m);
    bool _on_spawn(const Message& m);

    const ReplicationLink& _frame;
    int _next_id = 1;
    int _eh_sender = 0;  // the client whose "eh" is being applied
};

}  // namespace game
