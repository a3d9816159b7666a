#pragma once
// The roles a member may take: a look's role index picks its row. Defined with GameState.
#include <array>
#include <string>

namespace game {

struct Role {
    const char* key;
    const char* name;
    const char* desc;
};

inline constexpr int ROLE_COUNT = 5;              // no role, then the four a member may take
extern const std::array<Role, ROLE_COUNT> ROLES;  // a look's role index picks its row
std::string role_of_index(int i);                 // its key; "" out of range

}  // namespace game
