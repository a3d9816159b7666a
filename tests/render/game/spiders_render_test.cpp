// The spider highlands on the seeded island: a nest with its webs, and the queen asleep in her lair.
#include "render/game/game_render_fixture.h"

#include <cmath>
#include <string>

#include "engine/render/camera3d.h"
#include "game/creatures/spider_nest.h"
#include "game/creatures/spider_nests.h"
#include "game/creatures/spider_queen.h"
#include "game/creatures/spider_web.h"
#include "game/scenes/game_scene.h"
#include "game/world/island3d.h"

using namespace render_test;

namespace {

// Each test calls start() first, since look() reads the scene it sets, then compares shots from
// one fixed eye in which a single thing differs.
class SpidersRenderTest : public GameRenderTest {
public:
    SpidersRenderTest() : GameRenderTest({.role = game_test::GameOptions::HOST, .members = 1, .seed = 7}) {}

    game::GameScene* scene = nullptr;
    void start() {
        // The change is applied here at once, so the cast below already finds the new scene as the
        // current one.
        ASSERT_TRUE(tree->change_scene_to(std::make_unique<game::GameScene>()));
        tree->_apply_scene_change();
        scene = dynamic_cast<game::GameScene*>(tree->get_current_scene());
        ASSERT_TRUE(scene && game::SpiderNests::inst.get());
    }
    // from_dir must be flat and of unit length for dist to be the true distance. The eye stands
    // `up` above the higher of its own ground and the subject: on a downhill side it keeps the
    // subject's height, uphill it stays out of the slope.
    void look(const Vec3& at, const Vec3& from_dir, float dist, float up, float aim_up) {
        Vec3 eye = at + from_dir * dist;
        eye.y = std::max(scene->island->height_at(eye), at.y) + up;
        // Trees standing between the eye and the subject are hidden from this view.
        for (eng::Node* n : tree->get_nodes_in_group("trees")) {
            auto* t = static_cast<eng::Node3D*>(n);
            const Vec3 p = t->get_global_position();
            const Vec3 d = Vec3(eye.x - at.x, 0.0f, eye.z - at.z);
            // k is the tree's place along the line of sight: 0 at the subject, 1 at the eye, up to
            // 1.2 to take in trees just behind the eye. With the eye 7.5 away, a tree 3 along and
            // 2 aside gives k = 0.4 and is hidden, being nearer than 3.5. A zero dist would divide
            // by zero.
            const float k = std::clamp(glm::dot(Vec3(p.x - at.x, 0.0f, p.z - at.z), d) / glm::dot(d, d), 0.0f, 1.2f);
            if (eng::flat_distance(p, at + d * k) < 3.5f) t->set_visible(false);
        }
        auto* cam = scene->add<Camera3D>("TestEye");
        cam->fov = 60.0f;
        cam->look_at_from_position(eye, at + Vec3(0.0f, aim_up, 0.0f));
        cam->make_current();
    }
    void step(int n) {
        for (int i = 0; i < n; ++i) tree->step_frame(1.0 / 30.0);
    }
};

}  // namespace

TEST_F(SpidersRenderTest, NestWithItsWebs) {
    start();
    game::SpiderNests* sn = game::SpiderNests::inst.get();
    ASSERT_FALSE(sn->nests.empty());
    game::SpiderNest* nest = sn->nests.front();
    const Vec3 at = nest->get_global_position();
    look(at, safe_normalize(Vec3(1.0f, 0.0f, 0.6f)), 7.5f, 3.2f, 0.3f);
    step(4);
    const IVec2 size(640, 360);
    Image whole = render("spider_nest", size, 2);
    // The same view without the webs, then without the nest too.
    std::vector<game::SpiderWeb*> webs;
    // The group spans the whole tree, so webs of other nests are counted and hidden too.
    for (eng::Node* n : tree->get_nodes_in_group("webs")) webs.push_back(static_cast<game::SpiderWeb*>(n));
    EXPECT_GE(webs.size(), 3u);
    for (game::SpiderWeb* w : webs) w->set_visible(false);
    Image bare = render("spider_nest_no_webs", size, 2);
    // The webs stay hidden, so this last pair differs by the nest alone.
    nest->set_visible(false);
    Image empty = render("spider_nest_none", size, 2);
    EXPECT_GT(changed_pixels(whole, bare, size), 150) << "the webs show on the ground";
    EXPECT_GT(changed_pixels(bare, empty, size), 1500) << "the nest stands out";
}

TEST_F(SpidersRenderTest, QueenAsleepInHerLair) {
    start();
    game::SpiderNests* sn = game::SpiderNests::inst.get();
    ASSERT_TRUE(sn->lair_ok);
    // Looking in through the open side, away from the spawn point.
    const Vec3 open =
        safe_normalize(Vec3(sn->lair.x - scene->island->spawn_point.x, 0.0f, sn->lair.z - scene->island->spawn_point.z));
    // The direction runs from the spawn point through the lair, which puts the eye 13 beyond it,
    // looking back.
    look(sn->lair, open, 13.0f, 2.5f, 1.2f);
    step(4);
    const IVec2 size(640, 360);
    // The empty lair has to be shot before the queen is spawned, as the baseline for her pixels.
    Image lair = render("spider_lair", size, 2);
    game::SpiderQueen* q = sn->spawn_queen();
    ASSERT_NE(q, nullptr);
    step(4);
    EXPECT_TRUE(q->asleep) << "nobody near: she sleeps";
    Image queen = render("spider_lair_queen", size, 2);
    EXPECT_GT(changed_pixels(lair, queen, size), 400) << "the queen shows in the lair";
}
