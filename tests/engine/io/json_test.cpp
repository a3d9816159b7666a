/*
 * Checks that variants survive a trip through JSON text and that malformed or deeply nested input
 * gives an empty result or a trimmed value instead of an exception.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/io/json.h"

using namespace eng;

TEST(Json, VariantRoundTripAndShapes) {
    Variant v = Dictionary{{"n", Variant()}, {"b", true}, {"i", -5}, {"r", 0.5}, {"s", "тест"},
                           {"a", Array{1, "x", Array{}}}, {"d", Dictionary{{"k", 2}}}};
    auto back = parse_json_variant(to_json_text(v));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, v);
    // A vector is written as a plain list, and whole components keep their ".0".
    EXPECT_EQ(to_json_text(Variant(Vec3(1, 2, 3))), "[1.0,2.0,3.0]");
    EXPECT_EQ(to_json_text(Variant(NAN)), "null");
    // A lone 0xFF is not valid UTF-8; the three expected bytes encode U+FFFD, the replacement
    // character.
    EXPECT_EQ(to_json_text(Variant(std::string("\xff"))), "\"\xEF\xBF\xBD\"");  // replaced, not thrown
}

TEST(Json, BadTextNeverThrows) {
    for (const char* bad : {"", "{", "[1,", "{\"a\":}", "nul", "\"\\u12\"", "1 2", "{\"a\" 1}"})
        EXPECT_FALSE(parse_json_variant(bad).has_value()) << bad;
    std::string deep(100000, '[');
    EXPECT_FALSE(parse_json(deep).has_value());
    std::string nested = std::string(200, '[') + std::string(200, ']');
    auto v = parse_json_variant(nested);  // deep parts become nil, no stack blow-up
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->type(), Variant::Type::ARRAY);
}
