#pragma once
// What gameplay asks of the network: this peer's part in the run and the checked senders. Net answers;
// code that needs nothing of rooms, members, handlers or the socket includes only this.
#include <initializer_list>
#include <string>

#include "game/core/cost.h"
#include "game/core/message_fields.h"
#include "game/core/singleton.h"

namespace game {

class NetLink : public Singleton<NetLink> {
public:
    bool active = false;   // a networked run: this peer is in a room and the scene is not a preview
    bool is_host = false;  // this peer created the room
    int my_id = 0;         // 1 for the host, the relay's number for a client, 0 outside a room

    bool is_client() const { return active && !is_host; }
    bool is_authority() const { return !active || is_host; }
    bool net_host() const { return active && is_host; }  // hosting a networked run
    // Players in the run: 1 outside a networked one.
    virtual int player_count() const = 0;

    // A message names its values as its row does (`{{"id", id}, {"hp", hp}}`, in any order). One that
    // breaks its row (a name it lacks, a value out of bounds, a required one missing, a host's message
    // from a member, a request to anyone but the host) is not sent, and counted.
    // Outside a game or on the host: the handler runs now (sender 1); a client sends to member 1.
    virtual void to_host(const std::string& type, const Fields& fields) = 0;
    virtual void to_all(const std::string& type, const Fields& fields) = 0;
    // Dropped unless online (or a transport is set) and in a room.
    virtual void send(int target, const std::string& type, const Fields& fields) = 0;
    void to_host(const std::string& type, std::initializer_list<Field> fields = {}) { to_host(type, Fields(fields)); }
    void to_all(const std::string& type, std::initializer_list<Field> fields = {}) { to_all(type, Fields(fields)); }
    void send(int target, const std::string& type, std::initializer_list<Field> fields = {}) {
        send(target, type, Fields(fields));
    }

    // Requests and announcements the rules make; the network chooses the words.
    virtual void request_turret_upgrade(int level_seen, const std::string& spec, const Cost& paid) = 0;
    virtual void request_rug() = 0;
    virtual void announce_rug(int by) = 0;
    virtual void announce_turret_level() = 0;

protected:
    virtual ~NetLink() = default;
};

}  // namespace game
