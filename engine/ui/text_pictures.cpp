/*
 * Packs composited text into shelves on atlas pages and decides, frame by frame, which texts get a
 * picture. begin_frame moves the frame count on and drops stale entries. place then looks up its
 * key: a first sighting is only recorded, a second in the same or the next frame claims a region
 * through _alloc, and later calls return that region with draw false. The frame stored in each
 * entry drives both expiry and eviction, so begin_frame has to run before each frame's place
 * calls.
 */
#include "engine/ui/text_pictures.h"

#include <algorithm>
#include <cstring>

namespace eng {

// Floats are compared by their bits, as the hash reads them, so equal keys hash alike; 0.0 and
// -0.0 make different keys.
bool TextPictureKey::operator==(const TextPictureKey& o) const {
    return content == o.content && vertex_count == o.vertex_count && std::memcmp(basis, o.basis, sizeof basis) == 0 &&
           std::memcmp(frac, o.frac, sizeof frac) == 0 && std::memcmp(modulate, o.modulate, sizeof modulate) == 0;
}

size_t TextPictureKeyHash::operator()(const TextPictureKey& k) const {
    uint64_t h = k.content ^ (uint64_t(k.vertex_count) << 40);
    auto mix = [&h](const float* f, int n) {
        for (int i = 0; i < n; ++i) {
            uint32_t u;
            std::memcpy(&u, &f[i], sizeof u);
            h = (h ^ u) * 0x100000001b3ull;
        }
    };
    mix(k.basis, 4);
    mix(k.frac, 2);
    mix(k.modulate, 4);
    return static_cast<size_t>(h ^ (h >> 29));
}

void TextPictures::reset() {
    _entries.clear();
    _pages.clear();
}

size_t TextPictures::get_picture_count() const {
    size_t n = 0;
    for (const auto& [k, e] : _entries) n += e.page >= 0;
    return n;
}

void TextPictures::begin_frame() {
    ++_frame;
    for (auto it = _entries.begin(); it != _entries.end();) {
        Entry& e = it->second;
        // An entry without a picture seen in frame 5 survives the start of 6 and goes at 7. A
        // picture last shown in frame 5 goes at 126.
        const bool gone = e.page < 0 ? e.last + 1 < _frame : e.last + KEEP_FRAMES < _frame;
        if (!gone) {
            ++it;
            continue;
        }
        if (e.page >= 0) _free(e);
        it = _entries.erase(it);
    }
}

bool TextPictures::place(const TextPictureKey& key, IVec2 size, TextPictureSlot& out) {
    if (size.x <= 0 || size.y <= 0) return false;
    auto [it, fresh] = _entries.try_emplace(key);
    Entry& e = it->second;
    // Worked out before last is overwritten, or every known text would look steady.
    const bool steady = !fresh && e.last + 1 >= _frame;
    e.last = _frame;
    if (e.page >= 0) {
        if (e.w != size.x || e.h != size.y) return false;
        out = {e.page, e.x, e.y, e.w, e.h, false};
        return true;
    }
    // Text that changes every frame (a fade, a slide) is drawn as it is: a picture would be drawn and
    // thrown away each time.
    if (!steady) return false;
    if (size.x > _page_size || size.y > _page_size / 4) return false;
    if (!_alloc(size.x, size.y, e)) {
        // Regions handed out earlier in this frame have last equal to _frame and are spared, so
        // their slots stay valid.
        _evict_unshown();
        if (!_alloc(size.x, size.y, e)) return false;
    }
    out = {e.page, e.x, e.y, e.w, e.h, true};
    return true;
}

bool TextPictures::_alloc(int w, int h, Entry& e) {
    for (int p = 0; p < static_cast<int>(_pages.size()); ++p)
        if (_alloc_in(p, w, h, e)) return true;
    if (static_cast<int>(_pages.size()) >= MAX_PAGES) return false;
    _pages.emplace_back();
    return _alloc_in(static_cast<int>(_pages.size()) - 1, w, h, e);
}

bool TextPictures::_alloc_in(int page, int w, int h, Entry& e) {
    Page& pg = _pages[size_t(page)];
    auto take = [&](Shelf& s, int x, size_t at) {
        s.spans.insert(s.spans.begin() + std::ptrdiff_t(at), Span{x, w});
        ++pg.live;
        e.page = page;
        e.x = x;
        e.y = s.y;
        e.w = w;
        e.h = h;
        return true;
    };
    // A shelf not much taller than the picture, with a gap wide enough.
    for (Shelf& s : pg.shelves) {
        // A picture 20 high accepts shelves 20 to 25 high, which limits wasted rows.
        if (s.h < h || s.h > h + std::max(4, h / 4)) continue;
        int x = 0;
        size_t i = 0;
        // With spans at 0 to 30 and 50 to 70, a width of 20 fits at x 30 and is inserted at index
        // 1, keeping the spans sorted.
        for (; i < s.spans.size(); ++i) {
            if (s.spans[i].x - x >= w) break;
            x = s.spans[i].x + s.spans[i].w;
        }
        if (i < s.spans.size() || _page_size - x >= w) return take(s, x, i);
    }
    const int sh = (h + 3) / 4 * 4;
    if (pg.next_y + sh > _page_size) return false;
    pg.shelves.push_back({pg.next_y, sh, {}});
    pg.next_y += sh;
    return take(pg.shelves.back(), 0, 0);
}

void TextPictures::_free(Entry& e) {
    Page& pg = _pages[size_t(e.page)];
    for (Shelf& s : pg.shelves) {
        if (s.y != e.y) continue;
        auto it = std::find_if(s.spans.begin(), s.spans.end(), [&](const Span& sp) { return sp.x == e.x; });
        if (it != s.spans.end()) {
            s.spans.erase(it);
            --pg.live;
        }
        break;
    }
    // Empty shelves at the bottom give their rows back; an empty page starts over.
    while (!pg.shelves.empty() && pg.shelves.back().spans.empty()) {
        // An empty shelf between used ones keeps its height and waits for a picture of similar
        // size.
        pg.next_y = pg.shelves.back().y;
        pg.shelves.pop_back();
    }
    if (pg.live == 0) {
        pg.shelves.clear();
        pg.next_y = 0;
    }
    e.page = -1;
}

void TextPictures::_evict_unshown() {
    for (auto& [k, e] : _entries)
        if (e.page >= 0 && e.last < _frame) _free(e);
}

}  // namespace eng
