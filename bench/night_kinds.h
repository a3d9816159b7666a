#pragma once
// The heaviest night's cap of 22 hostiles with the kinds mixed as the late nights bring them.
#include <vector>

namespace bench {

inline const std::vector<const char*>& mixed_night() {
    static const std::vector<const char*> kinds = {"crab",    "crab",   "crab",   "crab",  "crab",  "crab", "crab",    "shadow",
                                                   "shadow",  "shadow", "shadow", "mole",  "mole",  "mole", "firefly", "firefly",
                                                   "firefly", "bomber", "bomber", "golem", "golem", "golem"};
    return kinds;
}

}  // namespace bench
