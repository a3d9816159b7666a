#pragma once
// The coast on the horizon and the voyage's destination: a landmass with a harbour town facing the
// island, a pier, boats, a lighthouse whose lamp flashes (its beam sweeps at night and in storms) and
// seven people on the pier who wave when the ship comes near. Built from a seed alone, so every peer
// has the same one; no collision.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/noise.h"
#include "engine/core/object.h"
#include "engine/core/rng.h"
#include "engine/render/mesh.h"
#include "engine/render/surface_builder.h"
#include "engine/scene/node3d.h"

namespace eng {
class ShaderMaterial;
class StandardMaterial;
class MeshInstance3D;
}  // namespace eng

namespace game {

class Mainland : public eng::Node3D {
public:
    static constexpr float DIST = 900.0f;     // from the island's centre to the mainland's
    static constexpr float COAST_R = 260.0f;  // mean radius of the coast line
    static constexpr float PEAK = 140.0f;     // height scale of the inland relief
    static constexpr float PIER_LEN = 42.0f;  // the pier beyond the coast radius
    static constexpr float STOP_GAP = 9.0f;   // from the pier's end to the harbour point
    static constexpr int RINGS = 44, RING_VERTS = 120;
    static_assert(RINGS % 2 == 0 && RING_VERTS % 2 == 0, "the coarse land keeps every second ring and point");
    static constexpr int MAX_HOUSES = 22, HOUSE_TRIES = 300, TREE_TRIES = 160, PEOPLE = 7;
    static constexpr const char* SHADER = "haze";
    // Around the island (within EYE_R of its centre, EYE_LOW..EYE_HIGH above the sea) the mainland's
    // meshes leave out the faces that point away from every eye there: back-face culling would drop
    // them anyway, so the picture is the same for far fewer vertices to shade. The meshes are chosen
    // by the camera within a margin of that region.
    static constexpr float EYE_R = 300.0f, EYE_LOW = -20.0f, EYE_HIGH = 130.0f, EYE_MARGIN = 25.0f;

    static inline eng::Handle<Mainland> inst;

    Mainland();
    ~Mainland() override;

    eng::Vec3 dir{0.0f, 0.0f, -1.0f};  // from the island's centre toward the mainland
    bool waving = false;
    bool cull_unseen = true;  // false: always the whole meshes
    // Around the island the land is 640 m off and more, a few pixels a grid cell: the medium preset
    // draws it there from every second ring and every second point of a ring (a quarter of the
    // triangles; the same coast and heights at the points kept). Set each frame from the settings.
    bool coarse_far = false;

    void setup(int64_t seed_v);
    // 9 m off the pier's end on the island's side, at the mainland's base height.
    eng::Vec3 harbor_point() const;

    // Shape, in the local frame (+z toward the island).
    float coast(float th) const;
    float height(float x, float z) const;
    eng::Color land_color(float h, float slope, float x, float z) const;

    // What was built, for checks.
    struct Placed {
        eng::Vec3 pos;
        eng::Vec3 size;
    };
    const std::vector<Placed>& houses() const { return _houses; }
    const std::vector<eng::Vec3>& boats() const { return _boats; }
    const eng::SurfaceArrays* land_arrays() const;
    float min_land_height() const { return _min_h; }
    eng::Node3D* beam_pivot() const { return _beam_pivot; }
    eng::MeshInstance3D* beam() const { return _beam; }
    eng::Node3D* figure(int i) const { return i >= 0 && i < static_cast<int>(_people.size()) ? _people[i].node : nullptr; }
    const std::shared_ptr<eng::ShaderMaterial>& haze_material() const { return _haze; }
    // Whether the meshes without the faces turned from the island are drawn, and the land's coarse one.
    bool drawing_island_side() const { return _island_side; }
    bool drawing_coarse_land() const { return _coarse_land; }
    // The faces of `a` (in the local frame) that some eye around the island could see the front of.
    static eng::SurfaceArrays island_side(const eng::SurfaceArrays& a);

    void _process(double delta) override;
    void _exit_tree() override;

private:
    struct Figure {
        eng::Node3D* node = nullptr;
        eng::Node3D *arm_l = nullptr, *arm_r = nullptr;
        float ph = 0.0f;
        float swing_l = 0.0f, swing_r = 0.0f;
    };
    float _n1(float v) const { return _noise.get_noise_2d(v, 0.0); }
    float _n2(float x, float z) const { return _noise.get_noise_2d(x, z); }
    void _build_land();
    void _build_town();
    void _build_lighthouse();
    void _build_people();
    void _update_haze();
    double _night() const;

    // Mesh pieces with vertex colours, in a transform of the local frame.
    static void _tri(eng::SurfaceBuilder& b, const eng::Vec3& a, const eng::Vec3& c, const eng::Vec3& d,
                     const eng::Color& ca, const eng::Color& cc, const eng::Color& cd);
    static void _quad(eng::SurfaceBuilder& b, const eng::Transform3D& xf, const eng::Vec3& a, const eng::Vec3& c,
                      const eng::Vec3& d, const eng::Vec3& e, const eng::Color& col);
    static void _box(eng::SurfaceBuilder& b, const eng::Transform3D& xf, const eng::Vec3& size, const eng::Color& col);
    static void _roof(eng::SurfaceBuilder& b, const eng::Transform3D& xf, const eng::Vec3& box_size, const eng::Color& col);
    static void _cyl(eng::SurfaceBuilder& b, const eng::Vec3& base, int segments, float r0, float r1, float h, int bands,
                     const eng::Color& c0, const eng::Color& c1);
    eng::MeshInstance3D* _add_mesh(const char* name, eng::SurfaceBuilder& b);
    void _pick_meshes();

    eng::Rng _rng;
    eng::Noise _noise;
    std::shared_ptr<eng::ShaderMaterial> _haze;
    std::shared_ptr<eng::StandardMaterial> _beacon_mat;
    eng::MeshInstance3D* _land = nullptr;
    struct Sides {
        eng::MeshInstance3D* node = nullptr;
        eng::MeshRef whole, island_side, coarse_side;
    };
    std::vector<Sides> _sides;
    bool _island_side = false;
    bool _coarse_land = false;
    eng::MeshInstance3D* _beacon = nullptr;
    eng::Node3D* _beam_pivot = nullptr;
    eng::MeshInstance3D* _beam = nullptr;
    std::vector<Figure> _people;
    std::vector<Placed> _houses;
    std::vector<eng::Vec3> _boats;
    float _min_h = 0.0f;
    double _t = 0.0;
};

}  // namespace game
