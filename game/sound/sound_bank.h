#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/rng.h"

namespace game {

// The game's sounds, synthesised from noise and oscillators at start-up (no sound files ship).
class SoundBank {
public:
    static constexpr double RATE = 22050.0;
    static constexpr double INV_RATE = 1.0 / RATE;
    using Clips = std::map<std::string, std::shared_ptr<eng::AudioClip>>;

    // Every clip name, in building order: the bank's own, then those added.
    static const std::vector<std::string>& names();
    // Samples of a clip of `seconds`: the whole part of seconds × 22050, in double precision.
    static int64_t length_of(double seconds) { return static_cast<int64_t>(seconds * RATE); }
    // Synthesises every clip (noise from `rng`) and sets the three loops.
    static Clips build(eng::Rng& rng);
    // Where a clip's loop begins: 0 for the whole clip, the end of its lead-in, or -1 when it plays once.
    static int64_t loop_begin(const std::string& name);
    // One clip's raw values before conversion, its edges eased; empty for a name the bank lacks.
    static std::vector<float> synthesise(const std::string& name, eng::Rng& rng);

    // Building blocks shared by the recipes.
    struct Synth {
        eng::Rng& rng;
        float noise() { return rng.randf() * 2.0f - 1.0f; }
        bool gate(float p) { return rng.randf() < p; }
        float uniform(float a, float b) { return rng.randf_range(a, b); }
    };
    // One-pole low-pass: the state moves the fraction k of the way to the input each sample.
    struct Lp {
        float s = 0.0f;
        float operator()(float x, float k) { return s += (x - s) * k; }
    };
    // Input minus the previous input.
    struct Diff {
        float prev = 0.0f;
        float operator()(float x) {
            float d = x - prev;
            prev = x;
            return d;
        }
    };
    // A sine whose phase (in cycles, unwrapped) grows by f / 22050 each sample.
    struct Glide {
        double ph = 0.0;
        float operator()(double f) {
            ph += f * (1.0 / RATE);
            return sin_cycles(ph);
        }
        float harmonic(double m, double offset = 0.0) const { return sin_cycles(ph * m + offset); }
        float saw() const { return static_cast<float>(2.0 * frac(ph) - 1.0); }
    };
    // A recipe either draws noise from the bank's generator (`fn`), or never does (`pure`): those can be
    // made on other threads without changing what the generator gives the rest.
    struct Recipe {
        const char* name;
        double seconds;
        void (*fn)(Synth&, float* out, int n) = nullptr;
        void (*pure)(float* out, int n) = nullptr;
        Recipe(const char* name_, double seconds_, void (*f)(Synth&, float*, int))
            : name(name_), seconds(seconds_), fn(f) {}
        Recipe(const char* name_, double seconds_, void (*p)(float*, int)) : name(name_), seconds(seconds_), pure(p) {}
    };

    // Clips of a part of the game above the foundation (a creature kind's own voices), made after the
    // bank's own in the order added; a name the bank has already keeps its clip. Before the bank is built.
    static void add(const std::vector<Recipe>& recipes);

    static double frac(double c) {
        double f = static_cast<double>(static_cast<int64_t>(c));
        if (f > c) f -= 1.0;
        return c - f;
    }
    // sin(2π·c) for a phase in cycles: reduced in double (long phases keep their pitch), then read
    // from a 4096-step table with linear interpolation (error below 3e-7, far under the 16-bit step;
    // the bank makes millions of these and libm's sine costs several times more).
    static constexpr int SINE_STEPS = 4096;
    static float sin_cycles(double c) {
        float x = static_cast<float>(frac(c)) * SINE_STEPS;
        int i = static_cast<int>(x);
        const float* p = _sine.data() + 2 * i;
        return p[0] + p[1] * (x - static_cast<float>(i));
    }
    static float sin_rad(double x) { return sin_cycles(x * 0.15915494309189535); }
    static float tone(double f, double t) { return sin_cycles(f * t); }
    // e^(-r·t) through 2^x: a rounded power of two times a short polynomial (relative error
    // about 3e-6, well under what an envelope can show, at a fraction of expf's cost).
    static float ex(float r, float t) {
        float x = -r * t * 1.44269504f;
        if (x < -125.0f) return 0.0f;
        if (x > 125.0f) x = 125.0f;
        float n = static_cast<float>(static_cast<int32_t>(x + (x >= 0.0f ? 0.5f : -0.5f)));
        float f = x - n;  // [-0.5, 0.5]
        float p = 1.0f + f * (0.69314718f + f * (0.24022651f + f * (0.05550411f + f * (0.00961813f + f * 0.00133336f))));
        int32_t bits = (static_cast<int32_t>(n) + 127) << 23;
        float scale;
        std::memcpy(&scale, &bits, sizeof scale);
        return p * scale;
    }
    // Plain comparisons: std::fmin is a library call at -O2 (NaN rules), and this runs per sample.
    static float minf(float a, float b) { return a < b ? a : b; }
    static float maxf(float a, float b) { return a > b ? a : b; }
    static float attack(float a, float t) { return minf(a * t, 1.0f); }
    static float rise(float a, float b, float x) {
        if (x <= a) return 0.0f;
        if (x >= b) return 1.0f;
        float u = (x - a) / (b - a);
        return u * u * (3.0f - 2.0f * u);
    }
    static float fade(float a, float b, float x) { return 1.0f - rise(a, b, x); }
    static float clampc(float v, float c) { return v > c ? c : (v < -c ? -c : v); }

private:
    // (value, next - value) pairs, SINE_STEPS + 1 of them; filled before main.
    static const std::array<float, 2 * (SINE_STEPS + 1)> _sine;
    static std::array<float, 2 * (SINE_STEPS + 1)> _sine_table();
    // Recipe tables, one per family of sounds.
    static const std::vector<Recipe>& _tools_world();
    static const std::vector<Recipe>& _creatures();
    static const std::vector<Recipe>& _signals();
    static const Recipe* _find(const std::string& name);
    static std::vector<std::string>& _names();
};

}  // namespace game
