#pragma once
// Small textures the interface draws itself.
#include <memory>

#include "engine/core/color.h"
#include "engine/render/texture.h"

namespace eng {

// An anti-aliased disc of n × n pixels: alpha clamp(c − d + 0.5, 0, 1) at distance d from the centre
// c = (n − 1) / 2 (slider grabbers, dots). Null for n outside 1..4096.
std::shared_ptr<Texture> make_disc_texture(int n, const Color& color);

}  // namespace eng
