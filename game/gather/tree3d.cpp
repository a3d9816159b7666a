/*
 * Assembles a tree from shared pieces and takes it through standing, falling, stump and growing
 * back. setup() draws the size and tint, then the _build methods record each piece through _part()
 * instead of making a node for it. From that one list _parts() makes the coarse copies for distant
 * drawing and _model_mesh() the tree's own merged mesh. Blows go from hit() to apply_hit(), or to
 * the host from a client, and at zero _fall() starts a tween that lands the logs and leaves a
 * stump, whose timer _process() counts. Starting a new movement kills the tween before it, as its
 * late steps would overwrite the new state.
 */
#include "game/gather/tree3d.h"
#include "game/gather/regrowth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <utility>

#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/render/surface_builder.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/core/settings.h"
#include "game/visual/burst.h"
#include "game/gather/forest_batch.h"
#include "game/gather/log3d.h"
#include "game/core/net_link.h"
#include "game/net/msg_gather.h"
#include "game/sound/sfx.h"
#include "game/visual/mesh_merge.h"
#include "game/visual/proc_tex.h"

namespace game {

using eng::Basis;
using eng::Color;
using eng::MeshInstance3D;
using eng::MeshRef;
using eng::PrimitiveMesh;
using eng::Transform3D;
using eng::Vec3;

namespace msg = proto::msg;

namespace {

// Marks a stump that does not grow back: infinity stays above zero however long the timer runs.
constexpr double NEVER = std::numeric_limits<double>::infinity();

// The shared pieces every tree is assembled from.
struct Kit {
    // The maps below are keyed by the addresses of these meshes. The kit is a static that holds
    // them for the whole run, so the keys stay valid.
    MeshRef trunk, palm_seg, blob, cone, frond, stump, cut, coconut, resin;
    // Coarser copies for the far chunks, by the full mesh they stand for (none: left out far away),
    // and coarser still for the chunks' shadows (none: casts no shadow there).
    std::map<const eng::Mesh*, eng::SurfaceArrays> far, shade;
    // The lower presets' far copies, [0] past the near chunks, [1] the distant ones and [2] the
    // farthest, and their shadows (none: the far copy or shadow above).
    std::map<const eng::Mesh*, eng::SurfaceArrays> lean[3], lean_shade;
    // The lower presets' own models of near trees: rounder than the far copies, coarser than the full.
    std::map<const eng::Mesh*, eng::SurfaceArrays> near_lean;
    // The farthest oaks' whole crown in one blob, spanning -1..1 on each axis, and its shadow a little
    // inside it (a crown drawn nearer in its blobs would otherwise shade itself where the blob bulges).
    eng::SurfaceArrays crown, crown_shade;
    eng::MaterialRef bark, palm_bark, pine_bark, dead_bark, wood, nut, amber;
};

// A sphere with fixed lumps, so a crown of a few blobs reads as leaves rather than balls.
eng::SurfaceArrays lumpy_blob(int radial, int rings) {
    eng::SurfaceArrays a = PrimitiveMesh::sphere(1.0f, 1.8f, radial, rings);
    for (size_t i = 0; i < a.positions.size(); ++i) {
        Vec3& p = a.positions[i];
        // The two wave terms add at most 0.1 and 0.05, so k lies between 0.85 and 1.15. They
        // depend on the position alone, so a given grid comes out the same each time.
        const float k = 1.0f + 0.1f * std::sin(3.1f * p.x + 1.0f) * std::sin(2.7f * p.y + 2.0f) * std::sin(3.3f * p.z + 0.5f) +
                        0.05f * std::sin(7.0f * p.x + 3.0f * p.z);
        p.x *= k;
        p.z *= k;
        // Height takes half of the change: k = 1.15 widens the blob by 15 percent but raises it by
        // 7.5.
        p.y *= 0.5f + 0.5f * k;
    }
    return a;
}

// A blade's triangles seen from both faces: the back ones wound the other way with flipped normals.
eng::SurfaceArrays two_sided(eng::SurfaceBuilder& sb) {
    // The normals must be there before the arrays are taken, since the back faces are made by
    // flipping them.
    sb.generate_normals();
    const eng::SurfaceArrays front = sb.commit_arrays();
    eng::SurfaceArrays both = front;
    // Reads from the front copy and appends to the other, so the loop does not run into the
    // triangles it adds. Taking the corners as 0, 2, 1 turns the winding around.
    for (size_t t = 0; t + 2 < front.positions.size(); t += 3)
        for (size_t k : {t, t + 2, t + 1}) {
            both.positions.push_back(front.positions[k]);
            both.normals.push_back(-front.normals[k]);
        }
    return both;
}

// A palm frond: a drooping midrib with a leaf blade either side, seen from both faces.
eng::SurfaceArrays frond_arrays(int sections) {
    const int SECTIONS = sections;
    constexpr float LEN = 2.6f;
    eng::SurfaceBuilder sb;
    sb.begin(false);
    Vec3 pm{0.0f}, pl{0.0f}, pr{0.0f};
    for (int j = 0; j <= SECTIONS; ++j) {
        const float k = static_cast<float>(j) / static_cast<float>(SECTIONS);
        // The midrib rises a little, then droops: at k = 0.5 it is at -0.075, and the tip ends 0.8
        // below the base and 2.6 out.
        const Vec3 m(0.0f, 0.5f * k - 1.3f * k * k, LEN * k);
        // The half width is greatest, 0.44, near k = 0.45. From k = 0.91 on the sine has reached
        // zero and the 0.02 remains, so the tip does not close to a point.
        const float w = 0.42f * std::sin(eng::PI * std::min(1.1f * k, 1.0f)) + 0.02f;
        const Vec3 l = m + Vec3(-w, -0.35f * w, 0.0f);
        const Vec3 r = m + Vec3(w, -0.35f * w, 0.0f);
        // The first pass has no earlier section to join to. Every later one adds four triangles,
        // so 10 sections make 40, and 80 with the back faces.
        if (j > 0) {
            for (const Vec3& v : {pm, pl, l, pm, l, m, pm, m, r, pm, r, pr}) sb.add_vertex(v);
        }
        pm = m;
        pl = l;
        pr = r;
    }
    return two_sided(sb);
}

// A far frond: the blade as one diamond either side of the midrib's bend, seen from both faces.
eng::SurfaceArrays frond_diamond() {
    constexpr float LEN = 2.6f;
    const Vec3 base(0.0f), mid(0.0f, 0.5f * 0.5f - 1.3f * 0.25f, LEN * 0.5f), tip(0.0f, 0.5f - 1.3f, LEN);
    // The width formula of frond_arrays() at k = 0.5, where 1.1 * 0.5 = 0.55, about 0.435.
    // Changing the curve there means changing it here and in mid, or the far fronds no longer
    // match the near ones.
    const float w = 0.42f * std::sin(eng::PI * 0.55f) + 0.02f;
    const Vec3 l = mid + Vec3(-w, -0.35f * w, 0.0f), r = mid + Vec3(w, -0.35f * w, 0.0f);
    eng::SurfaceBuilder sb;
    sb.begin(false);
    for (const Vec3& v : {base, l, mid, base, mid, r, mid, l, tip, mid, tip, r}) sb.add_vertex(v);
    return two_sided(sb);
}

// The face planes (xyz outward normal, w distance) of a blob's sphere without its lumps, shrunk by
// `k`: the lumps only push its vertices outward (by 0.85 at least), so this hull lies inside the blob.
std::vector<eng::Vec4> blob_hull(int radial, int rings, float k) {
    const eng::SurfaceArrays a = PrimitiveMesh::sphere(1.0f, 1.8f, radial, rings);
    std::vector<eng::Vec4> out;
    for (size_t t = 0; t + 2 < a.indices.size(); t += 3) {
        const Vec3 p0 = a.positions[a.indices[t]], p1 = a.positions[a.indices[t + 1]], p2 = a.positions[a.indices[t + 2]];
        const Vec3 n = glm::cross(p1 - p0, p2 - p0);
        // Triangles without area, such as those that collapse at a sphere's poles, have no usable
        // normal and would give a broken plane.
        if (glm::length(n) < 1e-6f) continue;
        Vec3 u = glm::normalize(n);
        // The sphere is centred on the origin, so a normal pointing away from the face's own
        // corner points inward and is turned around, whatever the winding.
        if (glm::dot(u, p0) < 0.0f) u = -u;
        // Shrinking moves each plane toward the centre: a face at distance 0.9 with k = 0.8 gives
        // a plane at 0.72.
        out.emplace_back(u, glm::dot(u, p0) * k);
    }
    return out;
}

// A crown part that hides what lies inside it, in its own mesh's space: a blob (inside its hull)
// or a tier (a cone, apex up, `inner` of its radius surely enclosed by its coarse faces).
struct Solid {
    Transform3D to_local;
    bool cone;
    float inner;
    const std::vector<eng::Vec4>* hull;
    // Takes a point in the space the parts are placed in, the crown's own, and brings it into the
    // solid's mesh space, where the tests below need no scale or turn.
    bool holds(const Vec3& world) const {
        const Vec3 q = to_local.xform(world);
        if (cone) {
            // The cone mesh is 1 tall around its centre, with its base at -0.5. Stopping at -0.45
            // keeps points close to the base face counted as outside.
            if (q.y <= -0.45f || q.y >= 0.5f) return false;
            // At height y the full cone has radius 0.5 - y. At y = 0 with inner 0.8 a point counts
            // as inside up to 0.4.
            return std::sqrt(q.x * q.x + q.z * q.z) < (0.5f - q.y) * inner;
        }
        // The hull lies inside the unlumped sphere: most points fall outside that first.
        if (q.x * q.x + q.z * q.z + q.y * q.y * (1.0f / 0.81f) > 1.0f) return false;
        // A point must lie below every plane; one exactly on a face counts as outside, so the
        // triangle it belongs to is kept.
        for (const eng::Vec4& pl : *hull)
            if (pl.x * q.x + pl.y * q.y + pl.z * q.z >= pl.w) return false;
        return true;
    }
};

// The triangles of part `self` (arrays `a` placed by `xf`) not wholly inside another of the solids: a
// triangle inside another solid of the crown is never seen nor casts a shadow of its own.
eng::SurfaceArrays outside_others(const eng::SurfaceArrays& a, const Transform3D& xf, int self, const std::vector<Solid>& solids) {
    // Which other solids hold each vertex, once per vertex (a crown has far fewer than 64 parts).
    std::vector<uint64_t> in(a.positions.size(), 0);
    // Bit s of a vertex's mask stands for solid s. The part's own solid is left out, or its inner
    // vertices would make it hide itself.
    for (size_t v = 0; v < a.positions.size(); ++v) {
        const Vec3 p = xf.xform(a.positions[v]);
        for (size_t s = 0; s < solids.size() && s < 64; ++s)
            if (static_cast<int>(s) != self && solids[s].holds(p)) in[v] |= uint64_t(1) << s;
    }
    // The masks are combined with AND because one solid must hold all three corners: masks 011,
    // 010 and 110 share solid 1 and the triangle goes, while 01, 10 and 01 share none and it
    // stays. The solids are convex, so holding the corners means holding the whole triangle.
    return MeshMerge::kept(a, [&](uint32_t i, uint32_t j, uint32_t m) { return (in[i] & in[j] & in[m]) == 0; });
}

eng::StandardMaterialRef plain(const Color& c, float rough = 0.9f) {
    auto m = eng::StandardMaterial::create(c);
    m->roughness = rough;
    return m;
}

const Kit& kit() {
    static Kit k;
    // The trunk mesh marks the kit as built. The order below matters: the full meshes come first
    // because their addresses are the maps' keys, then far and shade, from which several of the
    // lean copies are made.
    if (k.trunk) return k;
    k.bark = ProcTex::mat(Color(0.42f, 0.29f, 0.18f), "bark");
    k.palm_bark = ProcTex::mat(Color(0.6f, 0.47f, 0.32f), "bark", 0.9f, 1.4f);
    k.pine_bark = ProcTex::mat(Color(0.5f, 0.3f, 0.2f), "bark", 0.9f, 1.6f);
    k.dead_bark = ProcTex::mat(Color(0.4f, 0.37f, 0.33f), "bark", 0.9f, 1.2f);
    k.wood = ProcTex::mat(Color(0.85f, 0.7f, 0.48f), "wood", 0.9f, 3.0f);
    k.nut = plain(Color(0.36f, 0.24f, 0.12f), 0.7f);
    auto amber = plain(Color(0.85f, 0.5f, 0.12f), 0.15f);
    amber->emission_enabled = true;
    amber->emission = Color(0.5f, 0.25f, 0.03f);
    k.amber = amber;
    k.trunk = PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.2f, 0.32f, 3.0f, 8, 1, true, false));
    k.palm_seg = PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.16f, 0.2f, 1.0f, 7, 1, false, false));
    k.blob = PrimitiveMesh::mesh(lumpy_blob(10, 6));
    k.cone = PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.0f, 1.0f, 1.0f, 9, 1, false, true));
    k.frond = PrimitiveMesh::mesh(frond_arrays(10));
    k.stump = PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.24f, 0.34f, 0.45f, 8), k.bark);
    k.cut = PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.23f, 0.23f, 0.02f, 8), k.wood);
    k.coconut = PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.13f, 0.26f, 6, 4));
    k.resin = PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.07f, 0.12f, 6, 3));
    k.far[k.trunk.get()] = PrimitiveMesh::cylinder(0.2f, 0.32f, 3.0f, 5, 1, false, false);
    k.far[k.palm_seg.get()] = PrimitiveMesh::cylinder(0.16f, 0.2f, 1.0f, 4, 1, false, false);
    k.far[k.blob.get()] = lumpy_blob(6, 4);
    k.far[k.cone.get()] = PrimitiveMesh::cylinder(0.0f, 1.0f, 1.0f, 6, 1, false, true);
    k.far[k.frond.get()] = frond_arrays(4);
    // Gives each vertex an entry in the custom channel. _model_mesh() puts a part's lighten into
    // the x of that channel for materials with a shader.
    for (auto& [mesh, a] : k.far) a.custom.assign(a.positions.size(), eng::Vec4(0.0f));
    // A thin trunk under a crown shows little of a shadow; crowns cast it.
    k.shade[k.blob.get()] = PrimitiveMesh::sphere(1.0f, 1.8f, 5, 3);
    k.shade[k.cone.get()] = PrimitiveMesh::cylinder(0.0f, 1.0f, 1.0f, 5, 1, false, false);
    k.shade[k.frond.get()] = frond_arrays(3);
    k.shade[k.palm_seg.get()] = PrimitiveMesh::cylinder(0.16f, 0.2f, 1.0f, 3, 1, false, false);
    // Far chunks at the lower presets: the same crowns without their slivers, fronds as diamonds.
    // The distant ones coarser again: a few pixels wide, their facets do not show.
    k.lean[0][k.blob.get()] = ForestBatch::without_slivers(k.far[k.blob.get()]);
    k.lean[0][k.cone.get()] = ForestBatch::without_slivers(k.far[k.cone.get()]);
    k.lean[0][k.frond.get()] = frond_diamond();
    k.lean[0][k.palm_seg.get()] = PrimitiveMesh::cylinder(0.16f, 0.2f, 1.0f, 3, 1, false, false);
    k.lean[1][k.blob.get()] = ForestBatch::without_slivers(lumpy_blob(5, 3));
    k.lean[1][k.cone.get()] = ForestBatch::without_slivers(PrimitiveMesh::cylinder(0.0f, 1.0f, 1.0f, 5, 1, false, true));
    k.lean[1][k.frond.get()] = frond_diamond();
    k.lean[1][k.trunk.get()] = PrimitiveMesh::cylinder(0.2f, 0.32f, 3.0f, 4, 1, false, false);
    k.lean[1][k.palm_seg.get()] = PrimitiveMesh::cylinder(0.16f, 0.2f, 1.0f, 3, 1, false, false);
    // The farthest ones a few pixels across: an oak's crown as one blob, trunks of three sides, a palm's
    // trunk in three segments and its fronds as flat diamonds.
    k.lean[2][k.trunk.get()] = PrimitiveMesh::cylinder(0.2f, 0.32f, 3.0f, 3, 1, false, false);
    k.lean[2][k.palm_seg.get()] = PrimitiveMesh::cylinder(0.16f, 0.2f, 1.0f, 3, 1, false, false);
    k.lean[2][k.frond.get()] = k.lean[1][k.frond.get()];
    // The lumps leave the blob's bounds uneven. The block below moves and scales it to -1..1 on
    // each axis, so _parts() can fit it to a crown by scaling with half the crown's size.
    k.crown = ForestBatch::without_slivers(lumpy_blob(7, 3));
    {
        const eng::AABB b = k.crown.aabb();
        for (Vec3& p : k.crown.positions) p = (p - b.center()) / (b.size * 0.5f);
    }
    // Runs after the last lean copy is stored and before the welding, so the welded arrays carry
    // the channel too.
    for (auto& m : k.lean)
        for (auto& [mesh, a] : m) a.custom.assign(a.positions.size(), eng::Vec4(0.0f));
    k.crown.custom.assign(k.crown.positions.size(), eng::Vec4(0.0f));
    k.crown_shade = ForestBatch::without_slivers(PrimitiveMesh::sphere(0.9f, 1.8f, 6, 3));
    k.near_lean[k.blob.get()] = ForestBatch::without_slivers(lumpy_blob(10, 5));
    k.near_lean[k.frond.get()] = frond_arrays(6);
    k.lean_shade[k.blob.get()] = ForestBatch::without_slivers(k.shade[k.blob.get()]);
    k.lean_shade[k.cone.get()] = ForestBatch::without_slivers(k.shade[k.cone.get()]);
    k.lean_shade[k.frond.get()] = frond_diamond();
    // Below high the leaves' corners are shared wherever they agree (their shader reads no uv), and
    // so are their shadows': the vertex stage runs once for each.
    auto weld = [](std::map<const eng::Mesh*, eng::SurfaceArrays>& m) {
        // Looks the key up with find(), as not every map has all three; operator[] would add an
        // empty copy, and _parts() would then draw that instead of falling back.
        for (const eng::Mesh* key : {k.blob.get(), k.cone.get(), k.frond.get()})
            if (auto it = m.find(key); it != m.end()) it->second = MeshMerge::welded(it->second);
    };
    for (auto& m : k.lean) weld(m);
    weld(k.near_lean);
    weld(k.lean_shade);
    k.crown = MeshMerge::welded(k.crown);
    k.crown_shade = MeshMerge::welded(k.crown_shade);
    return k;
}

// A static inside a function is made on first use, so the cache is ready whenever the first tree
// asks for a material.
std::map<std::string, eng::ShaderMaterialRef>& foliage_cache() {
    static std::map<std::string, eng::ShaderMaterialRef> cache;
    return cache;
}

}  // namespace

Tree3D::Tree3D() : eng::Node3D("Tree3D") {}
Tree3D::~Tree3D() = default;

// Builds a right-handed basis whose y axis is the given direction; a zero vector counts as
// straight up. Straight up gives x = (-1, 0, 0) and z = (0, 0, -1), a half turn about y, which the
// round pieces placed with it hardly show.
eng::Basis Tree3D::basis_up(const Vec3& up_in) {
    const Vec3 up = eng::safe_normalize(up_in, Vec3(0, 1, 0));
    Vec3 x = glm::cross(up, Vec3(0.0f, 0.0f, -1.0f));
    // When the direction runs along z the cross product vanishes and cannot be normalised. The x
    // axis is at right angles to it then, so it steps in.
    x = glm::length(x) < 0.01f ? Vec3(1.0f, 0.0f, 0.0f) : glm::normalize(x);
    const Vec3 z = glm::normalize(glm::cross(x, up));
    return Basis(x, up, z);
}

eng::Color Tree3D::quantised_tint(const Color& c) {
    auto q = [](float v) { return std::round(v / TINT_STEP) * TINT_STEP; };
    return Color(q(c.r), q(c.g), q(c.b), 1.0f);
}

// Quantises before writing, so two tints that round to the same steps share a key. A channel of
// 0.2 becomes 51 and is written as 33; clamping keeps each channel to two digits, and six digits
// with the end mark fit the buffer.
std::string Tree3D::tint_key(const Color& c) {
    const Color q = quantised_tint(c);
    auto byte = [](float v) { return static_cast<unsigned>(std::lround(eng::clampf(v, 0.0f, 1.0f) * 255.0f)); };
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x", byte(q.r), byte(q.g), byte(q.b));
    return buf;
}

// Trees whose tints round alike share one material, which also lets their leaves go into one
// surface. The shader gets the rounded tint, so the shade does not depend on which tree asked
// first.
eng::ShaderMaterialRef Tree3D::foliage_material(const Color& tint) {
    auto& cache = foliage_cache();
    auto& slot = cache[tint_key(tint)];
    if (!slot) {
        slot = eng::ShaderMaterial::create("foliage");
        slot->set_shader_parameter("tint", quantised_tint(tint));
    }
    return slot;
}

size_t Tree3D::foliage_cache_size() { return foliage_cache().size(); }

// ---- set-up and model ----

// Hue, then saturation, then value: seeded draws in a fixed order, the same on every peer.
// A saturation range of zero width draws nothing.
Color Tree3D::_draw_tint(eng::Rng& rng, float hue, float hue_spread, float sat_lo, float sat_hi, float val_lo, float val_hi) {
    const float h = hue + rng.randf_range(-hue_spread, hue_spread);
    const float sat = sat_hi > sat_lo ? rng.randf_range(sat_lo, sat_hi) : sat_lo;
    const float val = rng.randf_range(val_lo, val_hi);
    return Color::from_hsv(h, sat, val);
}

// Draws in a fixed order, then builds. Size, tint and canopy height must be set before _build(),
// which reads them. The logs and hit points set here are replaced by make_ancient(), so that has
// to come after.
void Tree3D::setup(Kind k, eng::Rng& rng) {
    kind = k;
    // The size first for every kind; a pine then draws its own.
    s = rng.randf_range(0.85f, 1.25f);
    switch (k) {
        case OAK:
            _tint = _draw_tint(rng, 0.27f, 0.035f, 0.55f, 0.7f, 0.42f, 0.58f);
            max_hp = TREE_HP;
            logs = 3;
            _canopy_y = 3.3f;
            break;
        case PINE:
            s = rng.randf_range(0.9f, 1.3f);
            _tint = _draw_tint(rng, 0.38f, 0.03f, 0.5f, 0.65f, 0.26f, 0.36f);
            max_hp = TREE_HP;
            logs = 4;
            _canopy_y = 4.2f;
            break;
        case PALM:
            // The two saturation bounds are equal, so a palm's tint takes two draws where an oak's
            // takes three.
            _tint = _draw_tint(rng, 0.25f, 0.02f, 0.62f, 0.62f, 0.5f, 0.62f);
            max_hp = TREE_HP;
            logs = 2;
            _canopy_y = 5.2f;
            break;
        case SNAG:
            // A fixed colour, drawn from nothing. It has no foliage material; _hit_fx() uses it
            // for the bits that come off.
            _tint = Color(0.45f, 0.4f, 0.33f);
            max_hp = SNAG_HP;
            logs = 1;
            _canopy_y = 2.4f;
            break;
    }
    // Filled after the switch, once the kind has set its maximum.
    hp = max_hp;
    _build(rng);
    add_to_group("trees");
}

// Records a piece instead of adding a node for it. The pointers stored go into the kit's maps,
// whose entries stay where they are; a null pointer means that the piece has no far copy or casts
// no far shadow.
void Tree3D::_part(const MeshRef& mesh, const Transform3D& xf, const eng::MaterialRef& material, float lighten) {
    const Kit& k = kit();
    auto it = k.far.find(mesh.get());
    auto sh = k.shade.find(mesh.get());
    _far_parts.push_back({it != k.far.end() ? &it->second : nullptr, sh != k.shade.end() ? &sh->second : nullptr, xf, material,
                          std::max(lighten, 0.0f), nullptr, nullptr});
    // Entry i here belongs to entry i of _far_parts. The two lists must grow together, as _parts()
    // and _model_mesh() read them side by side.
    _far_mesh.push_back(mesh.get());
}

// Sets up three nested nodes: _yaw faces the fall, _pivot tips, sinks and scales, and _content
// holds the tree's own turn, size and shake. Keeping them apart lets a shake and a tween move the
// tree without overwriting each other.
void Tree3D::_build(eng::Rng& rng) {
    _yaw = add<eng::Node3D>("Yaw");
    _pivot = _yaw->add<eng::Node3D>("Pivot");
    _content = _pivot->add<eng::Node3D>("Content");
    // Drawn before any piece, so moving this line would change the look of every tree built from
    // the same seed.
    _content_yaw = rng.randf() * eng::TAU;
    _place_content(Vec3(0.0f), 0.0f);
    switch (kind) {
        case OAK: _build_oak(rng); break;
        case PINE: _build_pine(rng); break;
        case SNAG: _build_snag(rng); break;
        case PALM: _build_palm(rng); break;
    }
    // Its mesh is made when it is first shown: far off its chunk draws it.
    _model = _content->add<MeshInstance3D>("MergedMesh");
    if (Settings* st = Settings::get()) st->far_cull(_model);
    _build_stump();
    _build_body();
    // A standing tree needs no frame calls; a blow or the change to a stump turns them on.
    set_process(false);
}

void Tree3D::_build_oak(eng::Rng& rng) {
    const Kit& k = kit();
    auto leaves = foliage_material(_tint);
    _part(k.trunk, Transform3D(Basis(), Vec3(0.0f, 1.4f, 0.0f)), k.bark);
    const int n = static_cast<int>(rng.randi_range(5, 7));
    for (int i = 0; i < n; ++i) {
        // Spreads the blobs evenly around the trunk, then shifts each a little: six stand 60
        // degrees apart, give or take about 17 each.
        const float a = eng::TAU * static_cast<float>(i) / static_cast<float>(n) + rng.randf_range(-0.3f, 0.3f);
        const float r = rng.randf_range(0.7f, 1.1f);
        const float sc = rng.randf_range(0.85f, 1.25f);
        const float up = sc * rng.randf_range(0.8f, 1.0f);
        const float y = _canopy_y + rng.randf_range(-0.3f, 0.4f);
        _part(k.blob, Transform3D(Basis::from_scale(Vec3(sc, up, sc)), Vec3(std::cos(a) * r, y, std::sin(a) * r)), leaves, 0.0f);
    }
    // A larger blob on top closes the middle of the ring. It takes no draws and is the one part of
    // the crown that is lightened.
    _part(k.blob, Transform3D(Basis::from_scale(Vec3(1.35f)), Vec3(0.0f, _canopy_y + 0.7f, 0.0f)), leaves, 0.08f);
}

void Tree3D::_build_pine(eng::Rng& rng) {
    const Kit& k = kit();
    auto needles = foliage_material(_tint);
    // The trunk mesh is 3 tall, so 1.9 makes it 5.7. Centred at 2.75, it reaches from -0.1 to 5.6.
    _part(k.trunk, Transform3D(Basis::from_scale(Vec3(0.8f, 1.9f, 0.8f)), Vec3(0.0f, 2.75f, 0.0f)), k.pine_bark);
    const int n = static_cast<int>(rng.randi_range(4, 5));
    for (int i = 0; i < n; ++i) {
        // Runs from 0 at the lowest tier to 1 at the top. At least four tiers are drawn, so the
        // divisor is not zero.
        const float kk = static_cast<float>(i) / static_cast<float>(n - 1);
        const float r = eng::lerp(1.75f, 0.55f, kk) * rng.randf_range(0.9f, 1.1f);
        const float h = eng::lerp(1.9f, 1.3f, kk);
        const float yaw = rng.randf() * eng::TAU;
        const Basis b = Basis::from_euler(Vec3(0.0f, yaw, 0.0f)) * Basis::from_scale(Vec3(r, h, r));
        // The cone is centred on its middle, so half its height is added to set its base. With
        // four tiers the bases lie at 2.3, 3.5, 4.7 and 5.9 and the heights go from 1.9 to 1.3, so
        // each tip reaches into the tier above.
        _part(k.cone, Transform3D(b, Vec3(0.0f, 2.3f + 3.6f * kk + h * 0.5f, 0.0f)), needles, 0.08f * kk);
    }
}

void Tree3D::_build_snag(eng::Rng& rng) {
    const Kit& k = kit();
    // Drawn into variables one at a time. As arguments of one call the two draws could run in
    // either order.
    const float lean_x = rng.randf_range(-0.18f, 0.18f);
    const float lean_z = rng.randf_range(-0.18f, 0.18f);
    const Basis lean = Basis::from_euler(Vec3(lean_x, 0.0f, lean_z));
    const float tall = rng.randf_range(0.8f, 1.0f);
    _part(k.trunk, Transform3D(lean * Basis::from_scale(Vec3(0.95f, tall, 0.95f)), lean * Vec3(0.0f, 1.35f, 0.0f)), k.dead_bark);
    const int branches = static_cast<int>(rng.randi_range(2, 3));
    for (int i = 0; i < branches; ++i) {
        const float a = rng.randf() * eng::TAU;
        const float tilt = rng.randf_range(0.7f, 1.1f);
        const float len = rng.randf_range(0.8f, 1.3f);
        const float y = rng.randf_range(1.4f, 2.5f);
        // A unit vector leaning tilt away from straight up, toward the side a of the trunk.
        const Vec3 dir(std::cos(a) * std::sin(tilt), std::cos(tilt), std::sin(a) * std::sin(tilt));
        const Vec3 root = lean * Vec3(std::cos(a) * 0.12f, y, std::sin(a) * 0.12f);
        const Basis b = basis_up(lean * dir) * Basis::from_scale(Vec3(0.6f, len, 0.6f));
        // The branch piece is 1 long and centred, so moving it by half of len puts its foot at
        // root. Everything goes through lean, or the branches would stand off the slanted trunk.
        _part(k.palm_seg, Transform3D(b, root + lean * dir * (0.5f * len)), k.dead_bark);
    }
    for (int i = 0; i < 3; ++i) {
        const float a = rng.randf() * eng::TAU;
        const float y = rng.randf_range(0.5f, 1.6f);
        // At 0.27 from the axis the drops sit at the bark, and they follow the trunk's lean.
        _part(k.resin, Transform3D(Basis::from_scale(Vec3(1.0f, 1.6f, 1.0f)), lean * Vec3(std::cos(a) * 0.27f, y, std::sin(a) * 0.27f)), k.amber);
    }
}

void Tree3D::_build_palm(eng::Rng& rng) {
    const Kit& k = kit();
    const float lean_x = rng.randf_range(-1.0f, 1.0f);
    const float lean_z = rng.randf_range(-1.0f, 1.0f);
    Vec3 lean(lean_x, 0.0f, lean_z);
    // Two draws near zero give no direction, so the x axis is the fallback. The length is drawn
    // separately, so the direction does not decide how far the palm leans.
    lean = eng::safe_normalize(lean, Vec3(1, 0, 0)) * rng.randf_range(0.4f, 1.0f);
    Vec3 prev(0.0f);
    for (int i = 0; i < 6; ++i) {
        const float kk = static_cast<float>(i + 1) / 6.0f;
        // The sideways part grows with the square of the height, so the trunk starts upright and
        // bends more toward the top. Halfway, at 2.6, it has gone 0.4 of lean, and 1.6 of it at
        // the top.
        const Vec3 end = lean * (1.6f * kk * kk) + Vec3(0.0f, 5.2f * kk, 0.0f);
        const Vec3 d = end - prev;
        const float w = 1.0f - 0.15f * kk;
        // Eight percent longer than the gap, so neighbouring segments overlap and the bends show
        // no cracks.
        const Basis b = basis_up(d) * Basis::from_scale(Vec3(w, 1.08f * glm::length(d), w));
        _part(k.palm_seg, Transform3D(b, (prev + end) * 0.5f), k.palm_bark);
        prev = end;
    }
    auto fronds = foliage_material(_tint);
    const int n = static_cast<int>(rng.randi_range(7, 9));
    for (int f = 0; f < n; ++f) {
        const float tilt = rng.randf_range(-0.25f, 0.15f);
        const float yaw = eng::TAU * static_cast<float>(f) / static_cast<float>(n) + rng.randf_range(-0.2f, 0.2f);
        const float sc = rng.randf_range(0.85f, 1.1f);
        const Basis b = Basis::from_euler(Vec3(tilt, yaw, 0.0f)) * Basis::from_scale(Vec3(sc));
        _part(k.frond, Transform3D(b, prev), fronds, 0.0f);
    }
    for (int c = 0; c < 3; ++c) {
        // 2.1 radians is about a third of a turn. The places are fixed and use no draws.
        const float a = 2.1f * static_cast<float>(c);
        _part(k.coconut, Transform3D(Basis(), prev + Vec3(0.15f * std::cos(a), -0.15f, 0.15f * std::sin(a))), k.nut);
    }
    // Takes the height from the trunk as built, replacing the value from setup(), so the leaf
    // burst in _hit_fx() starts at the crown.
    _canopy_y = prev.y;
}

// The stump hangs on the tree itself, outside _yaw and _pivot, so it stays in place while the
// trunk tips and shrinks. The cut is its child and follows its scale and visibility.
void Tree3D::_build_stump() {
    const Kit& k = kit();
    _stump = add<MeshInstance3D>("Stump");
    _stump->mesh = k.stump;
    _stump->set_position(Vec3(0.0f, 0.2f, 0.0f));
    _stump->set_scale(Vec3(s));
    auto* cut = _stump->add<MeshInstance3D>("Cut");
    cut->mesh = k.cut;
    cut->set_position(Vec3(0.0f, 0.23f, 0.0f));
    _stump->hide();
}

void Tree3D::_build_body() {
    _body = add<eng::StaticBody3D>("Body");
    const float h = ancient ? 4.5f : 3.0f;
    // The collider also hangs on the tree itself, so shaking and tipping the trunk do not move it.
    _body->add_shape(eng::Shape3D::cylinder(collision_radius(), h), Transform3D(Basis(), Vec3(0.0f, h * 0.5f, 0.0f)));
    _body->set_collision_layer(BODY_LAYER);
    _body->set_collision_mask(0);
    _body->set_meta("tree", this);
}

bool Tree3D::collider_on() const { return _body && _body->get_collision_layer() == BODY_LAYER; }

void Tree3D::_set_body(bool on) {
    if (_body) _body->set_collision_layer(on ? BODY_LAYER : collision_layer::NONE);
}

// Writes the whole transform anew from the kept yaw, the size and the given offset. Nothing adds
// up from frame to frame, and a zero offset and tilt put the tree back exactly.
void Tree3D::_place_content(const Vec3& offset, float tilt) {
    if (_content)
        _content->set_transform(Transform3D(Basis::from_euler(Vec3(0.0f, _content_yaw, tilt)) * Basis::from_scale(Vec3(s)), offset));
}

void Tree3D::make_ancient() {
    // Does nothing for other kinds or on a second call, which would otherwise scale the stump up
    // again.
    if (kind != OAK || ancient) return;
    ancient = true;
    max_hp = 3.0 * TREE_HP;
    hp = max_hp;
    logs = 4;
    if (_yaw) _yaw->set_scale(Vec3(1.5f));
    // The stump is no child of _yaw, so the larger scale above does not reach it.
    if (_stump) _stump->set_scale(_stump->get_scale() * 1.5f);
    if (_body) {
        // The old cylinder goes first, or the body would keep both.
        _body->clear_shapes();
        _body->add_shape(eng::Shape3D::cylinder(collision_radius(), 4.5f), Transform3D(Basis(), Vec3(0.0f, 2.25f, 0.0f)));
    }
    add_to_group("ancient");
    _changed();
}

float Tree3D::fall_length() const {
    float l = 3.6f;
    switch (kind) {
        case OAK: l = ancient ? 5.4f : 3.6f; break;
        case PINE: l = 5.6f; break;
        case PALM: l = 5.2f; break;
        case SNAG: l = 2.6f; break;
    }
    // The lengths are for size 1. An ancient oak's 5.4 is the common 3.6 times the 1.5 by which it
    // is scaled.
    return l * s;
}

// Level and away from the given point, so the tree falls away from whoever struck it. From closer
// than 0.01 there is no clear direction and it falls toward -z.
Vec3 Tree3D::fall_direction(const Vec3& from) const {
    Vec3 d = get_global_position() - from;
    d.y = 0.0f;
    const float len = glm::length(d);
    return len < 0.01f ? Vec3(0.0f, 0.0f, -1.0f) : d / len;
}

std::vector<Tree3D::Drop> Tree3D::drop_points(const Vec3& dir) const {
    std::vector<Drop> out;
    const Vec3 base = get_global_position();
    const float l = fall_length();
    // Spaces the logs evenly between the foot and the tip and leaves both ends free: three logs on
    // a length of 3.6 land at 0.9, 1.8 and 2.7.
    for (int i = 0; i < logs; ++i)
        out.push_back({"wood", base + dir * (l * static_cast<float>(i + 1) / static_cast<float>(logs + 1)) + Vec3(0.0f, 0.6f, 0.0f)});
    if (kind == SNAG)
        for (int i = 0; i < SNAG_RESIN; ++i)
            out.push_back({"resin", base + dir * (l * (0.3f + 0.3f * static_cast<float>(i))) + Vec3(0.0f, 0.6f, 0.0f)});
    if (ancient) out.push_back({"bigwood", base + dir * (l * 0.75f) + Vec3(0.0f, 0.8f, 0.0f)});
    return out;
}

// The parts in world space, ready for a chunk. Before the build there is no content, and the list
// is empty.
std::vector<Tree3D::FarPart> Tree3D::far_parts(int lean) const {
    return _content ? _parts(lean, _content->get_global_transform()) : std::vector<FarPart>{};
}

// Level 0 gives the plain far copies. From 1 on the copies get coarser and the crown's hidden
// triangles are cut away; level 3 also joins parts of oaks and palms. The base transform decides
// the space of the result.
std::vector<Tree3D::FarPart> Tree3D::_parts(int lean, const Transform3D& base) const {
    std::vector<FarPart> out;
    if (!lean) {
        for (const FarPart& p : _far_parts)
            if (p.arrays) out.push_back({p.arrays, p.shadow, base * p.xf, p.material, p.lighten, nullptr, nullptr});
        return out;
    }
    const Kit& k = kit();
    // Points at the map's copy when there is one and otherwise at the given default, so a level
    // can leave out the meshes it does not change.
    auto pick = [](const std::map<const eng::Mesh*, eng::SurfaceArrays>& m, const eng::Mesh* key, const eng::SurfaceArrays* dflt) {
        auto it = m.find(key);
        return it != m.end() ? &it->second : dflt;
    };
    // The crown's solids, as drawn (coarse faces at their flattest) and as shadowed (coarser).
    const size_t n = _far_parts.size();
    // Maps a part to its place in the two lists of solids; -1 marks trunks, fronds and the like,
    // which hide nothing.
    std::vector<int> solid(n, -1);
    // Hulls a little inside the drawn blobs (far and distant: lumpy), and the shadows' plain spheres.
    static const std::vector<eng::Vec4> hulls[3] = {blob_hull(6, 4, 0.8f), blob_hull(5, 3, 0.8f), blob_hull(5, 3, 0.97f)};
    // Filled in step, so that one index serves both the drawn crown and its shadow.
    std::vector<Solid> drawn, shaded;
    for (size_t i = 0; i < n; ++i) {
        const bool cone = _far_mesh[i] == k.cone.get();
        if (!cone && _far_mesh[i] != k.blob.get()) continue;
        solid[i] = static_cast<int>(drawn.size());
        const Transform3D inv = _far_parts[i].xf.affine_inverse();
        // The share must fit inside the flat sides of the coarse cone. Six sides reach in to 0.866
        // of the radius and five to 0.809, so 0.8 serves the first and 0.75 the second.
        drawn.push_back({inv, cone, lean >= 2 ? 0.75f : 0.8f, &hulls[lean >= 2 ? 1 : 0]});
        shaded.push_back({inv, cone, 0.75f, &hulls[2]});
    }
    // A triangle wholly inside another solid of the crown is never seen nor casts a shadow of its own.
    // The farthest: an oak's blobs make one crown over their bounds, a palm's trunk segments join in pairs.
    const bool one_crown = lean >= 3 && kind == OAK;
    eng::AABB crown;
    bool crowned = false;
    float crown_lighten = 0.0f;
    eng::MaterialRef crown_material;
    const FarPart* joined = nullptr;  // a palm segment waiting for the one above it
    for (size_t i = 0; i < n; ++i) {
        const FarPart& p = _far_parts[i];
        // Coconuts and resin have no far copy and drop out here.
        if (!p.arrays) continue;
        if (one_crown && _far_mesh[i] == k.blob.get()) {
            // Uses bounds in the tree's own space; base is applied once, when the single crown is
            // added at the end.
            const eng::AABB b = p.arrays->aabb().transformed(p.xf);
            crown = crowned ? crown.merge(b) : b;
            crowned = true;
            // One blob stands for parts of differing brightness, so it takes half of the strongest
            // value: 0.08 on the top blob gives 0.04.
            crown_lighten = std::max(crown_lighten, p.lighten * 0.5f);
            crown_material = p.material;
            continue;
        }
        // The first segment of a pair is held back until the next arrives. The six of a palm come
        // in order from the foot up, so they make three.
        if (lean >= 3 && kind == PALM && _far_mesh[i] == k.palm_seg.get()) {
            if (!joined) {
                joined = &p;
                continue;
            }
            // From the foot of the lower segment to the top of the upper one, the lower one's girth.
            const Vec3 foot = joined->xf.xform(Vec3(0.0f, -0.5f, 0.0f)), top = p.xf.xform(Vec3(0.0f, 0.5f, 0.0f));
            // The length of the scaled x axis gives the segment's width, since its mesh has the
            // width for scale 1.
            const float girth = glm::length(joined->xf.basis.m[0]);
            const Basis b = basis_up(top - foot) * Basis::from_scale(Vec3(girth, glm::length(top - foot), girth));
            const eng::SurfaceArrays* seg = &k.lean[2].at(k.palm_seg.get());
            out.push_back({seg, seg, base * Transform3D(b, (foot + top) * 0.5f), p.material, p.lighten, nullptr, nullptr});
            joined = nullptr;
            continue;
        }
        // Tries the farthest set first, then the distant one, then the part's own far copy. A
        // pine's cones are not in the farthest set, so at level 3 they use the distant ones.
        const eng::SurfaceArrays* arrays = lean >= 3 ? pick(k.lean[2], _far_mesh[i], nullptr) : nullptr;
        if (!arrays) arrays = pick(k.lean[lean >= 2 ? 1 : 0], _far_mesh[i], p.arrays);
        // A part that casts no far shadow gets none here either, whatever lean_shade holds.
        const eng::SurfaceArrays* shadow = p.shadow ? pick(k.lean_shade, _far_mesh[i], p.shadow) : nullptr;
        FarPart f{arrays, shadow, base * p.xf, p.material, p.lighten, nullptr, nullptr};
        if (solid[i] >= 0 && drawn.size() > 1 && !one_crown) {
            // Tested with p.xf and not with base, because the solids lie in the tree's own space.
            // The part shares ownership of the trimmed arrays through own, which keeps the plain
            // pointer below valid as the part is moved or copied.
            f.own = std::make_shared<const eng::SurfaceArrays>(outside_others(*arrays, p.xf, solid[i], drawn));
            f.arrays = f.own.get();
            if (shadow) {
                f.own_shadow = std::make_shared<const eng::SurfaceArrays>(outside_others(*shadow, p.xf, solid[i], shaded));
                f.shadow = f.own_shadow.get();
            }
        }
        out.push_back(std::move(f));
    }
    // Six segments leave none over; with an odd number the last one would be added here by itself.
    if (joined) {
        const eng::SurfaceArrays* seg = &k.lean[2].at(k.palm_seg.get());
        out.push_back({seg, seg, base * joined->xf, joined->material, joined->lighten, nullptr, nullptr});
    }
    if (crowned) {
        // The crown mesh spans 2 on each axis, so half the size is the right scale: bounds 4 wide
        // and 3 high give 2 and 1.5.
        const Vec3 half = crown.size * 0.5f;
        out.push_back({&k.crown, &k.crown_shade, base * Transform3D(Basis::from_scale(half), crown.center()), crown_material, crown_lighten,
                       nullptr, nullptr});
    }
    return out;
}

eng::MeshRef Tree3D::_model_mesh() const {
    std::map<eng::Material*, std::pair<eng::MaterialRef, eng::SurfaceBuilder>> groups;
    // The map is sorted by address, which can differ from run to run. This list keeps the surfaces
    // in the order in which the parts first use their materials.
    std::vector<eng::Material*> order;
    // Takes the arrays by value, because the custom channel is overwritten for each part and the
    // kit's copies must stay as they are.
    auto put = [&](eng::SurfaceArrays a, const FarPart& p) {
        if (dynamic_cast<const eng::ShaderMaterial*>(p.material.get())) a.custom.assign(a.positions.size(), eng::Vec4(p.lighten, 0.0f, 0.0f, 0.0f));
        // On a material's first part the entry is new: it then takes a reference to the material
        // and starts the builder. Later parts with that material are added to the same surface.
        auto [g, fresh] = groups.try_emplace(p.material.get());
        if (fresh) {
            g->second.first = p.material;
            g->second.second.begin(true);
            order.push_back(p.material.get());
        }
        g->second.second.append_from(a, p.xf);
    };
    if (_lean && _far_off) {
        // As its chunk draws it past the near ones, placed in the content.
        for (const FarPart& p : _parts(1, Transform3D())) put(*p.arrays, p);
    } else {
        const Kit& k = kit();
        const size_t n = _far_parts.size();
        // Uses the same 10 by 5 grid as the near blob of the lower presets, drawn in by a fifth so
        // that it stays inside the lumps.
        static const std::vector<eng::Vec4> hull = blob_hull(10, 5, 0.8f);
        std::vector<Solid> solids;
        std::vector<int> solid(n, -1);
        // With the full look the loop does not run, the solids stay empty and no triangle is cut.
        for (size_t i = 0; _lean && i < n; ++i) {
            const bool cone = _far_mesh[i] == k.cone.get();
            if (!cone && _far_mesh[i] != k.blob.get()) continue;
            solid[i] = static_cast<int>(solids.size());
            solids.push_back({_far_parts[i].xf.affine_inverse(), cone, 0.8f, &hull});
        }
        for (size_t i = 0; i < n; ++i) {
            const FarPart& p = _far_parts[i];
            // Oak blobs and palm fronds have a rounder near copy for the lower presets; the other
            // meshes, and the full look, use the mesh as it is.
            auto it = _lean ? k.near_lean.find(_far_mesh[i]) : k.near_lean.end();
            eng::SurfaceArrays a = it != k.near_lean.end() ? it->second : _far_mesh[i]->surface_arrays(0);
            if (solid[i] >= 0 && solids.size() > 1) a = outside_others(a, p.xf, solid[i], solids);
            put(std::move(a), p);
        }
    }
    auto mesh = eng::Mesh::create();
    for (eng::Material* key : order) {
        auto& g = groups[key];
        // Scaling and merging can leave triangles without area; they are taken out before the
        // surface is made.
        mesh->add_surface(MeshMerge::without_degenerate(g.second.commit_arrays()), g.first);
    }
    return mesh;
}

void Tree3D::_set_look(bool lean, bool far_off) {
    auto level = [this] { return !_lean ? 0 : _far_off ? 2 : 1; };
    // Read before the two fields change, or the comparison below would find no difference.
    const int was = level();
    _lean = lean;
    _far_off = far_off;
    // Rebuilds a mesh that exists and whose level changed. Far off makes no difference to the full
    // look, so that switch costs nothing there. A tree without a mesh gets the new look when
    // _model_shown() makes one.
    if (_model && _model->mesh && level() != was) _model->mesh = _model_mesh();
}

void Tree3D::_model_shown(bool shown) {
    if (!_model) return;
    // The mesh exists only while there is something to show: a hidden tree, or a stump with its
    // pivot hidden, lets it go. A repeated call with the tree shown keeps the mesh it has.
    if (!shown || !is_visible() || !_pivot->is_visible())
        _model->mesh = nullptr;
    else if (!_model->mesh)
        _model->mesh = _model_mesh();
}

void Tree3D::_ready() {
    // A tree no forest chunk took on by the end of its first frame draws itself.
    get_tree()->process_frame_post.connect(
        this,
        [this](double) {
            // _ready() is too early for this test, as a chunk may still take the tree on later in
            // the same frame.
            if (!_in_batch) _show_model();
        },
        eng::CONNECT_ONE_SHOT);
}

// ---- hits ----

void Tree3D::hit(double damage, const Vec3& from, const Vec3& point) {
    if (state != ALIVE) return;
    NetLink* net = NetLink::get();
    if (net && net->is_client()) {
        // The client shows the blow at once but stops above zero, so its tree does not fall before
        // the host says so.
        hp = std::max(hp - damage, 0.01);
        _hit_fx(from, point);
        net->to_host(msg::TREE_HIT, {{"id", net_id}, {"damage", damage}, {"from", from}, {"at", point}});
        return;
    }
    // The striker's id travels with the blow and ends up as the owner of the logs; without a
    // network it is -1.
    apply_hit(damage, from, point, net && net->active ? net->my_id : -1);
}

// Takes the blow on the peer that decides. A blow that arrives after the tree has begun to fall
// does nothing, so it cannot fall twice or drop its logs twice.
void Tree3D::apply_hit(double damage, const Vec3& from, const Vec3& point, int by) {
    if (state != ALIVE) return;
    hp -= damage;
    _hit_fx(from, point);
    NetLink* net = NetLink::get();
    const bool networked = net && net->active;
    if (networked) {
        // A felling blow reports 0: however far below it went, the copy falls by its own word.
        net->send(by > 1 ? -by : 0, msg::TREE_FX, {{"id", net_id}, {"hp", std::max(hp, 0.0)}, {"from", from}, {"at", point}});
    }
    // The effect word was sent first: once the fall word has been handled, net_fx() finds a tree
    // that no longer stands and ignores the blow.
    if (hp <= 0.0) {
        _fall(from, by);
        if (networked) net->to_all(msg::TREE_FALL, {{"id", net_id}, {"from", from}, {"by", by}});
    }
}

void Tree3D::net_fx(double new_hp, const Vec3& from, const Vec3& point) {
    if (state != ALIVE) return;
    // A felling blow arrives as 0 and is kept at 0.01, so the copy stands until net_fall().
    hp = std::max(new_hp, 0.01);
    _hit_fx(from, point);
}

void Tree3D::net_fall(const Vec3& from, int owner) {
    if (state != ALIVE) return;
    hp = 0.0;
    _fall(from, owner);
}

// Goes straight to the stump, without the fall and its logs. It ends in the state that _fall()
// reaches through its tween: collider off, stump shown, regrowth timer set.
void Tree3D::net_felled() {
    if (state != ALIVE || _drowned) return;
    hp = 0.0;
    if (_anim) _anim->kill();
    _set_body(false);
    _stump->show();
    _become_stump();
    _changed();
}

void Tree3D::_hit_fx(const Vec3& from, const Vec3& point) {
    _shake = 1.0;
    _wake();
    if (Sfx* sfx = Sfx::get()) {
        sfx->play(eng::Rng::global().randf() < 0.5f ? "chop" : "chop2", 0.0f, 0.1f);
        sfx->play("leaves", -4.0f, 0.15f);
    }
    const Settings* st = Settings::get();
    const double pm = st ? st->particle_mult() : 1.0;
    Burst::Spec leaves;
    // The added 3 leaves a few leaves even when the setting is 0; at 1 it makes 17.
    leaves.amount = static_cast<int>(14.0 * pm) + 3;
    leaves.lifetime = 2.8f;
    leaves.shape = eng::EmissionShape::SPHERE;
    leaves.sphere_radius = 1.4f * s;
    leaves.direction = Vec3(0, -1, 0);
    leaves.spread = 60.0f;
    leaves.speed_min = 0.3f;
    leaves.speed_max = 1.2f;
    leaves.gravity = Vec3(0.3f, -1.4f, 0.2f);
    leaves.spin = 180.0f;
    leaves.scale_min = 0.8f;
    leaves.scale_max = 1.5f;
    leaves.color = kind == SNAG ? _tint : _tint.lerp(_tint.lightened(0.15f), 0.4f);
    Burst::spawn(get_global_position() + Vec3(0.0f, _canopy_y * s, 0.0f), leaves);

    Vec3 toward = from - point;
    // The chips fly back toward the striker, level at first and then lifted by 0.8. If both points
    // share a spot the level part is zero and they go straight up.
    toward.y = 0.0f;
    Burst::chips(point, 8.0, Color(0.88f, 0.7f, 0.46f),
                 {.lifetime = 1.0f,
                  .direction = eng::safe_normalize(eng::safe_normalize(toward, Vec3(0.0f)) + Vec3(0.0f, 0.8f, 0.0f),
                                                   Vec3(0, 1, 0)),
                  .spread = 40.0f, .speed_min = 2.0f, .speed_max = 4.0f, .scale_min = 0.5f, .scale_max = 1.0f},
                 false, 0, 3);
}

// ---- fall, stump, regrowth ----

void Tree3D::_fall(const Vec3& from, int owner) {
    // Kept for _land(), which runs later from the tween and gives the logs this owner.
    _fall_owner = owner;
    state = FALLING;
    _shake = 0.0;
    _fall_dir = fall_direction(from);
    // Turns _yaw so that its z axis points where the tree falls; tipping _pivot about x then
    // brings the trunk down that way. A fall toward +x gives a quarter turn.
    const float yaw = std::atan2(_fall_dir.x, _fall_dir.z);
    _yaw->set_rotation(Vec3(0.0f, yaw, 0.0f));
    _content_yaw -= yaw;
    // Also clears whatever offset and tilt the last shake left, as _process() no longer updates
    // them once _shake is 0.
    _place_content(Vec3(0.0f), 0.0f);
    _set_body(false);
    _stump->show();
    _changed();
    if (Sfx* sfx = Sfx::get()) sfx->play("fall", 2.0f, 0.05f);

    eng::Handle<Tree3D> h(this);
    // Reaches the tree through a handle, since a step of the tween could come after the tree is
    // gone.
    auto tip = [h](const float& a) {
        if (Tree3D* t = h.get()) t->_pivot->set_rotation(Vec3(a, 0.0f, 0.0f));
    };
    if (_anim) _anim->kill();
    _anim = create_tween();
    // Tips to about 86 degrees and speeds up on the way, like a real fall. The trunk then lands,
    // bounces to about 79 and back, lies for 0.6 s and shrinks away.
    _anim->tween_method<float>(tip, 0.0f, 0.48f * eng::PI, FALL_TIME).set_trans(eng::Trans::QUAD).set_ease(eng::Ease::IN);
    _anim->tween_callback([h] {
        if (Tree3D* t = h.get()) t->_land(t->_fall_dir);
    });
    _anim->tween_method<float>(tip, 0.48f * eng::PI, 0.44f * eng::PI, 0.15).set_trans(eng::Trans::SINE);
    _anim->tween_method<float>(tip, 0.44f * eng::PI, 0.48f * eng::PI, 0.15).set_trans(eng::Trans::SINE);
    _anim->tween_interval(0.6);
    _anim->tween_method<float>(
              [h](const float& k) {
                  if (Tree3D* t = h.get()) t->_pivot->set_scale(Vec3(k));
              },
              1.0f, 0.01f, 0.6)
        .set_trans(eng::Trans::BACK)
        .set_ease(eng::Ease::IN);
    // The last step. Until then the state stays FALLING, in which blows are ignored and no
    // regrowth timer runs.
    _anim->tween_callback([h] {
        if (Tree3D* t = h.get()) t->_become_stump();
    });
}

void Tree3D::_land(const Vec3& dir) {
    GameState* gs = GameState::get();
    if (gs)
        if (auto* p = gs->player_link()) {
            // The shake fades with distance: 0.6 beside the tree, 0.36 at 10 and, from 20 on, a
            // floor of 0.12.
            const float d = glm::length(gs->player_node()->get_global_position() - get_global_position());
            p->shake(eng::clampf(1.0f - d / 25.0f, 0.2f, 1.0f) * 0.6f);
        }
    eng::Node3D* world = run_world();
    eng::Rng& rng = eng::Rng::global();
    if (world) {
        // The places come from the fall's direction and length, so they lie along the trunk. The
        // throw comes from the global generator and leaves the seeded one alone.
        for (const Drop& d : drop_points(dir)) {
            auto* log = world->add<Log3D>(d.kind);
            log->owner_peer = _fall_owner;
            log->set_global_position(d.at);
            if (d.kind == "wood")
                log->velocity = Vec3(rng.randf_range(-1.5f, 1.5f), rng.randf_range(2.5f, 4.0f), rng.randf_range(-1.5f, 1.5f));
            else if (d.kind == "resin")
                log->velocity = Vec3(rng.randf_range(-1.2f, 1.2f), rng.randf_range(2.5f, 3.5f), rng.randf_range(-1.2f, 1.2f));
            else
                log->velocity = Vec3(0.0f, 3.5f, 0.0f);
        }
    }
    const Settings* st = Settings::get();
    const float l = fall_length();
    Burst::Spec dust;
    dust.amount = static_cast<int>(30.0 * (st ? st->particle_mult() : 1.0)) + 4;
    dust.lifetime = 1.6f;
    dust.shape = eng::EmissionShape::BOX;
    dust.box_extents = Vec3(0.4f * l, 0.1f, 0.4f * l);
    dust.spread = 70.0f;
    dust.speed_min = 0.4f;
    dust.speed_max = 1.4f;
    dust.gravity = Vec3(0.0f, 0.2f, 0.0f);
    dust.scale_min = 0.6f;
    dust.scale_max = 1.6f;
    dust.ramp.stops = {{0.0f, Color(0.85f, 0.8f, 0.65f, 0.45f)}, {1.0f, Color(0.85f, 0.8f, 0.65f, 0.0f)}};
    // Made at the first landing and shared by the dust of every later one.
    static eng::MeshRef puff;
    if (!puff) {
        auto m = eng::StandardMaterial::create(Color(1, 1, 1));
        m->unshaded = true;
        m->transparency = eng::Transparency::ALPHA;
        m->cast_shadows = false;
        puff = PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.25f, 0.5f, 8, 4), m);
    }
    dust.mesh = puff;
    Burst::spawn(get_global_position() + dir * (l * 0.6f) + Vec3(0.0f, 0.3f, 0.0f), dust);
}

void Tree3D::_become_stump() {
    state = STUMP;
    // Drops the reference without stopping the tween: this runs as the tween's own last step or
    // after the caller has killed it.
    _anim.reset();
    _pivot->hide();
    // Clears the tilt, sinking and shrinking that a fall or drowning left, so regrowth starts
    // upright. The pivot is hidden first, so the jump is not seen.
    _pivot->set_transform(Transform3D());
    _show_model();  // a stump keeps no crown's mesh (the drowned ones for good)
    // Each peer draws its own time, but the deciding peer's timer is the one that brings the tree
    // back. Ancient and drowned trees get an infinite one.
    _regrow_at = (_drowned || ancient) ? NEVER : eng::Rng::global().randf_range(static_cast<float>(REGROW_MIN), static_cast<float>(REGROW_MAX));
    // The timer is counted in _process(), which may be asleep by now.
    _wake();
}

void Tree3D::_regrow() {
    state = GROWING;
    hp = max_hp;
    _regrow_at = NEVER;
    // The pivot must be visible before the model is asked for, since _model_shown() gives a hidden
    // one no mesh.
    _pivot->show();
    _pivot->set_transform(Transform3D(Basis::from_scale(Vec3(0.05f)), Vec3(0.0f)));
    _show_model();
    _stump->hide();
    if (Sfx* sfx = Sfx::get()) sfx->play("grow", -12.0f);
    eng::Handle<Tree3D> h(this);
    if (_anim) _anim->kill();
    _anim = create_tween();
    _anim->tween_method<float>(
              [h](const float& k) {
                  if (Tree3D* t = h.get()) t->_pivot->set_scale(Vec3(k));
              },
              0.05f, 1.0f, GROW_TIME)
        .set_trans(eng::Trans::ELASTIC)
        .set_ease(eng::Ease::OUT);
    _anim->tween_callback([h] {
        Tree3D* t = h.get();
        if (!t) return;
        t->_anim.reset();
        // The collider returns and blows count again only after full growth. A tree that the sea
        // has taken in the meantime stays out of play.
        if (t->_drowned) return;
        t->state = ALIVE;
        t->_set_body(true);
        t->_changed();
    });
}

void Tree3D::net_regrow() {
    if (_drowned) return;
    if (state == FALLING) {
        // The fall's late steps would turn the regrown tree back into a stump.
        if (_anim) _anim->kill();
        // Finishes the fall early, logs or not, and leaves the state STUMP, which the test below
        // asks for.
        _become_stump();
    }
    if (state != STUMP) return;
    _regrow();
}

// ---- sea and camp ----

void Tree3D::drown() {
    if (_drowned) return;
    _drowned = true;
    // A stump or a falling tree needs little more than this: _become_stump() sees _drowned and
    // sets the infinite timer again.
    _regrow_at = NEVER;
    if (state == ALIVE || state == GROWING) {
        // FALLING and not STUMP, so blows are ignored and the pivot stays visible while it sinks.
        state = FALLING;
        _set_body(false);
        _stump->show();
        _pivot->show();
        if (_anim) _anim->kill();
        eng::Handle<Tree3D> h(this);
        const float lean = eng::Rng::global().randf_range(0.25f, 0.45f);
        const float sink = 1.6f * s;
        _anim = create_tween();
        _anim->tween_method<float>(
                  [h](const float& a) {
                      if (Tree3D* t = h.get()) t->_pivot->set_rotation(Vec3(a, 0.0f, 0.0f));
                  },
                  0.0f, lean, 3.5)
            .set_trans(eng::Trans::SINE);
        // Sinks alongside the leaning, over 4 s against 3.5. The shrinking follows, and the last
        // step leaves the stump.
        _anim->parallel()
            .tween_method<float>(
                [h](const float& y) {
                    if (Tree3D* t = h.get()) t->_pivot->set_position(Vec3(0.0f, -y, 0.0f));
                },
                0.0f, sink, 4.0)
            .set_trans(eng::Trans::SINE)
            .set_ease(eng::Ease::IN);
        _anim->tween_method<float>(
                  [h](const float& k) {
                      if (Tree3D* t = h.get()) t->_pivot->set_scale(Vec3(k));
                  },
                  1.0f, 0.01f, 1.2)
            .set_trans(eng::Trans::QUAD)
            .set_ease(eng::Ease::IN);
        _anim->tween_callback([h] {
            if (Tree3D* t = h.get()) t->_become_stump();
        });
        const eng::Node3D* p = run_player();
        // The creak is played for a player within 30 of the tree and left out farther away or
        // without a player.
        if (p && glm::length(p->get_global_position() - get_global_position()) < 30.0f)
            if (Sfx* sfx = Sfx::get()) sfx->play_at("fall", get_global_position(), -10.0f, 0.1f);
    }
    // Sets the scale from scratch, so the ancient tree's 1.5 has to be put in again. The stump is
    // flattened to 0.6 of its height, also when it was already a stump.
    if (_stump) _stump->set_scale(Vec3(1.0f, 0.6f, 1.0f) * s * (ancient ? 1.5f : 1.0f));
    _changed();
    GroundObstacle::mark_changed();
}

// Borrows the drowned mark, which bars every way back: net_regrow() and drown() return on it. The
// whole node is hidden, stump included, without any tween.
void Tree3D::clear_for_camp() {
    _drowned = true;
    _regrow_at = NEVER;
    state = STUMP;
    if (_anim) _anim->kill();
    _anim.reset();
    _set_body(false);
    hide();
    _changed();
    GroundObstacle::mark_changed();
}

// ---- per frame ----

void Tree3D::_process(double delta) {
    if (_shake > 0.0) {
        // A full shake of 1 lasts a third of a second.
        _shake = std::max(0.0, _shake - 3.0 * delta);
        const double t = GameState::now();
        const float k = static_cast<float>(_shake);
        // Different speeds for the two directions and the tilt keep the sway from looking like a
        // circle. All three shrink with the shake, so the last step puts the tree back in place.
        _place_content(Vec3(std::sin(45.0 * t), 0.0, std::cos(39.0 * t)) * (k * 0.06f), static_cast<float>(std::sin(30.0 * t)) * k * 0.03f);
    }
    if (state == STUMP) {
        regrowth::step(_regrow_at, delta, get_global_position(), REGROW_CLEARANCE, msg::TREE_GROW, net_id, [this] { _regrow(); });
        // Leaves the frame calls on, even with no shake left, because the timer depends on them.
        return;
    }
    if (_shake <= 0.0) set_process(false);
}

}  // namespace game
