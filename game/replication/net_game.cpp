#include "game/replication/net_game.h"

#include <algorithm>
#include <cmath>

#include "game/build/camp.h"
#include "game/build/camp_move.h"
#include "game/build/structure_net.h"
#include "game/core/cost.h"
#include "game/core/game_state.h"
#include "game/world/world_net.h"
#include "game/net/net.h"
#include "game/net/protocol.h"

namespace game {

namespace msg = proto::msg;

namespace {
constexpr const char* TURRETS_ALREADY = "Турели уже улучшили";
constexpr const char* CAMP_ALREADY = "Лагерь уже укрепили";
constexpr const char* RUN_OVER = "Игра уже окончена";
}  // namespace

Cost NetGame::price_for(int peer, const std::function<Cost(const GameState&)>& price) {
    const Net* net = Net::get();
    return net ? net->price_for(peer, price) : Cost{};
}

void NetGame::refund(int peer, const Cost& price, const std::string& reason) {
    if (Net* net = Net::get()) net->refund(peer, price, reason);
}

void NetGame::register_structure_handlers() {
    Net* net = Net::get();
    if (!net) return;
    if (const GameState* gs = GameState::get())
        if (auto* camp = dynamic_cast<Camp*>(gs->camp.get())) camp->net_id = static_cast<int>(msg::CAMP_NET_ID);
    game::register_structure_handlers(*net, [this](int peer) -> const eng::Node3D* { return player_node(peer); });
}

void NetGame::send_structures() {
    if (Net* net = Net::get()) send_structure_hp(*net);
}

void NetGame::send_turret_aim() {
    if (Net* net = Net::get()) game::send_turret_aim(*net);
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
    // Once the run is over nothing more is built, bought or given: what a request paid goes back.
    net->request_gate = [this](const std::string& type, const Message& m) {
        const GameState* gs = GameState::get();
        if (!gs || !gs->game_over) return true;
        const MessageTable::Row* row = MessageTable::find(type);
        auto carries = [row](std::string_view name) {
            for (const auto& arg : row ? row->args : std::vector<MessageTable::Arg>{})
                if (name == arg.name) return arg.kind;
            return MessageTable::Kind::ANYV;
        };
        Cost back;
        if (carries("offer") == MessageTable::Kind::COST)
            back = m.cost("offer");
        else if (carries("paid") == MessageTable::Kind::COST)
            back = m.cost("paid");
        else if (carries("paid") == MessageTable::Kind::WHOLE)
            back = Cost{{"coins", static_cast<int>(m.whole("paid"))}};  // the trader's price
        refund(m.sender, back, RUN_OVER);
        return false;
    };
    net->on(msg::HURT, [this](const Message& m) { return _on_hurt(m); });
    net->on(msg::TURRET_UPGRADE, [this](const Message& m) { return _on_tup(m); });
    net->on(msg::RUG, [this](const Message& m) { return _on_rug(m); });
    net->on(msg::RUG_LAID, [this](const Message& m) { return _on_rugx(m); });
    net->on(msg::TURRET_LEVEL, [this](const Message& m) { return _on_tlv(m); });
    net->on(msg::REFUND, [this](const Message& m) { return _on_refund(m); });
    net->on(msg::CAMP_WALLS, [this](const Message& m) { return _on_walls(m); });
    net->on(msg::CAMP_REPAIR, [this](const Message& m) { return _on_crep(m); });
    net->on(msg::CAMP_LEVEL, [this](const Message& m) { return _on_camp_lv(m); });
    register_world_handlers(*net, [this](int peer, const eng::Vec3& at) { return _member_may_dig(peer, at); });
    CampMove::register_handlers(*net);
}

// "hurt": the host struck this member's avatar.
bool NetGame::_on_hurt(const Message& m) {
    GameState* gs = GameState::get();
    if (!gs) return false;
    gs->damage_player(m.real("amount"), m.point("from"), true);
    return true;
}

// "tup": the first of two buyers of one level wins.
bool NetGame::_on_tup(const Message& m) {
    GameState* gs = GameState::get();
    if (!gs) return false;
    const int seen = static_cast<int>(m.whole("level"));
    const std::string& spec = m.text("spec");
    if (seen != gs->turret_level || gs->turret_upgrade_cost().empty()) {
        refund(m.sender, m.cost("paid"), TURRETS_ALREADY);
        return false;
    }
    // The last level takes a known specialisation only.
    if (gs->turret_upgrade_takes_spec() && !GameState::is_turret_spec(spec)) {
        refund(m.sender, m.cost("paid"), "");
        return false;
    }
    gs->apply_turret_upgrade(spec);
    return true;
}

bool NetGame::_on_rug(const Message& m) {
    GameState* gs = GameState::get();
    Net* net = Net::get();
    if (!gs || !net) return false;
    if (gs->camp_rug) {
        // The hide was paid on the client: give it back.
        refund(m.sender, Cost{{"hide", 1}}, "");
        return false;
    }
    gs->lay_rug(m.sender);
    net->to_all(msg::RUG_LAID, {m.sender});
    return true;
}

bool NetGame::_on_rugx(const Message& m) {
    GameState* gs = GameState::get();
    if (!gs) return false;
    gs->lay_rug(m.id("by"));
    gs->clear_rug_pending();
    return true;
}

bool NetGame::_on_tlv(const Message& m) {
    GameState* gs = GameState::get();
    if (!gs) return false;
    const int64_t level = m.whole("level");
    const std::string& spec = m.text("spec");
    if (level == gs->turret_level && spec == gs->turret_spec) return true;
    gs->turret_level = static_cast<int>(level);
    gs->turret_spec = spec;
    gs->upgraded.emit("turret");
    return true;
}

bool NetGame::_on_refund(const Message& m) {
    GameState* gs = GameState::get();
    if (!gs) return false;
    const Cost cost = m.cost("cost");
    const std::string& reason = m.text("reason");
    gs->refund(cost);
    if (cost.get("hide") > 0) gs->clear_rug_pending();
    toast(reason.empty() ? std::string("Не вышло — ресурсы возвращены") : reason + " — ресурсы возвращены");
    return true;
}

// "walls": the first of two buyers of one level wins.
bool NetGame::_on_walls(const Message& m) {
    GameState* gs = GameState::get();
    if (!gs) return false;
    const int64_t seen = m.whole("level");
    auto* camp = dynamic_cast<Camp*>(gs->camp.get());
    if (!camp || !camp->is_alive() || seen != camp->level || camp->level >= msg::MAX_CAMP_LEVEL) {
        refund(m.sender, m.cost("paid"), CAMP_ALREADY);
        return false;
    }
    camp->upgrade_walls();
    camp_level_changed();
    return true;
}

// "crep": a camp that is gone, or not damaged, is not repaired.
bool NetGame::_on_crep(const Message& m) {
    GameState* gs = GameState::get();
    if (!gs) return false;
    auto* camp = dynamic_cast<Camp*>(gs->camp.get());
    if (!camp || !camp->is_alive() || camp->hp >= camp->max_hp - 0.5) {
        refund(m.sender, m.cost("paid"), "");
        return false;
    }
    camp->repair(Camp::REPAIR_AMOUNT);
    send_structures();
    return true;
}

// "camp_lv": the local camp catches up one level at a time.
bool NetGame::_on_camp_lv(const Message& m) {
    GameState* gs = GameState::get();
    auto* camp = gs ? dynamic_cast<Camp*>(gs->camp.get()) : nullptr;
    if (!camp) return false;
    while (camp->level < m.whole("level")) camp->upgrade_walls();
    gs->upgraded.emit("walls");
    return true;
}

}  // namespace game
