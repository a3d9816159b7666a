#include "game/creatures/bat.h"
#include "game/creatures/beast.h"
#include "game/creatures/enemy.h"
#include "game/creatures/enemy_spawner.h"
#include "game/creatures/gull_colony.h"
#include "game/creatures/wildlife.h"
#include "game/gather/cave.h"
#include "game/scenes/game_scene.h"
#include "game/gather/forest_batch.h"

#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/ui/gui.h"
#include "game/build/build_mode.h"
#include "game/trade/craft_menu.h"
#include "game/trade/shop_menu.h"
#include "game/core/records.h"
#include "game/ui/game_over.h"
#include "game/ui/hud.h"
#include "game/ui/kraken_briefing.h"
#include "game/ui/ship_panel.h"
#include "game/ui/touch_controls.h"
#include "game/core/touch_mode.h"
#include "game/voyage/cannon.h"
#include "game/voyage/harpoon.h"

#include <cmath>
#include <filesystem>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/app/app.h"
#include "engine/audio/audio_server.h"
#include "engine/render/camera3d.h"
#include "engine/render/directional_light3d.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/button.h"
#include "engine/ui/color_rect.h"
#include "game/core/core_fixture.h"
#include "game/sound/sfx.h"
#include "game/build/camp.h"
#include "game/core/game_state.h"
#include "game/gather/tree3d.h"
#include "game/net/net.h"
#include "game/player/player_fp.h"
#include "game/world/day_cycle.h"
#include "game/voyage/kraken.h"
#include "game/voyage/kraken_cast.h"
#include "game/voyage/voyage.h"
#include "game/world/flood.h"
#include "game/world/island3d.h"
#include "game/replication/net_game.h"
#include "game/net/protocol.h"

using eng::Vec3;
using game::GameScene;
using game::Island3D;

namespace {

// Records what the scene hands to the renderer.
struct RecordingEngine : game::SettingsEngine {
    eng::RenderSettings last;
    int calls = 0;
    void set_render_settings(const eng::RenderSettings& rs) override {
        last = rs;
        ++calls;
    }
};

uint64_t checksum(const Island3D& is) {
    uint64_t h = 1469598103934665603ULL;
    for (float v : is.heights) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        h = (h ^ bits) * 1099511628211ULL;
    }
    return h;
}

class GameSceneTest : public game_test::CoreFixture {
public:
    void SetUp() override {
        CoreFixture::SetUp();
        auto e = std::make_unique<RecordingEngine>();
        rec = e.get();
        settings->set_engine(std::move(e));
    }
    // Enters a fresh scene as the tree's current scene, the way a scene change does.
    GameScene* enter(bool preview = false) {
        auto s = std::make_unique<GameScene>();
        s->preview = preview;
        GameScene* raw = s.get();
        EXPECT_TRUE(tree->change_scene_to(std::move(s)));
        tree->_apply_scene_change();
        // The backdrop builds a step a frame.
        for (int i = 0; i < 100 && !raw->built(); ++i) tree->step_frame(1.0 / 60.0);
        EXPECT_TRUE(raw->built());
        return raw;
    }
    void leave() {
        EXPECT_TRUE(tree->change_scene_to(std::make_unique<eng::Node>("other")));
        tree->_apply_scene_change();
    }
    RecordingEngine* rec = nullptr;
};

// The captain's memo, closed as soon as it opens (its lock let go).
void read_the_memo(game::Voyage& v) {
    if (auto* memo = dynamic_cast<game::KrakenBriefing*>(v.briefing.get()); memo && memo->is_open()) {
        memo->locked = false;
        memo->close();
    }
}

}  // namespace

TEST_F(GameSceneTest, RunBuildsWorldIslandAndCampInOrder) {
    gs->wood = 7;
    gs->day = 4;
    GameScene* s = enter();
    EXPECT_EQ(gs->wood, 0) << "the run state was reset";
    EXPECT_EQ(gs->day, 1);
    EXPECT_FALSE(net->active);

    ASSERT_TRUE(s->world && s->island);
    EXPECT_EQ(s->world->get_parent(), s);
    EXPECT_EQ(s->island->get_parent(), s->world);
    EXPECT_EQ(gs->world.get(), s->world);
    EXPECT_EQ(gs->island_link(), s->island);
    EXPECT_FALSE(s->island->heights.empty());

    // The island's seed is the world generator's first draw.
    eng::Rng replay(s->world_rng().get_seed());
    EXPECT_EQ(s->island->world_seed, static_cast<int64_t>(replay.randi()));
    EXPECT_GT(s->world_rng().draws(), 1000u) << "trees, rocks and crags drew from the same generator";

    game::Camp* camp = s->camp.get();
    ASSERT_TRUE(camp);
    EXPECT_EQ(camp->get_parent(), s->world);
    EXPECT_EQ(gs->camp_node(), camp);
    const Vec3 at = camp->get_global_position();
    EXPECT_FLOAT_EQ(at.x, s->island->spawn_point.x);
    EXPECT_FLOAT_EQ(at.y, s->island->spawn_point.y - 0.05f);
    EXPECT_FLOAT_EQ(at.z, s->island->spawn_point.z);
    EXPECT_TRUE(s->island->in_no_dig_zone(at));
    EXPECT_TRUE(s->island->in_no_dig_zone(at + Vec3(4.9f, 0.0f, 0.0f)));
    EXPECT_FALSE(s->island->in_no_dig_zone(at + Vec3(5.2f, 0.0f, 0.0f)));

    // The daytime look; the sky is the background.
    eng::Environment* env = s->environment();
    ASSERT_TRUE(env);
    EXPECT_EQ(env->background, eng::Background::SKY);
    EXPECT_FLOAT_EQ(env->sky.sky_top_color.b, 0.82f);
    EXPECT_FLOAT_EQ(env->fog_density, 0.0035f);
    EXPECT_EQ(env->tonemap_mode, eng::ToneMapper::FILMIC);
    ASSERT_TRUE(s->sun());
    EXPECT_FLOAT_EQ(s->sun()->light_energy, 1.25f);
    EXPECT_FLOAT_EQ(s->sun()->shadow_blur, 1.5f);
    // The day cycle took the sun over at once: the morning pose of the first day.
    ASSERT_TRUE(s->cycle());
    EXPECT_EQ(gs->day_clock(), s->cycle());
    // The run's sea stands at the start level, its tide line ready for the overlay.
    ASSERT_TRUE(game::Flood::inst);
    EXPECT_EQ(game::Flood::inst->get_parent(), s);
    EXPECT_EQ(game::Flood::inst->hud_text(), "Прилив +0.00 м  •  суши 100%  •  ночью ≈ +32 см");
    const Vec3 rot = s->sun()->get_rotation();
    EXPECT_NEAR(rot.x, eng::deg_to_rad(-32.0f), 1e-5f);
    EXPECT_NEAR(rot.y, eng::deg_to_rad(-70.0f), 1e-5f);

    // The run looks through its player's camera; the scene makes none of its own.
    EXPECT_TRUE(gs->player_node());
    EXPECT_EQ(s->camera(), nullptr);
}

TEST_F(GameSceneTest, FadeInFromBlackOverOnePointFourSeconds) {
    GameScene* s = enter();
    eng::ColorRect* fade = s->fade();
    ASSERT_TRUE(fade);
    auto* layer = dynamic_cast<eng::CanvasLayer*>(fade->get_parent());
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->get_parent(), s);
    EXPECT_EQ(layer->get_layer(), 30);
    EXPECT_EQ(fade->get_mouse_filter(), eng::MouseFilter::IGNORE);
    EXPECT_EQ(fade->get_color(), eng::Color(0, 0, 0, 1));
    EXPECT_FLOAT_EQ(fade->get_anchor(eng::SIDE_RIGHT), 1.0f);
    EXPECT_FLOAT_EQ(fade->get_anchor(eng::SIDE_BOTTOM), 1.0f);

    for (int i = 0; i < 42; ++i) tree->step_frame(1.0 / 60.0);  // 0.7 s: half way on the sine curve
    EXPECT_NEAR(fade->get_modulate().a, 0.5f, 0.03f);
    for (int i = 0; i < 45; ++i) tree->step_frame(1.0 / 60.0);
    EXPECT_FLOAT_EQ(fade->get_modulate().a, 0.0f);
    EXPECT_EQ(s->fade(), fade) << "the overlay stays, transparent";
}

TEST_F(GameSceneTest, NetworkedPeersWithOneSeedBuildOneIsland) {
    networked(2);
    net->active = false;  // the scene decides
    net->world_seed = 4'000'000'123LL;
    GameScene* a = enter();
    EXPECT_TRUE(net->active);
    EXPECT_EQ(a->world_rng().get_seed(), 4'000'000'123ULL);
    const uint64_t first = checksum(*a->island);
    const int64_t first_seed = a->island->world_seed;

    leave();
    networked(2, true);  // the client's copy
    net->world_seed = 4'000'000'123LL;
    GameScene* b = enter();
    EXPECT_EQ(b->island->world_seed, first_seed);
    EXPECT_EQ(checksum(*b->island), first);

    leave();
    net->world_seed = 99;
    GameScene* c = enter();
    EXPECT_NE(checksum(*c->island), first);
}

TEST_F(GameSceneTest, PreviewIsNeverNetworked) {
    networked(2);
    net->world_seed = 5;
    GameScene* s = enter(true);
    EXPECT_FALSE(net->active);
    EXPECT_NE(s->world_rng().get_seed(), 5u) << "a preview draws its own random world";
}

// The menu's backdrop is built a step a frame, and draws the very world a run from the same seed
// builds within its first frame: the same island, trees, rocks and generator state.
TEST_F(GameSceneTest, PreviewBuiltOverFramesMatchesABuildInOneFrame) {
    auto world_of = [&](bool preview, bool over_frames = false) {
        eng::Rng::global().seed(31);
        auto s = std::make_unique<GameScene>();
        s->preview = preview;
        s->build_over_frames = over_frames;
        GameScene* raw = s.get();
        EXPECT_TRUE(tree->change_scene_to(std::move(s)));
        tree->_apply_scene_change();
        int frames = 0;
        for (; frames < 100 && !raw->built(); ++frames) tree->step_frame(1.0 / 60.0);
        std::vector<Vec3> placed;
        for (eng::Node* n : tree->get_nodes_in_group("trees"))
            if (auto* n3 = dynamic_cast<eng::Node3D*>(n)) placed.push_back(n3->get_global_position());
        return std::tuple{frames, checksum(*raw->island), raw->world_state(), placed};
    };
    const auto [backdrop_frames, backdrop_ground, backdrop_state, backdrop_placed] = world_of(true);
    EXPECT_GT(backdrop_frames, 8) << "a step a frame";
    // The run clears more trees after the camp (nests, wildlife): the trees it keeps stand where the
    // backdrop's do.
    const auto [run_frames, run_ground, run_state, run_placed] = world_of(false);
    EXPECT_EQ(run_frames, 0) << "a run is built in the frame it enters";
    EXPECT_EQ(run_ground, backdrop_ground);
    EXPECT_EQ(run_state, backdrop_state);
    ASSERT_FALSE(run_placed.empty());
    for (const Vec3& p : run_placed)
        EXPECT_NE(std::find(backdrop_placed.begin(), backdrop_placed.end(), p), backdrop_placed.end()) << p.x << " " << p.z;
    // A player's run built over frames: the same run, its far forest merged after every clearing.
    const auto [spread_frames, spread_ground, spread_state, spread_placed] = world_of(false, true);
    EXPECT_GT(spread_frames, 8);
    EXPECT_EQ(spread_ground, run_ground);
    EXPECT_EQ(spread_state, run_state);
    EXPECT_EQ(spread_placed, run_placed);
    auto* run = dynamic_cast<GameScene*>(tree->get_current_scene());
    ASSERT_NE(run, nullptr);
    EXPECT_NE(run->player.get(), nullptr);
    tree->step_frame(1.0 / 60.0);
    int merged = 0;
    for (const auto& c : run->world->children())
        if (auto* batch = dynamic_cast<game::ForestBatch*>(c.get()); batch && batch->is_built()) {
            for (int i = 0; i < batch->chunk_count(); ++i)
                for (const auto& h : batch->chunk_trees(i)) {
                    ASSERT_NE(h.get(), nullptr) << "no cleared tree in a chunk";
                    ++merged;
                }
        }
    EXPECT_EQ(merged, static_cast<int>(run_placed.size()));
    // A networked run is built over frames as well; the others' messages wait meanwhile, and are
    // handed on once its replication has registered their handlers.
    networked(2);
    const auto [net_frames, net_ground, net_state, net_placed] = world_of(false, true);
    EXPECT_GT(net_frames, 8);
    EXPECT_FALSE(net->holding());
    EXPECT_NE(game::NetGame::inst, nullptr);
}

TEST_F(GameSceneTest, LeavingClearsTheRunReferences) {
    GameScene* s = enter();
    auto* player = s->world->add<eng::Node3D>("player");
    auto cycle = std::make_unique<game::DayCycle>();  // outside the tree: only the scene can clear it
    gs->set_player(player, nullptr);
    gs->set_cycle(cycle.get());
    auto kept = std::make_unique<eng::Node3D>("kept");
    gs->set_shipyard(kept.get(), nullptr);
    leave();
    EXPECT_FALSE(gs->day_clock());
    EXPECT_FALSE(gs->camp_node());
    EXPECT_FALSE(gs->player_node());
    EXPECT_FALSE(gs->world);
    EXPECT_FALSE(gs->island_link());
    EXPECT_EQ(gs->shipyard_node(), kept.get()) << "the next reset clears the shipyard";
}

TEST_F(GameSceneTest, ShadowSettingsApplyAtOnce) {
    struct Case {
        int level;
        bool touch;
        bool casts;
        int splits;
        float distance;
        int map;
    };
    const Case cases[] = {
        {2, false, true, 4, 110.0f, 4096},
        {1, false, true, 2, 45.0f, 2048},
        {0, false, false, 4, 110.0f, 4096},
        {2, true, true, 2, 110.0f, 4096},
    };
    GameScene* s = enter();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shadows " << c.level << (c.touch ? " touch" : ""));
        game::TouchMode::enabled = c.touch;
        const int calls = rec->calls;
        ASSERT_TRUE(settings->set_v("shadows", c.level));
        EXPECT_GT(rec->calls, calls);
        EXPECT_EQ(s->sun()->shadow_enabled, c.casts);
        EXPECT_EQ(s->sun()->shadow_split_count, c.splits);
        EXPECT_FLOAT_EQ(s->sun()->shadow_max_distance, c.distance);
        EXPECT_EQ(rec->last.shadow_map_size, c.map);
        EXPECT_EQ(rec->last.shadows, c.level);
    }
}

TEST_F(GameSceneTest, GlowOcclusionAndFogFollowTheirSettings) {
    GameScene* s = enter();
    eng::Environment* env = s->environment();
    for (const char* key : {"glow", "ssao", "fog"}) {
        bool eng::Environment::*flag = std::strcmp(key, "glow") == 0   ? &eng::Environment::glow_enabled
                                       : std::strcmp(key, "ssao") == 0 ? &eng::Environment::ssao_enabled
                                                                       : &eng::Environment::fog_enabled;
        for (bool on : {false, true}) {
            ASSERT_TRUE(settings->set_v(key, on));
            EXPECT_EQ(env->*flag, on) << key;
        }
    }
    // The look is applied once while building, before any change.
    ASSERT_TRUE(settings->set_v("glow", false));
    leave();
    GameScene* t = enter();
    EXPECT_FALSE(t->environment()->glow_enabled);
    EXPECT_TRUE(t->environment()->fog_enabled);
}

// The sea's grid follows the preset, as the renderer's detail level does, whatever the render scale.
TEST_F(GameSceneTest, SeaDetailFollowsThePreset) {
    GameScene* s = enter();
    ASSERT_TRUE(s->island);
    for (int level : {0, 1, 2}) {
        settings->apply_preset(level);
        EXPECT_EQ(rec->last.material_detail, level);
        EXPECT_EQ(s->island->get_sea_detail(), level);
        for (double scale : {0.5, 1.0}) {
            ASSERT_TRUE(settings->set_v("render_scale", scale));
            EXPECT_EQ(rec->last.material_detail, level) << level << " at " << scale;
            EXPECT_EQ(s->island->get_sea_detail(), level) << level << " at " << scale;
        }
    }
}

TEST_F(GameSceneTest, PreviewOrbitsTheCampFromTheGeneratorsAngle) {
    GameScene* s = enter(true);
    EXPECT_EQ(s->fade(), nullptr) << "the backdrop does not fade in";
    ASSERT_TRUE(s->camera());
    EXPECT_TRUE(s->camera()->is_current());
    EXPECT_FLOAT_EQ(s->camera()->fov, 60.0f);
    EXPECT_FLOAT_EQ(s->camera()->far, 900.0f);

    // After the world: turret level, ring angle, five torch yaws, then the orbit angle.
    eng::Rng replay(s->world_rng().get_seed());
    replay.set_state(s->world_state());
    EXPECT_EQ(gs->turret_level, replay.randi_range(0, 2));
    for (int i = 0; i < 6; ++i) replay.randf();
    const float orbit0 = replay.randf() * eng::TAU;
    EXPECT_FLOAT_EQ(s->orbit(), orbit0);
    EXPECT_EQ(s->world_rng().get_state(), replay.get_state());

    // The backdrop's clock starts 20 s before evening and runs five times faster.
    ASSERT_TRUE(s->cycle());
    EXPECT_DOUBLE_EQ(s->cycle()->speed, 5.0);
    EXPECT_DOUBLE_EQ(s->cycle()->t, 160.0);

    for (int i = 0; i < 60; ++i) tree->step_frame(1.0 / 60.0);
    EXPECT_NEAR(s->orbit(), orbit0 + 0.04f, 1e-4f);
    EXPECT_NEAR(s->cycle()->t, 165.0, 1e-6);

    const float o = s->orbit();
    const Vec3 c = s->camp->get_global_position();
    const Vec3 eye = s->camera()->get_global_position();
    EXPECT_NEAR(eng::flat_distance(eye, c), 24.0f + 3.0f * std::sin(1.7f * o), 1e-3f);
    EXPECT_NEAR(std::atan2(eye.z - c.z, eye.x - c.x), std::remainder(o, eng::TAU), 1e-4f);
    const Vec3 p(eye.x, 0.0f, eye.z);
    const float want_h =
        std::max({std::max(s->island->height_at(p), 0.0f) + 7.5f + 1.5f * std::sin(1.3f * o), c.y + 6.0f, s->canopy_floor(p)});
    EXPECT_NEAR(eye.y, want_h, 1e-3f);
    // The camp sits right of the picture's centre, a little below the horizon line.
    bool in_front = false;
    const eng::Vec2 px = s->camera()->unproject_position(c, eng::IVec2(1280, 720), &in_front);
    EXPECT_TRUE(in_front);
    EXPECT_GT(px.x, 700.0f);
    EXPECT_LT(px.x, 1280.0f);
}

// Along a whole turn of the orbit the backdrop's camera never stands in a crown: every leaf or needle
// within a metre of it, seen from above, lies at least half a metre below it.
TEST_F(GameSceneTest, PreviewCameraStaysOverTheCrowns) {
    int near_crowns = 0;
    for (uint64_t seed : {7u, 37u}) {  // islands where the plain orbit dips into crowns
        eng::Rng::global().seed(seed);
        GameScene* s = enter(true);
        std::vector<Vec3> leaves;
        for (eng::Node* n : tree->get_nodes_in_group("trees"))
            if (auto* t = dynamic_cast<game::Tree3D*>(n))
                for (const auto& part : t->far_parts())
                    for (const Vec3& v : part.arrays->positions) leaves.push_back(part.xf.xform(v));
        const float start = s->orbit();
        while (s->orbit() < start + eng::TAU) {
            tree->step_frame(0.25);
            const Vec3 eye = s->camera()->get_global_position();
            float highest = -1e9f;
            for (const Vec3& v : leaves)
                if (eng::flat_distance(v, eye) < 1.0f) highest = std::max(highest, v.y);
            if (highest > eye.y - 3.0f) ++near_crowns;
            ASSERT_GT(eye.y, highest + 0.5f) << "seed " << seed << ", orbit " << s->orbit();
        }
        leave();
    }
    EXPECT_GT(near_crowns, 0) << "the orbits passed close over some crown";
}

TEST_F(GameSceneTest, AmbienceIsTheGamesOutsideThePreview) {
    eng::AudioServer::get().reset_buses();
    auto* sfx = tree->add_singleton<game::Sfx>();
    sfx->set_ambience("game");
    const Vec3 game_targets = sfx->ambience_targets();
    sfx->set_ambience("menu");
    const Vec3 menu_targets = sfx->ambience_targets();
    ASSERT_NE(game_targets, menu_targets);

    enter(true);
    EXPECT_EQ(sfx->ambience_targets(), menu_targets) << "the backdrop leaves the menu's ambience";
    enter();
    EXPECT_EQ(sfx->ambience_targets(), game_targets);
}

// A won run goes on without end; the host tells the others, a client follows the host's word.
TEST_F(GameSceneTest, EndlessAfterAVictoryOnly) {
    std::vector<std::string> sent;
    net->set_transport([&sent](int, const std::string& type, const eng::Array&) { sent.push_back(type); });
    networked(2);
    net->active = false;
    GameScene* host = enter();
    ASSERT_TRUE(host->net);
    host->continue_endless();
    EXPECT_TRUE(std::find(sent.begin(), sent.end(), game::proto::msg::ENDLESS) == sent.end()) << "not before a victory";
    EXPECT_FALSE(gs->endless);
    gs->win();
    host->continue_endless();
    EXPECT_TRUE(gs->endless);
    EXPECT_FALSE(gs->game_over);
    EXPECT_TRUE(std::find(sent.begin(), sent.end(), game::proto::msg::ENDLESS) != sent.end());

    leave();
    networked(2, true);
    net->active = false;
    enter();
    gs->win();
    net->receive(2, game::proto::msg::ENDLESS, {});  // only the host's word counts
    EXPECT_FALSE(gs->endless);
    net->receive(1, game::proto::msg::ENDLESS, {});
    EXPECT_TRUE(gs->endless);
}

// The backdrop's camp: three turrets 4.6 m and five torches 7.5 m around it, on the ground.
TEST_F(GameSceneTest, PreviewRingsTheCampWithTurretsAndTorches) {
    GameScene* s = enter(true);
    const Vec3 c = s->camp->get_global_position();
    const auto turrets = tree->get_nodes_in_group("turrets");
    const auto torches = tree->get_nodes_in_group("torches");
    ASSERT_EQ(turrets.size(), 3u);
    ASSERT_EQ(torches.size(), 5u);
    for (eng::Node* n : turrets) {
        const Vec3 p = static_cast<eng::Node3D*>(n)->get_global_position();
        EXPECT_NEAR(eng::flat_distance(p, c), 4.6f, 1e-3f);
        EXPECT_NEAR(p.y, s->island->height_at(p), 1e-3f);
    }
    for (eng::Node* n : torches) EXPECT_NEAR(eng::flat_distance(static_cast<eng::Node3D*>(n)->get_global_position(), c), 7.5f, 1e-3f);
}

TEST_F(GameSceneTest, TabOpensTheRunsShopAndCTheCraftScreen) {
    GameScene* s = enter();
    auto* shop = dynamic_cast<game::ShopMenu*>(s->find_child("ShopMenu"));
    auto* craft = dynamic_cast<game::CraftMenu*>(s->find_child("CraftMenu"));
    ASSERT_TRUE(shop && craft && shop->build);
    EXPECT_EQ(s->hud->shop, shop);
    EXPECT_GT(shop->get_index(), craft->get_index()) << "the shop comes after the craft screen";
    auto press = [&](eng::Key k) {
        eng::InputEventKey down(k, true), up(k, false);
        eng::Input::get().parse_input_event(down, tree.get());
        eng::Input::get().parse_input_event(up, tree.get());
    };
    gs->coins = gs->wood = gs->stone = 50;
    press(eng::Key::TAB);
    ASSERT_TRUE(shop->is_open());
    shop->card("turret").btn->pressed.emit();
    EXPECT_FALSE(shop->is_open());
    EXPECT_EQ(shop->build->kind(), "turret") << "placed through the build mode";
    press(eng::Key::C);
    EXPECT_TRUE(craft->is_open());
    EXPECT_FALSE(shop->build->active());
    craft->card("axe").btn->pressed.emit();
    EXPECT_EQ(gs->level_of("axe"), 1);
}

// The development starts of a dev build: nightfall with crabs close by, or the player in the sea.
TEST_F(GameSceneTest, DevStartsBringTheNightOrTheSea) {
    if (!game::DayCycle::dev_build()) GTEST_SKIP() << "a build without development keys";
    std::unique_ptr<eng::App> app;  // the command line the scene reads
    auto start = [&](std::vector<std::string> flags, double seconds) {
        eng::AppOptions opts;
        opts.headless = true;
        opts.rest = std::move(flags);
        app = std::make_unique<eng::App>(opts);
        GameScene* s = enter();
        for (int i = 0; i < static_cast<int>(seconds * 60.0); ++i) tree->step_frame(1.0 / 60.0);
        return s;
    };
    GameScene* s = start({"--dev-night"}, 0.2);
    EXPECT_EQ(gs->phase, game::GameState::NIGHT);
    const Vec3 at = s->player->get_global_position();
    int near = 0;
    for (eng::Node* n : tree->get_nodes_in_group("enemies"))
        if (auto* e = dynamic_cast<eng::Node3D*>(n)) near += glm::length(e->get_global_position() - at) < 12.0f;
    EXPECT_GE(near, 3);
    leave();

    // A given night, with three of a given kind ahead.
    s = start({"--dev-night=5", "--dev-kind=bomber"}, 0.2);
    EXPECT_EQ(gs->day, 5);
    EXPECT_EQ(gs->phase, game::GameState::NIGHT);
    int bombers = 0;
    for (eng::Node* n : tree->get_nodes_in_group("enemies"))
        if (auto* e = dynamic_cast<game::Enemy*>(n)) bombers += e->net_kind == "bomber";
    EXPECT_GE(bombers, 3);
    leave();

    // The island's animals near the camp: a calm herd and a sleeping roost, none of them hostile.
    s = start({"--dev-wildlife"}, 0.5);
    int boars = 0, roosting = 0;
    for (eng::Node* n : tree->get_nodes_in_group("enemies"))
        if (auto* e = dynamic_cast<game::Enemy*>(n)) {
            EXPECT_TRUE(e->wild);
            boars += e->net_kind == "boar" && dynamic_cast<game::Beast*>(e)->mode == game::Beast::CALM;
            if (auto* b = dynamic_cast<game::Bat*>(e)) roosting += b->roosting;
        }
    EXPECT_GE(boars, 3) << "the start's herd, and the island's own herds that come out near the camp";
    EXPECT_GE(roosting, 4);
    EXPECT_EQ(game::EnemySpawner::hostile_count(), 0);
    leave();

    // The island's own places: the player starts just outside the first colony's scare, facing it.
    s = start({"--dev-go=gulls"}, 0.2);
    game::Wildlife* w = game::Wildlife::inst.get();
    ASSERT_TRUE(w && !w->colonies.empty());
    const game::GullColony* gulls = w->colonies.front();
    const double d = eng::flat_distance(s->player->get_global_position(), gulls->get_global_position());
    EXPECT_GT(d, game::GullColony::SCARE_R);
    EXPECT_LT(d, 16.0);
    EXPECT_LE(gulls->scared(), 0.0);
    leave();

    s = start({"--dev-drown"}, 1.0);
    EXPECT_LT(s->island->height_at(s->player->get_global_position()), game::Flood::cur - 2.0);
    ASSERT_NE(game::Flood::inst.get(), nullptr);
    EXPECT_TRUE(game::Flood::inst->drowning);
    EXPECT_EQ(gs->phase, game::GameState::DAY);
    leave();

    // At sea, straight into the monster's last rise once off the shore: its bridge on the deck, the
    // player facing it, open water under it.
    s = start({"--dev-ascent"}, 9.0);
    game::Voyage* v = game::Voyage::inst.get();
    ASSERT_NE(v, nullptr);
    auto* cast = dynamic_cast<game::KrakenCast*>(v->cast);
    game::Kraken* k = cast ? cast->monster() : nullptr;
    for (int i = 0; i < game::Voyage::DEV_SHORE_WAIT * 60 && !(k && k->has_bridge()); ++i) {
        tree->step_frame(1.0 / 60.0);
        cast = dynamic_cast<game::KrakenCast*>(v->cast);
        k = cast ? cast->monster() : nullptr;
    }
    EXPECT_EQ(v->state, game::SeaVoyage::FIGHT);
    EXPECT_FALSE(v->briefing.get()) << "no memo in the way";
    ASSERT_NE(k, nullptr);
    EXPECT_LT(s->island->height_at(k->get_global_position()), game::Flood::cur - game::Voyage::DEEP);
    EXPECT_TRUE(k->is_ascent());
    EXPECT_TRUE(k->has_bridge());
    EXPECT_NEAR(k->hp, k->max_hp / 3.0, 1e-6);
    const Vec3 to = k->get_global_position() - s->player->get_global_position();
    const Vec3 look = -s->player->get_global_basis().z();
    EXPECT_GT(glm::dot(glm::normalize(Vec3(to.x, 0.0f, to.z)), glm::normalize(Vec3(look.x, 0.0f, look.z))), 0.9f);
    leave();
}

// A development start's run ends on its screen like any other but is no result of the player's: the
// records stay as they were. Writing the placed sites to a file changes nothing of the run, so that
// one counts.
TEST_F(GameSceneTest, DevStartsLeaveTheRecordsAlone) {
    if (!game::DayCycle::dev_build()) GTEST_SKIP() << "a build without development keys";
    const std::string placed = eng::UserDir::file("placed.txt");
    struct Case {
        std::vector<std::string> flags;
        int64_t runs;  // counted after the run ends
    } cases[] = {{{"--dev-night=5"}, 0}, {{"--dev-ship"}, 0}, {{"--dev-placed=" + placed}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags.front());
        std::filesystem::remove(game::Records::file_path());
        eng::AppOptions opts;
        opts.headless = true;
        opts.rest = c.flags;
        auto app = std::make_unique<eng::App>(opts);
        GameScene* s = enter();
        gs->kills = 7;
        gs->lose("player");
        for (int i = 0; i < static_cast<int>((game::GameOver::DIED_DELAY + 0.2) * 60.0); ++i) tree->step_frame(1.0 / 60.0);
        auto* over = dynamic_cast<game::GameOver*>(s->find_child("GameOver"));
        ASSERT_TRUE(over && over->is_shown());
        const eng::Dictionary r = game::Records::load_all();
        EXPECT_EQ(r.get("runs", 0).as_int(), c.runs);
        EXPECT_EQ(r.get("best_kills", 0).as_int(), c.runs ? 7 : 0);
        tree->set_pause(false);
        leave();
    }
}

// The ascent is won by hand: from the deck, over water too deep to wade (seed 5), the move key walks
// the player up the monster's arm to its eye, and blows there kill it and send the ship on.
TEST_F(GameSceneTest, TheAscentIsClimbedAndWonWithTheKeys) {
    if (!game::DayCycle::dev_build()) GTEST_SKIP() << "a build without development keys";
    eng::AppOptions opts;
    opts.headless = true;
    opts.rest = {"--dev-ascent"};
    opts.has_seed = true;
    opts.seed = 5;
    auto app = std::make_unique<eng::App>(opts);
    GameScene* s = enter();
    auto frames = [&](double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60.0); ++i) tree->step_frame(1.0 / 60.0);
    };
    frames(9.0);
    game::Voyage* v = game::Voyage::inst.get();
    ASSERT_NE(v, nullptr);
    auto* cast = dynamic_cast<game::KrakenCast*>(v->cast);
    game::Kraken* k = cast ? cast->monster() : nullptr;
    for (int i = 0; i < game::Voyage::DEV_SHORE_WAIT * 60 && !(k && k->has_bridge()); ++i) {  // off the shore
        tree->step_frame(1.0 / 60.0);
        cast = dynamic_cast<game::KrakenCast*>(v->cast);
        k = cast ? cast->monster() : nullptr;
    }
    ASSERT_TRUE(k && k->has_bridge());
    game::PlayerFP* p = s->player.get();
    const Vec3 start = p->get_global_position();
    ASSERT_LT(s->island->height_at(start), game::Flood::cur - game::PlayerFP::DEEP_WALL) << "deep water under the deck";
    eng::Input& in = eng::Input::get();
    auto key = [&](eng::Key c, bool down) {
        eng::InputEventKey e(c, down);
        in.parse_input_event(e, tree.get());
    };
    key(eng::Key::W, true);
    frames(1.0);
    EXPECT_TRUE(k->on_bridge(p->get_global_position()))
        << "walked " << eng::flat_distance(p->get_global_position(), start) << " m";
    for (int i = 0; i < 8 * 60 && !k->near_eye(p->get_global_position()); ++i) tree->step_frame(1.0 / 60.0);
    frames(0.3);  // a step onto the platform, off its edge
    key(eng::Key::W, false);
    ASSERT_TRUE(k->near_eye(p->get_global_position()));
    // Swing at the eye until the monster falls, walking back up whenever a shake throws the player
    // down the arm, with the iron axe the start gives.
    EXPECT_EQ(gs->level_of("axe"), 2);
    int blows = 0;
    for (int i = 0; i < 25 * 4 && k->is_alive(); ++i) {
        const Vec3 to = k->eye_point() - p->camera()->get_global_position();
        p->set_rotation(Vec3(0.0f, std::atan2(-to.x, -to.z), 0.0f));
        p->head()->set_rotation(Vec3(std::atan2(to.y, std::hypot(to.x, to.z)), 0.0f, 0.0f));
        const bool near = k->near_eye(p->get_global_position());
        key(eng::Key::W, !near);
        if (!near) {
            frames(0.25);
            continue;
        }
        eng::InputEventMouseButton down(eng::MouseButton::LEFT, true), up(eng::MouseButton::LEFT, false);
        in.parse_input_event(down, tree.get());
        frames(0.1);
        in.parse_input_event(up, tree.get());
        frames(0.15);
        ++blows;
    }
    EXPECT_FALSE(k->is_alive());
    frames(1.0);
    EXPECT_EQ(v->state, game::SeaVoyage::SAIL);
    leave();
}

// On a touch screen the shipyard's window, the deck's harpoon and cannon and the righting of a
// capsized hull have buttons of their own, which do what the interact key does there.
TEST_F(GameSceneTest, TouchButtonsDoWhatTheInteractKeyDoes) {
    if (!game::DayCycle::dev_build()) GTEST_SKIP() << "a build without development keys";
    game::TouchMode::enabled = true;
    struct Restore {
        ~Restore() { game::TouchMode::enabled = false; }
    } restore;
    std::unique_ptr<eng::App> app;
    auto start = [&](std::vector<std::string> flags) {
        eng::AppOptions opts;
        opts.headless = true;
        opts.rest = std::move(flags);
        opts.has_seed = true;
        opts.seed = 5;
        app = std::make_unique<eng::App>(opts);
        return enter();
    };
    auto frames = [&](double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60.0); ++i) tree->step_frame(1.0 / 60.0);
    };
    const eng::Vec2 view = eng::Gui::get().get_view_size();
    auto find = [&](const std::string& id) -> std::optional<game::TouchControls::Btn> {
        for (const auto& b : game::TouchControls::layout(view.x, view.y))
            if (b.id == id) return b;
        return std::nullopt;
    };
    auto tap = [&](const game::TouchControls::Btn& b) {
        game::TouchControls* tc = game::TouchControls::inst;
        ASSERT_NE(tc, nullptr);
        EXPECT_TRUE(tc->touch_down(7, b.centre));
        tree->step_frame(1.0 / 60.0);
        tc->touch_up(7);
        tree->step_frame(1.0 / 60.0);
    };

    // Beside a yard: "Верфь" opens its window, as E does.
    GameScene* s = start({"--dev-yard=3"});
    frames(0.2);
    ASSERT_NE(game::ShipPanel::near_shipyard(), nullptr);
    auto ship = find("ship");
    ASSERT_TRUE(ship);
    EXPECT_EQ(ship->label, "Верфь");
    auto apart = [&] {
        const auto all = game::TouchControls::layout(view.x, view.y);
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j)
                EXPECT_GE(glm::length(all[i].centre - all[j].centre), all[i].radius + all[j].radius)
                    << all[i].id << " over " << all[j].id;
    };
    apart();
    tap(*ship);
    ASSERT_TRUE(game::ShipPanel::inst.get());
    EXPECT_TRUE(game::ShipPanel::inst->is_open());
    game::ShipPanel::inst->toggle();
    EXPECT_FALSE(find("harp")) << "no deck button on the island";
    leave();

    // At sea in the fight: beside the harpoon "Гарпун" fires it, beside the cannon "Пушка" fires it.
    s = start({"--dev-voyage"});
    game::Voyage* v = game::Voyage::inst.get();
    ASSERT_NE(v, nullptr);
    v->dev_fight();
    // Read the memo at once, and wait for the first tentacles within both weapons' reach.
    auto armed = [&] {
        const game::Harpoon* h = v->harpoon.get();
        const game::Cannon* c = v->cannon.get();
        return v->state == game::SeaVoyage::FIGHT && h && c && h->pick_target() && c->pick_target();
    };
    for (int i = 0; i < 40 * 60 && !armed(); ++i) {
        read_the_memo(*v);
        tree->step_frame(1.0 / 60.0);
    }
    ASSERT_TRUE(armed());
    game::Harpoon* harpoon = v->harpoon.get();
    game::Cannon* cannon = v->cannon.get();
    ASSERT_TRUE(harpoon->pick_target()) << "a tentacle in reach";
    game::PlayerFP* p = s->player.get();
    const struct {
        game::DeckWeapon* weapon;
        const char* label;
    } weapons[] = {{harpoon, "Гарпун"}, {cannon, "Пушка"}};
    for (const auto& w : weapons) {
        // The harpoon's bolt may have cut the tentacle the cannon would aim at: wait for the next.
        for (int i = 0; i < 20 * 60 && !w.weapon->pick_target(); ++i) tree->step_frame(1.0 / 60.0);
        p->set_global_position(w.weapon->get_global_position());
        tree->step_frame(1.0 / 60.0);
        auto b = find("harp");
        ASSERT_TRUE(b) << w.label;
        EXPECT_EQ(b->label, w.label);
        EXPECT_FALSE(find("ship")) << "no yard button at sea";
        apart();
        const int powder = v->powder;
        tap(*b);
        EXPECT_GT(w.weapon->reload_left, 0.0) << w.label << " fired";
        EXPECT_EQ(v->powder, w.weapon == cannon ? powder - 1 : powder);
    }

    // Capsized, in the water by the hull: "Поднять" rights it while the finger stays down.
    v->apply_capsize(1.0);
    tree->step_frame(1.0 / 60.0);
    EXPECT_FALSE(find("harp"));
    auto rt = find("rt");
    ASSERT_TRUE(rt);
    EXPECT_EQ(rt->label, "Поднять");
    game::TouchControls* tc = game::TouchControls::inst;
    ASSERT_TRUE(tc->touch_down(8, rt->centre));
    frames(1.0);
    EXPECT_NEAR(v->righting, 1.0 / 6.0, 0.03) << "one pusher rights it in 6 s";
    tc->touch_up(8);
    const double held = v->righting;
    frames(0.5);
    EXPECT_DOUBLE_EQ(v->righting, held) << "lifting the finger stops the push";
    leave();
}

// The ground cover is laid before the wildlife places its caves; once they stand, no grass, reed,
// pebble or flower shows on their floors, while the cover just outside their walls stays.
TEST_F(GameSceneTest, NoCoverOnCaveFloors) {
    std::unique_ptr<eng::App> app;
    int roofed = 0, caves = 0;
    for (int64_t seed : {3, 5, 11}) {
        eng::AppOptions opts;
        opts.headless = true;
        opts.has_seed = true;
        opts.seed = seed;
        app = std::make_unique<eng::App>(opts);
        GameScene* s = enter();
        const game::Wildlife* w = game::Wildlife::inst.get();
        ASSERT_NE(w, nullptr);
        // A hole dug on a cave's floor and refilled does not bring the cover back.
        if (!w->caves.empty()) {
            const float was = s->island->height_at(w->caves[0]->center());
            s->island->dig(w->caves[0]->center(), 1.0f);
            EXPECT_LT(s->island->height_at(w->caves[0]->center()), was - 0.1f);
            for (int i = 0; i < 40 && (s->island->refilling_any() || i < 2); ++i) s->island->advance_refill(15.0);
            EXPECT_NEAR(s->island->height_at(w->caves[0]->center()), was, 0.05f);
        }
        for (const game::Cave* c : w->caves) {
            ++caves;
            const auto [lo, hi] = c->footprint();
            const eng::Transform3D xf = c->get_global_transform();
            int inside = 0, shown = 0, near_shown = 0;
            for (const auto& d : s->island->decor()) {
                const Vec3 q = xf.xform_inv(d.pos);
                const bool in = q.x >= lo.x && q.x <= hi.x && q.z >= lo.y && q.z <= hi.y;
                const bool beside = !in && q.z >= lo.y && q.z <= hi.y && std::fabs(q.x) < hi.x + 3.0f;
                inside += in;
                shown += in && !d.hidden;
                near_shown += beside && !d.hidden;
                roofed += in && d.roofed;
            }
            EXPECT_EQ(shown, 0) << "seed " << seed << ", cave " << c->net_id << ": " << shown << " of " << inside
                                << " pieces of cover on its floor";
            EXPECT_GT(near_shown, 0) << "seed " << seed << ", cave " << c->net_id << ": the cover beside its walls stays";
        }
        leave();
    }
    EXPECT_GT(caves, 0);
    EXPECT_GT(roofed, 0) << "some cover grew where the caves stand";
}

// F9 wins the sea fight as a kill does: the monster dies (so no boss bar stays up for the sail, the
// harbour and endless play after it) and the ship sails on with the reward.
TEST_F(GameSceneTest, TheFightKeyKillsTheMonster) {
    if (!game::DayCycle::dev_build()) GTEST_SKIP() << "a build without development keys";
    eng::AppOptions opts;
    opts.headless = true;
    opts.rest = {"--dev-voyage"};
    opts.has_seed = true;
    opts.seed = 5;
    auto app = std::make_unique<eng::App>(opts);
    GameScene* s = enter();
    game::Voyage* v = game::Voyage::inst.get();
    ASSERT_NE(v, nullptr);
    v->dev_fight();
    auto* cast = dynamic_cast<game::KrakenCast*>(v->cast);
    for (int i = 0; i < 20 * 60 && !(cast && cast->monster_alive() && s->hud->boss_bar_shown()); ++i) {
        read_the_memo(*v);
        tree->step_frame(1.0 / 60.0);
        cast = dynamic_cast<game::KrakenCast*>(v->cast);
    }
    ASSERT_EQ(v->state, game::SeaVoyage::FIGHT);
    ASSERT_TRUE(cast && cast->monster_alive());
    ASSERT_TRUE(s->hud->boss_bar_shown());
    game::Kraken* k = cast->monster();
    const int coins = gs->coins;
    eng::InputEventKey down(eng::Key::F9, true), up(eng::Key::F9, false);
    eng::Input::get().parse_input_event(down, tree.get());
    eng::Input::get().parse_input_event(up, tree.get());
    for (int i = 0; i < 60; ++i) tree->step_frame(1.0 / 60.0);
    EXPECT_EQ(v->state, game::SeaVoyage::SAIL);
    EXPECT_FALSE(k->is_alive());
    EXPECT_TRUE(tree->get_nodes_in_group("boss").empty());
    EXPECT_FALSE(s->hud->boss_bar_shown());
    EXPECT_GE(gs->coins, coins + game::Voyage::REWARD);
    leave();
}
