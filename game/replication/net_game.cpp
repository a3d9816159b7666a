/*
 * Hands this peer's part in a networked run to the code that keeps structures, the camp and
 * upgrades, and takes in the damage and refunds sent to its own player. Each entry point fetches
 * Net anew and does nothing without it. register_handlers also sets a gate that weighs requests:
 * once the run has ended, a request is refused and its payment returned through refund, with a
 * reason. On the paying member's side that refund ends in _on_refund, which credits GameState and
 * shows the reason as a toast.
 */
#include "game/replication/net_game.h"

#include "game/build/camp.h"
#include "game/build/camp_move.h"
#include "game/build/structure_net.h"
#include "game/build/upgrade_net.h"
#include "game/core/cost.h"
#include "game/core/game_state.h"
#include "game/creatures/spider_nests.h"
#include "game/world/world_net.h"
#include "game/net/message_table.h"
#include "game/net/net.h"
#include "game/net/protocol.h"
#include "game/net/msg_build.h"

namespace game {

namespace msg = proto::msg;

namespace {
// _on_refund adds its own ending after a dash, so this carries no full stop.
constexpr const char* RUN_OVER = "Игра уже окончена";
}  // namespace

Cost NetGame::price_for(int peer, const std::function<Cost(const GameState&)>& price) {
    // Without a Net the price is empty, and refunding an empty price sends nothing.
    const Net* net = Net::get();
    return net ? net->price_for(peer, price) : Cost{};
}

void NetGame::refund(int peer, const Cost& price, const std::string& reason) {
    if (Net* net = Net::get()) net->refund(peer, price, reason);
}

void NetGame::register_structure_handlers() {
    Net* net = Net::get();
    if (!net) return;
    // The camp takes a fixed id before the handlers go in, so peers that register name it by the
    // same number.
    if (const GameState* gs = GameState::get())
        if (auto* camp = Camp::of(gs)) camp->net_id = static_cast<int>(msg::CAMP_NET_ID);
    // The game:: prefix is needed: the member of the same name would hide the free function. The
    // lambda looks the figure up on each call, so avatars made later are found too.
    game::register_structure_handlers(*net, [this](int peer) -> const eng::Node3D* { return player_node(peer); });
}

void NetGame::send_structures() {
    if (Net* net = Net::get()) send_structure_hp(*net);
}

void NetGame::send_turret_aim() {
    if (Net* net = Net::get()) game::send_turret_aim(*net);
}

void NetGame::turret_level_changed() {
    if (Net* net = Net::get()) send_turret_level(*net);
}

void NetGame::camp_level_changed() {
    if (Net* net = Net::get()) send_camp_level(*net);
}

void NetGame::register_handlers() {
    Net* net = Net::get();
    if (!net) return;
    // Once the run is over nothing more is built, bought or given: what a request paid goes back.
    net->request_gate = [this](const std::string& type, const Message& m) {
        const GameState* gs = GameState::get();
        // True lets the message through, so with no game state or a run still going nothing is
        // held back.
        if (!gs || !gs->game_over) return true;
        const MessageTable::Row* row = MessageTable::find(type);
        auto carries = [row](std::string_view name) {
            // A type without a row reads as an empty list, so the answer is ANYV and no payment is
            // read.
            for (const auto& arg : row ? row->args : std::vector<MessageTable::Arg>{})
                if (name == arg.name) return arg.kind;
            return MessageTable::Kind::ANYV;
        };
        Cost back;
        // The declared kind is checked before reading, because "paid" is a Cost in some messages
        // and a whole number in others. "offer" wins over "paid"; a whole "paid" of 15 becomes 15
        // coins; with neither, the price stays empty.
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
    net->on(msg::REFUND, [this](const Message& m) { return _on_refund(m); });
    register_upgrade_handlers(*net);
    register_world_handlers(*net, [this](int peer, const eng::Vec3& at) { return _member_may_dig(peer, at); });
    CampMove::register_handlers(*net);
    SpiderNests::register_handlers(*net);
}

// "hurt": the host struck this member's avatar.
bool NetGame::_on_hurt(const Message& m) {
    GameState* gs = GameState::get();
    if (!gs) return false;
    gs->damage_player(m.real("amount"), m.point("from"), true);
    return true;
}

bool NetGame::_on_refund(const Message& m) {
    GameState* gs = GameState::get();
    if (!gs) return false;
    const Cost cost = m.cost("cost");
    const std::string& reason = m.text("reason");
    gs->refund(cost);
    // Hides in the returned price mark it as the rug's, so the pending rug is dropped along with
    // the refund.
    if (cost.get("hide") > 0) gs->clear_rug_pending();
    toast(reason.empty() ? std::string("Не вышло — ресурсы возвращены") : reason + " — ресурсы возвращены");
    return true;
}

}  // namespace game
