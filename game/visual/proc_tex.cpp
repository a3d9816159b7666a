#include "game/visual/proc_tex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <utility>
#include <vector>
#include <unordered_map>

#include "engine/render/image.h"

namespace game {

using eng::Noise;
using eng::Vec3;

const std::array<ProcTex::Kind, 7> ProcTex::KINDS = {{
    {"bark", 0.03f, 4, Noise::FRACTAL_RIDGED, 0.5f, 1.25f, 10.0f, Vec3(2.5f, 0.45f, 2.5f)},
    {"wood", 0.045f, 3, Noise::FRACTAL_FBM, 0.7f, 1.15f, 4.0f, Vec3(1.6f, 0.3f, 1.6f)},
    {"planks", 0.06f, 3, Noise::FRACTAL_FBM, 0.68f, 1.15f, 5.0f, Vec3(0.6f, 2.4f, 0.6f)},
    {"stone", 0.018f, 5, Noise::FRACTAL_FBM, 0.62f, 1.2f, 7.0f, Vec3(0.9f, 0.9f, 0.9f)},
    {"canvas", 0.05f, 3, Noise::FRACTAL_FBM, 0.8f, 1.1f, 2.5f, Vec3(1.4f, 1.4f, 1.4f)},
    {"cloth", 0.09f, 2, Noise::FRACTAL_FBM, 0.75f, 1.12f, 3.0f, Vec3(2.0f, 2.0f, 2.0f)},
    {"metal", 0.03f, 3, Noise::FRACTAL_FBM, 0.78f, 1.12f, 1.5f, Vec3(1.5f, 1.5f, 1.5f)},
}};

namespace {

// Key: kind name, or the name followed by "_n" for the normal map.
std::unordered_map<std::string, eng::TextureRef>& cache() {
    static std::unordered_map<std::string, eng::TextureRef> c;
    return c;
}

// A plain noise image made seamless by cross-fading it with copies shifted by half its side: near an edge
// the shifted copies take over, and every seam of a copy lies where its weight is zero. Unlike blending
// in samples from one period away this needs no noise beyond the image itself. Normalised to 0 ... 1.
std::vector<float> make_seamless(const std::vector<float>& a, int n) {
    const int half = n / 2;
    const float skirt = float(n) * 0.15f;
    std::vector<float> w(static_cast<size_t>(n)), inv(static_cast<size_t>(n));
    std::vector<int> shifted(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        float t = std::clamp(float(std::min(i, n - 1 - i)) / skirt, 0.0f, 1.0f);
        float wi = t * t * (3.0f - 2.0f * t);
        w[size_t(i)] = wi;
        // Mixing unrelated values lowers the contrast; this restores it.
        inv[size_t(i)] = 1.0f / std::sqrt(wi * wi + (1.0f - wi) * (1.0f - wi));
        shifted[size_t(i)] = (i + half) % n;
    }
    std::vector<float> out(a.size());
    float lo = 1e30f, hi = -1e30f;
    for (int y = 0; y < n; ++y) {
        const float wy = w[size_t(y)], iy = inv[size_t(y)];
        const float* r0 = &a[size_t(y) * n];
        const float* r1 = &a[size_t(shifted[size_t(y)]) * n];
        float* o = &out[size_t(y) * n];
        for (int x = 0; x < n; ++x) {
            const float wx = w[size_t(x)];
            const int xs = shifted[size_t(x)];
            float v = wy * (wx * r0[x] + (1.0f - wx) * r0[xs]) + (1.0f - wy) * (wx * r1[x] + (1.0f - wx) * r1[xs]);
            v *= inv[size_t(x)] * iy;
            o[x] = v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    const float span = hi - lo;
    for (float& v : out) v = span > 0.0f ? (v - lo) / span : 0.5f;
    return out;
}

}  // namespace

const ProcTex::Kind* ProcTex::find_kind(const std::string& kind) {
    for (const Kind& k : KINDS)
        if (kind == k.name) return &k;
    return nullptr;
}

int ProcTex::seed_of(const std::string& kind) {
    // djb2 over the bytes, read as a signed 32-bit number.
    uint32_t h = 5381;
    for (unsigned char c : kind) h = h * 33u + c;
    int64_t s = static_cast<int32_t>(h);
    return static_cast<int>(std::llabs(s) % 997);
}

struct ProcTex::Maps {
    eng::Image detail, normal;
};

ProcTex::Maps ProcTex::_make(const Kind& k) {
    Noise n(seed_of(k.name));
    n.set_frequency(k.frequency);
    n.set_fractal_type(k.fractal);
    n.set_fractal_octaves(k.octaves);
    std::vector<float> h = make_seamless(n.get_image(SIZE, SIZE, false, false), SIZE);

    // Detail map: grey ramp from (lo, lo, lo) to white, so it only darkens the material's colour.
    Maps maps{eng::Image(SIZE, SIZE, eng::Image::Format::RGBA8), eng::Image(SIZE, SIZE, eng::Image::Format::RGBA8)};
    eng::Image& detail = maps.detail;
    uint8_t* dp = detail.data().data();
    for (size_t i = 0; i < h.size(); ++i) {
        float g = k.lo + (1.0f - k.lo) * std::clamp(h[i], 0.0f, 1.0f);
        auto b = static_cast<uint8_t>(g * 255.0f + 0.5f);
        dp[i * 4 + 0] = dp[i * 4 + 1] = dp[i * 4 + 2] = b;
        dp[i * 4 + 3] = 255;
    }
    // Normal map from central differences, wrapping across the edges like the noise does.
    eng::Image& normal = maps.normal;
    uint8_t* np = normal.data().data();
    constexpr int MASK = SIZE - 1;
    static_assert((SIZE & MASK) == 0, "wrapping by mask needs a power of two");
    const float kb = 0.5f * k.bump;
    for (int y = 0; y < SIZE; ++y) {
        const float* row = &h[size_t(y) * SIZE];
        const float* up = &h[size_t((y - 1) & MASK) * SIZE];
        const float* down = &h[size_t((y + 1) & MASK) * SIZE];
        for (int x = 0; x < SIZE; ++x) {
            float nx = (row[(x - 1) & MASK] - row[(x + 1) & MASK]) * kb;
            float ny = (up[x] - down[x]) * kb;
            float inv = 1.0f / std::sqrt(nx * nx + ny * ny + 1.0f);
            uint8_t* px = np + (size_t(y) * SIZE + size_t(x)) * 4;
            px[0] = static_cast<uint8_t>((nx * inv * 0.5f + 0.5f) * 255.0f + 0.5f);
            px[1] = static_cast<uint8_t>((ny * inv * 0.5f + 0.5f) * 255.0f + 0.5f);
            px[2] = static_cast<uint8_t>((inv * 0.5f + 0.5f) * 255.0f + 0.5f);
            px[3] = 255;
        }
    }
    return maps;
}

void ProcTex::_store(const Kind& k, const Maps& maps) {
    cache()[k.name] = eng::Texture::create(maps.detail);
    cache()[std::string(k.name) + "_n"] = eng::Texture::create(maps.normal);
}

eng::TextureRef ProcTex::tex(const std::string& kind, bool normal) {
    const Kind* k = find_kind(kind);
    if (!k) return nullptr;
    std::string key = normal ? kind + "_n" : kind;
    auto it = cache().find(key);
    if (it != cache().end()) return it->second;
    _store(*k, _make(*k));  // both maps share one noise image
    return cache()[key];
}

eng::StandardMaterialRef ProcTex::apply(eng::StandardMaterialRef m, const std::string& kind, float scale_k,
                                        bool world) {
    const Kind* k = find_kind(kind);
    if (!m || !k) return m;
    eng::Color& c = m->albedo_color;
    c.r = std::min(c.r * k->boost, 1.0f);
    c.g = std::min(c.g * k->boost, 1.0f);
    c.b = std::min(c.b * k->boost, 1.0f);
    m->albedo_texture = tex(kind, false);
    m->normal_enabled = true;
    m->normal_texture = tex(kind, true);
    m->normal_scale = 1.0f;
    m->uv1_triplanar = true;
    m->uv1_world_triplanar = world;
    m->uv1_triplanar_sharpness = TRIPLANAR_SHARPNESS;
    m->uv1_scale = k->scale * scale_k;
    return m;
}

eng::StandardMaterialRef ProcTex::mat(const eng::Color& col, const std::string& kind, float rough, float scale_k) {
    auto m = eng::StandardMaterial::create(col);
    m->roughness = rough;
    return apply(m, kind, scale_k);
}

struct ProcTex::Pending {
    std::vector<std::pair<const Kind*, std::future<Maps>>> jobs;
};

ProcTex::Pending& ProcTex::_pending() {
    static Pending p;
    return p;
}

void ProcTex::start_build() {
    // Making a kind's maps is pure (fixed seed, own buffers), so the results match a serial build.
    for (const Kind& k : KINDS)
        if (!cache().count(k.name) || !cache().count(std::string(k.name) + "_n"))
            _pending().jobs.emplace_back(&k, std::async(std::launch::async, [&k] { return _make(k); }));
}

void ProcTex::finish_build() {
    for (auto& [k, maps] : _pending().jobs) _store(*k, maps.get());
    _pending().jobs.clear();
}

void ProcTex::build_all() {
    start_build();
    finish_build();
}

void ProcTex::clear_cache() { cache().clear(); }

size_t ProcTex::cached_count() { return cache().size(); }

}  // namespace game
