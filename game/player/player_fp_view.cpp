// PlayerFP's view model: the hand with the axe, shovel and pick, their tier looks, the swing trail,
// tool switching and the off hand.
#include <algorithm>
#include <cmath>

#include "engine/core/clock.h"
#include "engine/core/rng.h"
#include "engine/render/camera3d.h"
#include "engine/render/cpu_particles3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/omni_light3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/render/surface_builder.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/gather/tree3d.h"
#include "game/net/net.h"
#include "game/net/player_looks.h"
#include "game/player/player_fp.h"
#include "game/sound/sfx.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

constexpr float DEG = eng::PI / 180.0f;
const Color SKIN(0.95f, 0.76f, 0.6f);
const Color WOOD(0.5f, 0.33f, 0.19f);
const Color ROPE(0.75f, 0.65f, 0.45f);
const Color LEATHER(0.36f, 0.24f, 0.14f);
const Color STEEL(0.32f, 0.33f, 0.36f);

// Trail points of each tool in its pivot's frame.
const Vec3 TRAIL_POINTS[3][2] = {
    {{0.0f, 0.39f, -0.2f}, {0.0f, 0.56f, -0.21f}},
    {{0.0f, 0.6f, 0.0f}, {0.0f, 0.84f, 0.0f}},
    {{0.0f, 0.47f, -0.12f}, {0.0f, 0.42f, -0.31f}},
};

// Each call makes a new material, so a caller may change the one it gets without touching other
// parts. Parts that are handed the same reference change together, which is what the tier
// recolouring relies on.
eng::StandardMaterialRef material(const Color& c, float rough, float metal = 0.0f) {
    auto m = eng::StandardMaterial::create(c);
    m->roughness = rough;
    m->metallic = metal;
    return m;
}

// Adds a shadowless mesh under the parent. The pointer is returned because some callers replace
// the rotation afterwards with a basis or a whole transform.
eng::MeshInstance3D* part(eng::Node3D* parent, eng::SurfaceArrays arrays, eng::MaterialRef mat, const Vec3& pos,
                          const Vec3& rot = Vec3(0.0f), const Vec3& scale = Vec3(1.0f)) {
    auto* mi = parent->add<eng::MeshInstance3D>();
    mi->mesh = eng::PrimitiveMesh::mesh(std::move(arrays), std::move(mat));
    mi->cast_shadow = eng::ShadowCasting::OFF;
    mi->set_position(pos);
    mi->set_rotation(rot);
    if (scale != Vec3(1.0f)) mi->set_scale(scale);
    return mi;
}

// A tapering rod from `from` along `dir`, with its length and end radii.
eng::MeshInstance3D* rod(eng::Node3D* parent, const Vec3& from, const Vec3& dir, float len, float r0, float r1,
                         eng::MaterialRef mat) {
    // The direction may have any length except zero, since normalizing a zero vector gives no
    // usable result.
    const Vec3 d = glm::normalize(dir);
    // The cylinder is centred on its own origin, so it is moved half its length along d to make it
    // start at `from`. The radii go in as r1, r0 because the top radius comes first and the top
    // ends up at the far end.
    auto* mi = part(parent, eng::PrimitiveMesh::cylinder(r1, r0, len, 8), std::move(mat), from + d * (len * 0.5f));
    mi->set_basis(Tree3D::basis_up(d));
    return mi;
}

// The axe's flat blade: an outline in the (z, y) plane, thick at the haft and thin at the edge.
eng::SurfaceArrays axe_blade() {
    static const eng::Vec2 OUTLINE[6] = {{0.03f, 0.045f},  {-0.06f, 0.04f},  {-0.2f, 0.1f},
                                         {-0.2f, -0.1f},   {-0.06f, -0.04f}, {0.03f, -0.045f}};
    // Half the blade's thickness at depth z. It is 0.035 from the haft back, then thins evenly to
    // 0.006 at z = -0.2; at the neck, z = -0.06, the factor is 0.3 and the result about 0.026.
    auto half = [](float z) { return z >= 0.0f ? 0.035f : eng::lerp(0.035f, 0.006f, std::min(-z / 0.2f, 1.0f)); };
    auto at = [&](int i, float side) {
        // The outline stores z in its x field and height in its y field, so o.x is both the depth
        // and the input for the thickness.
        const eng::Vec2 o = OUTLINE[i];
        return Vec3(side * half(o.x), o.y, o.x);
    };
    eng::SurfaceBuilder sb;
    sb.begin();
    auto tri = [&](const Vec3& a, const Vec3& b, const Vec3& c) {
        // One normal per triangle gives flat facets. It has to be set before the three vertices,
        // as the builder applies the current normal to those added after it. A triangle with no
        // area falls back to +x.
        sb.set_normal(eng::safe_normalize(glm::cross(b - a, c - a), Vec3(1.0f, 0.0f, 0.0f)));
        sb.add_vertex(a);
        sb.add_vertex(b);
        sb.add_vertex(c);
    };
    auto quad = [&](const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
        tri(a, b, c);
        tri(a, c, d);
    };
    // The two faces list their corners in opposite orders, so that the cross product in tri points
    // to +x on one side and to -x on the other. Using one order for both would turn one face
    // inside out.
    for (float side : {1.0f, -1.0f}) {
        // two convex pieces: the neck (0, 1, 4, 5) and the bit (1, 2, 3, 4)
        if (side > 0.0f) {
            quad(at(0, side), at(5, side), at(4, side), at(1, side));
            quad(at(1, side), at(4, side), at(3, side), at(2, side));
        } else {
            quad(at(0, side), at(1, side), at(4, side), at(5, side));
            quad(at(1, side), at(2, side), at(3, side), at(4, side));
        }
    }
    // Closes the rim by joining each outline edge on the +x side to the same edge on the -x side.
    // The modulo links point 5 back to point 0, which makes the flat back of the neck.
    for (int i = 0; i < 6; ++i) {
        const int j = (i + 1) % 6;
        quad(at(i, 1.0f), at(j, 1.0f), at(j, -1.0f), at(i, -1.0f));
    }
    return sb.commit_arrays();
}

// The shovel's dished blade: a 6 x 6 grid rising 0.36 m.
eng::SurfaceArrays shovel_blade() {
    // Six cells a side need seven points a side, so the grid has 49 vertices and 72 triangles.
    constexpr int N = 6;
    eng::SurfaceArrays a;
    for (int r = 0; r <= N; ++r) {
        const float v = static_cast<float>(r) / N;
        const float y = v * 0.36f;
        // Half the blade's width at this height. It stays 0.13 up to 65% of the height and then
        // narrows to 0.02 at the tip; row 5, with v = 0.833, comes to about 0.072.
        float w = v <= 0.65f ? 0.13f : eng::lerp(0.13f, 0.02f, (v - 0.65f) / 0.35f);
        // Draws in the shoulders: the bottom row is 75% as wide, about 0.098, and full width is
        // reached at a third of the height, which is row 2.
        w *= eng::lerp(0.75f, 1.0f, std::min(v * 3.0f, 1.0f));
        for (int c = 0; c <= N; ++c) {
            const float u = static_cast<float>(c) / N * 2.0f - 1.0f;
            // The u squared term bends the sheet into a dish, with the middle column at z = -0.012
            // and both side edges at 0.028.
            a.positions.emplace_back(u * w, y, u * u * 0.04f - 0.012f);
            // Every vertex has the same normal, so the light falls on the dish as on a flat plate.
            a.normals.emplace_back(0.0f, 0.0f, -1.0f);
        }
    }
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) {
            // Vertices are stored row by row, seven to a row, so i + n is the point directly above
            // i. For r = 1, c = 2 that gives i = 9 and the triangles 9, 16, 10 and 10, 16, 17.
            const uint32_t i = static_cast<uint32_t>(r * (N + 1) + c);
            const uint32_t n = static_cast<uint32_t>(N + 1);
            a.indices.insert(a.indices.end(), {i, i + n, i + 1, i + 1, i + n, i + n + 1});
        }
    return a;
}

// Tool numbers are 0 for the axe and 1 for the shovel; any other value gives the pick's table.
const ToolTable& table_of(int tool) { return tool == 0 ? AXES : tool == 1 ? SHOVELS : PICKS; }

// The result is kept within 0 to 3 because callers use it unchecked as an index into TIER_LOOKS
// and the tier tables. Without a game state each tool counts as level 0.
int level_of_tool(const GameState* gs, int tool) {
    if (!gs) return 0;
    const int lv = tool == 0 ? gs->axe_level : tool == 1 ? gs->shovel_level : gs->pick_level;
    return std::clamp(lv, 0, 3);
}

// Surface values of one tier, for the head and edge materials. The colours are not here; they come
// from the tool's own tier table.
struct TierLook {
    float head_rough, head_metal, edge_rough, edge_metal;
};
// Indexed by level, with the values in the order of the struct's fields. Level 2 is the strongly
// metallic one, while level 3 is smooth and gets its look mainly from the glow set in
// _apply_tiers.
constexpr TierLook TIER_LOOKS[4] = {
    {0.8f, 0.0f, 0.6f, 0.0f}, {0.95f, 0.0f, 0.8f, 0.05f}, {0.35f, 0.7f, 0.18f, 0.9f}, {0.15f, 0.2f, 0.1f, 0.3f}};

}  // namespace

// ---- building ----

eng::Color PlayerFP::sleeve_color() {
    const Net* net = Net::get();
    const Settings* st = Settings::get();
    // A negative number stands for no colour chosen and leads to the default sleeve. In an active
    // net session the player's shared look decides; the saved setting is read only outside one.
    int c = -1;
    if (net && net->active)
        c = net->look_of(net->my_id).color;
    else if (st)
        c = static_cast<int>(st->get_v("color").as_int(-1));
    if (c < 0) return DEFAULT_SLEEVE;
    return looks::COLORS[static_cast<size_t>(looks::wrap_color(c))].darkened(0.08f);
}

void PlayerFP::_build_view() {
    // The sleeve colour must be set before any arm is built, because _build_offhand and _build_arm
    // both read _sleeve when they make their materials.
    _sleeve = sleeve_color();
    _build_offhand();
    _hand = _camera->add<eng::Node3D>("Hand");
    _hand->set_position(HAND_REST);
    _hand->set_rotation(Vec3(0.0f, 40.0f * DEG, 0.0f));
    auto wood = material(WOOD, 0.8f);
    auto rope = material(ROPE, 0.9f);
    const GameState* gs = GameState::get();

    // axe
    _axe = _hand->add<eng::Node3D>("Axe");
    _axe->set_rotation(AXE_REST);
    // The head and edge materials are kept as members and shared with the meshes, so _apply_tiers
    // can restyle a tool in place without rebuilding it. The level 0 colours here are only a start
    // and are overwritten at the end of this method.
    _axe_head_mat = material(AXES[0].head, 0.6f);
    _axe_edge_mat = material(AXES[0].edge, 0.35f, 0.3f);
    part(_axe, eng::PrimitiveMesh::cylinder(0.022f, 0.026f, 0.62f, 8), wood, Vec3(0.0f, 0.2f, 0.0f));
    part(_axe, axe_blade(), _axe_head_mat, Vec3(0.0f, 0.47f, 0.0f));
    part(_axe, eng::PrimitiveMesh::box(Vec3(0.012f, 0.2f, 0.012f)), _axe_edge_mat, Vec3(0.0f, 0.47f, -0.205f));
    part(_axe, eng::PrimitiveMesh::cylinder(0.03f, 0.03f, 0.05f, 8), rope, Vec3(0.0f, 0.38f, 0.0f));
    _build_arm(_axe, AXE_REST);

    // shovel
    _shovel = _hand->add<eng::Node3D>("Shovel");
    _shovel->set_rotation(SHOVEL_REST);
    _blade_mat = material(SHOVELS[0].head, 0.55f);
    // The blade is a single sheet with no back faces, so with culling on it would vanish when seen
    // from behind.
    _blade_mat->cull = eng::CullMode::DISABLED;
    _blade_edge_mat = material(SHOVELS[0].edge, 0.35f, 0.3f);
    part(_shovel, eng::PrimitiveMesh::cylinder(0.02f, 0.024f, 0.75f, 8), wood, Vec3(0.0f, 0.1f, 0.0f));
    // Turned by 90 degrees about z, this short cylinder lies across the lower end of the shaft as
    // a grip.
    part(_shovel, eng::PrimitiveMesh::cylinder(0.018f, 0.018f, 0.14f, 8), wood, Vec3(0.0f, -0.27f, 0.0f),
         Vec3(0.0f, 0.0f, 90.0f * DEG));
    part(_shovel, shovel_blade(), _blade_mat, Vec3(0.0f, 0.47f, 0.0f));
    part(_shovel, eng::PrimitiveMesh::cylinder(0.028f, 0.034f, 0.08f, 8), _blade_edge_mat, Vec3(0.0f, 0.47f, 0.0f));
    part(_shovel, eng::PrimitiveMesh::cylinder(0.027f, 0.027f, 0.05f, 8), rope, Vec3(0.0f, 0.38f, 0.0f));
    _build_arm(_shovel, SHOVEL_REST);

    // pick
    _pick = _hand->add<eng::Node3D>("Pick");
    _pick->set_rotation(AXE_REST);
    _pick_head_mat = material(PICKS[0].head, 0.55f);
    _pick_edge_mat = material(PICKS[0].edge, 0.35f, 0.3f);
    part(_pick, eng::PrimitiveMesh::cylinder(0.021f, 0.026f, 0.62f, 8), wood, Vec3(0.0f, 0.2f, 0.0f));
    part(_pick, eng::PrimitiveMesh::box(Vec3(0.06f, 0.075f, 0.09f)), _pick_head_mat, Vec3(0.0f, 0.5f, 0.0f));
    for (float side : {-1.0f, 1.0f}) {
        // Both arms droop by about 15 degrees, one to the front (-z) and one to the back.
        const Vec3 dir = glm::normalize(Vec3(0.0f, -0.26f, 0.97f * side));
        // The front arm is the longer one.
        const float len = side < 0.0f ? 0.26f : 0.2f;
        const Vec3 base(0.0f, 0.5f, 0.0f);
        rod(_pick, base, dir, len, 0.028f, 0.004f, _pick_head_mat);
        // The cone is centred on its origin, so half its 0.05 height is added to put its base
        // right at the end of the rod: 0.26 + 0.025 = 0.285 along the front arm.
        auto* tip = part(_pick, eng::PrimitiveMesh::cone(0.012f, 0.05f, 8), _pick_edge_mat, base + dir * (len + 0.025f));
        tip->set_basis(Tree3D::basis_up(dir));
    }
    part(_pick, eng::PrimitiveMesh::cylinder(0.03f, 0.03f, 0.05f, 8), rope, Vec3(0.0f, 0.41f, 0.0f));
    _build_arm(_pick, AXE_REST);

    // All three tools exist all the time and switching only changes which is visible. Without a
    // game state the axe is shown.
    const int tool = gs ? gs->tool : 0;
    _axe->set_visible(tool == 0);
    _shovel->set_visible(tool == 1);
    _pick->set_visible(tool == 2);

    // trail
    _trail_mesh = eng::Mesh::create();
    _trail_mat = eng::StandardMaterial::create(Color(1.0f, 1.0f, 1.0f));
    _trail_mat->unshaded = true;
    _trail_mat->cull = eng::CullMode::DISABLED;
    // Colour and fading come from the vertex colours that _update_trail writes, so a single
    // material serves all tools and tiers.
    _trail_mat->vertex_color_use_as_albedo = true;
    _trail_mat->blend = eng::BlendMode::ADD;
    _trail_mat->transparency = eng::Transparency::ALPHA;
    _trail_mat->cast_shadows = false;
    // The trail hangs on the hand and not on a tool, because its points are stored in the hand's
    // frame. Under a tool's pivot the whole ribbon would turn with the swing instead of staying
    // behind it.
    _trail = _hand->add<eng::MeshInstance3D>("Trail");
    _trail->mesh = _trail_mesh;
    _trail->material_override = _trail_mat;
    _trail->cast_shadow = eng::ShadowCasting::OFF;

    // Has to come last, since it needs all six materials and all three pivots.
    _apply_tiers();
}

// A fist at the pivot and a sleeve that sits, at the tool's rest, where the axe's sleeve sits.
eng::Node3D* PlayerFP::_build_arm(eng::Node3D* pivot, const Vec3& rest) {
    part(pivot, eng::PrimitiveMesh::sphere(0.055f, 0.11f, 10, 6), material(SKIN, 0.8f), Vec3(0.0f),
         Vec3(0.0f), Vec3(1.0f, 1.3f, 1.0f));
    // The sleeve's wanted place in the hand's frame is axe_sleeve * local. Multiplying by the
    // inverse of the tool's rest rotation converts it to the pivot's frame, so at rest the two
    // rotations cancel and the forearm looks the same with each tool. For the axe itself just
    // local remains.
    const eng::Transform3D axe_sleeve(eng::Basis::from_euler(AXE_REST), Vec3(0.0f));
    const eng::Transform3D local(eng::Basis::from_euler(Vec3(80.0f * DEG, 0.0f, -15.0f * DEG)),
                                 Vec3(0.06f, -0.05f, 0.2f));
    const eng::Transform3D tool_rest(eng::Basis::from_euler(rest), Vec3(0.0f));
    auto* sleeve = part(pivot, eng::PrimitiveMesh::cylinder(0.05f, 0.065f, 0.4f, 10), material(_sleeve, 0.9f), Vec3(0.0f));
    sleeve->set_transform(tool_rest.affine_inverse() * axe_sleeve * local);
    return sleeve;
}

// The off hand is a child of the camera and not of _hand, so swings, recoil and tool changes do
// not move it. It starts low and hidden; _update_offhand brings it up.
void PlayerFP::_build_offhand() {
    _offhand = _camera->add<eng::Node3D>("OffHand");
    part(_offhand, eng::PrimitiveMesh::sphere(0.055f, 0.11f, 10, 6), material(SKIN, 0.8f), Vec3(0.0f), Vec3(0.0f),
         Vec3(1.0f, 1.3f, 1.0f));
    part(_offhand, eng::PrimitiveMesh::cylinder(0.05f, 0.065f, 0.42f, 10), material(_sleeve, 0.9f),
         Vec3(-0.05f, -0.04f, 0.21f), Vec3(80.0f * DEG, 0.0f, 15.0f * DEG));
    _offhand->set_position(Vec3(-0.42f, -0.9f, -0.5f));
    _offhand->hide();
}

// ---- tier looks ----

void PlayerFP::_apply_tiers() {
    const GameState* gs = GameState::get();
    // These arrays hold references to the live materials, so writing through them changes the
    // tools at once.
    const eng::StandardMaterialRef heads[3] = {_axe_head_mat, _blade_mat, _pick_head_mat};
    const eng::StandardMaterialRef edges[3] = {_axe_edge_mat, _blade_edge_mat, _pick_edge_mat};
    for (int t = 0; t < 3; ++t) {
        // Before _build_view has run there are no materials or pivots, so the method leaves before
        // it touches either.
        if (!heads[t]) return;
        const int lv = level_of_tool(gs, t);
        const ToolTier& tier = table_of(t)[static_cast<size_t>(lv)];
        const TierLook& look = TIER_LOOKS[lv];
        heads[t]->albedo_color = tier.head;
        heads[t]->roughness = look.head_rough;
        heads[t]->metallic = look.head_metal;
        edges[t]->albedo_color = tier.edge;
        edges[t]->roughness = look.edge_rough;
        edges[t]->metallic = look.edge_metal;
        // Written for every level, so the glow also goes off if a tool falls below level 3. The
        // emission colours can keep their old values then, as they have no effect while emission
        // is disabled.
        heads[t]->emission_enabled = edges[t]->emission_enabled = lv == 3;
        if (lv == 3) {
            heads[t]->emission = Color(0.1f, 0.5f, 0.9f);
            heads[t]->emission_energy = 0.9f;
            edges[t]->emission = Color(0.4f, 0.9f, 1.0f);
            edges[t]->emission_energy = 2.6f;
        }
    }
    // Old ornaments go first, so repeated calls do not pile them up. The list is cleared right
    // away because the nodes are freed later and the pointers must not be used again.
    for (eng::Node3D* d : _tier_decor) d->queue_free();
    _tier_decor.clear();
    eng::Node3D* pivots[3] = {_axe, _shovel, _pick};
    for (int t = 0; t < 3; ++t) {
        const int lv = level_of_tool(gs, t);
        if (lv > 0) _decorate(t, lv, pivots[t]);
    }
}

// Expects a level from 1 to 3. Level 0 is skipped by the caller, and anything other than 1 or 2
// would be dressed as level 3.
void PlayerFP::_decorate(int tool, int lv, eng::Node3D* pivot) {
    eng::Rng& rng = eng::Rng::global();
    auto* root = pivot->add<eng::Node3D>("Decor");
    // Everything added below hangs under this one root, so _apply_tiers can remove a tool's whole
    // decoration by freeing a single node.
    _tier_decor.push_back(root);
    // Height of the tool's head on its shaft, matching the positions used in _build_view.
    const float hy = tool == 2 ? 0.5f : 0.47f;
    const eng::StandardMaterialRef head = tool == 0 ? _axe_head_mat : tool == 1 ? _blade_mat : _pick_head_mat;
    const eng::StandardMaterialRef edge = tool == 0 ? _axe_edge_mat : tool == 1 ? _blade_edge_mat : _pick_edge_mat;
    if (lv == 1) {
        auto leather = material(LEATHER, 1.0f);
        // Three thin wraps, 0.022 apart and tilted by -0.25, 0 and 0.25 radians so that they look
        // hand-wound. On the axe they sit at heights 0.355, 0.377 and 0.399, around the rope
        // binding.
        for (int j = 0; j < 3; ++j)
            part(root, eng::PrimitiveMesh::cylinder(0.031f, 0.031f, 0.016f, 8), leather,
                 Vec3(0.0f, hy - 0.115f + 0.022f * static_cast<float>(j), 0.0f),
                 Vec3(0.0f, 0.0f, static_cast<float>(j - 1) * 0.25f));
        if (tool == 0) {
            // Four chips along the cutting edge at heights 0.39 to 0.555. Their tilt is random, so
            // it differs each time the decoration is rebuilt.
            for (int j = 0; j < 4; ++j)
                part(root, eng::PrimitiveMesh::box(Vec3(0.02f, 0.03f, 0.02f)), head,
                     Vec3(0.0f, 0.39f + 0.055f * static_cast<float>(j), -0.2f),
                     Vec3(rng.randf_range(-0.6f, 0.6f), rng.randf_range(-0.6f, 0.6f), rng.randf_range(-0.6f, 0.6f)));
            part(root, eng::PrimitiveMesh::box(Vec3(0.05f, 0.07f, 0.05f)), leather, Vec3(0.0f, hy, 0.05f));
        } else if (tool == 1) {
            for (float s : {-1.0f, 1.0f})
                part(root, eng::PrimitiveMesh::box(Vec3(0.03f, 0.04f, 0.02f)), head, Vec3(0.115f * s, 0.62f, 0.0f));
        } else {
            part(root, eng::PrimitiveMesh::box(Vec3(0.07f, 0.03f, 0.1f)), leather, Vec3(0.0f, hy + 0.05f, 0.0f));
        }
    } else if (lv == 2) {
        auto steel = material(STEEL, 0.3f, 0.9f);
        for (float s : {-1.0f, 1.0f})
            part(root, eng::PrimitiveMesh::cylinder(0.033f, 0.033f, 0.03f, 8), steel, Vec3(0.0f, hy + 0.06f * s, 0.0f));
        auto rivet = [&](const Vec3& p) { part(root, eng::PrimitiveMesh::sphere(0.011f, 0.022f, 6, 4), steel, p); };
        if (tool == 0) {
            for (float z : {-0.02f, -0.08f, -0.14f})
                for (float s : {-1.0f, 1.0f}) rivet(Vec3(0.03f * s, hy, z));
            part(root, eng::PrimitiveMesh::box(Vec3(0.016f, 0.22f, 0.02f)), edge, Vec3(0.0f, hy, -0.2f));
        } else if (tool == 1) {
            for (float s : {-1.0f, 1.0f}) rivet(Vec3(0.05f * s, 0.52f, -0.012f));
            part(root, eng::PrimitiveMesh::box(Vec3(0.24f, 0.014f, 0.012f)), edge, Vec3(0.0f, 0.5f, -0.012f));
        } else {
            for (float y : {-0.02f, 0.02f})
                for (float s : {-1.0f, 1.0f}) rivet(Vec3(0.032f * s, hy + y, 0.0f));
        }
    } else {
        auto crystal = eng::StandardMaterial::create(Color(0.55f, 0.9f, 1.0f, 0.85f));
        crystal->transparency = eng::Transparency::ALPHA;
        crystal->emission_enabled = true;
        crystal->emission = Color(0.25f, 0.8f, 1.0f);
        crystal->emission_energy = 3.0f;
        crystal->roughness = 0.1f;
        const int count = tool == 0 ? 4 : 3;
        // Where the tool's working end is; the crystals lean towards it, and the light and the
        // sparkles sit on it.
        const Vec3 tip = tool == 0 ? Vec3(0.0f, 0.47f, -0.2f) : tool == 1 ? Vec3(0.0f, 0.75f, 0.0f) : Vec3(0.0f, 0.42f, -0.3f);
        for (int j = 0; j < count; ++j) {
            // Spreads the crystals evenly around a circle, a quarter turn apart for the axe and a
            // third for the others. The same angle also turns each crystal about its own axis.
            const float a = static_cast<float>(j) / static_cast<float>(count) * eng::TAU;
            const float h = 0.09f * rng.randf_range(0.8f, 1.3f);
            // Places the crystals between 35% and about 50% of the way from the head to the tip:
            // with four of them the last is at 0.35 + 0.2 * 3 / 4 = 0.5. The small ring offset
            // keeps them from standing inside one another.
            const Vec3 at = eng::lerp(Vec3(0.0f, hy, 0.0f), tip, 0.35f + 0.2f * static_cast<float>(j) / count) +
                            Vec3(std::cos(a) * 0.03f, 0.0f, std::sin(a) * 0.02f);
            part(root, eng::PrimitiveMesh::prism(Vec3(0.03f, h, 0.03f)), crystal, at,
                 Vec3(rng.randf_range(-0.5f, 0.5f), a, rng.randf_range(-0.5f, 0.5f)));
        }
        auto* light = root->add<eng::OmniLight3D>("Glow");
        light->set_position(tip);
        light->light_color = Color(0.35f, 0.8f, 1.0f);
        light->light_energy = 0.35f;
        light->omni_range = 0.9f;
        auto* sp = root->add<eng::CpuParticles3D>("Sparkles");
        sp->set_position(tip);
        const Settings* s = Settings::get();
        // The particle setting scales a base of 10 but leaves at least 3: a factor of 0.5 gives 5,
        // and 0.1 gives 1, which is raised to 3.
        sp->amount = std::max(3, static_cast<int>(10.0 * (s ? s->particle_mult() : 1.0)));
        sp->lifetime = 0.9f;
        sp->emission_shape = eng::EmissionShape::SPHERE;
        sp->emission_sphere_radius = 0.08f;
        sp->direction = Vec3(0.0f, 1.0f, 0.0f);
        sp->spread = 60.0f;
        sp->initial_velocity_min = 0.03f;
        sp->initial_velocity_max = 0.12f;
        // Gravity points upwards here, so the sparkles speed up as they rise instead of falling.
        sp->gravity = Vec3(0.0f, 0.15f, 0.0f);
        sp->scale_amount_min = sp->scale_amount_max = 0.012f;
        sp->color_ramp.stops = {{0.0f, Color(0.5f, 0.95f, 1.0f, 1.0f)}, {1.0f, Color(0.3f, 0.7f, 1.0f, 0.0f)}};
        auto pm = eng::StandardMaterial::create(Color(1.0f, 1.0f, 1.0f));
        pm->unshaded = true;
        pm->vertex_color_use_as_albedo = true;
        pm->blend = eng::BlendMode::ADD;
        pm->billboard = eng::BillboardMode::PARTICLES;
        sp->material_override = pm;
        sp->cast_shadow = eng::ShadowCasting::OFF;
        sp->set_emitting(true);
    }
}

// ---- trail ----

Color PlayerFP::trail_color(const Color& edge, int level) {
    // The top level ignores the edge colour and uses a fixed icy blue; level 2 mixes 30% white
    // into the edge colour, and lower levels use it unchanged.
    if (level >= 3) return Color(0.35f, 0.85f, 1.0f);
    if (level == 2) return edge.lerp(Color(1.0f, 1.0f, 1.0f), 0.3f);
    return edge;
}

// Brightness of the newest part of the trail, before fading. A light swing at level 0 gives 0.55,
// and a heavy one at level 2 gives 0.55 + 0.2 + 0.25 = 1.0.
float PlayerFP::trail_peak(int level, bool heavy) {
    return 0.55f + 0.1f * static_cast<float>(level) + (heavy ? 0.25f : 0.0f);
}

int PlayerFP::_held_level() const {
    const GameState* gs = GameState::get();
    return level_of_tool(gs, gs ? gs->tool : 0);
}

// Returns a reference into the tier table, not a copy. The tool number is clamped so that the
// table and the level belong to the same tool.
const Color& PlayerFP::_held_edge() const {
    const GameState* gs = GameState::get();
    const int tool = gs ? std::clamp(gs->tool, 0, 2) : 0;
    return table_of(tool)[static_cast<size_t>(_held_level())].edge;
}

// Old points are dropped so that the new ribbon is not joined to the end of the last swing. The
// heavy flag applies to the whole ribbon, as _update_trail reads it for both lifetime and
// brightness.
void PlayerFP::_trail_start(bool heavy) {
    _trail_pts.clear();
    _trail_heavy = heavy;
    _trail_on = true;
}

void PlayerFP::_trail_sample() {
    const GameState* gs = GameState::get();
    const int tool = gs ? std::clamp(gs->tool, 0, 2) : 0;
    eng::Node3D* pivot = tool_pivot(tool);
    if (!pivot || !_hand) return;
    // the pivot's transform relative to the hand, without going through world space
    const eng::Transform3D xf = pivot->get_transform();
    // Both points are turned into the hand's frame with the pivot's pose at this moment and
    // stamped with _clock, from which their age is worked out later.
    _trail_pts.push_back({xf.xform(TRAIL_POINTS[tool][0]), xf.xform(TRAIL_POINTS[tool][1]), _clock});
}

void PlayerFP::_update_trail(double delta) {
    const eng::SceneTree* t = get_tree();
    const double scale = t ? t->get_time_scale() : 1.0;
    // Dividing by the time scale makes the trail age in real time during slow motion: a delta of
    // 0.004 at scale 0.25 adds 0.016. The lower bound prevents a division by zero when time is
    // stopped.
    _clock += delta / std::max(scale, 0.001);
    // Sampling comes after the clock has moved on, so the newest point has age zero and full
    // brightness.
    if (_trail_on) _trail_sample();
    const double life = trail_life(_trail_heavy);
    // Samples are added in time order, so the expired ones are all at the front and counting can
    // stop at the first that is still young enough.
    size_t drop = 0;
    while (drop < _trail_pts.size() && _clock - _trail_pts[drop].t > life) ++drop;
    if (drop) _trail_pts.erase(_trail_pts.begin(), _trail_pts.begin() + static_cast<long>(drop));
    if (!_trail_mesh) return;
    // Cleared before the size check, so the last remains of a ribbon disappear once fewer than two
    // samples are left to join.
    _trail_mesh->clear_surfaces();
    if (_trail_pts.size() < 2) return;
    const Color col = trail_color(_held_edge(), _held_level());
    const float peak = trail_peak(_held_level(), _trail_heavy);
    eng::SurfaceArrays a;
    for (const TrailSample& s : _trail_pts) {
        // Runs from 1 for a new sample to 0 at the end of its life. It is squared below, so the
        // fade is quick at first: at half its life a sample has a quarter of the peak.
        const float k = eng::clampf(static_cast<float>(1.0 - (_clock - s.t) / life), 0.0f, 1.0f);
        const float al = k * k * peak;
        a.positions.push_back(s.a);
        a.colors.push_back(Color(col.r * al, col.g * al, col.b * al, al));
        a.positions.push_back(s.b);
        // The second point has the same colour but 35% of the alpha, so the ribbon is fainter
        // towards that side.
        a.colors.push_back(Color(col.r * al, col.g * al, col.b * al, 0.35f * al));
    }
    // Written as i + 1 < size so that nothing is subtracted from an unsigned size. Each sample
    // owns two vertices, so i = 1 gives the triangles 2, 3, 4 and 4, 3, 5.
    for (uint32_t i = 0; i + 1 < _trail_pts.size(); ++i) {
        const uint32_t v = i * 2;
        a.indices.insert(a.indices.end(), {v, v + 1, v + 2, v + 2, v + 1, v + 3});
    }
    // The material is unshaded, so the direction does not matter, but the count has to match the
    // positions.
    a.normals.assign(a.positions.size(), Vec3(0.0f, 0.0f, 1.0f));
    _trail_mesh->add_surface(std::move(a));
}

// ---- switching ----

void PlayerFP::switch_tool(int i) {
    GameState* gs = GameState::get();
    // Refuses a change during a swing or while another change is running, so two tweens cannot
    // work on _lower at once. Choosing the tool already held does nothing, not even a sound.
    if (!gs || i < 0 || i > 2 || i == gs->tool || _swinging || _switching) return;
    _switching = true;
    _sfx("whoosh", -14.0f, 0.2f);
    // The tween may outlive the player, so the callbacks hold a handle and look the player up each
    // time instead of keeping a raw pointer.
    eng::Handle<PlayerFP> self(this);
    auto tw = create_tween();
    // Lowers the hand in 0.12 s. _place_hand reads _lower, and at 1 its target lies 0.5 lower.
    tw->tween_method<float>([self](const float& v) { if (PlayerFP* p = self.get()) p->_lower = v; }, _lower, 1.0f, 0.12)
        .set_trans(eng::Trans::SINE)
        .set_ease(eng::Ease::IN);
    // The tools are exchanged between the two movements, with the hand down, so the change is
    // hardly seen. Dig progress is reset so that work begun with one tool does not carry over to
    // the next.
    tw->tween_callback([self, i] {
        PlayerFP* p = self.get();
        GameState* g = GameState::get();
        if (!p || !g) return;
        g->set_tool(i);
        p->_axe->set_visible(i == 0);
        p->_shovel->set_visible(i == 1);
        p->_pick->set_visible(i == 2);
        p->dig_progress = 0.0;
    });
    // The BACK curve overshoots its end, so _lower dips a little below 0 and the hand rises
    // slightly past its rest before it settles.
    tw->tween_method<float>([self](const float& v) { if (PlayerFP* p = self.get()) p->_lower = v; }, 1.0f, 0.0f, 0.18)
        .set_trans(eng::Trans::BACK)
        .set_ease(eng::Ease::OUT);
    // Releases the lock about 0.3 s after the start. It is a separate step, so it also runs when
    // the exchange above returned early for want of a game state.
    tw->tween_callback([self] { if (PlayerFP* p = self.get()) p->_switching = false; });
}

// ---- hands ----

void PlayerFP::_place_hand(double delta) {
    if (!_hand) return;
    const float dt = static_cast<float>(delta);
    // The hand sways with the look velocity. The offset is capped at 0.08, and normalizing only
    // above that cap also keeps a zero vector out of normalize.
    eng::Vec2 sw = eng::Vec2(-_look_vel.x, _look_vel.y) * 0.6f;
    if (glm::length(sw) > 0.08f) sw = glm::normalize(sw) * 0.08f;
    // Taking half the bob phase gives one sideways swing for every two dips, because the absolute
    // value below makes the hand drop on both the left and the right.
    const float hb = std::sin(_bob / 2.0f);
    Vec3 target = HAND_REST + Vec3(sw.x, sw.y, 0.0f) + Vec3(hb * 0.02f, -std::fabs(hb) * 0.025f, 0.0f) * _bob_amp +
                  Vec3(0.0f, -0.5f * _lower, 0.05f * _lower);
    if (_charging) {
        // Charge from 0 to 1. The shake grows with its square, from 0.0015 at half charge to 0.006
        // at full, while the hand is drawn back evenly by up to 0.04.
        const float c = eng::clampf(static_cast<float>(_charge_time / CHARGE_TIME), 0.0f, 1.0f);
        eng::Rng& r = eng::Rng::global();
        target += Vec3(r.randf_range(-1.0f, 1.0f), r.randf_range(-1.0f, 1.0f), 0.0f) * 0.006f * c * c +
                  Vec3(0.0f, 0.0f, 0.04f * c);
    }
    // Recoil runs out at 6 per second, so a value of 1 is gone in about 0.17 s. The kick uses its
    // square, so at half recoil just a quarter of it is left.
    _recoil = eng::move_toward(_recoil, 0.0f, 6.0f * dt);
    const Vec3 kick = Vec3(0.0f, 0.025f, 0.07f) * (_recoil * _recoil);
    // the kick is added on top of the eased place; take it off again before easing
    const Vec3 base = _hand->get_position() - _hand_kick;
    // Remembered so that the next call can subtract exactly what was added in this one; otherwise
    // the kicks would add up in the eased position.
    _hand_kick = kick;
    // The step is limited to 1, so a long frame lands on the target and does not shoot past it. At
    // 60 frames per second the hand covers a third of the gap each frame.
    _hand->set_position(eng::lerp(base, target, std::min(dt * 20.0f, 1.0f)) + kick);
}

void PlayerFP::_update_offhand(double delta) {
    if (!_offhand || _dead) return;
    const float dt = static_cast<float>(delta);
    // Height is left out, so falling or jumping on the spot does not count as moving.
    const bool moving = glm::length(eng::Vec2(velocity.x, velocity.z)) > 0.5f;
    float want = 0.0f;
    // The first match wins: reaching comes before running, and running before walking. Standing
    // still leaves 0, which sinks the hand out of view.
    if (reaching) want = 1.0f;
    else if ((_dash_t > 0.0 || sprinting) && moving) want = 0.9f;
    else if (moving) want = 0.45f;
    _off_k = eng::lerp(_off_k, want, std::min(dt * 7.0f, 1.0f));
    // Shifted by half a cycle against the main hand in _place_hand, so the two arms swing in turn.
    const float s = std::sin(_bob / 2.0f + eng::PI);
    const float pump = sprinting ? 0.06f : 0.03f;
    // Blends between the lowered and the raised place by _off_k; walking, at 0.45, settles at a
    // height of about -0.71 before the pump is added.
    Vec3 place = eng::lerp(Vec3(-0.42f, -0.95f, -0.45f), Vec3(-0.38f, -0.42f, -0.55f), _off_k) +
                 Vec3(0.0f, s * pump * 0.6f, -s * pump) * _bob_amp;
    if (reaching) {
        // The clock drives a slow tremble of 0.01 that repeats about every 0.63 s, even when the
        // player stands still.
        const double t = static_cast<double>(eng::Clock::ticks_msec());
        place = eng::lerp(place, Vec3(-0.22f, -0.32f, -0.75f), 0.8f) +
                Vec3(0.0f, static_cast<float>(std::sin(t * 0.01) * 0.01), 0.0f);
    }
    // This is a second easing on top of the one for _off_k, and it smooths the jump in place when
    // reaching starts or ends.
    _offhand->set_position(eng::lerp(_offhand->get_position(), place, std::min(dt * 16.0f, 1.0f)));
    _offhand->set_rotation(Vec3(0.15f * s * _bob_amp, 0.25f, 0.1f));
    // Easing towards 0 gets closer without arriving there, so a small threshold hides the hand
    // once it is practically down.
    _offhand->set_visible(_off_k > 0.03f);
}

}  // namespace game
