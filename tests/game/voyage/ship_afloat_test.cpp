// The ship afloat on a headless tree: its hit points by team size, holes and smoke by damage, the
// rails and their gaps, the deck queries, and taking the yard's models at setup.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/static_body3d.h"
#include "game/visual/float_text_3d.h"
#include "game/voyage/ship_afloat.h"
#include "game/voyage/shipyard.h"
#include "game/voyage/voyage_fixture.h"
#include "game/core/game_state.h"
#include "game/net/net.h"

using eng::Vec3;
using game::ShipAfloat;
using game::Shipyard;

namespace {

// Gives each test a finished yard and a ship already set up from it, 40 m along x, for a single
// player.
class ShipAfloatTest : public game_test::VoyageFixture {
public:
    void SetUp() override {
        VoyageFixture::SetUp();
        // The stage is set before the yard enters the tree, because the yard builds up to the
        // current stage on entry and the ship then takes those models.
        gs->ship_stage = 6;
        yard = world->add<Shipyard>();
        ship = world->add<ShipAfloat>();
        ship->setup(yard, Vec3(40.0f, 3.0f, 0.0f), 0.0f);
    }
    Shipyard* yard = nullptr;
    ShipAfloat* ship = nullptr;
};

TEST_F(ShipAfloatTest, HitPointsByTeamSize) {
    // 600 for one player and 300 more for each further one.
    const double want[] = {600.0, 900.0, 1200.0, 1500.0};
    for (int players = 1; players <= 4; ++players) {
        networked(players);
        EXPECT_DOUBLE_EQ(ShipAfloat::ship_max_hp(), want[players - 1]) << players;
    }
    net->active = false;
    EXPECT_DOUBLE_EQ(ShipAfloat::ship_max_hp(), 600.0);
}

TEST_F(ShipAfloatTest, SetupTakesTheYardsModels) {
    EXPECT_EQ(ShipAfloat::inst.get(), ship);
    EXPECT_EQ(ship->get_position(), Vec3(40.0f, 0.0f, 0.0f));  // on the sea level
    // The models are moved, not copied: the hull gains one child per stage and the yard is left
    // with none.
    EXPECT_EQ(ship->hull->get_child_count(), Shipyard::STAGE_COUNT);
    for (int i = 0; i < Shipyard::STAGE_COUNT; ++i) EXPECT_FALSE(yard->stage_model(i));
    for (const auto& m : ship->hull->children()) {
        auto* n = static_cast<eng::Node3D*>(m.get());
        EXPECT_TRUE(n->is_visible());
        EXPECT_EQ(n->get_scale(), Vec3(1.0f));
    }
    EXPECT_FALSE(yard->pile()->is_visible());
    // The models keep the heights they had over the yard's foot, so the hull node sinks by keel_y
    // to bring the keel to zero and by DRAFT to set it in the water.
    EXPECT_NEAR(ship->hull->get_position().y, -(ShipAfloat::DRAFT + yard->keel_y), 1e-6);
    // A hit on the yard left behind does not flash the ship's copies, and the other way round.
    yard->take_damage(1.0, Vec3(0.0f));
    ship->hit_fx(5.0, ship->get_global_position());
    tree->step_frame(0.0);
    for (const auto& m : yard->flash_mats()) EXPECT_GT(m->emission_energy, 0.0f);
}

TEST_F(ShipAfloatTest, HoleStationsAndSides) {
    const double t[] = {-0.49, 0.028, 0.546, -0.336, 0.182, -0.7};
    const int side[] = {1, -1, 1, -1, 1, -1};
    // Stations start at -0.49 and advance by 0.518, wrapping by 1.4 past 0.7: the fourth is -0.49
    // + 3 * 0.518 - 1.4 = -0.336. Sides alternate, so neighbouring holes are not on the same side.
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(ShipAfloat::hole_station(k), t[k], 1e-9) << k;
        EXPECT_EQ(ShipAfloat::hole_side(k), side[k]) << k;
    }
}

TEST_F(ShipAfloatTest, HolesSmokeAndListByDamage) {
    networked(2);
    // setup() ran for one player, so both values are raised to the two-player 900 by hand.
    ship->max_hp = ship->hp = ShipAfloat::ship_max_hp();
    struct Case {
        double ratio;
        int holes;
        bool smoke, list;
    };
    // The counts fit one hole for each full 15% lost: at 0.29 the loss is 71%, which gives 4.
    // Smoke needs less than half, so exactly 0.5 has none. The last row shows that a full repair
    // takes everything away again.
    const Case cases[] = {
        {0.85, 1, false, false}, {0.5, 3, false, false}, {0.49, 3, true, false},
        {0.29, 4, true, true},   {0.10, 6, true, true},  {1.0, 0, false, false},
    };
    for (const Case& c : cases) {
        ship->set_hp(c.ratio * ship->max_hp);
        tree->step_frame(1.0 / 60.0);
        EXPECT_EQ(ship->hole_count(), c.holes) << c.ratio;
        EXPECT_EQ(ship->smoking(), c.smoke) << c.ratio;
        EXPECT_EQ(std::fabs(ship->hull_roll()) > 0.04, c.list) << c.ratio;
    }
    // Holes reopen from the first station after a repair.
    ship->set_hp(0.85 * ship->max_hp);
    ASSERT_EQ(ship->hole_t().size(), 1u);
    EXPECT_NEAR(ship->hole_t()[0], -0.49, 1e-9);
}

TEST_F(ShipAfloatTest, DamageAndClamping) {
    EXPECT_FALSE(ship->take_damage(0.0, Vec3(0.0f)));
    EXPECT_FALSE(ship->take_damage(-5.0, Vec3(0.0f)));
    EXPECT_DOUBLE_EQ(ship->hp, 600.0);
    // The return value tells whether this blow sank the ship, so a plain hit gives false, and so
    // does a hit on a ship already sunk.
    EXPECT_FALSE(ship->take_damage(29.5, ship->get_global_position()));
    EXPECT_DOUBLE_EQ(ship->hp, 570.5);
    bool shown = false;
    for (const auto& c : world->children())
        if (auto* f = dynamic_cast<game::FloatText3D*>(c.get())) shown |= f->get_text() == "Корабль -29.5";
    EXPECT_TRUE(shown);
    EXPECT_TRUE(ship->take_damage(1000.0, Vec3(0.0f)));
    EXPECT_DOUBLE_EQ(ship->hp, 0.0);
    EXPECT_FALSE(ship->take_damage(10.0, Vec3(0.0f)));  // sunk
    ship->set_hp(1e9);
    EXPECT_DOUBLE_EQ(ship->hp, 600.0);
    // NaN must not get into hp, where it would make later comparisons false.
    ship->set_hp(std::nan(""));
    EXPECT_DOUBLE_EQ(ship->hp, 600.0);
}

TEST_F(ShipAfloatTest, RailsAndGaps) {
    const double mids[] = {-0.888, -0.724, -0.560, -0.395, -0.231, -0.067, 0.097, 0.261, 0.425, 0.590, 0.754, 0.918};
    ASSERT_EQ(ship->rails().size(), 24u);
    // Twelve segments a side with the same middles, one side after the other, hence the index
    // modulo 12.
    for (size_t i = 0; i < 24; ++i) EXPECT_NEAR(ship->rails()[i].mid_t, mids[i % 12], 1e-3) << i;
    ship->open_rail(1, 0.5, true);
    std::vector<double> open;
    // A layer of 0 means the wall no longer blocks. The product with the side would show a segment
    // opened on the wrong side as a negative number.
    for (const auto& r : ship->rails())
        if (r.wall->get_collision_layer() == 0) open.push_back(r.side * r.mid_t);
    ASSERT_EQ(open.size(), 2u);
    EXPECT_NEAR(open[0], 0.425, 1e-3);
    EXPECT_NEAR(open[1], 0.590, 1e-3);
    // Closing takes no account of the side: the call for side -1 also shuts the gap on side 1.
    ship->open_rail(-1, 0.0, false);
    for (const auto& r : ship->rails()) EXPECT_EQ(r.wall->get_collision_layer(), 1u);
    ship->set_solid(false);
    EXPECT_EQ(ship->body()->get_collision_layer(), 0u);
    ship->open_rail(1, 0.0, false);  // closing the gaps does not make a capsized ship solid
    for (const auto& r : ship->rails()) EXPECT_EQ(r.wall->get_collision_layer(), 0u);
    ship->set_solid(true);
    EXPECT_EQ(ship->body()->get_collision_layer(), 1u);
}

TEST_F(ShipAfloatTest, DeckQueries) {
    EXPECT_NEAR(ship->deck_local_y(0.0), 0.45, 1e-5);
    EXPECT_NEAR(ship->deck_local_y(1.0), 0.9, 1e-5);
    EXPECT_NEAR(ship->deck_y(), 0.45, 1e-5);
    // The sideways fraction is clamped to 1, so a point past the rail comes back to the deck's
    // edge.
    EXPECT_EQ(ship->deck_point(2.0, 0.0), ship->deck_point(1.0, 0.0));
    const Vec3 side = ship->deck_point(1.0, 0.0);
    // The edge lies at 0.8 of the half width, which is 1.49 m amidships.
    EXPECT_NEAR(side.x - 40.0f, 0.8 * 1.49, 1e-4);
    // A point 0.2 m over the deck at the fraction t of the half length; the deck height is clamped
    // at the tip so that t may go past 1.
    auto above = [&](double t) {
        return Vec3(40.0f, static_cast<float>(ship->deck_local_y(std::min(t, 1.0)) + 0.2),
                    static_cast<float>(t * Shipyard::L / 2.0));
    };
    // The ends reach slightly past the hull: 1.01 is still aboard and 1.03 is not.
    EXPECT_TRUE(ship->is_aboard(above(1.01)));
    EXPECT_FALSE(ship->is_aboard(above(1.03)));
    EXPECT_FALSE(ship->is_aboard(Vec3(43.0f, 1.0f, 0.0f)));  // beside the hull
    EXPECT_FALSE(ship->is_aboard(Vec3(40.0f, 6.0f, 0.0f)));  // high above the deck
    // Turned about: the bow looks along +x.
    ship->set_rotation(Vec3(0.0f, static_cast<float>(M_PI / 2), 0.0f));
    EXPECT_TRUE(ship->is_aboard(Vec3(43.9f, static_cast<float>(ship->deck_local_y(0.97) + 0.2), 0.0f)));
}

}  // namespace
