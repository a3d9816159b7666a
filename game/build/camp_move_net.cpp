#include <string>

#include "game/build/camp_move.h"
#include "game/core/game_state.h"
#include "game/net/message.h"
#include "game/net/net.h"
#include "game/net/msg_build.h"

namespace game {

namespace msg = proto::msg;

namespace {

// "cmove": the place must pass the same checks as the host's own camp move; a refused one gives the
// client its payment back.
bool on_cmove(Net& net, const Message& m) {
    if (!GameState::get()) return false;
    const eng::Vec3 p = m.point("pos");
    const std::string problem = CampMove::problem(p);
    if (!problem.empty()) {
        net.refund(m.sender, m.cost("paid"), problem);
        return false;
    }
    CampMove::apply(p);
    net.to_all(msg::CAMP_MOVED, {{"pos", p}});
    return true;
}

}  // namespace

void CampMove::register_handlers(Net& net) {
    net.on(msg::CAMP_MOVE, [&net](const Message& m) { return on_cmove(net, m); });
    net.on(msg::CAMP_MOVED, [](const Message& m) {
        apply(m.point("pos"));
        return true;
    });
}

}  // namespace game
