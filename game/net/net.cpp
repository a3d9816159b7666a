#include "game/net/net.h"

namespace game {

namespace {
Net* g_net = nullptr;
}

Net::Net() : eng::Node("Net") { g_net = this; }

Net::~Net() {
    if (g_net == this) g_net = nullptr;
}

Net* Net::get() { return g_net; }

void Net::on(const std::string& type, Handler handler) { _handlers[type] = std::move(handler); }

void Net::to_host(const std::string& type, const eng::Array& args) {
    if (is_client())
        send(1, type, args);
    else
        receive(my_id, type, args);
}

void Net::to_all(const std::string& type, const eng::Array& args) { send(0, type, args); }

void Net::send(int target, const std::string& type, const eng::Array& args) {
    if (in_room && _transport) _transport(target, type, args);
}

bool Net::receive(int sender, const std::string& type, const eng::Array& args) {
    auto it = _handlers.find(type);
    if (it == _handlers.end()) return false;
    Handler h = it->second;  // the handler may replace itself
    h(sender, args);
    return true;
}

}  // namespace game
