#pragma once
// The run's island as a scene node: the generated ground (IslandMap) with its visible terrain chunks,
// their collision, the far sea floor and the sea planes. Stands at the world origin unrotated, so grid
// positions are world positions.
#include <array>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/shader_material.h"
#include "engine/scene/node3d.h"
#include "game/world/island_map.h"

namespace eng {
class MeshInstance3D;
class MultiMesh;
class MultiMeshInstance3D;
class Rng;
class StaticBody3D;
class Shape3D;
class Mesh;
struct SurfaceArrays;
class ShaderMaterial;
class StandardMaterial;
class Texture;
class World3D;
}  // namespace eng

namespace game {

class TerrainHorizon;

class Island3D : public eng::Node3D, public IslandMap {
public:
    Island3D();
    ~Island3D() override;

    // Hands over the sea level: moves the sea planes, tells the terrain shader, and refreshes the
    // water's shore texture when the level moved more than 0.04 m since the last refresh.
    void set_sea_level(float l) override;
    // The inner sea plane leaves out the triangles whose ground stands SEA_DRY above the level it was
    // cut for (waves reach 0.41 m): they are always under the land. It is cut again when the level moved
    // SEA_RECUT, or when ground under left-out triangles was dug down to SEA_DRY.
    static constexpr float SEA_DRY = 1.0f;
    static constexpr float SEA_RECUT = 0.25f;
    float get_sea_cut_level() const { return _sea_cut_level; }
    // Rebuilds one chunk's mesh and collision from the current heights (after digs and fills).
    void rebuild_chunk(int ci, int cj);

    void add_no_dig_zone(const eng::Vec3& center, float radius = NO_DIG_RADIUS) override;
    void move_no_dig_zone(const eng::Vec3& center, float radius = NO_DIG_RADIUS) override;

    // The detail texture (from detail_image) shared by the terrain, grass and water shaders.
    std::shared_ptr<eng::Texture> noise_tex;

    // Our renderer has no low-level rendering device: the water reads depth from the shore texture.
    static bool has_rendering_device() { return false; }

    std::shared_ptr<eng::ShaderMaterial> get_terrain_material() const { return _terrain_mat; }
    // The same ground for chunks without swamp or dug ground, compiled without them.
    std::shared_ptr<eng::ShaderMaterial> get_plain_terrain_material() const { return _plain_terrain_mat; }
    std::shared_ptr<eng::ShaderMaterial> get_floor_material() const { return _floor_mat; }
    std::shared_ptr<eng::ShaderMaterial> get_sea_material() const { return _sea_mat; }
    void sea_storm(float strength) override;
    eng::MeshInstance3D* get_chunk_mesh(int ci, int cj) const;
    eng::StaticBody3D* get_chunk_body(int ci, int cj) const;
    eng::MeshInstance3D* get_floor() const { return _floor; }
    const std::vector<eng::MeshInstance3D*>& get_sea_planes() const { return _sea; }
    // The renderer's detail level for the sea, the terrain and the ground cover at once.
    void set_detail(int level);
    // The renderer's detail level (0 low, 1 medium, 2 high): below 2 the sea planes have fewer cuts.
    // The swell is a few long waves, so the coarser grid keeps their shape; the shore line is where
    // the flat water meets the ground and does not depend on the grid.
    void set_sea_detail(int level);
    int get_sea_detail() const { return _sea_detail; }
    // Below detail 2 the terrain chunks whose centre is past FAR_TERRAIN draw a grid of twice the cell,
    // past DISTANT_TERRAIN four times (the rims kept fine, so that they meet any neighbour without
    // cracks); collision stays exact. Up to DISTANT_TERRAIN the chunks cast their shadow from a plain
    // grid of twice the cell, lowered to stay under the ground they shade (a hill's outline is all
    // a shadow needs).
    static constexpr float FAR_TERRAIN = 50.0f;
    static constexpr float DISTANT_TERRAIN = 100.0f;
    // The medium preset draws 40 m farther than low: its distant grid starts sooner to pay for that.
    static constexpr float MEDIUM_DISTANT_TERRAIN = 75.0f;
    float distant_terrain() const { return _terrain_detail == 1 ? MEDIUM_DISTANT_TERRAIN : DISTANT_TERRAIN; }
    void set_terrain_detail(int level);
    int get_terrain_detail() const { return _terrain_detail; }
    eng::MeshInstance3D* get_chunk_far(int ci, int cj, bool distant = false) const;
    eng::MeshInstance3D* get_chunk_shadow(int ci, int cj) const;
    // The distant grids of those of the 2x2 chunks from (2 bi, 2 bj) drawn with the plain ground's
    // program (or the whole one's) in one mesh, shown while all of them would draw theirs; no mesh
    // where fewer than two are.
    eng::MeshInstance3D* get_distant_block(int bi, int bj, bool plain) const;
    static constexpr int BLOCKS = CHUNKS / 2;  // a side

    // The water's two ripple normal maps (fixed seeds), built once per process.
    static std::shared_ptr<eng::Texture> sea_normal_map(int which);
    // Starts making both maps' pictures on worker threads (start-up, while the window opens); the first
    // sea_normal_map waits for them. Pure: the pictures match a build on the spot.
    static void start_sea_maps();

    // Ground cover (island3d_details.cpp).
    static constexpr int GRASS_TARGET = 78000;
    static constexpr int REED_TARGET = 5200;
    static constexpr int GRASS_CHUNKS = 8;
    static constexpr float GRASS_VIS = 74.0f;
    // Grass and reeds, then pebbles, then flowers, drawn from the run's generator in that order.
    void build_details(eng::Rng& rng);
    // The same one part a call (a build spread over frames): part 0 to DETAIL_PARTS - 1, in order.
    static constexpr int DETAIL_PARTS = 3;
    void build_detail_part(eng::Rng& rng, int part);
    // Every grass and reed chunk draws the first int(count * mult) of its clumps; none at 0.
    void set_grass_density(float mult);
    // The renderer's detail level (0 low, 1 medium, 2 high): below high the clumps have fewer, wider
    // blades and the grass ends nearer. Set before build_details, the cover is laid out once.
    void set_grass_detail(int level);
    int grass_detail() const { return _grass_detail; }
    // Below high, grass and reed chunks away from the eye draw clumps of two blades, farther still
    // of one (every frame, from the camera).
    void update_cover_distance(const eng::Vec3& eye);
    using CoverLevels = std::array<std::shared_ptr<eng::Mesh>, 3>;  // a clump's mesh per detail level
    using FarClumps = std::array<std::shared_ptr<eng::Mesh>, 2>;    // and in far chunks below high
    // Hides the cover that the sea at level l has reached, for good.
    void flood_decor(float l) override;
    // Hides for good the cover on ground that something built later roofs over (a cave's floor): every
    // piece whose position in `frame` lies between lo and hi on the local x and z.
    void clear_cover(const eng::Transform3D& frame, eng::Vec2 lo, eng::Vec2 hi);
    // One registered piece of cover: an instance of one of the cover's multimeshes.
    struct Decor {
        eng::MultiMesh* mm = nullptr;
        int index = 0;
        eng::Vec3 pos{0.0f};
        float ground = 0.0f;
        bool hidden = false, flooded = false, roofed = false;
        eng::Transform3D saved;
    };
    const std::vector<Decor>& decor() const { return _decor; }
    const std::vector<eng::MultiMeshInstance3D*>& grass_parts() const { return _grass_parts; }
    // At high the pebbles and the flowers (one multimesh a colour) over the whole island; below it,
    // those are hidden and the lean chunks draw them.
    eng::MultiMeshInstance3D* pebbles() const { return _pebble_cover.full.empty() ? nullptr : _pebble_cover.full.front(); }
    const std::vector<eng::MultiMeshInstance3D*>& pebble_parts() const { return _pebble_cover.parts; }
    const std::vector<eng::MultiMeshInstance3D*>& flowers() const { return _flower_cover.full; }
    const std::vector<eng::MultiMeshInstance3D*>& flower_parts() const { return _flower_cover.parts; }
    static int decor_cell(const eng::Vec3& p);

    // The no-dig zone's marker: a pulsing ring band and a faint disc.
    const std::vector<eng::MeshInstance3D*>& zone_nodes() const { return _zone_nodes; }
    float zone_ring_alpha() const;
    float zone_disc_alpha() const;

    // Refills and the marker's pulse.
    void _process(double delta) override;
    // While in the tree its ground is its world's occluder: the sea planes and the far coast are left
    // out of the view where they lie wholly behind it.
    void _enter_tree() override;
    void _exit_tree() override;
    TerrainHorizon& horizon();

protected:
    void _build_world() override;
    void _send_change(const char* type, const eng::Vec3& p, float amount) override;
    void _refresh_area(const Box& box) override;
    void _lift_objects(const Box& box, const Layer& old, bool with_camp) override;
    void _sink_trees(const Box& box) override;
    void _refill_sound(bool start, const eng::Vec3& at) override;

private:
    struct GroundOccluder;
    std::unique_ptr<GroundOccluder> _occluder;
    std::weak_ptr<eng::World3D> _occluding;
    struct Chunk {
        eng::MeshInstance3D* mesh = nullptr;
        eng::MeshInstance3D* far = nullptr;      // the coarser grids, below detail 2
        eng::MeshInstance3D* distant = nullptr;
        eng::MeshInstance3D* shadow = nullptr;   // below detail 2, the near and far grids' shadow
        eng::StaticBody3D* body = nullptr;
        std::shared_ptr<eng::Shape3D> shape;
    };
    void _mesh_far(Chunk& c);
    void _mesh_block(int bi, int bj);
    void _build_terrain();
    void _build_sea();
    void _mesh_sea(bool inner_only = false);
    eng::SurfaceArrays _dry_cut(const eng::SurfaceArrays& plane);
    float _ground_block_low(int bi, int bj) const;
    bool _dug_under_dry_sea(int ci, int cj) const;
    std::shared_ptr<eng::Texture> _shore_texture() const;
    std::vector<const GroundObstacle*> _group_obstacles(ObstacleKind k) const;
    void _build_zone_mesh(const eng::Vec3& center, float radius);
    void _build_grass(eng::Rng& rng);
    void _build_rocks(eng::Rng& rng);
    void _build_flowers(eng::Rng& rng);
    // Cover drawn at high by whole-island multimeshes, below it by lean chunks with a view distance.
    struct LeanCover {
        std::vector<eng::MultiMeshInstance3D*> full, parts;
        std::shared_ptr<eng::Mesh> mesh;               // the chunks' mesh
        std::shared_ptr<eng::Mesh> far_mesh;           // in chunks wholly away from the eye (flowers)
        std::shared_ptr<eng::ShaderMaterial> mat;      // their material; none: the mesh's own
        std::vector<eng::Color> colours;               // per full multimesh, for its pieces in the chunks
        std::array<float, 2> end{};                    // the chunks' range at low and medium
        size_t first = 0;                              // entries in _decor, one full multimesh after another
        int side = 1;                                  // chunks a side
        const char* name = "";
        bool lean = false;
    };
    void _lay_out_lean(LeanCover& k, int level);
    void _chunked_multimesh(const std::vector<eng::Transform3D>& placements, const std::shared_ptr<eng::Mesh>& mesh,
                            const std::shared_ptr<eng::ShaderMaterial>& mat, float ground_off, int side);
    eng::MultiMeshInstance3D* _single_multimesh(const std::vector<eng::Transform3D>& placements,
                                                const std::shared_ptr<eng::Mesh>& mesh, const char* name,
                                                bool shadows, const std::vector<float>& grounds);
    void _rechunk_cover(int b);
    void _add_cover_chunk(const std::shared_ptr<eng::MultiMesh>& mm, const std::shared_ptr<eng::ShaderMaterial>& mat);
    void _register(eng::MultiMesh* mm, int index, const eng::Vec3& pos, float ground);
    void _hide(Decor& d);
    void _update_decor(const Box& box);
    void _clear_zone_mesh();
    void _set_ground_parameter(const std::string& name, const eng::ShaderValue& v);

    std::vector<Chunk> _chunks;  // cj * 10 + ci
    std::vector<eng::MeshInstance3D*> _blocks;  // (bj * BLOCKS + bi) * 2, plain ground's first
    std::shared_ptr<eng::ShaderMaterial> _terrain_mat, _floor_mat, _sea_mat;
    // Chunks without swamp or dug ground draw with _terrain_mat's copy compiled without them.
    std::shared_ptr<eng::ShaderMaterial> _plain_terrain_mat;
    eng::MeshInstance3D* _floor = nullptr;
    std::vector<eng::MeshInstance3D*> _sea;
    float _shore_level = -100.0f;  // sea level of the last shore texture
    float _sea_cut_level = 0.0f;   // sea level the inner plane was cut for
    std::vector<uint8_t> _sea_dry;  // ground blocks under its left-out triangles
    int _sea_detail = 2;
    int _terrain_detail = 2;
    std::shared_ptr<eng::StandardMaterial> _zone_mat, _zone_fill_mat;
    std::vector<eng::MeshInstance3D*> _zone_nodes;
    std::vector<Decor> _decor;
    std::vector<std::vector<int>> _decor_cells;  // ground cell -> entries
    std::vector<int> _flood_list;                 // entries by ground height, filled on the first flood
    size_t _flood_ptr = 0;
    bool _flood_sorted = false;
    std::vector<eng::MultiMeshInstance3D*> _grass_parts;
    struct CoverKind {
        std::shared_ptr<eng::ShaderMaterial> mat;  // the grass or the reeds, shared by their chunks
        CoverLevels meshes;
        FarClumps far;  // below high, in chunks away from the eye
        size_t first = 0, last = 0;  // its clumps' entries in _decor
    };
    std::vector<CoverKind> _cover_kinds;
    int _grass_detail = 2;  // the level asked for
    int _cover_level = 2;   // the level the chunks are laid out for
    float _grass_mult = 1.0f;
    eng::Vec3 _cover_eye{0.0f};
    bool _cover_eye_known = false;
    LeanCover _pebble_cover, _flower_cover;
};

}  // namespace game
