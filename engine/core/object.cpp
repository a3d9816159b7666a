/*
 * Numbers objects from 1 upwards and clears their shared liveness flag on destruction.
 */
#include "engine/core/object.h"

#include <atomic>

namespace eng {

namespace {
std::atomic<uint64_t> g_next_id{1};
}

Object::Object() : _id(g_next_id++), _alive(std::make_shared<bool>(true)) {}

Object::~Object() { *_alive = false; }

}  // namespace eng
