// Maps of tens of thousands of keys from a peer, a settings line or JSON decode in linear work.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "engine/io/config_file.h"
#include "engine/io/json.h"
#include "engine/io/message_codec.h"

using namespace eng;

namespace {

// A scan per insert would cost about 200 million compares at this size, while the bound below is
// 80 000, so the two outcomes lie far apart. The value has to stay under 65536, because map_packet
// writes only two bytes of each index.
constexpr uint32_t N = 20000;

// Zero padding makes text order match number order: key(0) is "k020000" and key(N - 1) is
// "k000001". Insertion order is therefore the exact reverse of sorted order, and a decoder that
// sorted its keys would be noticed.
std::string key(uint32_t i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "k%06u", N - i);  // descending: no order to lean on
    return buf;
}

std::vector<uint8_t> map_packet() {
    // Word length 1, the word "m", a value count of 1, then tag 9 for a map.
    std::vector<uint8_t> b{1, 'm', 1, 0, 0, 0, 9};
    auto u32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    u32(N);
    for (uint32_t i = 0; i < N; ++i) {
        const std::string k = key(i);
        u32(static_cast<uint32_t>(k.size()));
        b.insert(b.end(), k.begin(), k.end());
        // Tag 2 and a whole number in eight bytes, low byte first: index 1234 is 0x04D2 and goes
        // out as D2 04 and six zeros.
        b.insert(b.end(), {2, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0, 0, 0, 0, 0, 0});
    }
    return b;
}

std::string map_text() {
    std::string s = "{";
    for (uint32_t i = 0; i < N; ++i) s += (i ? ", \"" : "\"") + key(i) + "\": " + std::to_string(i);
    return s + "}";
}

}  // namespace

TEST(LargeMap, DecodesInLinearWorkAndKeepsOrder) {
    struct Case {
        const char* name;
        std::function<Dictionary()> decode;
    };
    const Case cases[] = {
        {"game packet",
         [] {
             std::string word;
             Array values;
             EXPECT_TRUE(MessageCodec::decode(map_packet(), word, values));
             return values.empty() ? Dictionary() : values[0].as_dict();
         }},
        {"settings line",
         [] {
             ConfigFile cfg;
             EXPECT_EQ(cfg.parse("[settings]\nbig=" + map_text() + "\n"), 0);
             return cfg.get_value("settings", "big").as_dict();
         }},
        {"json", [] { return parse_json_variant(map_text()).value_or(Variant()).as_dict(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter runs on from case to case, so only the difference belongs to this decode.
        const uint64_t before = Dictionary::key_compares();
        Dictionary d = c.decode();
        // A scan per insert would compare about N * N / 2 keys.
        EXPECT_LE(Dictionary::key_compares() - before, 4u * N);
        ASSERT_EQ(d.size(), N);
        if (std::string(c.name) != "json") {  // JSON objects come back sorted by key
            EXPECT_EQ(d.entries().front().first, key(0));
            EXPECT_EQ(d.entries().back().first, key(N - 1));
        }
        EXPECT_EQ(d.get(key(1234), -1).as_int(), 1234);
    }
}

TEST(LargeMap, IndexFollowsEditsInInsertionOrder) {
    Dictionary d;
    for (int i = 0; i < 100; ++i) d.set("k" + std::to_string(i), i);
    d.set("k5", -5);  // in place
    EXPECT_TRUE(d.erase("k3"));
    EXPECT_FALSE(d.erase("k3"));
    d["new"] = 7;
    Dictionary copy = d;
    while (d.size() > 4) d.erase(d.entries()[1].first);  // shrinks back below the index
    // k3 went and "new" came, so the size is 100 again, and slot 5 holds k6 after k0, k1, k2, k4
    // and k5. These checks run after d was cut down, so they also show that edits to d leave the
    // copy alone.
    ASSERT_EQ(copy.size(), 100u);
    EXPECT_EQ(copy.entries()[5].first, "k6");
    EXPECT_EQ(copy.get("k5", 0).as_int(), -5);
    EXPECT_EQ(copy.get("new", 0).as_int(), 7);
    EXPECT_FALSE(copy.has("k3"));
    for (int i = 6; i < 100; ++i) EXPECT_EQ(copy.get("k" + std::to_string(i), -1).as_int(), i);
    // Erasing slot 1 until four entries remain leaves the first key and the last three, still in
    // insertion order.
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"k0", "k98", "k99", "new"}));
    EXPECT_EQ(d.get("k99", 0).as_int(), 99);
}
