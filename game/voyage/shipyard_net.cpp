// The shipyard's messages: a client's deposit ("shipgive") and repair ("shiprep") carried out on the
// host, and the host's whole ship state ("ship") on every member. The message table has checked the
// shapes and bounds; what is left here is meaning: is there a yard, is it broken, what goes back.
#include <algorithm>

#include "engine/core/variant.h"
#include "game/core/cost.h"
#include "game/core/game_state.h"
#include "game/net/net.h"
#include "game/net/net_args.h"
#include "game/net/protocol.h"
#include "game/voyage/shipyard.h"

namespace game {

namespace msg = proto::msg;

namespace {

constexpr const char* GIVEN_ALREADY = "Это уже вложили";
constexpr const char* REPAIRED_ALREADY = "Верфь уже починили";

Shipyard* live_yard() {
    const GameState* gs = GameState::get();
    return gs ? dynamic_cast<Shipyard*>(gs->shipyard.get()) : nullptr;
}

void send_back(int peer, const Cost& c, const char* reason) {
    Net* net = Net::get();
    if (net && !c.empty()) net->send(peer, msg::REFUND, {c.to_variant(), reason});
}

// Only amounts of at least 1 travel back; a key with nothing left is dropped.
Cost positive(const Cost& c) {
    Cost out;
    for (const auto& [k, n] : c)
        if (n >= 1) out.set(k, n);
    return out;
}

}  // namespace

void Shipyard::register_net_handlers() {
    Net* net = Net::get();
    if (!net) return;
    net->on(msg::SHIP_GIVE, [](int sender, const eng::Array& a) {
        Cost offer;
        if (!net_args::on_host() || a.empty() || !Cost::from_variant(a[0], offer)) return;
        Shipyard* yard = live_yard();
        const Cost rest = yard ? yard->host_add(offer) : positive(offer);
        send_back(sender, rest, GIVEN_ALREADY);
    });
    net->on(msg::SHIP_REPAIR, [](int sender, const eng::Array& a) {
        Cost paid;
        if (!net_args::on_host() || a.empty() || !Cost::from_variant(a[0], paid)) return;
        Shipyard* yard = live_yard();
        const GameState* gs = GameState::get();
        if (yard && gs && gs->ship_broken)
            yard->host_repair();
        else
            send_back(sender, positive(paid), REPAIRED_ALREADY);
    });
    net->on(msg::SHIP, [](int sender, const eng::Array& a) {
        GameState* gs = GameState::get();
        Cost dep;
        if (!net_args::from_host(sender) || !gs || a.size() < 3 || !a[0].is_num() || !Cost::from_variant(a[1], dep) ||
            a[2].type() != eng::Variant::Type::BOOL)
            return;
        const int stage = std::clamp(static_cast<int>(a[0].as_int()), 0, STAGE_COUNT);
        const bool broken = a[2].as_bool();
        if (Shipyard* yard = live_yard()) {
            yard->apply_state(stage, dep, broken);
            return;
        }
        gs->ship_stage = stage;
        gs->ship_dep = dep.to_variant().as_dict();
        gs->ship_broken = broken;
    });
}

}  // namespace game
