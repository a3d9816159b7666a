#pragma once
// What Net hands its transport, recorded for a test to read.
#include <string>
#include <vector>

#include "engine/core/variant.h"
#include "game/net/net.h"

namespace game_test {

struct Sent {
    int target;
    std::string type;
    eng::Array args;
};

inline void record_sends(game::Net& net, std::vector<Sent>& sent) {
    net.set_transport([&sent](int t, const std::string& type, const eng::Array& a) { sent.push_back({t, type, a}); });
}

}  // namespace game_test
