#include "render/game/game_render_fixture.h"

#include <string>

#include "engine/render/draw_collector.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/standard_material.h"
#include "game/core/settings.h"
#include "game/scenes/game_scene.h"
#include "game/world/island3d.h"

using namespace render_test;

// Crags near one another draw as one mesh a material while every one of them would draw: walking away
// from a block through the view distance, the picture is the one each crag drawn alone gives (its
// stone mapped in its own space), and (added up without depth) every crag shows exactly as often.
TEST_F(RunRenderTest, CragBlocksDrawEachCragAsItDrawsAlone) {
    settings->apply_preset(1);
    set_detail(1);
    std::vector<eng::MeshInstance3D*> blocks;
    for (const auto& c : scene->world->children())
        if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(c.get());
            mi && mi->range_group && mi->range_group->whole == mi && mi->get_name() == "CragBlock")
            blocks.push_back(mi);
    ASSERT_FALSE(blocks.empty());
    // The block with the most crags, and where they stand.
    eng::MeshInstance3D* block = blocks[0];
    for (eng::MeshInstance3D* b : blocks)
        if (b->range_group->members.size() > block->range_group->members.size()) block = b;
    const std::vector<eng::VisualInstance3D*> members = block->range_group->members;
    ASSERT_GE(members.size(), 2u);
    const Vec3 mid = block->get_aabb().center();
    const float end = members[0]->visibility_range_end;
    ASSERT_GT(end, 50.0f);
    const auto add_up = add_up_material(0.05f);
    std::vector<eng::MeshInstance3D*> every;  // the blocks and their crags
    for (eng::MeshInstance3D* b : blocks) {
        every.push_back(b);
        for (eng::VisualInstance3D* v : b->range_group->members) every.push_back(static_cast<eng::MeshInstance3D*>(v));
    }
    auto override_crags = [&](const eng::MaterialRef& m) {
        for (eng::MeshInstance3D* mi : every) mi->material_override = m;
    };
    const IVec2 size(400, 225);
    renderer().set_fixed_time(1.0);
    game::Island3D* island = scene->island;
    // From `d` m off the block's middle on the camp's side, 18 m over the ground, looking at it.
    const Vec3 out = safe_normalize(Vec3(mid.x - island->spawn_point.x, 0.0f, mid.z - island->spawn_point.z), Vec3(1, 0, 0));
    auto look_from = [&](float d) {
        Vec3 eye = mid - out * d;
        eye.y = std::max(island->height_at(eye), 0.0f) + 18.0f;
        cam->look_at_from_position(eye, mid + Vec3(0.0f, 1.5f, 0.0f));
    };
    int merged = 0, split = 0;
    Image near_picture;
    // Out along one way and back: the crags cross the view's end one by one, either way of its band.
    const float steps[] = {25.0f, 60.0f, end - 2.0f, end + 6.0f, end + 20.0f, end - 8.0f};
    for (size_t i = 0; i < std::size(steps); ++i) {
        look_from(steps[i]);
        render("crag_blocks_settle", size, 21);  // the kept shadows catch up with the eye
        const auto p = with_and_without(
            "crag_blocks_" + std::to_string(i), size, 3,
            [&](bool on) {
                for (eng::MeshInstance3D* b : blocks) b->set_visible(on);
            },
            override_crags, add_up);
        EXPECT_EQ(differing(p.plain[0], p.plain[1]), 0) << "step " << i;
        // Added up in another order a pixel may round a level apart; a crag drawn twice or not at all is more.
        EXPECT_EQ(differing(p.added[0], p.added[1], 1), 0) << "step " << i;
        EXPECT_LE(p.draws[1], p.draws[0]) << "step " << i;
        int shown = 0;
        for (eng::VisualInstance3D* v : members) shown += !v->_range_hidden;
        merged += shown == static_cast<int>(members.size());
        split += shown > 0 && shown < static_cast<int>(members.size());
        if (i == 0) near_picture = p.plain[1];
    }
    EXPECT_GE(merged, 2) << "the block seldom stood for its crags";
    EXPECT_GT(split, 0) << "no step had the crags on both sides of the view's end";

    // Merged as their points placed in the world instead, the crags would not come out the same.
    look_from(steps[0]);
    auto placed = Mesh::create();
    for (int s = 0; s < block->mesh->get_surface_count(); ++s) {
        SurfaceArrays a = block->mesh->surface_arrays(s);
        for (size_t v = 0; v < a.positions.size(); ++v) {
            const Vec4 q(a.positions[v], 1.0f);
            a.positions[v] =
                Vec3(glm::dot(a.part_rows[3 * v], q), glm::dot(a.part_rows[3 * v + 1], q), glm::dot(a.part_rows[3 * v + 2], q));
        }
        a.part_rows.clear();
        placed->add_surface(std::move(a), block->mesh->surface_get_material(s));
    }
    const MeshRef kept = block->mesh;
    block->mesh = placed;
    EXPECT_GT(differing(near_picture, render("crag_blocks_placed", size, 2)), 50);
    block->mesh = kept;

    // A block drawn beside its own crags shows in the added-up picture.
    override_crags(add_up);
    const Image added = render("crag_blocks_added", size);
    block->leave_range_group();
    const Image twice = render("crag_blocks_twice", size);
    override_crags(nullptr);
    EXPECT_GT(differing(added, twice, 1), 20);
    renderer().set_fixed_time(-1.0);
}
