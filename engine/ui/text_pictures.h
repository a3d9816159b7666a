#pragma once
// Layered text (shadow, outline, fill) that stays the same from frame to frame is kept composited: a
// picture in a region of a page of the canvas pass's atlas, drawn there once from the text's own layers
// and then shown as one quad, texel for pixel. This decides where pictures go, which are kept and when
// they are let go; the pass holds their pixels.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/canvas_frame.h"

namespace eng {

// What a picture shows: the text's layers (their hash and vertex count), how they lie on the window
// (the basis and the fraction of a pixel of the offset) and the modulate they were drawn with.
struct TextPictureKey {
    uint64_t content = 0;
    uint32_t vertex_count = 0;
    float basis[4] = {0, 0, 0, 0};
    float frac[2] = {0, 0};
    float modulate[4] = {0, 0, 0, 0};
    bool operator==(const TextPictureKey& o) const;
};

struct TextPictureKeyHash {
    size_t operator()(const TextPictureKey& k) const;
};

// A picture's region of its page, in page pixels (y down). `draw`: its pixels are to be drawn this frame.
struct TextPictureSlot {
    int page = 0;
    int x = 0, y = 0, w = 0, h = 0;
    bool draw = false;
};

class TextPictures {
public:
    static constexpr int MAX_PAGES = 4;
    // A picture not shown for this many frames is let go.
    static constexpr int KEEP_FRAMES = 120;

    explicit TextPictures(int page_size = CanvasFrame::PICTURE_PAGE) : _page_size(page_size) {}

    // Forgets every picture (the atlas was made anew).
    void reset();
    // Lets go of pictures not shown for a while, and of text seen only once.
    void begin_frame();
    // True: show the picture at `out`. False: draw the text's layers as they are this frame (text seen
    // for the first time, changing every frame, too large, or no room left).
    bool place(const TextPictureKey& key, IVec2 size, TextPictureSlot& out);

    size_t get_picture_count() const;
    // Pictures and text seen once, still remembered.
    size_t get_tracked_count() const { return _entries.size(); }
    int get_page_count() const { return static_cast<int>(_pages.size()); }
    int get_page_size() const { return _page_size; }

private:
    struct Entry {
        uint64_t last = 0;  // frame last shown or seen
        int page = -1;      // -1: seen, no picture yet
        int x = 0, y = 0, w = 0, h = 0;
    };
    struct Span {
        int x = 0, w = 0;
    };
    struct Shelf {
        int y = 0, h = 0;
        std::vector<Span> spans;  // by x
    };
    struct Page {
        std::vector<Shelf> shelves;  // by y
        int next_y = 0;
        int live = 0;
    };
    bool _alloc(int w, int h, Entry& e);
    bool _alloc_in(int page, int w, int h, Entry& e);
    void _free(Entry& e);
    // Lets go of every picture not shown yet in this frame, to make room.
    void _evict_unshown();

    int _page_size;
    uint64_t _frame = 1;
    std::unordered_map<TextPictureKey, Entry, TextPictureKeyHash> _entries;
    std::vector<Page> _pages;
};

}  // namespace eng
