/*
 * Builds a coastline with a town, pier, lighthouse and waving figures out of generated geometry,
 * then animates it frame by frame. setup() comes first: it seeds the random source and the noise,
 * places the node and creates the haze material before the four builders run. Shapes are laid out
 * in local space, where y = 0 rides at Flood::cur and +z points back to the world origin, and
 * ground levels come from height(). Meshes added through _add_mesh are held both whole and reduced
 * to the faces visible from around the origin, and _process has _pick_meshes choose between them
 * from the camera's position.
 */
#include "game/voyage/mainland.h"

#include <algorithm>
#include <cmath>

#include "engine/render/camera3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/shader_material.h"
#include "engine/render/standard_material.h"
#include "engine/render/world3d.h"
#include "engine/render/world_environment.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/visual/mesh_merge.h"
#include "game/visual/ui_theme.h"
#include "game/voyage/sea_voyage.h"
#include "game/world/flood.h"

namespace game {

using eng::Color;
using eng::Transform3D;
using eng::Vec3;

namespace {

// The weight is not clamped, so callers keep t within 0 to 1, and the alpha of the inputs is not
// carried over.
Color mixc(const Color& a, const Color& b, float t) {
    return Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t);
}

Color shade(const Color& c, float k) { return Color(c.r * k, c.g * k, c.b * k); }

const Color PLASTER(0.85f, 0.8f, 0.7f);
const Color WALLS[4] = {Color(0.93f, 0.88f, 0.74f), Color(0.8f, 0.66f, 0.48f), Color(0.7f, 0.76f, 0.8f),
                        Color(0.86f, 0.8f, 0.66f)};
const Color ROOFS[4] = {Color(0.66f, 0.2f, 0.15f), Color(0.45f, 0.3f, 0.2f), Color(0.34f, 0.37f, 0.42f),
                        Color(0.8f, 0.45f, 0.2f)};
// Indexed directly by figure number in _build_people, so PEOPLE must not exceed the length of this
// array.
const Color CLOTHES[7] = {Color(0.8f, 0.18f, 0.15f), Color(0.2f, 0.35f, 0.8f), Color(0.92f, 0.8f, 0.2f),
                          Color(0.25f, 0.6f, 0.25f), Color(0.52f, 0.25f, 0.65f), Color(0.92f, 0.9f, 0.84f),
                          Color(0.45f, 0.3f, 0.18f)};
const Color SKIN(0.88f, 0.7f, 0.56f);

}  // namespace

Mainland::Mainland() : eng::Node3D("Mainland") {}

Mainland::~Mainland() = default;

// The order matters. The noise has to be configured before any builder calls height(), and _haze
// must exist before _add_mesh commits surfaces with it. The builders share _rng, so adding,
// removing or moving one draw changes everything placed after it, while the land's shape depends
// on the noise seed alone.
void Mainland::setup(int64_t seed_v) {
    inst.reset(this);
    set_name("Mainland");
    _rng.seed(static_cast<uint64_t>(seed_v));
    const float a = _rng.randf() * eng::TAU;
    dir = Vec3(std::cos(a), 0.0f, std::sin(a));
    _noise.set_seed(seed_v);
    _noise.set_fractal_type(eng::Noise::FRACTAL_FBM);
    _noise.set_fractal_octaves(4);
    _noise.set_frequency(0.012f);
    set_position(Vec3(dir.x * DIST, static_cast<float>(Flood::cur), dir.z * DIST));
    // This yaw turns local +z towards -dir, back to the world origin, so in local space the origin
    // lies at z = DIST. The pier, the town and the eye box in island_side all rely on it.
    set_rotation(Vec3(0.0f, std::atan2(-dir.x, -dir.z), 0.0f));

    _haze = eng::ShaderMaterial::create(SHADER);
    _haze->cast_shadows = false;
    // A usable colour is set first because _update_haze returns without touching it when no world
    // or environment is found.
    _haze->set_shader_parameter("haze_col", Color(0.72f, 0.82f, 0.92f));
    _update_haze();

    _build_land();
    _build_town();
    _build_lighthouse();
    _build_people();
}

// The point lies STOP_GAP beyond the pier's outer end, on the line from the world origin. Its y is
// the node's own, so it follows the water once _process has moved the node.
Vec3 Mainland::harbor_point() const {
    const float along = DIST - (COAST_R + PIER_LEN + STOP_GAP);
    return Vec3(dir.x * along, get_position().y, dir.z * along);
}

// The angle is measured from local +z, matching atan2(x, z) in height(), so th = 0 is the middle
// of the shore that faces the origin.
float Mainland::coast(float th) const {
    return COAST_R * (1.0f + 0.07f * _n1(60.0f * th) + 0.04f * std::sin(3.0f * th));
}

// u is the distance from the centre as a share of the coast radius in that direction: below 1 is
// land, from 1 on is sea bed. The function depends only on the position and the noise, so the
// builders can ask for the ground anywhere without looking into the land mesh.
float Mainland::height(float x, float z) const {
    const float r = std::sqrt(x * x + z * z);
    const float th = std::atan2(x, z);
    const float rc = coast(th);
    const float u = r / rc;
    float h;
    if (u < 1.0f) {
        // One minus the absolute noise peaks where the noise crosses zero, which gives sharp
        // crests instead of round bumps.
        const float ridge = 1.0f - std::fabs(_n2(1.3f * x, 1.3f * z));
        h = 1.6f + PEAK * std::pow(1.0f - u, 1.45f) * (0.65f + 0.55f * ridge);
        // A separate hill centred at local (-120, -40). It adds 55 at its middle and falls to
        // about a third of that some 95 units out.
        h += 55.0f * std::exp(-((x + 120.0f) * (x + 120.0f) + (z + 40.0f) * (z + 40.0f)) / 9000.0f);
        h += 5.0f * _n2(3.0f * x, 3.0f * z) * (1.0f - u);
        // The bay on the island's side: the outer ring pulled down to a low shelf for the town.
        const float b = (1.0f - eng::smoothstep(0.0f, 0.55f, std::fabs(th))) * eng::smoothstep(0.7f, 0.92f, u);
        // b blends from the natural height to the shelf. Straight ahead at u = 0.92 it is 1, so
        // the ground is exactly 2.2 + 40 * 0.08 = 5.4; beyond 0.55 radians to either side it is 0
        // and the hills stay as they were.
        h += (2.2f + 40.0f * (1.0f - u) - h) * b;
    } else {
        // The bed drops 0.22 per unit, so it passes below the waterline about 7.3 units out from
        // the coast radius, and the floor of -32 below stops it further out.
        h = 1.6f - 0.22f * (r - rc);
    }
    return std::max(h, -32.0f);
}

// Picks a band by height and blends inside it, with the noise n shifting the shades so that the
// bands do not look flat. The slope is not an angle but the caller's 3 * (1 - |n.y|): 0 on level
// ground and 3 on a vertical face.
Color Mainland::land_color(float h, float slope, float x, float z) const {
    const float n = 0.5f + 0.5f * _n2(4.0f * x, 4.0f * z);
    const Color sand(0.8f, 0.74f, 0.55f);
    const Color grass = mixc(Color(0.24f, 0.4f, 0.2f), Color(0.34f, 0.47f, 0.24f), n);
    const Color forest(0.14f, 0.27f, 0.15f);
    const Color rock = mixc(Color(0.42f, 0.4f, 0.38f), Color(0.5f, 0.46f, 0.4f), n);
    const Color snow(0.93f, 0.95f, 0.98f);
    if (h < 0.0f) return shade(sand, 0.65f);
    Color c;
    if (h < 2.6f)
        c = sand;
    else if (h < 45.0f)
        c = mixc(grass, forest, eng::smoothstep(8.0f, 30.0f, h) * (0.4f + 0.6f * n));
    else if (h < 105.0f)
        c = mixc(forest, rock, eng::smoothstep(45.0f, 80.0f, h));
    else
        c = mixc(rock, snow, eng::smoothstep(105.0f, 125.0f, h + 8.0f * n));
    // Steep ground shows rock whatever its band. The tint starts at slope 0.9, where |n.y| is 0.7
    // (about 45 degrees), and reaches its cap of 0.8 near slope 1.43. Low ground up to 3 is left
    // out, so the beach stays sand.
    if (slope > 0.9f && h > 3.0f) c = mixc(c, rock, std::clamp((slope - 0.9f) * 1.5f, 0.0f, 0.8f));
    return c;
}

// Reads the whole mesh rather than the one the node wears at the moment, so the result does not
// change with the camera. The pointer refers into that mesh, and is null until _build_land has
// added the land.
const eng::SurfaceArrays* Mainland::land_arrays() const {
    for (const Sides& s : _sides)
        if (s.node == _land && s.whole && s.whole->get_surface_count() > 0) return &s.whole->surface_arrays(0);
    return nullptr;
}

eng::MeshInstance3D* Mainland::_add_mesh(const char* name, eng::SurfaceBuilder& b) {
    auto* mi = add<eng::MeshInstance3D>(name);
    mi->mesh = b.commit(nullptr, _haze);
    mi->cast_shadow = eng::ShadowCasting::OFF;
    mi->occludable = true;  // from the island's low ground the coast is often behind its hills
    Sides s{mi, mi->mesh, nullptr, nullptr};
    // An empty mesh gets no reduced version, and _pick_meshes then leaves its node alone.
    if (mi->mesh->get_surface_count() > 0) {
        s.island_side = eng::Mesh::create();
        s.island_side->add_surface(island_side(mi->mesh->surface_arrays(0)), _haze);
    }
    _sides.push_back(std::move(s));
    return mi;
}

// The eye box is in this node's local space, centred on the world origin at z = DIST, with its
// heights counted from the waterline. A face is dropped only if all eight corners lie behind its
// plane, so the result holds for eyes inside the box and must not be worn for others.
eng::SurfaceArrays Mainland::island_side(const eng::SurfaceArrays& a) {
    // A face is seen from the front by an eye on the positive side of its plane (faces wind
    // counter-clockwise seen from the front). Over a box of eyes that side is largest at a corner.
    Vec3 eyes[8];
    int k = 0;
    for (float x : {-EYE_R, EYE_R})
        for (float y : {EYE_LOW, EYE_HIGH})
            for (float z : {DIST - EYE_R, DIST + EYE_R}) eyes[k++] = Vec3(x, y, z);
    return MeshMerge::kept(a, [&](uint32_t i, uint32_t j, uint32_t l) {
        const Vec3 &p = a.positions[i], &q = a.positions[j], &r = a.positions[l];
        const Vec3 n = glm::cross(q - p, r - p);
        // A sliver seen edge-on is kept: rounding may turn it either way.
        const float slack = 1e-4f * glm::length(n) * (DIST + 2.0f * EYE_R);
        for (const Vec3& e : eyes)
            if (glm::dot(n, e - p) > -slack) return true;
        return false;
    });
}

// Without a camera, or with cull_unseen off, side stays false and the whole meshes are chosen,
// which suit any viewpoint.
void Mainland::_pick_meshes() {
    bool side = false;
    if (cull_unseen && _land)
        if (eng::World3D* w = _land->get_world())
            if (const eng::Camera3D* cam = w->get_camera()) {
                const Vec3 e = get_global_transform().affine_inverse().xform(cam->get_global_position());
                // The camera must be EYE_MARGIN inside the box the reduced meshes were cut for, so
                // it can move that far before the next check without reaching a place where
                // dropped faces would show.
                const float r = EYE_R - EYE_MARGIN;
                side =
                    std::fabs(e.x) < r && std::fabs(e.z - DIST) < r && e.y > EYE_LOW + EYE_MARGIN && e.y < EYE_HIGH - EYE_MARGIN;
            }
    // The coarse land is itself cut to the island side, so it may only be worn while side holds.
    const bool coarse = side && coarse_far;
    if (side == _island_side && coarse == _coarse_land) return;
    _island_side = side;
    _coarse_land = coarse;
    // Only the land has a coarse_side; the other meshes fall through to their fine island side
    // even when coarse is set.
    for (Sides& s : _sides)
        if (s.island_side) s.node->mesh = !side ? s.whole : coarse && s.coarse_side ? s.coarse_side : s.island_side;
}

// One coloured triangle, turned to face upward (the land is seen from above).
void Mainland::_tri(eng::SurfaceBuilder& b, const Vec3& a, const Vec3& c, const Vec3& d, const Color& ca,
                    const Color& cc, const Color& cd) {
    // A downward normal means the winding is reversed, so the last two corners are swapped. Their
    // colours are swapped with them, or the tints would land on the wrong vertices.
    const Vec3 n = glm::cross(c - a, d - a);
    const bool flip = n.y < 0.0f;
    b.set_color(ca);
    b.add_vertex(a);
    b.set_color(flip ? cd : cc);
    b.add_vertex(flip ? d : c);
    b.set_color(flip ? cc : cd);
    b.add_vertex(flip ? c : d);
}

// A flat quad a-c-d-e, wound to face away from the transform's origin side given by its own normal
// hint: the caller lists corners counter-clockwise seen from outside.
void Mainland::_quad(eng::SurfaceBuilder& b, const Transform3D& xf, const Vec3& a, const Vec3& c, const Vec3& d,
                     const Vec3& e, const Color& col) {
    // The corners are transformed before the normal is taken, so the normal already includes the
    // rotation in xf.
    const Vec3 p0 = xf.xform(a), p1 = xf.xform(c), p2 = xf.xform(d), p3 = xf.xform(e);
    Vec3 n = glm::cross(p1 - p0, p2 - p0);
    // If the first three corners lie on a line or coincide, the second triangle supplies the
    // normal. This lets callers repeat a corner to get a triangle.
    if (glm::dot(n, n) < 1e-12f) n = glm::cross(p2 - p0, p3 - p0);
    n = eng::safe_normalize(n, Vec3(0.0f, 1.0f, 0.0f));
    b.set_color(col);
    b.set_normal(n);
    for (const Vec3& p : {p0, p1, p2, p0, p2, p3}) b.add_vertex(p);
}

// Five faces are made and the underside is left open, so a box has to stand on or in something.
// The -z and -x faces are darkened in the vertex colours to give the shape some relief.
void Mainland::_box(eng::SurfaceBuilder& b, const Transform3D& xf, const Vec3& size, const Color& col) {
    const Vec3 h = size * 0.5f;
    const Color dim = shade(col, 0.85f);
    _quad(b, xf, {-h.x, -h.y, h.z}, {h.x, -h.y, h.z}, {h.x, h.y, h.z}, {-h.x, h.y, h.z}, col);      // +z
    _quad(b, xf, {h.x, -h.y, h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {h.x, h.y, h.z}, col);      // +x
    _quad(b, xf, {-h.x, h.y, h.z}, {h.x, h.y, h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z}, col);      // top
    _quad(b, xf, {h.x, -h.y, -h.z}, {-h.x, -h.y, -h.z}, {-h.x, h.y, -h.z}, {h.x, h.y, -h.z}, dim);  // -z
    _quad(b, xf, {-h.x, -h.y, -h.z}, {-h.x, -h.y, h.z}, {-h.x, h.y, h.z}, {-h.x, h.y, -h.z}, dim);  // -x
}

void Mainland::_roof(eng::SurfaceBuilder& b, const Transform3D& xf, const Vec3& s, const Color& col) {
    const float ex = s.x * 0.5f + 0.3f, ez = s.z * 0.5f + 0.3f;
    const float eave = s.y * 0.5f, ridge = s.y * 0.5f + 0.45f * s.z;
    _quad(b, xf, {-ex, eave, ez}, {ex, eave, ez}, {ex, ridge, 0.0f}, {-ex, ridge, 0.0f}, col);
    _quad(b, xf, {ex, eave, -ez}, {-ex, eave, -ez}, {-ex, ridge, 0.0f}, {ex, ridge, 0.0f}, shade(col, 0.8f));
    const float gx = s.x * 0.5f, gz = s.z * 0.5f;
    // Gable ends: a triangle each (the quad's last corner repeats the ridge).
    _quad(b, xf, {gx, eave, gz}, {gx, eave, -gz}, {gx, ridge, 0.0f}, {gx, ridge, 0.0f}, PLASTER);
    _quad(b, xf, {-gx, eave, -gz}, {-gx, eave, gz}, {-gx, ridge, 0.0f}, {-gx, ridge, 0.0f}, PLASTER);
}

// An open tapered shell standing on `base`, in `bands` bands alternating c0 and c1.
void Mainland::_cyl(eng::SurfaceBuilder& b, const Vec3& base, int segments, float r0, float r1, float h, int bands,
                    const Color& c0, const Color& c1) {
    // Both ends stay open, and r1 = 0 closes the top to a point. h must not be zero, since the
    // radii divide by it. For the lighthouse shaft (3.4 to 2.2 over 26 in 6 bands), band 1 runs
    // from y 4.33 to 8.67 with radii 3.2 to 3.0 and takes c1.
    const Transform3D xf(eng::Basis(), base);
    for (int j = 0; j < bands; ++j) {
        const float y0 = h * static_cast<float>(j) / static_cast<float>(bands);
        const float y1 = h * static_cast<float>(j + 1) / static_cast<float>(bands);
        const float ra = r0 + (r1 - r0) * (y0 / h), rb = r0 + (r1 - r0) * (y1 / h);
        const Color& c = (j % 2 == 0) ? c0 : c1;
        for (int s = 0; s < segments; ++s) {
            const float a0 = eng::TAU * static_cast<float>(s) / static_cast<float>(segments);
            const float a1 = eng::TAU * static_cast<float>(s + 1) / static_cast<float>(segments);
            const Vec3 d0(std::sin(a0), 0.0f, std::cos(a0)), d1(std::sin(a1), 0.0f, std::cos(a1));
            const Vec3 lo0 = d0 * ra + Vec3(0, y0, 0), lo1 = d1 * ra + Vec3(0, y0, 0);
            const Vec3 hi0 = d0 * rb + Vec3(0, y1, 0), hi1 = d1 * rb + Vec3(0, y1, 0);
            // The shade varies from 0.6 to 1.0 around the shell, brightest 0.6 radians from +z
            // towards +x.
            _quad(b, xf, lo0, lo1, hi1, hi0, shade(c, 0.8f + 0.2f * std::cos(a0 - 0.6f)));
        }
    }
}

void Mainland::_build_land() {
    const float R = 1.35f * COAST_R;
    // Heights and the colour noise once per grid vertex; centre first, then ring by ring.
    std::vector<Vec3> pts;
    pts.reserve(1 + RINGS * RING_VERTS);
    pts.emplace_back(0.0f, height(0.0f, 0.0f), 0.0f);
    for (int i = 1; i <= RINGS; ++i) {
        // The exponent below 1 packs rings closer towards the outside, where the coast is: the
        // ring halfway through the count already lies at about 0.55 R, which is 0.75 COAST_R.
        const float r = R * std::pow(static_cast<float>(i) / RINGS, 0.85f);
        for (int s = 0; s < RING_VERTS; ++s) {
            const float al = eng::TAU * static_cast<float>(s) / RING_VERTS;
            const float x = std::sin(al) * r, z = std::cos(al) * r;
            pts.emplace_back(x, height(x, z), z);
        }
    }
    _min_h = 0.0f;
    for (const Vec3& p : pts) _min_h = std::min(_min_h, p.y);
    // The grid's triangles, every `step`-th ring and point of a ring (the outermost ring always kept).
    auto grid = [&](int step) {
        // The modulo joins the last sector to the first, and ring 0 is the single centre vertex
        // for any s. step has to divide both RINGS and RING_VERTS: with an odd RINGS, a step of 2
        // would index past the last ring.
        auto at = [](int ring, int s) { return ring == 0 ? 0 : 1 + (ring - 1) * RING_VERTS + (s % RING_VERTS); };
        eng::SurfaceBuilder b;
        b.begin();
        auto tri = [&](int i0, int i1, int i2) {
            const Vec3 &a = pts[static_cast<size_t>(i0)], &c = pts[static_cast<size_t>(i1)], &d = pts[static_cast<size_t>(i2)];
            const Vec3 n = eng::safe_normalize(glm::cross(c - a, d - a), Vec3(0.0f, 1.0f, 0.0f));
            // The absolute value keeps the slope independent of the winding, which _tri settles
            // only later.
            const float slope = 3.0f * (1.0f - std::fabs(n.y));
            _tri(b, a, c, d, land_color(a.y, slope, a.x, a.z), land_color(c.y, slope, c.x, c.z),
                 land_color(d.y, slope, d.x, d.z));
        };
        for (int s = 0; s < RING_VERTS; s += step) tri(0, at(step, s), at(step, s + step));
        for (int i = step; i < RINGS; i += step)
            for (int s = 0; s < RING_VERTS; s += step) {
                tri(at(i, s), at(i + step, s), at(i + step, s + step));
                tri(at(i, s), at(i + step, s + step), at(i, s + step));
            }
        b.generate_normals();
        return b;
    };
    eng::SurfaceBuilder fine = grid(1);
    _land = _add_mesh("Land", fine);
    eng::SurfaceBuilder coarse = grid(2);
    // _add_mesh has just pushed the land's entry, so back() is still the land; adding another mesh
    // in between would give the coarse grid to the wrong node.
    _sides.back().coarse_side = eng::Mesh::create();
    _sides.back().coarse_side->add_surface(island_side(coarse.commit_arrays()), _haze);
}

void Mainland::_build_town() {
    eng::SurfaceBuilder b;
    b.begin();
    auto at = [](float x, float y, float z, float yaw) {
        return Transform3D(eng::Basis::from_euler(Vec3(0.0f, yaw, 0.0f)), Vec3(x, y, z));
    };
    // Houses on the shelf behind the pier, clear of its landing.
    int wall = 0;
    // Many tries fail on the checks below, so the number of houses varies up to MAX_HOUSES, and
    // HOUSE_TRIES ends the loop when too few places fit.
    for (int tries = 0; tries < HOUSE_TRIES && static_cast<int>(_houses.size()) < MAX_HOUSES; ++tries) {
        const float x = _rng.randf_range(-70.0f, 70.0f);
        const float z = COAST_R - _rng.randf_range(10.0f, 60.0f);
        if (std::fabs(x) < 7.0f && z > COAST_R - 22.0f) continue;
        const float h = height(x, z);
        if (h < 2.0f || h > 16.0f) continue;
        const Vec3 size(_rng.randf_range(5.0f, 8.0f), _rng.randf_range(3.5f, 5.5f), _rng.randf_range(4.0f, 6.0f));
        const float yaw = _rng.randf_range(-0.25f, 0.25f);
        const Color& roof = ROOFS[_rng.randi_range(0, 3)];
        // The box is placed by its centre, and its foot is sunk 0.4 into the ground to cover
        // uneven terrain. On ground at 5, a house 4 high is centred at 6.6 and spans 4.6 to 8.6.
        const Transform3D xf = at(x, h + size.y * 0.5f - 0.4f, z, yaw);
        _box(b, xf, size, WALLS[wall++ % 4]);
        _roof(b, xf, size, roof);
        _houses.push_back({xf.origin, size});
    }
    // Dark cones of forest inland.
    for (int i = 0; i < TREE_TRIES; ++i) {
        // Angles within 1.4 radians of +z keep the trees on the half of the land that faces the
        // origin.
        const float th = _rng.randf_range(-1.4f, 1.4f);
        const float r = _rng.randf_range(0.45f, 0.95f) * COAST_R;
        const float x = std::sin(th) * r, z = std::cos(th) * r;
        const float h = height(x, z);
        if (h < 4.0f || h > 70.0f) continue;
        const float th_h = _rng.randf_range(6.0f, 11.0f);
        const Color g = mixc(Color(0.1f, 0.24f, 0.12f), Color(0.16f, 0.32f, 0.14f), _rng.randf());
        _cyl(b, Vec3(x, h - 0.5f, z), 6, 0.32f * th_h, 0.0f, th_h, 1, g, g);
    }
    // The pier and what stands on it.
    const Color plank(0.52f, 0.38f, 0.24f), pile(0.32f, 0.24f, 0.16f);
    const float z0 = COAST_R - 6.0f, z1 = COAST_R + PIER_LEN, deck = 1.3f;
    _box(b, at(0.0f, deck, (z0 + z1) * 0.5f, 0.0f), Vec3(4.2f, 0.35f, z1 - z0), plank);
    // The small tolerance keeps rounding in z from dropping the last pair of piles when the length
    // is a multiple of 4.
    for (float z = z0; z <= z1 + 1e-3f; z += 4.0f)
        for (float side : {-1.9f, 1.9f}) {
            // The piles reach from -3.8 up to 1.4, so they run from below the waterline into the
            // deck, whose top is at 1.475.
            _box(b, at(side, deck - 2.5f, z, 0.0f), Vec3(0.4f, 5.2f, 0.4f), pile);
            _box(b, at(side, deck + 0.6f, z, 0.0f), Vec3(0.2f, 0.9f, 0.2f), pile);
        }
    for (float side : {-1.7f, 1.7f}) _box(b, at(side, deck + 1.6f, z1 - 0.5f, 0.0f), Vec3(0.18f, 3.0f, 0.18f), pile);
    for (float x : {-1.2f, -0.5f, 0.2f})
        _cyl(b, Vec3(x, deck + 0.175f, COAST_R + 2.0f), 8, 0.32f, 0.32f, 0.9f, 1, Color(0.42f, 0.28f, 0.16f),
             Color(0.42f, 0.28f, 0.16f));
    for (int i = 0; i < 4; ++i) {
        float x = _rng.randf_range(-40.0f, 40.0f);
        // Moves a boat that would lie under the pier to its +x side: -5 becomes 7, and the result
        // is always at least 6 from the middle.
        if (std::fabs(x) < 6.0f) x += 12.0f;
        const float z = COAST_R + _rng.randf_range(3.0f, 10.0f);
        const float yaw = _rng.randf_range(-0.6f, 0.6f);
        _box(b, at(x, 0.15f, z, yaw), Vec3(1.6f, 0.6f, 4.2f), Color(0.46f, 0.3f, 0.18f));
        _boats.emplace_back(x, 0.15f, z);
    }
    _add_mesh("Town", b);
}

void Mainland::_build_lighthouse() {
    const float x = 52.0f, z = COAST_R - 3.0f;
    // The foot is sunk 1 below the ground but never ends lower than 0.5 above the waterline.
    const float base = std::max(height(x, z), 1.5f) - 1.0f;
    eng::SurfaceBuilder b;
    b.begin();
    const Color stone(0.55f, 0.55f, 0.53f), white(0.95f, 0.94f, 0.9f), red(0.78f, 0.16f, 0.14f);
    const Color dark(0.18f, 0.18f, 0.2f), lamp(0.98f, 0.93f, 0.7f), cap(0.5f, 0.1f, 0.08f);
    _cyl(b, Vec3(x, base, z), 12, 5.0f, 5.5f, 3.0f, 1, stone, stone);
    _cyl(b, Vec3(x, base + 3.0f, z), 14, 3.4f, 2.2f, 26.0f, 6, white, red);
    _cyl(b, Vec3(x, base + 29.0f, z), 14, 3.0f, 3.0f, 0.5f, 1, dark, dark);
    _cyl(b, Vec3(x, base + 29.5f, z), 10, 1.7f, 1.7f, 2.6f, 1, lamp, lamp);
    _cyl(b, Vec3(x, base + 32.1f, z), 10, 2.1f, 0.0f, 2.2f, 1, cap, cap);
    _add_mesh("Lighthouse", b);

    // Half the lantern's height of 2.6 above its foot at 29.5, so the glow and the beam start from
    // the middle of the lantern.
    const Vec3 lamp_at(x, base + 30.8f, z);
    _beacon_mat = eng::StandardMaterial::create(Color(1.0f, 0.85f, 0.45f, 0.35f));
    _beacon_mat->albedo_texture = UITheme::soft_dot(64);
    _beacon_mat->unshaded = true;
    _beacon_mat->transparency = eng::Transparency::ALPHA;
    _beacon_mat->blend = eng::BlendMode::ADD;
    _beacon_mat->billboard = eng::BillboardMode::ENABLED;
    _beacon_mat->disable_fog = true;
    _beacon_mat->cast_shadows = false;
    _beacon = add<eng::MeshInstance3D>("Beacon");
    _beacon->mesh = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::quad(eng::Vec2(9.0f)), _beacon_mat);
    _beacon->cast_shadow = eng::ShadowCasting::OFF;
    _beacon->set_position(lamp_at);

    _beam_pivot = add<eng::Node3D>("BeamPivot");
    _beam_pivot->set_position(lamp_at);
    auto beam_mat = eng::StandardMaterial::create(Color(1.0f, 0.85f, 0.5f, 0.05f));
    beam_mat->unshaded = true;
    beam_mat->transparency = eng::Transparency::ALPHA;
    beam_mat->blend = eng::BlendMode::ADD;
    // The cone is a single open sheet, so both of its sides have to be drawn.
    beam_mat->cull = eng::CullMode::DISABLED;
    beam_mat->disable_fog = true;
    beam_mat->cast_shadows = false;
    // An open cone along the pivot's +z: wide at the lamp, narrow 160 m out.
    eng::SurfaceBuilder cb;
    cb.begin();
    const float len = 160.0f, r0 = 9.0f, r1 = 0.3f;
    for (int s = 0; s < 10; ++s) {
        const float a0 = eng::TAU * static_cast<float>(s) / 10.0f, a1 = eng::TAU * static_cast<float>(s + 1) / 10.0f;
        const Vec3 d0(std::cos(a0), std::sin(a0), 0.0f), d1(std::cos(a1), std::sin(a1), 0.0f);
        const Vec3 n0 = d0 * r0, n1 = d1 * r0, f0 = d0 * r1 + Vec3(0, 0, len), f1 = d1 * r1 + Vec3(0, 0, len);
        cb.set_normal(eng::safe_normalize(d0 + d1));
        for (const Vec3& p : {n0, f0, f1, n0, f1, n1}) cb.add_vertex(p);
    }
    _beam = _beam_pivot->add<eng::MeshInstance3D>("Beam");
    _beam->mesh = cb.commit(nullptr, beam_mat);
    _beam->cast_shadow = eng::ShadowCasting::OFF;
    _beam->set_visible(false);
}

void Mainland::_build_people() {
    auto skin = eng::StandardMaterial::create(SKIN);
    skin->cast_shadows = false;
    const auto arm = eng::PrimitiveMesh::capsule(0.07f, 0.6f, 6, 2);
    for (int i = 0; i < PEOPLE; ++i) {
        Figure f;
        // Figures stand back from the pier's end 2.2 apart with up to 0.8 of jitter, so neighbours
        // keep at least 1.4 between them along the pier.
        const float z = COAST_R + PIER_LEN - 1.5f - 2.2f * static_cast<float>(i) - _rng.randf_range(0.0f, 0.8f);
        const float x = (i % 2 == 0 ? -1.0f : 1.0f) * _rng.randf_range(0.4f, 1.3f);
        const float yaw = _rng.randf_range(-0.5f, 0.5f);
        f.ph = _rng.randf() * eng::TAU;
        auto cloth = eng::StandardMaterial::create(CLOTHES[i]);
        cloth->cast_shadows = false;
        f.node = add<eng::Node3D>("Figure");
        f.node->set_position(Vec3(x, 1.6f, z));
        f.node->set_rotation(Vec3(0.0f, yaw, 0.0f));
        // One mesh takes two surfaces, the clothed body and then the head, so a figure's body
        // needs only one node.
        auto mesh = eng::Mesh::create();
        eng::SurfaceBuilder b;
        b.begin();
        b.append_from(eng::PrimitiveMesh::capsule(0.25f, 1.3f, 8, 3), Transform3D(eng::Basis(), Vec3(0, 0.7f, 0)));
        b.commit(mesh, cloth);
        b.begin();
        b.append_from(eng::PrimitiveMesh::sphere(0.17f, 0.34f, 8, 4), Transform3D(eng::Basis(), Vec3(0, 1.5f, 0)));
        b.commit(mesh, skin);
        auto* body = f.node->add<eng::MeshInstance3D>("Body");
        body->mesh = mesh;
        body->cast_shadow = eng::ShadowCasting::OFF;
        const auto arm_mesh = eng::PrimitiveMesh::mesh(arm, cloth);
        for (int side = 0; side < 2; ++side) {
            auto* pivot = f.node->add<eng::Node3D>(side == 0 ? "ArmL" : "ArmR");
            // The pivot sits at the shoulder and the arm hangs 0.28 below it, so turning the pivot
            // about z swings the arm from its upper end.
            pivot->set_position(Vec3(side == 0 ? -0.28f : 0.28f, 1.2f, 0.0f));
            auto* a = pivot->add<eng::MeshInstance3D>("Arm");
            a->mesh = arm_mesh;
            a->cast_shadow = eng::ShadowCasting::OFF;
            a->set_position(Vec3(0.0f, -0.28f, 0.0f));
            (side == 0 ? f.arm_l : f.arm_r) = pivot;
        }
        _people.push_back(f);
    }
}

double Mainland::_night() const {
    const GameState* gs = GameState::get();
    if (!gs || !gs->day_clock()) return 0.0;
    return gs->phase == GameState::NIGHT || gs->phase == GameState::EVENING ? 1.0 : 0.0;
}

// Follows the scene's fog colour so that the land fades into the same tint as the air around it.
// Any missing link on the way leaves the last colour in place.
void Mainland::_update_haze() {
    if (!_haze) return;
    const auto w = eng::World3D::of(this);
    if (!w || w->environments.empty() || !w->environments.front()->environment) return;
    const auto& env = *w->environments.front()->environment;
    _haze->set_shader_parameter("haze_col", env.fog_enabled ? env.fog_light_color : Color(0.72f, 0.82f, 0.92f));
}

void Mainland::_process(double delta) {
    _t += delta;
    const float t = static_cast<float>(_t);
    Vec3 p = get_position();
    p.y = static_cast<float>(Flood::cur);
    set_position(p);
    _update_haze();
    const Settings* st = Settings::get();
    // Set before _pick_meshes, which reads it in the same frame.
    coarse_far = st && st->detail_level() == 1;
    _pick_meshes();
    const double night = _night();
    if (_beacon && _beacon_mat) {
        // The light repeats every 4 seconds: it rises in 0.15, holds until 0.5, fades out by 1.2
        // and then rests.
        const float k = std::fmod(t, 4.0f);
        const float flash = eng::smoothstep(0.0f, 0.15f, k) * (1.0f - eng::smoothstep(0.5f, 1.2f, k));
        // The clamp is needed at the peak, where the sum is at least 1.25. Between flashes the
        // alpha is 0.35, or 0.6 at night.
        _beacon_mat->albedo_color.a = std::clamp(0.35f + 0.9f * flash + 0.25f * static_cast<float>(night), 0.0f, 1.0f);
        _beacon->set_scale(Vec3(0.8f + 0.9f * flash + 0.4f * static_cast<float>(night)));
    }
    if (_beam_pivot) {
        _beam_pivot->set_rotation(Vec3(0.0f, 0.8f * t, 0.0f));
        const SeaVoyage* v = SeaVoyage::live();
        _beam->set_visible(night > 0.5 || (v && v->storm_k() > 0.3));
    }
    const float amp = waving ? 1.0f : 0.08f;
    // Eases the arms towards their targets, about 7 percent per frame at 60 frames a second. The
    // cap at 1 stops a frame longer than a quarter second from overshooting.
    const float follow = std::min(4.0f * static_cast<float>(delta), 1.0f);
    for (Figure& f : _people) {
        // While waving, the right arm swings around 2.6 radians, well above the shoulder;
        // otherwise the factor 0.08 leaves it hanging near 0.2.
        const float right = (2.6f + 0.45f * std::sin(7.0f * t + f.ph)) * amp;
        // The random phase also decides who waves with both arms: a phase of 1.5 does, while 2.5
        // keeps the left arm at -0.2.
        const float w = std::fmod(f.ph, 2.0f) > 1.0f ? amp : 0.0f;
        const float left = -0.2f - (0.4f * std::sin(6.0f * t + f.ph) + 1.6f) * w;
        f.swing_r += (right - f.swing_r) * follow;
        f.swing_l += (left - f.swing_l) * follow;
        f.arm_r->set_rotation(Vec3(0.0f, 0.0f, f.swing_r));
        f.arm_l->set_rotation(Vec3(0.0f, 0.0f, f.swing_l));
        Vec3 fp = f.node->get_position();
        // The base of 1.6 has to match the height given in _build_people, or the figures would
        // jump on the first frame.
        fp.y = waving ? 1.6f + 0.15f * std::fabs(std::sin(5.0f * t + f.ph)) : 1.6f;
        f.node->set_position(fp);
    }
}

void Mainland::_exit_tree() {
    // Clears the shared handle only if it still points here, so an instance set up later keeps its
    // registration when this one leaves the tree.
    if (inst.get() == this) inst.reset();
}

}  // namespace game
