/*
 * Bakes the visible meshes under a node into one: a walk notes each surface with its transform
 * relative to the root and groups it by material, then every group is written as one surface. The
 * walk only borrows the vertex arrays it finds, so the source nodes may go only after both the
 * full and the coarse mesh are written. The helpers that drop or weld vertices work on plain
 * arrays and touch no node.
 */
#include "game/visual/mesh_merge.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/surface_builder.h"
#include "engine/scene/node3d.h"

namespace game {

// Parts whose material refs compare equal end up in one surface, so pass one ref around for the
// whole model. `root` must not be null here, unlike in merge.
eng::MeshInstance3D* MeshMerge::part(eng::Node3D* root, eng::SurfaceArrays arrays, eng::MaterialRef material, const eng::Vec3& at,
                                     const eng::Vec3& rot, const eng::Vec3& scale) {
    auto* mi = root->add<eng::MeshInstance3D>();
    mi->mesh = eng::PrimitiveMesh::mesh(std::move(arrays));
    mi->material_override = std::move(material);
    mi->set_position(at);
    mi->set_rotation(rot);
    mi->set_scale(scale);
    return mi;
}

using eng::MaterialRef;
using eng::MeshInstance3D;
using eng::Node3D;
using eng::SurfaceArrays;
using eng::Transform3D;

namespace {

struct Part {
    const SurfaceArrays* arrays;
    Transform3D xf;
    const SurfaceArrays* coarse;  // its mesh's coarse copy of the surface, else the arrays themselves
};

struct Group {
    MaterialRef material;
    std::vector<Part> parts;
};

struct Walk {
    std::vector<Group> groups;
    std::vector<MeshInstance3D*> found;
    Transform3D root_inv;
    bool any_coarse = false;
    float coarse_error = 0.0f;  // the largest of the parts', scaled as placed

    // Groups keep the order in which their materials are first met, which becomes the surface
    // order of the merged mesh. The reference points into a vector that the next new material may
    // reallocate: use it at once.
    Group& group_for(const MaterialRef& m) {
        for (Group& g : groups)
            if (g.material == m) return g;
        groups.push_back({m, {}});
        return groups.back();
    }

    void visit(Node3D* n, const Transform3D& xf) {
        auto* mi = dynamic_cast<MeshInstance3D*>(n);
        if (mi && mi->mesh) {
            const eng::Mesh* coarse = mi->mesh->coarse();
            if (coarse) {
                any_coarse = true;
                const eng::Mat3& b = xf.basis.m;
                // The error is a length, so the most stretched axis counts: 0.1 on a part scaled
                // (1, 2, 0.5) becomes 0.2.
                const float scale = std::max({glm::length(b[0]), glm::length(b[1]), glm::length(b[2])});
                coarse_error = std::max(coarse_error, mi->mesh->coarse_error() * scale);
            }
            for (int s = 0; s < mi->mesh->get_surface_count(); ++s) {
                const SurfaceArrays& a = mi->mesh->surface_arrays(s);
                if (a.positions.empty()) continue;
                // A part without a coarse copy stands in with its full arrays, so both passes fill
                // the same groups. A coarse copy is read by the same surface number as its mesh.
                group_for(mi->get_active_material(s)).parts.push_back({&a, xf, coarse ? &coarse->surface_arrays(s) : &a});
            }
            found.push_back(mi);
        }
        for (const auto& c : n->children()) {
            auto* c3 = dynamic_cast<Node3D*>(c.get());
            // Skipping a node skips all below it, so meshes under a hidden node or under a child
            // that is no Node3D are not gathered.
            if (!c3 || !c3->is_visible()) continue;
            // A top-level node ignores its parent: place it from its global transform.
            Transform3D cxf = c3->is_top_level() ? root_inv * c3->get_global_transform() : xf * c3->get_transform();
            visit(c3, cxf);
        }
    }
};

// The exact type is compared, as a dynamic_cast would also accept every class derived from Node3D.
bool is_plain(const Node3D* n) { return typeid(*n) == typeid(Node3D); }

// Bottom-up: plain grouping nodes left without children go.
void prune(Node3D* n) {
    // Counts down because a removal shifts the children after it. Children are pruned before their
    // parent is tested, so nested empty groups go in one pass; a plain node that was empty from
    // the start goes too.
    for (int i = n->get_child_count() - 1; i >= 0; --i) {
        auto* c = dynamic_cast<Node3D*>(n->get_child(i));
        if (!c || !c->is_visible()) continue;
        prune(c);
        if (is_plain(c) && c->get_child_count() == 0) n->remove_child(c);
    }
}

// A part without normals among parts with them gets normals of its own (else it would light black).
SurfaceArrays with_normals(const SurfaceArrays& a) {
    eng::SurfaceBuilder sb;
    sb.begin(true);
    sb.append_from(a);
    sb.generate_normals();
    return sb.commit_arrays();
}

}  // namespace

// In merge this runs on vertices already transformed, so the size as placed decides. A thin
// triangle with three distinct corners in a line stays.
SurfaceArrays MeshMerge::without_degenerate(const SurfaceArrays& a) {
    return kept(a, [&](uint32_t i, uint32_t j, uint32_t k) {
        // Within 10 um: a sphere's far pole lies off its axis by the rounding of sin(pi).
        auto apart = [](const eng::Vec3& u, const eng::Vec3& v) { return glm::dot(u - v, u - v) > 1e-10f; };
        const eng::Vec3 &p = a.positions[i], &q = a.positions[j], &r = a.positions[k];
        return apart(p, q) && apart(q, r) && apart(r, p);
    });
}

SurfaceArrays MeshMerge::welded(const SurfaceArrays& a) {
    // Whole steps of 1e-5 give the map exact keys to compare: 0.123456 and 0.123459 both become
    // 12346.
    auto q = [](float v) { return static_cast<int64_t>(std::llround(static_cast<double>(v) * 1e5)); };
    std::map<std::vector<int64_t>, uint32_t> seen;
    std::vector<uint32_t> at(a.positions.size());
    std::vector<int64_t> key;
    for (size_t i = 0; i < a.positions.size(); ++i) {
        key.clear();
        auto put = [&](const float* f, int n) {
            for (int k = 0; k < n; ++k) key.push_back(q(f[k]));
        };
        put(&a.positions[i].x, 3);
        if (!a.normals.empty()) put(&a.normals[i].x, 3);
        if (!a.uv2s.empty()) put(&a.uv2s[i].x, 2);
        if (!a.colors.empty()) put(&a.colors[i].r, 4);
        if (!a.custom.empty()) put(&a.custom[i].x, 4);
        // The size is read before the insertion, so a new key gets the next free number and a
        // known one returns its old number: corners A, B, A give 0, 1, 0.
        at[i] = seen.try_emplace(key, static_cast<uint32_t>(seen.size())).first->second;
    }
    SurfaceArrays out;
    auto take = [&](auto& dst, const auto& from) {
        if (from.empty()) return;
        dst.resize(seen.size());
        for (size_t i = from.size(); i-- > 0;) dst[at[i]] = from[i];  // the first corner's values
    };
    take(out.positions, a.positions);
    take(out.normals, a.normals);
    take(out.uvs, a.uvs);
    take(out.uv2s, a.uv2s);
    take(out.colors, a.colors);
    take(out.custom, a.custom);
    const size_t n = a.index_count();
    out.indices.reserve(n);
    for (size_t t = 0; t < n; ++t) out.indices.push_back(at[a.indices.empty() ? t : a.indices[t]]);
    return out;
}

MeshInstance3D* MeshMerge::merge(Node3D* root, eng::ShadowCasting cast_shadow) {
    if (!root) return nullptr;
    Walk w;
    w.root_inv = root->get_global_transform().affine_inverse();
    // Starts at the children, so a mesh on root itself is neither merged nor removed.
    for (const auto& c : root->children()) {
        auto* c3 = dynamic_cast<Node3D*>(c.get());
        if (!c3 || !c3->is_visible()) continue;
        w.visit(c3, c3->is_top_level() ? w.root_inv * c3->get_global_transform() : c3->get_transform());
    }
    if (w.found.empty()) return nullptr;

    // One surface per material, of the parts themselves or of their coarse copies.
    auto merged = [&w](bool coarse) {
        auto mesh = eng::Mesh::create();
        for (Group& g : w.groups) {
            bool any_normals = false;
            for (const Part& p : g.parts) any_normals |= !p.arrays->normals.empty();
            eng::SurfaceBuilder sb;
            sb.begin(true);
            for (const Part& p : g.parts) {
                const SurfaceArrays& a = coarse ? *p.coarse : *p.arrays;
                if (any_normals && a.normals.empty())
                    sb.append_from(with_normals(a), p.xf);
                else
                    sb.append_from(a, p.xf);
            }
            mesh->add_surface(without_degenerate(sb.commit_arrays()), g.material);
        }
        return mesh;
    };
    auto mesh = merged(false);
    // A merged surface can come out empty (all degenerate) and be left out: then the copies' surfaces
    // would not pair up, and set_coarse refuses it.
    if (w.any_coarse) mesh->set_coarse(merged(true), w.coarse_error);

    // Children first, so that a mesh node holding others (against the rule) keeps what is not merged.
    for (auto it = w.found.rbegin(); it != w.found.rend(); ++it) {
        MeshInstance3D* mi = *it;
        // The walk lists parents before children, so going backwards a mesh that held only another
        // mesh is childless by now and goes too. One still holding, say, a light just loses its
        // picture, or its surfaces would be drawn twice.
        if (mi->get_child_count() == 0) {
            mi->get_parent()->remove_child(mi);
        } else {
            mi->mesh = nullptr;
            mi->material_override = nullptr;
        }
    }
    prune(root);

    auto out = std::make_unique<MeshInstance3D>("MergedMesh");
    out->mesh = std::move(mesh);
    out->cast_shadow = cast_shadow;
    auto* raw = out.get();
    root->add_child(std::move(out));
    return raw;
}

}  // namespace game
