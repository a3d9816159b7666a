#include "game/gather/forage_service.h"

#include <cmath>

#include "engine/core/rng.h"
#include "engine/scene/scene_tree.h"
#include "game/gather/rock3d.h"
#include "game/net/net.h"
#include "game/net/protocol.h"
#include "game/world/island_map.h"

namespace game {

using eng::Vec3;

namespace msg = proto::msg;

namespace {

// Something placed stands in the way of a spot: rocks and crags keep their ground.
bool blocked(eng::SceneTree* tree, const Vec3& p) {
    if (!tree) return false;
    for (eng::Node* n : tree->get_nodes_in_group("rocks"))
        if (auto* r = dynamic_cast<Rock3D*>(n); r && eng::flat_distance(r->get_global_position(), p) < r->radius + 1.2f)
            return true;
    for (eng::Node* n : tree->get_nodes_in_group("crags"))
        if (auto* c = dynamic_cast<eng::Node3D*>(n); c && eng::flat_distance(c->get_global_position(), p) < 5.0f) return true;
    return false;
}

bool near_any(const std::vector<Vec3>& pts, const Vec3& p, float d) {
    for (const Vec3& q : pts)
        if (eng::flat_distance(q, p) < d) return true;
    return false;
}

template <class T>
void shuffle(std::vector<T>& v, eng::Rng& rng) {
    for (size_t k = v.size(); k > 1; --k)
        std::swap(v[k - 1], v[static_cast<size_t>(rng.randi_range(0, static_cast<int64_t>(k - 1)))]);
}

}  // namespace

void ForageService::_enter_tree() { inst.reset(this); }

void ForageService::_exit_tree() {
    if (inst.get() == this) inst.reset();
}

Forage* ForageService::add(const std::string& kind, eng::Node* parent) {
    auto* f = new Forage(kind);
    f->net_id = static_cast<int>(forage.size());
    (parent ? parent : this)->add_child(std::unique_ptr<eng::Node>(f));
    forage.emplace_back(f);
    return f;
}

Forage* ForageService::spot(int64_t id) const {
    return id >= 0 && id < static_cast<int64_t>(forage.size()) ? forage[static_cast<size_t>(id)].get() : nullptr;
}

Forage* ForageService::_place(const std::string& kind, const Vec3& at, float yaw, const IslandMap& island) {
    Forage* f = add(kind);
    f->set_global_position(Vec3(at.x, island.height_at(at) - 0.05f, at.z));
    f->set_rotation(Vec3(0.0f, yaw, 0.0f));
    return f;
}

std::vector<ForageService::Zone> ForageService::place_default(const IslandMap& island) {
    std::vector<Zone> zones;
    eng::SceneTree* tree = get_tree() ? get_tree() : eng::SceneTree::current();
    eng::Rng rng(static_cast<uint64_t>(island.world_seed * 37 + 4022));
    const Vec3 spawn = island.spawn_point;
    std::vector<Vec3> sites, berries, coast;
    for (int j = 3; j <= 195; j += 3)
        for (int i = 3; i <= 195; i += 3) {
            Vec3 p(-IslandMap::HALF + 1.5f * static_cast<float>(i), 0.0f, -IslandMap::HALF + 1.5f * static_cast<float>(j));
            const float h = island.height_at(p);
            if (h < 0.4f) continue;
            p.y = h;
            const float dc = eng::flat_distance(p, spawn), sl = island.slope_at(p);
            const int b = island.biome_at(p);
            const bool green = b == IslandMap::FOREST || b == IslandMap::MEADOW;
            if (blocked(tree, p)) continue;
            if (b == IslandMap::FOREST && sl < 0.5f && h > 1.5f && dc > 45.0f) sites.push_back(p);
            if (green && sl < 0.5f && dc > 18.0f) berries.push_back(p);
            if (b == IslandMap::BEACH && h > 0.5f && h < 1.6f && sl < 0.6f && dc > 25.0f) coast.push_back(p);
        }
    shuffle(sites, rng);
    shuffle(coast, rng);
    shuffle(berries, rng);

    std::vector<Vec3> placed;
    auto put = [&](const char* kind, const Vec3& p) {
        _place(kind, p, rng.randf() * eng::TAU, island);
        placed.push_back(p);
        zones.push_back({p, ZONE});
    };
    if (!sites.empty()) {
        const Vec3 site = sites.front();
        for (int t = 0; t < 40 && static_cast<int>(placed.size()) < HIVES + SITE_BERRIES; ++t) {
            const float a = rng.randf() * eng::TAU, r = rng.randf_range(7.0f, 20.0f);
            const Vec3 p = site + Vec3(std::cos(a), 0.0f, std::sin(a)) * r;
            if (island.height_at(p) < 1.5f || island.slope_at(p) > 0.7f || eng::flat_distance(p, spawn) < 32.0f ||
                near_any(placed, p, 5.0f) || blocked(tree, p))
                continue;
            put(static_cast<int>(placed.size()) < HIVES ? "hive" : "berry", p);
        }
    }
    int wild = 0;
    for (const Vec3& p : berries) {
        if (wild >= WILD_BERRIES) break;
        if (near_any(placed, p, 25.0f)) continue;
        put("berry", p);
        ++wild;
    }
    if (!coast.empty()) {
        const Vec3 c = coast.front();
        for (int k = 0; k < 2; ++k) {
            const float a = static_cast<float>(k) * eng::PI + 0.6f;
            const Vec3 off(std::cos(a) * NEST_OFFSET, 0.0f, std::sin(a) * NEST_OFFSET);
            Forage* f = add("gullnest");
            f->offset = off;
            f->set_global_position(Vec3(c.x + off.x, island.height_at(c + off), c.z + off.z));
        }
        zones.push_back({c, NEST_ZONE});
    }
    return zones;
}

// ---- messages ----

bool ForageService::host_forage(int from, int64_t id) {
    Forage* f = spot(id);
    if (!f || !f->is_ready()) return false;
    f->harvest(from);
    if (Net* net = Net::get()) net->to_all(msg::FORAGED, {f->net_id, from});
    return true;
}

bool ForageService::net_forage(int64_t id, int by) {
    Forage* f = spot(id);
    if (!f) return false;
    f->harvest(by);
    return true;
}

void ForageService::register_handlers(Net& net) {
    net.on(msg::FORAGE, [](const Message& m) {
        ForageService* s = inst.get();
        return s && s->host_forage(m.sender, m.whole("id"));
    });
    net.on(msg::FORAGED, [](const Message& m) {
        ForageService* s = inst.get();
        return s && s->net_forage(m.whole("id"), m.id("by"));
    });
}

}  // namespace game
