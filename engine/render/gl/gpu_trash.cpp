#include "engine/render/gl/gpu_trash.h"

#include <epoxy/gl.h>

#include <mutex>
#include <utility>
#include <vector>

namespace eng::gl {

namespace {
// Never destroyed: static owners of GPU objects (a cached texture, a theme's icons) may drop them
// during exit, after every ordinary static is gone.
struct Queue {
    std::mutex mutex;
    std::vector<std::pair<GpuKind, uint32_t>> items;
};
Queue& queue() {
    static Queue* q = new Queue();
    return *q;
}
}  // namespace

void trash(GpuKind kind, uint32_t id) {
    if (id == 0) return;
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.items.emplace_back(kind, id);
}

void empty_trash() {
    std::vector<std::pair<GpuKind, uint32_t>> items;
    {
        Queue& q = queue();
        std::lock_guard<std::mutex> lock(q.mutex);
        items.swap(q.items);
    }
    for (auto& [kind, id] : items) {
        GLuint i = id;
        switch (kind) {
            case GpuKind::TEXTURE: glDeleteTextures(1, &i); break;
            case GpuKind::BUFFER: glDeleteBuffers(1, &i); break;
            case GpuKind::VERTEX_ARRAY: glDeleteVertexArrays(1, &i); break;
            case GpuKind::FRAMEBUFFER: glDeleteFramebuffers(1, &i); break;
            case GpuKind::RENDERBUFFER: glDeleteRenderbuffers(1, &i); break;
            case GpuKind::PROGRAM: glDeleteProgram(i); break;
        }
    }
}

void drop_trash() {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.items.clear();
}

}  // namespace eng::gl
