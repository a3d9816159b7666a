#pragma once
#include "engine/core/math.h"
#include "engine/render/mesh.h"

namespace eng {

// Primitive shapes centred on the origin, with normals and UVs, counter-clockwise fronts.
// Vertex counts (tests rely on them):
//   box: 24; quad: 4; plane: (subdiv_w + 2) × (subdiv_d + 2); prism: 18;
//   sphere: (rings + 1) × (radial + 1);
//   cylinder/cone: (rings + 1) × (radial + 1) sides + (radial + 2) per cap with a radius above 0;
//   capsule: (2 × rings + 2) × (radial + 1) (two hemispheres joined by the side);
//   torus: (rings + 1) × (ring_segments + 1).
class PrimitiveMesh {
public:
    static SurfaceArrays box(const Vec3& size = Vec3(1.0f));
    static SurfaceArrays cylinder(float top_radius = 0.5f, float bottom_radius = 0.5f, float height = 2.0f,
                                  int radial_segments = 16, int rings = 1, bool cap_top = true, bool cap_bottom = true);
    static SurfaceArrays cone(float radius = 0.5f, float height = 1.0f, int radial_segments = 16) {
        return cylinder(0.0f, radius, height, radial_segments, 1, false, true);
    }
    // height: the full height (2 × radius for a round sphere); hemisphere keeps the top half.
    static SurfaceArrays sphere(float radius = 0.5f, float height = 1.0f, int radial_segments = 16, int rings = 8,
                                bool hemisphere = false);
    // height: the total height including both caps (at least 2 × radius).
    static SurfaceArrays capsule(float radius = 0.5f, float height = 2.0f, int radial_segments = 16, int rings = 4);
    static SurfaceArrays torus(float inner_radius = 0.5f, float outer_radius = 1.0f, int rings = 16,
                               int ring_segments = 8);
    // In the XY plane, facing +Z.
    static SurfaceArrays quad(const Vec2& size = Vec2(1.0f));
    // In the XZ plane, facing +Y, with extra cuts across width (x) and depth (z).
    static SurfaceArrays plane(const Vec2& size = Vec2(2.0f), int subdivide_width = 0, int subdivide_depth = 0);
    // A triangular prism along Z; the ridge sits at left_to_right (0 = -X edge, 1 = +X edge).
    static SurfaceArrays prism(const Vec3& size = Vec3(1.0f), float left_to_right = 0.5f);

    // One-surface meshes of the same shapes.
    static MeshRef mesh(SurfaceArrays arrays, MaterialRef material = nullptr);
    // The same carrying a coarse copy of the shape (fewer segments), drawn far off.
    static MeshRef mesh(SurfaceArrays arrays, SurfaceArrays coarse, MaterialRef material = nullptr);
};

}  // namespace eng
