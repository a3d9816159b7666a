#include "engine/render/gl/gpu_trash.h"

#include <epoxy/gl.h>

#include <mutex>
#include <utility>
#include <vector>

namespace eng::gl {

namespace {
std::mutex g_mutex;
std::vector<std::pair<GpuKind, uint32_t>> g_queue;
}  // namespace

void trash(GpuKind kind, uint32_t id) {
    if (id == 0) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_queue.emplace_back(kind, id);
}

void empty_trash() {
    std::vector<std::pair<GpuKind, uint32_t>> q;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        q.swap(g_queue);
    }
    for (auto& [kind, id] : q) {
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
    std::lock_guard<std::mutex> lock(g_mutex);
    g_queue.clear();
}

}  // namespace eng::gl
