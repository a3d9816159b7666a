/*
 * These tests build mainlands from seeds in a scene tree and check what the seed decides: coast,
 * houses, boats, seabed and figures. Later cases step frames to see the land follow the flood
 * level, the beam answer to day phase and storm, and the figures raise their arms. State set on
 * shared objects (flood level, game phase, storm, the waving flag) shows in the scene only after a
 * frame is stepped, so each change is followed by a step before its check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/render/mesh_instance3d.h"
#include "game/core/core_fixture.h"
#include "game/core/game_state.h"
#include "game/voyage/mainland.h"
#include "game/voyage/sea_voyage_stub.h"
#include "game/world/day_cycle.h"
#include "game/world/flood.h"

using game::Mainland;
using eng::Vec3;

namespace {

// Reads the arm's roll about z. A missing arm gives -99, which fails the lower bound on ArmR.
float arm(const Mainland* m, int i, const char* name) {
    auto* a = dynamic_cast<eng::Node3D*>(m->figure(i)->find_child(name));
    return a ? a->get_rotation().z : -99.0f;
}

class MainlandTest : public game_test::CoreFixture {
public:
    void TearDown() override {
        // The flood level is static and outlives the fixture, so a raised sea would otherwise
        // carry into the next test.
        game::Flood::cur = 0.0;
        CoreFixture::TearDown();
    }
    Mainland* make(int64_t seed) {
        auto* m = add_node<Mainland>();
        m->setup(seed);
        return m;
    }
    // Everything a seed decides, folded into one number.
    static uint64_t checksum(const Mainland& m) {
        uint64_t h = 1469598103934665603ull;
        // Folds in the float's exact bits, so a difference in the last bit changes the result, and
        // so does the order of the calls.
        auto mix = [&h](float f) {
            uint32_t u;
            std::memcpy(&u, &f, 4);
            h = (h ^ u) * 1099511628211ull;
        };
        mix(m.dir.x);
        mix(m.dir.z);
        // Unequal weights keep swapped coordinates from summing to the same value.
        for (const auto& p : m.houses()) mix(p.pos.x + p.pos.y * 3.0f + p.pos.z * 7.0f + p.size.x);
        for (const Vec3& b : m.boats()) mix(b.x + b.z);
        if (const auto* a = m.land_arrays())
            for (size_t i = 0; i < a->positions.size(); i += 97) mix(a->positions[i].y + a->colors[i].g);
        for (int i = 0; i < Mainland::PEOPLE; ++i) mix(m.figure(i)->get_position().x + m.figure(i)->get_position().z);
        return h;
    }
};

TEST_F(MainlandTest, OneSeedGivesOneMainland) {
    Mainland* a = make(1234 + 7);
    Mainland* b = make(1234 + 7);
    Mainland* c = make(99 + 7);
    EXPECT_EQ(checksum(*a), checksum(*b));
    EXPECT_NE(checksum(*a), checksum(*c));
    EXPECT_EQ(Mainland::inst.get(), c) << "the latest one set up";
    ASSERT_NE(a->land_arrays(), nullptr);
    EXPECT_EQ(a->land_arrays()->triangle_count(), static_cast<size_t>(Mainland::RING_VERTS * (2 * Mainland::RINGS - 1)));
    // The free takes effect during a frame; a step of zero flushes it without advancing time. The
    // handle then reads empty although a and b still live: it does not fall back to an earlier
    // mainland.
    c->queue_free();
    tree->step_frame(0.0);
    EXPECT_FALSE(Mainland::inst);
}

// Over many seeds: the harbour point, the pier's clear landing, the boats beside it, the seabed floor.
TEST_F(MainlandTest, InvariantsOverSeeds) {
    for (int64_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        Mainland* m = make(seed * 7919);
        const Vec3 hp = m->harbor_point();
        EXPECT_NEAR(std::hypot(hp.x, hp.z), 589.0f, 0.01f);
        // Since dir has unit length, a dot product equal to the full distance means the two are
        // parallel; a harbour on the opposite side would give -589.
        EXPECT_NEAR((hp.x * m->dir.x + hp.z * m->dir.z), 589.0f, 0.01f) << "toward the mainland";
        EXPECT_NEAR(std::hypot(m->dir.x, m->dir.z), 1.0f, 1e-5f);
        // Local +z faces the island: the harbour is on it, 311 m from the centre.
        const Vec3 local = m->to_local(hp);
        // With the harbour 589 m out and 311 m short of the mainland's centre, that centre lies
        // 900 m from the origin.
        EXPECT_NEAR(local.z, 311.0f, 0.05f);
        EXPECT_NEAR(local.x, 0.0f, 0.05f);
        EXPECT_LE(m->houses().size(), static_cast<size_t>(Mainland::MAX_HOUSES));
        for (const auto& h : m->houses()) {
            const Vec3& l = h.pos;  // in the mainland's own frame
            EXPECT_FALSE(std::fabs(l.x) < 7.0f && l.z > Mainland::COAST_R - 22.0f) << "house on the pier's landing";
        }
        for (const Vec3& b : m->boats()) EXPECT_GE(std::fabs(b.x), 6.0f) << "boat in the pier's line";
        EXPECT_GE(m->min_land_height(), -32.0f);
        m->queue_free();
        tree->step_frame(0.0);
    }
}

TEST_F(MainlandTest, ShapeFunctions) {
    Mainland* m = make(5);
    // Far out the seabed falls but never below 32 m.
    EXPECT_FLOAT_EQ(m->height(0.0f, 2000.0f), -32.0f);
    // The bay: the shelf on the island's side is low where the town stands.
    const float shelf = m->height(0.0f, Mainland::COAST_R * 0.93f);
    EXPECT_GT(shelf, 0.0f);
    EXPECT_LT(shelf, 12.0f);
    EXPECT_GT(m->height(0.0f, 0.0f), 60.0f) << "the inland relief rises";
    // Colour bands.
    auto near = [](eng::Color a, eng::Color b) { return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) < 1e-4f; };
    EXPECT_TRUE(near(m->land_color(1.0f, 0.0f, 3.0f, 4.0f), eng::Color(0.8f, 0.74f, 0.55f)));
    // Three metres under water the sand colour is darkened to 0.65 of itself.
    EXPECT_TRUE(near(m->land_color(-3.0f, 0.0f, 3.0f, 4.0f), eng::Color(0.8f * 0.65f, 0.74f * 0.65f, 0.55f * 0.65f)));
    EXPECT_GT(m->land_color(200.0f, 0.0f, 3.0f, 4.0f).b, 0.9f) << "snow on the peaks";
    const eng::Color g = m->land_color(20.0f, 0.0f, 3.0f, 4.0f);
    EXPECT_GT(g.g, g.r) << "green below the forest line";
}

TEST_F(MainlandTest, RisesWithTheSea) {
    Mainland* m = make(77);
    const Vec3 before = m->harbor_point();
    game::Flood::cur = 1.5;
    tree->step_frame(0.1);
    EXPECT_NEAR(m->harbor_point().y, before.y + 1.5f, 1e-4f);
    EXPECT_NEAR(m->harbor_point().x, before.x, 1e-4f);
}

TEST_F(MainlandTest, BeamByNightAndInStorms) {
    Mainland* m = make(3);
    tree->step_frame(0.1);
    EXPECT_FALSE(m->beam()->is_visible()) << "calm day without a clock";
    auto* cycle = add_node<game::DayCycle>();
    cycle->setup(std::make_shared<eng::Environment>(), nullptr);
    gs->set_cycle(cycle);
    gs->phase = game::GameState::DAY;
    tree->step_frame(0.1);
    EXPECT_FALSE(m->beam()->is_visible());
    gs->phase = game::GameState::EVENING;
    tree->step_frame(0.1);
    EXPECT_TRUE(m->beam()->is_visible());
    gs->phase = game::GameState::DAY;
    // Day is restored first, so only the storm can light the beam. The values 0.31 and 0.29
    // bracket the threshold.
    game_test::StubVoyage v;
    v.storm = 0.31;
    tree->step_frame(0.1);
    EXPECT_TRUE(m->beam()->is_visible()) << "a storm at sea";
    v.storm = 0.29;
    tree->step_frame(0.1);
    EXPECT_FALSE(m->beam()->is_visible());
    const float y0 = m->beam_pivot()->get_rotation().y;
    tree->step_frame(0.5);
    // Half a second turns it 0.4 rad, or 0.8 rad/s, even while hidden. Wrapping keeps the
    // difference right when the angle passes PI.
    EXPECT_NEAR(eng::wrapf(m->beam_pivot()->get_rotation().y - y0, -eng::PI, eng::PI), 0.4f, 1e-3f);
}

TEST_F(MainlandTest, PeopleWaveWhenAsked) {
    Mainland* m = make(11);
    for (int i = 0; i < 10; ++i) tree->step_frame(0.1);
    for (int i = 0; i < Mainland::PEOPLE; ++i) {
        const float r = arm(m, i, "ArmR");
        EXPECT_GT(r, 0.1f);
        EXPECT_LT(r, 0.3f) << "at rest the right arm hangs a little raised";
        EXPECT_FLOAT_EQ(m->figure(i)->get_position().y, 1.6f);
    }
    m->waving = true;
    for (int i = 0; i < 15; ++i) tree->step_frame(0.1);
    int both = 0;
    for (int i = 0; i < Mainland::PEOPLE; ++i) {
        EXPECT_GT(arm(m, i, "ArmR"), 1.8f) << "overhead";
        // A raised left arm has negative roll, mirroring the right. Both strict bounds below need
        // a mix: some figures wave two arms, others one.
        if (arm(m, i, "ArmL") < -1.0f) ++both;
    }
    EXPECT_GT(both, 0);
    EXPECT_LT(both, Mainland::PEOPLE);
}

}  // namespace
