/*
 * Synthesises the creature sound effects sample by sample and lists them as recipes. A generator
 * receives a buffer o of n floats, turns the sample index into seconds, and mixes filtered noise
 * with decaying tones. Most generators assign o[i] outright, while bat, spider_chitter and boar
 * only add short events through add_event and so rely on a buffer that arrives zeroed. Filters,
 * glides and the noise source carry state from sample to sample, so samples have to be computed in
 * ascending order. _creatures ties a name and a length in seconds to a generator, and several
 * generators have that length built into their envelopes.
 */
#include "game/sound/sound_bank.h"

namespace game {

using S = SoundBank;

namespace {

constexpr double R = SoundBank::RATE;
constexpr double INV_R = SoundBank::INV_RATE;
constexpr float PI_F = 3.14159265f;

void crab_click(S::Synth& s, float* o, int n) {
    S::Diff d;  // its previous value carries from click to click
    const double starts[] = {0.0, 0.045, 0.085, 0.16, 0.2};
    for (int i = 0; i < n; ++i) {
        // Time is worked out from the index in double rather than summed step by step, so rounding
        // does not pile up along the clip. The float copies serve the envelopes, which need less
        // precision than the phase of a tone.
        double td = i * INV_R;
        float v = 0.0f;
        for (double st : starts) {
            double u = td - st;
            // A click lasts 30 ms and the closest two starts are 40 ms apart, so at most one click
            // is active per sample. That is why v can be assigned below instead of added to;
            // starts closer than 0.03 s would cut each other off.
            if (u < 0.0 || u >= 0.03) continue;
            float uf = static_cast<float>(u);
            v = d(s.noise()) * S::ex(260, uf) * 0.8f + S::tone(2300, u) * S::ex(180, uf) * 0.4f;
        }
        o[i] = v * 0.7f;
    }
}

void snap(S::Synth& s, float* o, int n) {
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        o[i] = (s.noise() * S::ex(120, t) * 0.9f + S::tone(1500, td) * S::ex(60, t) * 0.4f) * 0.8f;
    }
}

void crab_hit(S::Synth& s, float* o, int n) {
    S::Glide g;
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float v = g(110.0 + 120.0 * S::ex(30, t)) * S::ex(20, t) * 0.8f;
        float x = s.noise();
        // The gate picks full or one-fifth level per sample, ahead of the filter, which smears the
        // jumps into a crunch instead of leaving bare steps.
        v += lp(x * (s.gate(0.3f) ? 1.0f : 0.2f), 0.5f) * S::ex(28, t) * 0.9f;
        v += S::tone(820, td) * S::ex(45, t) * 0.2f;
        o[i] = v * 0.9f;
    }
}

void crab_die(S::Synth& s, float* o, int n) {
    S::Lp lp;
    S::Glide g;
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i * INV_R);
        // The gate's argument shrinks from 0.08 with the decay, and samples that fail it are
        // silent, so the noise is a train of separate cracks rather than a hiss.
        float x = s.noise() * (s.gate(0.08f * S::ex(4, t)) ? 3.0f : 0.0f);
        float v = lp(x, 0.5f) * 0.6f;
        // This call moves the glide's phase on by one sample, and harmonic below reads that phase.
        // It has to run once per sample and before harmonic.
        float sq = g(420.0 * S::ex(2.5f, t) + 60.0);
        v += (sq + g.harmonic(2.03) * 0.4f) * S::attack(30, t) * S::ex(4, t) * 0.18f;
        o[i] = v;
    }
}

void burrow(S::Synth& s, float* o, int n) {
    S::Lp a, b;
    // Taken from n rather than from a constant, so the half-sine swell below fits whatever length
    // the recipe asks for: zero at the first sample and close to zero at the last.
    const float dur = static_cast<float>(n * INV_R);
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i * INV_R);
        float grit = 0.6f + 0.4f * std::fabs(S::sin_rad(55.0f * t));
        o[i] = b(a(s.noise(), 0.07f), 0.2f) * 3.0f * grit * S::sin_rad(PI_F * t / dur) * 0.9f;
    }
}

void shadow(S::Synth& s, float* o, int n) {
    S::Lp a, b;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        // The filter coefficient sways between 0.03 and 0.13, which moves the colour of the noise
        // up and down.
        float k = 0.08f + 0.05f * S::sin_rad(9.0f * t);
        float y = a(s.noise(), k);
        // Subtracting a second low-pass of y removes its lowest part and leaves a band. The band
        // is weak, hence the gain of 3.
        float v = (y - b(y, k)) * 3.0f * (0.8f + 0.2f * S::sin_rad(40.0f * t));
        v += S::tone(180.0 + 25.0 * S::sin_rad(4.0 * td), td) * 0.15f;
        o[i] = v * S::rise(0.0f, 0.3f, t) * S::fade(0.7f, 1.2f, t) * 0.5f;
    }
}

void shadow_hit(S::Synth& s, float* o, int n) {
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float v = lp(s.noise(), 0.15f) * S::ex(14, t) * 1.4f + S::tone(300.0 - 400.0 * td, td) * S::ex(12, t) * 0.3f;
        o[i] = v * 0.8f;
    }
}

void shadow_die(S::Synth& s, float* o, int n) {
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        // The coefficient climbs from 0.05 to 0.55 over the 1.0 s recipe, so the noise brightens
        // as it dies. The cap of 0.9 is reached only from 1.7 s on, in a longer clip.
        float k = S::minf(0.05f + 0.5f * t, 0.9f);
        float x = s.noise();
        float y = lp(x, k);
        float env = S::attack(20, t) * S::ex(3.5f, t);
        // x - y is what the filter held back. Scaled by t it is absent at the start and joins
        // gradually, adding to the brightening.
        o[i] = (y * 0.6f + (x - y) * 0.3f * t) * env * 0.8f + S::tone(600.0 + 900.0 * td, td) * env * 0.08f;
    }
}

// Short events added into the clip and cut at its end.
template <class F>
void add_event(float* o, int n, double start, double seconds, F&& sample) {
    // Both values are cut down to whole samples. The sample callback gets time counted from the
    // event's own start, not from the start of the clip.
    int a = static_cast<int>(start * R);
    int len = static_cast<int>(seconds * R);
    // Positions before the buffer are skipped without calling sample, so a callback that holds a
    // glide or filter does not advance for them. Overlapping events sum.
    for (int j = 0; j < len && a + j < n; ++j)
        if (a + j >= 0) o[a + j] += sample(j * INV_R);
}

void bat(S::Synth& s, float* o, int n) {
    for (double at : {0.0, 0.07, 0.15, 0.2}) {
        // The random draws come in a fixed order, start before pitch. Swapping them hands each
        // value to the other purpose and changes the sound.
        double start = at + s.uniform(0.0f, 0.01f);
        double f0 = s.uniform(3800.0f, 4800.0f);
        // A new glide per chirp, so each one begins from a fresh phase.
        S::Glide g;
        add_event(o, n, start, 0.035, [&](double u) {
            // The pitch falls 630 Hz in 35 ms, for example from 4300 to 3670 Hz. The half sine is
            // zero at both ends of the event, so a chirp neither starts nor stops with a click.
            return g(f0 - 18000.0 * u) * S::sin_rad(PI_F * static_cast<float>(u) / 0.035f) * 0.35f;
        });
    }
}

void golem(S::Synth& s, float* o, int n) {
    S::Glide g;
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        // The result is dropped on purpose: the call only advances the phase that saw and harmonic
        // read next.
        g(55.0 + 8.0 * S::sin_rad(7.0 * td));
        float v = g.saw() * 0.35f + g.harmonic(0.5) * 0.3f;
        float x = s.noise() * (s.gate(0.25f) ? 1.0f : 0.0f);
        v += lp(x, 0.25f) * 0.6f;
        o[i] = v * S::rise(0.0f, 0.25f, t) * S::fade(1.0f, 1.6f, t) * 0.7f;
    }
}

void golem_die(S::Synth& s, float* o, int n) {
    S::Lp lp;
    S::Glide g;
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i * INV_R);
        float x = s.noise();
        // The noise level jumps between 0.25 and 4.25 ahead of the low-pass, which rounds the
        // jumps into tumbling knocks. They thin out as the gate's argument decays.
        float rocks = 0.25f + 4.0f * (s.gate(0.06f * S::ex(1.5f, t)) ? 1.0f : 0.0f);
        float v = lp(x * rocks, 0.3f) * S::ex(1.6f, t) * 0.8f;
        v += g(45.0 + 30.0 * S::ex(2, t)) * S::ex(2.5f, t) * 0.5f;
        o[i] = S::clampc(v, 0.95f);
    }
}

void stomp(S::Synth& s, float* o, int n) {
    S::Glide g;
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i * INV_R);
        float v = g(38.0 + 50.0 * S::ex(18, t)) * S::ex(7, t) * 1.1f + lp(s.noise(), 0.08f) * S::ex(12, t) * 1.5f;
        o[i] = S::clampc(v, 0.95f);
    }
}

void spider_chitter(S::Synth& s, float* o, int n) {
    // The last tick ends by 0.26 + 0.012 + 0.018 = 0.29 s, inside the 0.35 s recipe. A tick has
    // decayed to e^(-4.68), about 1 %, when its 18 ms are up, so the cut is hardly heard.
    for (double at : {0.0, 0.045, 0.08, 0.13, 0.16, 0.22, 0.26}) {
        double start = at + s.uniform(0.0f, 0.012f);
        double f = s.uniform(2600.0f, 3800.0f);
        add_event(o, n, start, 0.018, [&](double u) {
            return (S::tone(f, u) * 0.5f + s.noise() * 0.5f) * S::ex(260, static_cast<float>(u)) * 0.55f;
        });
    }
}

void spider_hiss(S::Synth& s, float* o, int n, float dur, float pitch) {
    S::Lp lp;
    float prev = 0.0f;
    // The rise keeps its share of the clip: 0.08 s for the 0.45 s hiss and about 0.23 s for the
    // 1.3 s roar.
    const float rise_t = 0.08f * dur / 0.45f;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float y = lp(s.noise(), 0.55f * pitch);
        // Feeding back the last output with a negative sign lifts the high end: steady input is
        // scaled by 1/1.2 and input that flips sign every sample by 1/0.8.
        prev = y - 0.2f * prev;
        // maxf keeps the base at zero or above. Past dur it would turn negative, and std::pow of a
        // negative base with a fractional exponent gives NaN.
        float env = S::minf(t / rise_t, 1.0f) * std::pow(S::maxf(1.0f - t / dur, 0.0f), 1.4f);
        float v = prev * env * (0.6f + 0.4f * static_cast<float>(S::tone(38.0 * pitch, td))) * 0.45f;
        // Only a low pitch gets this growl underneath: queen_roar with 0.55 does, spider_hiss with
        // 1.0 does not.
        if (pitch < 0.9f) v += S::tone(70.0 + 30.0 * S::sin_rad(9.0 * td), td) * env * 0.25f;
        o[i] = v;
    }
}

void spider_die(S::Synth& s, float* o, int n) {
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float v = lp(s.noise(), 0.4f) * 0.5f + S::tone(300.0 + 1800.0 * S::ex(4, t), td) * 0.2f;
        o[i] = v * S::ex(6, t) * 0.6f;
    }
}

void web_spit(S::Synth& s, float* o, int n) {
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float v = lp(s.noise(), 0.3f + 0.5f * S::ex(20, t)) * S::attack(200, t) * S::ex(11, t) * 0.6f;
        v += S::tone(900.0 - 1800.0 * td, td) * S::ex(14, t) * 0.12f;
        o[i] = v;
    }
}

// dur has to match the clip length in the recipe, because the pitch arch and both ends of the
// envelope are laid out as fractions of it.
void bear_roar(S::Synth& s, float* o, int n, float dur, float vol) {
    S::Glide g;
    S::Lp a, b;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float k = t / dur;
        // The pitch arches from 85 Hz up to about 140 Hz at mid-clip and back, with a 6 Hz wobble
        // on top. The harmonics below read the phase this call leaves behind.
        g(85.0 + 55.0 * S::sin_rad(PI_F * k) + 6.0 * S::sin_rad(31.0 * td));
        float growl = 0.55f + 0.45f * S::tone(24, td);
        float v = (g.harmonic(1.0) + g.harmonic(2.0) * 0.5f + g.harmonic(3.0) * 0.3f) * growl * 0.32f;
        v += b(a(s.noise(), 0.18f), 0.3f) * 1.2f * growl;
        // The fade-in takes 12 % of dur: 0.18 s for bear_roar and 0.054 s for bear_grunt.
        o[i] = v * S::minf(t / (0.12f * dur), 1.0f) * std::pow(S::maxf(1.0f - k, 0.0f), 1.2f) * vol;
    }
}

void beast_die(S::Synth& s, float* o, int n, float dur, float f0) {
    S::Glide g;
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float k = t / dur;
        // The pitch slides from 1.3 to 0.7 times f0 across the clip: 91 to 49 Hz for bear_die, 338
        // to 182 Hz for boar_die.
        float v = g(f0 * (1.3 - 0.6 * k)) * 0.4f + g.harmonic(2.0) * 0.15f + lp(s.noise(), 0.25f) * 0.7f;
        v *= (0.6f + 0.4f * S::tone(18, td)) * S::attack(30, t) * std::pow(S::maxf(1.0f - k, 0.0f), 1.6f) * 0.8f;
        o[i] = v;
    }
}

void boar(S::Synth& s, float* o, int n) {
    S::Lp lp;  // runs on from the first grunt into the second
    for (double at : {0.0, 0.22}) {
        S::Glide g;
        add_event(o, n, at, 0.2, [&](double u) {
            float uf = static_cast<float>(u);
            float v = g(150.0 + 260.0 * u + s.uniform(-10.0f, 10.0f)) * 0.45f + lp(s.noise(), 0.35f) * 0.6f;
            float w = S::tone(32, u);
            // Turns a 32 Hz sine into an on-off chop, open for about 16 ms and shut for as long.
            // An exact zero, as at the start of a grunt, counts as half open.
            float gate = w > 0.0f ? 1.0f : (w < 0.0f ? 0.0f : 0.5f);
            return v * gate * S::attack(80, uf) * S::ex(11, uf) * 0.7f;
        });
    }
}

void bees(float* o, int n) {
    const double f[5] = {218, 224, 231, 240, 212};
    double ph[5] = {0, 0, 0, 0, 0};
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float sum = 0.0f;
        for (int j = 0; j < 5; ++j) {
            ph[j] += (f[j] + 8.0 * S::sin_rad((3 + j) * td)) / R;
            // Drops the whole cycles and keeps ph in 0 to 1, which the saw 2·ph - 1 needs. Cutting
            // toward zero is enough because the frequencies stay positive.
            ph[j] -= static_cast<double>(static_cast<int64_t>(ph[j]));
            sum += static_cast<float>(2.0 * ph[j] - 1.0);
        }
        // The last factor falls from 1 at 0.9 s to 0 at 1.2 s and has no floor. In a clip longer
        // than 1.2 s it would turn negative and grow loud again, so it must change together with
        // the recipe.
        o[i] = lp(sum, 0.25f) * S::minf(t / 0.15f, 1.0f) * S::minf((1.2f - t) / 0.3f, 1.0f) * 0.12f;
    }
}

void gull(float* o, int n) {
    S::Glide g;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        // Wraps time every 0.3 s, which gives three cries in the 0.9 s clip, each sliding from
        // 1300 down to 400 Hz.
        double u = std::fmod(td, 0.3);
        float v = g(1300.0 - 900.0 * u / 0.3) * 0.5f + g.harmonic(2.0) * 0.2f;
        // The half sine is zero wherever u wraps, which hides the jump in pitch from one cry to
        // the next. The fade then works on the third cry alone.
        o[i] = v * S::sin_rad(PI_F * static_cast<float>(u / 0.3)) * S::fade(0.6f, 0.9f, t) * 0.25f;
    }
}

void kraken_roar(S::Synth& s, float* o, int n, float dur, float vol) {
    S::Glide g;
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        g(52.0 + 18.0 * S::tone(0.7, td) - 10.0 * td / dur);
        float v = g.saw() * 0.55f + g.harmonic(0.5) * 0.4f + lp(s.noise(), 0.08f) * 0.9f;
        // A 7 Hz throb between 0.4 and 1.0, its phase pushed by up to 2 radians at 13 Hz so that
        // it is uneven. The argument is in radians, hence the factor 2π.
        float gurgle = 0.7f + 0.3f * S::sin_rad(static_cast<float>(6.283185307179586 * 7.0 * td + 2.0 * S::tone(13, td)));
        v *= gurgle * S::rise(0.0f, 0.25f, t) * S::fade(0.55f * dur, dur, t) * vol * 0.75f;
        o[i] = S::clampc(v, 0.95f);
    }
}

void kraken_hurt(S::Synth& s, float* o, int n) {
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        // The phase is written out in cycles. (180 - 120t)·t has the slope 180 - 240t, so the
        // pitch falls from 180 to 60 Hz over 0.5 s. The 31 Hz term shifts the phase by up to 3
        // radians, divided by 2π to turn it into cycles.
        float c = S::sin_cycles((180.0 - 120.0 * td) * td + 3.0 * S::tone(31, td) / 6.283185307179586);
        o[i] = (c * 0.6f + s.noise() * 0.25f) * S::ex(6, t) * S::attack(300, t) * 0.6f;
    }
}

void tentacle(S::Synth& s, float* o, int n) {
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        // The coefficient drops from 0.35 towards 0.05, so a bright splash at the start dulls
        // quickly.
        float v = lp(s.noise(), 0.05f + 0.3f * S::ex(8, t)) * 1.4f;
        v += S::tone(90.0 + 60.0 * S::tone(5, td), td) * 0.35f;
        o[i] = v * S::rise(0.0f, 0.05f, t) * S::ex(3.5f, t) * 0.7f;
    }
}

void ink(S::Synth& s, float* o, int n) {
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float v = lp(s.noise(), 0.08f + 0.2f * S::ex(6, t)) * 1.3f;
        v += S::tone(120.0 + 80.0 * S::tone(9, td), td) * S::ex(3, t) * 0.3f;
        o[i] = v * S::rise(0.0f, 0.03f, t) * S::ex(3.2f, t) * 0.75f;
    }
}

}  // namespace

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. Where a lambda passes a duration, it repeats the seconds beside the name: change both
// together, or the envelope ends early or is cut off.
const std::vector<SoundBank::Recipe>& SoundBank::_creatures() {
    static const std::vector<Recipe> r = {
        {"crab_click", 0.32, crab_click},
        {"snap", 0.12, snap},
        {"crab_hit", 0.25, crab_hit},
        {"crab_die", 0.7, crab_die},
        {"burrow", 0.5, burrow},
        {"shadow", 1.2, shadow},
        {"shadow_hit", 0.3, shadow_hit},
        {"shadow_die", 1.0, shadow_die},
        {"bat", 0.32, bat},
        {"golem", 1.6, golem},
        {"golem_die", 1.8, golem_die},
        {"stomp", 0.45, stomp},
        {"spider", 0.35, spider_chitter},
        {"spider_hiss", 0.45, [](Synth& s, float* o, int n) { spider_hiss(s, o, n, 0.45f, 1.0f); }},
        {"queen_roar", 1.3, [](Synth& s, float* o, int n) { spider_hiss(s, o, n, 1.3f, 0.55f); }},
        {"spider_die", 0.5, spider_die},
        {"web_spit", 0.3, web_spit},
        {"bear_roar", 1.5, [](Synth& s, float* o, int n) { bear_roar(s, o, n, 1.5f, 1.0f); }},
        {"bear_grunt", 0.45, [](Synth& s, float* o, int n) { bear_roar(s, o, n, 0.45f, 0.6f); }},
        {"boar", 0.55, boar},
        {"bear_die", 1.4, [](Synth& s, float* o, int n) { beast_die(s, o, n, 1.4f, 70.0f); }},
        {"boar_die", 0.7, [](Synth& s, float* o, int n) { beast_die(s, o, n, 0.7f, 260.0f); }},
        {"bees", 1.2, bees},
        {"gull", 0.9, gull},
        {"kraken_roar", 2.4, [](Synth& s, float* o, int n) { kraken_roar(s, o, n, 2.4f, 1.0f); }},
        {"kraken_growl", 1.1, [](Synth& s, float* o, int n) { kraken_roar(s, o, n, 1.1f, 0.7f); }},
        {"kraken_hurt", 0.5, kraken_hurt},
        {"tentacle", 0.7, tentacle},
        {"ink", 0.9, ink},
    };
    return r;
}

}  // namespace game
