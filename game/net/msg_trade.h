#pragma once
// The words and bounds of the messages of the trader.
// The run's own words and the limits all messages share are in protocol.h.
#include <cstddef>
#include <cstdint>

namespace game::proto::msg {

inline constexpr const char* TRADE_BUY = "tbuy";
inline constexpr const char* TRADE_OK = "tok";
inline constexpr const char* TRADE = "trade";
inline constexpr int MAX_TRADER_HOLD = 3;  // powder, planks: what he keeps aboard for the ship

}  // namespace game::proto::msg
