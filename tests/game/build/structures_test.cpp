// Structures on a headless tree: hit points on the authority, the host's reports, the camp, torches,
// turret targeting and cadence, bolts and the build mode's checks over a flat fixture island.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/build/bolt.h"
#include "game/build/build_mode.h"
#include "game/build/camp.h"
#include "game/build/structure_kind.h"
#include "game/build/torch.h"
#include "game/build/turret.h"
#include "engine/render/camera3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/standard_material.h"
#include "game/core/core_fixture.h"
#include "game/core/game_state.h"
#include "game/net/protocol.h"
#include "game/net/msg_build.h"
#include "game/net/net.h"
#include "game/net/sent.h"
#include "game/world/flood.h"

using eng::Vec3;
using game::Structure;

namespace {

// A target whose answers the test sets by hand: what a turret asks comes straight from the fields,
// so one assignment changes what it sees on its next search. A hit adds to the tally and leaves
// alive as it was, so only the test can kill it.
class Prey : public eng::Node3D, public game::TurretPrey, public game::Living {
public:
    // One flag answers both is_alive and is_targetable, so clearing it makes the prey dead and
    // unaimable in the same frame; ok answers the turret's other question on its own.
    bool alive = true, ok = true;
    Kind kind = PLAIN;
    // Not owned. Null means this prey is after nothing in particular.
    eng::Node3D* after = nullptr;
    // A running sum and not the last blow: a bolt of 5.5 that struck the same prey twice would
    // show 11.0.
    double taken = 0.0;
    bool is_alive() const override { return alive; }
    bool is_targetable() const override { return alive; }
    bool turret_ok() const override { return ok; }
    Kind prey_kind() const override { return kind; }
    eng::Node3D* prey_target() const override { return after; }
    void bolt_hit(double damage, const Vec3&, const Vec3&) override { taken += damage; }
};

// Runs on a bare world with no island; a test that needs ground under its placements calls
// flat_island first. The nodes belong to the tree, so the pointers held here and returned by put
// are only borrowed.
class StructuresTest : public game_test::CoreFixture {
public:
    StructuresTest() : CoreFixture({.world = true}) {}
    // The group and the position are set after world->add has returned, so nothing that add itself
    // runs can see either of them. Without a group name the node has only the groups it joins by
    // itself.
    template <class T>
    T* put(const Vec3& at, const char* group = nullptr) {
        T* n = world->add<T>();
        if (group) n->add_to_group(group);
        n->set_global_position(at);
        return n;
    }
    // Fills the current, original and base heights with the same value, so the ground is level and
    // shows no change from its original shape. The island is handed to the game state last, once
    // its arrays are full.
    void flat_island(float h) {
        island = add_node<game_test::FakeIsland>();
        // The cast comes before the product, so the multiplication is done in size_t and not in
        // int.
        const size_t n = static_cast<size_t>(game::IslandMap::SIDE) * game::IslandMap::SIDE;
        island->heights.assign(n, h);
        island->orig_heights.assign(n, h);
        island->base_heights.assign(n, h);
        island->set_highland(0.0f);
        gs->set_island(island);
    }
    // Null until flat_island has run.
    game_test::FakeIsland* island = nullptr;
};

// Each row takes one new torch through the same four steps: set the hit points, blow, flood,
// repair. A row uses 0 for the steps it leaves out, so only the named one can move the result.
TEST_F(StructuresTest, DamageRepairAndFloodTable) {
    struct Case {
        const char* what;
        double start, blow, flood, repair, hp;
        bool alive;
    };
    // The repair column is a share and not a number of points: 10 plus a share of 1.0 would pass
    // 30, and the result stops there. The blow of -3 shows that negative damage does not heal.
    const Case cases[] = {
        {"a blow", 30, 7.5, 0, 0, 22.5, true},
        {"a blow past zero stops at 0", 30, 50, 0, 0, 0, false},
        {"no blow of 0 or less", 30, -3, 0, 0, 30, true},
        {"the sea wears it down", 30, 0, 10, 0, 20, true},
        {"the sea drowns it", 30, 0, 40, 0, 0, false},
        {"repair is capped", 10, 0, 0, 1.0, 30, true},
    };
    // A new torch for each row, since one that was destroyed stays at 0 and would spoil the rows
    // after it.
    for (const Case& c : cases) {
        auto* t = put<game::Torch>(Vec3(0.0f));
        t->hp = c.start;
        t->take_damage(c.blow, Vec3(1.0f));
        t->flood_damage(c.flood);
        t->repair(c.repair);
        EXPECT_DOUBLE_EQ(t->hp, c.hp) << c.what;
        EXPECT_EQ(t->is_alive(), c.alive) << c.what;
        EXPECT_EQ(t->is_in_group("structures"), c.alive) << c.what << ": destruction leaves the groups at once";
        if (!c.alive) {
            // The dead rows carry a repair of 0 in the table, so this full repair is the call that
            // proves a ruin cannot be brought back.
            t->repair(1.0);
            EXPECT_DOUBLE_EQ(t->hp, 0.0) << c.what << ": no repair after destruction";
        }
    }
    // A whole amount drops its decimals, 12.0 giving "-12", while 7.5 keeps its one.
    EXPECT_EQ(Structure::amount_text(7.5), "-7.5");
    EXPECT_EQ(Structure::amount_text(12.0), "-12");
}

// The torch stands at x = 0 and the camp at x = 8, so the point at 3.5 is 3.5 m from one and 4.5 m
// from the other. Each change of state is followed by a frame before the light is read again.
TEST_F(StructuresTest, LightAtByNightAndDay) {
    gs->phase = game::GameState::NIGHT;
    auto* torch = put<game::Torch>(Vec3(0.0f));
    auto* camp = put<game::Camp>(Vec3(8.0f, 0.0f, 0.0f));
    tree->step_frame(0.016);
    // The camp alone gives 0.5 here too, as the check after the douse shows, so with both alight
    // the answer is the stronger light and not the sum of the two.
    EXPECT_NEAR(Structure::light_at(Vec3(3.5f, 0.0f, 0.0f)), 0.5, 1e-6) << "the torch wins over the camp at 4.5 m";
    EXPECT_NEAR(Structure::light_at(Vec3(8.0f, 5.0f, 0.0f)), 1.0, 1e-6) << "height is ignored";
    torch->douse();
    tree->step_frame(0.016);
    EXPECT_NEAR(Structure::light_at(Vec3(3.5f, 0.0f, 0.0f)), 0.5, 1e-6) << "the camp alone at 4.5 m";
    gs->phase = game::GameState::DAY;
    tree->step_frame(0.016);
    // The point is the camp's own, which read 1.0 at night, so the 0 comes from the phase and not
    // from distance.
    EXPECT_DOUBLE_EQ(Structure::light_at(Vec3(8.0f, 0.0f, 0.0f)), 0.0);
    (void)camp;
}

// The recorder is set before either torch is struck, so the silence of the first one is really
// observed. Its blow of 40 destroys it, which shows that even a destruction goes unreported
// without an id.
TEST_F(StructuresTest, HostReportsOnlyWithANetId) {
    networked(2);
    std::vector<game_test::Sent> sent;
    game_test::record_sends(*net, sent);
    auto* a = put<game::Torch>(Vec3(0.0f));
    a->take_damage(40, Vec3(0.0f));
    EXPECT_TRUE(sent.empty()) << "no net id, no report";
    auto* b = put<game::Torch>(Vec3(5.0f, 0.0f, 0.0f));
    b->net_id = 101;
    b->take_damage(10, Vec3(0.0f));
    b->take_damage(30, Vec3(0.0f));
    // The first blow leaves 30 - 10 = 20 and sends one message with that figure in its fourth
    // argument. The second takes the rest and sends two, of which the destruction comes last.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].type, game::proto::msg::STRUCT_DAMAGE);
    EXPECT_DOUBLE_EQ(sent[0].args[3].as_float(), 20.0);
    EXPECT_EQ(sent[2].type, game::proto::msg::STRUCT_DESTROYED);
    EXPECT_FALSE(b->is_in_group("structures"));
}

// On the host a torch at 0 is destroyed at once. On a client the same 0 only shows in the hit
// points, and the torch counts as alive until destroy is called, so the host alone decides when it
// falls.
TEST_F(StructuresTest, ClientCopyWaitsForTheHostsDestruction) {
    networked(2, true);
    auto* t = put<game::Torch>(Vec3(0.0f));
    t->net_damage(30, Vec3(0.0f), 0.0);
    EXPECT_DOUBLE_EQ(t->hp, 0.0);
    EXPECT_TRUE(t->is_alive());
    t->destroy();
    EXPECT_FALSE(t->is_alive());
}

TEST_F(StructuresTest, CampHitPointsRugAndLossReason) {
    auto* camp = put<game::Camp>(Vec3(0.0f));
    gs->set_camp(camp);
    camp->upgrade_walls();
    camp->upgrade_walls();
    gs->lay_rug(1);
    EXPECT_DOUBLE_EQ(camp->max_hp, 800.0);
    // Both figures are set by hand to make the sum plain: a repair of 0.35 adds 0.35 * 400 = 140
    // to 50, giving 190.
    camp->hp = 50.0;
    camp->max_hp = 400.0;
    camp->repair(0.35);
    EXPECT_DOUBLE_EQ(camp->hp, 190.0);
    int alarms = 0;
    gs->banner.connect(gs, [&](std::string, std::string, eng::Color) { ++alarms; });
    // The test clock does not move between the three blows, so the second and third fall inside
    // the alarm's pause.
    for (int i = 0; i < 3; ++i) camp->take_damage(1.0, Vec3(0.0f));
    EXPECT_EQ(alarms, 1) << "one alarm per 9 s";
    // The sea is put 0.2 above the camp's foot before the last blow, because the reason for the
    // loss is chosen from the water level at that moment. The blow of 1000 is far more than the
    // 187 points left.
    game::Flood::cur = camp->get_global_position().y + 0.2;
    camp->take_damage(1000.0, Vec3(0.0f));
    EXPECT_EQ(gs->lose_reason, "camp_flood");
    EXPECT_FALSE(camp->is_alive());
    // Unlike a torch, which leaves this group when destroyed, the camp gives up only its place
    // among the targets.
    EXPECT_TRUE(camp->is_in_group("structures")) << "the ruin still blocks placement";
    EXPECT_FALSE(camp->is_in_group("targets"));
}

// The alarm sends the player back to the fire only from away.
TEST_F(StructuresTest, CampAlarmAdviceOnlyAwayFromTheFire) {
    // Both blows land on the same point with the same force; only the player's distance changes,
    // from 1 m to 30 m. The first banner therefore has an empty second line and the next one
    // carries the advice.
    auto* camp = put<game::Camp>(Vec3(0.0f));
    auto* me = put<game_test::FakePlayer>(Vec3(1.0f, 0.0f, 0.0f));
    gs->set_player(me);
    std::vector<std::string> lines;
    gs->banner.connect(gs, [&](std::string, std::string sub, eng::Color) { lines.push_back(sub); });
    camp->take_damage(5.0, Vec3(3.0f, 0.0f, 0.0f));
    me->set_global_position(Vec3(30.0f, 0.0f, 0.0f));
    // Goes past the pause between alarms; without it the second blow would raise no banner and the
    // list would hold one line.
    clock.advance(game::Camp::ALARM_EVERY + 1.0);
    camp->take_damage(5.0, Vec3(3.0f, 0.0f, 0.0f));
    EXPECT_EQ(lines, (std::vector<std::string>{"", "Возвращайся к костру"}));
}

// The counterpart of the flooded camp: the same blow of 1000, but the camp stands at height 5 and
// the test does not raise the sea, so the reason is the plain one.
TEST_F(StructuresTest, CampStruckDownOnDryLandLosesWithCamp) {
    auto* camp = put<game::Camp>(Vec3(0.0f, 5.0f, 0.0f));
    gs->set_camp(camp);
    camp->take_damage(1000.0, Vec3(0.0f));
    EXPECT_EQ(gs->lose_reason, "camp");
}

// The first half runs the torch on its own timer; then the same torch becomes a client's copy,
// where the timer no longer relights it and net_set decides.
TEST_F(StructuresTest, TorchDousesOnceAndRelightsAfterItsTime) {
    gs->phase = game::GameState::NIGHT;
    auto* t = put<game::Torch>(Vec3(0.0f));
    t->douse();
    tree->step_frame(10.0);
    t->douse();  // a second firefly does not extend the darkness
    EXPECT_TRUE(t->is_doused());
    // A douse lasts 25 s, and 10 have passed, so 15 are left. Had the second call restarted the
    // time, this would read 25.
    EXPECT_NEAR(t->doused_left(), 15.0, 1e-6);
    EXPECT_FLOAT_EQ(t->light_energy(), 0.0f);
    tree->step_frame(15.5);
    EXPECT_TRUE(t->is_lit());
    networked(2, true);
    t->net_id = 100;
    t->net_set(true);
    // Longer than the 25 s of a whole douse, so a timer that still ran on the client would have
    // relit the torch by now.
    tree->step_frame(30.0);
    EXPECT_TRUE(t->is_doused()) << "a client's torch waits for the host";
    t->net_set(false);
    EXPECT_TRUE(t->is_lit());
}

// The figures are read from the level and spec in the game state, so no turret has to stand for
// this test.
TEST_F(StructuresTest, TurretStatsAndSpecs) {
    struct Case {
        int level;
        const char* spec;
        double damage, reload, range;
        int bolts;
    };
    // A spec counts only at the top level: the sniper row at level 0 has the plain range of 15. At
    // level 2 the sniper trades reload for reach, 0.95 * 1.2 = 1.14 and 19 * 1.5 = 28.5. The
    // shotgun fires three bolts of 5.5 * 0.6 = 3.3, so a full volley does 9.9 at a range of 19 *
    // 0.63 = 11.97.
    const Case cases[] = {{0, "sniper", 2.0, 1.6, 15.0, 1}, {1, "", 3.5, 1.25, 17.0, 1}, {2, "", 5.5, 0.95, 19.0, 1},
                          {2, "sniper", 5.5, 1.14, 28.5, 1}, {2, "shotgun", 3.3, 0.95, 11.97, 3}};
    for (const Case& c : cases) {
        gs->turret_level = c.level;
        gs->turret_spec = c.spec;
        const game::Turret::Stats s = game::Turret::stats();
        EXPECT_NEAR(s.damage, c.damage, 1e-9) << c.level << c.spec;
        EXPECT_NEAR(s.reload, c.reload, 1e-9) << c.level << c.spec;
        EXPECT_NEAR(s.range, c.range, 1e-9) << c.level << c.spec;
        EXPECT_EQ(s.bolts, c.bolts);
    }
}

// A score is the distance less a bonus, and the lowest wins. The bomber scores 14 - 100 = -86 and
// the raider 7 - 50 = -43, so the turret takes the bomber although it is twice as far off.
TEST_F(StructuresTest, TurretTargetChoice) {
    auto* turret = put<game::Turret>(Vec3(0.0f), "turrets");
    auto* camp = put<game::Camp>(Vec3(-10.0f, 0.0f, 0.0f));
    auto* torch = put<game::Torch>(Vec3(14.0f, 0.0f, 5.0f));
    auto* bomber = put<Prey>(Vec3(14.0f, 0.0f, 0.0f), "enemies");
    bomber->kind = game::TurretPrey::BOMBER_CRAB;
    auto* raider = put<Prey>(Vec3(-3.0f, 0.0f, 0.0f), "enemies");
    raider->after = camp;
    // Moves the raider to x = -7, which is 3 m from the camp it is after and 7 m from the turret;
    // that 7 is the distance scored below.
    raider->set_global_position(Vec3(-10.0f + 3.0f, 0.0f, 0.0f));
    EXPECT_NEAR(game::Turret::target_score(bomber, 14.0), -86.0, 1e-9);
    EXPECT_NEAR(game::Turret::target_score(raider, 7.0), -43.0, 1e-9);
    auto* golem = put<Prey>(Vec3(20.0f, 0.0f, 0.0f), "enemies");
    golem->kind = game::TurretPrey::GOLEM;
    // With the last argument true a golem gets 15 off, 20 - 15 = 5, still far behind the other
    // two.
    EXPECT_NEAR(game::Turret::target_score(golem, 20.0, true), 5.0, 1e-9);
    tree->step_frame(0.016);
    EXPECT_EQ(turret->aim(), bomber);
    (void)torch;
}

TEST_F(StructuresTest, TurretSearchesFourTimesASecondAndFires) {
    auto* turret = put<game::Turret>(Vec3(0.0f), "turrets");
    for (int i = 0; i < 60; ++i) tree->step_frame(1.0 / 60.0);
    // Sixty frames make one second: four searches on the timer and one to spare for the first. A
    // turret that searched every frame would count 60.
    EXPECT_LE(turret->searches(), 5) << "a quiet night scans on the timer";
    auto* crab = put<Prey>(Vec3(0.0f, 0.0f, 10.0f), "enemies");
    // A second is time enough to find the crab, turn to it and let the first bolt go.
    for (int i = 0; i < 60; ++i) tree->step_frame(1.0 / 60.0);
    EXPECT_EQ(turret->aim(), crab);
    EXPECT_TRUE(turret->reloading()) << "it shot once aligned";
    auto* far = put<Prey>(Vec3(0.0f, 0.0f, 15.5f), "enemies");
    // The dead crab must be dropped within one frame, without waiting for the next timed search.
    // The other prey is no replacement yet, as 15.5 m lies beyond the 15 m of the first level.
    crab->alive = false;
    tree->step_frame(1.0 / 60.0);
    EXPECT_EQ(turret->aim(), nullptr) << "15.5 m is out of reach at level I";
    gs->turret_level = 1;
    // Twenty frames are a third of a second, more than the quarter between searches, so the new
    // range of 17 m has been tried by then.
    for (int i = 0; i < 20; ++i) tree->step_frame(1.0 / 60.0);
    EXPECT_EQ(turret->aim(), far);
    int bolts = 0;
    // The world is looked through after each frame, since a bolt may be gone again before the
    // second is over. The tier check passes over any bolt still flying from the level before.
    for (int i = 0; i < 60 && !bolts; ++i) {
        tree->step_frame(1.0 / 60.0);
        for (const auto& c : world->children())
            if (auto* b = dynamic_cast<game::Bolt*>(c.get()); b && b->tier == 1) {
                ++bolts;
                EXPECT_EQ(b->fletch(), game::Bolt::fletch_color(1)) << "fletched in the second tier's colour";
            }
    }
    EXPECT_GT(bolts, 0);
}

namespace {

// What a turret draws: each shown surface's mesh and the material it wears.
struct Worn {
    // Mesh and material are held as bare addresses and only compared, so two turrets are equal
    // here only when they share the very same objects, not when they merely look alike.
    const eng::Mesh* mesh;
    int surface;
    const eng::Material* mat;
    // Gives both == and an order by mesh, surface and material; the sorting in worn and the binary
    // search in the flash test rest on that order.
    auto operator<=>(const Worn&) const = default;
};

// Walks the node and its children, taking one entry per surface of each visible mesh. Meshes
// queued for deletion are left out, so parts on their way out are not counted beside their
// replacements. The list is sorted before it is returned, which makes two turrets comparable
// whatever the order of their children.
std::vector<Worn> worn(eng::Node* n) {
    std::vector<Worn> out;
    auto* mi = dynamic_cast<eng::MeshInstance3D*>(n);
    if (mi && mi->mesh && mi->is_visible_in_tree() && !mi->is_queued_for_deletion())
        for (int s = 0; s < mi->mesh->get_surface_count(); ++s)
            out.push_back({mi->mesh.get(), s, mi->get_active_material(s).get()});
    for (const auto& c : n->children()) {
        std::vector<Worn> more = worn(c.get());
        out.insert(out.end(), more.begin(), more.end());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Counts surfaces and not materials: one flashing material on three surfaces gives 3. The colour
// must match exactly, so the green glow of a repair is not taken for a flash.
int flashing(const std::vector<Worn>& w) {
    int n = 0;
    for (const Worn& x : w)
        if (auto* m = dynamic_cast<const eng::StandardMaterial*>(x.mat);
            m && m->emission_enabled && m->emission_energy > 0.0f && m->emission == Structure::FLASH_RED)
            ++n;
    return n;
}

}  // namespace

// Turrets of one level draw the same meshes in the same materials (one draw each for all of them);
// a struck one wears flashing copies of its own until the flash is over, also across an upgrade.
TEST_F(StructuresTest, TurretsOfALevelShareTheirPartsAndAFlashIsTheirOwn) {
    gs->game_over = true;  // nothing aims or shoots
    auto* a = put<game::Turret>(Vec3(0.0f));
    auto* b = put<game::Turret>(Vec3(3.0f, 0.0f, 0.0f));
    struct Row {
        int level;
        const char* spec;
        size_t bows;
    };
    // Holds the list of the level before; it starts empty, so the first row has no older model to
    // differ from.
    std::vector<Worn> before;
    for (const Row& r : {Row{0, "", 1}, Row{1, "", 1}, Row{2, "", 1}, Row{2, "sniper", 1}, Row{2, "shotgun", 2}}) {
        SCOPED_TRACE(std::to_string(r.level) + r.spec);
        // Level and spec are set before the signal goes out, so the turrets rebuild from the new
        // row and not the old one.
        gs->turret_level = r.level;
        gs->turret_spec = r.spec;
        if (r.level > 0) {
            a->take_damage(5.0, Vec3(1.0f));  // struck just before the upgrade: the new parts flash too
            gs->upgraded.emit("turret");
            tree->step_frame(1.0 / 60.0);
            EXPECT_GT(flashing(worn(a)), 4) << "the rebuilt parts flash";
            // Half a second lets the flash run out, so that both turrets can be compared in their
            // shared materials.
            for (int i = 0; i < 30; ++i) tree->step_frame(1.0 / 60.0);
        }
        EXPECT_EQ(a->bow_count(), static_cast<int>(r.bows));
        const std::vector<Worn> wa = worn(a), wb = worn(b);
        ASSERT_GT(wa.size(), 10u);
        EXPECT_TRUE(wa == wb) << "the same meshes in the same materials";
        EXPECT_TRUE(wa != before) << "a new model";
        EXPECT_EQ(flashing(wb), 0);
        before = wa;

        b->take_damage(5.0, Vec3(1.0f));
        const std::vector<Worn> struck = worn(b);
        EXPECT_EQ(struck.size(), wa.size());
        EXPECT_GT(flashing(struck), 4) << "wood, metal and limbs flash";
        EXPECT_EQ(flashing(worn(a)), 0) << "the other does not";
        // Only the surfaces that flash have to be copies; the rest may go on wearing the shared
        // material. The binary search is allowed because worn returns its list sorted.
        for (const Worn& w : struck)
            if (flashing({w})) {
                EXPECT_FALSE(std::binary_search(wa.begin(), wa.end(), w)) << "its own copy, not the shared one";
            }
        for (int i = 0; i < 30; ++i) tree->step_frame(1.0 / 60.0);
        // Compares addresses, so a copy left behind with its glow turned off would fail here even
        // though it looked right.
        EXPECT_TRUE(worn(b) == wa) << "back to the shared materials";
    }
    // A repair glows green on the repaired one's own copies only.
    a->repair_fx();
    int green = 0;
    for (const Worn& w : worn(a))
        if (auto* m = dynamic_cast<const eng::StandardMaterial*>(w.mat); m && m->emission_energy > 0.0f)
            green += m->emission == eng::Color(0.4f, 1.0f, 0.45f) ? 1 : 0;
    EXPECT_GT(green, 4);
    EXPECT_EQ(flashing(worn(b)), 0);
    // Here the colour alone is checked, whatever the energy, so a shared material that was tinted
    // but not yet glowing would also be caught.
    for (const Worn& w : worn(b))
        if (auto* m = dynamic_cast<const eng::StandardMaterial*>(w.mat)) {
            EXPECT_NE(m->emission, eng::Color(0.4f, 1.0f, 0.45f));
        }
}

// The builder pays 1 wood for 45 points, 10 to 55; without a role it is 2 wood for 22.5, 55 to
// 77.5. From 3 wood that leaves 2 and then 0, and the third try is refused with the price in its
// text.
TEST_F(StructuresTest, TurretRepairPriceByRole) {
    auto* t = put<game::Turret>(Vec3(0.0f));
    gs->wood = 3;
    t->hp = 10.0;
    gs->role = "builder";
    auto r = t->axe_repair();
    EXPECT_TRUE(r.ok);
    EXPECT_DOUBLE_EQ(t->hp, 55.0);
    EXPECT_EQ(gs->wood, 2);
    gs->role = "";
    r = t->axe_repair();
    EXPECT_DOUBLE_EQ(t->hp, 77.5);
    EXPECT_EQ(gs->wood, 0);
    r = t->axe_repair();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Нужно 2 дерева");
    // A turret this close to full counts as whole. There is no wood left either, so the answer
    // also shows that the state of the turret is looked at before the price.
    t->hp = 89.6;
    EXPECT_EQ(t->axe_repair().text, "Турель цела");
}

// The fletching of every bolt of a tier is one mesh in one material: a volley is one draw of it.
TEST_F(StructuresTest, BoltsOfATierShareTheirFletching) {
    // Takes the bolt's direct child meshes except the shaft, which is known by its shared mesh;
    // what remains is the fletching.
    auto plates = [](game::Bolt* b) {
        std::vector<const eng::Mesh*> out;
        for (const auto& c : b->children())
            if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(c.get()); mi && mi->mesh && mi->mesh != game::Bolt::bolt_mesh())
                out.push_back(mi->mesh.get());
        return out;
    };
    game::Bolt* bolts[] = {world->add<game::Bolt>(0), world->add<game::Bolt>(0), world->add<game::Bolt>(2)};
    const std::vector<const eng::Mesh*> first = plates(bolts[0]);
    // Stops the test if the count is wrong, since the lines below index into the list.
    ASSERT_EQ(first.size(), 2u) << "two crossed plates";
    EXPECT_EQ(first[0], first[1]);
    EXPECT_EQ(plates(bolts[1]), first) << "the same tier's bolts share them";
    EXPECT_NE(plates(bolts[2])[0], first[0]) << "another tier has its own";
    EXPECT_EQ(bolts[0]->fletch(), game::Bolt::fletch_color(0));
    EXPECT_EQ(bolts[2]->fletch(), game::Bolt::fletch_color(2));
}

TEST_F(StructuresTest, BoltHomesPiercesAndFacesStraightDown) {
    // Straight down is the hard direction for a facing: it runs along the usual up vector, and a
    // cross product of the two is zero, which would turn into NaN when normalised.
    const eng::Basis b = game::Bolt::facing(Vec3(0.0f, -1.0f, 0.0f));
    EXPECT_TRUE(std::isfinite(b.x().x) && std::isfinite(b.y().y) && std::isfinite(b.z().z));
    EXPECT_NEAR(glm::length(b.z()), 1.0f, 1e-5f);
    EXPECT_NEAR(b.z().y, 1.0f, 1e-5f) << "-z looks down";
    // Both stand on the line of flight, at 6 m and 10 m, and only the nearer is the bolt's target;
    // the farther can be hit only if the bolt goes on after its first strike.
    auto* a = put<Prey>(Vec3(0.0f, 0.0f, -6.0f), "enemies");
    auto* c = put<Prey>(Vec3(0.0f, 0.0f, -10.0f), "enemies");
    auto* bolt = world->add<game::Bolt>();
    bolt->target = a;
    bolt->pierce = true;
    bolt->damage = 5.5;
    bolt->launch(Vec3(0.0f, 0.5f, 0.0f), Vec3(0.0f, 0.0f, -1.0f));
    // Steps the bolt alone and not the tree, for half a second in all.
    for (int i = 0; i < 30; ++i) bolt->step(1.0 / 60.0);
    EXPECT_DOUBLE_EQ(a->taken, 5.5);
    EXPECT_DOUBLE_EQ(c->taken, 5.5) << "the next in line";
    EXPECT_EQ(bolt->strikes(), 2);
}

// The calls share one world and each changes a single thing, so the order of the steps matters:
// resources first, then the distance to the player, a neighbour, and the sea at the end.
TEST_F(StructuresTest, BuildChecksInOrder) {
    flat_island(2.0f);
    const Vec3 player(0.0f, 2.0f, 0.0f);
    gs->wood = 0;
    // A search backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with the words; the list of what is lacking may follow.
    EXPECT_EQ(game::BuildMode::place_problem("torch", Vec3(3.0f, 2.0f, 0.0f), player, 0.0f).rfind("Не хватает: ", 0), 0u);
    gs->wood = 100;
    gs->coins = 100;
    gs->stone = 100;
    EXPECT_EQ(game::BuildMode::place_problem("torch", Vec3(3.0f, 2.0f, 0.0f), player, 0.0f), "");
    EXPECT_EQ(game::BuildMode::place_problem("torch", Vec3(0.5f, 2.0f, 0.0f), player, 0.0f), "Слишком близко к тебе");
    put<game::Torch>(Vec3(3.0f, 2.0f, 0.0f));
    // A turret 1 m from the standing torch is refused, while the torch tried next at 0.96 m fits,
    // just outside 0.25 + 0.7 = 0.95. The room needed depends on the kind being placed.
    EXPECT_EQ(game::BuildMode::place_problem("turret", Vec3(4.0f, 2.0f, 0.0f), player, 0.0f), "Мешает постройка");
    EXPECT_EQ(game::BuildMode::place_problem("torch", Vec3(3.96f, 2.0f, 0.0f), player, 0.0f), "") << "radius 0.25 + 0.7";
    // The ground is at 2.0, still 0.4 above this sea, and the place is refused all the same: a
    // site needs a margin over the water, not just a dry surface.
    game::Flood::cur = 1.6;
    EXPECT_EQ(game::BuildMode::place_problem("torch", Vec3(8.0f, 2.0f, 0.0f), player, 0.0f), "Здесь вода");
}

TEST_F(StructuresTest, ShipyardBox) {
    // The yard's box reaches 2.25 m across and 4.6 m along the keel; a player keeps 0.5 m off it.
    flat_island(2.0f);
    const Vec3 yard(0.0f, 2.0f, 0.0f);
    struct Case {
        Vec3 player;
        bool inside;
    };
    // With yaw 0 the keel runs along z. Across, the limit is 2.25 + 0.5 = 2.75, so 2.74 is inside
    // and 2.76 out; along it, 4.6 + 0.5 = 5.1, so 5.09 is inside and 5.11 out.
    for (const Case& c : {Case{Vec3(2.74f, 2.0f, 0.0f), true}, Case{Vec3(2.76f, 2.0f, 0.0f), false},
                          Case{Vec3(0.0f, 2.0f, -5.09f), true}, Case{Vec3(0.0f, 2.0f, 5.11f), false}})
        EXPECT_EQ(game::BuildMode::shipyard_problem(yard, 0.0f, c.player), c.inside ? "Отойди — ты стоишь на месте верфи" : "")
            << c.player.x << " " << c.player.z;
    EXPECT_EQ(game::BuildMode::ship_footprint(Vec3(0.0f), 0.0f).size(), 21u);
}

TEST_F(StructuresTest, PlacementRoutes) {
    flat_island(2.0f);
    gs->wood = 100;
    gs->coins = 100;
    gs->stone = 100;
    auto* bm = world->add<game::BuildMode>();
    bool changed = true;
    gs->building_changed.connect(gs, [&](bool on) {
        changed = on;
        EXPECT_EQ(gs->building, on) << "building is set before the signal";
    });
    // Single player: the structure stands at once; torches chain while affordable.
    bm->start("torch");
    EXPECT_TRUE(changed);
    bm->cancel();
    EXPECT_FALSE(changed);
    EXPECT_FALSE(bm->active());
    game::Structure* s = game::BuildMode::spawn_structure("turret", Vec3(5.0f, 2.0f, 0.0f), 0.0f);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->is_in_group("turrets"));
    // The host numbers what it builds and tells every member.
    networked(2);
    std::vector<game_test::Sent> sent;
    game_test::record_sends(*net, sent);
    // An empty answer means the build was accepted; otherwise the text is the reason for refusal.
    EXPECT_EQ(game::BuildMode::host_build(2, "torch", Vec3(9.0f, 2.0f, 0.0f), 0.0f), "");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, game::proto::msg::STRUCT_SPAWN);
    EXPECT_GE(sent[0].args[0].as_int(), game::proto::msg::FIRST_BUILT_ID);
    // These nine and the one from the single player part make ten, the limit. They stand from x =
    // 20 to x = 44, well away from the spot tried next, so the refusal is about the count and not
    // the place.
    for (int i = 0; i < 9; ++i) game::BuildMode::spawn_structure("turret", Vec3(20.0f + i * 3.0f, 2.0f, 0.0f), 0.0f);
    EXPECT_EQ(game::BuildMode::host_build(2, "turret", Vec3(9.0f, 2.0f, 9.0f), 0.0f), "Лимит построек");
}

}  // namespace

#include "game/replication/net_game.h"

namespace {

// Adds flat ground and a recorder to the structure tests. A test first takes its side with
// networked, then calls replication so that received messages have handlers, and clears the record
// before the act it measures.
class StructureNetTest : public StructuresTest {
public:
    void SetUp() override {
        StructuresTest::SetUp();
        flat_island(2.0f);
        game_test::record_sends(*net, sent);
    }
    // Registers only the structure handlers by hand, which is all these messages need.
    game::NetGame* replication() {
        auto* ng = add_node<game::NetGame>();
        ng->register_structure_handlers();
        return ng;
    }
    std::vector<game_test::Sent> sent;
};

TEST_F(StructureNetTest, HostChecksABuildAndRefundsWhatItCarried) {
    networked(2);
    replication();
    const game::Cost claimed{{"coins", 5000}};
    struct Case {
        const char* what;
        eng::Variant point;
        double yaw;
        bool builds;
    };
    // The rows share one world and their order matters: the first builds the torch that the
    // fourth, 0.2 m away, runs into. Over ground at 2.0, a point at 3.2 is still accepted, while
    // those at 95 and -95 are refused.
    const Case cases[] = {
        {"a good place", Vec3(10.0f, 2.0f, 10.0f), 1.0, true},
        {"off the island", Vec3(400.0f, 2.0f, 0.0f), 0.0, false},
        {"in the sea", Vec3(20.0f, 2.0f, 20.0f), 0.0, false},
        {"on another structure", Vec3(10.2f, 2.0f, 10.0f), 0.0, false},
        {"in the sky", Vec3(-10.0f, 95.0f, 10.0f), 0.0, false},
        {"under the ground", Vec3(-10.0f, -95.0f, 10.0f), 0.0, false},
        {"a little off the ground", Vec3(-10.0f, 3.2f, -10.0f), 0.0, true},
    };
    for (const Case& c : cases) {
        sent.clear();
        // The sea is raised to 5.0, over the ground at 2.0, for this one request and put back
        // before the checks, so the later rows stay dry.
        if (std::string(c.what) == "in the sea") game::Flood::cur = 5.0;
        net->receive(2, game::proto::msg::BUILD, {"torch", c.point, c.yaw, claimed.to_variant()});
        game::Flood::cur = 0.0;
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(sent[0].type, c.builds ? game::proto::msg::STRUCT_SPAWN : game::proto::msg::REFUND) << c.what;
        if (!c.builds) {
            game::Cost back;
            // The refund must match the payment carried in the request, not a price the host works
            // out for itself.
            ASSERT_TRUE(game::Cost::from_variant(sent[0].args[0], back));
            EXPECT_EQ(back, claimed) << c.what << ": what the member paid";
        }
    }
}

// Nine turrets stand and two members place the tenth at once, each paying the price it saw: the
// second is refused and gets its own payment back, not the price of a tenth turret.
TEST_F(StructureNetTest, TheLoserOfTheLastTurretGetsItsPaymentBack) {
    networked(3);
    replication();
    for (int i = 0; i < game::GameState::MAX_TURRETS - 1; ++i)
        game::BuildMode::spawn_structure("turret", Vec3(20.0f + i * 3.0f, 2.0f, 20.0f), 0.0f);
    // The price as member 3 sees it with nine turrets standing. It has to be taken before the
    // tenth is built, because the price moves with the count.
    const game::Cost seen = game::NetGame::price_for(3, [](const game::GameState& g) { return g.turret_cost(); });
    net->receive(2, game::proto::msg::BUILD, {"turret", Vec3(10.0f, 2.0f, 10.0f), 0.0, seen.to_variant()});
    ASSERT_EQ(gs->count_of("turrets"), game::GameState::MAX_TURRETS);
    const game::Cost now = game::NetGame::price_for(3, [](const game::GameState& g) { return g.turret_cost(); });
    // If the price had stayed the same, a refund of the seen price and one of the present price
    // could not be told apart, and the last check would prove nothing.
    ASSERT_NE(now, seen) << "the price moved with the tenth turret";
    sent.clear();
    // This spot is free and 20 m from the turret just built, so only the limit can refuse it.
    net->receive(3, game::proto::msg::BUILD, {"turret", Vec3(-10.0f, 2.0f, 10.0f), 0.0, seen.to_variant()});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, 3);
    EXPECT_EQ(sent[0].type, game::proto::msg::REFUND);
    EXPECT_EQ(sent[0].args, (eng::Array{seen.to_variant(), "Лимит построек"}));
}

// A placement refused after the check (a member's turret took the last place) costs the host nothing.
TEST_F(StructureNetTest, HostsOwnRefusedPlacementIsRefunded) {
    networked(2);
    auto* ng = replication();
    std::vector<std::string> toasts;
    ng->toasted.connect(ng, [&](std::string t) { toasts.push_back(t); });
    auto* me = add_node<game_test::FakePlayer>();
    me->set_global_position(Vec3(3.0f, 2.0f, 0.0f));
    gs->set_player(me);
    gs->wood = gs->stone = gs->coins = 500;
    for (int i = 0; i < game::GameState::MAX_TURRETS - 1; ++i)
        game::BuildMode::spawn_structure("turret", Vec3(20.0f + i * 3.0f, 2.0f, 20.0f), 0.0f);
    auto* bm = world->add<game::BuildMode>();
    // Build mode starts while one place is still free; the spawn on the next line takes it, so the
    // limit is met only when place runs.
    bm->start("turret");
    game::BuildMode::spawn_structure("turret", Vec3(20.0f, 2.0f, 30.0f), 0.0f);  // the member's lands first
    sent.clear();
    bm->place();
    EXPECT_EQ(gs->count_of("turrets"), game::GameState::MAX_TURRETS);
    // The three stocks must be back at exactly 500, so nothing is kept back and nothing is paid
    // out twice.
    EXPECT_EQ(gs->wood, 500);
    EXPECT_EQ(gs->stone, 500);
    EXPECT_EQ(gs->coins, 500);
    EXPECT_FALSE(bm->active()) << bm->reason();
    // The host settles its own refusal locally: the members get no message, and the player reads
    // of it in a single toast.
    EXPECT_TRUE(sent.empty());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0], "Лимит построек — ресурсы возвращены");
    EXPECT_EQ(gs->stats["built"], 0);
}

// What the factory cannot put up is refused before anything is paid, with that reason, on every road.
TEST_F(StructureNetTest, UnbuildableKindPaysNothing) {
    // A program that gives the shipyard a factory has no unbuildable kind to try here, so the test
    // steps aside.
    if (game::BuildMode::makes("shipyard")) GTEST_SKIP() << "the shipyard is built";
    gs->wood = gs->stone = gs->coins = 100;
    auto* me = add_node<game_test::FakePlayer>();
    me->set_global_position(Vec3(30.0f, 2.0f, 0.0f));
    gs->set_player(me);
    auto* bm = world->add<game::BuildMode>();
    bm->start("shipyard");
    bm->place();
    EXPECT_EQ(bm->reason(), game::BuildMode::CANT_MAKE);
    EXPECT_EQ(gs->wood, 100);
    EXPECT_EQ(gs->stone, 100);
    bm->cancel();
    networked(2);
    replication();
    sent.clear();
    // The request carries 12 wood already paid by the member, so the host answers with a refund
    // and puts the reason in its second argument.
    net->receive(2, game::proto::msg::BUILD, {"shipyard", Vec3(10.0f, 2.0f, 10.0f), 0.0, game::Cost{{"wood", 12}}.to_variant()});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, game::proto::msg::REFUND);
    EXPECT_EQ(sent[0].args[1].as_string(), game::BuildMode::CANT_MAKE) << "the member hears the real reason";
}

// The host's own axe repair tells the members the turret's new hit points at once.
TEST_F(StructureNetTest, HostsAxeRepairSendsTheHitPoints) {
    networked(2);
    replication();
    game::Structure* s = game::BuildMode::spawn_structure("turret", Vec3(5.0f, 2.0f, 0.0f), 0.0f);
    auto* t = dynamic_cast<game::Turret*>(s);
    ASSERT_TRUE(t);
    // Gives the turret a known id, so that its record in the message can be recognised.
    t->net_id = 120;
    // Well below full, as a whole turret would refuse the repair and send nothing.
    t->hp = t->max_hp * 0.4;
    gs->wood = 10;
    sent.clear();
    ASSERT_TRUE(t->axe_repair().ok);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].type, game::proto::msg::STRUCT_REPAIRED);
    EXPECT_EQ(sent[1].type, game::proto::msg::STRUCT_HP);
    const eng::PackedFloat32Array* recs = sent[1].args[0].packed_f32_ptr();
    ASSERT_TRUE(recs);
    // One structure takes three floats, beginning with its id and its hit points.
    ASSERT_EQ(recs->size(), 3u);
    EXPECT_EQ((*recs)[0], 120.0f);
    EXPECT_FLOAT_EQ((*recs)[1], static_cast<float>(t->hp));
    EXPECT_GT(t->hp, t->max_hp * 0.4);
}

TEST_F(StructureNetTest, ClientFollowsTheHostsReportsAndRepairsOnce) {
    networked(2, true);
    replication();
    net->receive(1, game::proto::msg::STRUCT_SPAWN, {120, "turret", Vec3(5.0f, 2.0f, 0.0f), 0.0, 2});
    ASSERT_EQ(gs->count_of("turrets"), 1);
    auto* t = dynamic_cast<game::Turret*>(tree->get_nodes_in_group("turrets")[0]);
    EXPECT_EQ(t->net_id, 120);
    net->receive(1, game::proto::msg::STRUCT_DAMAGE, {120, 30.0, Vec3(0.0f), 60.0});
    EXPECT_DOUBLE_EQ(t->hp, 60.0);
    // The new hit points in this report are a sound 10.0; only the damage is NaN. The whole report
    // is dropped, not just the bad field, so 60 stays.
    net->receive(1, game::proto::msg::STRUCT_DAMAGE, {120, NAN, Vec3(0.0f), 10.0});
    EXPECT_DOUBLE_EQ(t->hp, 60.0) << "a damaged report is dropped";
    // Lets the flash of the earlier hit run out, so a flash seen later can come only from the
    // repair.
    tree->step_frame(0.5);  // the hit flash fades
    gs->wood = 5;
    sent.clear();
    EXPECT_TRUE(t->axe_repair().ok);
    // A client's axe sends the request alone; the glow starts only when the host's answer comes
    // back, so it is shown once and not twice.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, game::proto::msg::TURRET_REPAIR);
    EXPECT_DOUBLE_EQ(t->flash(), 0.0) << "the effect waits for srep";
    net->receive(1, game::proto::msg::STRUCT_REPAIRED, {120});
    EXPECT_GT(t->flash(), 0.0);
    net->receive(1, game::proto::msg::STRUCT_DESTROYED, {120});
    EXPECT_FALSE(t->is_alive());
}

}  // namespace

// On open flat ground the yard can be put wherever the player looks: its length runs along his
// heading, and from the sky down to his feet an aim at most 7 m ahead put him on its site at all but
// a few degrees of pitch ("Отойди — ты стоишь на месте верфи").
TEST_F(StructuresTest, ShipyardPlacesAtEveryPitch) {
    flat_island(2.0f);
    gs->wood = gs->stone = 100;
    // The row is shared by the whole program, so the factory is kept here and put back at the end;
    // otherwise later tests would get torches for shipyards.
    auto* const keep = game::StructureKind::of("shipyard").make;  // the yard's class lives above
    game::StructureKind::set_make("shipyard", [] { return std::unique_ptr<game::Structure>(std::make_unique<game::Torch>()); });
    auto* player = put<game_test::FakePlayer>(Vec3(0.0f, 2.0f, 0.0f));
    gs->set_player(player);
    auto* cam = world->add<eng::Camera3D>();
    cam->make_current();
    auto* bm = world->add<game::BuildMode>();
    bm->start("shipyard");
    // Negative values look up at the sky. At 80 degrees the line of sight from 1.6 m above the
    // ground lands under 0.3 m ahead, while the yard needs 4.6 + 0.5 = 5.1 m along the heading, so
    // build mode has to push the site away from the feet.
    for (float down : {-20.0f, 0.0f, 8.0f, 15.0f, 25.0f, 45.0f, 80.0f}) {
        for (float heading : {0.0f, 2.0f}) {
            const Vec3 eye(0.0f, 3.6f, 0.0f);
            // A unit vector: the pitch, in degrees, splits it into height and ground parts, and
            // the heading, in radians, turns the ground part. Heading 0 looks along -z.
            const Vec3 dir(-std::sin(heading) * std::cos(glm::radians(down)), -std::sin(glm::radians(down)),
                           -std::cos(heading) * std::cos(glm::radians(down)));
            cam->look_at_from_position(eye, eye + dir);
            bm->update_place();
            EXPECT_TRUE(bm->valid()) << down << "° down, heading " << heading << ": " << bm->reason();
            const Vec3 off = bm->pos() - player->get_global_position();
            // Only the ground parts are compared, so a yard set down behind the player fails even
            // when its place is otherwise valid.
            EXPECT_GT(glm::dot(Vec3(off.x, 0.0f, off.z), Vec3(dir.x, 0.0f, dir.z)), 0.0f) << "ahead";
            EXPECT_LT(eng::flat_distance(bm->pos(), player->get_global_position()), game::BuildMode::MAX_DIST + 0.01f);
        }
    }
    game::StructureKind::set_make("shipyard", keep);
}
