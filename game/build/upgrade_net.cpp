/*
 * Keeps the turrets' level, the camp's walls and repair, and the rug in step between a host and
 * its members. A request handler checks the buyer's message against the current GameState or Camp,
 * then applies the change or returns the payment through net.refund. The announcement handlers
 * write the host's result into the local state. Both kinds look that state up afresh for each
 * message, as it may be absent.
 */
#include "game/build/upgrade_net.h"

#include "game/build/camp.h"
#include "game/build/structure_net.h"
#include "game/core/cost.h"
#include "game/core/game_state.h"
#include "game/net/message.h"
#include "game/net/net.h"
#include "game/net/msg_build.h"

namespace game {

namespace msg = proto::msg;

namespace {

constexpr const char* TURRETS_ALREADY = "Турели уже улучшили";
constexpr const char* CAMP_ALREADY = "Лагерь уже укрепили";

// May be null and does not ask is_alive, so the handlers that take a payment for the camp test
// both.
Camp* live_camp() {
    GameState* gs = GameState::get();
    return Camp::of(gs);
}

// "tup": the first of two buyers of one level wins.
bool on_tup(Net& net, const Message& m) {
    GameState* gs = GameState::get();
    if (!gs) return false;
    const int seen = static_cast<int>(m.whole("level"));
    const std::string& spec = m.text("spec");
    // Two members both pay at level 0: once the first request has raised it to 1, the second still
    // says 0 and is refunded. An empty cost refuses the purchase too.
    if (seen != gs->turret_level || gs->turret_upgrade_cost().empty()) {
        net.refund(m.sender, m.cost("paid"), TURRETS_ALREADY);
        return false;
    }
    // The last level takes a specialisation.
    if (gs->turret_upgrade_takes_spec() && spec.empty()) {
        net.refund(m.sender, m.cost("paid"), "");
        return false;
    }
    gs->apply_turret_upgrade(spec);
    return true;
}

bool on_tlv(const Message& m) {
    GameState* gs = GameState::get();
    if (!gs) return false;
    const int64_t level = m.whole("level");
    const std::string& spec = m.text("spec");
    // A repeated announcement ends here, so upgraded is emitted only when the level or the
    // specialisation differs.
    if (level == gs->turret_level && spec == gs->turret_spec) return true;
    gs->turret_level = static_cast<int>(level);
    gs->turret_spec = spec;
    gs->upgraded.emit("turret");
    return true;
}

bool on_rug(Net& net, const Message& m) {
    GameState* gs = GameState::get();
    if (!gs) return false;
    if (gs->camp_rug) {
        // The hide was paid on the client: give it back.
        net.refund(m.sender, Cost{{"hide", 1}}, "");
        return false;
    }
    // The sender's id goes into the broadcast, so on_rugx calls lay_rug with the same buyer.
    gs->lay_rug(m.sender);
    net.to_all(msg::RUG_LAID, {{"by", m.sender}});
    return true;
}

bool on_rugx(const Message& m) {
    GameState* gs = GameState::get();
    if (!gs) return false;
    gs->lay_rug(m.id("by"));
    gs->clear_rug_pending();
    return true;
}

// "walls": the first of two buyers of one level wins.
bool on_walls(Net& net, const Message& m) {
    Camp* camp = live_camp();
    const int64_t seen = m.whole("level");
    if (!camp || !camp->is_alive() || seen != camp->level || camp->level >= msg::MAX_CAMP_LEVEL) {
        net.refund(m.sender, m.cost("paid"), CAMP_ALREADY);
        return false;
    }
    // Raised before the broadcast, because send_camp_level reads the level from the camp.
    camp->upgrade_walls();
    send_camp_level(net);
    return true;
}

// "crep": a camp that is gone, or not damaged, is not repaired.
bool on_crep(Net& net, const Message& m) {
    Camp* camp = live_camp();
    // Half a point of damage still counts as whole: with max_hp 100, a camp at 99.5 is refused and
    // one at 99.4 is repaired.
    if (!camp || !camp->is_alive() || camp->hp >= camp->max_hp - 0.5) {
        net.refund(m.sender, m.cost("paid"), "");
        return false;
    }
    camp->repair(Camp::REPAIR_AMOUNT);
    send_structure_hp(net);
    return true;
}

// "camp_lv": the local camp catches up one level at a time.
bool on_camp_lv(const Message& m) {
    Camp* camp = live_camp();
    // With level 1 here and 3 announced, upgrade_walls runs twice; an announced level at or below
    // the local one leaves the walls alone.
    if (!camp) return false;
    while (camp->level < m.whole("level")) camp->upgrade_walls();
    GameState::get()->upgraded.emit("walls");
    return true;
}

}  // namespace

void register_upgrade_handlers(Net& net) {
    // The request handlers hold net by reference, so it must stay in place while they are
    // registered.
    net.on(msg::TURRET_UPGRADE, [&net](const Message& m) { return on_tup(net, m); });
    net.on(msg::TURRET_LEVEL, [](const Message& m) { return on_tlv(m); });
    net.on(msg::RUG, [&net](const Message& m) { return on_rug(net, m); });
    net.on(msg::RUG_LAID, [](const Message& m) { return on_rugx(m); });
    net.on(msg::CAMP_WALLS, [&net](const Message& m) { return on_walls(net, m); });
    net.on(msg::CAMP_REPAIR, [&net](const Message& m) { return on_crep(net, m); });
    net.on(msg::CAMP_LEVEL, [](const Message& m) { return on_camp_lv(m); });
}

void send_turret_level(Net& net) {
    const GameState* gs = GameState::get();
    if (!gs || !net.is_host) return;
    net.to_all(msg::TURRET_LEVEL, {{"level", gs->turret_level}, {"spec", gs->turret_spec}});
}

void send_camp_level(Net& net) {
    const Camp* camp = live_camp();
    if (!camp || !net.is_host) return;
    net.to_all(msg::CAMP_LEVEL, {{"level", camp->level}});
    send_structure_hp(net);
}

}  // namespace game
