// The night's creatures coming for the camp, seen from beside the fire.
#include "render/game/game_render_fixture.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "engine/io/files.h"
#include "engine/render/camera3d.h"
#include "game/build/camp.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/creatures/crab_zombie.h"
#include "game/creatures/enemy_spawner.h"
#include "game/creatures/great_mole.h"
#include "game/creatures/king_crab.h"
#include "game/net/net.h"
#include "game/world/day_cycle.h"
#include "game/scenes/game_scene.h"
#include "game/world/island3d.h"

using namespace render_test;

namespace {
// A shared seed: the same island every time.
class CrabsRenderTest : public GameRenderTest {
public:
    CrabsRenderTest() : GameRenderTest({.role = game_test::GameOptions::HOST, .members = 1, .seed = 7}) {}

protected:
    // The run at night with the view from beside the fire, looking out past it to the sea.
    void night_at_camp() {
        ASSERT_TRUE(tree->change_scene_to(std::make_unique<game::GameScene>()));
        tree->_apply_scene_change();
        scene = dynamic_cast<game::GameScene*>(tree->get_current_scene());
        ASSERT_TRUE(scene && scene->camp.get());
        cycle = scene->cycle();
        gs->phase = cycle->phase = game::GameState::NIGHT;
        cycle->t = 40.0;
        cycle->apply_look();
        fire = scene->camp->get_global_position();
        out = safe_normalize(Vec3(fire.x, 0.0f, fire.z), Vec3(1, 0, 0));
        side = Vec3(-out.z, 0.0f, out.x);
        Vec3 eye = fire + out * 1.0f + side * 9.0f;
        eye.y = scene->island->height_at(eye) + 3.0f;
        auto* cam = scene->add<Camera3D>("TestEye");
        cam->fov = 70.0f;
        cam->look_at_from_position(eye, fire + out * 5.0f + Vec3(0.0f, 0.5f, 0.0f));
        cam->make_current();
    }
    // The player stays at the fire; the spawner's own queue stays empty (the test places the creatures).
    void step(int n) {
        for (int i = 0; i < n; ++i) {
            cycle->t = 40.0;
            tree->step_frame(1.0 / 30.0);
        }
    }
    game::GameScene* scene = nullptr;
    game::DayCycle* cycle = nullptr;
    Vec3 fire, out, side;
};
}  // namespace

TEST_F(CrabsRenderTest, CrabsAttackTheCampAtNight) {
    night_at_camp();
    if (HasFatalFailure()) return;
    step(5);
    const IVec2 size(640, 360);
    Image empty = render("camp_night_quiet", size, 2);
    game::EnemySpawner* sp = game::EnemySpawner::inst.get();
    ASSERT_NE(sp, nullptr);
    for (int i = -2; i <= 2; ++i) sp->spawn_kind("crab", fire + out * (5.0f + 1.5f * std::abs(i)) + side * (1.6f * i));
    step(60);  // two seconds: out of the ground and on their way to the fire
    int alive = 0;
    for (eng::Node* n : tree->get_nodes_in_group("enemies"))
        if (auto* c = dynamic_cast<game::CrabZombie*>(n); c && c->state != game::Enemy::RISING) ++alive;
    EXPECT_EQ(alive, 5) << "five crabs up and chasing";
    Image crabs = render("camp_night_crabs", size, 2);
    EXPECT_GT(changed_pixels(empty, crabs, size), 400) << "the crabs stand out against the night";
    // Each other kind in its turn, three of them where the crabs were (gone first).
    for (eng::Node* n : tree->get_nodes_in_group("enemies"))
        if (auto* e = dynamic_cast<game::Enemy*>(n)) e->despawn();
    step(40);
    struct Kind {
        const char* word;
        int frames;  // up and about
        float out;   // how far out from the fire they come
    } kinds[] = {{"bomber", 40, 5.5f}, {"shadow", 45, 10.0f}, {"mole", 90, 5.5f}, {"firefly", 40, 6.0f}, {"golem", 130, 7.0f}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.word);
        for (int i = -1; i <= 1; ++i) sp->spawn_kind(k.word, fire + out * (k.out + 1.5f * std::abs(i)) + side * (1.8f * i));
        step(k.frames);
        int up = 0;
        for (eng::Node* n : tree->get_nodes_in_group("enemies"))
            if (auto* e = dynamic_cast<game::Enemy*>(n); e && e->net_kind == k.word && e->state != game::Enemy::RISING) ++up;
        EXPECT_EQ(up, 3);
        Image shot = render(std::string("camp_night_") + k.word, size, 2);
        EXPECT_GT(changed_pixels(empty, shot, size), 300) << "they stand out against the night";
        for (eng::Node* n : tree->get_nodes_in_group("enemies"))
            if (auto* e = dynamic_cast<game::Enemy*>(n)) e->despawn();
        step(40);
    }
}

// Each boss out of the night by the camp.
TEST_F(CrabsRenderTest, BossesAtTheCampAtNight) {
    night_at_camp();
    if (HasFatalFailure()) return;
    step(5);
    const IVec2 size(640, 360);
    Image empty = render("boss_night_quiet", size, 2);
    game::EnemySpawner* sp = game::EnemySpawner::inst.get();
    ASSERT_NE(sp, nullptr);
    game::Enemy* king = sp->spawn_kind("king", fire + out * 10.0f);
    ASSERT_NE(dynamic_cast<game::KingCrab*>(king), nullptr);
    step(130);  // up out of the ground (2.6 m at 0.8 m/s) and walking
    EXPECT_NE(king->state, game::Enemy::RISING);
    Image shot = render("boss_night_king", size, 2);
    EXPECT_GT(changed_pixels(empty, shot, size), 1000) << "a crab three times the size (every fourth pixel counted)";
    king->despawn();
    step(30);
    // The great mole: its mound and trail of cracks on the way in, then up beside the fire.
    auto* mole = dynamic_cast<game::GreatMole*>(sp->spawn_kind("bigmole", fire + out * 14.0f + side * 3.0f));
    ASSERT_NE(mole, nullptr);
    step(45);
    ASSERT_TRUE(mole->burrowed);
    Image under = render("boss_night_great_mole_under", size, 2);
    EXPECT_GT(changed_pixels(empty, under, size), 150) << "the mound and its cracks";
    for (int i = 0; i < 300 && mole->burrowed; ++i) step(1);
    ASSERT_FALSE(mole->burrowed);
    step(20);
    Image up = render("boss_night_great_mole", size, 2);
    EXPECT_GT(changed_pixels(empty, up, size), 1000) << "up out of the ground by the fire";
}

namespace {
// Pixels (every second one each way) clearly red and bright: a creature's glowing eyes.
int red_glow_pixels(const Image& img, IVec2 size) {
    int n = 0;
    for (int y = 0; y < size.y; y += 2)
        for (int x = 0; x < size.x; x += 2) {
            const Color c = img.get_pixel(x, y);
            n += c.r > 0.25f && c.r > 1.8f * c.g && c.r > 1.8f * c.b;
        }
    return n;
}
}  // namespace

// Night bats out in the dark, 7 m from the eye against the night sky: near-black fur and wings, so what
// shows them is the red glow of their eyes (the eyes alone were a pixel or two each).
TEST_F(CrabsRenderTest, NightBatsShowTheirEyesInTheDark) {
    night_at_camp();
    if (HasFatalFailure()) return;
    auto* cam = dynamic_cast<Camera3D*>(scene->find_child("TestEye"));
    ASSERT_NE(cam, nullptr);
    // Out past the camp's light, looking further out and a little up.
    Vec3 eye = fire + out * 16.0f;
    eye.y = scene->island->height_at(eye) + 1.6f;
    const Vec3 ahead = eye + out * 7.0f + Vec3(0.0f, 1.6f, 0.0f);
    cam->look_at_from_position(eye, ahead);
    // No crown between the eye and the bats.
    for (eng::Node* n : tree->get_nodes_in_group("trees"))
        if (auto* t = dynamic_cast<Node3D*>(n); t && flat_distance(t->get_global_position(), eye + out * 4.0f) < 6.0f)
            t->queue_free();
    step(5);
    const IVec2 size(640, 360);
    Image empty = render("night_bats_none", size, 2);
    game::EnemySpawner* sp = game::EnemySpawner::inst.get();
    ASSERT_NE(sp, nullptr);
    std::vector<game::Enemy*> bats;
    for (int i = -1; i <= 1; ++i) bats.push_back(sp->spawn_kind("nbat", ahead + side * (1.2f * i)));
    step(20);  // grown in
    for (size_t i = 0; i < bats.size(); ++i) {
        ASSERT_NE(bats[i], nullptr);
        // Held where the test put them, each facing the eye.
        bats[i]->set_process(false);
        const Vec3 at = ahead + side * (1.2f * (static_cast<float>(i) - 1.0f)) + Vec3(0.0f, 0.3f * static_cast<float>(i), 0.0f);
        bats[i]->set_global_position(at);
        bats[i]->set_rotation(Vec3(0.0f, std::atan2(eye.x - at.x, eye.z - at.z), 0.0f));
    }
    step(2);
    Image shot = render("night_bats", size, 2);
    EXPECT_LT(red_glow_pixels(empty, size), 10) << "nothing red out there before";
    EXPECT_GT(red_glow_pixels(shot, size), 15) << "three pairs of red eyes glowing in the dark (a pixel or two before)";
}
