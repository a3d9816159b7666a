#include "engine/render/draw_collector.h"

#include "engine/render/visual_instance3d.h"

namespace eng {

GpuInstance GpuInstance::from(const Transform3D& xf, const Color& c) {
    GpuInstance g;
    const Mat3& m = xf.basis.m;
    for (int r = 0; r < 3; ++r) g.rows[r] = Vec4(m[0][r], m[1][r], m[2][r], xf.origin[r]);
    g.color = c;
    return g;
}

static void set_pass(DrawCollector::Item& it, ShadowCasting cast) {
    it.shadow = cast != ShadowCasting::OFF && it.material && it.material->casts_shadow();
    it.main = cast != ShadowCasting::SHADOWS_ONLY;
}

void DrawCollector::add_surface(Mesh* mesh, int surface, Material* mat, const Transform3D& world_xf,
                                ShadowCasting cast, const Color& color) {
    Item it;
    it.mesh = mesh;
    it.surface = surface;
    it.material = mat;
    it.first_instance = static_cast<uint32_t>(instances.size());
    it.instance_count = 1;
    it.batchable = true;
    set_pass(it, cast);
    it.depth = glm::length(world_xf.origin - camera_position);
    instances.push_back(GpuInstance::from(world_xf, color));
    items.push_back(it);
}

void DrawCollector::add_multimesh(MultiMesh* mm, int surface, Material* mat, const Transform3D& world_xf,
                                  uint32_t count, ShadowCasting cast, const Vec3& centre) {
    if (count == 0) return;
    Item it;
    it.surface = surface;
    it.material = mat;
    it.multimesh = mm;
    it.instance_count = count;
    it.model = world_xf;
    set_pass(it, cast);
    it.depth = glm::length(centre - camera_position);
    items.push_back(it);
}

void DrawCollector::add_instances(Mesh* mesh, int surface, Material* mat, const Transform3D& world_xf,
                                  const std::vector<GpuInstance>& inst, ShadowCasting cast, const Vec3& centre) {
    if (inst.empty()) return;
    Item it;
    it.mesh = mesh;
    it.surface = surface;
    it.material = mat;
    it.first_instance = static_cast<uint32_t>(instances.size());
    it.instance_count = static_cast<uint32_t>(inst.size());
    it.model = world_xf;
    set_pass(it, cast);
    it.depth = glm::length(centre - camera_position);
    instances.insert(instances.end(), inst.begin(), inst.end());
    items.push_back(it);
}

}  // namespace eng
