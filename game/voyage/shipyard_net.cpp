// The shipyard's messages: a client's deposit ("shipgive") and repair ("shiprep") carried out on the
// host, and the host's whole ship state ("ship") on every member. The message table has checked the
// shapes and bounds; what is left here is meaning: is there a yard, is it broken, what goes back.
#include <algorithm>

#include "engine/core/variant.h"
#include "game/core/cost.h"
#include "game/core/game_state.h"
#include "game/net/message.h"
#include "game/net/net.h"
#include "game/net/protocol.h"
#include "game/net/msg_voyage.h"
#include "game/voyage/shipyard.h"

namespace game {

namespace msg = proto::msg;

namespace {

static_assert(msg::MAX_SHIP_STAGE == Shipyard::STAGE_COUNT, "the ship's row admits every stage and no other");

constexpr const char* GIVEN_ALREADY = "Это уже вложили";
constexpr const char* REPAIRED_ALREADY = "Верфь уже починили";

Shipyard* live_yard() {
    const GameState* gs = GameState::get();
    return Shipyard::of(gs);
}

void send_back(int peer, const Cost& c, const char* reason) {
    Net* net = Net::get();
    if (net && !c.empty()) net->send(peer, msg::REFUND, {{"cost", c.to_variant()}, {"reason", reason}});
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
    net->on(msg::SHIP_GIVE, [](const Message& m) {
        Shipyard* yard = live_yard();
        const Cost rest = yard ? yard->host_add(m.cost("offer")) : positive(m.cost("offer"));
        send_back(m.sender, rest, GIVEN_ALREADY);
        return !(rest == positive(m.cost("offer")));  // refused when the stage took nothing
    });
    net->on(msg::SHIP_REPAIR, [](const Message& m) {
        Shipyard* yard = live_yard();
        const GameState* gs = GameState::get();
        if (!yard || !gs || !gs->ship_broken) {
            send_back(m.sender, positive(m.cost("paid")), REPAIRED_ALREADY);
            return false;
        }
        yard->host_repair();
        return true;
    });
    net->on(msg::SHIP, [](const Message& m) {
        GameState* gs = GameState::get();
        if (!gs) return false;
        const Cost dep = m.cost("deposited");
        const int stage = m.id("stage");
        const bool broken = m.flag("broken");
        if (Shipyard* yard = live_yard()) {
            yard->apply_state(stage, dep, broken);
            return true;
        }
        gs->ship_stage = stage;
        gs->ship_dep = dep.to_variant().as_dict();
        gs->ship_broken = broken;
        return true;
    });
}

}  // namespace game
