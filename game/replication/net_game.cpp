#include "game/replication/net_game.h"

#include <algorithm>
#include <cmath>

#include "game/build/camp.h"
#include "game/core/cost.h"
#include "game/core/game_state.h"
#include "game/net/net.h"
#include "game/net/protocol.h"

namespace game {

namespace msg = proto::msg;

namespace {
constexpr const char* TURRETS_ALREADY = "Турели уже улучшили";
constexpr const char* CAMP_ALREADY = "Лагерь уже укрепили";

bool valid_peer(const eng::Variant& v) { return v.type() == eng::Variant::Type::INT && v.as_int() >= 1 && v.as_int() <= proto::MAX_PEER_ID; }
}  // namespace

Cost NetGame::price_for(int peer, const std::function<Cost(const GameState&)>& price) {
    GameState* gs = GameState::get();
    const Net* net = Net::get();
    if (!gs) return {};
    // The prices read the payer's role; the host prices the member's operation as the member.
    const std::string own = gs->role;
    if (net) gs->role = net->role_of(peer);
    Cost c = price(*gs);
    gs->role = own;
    return c;
}

void NetGame::refund(int peer, const Cost& price, const std::string& reason) {
    Net* net = Net::get();
    if (net && !price.empty()) net->send(peer, msg::REFUND, {price.to_variant(), reason});
}

void NetGame::turret_level_changed() {
    GameState* gs = GameState::get();
    Net* net = Net::get();
    if (!gs || !net || !net->is_host) return;
    net->to_all(msg::TURRET_LEVEL, {gs->turret_level, gs->turret_spec});
}

void NetGame::camp_level_changed() {
    GameState* gs = GameState::get();
    Net* net = Net::get();
    auto* camp = gs ? dynamic_cast<Camp*>(gs->camp.get()) : nullptr;
    if (!camp || !net || !net->is_host) return;
    net->to_all(msg::CAMP_LEVEL, {camp->level});
    send_structures();
}

void NetGame::register_handlers() {
    Net* net = Net::get();
    if (!net) return;
    net->on(msg::HURT, [this](int s, const eng::Array& a) { _on_hurt(s, a); });
    net->on(msg::TURRET_UPGRADE, [this](int s, const eng::Array& a) { _on_tup(s, a); });
    net->on(msg::RUG, [this](int s, const eng::Array& a) { _on_rug(s, a); });
    net->on(msg::RUG_LAID, [this](int s, const eng::Array& a) { _on_rugx(s, a); });
    net->on(msg::TURRET_LEVEL, [this](int s, const eng::Array& a) { _on_tlv(s, a); });
    net->on(msg::REFUND, [this](int s, const eng::Array& a) { _on_refund(s, a); });
    net->on(msg::CAMP_WALLS, [this](int s, const eng::Array& a) { _on_walls(s, a); });
    net->on(msg::CAMP_REPAIR, [this](int s, const eng::Array& a) { _on_crep(s, a); });
    net->on(msg::CAMP_LEVEL, [this](int s, const eng::Array& a) { _on_camp_lv(s, a); });
    _register_world_handlers();
}

// "hurt" [amount, from], host -> the member whose avatar was struck.
void NetGame::_on_hurt(int sender, const eng::Array& a) {
    GameState* gs = GameState::get();
    if (!gs || sender != proto::HOST_PEER || a.size() < 2 || !a[0].is_num() || a[1].type() != eng::Variant::Type::VEC3) return;
    double amount = a[0].as_float();
    if (!std::isfinite(amount) || amount <= 0.0 || amount > msg::MAX_HURT) return;
    gs->damage_player(amount, a[1].as_vec3(), true);
}

// "tup" [level seen, spec, cost paid], client -> host: the first of two buyers of one level wins.
void NetGame::_on_tup(int sender, const eng::Array& a) {
    GameState* gs = GameState::get();
    Net* net = Net::get();
    if (!gs || !net || !net->is_host) return;
    const int seen = static_cast<int>(a[0].as_int());
    const std::string spec = a[1].as_string();
    const Cost price = gs->turret_upgrade_cost(seen);
    if (seen != gs->turret_level || gs->turret_upgrade_cost().empty()) {
        refund(sender, price, TURRETS_ALREADY);
        return;
    }
    // The last level takes a known specialisation only.
    if (gs->turret_level + 2 >= 3 && !GameState::is_turret_spec(spec)) {
        refund(sender, price, "");
        return;
    }
    gs->apply_turret_upgrade(spec);
}

// "rug" [], client -> host.
void NetGame::_on_rug(int sender, const eng::Array&) {
    GameState* gs = GameState::get();
    Net* net = Net::get();
    if (!gs || !net || !net->is_host) return;
    if (gs->camp_rug) {
        // The hide was paid on the client: give it back.
        refund(sender, Cost{{"hide", 1}}, "");
        return;
    }
    gs->lay_rug(sender);
    net->to_all(msg::RUG_LAID, {sender});
}

// "rugx" [member], host -> all.
void NetGame::_on_rugx(int sender, const eng::Array& a) {
    GameState* gs = GameState::get();
    if (!gs || sender != proto::HOST_PEER || a.empty() || !valid_peer(a[0])) return;
    gs->lay_rug(static_cast<int>(a[0].as_int()));
    gs->clear_rug_pending();
}

// "tlv" [level, spec], host -> all.
void NetGame::_on_tlv(int sender, const eng::Array& a) {
    GameState* gs = GameState::get();
    if (!gs || sender != proto::HOST_PEER || a.size() < 2 || a[0].type() != eng::Variant::Type::INT || !a[1].string_ptr()) return;
    int64_t level = a[0].as_int();
    std::string spec = a[1].as_string();
    if (level < 0 || level > msg::MAX_TURRET_LEVEL || (!spec.empty() && !GameState::is_turret_spec(spec))) return;
    if (level == gs->turret_level && spec == gs->turret_spec) return;
    gs->turret_level = static_cast<int>(level);
    gs->turret_spec = spec;
    gs->upgraded.emit("turret");
}

// "refund" [cost, reason], host -> one member.
void NetGame::_on_refund(int sender, const eng::Array& a) {
    GameState* gs = GameState::get();
    Cost cost;
    if (!gs || sender != proto::HOST_PEER || a.empty() || !Cost::from_variant(a[0], cost)) return;
    std::string reason = a.size() > 1 ? a[1].as_string() : "";
    if (reason.size() > msg::REASON_MAX_CHARS) reason.clear();
    gs->refund(cost);
    if (cost.get("hide") > 0) gs->clear_rug_pending();
    toast(reason.empty() ? std::string("Не вышло — ресурсы возвращены") : reason + " — ресурсы возвращены");
}

// "walls" [wall level seen, cost paid], client -> host: the first of two buyers of one level wins.
void NetGame::_on_walls(int sender, const eng::Array& a) {
    GameState* gs = GameState::get();
    Net* net = Net::get();
    if (!gs || !net || !net->is_host) return;
    const int64_t seen = a[0].as_int();
    const Cost price = price_for(sender, [seen](const GameState& g) {
        return g.discounted(GameState::CAMP_WALL_COST[static_cast<size_t>(std::min<int64_t>(seen, 1))]);
    });
    auto* camp = dynamic_cast<Camp*>(gs->camp.get());
    if (!camp || !camp->is_alive() || seen != camp->level || camp->level >= msg::MAX_CAMP_LEVEL) {
        refund(sender, price, CAMP_ALREADY);
        return;
    }
    camp->upgrade_walls();
    camp_level_changed();
}

// "crep" [cost paid], client -> host: a camp that is gone, or not damaged, is not repaired.
void NetGame::_on_crep(int sender, const eng::Array&) {
    GameState* gs = GameState::get();
    Net* net = Net::get();
    if (!gs || !net || !net->is_host) return;
    auto* camp = dynamic_cast<Camp*>(gs->camp.get());
    if (!camp || !camp->is_alive() || camp->hp >= camp->max_hp - 0.5) {
        refund(sender, price_for(sender, [](const GameState& g) { return g.camp_repair_cost(); }), "");
        return;
    }
    camp->repair(Camp::REPAIR_AMOUNT);
    send_structures();
}

// "camp_lv" [wall level], host -> all: the local camp catches up one level at a time.
void NetGame::_on_camp_lv(int sender, const eng::Array& a) {
    GameState* gs = GameState::get();
    if (!gs || sender != proto::HOST_PEER || a.empty() || a[0].type() != eng::Variant::Type::INT) return;
    const int64_t lv = a[0].as_int();
    auto* camp = dynamic_cast<Camp*>(gs->camp.get());
    if (!camp || lv < 0 || lv > msg::MAX_CAMP_LEVEL) return;
    while (camp->level < lv) camp->upgrade_walls();
    gs->upgraded.emit("walls");
}

}  // namespace game
