#pragma once
#include <cstdint>

namespace eng {
class Texture;
}

namespace eng::gl {

// Makes or refreshes the GPU copy of a texture (needs a current context) and returns its id; render
// targets keep their own image. Shared by the 3D renderer and the canvas, so either may see it first.
uint32_t upload_texture(Texture& t);

// True when the context draws on the CPU (llvmpipe, softpipe, SwiftShader); asked once, needs a context.
bool is_software_gl();

}  // namespace eng::gl
