#include "engine/render/culler.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/render/draw_collector.h"
#include "engine/render/gl/frustum.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/multi_mesh.h"
#include "engine/render/view_occluder.h"
#include "engine/render/visual_instance3d.h"
#include "engine/render/world3d.h"

namespace eng {

namespace {

constexpr size_t PREFETCH_AHEAD = 8;

uint64_t mix64(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

uint64_t mix_in(uint64_t h, uint64_t v) { return mix64(h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6))); }

uint64_t mix_floats(uint64_t h, const float* f, size_t n) {
    for (size_t i = 0; i + 1 < n; i += 2) {
        uint32_t a, b;
        std::memcpy(&a, f + i, 4);
        std::memcpy(&b, f + i + 1, 4);
        h = mix_in(h, (uint64_t(a) << 32) | b);
    }
    if (n % 2) {
        uint32_t a;
        std::memcpy(&a, f + n - 1, 4);
        h = mix_in(h, a);
    }
    return h;
}

// What an item puts into a shadow map: its geometry, material and placement (not its colour).
uint64_t shape_of(const DrawCollector::Item& it, const std::vector<GpuInstance>& instances) {
    uint64_t h = mix_in(reinterpret_cast<uintptr_t>(it.mesh), it.mesh ? it.mesh->version() : 0);
    h = mix_in(h, uint64_t(it.surface));
    h = mix_in(h, it.material ? it.material->material_id() : 0);
    if (it.multimesh) {
        h = mix_in(h, reinterpret_cast<uintptr_t>(it.multimesh));
        h = mix_in(h, it.multimesh->version());
        h = mix_in(h, it.multimesh->mesh ? it.multimesh->mesh->version() : 0);
    } else {
        for (uint32_t k = 0; k < it.instance_count; ++k) h = mix_floats(h, &instances[it.first_instance + k].rows[0].x, 12);
    }
    const Mat4 m = it.model.to_mat4();
    h = mix_floats(h, &m[0][0], 12);
    return mix_in(h, it.instance_count);
}

// Whether the items a node just added draw what they drew last time, and for how many frames.
void mark_still(VisualInstance3D& v, DrawCollector& c, size_t first) {
    constexpr uint32_t STILL_FRAMES = 20, MOST = 1u << 20;
    uint64_t h = 0x5eed;
    bool follows_view = false;
    for (size_t k = first; k < c.items.size(); ++k) {
        DrawCollector::Item& it = c.items[k];
        if (!it.shadow) continue;
        it.shape = shape_of(it, c.instances);
        h = mix_in(h, it.shape);
        follows_view = follows_view || (it.material && it.material->shape_follows_view());
    }
    if (h == v._shape && !follows_view) {
        v._still_frames = std::min(v._still_frames + 1, MOST);
    } else {
        v._shape = h;
        v._still_frames = 0;
    }
    const bool still = v._still_frames >= STILL_FRAMES;
    for (size_t k = first; k < c.items.size(); ++k) c.items[k].still = still;
}

// Whether its distance range shows a visual `d` m from the eye, keeping its hysteresis: once hidden
// it shows again only within end - margin, once shown it hides beyond end + margin. Asked twice with
// one distance it answers the same.
bool range_shows(VisualInstance3D& v, float d) {
    const float end = v.visibility_range_end, m = std::max(0.0f, v.visibility_range_end_margin);
    if (end > 0.0f) {
        if (v._range_hidden) {
            if (d < end - m) v._range_hidden = false;
        } else if (d > end + m) {
            v._range_hidden = true;
        }
    } else {
        v._range_hidden = false;
    }
    return !v._range_hidden && d >= v.visibility_range_begin;
}

// Range groups keep one answer per walk: every culler's walks are told apart.
std::atomic<uint64_t> g_walks{0};

}  // namespace

bool Culler::_visible(const Node* n) {
    // Up to the first ancestor already known (or past the root), then down again storing each answer.
    bool v = true;
    _chain.clear();
    for (; n; n = n->get_parent()) {
        if (const bool* known = _visible_parents.find(n)) {
            v = *known;
            break;
        }
        _chain.push_back(n);
    }
    for (size_t i = _chain.size(); i-- > 0;) {
        const Node3D* n3 = _chain[i]->as_node3d();
        v = v && (!n3 || n3->is_visible());
        _visible_parents.set(_chain[i], v);
    }
    return v;
}

void Culler::_update_shown(World3D& world) {
    // Whether a visual is shown in the tree changes only when some node is shown or hidden, or when
    // the world's visuals change (a node moved to another parent leaves and joins again).
    const uint64_t shown_serial = Node3D::visibility_serial();
    if (_world == &world && _visibility_serial == shown_serial) {
        if (_world_serial == world.serial()) return;
        if (_world_serial >= world.changes_kept_after()) {
            _follow_changes(world);
            return;
        }
    }
    _world = &world;
    _world_serial = world.serial();
    _visibility_serial = shown_serial;
    const std::vector<VisualInstance3D*>& visuals = world.visuals;
    if (_shown.capacity() < visuals.size()) _shown.reserve(visuals.size() + visuals.size() / 4);
    _shown.clear();
    // Visibility of ancestors, worked out once per parent (most nodes share a few parents).
    _visible_parents.clear();
    const Node* last_parent = nullptr;
    bool last_visible = true;
    for (size_t vi = 0; vi < visuals.size(); ++vi) {
        VisualInstance3D* v = visuals[vi];
        if (!v->is_visible()) continue;
        // Neighbours in the list mostly share a parent.
        const Node* parent = v->get_parent();
        if (parent != last_parent || !last_parent) {
            last_parent = parent;
            last_visible = _visible(parent);
        }
        if (last_visible) _shown.push_back({v});
    }
}

void Culler::_follow_changes(World3D& world) {
    const std::vector<World3D::VisualChange>& log = world.visual_changes();
    const auto since = std::upper_bound(log.begin(), log.end(), _world_serial,
                                        [](uint64_t s, const World3D::VisualChange& c) { return s < c.serial; });
    _world_serial = world.serial();
    // Whatever left is gone from the list (a visual that came back, or another at its address, joins
    // again below).
    _gone.clear();
    for (auto c = since; c != log.end(); ++c)
        if (!c->joined) _gone.push_back(c->visual);
    if (!_gone.empty()) {
        std::sort(_gone.begin(), _gone.end());
        std::erase_if(_shown, [this](const Shown& s) { return std::binary_search(_gone.begin(), _gone.end(), s.v); });
    }
    // A visual whose last change is a join is in the world now, after every one that was there
    // before, in the order of those joins.
    _visible_parents.clear();  // parents may have been freed and others made at their addresses
    const Node* last_parent = nullptr;
    bool last_visible = true;
    for (auto c = since; c != log.end(); ++c) {
        if (!c->joined) continue;
        bool last = true;
        for (auto later = c + 1; last && later != log.end(); ++later) last = later->visual != c->visual;
        VisualInstance3D* v = c->visual;
        if (!last || !v->is_visible()) continue;
        const Node* parent = v->get_parent();
        if (parent != last_parent || !last_parent) {
            last_parent = parent;
            last_visible = _visible(parent);
        }
        if (last_visible) {
            if (_shown.size() == _shown.capacity()) _shown.reserve(_shown.size() + _shown.size() / 4 + 16);
            _shown.push_back({v});
        }
    }
}

void Culler::reserve(size_t visuals) {
    if (_shown.capacity() < visuals) _shown.reserve(visuals);
    if (_chain.capacity() < 64) _chain.reserve(64);
    if (_gone.capacity() < 256) _gone.reserve(256);
}

Culler::Counts Culler::collect(World3D& world, const View& view, DrawCollector& out) {
    Counts counts;
    out.clear();
    out.camera_position = view.eye;
    out.camera_basis = view.basis;
    out.cheap_colour_curve = view.cheap_colour_curve;
    out.pixels_per_metre = view.pixels_per_metre;
    gl::Frustum f(view.view_proj);
    out.view_frustum = &f;
    const bool shadows = view.shadows;
    out.shadow_pass_wanted = shadows;
    out.occluder = world.occluder;
    if (out.occluder) out.occluder->begin_view(view.eye);
    _update_shown(world);
    counts.culled = static_cast<int>(world.visuals.size() - _shown.size());
    const uint64_t walk = ++g_walks;
    const Vec3& cam_pos = view.eye;
    for (size_t si = 0; si < _shown.size(); ++si) {
        Shown& s = _shown[si];
        VisualInstance3D* v = s.v;
        // Nodes lie all over the heap and the walk is bound by fetching them: ask for one a few ahead.
        if (si + PREFETCH_AHEAD < _shown.size()) {
            const char* ahead = reinterpret_cast<const char*>(_shown[si + PREFETCH_AHEAD].v);
            for (size_t off = 0; off < sizeof(VisualInstance3D); off += 64) __builtin_prefetch(ahead + off);
        }
        bool group_hidden = false;
        if (v->range_group) {
            RangeGroup& g = *v->range_group;
            if (g.pass != walk) {
                g.pass = walk;
                g.merged = !g.broken && g.whole && g.whole->is_visible() && !g.members.empty();
                // Each member measured as it measures itself below.
                for (size_t k = 0; g.merged && k < g.members.size(); ++k) {
                    VisualInstance3D* m = g.members[k];
                    const float d = glm::length(m->get_aabb().transformed(m->get_global_transform()).center() - cam_pos);
                    g.merged = m->is_visible() && range_shows(*m, d);
                }
            }
            if (g.whole == v && !g.merged) {
                ++counts.culled;
                continue;
            }
            // A member stood for by the whole still casts its own shadow, so the shadow maps stay the same.
            group_hidden = g.merged && g.whole != v;
            if (group_hidden && !(shadows && v->cast_shadow != ShadowCasting::OFF)) {
                ++counts.culled;
                continue;
            }
        }
        const Transform3D xf = v->get_global_transform();
        // The bounds in the world, made again only when the node moved or its own bounds changed.
        const void* bounds_of = nullptr;
        uint64_t bounds_version = 0;
        const bool keeps = v->_bounds_source(bounds_of, bounds_version);
        if (!keeps || !s.kept || s.xf_version != v->transform_version() || s.bounds_of != bounds_of ||
            s.bounds_version != bounds_version) {
            s.box = v->get_aabb().transformed(xf);
            s.kept = keeps;
            s.xf_version = v->transform_version();
            s.bounds_of = bounds_of;
            s.bounds_version = bounds_version;
        }
        const AABB& box = s.box;
        if ((v->visibility_range_end > 0.0f || v->visibility_range_begin > 0.0f) &&
            !range_shows(*v, glm::length(box.center() - cam_pos))) {
            ++counts.culled;
            continue;
        }
        bool in_view = f.intersects(box);
        if (in_view && v->occludable && out.occluder && out.occluder->hides(box)) in_view = false;
        if (!in_view && !(shadows && v->cast_shadow != ShadowCasting::OFF)) {
            ++counts.culled;
            continue;
        }
        out.node_box = box;
        out.node_in_view = in_view;
        const size_t first = out.items.size();
        v->_collect(out, xf);
        // Collected as it would be alone, so that its shadows are the same draws; its whole draws its colour.
        if (group_hidden) {
            for (size_t k = first; k < out.items.size(); ++k) out.items[k].main = false;
            in_view = false;
        }
        if (view.track_still) mark_still(*v, out, first);
        if (in_view)
            ++counts.visible;
        else
            ++counts.culled;
    }
    out.view_frustum = nullptr;
    out.occluder = nullptr;
    return counts;
}

}  // namespace eng
