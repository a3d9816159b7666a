/*
 * Checks MessageCodec from both ends: values that are encoded must come back equal, and bytes that
 * break a rule of the layout must be refused. A message is a length-prefixed word, a 32-bit value
 * count and that many tagged values, with numbers stored low byte first. every_type supplies the
 * values of the good messages, which the tests compare, cut short, extend or corrupt. The byte
 * helpers build bad messages by hand, since encode refuses to produce them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/core/rng.h"
#include "engine/io/message_codec.h"

using namespace eng;

namespace {

// Covers the edges as well as the types: both ends of the 64-bit range, text outside ASCII, an
// empty string, an empty packed array and nesting. The map lists "b" before "a" so that a decoder
// that sorts its keys fails the order check. The round trip reads that map as entry 13, so new
// values belong after it.
Array every_type() {
    return Array{Variant(), true, false, INT64_MIN, INT64_MAX, -0.0, 1e300, std::string("Привет"), std::string(),
                 Vec2(1.5f, -2.0f), Vec3(0.1f, 2.0f, -3.0f), Color(0.1f, 0.2f, 0.3f, 0.4f),
                 Array{1, Array{"x"}}, Dictionary{{"b", 1}, {"a", Dictionary{{"k", Vec2(1, 1)}}}},
                 PackedFloat32Array{1.0f, -0.5f}, PackedFloat32Array{}};
}

// Writes the low byte first whatever the machine's own byte order: 258 becomes 2, 1, 0, 0.
void put_u32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// "w" with a count and then raw value bytes.
std::vector<uint8_t> msg(uint32_t count, std::vector<uint8_t> body) {
    // The count is written as given and not compared with the body, so a case can claim five
    // values and carry a single byte.
    std::vector<uint8_t> b{1, 'w'};
    put_u32(b, count);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

std::vector<uint8_t> f32_bytes(float f) {
    uint32_t u;
    // Copies the bit pattern, so NaN and infinity reach the buffer unchanged; 1.0f is 0x3F800000
    // and gives 00 00 80 3F.
    std::memcpy(&u, &f, 4);
    std::vector<uint8_t> b;
    put_u32(b, u);
    return b;
}

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST(MessageCodec, RoundTripOfEveryType) {
    Array vals = every_type();
    auto bytes = MessageCodec::encode("tup", vals);
    ASSERT_FALSE(bytes.empty());
    std::string word;
    Array out;
    ASSERT_TRUE(MessageCodec::decode(bytes, word, out));
    EXPECT_EQ(word, "tup");
    ASSERT_EQ(out.size(), vals.size());
    for (size_t i = 0; i < vals.size(); ++i) {
        // Types are compared on their own so that the result does not rest on how == treats values
        // of two different types.
        EXPECT_EQ(out[i].type(), vals[i].type()) << i;
        EXPECT_EQ(out[i], vals[i]) << i;
    }
    EXPECT_EQ(out[13].as_dict().keys(), (std::vector<std::string>{"b", "a"}));  // map order kept
    // Fixed little-endian layout.
    auto one = MessageCodec::encode("ab", Array{258});
    // Length 2 and "ab", a count of 1, tag 2 for a whole number, then 258 (0x0102) in eight bytes.
    // Changing this layout breaks peers that still use the old one, even if the round trip above
    // keeps passing.
    std::vector<uint8_t> expect{2, 'a', 'b', 1, 0, 0, 0, 2, 2, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(one, expect);
}

TEST(MessageCodec, EncodeRefusesWhatDecodeWouldReject) {
    EXPECT_TRUE(MessageCodec::encode("", {}).empty());
    EXPECT_TRUE(MessageCodec::encode(std::string(65, 'x'), {}).empty());
    EXPECT_TRUE(MessageCodec::encode("w", {NAN}).empty());
    EXPECT_TRUE(MessageCodec::encode("w", {Vec3(0, INFINITY, 0)}).empty());
    // 0xC3 opens a two-byte UTF-8 sequence whose second byte is missing.
    EXPECT_TRUE(MessageCodec::encode("w", {std::string("\xc3")}).empty());
    EXPECT_TRUE(MessageCodec::encode("w", {std::string(5u << 20, 'a')}).empty());
    Variant deep = Array{};
    for (int i = 0; i < 40; ++i) deep = Array{deep};
    EXPECT_TRUE(MessageCodec::encode("w", {deep}).empty());
    // This pair pins the limit from both sides: MAX_VALUES is accepted and one more is refused.
    EXPECT_TRUE(MessageCodec::encode("w", Array(MessageCodec::MAX_VALUES + 1)).empty());
    EXPECT_FALSE(MessageCodec::encode("w", Array(MessageCodec::MAX_VALUES)).empty());
    EXPECT_FALSE(MessageCodec::encode("w", {}).empty());
}

TEST(MessageCodec, MalformedInputsAreRejected) {
    std::vector<uint8_t> deep;
    // Forty lists, each holding one value, around a nil: well formed apart from its depth.
    for (int i = 0; i < 40; ++i) {
        deep.push_back(8);
        put_u32(deep, 1);
    }
    deep.push_back(0);
    std::vector<uint8_t> big_len{4};
    put_u32(big_len, 0xFFFFFFFFu);
    std::vector<uint8_t> big_list{8};
    put_u32(big_list, 100000000u);
    std::vector<uint8_t> big_packed{10};
    put_u32(big_packed, 2);
    auto ok = MessageCodec::encode("word", every_type());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The NaN and Inf cases spell 0x7FF8000000000000 and 0x7FF0000000000000 low byte first. 0xC3
    // 0x28 is a lead byte without its continuation, and 0xC0 0xAF is "/" stretched to two bytes,
    // which UTF-8 forbids.
    const Case cases[] = {
        {"empty", {}},
        {"zero word length", {0, 0, 0, 0, 0}},
        {"word longer than buffer", {10, 'a'}},
        {"word not utf-8", {1, 0xff, 0, 0, 0, 0}},
        {"count missing", {1, 'w', 1}},
        {"count beyond data", msg(5, {0})},
        {"unknown tag", msg(1, {99})},
        {"flag not 0/1", msg(1, {1, 2})},
        {"whole truncated", msg(1, {2, 1, 2, 3})},
        {"real NaN", msg(1, {3, 0, 0, 0, 0, 0, 0, 0xf8, 0x7f})},
        {"real Inf", msg(1, {3, 0, 0, 0, 0, 0, 0, 0xf0, 0x7f})},
        {"vec3 with NaN", msg(1, cat({{6}, f32_bytes(1), f32_bytes(NAN), f32_bytes(1)}))},
        {"colour with Inf", msg(1, cat({{7}, f32_bytes(1), f32_bytes(1), f32_bytes(1), f32_bytes(INFINITY)}))},
        {"packed with NaN", msg(1, cat({big_packed, f32_bytes(1), f32_bytes(NAN)}))},
        {"packed truncated", msg(1, cat({big_packed, f32_bytes(1)}))},
        {"text length beyond buffer", msg(1, big_len)},
        {"text not utf-8", msg(1, {4, 2, 0, 0, 0, 0xc3, 0x28})},
        {"overlong utf-8", msg(1, {4, 2, 0, 0, 0, 0xc0, 0xaf})},
        {"list count beyond buffer", msg(1, big_list)},
        {"map duplicate key", msg(1, {9, 2, 0, 0, 0, 1, 0, 0, 0, 'k', 0, 1, 0, 0, 0, 'k', 0})},
        {"map key truncated", msg(1, {9, 1, 0, 0, 0, 9, 0, 0, 0, 'k'})},
        {"nesting deeper than 32", msg(1, deep)},
        {"trailing bytes", cat({ok, {0}})},
        {"good message cut short", std::vector<uint8_t>(ok.begin(), ok.end() - 1)},
    };
    for (const auto& c : cases) {
        // Marker values: a failed decode must leave the caller's word and values as they were, not
        // half filled.
        std::string word = "keep";
        Array vals{1};
        EXPECT_FALSE(MessageCodec::decode(c.bytes, word, vals)) << c.name;
        EXPECT_EQ(word, "keep") << c.name;
        EXPECT_EQ(vals.size(), 1u) << c.name;
    }
    // A nil takes one byte, its tag, so the count agrees with the body here and it is the number
    // of values that breaks the rule.
    std::vector<uint8_t> many_nils = msg(static_cast<uint32_t>(MessageCodec::MAX_VALUES + 1),
                                         std::vector<uint8_t>(MessageCodec::MAX_VALUES + 1, 0));
    std::string w0;
    Array v0;
    EXPECT_FALSE(MessageCodec::decode(many_nils, w0, v0));
    std::vector<uint8_t> huge(MessageCodec::MAX_MESSAGE_BYTES + 1, 0);
    std::string w;
    Array v;
    EXPECT_FALSE(MessageCodec::decode(huge, w, v));
    // Every prefix of a good message is rejected.
    for (size_t n = 0; n < ok.size(); ++n) EXPECT_FALSE(MessageCodec::decode(ok.data(), n, w, v)) << n;
}

TEST(MessageCodec, RandomBytesNeverCrash) {
    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    Rng rng(12345);
    auto good = MessageCodec::encode("hit", every_type());
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        std::vector<uint8_t> buf;
        if (i % 2 == 0) {
            buf.resize(static_cast<size_t>(rng.randi_range(0, 96)));
            for (auto& b : buf) b = static_cast<uint8_t>(rng.randi() & 0xff);
            // Plausible headers reach deeper into the decoder.
            if (buf.size() > 6 && i % 4 == 0) {
                // A one-byte word and a count of at most four; the word itself and the bytes after
                // the header stay random.
                buf[0] = 1;
                buf[2] = static_cast<uint8_t>(rng.randi_range(0, 4));
                buf[3] = buf[4] = buf[5] = 0;
            }
        } else {
            buf = good;  // a good message with a few bytes flipped or cut
            int flips = static_cast<int>(rng.randi_range(1, 4));
            // Each round toggles one bit. Two rounds can hit the same bit and cancel out, which
            // leaves the good message whole.
            for (int f = 0; f < flips; ++f)
                buf[static_cast<size_t>(rng.randi_range(0, static_cast<int64_t>(buf.size()) - 1))] ^=
                    static_cast<uint8_t>(1u << rng.randi_range(0, 7));
            if (rng.randi_range(0, 3) == 0) buf.resize(static_cast<size_t>(rng.randi_range(0, static_cast<int64_t>(buf.size()))));
        }
        std::string w;
        Array v;
        if (MessageCodec::decode(buf, w, v)) {
            ++accepted;
            // Whatever is accepted re-encodes to a message that decodes the same.
            auto again = MessageCodec::encode(w, v);
            std::string w2;
            Array v2;
            // A refused encode returns an empty buffer, which decode rejects, so this also catches
            // values that decode lets in but encode will not write.
            ASSERT_TRUE(MessageCodec::decode(again, w2, v2));
            EXPECT_EQ(v2, v);
        }
    }
    // Without an accepted message the re-encoding branch above would not have run at all.
    EXPECT_GT(accepted, 0);
}
