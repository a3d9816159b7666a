/*
 * Builds one frame's draw list: each add call that has something to draw appends one Item, stamped
 * with the current node's box, pass flags and view distance. The camera position and the node
 * fields must therefore be set before the call, as they are read only then. Single surfaces and
 * ready-made instances also append to the shared instances array, where their Item holds just a
 * range, so both vectors have to be cleared together. sort_keys uses none of that state.
 */
#include "engine/render/draw_collector.h"

#include <algorithm>
#include <cmath>

#include "engine/render/visual_instance3d.h"

namespace eng {

GpuInstance GpuInstance::from(const Transform3D& xf, const Color& c) {
    GpuInstance g;
    const Mat3& m = xf.basis.m;
    // The matrix is indexed column first, so row r gathers element r of each column, with the
    // translation as its fourth component.
    for (int r = 0; r < 3; ++r) g.rows[r] = Vec4(m[0][r], m[1][r], m[2][r], xf.origin[r]);
    g.color = c;
    return g;
}

Color GpuInstance::tint(const Color& display, bool cheap_curve) {
    if (!cheap_curve) return display;
    // The cheap curve: x² (0.75 + 0.25 x); materials' colours: x^2.2. Solved for x by Newton's
    // method (the curve rises steadily for x > 0).
    auto undo = [](float c) {
        // Negative channels count as zero. For 0.5 the target is 0.5^2.2 = 0.2176, and the loop
        // settles near x = 0.4988.
        const float want = std::pow(std::max(c, 0.0f), 2.2f);
        if (want <= 0.0f) return 0.0f;
        float x = std::max(c, 1e-3f);
        for (int i = 0; i < 8; ++i) {
            const float f = x * x * (0.75f + 0.25f * x) - want, d = x * (1.5f + 0.75f * x);
            // The floor keeps x above zero, where the slope d would vanish and the division break
            // down.
            x = std::max(x - f / d, 1e-6f);
        }
        return x;
    };
    return {undo(display.r), undo(display.g), undo(display.b), display.a};
}

static void set_pass(DrawCollector::Item& it, ShadowCasting cast, bool in_view) {
    // The view test leaves this flag alone: a caster outside the view can still throw its shadow
    // into it.
    it.shadow = cast != ShadowCasting::OFF && it.material && it.material->casts_shadow();
    it.main = in_view && cast != ShadowCasting::SHADOWS_ONLY;
}

void DrawCollector::sort_keys(std::vector<std::pair<uint64_t, uint32_t>>& keys) {
    // Distinct keys in first-seen order, each with its count; many distinct keys: plain sort.
    static thread_local std::vector<std::pair<uint64_t, uint32_t>> kinds, out;
    kinds.clear();
    constexpr size_t MAX_KINDS = 64;
    size_t last = 0;
    for (const auto& [key, i] : keys) {
        if (!kinds.empty() && kinds[last].first == key) {
            ++kinds[last].second;
            continue;
        }
        size_t k = 0;
        while (k < kinds.size() && kinds[k].first != key) ++k;
        if (k == kinds.size()) {
            if (kinds.size() == MAX_KINDS) {
                // No pair has moved yet, so a 65th distinct key can still fall back to sorting the
                // untouched input.
                std::sort(keys.begin(), keys.end());
                return;
            }
            kinds.push_back({key, 0});
        }
        ++kinds[k].second;
        last = k;
    }
    std::sort(kinds.begin(), kinds.end());
    // Each kind's first slot, then every pair to its slot in index order.
    uint32_t at = 0;
    // Counts turn into start slots: keys 5, 2, 5 count 1 for key 2 and 2 for key 5, giving starts
    // 0 and 1.
    for (auto& [key, count] : kinds) {
        const uint32_t c = count;
        count = at;
        at += c;
    }
    out.resize(keys.size());
    for (const auto& p : keys) {
        auto it = std::lower_bound(kinds.begin(), kinds.end(), p.first,
                                   [](const std::pair<uint64_t, uint32_t>& k, uint64_t v) { return k.first < v; });
        out[it->second++] = p;
    }
    keys.swap(out);
}

void DrawCollector::add_surface(Mesh* mesh, int surface, Material* mat, const Transform3D& world_xf,
                                ShadowCasting cast, const Color& color) {
    // Built in place: thousands of these a frame.
    Item& it = items.emplace_back();
    it.mesh = mesh;
    it.surface = surface;
    it.material = mat;
    // Taken before the push below, so it names the slot this instance is about to fill.
    it.first_instance = static_cast<uint32_t>(instances.size());
    it.instance_count = 1;
    it.batchable = true;
    set_pass(it, cast, node_in_view);
    it.box = node_box;
    it.depth = glm::length(world_xf.origin - camera_position);
    instances.push_back(GpuInstance::from(world_xf, color));
}

void DrawCollector::add_multimesh(MultiMesh* mm, int surface, Material* mat, const Transform3D& world_xf,
                                  uint32_t count, ShadowCasting cast, const Vec3& centre) {
    if (count == 0) return;
    Item it;
    it.surface = surface;
    it.material = mat;
    // The mesh stays null and nothing joins instances, since the multimesh brings its own buffer.
    it.multimesh = mm;
    it.instance_count = count;
    it.model = world_xf;
    set_pass(it, cast, node_in_view);
    it.box = node_box;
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
    set_pass(it, cast, node_in_view);
    it.box = node_box;
    it.depth = glm::length(centre - camera_position);
    instances.insert(instances.end(), inst.begin(), inst.end());
    items.push_back(it);
}

}  // namespace eng
