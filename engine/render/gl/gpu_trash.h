#pragma once
#include <cstdint>

namespace eng::gl {

// GPU objects dropped by CPU resources. Deleting them waits for the renderer (which owns the
// context), so a resource may die anywhere, even after the context is gone.
enum class GpuKind { TEXTURE, BUFFER, VERTEX_ARRAY, FRAMEBUFFER, RENDERBUFFER };
void trash(GpuKind kind, uint32_t id);
// Deletes everything queued; called by the renderer with its context current.
void empty_trash();
// Forgets the queue without deleting (the context was destroyed with its objects).
void drop_trash();

}  // namespace eng::gl
