// Swings: charge, latch and release; the capture click; creature damage; the dig refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/input/input_event.h"
#include "game/build/build_mode.h"
#include "game/build/torch.h"
#include "game/core/game_state.h"
#include "game/creatures/firefly.h"
#include "game/creatures/golem.h"
#include "game/creatures/mole_crab.h"
#include "game/creatures/shadow_wraith.h"
#include "game/gather/forage.h"
#include "game/gather/log3d.h"
#include "game/gather/rock3d.h"
#include "game/gather/tree3d.h"
#include "game/player/player_fp.h"
#include "game/world/flood.h"
#include "game/world/island3d.h"
#include "player_fixture.h"

using game::PlayerFP;

namespace {

class AttackTest : public game_test::PlayerFixture {
public:
    // Steps until the running swing has returned to rest; false when it never does.
    bool finish_swing() {
        for (int i = 0; i < 120; ++i) {
            if (!player->is_swinging()) return true;
            step();
        }
        return false;
    }
};

}  // namespace

TEST_F(AttackTest, TapSwingsPlainlyHoldChargesAndLatches) {
    press("attack");
    step();
    EXPECT_TRUE(player->is_charging());
    EXPECT_FALSE(player->is_swinging());
    seconds(0.2);
    release("attack");
    step();
    EXPECT_FALSE(player->is_charging());
    EXPECT_TRUE(player->is_swinging()) << "a tap swings on release";
    EXPECT_FALSE(player->charged_latch());
    ASSERT_TRUE(finish_swing());

    press("attack");
    step();
    ASSERT_TRUE(player->is_charging());
    seconds(PlayerFP::CHARGE_TIME - 0.05);
    EXPECT_TRUE(player->is_charging());
    EXPECT_GT(player->charge_time(), 0.6);
    seconds(0.1);
    EXPECT_TRUE(player->is_swinging()) << "a full charge fires by itself";
    EXPECT_TRUE(player->charged_latch());
    ASSERT_TRUE(finish_swing());
    seconds(0.5);
    EXPECT_FALSE(player->is_charging()) << "still held: the latch waits for a release";
    EXPECT_FALSE(player->is_swinging());
    release("attack");
    step();
    EXPECT_FALSE(player->charged_latch());

    // a charge ends when attacking stops being possible
    press("attack");
    step();
    ASSERT_TRUE(player->is_charging());
    gs->building = true;
    step();
    EXPECT_FALSE(player->is_charging());
    EXPECT_FALSE(player->is_swinging());
    release("attack");
    gs->building = false;
    step();
}

// The click that captures the mouse does nothing else until it is let go.
TEST_F(AttackTest, CaptureClickDoesNotAttack) {
    eng::Input& in = eng::Input::get();
    in.set_mouse_mode(eng::MouseMode::VISIBLE);
    eng::InputEventMouseButton down(eng::MouseButton::LEFT, true);
    in.parse_input_event(down, tree.get());
    EXPECT_EQ(in.get_mouse_mode(), eng::MouseMode::CAPTURED);
    seconds(1.0);
    EXPECT_FALSE(player->is_charging());
    EXPECT_FALSE(player->is_swinging());
    eng::InputEventMouseButton up(eng::MouseButton::LEFT, false);
    in.parse_input_event(up, tree.get());
    step();
    EXPECT_FALSE(player->is_swinging());
    eng::InputEventMouseButton again(eng::MouseButton::LEFT, true);
    in.parse_input_event(again, tree.get());
    step();
    EXPECT_TRUE(player->is_charging()) << "the next press attacks";
}

// The click that places a building is spent on it: no charge, no swing until it is let go.
TEST_F(AttackTest, PlacingClickDoesNotAttack) {
    auto* island = world->add<game_test::FakeIsland>();
    island->heights.assign(static_cast<size_t>(game::IslandMap::SIDE) * game::IslandMap::SIDE, 0.0f);
    island->set_highland(0.0f);
    gs->set_island(island);
    game::Flood::cur = -5.0;
    gs->wood = gs->stone = gs->coins = 100;
    auto* bm = world->add<game::BuildMode>();
    eng::Input& in = eng::Input::get();
    in.set_mouse_mode(eng::MouseMode::CAPTURED);
    bm->start("turret");
    step();
    ASSERT_TRUE(bm->valid()) << bm->reason();
    eng::InputEventMouseButton down(eng::MouseButton::LEFT, true);
    in.parse_input_event(down, tree.get());
    EXPECT_FALSE(bm->active());
    EXPECT_EQ(gs->count_of("turrets"), 1);
    seconds(1.0);
    EXPECT_FALSE(player->is_charging());
    EXPECT_FALSE(player->is_swinging());
    eng::InputEventMouseButton up(eng::MouseButton::LEFT, false);
    in.parse_input_event(up, tree.get());
    step();
    EXPECT_FALSE(player->is_swinging()) << "the release of a spent click is no tap";
    eng::InputEventMouseButton again(eng::MouseButton::LEFT, true);
    in.parse_input_event(again, tree.get());
    step();
    EXPECT_TRUE(player->is_charging()) << "the next press attacks";
    game::Flood::cur = 0.0;
}

TEST_F(AttackTest, DownCancelsTheCharge) {
    press("attack");
    step();
    ASSERT_TRUE(player->is_charging());
    gs->damage_player(1000.0, eng::Vec3(0.0f));
    EXPECT_TRUE(player->is_down());
    EXPECT_FALSE(player->is_charging());
    seconds(1.0);
    EXPECT_FALSE(player->is_swinging());
}

// Base damage on creatures by tool and level, then role, upgrades and whetstone.
TEST(CreatureDamage, ByToolLevelRoleAndBonuses) {
    struct Case {
        int tool, level;
        bool golem;
        const char* role;
        double mult, whet, damage;
    } cases[] = {
        {0, 0, false, "", 1.0, 1.0, 1.0},     {0, 1, false, "", 1.0, 1.0, 2.0},
        {0, 2, false, "", 1.0, 1.0, 4.0},     {0, 3, false, "", 1.0, 1.0, 7.0},
        {2, 0, false, "", 1.0, 1.0, 0.8},     {2, 1, false, "", 1.0, 1.0, 1.4},
        {2, 2, true, "", 1.0, 1.0, 5.0},      {2, 3, false, "", 1.0, 1.0, 4.0},
        {1, 0, false, "", 1.0, 1.0, 0.5},     {1, 1, false, "", 1.0, 1.0, 0.6},
        {1, 2, false, "", 1.0, 1.0, 0.675},   {1, 3, true, "", 1.0, 1.0, 0.775},
        {0, 2, false, "hunter", 1.0, 1.0, 4.8}, {0, 2, false, "lumber", 1.0, 1.0, 4.0},
        {0, 1, false, "hunter", 1.6, 1.25, 2.0 * 1.2 * 1.6 * 1.25},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PlayerFP::creature_damage(c.tool, c.level, c.golem, c.role, c.mult, c.whet), c.damage, 1e-9)
            << "tool " << c.tool << " level " << c.level << " role " << c.role;
}

// Each creature rings the blow its own way: stone on a golem, air on a shadow or a firefly.
TEST(CreatureDamage, StrikeSoundByCreature) {
    game::CrabZombie crab;
    game::MoleCrab mole;
    game::Golem golem;
    game::ShadowWraith shadow;
    game::Firefly firefly;
    EXPECT_STREQ(PlayerFP::strike_sound(&crab), "weapon_shell");
    EXPECT_STREQ(PlayerFP::strike_sound(&mole), "weapon_shell");
    EXPECT_STREQ(PlayerFP::strike_sound(&golem), "weapon_stone");
    EXPECT_STREQ(PlayerFP::strike_sound(&shadow), "weapon_air");
    EXPECT_STREQ(PlayerFP::strike_sound(&firefly), "weapon_air");
}

TEST(DigRefusal, EveryRefusedMaterialHasItsSoundAndText) {
    struct Case {
        const char* material;
        const char* sound;
        float db;
        const char* text;
    } cases[] = {
        {"deep", "stone", -8.0f, "Глубже не прокопать"},
        {"rock", "stone", -8.0f, "Мешает валун — разбей киркой (3)"},
        {"camp", "stone", -10.0f, "У костра копать нельзя"},
        {"filling", "dig", -12.0f, "Яма засыпается…"},
        {"crag", "stone", -8.0f, "Скала — не прокопать"},
        {"roots", "chop2", -10.0f, "Мешают корни"},
        {"water", "dig", -10.0f, nullptr},
    };
    for (const Case& c : cases) {
        const PlayerFP::DigRefusal* r = PlayerFP::dig_refusal(c.material);
        ASSERT_TRUE(r) << c.material;
        EXPECT_STREQ(r->sound, c.sound);
        EXPECT_FLOAT_EQ(r->volume_db, c.db);
        if (c.text)
            EXPECT_STREQ(r->text, c.text);
        else
            EXPECT_EQ(r->text, nullptr);
    }
    for (const char* ok : {"sand", "stone", "peat"}) EXPECT_EQ(PlayerFP::dig_refusal(ok), nullptr) << ok;
}

namespace {

// A tree 1.6 m ahead of the player and a rock to its right.
class ImpactTest : public AttackTest {
public:
    void SetUp() override {
        AttackTest::SetUp();
        eng::Rng rng(3);
        tree3d = world->add<game::Tree3D>();
        tree3d->setup(game::Tree3D::OAK, rng);
        tree3d->set_position(eng::Vec3(0.0f, 0.0f, -1.6f));
        rock = world->add<game::Rock3D>();
        rock->setup(1.0f, rng);
        rock->set_position(eng::Vec3(1.8f, 0.0f, 0.0f));
        eng::PhysicsWorld::of(tree.get())->flush();
        step();
    }
    void face_tree() {
        player->set_rotation(eng::Vec3(0.0f));
        player->head()->set_rotation(eng::Vec3(0.0f));
    }
    void face_rock() {
        player->set_rotation(eng::Vec3(0.0f, -eng::PI / 2.0f, 0.0f));
        player->head()->set_rotation(eng::Vec3(-0.45f, 0.0f, 0.0f));
    }
    // Holds attack for `s` seconds, then lets go and lets the last swing end.
    void hold_attack(double s) {
        press("attack");
        seconds(s);
        release("attack");
        step();  // a release swings at the next step
        finish_swing();
    }
    game::Tree3D* tree3d = nullptr;
    game::Rock3D* rock = nullptr;
};

}  // namespace

// Held on a tree or rock, attack swings at once and again and again; only the right tool harms it,
// by its tier and the role's factor.
TEST_F(ImpactTest, TreesTakeTheAxeAndRocksThePick) {
    struct Case {
        const char* name;
        bool at_tree;
        int tool;
        int level;
        const char* role;
        double per_hit;
    } cases[] = {
        {"wooden axe on a tree", true, 0, 0, "", 1.0},
        {"lumber's iron axe", true, 0, 2, "lumber", 4.0 * 1.35},
        {"shovel on a tree", true, 1, 0, "", 0.0},
        {"wooden pick on a rock", false, 2, 0, "", 1.0},
        {"miner's stone pick", false, 2, 1, "miner", 2.0 * 1.4},
        {"axe on a rock", false, 0, 3, "", 0.0},
    };
    for (const Case& c : cases) {
        tree3d->hp = tree3d->max_hp = 100.0;
        rock->hp = rock->max_hp = 100.0;
        gs->tool = c.tool;
        for (int t = 0; t < 3; ++t) player->tool_pivot(t)->set_visible(t == c.tool);
        gs->axe_level = gs->shovel_level = gs->pick_level = c.level;
        gs->role = c.role;
        if (c.at_tree) face_tree(); else face_rock();
        step();
        if (c.at_tree)
            EXPECT_EQ(player->aim_tree.get(), tree3d) << c.name;
        else
            EXPECT_EQ(player->aim_rock.get(), rock) << c.name;
        press("attack");
        step();
        EXPECT_TRUE(player->is_swinging()) << c.name << ": no charge on a tree or rock";
        EXPECT_FALSE(player->is_charging()) << c.name;
        seconds(1.5);
        release("attack");
        ASSERT_TRUE(finish_swing()) << c.name;
        const double taken = c.at_tree ? 100.0 - tree3d->hp : 100.0 - rock->hp;
        if (c.per_hit == 0.0) {
            EXPECT_DOUBLE_EQ(taken, 0.0) << c.name;
            continue;
        }
        const double hits = taken / c.per_hit;
        EXPECT_NEAR(hits, std::round(hits), 1e-9) << c.name << ": whole blows of " << c.per_hit;
        EXPECT_GE(hits, 2.0) << c.name << ": the held button repeats";
    }
}

// A felled tree is not aimed at and takes no blow; the ground behind it is.
TEST_F(ImpactTest, FelledTreeIsNoTarget) {
    face_tree();
    tree3d->hp = 0.5;
    hold_attack(0.1);
    EXPECT_FALSE(tree3d->is_choppable());
    step();
    EXPECT_EQ(player->aim_tree.get(), nullptr);
}

namespace {

// A generated island; the player stands 1.3 m from a patch of sand and looks at it with the shovel.
class DigTest : public AttackTest {
public:
    void SetUp() override {
        AttackTest::SetUp();
        floor->queue_free();
        island = world->add<game::Island3D>();
        island->generate(11);
        gs->set_island(island);
        tree->end_frame();
        eng::PhysicsWorld::of(tree.get())->flush();
        for (float r = 12.0f; r < 60.0f && !found; r += 1.5f)
            for (int a = 0; a < 24 && !found; ++a) {
                const float ang = static_cast<float>(a) / 24.0f * eng::TAU;
                const eng::Vec3 p = island->spawn_point + eng::Vec3(std::cos(ang), 0.0f, std::sin(ang)) * r;
                const eng::Vec3 stand = p + eng::Vec3(0.0f, 0.0f, 1.3f);
                if (island->dig_material(p) == "sand" && island->slope_at(p) < 0.15f &&
                    island->slope_at(stand) < 0.15f) {
                    spot = eng::Vec3(p.x, island->height_at(p), p.z);
                    found = true;
                }
            }
        ASSERT_TRUE(found);
        const eng::Vec3 stand = spot + eng::Vec3(0.0f, 0.0f, 1.3f);
        player->set_global_position(eng::Vec3(stand.x, island->height_at(stand) + 0.05f, stand.z));
        player->set_rotation(eng::Vec3(0.0f));
        step(10);
        const eng::Vec3 eye = player->head()->get_global_position();
        player->head()->set_rotation(eng::Vec3(-std::atan2(eye.y - spot.y, eye.z - spot.z), 0.0f, 0.0f));
        gs->tool = 1;
        for (int t = 0; t < 3; ++t) player->tool_pivot(t)->set_visible(t == 1);
        step();
    }
    // Thrown and not yet collected, plus collected.
    int pickups(const char* kind) const {
        int n = gs->get_resource(kind);
        for (const auto& c : world->children())
            if (auto* l = dynamic_cast<game::Log3D*>(c.get()))
                if (l->kind == kind && !l->is_queued_for_deletion()) ++n;
        return n;
    }
    void one_swing() {
        press("attack");
        step();
        release("attack");
        ASSERT_TRUE(finish_swing());
    }
    game::Island3D* island = nullptr;
    eng::Vec3 spot{0.0f};
    bool found = false;
};

}  // namespace

// A wooden shovel takes one step of sand per swing and throws one pickup of sand per step.
TEST_F(DigTest, ShovelDigsSandStepByStep) {
    ASSERT_EQ(player->aim_dig, "sand");
    const float before = island->height_at(spot);
    one_swing();
    EXPECT_EQ(pickups("sand"), 1);
    for (const auto& c : world->children())
        if (auto* l = dynamic_cast<game::Log3D*>(c.get())) {
            EXPECT_EQ(l->look_kind(), "sand");
        }
    EXPECT_LT(island->height_at(spot), before - 0.05f) << "the ground went down";
    EXPECT_NEAR(player->dig_progress, 0.0, 1e-9);
    one_swing();
    EXPECT_EQ(pickups("sand"), 2);
    seconds(3.0);
    EXPECT_EQ(gs->get_resource("sand"), 2) << "both pickups flew to the player and were collected";
}

// However much progress has gathered, one swing takes at most four steps.
TEST_F(DigTest, AtMostFourStepsPerSwing) {
    one_swing();  // this cell and material are now the ones being dug
    ASSERT_EQ(pickups("sand"), 1);
    player->dig_progress = 9.0;
    step();
    one_swing();
    const int taken = pickups("sand") - 1;
    EXPECT_EQ(taken, 4) << "ten steps' worth of progress, four steps";
}

// Tools never harm a structure: a blow on a doused torch lights it again.
TEST_F(ImpactTest, BlowRelightsADousedTorch) {
    auto* torch = world->add<game::Torch>();
    torch->set_global_position(eng::Vec3(-1.5f, 0.0f, 0.0f));
    eng::PhysicsWorld::of(tree.get())->flush();
    step();
    torch->douse(60.0);
    ASSERT_TRUE(torch->is_doused());
    const double hp = torch->hp;
    player->set_rotation(eng::Vec3(0.0f, eng::PI / 2.0f, 0.0f));  // facing -x
    player->head()->set_rotation(eng::Vec3(-0.2f, 0.0f, 0.0f));
    step();
    ASSERT_EQ(player->aim_structure.get(), torch);
    hold_attack(0.1);
    EXPECT_FALSE(torch->is_doused());
    EXPECT_DOUBLE_EQ(torch->hp, hp);
}

// Any tool takes a spot's food; the hive's bees sting first, an empty hive no more.
TEST_F(ImpactTest, AnyToolHarvestsForage) {
    auto* hive = world->add<game::Forage>("hive");
    hive->set_global_position(eng::Vec3(0.0f, 0.0f, 1.6f));
    eng::PhysicsWorld::of(tree.get())->flush();
    gs->phase = game::GameState::DAY;
    gs->tool = 1;
    for (int t = 0; t < 3; ++t) player->tool_pivot(t)->set_visible(t == 1);
    player->set_rotation(eng::Vec3(0.0f, eng::PI, 0.0f));  // facing +z
    player->head()->set_rotation(eng::Vec3(-0.2f, 0.0f, 0.0f));
    step();
    hold_attack(0.1);
    EXPECT_FALSE(hive->full);
    EXPECT_DOUBLE_EQ(gs->hp, game::GameState::MAX_HP - game::Forage::STING);
    int honey = 0;
    for (const auto& c : world->children())
        if (auto* l = dynamic_cast<game::Log3D*>(c.get())) honey += l->kind == "honey";
    EXPECT_EQ(honey, 2);
    hold_attack(0.1);
    EXPECT_DOUBLE_EQ(gs->hp, game::GameState::MAX_HP - game::Forage::STING) << "an empty hive does not sting";
}

// The hive under the crosshair is the player's aim, so the overlay can name it: aimed at, a hive
// showed no prompt at all, and a player did not know that striking it gives honey.
TEST_F(ImpactTest, ForageIsAimedAt) {
    auto* hive = world->add<game::Forage>("hive");
    hive->set_global_position(eng::Vec3(0.0f, 0.0f, 1.6f));
    eng::PhysicsWorld::of(tree.get())->flush();
    player->set_rotation(eng::Vec3(0.0f, eng::PI, 0.0f));  // facing +z
    player->head()->set_rotation(eng::Vec3(-0.2f, 0.0f, 0.0f));
    step();
    EXPECT_EQ(player->aim_forage.get(), hive);
    EXPECT_EQ(player->aim_tree.get(), nullptr);
    player->set_rotation(eng::Vec3(0.0f, 0.0f, 0.0f));  // away
    step();
    EXPECT_EQ(player->aim_forage.get(), nullptr);
}
