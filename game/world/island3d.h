#pragma once
// The run's island as a scene node: the generated ground (IslandMap) with its visible terrain chunks,
// their collision, the far sea floor and the sea planes. Stands at the world origin unrotated, so grid
// positions are world positions.
#include <memory>
#include <vector>

#include "engine/scene/node3d.h"
#include "game/world/island_map.h"

namespace eng {
class MeshInstance3D;
class StaticBody3D;
class Shape3D;
class ShaderMaterial;
class Texture;
}  // namespace eng

namespace game {

class Island3D : public eng::Node3D, public IslandMap {
public:
    Island3D();
    ~Island3D() override;

    // Hands over the sea level: moves the sea planes, tells the terrain shader, and refreshes the
    // water's shore texture when the level moved more than 0.04 m since the last refresh.
    void set_sea_level(float l);
    // Rebuilds one chunk's mesh and collision from the current heights (after digs and fills).
    void rebuild_chunk(int ci, int cj);

    void add_no_dig_zone(const eng::Vec3& center, float radius = NO_DIG_RADIUS) override;
    void move_no_dig_zone(const eng::Vec3& center, float radius = NO_DIG_RADIUS) override;

    // The detail texture (from detail_image) shared by the terrain, grass and water shaders.
    std::shared_ptr<eng::Texture> noise_tex;

    // Our renderer has no low-level rendering device: the water reads depth from the shore texture.
    static bool has_rendering_device() { return false; }

    std::shared_ptr<eng::ShaderMaterial> get_terrain_material() const { return _terrain_mat; }
    std::shared_ptr<eng::ShaderMaterial> get_floor_material() const { return _floor_mat; }
    std::shared_ptr<eng::ShaderMaterial> get_sea_material() const { return _sea_mat; }
    eng::MeshInstance3D* get_chunk_mesh(int ci, int cj) const;
    eng::StaticBody3D* get_chunk_body(int ci, int cj) const;
    eng::MeshInstance3D* get_floor() const { return _floor; }
    const std::vector<eng::MeshInstance3D*>& get_sea_planes() const { return _sea; }

    // The water's two ripple normal maps (fixed seeds), built once per process.
    static std::shared_ptr<eng::Texture> sea_normal_map(int which);

protected:
    void _build_world() override;

private:
    struct Chunk {
        eng::MeshInstance3D* mesh = nullptr;
        eng::StaticBody3D* body = nullptr;
        std::shared_ptr<eng::Shape3D> shape;
    };
    void _build_terrain();
    void _build_sea();
    std::shared_ptr<eng::Texture> _shore_texture() const;
    std::vector<const GroundObstacle*> _group_obstacles(ObstacleKind k) const;

    std::vector<Chunk> _chunks;  // cj * 10 + ci
    std::shared_ptr<eng::ShaderMaterial> _terrain_mat, _floor_mat, _sea_mat;
    eng::MeshInstance3D* _floor = nullptr;
    std::vector<eng::MeshInstance3D*> _sea;
    float _shore_level = -100.0f;  // sea level of the last shore texture
};

}  // namespace game
