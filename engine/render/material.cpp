/*
 * Gives each material a process-wide id from an atomic counter starting at 1.
 */
#include "engine/render/material.h"

#include <atomic>

namespace eng {

static std::atomic<uint64_t> g_next_material{1};

Material::Material() : _id(g_next_material++) {}

}  // namespace eng
