// NetGame's handlers of the shared world: the day clock, the island's ground and the camp's place.
// Every value from a peer is checked (type, finite, in range) before it reaches the world.
#include <cmath>

#include "game/core/game_state.h"
#include "game/net/net.h"
#include "game/net/net_game.h"
#include "game/net/protocol.h"
#include "game/world/day_cycle.h"

namespace game {

namespace msg = proto::msg;
using eng::Variant;

namespace {

bool whole_in(const Variant& v, int64_t lo, int64_t hi) {
    return v.type() == Variant::Type::INT && v.as_int() >= lo && v.as_int() <= hi;
}

bool from_host(int sender) {
    const Net* net = Net::get();
    return sender == proto::HOST_PEER && net && net->is_client();
}

DayCycle* live_cycle() {
    GameState* gs = GameState::get();
    return gs ? dynamic_cast<DayCycle*>(gs->cycle.get()) : nullptr;
}

}  // namespace

void NetGame::_register_world_handlers() {
    Net* net = Net::get();
    if (!net) return;
    net->on(msg::PHASE, [this](int s, const eng::Array& a) { _on_phase(s, a); });
    net->on(msg::CLOCK, [this](int s, const eng::Array& a) { _on_clock(s, a); });
}

void NetGame::_process(double delta) {
    const Net* net = Net::get();
    const GameState* gs = GameState::get();
    DayCycle* dc = live_cycle();
    if (!net || !net->active || !net->is_host || !gs || !dc || !dc->is_processing()) return;
    _clock_cd -= delta;
    if (_clock_cd > 0.0) return;
    _clock_cd = proto::msg::CLOCK_EVERY_S;
    Net::get()->to_all(msg::CLOCK, {dc->phase, dc->t, gs->day});
}

// "phase" [phase, day], host -> all.
void NetGame::_on_phase(int sender, const eng::Array& a) {
    DayCycle* dc = live_cycle();
    if (!dc || !from_host(sender) || a.size() < 2 || !whole_in(a[0], 0, 3) || !whole_in(a[1], 1, msg::MAX_DAY)) return;
    dc->net_phase(static_cast<int>(a[0].as_int()), static_cast<int>(a[1].as_int()));
}

// "clock" [phase, seconds into it, day], host -> all: same phase, take the time; a later phase or
// day first plays that phase's entry.
void NetGame::_on_clock(int sender, const eng::Array& a) {
    DayCycle* dc = live_cycle();
    GameState* gs = GameState::get();
    if (!dc || !gs || !from_host(sender) || a.size() < 3 || !whole_in(a[0], 0, 3) || !a[1].is_num() ||
        !whole_in(a[2], 1, msg::MAX_DAY))
        return;
    const double t = a[1].as_float();
    if (!std::isfinite(t) || t < 0.0 || t > msg::MAX_PHASE_SECONDS) return;
    const int phase = static_cast<int>(a[0].as_int());
    const int day = static_cast<int>(a[2].as_int());
    if (phase != dc->phase || day != gs->day) {
        if (day < gs->day) return;  // an old message
        dc->net_phase(phase, day);
    }
    dc->t = std::min(t, DayCycle::DURATION[static_cast<size_t>(phase)] - 0.001);
}

}  // namespace game
