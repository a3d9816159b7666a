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

// SHADER: `key` is a CanvasMaterial, drawn by its own program. PICTURE: `page` is a page of the pass's
// atlas of text pictures (premultiplied, read texel for pixel).
enum class CanvasTexKind : uint8_t { NONE, RGBA, FONT, SHADER, PICTURE };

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

// Text drawn into a region of a picture page (page pixels, y down) before the frame's batches: the
// region is cleared, then `job_batches` [first, first + count) are blended into it.
struct CanvasPictureJob {
    int page = 0;
    int x = 0, y = 0, w = 0, h = 0;
    uint32_t first = 0, count = 0;
};

struct CanvasFrame {
    std::vector<CanvasVertex> vertices;  // window pixels (a job's in its page's)
    std::vector<uint32_t> indices;
    std::vector<CanvasBatch> batches;
    std::vector<CanvasPictureJob> jobs;
    std::vector<CanvasBatch> job_batches;
    IVec2 window{0};
    // The first `kept_batches` are a backdrop over an empty window that the pass keeps drawn and
    // copies in while `kept_digest` (their triangles, textures and the window's size) stays the same.
    uint32_t kept_batches = 0;
    uint64_t kept_digest = 0;
    // Set by the pass that draws the frame: nonzero while it keeps text pictures (a new value when its
    // atlas was made anew, so pictures drawn before are gone).
    uint64_t picture_epoch = 0;
    static constexpr int PICTURE_PAGE = 1024;
    void clear() {
        vertices.clear();
        indices.clear();
        batches.clear();
        kept_batches = 0;
        kept_digest = 0;
        jobs.clear();
        job_batches.clear();
    }
};

}  // namespace eng
