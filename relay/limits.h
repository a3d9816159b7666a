#pragma once
#include "protocol/relay_protocol.h"

namespace relay {

// The relay lives by the relay protocol it shares with the game.
using namespace game::proto;

// Connections open at once from one address: a household or a small LAN party fits, a script that
// fills the room list from one machine does not.
inline constexpr int MAX_PER_ADDRESS = 32;

} // namespace relay
