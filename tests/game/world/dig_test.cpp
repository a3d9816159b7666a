// Digging, refill, filling, levelling and the peers' echo guard on a small hand-made island, and the
// scene side (chunks, lifting, the zone marker) on a generated one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/rng.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/scene/scene_tree.h"
#include "game/core/core_fixture.h"
#include "game/core/game_state.h"
#include "game/net/msg_world.h"
#include "game/world/island3d.h"
#include "game/world/island_map.h"

using eng::Vec3;
using game::IslandMap;

namespace {

// One entry for each grid vertex, which is the size every layer must have before it is indexed.
constexpr size_t COUNT = static_cast<size_t>(IslandMap::SIDE) * IslandMap::SIDE;

// A plateau 10 m high (its dig limit is 4 m) with a sea at 0; sends are recorded.
class SmallIsland : public IslandMap {
public:
    // Three height layers start equal: the current ground, the undug reference that a refill
    // returns to, and the base. The other layers are zero, so no biome plays a part.
    SmallIsland() {
        heights.assign(COUNT, 10.0f);
        orig_heights = base_heights = heights;
        for (Layer* l : {&moisture, &meadow, &swamp, &highland}) l->assign(COUNT, 0.0f);
    }
    struct Sent {
        std::string type;
        Vec3 p;
        float amount;
    };
    std::vector<Sent> sent;
    int refreshes = 0;

protected:
    // Takes the place of the network: a message shows up here only when the island decides to send
    // a change.
    void _send_change(const char* type, const Vec3& p, float amount) override { sent.push_back({type, p, amount}); }
    void _refresh_area(const Box&) override { ++refreshes; }
};

// Returns the steepest height difference between neighbours along the two axes; diagonals are not
// compared. The outermost vertices are left out because digging never lowers them, so holes beside
// them would always count as walls. With skip_protected, a pair is ignored if either end is
// protected.
float max_step(const IslandMap& m, bool skip_protected) {
    float worst = 0.0f;
    for (int j = 1; j < IslandMap::N - 1; ++j)
        for (int i = 1; i < IslandMap::N - 1; ++i)
            for (auto [di, dj] : {std::pair{1, 0}, std::pair{0, 1}}) {
                if (skip_protected && (m.is_protected(i, j) || m.is_protected(i + di, j + dj))) continue;
                worst = std::max(worst, std::fabs(m.heights[IslandMap::idx(i, j)] - m.heights[IslandMap::idx(i + di, j + dj)]));
            }
    return worst;
}

}  // namespace

TEST(Dig, RandomDigsKeepStepsBorderZoneAndDepth) {
    SmallIsland m;
    m.heights[IslandMap::idx(0, 100)] = 10.0f;
    m.add_no_dig_zone(Vec3(0.0f, 0.0f, 0.0f), 5.0f);
    const std::vector<float> before = m.heights;
    // A fixed seed repeats the same 400 digs on each run.
    eng::Rng rng(42);
    for (int n = 0; n < 400; ++n) {
        // Clustered around the zone's rim and the island's edge, so every limit is met.
        const Vec3 at = n % 2 ? Vec3(rng.randf_range(-9.0f, 9.0f), 0.0f, rng.randf_range(-9.0f, 9.0f))
                              : Vec3(rng.randf_range(-150.0f, -144.0f), 0.0f, rng.randf_range(-6.0f, 6.0f));
        m.dig(at, rng.randf_range(0.3f, 3.0f));
    }
    int lowered = 0;
    for (int j = 0; j <= IslandMap::N; ++j)
        for (int i = 0; i <= IslandMap::N; ++i) {
            const size_t k = static_cast<size_t>(IslandMap::idx(i, j));
            const bool border = i == 0 || j == 0 || i == IslandMap::N || j == IslandMap::N;
            if (border || m.is_protected(i, j)) {
                ASSERT_EQ(m.heights[k], before[k]) << i << "," << j;
            }
            // The plateau is at 10 m, so the floor is 10 - 6 = 4 m; the small slack is for float
            // rounding.
            ASSERT_GE(m.heights[k], 4.0f - 1e-4f) << "never deeper than 6 m below the undug ground";
            lowered += m.heights[k] < before[k];
        }
    // Without enough lowered vertices the checks above would hold on an untouched island.
    EXPECT_GT(lowered, 100);
    EXPECT_LE(max_step(m, true), IslandMap::MAX_STEP + 0.002f) << "holes widen into funnels";
    // Protected vertices cannot slide down with their neighbours, so the step limit must give way
    // there. This also shows that the digs reached the zone's edge.
    EXPECT_GT(max_step(m, false), IslandMap::MAX_STEP) << "the protected rim stands as a wall";
    EXPECT_EQ(m.dig_material(Vec3(7.5f, 0.0f, 0.0f)), "deep");
    // Once the sea has risen above a hole's floor + 0.3 it cannot be deepened, and it keeps its depth.
    m.sea_level = 5.0f;
    const std::vector<float> flooded = m.heights;
    m.dig(Vec3(7.5f, 0.0f, 0.0f), 2.0f);
    // Exact equality over the whole grid: the dig neither lowers the hole, nor pulls it up to the
    // new limit, nor lets its slopes slide.
    EXPECT_EQ(m.heights, flooded);
}

TEST(Dig, TwoDigsRefillTogetherTwentySecondsAfterTheSecond) {
    SmallIsland m;
    const Vec3 p(20.0f, 0.0f, 20.0f);
    // Vertices are 1.5 m apart starting at -150, so 20 m gives (20 + 150) / 1.5 = 113.3 and the
    // nearest vertex is 113.
    const int k = IslandMap::idx(113, 113);
    m.dig(p, 1.0f);
    m.advance_refill(10.0);
    m.dig(p + Vec3(0.5f, 0.0f, 0.0f), 1.0f);
    const float dug = m.heights[k];
    ASSERT_LT(dug, 9.5f);
    // The first dig is now 29.9 s old, past its own 20 s, but the overlapping second dig restarted
    // the wait for the shared ground.
    for (int n = 0; n < 199; ++n) m.advance_refill(0.1);  // 19.9 s after the second dig
    EXPECT_EQ(m.heights[k], dug);
    EXPECT_TRUE(m.is_stamped(k));
    EXPECT_EQ(m.dig_material(p), "sand");
    // Crosses the 20 s mark at about 20.2 s. From here the ground is moving, and both digging and
    // filling report it as busy.
    m.advance_refill(0.3);
    EXPECT_TRUE(m.refilling_any());
    EXPECT_EQ(m.dig_material(p), "filling");
    EXPECT_EQ(m.fill_material(p), "filling");
    // Long enough to see the ground on its way up, but not to finish: the height must lie strictly
    // between the hole and the plateau.
    m.advance_refill(1.1);
    EXPECT_GT(m.heights[k], dug);
    EXPECT_LT(m.heights[k], 10.0f);
    for (int n = 0; n < 30; ++n) m.advance_refill(0.1);
    EXPECT_EQ(m.heights[k], 10.0f);
    EXPECT_FALSE(m.refilling_any());
    // The refill must land exactly on the reference, with no rounding left over that would build
    // up over many digs.
    EXPECT_EQ(m.heights, m.orig_heights);
}

TEST(Dig, FillRaisesTheUndugReferenceUpToItsCap) {
    SmallIsland m;
    const Vec3 p(-30.0f, 0.0f, 12.0f);
    const int k = IslandMap::idx(80, 108);
    // Twenty fills of 0.45 m ask for 9 m, well over the 4 m allowed, so the cap is what stops
    // them. The undug reference rises with each fill, so the cap cannot be measured from it.
    for (int n = 0; n < 20; ++n) m.fill(p, 0.45f);
    EXPECT_FLOAT_EQ(m.heights[k], 14.0f) << "never above the generated height + 4 m";
    EXPECT_EQ(m.orig_heights, m.heights) << "filled ground is permanent";
    EXPECT_EQ(m.fill_material(p), "high");
    EXPECT_LE(max_step(m, false), IslandMap::MAX_STEP + 0.002f);
    // A dig into filled ground refills to the filled height.
    m.dig(p, 1.0f);
    m.advance_refill(20.5);
    for (int n = 0; n < 30; ++n) m.advance_refill(0.1);
    // The hole returns to 14 m and not to the generated 10 m, because filling moved the reference.
    EXPECT_FLOAT_EQ(m.heights[k], 14.0f);
    // Filling a hole back up ends its wait.
    m.dig(p + Vec3(0.0f, 0.0f, 9.0f), 0.5f);
    // z = 12 + 9 = 21 m gives (21 + 150) / 1.5 = 114.
    const int hole = IslandMap::idx(80, 114);
    ASSERT_TRUE(m.is_stamped(hole));
    m.fill(p + Vec3(0.0f, 0.0f, 9.0f), 1.0f);
    // A stamp marks ground waiting to refill. If it stayed after the hole was filled by hand, the
    // ground would still be treated as dug.
    EXPECT_FALSE(m.is_stamped(hole));
    m.sea_level = 13.0f;
    EXPECT_EQ(m.fill_material(Vec3(60.0f, 0.0f, 0.0f)), "deep") << "2.2 m and more under the sea";
}

TEST(Dig, FlattenPadLevelsAndBlends) {
    SmallIsland m;
    // A ramp rising 0.2 m per column, written to both layers so that it counts as natural ground
    // and not as a dig.
    for (int j = 0; j <= IslandMap::N; ++j)
        for (int i = 0; i <= IslandMap::N; ++i) m.heights[IslandMap::idx(i, j)] = m.orig_heights[IslandMap::idx(i, j)] = 5.0f + 0.2f * i;
    const Vec3 c = IslandMap::vertex_position(100, 100, 0.0f);
    m.flatten_pad(c, 3.2f, 6.0f);
    const float target = m.heights[IslandMap::idx(100, 100)];
    // The pad takes the height at its centre: 5 + 0.2 * 100 = 25 m.
    EXPECT_NEAR(target, 25.0f, 0.01f);
    // Column 102 is 3.0 m from the centre, inside the flat part. Column 105 is 7.5 m away, past
    // the 6 m blend, and keeps its 26 m.
    EXPECT_FLOAT_EQ(m.heights[IslandMap::idx(102, 100)], target) << "flat within 3.2 m";
    EXPECT_FLOAT_EQ(m.heights[IslandMap::idx(105, 100)], 5.0f + 0.2f * 105) << "untouched from 6 m on";
    // Levelling also moves the undug reference, so a later refill does not bring the slope back.
    EXPECT_EQ(m.heights, m.orig_heights);
}

// A dig travels to every peer once: the receiver applies it without sending it back.
TEST(Dig, PeersAgreeAndNeverEcho) {
    SmallIsland a, b;
    eng::Rng rng(3);
    for (int n = 0; n < 30; ++n) {
        const Vec3 p(rng.randf_range(-20.0f, 20.0f), 0.0f, rng.randf_range(-20.0f, 20.0f));
        // Every third change is a fill, so digs and fills overlap and their order matters; the
        // receiver applies them in the order they were sent.
        if (n % 3)
            a.dig(p, 0.32f);
        else
            a.fill(p, 0.45f);
        // One message per action, however many vertices slide along with it.
        ASSERT_EQ(a.sent.size(), static_cast<size_t>(n + 1));
        const auto& s = a.sent.back();
        if (s.type == game::proto::msg::DIG)
            b.net_dig(s.p, s.amount);
        else
            b.net_fill(s.p, s.amount);
    }
    EXPECT_TRUE(b.sent.empty());
    // Exact equality, since both islands ran the same steps on the same numbers. The reference
    // must agree too, or later refills would drift apart.
    EXPECT_EQ(a.heights, b.heights);
    EXPECT_EQ(a.orig_heights, b.orig_heights);

    // Values no peer should send change nothing and go nowhere.
    const std::vector<float> h = b.heights;
    const float nan = std::nanf("");
    // Not a number, infinity, just past the edge at 150 m, and far outside: such a position must
    // be refused before it becomes a grid index.
    for (const Vec3& p : {Vec3(nan, 0, 0), Vec3(0, 0, INFINITY), Vec3(151.0f, 0, 0), Vec3(0, 0, -1e9f)}) {
        b.dig(p, 0.32f);
        b.fill(p, 0.45f);
    }
    // A bad amount is dropped, not clamped: even 1e6 leaves the ground as it was instead of
    // digging to the limit.
    for (float amount : {nan, -1.0f, 0.0f, 1e6f}) {
        b.dig(Vec3(1, 0, 1), amount);
        b.fill(Vec3(1, 0, 1), amount);
    }
    EXPECT_EQ(b.heights, h);
    EXPECT_TRUE(b.sent.empty());
}

// Each peer refills on its own clock: a dig from a peer whose hole had refilled, arriving while the same
// hole still refills here, waits for that refill and then lands, so both islands end alike.
TEST(Dig, APeersDigDuringTheRefillHereLandsAfterIt) {
    SmallIsland a, b;
    const Vec3 p(4.0f, 0.0f, -6.0f);
    a.dig(p, 0.32f);
    b.net_dig(a.sent.back().p, a.sent.back().amount);
    // Steps at 60 frames a second. The small margin stops the summed time from adding a frame when
    // it ends a hair under the target.
    auto run = [](IslandMap& m, double seconds) {
        for (double t = 0.0; t < seconds - 1e-9; t += 1.0 / 60.0) m.advance_refill(1.0 / 60.0);
    };
    run(a, 25.0);
    // Island b is 1 s into its rise while a, at 25 s, has finished, which is the mismatch the next
    // dig needs.
    run(b, 21.0);
    ASSERT_FALSE(a.refilling_any());
    ASSERT_TRUE(b.refilling_any());
    a.dig(p, 0.32f);
    b.net_dig(a.sent.back().p, a.sent.back().amount);
    // The change is held back: applied now, it would cut into ground that is still rising, and the
    // islands would differ.
    EXPECT_EQ(b.pending_changes(), 1u);
    // 5 s lets b finish its rise and apply the held dig, and is well short of the 20 s after which
    // the new holes would refill.
    run(a, 5.0);
    run(b, 5.0);
    EXPECT_EQ(b.pending_changes(), 0u);
    float worst = 0.0f;
    for (size_t k = 0; k < COUNT; ++k) worst = std::max(worst, std::fabs(a.heights[k] - b.heights[k]));
    EXPECT_LT(worst, 1e-5f);
    // Vertex (103, 96) is the nearest to (4, -6). Equal islands alone would not show that the dig
    // survived.
    EXPECT_LT(b.heights[IslandMap::idx(103, 96)], 9.8f) << "the dig is there";
    EXPECT_TRUE(b.sent.empty());
}

namespace {

// A plain node with a position; the name it is added under decides whether it acts as camp, tree
// or enemy.
class Standing : public eng::Node3D {};

class Island3DDig : public game_test::CoreFixture {
public:
    void SetUp() override {
        CoreFixture::SetUp();
        island = add_node<game::Island3D>();
        island->generate(7);
        gs->set_island(island);
        // A spot of dry, gentle land away from the camp.
        eng::Rng rng(5);
        // Draws random points until one is above 4 m, gently sloped and over 20 m from the spawn.
        // If none fits in 10000 tries, the last one drawn is used.
        for (int n = 0; n < 10000; ++n) {
            spot = Vec3(rng.randf_range(-100.0f, 100.0f), 0.0f, rng.randf_range(-100.0f, 100.0f));
            if (island->height_at(spot) > 4.0f && island->slope_at(spot) < 0.3f &&
                eng::flat_distance(spot, island->spawn_point) > 20.0f && island->heights.size())
                break;
        }
        // The height is set last, from the terrain, so tests can use spot.y as the ground level
        // before digging.
        spot.y = island->height_at(spot);
    }
    game::Island3D* island = nullptr;
    Vec3 spot;
};

}  // namespace

// Rising ground carries what stands on it; digging moves trees alone and never the camp.
TEST_F(Island3DDig, FillLiftsDigSinksTreesRefillLiftsThePlayer) {
    auto* camp = add_node<Standing>("structures");
    camp->set_global_position(spot + Vec3(1.0f, 0.0f, 0.0f));
    gs->set_camp(camp, nullptr);
    auto* tree_node = add_node<Standing>("trees");
    tree_node->set_global_position(spot + Vec3(-1.0f, 0.0f, 0.0f));
    auto* bird = add_node<Standing>("enemies");
    bird->set_global_position(spot + Vec3(0.0f, 3.0f, 0.0f));

    const float camp_y = camp->get_global_position().y;
    island->dig(spot, 0.5f);
    EXPECT_EQ(camp->get_global_position().y, camp_y) << "digging never moves the camp";
    const Vec3 t = tree_node->get_global_position();
    // Trees are placed 0.1 m below the surface, so the trunk shows no gap on a slope.
    EXPECT_NEAR(t.y, island->height_at(t) - 0.1f, 1e-4f) << "a tree sinks into the dug ground";
    const float tree_y = t.y;

    island->fill(spot, 0.45f);
    EXPECT_GT(camp->get_global_position().y, camp_y) << "filling raises the camp with the ground";
    EXPECT_GT(tree_node->get_global_position().y, tree_y);
    // Compared with the height before both changes: at 3 m up, the bird follows neither the dig
    // nor the fill.
    EXPECT_EQ(bird->get_global_position().y, spot.y + 3.0f) << "flying things stay";

    // The player standing in a refilling hole is carried up and given an upward speed.
    auto* player = add_node<game_test::FakePlayer>();
    gs->set_player(player);
    const Vec3 hole = spot + Vec3(0.0f, 0.0f, 6.0f);
    island->dig(hole, 1.0f);
    // Placed after the dig, on the floor of the hole, so only the refill can raise the player.
    player->set_global_position(Vec3(hole.x, island->height_at(hole), hole.z));
    // Passes the 20 s wait; the ten short steps after it check the player while the ground is
    // still rising.
    island->advance_refill(20.3);
    for (int n = 0; n < 10; ++n) island->advance_refill(0.1);
    EXPECT_GT(player->get_global_position().y, island->height_at(hole) - 0.5f);
    // The player must stay just above the surface, or the rising ground would swallow them.
    EXPECT_GE(player->get_global_position().y, island->height_at(hole) + 0.02f - 1e-4f);
    EXPECT_GE(player->lift_speed, 1.5f);
}

TEST_F(Island3DDig, ChunkFollowsTheDigAndTheZoneRingPulses) {
    // Chunks are 30 m wide and start at -150: x = 45 gives 195 / 30 = 6.5, chunk 6. The spot lies
    // within 100 m of the centre, so the value is positive and the cast rounds down.
    const int ci = static_cast<int>((spot.x + 150.0f) / 30.0f), cj = static_cast<int>((spot.z + 150.0f) / 30.0f);
    auto mesh_before = island->get_chunk_mesh(ci, cj)->mesh;
    island->dig(spot, 0.32f);
    EXPECT_NE(island->get_chunk_mesh(ci, cj)->mesh, mesh_before) << "the touched chunk was rebuilt";
    EXPECT_LT(island->height_at(spot), spot.y - 0.2f);

    ASSERT_EQ(island->zone_nodes().size(), 0u);
    island->add_no_dig_zone(island->spawn_point);
    EXPECT_EQ(island->zone_nodes().size(), 2u) << "ring and disc";
    const float calm = island->zone_ring_alpha();
    island->flash_no_dig();
    // The flash adds 0.5 to the ring's alpha, whatever point of its pulse it is at, and stops at
    // 1.
    EXPECT_NEAR(island->zone_ring_alpha(), std::min(calm + 0.5f, 1.0f), 1e-5f);
    EXPECT_NEAR(island->zone_disc_alpha(), 0.27f, 1e-5f);
    // Called directly with one second, more than the 2/3 s fade. The disc is checked because its
    // resting alpha is a steady 0.09, while the ring keeps pulsing.
    island->_process(1.0);
    EXPECT_NEAR(island->zone_disc_alpha(), 0.09f, 1e-5f) << "the flash fades in 2/3 s";
    island->move_no_dig_zone(spot);
    // Still two nodes: moving the zone carries its marker along instead of adding another, and the
    // old centre can be dug again.
    EXPECT_EQ(island->zone_nodes().size(), 2u);
    EXPECT_TRUE(island->in_no_dig_zone(spot));
    EXPECT_FALSE(island->in_no_dig_zone(island->spawn_point));
}
