// What a player hears in the heaviest night: the mix at the default volumes stays under full scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/game_fixture.h"

#include "engine/audio/audio_server.h"
#include "engine/render/camera3d.h"
#include "engine/render/world3d.h"
#include "game/build/turret.h"
#include "game/core/app_settings_engine.h"
#include "game/core/game_state.h"
#include "game/creatures/enemy_spawner.h"
#include "game/scenes/game_scene.h"
#include "game/world/day_cycle.h"
#include "game/world/island3d.h"

namespace {

// Passed through a function because the base class takes its options in the constructor, before a
// body in NightMix could set a field.
game_test::GameOptions with_sound() {
    game_test::GameOptions o;
    o.sfx = true;
    return o;
}

class NightMix : public game_test::GameFixture {
public:
    NightMix() : GameFixture(with_sound()) {}
    void TearDown() override {
        GameFixture::TearDown();
        eng::AudioServer::get().reset_buses();  // the default volumes stay with this test
    }
};

}  // namespace

// 22 crabs coming at ten turrets round the player: bows, bolts, hits and deaths all within a few metres.
TEST_F(NightMix, TwentyTwoCrabsAndTenTurretsStayUnderFullScale) {
    auto& audio = eng::AudioServer::get();
    audio.reset_buses();
    audio.set_mix_rate(48000);
    settings->set_engine(std::make_unique<game::AppSettingsEngine>());
    settings->apply();  // the default volumes, as the game sets them
    ASSERT_NEAR(audio.get_bus_volume_db("SFX"), -1.94f, 0.01f);

    auto scene = std::make_unique<game::GameScene>();
    // The tree takes ownership of the scene below, so a plain pointer is kept to reach it
    // afterwards.
    game::GameScene* s = scene.get();
    tree->change_scene_to(std::move(scene));
    tree->_apply_scene_change();
    // The scene is built over several frames; 200 is a limit so that a build that never finishes
    // fails the assertion below instead of hanging.
    for (int i = 0; i < 200 && !s->built(); ++i) tree->step_frame(1.0 / 60.0);
    eng::Node3D* me = gs->player_node();
    ASSERT_TRUE(s->built() && me && s->cycle() && game::EnemySpawner::inst);
    s->cycle()->phase = gs->phase = game::GameState::NIGHT;
    s->cycle()->t = 30.0;
    const eng::Vec3 eye = me->get_global_position();
    // Horizontal direction from the player towards the world origin, with the X axis as the
    // fallback if the player stands on the origin itself.
    const eng::Vec3 inland = eng::safe_normalize(eng::Vec3(-eye.x, 0.0f, -eye.z), eng::Vec3(1, 0, 0));
    const eng::Vec3 side(-inland.z, 0.0f, inland.x);
    for (int i = 0; i < 10; ++i) {
        // The angle runs from 0.25 to 0.70 of a turn, measured from inland: the first turret
        // stands straight to the side, the sixth directly behind the player, so the arc leaves the
        // crabs' approach open.
        const float a = eng::TAU * (0.25f + 0.05f * static_cast<float>(i));
        eng::Vec3 p = eye + (inland * std::cos(a) + side * std::sin(a)) * 6.0f;
        p.y = s->island->height_at(p);
        auto* t = s->world->add<game::Turret>();
        t->add_to_group("turrets");
        t->set_position(p);
    }
    for (int i = 0; i < 22; ++i) {
        const float k = static_cast<float>(i);
        // The crabs start between 8 and 20.6 m inland, strung out in depth and swaying up to 5 m
        // sideways, so they arrive one after another.
        eng::Vec3 p = eye + inland * (8.0f + 0.6f * k) + side * (5.0f * std::sin(k * 2.3f));
        p.y = s->island->height_at(p);
        game::EnemySpawner::inst->spawn_kind("crab", p);
    }

    float loudest = 0.0f;
    // One frame's worth of interleaved stereo: 48000 / 60 = 800 sample pairs.
    std::vector<float> out(2 * 800);
    for (int frame = 0; frame < 60 * 10; ++frame) {
        gs->hp = 100.0;  // the player stands through it
        clock.advance(1.0 / 60.0);
        tree->step_frame(1.0 / 60.0);
        if (auto w = eng::World3D::for_tree(tree.get()))
            if (eng::Camera3D* cam = w->get_camera()) audio.set_listener(cam->get_global_transform());
        audio.mix_into(out.data(), 800);
        for (float v : out) loudest = std::max(loudest, std::fabs(v));
    }
    EXPECT_LT(loudest, 1.0f);
    // The lower bound keeps the test from passing on silence.
    EXPECT_GT(loudest, 0.5f) << "the fight is heard";
}
