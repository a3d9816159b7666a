#include "render/game/game_render_fixture.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "engine/io/files.h"
#include "game/build/bolt.h"
#include "game/build/build_mode.h"
#include "game/build/torch.h"
#include "game/build/turret.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/net/net.h"
#include "game/world/day_cycle.h"
#include "game/scenes/game_scene.h"
#include "game/world/island3d.h"

using namespace render_test;
using game::RunState;

namespace {

// A creature stand-in the turret shoots at: a dark box that walks slowly past.
class Target : public eng::Node3D, public game::TurretPrey, public game::Living {
public:
    bool is_alive() const override { return true; }
    bool is_targetable() const override { return true; }
    void bolt_hit(double, const eng::Vec3&, const eng::Vec3&) override { ++hits; }
    int hits = 0;
};

using StructuresRenderTest = RunRenderTest;

float luma(const Color& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

}  // namespace

// The camp by night with three torches and a turret shooting at a creature: the fires light the
// ground warm and bright against the dark, and a bolt is in the air.
TEST_F(StructuresRenderTest, CampByNightWithTorchesAndATurretFiring) {
    game::Island3D* is = scene->island;
    const Vec3 c = is->spawn_point;
    auto ground = [&](float dx, float dz) { return Vec3(c.x + dx, is->height_at(c + Vec3(dx, 0.0f, dz)) - 0.05f, c.z + dz); };
    std::vector<game::Torch*> torches;
    for (const Vec3& off : {Vec3(4.0f, 0, 3.0f), Vec3(-4.0f, 0, 3.5f), Vec3(0.5f, 0, 6.5f)})
        torches.push_back(static_cast<game::Torch*>(game::BuildMode::spawn_structure("torch", ground(off.x, off.z), 0.0f)));
    auto* turret = static_cast<game::Turret*>(game::BuildMode::spawn_structure("turret", ground(2.0f, 5.0f), 0.0f));
    auto* target = scene->world->add<Target>();
    target->add_to_group("enemies");
    target->set_global_position(ground(-6.0f, 12.0f));
    auto* body = target->add<eng::MeshInstance3D>();
    body->mesh = PrimitiveMesh::mesh(PrimitiveMesh::box(Vec3(0.8f, 0.6f, 0.8f)), StandardMaterial::create(Color(0.25f, 0.1f, 0.1f)));
    body->set_position(Vec3(0.0f, 0.3f, 0.0f));

    gs->phase = RunState::NIGHT;
    game::DayCycle* cycle = scene->cycle();
    cycle->phase = RunState::NIGHT;
    cycle->t = 60.0;
    cycle->apply_look();
    // Step until a bolt has just left the crossbow.
    bool flying = false;
    for (int i = 0; i < 240 && !flying; ++i) {
        tree->step_frame(1.0 / 60.0);
        cycle->t = 60.0;
        if (i > 40 && turret->reloading() && turret->reload_progress() > 0.03)
            for (int k = 0; k < scene->world->get_child_count(); ++k)
                flying = flying || dynamic_cast<game::Bolt*>(scene->world->get_child(k));
    }
    EXPECT_TRUE(flying) << "the turret has shot";
    turret->show_info();  // the player's crosshair rests on it: its bar and reach ring show
    tree->step_frame(1.0 / 60.0);
    Vec3 eye = c + Vec3(3.0f, 0.0f, 16.0f);
    eye.y = is->height_at(eye) + 4.5f;
    cam->look_at_from_position(eye, c + Vec3(0.0f, 0.8f, 4.0f));
    const IVec2 size(640, 360);
    Image img = render("camp_night_torches_turret", size, 2);

    // Around each torch's foot the ground is lit warm; away from every light it is dark.
    float lit = 0.0f;
    for (game::Torch* t : torches) {
        bool front = false;
        const Vec2 s = cam->unproject_position(t->get_global_position() + Vec3(0.0f, 0.3f, 0.0f), size, &front);
        if (!front || s.x < 12 || s.y < 12 || s.x > size.x - 12 || s.y > size.y - 12) continue;
        const Color p = mean(img, static_cast<int>(s.x) - 8, static_cast<int>(s.y) - 8, 16, 16);
        lit = std::max(lit, luma(p));
        EXPECT_GT(p.r, p.b) << "torch light is warm";
    }
    const Color dark = mean(img, 0, 0, 640, 40);
    EXPECT_GT(lit, luma(dark) + 0.1f) << "torches light the ground against the night sky";
    EXPECT_TRUE(turret->is_alive());
}

// The build mode's ghost on the ground ahead: green with its reach ring where a turret may stand,
// red beside a torch.
TEST_F(StructuresRenderTest, BuildGhostValidAndInvalid) {
    game::Island3D* is = scene->island;
    gs->wood = gs->stone = gs->coins = 100;
    game::BuildMode* bm = game::BuildMode::inst.get();
    ASSERT_NE(bm, nullptr);
    const Vec3 c = is->spawn_point;
    Vec3 eye = c + Vec3(0.0f, 0.0f, 10.0f);
    eye.y = is->height_at(eye) + 1.7f;
    Vec3 spot = c + Vec3(0.0f, 0.0f, 6.0f);
    spot.y = is->height_at(spot);
    cam->look_at_from_position(eye, spot);
    bm->start("turret");
    for (int i = 0; i < 3; ++i) tree->step_frame(1.0 / 60.0);
    const IVec2 size(640, 360);
    const std::string why = bm->reason();
    Image good = render("build_ghost_valid", size, 1);
    EXPECT_TRUE(bm->valid()) << why;
    game::BuildMode::spawn_structure("torch", bm->pos() + Vec3(0.6f, 0.0f, 0.0f), 0.0f);
    for (int i = 0; i < 3; ++i) tree->step_frame(1.0 / 60.0);
    Image bad = render("build_ghost_invalid", size, 1);
    EXPECT_FALSE(bm->valid());
    EXPECT_EQ(bm->reason(), "Мешает постройка");
    const Vec2 s = cam->unproject_position(bm->pos() + Vec3(0.0f, 0.5f, 0.0f), size);
    const Color g = mean(good, static_cast<int>(s.x) - 4, static_cast<int>(s.y) - 4, 8, 8);
    const Color r = mean(bad, static_cast<int>(s.x) - 4, static_cast<int>(s.y) - 4, 8, 8);
    EXPECT_GT(g.g, g.r) << "a valid ghost is green";
    EXPECT_GT(r.r, r.g) << "an invalid one red";
    bm->cancel();
    EXPECT_FALSE(gs->building);

    // A turret up close with its bar: the reload half gold when loaded, the health half green.
    auto* t = static_cast<game::Turret*>(game::BuildMode::spawn_structure("turret", spot, 0.0f));
    t->hp = 45.0;
    for (int i = 0; i < 30; ++i) tree->step_frame(1.0 / 60.0);
    t->show_info();
    tree->step_frame(1.0 / 60.0);
    cam->look_at_from_position(spot + Vec3(0.0f, 2.2f, 3.0f), spot + Vec3(0.0f, 1.4f, 0.0f));
    Image close = render("turret_bar", size, 1);
    const Vec2 b = cam->unproject_position(spot + Vec3(0.0f, 1.95f, 0.0f), size);
    const Color bar = mean(close, static_cast<int>(b.x) - 40, static_cast<int>(b.y) - 6, 20, 4);
    EXPECT_GT(bar.r, bar.b) << "a loaded turret's bar is gold";
}
