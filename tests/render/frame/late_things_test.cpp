// What a run makes after its first picture (damage numbers, pickups, bursts, structures and their
// bolts, the trader's boat, bottles, the yard and the voyage, every creature) builds no program when
// it first comes into view: the warm-up prepared each one behind the black of the start.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "render/render_fixture.h"
#include "render/frame/started_run.h"
#include "game/build/bolt.h"
#include "game/build/build_mode.h"
#include "game/build/structure.h"
#include "game/build/structure_kind.h"
#include "game/core/game_state.h"
#include "game/core/resource_kinds.h"
#include "game/creatures/creature_kind.h"
#include "game/creatures/enemy_spawner.h"
#include "game/gather/bottle.h"
#include "game/gather/log3d.h"
#include "game/gather/tree3d.h"
#include "game/trade/merchant_boat.h"
#include "game/visual/burst.h"
#include "game/visual/float_text_3d.h"
#include "game/voyage/ink_fx.h"
#include "game/voyage/sea_fx.h"
#include "game/voyage/sea_loot.h"
#include "game/voyage/storm_fx.h"
#include "game/voyage/voyage.h"

using namespace render_test;

namespace {

// One row of the table the test walks: `make` puts something into the running game, a dozen frames
// are drawn, and the programs built in them are summed and must come to 0, with `what` naming the
// row on failure. Rows share one run and nothing is cleared between them, so their order matters:
// the turret upgrades need the structures placed earlier, and the sea rows need the launch.
struct Late {
    std::string what;
    // `at` is a point 6 units in front of the player and `ahead` the level unit direction they
    // face, both worked out anew before each call.
    std::function<void(game::GameScene&, const eng::Vec3& at, const eng::Vec3& ahead)> make;
};

// Hands the node to the world, which owns it from then on; the returned pointer is only for
// further calls such as `launch` or `place`.
template <class T>
T* put(game::GameScene& s, std::unique_ptr<T> n, const eng::Vec3& at) {
    // Taken before the move, which leaves `n` null.
    T* raw = n.get();
    s.world->add_child(std::move(n));
    raw->set_global_position(at);
    return raw;
}

}  // namespace

TEST_F(RenderTest, WhatARunMakesLaterBuildsNoProgramWhenItComes) {
    StartedRun run("tidefall_late_things");
    // Returns once the first picture has been drawn, so whatever the warm-up builds falls outside
    // the counts below.
    ASSERT_TRUE(run.start(tree, renderer(), 1, IVec2(480, 270)));
    game::GameScene& scene = *run.scene;
    // Every turret (those of "every structure" among them) takes the model of the run's new level.
    const auto upgrade = [](int level, const char* spec) {
        game::GameState* gs = game::GameState::get();
        // Level and spec are set before the signal goes out, so that whoever answers it reads the
        // new values.
        gs->turret_level = level;
        gs->turret_spec = spec;
        gs->upgraded.emit("turret");
    };
    std::vector<Late> late = {
        {"a damage number",
         [](game::GameScene&, const Vec3& at, const Vec3&) { game::FloatText3D::spawn(at + Vec3(0, 1, 0), "12"); }},
        {"pickups of every resource",
         [](game::GameScene& s, const Vec3& at, const Vec3& ahead) {
             float k = 0.0f;
             for (const game::ResourceKind& r : game::RESOURCES)
                 put(s, std::make_unique<game::Log3D>(r.key), at + ahead * (k += 0.2f));
         }},
        {"chips and dust",
         [](game::GameScene&, const Vec3& at, const Vec3&) { game::Burst::chips(at, 12.0, Color(0.6f, 0.5f, 0.4f), {}, true); }},
        {"a felled tree",
         [](game::GameScene& s, const Vec3& at, const Vec3&) {
             // Finds the choppable tree nearest to `at`. The `!best` test comes first, so the
             // first candidate is taken without a distance being read through a null pointer.
             game::Tree3D* best = nullptr;
             for (eng::Node* n : s.get_tree()->get_nodes_in_group("trees"))
                 if (auto* t = dynamic_cast<game::Tree3D*>(n);
                     t && t->is_choppable() &&
                     (!best || glm::length(t->get_global_position() - at) < glm::length(best->get_global_position() - at)))
                     best = t;
             // A failed ASSERT inside a row leaves only that lambda: the test still draws the
             // row's frames and goes on to the next.
             ASSERT_TRUE(best);
             best->hit(1e6, at, best->get_global_position() + Vec3(0, 1, 0));
         }},
        {"every structure",
         [](game::GameScene& s, const Vec3& at, const Vec3& ahead) {
             // `ahead` turned a quarter in the ground plane: facing (0, 0, -1) gives (1, 0, 0).
             // With k stepped before use, the structures stand in a row at -0.5, 1.0, 2.5 and so
             // on along it.
             const Vec3 across(-ahead.z, 0.0f, ahead.x);
             float k = -2.0f;
             for (const game::StructureKind& kind : game::StructureKind::all())
                 if (kind.make && std::string_view(kind.word) != "shipyard") put(s, kind.make(), at + across * (k += 1.5f));
         }},
        {"bolts of every tier",
         [](game::GameScene& s, const Vec3& at, const Vec3& ahead) {
             // Each bolt starts 4 units back from `at`, so 2 in front of the player, and flies
             // away from them; the heights 1.0, 1.3 and 1.6 keep the three apart.
             for (int tier = 0; tier < 3; ++tier)
                 put(s, std::make_unique<game::Bolt>(tier), at)
                     ->launch(at + Vec3(0, 1.0f + 0.3f * float(tier), 0) - ahead * 4.0f, ahead);
         }},
        {"a bottle", [](game::GameScene& s, const Vec3& at, const Vec3&) { put(s, std::make_unique<game::Bottle>(), at); }},
        {"the trader's boat", [](game::GameScene& s, const Vec3& at,
                                 const Vec3&) { put(s, std::make_unique<game::MerchantBoat>(), at)->place(at, 0.0, false); }},
        {"every creature",
         [](game::GameScene& s, const Vec3& at, const Vec3& ahead) {
             float k = 0.0f;
             for (const game::CreatureKind& c : game::CreatureKind::all())
                 s.spawner->spawn_kind(c.word, at + ahead * (k += 0.5f));
         }},
        {"turrets upgraded to the second level", [&](game::GameScene&, const Vec3&, const Vec3&) { upgrade(1, ""); }},
        {"turrets upgraded to the third level, sniper",
         [&](game::GameScene&, const Vec3&, const Vec3&) { upgrade(2, "sniper"); }},
        {"turrets upgraded to the third level, shotgun",
         [&](game::GameScene&, const Vec3&, const Vec3&) { upgrade(2, "shotgun"); }},
        {"the ship launched and the sea monster",
         [this, &run](game::GameScene& s, const Vec3&, const Vec3&) {
             ASSERT_TRUE(s.dev_launch());
             game::Voyage::inst->dev_ascent();
             // The ship takes to the water over a few frames; those count too.
             int built = 0;
             // Waits for the voyage's effects to exist, for at most 600 frames (10 s of game
             // time). These frames run inside `make`, before the outer loop starts its own sum,
             // hence the separate count.
             for (int i = 0; i < 600 && !game::Voyage::inst->fx; ++i) {
                 run.frame();
                 built += renderer().get_stats().programs_built;
             }
             ASSERT_TRUE(game::Voyage::inst->fx) << "afloat";
             EXPECT_EQ(built, 0) << "launching";
         }},
        // Then what the voyage makes as it goes.
        {"the sea's splashes, rings, whirlpool, far tentacle, fish and bubbles",
         [](game::GameScene&, const Vec3& at, const Vec3&) {
             game::SeaFx* f = game::Voyage::inst->fx.get();
             ASSERT_TRUE(f);
             // The calls below use two spaces: splash, ring and whirlpool take the world point,
             // the rest take this one, in the effects' own frame.
             const Vec3 local = f->frame().xform_inv(at);
             f->splash(at, 8, true);
             f->ring(at, 3.0f);
             f->whirlpool(at);
             f->distant_tentacle(local, 6.0f);
             f->fish_scatter(local);
             f->bubbles(local, 1.0f);
             f->shadow_pass(local, local + Vec3(0.0f, 0.0f, 4.0f), 1.0f, eng::Vec2(6.0f, 8.0f), true);
         }},
        {"the storm's rain and lightning",
         [](game::GameScene&, const Vec3& at, const Vec3& ahead) {
             game::StormFx* s = game::Voyage::inst->storm_fx.get();
             ASSERT_TRUE(s);
             s->rain()->set_emitting(true);
             s->bolt(at + ahead * 30.0f);
         }},
        {"powder and planks afloat",
         [](game::GameScene&, const Vec3&, const Vec3&) {
             game::SeaLoot* l = game::Voyage::inst->loot.get();
             ASSERT_TRUE(l);
             l->add_item(900, "powder", 1.0f, 4.0f);
             l->add_item(901, "planks", -1.0f, 4.0f);
         }},
        {"the sea monster's tentacles of every kind",
         [](game::GameScene& s, const Vec3& at, const Vec3& ahead) {
             // k doubles as proof that something was spawned: it stays 0 if the list holds nothing
             // but the kraken, and the row would otherwise pass with nothing tested.
             float k = 0.0f;
             for (const game::CreatureKind& c : game::CreatureKind::added_rows())
                 if (c.word != std::string("kraken")) {
                     ASSERT_TRUE(s.spawner->spawn_kind(c.word, at + ahead * (k += 2.0f))) << c.word;
                 }
             ASSERT_GT(k, 0.0f) << "the tentacles are kinds";
         }},
        {"ink on the water",
         [](game::GameScene&, const Vec3& at, const Vec3&) {
             game::InkFx* i = game::Voyage::inst->ink.get();
             ASSERT_TRUE(i);
             i->spray(at);
         }},
    };
    // Placing each buildable: its ghost.
    const auto launch = std::find_if(late.begin(), late.end(), [](const Late& l) { return l.what.rfind("the ship", 0) == 0; });
    // Kept as an index because inserting may move the vector's storage and leave `launch`
    // dangling. Twelve rows precede the launch, so it is 12; each ghost goes in there and pushes
    // the earlier ones back, so they run in reverse order of the kinds, all still ashore.
    const auto before_launch = launch - late.begin();
    for (const game::StructureKind& kind : game::StructureKind::all())
        if (kind.ghost)
            late.insert(late.begin() + before_launch,
                        {std::string("the ghost of ") + kind.word, [&kind](game::GameScene&, const Vec3&, const Vec3&) {
                             ASSERT_TRUE(game::BuildMode::inst.get());
                             game::BuildMode::inst->start(kind.word);
                         }});
    for (const Late& l : late) {
        game::PlayerFP* p = scene.player.get();
        ASSERT_TRUE(p);
        const eng::Basis b = p->get_global_basis();
        // Forward is minus the basis' z axis, flattened to the ground. Looking straight up or down
        // leaves no length to normalize, and the fallback (0, 0, -1) is used.
        const Vec3 ahead = eng::safe_normalize(Vec3(-b.z().x, 0.0f, -b.z().z), Vec3(0.0f, 0.0f, -1.0f));
        l.make(scene, p->get_global_position() + ahead * 6.0f, ahead);
        int built = 0;
        // `programs_built` is read after each frame and added up, so a build in any of the 12
        // frames counts, not just one in the last.
        for (int i = 0; i < 12; ++i) {
            run.frame();
            built += renderer().get_stats().programs_built;
        }
        // EXPECT rather than ASSERT, so one failing row does not hide the results of those after
        // it.
        EXPECT_EQ(built, 0) << l.what;
    }
    // The tree belongs to the fixture and would outlive `run`, whose destructor drops the user
    // folder override and deletes the folder; the game is taken down first, while both still
    // stand.
    tree.reset();
}
