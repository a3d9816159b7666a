// Renderer benchmark at 1280×720 offscreen: a scene of 5,000 mesh instances, 20 omni lights,
// a cascaded sun, 20,000 instanced grass blades and a particle field, with each feature
// switched off in turn; and merged against separate model parts.
// Counters: draw calls, triangles, CPU milliseconds of culling/batching and of GL submission.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <memory>

#include "engine/app/window.h"
#include "engine/core/rng.h"
#include "engine/render/camera3d.h"
#include "engine/render/cpu_particles3d.h"
#include "engine/render/directional_light3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/multi_mesh_instance3d.h"
#include "engine/render/omni_light3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/standard_material.h"
#include "engine/render/surface_builder.h"
#include "engine/render/world_environment.h"
#include "engine/scene/scene_tree.h"

using namespace eng;

namespace {

const IVec2 SIZE(1280, 720);

// Holds the one window and renderer that every benchmark here shares. Renderer settings therefore
// carry over from one benchmark to the next, which is why each applies its own before its first
// frame.
struct Gl {
    Window window;
    Renderer renderer;
    bool ok = false;
    static Gl& get() {
        // Built on the first call and never deleted, so no destructor runs at program exit. The &&
        // means the renderer is initialised only once the window exists. If either step fails, ok
        // stays false and the benchmarks skip themselves.
        static Gl* g = [] {
            auto* x = new Gl();
            x->ok = x->window.create("bench", SIZE, true) && x->renderer.init();
            return x;
        }();
        return *g;
    }
};

// Only the tree is held by a smart pointer. The raw pointers refer to nodes inside it, and to the
// environment node's settings, so use them only while this Scene lives. Moving the Scene keeps
// them valid, because the tree itself stays where it is on the heap.
struct Scene {
    std::unique_ptr<SceneTree> tree = std::make_unique<SceneTree>();
    Node3D* root = nullptr;
    Node3D* lights = nullptr;
    MultiMeshInstance3D* grass = nullptr;
    CpuParticles3D* particles = nullptr;
    DirectionalLight3D* sun = nullptr;
    Environment* env = nullptr;
};

// The full benchmark scene.
Scene build_world() {
    Scene s;
    s.root = s.tree->get_root()->add<Node3D>("world");
    // The fixed seed gives the same sequence on each call, so all feature variants measure the
    // same layout. Props, lights and grass draw from it in turn; an extra draw in one shifts
    // everything placed after it.
    Rng rng(1234);
    auto* cam = s.root->add<Camera3D>("cam");
    cam->fov = 70.0f;
    cam->far = 400.0f;
    cam->look_at_from_position(Vec3(0, 12, 60), Vec3(0, 0, -20));
    auto* we = s.root->add<WorldEnvironment>("env");
    s.env = we->environment.get();
    s.env->sky.sky_top_color = Color(0.22f, 0.45f, 0.82f);
    s.env->sky.sky_horizon_color = Color(0.72f, 0.84f, 0.94f);
    s.env->glow_enabled = true;
    s.env->ssao_enabled = true;
    s.env->fog_enabled = true;
    s.env->fog_density = 0.0035f;
    s.sun = s.root->add<DirectionalLight3D>("sun");
    s.sun->set_rotation(Vec3(deg_to_rad(-48.0f), deg_to_rad(-35.0f), 0));
    s.sun->shadow_enabled = true;
    s.sun->shadow_split_count = 4;
    s.sun->shadow_max_distance = 110.0f;

    auto ground = s.root->add<MeshInstance3D>("ground");
    ground->mesh = PrimitiveMesh::mesh(PrimitiveMesh::plane(Vec2(300, 300), 20, 20),
                                       StandardMaterial::create(Color(0.35f, 0.5f, 0.25f)));
    // 5,000 props: five shapes in five colours over the field.
    std::vector<MeshRef> meshes = {
        PrimitiveMesh::mesh(PrimitiveMesh::box(Vec3(1.0f))),
        PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.6f, 1.2f, 12, 6)),
        PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.3f, 0.4f, 2.0f, 10)),
        PrimitiveMesh::mesh(PrimitiveMesh::capsule(0.4f, 1.6f, 10, 3)),
        PrimitiveMesh::mesh(PrimitiveMesh::prism(Vec3(1.2f))),
    };
    std::vector<MaterialRef> mats;
    for (int i = 0; i < 5; ++i) mats.push_back(StandardMaterial::create(Color::from_hsv(i / 5.0f, 0.5f, 0.8f)));
    auto* props = s.root->add<Node3D>("props");
    for (int i = 0; i < 5000; ++i) {
        auto* mi = props->add<MeshInstance3D>("p");
        // Shape changes with every prop and colour with every fifth: i = 7 gives shape 2 and
        // colour 1. The 25 pairs repeat, so each occurs 200 times, and neighbours in the tree
        // never share a mesh.
        mi->mesh = meshes[static_cast<size_t>(i % 5)];
        mi->material_override = mats[static_cast<size_t>((i / 5) % 5)];
        mi->set_position(Vec3(rng.randf_range(-140, 140), 0.6f, rng.randf_range(-140, 140)));
        mi->rotate_y(rng.randf() * TAU);
        // The camera stands at z 60, so a prop at x 140, z -140 is about 244 units away, beyond
        // this range end of 170. The far corners of the field thus exercise the distance limit.
        mi->set_visibility_range_end(170.0f, 6.0f);
    }
    s.lights = s.root->add<Node3D>("lights");
    for (int i = 0; i < 20; ++i) {
        auto* l = s.lights->add<OmniLight3D>("torch");
        l->set_position(Vec3(rng.randf_range(-40, 40), 1.9f, rng.randf_range(-40, 40)));
        l->light_color = Color(1.0f, 0.65f, 0.32f);
        l->light_energy = 1.7f;
        l->omni_range = 9.0f;
        l->omni_attenuation = 1.3f;
    }
    // 20,000 grass blades, one triangle each, in one multimesh.
    SurfaceArrays blade;
    blade.positions = {{-0.035f, 0, 0}, {0.035f, 0, 0}, {0.02f, 0.45f, 0.05f}};
    // The normals point straight up instead of out of the triangle's face, so blades take light
    // like the flat ground beneath them whatever their yaw.
    blade.normals.assign(3, Vec3(0, 1, 0));
    blade.indices = {0, 1, 2};
    auto gm = StandardMaterial::create(Color(0.4f, 0.6f, 0.25f));
    // A blade is a single triangle turned to a random yaw, so with culling on, those facing away
    // from the camera would vanish.
    gm->cull = CullMode::DISABLED;
    auto mm = MultiMesh::create();
    mm->mesh = PrimitiveMesh::mesh(blade, gm);
    // The count comes before the loop, which writes instances 0 to 19,999 by index.
    mm->set_instance_count(20000);
    for (int i = 0; i < 20000; ++i) {
        // The scale is uniform, so a blade 0.45 high ends up between 0.315 and 0.63.
        Transform3D t(Basis::from_axis_angle(Vec3(0, 1, 0), rng.randf() * TAU).scaled(Vec3(rng.randf_range(0.7f, 1.4f))),
                      Vec3(rng.randf_range(-40, 40), 0, rng.randf_range(-40, 40)));
        mm->set_instance_transform(i, t);
    }
    s.grass = s.root->add<MultiMeshInstance3D>("grass");
    s.grass->multimesh = mm;
    s.grass->cast_shadow = ShadowCasting::OFF;
    // A field of motes.
    s.particles = s.root->add<CpuParticles3D>("motes");
    s.particles->amount = 400;
    s.particles->lifetime = 10.0f;
    s.particles->preprocess = 10.0f;
    s.particles->emission_shape = EmissionShape::BOX;
    s.particles->emission_box_extents = Vec3(14, 4, 14);
    s.particles->gravity = Vec3(0.15f, 0.03f, 0.08f);
    s.particles->initial_velocity_min = 0.05f;
    s.particles->initial_velocity_max = 0.2f;
    s.particles->scale_amount_min = s.particles->scale_amount_max = 0.06f;
    s.particles->set_position(Vec3(0, 3, 40));
    // BM_World steps the particles again each frame, but BM_CullOnly does not, so this is the only
    // explicit step its scene gets.
    s.particles->step(0.016f);
    return s;
}

// The baseline that BM_World's variants depart from. Fields not set here, such as ssao, glow and
// fog, keep the RenderSettings defaults.
RenderSettings full_settings() {
    RenderSettings r;
    r.set_aa_level(1);
    r.shadows = 2;
    r.shadow_map_size = 4096;
    return r;
}

// Takes sums over n frames and publishes means: a cull sum of 12 ms over 6 frames reports 2. The
// draw and triangle counts are not averaged; they come from the last frame rendered, so call this
// before rendering anything else. n must not be zero.
void report(benchmark::State& state, double cull, double submit, double frame, int n) {
    const FrameStats& st = Gl::get().renderer.get_stats();
    state.counters["draw_calls"] = st.draw_calls;
    state.counters["shadow_draws"] = st.shadow_draw_calls;
    state.counters["triangles"] = double(st.triangles);
    state.counters["cull_ms"] = cull / n;
    state.counters["submit_ms"] = submit / n;
    state.counters["cpu_frame_ms"] = frame / n;
}

// The values double as benchmark arguments, so feature_off:9 in the results means MSAA4. The
// registration runs from ALL to HALF_SCALE, so a new case belongs between those two and needs its
// own branch in BM_World.
enum Feature { ALL, NO_SHADOWS, NO_OMNI, NO_GRASS, NO_PARTICLES, NO_SSAO, NO_GLOW, NO_FOG, NO_AA, MSAA4, TAA, HALF_SCALE };

void BM_World(benchmark::State& state) {
    Gl& gl = Gl::get();
    if (!gl.ok) {
        state.SkipWithError("no GL context");
        return;
    }
    Scene s = build_world();
    RenderSettings r = full_settings();
    // Lights, grass and particles are switched off by hiding nodes in the scene, the rest through
    // the render settings. Hiding the parent node covers all twenty lights.
    switch (static_cast<Feature>(state.range(0))) {
        case ALL: break;
        case NO_SHADOWS: r.shadows = 0; break;
        case NO_OMNI: s.lights->set_visible(false); break;
        case NO_GRASS: s.grass->set_visible(false); break;
        case NO_PARTICLES: s.particles->set_visible(false); break;
        case NO_SSAO: r.ssao = false; break;
        case NO_GLOW: r.glow = false; break;
        case NO_FOG: r.fog = false; break;
        case NO_AA: r.set_aa_level(0); break;
        case MSAA4: r.set_aa_level(3); break;
        case TAA: r.set_aa_level(4); break;
        case HALF_SCALE: r.set_render_scale(0.5f); break;
    }
    gl.renderer.set_settings(r);
    gl.renderer.render_frame(*s.tree, SIZE);  // uploads
    // Waits for the warm-up frame to finish, so its work does not spill into the first timed
    // iteration.
    glFinish();
    double cull = 0, submit = 0, frame = 0;
    int n = 0;
    for (auto _ : state) {
        // A fixed step keeps the simulation the same however fast frames render. It runs inside
        // the timed loop, even for NO_PARTICLES, so that case leaves the simulation call in the
        // iteration time.
        s.particles->step(1.0f / 60.0f);
        gl.renderer.render_frame(*s.tree, SIZE);
        // Blocks until the GPU is done, so the iteration time includes drawing and no backlog
        // reaches the next frame.
        glFinish();
        const FrameStats& st = gl.renderer.get_stats();
        cull += st.cull_ms;
        submit += st.submit_ms;
        frame += st.frame_ms;
        ++n;
    }
    report(state, cull, submit, frame, n);
}
BENCHMARK(BM_World)
    ->ArgName("feature_off")
    ->DenseRange(ALL, HALF_SCALE)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

// CPU only: walking, culling, sorting and batching 5,000 instances (no drawing at all).
void BM_CullOnly(benchmark::State& state) {
    Gl& gl = Gl::get();
    if (!gl.ok) {
        state.SkipWithError("no GL context");
        return;
    }
    Scene s = build_world();
    RenderSettings r = full_settings();
    gl.renderer.set_settings(r);
    gl.renderer.render_frame(*s.tree, SIZE);
    glFinish();
    double cull = 0;
    int n = 0;
    for (auto _ : state) {
        // The iteration time covers this whole call; the cull_ms counter is what isolates culling.
        gl.renderer.render_frame(*s.tree, SIZE);
        cull += gl.renderer.get_stats().cull_ms;
        ++n;
        // The GPU still has to drain before the next frame, but the wait is kept out of the
        // iteration time.
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    state.counters["cull_ms"] = cull / n;
    state.counters["objects_visible"] = gl.renderer.get_stats().objects_visible;
}
BENCHMARK(BM_CullOnly)->Unit(benchmark::kMillisecond)->Iterations(6);

// 300 models of 12 parts in two materials: drawn part by part, or merged into one mesh per
// material (what MeshMerge builds).
void BM_Parts(benchmark::State& state) {
    Gl& gl = Gl::get();
    if (!gl.ok) {
        state.SkipWithError("no GL context");
        return;
    }
    bool merged = state.range(0) != 0;
    SceneTree tree;
    auto* root = tree.get_root()->add<Node3D>("world");
    auto* cam = root->add<Camera3D>("cam");
    cam->look_at_from_position(Vec3(0, 30, 70), Vec3(0, 0, 0));
    root->add<WorldEnvironment>("env");
    auto bark = StandardMaterial::create(Color(0.45f, 0.3f, 0.17f));
    auto leaf = StandardMaterial::create(Color(0.2f, 0.5f, 0.2f));
    // Only the model positions draw from this generator, so both variants place the 300 models
    // identically.
    Rng rng(7);
    for (int t = 0; t < 300; ++t) {
        Vec3 at(rng.randf_range(-50, 50), 0, rng.randf_range(-50, 50));
        std::vector<std::pair<SurfaceArrays, Transform3D>> trunk, leaves;
        // Six unit-high segments stack from y 0 to about 6, each tilted 0.05 radians more than the
        // last. The radii meet at the joints: segment 0 has 0.30 as its first radius, and segment
        // 1 has 0.33 - 0.03 = 0.30 as its second.
        for (int i = 0; i < 6; ++i)
            trunk.emplace_back(PrimitiveMesh::cylinder(0.3f - i * 0.03f, 0.33f - i * 0.03f, 1.0f, 8),
                               Transform3D(Basis::from_axis_angle(Vec3(0, 0, 1), 0.05f * i), Vec3(0, 0.5f + i, 0)));
        for (int i = 0; i < 6; ++i)
            leaves.emplace_back(PrimitiveMesh::sphere(1.0f, 1.6f, 8, 5),
                                Transform3D(Basis(), Vec3(std::sin(i * 1.1f) * 1.2f, 5.5f + i * 0.3f, std::cos(i * 1.1f))));
        if (merged) {
            // One builder makes both surfaces: each begin and commit pair adds one to the same
            // mesh with its own material. The part transforms go into append_from, so one node per
            // model is enough.
            SurfaceBuilder sb;
            auto mesh = Mesh::create();
            sb.begin();
            for (auto& [a, xf] : trunk) sb.append_from(a, xf);
            sb.commit(mesh, bark);
            sb.begin();
            for (auto& [a, xf] : leaves) sb.append_from(a, xf);
            sb.commit(mesh, leaf);
            auto* mi = root->add<MeshInstance3D>("tree");
            mi->mesh = mesh;
            mi->set_position(at);
        } else {
            // The group carries the model's position and the parts keep their local transforms, so
            // they land where the merged mesh puts them. This costs 13 nodes per model instead of
            // one.
            auto* group = root->add<Node3D>("tree");
            group->set_position(at);
            for (auto* parts : {&trunk, &leaves})
                for (auto& [a, xf] : *parts) {
                    auto* mi = group->add<MeshInstance3D>("part");
                    mi->mesh = PrimitiveMesh::mesh(a, parts == &trunk ? bark : leaf);
                    mi->set_transform(xf);
                }
        }
    }
    RenderSettings r;
    r.set_aa_level(0);
    r.shadows = 0;
    r.ssao = false;
    r.glow = false;
    gl.renderer.set_settings(r);
    // A sixteenth of the pixels of SIZE, which together with the effects switched off keeps pixel
    // work small beside the per-draw cost being compared.
    IVec2 small(320, 180);
    gl.renderer.render_frame(tree, small);
    glFinish();
    double frame = 0, cull = 0, submit = 0;
    int n = 0;
    for (auto _ : state) {
        gl.renderer.render_frame(tree, small);
        glFinish();
        frame += gl.renderer.get_stats().frame_ms;
        cull += gl.renderer.get_stats().cull_ms;
        submit += gl.renderer.get_stats().submit_ms;
        ++n;
    }
    state.counters["submit_ms"] = submit / n;
    state.counters["cpu_side_ms"] = (cull + submit) / n;
    const FrameStats& st = gl.renderer.get_stats();
    state.counters["draw_calls"] = st.draw_calls;
    state.counters["triangles"] = double(st.triangles);
    state.counters["cpu_frame_ms"] = frame / n;
    state.counters["cull_ms"] = cull / n;
}
BENCHMARK(BM_Parts)->ArgName("merged")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

// Stays outside the unnamed namespace because it defines main, which must be a global function.
BENCHMARK_MAIN();
