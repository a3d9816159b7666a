/*
 * Numbers food spots as they are added and carries harvests between peers by that number. The host
 * tests a request, harvests and broadcasts it; a receiving peer then harvests its own copy.
 * Handlers look the service up per message and return false while none is registered.
 */
#include "game/gather/forage_service.h"

#include "game/net/message.h"
#include "game/net/net.h"
#include "game/net/msg_gather.h"

namespace game {

namespace msg = proto::msg;

void ForageService::_enter_tree() { inst.reset(this); }

void ForageService::_exit_tree() {
    // A successor that has already registered itself stays registered.
    if (inst.get() == this) inst.reset();
}

Forage* ForageService::add(const std::string& kind, eng::Node* parent) {
    auto* f = new Forage(kind);
    // Taken before the append, so it equals the index `spot` reads: the fourth spot gets 3.
    f->net_id = static_cast<int>(forage.size());
    (parent ? parent : this)->add_child(std::unique_ptr<eng::Node>(f));
    forage.emplace_back(f);
    return f;
}

Forage* ForageService::spot(int64_t id) const {
    // Compared in 64 bits before narrowing, so an oversized id yields null instead of wrapping.
    return id >= 0 && id < static_cast<int64_t>(forage.size()) ? forage[static_cast<size_t>(id)].get() : nullptr;
}

// ---- messages ----

bool ForageService::host_forage(int from, int64_t id) {
    Forage* f = spot(id);
    if (!f || !f->is_ready()) return false;
    f->harvest(from);
    if (Net* net = Net::get()) net->to_all(msg::FORAGED, {{"id", f->net_id}, {"by", from}});
    return true;
}

bool ForageService::net_forage(int64_t id, int by, bool settled, int day) {
    Forage* f = spot(id);
    // Readiness is not tested here, because the host has already decided.
    if (!f) return false;
    if (settled)
        f->take_settled(day);
    else
        f->harvest(by);
    return true;
}

void ForageService::register_handlers(Net& net) {
    net.on(msg::FORAGE, [](const Message& m) {
        ForageService* s = inst.get();
        return s && s->host_forage(m.sender, m.whole("id"));
    });
    net.on(msg::FORAGED, [](const Message& m) {
        ForageService* s = inst.get();
        return s && s->net_forage(m.whole("id"), m.id("by"), m.flag("settled"), static_cast<int>(m.whole("day", 1)));
    });
}

}  // namespace game
