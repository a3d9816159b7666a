// Grass, reeds, pebbles and flowers: the same generator gives the same cover, placement rules hold,
// digging hides and the refill restores, the sea hides for good, the density thins every chunk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/rng.h"
#include "engine/render/multi_mesh.h"
#include "engine/render/multi_mesh_instance3d.h"
#include "engine/render/shader_material.h"
#include "engine/scene/scene_tree.h"
#include "game/world/island3d.h"

using eng::Vec3;
using game::Island3D;

namespace {

struct Covered {
    eng::SceneTree tree;
    Island3D* island = nullptr;
    eng::Rng rng{11};
    explicit Covered(int detail = 2) {
        island = tree.get_root()->add<Island3D>();
        island->set_grass_detail(detail);
        island->generate(7);
        island->build_details(rng);
    }
};

Covered& shared() {
    static Covered* c = new Covered();
    return *c;
}

uint64_t checksum(const Island3D& is) {
    uint64_t h = 1469598103934665603ULL;
    for (const Island3D::Decor& d : is.decor()) {
        const eng::Transform3D t = d.mm->get_instance_transform(d.index);
        for (float v : {t.origin.x, t.origin.y, t.origin.z, t.basis.m[0][0], t.basis.m[1][1], t.basis.m[0][2]}) {
            uint32_t bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            h = (h ^ bits) * 1099511628211ULL;
        }
    }
    return h;
}

// The first clump on flat open ground away from the camp (grass comes first in the registry).
const Island3D::Decor* clump_to_dig(const Island3D& is) {
    for (const Island3D::Decor& d : is.decor())
        if (d.ground > 4.0f && eng::flat_distance(d.pos, is.spawn_point) > 15.0f && is.slope_at(d.pos) < 0.2f &&
            d.mm != is.pebbles()->multimesh.get())
            return &d;
    return nullptr;
}

// Long enough for every dug cell to fill back.
void refill(Island3D& is) {
    is.advance_refill(20.3);
    for (int n = 0; n < 30; ++n) is.advance_refill(0.1);
}

// What the grass and reed chunks draw.
size_t cover_triangles(const Island3D& is) {
    size_t t = 0;
    for (const eng::MultiMeshInstance3D* mi : is.grass_parts())
        t += mi->multimesh->mesh->triangle_count() * static_cast<size_t>(mi->multimesh->drawn_count());
    return t;
}

// What the shown nodes of a cover draw; shadows: what they cast.
size_t triangles(const std::vector<eng::MultiMeshInstance3D*>& full, const std::vector<eng::MultiMeshInstance3D*>& parts,
                 bool shadows = false) {
    size_t t = 0;
    for (const auto* nodes : {&full, &parts})
        for (const eng::MultiMeshInstance3D* mi : *nodes)
            if (mi->is_visible() && (!shadows || mi->cast_shadow != eng::ShadowCasting::OFF))
                t += mi->multimesh->mesh->triangle_count() * static_cast<size_t>(mi->multimesh->drawn_count());
    return t;
}
size_t flower_triangles(const Island3D& is) { return triangles(is.flowers(), is.flower_parts()); }

size_t instances(const std::vector<eng::MultiMeshInstance3D*>& parts) {
    size_t n = 0;
    for (const eng::MultiMeshInstance3D* mi : parts) n += static_cast<size_t>(mi->multimesh->get_instance_count());
    return n;
}

// The names of the parameters a material sets.
std::vector<std::string> parameter_names(const eng::MaterialRef& m) {
    std::vector<std::string> out;
    if (auto sm = std::dynamic_pointer_cast<eng::ShaderMaterial>(m))
        for (const auto& [name, value] : sm->parameters()) out.push_back(name);
    return out;
}

bool hidden(const Island3D::Decor& d) { return d.mm->get_instance_transform(d.index).basis.get_scale().x < 0.001f; }

}  // namespace

TEST(GroundCover, SameGeneratorSameCover) {
    Covered& a = shared();
    Covered b;
    EXPECT_EQ(a.rng.draws(), b.rng.draws());
    EXPECT_EQ(checksum(*a.island), checksum(*b.island));
    EXPECT_GT(a.island->decor().size(), 30000u);
    // Another generator state gives another cover.
    eng::SceneTree tree;
    auto* c = tree.get_root()->add<Island3D>();
    c->generate(7);
    eng::Rng other(12);
    c->build_details(other);
    EXPECT_NE(checksum(*c), checksum(*a.island));
}

TEST(GroundCover, PlacementRulesHold) {
    const Island3D& is = *shared().island;
    ASSERT_FALSE(is.grass_parts().empty());
    size_t grass = 0, reeds = 0;
    for (const eng::MultiMeshInstance3D* mi : is.grass_parts()) {
        EXPECT_TRUE(mi->is_in_group("grass_chunks"));
        EXPECT_FLOAT_EQ(mi->visibility_range_end, Island3D::GRASS_VIS);
        EXPECT_EQ(mi->cast_shadow, eng::ShadowCasting::OFF);
        const bool reed = mi->material_override != is.grass_parts().front()->material_override;
        const auto& mm = *mi->multimesh;
        for (int n = 0; n < mm.get_instance_count(); ++n) {
            const Vec3 p = mm.get_instance_transform(n).origin;
            if (reed) {
                ++reeds;
                ASSERT_GE(is.swamp_at(p), 0.35f);
                ASSERT_GE(is.height_at(p), 0.3f);
            } else {
                ++grass;
                ASSERT_GE(is.height_at(p), 1.9f);
                ASSERT_LE(is.slope_at(p), 0.45f);
                ASSERT_LE(is.swamp_at(p), 0.3f);
                ASSERT_GE(eng::flat_distance(p, is.spawn_point), 4.4f);
            }
        }
    }
    EXPECT_GT(grass, 20000u);
    EXPECT_LE(grass, static_cast<size_t>(Island3D::GRASS_TARGET));
    EXPECT_LE(reeds, static_cast<size_t>(Island3D::REED_TARGET));
    ASSERT_TRUE(is.pebbles());
    EXPECT_LE(is.pebbles()->multimesh->get_instance_count(), 260);
    ASSERT_EQ(is.flowers().size(), 4u);
    for (const auto* f : is.flowers()) {
        EXPECT_LE(f->multimesh->get_instance_count(), 450);
        for (int n = 0; n < f->multimesh->get_instance_count(); ++n) {
            const Vec3 p = f->multimesh->get_instance_transform(n).origin;
            ASSERT_GE(eng::flat_distance(p, is.spawn_point), 5.0f);
            ASSERT_GE(is.height_at(p), 2.0f);
        }
    }
}

TEST(GroundCover, DensityThinsEveryChunk) {
    Island3D& is = *shared().island;
    for (float mult : {0.0f, 0.37f, 1.0f}) {
        is.set_grass_density(mult);
        for (const eng::MultiMeshInstance3D* mi : is.grass_parts()) {
            const int n = mi->multimesh->get_instance_count();
            const int shown = static_cast<int>(static_cast<float>(n) * mult);
            EXPECT_EQ(mi->multimesh->get_visible_instance_count(), shown);
            EXPECT_EQ(mi->is_visible(), shown > 0);
            EXPECT_TRUE(mult < 1.0f || shown == n);
        }
    }
}

// A clump in a dug hole goes and comes back with the refill; the sea takes cover for good, except
// where the ground was raised above it.
TEST(GroundCover, DigHidesRefillRestoresSeaTakes) {
    Covered c;
    Island3D& is = *c.island;
    const Island3D::Decor* target = clump_to_dig(is);
    ASSERT_TRUE(target);
    const eng::Transform3D placed = target->mm->get_instance_transform(target->index);
    is.dig(target->pos, 0.32f);
    EXPECT_TRUE(hidden(*target));
    refill(is);
    EXPECT_FALSE(hidden(*target));
    EXPECT_EQ(target->mm->get_instance_transform(target->index), placed);

    // Raise one flower's ground, then let the sea pass its registered height.
    const Island3D::Decor* flower = nullptr;
    for (const Island3D::Decor& d : is.decor())
        if (d.mm == is.flowers()[0]->multimesh.get() && d.ground < 3.5f && eng::flat_distance(d.pos, is.spawn_point) > 15.0f) {
            flower = &d;
            break;
        }
    ASSERT_TRUE(flower);
    for (int n = 0; n < 6; ++n) is.fill(flower->pos, 0.45f);
    ASSERT_GT(is.height_at(flower->pos), 4.2f);
    is.flood_decor(4.0f);
    EXPECT_FALSE(hidden(*flower)) << "raised ground keeps its flower";
    size_t drowned = 0;
    for (const Island3D::Decor& d : is.decor()) {
        if (d.ground < 3.9f && &d != flower && is.height_at(d.pos) <= 4.05f) {
            ASSERT_TRUE(hidden(d));
        }
        if (d.ground > 4.0f) {
            ASSERT_FALSE(d.flooded);
        }
        drowned += d.flooded;
    }
    EXPECT_GT(drowned, 1000u);
    // Flooded cover stays hidden when a dig and a refill pass over it.
    for (const Island3D::Decor& d : is.decor())
        if (d.flooded && d.ground > 2.5f) {
            is.dig(d.pos, 0.32f);
            refill(is);
            EXPECT_TRUE(hidden(d));
            break;
        }
}

// The lower detail levels lay the cover out again in smaller chunks of fewer-bladed clumps and lean
// flowers: every clump and flower keeps its place and whether it is hidden, digging still reaches
// it, the density still thins every chunk, and high brings back the first layout.
TEST(GroundCover, DetailLevelsKeepEveryClump) {
    Covered c;
    Island3D& is = *c.island;
    const Island3D::Decor* target = clump_to_dig(is);
    ASSERT_TRUE(target);
    const Island3D::Decor* flower = nullptr;
    for (const Island3D::Decor& d : is.decor())
        if (d.mm == is.flowers()[0]->multimesh.get() && d.ground > 4.0f && eng::flat_distance(d.pos, is.spawn_point) > 15.0f &&
            eng::flat_distance(d.pos, target->pos) > 4.0f) {
            flower = &d;
            break;
        }
    ASSERT_TRUE(flower);
    is.dig(target->pos, 0.32f);
    is.dig(flower->pos, 0.32f);
    ASSERT_TRUE(hidden(*target));
    ASSERT_TRUE(hidden(*flower));
    const uint64_t sum = checksum(is);
    const size_t high_chunks = is.grass_parts().size();
    const size_t high_tris = cover_triangles(is);
    const size_t high_flower_tris = flower_triangles(is);
    size_t last_tris = high_tris;
    const size_t clumps = instances(is.grass_parts()), flowers = instances(is.flowers());
    const std::vector<eng::MultiMeshInstance3D*> pebbles{is.pebbles()};
    const size_t high_pebble_tris = triangles(pebbles, {});
    EXPECT_EQ(triangles(pebbles, {}, true), high_pebble_tris);
    EXPECT_TRUE(is.flower_parts().empty());
    EXPECT_TRUE(is.pebble_parts().empty());

    is.set_grass_density(0.5f);
    // The eye stands by the dug clump: below high the chunks away from it draw leaner clumps.
    const Vec3 eye = target->pos;
    is.update_cover_distance(eye);
    for (int level : {1, 0}) {
        is.set_grass_detail(level);
        EXPECT_EQ(checksum(is), sum) << level;
        EXPECT_TRUE(hidden(*target));
        EXPECT_TRUE(hidden(*flower));
        EXPECT_TRUE(std::any_of(is.grass_parts().begin(), is.grass_parts().end(),
                                [&](const eng::MultiMeshInstance3D* mi) { return mi->multimesh.get() == target->mm; }));
        EXPECT_TRUE(std::any_of(is.flower_parts().begin(), is.flower_parts().end(),
                                [&](const eng::MultiMeshInstance3D* mi) { return mi->multimesh.get() == flower->mm; }));
        EXPECT_EQ(instances(is.flower_parts()), flowers);
        EXPECT_LT(flower_triangles(is), high_flower_tris / 2);
        for (const eng::MultiMeshInstance3D* mi : is.flower_parts()) EXPECT_LT(mi->visibility_range_end, 45.0f);
        // Pebbles: fewer triangles, a view distance and no shadows.
        EXPECT_EQ(instances(is.pebble_parts()), instances(pebbles));
        EXPECT_LT(triangles(pebbles, is.pebble_parts()), high_pebble_tris / 2);
        EXPECT_EQ(triangles(pebbles, is.pebble_parts(), true), 0u);
        for (const eng::MultiMeshInstance3D* mi : is.pebble_parts()) EXPECT_GT(mi->visibility_range_end, 40.0f);
        // A program keeps the values of the last material drawn with it: each cover material sets
        // every parameter any of them sets.
        const auto names = parameter_names(is.grass_parts().front()->material_override);
        for (const auto* parts : {&is.grass_parts(), &is.flower_parts()})
            for (const eng::MultiMeshInstance3D* mi : *parts) EXPECT_EQ(parameter_names(mi->material_override), names);
        EXPECT_GT(is.grass_parts().size(), high_chunks);
        size_t n = 0;
        for (const eng::MultiMeshInstance3D* mi : is.grass_parts()) {
            const int count = mi->multimesh->get_instance_count();
            n += static_cast<size_t>(count);
            EXPECT_EQ(mi->multimesh->get_visible_instance_count(), static_cast<int>(static_cast<float>(count) * 0.5f));
            EXPECT_GT(mi->visibility_range_end, 40.0f);
            EXPECT_LT(mi->visibility_range_end, Island3D::GRASS_VIS);
        }
        EXPECT_EQ(n, clumps);
        is.set_grass_density(1.0f);
        EXPECT_LT(cover_triangles(is), last_tris) << level;
        last_tris = cover_triangles(is);
        // Built at this level to begin with: the same chunks and clumps.
        Covered direct(level);
        direct.island->update_cover_distance(eye);
        EXPECT_EQ(direct.island->grass_parts().size(), is.grass_parts().size());
        EXPECT_EQ(cover_triangles(*direct.island), last_tris);
        // The chunk under the eye keeps the level's clumps; the farthest draws fewer blades.
        const eng::MultiMeshInstance3D *under = nullptr, *farthest = nullptr;
        float most = 0.0f;
        for (const eng::MultiMeshInstance3D* mi : is.grass_parts()) {
            if (mi->material_override != is.grass_parts().front()->material_override) continue;
            if (mi->multimesh.get() == target->mm) under = mi;
            const float d = eng::flat_distance(mi->multimesh->get_aabb().center(), eye);
            if (d > most) most = d, farthest = mi;
        }
        ASSERT_TRUE(under && farthest);
        EXPECT_GT(under->multimesh->mesh->triangle_count(), farthest->multimesh->mesh->triangle_count());
        // So do the flowers' chunks: full heads by the eye, leaner ones far from it.
        is.update_cover_distance(flower->pos);
        const eng::MultiMeshInstance3D *by_flower = nullptr, *far_flowers = nullptr;
        most = 0.0f;
        for (const eng::MultiMeshInstance3D* mi : is.flower_parts()) {
            if (mi->multimesh.get() == flower->mm) by_flower = mi;
            const float d = eng::flat_distance(mi->multimesh->get_aabb().center(), flower->pos);
            if (d > most) most = d, far_flowers = mi;
        }
        ASSERT_TRUE(by_flower && far_flowers);
        EXPECT_GT(by_flower->multimesh->mesh->triangle_count(), far_flowers->multimesh->mesh->triangle_count());
        is.update_cover_distance(eye);
        is.set_grass_density(0.5f);
    }
    refill(is);
    EXPECT_FALSE(hidden(*target)) << "the refill reaches a clump in its new chunk";
    EXPECT_FALSE(hidden(*flower));
    is.dig(target->pos, 0.32f);
    is.dig(flower->pos, 0.32f);
    is.set_grass_density(1.0f);
    is.set_grass_detail(2);
    EXPECT_EQ(checksum(is), sum);
    EXPECT_EQ(flower->mm, is.flowers()[0]->multimesh.get());
    EXPECT_EQ(is.grass_parts().size(), high_chunks);
    EXPECT_EQ(cover_triangles(is), high_tris);
    EXPECT_EQ(flower_triangles(is), high_flower_tris);
    EXPECT_EQ(triangles(pebbles, is.pebble_parts(), true), high_pebble_tris);
    for (const eng::MultiMeshInstance3D* mi : is.grass_parts()) EXPECT_FLOAT_EQ(mi->visibility_range_end, Island3D::GRASS_VIS);
}
