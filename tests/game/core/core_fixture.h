#pragma once
// Stand-ins of the nodes the core asks about, on the game's one fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/game_fixture.h"

#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "game/core/capabilities.h"
#include "game/core/services.h"
#include "game/core/settings.h"
#include "game/core/touch_mode.h"
#include "game/world/island_map.h"

namespace game_test {

// The local player as the core sees it.
class FakePlayer : public eng::Node3D, public game::PlayerLink {
public:
    int hurts = 0;
    double last_amount = 0.0;
    float lift_speed = 0.0f;
    void on_hurt(const eng::Vec3&, double amount) override {
        ++hurts;
        last_amount = amount;
    }
    void lift(float speed) override { lift_speed = std::max(lift_speed, speed); }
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
    FlatIsland() {
        heights.assign(static_cast<size_t>(SIDE) * SIDE, 2.0f);
        orig_heights = heights;  // undug: digging measures from here
    }
};

// The voyage as the island's rules read it: sailing or not.
class SeaVoyage : public eng::Node, public game::VoyageInfo {
public:
    bool sailing = false;
    game::VoyageView voyage_view() const override {
        game::VoyageView v;
        v.state = sailing ? game::VoyageView::CRUISE : game::VoyageView::IDLE;
        return v;
    }
};

class FakeTurret : public eng::Node3D, public game::Living {
public:
    bool alive = true;
    bool is_alive() const override { return alive; }
};

// The game's one fixture with its default options: the singletons, a fresh user folder, alone.
class CoreFixture : public GameFixture {
public:
    using GameFixture::GameFixture;
};

}  // namespace game_test
