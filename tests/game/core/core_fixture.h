#pragma once
// A headless tree with the core singletons, a hand-driven clock and a temporary user folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/clock.h"
#include "engine/io/files.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/net/net.h"
#include "game/core/touch_mode.h"
#include "game/world/island_map.h"

namespace game_test {

inline std::string fresh_user_dir(const std::string& tag) {
    auto p = std::filesystem::temp_directory_path() / ("tidefall_core_" + tag + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(p);
    eng::UserDir::set_override(p.string());
    return p.string();
}

// The local player as the core sees it.
class FakePlayer : public eng::Node3D, public game::HurtReceiver {
public:
    int hurts = 0;
    double last_amount = 0.0;
    void on_hurt(const eng::Vec3&, double amount) override {
        ++hurts;
        last_amount = amount;
    }
};

// Another member's avatar.
class FakeAvatar : public eng::Node3D, public game::DownState, public game::RemoteHurtable {
public:
    bool down = false;
    double forwarded = 0.0;
    bool is_down() const override { return down; }
    void remote_hurt(double amount, const eng::Vec3&) override { forwarded += amount; }
};

// An island whose highland weight is the same everywhere.
class FakeIsland : public eng::Node3D, public game::IslandMap {
public:
    void set_highland(float w) { highland.assign(static_cast<size_t>(SIDE) * SIDE, w); }
};

// A flat island at 2 m: every query answers from the heights.
class FlatIsland : public FakeIsland {
public:
    FlatIsland() { heights.assign(static_cast<size_t>(SIDE) * SIDE, 2.0f); }
};

class FakeTurret : public eng::Node3D, public game::Living {
public:
    bool alive = true;
    bool is_alive() const override { return alive; }
};

class CoreFixture : public ::testing::Test {
public:
    void SetUp() override {
        dir = fresh_user_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        game::TouchMode::touch_arg = false;
        game::TouchMode::enabled = false;
        tree = std::make_unique<eng::SceneTree>();
        settings = tree->add_singleton<game::Settings>();
        gs = tree->add_singleton<game::GameState>();
        net = tree->add_singleton<game::Net>();
        gs->reset();
    }
    void TearDown() override {
        tree.reset();
        eng::UserDir::set_override("");
        std::filesystem::remove_all(dir);
        game::TouchMode::touch_arg = false;
        game::TouchMode::enabled = false;
    }
    // A networked run of `members` members; this peer is the host unless `client`.
    void networked(int members, bool client = false) {
        net->active = net->in_room = true;
        net->is_host = !client;
        net->my_id = client ? 2 : 1;
        net->peers.clear();
        for (int i = 1; i <= members; ++i) net->peers[i] = {};
    }
    template <class T>
    T* add_node(const char* group = nullptr) {
        T* n = tree->get_root()->add<T>();
        if (group) n->add_to_group(group);
        return n;
    }

    eng::ManualClock clock{10'000'000};
    std::string dir;
    std::unique_ptr<eng::SceneTree> tree;
    game::Settings* settings = nullptr;
    game::GameState* gs = nullptr;
    game::Net* net = nullptr;
};

}  // namespace game_test
