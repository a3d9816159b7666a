/*
 * Checks rotations, transforms, boxes, scalar helpers and colours against values worked out by
 * hand, and so pins the conventions the engine relies on: Y up, -Z forward and YXZ Euler order.
 */
#include <gtest/gtest.h>

#include "engine/core/color.h"
#include "engine/core/math.h"

using namespace eng;

static void expect_vec(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(CoreMath, EulerYXZRoundTrips) {
    const Vec3 cases[] = {{0.3f, 1.2f, -0.4f}, {-1.0f, -2.5f, 0.9f}, {0.0f, 3.0f, 0.0f}, {1.4f, 0.2f, 0.1f}};
    for (auto e : cases) {
        Basis b = Basis::from_euler(e);
        // Compares a rotated vector, not the angles, since different Euler angles can describe the
        // same rotation.
        expect_vec(Basis::from_euler(b.get_euler()) * Vec3(1, 2, 3), b * Vec3(1, 2, 3));
    }
    // Yaw turns forward (-Z) toward -X for a positive angle (Y up, right-handed).
    expect_vec(Basis::from_euler({0, PI / 2, 0}) * Vec3(0, 0, -1), Vec3(-1, 0, 0));
    // YXZ order: pitch happens in the yawed frame.
    Basis b = Basis::from_euler({0.5f, 1.0f, 0});
    expect_vec(b * Vec3(0, 0, -1), Basis::from_euler({0, 1.0f, 0}) * (Basis::from_euler({0.5f, 0, 0}) * Vec3(0, 0, -1)));
}

TEST(CoreMath, LookingAtFacesTargetAndSurvivesParallelUp) {
    Basis b = Basis::looking_at(Vec3(3, 0, 4));
    expect_vec(-b.z(), glm::normalize(Vec3(3, 0, 4)));
    // Straight up is parallel to the default up vector, where a plain cross product would be zero.
    // The result must still be finite and right-handed, hence a determinant of 1.
    Basis up = Basis::looking_at(Vec3(0, 5, 0));
    expect_vec(-up.z(), Vec3(0, 1, 0));
    EXPECT_NEAR(glm::determinant(up.m), 1.0f, 1e-4f);
    EXPECT_TRUE(is_finite(up.x()) && is_finite(up.y()));
}

TEST(CoreMath, ScalarHelpers) {
    // For smoothstep(2, 4, 3.5), t is 0.75 and 3t² - 2t³ = 0.84375. Angles take the short way
    // round, and flat_distance ignores Y: 3 and 4 give 5.
    struct Case { float got, want; } cases[] = {
        {move_toward(0.0f, 10.0f, 3.0f), 3.0f},  {move_toward(9.0f, 10.0f, 3.0f), 10.0f},
        {move_toward(0.0f, -10.0f, 3.0f), -3.0f}, {smoothstep(0.0f, 1.0f, 0.5f), 0.5f},
        {smoothstep(0.0f, 1.0f, -1.0f), 0.0f},   {smoothstep(2.0f, 4.0f, 3.5f), 0.84375f},
        {wrapf(370.0f, 0.0f, 360.0f), 10.0f},    {wrapf(-10.0f, 0.0f, 360.0f), 350.0f},
        {lerp_angle(0.1f, TAU - 0.1f, 0.5f), 0.0f}, {angle_difference(3.0f, -3.0f), TAU - 6.0f},
        {flat_distance({0, 5, 0}, {3, -2, 4}), 5.0f}, {lerp(2.0f, 4.0f, 0.25f), 2.5f},
    };
    for (auto& c : cases) EXPECT_NEAR(c.got, c.want, 1e-4f);
    EXPECT_EQ(wrapi(-1, 0, 5), 4);
}

TEST(CoreMath, TransformInverseAndAabb) {
    // The scale of 2 means the inverse has to undo more than a rotation.
    Transform3D t(Basis::from_euler({0.3f, 1.1f, 0.2f}).scaled_local({2, 2, 2}), {1, 2, 3});
    expect_vec(t.affine_inverse().xform(t.xform({4, 5, 6})), {4, 5, 6});
    AABB box{{-1, -1, -1}, {2, 2, 2}};
    AABB moved = box.transformed(Transform3D(Basis(), {10, 0, 0}));
    expect_vec(moved.position, {9, -1, -1});
    // x = 5 lies in the gap between the boxes, which the merged box, from -1 to 11, must cover.
    EXPECT_TRUE(box.merge(moved).has_point({5, 0, 0}));
    EXPECT_FALSE(box.intersects(moved));
}

TEST(CoreColor, LightenDarkenLerp) {
    Color c(0.5f, 0.2f, 0.0f, 1.0f);
    Color l = c.lightened(0.5f), d = c.darkened(0.5f), m = c.lerp(Color(1, 1, 1, 0), 0.5f);
    EXPECT_FLOAT_EQ(l.r, 0.75f);
    EXPECT_FLOAT_EQ(d.g, 0.1f);
    EXPECT_FLOAT_EQ(m.a, 0.5f);
    // Red is the highest byte and alpha the lowest, and 0x80 must survive the trip through float.
    EXPECT_EQ(Color::hex(0xff000080).to_rgba32(), 0xff000080u);
}
