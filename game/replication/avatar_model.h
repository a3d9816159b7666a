#pragma once
// The figure of another player: a jointed humanoid in the owner's colour with a hat, a role prop and
// three tools in the right hand. Every joint is a pivot node the animation turns; the parts stay in
// their pivot's frame on the CPU and `update` poses them all into one mesh. Plain parts share a matte
// and a metal material with their colours in the vertices, so a whole figure costs a handful of draws
// (and of shadow draws) however many parts it has.
#include <array>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/render/mesh.h"
#include "engine/render/standard_material.h"

namespace eng {
class MeshInstance3D;
class Node3D;
}  // namespace eng

namespace game {

class AvatarModel {
public:
    // Index 0 of a pair is the left limb (x negative), 1 the right one, which holds the tools.
    enum Joint {
        BODY,
        HIPS,
        THIGH_L,
        THIGH_R,
        KNEE_L,
        KNEE_R,
        SPINE,
        SHOULDER_L,
        SHOULDER_R,
        ELBOW_L,
        ELBOW_R,
        HAND_L,
        HAND_R,
        NECK,
        HEAD,
        JOINT_COUNT
    };
    static constexpr float HIP_Y = 0.86f;
    static constexpr int TOOL_COUNT = 3;  // axe, shovel, pick
    static constexpr float FLASH_GLOW = 1.5f;
    static inline const eng::Color FLASH_COLOR{1.0f, 0.3f, 0.2f};

    // Builds the figure under root (its feet at root's origin, facing root's -Z): the clothing in
    // color, hat index taken modulo 7 (6: none), role key ("" or unknown: no prop). The axe shows, at level 0.
    void build(eng::Node3D* root, const eng::Color& color, int hat, const std::string& role);

    eng::Node3D* joint(Joint j) const { return _joints[static_cast<size_t>(j)]; }
    eng::Node3D* tool(int i) const { return i >= 0 && i < TOOL_COUNT ? _tools[static_cast<size_t>(i)] : nullptr; }
    // Only tool i (clamped to 0..2) is visible.
    void show_tool(int i);
    // The tier look of all three heads: colour from the tool tables, metal above level 0, the edge
    // glow at the last level. lv is clamped to 0..3.
    void set_tool_level(int lv);
    int tool_level() const { return _tool_lv; }
    // The clothing glows red-orange with strength FLASH_GLOW × k.
    void set_flash(float k);

    // Poses every visible part into the figure's mesh from the pivots' current transforms.
    void update();

    int hat() const { return _hat; }
    const std::string& role() const { return _role; }
    const eng::StandardMaterialRef& cloth() const { return _cloth; }
    const eng::StandardMaterialRef& tool_head(int i) const { return _heads[static_cast<size_t>(i)]; }
    eng::MeshInstance3D* figure() const { return _figure; }
    // Materials the posed figure draws with (one surface each), and its vertices.
    int surface_count() const;
    size_t vertex_count() const;

    // Parts of one pivot, in its frame, by material (used while building).
    void add_part(eng::Node3D* pivot, const eng::StandardMaterialRef& m, const eng::SurfaceArrays& a, const eng::Transform3D& xf);

private:
    struct Piece {
        int pivot;
        int slot;
        eng::SurfaceArrays arrays;
    };
    int _pivot_index(eng::Node3D* pivot);
    std::vector<eng::Node3D*> _pivots;  // parents before children
    std::vector<int> _parent;           // -1: the figure's root
    std::vector<eng::StandardMaterialRef> _slots;
    std::vector<Piece> _pieces;
    // One surface of the posed mesh: its pieces in order, and the arrays whose positions and normals
    // each update rewrites (texture coordinates, colours and indices stay).
    struct Out {
        std::vector<int> pieces;
        eng::SurfaceArrays arrays;
    };
    void _lay_out(const std::vector<char>& shown);
    std::vector<Out> _out;
    std::vector<char> _laid;  // which pivots were shown when the surfaces were laid out
    eng::MeshInstance3D* _figure = nullptr;
    eng::MeshRef _mesh;
    eng::Node3D* _root = nullptr;

    std::array<eng::Node3D*, JOINT_COUNT> _joints{};
    std::array<eng::Node3D*, TOOL_COUNT> _tools{};
    std::array<eng::StandardMaterialRef, TOOL_COUNT> _heads;
    eng::StandardMaterialRef _cloth, _accent, _band;
    int _hat = 0;
    std::string _role;
    int _tool_lv = 0;
};

}  // namespace game
