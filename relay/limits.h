#pragma once
#include "protocol/relay_protocol.h"

namespace relay {

// The relay lives by the relay protocol it shares with the game.
using namespace game::proto;

} // namespace relay
