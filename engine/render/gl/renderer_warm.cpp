// A view's first picture prepared over several frames: what it would draw, drawn once into a few
// pixels, so that the uploads and the driver's shader builds (a software rasteriser builds a program
// for each pipeline state at its first draw) do not all fall into one long frame.
#include <algorithm>
#include <chrono>
#include <limits>

#include "engine/render/camera3d.h"
#include "engine/render/directional_light3d.h"
#include "engine/render/gl/renderer_impl.h"
#include "engine/render/texture.h"
#include "engine/render/shader_material.h"
#include "engine/render/standard_material.h"
#include "engine/render/visual_instance3d.h"
#include "engine/render/world_environment.h"
#include "engine/scene/subtree.h"

namespace eng {

const Environment* Renderer::Impl::first_environment(const World3D& world) {
    for (WorldEnvironment* we : world.environments)
        if (we->environment) return we->environment.get();
    return nullptr;
}

DirectionalLight3D* Renderer::Impl::first_sun(const World3D& world) {
    for (DirectionalLight3D* l : world.directional_lights)
        if (l->is_visible_in_tree() && l->light_energy > 0.01f) return l;
    return nullptr;
}

bool Renderer::Impl::warm_view(World3D& world, Camera3D* cam, ViewState& vs, const ViewParams& vp, double budget_ms) {
    if (vs.warmed || !cam) return vs.warmed = true;
    const auto t0 = std::chrono::steady_clock::now();
    const uint64_t built_before = shaders.built();
    const float aspect = float(vp.size.x) / float(vp.size.y);
    const Environment* env = first_environment(world);
    DirectionalLight3D* sun = first_sun(world);
    const Mat4 view = cam->get_view(), proj = cam->get_projection(aspect);
    const bool shadows = sun && sun->shadow_enabled && vp.shadows > 0;
    collect(world, proj * view, cam->get_global_position(), cam->get_global_basis(), shadows);
    setup_block(world, *cam, view, proj, vp, env, sun);
    glBindBufferBase(GL_UNIFORM_BUFFER, gl::ShaderLibrary::SCENE_BLOCK_BINDING, ubo);
    glBindBuffer(GL_UNIFORM_BUFFER, ubo);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(SceneBlock), &block);
    ensure_warm_targets(vp.msaa);
    bind_shadow_map(vp.shadows > 0);
    // One program at a time: an item's two colour programs and its shadow program are each a build of
    // their own, and one of a big shader takes tens of milliseconds on a software rasteriser.
    for (const auto& it = collector.items; vs.warm_cursor < it.size();) {
        const DrawCollector::Item& item = it[vs.warm_cursor];
        const int pass = vs.warm_pass++;
        if (vs.warm_pass >= ViewState::WARM_PASSES) {
            vs.warm_pass = 0;
            ++vs.warm_cursor;
        }
        warm_one.assign(1, &item);
        if (pass < 2 && item.main) {
            bind_warm_target(false);
            // Both programs a draw takes as it comes within the shadows' reach or leaves it.
            shadow_reach = pass == 0 ? std::numeric_limits<float>::infinity() : -1.0f;
            draw_items(warm_one, false, false);
        } else if (pass == 2 && item.shadow && shadows) {
            shadow_reach = -1.0f;
            bind_warm_target(true);
            draw_items(warm_one, true, false);
            glDisable(GL_POLYGON_OFFSET_FILL);
        } else {
            continue;  // nothing drawn, nothing to wait for
        }
        if (std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() >= budget_ms &&
            vs.warm_cursor < it.size())
            return false;
    }
    // Then what the picture does not show yet: parts under a pixel, things behind the eye or made
    // later, draws that cross the shadows' edge later.
    if (!warm_programs(world, vp, t0, budget_ms)) return false;
    glDepthMask(GL_TRUE);
    // Each of these in a frame of its own when this one built a program or spent a good part of the
    // budget: the passes (last, so that the draws above meet the state they left as a frame's draws
    // meet the last frame's), then the first picture.
    // (Once each: a frame put off never puts off the next.)
    const bool spent =
        !vs.warm_put_off &&
        (shaders.built() != built_before ||
         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() >= budget_ms * 0.25);
    vs.warm_put_off = spent;
    if (!vs.passes_warmed) {
        if (!spent) {
            warm_passes(*cam, vs, vp, env, view, proj);
            vs.passes_warmed = true;
        }
        return false;
    }
    vs.warmed = true;
    return !spent;
}

void Renderer::Impl::warm_passes(Camera3D& cam, ViewState& vs, const ViewParams& vp, const Environment* env, const Mat4& view,
                                 const Mat4& proj) {
    ensure_scene_targets(vs, vp);
    (vp.msaa > 1 ? vs.msaa : vs.hdr).bind();
    glViewport(0, 0, 1, 1);
    draw_sky(env, nullptr, cam.far);
    glDepthMask(GL_TRUE);
    if (vp.msaa > 1) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, vs.msaa.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, vs.hdr.fbo);
        glBlitFramebuffer(0, 0, 1, 1, 0, 0, 1, 1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBlitFramebuffer(0, 0, 1, 1, 0, 0, 1, 1, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    }
    // The history the passes keep is left as it was: the first picture starts without one.
    const int history_index = vs.history_index;
    const bool has_history = vs.has_history;
    const Mat4 prev = vs.prev_view_proj;
    warm_pixel = true;
    post(vs, vp, env, proj, proj * view);
    if (vp.taa) post(vs, vp, env, proj, proj * view);  // and with the history the second picture blends
    warm_pixel = false;
    vs.history_index = history_index;
    vs.has_history = has_history;
    vs.prev_view_proj = prev;
    if (vp.window.w > 0) {
        const Environment::Vignette* vig = env && env->vignette.amount > 0.0f ? &env->vignette : nullptr;
        draw_to_window(vs.final_tex, vp.size, IRect{vp.window.x, vp.window.y, 1, 1}, vp, vp.vignette ? nullptr : vig);
    }
}

void Renderer::Impl::ensure_warm_targets(int samples) {
    // The formats of the real targets: the driver's programs are built per format.
    warm_colour.ensure(IVec2(4), GL_RGBA16F, true, samples);
    warm_depth.ensure(IVec2(4), GL_RGBA8, true, 1, false, shadow_depth_format());
}

void Renderer::Impl::bind_warm_target(bool shadow) {
    if (!shadow) {
        warm_colour.bind();
        glDepthFunc(GL_LESS);
        return;
    }
    warm_depth.bind();
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
}

void Renderer::Impl::list_warm_draws(VisualInstance3D& v) {
    warm_listed.clear();
    v._materials(warm_listed);
    for (const VisualInstance3D::MaterialUse& u : warm_listed) {
        if (!u.mesh || u.surface < 0 || u.surface >= u.mesh->get_surface_count()) continue;
        const SurfaceArrays& a = u.mesh->surface_arrays(u.surface);
        const unsigned layout = unsigned(!a.normals.empty()) | unsigned(!a.uvs.empty()) << 1 | unsigned(!a.uv2s.empty()) << 2 |
                                unsigned(!a.colors.empty()) << 3 | unsigned(!a.custom.empty()) << 4 |
                                unsigned(!a.indices.empty()) << 5 | unsigned(!a.part_rows.empty()) << 6;
        warm_draws.push_back(
            {u.material ? u.material : default_material.get(), u.mesh, u.surface, layout, v.cast_shadow != ShadowCasting::OFF});
    }
}

// What the driver builds a program's pipeline for besides the program and the vertex layout: the
// blending, depth and faces, and the textures' formats (a material's own parameters for others).
static uint64_t pipeline_of(const Material& m, const StandardMaterial* sm) {
    uint64_t k = uint64_t(m.is_transparent()) | uint64_t(m.is_overlay()) << 1 | uint64_t(m.depth_write()) << 2 |
                 uint64_t(m.blend_mode()) << 3 | uint64_t(m.cull_mode()) << 5;
    if (!sm) return k | m.material_id() << 8;
    const auto tex = [](const TextureRef& t) { return uint64_t(reinterpret_cast<uintptr_t>(t.get())); };
    return k ^ (tex(sm->albedo_texture) * 0x9E3779B97F4A7C15ull) ^ (tex(sm->normal_texture) * 0xC2B2AE3D27D4EB4Full) << 1;
}

void Renderer::Impl::reserve_frame_lists(size_t surfaces) {
    const auto grow = [](auto& v, size_t n) {
        if (v.capacity() < n) v.reserve(n);
    };
    for (auto* v : {&opaque, &transparent, &overlay, &sorted, &sort_tmp, &casters, &cascade_list}) grow(*v, surfaces);
    grow(collector.items, surfaces);
    grow(caster_keys, surfaces);
    grow(sort_keys, surfaces);
    grow(caster_boxes, surfaces);
    grow(batches, surfaces);
    grow(batches_tmp, surfaces);
    // Particles put many instances into one surface: room for twice as many as now.
    const size_t instances = surfaces + 2 * collector.instances.size();
    grow(collector.instances, instances);
    grow(packed, instances);
    culler.reserve(surfaces);
}

bool Renderer::Impl::warm_programs(World3D& world, const ViewParams& vp, std::chrono::steady_clock::time_point t0,
                                   double budget_ms) {
    const bool shadows = vp.shadows > 0;
    warm_draws.clear();
    for (VisualInstance3D* v : world.visuals) list_warm_draws(*v);
    for (Node* root : world.later) walk_subtree_of<VisualInstance3D>(root, [this](VisualInstance3D* v) { list_warm_draws(*v); });
    reserve_frame_lists(warm_draws.size());
    // One of each material and layout.
    std::sort(warm_draws.begin(), warm_draws.end());
    warm_draws.erase(std::unique(warm_draws.begin(), warm_draws.end(),
                                 [](const WarmDraw& a, const WarmDraw& b) {
                                     return a.material == b.material && a.layout == b.layout && a.casts == b.casts;
                                 }),
                     warm_draws.end());
    ensure_warm_targets(vp.msaa);
    bind_shadow_map(shadows);
    for (const WarmDraw& d : warm_draws) {
        Material* m = d.material;
        auto* sm = dynamic_cast<StandardMaterial*>(m);
        auto* shm = sm ? nullptr : dynamic_cast<ShaderMaterial*>(m);
        const uint64_t pipeline = pipeline_of(*m, sm);
        // Colour within the shadows' reach, beyond it, and the shadow program.
        for (int pass = 0; pass < 3; ++pass) {
            const bool shadow = pass == 2;
            if (shadow && !(shadows && d.casts && m->casts_shadow())) continue;
            ProgramChoice c;
            if (!choose_program(sm, shm, shadow, pass == 1, c) || (pass == 1 && !c.unshadowed)) continue;
            if (shaders.ready(*c.shader, c.variant, shadow)) {
                const gl::ShaderProgram* p = shadow ? shaders.depth(*c.shader, c.variant) : shaders.scene(*c.shader, c.variant);
                if (!p || warm_done.count({p, d.layout, pipeline})) continue;
            }
            bind_warm_target(shadow);
            shadow_reach = pass == 0 ? std::numeric_limits<float>::infinity() : -1.0f;
            collector.instances.push_back(GpuInstance::from(Transform3D()));
            warm_item = DrawCollector::Item();
            warm_item.mesh = d.mesh;
            warm_item.surface = d.surface;
            warm_item.material = m;
            warm_item.first_instance = static_cast<uint32_t>(collector.instances.size() - 1);
            warm_one.assign(1, &warm_item);
            const FrameStats counted = stats;  // the frame's figures are what it shows
            draw_items(warm_one, shadow, false);
            stats = counted;
            glDepthMask(GL_TRUE);
            glDisable(GL_POLYGON_OFFSET_FILL);
            const gl::ShaderProgram* p = shadow ? shaders.depth(*c.shader, c.variant) : shaders.scene(*c.shader, c.variant);
            warm_done.insert({p, d.layout, pipeline});
            // At least one a call, so that any budget gets through.
            if (std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() >= budget_ms)
                return false;
        }
    }
    return true;
}

}  // namespace eng
