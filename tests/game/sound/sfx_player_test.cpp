/*
 * Checks the sound service through the fixture: the rotating pool of players, one-shot players
 * placed in the world, looping clips and a bank whose build starts early. Time is driven by hand
 * on two sides: pull mixes audio frames, and step_frame advances the tree. The test that waits for
 * world players to disappear advances both together, while the looping test only mixes audio. The
 * bank comparison builds its own trees instead of using the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/audio_player_3d.h"
#include "game/core/game_state.h"
#include "game/sound/sound_bank.h"
#include "sfx_fixture.h"

using namespace game;

using SfxTest = SfxFixture;

TEST_F(SfxTest, StartsAsASingletonWithPoolAndAmbience) {
    EXPECT_EQ(Sfx::get(), sfx);
    EXPECT_EQ(sfx->get_process_mode(), eng::ProcessMode::ALWAYS);
    EXPECT_EQ(sfx->sound_count(), SoundBank::names().size()) << "every clip of the bank";
    for (int i = 0; i < Sfx::POOL_SIZE; ++i) {
        ASSERT_NE(sfx->pool_player(i), nullptr);
        EXPECT_EQ(sfx->pool_player(i)->get_bus(), "SFX");
    }
    ASSERT_NE(sfx->ambience_playback(), nullptr);
    EXPECT_EQ(sfx->ambience_playback()->capacity(), 8820);
    EXPECT_EQ(sfx->ambience_player()->get_bus(), "Music");
    EXPECT_TRUE(sfx->ambience_player()->is_playing());
    EXPECT_EQ(sfx->get_stream("nope"), nullptr);
    EXPECT_EQ(sfx->get_stream("rain")->loop_begin(), 6615);
}

TEST_F(SfxTest, PoolRotatesStrictlyAndSkipsUnknownNames) {
    // An unknown name must not use up a slot, or the index would already stand at 1 here.
    sfx->play("nope");
    EXPECT_EQ(sfx->pool_index(), 0);
    // Ten plays fill slots 0 to 9, and the index wraps back to 0.
    for (int i = 0; i < 10; ++i) sfx->play("click");
    EXPECT_EQ(sfx->pool_index(), 0);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(sfx->pool_player(i)->is_playing()) << i;
    sfx->play("coin", -3.0f, 0.0f, 1.5f);  // the eleventh cuts off the first
    EXPECT_EQ(sfx->pool_index(), 1);
    eng::AudioPlayer* first = sfx->pool_player(0);
    EXPECT_EQ(first->get_stream(), sfx->get_stream("coin"));
    EXPECT_FLOAT_EQ(first->get_pitch_scale(), 1.5f);
    EXPECT_FLOAT_EQ(first->get_volume_db(), -3.0f);
    // The third argument spreads the pitch around the fourth: 0.2 around 1.0 gives 0.8 to 1.2. The
    // spread is random, so many draws are checked.
    for (int i = 0; i < 200; ++i) {
        sfx->play("click", 0.0f, 0.2f, 1.0f);
        // The index names the next slot, so the one just played is one behind it; adding 9 modulo
        // 10 steps back without going negative, as from 0 to 9.
        float p = sfx->pool_player((sfx->pool_index() + 9) % 10)->get_pitch_scale();
        ASSERT_GE(p, 0.8f);
        ASSERT_LE(p, 1.2f);
    }
}

TEST_F(SfxTest, PlayAtNeedsAWorldAndFreesItsPlayer) {
    sfx->play_at("thud", eng::Vec3(1, 2, 3));  // no game state: nothing
    auto* gs = tree.add_singleton<GameState>();
    auto* world = tree.get_root()->add<eng::Node3D>("World");
    sfx->play_at("thud", eng::Vec3(1, 2, 3));  // no world yet: nothing
    EXPECT_EQ(world->get_child_count(), 0);
    gs->world = world;
    sfx->play_at("nope", eng::Vec3(0));
    EXPECT_EQ(world->get_child_count(), 0);
    sfx->play_at("thud", eng::Vec3(1, 2, 3), -2.0f, 0.0f);
    sfx->play_at("fire_loop", eng::Vec3(4, 0, 0));  // loops elsewhere; here once
    ASSERT_EQ(world->get_child_count(), 2);
    auto* p = dynamic_cast<eng::AudioPlayer3D*>(world->get_child(0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->get_global_position(), eng::Vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(p->get_unit_size(), 6.0f);
    EXPECT_FLOAT_EQ(p->get_max_distance(), 60.0f);
    EXPECT_FLOAT_EQ(p->get_pitch_scale(), 1.0f);
    EXPECT_EQ(p->get_bus(), "SFX");
    EXPECT_TRUE(p->is_playing());
    // 800 frames at 48 kHz are 1/60 s, the same as the tree step, so sound and tree stay in step.
    // Stopping at the first removal keeps the longer clip from ending unnoticed in this loop.
    for (int i = 0; i < 60 && world->get_child_count() == 2; ++i) {
        pull(800);
        tree.step_frame(1.0 / 60);
    }
    EXPECT_EQ(world->get_child_count(), 1);  // the thud (0.8 s) is gone
    for (int i = 0; i < 240 && world->get_child_count() > 0; ++i) {
        pull(800);
        tree.step_frame(1.0 / 60);
    }
    EXPECT_EQ(world->get_child_count(), 0);  // the loop played once (about 3 s) and went too
}

TEST_F(SfxTest, LoopingClipLoopsOnItsPoolPlayer) {
    sfx->play("fire_loop", 0.0f, 0.0f);
    for (int i = 0; i < 240; ++i) pull(800);  // 4 s, longer than the 3 s clip
    EXPECT_TRUE(sfx->pool_player(0)->is_playing());
}

// A bank started early on a worker gives the clips a bank built on entry gives, and leaves the global
// random source where that one leaves it.
TEST(SfxStartBuild, MatchesTheBankBuiltOnEntry) {
    // This is a plain TEST, so the fixture's SetUp does not reset the buses for it.
    eng::AudioServer::get().reset_buses();
    // Both runs start from the same seed, and the samples are copied out because the tree and its
    // service end with the lambda.
    auto bank = [](bool early) {
        eng::Rng::global().seed(11);
        if (early) Sfx::start_build();
        eng::SceneTree tree;
        auto* sfx = tree.add_singleton<Sfx>();
        std::vector<std::vector<int16_t>> clips;
        for (const std::string& name : SoundBank::names()) clips.push_back(sfx->get_stream(name)->samples());
        return std::make_pair(clips, eng::Rng::global().get_state());
    };
    auto on_entry = bank(false);
    auto early = bank(true);
    EXPECT_TRUE(early.first == on_entry.first);
    EXPECT_EQ(early.second, on_entry.second);
    // Two empty banks would compare equal too, so the clips must exist.
    EXPECT_FALSE(on_entry.first.empty());
}
