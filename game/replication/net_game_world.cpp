// NetGame's handlers of the shared world: the day clock, the island's ground and the camp's place.
// Every value from a peer is checked (type, finite, in range) before it reaches the world.
#include <cmath>

#include "game/core/game_state.h"
#include "game/net/net.h"
#include "game/net/net_args.h"
#include "game/replication/net_game.h"
#include "game/net/protocol.h"
#include "game/core/cost.h"
#include "game/world/day_cycle.h"
#include "game/world/flood.h"
#include "game/world/island3d.h"

namespace game {

namespace msg = proto::msg;
using eng::Variant;

namespace {

bool whole_in(const Variant& v, int64_t lo, int64_t hi) {
    return v.type() == Variant::Type::INT && v.as_int() >= lo && v.as_int() <= hi;
}

using net_args::from_host;

// A point on the island square, every coordinate finite, checked before anything indexes by it.
bool island_point(const Variant& v, eng::Vec3& out) {
    if (v.type() != Variant::Type::VEC3) return false;
    const eng::Vec3 p = v.as_vec3();
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    if (std::fabs(p.x) > IslandMap::HALF || std::fabs(p.z) > IslandMap::HALF || std::fabs(p.y) > msg::MAX_WORLD_HEIGHT)
        return false;
    out = p;
    return true;
}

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
    net->on(msg::PHASE, [this](int s, const eng::Array& a) { _on_phase(s, a); });
    net->on(msg::CLOCK, [this](int s, const eng::Array& a) { _on_clock(s, a); });
    net->on(msg::DIG, [this](int, const eng::Array& a) { _on_ground(true, a); });
    net->on(msg::FILL, [this](int, const eng::Array& a) { _on_ground(false, a); });
    net->on(msg::CAMP_MOVE, [this](int s, const eng::Array& a) { _on_cmove(s, a); });
    net->on(msg::CAMP_MOVED, [this](int s, const eng::Array& a) { _on_cmv(s, a); });
}

// Host: the day clock to every member.
void NetGame::_send_clock() {
    const GameState* gs = GameState::get();
    DayCycle* dc = live_cycle();
    if (Net* net = Net::get(); net && gs && dc) net->to_all(msg::CLOCK, {dc->phase, dc->t, gs->day});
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

// "dig" / "fill" [point, metres], any -> all: the sender changed its ground; ours follows.
void NetGame::_on_ground(bool dig, const eng::Array& a) {
    Island3D* is = live_island();
    eng::Vec3 p;
    if (!is || a.size() < 2 || !island_point(a[0], p) || !a[1].is_num()) return;
    const double amount = a[1].as_float();
    const double max = dig ? msg::MAX_DIG_AMOUNT : msg::MAX_FILL_AMOUNT;
    if (!std::isfinite(amount) || amount <= 0.0 || amount > max) return;
    if (dig)
        is->net_dig(p, static_cast<float>(amount));
    else
        is->net_fill(p, static_cast<float>(amount));
}

// "cmove" [point, cost paid], client -> host. The place must pass the same checks as the host's
// own camp move; a refused one gives the client its payment back.
void NetGame::_on_cmove(int sender, const eng::Array& a) {
    Net* net = Net::get();
    const GameState* gs = GameState::get();
    eng::Vec3 p;
    if (!net || !gs || !net->is_host || !island_point(a[0], p)) return;
    const std::string problem = Flood::camp_problem(p);
    if (!problem.empty()) {
        refund(sender, price_for(sender, [](const GameState& g) { return g.camp_move_cost(); }), problem);
        return;
    }
    Flood::apply_camp_move(p);
    net->to_all(msg::CAMP_MOVED, {p});
}

// "cmv" [point], host -> all.
void NetGame::_on_cmv(int sender, const eng::Array& a) {
    eng::Vec3 p;
    if (!from_host(sender) || a.empty() || !island_point(a[0], p)) return;
    Flood::apply_camp_move(p);
}

}  // namespace game
