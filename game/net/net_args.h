#pragma once
// Checks shared by NetGame's handlers: who may send a message, and a number argument that must be
// finite and within its limits before anything uses it.
#include <cmath>

#include "engine/core/variant.h"
#include "game/net/net.h"
#include "game/net/protocol.h"

namespace game::net_args {

// A host -> all message: only peer 1 sends it, and only a client takes it.
inline bool from_host(int sender) {
    const Net* net = Net::get();
    return sender == proto::HOST_PEER && net && net->is_client();
}

// A client -> host request is carried out only here.
inline bool on_host() {
    const Net* net = Net::get();
    return net && net->active && net->is_host;
}

inline bool real_in(const eng::Variant& v, double lo, double hi, double& out) {
    if (!v.is_num()) return false;
    out = v.as_float();
    return std::isfinite(out) && out >= lo && out <= hi;
}

}  // namespace game::net_args
