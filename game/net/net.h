#pragma once
// Net: the room connection and game messages. Outside a room it is a single-player authority:
// to_host runs the handler at once, to_all and send go nowhere.
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/variant.h"
#include "engine/scene/node.h"

namespace game {

class Net : public eng::Node {
public:
    using Handler = std::function<void(int sender, const eng::Array& args)>;
    // Delivers one message to a target (0 every other member, n member n, -n all but n).
    using Transport = std::function<void(int target, const std::string& type, const eng::Array& args)>;

    Net();
    ~Net() override;
    static Net* get();  // the live singleton or null

    bool active = false;   // a networked run: a room is open and the scene is not a preview
    bool in_room = false;  // a room is open
    bool is_host = false;  // this member created the room
    int my_id = 1;
    uint64_t world_seed = 0;
    std::vector<int> others;  // ids of the other members of the room

    bool is_client() const { return active && !is_host; }
    bool is_authority() const { return !is_client(); }
    int player_count() const { return active ? 1 + static_cast<int>(others.size()) : 1; }

    // The one handler of a message type; a later call replaces it.
    void on(const std::string& type, Handler handler);
    void off(const std::string& type) { _handlers.erase(type); }
    // Host or alone: runs the handler now as if sent by oneself; client: sends to member 1.
    void to_host(const std::string& type, const eng::Array& args);
    void to_all(const std::string& type, const eng::Array& args);
    void send(int target, const std::string& type, const eng::Array& args);
    // An arriving message; false when no handler is registered (it is dropped).
    bool receive(int sender, const std::string& type, const eng::Array& args);

    void set_transport(Transport t) { _transport = std::move(t); }

private:
    std::unordered_map<std::string, Handler> _handlers;
    Transport _transport;
};

}  // namespace game
