#include "game/gather/forest_batch.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <variant>

#include "engine/render/camera3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/render/surface_builder.h"
#include "engine/render/world3d.h"
#include "engine/scene/scene_tree.h"
#include "game/core/settings.h"
#include "game/gather/rock3d.h"
#include "game/gather/tree3d.h"
#include "game/visual/proc_tex.h"

namespace game {

using eng::Vec3;

namespace {

constexpr float SPAN = 150.0f;  // the island square runs from -SPAN to +SPAN
constexpr int CELLS = 15;       // chunks a side

constexpr int BLOCKS = (CELLS + ForestBatch::BLOCK - 1) / ForestBatch::BLOCK;  // blocks a side

int cell_of(float v) { return std::clamp(static_cast<int>(std::floor((v + SPAN) / ForestBatch::CELL)), 0, CELLS - 1); }

// Flat distance from a point to a chunk's square.
float rect_distance(const Vec3& p, const Vec3& lo, const Vec3& hi) {
    const float dx = std::max({lo.x - p.x, 0.0f, p.x - hi.x});
    const float dz = std::max({lo.z - p.z, 0.0f, p.z - hi.z});
    return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

eng::ShaderMaterialRef ForestBatch::chunk_foliage() {
    static eng::ShaderMaterialRef m;
    if (!m) {
        m = eng::ShaderMaterial::create("foliage");
        m->set_shader_parameter("tint", eng::Color(0.0f, 0.0f, 0.0f, 1.0f));
    }
    return m;
}

int ForestBatch::shade_of(const eng::StandardMaterial& m) {
    if (!m.albedo_texture || m.emission_enabled) return -1;
    if (m.albedo_texture == ProcTex::tex("bark")) return 0;
    if (m.albedo_texture == ProcTex::tex("stone")) return 1;
    return -1;
}

eng::MaterialRef ForestBatch::shaded(int shade) {
    static eng::StandardMaterialRef mats[2];
    if (!mats[shade]) {
        mats[shade] = ProcTex::mat(eng::Color(1, 1, 1), shade == 0 ? "bark" : "stone", shade == 0 ? 0.9f : 0.92f, shade == 0 ? 1.3f : 1.0f);
        mats[shade]->albedo_color = eng::Color(1, 1, 1);
        mats[shade]->vertex_color_use_as_albedo = true;
    }
    return mats[shade];
}

eng::MaterialRef ForestBatch::in_block(const eng::MaterialRef& m) {
    // The chunks' leaves read only the world's point below high, where chunks are lean.
    if (m && m == eng::MaterialRef(chunk_foliage())) return m;
    auto* sm = dynamic_cast<eng::StandardMaterial*>(m.get());
    if (!sm || sm->billboard != eng::BillboardMode::DISABLED) return nullptr;
    if (!sm->uv1_triplanar || sm->uv1_world_triplanar) return m;
    // Held with its source, so that no other material comes to stand at the same address.
    static std::map<const eng::Material*, std::pair<eng::MaterialRef, eng::MaterialRef>> mapped;
    auto [it, fresh] = mapped.try_emplace(m.get());
    if (fresh) {
        auto v = sm->duplicate();
        v->uv1_triplanar_from_custom = true;
        it->second = {m, v};
    }
    return it->second.second;
}

eng::MaterialRef ForestBatch::shadow_caster() {
    static eng::MaterialRef m = eng::StandardMaterial::create(eng::Color(0.2f, 0.3f, 0.15f));
    return m;
}

eng::SurfaceArrays ForestBatch::without_slivers(const eng::SurfaceArrays& a) {
    return MeshMerge::kept(a, [&](uint32_t i, uint32_t j, uint32_t k) {
        return glm::length(glm::cross(a.positions[j] - a.positions[i], a.positions[k] - a.positions[i])) > 1e-6f;
    });
}

eng::SurfaceArrays ForestBatch::wrapped(const eng::SurfaceArrays& a, int radial, int rings) {
    eng::SurfaceArrays out = eng::PrimitiveMesh::sphere(1.0f, 2.0f, radial, rings);
    const Vec3 mid = a.aabb().center();
    // Between two directions round the middle its faces cut inside the surface: push the sides out by
    // half of that.
    const float side = 0.5f + 0.5f / std::cos(eng::PI / static_cast<float>(radial));
    const size_t n = a.index_count();
    auto at = [&](size_t k) { return a.indices.empty() ? static_cast<uint32_t>(k) : a.indices[k]; };
    for (size_t v = 0; v < out.positions.size(); ++v) {
        const Vec3 dir = glm::normalize(out.positions[v]);
        // The farthest crossing of the ray from the middle (Moller-Trumbore), else the farthest vertex along it.
        float best = -1.0f;
        Vec3 normal = dir;
        for (size_t t = 0; t + 2 < n; t += 3) {
            const uint32_t i0 = at(t), i1 = at(t + 1), i2 = at(t + 2);
            const Vec3 e1 = a.positions[i1] - a.positions[i0], e2 = a.positions[i2] - a.positions[i0];
            const Vec3 pv = glm::cross(dir, e2);
            const float det = glm::dot(e1, pv);
            if (std::abs(det) < 1e-9f) continue;
            const Vec3 tv = mid - a.positions[i0];
            const float u = glm::dot(tv, pv) / det;
            if (u < 0.0f || u > 1.0f) continue;
            const Vec3 qv = glm::cross(tv, e1);
            const float w = glm::dot(dir, qv) / det;
            if (w < 0.0f || u + w > 1.0f) continue;
            const float d = glm::dot(e2, qv) / det;
            if (d <= std::max(best, 0.0f)) continue;
            best = d;
            if (!a.normals.empty()) normal = a.normals[i0] * (1.0f - u - w) + a.normals[i1] * u + a.normals[i2] * w;
        }
        if (best < 0.0f)
            for (const Vec3& p : a.positions) best = std::max(best, glm::dot(p - mid, dir));
        out.positions[v] = mid + dir * (std::max(best, 0.0f) * (std::abs(dir.y) < 0.99f ? side : 1.0f));
        out.normals[v] = eng::safe_normalize(normal, dir);
    }
    return without_slivers(out);
}

void ForestBatch::_sort() {
    _chunks.assign(static_cast<size_t>(CELLS * CELLS), Chunk{});
    for (int j = 0; j < CELLS; ++j)
        for (int i = 0; i < CELLS; ++i) {
            Chunk& c = _chunks[static_cast<size_t>(j * CELLS + i)];
            c.lo = Vec3(-SPAN + CELL * static_cast<float>(i), 0.0f, -SPAN + CELL * static_cast<float>(j));
            c.hi = c.lo + Vec3(CELL, 0.0f, CELL);
        }
    _blocks.assign(static_cast<size_t>(BLOCKS * BLOCKS), Block{});
    eng::SceneTree* t = get_tree();
    if (!t) return;
    auto chunk_at = [this](const Vec3& p) -> size_t { return static_cast<size_t>(cell_of(p.z) * CELLS + cell_of(p.x)); };
    for (eng::Node* n : t->get_nodes_in_group("trees")) {
        auto* tr = dynamic_cast<Tree3D*>(n);
        if (!tr || tr->is_queued_for_deletion()) continue;
        const size_t k = chunk_at(tr->get_global_position());
        _chunks[k].trees.emplace_back(tr);
        eng::Handle<ForestBatch> self(this);
        tr->changed.connect(this, [self, k] {
            if (ForestBatch* b = self.get()) b->_chunks[k].dirty = true;
        });
    }
    for (eng::Node* n : t->get_nodes_in_group("rocks")) {
        auto* r = dynamic_cast<Rock3D*>(n);
        if (!r || r->is_queued_for_deletion()) continue;
        const size_t k = chunk_at(r->get_global_position());
        _chunks[k].rocks.emplace_back(r);
        eng::Handle<ForestBatch> self(this);
        r->changed.connect(this, [self, k] {
            if (ForestBatch* b = self.get()) b->_chunks[k].dirty = true;
        });
    }
}

void ForestBatch::build() {
    while (!build_part()) {}
}

bool ForestBatch::build_part() {
    if (_built) return true;
    if (!_sorted) {
        if (!get_tree()) return true;  // nothing to merge outside a tree
        _sort();
        _sorted = true;
        _merged = 0;
        return false;
    }
    const size_t end = std::min(_chunks.size(), _merged + _chunks.size() / MERGE_PARTS + 1);
    for (; _merged < end; ++_merged) _merge(_chunks[_merged]);
    _built = _merged >= _chunks.size();
    return _built;
}

void ForestBatch::_merge(Chunk& c) {
    c.dirty = false;
    if (c.mesh) {
        remove_child(c.mesh);
        c.mesh = nullptr;
    }
    for (eng::MeshInstance3D** lod : {&c.distant, &c.farthest})
        if (*lod) {
            remove_child(*lod);
            *lod = nullptr;
        }
    const Vec3 origin((c.lo.x + c.hi.x) * 0.5f, 0.0f, (c.lo.z + c.hi.z) * 0.5f);
    const eng::Transform3D inv = eng::Transform3D(eng::Basis(), origin).affine_inverse();
    eng::SurfaceBuilder shadow, shadow_far;
    shadow.begin(true);
    shadow_far.begin(true);
    // The chunk's merged mesh at a level of detail (0 full, 1 lean, 2 distant, 3 farthest), with its shadow
    // casters into `caster_out` when given; null when the chunk has nothing standing.
    auto merged = [&](int lod, eng::SurfaceBuilder* caster_out) -> eng::MeshRef {
        std::map<eng::Material*, std::pair<eng::MaterialRef, eng::SurfaceBuilder>> groups;
        std::vector<eng::Material*> order;  // surfaces in the order their materials first came
        auto put = [&](const eng::SurfaceArrays& a, const eng::SurfaceArrays* caster, const eng::Transform3D& xf, const eng::MaterialRef& m,
                       float lighten) {
            auto* sm = dynamic_cast<eng::ShaderMaterial*>(m.get());
            auto* std_m = dynamic_cast<eng::StandardMaterial*>(m.get());
            const bool leaves = sm && sm->get_shader() == "foliage";
            // Barks and stones of every shade share one material each; their colours go into the vertices.
            const int shade = std_m ? shade_of(*std_m) : -1;
            if (!leaves && shade < 0 && std_m && std_m->emission_enabled) return;  // glints too small to see far off
            eng::MaterialRef target = leaves ? eng::MaterialRef(chunk_foliage()) : shade >= 0 ? shaded(shade) : m;
            auto [it, fresh] = groups.try_emplace(target.get());
            if (fresh) {
                it->second.first = target;
                it->second.second.begin(true);
                order.push_back(target.get());
            }
            const eng::Transform3D local = inv * xf;
            if (caster && caster_out) caster_out->append_from(*caster, local);
            if (leaves) {
                // The tree's tint goes into its vertices: custom x lightening, yzw tint.
                eng::Color tint(0.3f, 0.5f, 0.2f);
                if (const auto* v = sm->get_shader_parameter("tint"))
                    if (const auto* col = std::get_if<eng::Color>(v)) tint = *col;
                eng::SurfaceArrays b = a;
                b.custom.assign(b.positions.size(), eng::Vec4(lighten, tint.r, tint.g, tint.b));
                it->second.second.append_from(b, local);
            } else if (shade >= 0) {
                eng::SurfaceArrays b = a;
                b.colors.assign(b.positions.size(), std_m->albedo_color);
                it->second.second.append_from(b, local);
            } else {
                it->second.second.append_from(a, local);
            }
        };
        for (const auto& h : c.trees)
            if (Tree3D* t = h.get(); t && t->is_standing())
                for (const Tree3D::FarPart& p : t->far_parts(lod)) put(*p.arrays, p.shadow, p.xf, p.material, p.lighten);
        for (const auto& h : c.rocks)
            if (Rock3D* r = h.get(); r && r->is_standing())
                if (const eng::MeshInstance3D* mi = r->model(); mi && mi->mesh)
                    for (int s = 0; s < mi->mesh->get_surface_count(); ++s) {
                        // Lean: the boulders' pole slivers left out, of the drawn mesh and the shadow alike;
                        // farther off one blob wrapped around them, a few pixels across.
                        const eng::SurfaceArrays& full = mi->mesh->surface_arrays(s);
                        const eng::SurfaceArrays lean = lod == 1 ? without_slivers(full)
                                                        : lod > 1 ? wrapped(full, lod == 2 ? 6 : 5, 4)
                                                                  : eng::SurfaceArrays{};
                        const eng::SurfaceArrays& a = lod > 0 ? lean : full;
                        put(a, caster_out ? &a : nullptr, mi->get_global_transform(), mi->get_active_material(s), 0.0f);
                    }
        if (order.empty()) return nullptr;
        auto mesh = eng::Mesh::create();
        for (eng::Material* key : order) {
            auto& g = groups[key];
            mesh->add_surface(g.second.commit_arrays(), g.first);
        }
        return mesh;
    };
    for (eng::MeshInstance3D** cast : {&c.shadow, &c.shadow_far})
        if (*cast) {
            remove_child(*cast);
            *cast = nullptr;
        }
    // Its shadow in one draw: every part, depth only (null when it has none).
    auto caster = [&](const char* name, eng::SurfaceBuilder& sb, const Vec3& at) -> eng::MeshInstance3D* {
        auto* mi = add<eng::MeshInstance3D>(name);
        mi->mesh = eng::Mesh::create();
        mi->set_position(at);
        mi->cast_shadow = eng::ShadowCasting::SHADOWS_ONLY;
        if (mi->mesh->add_surface(sb.commit_arrays(), shadow_caster()) >= 0) return mi;
        remove_child(mi);
        return nullptr;
    };
    if (eng::MeshRef mesh = merged(_lean ? 1 : 0, &shadow)) {
        c.mesh = add<eng::MeshInstance3D>("Chunk");
        c.mesh->mesh = std::move(mesh);
        c.mesh->set_position(origin);
        c.mesh->cast_shadow = eng::ShadowCasting::OFF;
        c.shadow = caster("ChunkShadow", shadow, origin);
        if (_lean) {
            c.distant = add<eng::MeshInstance3D>("ChunkDistant");
            c.distant->mesh = merged(2, nullptr);
            c.farthest = add<eng::MeshInstance3D>("ChunkFarthest");
            c.farthest->mesh = merged(3, &shadow_far);
            c.shadow_far = caster("ChunkShadowFar", shadow_far, origin);
            for (eng::MeshInstance3D* mi : {c.distant, c.farthest}) {
                mi->set_position(origin);
                mi->cast_shadow = eng::ShadowCasting::OFF;
            }
        }
    }
    ++_rebuilds;
    _set_near(c, c.near);
    _blocks[_block_of(static_cast<size_t>(&c - _chunks.data()))].dirty = true;
}

size_t ForestBatch::_block_of(size_t chunk) const {
    const int i = static_cast<int>(chunk) % CELLS, j = static_cast<int>(chunk) / CELLS;
    return static_cast<size_t>((j / BLOCK) * BLOCKS + i / BLOCK);
}

void ForestBatch::_merge_block(size_t b) {
    Block& blk = _blocks[b];
    blk.dirty = false;
    if (blk.whole) {
        remove_child(blk.whole);  // its group breaks as it goes: the chunks draw themselves
        blk.whole = nullptr;
    }
    // A block stands at the chunks' parent: only where that adds nothing to their points is it exact.
    if (!_lean || !(get_global_transform() == eng::Transform3D())) return;
    // The chunks' vertices where the chunks put them, so that the block draws the same points: a
    // chunk's translation added to its points is what its model transform does.
    std::map<eng::Material*, std::pair<eng::MaterialRef, eng::SurfaceArrays>> groups;
    std::vector<eng::Material*> order;
    std::vector<eng::VisualInstance3D*> members;
    const int bi = static_cast<int>(b) % BLOCKS, bj = static_cast<int>(b) / BLOCKS;
    for (int j = bj * BLOCK; j < std::min(CELLS, (bj + 1) * BLOCK); ++j)
        for (int i = bi * BLOCK; i < std::min(CELLS, (bi + 1) * BLOCK); ++i) {
            const Chunk& c = _chunks[static_cast<size_t>(j * CELLS + i)];
            if (!c.farthest || !c.farthest->mesh || c.farthest->get_transform().basis != eng::Basis()) continue;
            const eng::Mesh& mesh = *c.farthest->mesh;
            bool exact = mesh.get_surface_count() > 0;
            for (int s = 0; s < mesh.get_surface_count() && exact; ++s) exact = in_block(mesh.surface_get_material(s)) != nullptr;
            if (!exact) continue;
            const Vec3 at = c.farthest->get_position();
            for (int s = 0; s < mesh.get_surface_count(); ++s) {
                const eng::MaterialRef target = in_block(mesh.surface_get_material(s));
                auto [it, fresh] = groups.try_emplace(target.get());
                if (fresh) {
                    it->second.first = target;
                    order.push_back(target.get());
                }
                const auto* sm = dynamic_cast<const eng::StandardMaterial*>(target.get());
                eng::SurfaceArrays a = mesh.surface_arrays(s);
                if (sm && sm->uv1_triplanar_from_custom) {
                    a.custom.clear();
                    for (const Vec3& p : a.positions) a.custom.emplace_back(p, 0.0f);
                }
                for (Vec3& p : a.positions) p += at;
                it->second.second.append(a);
            }
            members.push_back(c.farthest);
        }
    if (members.size() < 2) return;
    auto mesh = eng::Mesh::create();
    for (eng::Material* key : order) {
        auto& g = groups[key];
        // Parts without an array some others have: the chunks draw themselves.
        if (mesh->add_surface(std::move(g.second), g.first) < 0) return;
    }
    blk.whole = add<eng::MeshInstance3D>("ForestBlock");
    blk.whole->mesh = std::move(mesh);
    blk.whole->cast_shadow = eng::ShadowCasting::OFF;  // the chunks' casters stay
    eng::VisualInstance3D::group_ranges(members, blk.whole);
}

void ForestBatch::_set_near(Chunk& c, bool near) {
    c.near = near;
    if (c.mesh) c.mesh->set_visible(!near);
    if (c.distant) c.distant->set_visible(false);
    if (c.farthest) c.farthest->set_visible(false);
    // A tree's own mesh is made as it is shown, lean or full as the chunks are.
    for (const auto& h : c.trees)
        if (Tree3D* t = h.get()) {
            t->set_lean(_lean);
            t->set_batched(!near);
        }
    for (const auto& h : c.rocks)
        if (Rock3D* r = h.get()) r->set_batched(!near);
}

void ForestBatch::update_for(const Vec3& eye, float far, float shadow_far) {
    for (Chunk& c : _chunks) {
        if (c.dirty) _merge(c);
        const float d = rect_distance(eye, c.lo, c.hi);
        const bool near = d < NEAR;
        // Lean trees of a near chunk past the near reach draw what their chunk would draw there, with a
        // metre's margin either way; chosen before they make their meshes.
        if (near && _lean)
            for (const auto& h : c.trees)
                if (Tree3D* t = h.get())
                    t->set_far_off(eng::flat_distance(eye, t->get_global_position()) > NEAR + (t->is_far_off() ? -1.0f : 1.0f));
        if (near != c.near) _set_near(c, near);
        const bool shown = !near && d < far;
        const int lod = !c.distant || d < DISTANT ? 1 : d < _farthest ? 2 : 3;
        if (c.mesh) c.mesh->set_visible(shown && lod == 1);
        if (c.distant) c.distant->set_visible(shown && lod == 2);
        if (c.farthest) c.farthest->set_visible(shown && lod == 3);
        // Past the near chunks the sun's far cascade has large texels: a lean chunk casts its coarse shadow.
        const bool casts = d < std::min(far, shadow_far);
        if (c.shadow) c.shadow->set_visible(casts && !(c.shadow_far && !near));
        if (c.shadow_far) c.shadow_far->set_visible(casts && !near);
    }
    for (size_t b = 0; b < _blocks.size(); ++b)
        if (_blocks[b].dirty) _merge_block(b);
}

void ForestBatch::set_lean(bool lean) {
    if (lean == _lean) return;
    _lean = lean;
    for (Chunk& c : _chunks) c.dirty = true;
}

void ForestBatch::_process(double) {
    const Settings* st = Settings::get();
    // The lower presets' reduced render scale could not show the finer far crowns.
    const int detail = st ? st->render_settings().material_detail : 2;
    set_lean(detail < 2);
    set_farthest_from(detail == 1 ? MEDIUM_FARTHEST : FARTHEST);
    if (!_built) {
        // Its owner merges it a part a frame and shows its view once all are.
        if (in_parts) return;
        build();
    }
    const eng::Camera3D* cam = nullptr;
    for (const Chunk& c : _chunks)
        if (c.mesh && c.mesh->get_world()) {
            cam = c.mesh->get_world()->get_camera();
            break;
        }
    const float far = st ? static_cast<float>(st->view_distance()) : 170.0f;
    // The sun's shadows reach 45 m at the lower shadow level and 110 m at the higher.
    const int64_t shadows = st ? st->get_v("shadows").as_int(2) : 2;
    const float shadow_far = shadows <= 0 ? 0.0f : shadows == 1 ? 45.0f : 110.0f;
    // Without a camera every member draws itself.
    update_for(cam ? cam->get_global_position() : Vec3(1e6f), cam ? far : 0.0f, shadow_far);
    if (!cam)
        for (Chunk& c : _chunks)
            if (!c.near) _set_near(c, true);
}

}  // namespace game
