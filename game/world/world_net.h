#pragma once
// The handlers of the shared world's messages: the day clock ("phase", "clock") and the island's
// ground ("dig", "fill").
#include <functional>

#include "engine/core/math.h"

namespace game {

class Net;

// Whether a member's dig or fill at that place is taken (the host's own always are).
using MemberMayDig = std::function<bool(int peer, const eng::Vec3& at)>;

void register_world_handlers(Net& net, MemberMayDig member_may_dig);
// Host: the day clock to every member ("clock").
void send_clock(Net& net);

}  // namespace game
