// The kinds of building as build mode, the shop and the host read them from their rows.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/render/mesh_instance3d.h"
#include "game/build/build_mode.h"
#include "game/build/range_ring.h"
#include "game/build/structure.h"
#include "game/build/structure_kind.h"
#include "game/core/touch_mode.h"
#include "game/build/torch.h"
#include "game/core/core_fixture.h"
#include "game/core/game_state.h"
#include "game/world/flood.h"

using eng::Vec3;
using game::StructureKind;

namespace {

class StructureKindTest : public game_test::CoreFixture {
public:
    StructureKindTest() : CoreFixture({.world = true}) {}
    void SetUp() override {
        CoreFixture::SetUp();
        island = add_node<game_test::FlatIsland>();
        gs->set_island(island);
        gs->coins = gs->wood = gs->stone = 200;
    }
    // The ghost's meshes and its ring while `bm` places.
    static std::pair<int, int> ghost_parts(const game::BuildMode* bm) {
        int meshes = 0, rings = 0;
        for (const auto& c : bm->children())
            if (c->get_name() == "Ghost")
                for (const auto& part : c->children()) {
                    meshes += dynamic_cast<eng::MeshInstance3D*>(part.get()) != nullptr;
                    rings += dynamic_cast<game::RangeRing*>(part.get()) != nullptr;
                }
        return {meshes, rings};
    }
    game_test::FlatIsland* island = nullptr;
};

}  // namespace

// Every row is one kind build mode can place: its word, name, price, ghost and ring, and a shop card.
TEST_F(StructureKindTest, EveryRowDrivesBuildMode) {
    auto* bm = world->add<game::BuildMode>();
    std::set<std::string> words, cards;
    for (const StructureKind& k : StructureKind::all()) {
        SCOPED_TRACE(k.word);
        EXPECT_TRUE(words.insert(k.word).second) << "one row per word";
        ASSERT_NE(k.card.id, nullptr);
        EXPECT_TRUE(k.card.text && k.card.icon) << "a card says what it sells and shows it";
        EXPECT_TRUE(cards.insert(k.card.id).second);
        EXPECT_EQ(StructureKind::of_card(k.card.id), &k);
        EXPECT_EQ(StructureKind::find(k.word), &k);
        ASSERT_NE(k.ghost, nullptr);
        EXPECT_FALSE(k.make && k.relocate) << "a kind is built or moves, not both";
        bm->start(k.word);
        const auto [meshes, rings] = ghost_parts(bm);
        EXPECT_GE(meshes, 2);
        EXPECT_EQ(rings, k.ring() > 0.0f ? 1 : 0);
        EXPECT_EQ(game::BuildMode::cost_of(k.word), k.price(*gs));
        EXPECT_NE(bm->line_text().find(std::string("поставить ") + k.name + " ("), std::string::npos) << bm->line_text();
        bm->cancel();
        tree->step_frame(1.0 / 60.0);  // the old ghost goes
    }
    EXPECT_EQ(StructureKind::find("wall"), nullptr);
    EXPECT_STREQ(StructureKind::of("wall").word, "torch") << "an unknown word reads as a torch, as the ghost always did";
}

// On a touch screen the line names the two buttons that show while building, and no mouse button or key.
TEST_F(StructureKindTest, TouchBuildLineNamesItsButtons) {
    auto* bm = world->add<game::BuildMode>();
    bm->start("turret");
    EXPECT_NE(bm->line_text().find("ЛКМ"), std::string::npos);
    game::TouchMode::enabled = true;
    const std::string touch = bm->line_text();
    game::TouchMode::enabled = false;
    for (const char* word : {"«Поставить» — поставить ", "«Отмена» — отмена"})
        EXPECT_NE(touch.find(word), std::string::npos) << touch;
    for (const char* word : {"ЛКМ", "ПКМ", "Esc"}) EXPECT_EQ(touch.find(word), std::string::npos) << touch;
    bm->cancel();
}

// The factory makes each built kind's class, joins its group and counts it against the row's limit;
// the host's refusal at the limit is the row's text.
TEST_F(StructureKindTest, FactoryGroupsAndLimitsComeFromTheRows) {
    const StructureKind& torch = StructureKind::of("torch");
    for (int i = 0; i < torch.limit; ++i) {
        game::Structure* s = game::BuildMode::spawn_structure("torch", Vec3(10.0f + 2.0f * i, 2.0f, 10.0f), 0.0f);
        ASSERT_NE(dynamic_cast<game::Torch*>(s), nullptr);
        EXPECT_TRUE(s->is_in_group(torch.group));
    }
    EXPECT_EQ(torch.standing(*gs), torch.limit);
    EXPECT_EQ(torch.limit_problem(*gs), "Лимит построек");
    EXPECT_EQ(game::BuildMode::host_build(1, "torch", Vec3(-20.0f, 2.0f, -20.0f), 0.0f), "Лимит построек");
    EXPECT_EQ(StructureKind::of("turret").limit_problem(*gs), "") << "each kind its own count";
    EXPECT_EQ(game::BuildMode::spawn_structure("camp", Vec3(0.0f, 2.0f, 30.0f), 0.0f), nullptr)
        << "the camp is moved, never made";
}

// A kind whose class lives above this folder is placeable once the scene gives its row a factory.
TEST_F(StructureKindTest, AFactoryFromAboveMakesAKindPlaceable) {
    const StructureKind& yard = StructureKind::of("shipyard");
    auto* const keep = yard.make;
    StructureKind::set_make("shipyard", nullptr);
    EXPECT_FALSE(game::BuildMode::makes("shipyard"));
    EXPECT_EQ(game::BuildMode::place_problem("shipyard", Vec3(30.0f, 2.0f, 0.0f), Vec3(0.0f), 0.0f), game::BuildMode::CANT_MAKE);
    StructureKind::set_make("shipyard", [] { return std::unique_ptr<game::Structure>(std::make_unique<game::Torch>()); });
    EXPECT_TRUE(game::BuildMode::makes("shipyard"));
    game::Structure* s = game::BuildMode::spawn_structure("shipyard", Vec3(30.0f, 2.0f, 0.0f), 0.0f);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->is_in_group("shipyard"));
    StructureKind::set_make("shipyard", keep);
}
