// A struck creature flashes white alone: its own copies of the kind's shared materials light up while
// the creature beside it, drawn with the shared ones, stays as it was; after the flash both match.
#include "render/game/game_render_fixture.h"

#include <memory>

#include "engine/core/rng.h"
#include "engine/render/primitive_mesh.h"
#include "game/core/core_fixture.h"
#include "game/core/game_state.h"
#include "game/creatures/crab_zombie.h"
#include "game/world/flood.h"

using namespace render_test;

namespace {

class CreatureFlashRenderTest : public GameRenderTest {
protected:
    void SetUp() override {
        GameRenderTest::SetUp();
        if (skipped()) return;
        gs->set_island(root->add<game_test::FlatIsland>());
        gs->world = root;
        gs->game_over = true;  // nothing hunts: the crabs stand where they are put
        game::Flood::cur = 0.0;
        add_flat_environment(Color(0.55f, 0.7f, 0.85f), Color(0.45f, 0.45f, 0.45f));
        add_sun(Vec3(-55.0f, 30.0f, 0.0f), 1.1f, false);
        add_mesh(PrimitiveMesh::plane(Vec2(20.0f)), Color(0.3f, 0.45f, 0.25f), Vec3(0.0f, 2.0f, 0.0f));
        cam = add_camera(Vec3(0.0f, 3.6f, 3.2f), Vec3(0.0f, 2.3f, 0.0f), 50.0f);
    }
    game::CrabZombie* crab_at(const Vec3& p) {
        auto c = std::make_unique<game::CrabZombie>();
        c->setup(1);
        c->set_position(p);
        game::CrabZombie* raw = c.get();
        root->add_child(std::move(c));
        raw->state = game::Enemy::CHASE;
        return raw;
    }
    // The mean colour of a box of pixels around where a point is drawn.
    Color mean_around(const Image& img, const Vec3& world, int r) const {
        const Vec2 s = cam->unproject_position(world, SIZE);
        return mean(img, int(s.x) - r, int(s.y) - r, 2 * r + 1, 2 * r + 1);
    }
    static constexpr IVec2 SIZE{480, 270};
    Camera3D* cam = nullptr;
};

}  // namespace

TEST_F(CreatureFlashRenderTest, AStruckCrabFlashesWhiteAlone) {
    eng::Rng::global().seed(5);  // the same shells every time
    game::CrabZombie* struck = crab_at(Vec3(-0.9f, 2.0f, 0.0f));
    game::CrabZombie* calm = crab_at(Vec3(0.9f, 2.0f, 0.0f));
    tree->step_frame(1.0 / 60.0);
    const Vec3 up(0.0f, 0.35f, 0.0f);
    Image before = render("crab_pair", SIZE, 1);
    struck->hit(0.5, Vec3(-0.9f, 2.5f, 3.0f), struck->get_global_position() + up);
    tree->step_frame(1.0 / 60.0);
    Image lit = render("crab_pair_struck", SIZE, 1);
    const Color was = mean_around(before, struck->get_global_position() + up, 6);
    const Color hit = mean_around(lit, struck->get_global_position() + up, 6);
    EXPECT_GT(brightness(hit), brightness(was) + 0.2f) << "the struck crab's shell lights up";
    EXPECT_NEAR(brightness(mean_around(lit, calm->get_global_position() + up, 6)),
                brightness(mean_around(before, calm->get_global_position() + up, 6)), 0.02f)
        << "the other crab does not";
    for (int i = 0; i < 40; ++i) tree->step_frame(1.0 / 60.0);
    Image after = render("crab_pair_after", SIZE, 1);
    EXPECT_NEAR(brightness(mean_around(after, struck->get_global_position() + up, 6)), brightness(was), 0.03f)
        << "the flash is over";
}
