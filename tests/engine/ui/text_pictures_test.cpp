// Where text pictures go in the atlas, which are kept, and that the atlas stays bounded.
#include <gtest/gtest.h>

#include <vector>

#include "engine/ui/text_pictures.h"

using namespace eng;

namespace {

// Builds a key that differs only by content and alpha. Equal arguments must give equal keys,
// because the tests rely on a second call being recognised as the same text.
TextPictureKey key(uint64_t content, float alpha = 1.0f) {
    TextPictureKey k;
    k.content = content;
    k.vertex_count = 24;
    k.basis[0] = k.basis[3] = 0.8f;
    k.modulate[0] = k.modulate[1] = k.modulate[2] = 1.0f;
    k.modulate[3] = alpha;
    return k;
}

// Treats slots as half-open rectangles: one at x 0 with width 10 and one at x 10 touch but don't
// overlap. Slots on different pages never do.
bool overlap(const TextPictureSlot& a, const TextPictureSlot& b) {
    return a.page == b.page && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace

TEST(TextPicturesTest, SteadyTextGetsOnePictureDrawnOnceAndKeptWhileShown) {
    TextPictures pics;
    TextPictureSlot s, again;
    pics.begin_frame();
    EXPECT_FALSE(pics.place(key(1), {120, 30}, s)) << "text seen once is drawn as it is";
    pics.begin_frame();
    ASSERT_TRUE(pics.place(key(1), {120, 30}, s));
    EXPECT_TRUE(s.draw);
    EXPECT_EQ(s.w, 120);
    EXPECT_EQ(s.h, 30);
    // Runs for twice the keep time, so the picture survives only if each place() renews it.
    for (int i = 0; i < 2 * TextPictures::KEEP_FRAMES; ++i) {
        pics.begin_frame();
        ASSERT_TRUE(pics.place(key(1), {120, 30}, again));
        EXPECT_FALSE(again.draw);
        EXPECT_EQ(again.x, s.x);
        EXPECT_EQ(again.y, s.y);
    }
    EXPECT_EQ(pics.get_picture_count(), 1u);
}

TEST(TextPicturesTest, TextChangingEveryFrameNeverGetsAPictureNorPilesUp) {
    TextPictures pics;
    TextPictureSlot s;
    for (int i = 0; i < 500; ++i) {
        pics.begin_frame();
        // The content stays the same, but a new alpha each frame makes a new key, so none is ever
        // seen twice.
        EXPECT_FALSE(pics.place(key(7, float(i) / 500.0f), {200, 40}, s));
    }
    EXPECT_EQ(pics.get_picture_count(), 0u);
    EXPECT_LE(pics.get_tracked_count(), 2u);
}

TEST(TextPicturesTest, PicturesNotShownForAWhileGiveTheirRoomBack) {
    TextPictures pics;
    TextPictureSlot first, later;
    for (int f = 0; f < 2; ++f) {
        pics.begin_frame();
        pics.place(key(1), {300, 50}, first);
    }
    ASSERT_TRUE(first.draw);
    // Expiry happens in begin_frame(), so frames without any place() are enough to drop both the
    // picture and the record of having seen the key.
    for (int i = 0; i <= TextPictures::KEEP_FRAMES; ++i) pics.begin_frame();
    EXPECT_EQ(pics.get_picture_count(), 0u);
    EXPECT_EQ(pics.get_tracked_count(), 0u);
    for (int f = 0; f < 2; ++f) {
        pics.begin_frame();
        pics.place(key(2), {300, 50}, later);
    }
    ASSERT_TRUE(later.draw);
    // Text of the same size lands in exactly the slot the expired picture held, which shows the
    // room is reused rather than added to.
    EXPECT_EQ(later.page, first.page);
    EXPECT_EQ(later.x, first.x);
    EXPECT_EQ(later.y, first.y);
}

// A clock changing once a second for an hour among steady labels: the atlas keeps its few pages, no two
// pictures shown together share a pixel, and what does not fit (or is too large) is drawn as it is.
TEST(TextPicturesTest, AtlasStaysBoundedAndPicturesNeverOverlap) {
    TextPictures pics(256);
    std::vector<TextPictureSlot> shown;
    uint64_t clock = 1000;
    int drawn_as_is = 0;
    for (int frame = 0; frame < 60 * 60; ++frame) {
        // Gives 60 clock values, 1001 to 1060, which can't collide with label keys 1 to 30.
        if (frame % 60 == 0) ++clock;
        pics.begin_frame();
        shown.clear();
        for (uint64_t label = 1; label <= 30; ++label) {
            TextPictureSlot s;
            // Mixed sizes exercise the packing: label 7 is 40 + 49 = 89 wide and 10 + 3 * 6 = 28
            // high.
            const IVec2 size(40 + int(label * 7 % 50), 10 + int(label % 4) * 6);
            if (pics.place(key(label), size, s))
                shown.push_back(s);
            else
                drawn_as_is += frame > 2;
        }
        TextPictureSlot s;
        if (pics.place(key(clock), {90, 18}, s)) shown.push_back(s);
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_LT(shown[i].page, TextPictures::MAX_PAGES);
            ASSERT_LE(shown[i].x + shown[i].w, 256);
            ASSERT_LE(shown[i].y + shown[i].h, 256);
            for (size_t j = 0; j < i; ++j) ASSERT_FALSE(overlap(shown[i], shown[j])) << "frame " << frame;
        }
    }
    EXPECT_EQ(drawn_as_is, 0) << "the steady labels fit";
    EXPECT_LE(pics.get_page_count(), 2);
    // Allows the 30 labels plus the clock pictures not yet expired: one per 60 frames of keep
    // time, with 2 spare for the current one and rounding.
    EXPECT_LE(pics.get_picture_count(), 30u + TextPictures::KEEP_FRAMES / 60 + 2);
    TextPictureSlot s;
    pics.begin_frame();
    // This first refusal would happen at any size, so only the second call tests the width of 257
    // against a page of 256.
    pics.place(key(99), {257, 10}, s);
    pics.begin_frame();
    EXPECT_FALSE(pics.place(key(99), {257, 10}, s)) << "wider than a page";
}
