#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/audio_server.h"
#include "engine/scene/scene_tree.h"
#include "game/sound/sfx.h"

// A tree with the sound service as its singleton, mixing headless at 48 kHz.
class SfxFixture : public ::testing::Test {
protected:
    void SetUp() override {
        eng::AudioServer::get().reset_buses();
        eng::AudioServer::get().set_mix_rate(48000);
        sfx = tree.add_singleton<game::Sfx>();
    }
    void pull(int frames) {
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        eng::AudioServer::get().mix_into(out.data(), frames);
    }
    eng::SceneTree tree;
    game::Sfx* sfx = nullptr;
};
