#pragma once
#include "game/net/protocol.h"

namespace relay {

// The relay lives by the game's wire contract.
using namespace game::proto;

} // namespace relay
