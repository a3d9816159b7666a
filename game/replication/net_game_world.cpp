// NetGame's handlers of the shared world: the day clock, the island's ground and the camp's place.
// Bounds are the message table's.
#include <algorithm>
#include <cmath>

#include "game/build/camp_move.h"
#include "game/core/game_state.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/replication/remote_player.h"
#include "game/net/protocol.h"
#include "game/core/cost.h"
#include "game/world/day_cycle.h"
#include "game/world/flood.h"
#include "game/world/island3d.h"

namespace game {

namespace msg = proto::msg;

namespace {

Island3D* live_island() {
    GameState* gs = GameState::get();
    return gs ? dynamic_cast<Island3D*>(gs->island.get()) : nullptr;
}

DayCycle* live_cycle() {
    GameState* gs = GameState::get();
    return gs ? dynamic_cast<DayCycle*>(gs->cycle.get()) : nullptr;
}

}  // namespace

void NetGame::_register_world_handlers() {
    Net* net = Net::get();
    if (!net) return;
    net->on(msg::PHASE, [](const Message& m) {
        DayCycle* dc = live_cycle();
        if (!dc) return false;
        dc->net_phase(m.id("phase"), m.id("day"));
        return true;
    });
    net->on(msg::CLOCK, [this](const Message& m) { return _on_clock(m); });
    net->on(msg::DIG, [this](const Message& m) { return _on_ground(true, m); });
    net->on(msg::FILL, [this](const Message& m) { return _on_ground(false, m); });
    net->on(msg::CAMP_MOVE, [this](const Message& m) { return _on_cmove(m); });
    net->on(msg::CAMP_MOVED, [](const Message& m) {
        CampMove::apply(m.point("pos"));
        return true;
    });
}

// Host: the day clock to every member.
void NetGame::_send_clock() {
    const GameState* gs = GameState::get();
    DayCycle* dc = live_cycle();
    if (Net* net = Net::get(); net && gs && dc) net->to_all(msg::CLOCK, {dc->phase, dc->t, gs->day});
}

// "clock": in the same phase only the time is taken, whatever day it names; another phase of a day
// not older first plays that phase's entry.
bool NetGame::_on_clock(const Message& m) {
    DayCycle* dc = live_cycle();
    GameState* gs = GameState::get();
    if (!dc || !gs) return false;
    const int phase = m.id("phase"), day = m.id("day");
    if (phase != dc->phase) {
        if (day < gs->day) return false;  // an old message
        dc->net_phase(phase, day);
    }
    dc->t = std::min(m.real("t"), DayCycle::DURATION[static_cast<size_t>(phase)] - 0.001);
    return true;
}

// "dig" / "fill": the sender changed its ground; ours follows.
bool NetGame::_on_ground(bool dig, const Message& m) {
    Island3D* is = live_island();
    if (!is) return false;
    if (m.sender != proto::HOST_PEER && !_member_may_dig(m.sender, m.point("at"))) return false;
    if (dig)
        is->net_dig(m.point("at"), m.realf("amount"));
    else
        is->net_fill(m.point("at"), m.realf("amount"));
    return true;
}

// Within reach of where the member last said it stood (its avatar's start spot before that), and
// within its budget of steps.
bool NetGame::_member_may_dig(int peer, const eng::Vec3& at) {
    const auto it = puppets.find(peer);
    const RemotePlayer* who = it != puppets.end() ? it->second.get() : nullptr;
    if (!who) return false;
    const eng::Vec3 stands = who->_has_state ? who->_net_pos : who->get_global_position();
    if (glm::distance(stands, at) > MEMBER_DIG_REACH) return false;
    auto [left, fresh] = _dig_budget.try_emplace(peer, MEMBER_DIG_BURST);
    if (left->second < 1.0) return false;
    left->second -= 1.0;
    return true;
}

void NetGame::_dig_budget_step(double delta) {
    for (auto& [peer, left] : _dig_budget) left = std::min(MEMBER_DIG_BURST, left + MEMBER_DIG_RATE * delta);
}

// "cmove": the place must pass the same checks as the host's own camp move; a refused one gives the
// client its payment back.
bool NetGame::_on_cmove(const Message& m) {
    Net* net = Net::get();
    if (!net || !GameState::get()) return false;
    const eng::Vec3 p = m.point("pos");
    const std::string problem = CampMove::problem(p);
    if (!problem.empty()) {
        refund(m.sender, m.cost("paid"), problem);
        return false;
    }
    CampMove::apply(p);
    net->to_all(msg::CAMP_MOVED, {p});
    return true;
}

}  // namespace game
