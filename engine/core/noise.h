#pragma once
// Seeded 2D smooth simplex gradient noise (OpenSimplex2S-style: four to five lattice contributions with a
// wide quartic kernel), fractal sums, seamless images and normal maps. Integer hashing and IEEE doubles
// only, so every machine computes the same values.
#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace eng {

class Noise {
public:
    enum NoiseType { TYPE_SIMPLEX_SMOOTH };
    enum FractalType { FRACTAL_NONE, FRACTAL_FBM, FRACTAL_RIDGED };

    Noise() = default;
    explicit Noise(int64_t seed) : _seed(seed) {}

    void set_noise_type(NoiseType t) { _type = t; }
    NoiseType get_noise_type() const { return _type; }
    void set_seed(int64_t s) { _seed = s; }
    int64_t get_seed() const { return _seed; }
    void set_frequency(float f) { _frequency = f; }
    float get_frequency() const { return _frequency; }
    // Added to the coordinates before the frequency scales them.
    void set_offset(const Vec2& o) { _offset = o; }
    Vec2 get_offset() const { return _offset; }

    void set_fractal_type(FractalType t) { _fractal = t; }
    FractalType get_fractal_type() const { return _fractal; }
    void set_fractal_octaves(int n) { _octaves = n < 1 ? 1 : (n > 16 ? 16 : n); }
    int get_fractal_octaves() const { return _octaves; }
    void set_fractal_gain(float g) { _gain = g; }
    float get_fractal_gain() const { return _gain; }
    void set_fractal_lacunarity(float l) { _lacunarity = l; }
    float get_fractal_lacunarity() const { return _lacunarity; }
    // 0 keeps octave weights fixed; towards 1 an octave's weight follows the previous octave's value.
    void set_fractal_weighted_strength(float w) { _weighted = clampf(w, 0.0f, 1.0f); }
    float get_fractal_weighted_strength() const { return _weighted; }

    // The fractal sum at (x, y), about -1 ... 1. Octave o uses seed + o, coordinates times lacunarity^o,
    // amplitude gain^o; the sum is divided by the sum of the amplitudes.
    float get_noise_2d(double x, double y) const;
    float get_noise_2dv(const Vec2& p) const { return get_noise_2d(p.x, p.y); }

    // A function of (x, y) with period (width, height): the edges of a width x height image wrap onto
    // each other without a seam. Blends with the copy one period away inside a skirt along the far edges.
    float get_seamless_noise_2d(double x, double y, int width, int height) const;

    // Row-major width x height samples at pixel coordinates. normalize maps the image's own
    // range onto 0 ... 1 (otherwise raw values of about -1 ... 1).
    std::vector<float> get_image(int width, int height, bool seamless = false, bool normalize = true) const;
    // Grey, one byte a pixel (the normalised image).
    std::vector<uint8_t> get_image_grey8(int width, int height, bool seamless = false) const;
    // Normal map of a seamless image of this noise, RGB8 (x, y, z mapped from -1 ... 1 to 0 ... 255).
    std::vector<uint8_t> get_normal_map_rgb8(int width, int height, float bump_strength, bool seamless = true) const;

    // A height image (values 0 ... 1) turned into a tangent-space normal map, RGB8. wrap reads across the
    // edges (for seamless images), otherwise edges are clamped. Empty on a size mismatch.
    static std::vector<uint8_t> normal_map_from_height(const std::vector<float>& height, int width, int height_px,
                                                       float bump_strength, bool wrap = true);
    // Grey bytes of a 0 ... 1 image (clamped, rounded).
    static std::vector<uint8_t> to_grey8(const std::vector<float>& image);

    // The single-octave base noise at (x, y) with a given seed, no frequency or offset applied; in [-1, 1].
    static double simplex_smooth_2d(int64_t seed, double x, double y);

    // Share of the image side (on each axis) over which the seamless blend runs.
    static constexpr double SEAMLESS_SKIRT = 0.15;

private:
    NoiseType _type = TYPE_SIMPLEX_SMOOTH;
    int64_t _seed = 0;
    float _frequency = 0.01f;
    Vec2 _offset{0.0f};
    FractalType _fractal = FRACTAL_FBM;
    int _octaves = 5;
    float _gain = 0.5f;
    float _lacunarity = 2.0f;
    float _weighted = 0.0f;
};

}  // namespace eng
