#include "render/game/game_render_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/io/files.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/standard_material.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/gather/forest_batch.h"
#include "game/gather/log3d.h"
#include "game/gather/tree3d.h"
#include "game/net/net.h"
#include "game/scenes/game_scene.h"
#include "game/world/day_cycle.h"
#include "game/world/island3d.h"

using namespace render_test;

namespace {

// A shared seed: the same island every time.
class ForestRender : public GameRenderTest {
protected:
    ForestRender() : GameRenderTest({.seed = 7}) {}
    void SetUp() override {
        GameRenderTest::SetUp();
        if (skipped()) return;
        ASSERT_TRUE(tree->change_scene_to(std::make_unique<game::GameScene>()));
        tree->_apply_scene_change();
        scene = static_cast<game::GameScene*>(tree->get_current_scene());
        cam = scene->add<Camera3D>("Eye");
        cam->fov = 70.0f;
        cam->far = 900.0f;
    }
    // Steps the run and keeps our eye as the current camera, the forest chunks chosen for it.
    void settle(int frames) {
        for (int i = 0; i < frames; ++i) {
            tree->step_frame(1.0 / 60.0);
            cam->make_current();
        }
        for (const auto& c : scene->world->children())
            if (auto* b = dynamic_cast<game::ForestBatch*>(c.get())) b->update_for(cam->get_global_position(), 170.0f);
    }
    // The standing tree nearest to p.
    game::Tree3D* nearest_tree(const Vec3& p) {
        game::Tree3D* best = nullptr;
        for (Node* n : tree->get_nodes_in_group("trees")) {
            auto* t = static_cast<game::Tree3D*>(n);
            if (t->kind != game::Tree3D::OAK || !t->is_choppable()) continue;
            if (!best || flat_distance(t->get_global_position(), p) < flat_distance(best->get_global_position(), p)) best = t;
        }
        return best;
    }
    static bool foliage(const Color& c) { return c.g > c.r * 1.15f && c.g > c.b * 1.2f && c.g < 0.75f; }
    static bool bark(const Color& c) { return c.r > c.g * 1.1f && c.g > c.b * 1.05f && c.r < 0.7f; }

    game::GameScene* scene = nullptr;
    Camera3D* cam = nullptr;
};

// From a player's height at the edge of a wood: crowns of leaves over brown trunks under the sky.
TEST_F(ForestRender, ForestEdgeByDay) {
    game::Island3D* island = scene->island;
    const game::Tree3D* t = nearest_tree(island->spawn_point);
    ASSERT_TRUE(t);
    const Vec3 to = t->get_global_position();
    Vec3 eye = to + safe_normalize(Vec3(island->spawn_point.x - to.x, 0.0f, island->spawn_point.z - to.z), Vec3(1, 0, 0)) * 9.0f;
    eye.y = island->height_at(eye) + 1.7f;
    cam->look_at_from_position(eye, Vec3(to.x, eye.y + 1.0f, to.z));
    settle(3);
    const IVec2 size(512, 300);
    // The lower detail levels light the leaves mostly per vertex: the same wood, about as bright.
    Color leaf_mean[2];
    for (int detail : {2, 1}) {
        RenderSettings rs = renderer().get_settings();
        rs.material_detail = detail;
        apply(rs);
        Image img = render("forest_edge_day_detail" + std::to_string(detail), size);
        int leaves = 0, trunks = 0;
        Color sum(0.0f, 0.0f, 0.0f, 0.0f);
        for (int y = 0; y < size.y; y += 2)
            for (int x = 0; x < size.x; x += 2) {
                const Color c = img.get_pixel(x, y);
                if (foliage(c) && y < size.y * 0.6f) {
                    ++leaves;
                    sum = Color(sum.r + c.r, sum.g + c.g, sum.b + c.b);
                }
                trunks += bark(c);
            }
        const int samples = (size.x / 2) * (size.y / 2);
        EXPECT_GT(leaves, samples / 14) << "leaves fill much of the view above the ground, detail " << detail;
        EXPECT_GT(trunks, samples / 200) << "trunks show under the crowns, detail " << detail;
        const Color sky = mean(img, 0, 0, size.x, 6);
        EXPECT_GT(sky.b, sky.g) << "sky above the crowns";
        const float k = 1.0f / static_cast<float>(std::max(leaves, 1));
        leaf_mean[2 - detail] = Color(sum.r * k, sum.g * k, sum.b * k);
    }
    EXPECT_NEAR(leaf_mean[1].g, leaf_mean[0].g, 0.04f) << "leaves as bright at the lower detail";
    EXPECT_NEAR(leaf_mean[1].r, leaf_mean[0].r, 0.04f);
}

// The same wood at dusk: the crowns darken toward the evening sky but still read as leaves.
TEST_F(ForestRender, ForestEdgeAtDusk) {
    game::Island3D* island = scene->island;
    const game::Tree3D* t = nearest_tree(island->spawn_point);
    ASSERT_TRUE(t);
    auto* cycle = scene->cycle();
    ASSERT_TRUE(cycle);
    cycle->net_phase(1, 1);  // evening
    cycle->t = 15.0;
    const Vec3 to = t->get_global_position();
    Vec3 eye = to + safe_normalize(Vec3(island->spawn_point.x - to.x, 0.0f, island->spawn_point.z - to.z), Vec3(1, 0, 0)) * 9.0f;
    eye.y = island->height_at(eye) + 1.7f;
    cam->look_at_from_position(eye, Vec3(to.x, eye.y + 1.0f, to.z));
    settle(3);
    const IVec2 size(512, 300);
    Image img = render("forest_edge_dusk", size);
    const Color sky = mean(img, 0, 0, size.x, 6);
    const float sky_v = sky.r + sky.g + sky.b;
    // Crowns stand dark against the evening sky, leaves warm and green where the purple sky is blue.
    int dark = 0, green = 0, n = 0;
    for (int y = size.y / 3; y < size.y * 6 / 10; y += 2)
        for (int x = 0; x < size.x; x += 2, ++n) {
            const Color c = img.get_pixel(x, y);
            dark += c.r + c.g + c.b < sky_v * 0.7f;
            green += c.g > c.b * 1.5f && c.g > 0.08f;
        }
    EXPECT_GT(dark, n / 4) << "a wooded skyline";
    EXPECT_GT(green, n / 50) << "leaves, not bare shapes";
    const Color ground = mean(img, 0, size.y - 20, size.x, 20);
    EXPECT_LT(ground.r + ground.g + ground.b, 2.2f) << "the light has fallen";
    EXPECT_GT(sky.r + sky.g + sky.b, 0.2f);
}

// At medium, 2x2 chunks past the farthest switch draw as one block while all of them would draw theirs:
// walking out from the camp and looking down from above, the picture is the one each chunk drawn alone
// gives (bark and stone keep each chunk's own mapping), and (added up without depth) every chunk shows
// exactly as often, never twice where a block and one of its chunks both draw, nor not at all.
TEST_F(ForestRender, FarForestBlocksDrawEachChunkAsItDrawsAlone) {
    settings->apply_preset(1);
    set_detail(1);
    game::ForestBatch* batch = nullptr;
    for (const auto& c : scene->world->children())
        if (auto* b = dynamic_cast<game::ForestBatch*>(c.get())) batch = b;
    ASSERT_TRUE(batch);
    auto step = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            cam->make_current();
            tree->step_frame(1.0 / 60.0);
        }
        cam->make_current();
    };
    step(2);
    ASSERT_TRUE(batch->is_lean());
    auto blocks = [&](bool on) {
        for (int b = 0; b < batch->block_count(); ++b)
            if (eng::MeshInstance3D* w = batch->block_mesh(b)) w->set_visible(on);
    };
    const auto add_up = add_up_material(0.02f);
    auto override_forest = [&](const eng::MaterialRef& m) {
        for (const auto& c : batch->children())
            if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(c.get()); mi && mi->cast_shadow != ShadowCasting::SHADOWS_ONLY)
                mi->material_override = m;
    };
    const IVec2 size(320, 180);
    renderer().set_fixed_time(1.0);  // the crowns sway alike in every picture
    const Vec3 camp = scene->island->spawn_point;
    int saved = 0;
    // Steps of 6 m carry chunks across the 45-m switch and the view's far edge; the last views from above.
    for (int v = 0; v < 8; ++v) {
        const float heading = v < 3 ? 0.6f : v < 6 ? 2.4f : v == 6 ? 4.0f : 5.5f;
        const Vec3 dir(std::cos(heading), 0.0f, std::sin(heading));
        Vec3 eye = camp + dir * (6.0f * static_cast<float>(v % 3));
        eye.y = scene->island->height_at(eye) + (v < 6 ? 1.7f : 45.0f);
        cam->look_at_from_position(eye, eye + dir + Vec3(0.0f, v < 6 ? -0.03f : -0.5f, 0.0f));
        step(2);
        render("forest_blocks_settle", size, 3);  // the kept shadows catch up with the eye
        const auto p = with_and_without("forest_blocks_" + std::to_string(v), size, 3, blocks, override_forest, add_up);
        EXPECT_EQ(differing(p.plain[0], p.plain[1]), 0) << "view " << v;
        // Added up in another order a pixel may round a level apart; a chunk drawn twice or not at all is more.
        EXPECT_EQ(differing(p.added[0], p.added[1], 1), 0) << "view " << v;
        EXPECT_LE(p.draws[1], p.draws[0]) << "view " << v;
        saved += p.draws[0] - p.draws[1];
        if (v == 6) {
            // Mapped a little off, the blocks' bark and stone would show it: the check sees their texture.
            for (int b = 0; b < batch->block_count(); ++b)
                if (eng::MeshInstance3D* w = batch->block_mesh(b))
                    for (int s = 0; s < w->mesh->get_surface_count(); ++s)
                        if (auto* sm = dynamic_cast<StandardMaterial*>(w->mesh->surface_get_material(s).get());
                            sm && sm->uv1_triplanar_from_custom) {
                            auto moved = sm->duplicate();
                            moved->uv1_offset += Vec3(0.3f);
                            w->set_surface_override_material(s, moved);
                        }
            blocks(true);
            const Image moved = render("forest_blocks_moved", size);
            EXPECT_GT(differing(p.plain[0], moved), 0) << "the bark's mapping is not what the check looks at";
            for (int b = 0; b < batch->block_count(); ++b)
                if (eng::MeshInstance3D* w = batch->block_mesh(b))
                    for (int s = 0; s < w->mesh->get_surface_count(); ++s) w->set_surface_override_material(s, nullptr);
        }
        blocks(true);
    }
    // A tree felled in a block's chunk: the chunk merges anew and so does its block, of what stands.
    game::Tree3D* felled = nullptr;
    for (int i = 0; i < batch->chunk_count() && !felled; ++i)
        if (const eng::MeshInstance3D* f = batch->chunk_farthest(i); f && f->range_group)
            for (const auto& h : batch->chunk_trees(i))
                if (game::Tree3D* t = h.get(); t && t->is_choppable() && !felled) felled = t;
    ASSERT_TRUE(felled);
    net->is_host = true;
    net->my_id = 1;
    const Vec3 base = felled->get_global_position();
    felled->apply_hit(100.0, base + Vec3(1.0f, 0.0f, 0.0f), base + Vec3(0.0f, 1.0f, 0.0f), -1);
    step(2);
    int whole_blocks = 0;
    for (int b = 0; b < batch->block_count(); ++b)
        if (eng::MeshInstance3D* w = batch->block_mesh(b)) {
            ASSERT_TRUE(w->range_group);
            EXPECT_FALSE(w->range_group->broken) << "block " << b;
            size_t members = 0;
            for (const eng::VisualInstance3D* m : w->range_group->members)
                members += static_cast<const eng::MeshInstance3D*>(m)->mesh->triangle_count();
            EXPECT_EQ(w->mesh->triangle_count(), members) << "block " << b;
            ++whole_blocks;
        }
    EXPECT_GT(whole_blocks, 10);
    // A block drawn beside its own chunks shows in the added-up picture.
    override_forest(add_up);
    const Image added = render("forest_blocks_added", size, 3);
    for (int b = 0; b < batch->block_count(); ++b)
        if (eng::MeshInstance3D* w = batch->block_mesh(b)) w->leave_range_group();
    const Image twice = render("forest_blocks_twice", size, 3);
    override_forest(nullptr);
    EXPECT_GT(differing(added, twice, 1), 50) << "the added-up picture misses chunks drawn twice";
    renderer().set_fixed_time(-1.0);
    EXPECT_GT(saved, 40) << "few chunks shared a draw: the walk does not test it";
}

// An oak felled toward the camera lies on the ground with its three logs beside the stump.
TEST_F(ForestRender, FelledTreeWithItsLogs) {
    game::Island3D* island = scene->island;
    game::Tree3D* t = nearest_tree(island->spawn_point + Vec3(20.0f, 0.0f, 0.0f));
    ASSERT_TRUE(t);
    const Vec3 base = t->get_global_position();
    const Vec3 side = safe_normalize(Vec3(island->spawn_point.x - base.x, 0.0f, island->spawn_point.z - base.z), Vec3(1, 0, 0));
    // The logs fly on the effects generator: seeded, they land where the view sees them on every run.
    eng::Rng::global().seed(5);
    // Struck from behind, it falls sideways across the view of a player 8 m off.
    const Vec3 across(-side.z, 0.0f, side.x);
    // The host fells it (this peer is in the seed's room).
    net->is_host = true;
    net->my_id = 1;
    t->apply_hit(100.0, base - across * 2.0f, base + Vec3(0.0f, 1.0f, 0.0f), -1);
    Vec3 eye = base + side * 8.0f;
    eye.y = island->height_at(eye) + 1.7f;
    cam->look_at_from_position(eye, base + across * 2.0f + Vec3(0.0f, 0.3f, 0.0f));
    settle(100);  // landed, logs thrown and settling
    int logs = 0;
    for (const auto& c : scene->world->children()) logs += dynamic_cast<game::Log3D*>(c.get()) != nullptr;
    EXPECT_EQ(logs, 3);
    EXPECT_EQ(t->state, game::Tree3D::FALLING);
    const IVec2 size(512, 300);
    Image img = render("felled_tree_logs", size);
    // The lying crown fills the lower middle of the view with leaves.
    int leaves = 0;
    for (int y = size.y / 2; y < size.y; y += 2)
        for (int x = size.x / 4; x < size.x * 3 / 4; x += 2) leaves += foliage(img.get_pixel(x, y));
    EXPECT_GT(leaves, 300);
    // Each log shows its bark where it lies.
    int seen = 0;
    for (const auto& c : scene->world->children())
        if (auto* l = dynamic_cast<game::Log3D*>(c.get())) {
            bool front = false;
            const Vec2 px = cam->unproject_position(l->get_global_position(), size, &front);
            if (!front || px.x < 3 || px.y < 3 || px.x >= size.x - 3 || px.y >= size.y - 3) continue;
            int brown = 0;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx) brown += bark(img.get_pixel(static_cast<int>(px.x) + dx, static_cast<int>(px.y) + dy));
            seen += brown > 3;
        }
    EXPECT_GE(seen, 2) << "logs lie in view";
}

}  // namespace
