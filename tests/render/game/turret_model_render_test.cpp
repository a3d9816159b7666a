// The crossbow turret's model at each level and specialisation, drawn for real: the strings from the
// limb tips to the nock, the crank wheel, the tip caps, the leg rings, the scope's lens, the second bow
// and the sniper's muzzle, each found in the picture where the model puts it.
#include "render/game/game_render_fixture.h"

#include <string>

#include "engine/render/primitive_mesh.h"
#include "game/build/turret.h"
#include "game/core/game_state.h"

using namespace render_test;

namespace {

class TurretModelRenderTest : public GameRenderTest {
protected:
    void SetUp() override {
        GameRenderTest::SetUp();
        if (skipped()) return;
        add_flat_environment(Color(0.55f, 0.7f, 0.85f), Color(0.45f, 0.45f, 0.45f));
        add_sun(Vec3(-55.0f, 30.0f, 0.0f), 1.1f, false);
        add_mesh(PrimitiveMesh::plane(Vec2(20.0f)), Color(0.3f, 0.45f, 0.25f), Vec3(0.0f));
        turret = root->add<game::Turret>();
        cam = add_camera(Vec3(0.55f, 2.05f, 1.25f), Vec3(0.0f, 1.1f, 0.15f), 50.0f);
    }
    void set_model(int level, const std::string& spec) {
        gs->turret_level = level;
        gs->turret_spec = spec;
        gs->upgraded.emit("turret");
        for (int i = 0; i < 40; ++i) tree->step_frame(1.0 / 60.0);  // the upgrade's spring settles
    }
    // Pixels passing `pred` within r pixels of where a point of the crossbow's frame is drawn.
    int near(const Image& img, const Vec3& local, int r, bool (*pred)(const Color&), const game::Turret* of = nullptr) const {
        return near_world(img, (of ? of : turret)->crossbow()->get_global_transform().xform(local), r, pred);
    }
    // The mean colour within r pixels of where a point of a turret's crossbow is drawn.
    Color mean_at(const Image& img, const game::Turret* of, const Vec3& local, int r) const {
        const Vec2 s = cam->unproject_position(of->crossbow()->get_global_transform().xform(local), SIZE);
        Color sum(0, 0, 0, 0);
        int n = 0;
        for (int y = int(s.y) - r; y <= int(s.y) + r; ++y)
            for (int x = int(s.x) - r; x <= int(s.x) + r; ++x)
                if (x >= 0 && y >= 0 && x < SIZE.x && y < SIZE.y) {
                    const Color c = img.get_pixel(x, y);
                    sum = Color(sum.r + c.r, sum.g + c.g, sum.b + c.b, 0);
                    ++n;
                }
        return n ? Color(sum.r / n, sum.g / n, sum.b / n) : sum;
    }
    int near_world(const Image& img, const Vec3& world, int r, bool (*pred)(const Color&)) const {
        const Vec2 s = cam->unproject_position(world, SIZE);
        int n = 0;
        for (int y = int(s.y) - r; y <= int(s.y) + r; ++y)
            for (int x = int(s.x) - r; x <= int(s.x) + r; ++x)
                if (x >= 0 && y >= 0 && x < SIZE.x && y < SIZE.y) n += pred(img.get_pixel(x, y)) ? 1 : 0;
        return n;
    }
    // Half-way from the left limb's tip to the nock, where the string crosses open ground.
    Vec3 string_mid(int bow, float y, float pivot_z, float len) const {
        const Vec3 tip = game::Turret::limb_tip(1.0f, y, pivot_z, len, game::Turret::LIMB_DRAWN);
        return (tip + turret->nock_point(bow)) * 0.5f;
    }
    static constexpr IVec2 SIZE{640, 480};
    game::Turret* turret = nullptr;
    Camera3D* cam = nullptr;
};

bool cream(const Color& c) { return c.r > 0.7f && c.g > 0.65f && c.r >= c.b + 0.04f; }
bool cyan(const Color& c) { return c.b > 0.75f && c.g > 0.6f && c.r < c.g - 0.1f && c.r < 0.75f; }
bool brown(const Color& c) { return c.r > c.b + 0.08f && c.r < 0.6f && c.g < c.r; }
bool grey(const Color& c) { return std::abs(c.r - c.b) < 0.07f && std::abs(c.g - c.b) < 0.07f && c.r > 0.08f; }

}  // namespace

TEST_F(TurretModelRenderTest, PartsOfEachLevelAndSpecialisation) {
    gs->game_over = true;  // the head holds still, facing the camera's side
    // Level I: a cream string, a dark wooden crank wheel, dark tip caps, plain wooden legs.
    set_model(0, "");
    ASSERT_EQ(turret->bow_count(), 1);
    Image one = render("turret_model_1", SIZE, 2);
    EXPECT_GT(near(one, string_mid(0, 0.0f, 0.5f, 0.44f), 3, cream), 2) << "the string";
    EXPECT_GT(near(one, Vec3(0.095f, -0.01f, -0.25f), 3, brown), 10) << "a wooden crank wheel";
    const Vec3 ring_at = Vec3(0.42f, 0.0f, 0.0f) + (Vec3(0.0f, 1.05f, 0.0f) - Vec3(0.42f, 0.0f, 0.0f)) * 0.55f;
    EXPECT_EQ(near_world(one, turret->get_global_transform().xform(ring_at), 6, grey), 0) << "no rings at the first level";

    // Level II: metal crank and leg rings.
    set_model(1, "");
    Image two = render("turret_model_2", SIZE, 2);
    EXPECT_GT(near(two, string_mid(0, 0.0f, 0.5f, 0.46f), 3, cream), 2);
    EXPECT_GT(near(two, Vec3(0.095f, -0.01f, -0.25f), 3, grey), 10) << "a metal crank wheel";
    EXPECT_GT(near_world(two, turret->get_global_transform().xform(ring_at), 6, grey), 3) << "a ring on the leg";

    // Level III: a glowing string, crystal tip caps, the scope's front lens.
    set_model(2, "");
    Image three = render("turret_model_3", SIZE, 2);
    EXPECT_GT(near(three, string_mid(0, 0.0f, 0.5f, 0.46f), 3, cyan), 2) << "a glowing string";
    EXPECT_GT(near(three, game::Turret::limb_tip(1.0f, 0.0f, 0.5f, 0.46f, game::Turret::LIMB_DRAWN), 4, cyan), 4)
        << "a crystal cap";
    EXPECT_GT(near(three, Vec3(0.0f, 0.15f, 0.12f + 0.13f), 3, cyan), 3) << "the scope's lens";

    // Sniper: longer limbs on pivots further forward, the long scope, the muzzle block.
    set_model(2, "sniper");
    Image sniper = render("turret_model_sniper", SIZE, 2);
    EXPECT_GT(near(sniper, string_mid(0, 0.0f, 0.68f, 0.52f), 3, cyan), 2);
    EXPECT_GT(near(sniper, Vec3(0.0f, 0.15f, 0.22f + 0.275f), 3, cyan), 3) << "the long scope's lens";
    EXPECT_GT(near(sniper, Vec3(0.0f, -0.01f, 0.95f), 3, grey), 10) << "the muzzle block";

    // Shotgun: two bows, each strung.
    set_model(2, "shotgun");
    ASSERT_EQ(turret->bow_count(), 2);
    Image shotgun = render("turret_model_shotgun", SIZE, 2);
    EXPECT_GT(near(shotgun, string_mid(0, 0.03f, 0.5f, 0.46f), 3, cyan), 2) << "the upper bow's string";
    EXPECT_GT(near(shotgun, string_mid(1, -0.09f, 0.5f, 0.46f), 3, cyan), 2) << "the lower bow's string";
}

// A shot slackens the string to the tips; the reload winds it back to the nock with the crank.
TEST_F(TurretModelRenderTest, ReloadDrawsTheStringBackWithTheCrank) {
    set_model(0, "");
    const double crank0 = turret->crank_turn();
    EXPECT_NEAR(turret->nock_point().z, game::Turret::NOCK_Z, 1e-4f) << "loaded: drawn to the nock";
    turret->net_fire(0.0, 0.0, {});
    tree->step_frame(1.0 / 60.0);
    EXPECT_GT(turret->nock_point().z, 0.5f) << "shot: the string at the tips";
    Image slack = render("turret_model_shot", SIZE, 1);
    for (int i = 0; i < 200; ++i) tree->step_frame(1.0 / 60.0);
    EXPECT_NEAR(turret->nock_point().z, game::Turret::NOCK_Z, 1e-3f) << "reloaded";
    EXPECT_LT(turret->crank_turn(), crank0 - 2.4 * 6.28) << "about two and a half turns of the crank";
    Image drawn = render("turret_model_reloaded", SIZE, 1);
    // Where the drawn string crosses open ground there is none after the shot.
    const Vec3 mid = string_mid(0, 0.0f, 0.5f, 0.44f);
    EXPECT_GT(near(drawn, mid, 3, cream), 2);
    EXPECT_EQ(near(slack, mid, 2, cream), 0);
}

// A second turret of the level costs no draw of its own; turned, it is drawn where its head points;
// struck, it flashes alone (its own copies, a few draws more) and draws as the other again after.
TEST_F(TurretModelRenderTest, ASecondTurretSharesTheDrawsAndATurnedOrStruckOneDrawsAsItsOwn) {
    gs->game_over = true;  // the heads hold still
    set_model(0, "");
    cam->look_at_from_position(Vec3(0.7f, 2.1f, 3.2f), Vec3(0.7f, 1.0f, 0.0f));
    render("turret_pair_one", SIZE, 1);
    const int one = renderer().get_stats().draw_calls;
    auto* second = root->add<game::Turret>();
    second->set_position(Vec3(1.5f, 0.0f, 0.0f));
    second->net_fire(1.3, -0.25, {});                            // turned well away from the first, tipped up
    for (int i = 0; i < 200; ++i) tree->step_frame(1.0 / 60.0);  // nothing runs: the pose stays
    Image two = render("turret_pair_turned", SIZE, 1);
    EXPECT_EQ(renderer().get_stats().draw_calls, one) << "the second turret's parts join the first's draws";
    // The turned crossbow's stock and crank are where its head points.
    EXPECT_GT(near(two, Vec3(0.0f, -0.01f, 0.35f), 3, brown, second), 10) << "the turned stock";
    EXPECT_GT(near(two, Vec3(0.095f, -0.01f, -0.25f), 2, brown, second), 4) << "the turned crank";
    EXPECT_GT(near(two, Vec3(0.0f, -0.01f, 0.35f), 3, brown), 10) << "the first one's stock";

    second->take_damage(5.0, Vec3(3.0f, 1.0f, 0.0f));
    Image struck = render("turret_pair_struck", SIZE, 1);
    EXPECT_GT(renderer().get_stats().draw_calls, one) << "the struck one wears its own flashing copies";
    const Vec3 stock(0.0f, 0.035f, 0.3f);
    const Color hit = mean_at(struck, second, stock, 2), calm = mean_at(struck, turret, stock, 2);
    const Color before = mean_at(two, second, stock, 2);
    EXPECT_GT(hit.r, before.r + 0.15f) << "it glows red";
    EXPECT_NEAR(calm.r, mean_at(two, turret, stock, 2).r, 0.03f) << "the other does not";
    for (int i = 0; i < 30; ++i) tree->step_frame(1.0 / 60.0);
    Image after = render("turret_pair_after", SIZE, 1);
    EXPECT_EQ(renderer().get_stats().draw_calls, one);
    EXPECT_NEAR(mean_at(after, second, stock, 2).r, before.r, 0.03f);
}
