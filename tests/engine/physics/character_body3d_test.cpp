/*
 * Runs a character body through small scenes in fixed physics steps, then checks where it ended up
 * and which contacts it met. Walker applies gravity, lets the test's control change the velocity,
 * moves, and counts floor, wall and ceiling contacts, so a check can judge the whole run and not
 * just its last step. Mover provides ground that carries the body along. The expected distances
 * rest on 60 steps to a second.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/physics/character_body3d.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/static_body3d.h"
#include "engine/scene/scene_tree.h"

using namespace eng;

namespace {

constexpr float GRAVITY = 16.0f;

// A player-sized body: capsule 0.35 × 1.75 with its feet at the origin.
class Walker : public CharacterBody3D {
public:
    Walker() {
        // Lifting the capsule by half its height puts its lowest point at the node's origin, so
        // get_position().y reads as the height of the feet.
        add_shape(Shape3D::capsule(0.35f, 1.75f), Transform3D(Basis(), Vec3(0, 0.875f, 0)));
        // The scenes depend on these two limits: 50° lies between the 45° slope that is climbed
        // and the 60° one that stops the body, and 0.4 lies between the 0.3 ledge that is snapped
        // down and the 0.6 one that is a fall.
        floor_max_angle = deg_to_rad(50.0f);
        floor_snap_length = 0.4f;
    }
    std::function<void(Walker&, float)> control;
    int steps = 0, floor_steps = 0, wall_steps = 0, ceiling_steps = 0;
    float max_y = -1e9f;

    void _physics_process(double delta) override {
        const float dt = static_cast<float>(delta);
        velocity.y -= GRAVITY * dt;
        // Control runs after gravity, so a jump it sets replaces the whole vertical speed. It also
        // runs before `steps` is raised, so it sees 0 during the first step.
        if (control) control(*this, dt);
        move_and_slide();
        ++steps;
        floor_steps += is_on_floor();
        wall_steps += is_on_wall();
        ceiling_steps += is_on_ceiling();
        max_y = std::max(max_y, get_position().y);
    }
};

// Moves and turns itself at a constant rate every fixed step.
class Mover : public StaticBody3D {
public:
    Vec3 speed{0.0f};
    float spin = 0.0f;  // rad/s about Y
    void _physics_process(double delta) override {
        translate(speed * static_cast<float>(delta));
        if (spin != 0.0f) rotate_y(spin * static_cast<float>(delta));
    }
};

StaticBody3D* add_box(Node* parent, const Vec3& size, const Vec3& centre, uint32_t layer = 1) {
    auto* b = parent->add<StaticBody3D>();
    b->add_shape(Shape3D::box(size));
    b->set_position(centre);
    b->set_collision_layer(layer);
    return b;
}

// Flat ground for x < x0, then a slope rising at `deg` toward +x, as one triangle mesh.
void add_slope(Node* parent, float x0, float deg) {
    // The height gained over a run of 20: 20 at 45° and about 34.6 at 60°.
    const float top = 20.0f * std::tan(deg_to_rad(deg));
    // Two triangles for the flat part and two for the slope, all wound counter-clockwise as seen
    // from above so that their normals point up. Both parts share the edge at x0, so the body
    // crosses a seam inside one mesh.
    std::vector<Vec3> f = {
        {-20, 0, -20}, {x0, 0, 20}, {x0, 0, -20},  {-20, 0, -20}, {-20, 0, 20}, {x0, 0, 20},
        {x0, 0, -20},  {x0, 0, 20}, {x0 + 20, top, 20}, {x0, 0, -20}, {x0 + 20, top, 20}, {x0 + 20, top, -20},
    };
    auto* b = parent->add<StaticBody3D>();
    b->add_shape(Shape3D::triangles(f));
}

// `y` is the height of the top surface; the box is 1 thick, so its centre lies half a unit lower.
void add_ground(Node* parent, float y = 0.0f) { add_box(parent, Vec3(200, 1, 200), Vec3(0, y - 0.5f, 0)); }

struct Case {
    const char* name;
    std::function<void(Node*)> build;
    Vec3 start;
    std::function<void(Walker&, float)> control;
    int steps;
    std::function<void(const Walker&)> check;
};

// Leaves the vertical speed alone, which keeps gravity and falls working while the body walks.
void walk(Walker& w, const Vec3& v) {
    w.velocity.x = v.x;
    w.velocity.z = v.z;
}

}  // namespace

TEST(CharacterBody3D, MovesAndSlidesLikeAPlayer) {
    const Case cases[] = {
        {"flat ground", [](Node* r) { add_ground(r); }, Vec3(0, 0, 0),
         [](Walker& w, float) { walk(w, Vec3(4, 0, 0)); }, 60,
         [](const Walker& w) {
             EXPECT_NEAR(w.get_position().x, 4.0f, 0.1f);
             EXPECT_NEAR(w.get_position().y, 0.0f, 0.02f);
             EXPECT_EQ(w.floor_steps, w.steps);
             EXPECT_NEAR(w.get_floor_normal().y, 1.0f, 1e-3f);
             // The floor takes away what gravity adds in each step; otherwise the downward speed
             // would build up while standing.
             EXPECT_NEAR(w.velocity.y, 0.0f, 1e-4f);
         }},
        {"climbs a 45° slope", [](Node* r) { add_slope(r, 1.0f, 45.0f); }, Vec3(0, 0, 0),
         [](Walker& w, float) { walk(w, Vec3(4.6f, 0, 0)); }, 120,
         [](const Walker& w) {
             EXPECT_GT(w.get_position().y, 1.5f);
             EXPECT_TRUE(w.is_on_floor());
             EXPECT_NEAR(w.get_floor_angle(), deg_to_rad(45.0f), 0.02f);
         }},
        {"stopped by a 60° slope", [](Node* r) { add_slope(r, 1.0f, 60.0f); }, Vec3(0, 0, 0),
         [](Walker& w, float) { walk(w, Vec3(4.6f, 0, 0)); }, 120,
         [](const Walker& w) {
             // The peak is checked instead of the final height, so climbing a little and sliding
             // back down would still fail.
             EXPECT_LT(w.max_y, 0.05f);
             EXPECT_LT(w.get_position().x, 1.0f);
             EXPECT_GT(w.wall_steps, 0);
         }},
        {"snaps down a 0.3 m ledge",
         [](Node* r) {
             // The tops are at 0 and -0.3. Starting at x = -1 with speed 3, the body crosses the
             // edge at x = 0 after about 20 of the 60 steps.
             add_box(r, Vec3(20, 1, 20), Vec3(-10, -0.5f, 0));
             add_box(r, Vec3(20, 1, 20), Vec3(10, -0.8f, 0));
         },
         Vec3(-1, 0, 0), [](Walker& w, float) { walk(w, Vec3(3, 0, 0)); }, 60,
         [](const Walker& w) {
             // The drop is shorter than the snap length, so the body must be on the floor in every
             // single step, including those at the edge.
             EXPECT_EQ(w.floor_steps, w.steps);
             EXPECT_NEAR(w.get_position().y, -0.3f, 0.02f);
         }},
        {"falls off a 0.6 m ledge",
         [](Node* r) {
             add_box(r, Vec3(20, 1, 20), Vec3(-10, -0.5f, 0));
             add_box(r, Vec3(20, 1, 20), Vec3(10, -1.1f, 0));
         },
         Vec3(-1, 0, 0), [](Walker& w, float) { walk(w, Vec3(3, 0, 0)); }, 60,
         [](const Walker& w) {
             // This drop exceeds the snap length, so some steps are spent in the air. Falling 0.6
             // takes about 0.27 s, which leaves time to land before the run ends.
             EXPECT_LT(w.floor_steps, w.steps);
             EXPECT_NEAR(w.get_position().y, -0.6f, 0.02f);
             EXPECT_TRUE(w.is_on_floor());
         }},
        {"slides along a wall met at 45°",
         [](Node* r) {
             add_ground(r);
             add_box(r, Vec3(40, 4, 1), Vec3(0, 2, 1.5f));  // face at z = 1
         },
         Vec3(0, 0, 0), [](Walker& w, float) { walk(w, Vec3(3, 0, 3)); }, 60,
         [](const Walker& w) {
             EXPECT_NEAR(w.get_position().z, 1.0f - 0.35f, 0.02f);
             EXPECT_NEAR(w.get_position().x, 3.0f, 0.05f);  // the part along the wall is kept
             // The capsule reaches the wall after 0.65 / 3 s, about 13 steps, so some 47 steps of
             // contact remain and 30 is a loose bound.
             EXPECT_GT(w.wall_steps, 30);
             EXPECT_NEAR(w.get_wall_normal().z, -1.0f, 1e-3f);
             EXPECT_NEAR(w.get_position().y, 0.0f, 0.02f);
         }},
        {"a ceiling stops a jump",
         [](Node* r) {
             add_ground(r);
             add_box(r, Vec3(10, 1, 10), Vec3(0, 2.7f, 0));  // underside at 2.2
         },
         Vec3(0, 0, 0),
         [](Walker& w, float) {
             if (w.steps == 0) w.velocity.y = 5.2f;
         },
         40,
         [](const Walker& w) {
             // Unhindered, the jump would rise 5.2² / (2 · 16) = 0.845, but there is only 2.2 -
             // 1.75 = 0.45 of headroom. One contact means that the upward speed was lost at once,
             // instead of pressing the body against the ceiling for several steps.
             EXPECT_EQ(w.ceiling_steps, 1);
             EXPECT_LE(w.max_y + 1.75f, 2.2f + 1e-3f);
             EXPECT_GT(w.max_y + 1.75f, 2.15f);
             EXPECT_TRUE(w.is_on_floor());  // back down
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tree for each case, so bodies of one scene cannot touch those of the next.
        SceneTree tree;
        c.build(tree.get_root());
        auto* w = tree.get_root()->add<Walker>();
        w->set_position(c.start);
        w->control = c.control;
        for (int i = 0; i < c.steps; ++i) tree.physics_step();
        c.check(*w);
    }
}

TEST(CharacterBody3D, MovingBoxCarriesTheBodyStandingOnIt) {
    SceneTree tree;
    add_ground(tree.get_root(), -5.0f);
    auto* deck = tree.get_root()->add<Mover>();
    deck->add_shape(Shape3D::box(Vec3(6, 1, 6)));
    deck->set_position(Vec3(0, -0.5f, 0));
    deck->speed = Vec3(2, 0, 0);
    auto* w = tree.get_root()->add<Walker>();
    for (int i = 0; i < 60; ++i) tree.physics_step();
    // One step of lag: the deck's motion is measured at the end of each step.
    EXPECT_NEAR(w->get_position().x, 2.0f, 2.0f / 60.0f + 0.01f);
    EXPECT_NEAR(w->get_position().y, 0.0f, 0.02f);
    EXPECT_TRUE(w->is_on_floor());
    EXPECT_NEAR(w->get_platform_velocity().x, 2.0f, 1e-3f);
    EXPECT_EQ(w->get_floor_collider(), deck);

    // Jumping off keeps the deck's speed.
    w->control = [](Walker& b, float) {
        // Sixty steps are already counted, so this fires in the very next step and in no other.
        if (b.steps == 60) b.velocity.y = 5.2f;
    };
    tree.physics_step();
    EXPECT_FALSE(w->is_on_floor());
    // The control changes only the vertical speed, so the 2 along x can only come from the deck.
    EXPECT_NEAR(w->velocity.x, 2.0f, 1e-3f);
}

TEST(CharacterBody3D, TurningDeckCarriesTheBodyAround) {
    SceneTree tree;
    auto* deck = tree.get_root()->add<Mover>();
    // The shape is lowered instead of the node, which puts the top at y = 0 and lets the deck turn
    // about the Y axis through the origin.
    deck->add_shape(Shape3D::box(Vec3(12, 1, 12)), Transform3D(Basis(), Vec3(0, -0.5f, 0)));
    deck->spin = PI / 4;  // a quarter turn in two seconds
    auto* w = tree.get_root()->add<Walker>();
    w->set_position(Vec3(3, 0, 0));
    for (int i = 0; i < 120; ++i) tree.physics_step();
    // Turning +Y by 90° takes (3, 0, 0) to (0, 0, -3); a step behind at most.
    const float lag = 3.0f * PI / 4 / 60.0f;
    EXPECT_NEAR(w->get_position().x, 0.0f, lag + 0.02f);
    EXPECT_NEAR(w->get_position().z, -3.0f, 0.05f);
    // Carrying the body straight along the tangent in each step would drift outward by about 0.031
    // over 120 steps, just past this tolerance; the body has to follow the arc.
    EXPECT_NEAR(glm::length(Vec2(w->get_position().x, w->get_position().z)), 3.0f, 0.03f);
    EXPECT_TRUE(w->is_on_floor());
}

TEST(CharacterBody3D, RecoversFromOverlapAndReportsCollisions) {
    SceneTree tree;
    add_ground(tree.get_root());
    auto* w = tree.get_root()->add<Walker>();
    w->set_position(Vec3(0, -0.2f, 0));  // sunk into the ground
    tree.physics_step();
    EXPECT_NEAR(w->get_position().y, 0.0f, 0.01f);
    EXPECT_TRUE(w->is_on_floor());
    // Asserted, not merely expected, because the next line dereferences the last collision.
    ASSERT_GT(w->get_slide_collision_count(), 0);
    EXPECT_NEAR(w->get_last_slide_collision()->normal.y, 1.0f, 1e-3f);
    EXPECT_EQ(w->get_slide_collision(99), nullptr);
}

TEST(CharacterBody3D, WallMovedIntoTheBodyPushesItOut) {
    SceneTree tree;
    add_ground(tree.get_root());
    // The near face starts at x = 1.5, well clear of the capsule's radius of 0.35, so the first
    // steps only settle the body on the ground.
    auto* wall = add_box(tree.get_root(), Vec3(1, 4, 4), Vec3(2, 2, 0));
    auto* w = tree.get_root()->add<Walker>();
    for (int i = 0; i < 5; ++i) tree.physics_step();
    wall->set_position(Vec3(0.6f, 2, 0));  // its face now at x 0.1, inside the capsule
    tree.physics_step();
    // No control is set, so the sideways move comes from resolving the overlap alone: the face at
    // 0.1 less the radius gives -0.25. The height must not change, as the way out is sideways and
    // not up.
    EXPECT_NEAR(w->get_position().x, 0.1f - 0.35f, 0.01f);
    EXPECT_NEAR(w->get_position().y, 0.0f, 0.01f);
}

TEST(CharacterBody3D, WildVelocitiesStayInTheWorld) {
    SceneTree tree;
    add_ground(tree.get_root());
    auto* w = tree.get_root()->add<Walker>();
    w->velocity = Vec3(NAN, 0, 0);
    tree.physics_step();
    EXPECT_TRUE(is_finite(w->get_position()));
    w->velocity = Vec3(1e30f, 0, 0);
    // One step has been counted by now, so the huge speed is set for the coming step; applied in
    // full, it would carry the body about 1.7e28 units away.
    w->control = [](Walker& b, float) { b.velocity.x = b.steps == 1 ? 1e30f : 0.0f; };
    tree.physics_step();
    EXPECT_TRUE(is_finite(w->get_position()));
    EXPECT_LE(w->get_position().x, 100.0f + 1e-3f);
}
