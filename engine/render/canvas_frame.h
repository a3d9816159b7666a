#pragma once
// The interface's triangles for one frame, in window pixels: what the interface builds on the CPU and
// the canvas pass draws.
#include <cstdint>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/core/rect2.h"

namespace eng {

struct CanvasVertex {
    Vec2 pos{0.0f};
    Vec2 uv{0.0f};
    Color color;
};

// SHADER: `key` is a CanvasMaterial, drawn by its own program.
enum class CanvasTexKind : uint8_t { NONE, RGBA, FONT, SHADER };

struct CanvasTexRef {
    CanvasTexKind kind = CanvasTexKind::NONE;
    const void* key = nullptr;  // Texture* or Font*
    int page = 0;
    bool operator==(const CanvasTexRef& o) const { return kind == o.kind && key == o.key && page == o.page; }
};

struct CanvasBatch {
    CanvasTexRef tex;
    uint32_t first = 0, count = 0;  // into CanvasFrame::indices
    bool scissor = false;
    Rect2 clip;  // window pixels, y down
};

struct CanvasFrame {
    std::vector<CanvasVertex> vertices;  // window pixels
    std::vector<uint32_t> indices;
    std::vector<CanvasBatch> batches;
    IVec2 window{0};
    // The first `kept_batches` are a backdrop over an empty window that the pass keeps drawn and
    // copies in while `kept_digest` (their triangles, textures and the window's size) stays the same.
    uint32_t kept_batches = 0;
    uint64_t kept_digest = 0;
    void clear() {
        vertices.clear();
        indices.clear();
        batches.clear();
        kept_batches = 0;
        kept_digest = 0;
    }
};

}  // namespace eng
