// Other players' figures: one standing in its colour with its name and bar over the head, one lying down.
#include "render/game/game_render_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/io/files.h"
#include "engine/render/label3d.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/net/net.h"
#include "game/net/player_looks.h"
#include "game/replication/remote_player.h"

using namespace render_test;

namespace {

class AvatarRenderTest : public GameRenderTest {
public:
    void SetUp() override {
        GameRenderTest::SetUp();
        if (skipped()) return;
        net->my_id = 1;
        net->peers[1] = {"Я", {}};
        net->peers[2] = {"Маша", {1, 3, 1}};  // blue, helmet, lumberjack
        net->peers[3] = {"Петя", {0, 0, 3}};  // red, straw hat, hunter
    }
    game::RemotePlayer* add_avatar(int peer, const char* nick) {
        auto a = std::make_unique<game::RemotePlayer>();
        a->setup(peer, nick);
        game::RemotePlayer* raw = a.get();
        root->add_child(std::move(a));
        return raw;
    }
};

bool bluish(const Color& c) { return c.b > c.r + 0.08f && c.b > c.g; }
bool reddish(const Color& c) { return c.r > c.g + 0.12f && c.r > c.b + 0.12f; }

}  // namespace

TEST_F(AvatarRenderTest, FigureInItsColourWithNameAndBar) {
    add_flat_environment(Color(0.55f, 0.7f, 0.85f), Color(0.35f, 0.35f, 0.35f));
    add_sun(Vec3(-50.0f, 30.0f, 0.0f), 1.2f, true);
    add_mesh(PrimitiveMesh::plane(Vec2(40.0f)), Color(0.3f, 0.45f, 0.25f), Vec3(0.0f));
    const IVec2 size(480, 360);
    Camera3D* cam = add_camera(Vec3(0.6f, 1.5f, 4.2f), Vec3(0.6f, 1.05f, 0.0f), 60.0f);

    auto* masha = add_avatar(2, "Маша");
    auto* petya = add_avatar(3, "Петя");
    // Facing the camera (+Z), Petya lying beside Masha.
    masha->apply_state(Vec3(0.0f), eng::PI, 0.0f, 0, 80.0, false, 3);
    petya->apply_state(Vec3(1.6f, 0.0f, 0.4f), eng::PI, 0.0f, 2, 0.0, true, 0);
    for (int i = 0; i < 60; ++i) tree->step_frame(1.0 / 60.0);
    ASSERT_TRUE(petya->down_weight() > 0.99f);
    EXPECT_EQ(masha->name_label()->get_text(), "Маша");
    EXPECT_EQ(petya->name_label()->get_text(), "Петя\n(упал)");
    EXPECT_TRUE(masha->bar()->is_visible());

    Image img = render("avatar_figures", size, 2);
    auto at = [&](const Vec3& p) {
        const Vec2 s = cam->unproject_position(p, size);
        return IVec2(static_cast<int>(s.x), static_cast<int>(s.y));
    };
    // The torso is the look colour (blue), the legs are not.
    const IVec2 chest = at(Vec3(0.0f, 1.25f, -0.1f));
    const Color torso = mean(img, chest.x - 3, chest.y - 3, 6, 6);
    EXPECT_TRUE(bluish(torso)) << torso.r << " " << torso.g << " " << torso.b;
    const Color thigh = mean(img, at(Vec3(-0.11f, 0.6f, 0.0f)).x - 2, at(Vec3(-0.11f, 0.6f, 0.0f)).y - 2, 4, 4);
    EXPECT_FALSE(bluish(thigh));
    // The name over the head: light blue glyph pixels in a band around 2.3 m, none of them below the head.
    const IVec2 name = at(Vec3(0.0f, 2.3f, 0.0f));
    int glyph = 0;
    for (int y = name.y - 10; y <= name.y + 10; ++y)
        for (int x = name.x - 40; x <= name.x + 40; ++x) {
            const Color c = img.get_pixel(x, y);
            if (c.b > 0.8f && c.r > 0.45f && c.b > c.r + 0.1f) ++glyph;
        }
    EXPECT_GT(glyph, 15) << "the nick in light blue above the head";
    // The bar at 2.12 m: green fill (80 of 100 health).
    const IVec2 bar = at(Vec3(-0.1f, 2.12f, 0.0f));
    const Color fill = mean(img, bar.x - 2, bar.y - 1, 4, 2);
    EXPECT_GT(fill.g, fill.r + 0.15f) << fill.r << " " << fill.g << " " << fill.b;
    // Petya lies on his back: red cloth near the ground, nothing red at standing chest height.
    int low = 0, high = 0;
    for (int x = at(Vec3(1.1f, 0.2f, 0.4f)).x; x <= at(Vec3(2.1f, 0.2f, 0.4f)).x; ++x) {
        for (int y = at(Vec3(1.6f, 0.45f, 0.4f)).y; y <= at(Vec3(1.6f, 0.05f, 0.4f)).y; ++y) low += reddish(img.get_pixel(x, y));
        const IVec2 c = at(Vec3(1.6f, 1.3f, 0.4f));
        for (int y = c.y - 6; y <= c.y + 6; ++y) high += reddish(img.get_pixel(x, y));
    }
    EXPECT_GT(low, 30) << "the downed figure lies on the ground";
    EXPECT_EQ(high, 0) << "nothing of it stands upright";
}
