#pragma once
// Switches of the standard shader, one bit each. The list below is the only definition: C++ sets
// the bits from it and the shader library writes the same names into every scene shader, so the
// two sides cannot drift apart and no two switches can share a bit.
#include <string>

namespace eng::gl {

#define TF_STANDARD_FLAGS(X) \
    X(ALBEDO_TEX)            \
    X(VERTEX_COLOR)          \
    X(NORMAL_MAP)            \
    X(TRIPLANAR)             \
    X(UNSHADED)              \
    X(NO_FOG)                \
    X(RECEIVE_SHADOWS)       \
    X(ALPHA_SCISSOR)         \
    X(RIM)                   \
    X(ALPHA)                 \
    X(DOUBLE_SIDED)          \
    X(FLIP_V)                \
    X(WORLD_TRIPLANAR)       \
    X(MATTE)                 \
    X(LOCAL_FROM_CUSTOM)

namespace standard_bit {
enum Index : int {
#define TF_FLAG_INDEX(name) name,
    TF_STANDARD_FLAGS(TF_FLAG_INDEX)
#undef TF_FLAG_INDEX
    COUNT
};
}  // namespace standard_bit

#define TF_FLAG_VALUE(name) inline constexpr int F_##name = 1 << standard_bit::name;
TF_STANDARD_FLAGS(TF_FLAG_VALUE)
#undef TF_FLAG_VALUE

static_assert(standard_bit::COUNT <= 31, "the shader reads the flags as one int");

// "const int F_ALBEDO_TEX = 1;" and so on, one line a flag, for the shaders' common prelude.
inline std::string standard_flag_glsl() {
    std::string s;
#define TF_FLAG_GLSL(name) s += "const int F_" #name " = " + std::to_string(F_##name) + ";\n";
    TF_STANDARD_FLAGS(TF_FLAG_GLSL)
#undef TF_FLAG_GLSL
    return s;
}

}  // namespace eng::gl
