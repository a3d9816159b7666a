#pragma once
// The structures' messages: the handlers that build, damage, destroy, repair, aim and fire them on
// each peer, and the host's hit-point and aim streams.
#include <functional>

namespace eng {
class Node3D;
}

namespace game {

class Net;

// The figure of a member (the local player or another's avatar), or null: who placed a structure.
using MemberNode = std::function<const eng::Node3D*(int peer)>;

void register_structure_handlers(Net& net, MemberNode member_node);
// Host: every live structure's hit points ("sh").
void send_structure_hp(Net& net);
// Host: every live turret's aim ("ta").
void send_turret_aim(Net& net);

}  // namespace game
