#include "engine/core/noise.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

// Skew and unskew of the 2D simplex lattice.
constexpr double F2 = 0.36602540378443864676;  // (sqrt(3) - 1) / 2
constexpr double G2 = 0.21132486540518711775;  // (3 - sqrt(3)) / 6
// Kernel radius squared: wider than classic simplex (0.5), so contributions overlap and the
// result is smooth; four or five lattice points reach any sample.
constexpr double R2 = 2.0 / 3.0;
// 1 / (largest possible sum of kernel weights times distance): keeps values within [-1, 1].
constexpr double NORMALIZE = 18.1223734037693;

// 32 unit gradients at 5.625 + 11.25k degrees, written out so no libm call decides them.
constexpr double A1 = 0.99518472667219693, B1 = 0.098017140329560604;
constexpr double A2 = 0.95694033573220882, B2 = 0.29028467725446233;
constexpr double A3 = 0.88192126434835505, B3 = 0.47139673682599764;
constexpr double A4 = 0.77301045336273699, B4 = 0.63439328416364549;
struct Grads {
    double g[64];
    constexpr Grads() : g() {
        const double oct[8][2] = {{A1, B1}, {A2, B2}, {A3, B3}, {A4, B4}, {B4, A4}, {B3, A3}, {B2, A2}, {B1, A1}};
        for (int q = 0; q < 4; ++q)  // quarter turns
            for (int k = 0; k < 8; ++k) {
                double x = oct[k][0], y = oct[k][1];
                for (int r = 0; r < q; ++r) {
                    double t = x;
                    x = -y;
                    y = t;
                }
                g[(q * 8 + k) * 2] = x;
                g[(q * 8 + k) * 2 + 1] = y;
            }
    }
};
constexpr Grads GRAD;

constexpr uint64_t PRIME_X = 0x5205402B9270C86Full, PRIME_Y = 0x598CD327003817B5ull;
constexpr uint64_t HASH_MUL = 0x53A3F72DEEC546F5ull;

// Two lattice contributions at once (plain IEEE lane arithmetic, the same on every machine).
// Branch-free: a lattice point out of reach has a = 0 and adds nothing. hx and hy are the lattice
// coordinates times their primes (wrapping, so i * P + P == (i + 1) * P).
typedef double v2d __attribute__((vector_size(16)));

inline const double* grad_of(uint64_t seed, uint64_t hx, uint64_t hy) {
    const uint64_t h = (seed ^ hx ^ hy) * HASH_MUL;
    return &GRAD.g[(h >> 59) * 2];
}

// One pair of kernel contributions with its gradients already looked up.
inline v2d kernel2(v2d gx, v2d gy, v2d dx, v2d dy) {
    const v2d zero = {0.0, 0.0}, r2 = {R2, R2};
    v2d a = r2 - dx * dx - dy * dy;
    a = a > zero ? a : zero;
    a *= a;
    a *= a;
    return a * (gx * dx + gy * dy);
}

// floor without a libm call (baseline x86-64 has no rounding instruction).
inline int64_t floor_i64(double v) {
    int64_t t = static_cast<int64_t>(v);
    return v < static_cast<double>(t) ? t - 1 : t;
}

inline double smooth01(double t) { return t * t * (3.0 - 2.0 * t); }

inline uint64_t mix_seed(int64_t seed) { return static_cast<uint64_t>(seed) * 0x9E3779B97F4A7C15ull; }

// Gradients of the eight lattice points that can reach a cell (i, j): the two corner pairs and both
// choices of the outer pair. A row of samples mostly stays in one cell for several pixels, so they are
// hashed once per cell instead of once per sample.
struct CellGrads {
    int64_t i = INT64_MIN, j = INT64_MIN;  // no cell: floor of a coordinate in range is never this
    v2d g1x, g1y, g2x, g2y;
    v2d g3x[2], g3y[2];  // [1]: the pair beyond the cell for xi > yi, [0]: for the other half

    [[gnu::noinline]] void load(uint64_t s, int64_t ci, int64_t cj) {
        i = ci;
        j = cj;
        const uint64_t px = static_cast<uint64_t>(ci) * PRIME_X, py = static_cast<uint64_t>(cj) * PRIME_Y;
        pair(g1x, g1y, grad_of(s, px, py), grad_of(s, px + PRIME_X, py + PRIME_Y));
        pair(g2x, g2y, grad_of(s, px + PRIME_X, py), grad_of(s, px, py + PRIME_Y));
        pair(g3x[1], g3y[1], grad_of(s, px, py - PRIME_Y), grad_of(s, px + 2 * PRIME_X, py + PRIME_Y));
        pair(g3x[0], g3y[0], grad_of(s, px - PRIME_X, py), grad_of(s, px + PRIME_X, py + 2 * PRIME_Y));
    }
    static void pair(v2d& gx, v2d& gy, const double* a, const double* b) {
        gx = v2d{a[0], b[0]};
        gy = v2d{a[1], b[1]};
    }
};

// Offsets of the outer pair from (x0, y0), as (x0 + C1) + C2 per lane; index 1 for xi > yi. Adding 0.0
// first is exact, so these give the same bits as the plain differences.
constexpr v2d OUTER_C1X[2] = {{1.0, -1.0}, {0.0, -2.0}};
constexpr v2d OUTER_C1Y[2] = {{0.0, -2.0}, {1.0, -1.0}};
constexpr v2d OUTER_C2 = {-G2, 3.0 * G2};

// Where (x, y) falls in the skewed lattice: cell (i, j), offset (x0, y0) from its first corner, and which
// half of the cell (1: xi > yi). False outside the range the lattice can index (the sample is then 0).
struct Spot {
    int64_t i, j;
    double x0, y0;
    int side;
    bool locate(double x, double y) {
        const double sk = (x + y) * F2;
        const double xs = x + sk, ys = y + sk;
        if (!(std::fabs(xs) < 4.0e18 && std::fabs(ys) < 4.0e18)) return false;
        i = floor_i64(xs);
        j = floor_i64(ys);
        const double xi = xs - static_cast<double>(i), yi = ys - static_cast<double>(j);  // in the skewed cell, 0 ... 1
        const double t = (xi + yi) * G2;
        x0 = xi - t;  // offset from lattice point (i, j), unskewed
        y0 = yi - t;
        side = xi > yi;
        return true;
    }
    // The kernel sum over the cell's four corners, (i, j) with (i + 1, j + 1) then (i + 1, j) with (i, j + 1),
    // and the two lattice points beyond the cell that can reach this half of it; in [-1, 1].
    double sum(v2d g1x, v2d g1y, v2d g2x, v2d g2y, v2d g3x, v2d g3y) const {
        v2d acc = kernel2(g1x, g1y, v2d{x0, x0 - 1.0 + 2.0 * G2}, v2d{y0, y0 - 1.0 + 2.0 * G2});
        acc += kernel2(g2x, g2y, v2d{x0 - 1.0 + G2, x0 + G2}, v2d{y0 + G2, y0 - 1.0 + G2});
        const v2d x0v = {x0, x0}, y0v = {y0, y0};
        acc += kernel2(g3x, g3y, (x0v + OUTER_C1X[side]) + OUTER_C2, (y0v + OUTER_C1Y[side]) + OUTER_C2);
        double v = acc[0] + acc[1];
        v *= NORMALIZE;
        return v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v);
    }
};

// The base noise at (x, y) for an already mixed seed, the cell's gradients looked up through `c`
// (refreshed when the sample leaves it).
[[gnu::always_inline]] inline double base_2d_cached(uint64_t s, double x, double y, CellGrads& c) {
    Spot p;
    if (!p.locate(x, y)) return 0.0;
    if (p.i != c.i || p.j != c.j) c.load(s, p.i, p.j);
    return p.sum(c.g1x, c.g1y, c.g2x, c.g2y, c.g3x[p.side], c.g3y[p.side]);
}

// The base noise for an already mixed seed at one sample: only the six lattice points it needs.
inline double base_2d(uint64_t s, double x, double y) {
    Spot p;
    if (!p.locate(x, y)) return 0.0;
    const uint64_t px = static_cast<uint64_t>(p.i) * PRIME_X, py = static_cast<uint64_t>(p.j) * PRIME_Y;
    v2d g1x, g1y, g2x, g2y, g3x, g3y;
    CellGrads::pair(g1x, g1y, grad_of(s, px, py), grad_of(s, px + PRIME_X, py + PRIME_Y));
    CellGrads::pair(g2x, g2y, grad_of(s, px + PRIME_X, py), grad_of(s, px, py + PRIME_Y));
    const uint64_t ax = p.side ? px : px - PRIME_X, ay = p.side ? py - PRIME_Y : py;
    const uint64_t bx = p.side ? px + 2 * PRIME_X : px + PRIME_X, by = p.side ? py + PRIME_Y : py + 2 * PRIME_Y;
    CellGrads::pair(g3x, g3y, grad_of(s, ax, ay), grad_of(s, bx, by));
    return p.sum(g1x, g1y, g2x, g2y, g3x, g3y);
}

// One octave along a row; neighbouring samples share their cell's gradients.
void octave_row(uint64_t s, const double* x, double y, int n, double* out) {
    CellGrads c;
    for (int k = 0; k < n; ++k) out[k] = base_2d_cached(s, x[k], y, c);
}

// Fractal sums at (xs[k], y) for k < n, bit for bit what get_noise_2d gives for each sample, octave by
// octave along the row so that each octave's lattice cells are shared by neighbouring samples.
struct Fractal {
    int64_t seed;
    double freq, off_x, off_y;
    Noise::FractalType type;
    int octaves;
    double gain, lac, weighted;

    void row(const double* xs, double y, int n, float* out) const {
        constexpr int CHUNK = 128;
        double x[CHUNK], v[CHUNK], sum[CHUNK], amp[CHUNK], total[CHUNK];
        y = (y + off_y) * freq;
        for (int k0 = 0; k0 < n; k0 += CHUNK) {
            const int m = std::min(CHUNK, n - k0);
            for (int k = 0; k < m; ++k) {
                x[k] = (xs[k0 + k] + off_x) * freq;
                sum[k] = 0.0;
                amp[k] = 1.0;
                total[k] = 0.0;
            }
            if (type == Noise::FRACTAL_NONE) {
                octave_row(mix_seed(seed), x, y, m, v);
                for (int k = 0; k < m; ++k) out[k0 + k] = static_cast<float>(v[k]);
                continue;
            }
            double yo = y;
            for (int o = 0; o < octaves; ++o) {
                octave_row(mix_seed(seed + o), x, yo, m, v);
                if (type == Noise::FRACTAL_RIDGED)
                    for (int k = 0; k < m; ++k) v[k] = 1.0 - 2.0 * std::fabs(v[k]);
                for (int k = 0; k < m; ++k) {
                    sum[k] += v[k] * amp[k];
                    total[k] += amp[k];
                }
                if (weighted > 0.0)
                    for (int k = 0; k < m; ++k) amp[k] *= 1.0 + ((v[k] + 1.0) * 0.5 - 1.0) * weighted;
                for (int k = 0; k < m; ++k) {
                    amp[k] *= gain;
                    x[k] *= lac;
                }
                yo *= lac;
            }
            for (int k = 0; k < m; ++k)
                out[k0 + k] = total[k] > 0.0 ? static_cast<float>(sum[k] / total[k]) : 0.0f;
        }
    }
};

// Share of a seamless sample taken from each copy, and the contrast restored after mixing them.
struct SeamWeights {
    double wx, wy;
    SeamWeights(double x, double y, double w, double h) {
        const double bx = w * Noise::SEAMLESS_SKIRT, by = h * Noise::SEAMLESS_SKIRT;
        wx = x > w - bx ? smooth01((x - (w - bx)) / bx) : 0.0;
        wy = y > h - by ? smooth01((y - (h - by)) / by) : 0.0;
    }
    // a at (x, y), b at (x - w, y), c at (x, y - h), d at (x - w, y - h); unused ones are ignored.
    float mix(float a, float b, float c, float d) const {
        double v = (1.0 - wx) * (1.0 - wy) * a;
        if (wx > 0.0) v += wx * (1.0 - wy) * b;
        if (wy > 0.0) v += (1.0 - wx) * wy * c;
        if (wx > 0.0 && wy > 0.0) v += wx * wy * d;
        // Mixing unrelated samples lowers the contrast; restore it so the skirt does not look washed out.
        const double norm = std::sqrt(((1.0 - wx) * (1.0 - wx) + wx * wx) * ((1.0 - wy) * (1.0 - wy) + wy * wy));
        v /= norm;
        return static_cast<float>(std::clamp(v, -1.0, 1.0));
    }
};

// lround for 0 <= v < 2^31 without a libm call or a branch (the halves are a coin toss to predict): the
// fraction left after truncation is exact.
inline int round_nonneg(double v) {
    const int r = static_cast<int>(v);
    return r + static_cast<int>(v - static_cast<double>(r) >= 0.5);
}

}  // namespace

double Noise::simplex_smooth_2d(int64_t seed, double x, double y) { return base_2d(mix_seed(seed), x, y); }

float Noise::get_noise_2d(double x, double y) const {
    x = (x + static_cast<double>(_offset.x)) * static_cast<double>(_frequency);
    y = (y + static_cast<double>(_offset.y)) * static_cast<double>(_frequency);
    if (_fractal == FRACTAL_NONE) return static_cast<float>(base_2d(mix_seed(_seed), x, y));

    const double gain = _gain, lac = _lacunarity, weighted = _weighted;
    double amp = 1.0, sum = 0.0, total = 0.0;
    for (int o = 0; o < _octaves; ++o) {
        double n = base_2d(mix_seed(_seed + o), x, y);
        if (_fractal == FRACTAL_RIDGED) n = 1.0 - 2.0 * std::fabs(n);
        sum += n * amp;
        total += amp;
        if (weighted > 0.0) amp *= 1.0 + ((n + 1.0) * 0.5 - 1.0) * weighted;
        amp *= gain;
        x *= lac;
        y *= lac;
    }
    return total > 0.0 ? static_cast<float>(sum / total) : 0.0f;
}

float Noise::get_seamless_noise_2d(double x, double y, int width, int height) const {
    if (width <= 0 || height <= 0) return get_noise_2d(x, y);
    const double w = width, h = height;
    x -= std::floor(x / w) * w;
    y -= std::floor(y / h) * h;
    const SeamWeights sw(x, y, w, h);
    const float a = get_noise_2d(x, y);
    const float b = sw.wx > 0.0 ? get_noise_2d(x - w, y) : 0.0f;
    const float c = sw.wy > 0.0 ? get_noise_2d(x, y - h) : 0.0f;
    const float d = sw.wx > 0.0 && sw.wy > 0.0 ? get_noise_2d(x - w, y - h) : 0.0f;
    return sw.mix(a, b, c, d);
}

std::vector<float> Noise::get_image(int width, int height, bool seamless, bool normalize) const {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return {};
    std::vector<float> img(static_cast<size_t>(width) * static_cast<size_t>(height));
    const Fractal f{_seed, static_cast<double>(_frequency), static_cast<double>(_offset.x),
                    static_cast<double>(_offset.y), _fractal, _octaves, _gain, _lacunarity, _weighted};
    std::vector<double> xs(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) xs[size_t(x)] = x;
    if (!seamless) {
        for (int y = 0; y < height; ++y) f.row(xs.data(), y, width, &img[static_cast<size_t>(y) * width]);
    } else {
        // Row by row, the same sums get_seamless_noise_2d takes per pixel: the copies one period away are
        // only needed inside the skirt, which is the right end of every row and every row near the bottom.
        const double w = width, h = height;
        std::vector<double> far_x;  // x - width for the pixels inside the skirt
        int skirt0 = width;
        for (int x = width - 1; x >= 0 && SeamWeights(x, 0.0, w, h).wx > 0.0; --x) skirt0 = x;
        for (int x = skirt0; x < width; ++x) far_x.push_back(x - w);
        const int nf = width - skirt0;
        std::vector<float> a(static_cast<size_t>(width)), b(static_cast<size_t>(nf)), c(static_cast<size_t>(width)),
            d(static_cast<size_t>(nf));
        for (int y = 0; y < height; ++y) {
            const double wy = SeamWeights(0.0, y, w, h).wy;
            f.row(xs.data(), y, width, a.data());
            f.row(far_x.data(), y, nf, b.data());
            if (wy > 0.0) {
                f.row(xs.data(), y - h, width, c.data());
                f.row(far_x.data(), y - h, nf, d.data());
            }
            float* out = &img[static_cast<size_t>(y) * width];
            for (int x = 0; x < width; ++x) {
                const SeamWeights sw(x, y, w, h);
                const bool far = x >= skirt0;
                out[x] = sw.mix(a[size_t(x)], far ? b[size_t(x - skirt0)] : 0.0f, wy > 0.0 ? c[size_t(x)] : 0.0f,
                                far && wy > 0.0 ? d[size_t(x - skirt0)] : 0.0f);
            }
        }
    }
    if (normalize) {
        auto [lo, hi] = std::minmax_element(img.begin(), img.end());
        const float a = *lo, span = *hi - *lo;
        for (float& v : img) v = span > 0.0f ? (v - a) / span : 0.5f;
    }
    return img;
}

std::vector<uint8_t> Noise::to_grey8(const std::vector<float>& image) {
    std::vector<uint8_t> out(image.size());
    for (size_t k = 0; k < image.size(); ++k)
        out[k] = static_cast<uint8_t>(std::lround(std::clamp(image[k], 0.0f, 1.0f) * 255.0f));
    return out;
}

std::vector<uint8_t> Noise::get_image_grey8(int width, int height, bool seamless) const {
    return to_grey8(get_image(width, height, seamless, true));
}

std::vector<uint8_t> Noise::normal_map_from_height(const std::vector<float>& hmap, int width, int height,
                                                   float bump_strength, bool wrap) {
    if (width <= 0 || height <= 0 || hmap.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return {};
    // Neighbour indices per column and row, wrapped or clamped at the edges.
    auto neighbours = [wrap](int n, std::vector<int>& prev, std::vector<int>& next) {
        prev.resize(size_t(n));
        next.resize(size_t(n));
        for (int k = 0; k < n; ++k) {
            prev[size_t(k)] = wrap ? (k + n - 1) % n : std::max(k - 1, 0);
            next[size_t(k)] = wrap ? (k + 1) % n : std::min(k + 1, n - 1);
        }
    };
    std::vector<int> xm, xp, ym, yp;
    neighbours(width, xm, xp);
    neighbours(height, ym, yp);
    auto enc = [](double c) { return static_cast<uint8_t>(round_nonneg(std::clamp(c * 0.5 + 0.5, 0.0, 1.0) * 255.0)); };
    std::vector<uint8_t> out(hmap.size() * 3);
    const double k = 0.5 * static_cast<double>(bump_strength);
    for (int y = 0; y < height; ++y) {
        const float* row = &hmap[static_cast<size_t>(y) * width];
        const float* up = &hmap[static_cast<size_t>(ym[size_t(y)]) * width];
        const float* down = &hmap[static_cast<size_t>(yp[size_t(y)]) * width];
        uint8_t* px = &out[static_cast<size_t>(y) * width * 3];
        for (int x = 0; x < width; ++x, px += 3) {
            double nx = (static_cast<double>(row[xm[size_t(x)]]) - row[xp[size_t(x)]]) * k;
            double ny = (static_cast<double>(up[x]) - down[x]) * k;
            double inv = 1.0 / std::sqrt(nx * nx + ny * ny + 1.0);
            px[0] = enc(nx * inv);
            px[1] = enc(ny * inv);
            px[2] = enc(inv);
        }
    }
    return out;
}

std::vector<uint8_t> Noise::get_normal_map_rgb8(int width, int height, float bump_strength, bool seamless) const {
    return normal_map_from_height(get_image(width, height, seamless, true), width, height, bump_strength, seamless);
}

}  // namespace eng
