// Ground cover of Island3D: grass and reeds in 8 x 8 instanced chunks with a view distance, pebbles
// and four colours of flowers. Each piece is registered by ground cell so that digging and the sea
// can hide it and a refill can bring it back.
#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "engine/core/rng.h"
#include "engine/render/mesh.h"
#include "engine/render/multi_mesh.h"
#include "engine/render/multi_mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/shader_material.h"
#include "engine/render/standard_material.h"
#include "game/visual/mesh_merge.h"
#include "game/visual/proc_tex.h"
#include "game/world/island3d.h"

namespace game {

using eng::Color;
using eng::Transform3D;
using eng::Vec2;
using eng::Vec3;

namespace {

constexpr int CELLS = IslandMap::N * IslandMap::N;

float flat_dist(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// How far the eye is from a chunk, on the ground.
float flat_dist_to(const eng::MultiMeshInstance3D* mi, const Vec3& eye) {
    const eng::AABB box = mi->multimesh->get_aabb();
    return flat_dist(eye, glm::clamp(eye, box.position, box.position + box.size));
}

// A spot on the island square: x drawn first, then z.
Vec3 draw_spot(eng::Rng& rng) {
    const float x = rng.randf_range(-IslandMap::HALF, IslandMap::HALF);
    const float z = rng.randf_range(-IslandMap::HALF, IslandMap::HALF);
    return Vec3(x, 0.0f, z);
}

Transform3D placement(const Vec3& at, float yaw, const Vec3& scale) {
    return Transform3D(eng::Basis::from_axis_angle(Vec3(0.0f, 1.0f, 0.0f), yaw).scaled_local(scale), at);
}

// A clump of thin one-triangle blades (grass) or stalks (reeds): `heads` of them carry a seed head.
struct ClumpShape {
    int blades;
    float spread, half_w, h0, h1, lean;
    int heads;
};

// Normals up; vertex colour alpha 0 marks a reed's seed head for the shader.
std::shared_ptr<eng::Mesh> clump(eng::Rng& rng, const ClumpShape& c) {
    const float spread = c.spread, half_w = c.half_w, h0 = c.h0, h1 = c.h1, lean = c.lean;
    eng::SurfaceArrays s;
    auto tri = [&s](const Vec3& a, const Vec3& b, const Vec3& c, const Color& col) {
        for (const Vec3& p : {a, b, c}) {
            s.positions.push_back(p);
            s.normals.emplace_back(0.0f, 1.0f, 0.0f);
            s.colors.push_back(col);
        }
    };
    const Color stalk(1.0f, 1.0f, 1.0f, 1.0f), head(0.3f, 0.18f, 0.09f, 0.0f);
    for (int b = 0; b < c.blades; ++b) {
        const float ang = rng.randf() * eng::TAU;
        const float dist = rng.randf() * spread;
        const Vec3 base(std::cos(ang) * dist, 0.0f, std::sin(ang) * dist);
        const float face = rng.randf() * eng::TAU;
        const Vec3 hw(std::cos(face) * half_w, 0.0f, std::sin(face) * half_w);
        const float h = rng.randf_range(h0, h1);
        const float lx = rng.randf_range(-lean, lean);
        const float lz = rng.randf_range(-lean, lean);
        const Vec3 tip = base + Vec3(lx, h, lz);
        tri(base - hw, base + hw, tip, stalk);
        if (b < c.heads) {
            const Vec3 p = base + (tip - base) * 0.8f;
            const Vec3 hh = glm::normalize(hw) * 0.045f;
            tri(p - hh, p + hh, p + Vec3(0.0f, 0.16f, 0.0f), head);
            tri(p + hh, p - hh, p - Vec3(0.0f, 0.05f, 0.0f), head);
        }
    }
    auto mesh = eng::Mesh::create();
    mesh->add_surface(std::move(s));
    return mesh;
}

// The clump at each detail level: the full one, then fewer and wider blades below it, and fewer
// still for far chunks below high. The lower clumps start from the same draws, so their blades stand
// where the first blades of the full clump do; only the full clump takes from the run's generator.
Island3D::CoverLevels clump_levels(eng::Rng& rng, const ClumpShape& full, const ClumpShape& medium, const ClumpShape& low,
                                   const std::array<ClumpShape, 2>& far, Island3D::FarClumps& far_meshes) {
    Island3D::CoverLevels out;
    eng::Rng r1 = rng, r0 = rng;
    for (size_t t = 0; t < far.size(); ++t) {
        eng::Rng rf = rng;
        far_meshes[t] = clump(rf, far[t]);
    }
    out[2] = clump(rng, full);
    out[1] = clump(r1, medium);
    out[0] = clump(r0, low);
    return out;
}

// Below high, the grass and reed chunks wholly past FAR_CLUMPS[t] from the eye (2 m nearer to come
// back) draw the far clumps of tier t: there a blade is about a pixel wide.
constexpr float FAR_CLUMPS[2] = {12.0f, 28.0f};

// Per detail level (low, medium, high): where the grass ends, the fade before it, and the chunks a
// side. The lower levels end nearer, in chunks of about 9 m, so that little is drawn past the end and
// only the clumps near the eye keep all their blades; high keeps its big chunks (fewer draws, for a GPU).
constexpr float COVER_END[3] = {44.0f, 52.0f, Island3D::GRASS_VIS};
constexpr float COVER_FADE[3] = {12.0f, 12.0f, 14.0f};
constexpr int COVER_CHUNKS[3] = {32, 32, Island3D::GRASS_CHUNKS};
constexpr int FLOWER_CHUNKS = 32;  // the lean flowers' chunks a side

// The blades' colours from root to tip, the tips' height and their bend in the wind.
struct CoverLook {
    Vec3 base_a, base_b, tip_a, tip_b;
    float tip_h, sway;
    bool heads;
};
constexpr CoverLook GRASS_LOOK{{0.20f, 0.34f, 0.10f}, {0.27f, 0.38f, 0.12f}, {0.52f, 0.66f, 0.26f}, {0.68f, 0.70f, 0.32f}, 0.55f, 1.0f, false};
constexpr CoverLook REED_LOOK{{0.24f, 0.3f, 0.12f}, {0.3f, 0.33f, 0.14f}, {0.55f, 0.56f, 0.3f}, {0.66f, 0.62f, 0.36f}, 1.3f, 0.45f, true};

// The grass shader with every parameter set: a program keeps the values of the last material drawn
// with it, so each material gives them all.
std::shared_ptr<eng::ShaderMaterial> grass_material(const std::shared_ptr<eng::Texture>& noise_tex, const CoverLook& look) {
    auto m = eng::ShaderMaterial::create("grass");
    m->set_shader_parameter("noise_tex", noise_tex);
    m->cast_shadows = false;
    m->set_shader_parameter("base_a", look.base_a);
    m->set_shader_parameter("base_b", look.base_b);
    m->set_shader_parameter("tip_a", look.tip_a);
    m->set_shader_parameter("tip_b", look.tip_b);
    m->set_shader_parameter("tip_h", look.tip_h);
    m->set_shader_parameter("sway", look.sway);
    m->set_shader_parameter("use_heads", look.heads);
    m->set_shader_parameter("tint_heads", false);
    m->set_shader_parameter("lift", 0.0f);
    m->set_shader_parameter("glow", 0.0f);
    m->set_shader_parameter("vis_end", Island3D::GRASS_VIS);
    m->set_shader_parameter("vis_fade", 14.0f);
    return m;
}

// Below high the flowers are lean heads in chunks of the grass's size, ending (and fading) nearer than
// the grass: past a few tens of metres a head covers less than a pixel.
constexpr float FLOWER_END[2] = {30.0f, 38.0f};
constexpr float FLOWER_FADE[2] = {8.0f, 10.0f};
// Pebbles below high: chunks of 37.5 m that go at 48 m (low) or 60 m (medium) from their centre.
constexpr int PEBBLE_CHUNKS = 8;
constexpr float PEBBLE_END[2] = {48.0f, 60.0f};
const Color FLOWER_COLOURS[] = {{1.0f, 0.95f, 0.9f}, {1.0f, 0.82f, 0.25f}, {0.95f, 0.4f, 0.5f}, {0.65f, 0.5f, 1.0f}};

// The row or column of a chunk of b a side that v (x or z) lies in.
int cover_bucket(float v, int b) {
    const float f = (v + IslandMap::HALF) / (2.0f * IslandMap::HALF) * static_cast<float>(b);
    return std::clamp(static_cast<int>(f), 0, b - 1);
}

}  // namespace

int Island3D::decor_cell(const Vec3& p) {
    auto cell = [](float v) {
        const float f = std::isfinite(v) ? (v + HALF) / CELL : 0.0f;
        return std::clamp(static_cast<int>(std::clamp(f, -1.0f, static_cast<float>(N))), 0, N - 1);
    };
    return cell(p.z) * N + cell(p.x);
}

void Island3D::_register(eng::MultiMesh* mm, int index, const Vec3& pos, float ground) {
    if (_decor_cells.empty()) _decor_cells.resize(CELLS);
    _decor_cells[static_cast<size_t>(decor_cell(pos))].push_back(static_cast<int>(_decor.size()));
    Decor d;
    d.mm = mm;
    d.index = index;
    d.pos = pos;
    d.ground = ground;
    _decor.push_back(d);
}

void Island3D::build_details(eng::Rng& rng) {
    for (int part = 0; part < DETAIL_PARTS; ++part) build_detail_part(rng, part);
}

void Island3D::build_detail_part(eng::Rng& rng, int part) {
    if (part == 0) _build_grass(rng);
    if (part == 1) _build_rocks(rng);
    if (part == 2) _build_flowers(rng);
}

void Island3D::_build_grass(eng::Rng& rng) {
    std::vector<Transform3D> grass;
    for (int tries = 0; tries < 4 * GRASS_TARGET && static_cast<int>(grass.size()) < GRASS_TARGET; ++tries) {
        const Vec3 p = draw_spot(rng);
        const float x = p.x, z = p.z;
        const float h = height_at(p);
        if (h < 1.9f || slope_at(p) > 0.45f) continue;
        if (flat_dist(p, spawn_point) < 4.4f + 1.6f * rng.randf()) continue;
        if (rng.randf() > 0.35f + 0.65f * moisture_at(p)) continue;
        if (swamp_at(p) > 0.3f || rng.randf() < 0.65f * highland_at(p)) continue;
        const float yaw = rng.randf() * eng::TAU;
        const float s = rng.randf_range(0.7f, 1.4f);
        grass.push_back(placement(Vec3(x, h - 0.03f, z), yaw, Vec3(s)));
    }
    const ClumpShape blades{7, 0.18f, 0.035f, 0.28f, 0.55f, 0.12f, 0};
    ClumpShape blades1 = blades, blades0 = blades;
    blades1.blades = 4, blades1.half_w = 0.052f;
    blades0.blades = 3, blades0.half_w = 0.06f;
    std::array<ClumpShape, 2> blades_far{blades, blades};
    blades_far[0].blades = 2, blades_far[0].half_w = 0.085f;
    blades_far[1].blades = 1, blades_far[1].half_w = 0.13f;
    FarClumps grass_far, reed_far;
    const CoverLevels grass_meshes = clump_levels(rng, blades, blades1, blades0, blades_far, grass_far);

    std::vector<Transform3D> reeds;
    for (int tries = 0; tries < 30 * REED_TARGET && static_cast<int>(reeds.size()) < REED_TARGET; ++tries) {
        const Vec3 p = draw_spot(rng);
        const float x = p.x, z = p.z;
        const float sw = swamp_at(p);
        if (sw < 0.35f || rng.randf() > sw) continue;
        const float h = height_at(p);
        if (h < 0.3f) continue;
        const float yaw = rng.randf() * eng::TAU;
        const float stretch = rng.randf_range(0.75f, 1.3f);
        const float s = rng.randf_range(0.8f, 1.2f);
        reeds.push_back(placement(Vec3(x, h - 0.05f, z), yaw, Vec3(s, s * stretch, s)));
    }
    const ClumpShape stalks{6, 0.22f, 0.03f, 0.8f, 1.35f, 0.15f, 2};
    ClumpShape stalks1 = stalks, stalks0 = stalks;
    stalks1.blades = 4, stalks1.half_w = 0.038f, stalks1.heads = 1;
    stalks0.blades = 3, stalks0.half_w = 0.04f, stalks0.heads = 1;
    std::array<ClumpShape, 2> stalks_far{stalks0, stalks0};
    stalks_far[0].blades = 2, stalks_far[0].half_w = 0.055f;
    stalks_far[1].blades = 1, stalks_far[1].half_w = 0.08f;
    const CoverLevels reed_meshes = clump_levels(rng, stalks, stalks1, stalks0, stalks_far, reed_far);

    auto grass_mat = grass_material(noise_tex, GRASS_LOOK);
    auto reed_mat = grass_material(noise_tex, REED_LOOK);
    for (const auto& m : {grass_mat, reed_mat}) m->cull = eng::CullMode::DISABLED;

    _cover_kinds.clear();
    for (auto [placed, meshes, far, mat] : {std::tuple{&grass, &grass_meshes, grass_far, grass_mat}, std::tuple{&reeds, &reed_meshes, reed_far, reed_mat}}) {
        const size_t first = _decor.size();
        _chunked_multimesh(*placed, (*meshes)[static_cast<size_t>(_grass_detail)], mat, 0.03f, COVER_CHUNKS[_grass_detail]);
        _cover_kinds.push_back(CoverKind{mat, *meshes, far, first, _decor.size()});
    }
    _cover_level = _grass_detail;
    set_grass_density(1.0f);
    set_grass_detail(_grass_detail);
}

void Island3D::set_grass_detail(int level) {
    level = std::clamp(level, 0, 2);
    _grass_detail = level;
    if (_cover_kinds.empty()) return;  // the cover is built at this level
    for (const CoverKind& k : _cover_kinds) {
        k.mat->set_shader_parameter("vis_end", COVER_END[level]);
        k.mat->set_shader_parameter("vis_fade", COVER_FADE[level]);
    }
    if (COVER_CHUNKS[level] != COVER_CHUNKS[_cover_level]) _rechunk_cover(COVER_CHUNKS[level]);
    _cover_level = level;
    _lay_out_lean(_pebble_cover, level);
    _lay_out_lean(_flower_cover, level);
    // A chunk goes once its nearest clumps have shrunk to about a third (about a pixel high there).
    const float end = level == 2 ? GRASS_VIS : COVER_END[level] - 0.25f * (2.0f * HALF / static_cast<float>(COVER_CHUNKS[level]));
    for (eng::MultiMeshInstance3D* mi : _grass_parts) {
        mi->set_visibility_range_end(end, 4.0f);
        for (const CoverKind& k : _cover_kinds)
            if (mi->material_override == k.mat) mi->multimesh->mesh = k.meshes[static_cast<size_t>(level)];
    }
    if (_cover_eye_known) update_cover_distance(_cover_eye);
}

void Island3D::update_cover_distance(const Vec3& eye) {
    _cover_eye = eye;
    _cover_eye_known = true;
    if (_cover_level == 2) return;
    const LeanCover& fl = _flower_cover;
    if (fl.lean)
        for (eng::MultiMeshInstance3D* mi : fl.parts) {
            const float d = flat_dist_to(mi, eye);
            const bool far = mi->multimesh->mesh == fl.far_mesh;
            if (far ? d < FAR_CLUMPS[0] - 2.0f : d > FAR_CLUMPS[0]) mi->multimesh->mesh = far ? fl.mesh : fl.far_mesh;
        }
    for (eng::MultiMeshInstance3D* mi : _grass_parts) {
        const float d = flat_dist_to(mi, eye);
        for (const CoverKind& k : _cover_kinds) {
            if (mi->material_override != k.mat) continue;
            // The tier drawn now, then the one this distance asks for, held within 2 m of a switch.
            const eng::Mesh* now = mi->multimesh->mesh.get();
            int tier = now == k.far[1].get() ? 2 : now == k.far[0].get() ? 1 : 0;
            while (tier < 2 && d > FAR_CLUMPS[tier]) ++tier;
            while (tier > 0 && d < FAR_CLUMPS[tier - 1] - 2.0f) --tier;
            const auto& want = tier == 0 ? k.meshes[static_cast<size_t>(_cover_level)] : k.far[static_cast<size_t>(tier - 1)];
            if (mi->multimesh->mesh != want) mi->multimesh->mesh = want;
        }
    }
}

// Moves every grass and reed clump into chunks of b a side, each keeping its place, colour and
// whether it is hidden; the old chunks go at the end of the frame.
void Island3D::_rechunk_cover(int b) {
    for (eng::MultiMeshInstance3D* mi : _grass_parts) mi->queue_free();
    _grass_parts.clear();
    for (const CoverKind& k : _cover_kinds) {
        std::vector<std::vector<size_t>> buckets(static_cast<size_t>(b * b));
        for (size_t e = k.first; e < std::min(k.last, _decor.size()); ++e)
            buckets[static_cast<size_t>(cover_bucket(_decor[e].pos.z, b) * b + cover_bucket(_decor[e].pos.x, b))].push_back(e);
        for (const auto& entries : buckets) {
            if (entries.empty()) continue;
            auto mm = eng::MultiMesh::create();
            mm->use_colors = true;
            mm->set_instance_count(static_cast<int>(entries.size()));
            for (size_t n = 0; n < entries.size(); ++n) {
                Decor& d = _decor[entries[n]];
                mm->set_instance_transform(static_cast<int>(n), d.mm->get_instance_transform(d.index));
                mm->set_instance_color(static_cast<int>(n), d.mm->get_instance_color(d.index));
                d.mm = mm.get();
                d.index = static_cast<int>(n);
            }
            _add_cover_chunk(mm, k.mat);
        }
    }
    set_grass_density(_grass_mult);
}

void Island3D::_add_cover_chunk(const std::shared_ptr<eng::MultiMesh>& mm, const std::shared_ptr<eng::ShaderMaterial>& mat) {
    auto* mi = add<eng::MultiMeshInstance3D>("GrassChunk");
    mi->multimesh = mm;
    mi->material_override = mat;
    mi->cast_shadow = eng::ShadowCasting::OFF;
    mi->set_visibility_range_end(GRASS_VIS, 4.0f);
    mi->add_to_group("grass_chunks");
    _grass_parts.push_back(mi);
}

void Island3D::_chunked_multimesh(const std::vector<Transform3D>& placements, const std::shared_ptr<eng::Mesh>& mesh,
                                  const std::shared_ptr<eng::ShaderMaterial>& mat, float ground_off, int side) {
    std::vector<std::vector<const Transform3D*>> buckets(static_cast<size_t>(side * side));
    for (const Transform3D& t : placements)
        buckets[static_cast<size_t>(cover_bucket(t.origin.z, side) * side + cover_bucket(t.origin.x, side))].push_back(&t);
    for (const auto& b : buckets) {
        if (b.empty()) continue;
        auto mm = eng::MultiMesh::create();
        mm->mesh = mesh;
        mm->set_instance_count(static_cast<int>(b.size()));
        mm->use_colors = true;
        for (size_t n = 0; n < b.size(); ++n) {
            mm->set_instance_transform(static_cast<int>(n), *b[n]);
            // Under the trees the same blades grow darker and cooler than on open meadow.
            const float open = std::clamp(meadow_at(b[n]->origin), 0.0f, 1.0f);
            mm->set_instance_color(static_cast<int>(n), Color(0.55f, 0.62f, 0.5f).lerp(Color(1.0f, 1.0f, 1.0f), open));
            _register(mm.get(), static_cast<int>(n), b[n]->origin, b[n]->origin.y + ground_off);
        }
        _add_cover_chunk(mm, mat);
    }
}

eng::MultiMeshInstance3D* Island3D::_single_multimesh(const std::vector<Transform3D>& placements,
                                                      const std::shared_ptr<eng::Mesh>& mesh, const char* name,
                                                      bool shadows, const std::vector<float>& grounds) {
    auto mm = eng::MultiMesh::create();
    mm->mesh = mesh;
    mm->set_instance_count(static_cast<int>(placements.size()));
    for (size_t n = 0; n < placements.size(); ++n) {
        mm->set_instance_transform(static_cast<int>(n), placements[n]);
        _register(mm.get(), static_cast<int>(n), placements[n].origin, grounds[n]);
    }
    auto* mi = add<eng::MultiMeshInstance3D>(name);
    mi->multimesh = mm;
    mi->cast_shadow = shadows ? eng::ShadowCasting::ON : eng::ShadowCasting::OFF;
    return mi;
}

void Island3D::_build_rocks(eng::Rng& rng) {
    auto stone = eng::StandardMaterial::create(Color(0.55f, 0.54f, 0.5f));
    stone->roughness = 0.9f;
    ProcTex::apply(stone, "stone", 2.0f);
    auto mesh = eng::PrimitiveMesh::mesh(MeshMerge::without_degenerate(eng::PrimitiveMesh::sphere(0.5f, 0.7f, 7, 4)), stone);
    std::vector<Transform3D> placed;
    std::vector<float> grounds;
    for (int tries = 0; tries < 2500 && placed.size() < 260; ++tries) {
        const Vec3 p = draw_spot(rng);
        const float x = p.x, z = p.z;
        const float h = height_at(p);
        if (h < -0.5f || flat_dist(p, spawn_point) < 5.0f) continue;
        const float s = rng.randf_range(0.15f, 0.5f);
        const float rx = rng.randf_range(-0.3f, 0.3f);
        const float ry = rng.randf() * eng::TAU;
        const float rz = rng.randf_range(-0.3f, 0.3f);
        const float sx = s * rng.randf_range(0.8f, 1.3f);
        const float sy = s * rng.randf_range(0.5f, 0.9f);
        const eng::Basis b = eng::Basis::from_axis_angle(Vec3(1, 0, 0), rx)
                                 .rotated(Vec3(0, 1, 0), ry)
                                 .rotated(Vec3(0, 0, 1), rz);
        placed.emplace_back(b.scaled_local(Vec3(sx, sy, s)), Vec3(x, h - s * 0.15f, z));
        grounds.push_back(h);
    }
    // Below high: five-sided, in chunks that end at PEBBLE_END, and no shadows (too small to show).
    _pebble_cover = LeanCover{};
    _pebble_cover.first = _decor.size();
    _pebble_cover.full.push_back(_single_multimesh(placed, mesh, "Pebbles", true, grounds));
    _pebble_cover.mesh = eng::PrimitiveMesh::mesh(MeshMerge::without_degenerate(eng::PrimitiveMesh::sphere(0.5f, 0.7f, 5, 3)), stone);
    _pebble_cover.name = "PebbleChunk";
    _pebble_cover.side = PEBBLE_CHUNKS;
    for (int l = 0; l < 2; ++l) _pebble_cover.end[static_cast<size_t>(l)] = PEBBLE_END[l];
    _lay_out_lean(_pebble_cover, _grass_detail);
}

void Island3D::_build_flowers(eng::Rng& rng) {
    _flower_cover = LeanCover{};
    _flower_cover.first = _decor.size();
    for (const Color& c : FLOWER_COLOURS) {
        auto m = eng::StandardMaterial::create(c);
        m->emission_enabled = true;
        m->emission = c * 0.15f;
        m->emission.a = 1.0f;
        auto mesh = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::sphere(0.05f, 0.07f, 6, 3), m);
        std::vector<Transform3D> placed;
        std::vector<float> grounds;
        for (int tries = 0; tries < 3000 && placed.size() < 450; ++tries) {
            const Vec3 p = draw_spot(rng);
            const float h = height_at(p);
            if (h < 2.0f || slope_at(p) > 0.4f || flat_dist(p, spawn_point) < 5.0f) continue;
            placed.emplace_back(eng::Basis(), Vec3(p.x, h + rng.randf_range(0.2f, 0.35f), p.z));
            grounds.push_back(h);
        }
        _flower_cover.full.push_back(_single_multimesh(placed, mesh, "Flowers", false, grounds));
        _flower_cover.colours.push_back(c);
    }
    // The lean heads: a six-sided double pyramid, lit by the grass shader as a seed head of the
    // instance's colour, which sways and fades out like the grass.
    auto head = [](int sides) {
        eng::SurfaceArrays s = MeshMerge::without_degenerate(eng::PrimitiveMesh::sphere(0.05f, 0.07f, sides, 2));
        s.colors.assign(s.positions.size(), Color(1.0f, 1.0f, 1.0f, 0.0f));
        return eng::PrimitiveMesh::mesh(std::move(s));
    };
    _flower_cover.mesh = head(6);
    // Past FAR_CLUMPS[0] a head is two or three pixels across: three sides are enough there.
    _flower_cover.far_mesh = head(3);
    auto mat = grass_material(noise_tex, CoverLook{GRASS_LOOK.base_a, GRASS_LOOK.base_b, GRASS_LOOK.tip_a, GRASS_LOOK.tip_b, 0.45f, 0.6f, true});
    mat->set_shader_parameter("tint_heads", true);
    mat->set_shader_parameter("lift", 0.27f);
    mat->set_shader_parameter("glow", 0.15f);
    _flower_cover.mat = mat;
    _flower_cover.name = "FlowerChunk";
    _flower_cover.side = FLOWER_CHUNKS;
    for (int l = 0; l < 2; ++l) {
        const size_t i = static_cast<size_t>(l);
        _flower_cover.end[i] = FLOWER_END[l] + 0.25f * (2.0f * HALF / static_cast<float>(_flower_cover.side));
    }
    _lay_out_lean(_flower_cover, _grass_detail);
}

// Moves every piece of a cover between its full multimeshes (high) and its lean chunks (below),
// each keeping its place and whether it is hidden.
void Island3D::_lay_out_lean(LeanCover& k, int level) {
    if (k.full.empty()) return;
    const bool lean = level < 2;
    if (&k == &_flower_cover && lean) {
        k.mat->set_shader_parameter("vis_end", FLOWER_END[level]);
        k.mat->set_shader_parameter("vis_fade", FLOWER_FADE[level]);
    }
    if (lean != k.lean) {
        k.lean = lean;
        const int b = k.side;
        std::vector<std::vector<std::pair<size_t, size_t>>> buckets(lean ? static_cast<size_t>(b * b) : 0u);  // entry, part
        size_t e = k.first;
        for (size_t c = 0; c < k.full.size(); ++c) {
            eng::MultiMesh* full = k.full[c]->multimesh.get();
            for (int i = 0; i < full->get_instance_count(); ++i, ++e) {
                Decor& d = _decor[e];
                if (lean) {
                    buckets[static_cast<size_t>(cover_bucket(d.pos.z, b) * b + cover_bucket(d.pos.x, b))].emplace_back(e, c);
                } else {
                    full->set_instance_transform(i, d.mm->get_instance_transform(d.index));
                    d.mm = full;
                    d.index = i;
                }
            }
            k.full[c]->set_visible(!lean);
        }
        for (eng::MultiMeshInstance3D* mi : k.parts) mi->queue_free();
        k.parts.clear();
        for (const auto& entries : buckets) {
            if (entries.empty()) continue;
            auto mm = eng::MultiMesh::create();
            mm->mesh = k.mesh;
            mm->use_colors = !k.colours.empty();
            mm->set_instance_count(static_cast<int>(entries.size()));
            for (size_t n = 0; n < entries.size(); ++n) {
                Decor& d = _decor[entries[n].first];
                mm->set_instance_transform(static_cast<int>(n), d.mm->get_instance_transform(d.index));
                if (mm->use_colors) mm->set_instance_color(static_cast<int>(n), k.colours[entries[n].second]);
                d.mm = mm.get();
                d.index = static_cast<int>(n);
            }
            auto* mi = add<eng::MultiMeshInstance3D>(k.name);
            mi->multimesh = mm;
            mi->material_override = k.mat;
            mi->cast_shadow = eng::ShadowCasting::OFF;
            k.parts.push_back(mi);
        }
    }
    if (lean)
        for (eng::MultiMeshInstance3D* mi : k.parts) mi->set_visibility_range_end(k.end[static_cast<size_t>(level)], 4.0f);
}

void Island3D::set_grass_density(float mult) {
    if (!std::isfinite(mult)) return;
    mult = std::clamp(mult, 0.0f, 1.0f);
    _grass_mult = mult;
    for (eng::MultiMeshInstance3D* mi : _grass_parts) {
        const int n = mi->multimesh->get_instance_count();
        const int shown = static_cast<int>(static_cast<float>(n) * mult);
        mi->multimesh->set_visible_instance_count(shown);
        mi->set_visible(shown > 0);
    }
}

void Island3D::_hide(Decor& d) {
    if (d.hidden) return;
    d.saved = d.mm->get_instance_transform(d.index);
    d.hidden = true;
    d.mm->set_instance_transform(d.index, Transform3D(eng::Basis::from_scale(Vec3(0.0001f)), d.saved.origin));
}

void Island3D::_update_decor(const Box& box) {
    if (_decor_cells.empty()) return;
    const int i0 = std::clamp(box.i0 - 1, 0, N - 1), i1 = std::clamp(box.i1 + 1, 0, N - 1);
    const int j0 = std::clamp(box.j0 - 1, 0, N - 1), j1 = std::clamp(box.j1 + 1, 0, N - 1);
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i)
            for (int e : _decor_cells[static_cast<size_t>(j * N + i)]) {
                Decor& d = _decor[static_cast<size_t>(e)];
                if (d.flooded || d.roofed) continue;
                const bool buried = height_at(d.pos) < d.ground - 0.06f;
                if (buried) {
                    _hide(d);
                } else if (d.hidden) {
                    d.mm->set_instance_transform(d.index, d.saved);
                    d.hidden = false;
                }
            }
}

void Island3D::clear_cover(const Transform3D& frame, Vec2 lo, Vec2 hi) {
    if (_decor_cells.empty() || !(lo.x < hi.x && lo.y < hi.y)) return;
    Vec3 a(1e9f), b(-1e9f);
    for (const Vec2& c : {lo, hi, Vec2(lo.x, hi.y), Vec2(hi.x, lo.y)}) {
        const Vec3 w = frame.xform(Vec3(c.x, 0.0f, c.y));
        a = glm::min(a, w);
        b = glm::max(b, w);
    }
    const int c0 = decor_cell(a), c1 = decor_cell(b);
    for (int j = c0 / N; j <= c1 / N; ++j)
        for (int i = c0 % N; i <= c1 % N; ++i)
            for (int e : _decor_cells[static_cast<size_t>(j * N + i)]) {
                Decor& d = _decor[static_cast<size_t>(e)];
                const Vec3 q = frame.xform_inv(d.pos);
                if (q.x < lo.x || q.x > hi.x || q.z < lo.y || q.z > hi.y) continue;
                _hide(d);
                d.roofed = true;
            }
}

void Island3D::flood_decor(float l) {
    if (!std::isfinite(l)) return;
    if (!_flood_sorted) {
        _flood_sorted = true;
        _flood_list.resize(_decor.size());
        for (size_t n = 0; n < _decor.size(); ++n) _flood_list[n] = static_cast<int>(n);
        std::stable_sort(_flood_list.begin(), _flood_list.end(),
                         [this](int a, int b) { return _decor[static_cast<size_t>(a)].ground < _decor[static_cast<size_t>(b)].ground; });
        _flood_ptr = 0;
    }
    while (_flood_ptr < _flood_list.size()) {
        Decor& d = _decor[static_cast<size_t>(_flood_list[_flood_ptr])];
        if (d.ground >= l - 0.05f) break;
        ++_flood_ptr;
        if (height_at(d.pos) > l + 0.05f) continue;  // the ground there was raised above the sea
        _hide(d);
        d.flooded = true;
    }
}

}  // namespace game
