// The scene part of the renderer: culling, batching, shadow maps and the colour passes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/core/scratch_sort.h"
#include "engine/render/camera3d.h"
#include "engine/render/culler.h"
#include "engine/render/directional_light3d.h"
#include "engine/render/gl/frustum.h"
#include "engine/render/gl/renderer_impl.h"
#include "engine/render/gl/standard_flags.h"
#include "engine/render/multi_mesh.h"
#include "engine/render/omni_light3d.h"
#include "engine/render/shader_material.h"
#include "engine/render/standard_material.h"
#include "engine/render/view_occluder.h"
#include "engine/render/visual_instance3d.h"
#include "engine/render/world_environment.h"

namespace eng {

namespace {
// CPU time of this thread, for the culling and submission figures.
struct CpuTimer {
    static double now() { return thread_cpu_ms(); }
};
double ms_since(double t) { return thread_cpu_ms() - t; }
}  // namespace

static Vec3 lin(const Color& c) {
    return {std::pow(std::max(c.r, 0.0f), 2.2f), std::pow(std::max(c.g, 0.0f), 2.2f),
            std::pow(std::max(c.b, 0.0f), 2.2f)};
}

static uint64_t mix64(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

void Renderer::Impl::collect(World3D& world, const Mat4& view_proj, const Vec3& cam_pos, const Basis& cam_basis,
                             bool shadows) {
    Culler::View view;
    view.view_proj = view_proj;
    view.eye = cam_pos;
    view.basis = cam_basis;
    view.pixels_per_metre = collector.pixels_per_metre;
    view.cheap_colour_curve = (detail_variant() & gl::ShaderLibrary::LOW_DETAIL) != 0;
    view.shadows = shadows;
    view.track_still = shadows && keeps_static_shadows();
    const Culler::Counts n = culler.collect(world, view, collector);
    stats.objects_visible += n.visible;
    stats.objects_culled += n.culled;
}

const Environment* Renderer::Impl::environment_of(const World3D& world) {
    for (WorldEnvironment* we : world.environments)
        if (we->environment) return we->environment.get();
    return nullptr;
}

void Renderer::Impl::setup_block(World3D& world, Camera3D& cam, const Mat4& view, const Mat4& proj,
                                 const ViewParams& vp, const Environment* env, DirectionalLight3D* sun) {
    SceneBlock& b = block;
    b.view = view;
    b.proj = proj;
    b.view_proj = proj * view;
    b.inv_view = glm::inverse(view);
    b.inv_proj = glm::inverse(proj);
    b.inv_view_proj = glm::inverse(b.view_proj);
    Vec3 cp = cam.get_global_position();
    b.camera_pos = Vec4(cp, float(std::fmod(time, 3600.0)));
    b.viewport = Vec4(vp.size.x, vp.size.y, 1.0f / vp.size.x, 1.0f / vp.size.y);
    b.sun_dir = Vec4(0, 1, 0, 0);
    b.sun_color = Vec4(0);
    if (sun) {
        b.sun_dir = Vec4(-sun->get_direction(), 1.0f);
        b.sun_color = Vec4(lin(sun->light_color) * sun->light_energy, 0.0f);
    }
    b.shadow_info = Vec4(0);
    static const Environment fallback = [] {
        Environment e;
        e.ambient_source = AmbientSource::COLOR;
        e.ambient_light_color = Color(0.3f, 0.3f, 0.3f);
        e.tonemap_mode = ToneMapper::LINEAR;
        return e;
    }();
    const Environment& e = env ? *env : fallback;
    const ProceduralSky& s = e.sky;
    b.sky_top = Vec4(lin(s.sky_top_color) * s.sky_energy, s.sky_curve);
    b.sky_horizon = Vec4(lin(s.sky_horizon_color) * s.sky_energy, s.ground_curve);
    b.ground_bottom = Vec4(lin(s.ground_bottom_color) * s.sky_energy, deg_to_rad(s.sun_angle_max));
    b.ground_horizon = Vec4(lin(s.ground_horizon_color) * s.sky_energy, s.sun_curve);
    bool from_sky = e.ambient_source == AmbientSource::SKY;
    b.ambient = Vec4(lin(e.ambient_light_color) * e.ambient_light_energy,
                     from_sky ? clampf(e.ambient_light_sky_contribution, 0.0f, 1.0f) : 0.0f);
    b.ambient_params = Vec4(e.ambient_light_energy, from_sky ? 1.0f : 0.0f, 0, 0);
    bool fog = e.fog_enabled && vp.fog;
    b.fog_color = Vec4(lin(e.fog_light_color), std::max(0.0f, e.fog_density));
    b.fog_params = Vec4(fog ? 1.0f : 0.0f, clampf(e.fog_aerial_perspective, 0, 1), clampf(e.fog_sky_affect, 0, 1), 0);

    // Omni lights: the nearest 32 that can reach the camera's surroundings.
    std::vector<std::pair<float, OmniLight3D*>>& lights = near_lights;
    lights.clear();
    for (OmniLight3D* l : world.omni_lights) {
        if (!l->is_visible_in_tree() || l->light_energy <= 0.0f || l->omni_range <= 0.0f) continue;
        float d = glm::length(l->get_global_position() - cp) - l->omni_range;
        lights.emplace_back(d, l);
    }
    stable_sort_scratch(lights, near_lights_tmp, [](const auto& a, const auto& c) { return a.first < c.first; });
    int n = std::min<int>(32, static_cast<int>(lights.size()));
    for (int i = 0; i < n; ++i) {
        OmniLight3D* l = lights[i].second;
        b.omni_pos[i] = Vec4(l->get_global_position(), l->omni_range);
        b.omni_color[i] = Vec4(lin(l->light_color) * l->light_energy, std::max(0.01f, l->omni_attenuation));
    }
    b.counts[0] = n;
    b.counts[1] = std::clamp(settings.shadow_filter, 1, 3);
}

// Writes a material parameter to the uniform at `l`, converting between the value's kind and the
// uniform's declared type (a colour for a vec3 takes its rgb, a whole number for a float, and so
// on); values that cannot fit are ignored (false).
static bool write_uniform(GLint l, GLenum type, const ShaderValue& v, int& unit, Renderer::Impl& r) {
    if (const auto* t = std::get_if<TextureRef>(&v)) {
        if (type != GL_SAMPLER_2D || unit >= gl::ShaderLibrary::SHADOW_UNIT) return false;
        r.bind_texture(unit, t->get());
        glUniform1i(l, unit++);
        return true;
    }
    if (const auto* m3 = std::get_if<Mat3>(&v)) {
        if (type != GL_FLOAT_MAT3) return false;
        glUniformMatrix3fv(l, 1, GL_FALSE, glm::value_ptr(*m3));
        return true;
    }
    if (const auto* m4 = std::get_if<Mat4>(&v)) {
        if (type != GL_FLOAT_MAT4) return false;
        glUniformMatrix4fv(l, 1, GL_FALSE, glm::value_ptr(*m4));
        return true;
    }
    // Everything else as four numbers.
    Vec4 x = std::visit(
        [](const auto& a) -> Vec4 {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, float>)
                return Vec4(a, 0, 0, 0);
            else if constexpr (std::is_same_v<T, int>)
                return Vec4(float(a), 0, 0, 0);
            else if constexpr (std::is_same_v<T, bool>)
                return Vec4(a ? 1.0f : 0.0f, 0, 0, 0);
            else if constexpr (std::is_same_v<T, Vec2>)
                return Vec4(a, 0, 0);
            else if constexpr (std::is_same_v<T, Vec3>)
                return Vec4(a, 1);
            else if constexpr (std::is_same_v<T, Vec4>)
                return a;
            else if constexpr (std::is_same_v<T, Color>)
                return Vec4(a.r, a.g, a.b, a.a);
            else
                return Vec4(0.0f);
        },
        v);
    switch (type) {
        case GL_FLOAT: glUniform1f(l, x.x); break;
        case GL_INT:
        case GL_BOOL: glUniform1i(l, int(std::lround(x.x))); break;
        case GL_FLOAT_VEC2: glUniform2f(l, x.x, x.y); break;
        case GL_FLOAT_VEC3: glUniform3f(l, x.x, x.y, x.z); break;
        case GL_FLOAT_VEC4: glUniform4f(l, x.x, x.y, x.z, x.w); break;
        default: return false;
    }
    return true;
}

// Sets a material parameter by name; the program remembers that this material set it.
static void set_uniform(gl::ShaderProgram& p, const std::string& name, const ShaderValue& v, int& unit,
                        Renderer::Impl& r) {
    const GLint l = p.loc(name);
    if (l >= 0 && write_uniform(l, p.type_of(name), v, unit, r)) p.touch(l);
}

// The standard shader's switches for a material at a detail level.
static int standard_flags(const StandardMaterial& m, int detail) {
    using namespace gl;
    int flags = 0;
    if (m.albedo_texture) flags |= F_ALBEDO_TEX;
    if (m.vertex_color_use_as_albedo) flags |= F_VERTEX_COLOR;
    if (m.normal_enabled && m.normal_texture) flags |= F_NORMAL_MAP;
    if (m.uv1_triplanar) flags |= F_TRIPLANAR;
    if (m.unshaded) flags |= F_UNSHADED;
    if (m.disable_fog) flags |= F_NO_FOG;
    if (m.receive_shadows) flags |= F_RECEIVE_SHADOWS;
    if (m.transparency == Transparency::ALPHA_SCISSOR) flags |= F_ALPHA_SCISSOR;
    if (m.rim_enabled) flags |= F_RIM;
    if (m.transparency == Transparency::ALPHA || m.blend == BlendMode::ADD || m.no_depth_test) flags |= F_ALPHA;
    if (m.cull == CullMode::DISABLED) flags |= F_DOUBLE_SIDED;
    // Render targets hold their rows bottom first.
    if (m.albedo_texture && m.albedo_texture->_render_target) flags |= F_FLIP_V;
    if (m.uv1_triplanar && m.uv1_world_triplanar) flags |= F_WORLD_TRIPLANAR;
    if (m.uv1_triplanar && !m.uv1_world_triplanar && m.uv1_triplanar_from_custom) flags |= F_LOCAL_FROM_CUSTOM;
    // Below high a rough dielectric's highlight (under 2 % of the light) is left out; the same
    // measure as the shader's.
    float spec = (0.04f + 0.96f * m.metallic) * (1.0f - m.roughness * 0.85f);
    if (detail < 2 && spec <= 0.02f) flags |= F_MATTE;
    return flags;
}

bool Renderer::Impl::beyond_shadows(const AABB& box) const {
    if (shadow_reach < 0.0f) return true;
    const float r = shadow_reach + SHADOW_REACH_MARGIN;
    return box.distance_sq(Vec3(block.camera_pos)) > r * r;
}

static const std::string STANDARD_SHADER = "standard";

bool Renderer::Impl::choose_program(const StandardMaterial* sm, const ShaderMaterial* shm, bool shadow, bool unshadowed,
                                    ProgramChoice& c) const {
    unsigned variant = detail_variant();
    c.flags = 0;
    if (sm) {
        c.flags = standard_flags(*sm, settings.material_detail);
        // A billboard turns about its origin, outside the box it was culled by.
        unshadowed = unshadowed && sm->billboard == BillboardMode::DISABLED;
        if (sm->transparency == Transparency::ALPHA_SCISSOR) variant |= gl::ShaderLibrary::ALPHA_SCISSOR;
        variant |= gl::ShaderLibrary::fixed_billboard(static_cast<int>(sm->billboard));
        // The colour pass compiles the material's switches in; shadows share one program.
        if (!shadow) variant |= gl::ShaderLibrary::fixed_flags(c.flags) | (unshadowed ? gl::ShaderLibrary::UNSHADOWED : 0u);
        c.shader = &STANDARD_SHADER;
    } else if (shm) {
        if (shm->fixed_switches >= 0) variant |= gl::ShaderLibrary::fixed_flags(shm->fixed_switches);
        if (!shadow && unshadowed) variant |= gl::ShaderLibrary::UNSHADOWED;
        c.shader = &shm->get_shader();
    } else {
        return false;
    }
    c.variant = variant;
    c.unshadowed = unshadowed;
    return true;
}

gl::ShaderProgram* Renderer::Impl::bind_material(Material* m, bool shadow, uint64_t& last_material, bool unshadowed) {
    if (!m) m = default_material.get();
    auto* sm = dynamic_cast<StandardMaterial*>(m);
    auto* shm = sm ? nullptr : dynamic_cast<ShaderMaterial*>(m);
    ProgramChoice c;
    if (!choose_program(sm, shm, shadow, unshadowed, c)) return nullptr;
    unshadowed = c.unshadowed;
    const int flags = c.flags;
    gl::ShaderProgram* p = shadow ? shaders.depth(*c.shader, c.variant) : shaders.scene(*c.shader, c.variant);
    if (!p) {
        if (shm && std::find(missing_shader_warned.begin(), missing_shader_warned.end(), shm->get_shader()) ==
                       missing_shader_warned.end()) {
            std::fprintf(stderr, "renderer: no shader \"%s\"\n", shm->get_shader().c_str());
            missing_shader_warned.push_back(shm->get_shader());
        }
        return nullptr;
    }
    // One material may be drawn by two programs in a pass (with and without shadows).
    const uint64_t key = m->material_id() << 1 | uint64_t(unshadowed);
    if (last_material == key) return p;
    last_material = key;
    p->use();
    // Pipeline state of the material.
    switch (m->cull_mode()) {
        case CullMode::BACK:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            break;
        case CullMode::FRONT:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT);
            break;
        case CullMode::DISABLED: glDisable(GL_CULL_FACE); break;
    }
    if (!shadow) {
        if (m->is_transparent()) {
            glEnable(GL_BLEND);
            if (m->blend_mode() == BlendMode::ADD)
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            else
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            glDisable(GL_BLEND);
        }
        glDepthMask(m->depth_write() ? GL_TRUE : GL_FALSE);
        if (m->is_overlay())
            glDisable(GL_DEPTH_TEST);
        else
            glEnable(GL_DEPTH_TEST);
    }
    if (sm) {
        Vec3 a = lin(sm->albedo_color);
        glUniform4f(p->loc("u_albedo"), a.x, a.y, a.z, sm->albedo_color.a);
        glUniform1i(p->loc("u_flags"), flags);
        glUniform1f(p->loc("u_roughness"), sm->roughness);
        glUniform1f(p->loc("u_metallic"), sm->metallic);
        Vec3 e = sm->emission_enabled ? lin(sm->emission) * sm->emission_energy : Vec3(0.0f);
        glUniform3f(p->loc("u_emission"), e.x, e.y, e.z);
        glUniform2f(p->loc("u_rim"), sm->rim, sm->rim_tint);
        glUniform1f(p->loc("u_normal_scale"), sm->normal_scale);
        glUniform3f(p->loc("u_uv1_scale"), sm->uv1_scale.x, sm->uv1_scale.y, sm->uv1_scale.z);
        glUniform3f(p->loc("u_uv1_offset"), sm->uv1_offset.x, sm->uv1_offset.y, sm->uv1_offset.z);
        glUniform1f(p->loc("u_triplanar_sharpness"), sm->uv1_triplanar_sharpness);
        glUniform1f(p->loc("u_alpha_scissor"), sm->alpha_scissor_threshold);
        glUniform1i(p->loc("u_billboard"), static_cast<int>(sm->billboard));
        glUniform1i(p->loc("u_albedo_tex"), 0);
        glUniform1i(p->loc("u_normal_tex"), 1);
        if (sm->albedo_texture) bind_texture(0, sm->albedo_texture.get());
        if (sm->normal_enabled && sm->normal_texture) bind_texture(1, sm->normal_texture.get());
    } else {
        int unit = 0;
        p->begin_material();
        for (auto& [name, value] : shm->parameters()) set_uniform(*p, name, value, unit, *this);
        p->end_material();
    }
    return p;
}

// The mesh an item draws (a multimesh's own).
static Mesh* mesh_of(const DrawCollector::Item& it) { return it.multimesh ? it.multimesh->mesh.get() : it.mesh; }

// A multimesh of up to this many instances is drawn from the frame's instances, so that the pieces of
// a cover laid out in chunks (each culled by itself) share one draw with their neighbours.
constexpr uint32_t FOLDED_MULTIMESH_MOST = 64;

static bool folds(const DrawCollector::Item& it) { return it.multimesh && it.instance_count <= FOLDED_MULTIMESH_MOST; }

void Renderer::Impl::pack_instances(const DrawCollector::Item& it) {
    if (!it.multimesh) {
        packed.insert(packed.end(), collector.instances.begin() + it.first_instance,
                      collector.instances.begin() + it.first_instance + it.instance_count);
        return;
    }
    // As its own buffer holds them.
    const MultiMesh& mm = *it.multimesh;
    for (uint32_t i = 0; i < it.instance_count; ++i)
        packed.push_back(GpuInstance::from(mm.transforms()[i], mm.use_colors ? mm.colors()[i] : Color(1, 1, 1, 1)));
}

void Renderer::Impl::draw_items(std::vector<const DrawCollector::Item*>& items, bool shadow, bool batch, bool in_order) {
    // Pack instances in draw order; neighbours of the same surface and material drawn under the same
    // model merge (copies placed by their instances, small multimeshes' pieces).
    batches.clear();
    packed.clear();
    for (const DrawCollector::Item* it : items) {
        const bool folded = folds(*it);
        if (it->multimesh && !folded) {
            batches.push_back({it, 0, it->instance_count, it->box, {}, true});
            continue;
        }
        const bool mergeable = it->batchable || folded;
        if ((batch || in_order) && mergeable && !batches.empty()) {
            Batch& last = batches.back();
            const DrawCollector::Item* li = last.item;
            // Vertices that carry their own transforms draw in one place only: never as copies.
            if (!last.own_buffer && (li->batchable || folds(*li)) && mesh_of(*li) == mesh_of(*it) && li->surface == it->surface &&
                li->material == it->material && li->model == it->model && !mesh_of(*it)->surface_has_part_rows(it->surface)) {
                pack_instances(*it);
                last.count += it->instance_count;
                last.box = last.box.merge(it->box);
                continue;
            }
        }
        uint32_t first = static_cast<uint32_t>(packed.size());
        pack_instances(*it);
        batches.push_back({it, first, it->instance_count, it->box, {}});
    }
    // Opaque batches come grouped by material: placed nearest first where that changes no program.
    if (!shadow && batch) {
        const Vec3 eye(block.camera_pos);
        const Material* last = nullptr;
        int group = -1;
        for (Batch& b : batches) {
            if (b.item->material != last || group < 0) ++group;
            last = b.item->material;
            b.place = DrawPlace::at(glm::length(b.box.center() - eye), group);
        }
        stable_sort_scratch(batches, batches_tmp, [](const Batch& a, const Batch& b) { return a.place < b.place; });
    }
    upload_instances();
    uint64_t last_material = 0;
    gl::ShaderProgram* prog = nullptr;
    for (const Batch& bt : batches) {
        const DrawCollector::Item& it = *bt.item;
        Mesh* mesh = mesh_of(it);
        if (!mesh || !upload_mesh(*mesh, it.surface)) continue;
        gl::ShaderProgram* p = bind_material(it.material, shadow, last_material, !shadow && beyond_shadows(bt.box));
        if (!p) continue;
        prog = p;
        glUniformMatrix4fv(prog->loc("u_model"), 1, GL_FALSE, glm::value_ptr(it.model.to_mat4()));
        if (!shadow) set_draw_lights(*prog, bt.box);
        Mesh::Gpu& g = mesh->_gpu(it.surface);
        glBindVertexArray(g.vao);
        GLuint buf = instance_vbo;
        size_t base = size_t(bt.first) * sizeof(GpuInstance);
        if (bt.own_buffer) {
            upload_multimesh(*it.multimesh);
            buf = it.multimesh->_gl_buffer;
            base = 0;
        }
        // With base instances a vertex array reads this renderer's instance buffer from its start and
        // each draw says where its instances begin (a multimesh's own buffer is pointed at anew): a
        // software driver sets its vertex fetch up again whenever the attributes change.
        const GLuint first = base_instance ? GLuint(base / sizeof(GpuInstance)) : 0;
        const uint64_t from = base_instance && !bt.own_buffer ? instance_source : 0;
        if (from == 0 || g.instances_from != from) {
            glBindBuffer(GL_ARRAY_BUFFER, buf);
            const size_t start = base_instance ? 0 : base;
            for (GLuint k = g.part_rows ? 3 : 0; k < 4; ++k)
                glVertexAttribPointer(8 + k, 4, GL_FLOAT, GL_FALSE, sizeof(GpuInstance),
                                      reinterpret_cast<const void*>(start + k * sizeof(Vec4)));
            g.instances_from = from;
        }
        const GLsizei n = static_cast<GLsizei>(g.count), inst = static_cast<GLsizei>(bt.count);
        if (g.indexed && base_instance)
            glDrawElementsInstancedBaseInstance(GL_TRIANGLES, n, GL_UNSIGNED_INT, nullptr, inst, first);
        else if (g.indexed)
            glDrawElementsInstanced(GL_TRIANGLES, n, GL_UNSIGNED_INT, nullptr, inst);
        else if (base_instance)
            glDrawArraysInstancedBaseInstance(GL_TRIANGLES, 0, n, inst, first);
        else
            glDrawArraysInstanced(GL_TRIANGLES, 0, n, inst);
        int64_t tris = int64_t(g.count / 3) * bt.count;
        // A software rasteriser bins a whole frame's triangles before it draws any: handing it the
        // work in slices keeps its bins small (tens of MiB less at the peak) and lets its threads
        // start on one slice while this thread sets up the next.
        if (soft_flush_tris > 0 && (flush_tris += tris) >= soft_flush_tris) {
            flush_tris = 0;
            glFlush();
        }
        ++stats.draw_calls;
        stats.triangles += tris;
        if (shadow) {
            ++stats.shadow_draw_calls;
            stats.shadow_triangles += tris;
        }
    }
    glBindVertexArray(0);
}

// The omni lights that reach a draw's bounds; more than eight fall back to all of them.
void Renderer::Impl::set_draw_lights(gl::ShaderProgram& p, const AABB& box) {
    GLint lc = p.loc("u_draw_light_count");
    if (lc < 0) return;
    int idx[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int n = 0;
    for (int i = 0; i < block.counts[0]; ++i) {
        const float r = block.omni_pos[i].w;
        if (box.distance_sq(Vec3(block.omni_pos[i])) >= r * r) continue;
        if (n == 8) {
            n = -1;
            break;
        }
        idx[n++] = i;
    }
    glUniform1i(lc, n);
    if (n > 0) glUniform4iv(p.loc("u_draw_lights"), 2, idx);
}

void Renderer::Impl::set_shadow_sampling() {
    glBindTexture(GL_TEXTURE_2D, shadow_atlas.depth);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void Renderer::Impl::bind_shadow_map(bool shadows) {
    if (!shadow_atlas.fbo) {
        shadow_atlas.ensure(IVec2(1), GL_RGBA8, true, 1, false, shadows ? shadow_depth_format() : GL_DEPTH_COMPONENT24);
        if (shadows) set_shadow_sampling();
    }
    glActiveTexture(GL_TEXTURE0 + gl::ShaderLibrary::SHADOW_UNIT);
    glBindTexture(GL_TEXTURE_2D, shadow_atlas.depth);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
}

static void upload_block(GLuint ubo, const SceneBlock& b) {
    // Bound every time: another renderer (a test's, a tool's) may share the context.
    glBindBufferBase(GL_UNIFORM_BUFFER, gl::ShaderLibrary::SCENE_BLOCK_BINDING, ubo);
    glBindBuffer(GL_UNIFORM_BUFFER, ubo);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(SceneBlock), &b);
}

// The receivers' box [lo, hi] (light space, across) in texels of a tile centred at `lc`.
static std::pair<IVec2, IVec2> tile_texels(Vec2 lo, Vec2 hi, const Vec3& lc, float radius, int side, int tile) {
    const float k = float(side) / (2.0f * radius);
    IVec2 a(int(std::floor((lo.x - lc.x + radius) * k)), int(std::floor((lo.y - lc.y + radius) * k)));
    IVec2 b(int(std::ceil((hi.x - lc.x + radius) * k)), int(std::ceil((hi.y - lc.y + radius) * k)));
    a = glm::clamp(a, IVec2(0), IVec2(side));
    b = glm::clamp(b, a, IVec2(std::min(tile, side + 2)));
    return {a, b};
}

bool Renderer::Impl::static_cascade(StaticShadow& st, const CascadeShape& s, const Vec3& eye, const Mat3& to_light,
                                    const Basis& lb, float th, float aspect, const DirectionalLight3D& sun, IVec2 tile_at,
                                    Mat4& lvp) {
    // Every receiver of the cascade, whichever way the eye looks, lies within `reach` of it; the
    // square holds that, the receivers' margin and room for the eye to wander before it is redrawn.
    const float texel = s.texel;
    const float reach = s.split * std::sqrt(1.0f + th * th * (1.0f + aspect * aspect));
    const float margin = texel * (3.0f + std::max(0.5f, sun.shadow_blur)) + sun.shadow_bias * 0.1f;
    const float wander = std::max(reach * 0.1f, 4.0f * texel);
    const int half = int(std::ceil((reach + margin + wander) / texel)) + 2;
    st.tile_ok = st.tile_ok && 2 * half <= MAX_STATIC_SIDE;
    if (2 * half > MAX_STATIC_SIDE) return false;
    const float front = reach + wander, back = front + 250.0f;
    const Vec3 le = to_light * eye;

    // The still casters inside the square round `o`, and their digest.
    auto gather = [&](const Vec3& o, bool keep_list) {
        uint64_t digest = 0x51a7;
        const float w = float(half) * texel;
        if (keep_list) cascade_list.clear();
        for (size_t i = 0; i < casters.size(); ++i) {
            if (!casters[i]->still) continue;
            const Vec3& p = caster_boxes[i].position;
            const Vec3& e = caster_boxes[i].size;
            const float dz = p.z - o.z;
            if (p.x + e.x < o.x - w || p.x - e.x > o.x + w || p.y + e.y < o.y - w || p.y - e.y > o.y + w || dz > back + e.z ||
                dz < -front - e.z)
                continue;
            digest += mix64(casters[i]->shape ^ 0x9e3779b97f4a7c15ull);
            if (keep_list) cascade_list.push_back(casters[i]);
        }
        return digest;
    };
    // Where this frame's part of the tile lies in the square: whole texels apart, as both are
    // snapped to the same texel grid.
    const auto [a, b] = tile_texels(s.need_lo, s.need_hi, s.centre, s.radius, s.side, s.tile);
    auto offset = [&](const Vec3& o) {
        return IVec2(int(std::lround((s.centre.x - s.radius - (o.x - float(half) * texel)) / texel)),
                     int(std::lround((s.centre.y - s.radius - (o.y - float(half) * texel)) / texel)));
    };
    auto inside = [&](IVec2 off) {
        return glm::all(glm::greaterThanEqual(a + off, IVec2(0))) && glm::all(glm::lessThanEqual(b + off, IVec2(2 * half)));
    };
    const bool same = st.valid && st.res == s.res && st.count == s.count && st.format == s.format && st.half == half &&
                      st.texel == texel && st.split == s.split && st.front == front && st.sun == lb.m[2] &&
                      glm::all(glm::lessThanEqual(glm::abs(le - st.origin), Vec3(wander))) && inside(offset(st.origin));
    auto tl = CpuTimer::now();
    const bool changed = !same || gather(st.origin, false) != st.digest;
    // Redrawn too often for the sun or the eye (the title's sun turns fast), the square costs more
    // than drawing the cascade whole: it is drawn whole then, and the square's bounds are still
    // followed to see when to keep it again.
    st.redraw_rate = st.redraw_rate * (1.0f - REDRAW_RATE_WEIGHT) + (!same ? REDRAW_RATE_WEIGHT : 0.0f);
    const bool drawn = st.drawn;
    st.drawn = st.redraw_rate <= MAX_REDRAW_RATE;
    bool redraw = st.drawn && (changed || !drawn);
    shadow_cull_ms += ms_since(tl);
    auto view_at = [&](const Vec3& o, float w) {
        Mat4 lview = Transform3D(lb, lb * o).affine_inverse().to_mat4();
        return glm::ortho(-w, w, -w, w, -back, front) * lview;
    };
    if (redraw || (!st.drawn && changed)) {
        const Vec3 o = changed ? Vec3(std::floor(le.x / texel) * texel, std::floor(le.y / texel) * texel, le.z) : st.origin;
        if (!inside(offset(o)) || (st.drawn && !st.target.ensure(IVec2(2 * half), GL_RGBA8, true, 1, false, s.format))) {
            st.tile_ok = st.valid = st.drawn = false;
            return false;
        }
        tl = CpuTimer::now();
        const uint64_t digest = gather(o, true);
        shadow_cull_ms += ms_since(tl);
        if (st.drawn) {
            SceneBlock sb = block;
            sb.view_proj = view_at(o, float(half) * texel);
            upload_block(ubo, sb);
            st.target.bind();
            glDisable(GL_SCISSOR_TEST);
            glClear(GL_DEPTH_BUFFER_BIT);
            draw_items(cascade_list, true, true);
            ++stats.shadow_static_redraws;
        }
        st.valid = true;
        st.res = s.res;
        st.count = s.count;
        st.format = s.format;
        st.half = half;
        st.texel = texel;
        st.split = s.split;
        st.front = front;
        st.back = back;
        st.sun = lb.m[2];
        st.origin = o;
        st.digest = digest;
    }
    if (!st.drawn) {
        st.tile_ok = false;
        return false;
    }
    // A far cascade's tile is shown as it is for a few frames while the eye stays put and nothing
    // still has changed: its texels are large, so what moves in it shows no lag.
    if (!redraw && s.far && st.tile_ok && st.tile_age + 1 < CASCADE_KEEP_FRAMES &&
        glm::length(eye - st.tile_eye) < s.radius * 0.02f && glm::length(s.centre - st.tile_centre) < s.radius * 0.02f) {
        const auto [ka, kb] = tile_texels(s.need_lo, s.need_hi, st.tile_centre, s.radius, s.side, s.tile);
        if (glm::all(glm::greaterThanEqual(ka, st.tile_lo)) && glm::all(glm::lessThanEqual(kb, st.tile_hi))) {
            ++st.tile_age;
            lvp = st.tile_lvp;
            return true;
        }
    }
    // This frame's part of the kept depth into the tile, then what moves over it.
    const IVec2 off = offset(st.origin);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, st.target.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shadow_atlas.fbo);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(a.x + off.x, a.y + off.y, b.x + off.x, b.y + off.y, tile_at.x + a.x, tile_at.y + a.y, tile_at.x + b.x,
                      tile_at.y + b.y, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    shadow_atlas.bind();
    // Across as this frame's tile, along the light as the kept depth: the same depth for the same point.
    lvp = view_at(Vec3(s.centre.x, s.centre.y, st.origin.z), s.radius);
    tl = CpuTimer::now();
    cascade_list.clear();
    for (size_t i = 0; i < casters.size(); ++i) {
        if (casters[i]->still) continue;
        const Vec3& p = caster_boxes[i].position;
        const Vec3& e = caster_boxes[i].size;
        const float dz = p.z - st.origin.z;
        if (p.x + e.x >= s.need_lo.x && p.x - e.x <= s.need_hi.x && p.y + e.y >= s.need_lo.y && p.y - e.y <= s.need_hi.y &&
            dz <= back + e.z && dz >= -front - e.z)
            cascade_list.push_back(casters[i]);
    }
    shadow_cull_ms += ms_since(tl);
    if (!cascade_list.empty()) {
        SceneBlock sb = block;
        sb.view_proj = lvp;
        upload_block(ubo, sb);
        glViewport(tile_at.x, tile_at.y, s.side, s.side);
        glEnable(GL_SCISSOR_TEST);
        glScissor(tile_at.x + a.x, tile_at.y + a.y, b.x - a.x, b.y - a.y);
        draw_items(cascade_list, true, true);
        glDisable(GL_SCISSOR_TEST);
    }
    st.tile_ok = true;
    st.tile_age = 0;
    st.tile_eye = eye;
    st.tile_centre = s.centre;
    st.tile_lo = a;
    st.tile_hi = b;
    st.tile_lvp = lvp;
    return true;
}

int Renderer::Impl::shadow_pass(DirectionalLight3D* sun, const Camera3D& cam, float aspect, const ViewParams& vp, ViewState& vs) {
    int count = sun->shadow_split_count >= 4 ? 4 : (sun->shadow_split_count >= 2 ? 2 : 1);
    int res = settings.shadow_map_size > 0 ? settings.shadow_map_size : 4096;
    if (vp.shadows == 1) {
        count = std::min(count, 2);
        res = std::min(res, 2048);
    }
    // The lower detail levels look shadows up from per-vertex positions in two cascades.
    if (settings.material_detail < 2) count = std::min(count, 2);
    res = std::clamp(res, 64, 8192);
    // Two cascades sit side by side in an atlas of half the height: no idle half of texels.
    const IVec2 atlas(res, count == 2 ? res / 2 : res);
    // Below high 16-bit depth (steps of about 4 mm over the cascades' depth): half the bytes to
    // clear, write and compare.
    const GLenum depth_format = shadow_depth_format();
    if (!shadow_atlas.ensure(atlas, GL_RGBA8, true, 1, false, depth_format)) return 0;
    set_shadow_sampling();

    float near = std::max(cam.near, 0.01f);
    float far = std::max(near + 0.1f, std::min(sun->shadow_max_distance, cam.far));
    float splits[4];
    for (int i = 0; i < count; ++i) {
        float k = float(i + 1) / count;
        float uni = near + (far - near) * k, lg = near * std::pow(far / near, k);
        splits[i] = lerp(uni, lg, 0.6f);
    }
    splits[count - 1] = far;
    Transform3D ct = cam.get_global_transform();
    Vec3 fwd = safe_normalize(-ct.basis.z()), right = safe_normalize(ct.basis.x()), up = safe_normalize(ct.basis.y());
    float th = std::tan(deg_to_rad(clampf(cam.fov, 1.0f, 179.0f)) * 0.5f);
    Vec3 dir = sun->get_direction();
    const bool keep_static = keeps_static_shadows() && count <= 2;
    if (atlas_view != &vs)
        for (StaticShadow& st : vs.static_shadow) st.tile_ok = false;
    atlas_view = &vs;
    if (keep_static) {
        if (glm::dot(vs.shadow_sun, dir) < std::cos(deg_to_rad(SUN_STEP_DEG))) vs.shadow_sun = dir;
        dir = vs.shadow_sun;
    } else {
        for (StaticShadow& st : vs.static_shadow) {
            st.target.release();
            st.valid = false;
        }
    }
    Basis lb = Basis::looking_at(dir);
    int tile = count == 1 ? res : res / 2;

    // Every caster, grouped by material and mesh once (sorting small keys, not the items);
    // each cascade keeps the order and tests compact boxes.
    auto tl0 = CpuTimer::now();
    caster_keys.clear();
    for (size_t i = 0; i < collector.items.size(); ++i) {
        const auto& it = collector.items[i];
        if (!it.shadow) continue;
        uint64_t mat = it.material ? it.material->material_id() : 0;
        uint64_t mesh = (reinterpret_cast<uintptr_t>(mesh_of(it)) >> 4) ^ uint64_t(it.surface);
        caster_keys.push_back({(mat << 40) ^ (mesh & 0xFFFFFFFFFFull), static_cast<uint32_t>(i)});
    }
    DrawCollector::sort_keys(caster_keys);
    // Boxes in the light's frame (shared by every cascade): centre and half extent.
    casters.clear();
    caster_boxes.clear();
    Mat3 to_light = glm::transpose(lb.m);
    Mat3 abs_light;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) abs_light[c][r] = std::fabs(to_light[c][r]);
    for (const auto& [key, i] : caster_keys) {
        const auto& it = collector.items[i];
        casters.push_back(&it);
        Vec3 half = it.box.size * 0.5f;
        caster_boxes.push_back({to_light * it.box.center(), abs_light * half});
    }
    shadow_cull_ms += ms_since(tl0);

    shadow_atlas.bind();
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    SceneBlock cam_block = block;
    for (int c = 0; c < count; ++c) {
        float d0 = c == 0 ? near : splits[c - 1], d1 = splits[c];
        Vec3 centre(0.0f);
        Vec3 corners[8];
        int k = 0;
        for (float d : {d0, d1})
            for (int sx : {-1, 1})
                for (int sy : {-1, 1}) {
                    corners[k] = ct.origin + fwd * d + right * (sx * d * th * aspect) + up * (sy * d * th);
                    centre += corners[k++];
                }
        centre /= 8.0f;
        float radius = 0.0f;
        for (const Vec3& p : corners) radius = std::max(radius, glm::length(p - centre));
        radius = std::ceil(radius * 16.0f) / 16.0f;
        // Below high the near cascade is drawn into a corner of its tile: its texels still match the
        // pixels of the reduced render scale at arm's length, with fewer to clear and fill.
        const int side = c == 0 && count > 1 && settings.material_detail < 2 ? int(std::lround(tile * NEAR_FILL)) : tile;
        const float fill = float(side) / float(tile);
        float texel = 2.0f * radius / side;
        // Snap the centre to whole texels in light space so shadows do not shimmer as the camera moves.
        Vec3 lc = lb.transposed() * centre;
        lc.x = std::floor(lc.x / texel) * texel;
        lc.y = std::floor(lc.y / texel) * texel;
        Vec3 snapped = lb * lc;
        Mat4 lview = Transform3D(lb, snapped).affine_inverse().to_mat4();
        float back = radius + 250.0f;
        Mat4 lproj = glm::ortho(-radius, radius, -radius, radius, -back, radius);
        Mat4 lvp = lproj * lview;
        // Across the light, every receiver of this cascade lies within the box of the view slice's
        // corners (a few texels wider for the normal offset and filtering). Below high only that part
        // of the tile, which holds the slice's bounding sphere, is cleared and drawn, and casters are
        // tested against it.
        const bool fit = settings.material_detail < 2;
        const bool keepable = c > 0 && c >= count / 2;
        Vec2 need_lo(lc.x - radius, lc.y - radius), need_hi(lc.x + radius, lc.y + radius);
        if (fit) {
            Vec2 clo(1e30f), chi(-1e30f);
            for (const Vec3& p : corners) {
                Vec3 q = to_light * p;
                clo = glm::min(clo, Vec2(q));
                chi = glm::max(chi, Vec2(q));
            }
            const float margin = texel * (3.0f + std::max(0.5f, sun->shadow_blur)) + sun->shadow_bias * 0.1f;
            need_lo = glm::max(need_lo, clo - margin);
            need_hi = glm::min(need_hi, chi + margin);
        }
        // The tile's corner and size as shares of the atlas.
        float ox = count == 1 ? 0.0f : float(c % 2) * 0.5f, oy = count == 4 ? float(c / 2) * 0.5f : 0.0f;
        float sx = (count == 1 ? 1.0f : 0.5f) * fill, sy = (count == 4 ? 0.5f : 1.0f) * fill;
        Mat4 bias(1.0f);
        bias = glm::translate(bias, Vec3(ox + sx * 0.5f, oy + sy * 0.5f, 0.5f));
        bias = glm::scale(bias, Vec3(sx * 0.5f, sy * 0.5f, 0.5f));
        const IVec2 tile_at(int(ox * atlas.x), int(oy * atlas.y));
        if (keep_static && fit) {
            Mat4 kept_lvp;
            CascadeShape shape{res, count, depth_format, side, tile, radius, texel, d1, lc, need_lo, need_hi, keepable};
            if (static_cascade(vs.static_shadow[c], shape, ct.origin, to_light, lb, th, aspect, *sun, tile_at, kept_lvp)) {
                cascade_cache[c].valid = false;
                cam_block.shadow_mat[c] = bias * kept_lvp;
                cam_block.shadow_split[c] = d1;
                cam_block.shadow_texel[c] = texel;
                continue;
            }
        }
        // A cascade that may be kept is drawn a little wider, for the slices of an eye that drifts.
        const float drift = fit && keepable ? radius * 0.01f : 0.0f;
        Vec2 lo = glm::max(need_lo - drift, Vec2(lc.x - radius, lc.y - radius));
        Vec2 hi = glm::min(need_hi + drift, Vec2(lc.x + radius, lc.y + radius));
        // The far half of the cascades is kept for a few frames while the eye, the view and the sun
        // stay put: its texels are large, so what moves in it shows no lag, and its draws are the
        // most numerous.
        CascadeCache& cc = cascade_cache[c];
        bool keep = keepable && cc.valid && cc.res == res && cc.count == count &&
                    cc.age + 1 < CASCADE_KEEP_FRAMES && cc.split == d1 &&
                    glm::length(ct.origin - cc.eye) < radius * 0.02f && glm::length(centre - cc.centre) < radius * 0.02f &&
                    glm::dot(dir, cc.sun) > 0.99999f &&
                    (!fit || (glm::all(glm::greaterThanEqual(need_lo, cc.lo)) && glm::all(glm::lessThanEqual(need_hi, cc.hi))));
        if (keep) {
            ++cc.age;
            lvp = cc.lvp;
            texel = cc.texel;
        } else {
            cc = {true, res, count, 0, d1, texel, ct.origin, centre, dir, lo, hi, lvp};
        }
        cam_block.shadow_mat[c] = bias * lvp;
        cam_block.shadow_split[c] = d1;
        cam_block.shadow_texel[c] = texel;
        if (keep) continue;

        // Casters inside this cascade's box (culling: counted with the other culling work).
        auto tl = CpuTimer::now();
        std::vector<const DrawCollector::Item*>& list = cascade_list;
        list.clear();
        for (size_t i = 0; i < casters.size(); ++i) {
            // Inside the cascade's box: across as above, from `back` toward the light to radius beyond.
            const Vec3& p = caster_boxes[i].position;
            Vec3 d = p - lc;
            const Vec3& e = caster_boxes[i].size;
            if (p.x + e.x >= lo.x && p.x - e.x <= hi.x && p.y + e.y >= lo.y && p.y - e.y <= hi.y &&
                d.z <= back + e.z && d.z >= -radius - e.z)
                list.push_back(casters[i]);
        }
        shadow_cull_ms += ms_since(tl);
        SceneBlock sb = block;
        sb.view_proj = lvp;
        upload_block(ubo, sb);
        const int tx = tile_at.x, ty = tile_at.y;
        glViewport(tx, ty, side, side);
        glEnable(GL_SCISSOR_TEST);
        if (fit) {
            // The receivers' box in texels of the tile (lo and hi already hold the margin).
            const auto [a, b] = tile_texels(lo, hi, lc, radius, side, tile);
            glScissor(tx + a.x, ty + a.y, b.x - a.x, b.y - a.y);
        } else {
            glScissor(tx, ty, tile, tile);
        }
        glClear(GL_DEPTH_BUFFER_BIT);
        draw_items(list, true, true);
        glDisable(GL_SCISSOR_TEST);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    cam_block.shadow_info = Vec4(float(count), 1.0f / res, std::max(0.5f, sun->shadow_blur), sun->shadow_bias);
    cam_block.sun_color.w = 1.0f;
    block = cam_block;
    return count;
}

// Whether the ground covers every pixel of a cell of the sky's grid: every ray through the cell's
// rectangle on the far plane (corners `d`, from the eye, in order round it) rises less than the
// occluder covers in the cell's headings, within `reach`.
static bool sky_cell_covered(const Vec3 (&d)[4], ViewOccluder& occluder, float reach) {
    float top = d[0].y;
    for (const Vec3& c : d) top = std::max(top, c.y);
    // Across, the cell's rays run through a parallelogram; beyond it, they span under half a turn.
    Vec2 q[4];
    for (int k = 0; k < 4; ++k) q[k] = Vec2(d[k].x, d[k].z);
    int above = 0, below = 0;
    for (int k = 0; k < 4; ++k) {
        const Vec2 e = q[(k + 1) % 4] - q[k];
        const float side = e.x * -q[k].y - e.y * -q[k].x;
        above += side > 0.0f;
        below += side < 0.0f;
    }
    if (above == 4 || below == 4) return false;  // straight up or down: every heading
    // The steepest rise in the cell: its highest point over its nearest distance across (over its
    // farthest where the whole cell looks down).
    float across;
    if (top > 0.0f) {
        across = std::numeric_limits<float>::infinity();
        for (int k = 0; k < 4; ++k) {
            const Vec2 a = q[k], e = q[(k + 1) % 4] - a;
            const float len2 = glm::dot(e, e);
            const float t = len2 > 0.0f ? std::clamp(-glm::dot(a, e) / len2, 0.0f, 1.0f) : 0.0f;
            across = std::min(across, glm::length(a + e * t));
        }
    } else {
        across = 0.0f;
        for (const Vec2& c : q) across = std::max(across, glm::length(c));
    }
    if (!(across > 0.0f)) return false;
    const float rise = top / across;
    const float ref = std::atan2(q[0].y, q[0].x);
    float lo = 0.0f, hi = 0.0f;
    for (int k = 1; k < 4; ++k) {
        float a = std::atan2(q[k].y, q[k].x) - ref;
        if (a > PI) a -= TAU;
        if (a < -PI) a += TAU;
        lo = std::min(lo, a);
        hi = std::max(hi, a);
    }
    return rise < occluder.covers_below(ref + lo, ref + hi, reach);
}

void Renderer::Impl::draw_sky(const Environment* env, ViewOccluder* occluder, float far) {
    const unsigned variant = detail_variant();
    gl::ShaderProgram* p = shaders.scene("sky", variant);
    p->use();
    bool sky = env && env->background == Background::SKY;
    Vec3 bg = env ? lin(env->background_color) : Vec3(0.0f);
    glUniform1i(p->loc("u_use_sky"), sky ? 1 : 0);
    glUniform3f(p->loc("u_background"), bg.x, bg.y, bg.z);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    if (variant & gl::ShaderLibrary::LOW_DETAIL) {
        // The cheaper sky: a grid of cells of about 24 pixels at the medium preset's size.
        constexpr int GRID_X = 32, GRID_Y = 18;
        glUniform2i(p->loc("u_grid"), GRID_X, GRID_Y);
        glBindVertexArray(empty_vao);
        // Cells the ground covers wholly are left out: their pixels would all fail the depth test.
        sky_firsts.clear();
        sky_counts.clear();
        sky_firsts.reserve(GRID_X * GRID_Y);
        sky_counts.reserve(GRID_X * GRID_Y);
        if (occluder) {
            const Vec3 eye(block.camera_pos);
            // The far plane's points of the grid's corners, from the eye, as the vertex stage finds them.
            sky_corners.resize(size_t(GRID_X + 1) * (GRID_Y + 1));
            for (int y = 0; y <= GRID_Y; ++y)
                for (int x = 0; x <= GRID_X; ++x) {
                    const Vec4 f =
                        block.inv_view_proj * Vec4(float(x) / GRID_X * 2.0f - 1.0f, float(y) / GRID_Y * 2.0f - 1.0f, 1.0f, 1.0f);
                    sky_corners[size_t(y) * (GRID_X + 1) + x] = Vec3(f) / f.w - eye;
                }
            // Depth steps are coarse near the far plane: only ground well inside it counts.
            const float reach = 0.5f * far;
            for (int cell = 0; cell < GRID_X * GRID_Y; ++cell) {
                const size_t x = size_t(cell % GRID_X), y = size_t(cell / GRID_X), row = GRID_X + 1;
                const Vec3 d[4] = {sky_corners[y * row + x], sky_corners[y * row + x + 1], sky_corners[(y + 1) * row + x + 1],
                                   sky_corners[(y + 1) * row + x]};
                if (sky_cell_covered(d, *occluder, reach)) {
                    ++stats.sky_cells_left_out;
                    continue;
                }
                if (!sky_firsts.empty() && sky_firsts.back() + sky_counts.back() == cell * 6)
                    sky_counts.back() += 6;
                else {
                    sky_firsts.push_back(cell * 6);
                    sky_counts.push_back(6);
                }
            }
        } else {
            sky_firsts.push_back(0);
            sky_counts.push_back(GRID_X * GRID_Y * 6);
        }
        if (!sky_firsts.empty())
            glMultiDrawArrays(GL_TRIANGLES, sky_firsts.data(), sky_counts.data(), GLsizei(sky_firsts.size()));
    } else {
        fullscreen(p);
    }
    glDepthFunc(GL_LESS);
}

static float halton(int i, int b) {
    float f = 1.0f, r = 0.0f;
    while (i > 0) {
        f /= b;
        r += f * (i % b);
        i /= b;
    }
    return r;
}

Renderer::Impl::CullKey Renderer::Impl::cull_key(World3D& world, Camera3D& cam, IVec2 size, int shadow_setting, Mat4* view,
                                                 Mat4* proj, DirectionalLight3D** sun_out) const {
    DirectionalLight3D* sun = nullptr;
    for (DirectionalLight3D* l : world.directional_lights)
        if (l->is_visible_in_tree() && l->light_energy > 0.01f) {
            sun = l;
            break;
        }
    const Mat4 v = cam.get_view();
    const Mat4 p = cam.get_projection(float(size.x) / float(size.y));
    CullKey k;
    k.world = &world;
    k.cam = &cam;
    k.occluder = world.occluder;
    k.view_proj = p * v;
    k.pos = cam.get_global_position();
    k.basis = cam.get_global_basis().m;
    k.pixels_per_metre = 0.5f * float(size.y) * p[1][1];
    k.variant = detail_variant();
    k.shadows = sun && sun->shadow_enabled && shadow_setting > 0;
    if (view) *view = v;
    if (proj) *proj = p;
    if (sun_out) *sun_out = sun;
    return k;
}

void Renderer::Impl::ensure_scene_targets(ViewState& vs, const ViewParams& vp) {
    vs.hdr.ensure(vp.size, GL_RGBA16F, true, 1);
    if (vp.msaa > 1) vs.msaa.ensure(vp.size, GL_RGBA16F, true, vp.msaa);
}

void Renderer::Impl::render_view(World3D& world, Camera3D* cam, ViewState& vs, const ViewParams& vp) {
    IVec2 size = vp.size;
    ensure_scene_targets(vs, vp);
    if (!cam) {
        vs.hdr.bind();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        vs.ldr_a.ensure(size, vp.display_format, false);
        vs.ldr_a.bind();
        glClear(GL_COLOR_BUFFER_BIT);
        vs.final_tex = vs.ldr_a.color;
        return;
    }
    auto tc = CpuTimer::now();
    float aspect = float(size.x) / float(size.y);
    const Environment* env = environment_of(world);
    DirectionalLight3D* sun = nullptr;
    Mat4 view, proj;
    const CullKey key = cull_key(world, *cam, size, vp.shadows, &view, &proj, &sun);
    const Mat4& view_proj = key.view_proj;
    Mat4 proj_j = proj;
    if (vp.taa) {
        int i = int(vs.frame % 8) + 1;
        proj_j[2][0] += (halton(i, 2) - 0.5f) * 2.0f / size.x;
        proj_j[2][1] += (halton(i, 3) - 0.5f) * 2.0f / size.y;
    }
    ++vs.frame;
    const bool shadows = key.shadows;
    const bool ahead = prepared && &vs == main_view.get() && key == prepared_key;
    prepared = false;
    if (ahead) {
        stats.cull_ms += prepared_cull_ms;
    } else {
        collector.pixels_per_metre = key.pixels_per_metre;
        collect(world, view_proj, key.pos, Basis(key.basis), shadows);
    }

    opaque.clear();
    transparent.clear();
    overlay.clear();
    for (const auto& it : collector.items) {
        if (!it.main) continue;
        Material* m = it.material ? it.material : default_material.get();
        if (m->is_overlay())
            overlay.push_back(&it);
        else if (m->is_transparent())
            transparent.push_back(&it);
        else
            opaque.push_back(&it);
    }
    auto mat_of = [this](const DrawCollector::Item* it) { return it->material ? it->material : default_material.get(); };
    // Opaque draws grouped by material, then mesh: sorting small keys keeps this cheap.
    sort_keys.clear();
    for (size_t i = 0; i < opaque.size(); ++i) {
        const auto* it = opaque[i];
        uint64_t mesh = (reinterpret_cast<uintptr_t>(mesh_of(*it)) >> 4) ^ uint64_t(it->surface);
        sort_keys.push_back({(mat_of(it)->material_id() << 40) ^ (mesh & 0xFFFFFFFFFFull), static_cast<uint32_t>(i)});
    }
    DrawCollector::sort_keys(sort_keys);
    sorted.clear();
    for (const auto& [key, i] : sort_keys) sorted.push_back(opaque[i]);
    opaque.swap(sorted);
    auto back_to_front = [&](const auto* a, const auto* b) {
        int pa = mat_of(a)->render_priority, pb = mat_of(b)->render_priority;
        if (pa != pb) return pa < pb;
        return a->depth > b->depth;
    };
    stable_sort_scratch(transparent, sort_tmp, back_to_front);
    stable_sort_scratch(overlay, sort_tmp, back_to_front);
    stats.cull_ms += ms_since(tc);

    auto ts = CpuTimer::now();
    setup_block(world, *cam, view, proj_j, vp, env, sun);
    shadow_cull_ms = 0.0;
    if (shadows) shadow_pass(sun, *cam, aspect, vp, vs);
    shadow_reach = -1.0f;
    if (block.sun_color.w > 0.5f && block.shadow_info.x >= 1.0f) {
        const int count = int(block.shadow_info.x);
        // The lower detail levels look up at most two cascades.
        shadow_reach = block.shadow_split[detail_variant() ? std::min(count - 1, 1) : count - 1];
    }
    upload_block(ubo, block);
    bind_shadow_map(false);

    const gl::RenderTarget& target = vp.msaa > 1 ? vs.msaa : vs.hdr;
    target.bind();
    glDepthMask(GL_TRUE);
    // Depth only: the sky (or the background colour) is drawn over every pixel the opaque pass leaves
    // at the far plane, so clearing the colour would only write the whole target once more.
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    draw_items(opaque, false, true);
    draw_sky(env, world.occluder, cam->far);
    draw_items(transparent, false, false, true);
    draw_items(overlay, false, false);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    if (vp.msaa > 1) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, vs.msaa.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, vs.hdr.fbo);
        glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    }
    // The post passes read the scene, so a software rasteriser makes this thread wait until its
    // threads have drawn it: the caller's own work goes there, with the scene handed over first.
    double own_ms = 0.0;
    if (meanwhile && &vs == main_view.get()) {
        glFlush();
        const double t0 = thread_cpu_ms();
        std::exchange(meanwhile, {})();
        own_ms = ms_since(t0);
    }
    post(vs, vp, env, proj, view_proj);
    stats.cull_ms += shadow_cull_ms;
    stats.submit_ms += ms_since(ts) - shadow_cull_ms - own_ms;
}

}  // namespace eng
