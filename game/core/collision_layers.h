#pragma once
// The bodies' collision layers in one list: a body sits on the bits of what it does, and a walker,
// an aim or a flying bolt masks the bits it meets.
#include <cstdint>

namespace game::collision_layer {

inline constexpr uint32_t NONE = 0u;                      // switched off: felled, broken, dead
inline constexpr uint32_t SOLID = 1u;                     // stops a walker: the ground, walls, structures, the player
inline constexpr uint32_t STRUCK = 2u;                    // met by the aim, tools and bolts but walked through: creatures, bushes
inline constexpr uint32_t SOLID_STRUCK = SOLID | STRUCK;  // both: trunks, boulders, hives

}  // namespace game::collision_layer
