#pragma once
// The island's ground as data: seeded generation of the height grid and its weight layers, and every
// ground query. Knows nothing of meshes or bodies, so it runs and is tested headless; Island3D puts a
// scene node, terrain chunks and collision on top of it.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <map>
#include <unordered_set>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "game/core/services.h"

namespace game {

class GroundObstacle;

// Plain vertex arrays of one terrain chunk, ready to hand to a mesh and to a triangle-mesh shape.
struct TerrainChunkArrays {
    std::vector<eng::Vec3> positions;
    std::vector<eng::Vec3> normals;
    std::vector<eng::Color> colors;  // r dug depth, g filled height, b 0, a 1
    std::vector<eng::Vec2> uv;       // (i, j) / 200 over the whole island
    std::vector<eng::Vec2> uv2;      // (swamp, highland) weights
    std::vector<eng::Vec4> custom;   // x meadow weight (the shader tells grass from forest floor by it)
    std::vector<uint32_t> indices;   // two triangles a cell, split from (i + 1, j) to (i, j + 1)
};

class IslandMap : public IslandLink {
public:
    using Layer = std::vector<float>;

    // Grid.
    static constexpr int N = 200;         // cells a side
    static constexpr int SIDE = N + 1;    // vertices a side
    static_assert(N * CELL == 2.0f * HALF);
    // Generation.
    static constexpr float HEIGHT = 36.0f;
    static constexpr float SEA_H = 0.35f;
    static constexpr float FLOOR = -14.0f;
    static constexpr float PAD_FLAT = 7.0f;
    static constexpr float PAD_BLEND = 13.0f;
    static constexpr float KEEP_H = 1.0f;
    static constexpr float SWAMP_SHARE = 0.09f;
    static constexpr int DETAIL_SIZE = 512;  // side of the detail texture
    // Terrain and digging.
    static constexpr int CH = 20;      // cells a chunk side
    static constexpr int CHUNKS = 10;  // chunks a side
    static constexpr float SAND_DEPTH = 1.8f;
    static constexpr float PEAT_DEPTH = 0.9f;
    static constexpr float MAX_DEPTH = 6.0f;
    static constexpr float MIN_Y = 0.3f;
    static constexpr float DIG_RADIUS = 1.7f;
    static constexpr float MAX_STEP = 1.15f;     // largest step between 4-neighbours that digs leave
    static constexpr double REFILL_DELAY = 20.0;  // seconds from the last dig in a hole to its refill
    static constexpr double REFILL_TIME = 2.2;
    static constexpr double REFILL_TICK = 0.05;
    static constexpr float FILL_RADIUS = 2.0f;
    static constexpr float FILL_MAX = 4.0f;       // above the generated height
    static constexpr float FILL_DEEP = 2.2f;      // under the sea: no filling
    static constexpr int RELAX_STEPS = 4000;
    static constexpr int HOLE_STEPS = 20000;

    IslandMap() = default;
    virtual ~IslandMap() = default;

    // Layers, row-major (entry j * 201 + i); empty until generated.
    Layer heights;       // current ground
    Layer orig_heights;  // undug reference (raised by filling)
    Layer base_heights;  // as generated, never changed afterwards
    Layer moisture, meadow, swamp, highland;

    eng::Vec3 spawn_point{0.0f};
    float summit_h = 99.0f;
    float sea_level = 0.0f;
    int64_t world_seed = 0;  // every seed derived from it is seed + k in this type
    // Seamless detail texture, DETAIL_SIZE squared, one grey byte a pixel.
    std::vector<uint8_t> detail_image;

    // Builds every layer from the seed (depending on nothing else), then the world on top of it.
    void generate(int64_t seed_value);
    // The same in pieces of a few tens of milliseconds (a build spread over frames): begin, then call
    // generate_next until it answers false, which it does once the island is complete.
    void begin_generate(int64_t seed_value);
    bool generate_next();

    // Share of the land as generated (base height above 0) that stands above level l now.
    float land_fraction(float l) const override;

    // Ground queries: p.x and p.z only; outside the square the border value.
    float height_at(const eng::Vec3& p) const override;
    float slope_at(const eng::Vec3& p) const override;
    float moisture_at(const eng::Vec3& p) const;
    float meadow_at(const eng::Vec3& p) const;
    float swamp_at(const eng::Vec3& p) const override;
    float highland_at(const eng::Vec3& p) const override;
    int biome_at(const eng::Vec3& p) const override;
    float dug_at(const eng::Vec3& p) const override;
    std::string dig_material(const eng::Vec3& p) const override;
    std::string step_surface(const eng::Vec3& p) const override;

    float sea_height() const override { return sea_level; }
    eng::Vec3 spawn_place() const override { return spawn_point; }
    void set_spawn_place(const eng::Vec3& p) override { spawn_point = p; }
    float summit() const override { return summit_h; }
    int64_t seed() const override { return world_seed; }
    // The bare data only keeps the level; the scene's island also moves its sea.
    void set_sea_level(float l) override { sea_level = l; }

    // No-dig zones (the camp).
    virtual void add_no_dig_zone(const eng::Vec3& center, float radius = NO_DIG_RADIUS);
    void move_no_dig_zone(const eng::Vec3& center, float radius = NO_DIG_RADIUS) override;
    bool has_no_dig_zone() const { return !_no_dig.empty(); }
    size_t zone_count() const { return _no_dig.size(); }
    bool in_no_dig_zone(const eng::Vec3& p) const;
    bool is_protected(int i, int j) const;

    // Vertices of a running refill (digging and filling near them are refused).
    void set_refilling(int vertex_index, bool on);
    bool near_refill(const eng::Vec3& p) const;

    // Digging and filling (island_map_dig.cpp). A local change is sent to the peers first; net_dig and
    // net_fill apply a peer's change without sending it again. Points off the island square are ignored.
    void dig(const eng::Vec3& p, float amount) override;
    void net_dig(const eng::Vec3& p, float amount) override;
    void fill(const eng::Vec3& p, float amount);
    void net_fill(const eng::Vec3& p, float amount) override;
    // "deep", "high", "filling", "rock" or "ok".
    std::string fill_material(const eng::Vec3& p) const;
    // Levels the ground around center: flat within flat_r, blended out to blend_r.
    void flatten_pad(const eng::Vec3& center, float flat_r, float blend_r) override;
    // The island's clock and the refills of holes whose last dig is REFILL_DELAY old.
    void advance_refill(double delta);
    void flash_no_dig() override { _zone_flash = 1.0f; }
    bool on_island(const eng::Vec3& p) const override;
    bool is_stamped(int vertex_index) const { return _dug_stamp.count(vertex_index) != 0; }
    bool refilling_any() const { return !_refill.empty(); }
    size_t pending_changes() const { return _pending.size(); }
    double island_time() const { return _time; }
    // A changed area: the bounding box of changed vertex indices.
    struct Box {
        int i0, j0, i1, j1;
        void grow(int i, int j) {
            i0 = std::min(i0, i), j0 = std::min(j0, j), i1 = std::max(i1, i), j1 = std::max(j1, j);
        }
    };

    // Trees, rocks and crags standing on the island, as the digging and footstep rules see them.
    enum class ObstacleKind { TREES, ROCKS, CRAGS };
    using ObstacleSource = std::function<std::vector<const GroundObstacle*>(ObstacleKind)>;
    void set_obstacle_source(ObstacleSource src) { _obstacles = std::move(src); }

    // Terrain data.
    eng::Vec3 vertex_normal(int i, int j) const;
    TerrainChunkArrays chunk_arrays(int ci, int cj) const;
    // 201 x 201 RGBA8: grey clamp((height - sea_level + 8) / 10, 0, 1), opaque.
    std::vector<uint8_t> shore_image() const;

    // Helpers shared with digging and tests.
    static int idx(int i, int j) { return j * SIDE + i; }
    static eng::Vec3 vertex_position(int i, int j, float h) {
        return {-HALF + static_cast<float>(i) * CELL, h, -HALF + static_cast<float>(j) * CELL};
    }
    // Linear interpolation over the cell triangle containing p (clamped to the square); 0 for an empty layer.
    static float sample(const Layer& layer, const eng::Vec3& p);

protected:
    // Last step of generate: terrain chunks, sea planes (nothing for the bare data).
    virtual void _build_world() {}
    // What the scene layer does around a change of the ground; nothing for the bare data.
    virtual void _send_change(const char* /*type*/, const eng::Vec3& /*p*/, float /*amount*/) {}
    virtual void _refresh_area(const Box& /*box*/) {}
    virtual void _lift_objects(const Box& /*box*/, const Layer& /*old*/, bool /*with_camp*/) {}
    virtual void _sink_trees(const Box& /*box*/) {}
    virtual void _refill_sound(bool /*start*/, const eng::Vec3& /*at*/) {}
    float _zone_flash = 0.0f;

    // Generation steps, in the order generate runs them (tests call them one by one).
    void _flatten_meadows();
    // Returns the number of draws its generator made.
    uint64_t _make_camp_pad();
    void _make_biomes();
    void _tide_relief();
    float _land_pct(float f) const;
    // Separable box blur, window clipped at the border.
    static Layer _blur(const Layer& src, int r);
    // The tide-relief remap of one height, given the breakpoints and targets.
    static float _tide_remap(float h, const float x[5], const float y[5]);

private:
    struct Zone {
        float x, z, radius;
    };
    std::vector<const GroundObstacle*> _obstacles_of(ObstacleKind k) const;
    void _raw_heights();
    void _detail_texture();
    int _generate_step = 0;  // of generate_next

    struct Batch {
        std::vector<int> verts;
        std::vector<float> start;
        double t = 0.0;
    };
    float _dig_limit(int k) const;
    void _apply_dig(const eng::Vec3& p, float amount);
    void _apply_fill(const eng::Vec3& p, float amount);
    void _stamp_hole(const Box& box);
    // A peer's dig or fill that reaches a running refill here waits until that refill is over, which
    // would otherwise overwrite it (the sender saw no refill there): then both islands agree.
    struct Pending {
        bool dig;
        eng::Vec3 p;
        float amount;
    };
    static constexpr size_t MAX_PENDING = 64;
    bool _touches_refill(const eng::Vec3& p, float radius) const;
    void _net_change(bool dig, const eng::Vec3& p, float amount);
    void _apply_pending();
    void _apply_net(const Pending& c);

    double _time = 0.0;
    std::map<int, double> _dug_stamp;  // ordered, so a refill batch lists its vertices the same way everywhere
    std::vector<Batch> _refill;
    std::vector<Pending> _pending;
    double _refill_acc = 0.0, _check_acc = 0.0;
    bool _net_in = false;
    std::vector<Zone> _no_dig;
    std::vector<uint8_t> _protect;
    std::unordered_set<int> _refilling;
    ObstacleSource _obstacles;
};

}  // namespace game
