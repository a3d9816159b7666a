#pragma once
// Surface detail without image files: seven kinds of seamless noise textures (a grey detail map and a
// matching normal map each), built once and shared, put on standard materials with triplanar mapping so
// that any primitive mesh can use them without texture coordinates. Class-level only.
#include <array>
#include <string>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/core/noise.h"
#include "engine/render/standard_material.h"
#include "engine/render/texture.h"

namespace game {

class ProcTex {
public:
    struct Kind {
        const char* name;
        float frequency;
        int octaves;
        eng::Noise::FractalType fractal;
        float lo;     // dark end of the grey ramp
        float boost;  // albedo factor that offsets the darkening
        float bump;   // normal-map strength
        eng::Vec3 scale;  // triplanar scale
    };
    static const std::array<Kind, 7> KINDS;
    static constexpr int SIZE = 256;
    static constexpr float TRIPLANAR_SHARPNESS = 2.0f;

    // The kind's table row, null for a name that is no kind.
    static const Kind* find_kind(const std::string& kind);
    // Fixed noise seed of a kind: |hash of the name| modulo 997.
    static int seed_of(const std::string& kind);

    // The cached detail (or normal) map of a kind, built on first request; null for an unknown kind.
    static eng::TextureRef tex(const std::string& kind, bool normal = false);
    // Textures the material in place and returns it: colour × boost (capped at 1), detail and normal maps,
    // triplanar mapping at the kind's scale × scale_k, in object space (world space when `world`).
    // An unknown kind or a null material leaves it as it was.
    static eng::StandardMaterialRef apply(eng::StandardMaterialRef m, const std::string& kind, float scale_k = 1.0f,
                                          bool world = false);
    // A new material of that colour and roughness with apply done.
    static eng::StandardMaterialRef mat(const eng::Color& col, const std::string& kind, float rough = 0.9f,
                                        float scale_k = 1.0f);

    // Builds all fourteen textures (start-up), and forgets them (benchmarks).
    static void build_all();
    // build_all in two halves, so start-up can do other work meanwhile: the maps are made on worker
    // threads, one per kind, and finish_build waits for them and fills the cache on the calling thread.
    // Between the two nothing may ask for a texture.
    static void start_build();
    static void finish_build();
    static void clear_cache();
    static size_t cached_count();

private:
    struct Maps;
    // Both maps of a kind from one noise image; touches no shared state, so kinds can be built side by side.
    static Maps _make(const Kind& k);
    static void _store(const Kind& k, const Maps& maps);
    struct Pending;  // maps being made by start_build
    static Pending& _pending();
};

}  // namespace game
