/*
 * Pins how a variant converts, compares and prints. Whole and real numbers convert into each
 * other, while the other mismatched getters tried here return the caller's default.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/variant.h"

using namespace eng;

TEST(Variant, TypedGettersAndDefaults) {
    EXPECT_EQ(Variant().type(), Variant::Type::NIL);
    EXPECT_EQ(Variant(3).as_int(), 3);
    EXPECT_EQ(Variant(3.9).as_int(), 3);
    // 1e30 is beyond 64 bits and NaN has no whole value; a plain C++ cast of either would be
    // undefined, so the default comes back.
    EXPECT_EQ(Variant(1e30).as_int(-1), -1);
    EXPECT_EQ(Variant(NAN).as_int(-1), -1);
    EXPECT_DOUBLE_EQ(Variant(4).as_float(), 4.0);
    EXPECT_EQ(Variant("x").as_int(7), 7);
    EXPECT_TRUE(Variant(true).as_bool(false));
    EXPECT_TRUE(Variant(1).as_bool(true));  // no guessing: a number is not a flag
    EXPECT_FALSE(Variant(1).as_bool(false));
    EXPECT_EQ(Variant(5).as_string("d"), "d");
    EXPECT_EQ(Variant(Vec3(1, 2, 3)).as_vec3(), Vec3(1, 2, 3));
    EXPECT_EQ(Variant(Vec2(1, 2)).as_vec3(Vec3(9)), Vec3(9));
    EXPECT_TRUE(Variant(2).is_num());
    EXPECT_TRUE(Variant(2.5).is_num());
    EXPECT_FALSE(Variant("2").is_num());
}

TEST(Variant, EqualityAndText) {
    EXPECT_EQ(Variant(1), Variant(1.0));
    EXPECT_NE(Variant(1), Variant(true));
    EXPECT_NE(Variant("1"), Variant(1));
    EXPECT_EQ(Variant(Array{1, "a"}), Variant(Array{1, "a"}));
    Dictionary a{{"x", 1}, {"y", 2}}, b{{"y", 2}, {"x", 1}};
    // Pair order does not affect equality, yet keys() keeps insertion order, and setting an
    // existing key leaves its place alone.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.keys(), (std::vector<std::string>{"x", "y"}));
    a.set("x", 5);
    EXPECT_EQ(a.keys().front(), "x");
    EXPECT_EQ(Variant(Array{1, 0.5, "a", Variant(), Vec2(1, 2)}).to_string(), "[1, 0.5, \"a\", null, (1, 2)]");
    EXPECT_EQ(Variant(Dictionary{{"k", true}}).to_string(), "{\"k\": true}");
    EXPECT_EQ(Variant("plain").to_string(), "plain");
    // The float is widened to double and printed in full, while vector components print in short
    // float form.
    EXPECT_EQ(Variant(0.1f).to_string(), "0.10000000149011612");
    EXPECT_EQ(Variant(Vec3(0.1f, 0, 0)).to_string(), "(0.1, 0, 0)");
}
