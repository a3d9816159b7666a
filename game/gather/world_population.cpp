/*
 * Scatters the island's trees, rocks and crags by rejection sampling: random points are drawn,
 * tested against the ground and against what already stands, then placed or dropped. Grid keeps
 * the accepted points, so a spacing test looks at a few cells instead of the whole island. The
 * trees have to stand before spawn_rocks runs, since it collects them from the "trees" group, and
 * it hands its two grids on to spawn_crags. All the spawners draw from the generator they are
 * given, so an added, removed or reordered draw shifts everything placed after it. The ancient and
 * clearing methods work later on the group members, without drawing.
 */
#include "game/gather/world_population.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "game/gather/rock3d.h"
#include "game/world/crag.h"
#include "game/world/island_map.h"

namespace game {

using eng::Vec2;
using eng::Vec3;

namespace {

// Floor, not truncation: -1 m belongs to cell -1, while a plain cast would put it in cell 0 and
// make that cell twice as wide.
int64_t cell_of(float v) { return static_cast<int64_t>(std::floor(v / WorldPopulation::GRID_CELL)); }
// The inner cast to 32 bits keeps a negative cz from sign-extending over the half that holds cx.
uint64_t key_of(int64_t cx, int64_t cz) { return (static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32) | static_cast<uint32_t>(cz); }

std::vector<eng::Node*> group_of(eng::Node3D* world, const char* name) {
    eng::SceneTree* t = world ? world->get_tree() : nullptr;
    return t ? t->get_nodes_in_group(name) : std::vector<eng::Node*>{};
}

}  // namespace

// Height is dropped; the y of the stored Vec2 is the world's z.
void WorldPopulation::Grid::add(const Vec3& p) { cells[key_of(cell_of(p.x), cell_of(p.z))].push_back(Vec2(p.x, p.z)); }

bool WorldPopulation::Grid::free(const Vec3& p, float d) const {
    const int64_t cx = cell_of(p.x), cz = cell_of(p.z);
    // Enough rings of cells to cover d: 5 m gives 1 ring (3 x 3 cells), 6.5 m would give 2.
    const int64_t r = static_cast<int64_t>(std::ceil(d / GRID_CELL));
    const float d2 = d * d;
    for (int64_t i = cx - r; i <= cx + r; ++i)
        for (int64_t j = cz - r; j <= cz + r; ++j) {
            auto it = cells.find(key_of(i, j));
            if (it == cells.end()) continue;
            for (const Vec2& q : it->second) {
                const float dx = q.x - p.x, dz = q.y - p.z;
                // Strictly less, so a point at exactly d still counts as free.
                if (dx * dx + dz * dz < d2) return false;
            }
        }
    return true;
}

size_t WorldPopulation::Grid::size() const {
    size_t n = 0;
    for (const auto& [k, v] : cells) n += v.size();
    return n;
}

float WorldPopulation::spacing(Tree3D::Kind k) {
    switch (k) {
        case Tree3D::OAK: return 4.2f;
        case Tree3D::PALM: return 6.0f;
        case Tree3D::PINE: return 3.4f;
        case Tree3D::SNAG: return 5.0f;
    }
    return 4.2f;
}

WorldPopulation::Ground WorldPopulation::ground_at(const IslandMap& island, const Vec3& p) {
    return {island.height_at(p), island.swamp_at(p), island.highland_at(p), island.slope_at(p), island.moisture_at(p), island.meadow_at(p)};
}

// How many numbers are drawn depends on the branch: low swamp, palms and bare ground draw none.
// Reordering the conditions inside an && would change the sequence for the rest of the island.
int WorldPopulation::choose_kind(const Ground& g, eng::Rng& rng) {
    if (g.swamp > 0.5f) return g.y > 0.5f && rng.randf() < 0.5f ? Tree3D::SNAG : -1;
    if (g.highland > 0.45f && g.y > 2.4f && g.slope < 0.8f) return rng.randf() < 0.85f ? Tree3D::PINE : -1;
    if (g.y > 2.4f && g.slope < 0.5f) {
        // Dry ground keeps a fifth of the chance and full meadow 15% of it. With moisture 0.5 and
        // no highland the chance is 0.6 off the meadow and 0.09 in its middle.
        const float chance = (0.2f + 0.8f * g.moisture) * (1.0f - 0.85f * g.meadow) * (1.0f - g.highland);
        return rng.randf() < chance ? Tree3D::OAK : -1;
    }
    // Outside the swamp, heights from 1.8 to 2.4 get no tree: too high for palms, too low for oaks
    // and pines.
    if (g.y > 0.4f && g.y < 1.8f && g.swamp < 0.25f) return Tree3D::PALM;
    return -1;
}

void WorldPopulation::spawn_trees(eng::Node3D* world, const IslandMap& island, eng::Rng& rng) {
    // Indexed by the number of the kind, so the order here has to agree with Tree3D::Kind.
    const int quota[4] = {OAK_COUNT, PALM_COUNT, PINE_COUNT, SNAG_COUNT};
    int count[4] = {0, 0, 0, 0};
    Grid grid;
    const Vec3 spawn = island.spawn_point;
    auto place = [&](Tree3D::Kind k, const Vec3& at) {
        auto t = std::make_unique<Tree3D>();
        t->setup(k, rng);
        // The pointer is taken before the move, because add_child takes over the ownership and
        // leaves t empty.
        Tree3D* raw = t.get();
        world->add_child(std::move(t));
        raw->set_position(at);
    };
    for (int attempt = 0; attempt < TREE_ATTEMPTS; ++attempt) {
        bool open = false;
        for (int k = 0; k < 4; ++k) open |= count[k] < quota[k];
        if (!open) break;
        // Two statements on purpose: C++ leaves the order of evaluating function arguments open,
        // so drawing both inside one call could swap x and z between compilers.
        const float x = rng.randf_range(-IslandMap::HALF, IslandMap::HALF);
        const float z = rng.randf_range(-IslandMap::HALF, IslandMap::HALF);
        const Vec3 p(x, 0.0f, z);
        if (eng::flat_distance(p, spawn) < SPAWN_CLEAR) continue;
        const Ground g = ground_at(island, p);
        const int kind = choose_kind(g, rng);
        if (kind < 0 || count[kind] >= quota[kind]) continue;
        const auto k = static_cast<Tree3D::Kind>(kind);
        // Only the newcomer's own spacing counts: a palm needs 6 m from an oak, yet an oak may
        // later stand 4.2 m from that palm.
        if (!grid.free(p, spacing(k))) continue;
        place(k, Vec3(x, g.y - 0.1f, z));
        grid.add(p);
        ++count[kind];
    }
    // The camp oaks stand inside the circle that the loop above keeps clear, at about 0.5, 2.59
    // and 4.69 rad. They skip the grid and the quota, so there can be 363 oaks in all.
    for (int i = 0; i < 3; ++i) {
        const float a = eng::TAU * static_cast<float>(i) / 3.0f + 0.5f;
        // Drawn even when the ground then proves too low, so the number of draws here does not
        // depend on the height.
        const float d = rng.randf_range(6.0f, 8.0f);
        const Vec3 p = spawn + Vec3(std::cos(a), 0.0f, std::sin(a)) * d;
        const float y = island.height_at(p);
        if (y > 1.5f) place(Tree3D::OAK, Vec3(p.x, y - 0.1f, p.z));
    }
}

void WorldPopulation::spawn_rocks(eng::Node3D* world, const IslandMap& island, eng::Rng& rng) {
    Grid trees, rocks;
    for (eng::Node* n : group_of(world, "trees"))
        if (auto* t = dynamic_cast<eng::Node3D*>(n)) trees.add(t->get_position());
    const Vec3 spawn = island.spawn_point;
    // near counts the camp rocks still to place; near_failed adds up over all of them and is not
    // reset by a success.
    int near = NEAR_CAMP_ROCKS, near_failed = 0;
    int plain = 0, ores = 0;
    for (int attempt = 0; attempt < ROCK_ATTEMPTS && (plain < ROCK_COUNT || ores < ORE_COUNT); ++attempt) {
        // A failed try near the camp counts toward giving the near rocks up.
        auto reject = [&] {
            if (near > 0 && ++near_failed >= NEAR_CAMP_TRIES) near = 0;
        };
        Vec3 p;
        if (near > 0) {
            const float a = rng.randf() * eng::TAU;
            const float d = rng.randf_range(10.0f, 16.0f);
            p = spawn + Vec3(std::cos(a), 0.0f, std::sin(a)) * d;
        } else {
            const float x = rng.randf_range(-IslandMap::HALF, IslandMap::HALF);
            const float z = rng.randf_range(-IslandMap::HALF, IslandMap::HALF);
            p = Vec3(x, 0.0f, z);
        }
        // A near candidate carries the spawn point's height up to here; the open-island ones are
        // at 0 already.
        p.y = 0.0f;
        const float y = island.height_at(p);
        if (y < 0.6f || island.slope_at(p) > 0.8f || eng::flat_distance(p, spawn) < SPAWN_CLEAR) {
            reject();
            continue;
        }
        const float hl = island.highland_at(p);
        // Rocks near the camp are always plain. A highland candidate that loses the 0.6 draw is
        // not dropped but goes on as a plain rock.
        const bool ore = near == 0 && hl > 0.55f && ores < ORE_COUNT && rng.randf() < 0.6f;
        if (!ore) {
            if (plain >= ROCK_COUNT) {
                reject();
                continue;
            }
            if (island.swamp_at(p) > 0.5f && rng.randf() < 0.8f) {
                reject();
                continue;
            }
            // Thins out the lowland by about a third. No reject() is needed, as this applies only
            // once the near phase is over.
            if (near == 0 && hl < 0.3f && rng.randf() < 0.35f) continue;
        }
        if (!rocks.free(p, 5.0f) || !trees.free(p, 2.6f)) {
            reject();
            continue;
        }
        const bool big = rng.randf() < (ore ? 0.5f : 0.3f);
        const float size = big ? rng.randf_range(1.3f, 1.8f) : rng.randf_range(0.75f, 1.2f);
        auto r = std::make_unique<Rock3D>();
        r->setup(size, rng, ore);
        Rock3D* raw = r.get();
        world->add_child(std::move(r));
        raw->set_position(Vec3(p.x, y - 0.12f, p.z));
        rocks.add(p);
        near = std::max(0, near - 1);
        ++(ore ? ores : plain);
    }
    // Last, because the crags keep clear of the trees and rocks already in both grids.
    spawn_crags(world, island, rng, trees, rocks);
}

void WorldPopulation::spawn_crags(eng::Node3D* world, const IslandMap& island, eng::Rng& rng, const Grid& trees, Grid& rocks) {
    const Vec3 spawn = island.spawn_point;
    int made = 0;
    for (int attempt = 0; attempt < CRAG_ATTEMPTS && made < CRAG_COUNT; ++attempt) {
        const float x = rng.randf_range(-IslandMap::HALF, IslandMap::HALF);
        const float z = rng.randf_range(-IslandMap::HALF, IslandMap::HALF);
        const Vec3 p(x, 0.0f, z);
        if (island.highland_at(p) < 0.6f || eng::flat_distance(p, spawn) < CRAG_SPAWN_CLEAR) continue;
        if (!trees.free(p, 3.0f) || !rocks.free(p, 5.0f)) continue;
        auto* c = world->add<Crag>();
        c->set_position(Vec3(x, island.height_at(p) - 0.3f, z));
        c->set_rotation(Vec3(0.0f, rng.randf() * eng::TAU, 0.0f));
        c->setup(rng);
        // Crags go into the rock grid, so they also keep 5 m from one another.
        rocks.add(p);
        ++made;
    }
}

std::vector<size_t> WorldPopulation::pick_ancient(const std::vector<Vec3>& bases) {
    std::vector<size_t> order(bases.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Bases equal in height and x keep their input order, which makes the result the same wherever
    // the input is.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (bases[a].y != bases[b].y) return bases[a].y > bases[b].y;
        return bases[a].x < bases[b].x;
    });
    std::vector<size_t> picked;
    for (size_t i : order) {
        if (picked.size() >= static_cast<size_t>(ANCIENT_COUNT)) break;
        bool near = false;
        // Greedy: with heights 9, 8 and 7, where the second is 10 m from the first and the third
        // 30 m from both, the first and third are picked.
        for (size_t j : picked) near |= eng::flat_distance(bases[i], bases[j]) < ANCIENT_SPACING;
        if (!near) picked.push_back(i);
    }
    return picked;
}

void WorldPopulation::pick_ancient_oaks(eng::Node3D* world, const Vec3& camp) {
    std::vector<Tree3D*> oaks;
    std::vector<Vec3> bases;
    for (eng::Node* n : group_of(world, "trees")) {
        auto* t = dynamic_cast<Tree3D*>(n);
        // oaks and bases grow in step, so an index from pick_ancient fits both. Trees already on
        // their way out must not use up a pick.
        if (!t || t->kind != Tree3D::OAK || t->is_queued_for_deletion()) continue;
        const Vec3 p = t->get_global_position();
        if (eng::flat_distance(p, camp) <= ANCIENT_CAMP_DIST) continue;
        oaks.push_back(t);
        bases.push_back(p);
    }
    for (size_t i : pick_ancient(bases)) oaks[i]->make_ancient();
}

int WorldPopulation::clear_around(eng::Node3D* world, const Vec3& centre, float radius) {
    return clear_group(world, "trees", centre, radius);
}

int WorldPopulation::clear_trees(eng::Node3D* world, const std::vector<Zone>& zones) {
    int n = 0;
    // A tree in two overlapping zones is counted once, since it has left the group before the next
    // zone is searched.
    for (const Zone& z : zones) n += clear_group(world, "trees", z.centre, z.radius);
    return n;
}

int WorldPopulation::clear_rocks(eng::Node3D* world, const std::vector<Zone>& zones, float rock_k) {
    int n = 0;
    // A zone of radius 10 with rock_k 0.8 clears rocks closer than 8 m.
    for (const Zone& z : zones) n += clear_group(world, "rocks", z.centre, z.radius * rock_k);
    return n;
}

int WorldPopulation::clear_group(eng::Node3D* world, const char* group, const Vec3& centre, float radius) {
    int n = 0;
    // The loop runs over a returned list, so members leaving the group inside it do not disturb
    // the iteration.
    for (eng::Node* node : group_of(world, group)) {
        auto* t = dynamic_cast<eng::Node3D*>(node);
        if (!t || eng::flat_distance(t->get_global_position(), centre) >= radius) continue;
        t->queue_free();  // leaves its groups ("rocks" and "ore_rocks" too) at once, so it is never numbered
        ++n;
    }
    return n;
}

}  // namespace game
