// The island's animals by day: a herd of boars, the bear at its den, bats roosting and flying, a gull
// colony perched and scared; the island's first cave, outside and in.
#include "render/game/game_render_fixture.h"

#include <cmath>
#include <string>

#include "engine/render/camera3d.h"
#include "engine/render/omni_light3d.h"
#include "game/build/camp.h"
#include "game/creatures/bat.h"
#include "game/creatures/bear.h"
#include "game/creatures/bear_den.h"
#include "game/creatures/boar.h"
#include "game/creatures/enemy_spawner.h"
#include "game/creatures/gull_colony.h"
#include "game/creatures/wildlife.h"
#include "game/gather/cave.h"
#include "game/gather/rock3d.h"
#include "game/player/player_fp.h"
#include "game/scenes/game_scene.h"
#include "game/world/day_cycle.h"
#include "game/world/island3d.h"

using namespace render_test;

namespace {

class WildlifeRenderTest : public GameRenderTest {
public:
    WildlifeRenderTest() : GameRenderTest({.role = game_test::GameOptions::HOST, .members = 1, .seed = 7}) {}
};

}  // namespace

TEST_F(WildlifeRenderTest, AnimalsByDay) {
    ASSERT_TRUE(tree->change_scene_to(std::make_unique<game::GameScene>()));
    tree->_apply_scene_change();
    auto* scene = dynamic_cast<game::GameScene*>(tree->get_current_scene());
    ASSERT_TRUE(scene && scene->camp.get() && scene->player.get());
    game::DayCycle* cycle = scene->cycle();
    game::EnemySpawner* sp = game::EnemySpawner::inst.get();
    ASSERT_NE(sp, nullptr);
    auto step = [&](int n) {
        for (int i = 0; i < n; ++i) {
            cycle->t = 40.0;
            tree->step_frame(1.0 / 30.0);
        }
    };
    const Vec3 fire = scene->camp->get_global_position();
    const Vec3 out = safe_normalize(Vec3(fire.x, 0.0f, fire.z), Vec3(1, 0, 0));
    const Vec3 side(-out.z, 0.0f, out.x);
    auto* cam = scene->add<Camera3D>("TestEye");
    cam->fov = 60.0f;
    cam->make_current();
    auto ground = [&](Vec3 p) {
        p.y = scene->island->height_at(p);
        return p;
    };
    // Looks at `at` from `dist` m away along the camp's side, `up` m over the ground there.
    // Trees between the camera and the animals are cleared, as the wildlife's own places are.
    auto look = [&](const Vec3& at, float dist, float up, float aim_up) {
        Vec3 eye = at - side * dist;
        eye.y = std::max(scene->island->height_at(eye), at.y) + up;
        cam->look_at_from_position(eye, at + Vec3(0.0f, aim_up, 0.0f));
        for (eng::Node* n : tree->get_nodes_in_group("trees"))
            if (auto* t = dynamic_cast<Node3D*>(n)) {
                const Vec3 p = t->get_global_position();
                const Vec3 d = at - eye;
                const float k = std::clamp(glm::dot(Vec3(p.x - eye.x, 0, p.z - eye.z), Vec3(d.x, 0, d.z)) /
                                               glm::dot(Vec3(d.x, 0, d.z), Vec3(d.x, 0, d.z)),
                                           0.0f, 1.3f);
                if (flat_distance(p, eye + d * k) < 3.5f) t->queue_free();
            }
    };
    const IVec2 size(480, 270);
    // The player stays by the fire, out of every animal's reach.
    const Vec3 herd = ground(fire + out * 14.0f + side * 6.0f);
    look(herd, 7.0f, 1.6f, 0.5f);
    step(3);
    Image empty = render("wild_herd_empty", size, 2);
    for (int k = 0; k < 3; ++k) {
        const float a = eng::TAU * static_cast<float>(k) / 3.0f;
        ASSERT_NE(game::Boar::spawn_wild(*sp, herd + Vec3(std::cos(a), 0.0f, std::sin(a)) * 1.6f, herd, 0), nullptr);
    }
    step(30);
    Image boars = render("wild_herd", size, 2);
    EXPECT_GT(changed_pixels(empty, boars, size), 600) << "three boars grazing";

    const Vec3 den = ground(fire + out * 14.0f - side * 10.0f);
    look(den + out * 1.5f, 9.0f, 2.2f, 0.8f);
    step(3);
    Image no_den = render("wild_den_empty", size, 2);
    eng::Rng den_rng(5);
    game::BearDen::build(*scene->world, den, scene->island->spawn_point, den_rng);
    game::Bear* bear = game::Bear::spawn_at_den(*sp, den);
    ASSERT_NE(bear, nullptr);
    bear->set_global_position(ground(den + out * 3.0f));
    bear->set_mode(game::Beast::WARN);  // reared up at the camera's side
    step(30);
    Image with_bear = render("wild_den_bear", size, 2);
    EXPECT_GT(changed_pixels(no_den, with_bear, size), 2000) << "the den's boulders and the bear";

    const Vec3 roost = ground(fire + out * 12.0f - side * 2.0f);
    look(roost, 4.5f, 1.2f, 2.4f);
    step(3);
    Image no_bats = render("bats_empty", size, 2);
    game::Bat* first = nullptr;
    for (int k = 0; k < 4; ++k) {
        const float a = eng::TAU * static_cast<float>(k) / 4.0f;
        Vec3 q = ground(roost + Vec3(std::cos(a), 0.0f, std::sin(a)) * 0.8f);
        q.y += 3.1f - 0.35f;
        game::Bat* b = game::Bat::spawn_roosting(*sp, q, 3.1f);
        ASSERT_NE(b, nullptr);
        if (!first) first = b;
    }
    step(10);
    Image hanging = render("bats_roosting", size, 2);
    EXPECT_GT(changed_pixels(no_bats, hanging, size), 150) << "four dark bats under the roof";
    first->wake();
    step(12);
    int flying = 0;
    for (eng::Node* n : tree->get_nodes_in_group("enemies"))
        if (auto* b = dynamic_cast<game::Bat*>(n)) flying += !b->roosting;
    EXPECT_EQ(flying, 4) << "one woke the roost";
    Image awake = render("bats_flying", size, 2);
    EXPECT_GT(changed_pixels(hanging, awake, size), 100) << "off their perches";

    const Vec3 rocks = ground(fire + out * 16.0f + side * 16.0f);
    look(rocks, 6.0f, 1.8f, 0.6f);
    step(3);
    Image no_colony = render("gulls_empty", size, 2);
    game::GullColony* colony = game::GullColony::place(*scene->world, 1, rocks);
    step(10);
    Image perched = render("gulls_perched", size, 2);
    EXPECT_GT(changed_pixels(no_colony, perched, size), 1500) << "the outcrop and its gulls";
    colony->scare();
    step(45);
    Image up = render("gulls_scared", size, 2);
    EXPECT_GT(changed_pixels(perched, up, size), 60) << "the gulls off their perches";
}

namespace {

class CaveRenderTest : public RunRenderTest {};

// Pixels (every second one each way) bluer than they are red and green and bright: glowing crystals.
int crystal_pixels(const Image& img, IVec2 size) {
    int n = 0;
    for (int y = 0; y < size.y; y += 2)
        for (int x = 0; x < size.x; x += 2) {
            const Color c = img.get_pixel(x, y);
            n += c.b > 0.45f && c.b > c.r + 0.15f && c.b > c.g + 0.05f;
        }
    return n;
}

}  // namespace

// The island's first cave as the wildlife placed it: its mouth a dark hole in the hillside; inside, its
// pale light, the glowing crystals, the two ore rocks at the back and, once a player comes near, the
// bats the wildlife hangs from its roosts.
TEST_F(CaveRenderTest, MouthAndInside) {
    game::Wildlife* w = game::Wildlife::inst.get();
    ASSERT_TRUE(w && !w->caves.empty());
    game::Cave* c = w->caves.front();
    game::DayCycle* cycle = scene->cycle();
    // The shaders' clock held: the pictures compared differ by what the test changes, not by how long
    // a loaded machine took between them.
    renderer().set_fixed_time(1.0);
    struct Release {
        Renderer& r;
        ~Release() { r.set_fixed_time(-1.0); }
    } release{renderer()};
    auto step = [&](int n) {
        for (int i = 0; i < n; ++i) {
            cycle->t = 40.0;
            tree->step_frame(1.0 / 30.0);
        }
    };
    auto at_height = [&](float x, float z, float up) {
        Vec3 p = c->local_point(x, z);
        p.y = scene->island->height_at(p) + up;
        return p;
    };
    const IVec2 size(480, 270);
    cam->look_at_from_position(at_height(0.0f, -7.0f, 1.7f), at_height(0.0f, 4.0f, 1.4f));
    c->hide();
    step(3);
    Image no_cave = render("cave_mouth_empty", size, 2);
    c->show();
    step(1);
    Image mouth = render("cave_mouth", size, 2);
    EXPECT_GT(changed_pixels(no_cave, mouth, size), 5000) << "the cave's walls, roof and pillars";
    const float hole = brightness(mean(mouth, 210, 120, 60, 40)), before = brightness(mean(no_cave, 210, 120, 60, 40));
    EXPECT_LT(hole, before - 0.05f) << "the tunnel is darker than what stood there";

    std::vector<game::Rock3D*> ore;
    for (eng::Node* n : tree->get_nodes_in_group("ore_rocks"))
        if (auto* r = dynamic_cast<game::Rock3D*>(n);
            r && r->ore >= 2 + game::Cave::RICH_ORE && eng::flat_distance(r->get_global_position(), c->center()) < 8.0f)
            ore.push_back(r);
    ASSERT_EQ(ore.size(), 2u);

    cam->look_at_from_position(at_height(0.0f, 1.0f, 1.5f), at_height(0.0f, 12.0f, 1.2f));
    step(3);
    Image inside = render("cave_inside_empty", size, 2);
    EXPECT_GT(crystal_pixels(inside, size), 40) << "crystals glowing along the walls";
    // Round the light, halfway in: it lights the walls and floor there.
    c->light()->hide();
    step(1);
    Image unlit = render("cave_inside_unlit", size, 2);
    const float lit_mid = brightness(mean(inside, 160, 70, 160, 150)), unlit_mid = brightness(mean(unlit, 160, 70, 160, 150));
    EXPECT_GT(lit_mid, unlit_mid + 0.01f) << "the cave's own light";
    c->light()->show();
    for (game::Rock3D* r : ore) r->hide();
    step(1);
    Image no_ore = render("cave_inside_no_ore", size, 2);
    EXPECT_GT(changed_pixels(no_ore, inside, size), 120) << "the two ore rocks at the back";
    for (game::Rock3D* r : ore) r->show();

    // The player comes within the cave's reach, short of waking the bats: the wildlife hangs them
    // from its roosts.
    scene->player->set_global_position(at_height(0.0f, -8.0f, 0.1f));
    step(20);
    int roosting = 0;
    for (eng::Node* n : tree->get_nodes_in_group("enemies"))
        if (auto* b = dynamic_cast<game::Bat*>(n))
            roosting += b->roosting && eng::flat_distance(b->get_global_position(), c->center()) < 8.0f;
    EXPECT_EQ(roosting, game::Wildlife::BATS);
    Image bats = render("cave_inside_bats", size, 2);
    EXPECT_GT(changed_pixels(inside, bats, size), 100) << "bats hanging under the roof";
}
