#pragma once
// A run at sea without the real ship: a stand-in hull on a plain node, an island of chosen heights,
// a finished yard and a player node; the voyage under test is the scene's own.
#include <cmath>
#include <memory>

#include "engine/scene/node3d.h"
#include "game/voyage/voyage.h"
#include "game/voyage/voyage_ship.h"
#include "game/world/flood.h"
#include "game/world/world_fixture.h"

namespace game_test {

class StubShip : public game::VoyageShip {
public:
    explicit StubShip(eng::Node3D* n) : _n(n) {}
    eng::Node3D* node() const override { return _n; }
    float deck_y(float t) const { return 0.45f + 0.45f * t * t; }
    eng::Vec3 deck_point(float x, float t) const override {
        return _n->to_global(eng::Vec3(std::clamp(x, -1.0f, 1.0f) * 0.8f * half_w(t), deck_y(t) + 0.05f, t * 4.0f));
    }
    bool is_aboard(const eng::Vec3& p) const override {
        const eng::Vec3 q = _n->to_local(p);
        const float t = q.z / 4.0f;
        if (std::fabs(t) > 1.02f) return false;
        const float tc = std::clamp(t, -1.0f, 1.0f);
        return std::fabs(q.x) < half_w(tc) + 0.3f && q.y > deck_y(tc) - 1.0f && q.y < deck_y(0.0f) + 4.0f;
    }
    float half_w(float t) const override { return 1.45f * (1.0f - 0.45f * t * t); }
    double hp() const override { return _hp; }
    double max_hp() const override { return _max; }
    void set_hp(double v) override { _hp = std::clamp(v, 0.0, _max); }
    bool take_damage(double amount, const eng::Vec3&) override {
        if (amount <= 0.0 || _hp <= 0.0) return false;
        set_hp(_hp - amount);
        return _hp <= 0.0;
    }
    void hit_fx(double, const eng::Vec3&) override { ++hits; }
    void set_solid(bool on) override { solid = on; }
    void set_sailing(bool on) override { sailing = on; }

    bool solid = true, sailing = false;
    int hits = 0;
    double _hp = 600.0, _max = 600.0;

private:
    eng::Node3D* _n;
};

// A monster that stays alive under the water and tentacles that are only places.
class StubCast : public game::FightCast {
public:
    bool alive = true, deep = false, ascent = false;
    std::vector<eng::Vec3> tentacles;
    std::vector<std::string> kinds;
    std::vector<Grab> grabs;
    int dives = 0, releases = 0;
    bool monster_alive() const override { return alive; }
    bool monster_deep() const override { return deep; }
    bool monster_ascent() const override { return ascent; }
    eng::Vec3 monster_pos() const override { return eng::Vec3(7.0f, 0.0f, 0.0f); }
    double monster_hp() const override { return 270.0; }
    double monster_max_hp() const override { return 270.0; }
    void spawn_monster(const eng::Vec3&, const eng::Vec3&, float) override {}
    void spawn_tentacle(const std::string& kind, const eng::Vec3& at, float, int, bool) override {
        tentacles.push_back(at);
        kinds.push_back(kind);
    }
    std::vector<eng::Vec3> tentacle_positions() const override { return tentacles; }
    int capsize_alive() const override { return 0; }
    void clear_capsize_marks() override {}
    std::vector<Grab> holding() const override { return grabs; }
    void release_all() override { ++releases; }
    void dive() override { ++dives; }
    void surface(const eng::Vec3&, float, double, bool) override {}
};

class SeaRunFixture : public WorldFixture {
public:
    void SetUp() override;
    void TearDown() override {
        game::Voyage::make_ship = nullptr;
        game::Voyage::make_cast = nullptr;
        game::Flood::cur = 0.0;
        WorldFixture::TearDown();
    }
    // Launches at `at` heading `yaw` and steps through the launch fade and its 2.8 s.
    void launch(const eng::Vec3& at = eng::Vec3(0.0f), float yaw = 0.0f) {
        voyage->apply_start(at, yaw);
        steps(3.0);
    }
    // The host's "voy" event as this peer's Net takes it: checked against its row, then applied.
    void voy(const eng::Array& event);
    void steps(double seconds, double dt = 1.0 / 30.0) {
        for (double s = 0.0; s < seconds - 1e-9; s += dt) tree->step_frame(dt);
    }

    eng::Node3D* world = nullptr;
    FakeIsland* island = nullptr;
    eng::Node3D* yard = nullptr;
    eng::Node3D* player = nullptr;
    game::Voyage* voyage = nullptr;
    StubShip* hull = nullptr;
};

}  // namespace game_test
