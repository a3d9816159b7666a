/*
 * Turns named recipes into audio clips by computing every sample. A recipe function fills a float
 * buffer from oscillators, filtered noise and decaying envelopes; synthesise looks the recipe up,
 * sizes the buffer, runs it and eases the edges. build does this for the whole name list, with the
 * recipes that need no noise on a helper thread and the others in list order on the calling
 * thread, then marks the loops. The order of names and of random draws is part of the result,
 * since one generator feeds all the noisy clips. Recipes from elsewhere must be added before
 * building starts.
 */
#include "game/sound/sound_bank.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <thread>
#include <unordered_map>

namespace game {

using S = SoundBank;

namespace {

constexpr double R = SoundBank::RATE;
constexpr double INV_R = SoundBank::INV_RATE;

// Strikes on wood: a falling thump, a snap of noise and the wooden ring at `ring` Hz.
void chop(S::Synth& s, float* o, int n, double ring) {
    S::Glide g;
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        // Oscillator phase is computed from the double td to keep its precision; the envelopes
        // make do with the float t.
        double td = i * INV_R;
        float t = static_cast<float>(td);
        // The thump starts at 70 + 140 = 210 Hz and sinks towards 70; after 0.04 s the extra has
        // shrunk by e, giving about 121 Hz.
        float v = g(70.0 + 140.0 * S::ex(25, t)) * S::ex(22, t) * 0.8f;
        v += lp(s.noise(), 0.35f) * S::ex(90, t) * 0.9f;
        v += S::tone(ring, td) * S::ex(38, t) * 0.35f;
        o[i] = v * 0.9f;
    }
}

void wood_hit(S::Synth& s, float* o, int n) {
    S::Glide g;
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i * INV_R);
        float v = g(180.0 + 80.0 * S::ex(30, t)) * S::ex(16, t) * 0.7f;
        v += lp(s.noise(), 0.3f) * S::ex(35, t) * 0.9f;
        // harmonic reads the phase that g advanced above, so it must follow that call. The factor
        // 2.7 is not whole, which keeps this partial out of tune with the thump.
        v += g.harmonic(2.7) * S::ex(25, t) * 0.2f;
        o[i] = v * 0.85f;
    }
}

void stone(S::Synth& s, float* o, int n) {
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float ring = S::tone(990, td) * 0.25f + S::tone(1850, td) * 0.3f + S::tone(2730, td) * 0.2f;
        // The noise dies at rate 70 and the ring at 26, so a short click gives way to the three
        // partials.
        float v = ring * S::ex(26, t) + lp(s.noise(), 0.6f) * S::ex(70, t) * 0.8f;
        o[i] = v * 0.8f;
    }
}

void dig(S::Synth& s, float* o, int n) {
    S::Lp grit, rumble;
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i * INV_R);
        // Drawn in a statement of its own, so the sample always comes before the gate's draw.
        // Operands within one expression have no fixed order, and swapping the draws would change
        // the sound.
        float x = s.noise();
        float v = grit(x * (s.gate(0.25f) ? 1.0f : 0.3f), 0.22f) * 0.9f;
        v += rumble(s.noise(), 0.04f) * 1.6f;
        o[i] = v * S::attack(200, t) * S::ex(11, t);
    }
}

void break_(S::Synth& s, float* o, int n) {
    S::Lp lp;
    S::Glide g;
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i * INV_R);
        float x = s.noise();
        // A crack lifts the noise from 0.3 to 3.3. Its chance per sample starts at 12% and falls
        // to about 0.6% after one second, so the cracks thin out.
        float cracks = 0.3f + 3.0f * (s.gate(0.12f * S::ex(3, t)) ? 1.0f : 0.0f);
        float v = lp(x * cracks, 0.4f) * S::ex(3, t) * 0.8f;
        v += g(70.0 + 40.0 * S::ex(6, t)) * S::ex(5, t) * 0.6f;
        o[i] = S::clampc(v, 0.95f);
    }
}

void weapon_shell(S::Synth& s, float* o, int n) {
    S::Lp lp;
    float crackle = 0.0f;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float v = lp(s.noise(), 0.35f) * S::ex(40, t) * 0.6f;
        // A hit replaces the held value, which then shrinks by a tenth per sample: after 22
        // samples, about 1 ms, roughly 10% is left. This gives separate ticks instead of a hiss.
        if (s.gate(0.06f * S::ex(20, t))) crackle = s.noise();
        v += crackle * 0.45f;
        crackle *= 0.9f;
        // The phase is f times td, not a running sum as in Glide, so while f falls the pitch heard
        // dips below f itself.
        v += S::tone(160.0 + 240.0 * S::ex(60, t), td) * S::ex(30, t) * 0.55f;
        o[i] = S::clampc(v, 0.95f);
    }
}

void weapon_stone(S::Synth& s, float* o, int n) {
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float ring = S::tone(1180, td) * 0.5f + S::tone(1730, td) * 0.3f + S::tone(2610, td) * 0.2f;
        float v = ring * S::ex(11, t) * 0.38f;
        v += S::tone(110.0 + 90.0 * S::ex(40, t), td) * S::ex(18, t) * 0.5f;
        v += s.noise() * S::ex(55, t) * 0.35f;
        o[i] = S::clampc(v, 0.95f);
    }
}

void weapon_air(S::Synth& s, float* o, int n) {
    S::Lp a, b;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float y = a(s.noise(), 0.18f);
        // Subtracting a second low-pass from the first removes the slow part too and leaves a
        // band. y is stored because both terms need the same filtered sample.
        float band = y - b(y, 0.18f);
        // The phase 90t - 40t² is heard as 90 - 80t Hz: about 64 Hz at 0.32 s, where the formula
        // for f gives 77.
        float v = band * 1.6f + S::tone(90.0 - 40.0 * td, td) * 0.35f;
        o[i] = v * S::attack(60, t) * S::ex(9, t);
    }
}

void weapon_heavy(S::Synth& s, float* o, int n) {
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float v = S::tone(55.0 + 110.0 * S::ex(18, t), td) * S::ex(7, t) * 0.8f;
        v += lp(s.noise(), 0.08f) * S::ex(14, t) * 1.2f;
        o[i] = S::clampc(v, 0.95f);
    }
}

void critical(float* o, int n) {
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        // f climbs from 620 to 1140 along a smooth curve over 0.16 s, passing 880 at 0.08 s, and
        // then holds.
        double f = 620.0 + 520.0 * S::rise(0.0f, 0.16f, t);
        float v = S::tone(f, td) + S::tone(2.02 * f, td) * 0.45f + S::tone(3.97 * f, td) * 0.18f;
        o[i] = v * S::attack(250, t) * S::ex(8, t) * 0.28f;
    }
}

void step(S::Synth& s, float* o, int n) {
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i * INV_R);
        // attack(300, t) is a straight ramp that reaches full level after 1/300 s, about 3.3 ms.
        o[i] = lp(s.noise(), 0.12f) * S::attack(300, t) * S::ex(40, t) * 1.4f;
    }
}

void step_sand(S::Synth& s, float* o, int n) {
    S::Lp a, b;
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i * INV_R);
        float v = b(a(s.noise(), 0.08f), 0.3f) * 1.6f + s.noise() * S::ex(25, t) * 0.12f;
        o[i] = v * S::attack(120, t) * S::ex(18, t);
    }
}

void step_grass(S::Synth& s, float* o, int n) {
    S::Diff d;
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i * INV_R);
        // The difference favours high frequencies and the low-pass then softens the harshest of
        // them, leaving a dry rustle.
        float v = lp(d(s.noise()), 0.45f);
        o[i] = v * S::attack(200, t) * S::ex(22, t) * (0.7f + 0.3f * S::sin_rad(260.0f * t)) * 0.55f;
    }
}

void step_stone(S::Synth& s, float* o, int n) {
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float v = lp(s.noise(), 0.35f) * S::ex(70, t) * 0.6f;
        v += S::tone(620, td) * S::ex(90, t) * 0.35f + S::tone(1340, td) * S::ex(140, t) * 0.15f;
        o[i] = v * S::attack(800, t);
    }
}

void step_water(S::Synth& s, float* o, int n) {
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float v = lp(s.noise(), 0.2f) * 0.9f + S::tone(500.0 + 900.0 * td, td) * S::ex(20, t) * 0.12f;
        o[i] = v * S::attack(60, t) * S::ex(9, t);
    }
}

// A swell of noise whose filter opens and closes with it.
void swish(S::Synth& s, float* o, int n, float k0, float k1, float vol) {
    S::Lp lp;
    // Taken from the buffer length, so the arch spans the whole clip whatever its length. With n =
    // 0 the loop does not run and nothing is divided by zero.
    const float dur = static_cast<float>(n * INV_R);
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i * INV_R);
        float arch = S::sin_rad(3.14159265f * t / dur);
        // The filter fraction peaks at k0 + k1: 0.3 for whoosh and 0.6 for dash. Keep that sum at
        // 1 or below, or the filter overshoots its input.
        o[i] = lp(s.noise(), k0 + k1 * arch) * arch * vol;
    }
}

void leaves(S::Synth& s, float* o, int n) {
    S::Diff d;
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i * INV_R);
        o[i] = d(s.noise()) * S::attack(30, t) * S::ex(7, t) * (0.6f + 0.4f * S::sin_rad(90.0f * t)) * 0.22f;
    }
}

void fall(S::Synth& s, float* o, int n) {
    S::Lp lp;
    S::Glide g;
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i * INV_R);
        // Three stages: cracks up to 0.5 s, 50 ms of silence, then the impact. The glide is first
        // called in the last stage, so the impact starts from phase zero.
        if (t < 0.5f) {
            // The chance of a crack falls from 4% per sample at the start to 0.8% at 0.5 s.
            float x = s.noise() * (s.gate(0.04f * (1.0f - 1.6f * t)) ? 1.0f : 0.0f) * 3.0f;
            o[i] = lp(x, 0.5f) * 0.5f;
        } else if (t < 0.55f) {
            o[i] = 0.0f;
        } else {
            // Time restarts at the impact, so its envelopes begin at full level instead of half a
            // second into their decay.
            float u = t - 0.55f;
            o[i] = g(45.0 + 50.0 * S::ex(12, u)) * S::ex(6, u) * 0.9f + s.noise() * S::ex(18, u) * 0.25f;
        }
    }
}

void splash(S::Synth& s, float* o, int n) {
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i * INV_R);
        // The filter fraction falls from 0.40 towards 0.05, so the splash grows duller as it
        // fades.
        o[i] = lp(s.noise(), 0.35f * S::ex(3, t) + 0.05f) * S::attack(60, t) * S::ex(5, t) * 1.1f;
    }
}

void hurt(S::Synth& s, float* o, int n) {
    S::Glide g;
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i * INV_R);
        float v = g(60.0 + 90.0 * S::ex(18, t)) * S::ex(9, t) + lp(s.noise(), 0.2f) * S::ex(25, t) * 0.8f;
        // Driven 1.4 times and cut off at 0.9, so loud peaks flatten and the blow sounds rougher.
        o[i] = S::clampc(v * 1.4f, 0.9f);
    }
}

void grow(float* o, int n) {
    const float dur = static_cast<float>(n * INV_R);
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float arch = S::sin_rad(3.14159265f * static_cast<float>(td) / dur);
        // The phase 300t + 500t² is heard as 300 + 1000t Hz, reaching 800 Hz at the end of the
        // half-second clip.
        o[i] = S::tone(300.0 + 500.0 * td, td) * arch * 0.12f;
    }
}

void pickup(float* o, int n) {
    S::Glide g;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        // The sweep reaches 1520 Hz at 0.16 s, the clip's length in the recipe table; change both
        // together to keep the final pitch.
        float v = g(620.0 + 900.0 * td / 0.16) * 0.6f + g.harmonic(2.0) * 0.15f;
        o[i] = v * S::attack(200, t) * S::ex(18, t) * 0.5f;
    }
}

void coin(float* o, int n) {
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        bool second = td >= 0.06;
        double f = second ? 1975.5 : 1318.5;
        // The second note counts from its own start, so its sine and attack both begin at zero.
        // The first note is cut there, not mixed in.
        double u = second ? td - 0.06 : td;
        float uf = static_cast<float>(u);
        float v = S::tone(f, u) + S::tone(2.0 * f, u) * 0.25f;
        o[i] = v * S::attack(600, uf) * S::ex(14, uf) * 0.28f;
    }
}

void build_knocks(S::Synth& s, float* o, int n) {
    S::Glide ring;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float v = 0.0f;
        for (double at : {0.0, 0.12}) {
            double u = td - at;
            // A knock that has not begun is skipped before it draws noise. From 0.12 s on both
            // knocks sound, and each sample takes two draws instead of one.
            if (u < 0.0) continue;
            float uf = static_cast<float>(u);
            v += S::tone(95.0 + 60.0 * S::ex(25, uf), u) * S::ex(14, uf) * 0.7f + s.noise() * S::ex(60, uf) * 0.3f;
        }
        // Advanced on every sample, even while silent, so the wobble between 440 and 600 Hz keeps
        // a continuous phase until the ring fades in.
        float r = ring(520.0 + 80.0 * S::sin_rad(30.0 * td));
        float env = S::rise(0.18f, 0.25f, t);
        // env is zero up to 0.18 s, so this test also keeps the shifted time from going negative,
        // where the decay would turn into growth.
        if (env > 0.0f) v += r * env * S::ex(10, t - 0.18f) * 0.08f;
        o[i] = S::clampc(v, 0.95f);
    }
}

void ignite(S::Synth& s, float* o, int n) {
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i * INV_R);
        o[i] = lp(s.noise(), 0.08f + 0.3f * S::ex(8, t)) * 1.6f * S::attack(25, t) * S::ex(4, t);
    }
}

void fizz(S::Synth& s, float* o, int n) {
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i * INV_R);
        float x = s.noise();
        // Taking the low-passed copy away from the same sample leaves the high hiss, which is why
        // x is drawn once and kept.
        o[i] = (x - lp(x, 0.6f)) * S::attack(40, t) * S::ex(4.5f, t) * 0.7f;
    }
}

void fire_loop(S::Synth& s, float* o, int n) {
    S::Lp lp;
    float strength = 0.0f;
    // Far above crackle_len, so no crackle sounds until the gate first opens.
    int since = 1 << 30;
    const int crackle_len = static_cast<int>(0.02 * R);
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i * INV_R);
        float v = lp(s.noise(), 0.04f) * 1.6f;
        // 0.0009 per sample is about 20 crackles a second. One that arrives during another
        // restarts it with a new strength.
        if (s.gate(0.0009f)) {
            strength = s.uniform(0.3f, 1.0f);
            since = 0;
        }
        if (since < crackle_len) {
            // Over its 441 samples (20 ms) the burst decays to e^-5, under 1%, so stopping it
            // leaves no audible step.
            v += s.noise() * strength * S::ex(250, static_cast<float>(since * INV_R));
            ++since;
        }
        // Both ends reach near silence, so the loop's seam does not click; shape_edges leaves this
        // clip alone. The times 2.95 and 3.0 are tied to the 3.0 s in the recipe table.
        float edge = S::minf(S::rise(0.0f, 0.05f, t), S::fade(2.95f, 3.0f, t));
        o[i] = v * edge * 0.5f;
    }
}

}  // namespace

const std::vector<SoundBank::Recipe>& SoundBank::_tools_world() {
    // The parameter list picks the Recipe constructor: a function taking a Synth lands in fn, one
    // without it in pure. The table is static because _find hands out pointers into it.
    static const std::vector<Recipe> r = {
        {"chop", 0.22, [](Synth& s, float* o, int n) { chop(s, o, n, 560.0); }},
        {"chop2", 0.22, [](Synth& s, float* o, int n) { chop(s, o, n, 650.0); }},
        {"wood_hit", 0.3, wood_hit},
        {"stone", 0.28, stone},
        {"dig", 0.32, dig},
        {"break", 1.1, break_},
        {"weapon_shell", 0.2, weapon_shell},
        {"weapon_stone", 0.45, weapon_stone},
        {"weapon_air", 0.32, weapon_air},
        {"weapon_heavy", 0.5, weapon_heavy},
        {"critical", 0.42, critical},
        {"step", 0.12, step},
        {"step_sand", 0.18, step_sand},
        {"step_grass", 0.16, step_grass},
        {"step_stone", 0.1, step_stone},
        {"step_water", 0.3, step_water},
        {"whoosh", 0.22, [](Synth& s, float* o, int n) { swish(s, o, n, 0.05f, 0.25f, 0.35f); }},
        {"dash", 0.26, [](Synth& s, float* o, int n) { swish(s, o, n, 0.1f, 0.5f, 0.5f); }},
        {"leaves", 0.45, leaves},
        {"fall", 1.3, fall},
        {"splash", 0.7, splash},
        {"hurt", 0.35, hurt},
        {"grow", 0.5, grow},
        {"pickup", 0.16, pickup},
        {"coin", 0.3, coin},
        {"build", 0.5, build_knocks},
        {"ignite", 0.6, ignite},
        {"fizz", 0.8, fizz},
        {"fire_loop", 3.0, fire_loop},
    };
    return r;
}

std::array<float, 2 * (SoundBank::SINE_STEPS + 1)> SoundBank::_sine_table() {
    std::array<float, 2 * (SINE_STEPS + 1)> t{};
    // Runs to SINE_STEPS inclusive because a phase just below 1 can round up to 1.0 as a float,
    // which makes the lookup read pair 4096.
    for (int i = 0; i <= SINE_STEPS; ++i) {
        double a = std::sin(6.283185307179586 * i / SINE_STEPS);
        double b = std::sin(6.283185307179586 * (i + 1) / SINE_STEPS);
        t[static_cast<size_t>(2 * i)] = static_cast<float>(a);
        t[static_cast<size_t>(2 * i + 1)] = static_cast<float>(b - a);
    }
    return t;
}

// A static initialiser in another source file may run before this one and would then read zeros
// from the table.
const std::array<float, 2 * (SoundBank::SINE_STEPS + 1)> SoundBank::_sine = SoundBank::_sine_table();

std::vector<std::string>& SoundBank::_names() {
    // The order matters: moving, adding or removing a noisy recipe shifts the random numbers of
    // every noisy clip after it. Names without a recipe are skipped by build.
    static std::vector<std::string> n = {
        "chop",         "chop2",        "leaves",      "fall",         "pickup",      "hover",      "click",      "whoosh",
        "weapon_shell", "weapon_stone", "weapon_air",  "weapon_heavy", "critical",    "grow",       "step",       "step_sand",
        "step_grass",   "step_stone",   "step_water",  "dash",         "award",       "dig",        "stone",      "upgrade",
        "crab_click",   "snap",         "crab_hit",    "crab_die",     "splash",      "hurt",       "coin",       "handbell",
        "horn",         "night",        "dawn",        "bow",          "wood_hit",    "ratchet",    "bolt_load",  "bolt_thunk",
        "break",        "build",        "buy",         "error",        "alarm",       "shadow",     "shadow_hit", "shadow_die",
        "stomp",        "golem",        "golem_die",   "boom",         "fuse",        "fizz",       "burrow",     "ignite",
        "kraken_roar",  "kraken_growl", "kraken_hurt", "tentacle",     "victory",     "fire_loop",  "tension",    "thud",
        "creak",        "cheer",        "harpoon",     "spider",       "spider_hiss", "spider_die", "web_spit",   "queen_roar",
        "bubbles",      "gull",         "bear_roar",   "bear_grunt",   "boar",        "bear_die",   "boar_die",   "bat",
        "bees",         "cannon",       "thunder",     "ink",          "rain"};
    return n;
}

const std::vector<std::string>& SoundBank::names() { return _names(); }

namespace {
// Recipes added from above; a deque keeps the ones found valid.
std::deque<SoundBank::Recipe>& added() {
    static std::deque<SoundBank::Recipe> r;
    return r;
}
}  // namespace

void SoundBank::add(const std::vector<Recipe>& recipes) {
    for (const Recipe& r : recipes) {
        if (_find(r.name)) continue;
        // Copies the recipe but not its name, which is a bare pointer, so the text must outlive
        // the bank. Nothing here locks, so no build may be running on another thread.
        added().push_back(r);
        _names().push_back(r.name);
    }
}

const SoundBank::Recipe* SoundBank::_find(const std::string& name) {
    // Built once, on the first lookup, from the fixed tables. If two tables share a name, the
    // later one wins.
    static const std::unordered_map<std::string, const Recipe*> index = [] {
        std::unordered_map<std::string, const Recipe*> m;
        for (auto* table : {&_tools_world(), &_creatures(), &_signals()})
            for (const Recipe& r : *table) m[r.name] = &r;
        return m;
    }();
    auto it = index.find(name);
    if (it != index.end()) return it->second;
    // Searched separately because the index is already frozen; recipes added after the first
    // lookup are still found.
    for (const Recipe& r : added())
        if (name == r.name) return &r;
    return nullptr;
}

int64_t SoundBank::loop_begin(const std::string& name) {
    if (name == "fire_loop" || name == "tension") return 0;
    // 0.3 × 22050 = 6615: the first 6615 samples play once, and the repeat starts after them.
    if (name == "rain") return length_of(0.3);
    return -1;
}

namespace {
constexpr int EDGE_IN = 22;    // 1 ms
constexpr int EDGE_OUT = 220;  // 10 ms

// A strike whose first sample is half scale, or a tail cut at the clip's end, clicks in the speaker:
// the first millisecond rises from silence (short enough to keep a strike's snap) and a one-shot's
// last 10 ms fall to it. A loop's seam is its recipe's affair; a lead-in still rises.
void shape_edges(std::vector<float>& v, int64_t loop_begin) {
    const int n = static_cast<int>(v.size());
    auto ease = [](int i, int len) {
        // The half-sample offset keeps the gain off exact 0 and 1: over 22 samples it runs from
        // about 0.001 to 0.999.
        float s = std::sin(1.5707963f * (static_cast<float>(i) + 0.5f) / static_cast<float>(len));
        return s * s;
    };
    // When the loop starts at sample 0, easing the start would make a dip on every pass.
    if (loop_begin != 0)
        for (int i = 0; i < std::min(EDGE_IN, n); ++i) v[static_cast<size_t>(i)] *= ease(i, EDGE_IN);
    // i counts back from the last sample, which gets the smallest gain. The min keeps clips
    // shorter than the fade within bounds.
    if (loop_begin < 0)
        for (int i = 0; i < std::min(EDGE_OUT, n); ++i) v[static_cast<size_t>(n - 1 - i)] *= ease(i, EDGE_OUT);
}
}  // namespace

std::vector<float> SoundBank::synthesise(const std::string& name, eng::Rng& rng) {
    const Recipe* r = _find(name);
    if (!r) return {};
    std::vector<float> out(static_cast<size_t>(length_of(r->seconds)), 0.0f);
    if (r->pure) {
        r->pure(out.data(), static_cast<int>(out.size()));
    } else {
        Synth s{rng};
        r->fn(s, out.data(), static_cast<int>(out.size()));
    }
    shape_edges(out, loop_begin(name));
    return out;
}

SoundBank::Clips SoundBank::build(eng::Rng& rng) {
    // The recipes that draw no noise are made on a helper thread meanwhile; the rest here in building
    // order, so the generator gives each of them the same numbers as ever.
    std::vector<const Recipe*> pure;
    // These lookups also create the static tables and the index before the helper starts, so
    // afterwards both threads only read them.
    for (const std::string& name : names())
        if (const Recipe* r = _find(name); r && r->pure) pure.push_back(r);
    // One slot per pure recipe, sized in advance: the helper writes the slots, and this thread
    // does not touch them until after the join.
    std::vector<std::shared_ptr<eng::AudioClip>> made(pure.size());
    auto work = [&] {
        // synthesise requires a generator, but pure recipes receive no Synth, so nothing is drawn
        // from this one.
        eng::Rng unused(0);
        for (size_t i = 0; i < pure.size(); ++i) {
            std::vector<float> v = synthesise(pure[i]->name, unused);
            if (!v.empty()) made[i] = eng::AudioClip::from_floats(v, static_cast<int>(RATE));
        }
    };
    std::thread helper(work);
    Clips clips;
    for (const std::string& name : names()) {
        const Recipe* r = _find(name);
        if (!r || r->pure) continue;
        std::vector<float> v = synthesise(name, rng);
        if (v.empty()) continue;
        clips[name] = eng::AudioClip::from_floats(v, static_cast<int>(RATE));
    }
    // The helper uses this function's locals by reference, so it must finish before they are read
    // below or go out of scope.
    helper.join();
    for (size_t i = 0; i < pure.size(); ++i)
        if (made[i]) clips[pure[i]->name] = made[i];
    for (auto& [name, clip] : clips)
        if (int64_t begin = loop_begin(name); begin >= 0) clip->set_loop(begin);
    return clips;
}

}  // namespace game
