// The sea monster's tentacles on the finished ship afloat: two grabs gripping the rails and a slam lying
// across the deck (shots under build/render_shots/).
#include <memory>
#include <string>

#include "game/voyage/afloat_hull.h"
#include "game/voyage/kraken_tentacle.h"
#include "game/voyage/ship_afloat.h"
#include "game/voyage/shipyard.h"
#include "game/voyage/voyage.h"
#include "render/voyage/ship_render_fixture.h"

using namespace render_test;
using game::KrakenTentacle;

namespace {

// Adds a sea at level 0 to the ship's stage and measures squares of pixels around projected
// points, not fixed places on the screen.
class TentacleRenderTest : public ShipRenderTest {
public:
    void SetUp() override {
        ShipRenderTest::SetUp();
        // A skip raised in the base only returns from the base, so it is asked again before the
        // scene is touched.
        if (IsSkipped()) return;
        add_mesh(PrimitiveMesh::plane(Vec2(400.0f)), Color(0.1f, 0.24f, 0.32f), Vec3(0.0f));
    }
    // A tentacle beside the hull at (x, z) of the ship's frame, facing across it.
    KrakenTentacle* tentacle(bool grab, float x, float z) {
        auto t = std::make_unique<KrakenTentacle>();
        t->grab = grab;
        t->setup(1);
        t->side = x < 0.0f ? -1.0f : 1.0f;
        Vec3 at = ship->to_global(Vec3(x, 0.0f, z));
        // The ship's own height and tilt must not lift the tentacle's foot off the sea at 0.
        at.y = 0.0f;
        t->set_position(at);
        // A yaw in world terms, so it fits a ship heading 0: x = 2.6 gives a quarter turn that
        // points local +z along -x, inboard.
        t->set_rotation(Vec3(0.0f, x < 0.0f ? eng::PI * 0.5f : -eng::PI * 0.5f, 0.0f));
        // The tree takes ownership; the pointer handed back is good only while the node lives.
        return static_cast<KrakenTentacle*>(root->add_child(std::move(t)));
    }
    static int changed(const Image& a, const Image& b, const Vec2& c, int r) {
        return ShipRenderTest::changed(a, b, int(c.x) - r, int(c.y) - r, 2 * r, 2 * r);
    }
    // The tentacles' purple skin: red and blue above green.
    static int skin(const Image& img, const Vec2& c, int r) {
        int n = 0;
        for (int y = std::max(int(c.y) - r, 0); y < std::min(int(c.y) + r, SIZE.y); ++y)
            for (int x = std::max(int(c.x) - r, 0); x < std::min(int(c.x) + r, SIZE.x); ++x) {
                const Color p = img.get_pixel(x, y);
                // Ratios, not differences, so shade matters little: (0.4, 0.2, 0.3) passes, and so
                // does the same at half the light.
                if (p.r > p.g * 1.25f && p.b > p.g * 1.1f) ++n;
            }
        return n;
    }
    // Set by the test before the first tentacle() call, which reads it unchecked.
    game::ShipAfloat* ship = nullptr;
};

TEST_F(TentacleRenderTest, GrabsOnTheRailsAndASlamAcrossTheDeck) {
    game::Shipyard* yard = finished_yard();
    ship = root->add<game::ShipAfloat>();
    ship->setup(yard, Vec3(0.0f, 0.0f, 40.0f), 0.0f);
    auto* voyage = root->add<game::Voyage>();
    voyage->ship = new game::AfloatHull(ship);
    KrakenTentacle* port = tentacle(true, 2.6f, 1.2f);
    KrakenTentacle* star = tentacle(true, -2.6f, -1.0f);
    KrakenTentacle* slam = tentacle(false, 2.8f, -1.8f);
    // 2.5 seconds in all, in which both grabs must reach their hold.
    for (int i = 0; i < 75; ++i) tree->step_frame(1.0 / 30.0);
    ASSERT_EQ(port->pose, KrakenTentacle::HOLD);
    ASSERT_EQ(star->pose, KrakenTentacle::HOLD);
    // The slam mid-way through its lying on the deck.
    slam->slam_dist = 2.0f;
    slam->pose_for_test(KrakenTentacle::LIE, 0.4);
    tree->step_frame(1.0 / 60.0);
    ASSERT_EQ(slam->pose, KrakenTentacle::LIE);

    Camera3D* cam = add_camera(ship->to_global(Vec3(6.5f, 6.0f, -7.0f)), ship->to_global(Vec3(0.0f, 0.8f, 0.0f)), 60.0f);
    const Image with = render("tentacles_on_rails", SIZE);
    // No step is taken between the pictures, so the ship stays put and the tentacles alone make
    // the difference.
    for (KrakenTentacle* t : {port, star, slam}) t->hide();
    const Image bare = render("tentacles_on_rails_bare", SIZE);

    const Vec2 p = cam->unproject_position(port->to_global(port->rail_point()), SIZE);
    const Vec2 s = cam->unproject_position(star->to_global(star->rail_point()), SIZE);
    const Vec2 l = cam->unproject_position(slam->to_global(slam->curve()[12]), SIZE);
    // A radius of 25 is a square of 2500 pixels, so 500 is a fifth of it.
    EXPECT_GT(changed(with, bare, p, 25), 500) << "the near grab over its rail";
    EXPECT_GT(changed(with, bare, s, 20), 250) << "the far grab over the other rail";
    EXPECT_GT(changed(with, bare, l, 20), 250) << "the slam lying across the deck";
    EXPECT_GT(skin(with, p, 25), 150);
    EXPECT_LT(skin(bare, p, 25), 20) << "the ship and the sea are not purple";
}

}  // namespace
