#pragma once
#include <cstdint>

namespace eng::gl {

// Every GPU object the engine drops goes here: resources, render targets, programs, the passes' own
// objects. Deleting waits for a pass that draws (the 3D renderer or the canvas, each at the start
// of its frame and at its shutdown, with the context current), so an owner may die anywhere, even
// after the context is gone. One context per process.
enum class GpuKind { TEXTURE, BUFFER, VERTEX_ARRAY, FRAMEBUFFER, RENDERBUFFER, PROGRAM };
void trash(GpuKind kind, uint32_t id);
// Deletes everything queued; called by the renderer with its context current.
void empty_trash();
// Forgets the queue without deleting (the context was destroyed with its objects).
void drop_trash();

}  // namespace eng::gl
