// Kraken: the body (mantle, head, eye with lids, beak with feelers, eight arms), its animation, and
// the look of the ascent's bridge. Decorations are scattered at random on each peer.
#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/rng.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "game/core/game_state.h"
#include "game/visual/mesh_merge.h"
#include "game/visual/proc_tex.h"
#include "game/voyage/kraken.h"
#include "game/voyage/kraken_shadow.h"
#include "game/world/flood.h"

namespace game {

using eng::Color;
using eng::SurfaceArrays;
using eng::Vec3;

namespace {

using MatRef = std::shared_ptr<eng::StandardMaterial>;

// The arrays turned by b (positions and normals) and moved by off.
SurfaceArrays turned(SurfaceArrays a, const eng::Basis& b, const Vec3& off = Vec3(0.0f)) {
    // Only positions take the offset; a normal is a direction, so it is turned and brought back to
    // unit length.
    for (Vec3& p : a.positions) p = b * p + off;
    for (Vec3& n : a.normals) n = glm::normalize(b * n);
    return a;
}

// A tapered piece along +z from 0 to len: radius r0 at its start, r1 at its end.
eng::MeshRef piece_mesh(float r0, float r1, float len, int sides) {
    // Equal sizes share one mesh for the life of the program, so a mesh from here must not be
    // altered for one part alone. The eight arms, of eight pieces each, need 8 meshes instead of
    // 64. The shift by half of len below moves the start of the centred cylinder to z = 0, where
    // the piece hinges.
    static std::map<std::tuple<float, float, float, int>, eng::MeshRef> cache;
    const auto key = std::make_tuple(r0, r1, len, sides);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    // A cylinder stands on y; its top (r1) is turned to +z.
    SurfaceArrays a = turned(eng::PrimitiveMesh::cylinder(r1, r0, len, sides, 1),
                             eng::Basis::from_axis_angle(Vec3(1.0f, 0.0f, 0.0f), eng::PI * 0.5f), Vec3(0.0f, 0.0f, len * 0.5f));
    eng::MeshRef m = eng::PrimitiveMesh::mesh(std::move(a));
    cache[key] = m;
    return m;
}

eng::MeshInstance3D* part(eng::Node3D* parent, const eng::MeshRef& mesh, const MatRef& m, const Vec3& pos,
                          const Vec3& rot = Vec3(0.0f), const Vec3& scale = Vec3(1.0f)) {
    auto* mi = parent->add<eng::MeshInstance3D>();
    mi->mesh = mesh;
    mi->material_override = m;
    mi->set_position(pos);
    mi->set_rotation(rot);
    mi->set_scale(scale);
    return mi;
}

// `h` is the full height, so a round ball passes twice its radius. Parts of random size use the
// unit ball (1, 2) and scale their node, which keeps random numbers out of the cache key.
eng::MeshRef sphere_mesh(float r, float h, int radial, int rings, bool hemi = false) {
    static std::map<std::tuple<float, float, int, int, bool>, eng::MeshRef> cache;
    const auto key = std::make_tuple(r, h, radial, rings, hemi);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    eng::MeshRef m = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::sphere(r, h, radial, rings, hemi));
    cache[key] = m;
    return m;
}

MatRef plain(const Color& c, float rough, float metal = 0.0f) {
    auto m = eng::StandardMaterial::create(c);
    m->roughness = rough;
    m->metallic = metal;
    return m;
}

MatRef glow(const Color& c, float energy) {
    auto m = plain(c, 0.5f);
    m->emission_enabled = true;
    m->emission = c;
    m->emission_energy = energy;
    return m;
}

// A point on the ellipsoid of half-axes (a, b, a) at polar angle phi and azimuth th, with its normal.
std::pair<Vec3, Vec3> on_egg(float a, float b, float phi, float th) {
    // phi is measured from the +y tip: 0 is the top, a half turn the bottom. With a = 2.2, phi a
    // quarter turn and th 0, the point is (2.2, 0, 0) and the normal (1, 0, 0).
    const Vec3 p(a * std::sin(phi) * std::cos(th), b * std::cos(phi), a * std::sin(phi) * std::sin(th));
    // Dividing by the squared half-axes gives the true surface normal; the direction from the
    // centre would lean wrongly on a stretched egg.
    const Vec3 n = glm::normalize(Vec3(p.x / (a * a), p.y / (b * b), p.z / (a * a)));
    return {p, n};
}

// A basis whose z is n.
eng::Basis facing(const Vec3& n) {
    // For a normal close to vertical the usual up axis is nearly parallel to it, and the cross
    // product would be too short to normalise, so x stands in.
    const Vec3 up = std::fabs(n.y) > 0.95f ? Vec3(1.0f, 0.0f, 0.0f) : Vec3(0.0f, 1.0f, 0.0f);
    const Vec3 x = glm::normalize(glm::cross(up, n));
    // The order n × x keeps the basis right-handed; swapping it would mirror whatever is placed
    // with it.
    return eng::Basis(x, glm::cross(n, x), n);
}

}  // namespace

void Kraken::_build_model() {
    eng::Rng& r = eng::Rng::global();
    eng::Node3D* m = model();
    // All the parts hang under this one node, so _animate_body can rock the whole creature by
    // turning it. Parts that move on their own keep a pointer in a member; the mantle and the head
    // are merged as fixed pieces.
    _body_root = m->add<eng::Node3D>("Body");

    auto skin = ProcTex::mat(Color(0.24f, 0.09f, 0.17f), "stone", 0.55f);
    skin->metallic = 0.15f;
    _skin = _flash_mat(skin);
    const MatRef belly = _flash_mat(plain(Color(0.62f, 0.36f, 0.38f), 0.7f));
    const MatRef bumps = _flash_mat(plain(Color(0.3f, 0.12f, 0.21f), 0.8f));
    const MatRef spots = plain(Color(0.14f, 0.05f, 0.1f), 0.9f);
    const MatRef scars = plain(Color(0.78f, 0.64f, 0.6f), 0.8f);
    const MatRef dark = plain(Color(0.04f, 0.03f, 0.04f), 0.15f, 0.3f);
    const MatRef sucker = plain(Color(0.82f, 0.62f, 0.58f), 0.7f);
    _glow_mat = glow(Color(0.25f, 0.85f, 1.0f), 1.6f);
    _eye_mat = glow(Color(1.0f, 0.82f, 0.2f), 2.6f);
    // glow() has set the emission to the surface colour, so it is replaced afterwards. The eye's
    // two colours are also the unhurt ends of the blends in _animate_body; change them in both
    // places or the eye jumps on the first frame.
    _eye_mat->emission = Color(1.0f, 0.7f, 0.12f);

    // The mantle: a great egg with a crown, tilted back, scattered with bumps, spots, scars and lights.
    auto* mantle = _body_root->add<eng::Node3D>("Mantle");
    mantle->set_position(Vec3(0.0f, 2.6f, -1.4f));
    mantle->set_rotation(Vec3(-0.55f, 0.0f, 0.0f));
    // The half-height eb comes to 3.41. The ball below gets the same ea, eb and ey that scatter
    // uses, so the decorations land on its surface.
    const float ea = 2.2f, eb = 2.2f * 1.55f, ey = 0.9f;
    part(mantle, sphere_mesh(ea, 2.0f * eb, 18, 12), _skin, Vec3(0.0f, ey, 0.0f));
    // The crown's centre is at 0.9 + 3.41 - 0.5 = 3.81 and it reaches 1.7 higher, to 5.51, while
    // the egg itself ends at 4.31.
    part(mantle, sphere_mesh(1.5f, 3.4f, 14, 9), _skin, Vec3(0.0f, ey + eb - 0.5f, -0.2f));
    // `lo` and `hi` bound the polar angle. Starting at 0.3 or more leaves the tip under the crown
    // bare, and stopping at 2.6 or less, short of 3.14, does the same for the bottom.
    auto scatter = [&](int n, float lo, float hi, auto&& make) {
        for (int i = 0; i < n; ++i) {
            const auto [p, nrm] = on_egg(ea, eb, r.randf_range(lo, hi), r.randf_range(0.0f, eng::TAU));
            make(p + Vec3(0.0f, ey, 0.0f), nrm);
        }
    };
    scatter(14, 0.3f, 2.4f, [&](const Vec3& p, const Vec3&) {
        const float s = r.randf_range(0.18f, 0.38f);
        part(mantle, sphere_mesh(1.0f, 2.0f, 8, 5), bumps, p, Vec3(0.0f), Vec3(s));
    });
    scatter(18, 0.3f, 2.5f, [&](const Vec3& p, const Vec3& n) {
        const float s = r.randf_range(0.25f, 0.5f);
        auto* mi = part(mantle, sphere_mesh(1.0f, 2.0f, 8, 5), spots, p);
        // The local z axis is the surface normal, so scaling it to 0.12 flattens the ball into a
        // patch lying on the skin. The scale goes in before the basis is set; a world-axis scale
        // would shear the patch.
        mi->set_transform(eng::Transform3D(facing(n).scaled_local(Vec3(s, s * 0.8f, 0.12f)), p));
    });
    scatter(5, 0.5f, 2.2f, [&](const Vec3& p, const Vec3& n) {
        auto* mi = part(mantle, eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::box(Vec3(0.07f, r.randf_range(0.6f, 1.2f), 0.05f))),
                        scars, p);
        // Turning about the normal leans the scar by up to 0.6 radians either way while it stays
        // flat on the skin.
        mi->set_transform(eng::Transform3D(facing(n).rotated(n, r.randf_range(-0.6f, 0.6f)), p));
    });
    scatter(16, 0.4f, 2.6f, [&](const Vec3& p, const Vec3&) { part(mantle, sphere_mesh(0.09f, 0.18f, 6, 4), _glow_mat, p); });
    MeshMerge::merge(mantle);

    // The head and the belly under it, with lights on the face.
    auto* head = _body_root->add<eng::Node3D>("Head");
    part(head, sphere_mesh(1.75f, 3.5f, 18, 12), _skin, Vec3(0.0f, 1.2f, 0.5f), Vec3(0.0f), Vec3(1.35f, 1.0f, 1.0f));
    part(head, sphere_mesh(1.45f, 2.9f, 16, 10), belly, Vec3(0.0f, 0.35f, 0.9f), Vec3(0.0f), Vec3(1.2f, 0.8f, 1.0f));
    for (int i = 0; i < 6; ++i) {
        // The angles run from -0.95 to 0.95 in steps of 0.38, so the six lights follow the curve
        // of the face: the outer ones sit at z of about 1.43, the inner ones at about 2.07.
        const float a = (static_cast<float>(i) - 2.5f) * 0.38f;
        const Vec3 p(std::sin(a) * 1.75f * 1.35f * 0.93f, 1.2f + r.randf_range(0.3f, 0.9f), 0.5f + std::cos(a) * 1.6f);
        part(head, sphere_mesh(0.08f, 0.16f, 6, 4), _glow_mat, p);
    }
    // The socket round the eye.
    auto socket = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::torus(0.62f, 0.95f, 18, 8));
    // The ring is turned upright to face +z, and its centre is the eye pivot's position; move the
    // two together.
    part(head, socket, _skin, Vec3(0.0f, 1.75f, 1.85f), Vec3(eng::PI * 0.5f, 0.0f, 0.0f));
    MeshMerge::merge(head);

    // The eye: amber ball, slit pupil, glint and two lids on one pivot.
    _eye_pivot = _body_root->add<eng::Node3D>("Eye");
    _eye_pivot->set_position(Vec3(0.0f, 1.75f, 1.85f));
    part(_eye_pivot, sphere_mesh(0.68f, 1.36f, 18, 12), _eye_mat, Vec3(0.0f));
    // The pupil's front face is at 0.64 + 0.07 = 0.71, just ahead of the ball's 0.68, so it shows
    // instead of being buried.
    part(_eye_pivot, eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::box(Vec3(0.16f, 0.9f, 0.14f))), dark, Vec3(0.0f, 0.0f, 0.64f));
    part(_eye_pivot, sphere_mesh(0.07f, 0.14f, 6, 4), glow(Color(1.0f, 1.0f, 1.0f), 2.0f), Vec3(0.22f, 0.24f, 0.64f));
    _lid_top = _eye_pivot->add<eng::Node3D>("LidTop");
    part(_lid_top, sphere_mesh(0.74f, 1.48f, 16, 8, true), _skin, Vec3(0.0f));
    _lid_bot = _eye_pivot->add<eng::Node3D>("LidBottom");
    // The lower lid is the same half ball turned upside down. The half turn sits on the mesh and
    // not on _lid_bot, because _animate_body overwrites that node's whole rotation.
    part(_lid_bot, sphere_mesh(0.74f, 1.48f, 16, 8, true), _skin, Vec3(0.0f), Vec3(0.0f, 0.0f, eng::PI));

    // The beak with its feelers.
    _jaw = _body_root->add<eng::Node3D>("Beak");
    _jaw->set_position(Vec3(0.0f, 0.55f, 1.95f));
    const eng::MeshRef cone = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::cone(0.38f, 0.9f, 10));
    // The upper half is turned a little past a quarter turn and the lower a little short of it, so
    // their tips lean toward each other.
    part(_jaw, cone, dark, Vec3(0.0f, 0.1f, 0.25f), Vec3(eng::PI * 0.5f + 0.25f, 0.0f, 0.0f));
    part(_jaw, cone, dark, Vec3(0.0f, -0.14f, 0.18f), Vec3(eng::PI * 0.5f - 0.35f, 0.0f, 0.0f), Vec3(0.75f));
    for (int i = 0; i < 8; ++i) {
        const float a = eng::TAU * static_cast<float>(i) / 8.0f;
        auto* root = _jaw->add<eng::Node3D>();
        root->set_position(Vec3(std::cos(a) * 0.55f, std::sin(a) * 0.45f - 0.1f, 0.05f));
        _feelers[static_cast<size_t>(i)] = root;
        eng::Node3D* at = root;
        for (int k = 0; k < 5; ++k) {
            // The radius falls from 0.16 to 0.03 along the feeler, and the lower limit keeps the
            // last piece from ending in a zero radius.
            const float r0 = 0.16f - 0.13f * static_cast<float>(k) / 4.0f, r1 = std::max(r0 - 0.03f, 0.03f);
            auto* seg =
                part(at, piece_mesh(r0, r1, 0.28f, 6), _skin, Vec3(0.0f, 0.0f, k == 0 ? 0.0f : 0.28f), Vec3(0.22f, 0.0f, 0.0f));
            // Each piece is the child of the one before, so the bends of 0.22 add up to 1.1
            // radians at the fifth, and turning the root swings the whole feeler. The arms below
            // are chained the same way.
            at = seg;
        }
    }

    // Eight arms fanned over the front, arching a little upward.
    for (int i = 0; i < 8; ++i) {
        // The arms spread from -135 to 135 degrees, about 38.6 degrees apart, which leaves a
        // quarter circle open behind.
        const float a = -0.75f * eng::PI + 1.5f * eng::PI * static_cast<float>(i) / 7.0f;
        auto* root = _body_root->add<eng::Node3D>();
        root->set_position(Vec3(std::sin(a) * 1.7f, 0.25f, 0.3f + std::cos(a) * 1.5f));
        // This yaw points the arm outward from the body; the animation must leave it alone.
        root->set_rotation(Vec3(0.0f, a, 0.0f));
        _arms[static_cast<size_t>(i)] = root;
        eng::Node3D* at = root;
        for (int k = 0; k < 8; ++k) {
            // Eight pieces of 0.55 make an arm 4.4 long, thinning from a radius of 0.42 to 0.06 at
            // the tip.
            const float r0 = 0.42f - 0.35f * static_cast<float>(k) / 7.0f, r1 = std::max(r0 - 0.05f, 0.06f);
            auto* seg =
                part(at, piece_mesh(r0, r1, 0.55f, 8), _skin, Vec3(0.0f, 0.0f, k == 0 ? 0.0f : 0.55f), Vec3(-0.05f, 0.0f, 0.0f));
            // Every second piece carries a flattened sucker on its underside, halfway along.
            if (k % 2 == 1)
                part(seg, sphere_mesh(1.0f, 2.0f, 6, 3), sucker, Vec3(0.0f, -r0 * 0.85f, 0.27f), Vec3(0.0f),
                     Vec3(r0 * 0.45f, r0 * 0.2f, r0 * 0.45f));
            at = seg;
        }
    }
}

// _bridge_end must be set before this runs, and `len` must be the distance from `top` to it, or
// `dir` is not a unit vector and the row of balls misses the end. The returned node is already a
// child of the Kraken.
eng::Node3D* Kraken::_build_bridge_look(const Vec3& top, float len) {
    eng::Rng& r = eng::Rng::global();
    auto* root = add<eng::Node3D>("BridgeLook");
    const MatRef skin = _skin ? _skin : plain(Color(0.24f, 0.09f, 0.17f), 0.6f);
    const MatRef sucker = plain(Color(0.86f, 0.72f, 0.66f), 0.7f);
    // A bridge with almost no length takes +z, which avoids a division by zero.
    const Vec3 dir = len > 0.01f ? (_bridge_end - top) / len : Vec3(0.0f, 0.0f, 1.0f);
    for (int i = 0; i < 13; ++i) {
        const float k = static_cast<float>(i) / 12.0f;
        // The radius shrinks from 0.75 to 0.42. The seventh ball (i = 6) has k = 0.5 and a radius
        // of 0.585; its half-height of about 0.5, less the drop of 0.42, puts its top some 0.08
        // above the line from `top` to the end.
        const float rad = 0.75f + (0.42f - 0.75f) * k;
        const Vec3 c = top + dir * (len * k) - Vec3(0.0f, 0.42f, 0.0f);
        part(root, sphere_mesh(rad, 1.7f * rad, 12, 7), skin, c, Vec3(0.0f, r.randf_range(-0.2f, 0.2f), 0.0f));
        if (i % 2 == 0)
            for (float sx : {-1.0f, 1.0f})
                part(root, sphere_mesh(1.0f, 2.0f, 6, 3), sucker, c + Vec3(sx * rad * 0.72f, rad * 0.35f, 0.0f), Vec3(0.0f),
                     Vec3(rad * 0.22f, rad * 0.1f, rad * 0.22f));
    }
    // The coil and the pad under the platform before the eye.
    const Vec3 plat(0.0f, static_cast<float>(PLAT_Y) - 0.2f, static_cast<float>(PLAT_Z));
    part(root, eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::torus(0.6f, 1.45f, 16, 8)), skin, plat - Vec3(0.0f, 0.35f, 0.0f),
         Vec3(0.0f), Vec3(1.0f, 0.55f, 1.0f));
    // The pad is centred at 0.35 - 0.2 = 0.15 and is 0.3 thick, so its top is at 0.30, slightly
    // below PLAT_Y.
    part(root, eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::cylinder(1.2f, 1.3f, 0.3f, 16, 1)), skin, plat);
    MeshMerge::merge(root, eng::ShadowCasting::OFF);
    return root;
}

void Kraken::_animate_body(double delta) {
    const double T = _t;
    // shown_mode() lets the same code animate the host's Kraken and a client's copy.
    const M md = shown_mode();
    for (size_t i = 0; i < _arms.size(); ++i) {
        if (!_arms[i]) continue;
        // The rotation is read back and only x and z are replaced, which keeps the yaw that fans
        // the arms out. The index shifts each arm's wave so they don't swing in step.
        Vec3 rot = _arms[i]->get_rotation();
        rot.x = static_cast<float>(0.22 * std::sin(1.4 * T + static_cast<double>(i)) - 0.05);
        rot.z = static_cast<float>(0.18 * std::sin(0.9 * T + 2.0 * static_cast<double>(i)));
        _arms[i]->set_rotation(rot);
    }
    for (size_t i = 0; i < _feelers.size(); ++i)
        if (_feelers[i])
            _feelers[i]->set_rotation(
                Vec3(0.0f, static_cast<float>(0.35 * std::sin(4.0 * T + 1.3 * static_cast<double>(i))), 0.0f));
    if (_glow_mat) _glow_mat->emission_energy = static_cast<float>(0.8 + 1.6 * (0.5 + 0.5 * std::sin(2.0 * T)));

    // Lids: shut, open with a blink now and then, half shut while it hurts.
    double want = eye_open ? 0.0 : 1.0;
    // The blink lasts 0.12 s of every 3.7 s. At the lid speed of 7 per second, reaching 0.8 takes
    // about 0.114 s, so a shorter window would give a shallower blink.
    if (eye_open && std::fmod(T, 3.7) < 0.12) want = 0.8;
    // Taking the larger value means pain can only close the lids further: a full _eye_hurt of 1
    // asks for 0.55, and an eye that is already shut stays shut.
    want = std::max(want, 0.55 * _eye_hurt);
    _blink = eng::move_toward(static_cast<float>(_blink), static_cast<float>(want), static_cast<float>(7.0 * delta));
    // _blink is 0 for open and 1 for shut, which turns the upper lid from -1.25 to -0.05; the
    // lower lid mirrors it.
    if (_lid_top) _lid_top->set_rotation(Vec3(static_cast<float>(-1.25 + 1.2 * _blink), 0.0f, 0.0f));
    if (_lid_bot) _lid_bot->set_rotation(Vec3(static_cast<float>(1.25 - 1.2 * _blink), 0.0f, 0.0f));
    // A hurt of 1 fades in about 1.7 s, and the lids and the eye's colour follow it.
    _eye_hurt = std::max(_eye_hurt - 0.6 * delta, 0.0);

    const bool surfaced = md == UP || md == BITE || md == ASCENT;
    if (_eye_mat) {
        const float h = static_cast<float>(_eye_hurt);
        _eye_mat->emission = Color(1.0f, 0.7f, 0.12f).lerp(Color(1.0f, 0.1f, 0.05f), h);
        _eye_mat->albedo_color = Color(1.0f, 0.82f, 0.2f).lerp(Color(0.9f, 0.15f, 0.1f), h);
        _eye_mat->emission_energy = surfaced && eye_open ? static_cast<float>(2.6 + 0.8 * std::sin(6.0 * T)) : 1.0f;
    }

    // Gaze: toward the nearest player, within limits.
    if (_eye_pivot && (surfaced || md == RISE)) {
        // With no player found the eye keeps its last direction.
        const GameState* gs = GameState::get();
        const eng::Node3D* p = gs ? gs->nearest_player(eye_point(), false) : nullptr;
        if (p) {
            // The target is taken into the body's own space, where the pivot lives, so the rock
            // and the bite's tilt don't throw the aim off.
            const Vec3 q = _body_root->to_local(p->get_global_position() + Vec3(0.0f, 1.4f, 0.0f)) - _eye_pivot->get_position();
            const float yaw = std::clamp(std::atan2(q.x, q.z), -0.7f, 0.7f);
            // The minus sign is needed because a positive turn about x tips +z downward: a player
            // below the eye gives a positive pitch.
            const float pitch = std::clamp(std::atan2(-q.y, std::hypot(q.x, q.z)), -0.5f, 0.5f);
            // The cap at 1 stops a long frame from carrying the gaze past its target.
            const float k = static_cast<float>(std::min(5.0 * delta, 1.0));
            _gaze += (eng::Vec2(pitch, yaw) - _gaze) * k;
            _eye_pivot->set_rotation(Vec3(_gaze.x, _gaze.y, 0.0f));
        }
    }

    // Jaw and the body's rock; the bite rears the front up.
    const double k = md == BITE ? std::min(_mt / BITE_WIND, 1.0) : 0.0;
    if (_jaw) _jaw->set_scale(Vec3(1.0f, static_cast<float>(1.0 + 0.9 * k), 1.0f));
    if (_body_root)
        _body_root->set_rotation(Vec3(static_cast<float>(-0.28 * k), 0.0f, static_cast<float>(0.04 * std::sin(0.8 * T))));

    // The shadow on the water above it, strong while it is under.
    if (KrakenShadow* s = shadow.get()) {
        const Vec3 p = get_global_position();
        // Only the yaw is taken over and the height comes from the flood level, so the shadow lies
        // flat on the water however deep the body is. The extra 0.04 keeps it off the water
        // surface.
        s->set_global_transform(eng::Transform3D(eng::Basis::from_euler(Vec3(0.0f, get_rotation().y, 0.0f)),
                                                 Vec3(p.x, static_cast<float>(Flood::cur) + 0.04f, p.z)));
        // The shadow starts fading before the body is fully up: 0.96 s into a rise and 1.2 s into
        // the ascent. From 0.85 the fade takes a little under 0.6 s.
        const bool under =
            md == DEEP || md == DIVE || (md == RISE && _mt < 0.6 * RISE_TIME) || (md == ASCENT && _mt < 0.5 * ASC_RISE);
        s->alpha = eng::move_toward(s->alpha, under ? 0.85f : 0.0f, static_cast<float>(1.5 * delta));
        s->eye = static_cast<float>(0.8 + 0.2 * std::sin(3.0 * T));
    }
}

}  // namespace game
