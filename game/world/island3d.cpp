#include "game/world/island3d.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>

#include "engine/core/noise.h"
#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/image.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/multi_mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/shader_material.h"
#include "engine/render/texture.h"
#include "engine/render/view_occluder.h"
#include "engine/render/world3d.h"
#include "engine/scene/scene_tree.h"
#include "game/visual/mesh_merge.h"
#include "game/world/terrain_horizon.h"
#include "game/core/ground_obstacle.h"
#include "game/core/collision_layers.h"

namespace game {

using eng::Vec3;

namespace {

eng::SurfaceArrays to_surface(TerrainChunkArrays&& a) {
    eng::SurfaceArrays s;
    s.positions = std::move(a.positions);
    s.normals = std::move(a.normals);
    s.colors = std::move(a.colors);
    s.uvs = std::move(a.uv);
    s.uv2s = std::move(a.uv2);
    s.custom = std::move(a.custom);
    s.indices = std::move(a.indices);
    return s;
}

// Whether a chunk has neither swamp nor dug or filled ground: the terrain shader's weights for them
// are then zero over the whole chunk (the swamp's from 0.3), and its program without them draws the
// same pixels for less. Digging moves a chunk to the whole program, which the sea floor draws too,
// so that no new program is built mid-run.
bool plain_ground(const eng::SurfaceArrays& s) {
    for (size_t k = 0; k < s.positions.size(); ++k)
        if (s.uv2s[k].x > 0.3f || s.colors[k].r > 0.0f || s.colors[k].g > 0.0f) return false;
    return true;
}

// A chunk's grid at `step` times the cell: two triangles a coarse cell, except along the chunk's rim,
// where a cell fans from its centre vertex through every fine vertex of its rim sides. Neighbours of
// any grid then share every rim vertex. The vertices are the fine ones (their normals too), packed.
eng::SurfaceArrays coarse_terrain(const eng::SurfaceArrays& fine, int step) {
    constexpr int V = IslandMap::CH + 1;
    if (fine.positions.size() != static_cast<size_t>(V * V) || step % 2 != 0 || IslandMap::CH % step != 0) return fine;
    const int C = IslandMap::CH / step, h = step / 2;
    eng::SurfaceArrays a = fine;
    a.indices.clear();
    auto at = [](int c, int b) { return static_cast<uint32_t>(b * V + c); };
    std::vector<uint32_t> ring;
    for (int cb = 0; cb < C; ++cb)
        for (int cc = 0; cc < C; ++cc) {
            const int c0 = step * cc, b0 = step * cb, c1 = c0 + step, b1 = b0 + step;
            const bool rim_s = cb == 0, rim_n = cb == C - 1, rim_w = cc == 0, rim_e = cc == C - 1;
            if (!(rim_s || rim_n || rim_w || rim_e)) {
                // The fine mesh's split, from (i + 1, j) to (i, j + 1).
                const uint32_t q = at(c0, b0), qi = at(c1, b0), qj = at(c0, b1), qij = at(c1, b1);
                a.indices.insert(a.indices.end(), {q, qj, qi, qi, qj, qij});
                continue;
            }
            // The cell's outline wound as the fine triangles (faces up), every fine vertex on its rim sides.
            ring.clear();
            for (int k = 0; k < step; ++k)
                if (k == 0 || rim_w) ring.push_back(at(c0, b0 + k));
            for (int k = 0; k < step; ++k)
                if (k == 0 || rim_n) ring.push_back(at(c0 + k, b1));
            for (int k = 0; k < step; ++k)
                if (k == 0 || rim_e) ring.push_back(at(c1, b1 - k));
            for (int k = 0; k < step; ++k)
                if (k == 0 || rim_s) ring.push_back(at(c1 - k, b0));
            const uint32_t mid = at(c0 + h, b0 + h);
            for (size_t k = 0; k < ring.size(); ++k) a.indices.insert(a.indices.end(), {mid, ring[k], ring[(k + 1) % ring.size()]});
        }
    return MeshMerge::kept(a, [](uint32_t, uint32_t, uint32_t) { return true; });
}

// Ground blocks of the coarsest far grid's cell: every terrain grid interpolates within one block at
// most, so it stays above the block's lowest vertex there.
constexpr int SEA_BLOCK = 4;
constexpr int SEA_TILES = 4;  // the inner sea plane's tiles a side
constexpr int SEA_BLOCKS = IslandMap::N / SEA_BLOCK;
static_assert(IslandMap::CH % SEA_BLOCK == 0 && IslandMap::N % SEA_BLOCK == 0);

// A plain grid of twice the cell (no fine rim: a crack in a caster shows no more than a texel),
// each vertex lowered by the most any of its triangles stands above the fine ground under it: cast from
// it, the ground shades nothing of itself that the fine grid does not. The coarse edges run along fine
// edges (the split is the fine one's), so the fine vertices bound the gap.
eng::SurfaceArrays shadow_terrain(const eng::SurfaceArrays& fine) {
    constexpr int V = IslandMap::CH + 1, STEP = 2, C = IslandMap::CH / STEP;
    if (fine.positions.size() != static_cast<size_t>(V * V)) return fine;
    eng::SurfaceArrays grid_cells = fine;
    grid_cells.indices.clear();
    const auto at = [](int c, int b) { return static_cast<uint32_t>(b * V + c); };
    for (int cb = 0; cb < C; ++cb)
        for (int cc = 0; cc < C; ++cc) {
            const int c0 = STEP * cc, b0 = STEP * cb, c1 = c0 + STEP, b1 = b0 + STEP;
            const uint32_t q = at(c0, b0), qi = at(c1, b0), qj = at(c0, b1), qij = at(c1, b1);
            grid_cells.indices.insert(grid_cells.indices.end(), {q, qj, qi, qi, qj, qij});
        }
    eng::SurfaceArrays a = MeshMerge::kept(grid_cells, [](uint32_t, uint32_t, uint32_t) { return true; });
    const Vec3 o = fine.positions[0];
    auto grid = [&](float v, float v0) { return std::clamp(static_cast<int>(std::lround((v - v0) / IslandMap::CELL)), 0, V - 1); };
    std::vector<float> drop(a.positions.size(), 0.0f);
    for (size_t t = 0; t + 2 < a.indices.size(); t += 3) {
        const uint32_t k[3] = {a.indices[t], a.indices[t + 1], a.indices[t + 2]};
        const Vec3 &p0 = a.positions[k[0]], &p1 = a.positions[k[1]], &p2 = a.positions[k[2]];
        const float det = (p1.x - p0.x) * (p2.z - p0.z) - (p2.x - p0.x) * (p1.z - p0.z);
        if (std::fabs(det) < 1e-6f) continue;
        float over = 0.0f;
        for (int b = grid(std::min({p0.z, p1.z, p2.z}), o.z); b <= grid(std::max({p0.z, p1.z, p2.z}), o.z); ++b)
            for (int c = grid(std::min({p0.x, p1.x, p2.x}), o.x); c <= grid(std::max({p0.x, p1.x, p2.x}), o.x); ++c) {
                const Vec3& f = fine.positions[b * V + c];
                const float w1 = ((f.x - p0.x) * (p2.z - p0.z) - (p2.x - p0.x) * (f.z - p0.z)) / det;
                const float w2 = ((p1.x - p0.x) * (f.z - p0.z) - (f.x - p0.x) * (p1.z - p0.z)) / det;
                if (w1 < -1e-4f || w2 < -1e-4f || w1 + w2 > 1.0f + 1e-4f) continue;
                over = std::max(over, p0.y + w1 * (p1.y - p0.y) + w2 * (p2.y - p0.y) - f.y);
            }
        for (uint32_t v : k) drop[v] = std::max(drop[v], over);
    }
    for (size_t v = 0; v < drop.size(); ++v) a.positions[v].y -= drop[v];
    return a;
}

std::shared_ptr<eng::Texture> grey_texture(const std::vector<uint8_t>& grey, int w, int h, bool mipmaps) {
    eng::Image img(w, h, eng::Image::Format::R8);
    if (img.data().size() != grey.size()) return nullptr;
    img.data() = grey;
    return eng::Texture::create(img, mipmaps);
}

}  // namespace

// The ground as its world's occluder, while the island is shown.
struct Island3D::GroundOccluder : eng::ViewOccluder {
    const Island3D* island;
    TerrainHorizon horizon{IslandMap::N, IslandMap::CELL, -IslandMap::HALF, -IslandMap::HALF};
    bool shown = false;
    explicit GroundOccluder(const Island3D* is) : island(is) {}
    void begin_view(const Vec3& eye) override {
        shown = island->is_visible();
        if (shown) horizon.begin_view(eye);
    }
    bool hides(const eng::AABB& box) override { return shown && horizon.hides(box); }
    float covers_below(float heading0, float heading1, float reach) override {
        return shown ? horizon.covers_below(heading0, heading1, reach) : -std::numeric_limits<float>::infinity();
    }
};

Island3D::Island3D() : eng::Node3D("Island"), _occluder(std::make_unique<GroundOccluder>(this)) {
    set_obstacle_source([this](ObstacleKind k) { return _group_obstacles(k); });
}

Island3D::~Island3D() {
    // Freed with its tree still standing: the world must not keep asking it.
    if (auto w = _occluding.lock(); w && w->occluder == _occluder.get()) w->occluder = nullptr;
}

TerrainHorizon& Island3D::horizon() { return _occluder->horizon; }

void Island3D::_enter_tree() {
    _occluding = eng::World3D::of(this);
    if (auto w = _occluding.lock()) w->occluder = _occluder.get();
}

void Island3D::_exit_tree() {
    if (auto w = _occluding.lock(); w && w->occluder == _occluder.get()) w->occluder = nullptr;
    _occluding.reset();
}

std::vector<const GroundObstacle*> Island3D::_group_obstacles(ObstacleKind k) const {
    std::vector<const GroundObstacle*> out;
    eng::SceneTree* tree = get_tree();
    if (!tree) return out;
    const char* group = k == ObstacleKind::TREES ? "trees" : k == ObstacleKind::ROCKS ? "rocks" : "crags";
    for (eng::Node* n : tree->get_nodes_in_group(group))
        if (auto* o = dynamic_cast<const GroundObstacle*>(n)) out.push_back(o);
    return out;
}

void Island3D::_build_world() {
    // A second generate replaces the first island's nodes rather than stacking new ones on them.
    std::vector<eng::Node*> old;
    for (const Chunk& c : _chunks) old.insert(old.end(), {c.mesh, c.far, c.distant, c.shadow, c.body});
    old.insert(old.end(), _blocks.begin(), _blocks.end());
    old.push_back(_floor);
    old.insert(old.end(), _sea.begin(), _sea.end());
    old.insert(old.end(), _grass_parts.begin(), _grass_parts.end());
    for (const LeanCover* k : {&_flower_cover, &_pebble_cover})
        for (const auto* nodes : {&k->full, &k->parts}) old.insert(old.end(), nodes->begin(), nodes->end());
    old.insert(old.end(), _zone_nodes.begin(), _zone_nodes.end());
    for (eng::Node* n : old)
        if (n) remove_child(n);
    _chunks.clear();
    _blocks.clear();
    _sea.clear();
    _grass_parts.clear();
    _cover_kinds.clear();
    _flower_cover = LeanCover{};
    _pebble_cover = LeanCover{};
    _zone_nodes.clear();
    _decor.clear();
    _decor_cells.clear();
    _flood_list.clear();
    _flood_ptr = 0;
    _flood_sorted = false;
    _floor = nullptr;
    _shore_level = -100.0f;
    _sea_dry.clear();
    noise_tex = grey_texture(detail_image, DETAIL_SIZE, DETAIL_SIZE, true);
    _build_terrain();
    _build_sea();
}

void Island3D::_build_terrain() {
    _terrain_mat = eng::ShaderMaterial::create("terrain");
    _terrain_mat->set_shader_parameter("noise_tex", noise_tex);
    _terrain_mat->set_shader_parameter("sea_level", sea_level);
    _terrain_mat->set_shader_parameter("camp_pos", Vec3(0.0f, -1000.0f, 0.0f));
    _terrain_mat->set_shader_parameter("dig_layers", true);
    _plain_terrain_mat = _terrain_mat->duplicate();
    _plain_terrain_mat->fixed_switches = 0;
    _chunks.assign(CHUNKS * CHUNKS, Chunk{});
    for (int cj = 0; cj < CHUNKS; ++cj)
        for (int ci = 0; ci < CHUNKS; ++ci) {
            Chunk& c = _chunks[cj * CHUNKS + ci];
            c.mesh = add<eng::MeshInstance3D>("TerrainChunk");
            c.far = add<eng::MeshInstance3D>("TerrainFar");
            c.distant = add<eng::MeshInstance3D>("TerrainDistant");
            c.shadow = add<eng::MeshInstance3D>("TerrainShadow");
            c.shadow->cast_shadow = eng::ShadowCasting::SHADOWS_ONLY;
            c.body = add<eng::StaticBody3D>("TerrainBody");
            c.body->set_collision_layer(collision_layer::SOLID);
            c.body->set_collision_mask(0);
            // Rays that hit a body with this tag know they hit the ground.
            c.body->set_meta("terrain", this);
            rebuild_chunk(ci, cj);
        }
    _blocks.assign(BLOCKS * BLOCKS * 2, nullptr);
    for (eng::MeshInstance3D*& b : _blocks) {
        b = add<eng::MeshInstance3D>("TerrainDistantBlock");
        b->cast_shadow = eng::ShadowCasting::OFF;  // its chunks' grids still cast theirs
    }
    for (int bj = 0; bj < BLOCKS; ++bj)
        for (int bi = 0; bi < BLOCKS; ++bi) _mesh_block(bi, bj);
    _floor_mat = _terrain_mat->duplicate();
    _floor_mat->set_shader_parameter("dig_layers", false);
    _floor = add<eng::MeshInstance3D>("SeaFloor");
    _floor->mesh = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::plane(eng::Vec2(3000.0f)), _floor_mat);
    _floor->set_position(Vec3(0.0f, FLOOR + 0.05f, 0.0f));
    _floor->cast_shadow = eng::ShadowCasting::OFF;
}

void Island3D::rebuild_chunk(int ci, int cj) {
    if (ci < 0 || cj < 0 || ci >= CHUNKS || cj >= CHUNKS || _chunks.empty()) return;
    Chunk& c = _chunks[cj * CHUNKS + ci];
    eng::SurfaceArrays s = to_surface(chunk_arrays(ci, cj));
    if (s.positions.empty()) return;
    if (c.shape)
        c.shape->set_triangles(s.positions, s.indices);
    else {
        c.shape = eng::Shape3D::triangles(s.positions, s.indices);
        c.body->add_shape(c.shape);
    }
    auto mesh = eng::Mesh::create();
    const auto& mat = plain_ground(s) ? _plain_terrain_mat : _terrain_mat;
    mesh->add_surface(std::move(s), mat);
    c.mesh->mesh = mesh;
    _occluder->horizon.ground_changed(heights, ci * CH, cj * CH, ci * CH + CH, cj * CH + CH);
    _mesh_far(c);
    if (!_blocks.empty()) _mesh_block(ci / 2, cj / 2);
    if (_dug_under_dry_sea(ci, cj)) _mesh_sea(true);
}

float Island3D::_ground_block_low(int bi, int bj) const {
    float low = HUGE_VALF;
    for (int j = bj * SEA_BLOCK; j <= (bj + 1) * SEA_BLOCK; ++j)
        for (int i = bi * SEA_BLOCK; i <= (bi + 1) * SEA_BLOCK; ++i) low = std::min(low, heights[idx(i, j)]);
    return low;
}

// Whether the chunk's ground (its rim is shared with the neighbours' blocks) went down to where the
// water left out over it would show.
bool Island3D::_dug_under_dry_sea(int ci, int cj) const {
    if (_sea_dry.empty()) return false;
    constexpr int K = CH / SEA_BLOCK;
    for (int bj = std::max(0, cj * K - 1); bj <= std::min(SEA_BLOCKS - 1, cj * K + K); ++bj)
        for (int bi = std::max(0, ci * K - 1); bi <= std::min(SEA_BLOCKS - 1, ci * K + K); ++bi)
            if (_sea_dry[bj * SEA_BLOCKS + bi] && _ground_block_low(bi, bj) <= _sea_cut_level + SEA_DRY) return true;
    return false;
}

void Island3D::_mesh_far(Chunk& c) {
    const bool coarse = _terrain_detail < 2 && c.mesh->mesh;
    // Each shows on its own side of a distance from the chunk's centre, never two nor none.
    c.mesh->visibility_range_end = coarse ? FAR_TERRAIN : 0.0f;
    c.mesh->visibility_range_end_margin = 0.0f;
    c.far->visibility_range_begin = FAR_TERRAIN;
    c.far->visibility_range_end = distant_terrain();
    c.far->visibility_range_end_margin = 0.0f;
    c.distant->visibility_range_begin = distant_terrain();
    int step = 2;
    for (eng::MeshInstance3D* mi : {c.far, c.distant}) {
        mi->set_visible(coarse);
        mi->mesh = nullptr;
        if (coarse) {
            mi->mesh = eng::Mesh::create();
            mi->mesh->add_surface(coarse_terrain(c.mesh->mesh->surface_arrays(0), step), c.mesh->mesh->surface_get_material(0));
        }
        step *= 2;
    }
    c.mesh->cast_shadow = coarse ? eng::ShadowCasting::OFF : eng::ShadowCasting::ON;
    c.far->cast_shadow = c.mesh->cast_shadow;
    // A little past the distant grid's start: at the switch there are two casters for a moment, never none.
    c.shadow->visibility_range_end = distant_terrain() + 0.5f;
    c.shadow->visibility_range_end_margin = 0.0f;
    c.shadow->set_visible(coarse);
    c.shadow->mesh = nullptr;
    if (coarse) c.shadow->mesh = eng::PrimitiveMesh::mesh(shadow_terrain(c.mesh->mesh->surface_arrays(0)), _terrain_mat);
}

void Island3D::set_terrain_detail(int level) {
    level = std::clamp(level, 0, 2);
    if (level == _terrain_detail) return;
    _terrain_detail = level;
    for (Chunk& c : _chunks)
        if (c.far && c.distant) _mesh_far(c);
    if (!_blocks.empty())
        for (int b = 0; b < BLOCKS * BLOCKS; ++b) _mesh_block(b % BLOCKS, b / BLOCKS);
}

void Island3D::_mesh_block(int bi, int bj) {
    // One draw a material: plain and dug chunks of a block keep their own programs.
    for (int k = 0; k < 2; ++k) {
        eng::MeshInstance3D* block = _blocks[(bj * BLOCKS + bi) * 2 + k];
        const eng::MaterialRef mat = k == 0 ? eng::MaterialRef(_plain_terrain_mat) : eng::MaterialRef(_terrain_mat);
        std::vector<eng::VisualInstance3D*> members;
        eng::SurfaceArrays all;
        for (int j = 2 * bj; j < 2 * bj + 2; ++j)
            for (int i = 2 * bi; i < 2 * bi + 2; ++i) {
                eng::MeshInstance3D* d = _chunks[j * CHUNKS + i].distant;
                if (!d->mesh || d->mesh->get_surface_count() != 1 || d->mesh->surface_get_material(0) != mat ||
                    d->mesh->surface_arrays(0).indices.empty())
                    continue;
                all.append(d->mesh->surface_arrays(0));
                members.push_back(d);
            }
        block->mesh = nullptr;
        block->set_visible(false);
        block->leave_range_group();
        if (members.size() < 2 || !all.is_valid()) {
            for (eng::VisualInstance3D* m : members) m->leave_range_group();
            continue;
        }
        block->mesh = eng::Mesh::create();
        block->mesh->add_surface(std::move(all), mat);
        block->set_visible(true);
        eng::VisualInstance3D::group_ranges(members, block);
    }
}

eng::MeshInstance3D* Island3D::get_chunk_far(int ci, int cj, bool distant) const {
    if (ci < 0 || cj < 0 || ci >= CHUNKS || cj >= CHUNKS || _chunks.empty()) return nullptr;
    const Chunk& c = _chunks[cj * CHUNKS + ci];
    return distant ? c.distant : c.far;
}

eng::MeshInstance3D* Island3D::get_distant_block(int bi, int bj, bool plain) const {
    if (bi < 0 || bj < 0 || bi >= BLOCKS || bj >= BLOCKS || _blocks.empty()) return nullptr;
    return _blocks[(bj * BLOCKS + bi) * 2 + (plain ? 0 : 1)];
}

eng::MeshInstance3D* Island3D::get_chunk_shadow(int ci, int cj) const {
    if (ci < 0 || cj < 0 || ci >= CHUNKS || cj >= CHUNKS || _chunks.empty()) return nullptr;
    return _chunks[cj * CHUNKS + ci].shadow;
}

eng::MeshInstance3D* Island3D::get_chunk_mesh(int ci, int cj) const {
    if (ci < 0 || cj < 0 || ci >= CHUNKS || cj >= CHUNKS || _chunks.empty()) return nullptr;
    return _chunks[cj * CHUNKS + ci].mesh;
}

eng::StaticBody3D* Island3D::get_chunk_body(int ci, int cj) const {
    if (ci < 0 || cj < 0 || ci >= CHUNKS || cj >= CHUNKS || _chunks.empty()) return nullptr;
    return _chunks[cj * CHUNKS + ci].body;
}

namespace {

eng::Image make_sea_map(int which) {
    eng::Noise n(which == 0 ? 900 : 901);
    n.set_noise_type(eng::Noise::TYPE_SIMPLEX_SMOOTH);
    n.set_fractal_type(eng::Noise::FRACTAL_FBM);
    n.set_frequency(which == 0 ? 0.02f : 0.035f);
    n.set_fractal_octaves(3);
    n.set_fractal_gain(0.5f);
    constexpr int S = 512;
    const std::vector<uint8_t> rgb = n.get_normal_map_rgb8(S, S, 6.0f, true);
    eng::Image img(S, S, eng::Image::Format::RGBA8);
    auto& d = img.data();
    for (size_t k = 0; k < rgb.size() / 3; ++k) {
        d[k * 4 + 0] = rgb[k * 3 + 0];
        d[k * 4 + 1] = rgb[k * 3 + 1];
        d[k * 4 + 2] = rgb[k * 3 + 2];
        d[k * 4 + 3] = 255;
    }
    return img;
}

std::future<eng::Image>& sea_map_job(int which) {
    static std::future<eng::Image> jobs[2];
    return jobs[which];
}

}  // namespace

void Island3D::start_sea_maps() {
    for (int which : {0, 1})
        if (!sea_map_job(which).valid()) sea_map_job(which) = std::async(std::launch::async, make_sea_map, which);
}

std::shared_ptr<eng::Texture> Island3D::sea_normal_map(int which) {
    static std::shared_ptr<eng::Texture> cache[2];
    which = which == 0 ? 0 : 1;
    if (!cache[which]) {
        std::future<eng::Image>& job = sea_map_job(which);
        cache[which] = eng::Texture::create(job.valid() ? job.get() : make_sea_map(which), true);
    }
    return cache[which];
}

std::shared_ptr<eng::Texture> Island3D::_shore_texture() const {
    eng::Image img(SIDE, SIDE, eng::Image::Format::RGBA8);
    img.data() = shore_image();
    auto t = eng::Texture::create(img, false);
    t->repeat = false;
    return t;
}

void Island3D::_build_sea() {
    _sea_mat = eng::ShaderMaterial::create("water");
    _sea_mat->transparent = true;
    _sea_mat->cast_shadows = false;
    _sea_mat->set_shader_parameter("normal_a", sea_normal_map(0));
    _sea_mat->set_shader_parameter("normal_b", sea_normal_map(1));
    _sea_mat->set_shader_parameter("foam_tex", noise_tex);
    _sea_mat->set_shader_parameter("storm", 0.0f);
    _sea_mat->set_shader_parameter("use_shore", !has_rendering_device());
    _sea_mat->set_shader_parameter("map_half", HALF);
    if (!has_rendering_device()) {
        _sea_mat->set_shader_parameter("shore_tex", _shore_texture());
        _sea_mat->set_shader_parameter("shore_off", sea_level);
    }
    _sea.clear();
    for (int i = 0; i < 5; ++i) {
        auto* mi = add<eng::MeshInstance3D>("Sea");
        mi->cast_shadow = eng::ShadowCasting::OFF;
        mi->occludable = true;
        _sea.push_back(mi);
    }
    _mesh_sea();
}

// One plane over the island square and four around it out to 3 km. The inner plane's cuts by detail
// level: 2.2 m cells at high, 5.5 m at medium, 8.8 m at low (the shortest wave is 23 m long). The
// outer planes keep their cuts at high only: their cells are already longer than any wave, and below
// high their storm swell far out may show coarser for a third of the vertices.
void Island3D::_mesh_sea(bool inner_only) {
    struct Plane {
        eng::Vec2 size;
        int subdiv;
        Vec3 at;
        int tiles_x, tiles_z;  // ~500 m a tile out there
    };
    static constexpr int INNER_CUTS[3] = {40, 64, 160};
    static constexpr int OUTER_CUTS[3] = {24, 24, 40};
    const int inner_cuts = INNER_CUTS[_sea_detail], outer_cuts = OUTER_CUTS[_sea_detail];
    const float inner = HALF * 2.4f, far = (3000.0f - inner) * 0.5f, mid = HALF * 1.2f + far * 0.5f;
    const Plane planes[] = {
        {{inner, inner}, inner_cuts, Vec3(0.0f), SEA_TILES, SEA_TILES}, {{3000.0f, far}, outer_cuts, Vec3(0.0f, 0.0f, mid), 6, 2},
        {{3000.0f, far}, outer_cuts, Vec3(0.0f, 0.0f, -mid), 6, 2},     {{far, inner}, outer_cuts, Vec3(mid, 0.0f, 0.0f), 2, 1},
        {{far, inner}, outer_cuts, Vec3(-mid, 0.0f, 0.0f), 2, 1},
    };
    for (size_t i = 0; i < (inner_only ? std::min<size_t>(1, _sea.size()) : _sea.size()); ++i) {
        const Plane& p = planes[i];
        eng::SurfaceArrays a = eng::PrimitiveMesh::plane(p.size, p.subdiv, p.subdiv);
        // In tiles, one surface each: the renderer leaves out those beyond the view (most of the sea
        // round the island lies behind an eye on it) and those behind the ground.
        const eng::SurfaceArrays cut = i == 0 ? _dry_cut(a) : std::move(a);
        auto mesh = eng::Mesh::create();
        const float tile_x = p.size.x / static_cast<float>(p.tiles_x), tile_z = p.size.y / static_cast<float>(p.tiles_z);
        auto tile_of = [](float v, float size, float tile, int n) {
            return std::clamp(static_cast<int>(std::floor((v + size * 0.5f) / tile)), 0, n - 1);
        };
        for (int tj = 0; tj < p.tiles_z; ++tj)
            for (int ti = 0; ti < p.tiles_x; ++ti) {
                eng::SurfaceArrays part = MeshMerge::kept(cut, [&](uint32_t x, uint32_t y, uint32_t z) {
                    const Vec3 c = (cut.positions[x] + cut.positions[y] + cut.positions[z]) / 3.0f;
                    return tile_of(c.x, p.size.x, tile_x, p.tiles_x) == ti && tile_of(c.z, p.size.y, tile_z, p.tiles_z) == tj;
                });
                if (!part.positions.empty()) mesh->add_surface(std::move(part), _sea_mat);
            }
        _sea[i]->mesh = std::move(mesh);
        _sea[i]->set_position(Vec3(p.at.x, sea_level, p.at.z));
    }
}

// The inner plane (at the origin) without its triangles over ground blocks all SEA_DRY above the level.
eng::SurfaceArrays Island3D::_dry_cut(const eng::SurfaceArrays& plane) {
    _sea_cut_level = sea_level;
    _sea_dry.clear();
    if (heights.size() != static_cast<size_t>(SIDE * SIDE)) return plane;
    std::vector<float> low(SEA_BLOCKS * SEA_BLOCKS);
    for (int bj = 0; bj < SEA_BLOCKS; ++bj)
        for (int bi = 0; bi < SEA_BLOCKS; ++bi) low[bj * SEA_BLOCKS + bi] = _ground_block_low(bi, bj);
    _sea_dry.assign(low.size(), 0);
    const float dry = sea_level + SEA_DRY, bw = CELL * SEA_BLOCK;
    return MeshMerge::kept(plane, [&](uint32_t a, uint32_t b, uint32_t c) {
        const Vec3 &pa = plane.positions[a], &pb = plane.positions[b], &pc = plane.positions[c];
        // Every block the footprint touches (one more where it ends on a block's edge).
        const int bi0 = static_cast<int>(std::floor((std::min({pa.x, pb.x, pc.x}) + HALF) / bw));
        const int bi1 = static_cast<int>(std::floor((std::max({pa.x, pb.x, pc.x}) + HALF) / bw));
        const int bj0 = static_cast<int>(std::floor((std::min({pa.z, pb.z, pc.z}) + HALF) / bw));
        const int bj1 = static_cast<int>(std::floor((std::max({pa.z, pb.z, pc.z}) + HALF) / bw));
        if (bi0 < 0 || bj0 < 0 || bi1 >= SEA_BLOCKS || bj1 >= SEA_BLOCKS) return true;  // off the island
        for (int bj = bj0; bj <= bj1; ++bj)
            for (int bi = bi0; bi <= bi1; ++bi)
                if (low[bj * SEA_BLOCKS + bi] <= dry) return true;
        for (int bj = bj0; bj <= bj1; ++bj)
            for (int bi = bi0; bi <= bi1; ++bi) _sea_dry[bj * SEA_BLOCKS + bi] = 1;
        return false;
    });
}

void Island3D::set_detail(int level) {
    set_sea_detail(level);
    set_grass_detail(level);
    set_terrain_detail(level);
}

void Island3D::set_sea_detail(int level) {
    level = level < 0 ? 0 : (level > 2 ? 2 : level);
    if (level == _sea_detail) return;
    _sea_detail = level;
    if (!_sea.empty()) _mesh_sea();
}

void Island3D::sea_storm(float strength) {
    if (_sea_mat) _sea_mat->set_shader_parameter("storm", strength);
}

void Island3D::set_sea_level(float l) {
    if (!std::isfinite(l)) return;
    sea_level = l;
    for (eng::MeshInstance3D* s : _sea) {
        Vec3 p = s->get_position();
        s->set_position(Vec3(p.x, l, p.z));
    }
    if (_sea.size() > 0 && std::fabs(l - _sea_cut_level) > SEA_RECUT) _mesh_sea(true);
    _set_ground_parameter("sea_level", l);
    if (_floor_mat) _floor_mat->set_shader_parameter("sea_level", l);
    if (!has_rendering_device() && _sea_mat && std::fabs(l - _shore_level) > 0.04f) {
        _shore_level = l;
        _sea_mat->set_shader_parameter("shore_tex", _shore_texture());
        _sea_mat->set_shader_parameter("shore_off", l);
    }
}

void Island3D::add_no_dig_zone(const Vec3& center, float radius) {
    const bool first = !has_no_dig_zone();
    const size_t before = zone_count();
    IslandMap::add_no_dig_zone(center, radius);
    if (zone_count() == before) return;
    if (first) _set_ground_parameter("camp_pos", center);
    _build_zone_mesh(center, radius);
}

void Island3D::move_no_dig_zone(const Vec3& center, float radius) {
    _clear_zone_mesh();
    IslandMap::move_no_dig_zone(center, radius);
    _set_ground_parameter("camp_pos", center);
}

void Island3D::_set_ground_parameter(const std::string& name, const eng::ShaderValue& v) {
    if (_terrain_mat) _terrain_mat->set_shader_parameter(name, v);
    if (_plain_terrain_mat) _plain_terrain_mat->set_shader_parameter(name, v);
}

}  // namespace game
