// A view's first picture prepared over several frames: what it would draw, drawn once into a few
// pixels, so that the uploads and the driver's shader builds (a software rasteriser builds a program
// for each pipeline state at its first draw) do not all fall into one long frame.
#include <algorithm>
#include <chrono>
#include <limits>

#include "engine/render/camera3d.h"
#include "engine/render/directional_light3d.h"
#include "engine/render/gl/renderer_impl.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/shader_material.h"
#include "engine/render/standard_material.h"
#include "engine/render/visual_instance3d.h"
#include "engine/render/world_environment.h"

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
    ensure_warm_targets();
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
            warm_colour.bind();
            // Both programs a draw takes as it comes within the shadows' reach or leaves it.
            shadow_reach = pass == 0 ? std::numeric_limits<float>::infinity() : -1.0f;
            draw_items(warm_one, false, false);
        } else if (pass == 2 && item.shadow && shadows) {
            shadow_reach = -1.0f;
            warm_depth.bind();
            glDepthMask(GL_TRUE);
            glEnable(GL_DEPTH_TEST);
            glDisable(GL_BLEND);
            draw_items(warm_one, true, false);
        } else {
            continue;  // nothing drawn, nothing to wait for
        }
        if (std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() >= budget_ms &&
            vs.warm_cursor < it.size())
            return false;
    }
    // Then what the picture does not show yet: parts under a pixel, things behind the eye, draws
    // that cross the shadows' edge later.
    if (!warm_programs(world, vp.shadows > 0, t0, budget_ms)) return false;
    glDepthMask(GL_TRUE);
    vs.warmed = true;
    return true;
}

void Renderer::Impl::ensure_warm_targets() {
    // The formats of the real targets: the driver's programs are built per format.
    warm_colour.ensure(IVec2(4), GL_RGBA16F, true);
    warm_depth.ensure(IVec2(4), GL_RGBA8, true, 1, false, shadow_depth_format());
}

bool Renderer::Impl::warm_programs(World3D& world, bool shadows, std::chrono::steady_clock::time_point t0, double budget_ms) {
    warm_materials.clear();
    for (VisualInstance3D* v : world.visuals) {
        warm_listed.clear();
        v->_materials(warm_listed);
        for (Material* m : warm_listed)
            warm_materials.emplace_back(m ? m : default_material.get(), v->cast_shadow != ShadowCasting::OFF);
    }
    std::sort(warm_materials.begin(), warm_materials.end());
    warm_materials.erase(std::unique(warm_materials.begin(), warm_materials.end()), warm_materials.end());
    if (!warm_mesh) warm_mesh = PrimitiveMesh::mesh(PrimitiveMesh::box(Vec3(0.01f)));
    ensure_warm_targets();
    for (const auto& [m, casts] : warm_materials) {
        auto* sm = dynamic_cast<StandardMaterial*>(m);
        auto* shm = sm ? nullptr : dynamic_cast<ShaderMaterial*>(m);
        // Colour within the shadows' reach, beyond it, and the shadow program.
        for (int pass = 0; pass < 3; ++pass) {
            const bool shadow = pass == 2;
            if (shadow && !(shadows && casts && m->casts_shadow())) continue;
            ProgramChoice c;
            if (!choose_program(sm, shm, shadow, pass == 1, c) || (pass == 1 && !c.unshadowed) ||
                shaders.ready(*c.shader, c.variant, shadow))
                continue;
            if (shadow) {
                warm_depth.bind();
                glDepthMask(GL_TRUE);
                glEnable(GL_DEPTH_TEST);
                glDisable(GL_BLEND);
            } else {
                warm_colour.bind();
            }
            shadow_reach = pass == 0 ? std::numeric_limits<float>::infinity() : -1.0f;
            collector.instances.push_back(GpuInstance::from(Transform3D()));
            warm_item = DrawCollector::Item();
            warm_item.mesh = warm_mesh.get();
            warm_item.material = m;
            warm_item.first_instance = static_cast<uint32_t>(collector.instances.size() - 1);
            warm_one.assign(1, &warm_item);
            const FrameStats counted = stats;  // the frame's figures are what it shows
            draw_items(warm_one, shadow, false);
            stats = counted;
            glDepthMask(GL_TRUE);
            // At least one a call, so that any budget gets through.
            if (std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() >= budget_ms)
                return false;
        }
    }
    return true;
}

}  // namespace eng
