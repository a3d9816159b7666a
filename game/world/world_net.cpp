/*
 * Applies phase, clock and ground messages to whichever day cycle and island are live at that
 * moment, and sends the clock out. No state is kept here: the handlers look their targets up per
 * message and return false when a target is missing or the change is refused. send_clock writes
 * the same three fields that on_clock reads, so the two must change together.
 */
#include "game/world/world_net.h"

#include <algorithm>

#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/net/message.h"
#include "game/net/net.h"
#include "game/net/msg_world.h"
#include "protocol/relay_protocol.h"
#include "game/world/day_cycle.h"

namespace game {

namespace msg = proto::msg;

namespace {

// on_clock indexes DURATION with a received phase, so each id below PHASE_COUNT has to be a valid
// index.
static_assert(DayCycle::DURATION.size() == msg::PHASE_COUNT, "the clock's rows admit every phase and no other");
static_assert(*std::max_element(DayCycle::DURATION.begin(), DayCycle::DURATION.end()) == msg::MAX_PHASE_SECONDS,
              "the clock's row admits the longest phase");

DayCycle* live_cycle() { return DayCycle::current(); }

// "clock": in the same phase only the time is taken, whatever day it names; another phase of a day
// not older first plays that phase's entry.
bool on_clock(const Message& m) {
    DayCycle* dc = live_cycle();
    GameState* gs = GameState::get();
    if (!dc || !gs) return false;
    const int phase = m.id("phase"), day = m.id("day");
    if (phase != dc->phase) {
        if (day < gs->day) return false;  // an old message
        dc->net_phase(phase, day);
    }
    // Set after net_phase, so the message's time is the one that stands. The cap keeps it short of
    // the phase's end: with a duration of 60, a t of 75 becomes 59.999.
    dc->t = std::min(m.real("t"), DayCycle::DURATION[static_cast<size_t>(phase)] - 0.001);
    return true;
}

// "dig" / "fill": the sender changed its ground; ours follows.
bool on_ground(bool dig, const Message& m, const MemberMayDig& member_may_dig) {
    IslandLink* is = run_island();
    if (!is) return false;
    // An empty predicate refuses every member; it is tested first because calling an empty
    // std::function throws.
    if (m.sender != proto::HOST_PEER && !(member_may_dig && member_may_dig(m.sender, m.point("at")))) return false;
    if (dig)
        is->net_dig(m.point("at"), m.realf("amount"));
    else
        is->net_fill(m.point("at"), m.realf("amount"));
    return true;
}

}  // namespace

void register_world_handlers(Net& net, MemberMayDig member_may_dig) {
    net.on(msg::PHASE, [](const Message& m) {
        DayCycle* dc = live_cycle();
        if (!dc) return false;
        dc->net_phase(m.id("phase"), m.id("day"));
        return true;
    });
    net.on(msg::CLOCK, [](const Message& m) { return on_clock(m); });
    net.on(msg::DIG, [member_may_dig](const Message& m) { return on_ground(true, m, member_may_dig); });
    net.on(msg::FILL, [member_may_dig](const Message& m) { return on_ground(false, m, member_may_dig); });
}

void send_clock(Net& net) {
    const GameState* gs = GameState::get();
    if (DayCycle* dc = live_cycle(); gs && dc) net.to_all(msg::CLOCK, {{"phase", dc->phase}, {"t", dc->t}, {"day", gs->day}});
}

}  // namespace game
