// The trader's messages: a client's purchase ("tbuy") decided on the host, the host's answer to the
// buyer ("tok"; a refusal is a "refund") and the host's whole state ("trade") on every member. The
// message table has checked shapes and bounds; what is left here is meaning.
#include "engine/core/variant.h"
#include "game/net/message_table.h"
#include "game/net/net.h"
#include "game/net/msg_trade.h"
#include "game/trade/merchant.h"

namespace game {

namespace msg = proto::msg;

void Merchant::register_net_handlers(Net& net) {
    net.on(msg::TRADE_BUY, [&net](const Message& m) {
        Merchant* t = inst.get();
        const int paid = static_cast<int>(m.whole("paid"));
        if (!t) {
            // No trader on the host: the coins go back.
            if (paid > 0) net.refund(m.sender, Cost{{"coins", paid}}, "Сава уже отчалил");
            return false;
        }
        return t->host_buy(m.sender, m.text("item"), paid);
    });
    net.on(msg::TRADE_OK, [](const Message& m) {
        Merchant* t = inst.get();
        return t && t->grant(m.text("item"));
    });
    net.on(msg::TRADE, [](const Message& m) {
        Merchant* t = inst.get();
        return t && t->net_state(m);
    });
}

}  // namespace game
