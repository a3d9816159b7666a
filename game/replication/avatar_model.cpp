/*
 * Builds a jointed figure out of primitive shapes and poses it on the CPU into one mesh. Building
 * creates a tree of pivot nodes, collects shapes per pivot, and merges those of the same pivot and
 * material into pieces kept in the pivot's frame. Posing walks the pivots from parents to
 * children, multiplies their transforms down from the root, and writes the moved vertices into the
 * mesh surfaces. Pivot changes, whether a turned joint or a switched tool, reach the mesh at the
 * next update, while flash and tool tier edit materials directly. The surfaces are regrouped when
 * the set of shown pivots changes, otherwise their arrays are rewritten in place.
 */
#include "game/replication/avatar_model.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/surface_builder.h"
#include "engine/scene/node3d.h"
#include "game/core/tool_tiers.h"

namespace game {

using eng::Basis;
using eng::Color;
using eng::Node3D;
using eng::PrimitiveMesh;
using eng::StandardMaterialRef;
using eng::SurfaceArrays;
using eng::Transform3D;
using eng::Vec3;

namespace {

constexpr float PI = eng::PI;

// Each call makes its own material, so a caller may go on changing the result, as build does with
// the clothing, without touching another part's look.
StandardMaterialRef mat(const Color& c, float rough = 0.85f, float metal = 0.0f) {
    auto m = eng::StandardMaterial::create(c);
    m->roughness = rough;
    m->metallic = metal;
    return m;
}

// Materials every figure shares.
struct Shared {
    StandardMaterialRef skin = mat({0.93f, 0.74f, 0.6f}, 0.8f);
    StandardMaterialRef pants = mat({0.26f, 0.28f, 0.34f}, 0.9f);
    StandardMaterialRef dark = mat({0.22f, 0.16f, 0.11f}, 0.9f);
    StandardMaterialRef belt = mat({0.35f, 0.24f, 0.14f}, 0.7f);
    StandardMaterialRef straw = mat({0.86f, 0.74f, 0.46f}, 0.95f);
    StandardMaterialRef wood = mat({0.5f, 0.33f, 0.18f}, 0.8f);
    StandardMaterialRef prop_wood = mat({0.55f, 0.37f, 0.2f}, 0.85f);
    StandardMaterialRef buckle = mat({0.85f, 0.75f, 0.4f}, 0.4f, 0.7f);
    StandardMaterialRef eyes = mat({0.08f, 0.08f, 0.1f}, 0.4f);
    StandardMaterialRef mouth = mat({0.55f, 0.3f, 0.28f});
    StandardMaterialRef steel = mat({0.6f, 0.62f, 0.66f}, 0.35f, 0.7f);
    StandardMaterialRef navy = mat({0.1f, 0.12f, 0.2f}, 0.6f);
    StandardMaterialRef white = mat({0.95f, 0.95f, 0.93f}, 0.6f);
    StandardMaterialRef black = mat({0.05f, 0.05f, 0.07f}, 0.3f);
    StandardMaterialRef gold = mat({0.95f, 0.78f, 0.3f}, 0.3f, 0.8f);
    StandardMaterialRef feather = mat({0.95f, 0.95f, 0.9f});
    StandardMaterialRef hammer = mat({0.5f, 0.52f, 0.56f}, 0.4f, 0.6f);
    StandardMaterialRef pouch = mat({0.45f, 0.32f, 0.18f}, 0.8f);
    StandardMaterialRef quiver = mat({0.45f, 0.28f, 0.14f}, 0.8f);
    StandardMaterialRef fletch = mat({0.95f, 0.95f, 0.9f}, 0.9f);
    StandardMaterialRef housing = mat({0.25f, 0.25f, 0.28f}, 0.5f, 0.6f);
    // Plain parts draw in one of two materials with their colour in the vertices: one matte, one metal.
    StandardMaterialRef matte = [] {
        // White base, since the part's real colour arrives per vertex from add_part.
        auto m = mat({1.0f, 1.0f, 1.0f}, 0.85f);
        m->vertex_color_use_as_albedo = true;
        return m;
    }();
    StandardMaterialRef metal = [] {
        auto m = mat({1.0f, 1.0f, 1.0f}, 0.4f, 0.7f);
        m->vertex_color_use_as_albedo = true;
        return m;
    }();
    // Emission is on, so add_part leaves this material out of the shared matte and metal surfaces.
    // A figure carrying the lamp therefore has one more surface.
    StandardMaterialRef lamp = [] {
        auto m = mat({1.0f, 0.8f, 0.35f}, 0.3f);
        m->emission_enabled = true;
        m->emission = Color(1.0f, 0.75f, 0.3f);
        m->emission_energy = 1.5f;
        return m;
    }();
    // Built on the first call and then reused by later figures. A change to one of these materials
    // would show on every figure that draws with it.
    static const Shared& get() {
        static const Shared s;
        return s;
    }
};

SurfaceArrays box(float x, float y, float z) { return PrimitiveMesh::box(Vec3(x, y, z)); }
// The height of 2r makes a true ball; flattened shapes such as the cap come from the scale given
// to Parts::add.
SurfaceArrays sphere(float r) { return PrimitiveMesh::sphere(r, 2.0f * r, 12, 6); }
SurfaceArrays capsule(float r, float h) { return PrimitiveMesh::capsule(r, h, 10, 4); }
SurfaceArrays cylinder(float top, float bottom, float h) { return PrimitiveMesh::cylinder(top, bottom, h, 12); }

// The parts of one pivot while the figure is built; commit hands them to the model.
class Parts {
public:
    explicit Parts(AvatarModel& m) : _m(m) {}
    Parts& add(SurfaceArrays a, const StandardMaterialRef& m, const Vec3& pos, const Vec3& rot = Vec3(0.0f),
               const Vec3& scale = Vec3(1.0f)) {
        // A vertex is scaled first, then turned, then moved, so scale acts along the shape's own
        // axes and pos is not affected by either. The result is in the frame of the pivot later
        // passed to commit.
        _list.push_back({std::move(a), Transform3D(Basis::from_euler(rot) * Basis::from_scale(scale), pos), m});
        return *this;
    }
    // Emptying the list lets one Parts object serve pivot after pivot. Parts must be committed
    // before shapes for another pivot are added, or they would end up on that one.
    void commit(Node3D* pivot) {
        for (const Part& p : _list) _m.add_part(pivot, p.m, p.a, p.xf);
        _list.clear();
    }

private:
    struct Part {
        SurfaceArrays a;
        Transform3D xf;
        StandardMaterialRef m;
    };
    AvatarModel& _m;
    std::vector<Part> _list;
};

Node3D* pivot(Node3D* parent, const char* name, const Vec3& at) {
    auto* n = parent->add<Node3D>(name);
    n->set_position(at);
    return n;
}

// Only queues shapes on head; the caller commits them. Expects an index already reduced to 0..6,
// where 6 reaches the default and adds nothing. The figure faces -Z, so peaks sit at negative z
// and the bandana's knot at positive z.
void hat_parts(Parts& head, int hat, const StandardMaterialRef& band) {
    const Shared& s = Shared::get();
    switch (hat) {
    case 0:  // straw hat
        // The band's radius of 0.181 is just over the crown's widest 0.18, which keeps the band
        // outside the straw.
        head.add(cylinder(0.32f, 0.32f, 0.02f), s.straw, {0.0f, 0.09f, 0.0f})
            .add(cylinder(0.15f, 0.18f, 0.14f), s.straw, {0.0f, 0.16f, 0.0f})
            .add(cylinder(0.181f, 0.181f, 0.035f), band, {0.0f, 0.11f, 0.0f});
        break;
    case 1:  // bandana
        head.add(sphere(0.172f), band, {0.0f, 0.05f, 0.0f}, Vec3(0.0f), {1.0f, 0.75f, 1.0f})
            .add(box(0.07f, 0.07f, 0.07f), band, {0.0f, 0.04f, 0.17f}, {0.6f, 0.0f, 0.6f})
            .add(box(0.04f, 0.14f, 0.02f), band, {0.03f, -0.04f, 0.19f}, {0.3f, 0.0f, 0.3f});
        break;
    case 2:  // cap
        head.add(sphere(0.175f), band, {0.0f, 0.06f, 0.0f}, Vec3(0.0f), {1.0f, 0.7f, 1.0f})
            .add(box(0.24f, 0.02f, 0.16f), band, {0.0f, 0.06f, -0.2f}, {-0.15f, 0.0f, 0.0f});
        break;
    case 3:  // helmet
        head.add(sphere(0.185f), s.steel, {0.0f, 0.1f, 0.01f}, Vec3(0.0f), {1.0f, 0.75f, 1.05f})
            .add(cylinder(0.225f, 0.225f, 0.022f), s.steel, {0.0f, 0.09f, 0.01f})
            .add(box(0.035f, 0.05f, 0.34f), band, {0.0f, 0.235f, 0.01f});
        break;
    case 4:  // captain's cap
        head.add(cylinder(0.2f, 0.17f, 0.06f), s.navy, {0.0f, 0.1f, 0.0f})
            .add(cylinder(0.23f, 0.2f, 0.06f), s.white, {0.0f, 0.16f, 0.0f})
            .add(box(0.24f, 0.018f, 0.13f), s.black, {0.0f, 0.08f, -0.2f}, {-0.2f, 0.0f, 0.0f})
            .add(box(0.06f, 0.04f, 0.01f), s.gold, {0.0f, 0.11f, -0.2f});
        break;
    case 5:  // headband with a feather
        head.add(cylinder(0.172f, 0.172f, 0.05f), band, {0.0f, 0.07f, 0.0f})
            .add(box(0.02f, 0.2f, 0.05f), s.feather, {0.12f, 0.17f, 0.08f}, {0.0f, 0.0f, -0.35f});
        break;
    default:  // no hat
        break;
    }
}

// Queues the prop on the spine's list without committing, so it turns with the torso. The key must
// match exactly; any other string adds nothing.
void role_parts(Parts& spine, const std::string& role) {
    const Shared& s = Shared::get();
    if (role == "lumber") {
        // Three logs stacked across the back: x is -0.07, 0, 0.07 and y is 0.36, 0.42, 0.36, the
        // middle one raised by i % 2. The turn of a quarter circle plus 0.15 lays them nearly
        // level.
        for (int i = 0; i < 3; ++i)
            spine.add(cylinder(0.055f, 0.055f, 0.5f), s.prop_wood,
                      {-0.07f + 0.07f * static_cast<float>(i), 0.36f + 0.06f * static_cast<float>(i % 2), 0.22f},
                      {0.0f, 0.0f, PI / 2.0f + 0.15f});
        spine.add(box(0.04f, 0.55f, 0.02f), s.dark, {0.0f, 0.32f, -0.17f}, {0.0f, 0.0f, 0.6f});
    } else if (role == "builder") {
        spine.add(cylinder(0.018f, 0.018f, 0.3f), s.prop_wood, {0.2f, -0.05f, -0.05f}, {0.0f, 0.0f, 0.12f})
            .add(box(0.12f, 0.05f, 0.05f), s.hammer, {0.21f, 0.09f, -0.05f})
            .add(box(0.1f, 0.1f, 0.05f), s.pouch, {-0.17f, 0.0f, -0.13f});
    } else if (role == "hunter") {
        spine.add(cylinder(0.07f, 0.06f, 0.42f), s.quiver, {0.08f, 0.38f, 0.2f}, {0.0f, 0.0f, -0.35f});
        // The fletchings fan out from the quiver's mouth: x 0.16, 0.185, 0.21, y 0.62, 0.60, 0.58
        // and z 0.17, 0.20, 0.23.
        for (int i = 0; i < 3; ++i) {
            const float f = static_cast<float>(i);
            spine.add(box(0.025f, 0.08f, 0.04f), s.fletch, {0.16f + 0.025f * f, 0.62f - 0.02f * f, 0.2f + 0.03f * (f - 1.0f)},
                      {0.0f, 0.0f, -0.35f});
        }
        spine.add(box(0.04f, 0.6f, 0.02f), s.dark, {0.0f, 0.32f, -0.17f}, {0.0f, 0.0f, -0.6f});
    } else if (role == "miner") {
        // The glowing box is narrower and lower than the housing but 0.1 deep against 0.09, so it
        // shows 0.005 beyond the front and the back.
        spine.add(box(0.09f, 0.12f, 0.09f), s.housing, {-0.22f, -0.04f, -0.06f})
            .add(box(0.065f, 0.08f, 0.1f), s.lamp, {-0.22f, -0.04f, -0.06f});
    }
}

}  // namespace

// Expects a fresh object, because pivots, slots and pieces are appended to. The order matters:
// _root and _cloth are set before parts are added, since add_part stops its walk at the one and
// recognises the other, and the pivots exist before anything is committed to them.
void AvatarModel::build(Node3D* root, const Color& color, int hat, const std::string& role) {
    const Shared& s = Shared::get();
    _root = root;
    // C++ keeps the sign in %, so a second step brings negatives into range: -1 gives -1, then 6,
    // then 6 (no hat), while 7 gives 0.
    _hat = ((hat % 7) + 7) % 7;
    _role = role;
    _cloth = mat(color, 0.9f);
    // Emission is switched on at zero energy, so set_flash has just one number to change.
    _cloth->emission_enabled = true;
    _cloth->emission = FLASH_COLOR;
    _cloth->emission_energy = 0.0f;
    // These two are plain materials, so add_part copies their colour into the vertices. Changing
    // them after the build would not recolour the figure, unlike _cloth.
    _accent = mat(color.lightened(0.25f));
    _band = mat(color.darkened(0.25f));

    auto& j = _joints;
    j[BODY] = pivot(root, "Body", Vec3(0.0f));
    j[HIPS] = pivot(j[BODY], "Hips", {0.0f, HIP_Y, 0.0f});
    j[SPINE] = pivot(j[HIPS], "Spine", {0.0f, 0.04f, 0.0f});
    j[NECK] = pivot(j[SPINE], "Neck", {0.0f, 0.64f, 0.0f});
    j[HEAD] = pivot(j[NECK], "Head", {0.0f, 0.17f, 0.0f});
    for (int i = 0; i < 2; ++i) {
        const float side = i == 0 ? -1.0f : 1.0f;
        // Adding i to the left joint relies on each right joint directly following its left one in
        // the enum. For i = 0 side is -1, which puts the left limb at negative x.
        j[THIGH_L + i] = pivot(j[HIPS], i == 0 ? "ThighL" : "ThighR", {0.11f * side, -0.06f, 0.0f});
        j[KNEE_L + i] = pivot(j[THIGH_L + i], i == 0 ? "KneeL" : "KneeR", {0.0f, -0.4f, 0.0f});
        j[SHOULDER_L + i] = pivot(j[SPINE], i == 0 ? "ShoulderL" : "ShoulderR", {0.27f * side, 0.52f, 0.0f});
        j[ELBOW_L + i] = pivot(j[SHOULDER_L + i], i == 0 ? "ElbowL" : "ElbowR", {0.0f, -0.29f, 0.0f});
        j[HAND_L + i] = pivot(j[ELBOW_L + i], i == 0 ? "HandL" : "HandR", {0.0f, -0.27f, 0.0f});
    }

    Parts p(*this);
    p.add(box(0.36f, 0.16f, 0.22f), s.pants, {0.0f, -0.02f, 0.0f}).commit(j[HIPS]);
    for (int i = 0; i < 2; ++i) {
        p.add(capsule(0.085f, 0.44f), s.pants, {0.0f, -0.2f, 0.0f}).commit(j[THIGH_L + i]);
        p.add(capsule(0.075f, 0.42f), s.pants, {0.0f, -0.19f, 0.0f})
            .add(box(0.13f, 0.08f, 0.24f), s.dark, {0.0f, -0.4f, -0.04f})
            .commit(j[KNEE_L + i]);
        p.add(sphere(0.085f), _cloth, Vec3(0.0f)).add(capsule(0.068f, 0.32f), _cloth, {0.0f, -0.14f, 0.0f}).commit(j[SHOULDER_L + i]);
        p.add(capsule(0.058f, 0.28f), s.skin, {0.0f, -0.12f, 0.0f}).commit(j[ELBOW_L + i]);
        p.add(sphere(0.055f), s.skin, Vec3(0.0f), Vec3(0.0f), {1.0f, 1.1f, 0.9f}).commit(j[HAND_L + i]);
    }
    p.add(capsule(0.215f, 0.62f), _cloth, {0.0f, 0.3f, 0.0f}, Vec3(0.0f), {1.05f, 1.0f, 0.78f})
        .add(cylinder(0.2f, 0.2f, 0.06f), s.belt, {0.0f, 0.04f, 0.0f}, Vec3(0.0f), {1.05f, 1.0f, 0.8f})
        .add(box(0.07f, 0.06f, 0.03f), s.buckle, {0.0f, 0.04f, -0.165f})
        .add(box(0.05f, 0.26f, 0.02f), _accent, {0.0f, 0.36f, -0.17f});
    // Must come before the spine's commit, or the prop would be committed to the neck instead.
    role_parts(p, role);
    p.commit(j[SPINE]);
    p.add(capsule(0.055f, 0.14f), s.skin, {0.0f, 0.03f, 0.0f}).commit(j[NECK]);
    // The last, dark sphere is larger than the skin one but set back by 0.02: its front reaches z
    // = 0.02 - 0.17 = -0.15 while the skin reaches -0.165. The face stays clear and the dark
    // covers the back and top.
    p.add(sphere(0.165f), s.skin, Vec3(0.0f), Vec3(0.0f), {1.0f, 1.05f, 1.0f})
        .add(sphere(0.024f), s.eyes, {-0.06f, 0.02f, -0.15f})
        .add(sphere(0.024f), s.eyes, {0.06f, 0.02f, -0.15f})
        .add(box(0.06f, 0.012f, 0.01f), s.dark, {-0.06f, 0.07f, -0.152f}, {0.0f, 0.0f, 0.15f})
        .add(box(0.06f, 0.012f, 0.01f), s.dark, {0.06f, 0.07f, -0.152f}, {0.0f, 0.0f, -0.15f})
        .add(box(0.035f, 0.05f, 0.05f), s.skin, {0.0f, -0.02f, -0.17f})
        .add(box(0.07f, 0.012f, 0.01f), s.mouth, {0.0f, -0.08f, -0.155f})
        .add(sphere(0.17f), s.dark, {0.0f, 0.035f, 0.02f}, Vec3(0.0f), {1.0f, 0.9f, 1.0f});
    hat_parts(p, _hat, _band);
    p.commit(j[HEAD]);

    static constexpr const char* TOOL_NAMES[TOOL_COUNT] = {"Axe", "Shovel", "Pick"};
    for (int i = 0; i < TOOL_COUNT; ++i) {
        auto& head = _heads[static_cast<size_t>(i)];
        // Stored in _heads before any part uses it, because add_part looks there to decide that
        // the part keeps its own material. The white and the metallic value are replaced by
        // set_tool_level below; the roughness of 0.45 stays.
        head = mat({1.0f, 1.0f, 1.0f}, 0.45f, 0.4f);
        Node3D* t = pivot(j[HAND_R], TOOL_NAMES[i], Vec3(0.0f));
        // About -65 degrees around x, which swings the handle's upper end forward, towards -Z,
        // when the arm hangs down.
        t->set_rotation({-0.36f * PI, 0.0f, 0.0f});
        p.add(cylinder(0.022f, 0.026f, 0.78f), s.wood, {0.0f, 0.22f, 0.0f});
        // The axe and the pick carry their heads at the upper end of the handle; the shovel has
        // its blade at the lower end and a grip on top.
        if (i == 0)
            p.add(box(0.05f, 0.13f, 0.2f), head, {0.0f, 0.55f, 0.08f}).add(box(0.03f, 0.17f, 0.05f), head, {0.0f, 0.55f, 0.19f});
        else if (i == 1)
            p.add(box(0.2f, 0.26f, 0.025f), head, {0.0f, -0.28f, 0.0f}, {0.15f, 0.0f, 0.0f})
                .add(box(0.14f, 0.035f, 0.035f), s.wood, {0.0f, 0.62f, 0.0f});
        else
            p.add(cylinder(0.025f, 0.012f, 0.46f), head, {0.0f, 0.56f, 0.0f}, {PI / 2.0f, 0.0f, 0.0f});
        p.commit(t);
        _tools[static_cast<size_t>(i)] = t;
    }
    // The mesh node hangs on the root, not on a joint, because update computes vertices in the
    // root's frame.
    _figure = root->add<eng::MeshInstance3D>("Figure");
    _figure->cast_shadow = eng::ShadowCasting::ON;
    _mesh = eng::Mesh::create();
    _figure->mesh = _mesh;
    // Picking the tool before the first update keeps the other two out of the first layout.
    show_tool(0);
    set_tool_level(0);
    update();
}

// Returns the pivot's index, registering it on first sight. A parent that is not registered yet
// would be recorded as -1 and its transform lost, so add_part registers ancestors first.
int AvatarModel::_pivot_index(Node3D* pivot) {
    for (size_t i = 0; i < _pivots.size(); ++i)
        if (_pivots[i] == pivot) return static_cast<int>(i);
    // A new pivot: its parent is a pivot already known, or the root.
    int parent = -1;
    for (size_t i = 0; i < _pivots.size(); ++i)
        if (_pivots[i] == pivot->get_parent()) parent = static_cast<int>(i);
    _pivots.push_back(pivot);
    _parent.push_back(parent);
    return static_cast<int>(_pivots.size()) - 1;
}

// Stores the shape in the piece for its pivot and material, creating that piece if needed, so a
// pair has at most one piece. The sleeve's ball and capsule, for example, become one piece of the
// shoulder.
void AvatarModel::add_part(Node3D* pivot, const StandardMaterialRef& given, const SurfaceArrays& part, const Transform3D& xf) {
    // A part whose material never changes and does not glow joins the matte or the metal surface, its
    // colour carried by its vertices; the clothing (it flashes) and the tool heads (they take the
    // tier's look) keep their own.
    StandardMaterialRef m = given;
    SurfaceArrays a = part;
    const bool own = given == _cloth || std::find(_heads.begin(), _heads.end(), given) != _heads.end();
    // Only the colour survives the move to a shared material. Roughness and the exact metallic
    // value are replaced: the belt's roughness of 0.7 is drawn as the matte material's 0.85.
    if (!own && !given->emission_enabled) {
        const Color c = given->albedo_color;
        a.colors.assign(a.positions.size(), Color(c.r, c.g, c.b, 1.0f));
        m = given->metallic > 0.0f ? Shared::get().metal : Shared::get().matte;
    }
    // Parents first: every pivot up to the root is known before its children.
    std::vector<Node3D*> chain;
    // The walk collects leaf first and registers in reverse. This matters in build, where the
    // shoulders are committed before the spine: the spine gets its index here, ahead of the
    // shoulder that needs it as parent.
    for (Node3D* n = pivot; n && n != _root; n = n->get_parent_node3d()) chain.push_back(n);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) _pivot_index(*it);
    const int pi = _pivot_index(pivot);
    int slot = -1;
    // Slots are matched by material identity, not by look, so two equal-looking materials would
    // take two surfaces.
    for (size_t i = 0; i < _slots.size(); ++i)
        if (_slots[i] == m) slot = static_cast<int>(i);
    if (slot < 0) {
        _slots.push_back(m);
        slot = static_cast<int>(_slots.size()) - 1;
    }
    for (Piece& pc : _pieces)
        if (pc.pivot == pi && pc.slot == slot) {
            // The stored arrays are already in the pivot's frame and go in unchanged; only the new
            // shape needs xf.
            eng::SurfaceBuilder sb;
            sb.begin(true);
            sb.append_from(pc.arrays);
            sb.append_from(a, xf);
            pc.arrays = sb.commit_arrays();
            return;
        }
    eng::SurfaceBuilder sb;
    sb.begin(true);
    sb.append_from(a, xf);
    _pieces.push_back({pi, slot, sb.commit_arrays()});
}

// Regroups the shown pieces into one surface per material. The vertices are still in their pivots'
// frames here, so the pose loop in update has to follow.
void AvatarModel::_lay_out(const std::vector<char>& shown) {
    _laid = shown;
    _out.clear();
    _mesh->clear_surfaces();
    for (size_t slot = 0; slot < _slots.size(); ++slot) {
        Out o;
        eng::SurfaceBuilder sb;
        sb.begin(true);
        for (size_t i = 0; i < _pieces.size(); ++i) {
            const Piece& pc = _pieces[i];
            if (static_cast<size_t>(pc.slot) != slot || !shown[static_cast<size_t>(pc.pivot)]) continue;
            o.pieces.push_back(static_cast<int>(i));
            sb.append_from(pc.arrays);
        }
        // A material with nothing shown gets no surface and no Out entry, which keeps an index in
        // _out equal to the mesh's surface index. With the axe out, clothing, matte, metal and the
        // axe head make four surfaces; a miner's lamp makes five.
        if (o.pieces.empty()) continue;
        o.arrays = sb.commit_arrays();
        _mesh->add_surface(o.arrays, _slots[slot]);
        _out.push_back(std::move(o));
    }
}

// Call after moving joints or switching tools. Does nothing before build. The first run lays out
// the surfaces because _laid is still empty and so differs from shown.
void AvatarModel::update() {
    if (!_mesh) return;
    const size_t n = _pivots.size();
    std::vector<Transform3D> rel(n);
    std::vector<char> shown(n, 0);
    // One forward pass is enough because a parent's index is lower than its children's. A hidden
    // pivot also hides everything below it.
    for (size_t i = 0; i < n; ++i) {
        const int p = _parent[i];
        rel[i] = p < 0 ? _pivots[i]->get_transform() : rel[static_cast<size_t>(p)] * _pivots[i]->get_transform();
        shown[i] = _pivots[i]->is_visible() && (p < 0 || shown[static_cast<size_t>(p)]);
    }
    // A tool change shows other parts: the surfaces are laid out again.
    if (shown != _laid) _lay_out(shown);
    std::vector<eng::Mat3> normal_m(n);
    // The inverse transpose keeps normals perpendicular to the surface even under uneven scale. It
    // needs an invertible basis, so a pivot must not be scaled to zero.
    for (size_t i = 0; i < n; ++i) normal_m[i] = glm::transpose(glm::inverse(rel[i].basis.m));
    for (size_t k = 0; k < _out.size(); ++k) {
        SurfaceArrays& a = _out[k].arrays;
        // Runs on across the pieces of a surface without restarting. It finds the right vertices
        // because _lay_out appended the pieces in the same order as they are listed.
        size_t at = 0;
        for (int pi : _out[k].pieces) {
            const Piece& pc = _pieces[static_cast<size_t>(pi)];
            const Transform3D& xf = rel[static_cast<size_t>(pc.pivot)];
            const eng::Mat3& nm = normal_m[static_cast<size_t>(pc.pivot)];
            // Normals are rewritten only if both the piece and the surface have one per vertex;
            // otherwise those from the layout stay.
            const bool normals = pc.arrays.normals.size() == pc.arrays.positions.size() && a.normals.size() == a.positions.size();
            for (size_t v = 0; v < pc.arrays.positions.size(); ++v, ++at) {
                a.positions[at] = xf.xform(pc.arrays.positions[v]);
                if (normals) a.normals[at] = eng::safe_normalize(nm * pc.arrays.normals[v], Vec3(0.0f, 1.0f, 0.0f));
            }
        }
        _mesh->set_surface_arrays(static_cast<int>(k), a);
    }
}

int AvatarModel::surface_count() const { return _mesh ? _mesh->get_surface_count() : 0; }

// Counts what is laid out in the mesh, so hidden tools are left out and a switch shows in the
// number only after update.
size_t AvatarModel::vertex_count() const {
    size_t n = 0;
    for (int i = 0; i < surface_count(); ++i) n += _mesh->surface_arrays(i).vertex_count();
    return n;
}

void AvatarModel::show_tool(int i) {
    // Out-of-range input picks the nearest tool: -1 shows the axe, 7 the pick.
    const int k = std::clamp(i, 0, TOOL_COUNT - 1);
    // This only flips node visibility. The mesh follows at the next update, which sees a different
    // set of shown pivots and lays the surfaces out again.
    for (int t = 0; t < TOOL_COUNT; ++t)
        if (_tools[static_cast<size_t>(t)]) _tools[static_cast<size_t>(t)]->set_visible(t == k);
}

// Edits the head materials in place, hidden tools included, so no new layout is needed. Before
// build there are no heads and only the level is stored, and build then resets it to 0, so set the
// level afterwards.
void AvatarModel::set_tool_level(int lv) {
    _tool_lv = std::clamp(lv, 0, 3);
    // Same order as the tools in build (axe, shovel, pick), since one index picks both the table
    // and the head. Each table needs rows 0 to 3.
    const ToolTable* tables[TOOL_COUNT] = {&AXES, &SHOVELS, &PICKS};
    for (int i = 0; i < TOOL_COUNT; ++i) {
        eng::StandardMaterial* m = _heads[static_cast<size_t>(i)].get();
        if (!m) continue;
        const ToolTier& row = (*tables[i])[static_cast<size_t>(_tool_lv)];
        m->albedo_color = row.head;
        // Level 0 gives 0.0, levels 1 to 3 give 0.5. The edge colour is written at every level but
        // glows only at 3, where emission is enabled.
        m->metallic = _tool_lv == 0 ? 0.0f : 0.5f;
        m->emission_enabled = _tool_lv == 3;
        m->emission = row.edge;
        m->emission_energy = 0.6f;
    }
}

// Negative k counts as 0, and there is no upper limit: 0.5 gives an energy of 0.75, 2 gives 3. The
// change goes straight to the material, without an update.
void AvatarModel::set_flash(float k) {
    if (_cloth) _cloth->emission_energy = FLASH_GLOW * std::max(k, 0.0f);
}

}  // namespace game
