/*
 * Synthesises the interface, weapon, weather and alert sounds and lists them as recipes. As with
 * the creature sounds, a generator fills n floats from time, tones, envelopes and, where it takes
 * a Synth, random noise; those without one give the same samples on each call. Melodic clips sum
 * notes that start at set times, and several loops stop at the first note not yet due, so their
 * start times must stay in ascending order. Loud mixes are clamped at the end, while quieter ones
 * rely on their levels adding up to less than 1. tension and rain are shaped to repeat without a
 * seam.
 */
#include "game/sound/sound_bank.h"

namespace game {

using S = SoundBank;

namespace {

constexpr double R = SoundBank::RATE;
constexpr double INV_R = SoundBank::INV_RATE;

void tone_blip(float* o, int n, double f, float vol) {
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        o[i] = S::tone(f, td) * S::attack(400, t) * S::ex(50, t) * vol;
    }
}

void click(float* o, int n) {
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        // Both sines are zero at time zero, so the sound can start at full level without an
        // attack.
        o[i] = (S::tone(520, td) * 0.5f + S::tone(780, td) * 0.3f) * S::ex(45, static_cast<float>(td)) * 0.35f;
    }
}

void award(float* o, int n) {
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        // The second note replaces the first instead of joining it. The envelope restarts from u
        // while the tone itself runs on clip time.
        bool second = td >= 0.18;
        double f = second ? 1175.0 : 784.0;
        float u = static_cast<float>(second ? td - 0.18 : td);
        o[i] = (S::tone(f, td) + S::tone(2.0 * f, td) * 0.3f) * S::attack(200, u) * S::ex(6, u) * 0.22f;
    }
}

// Notes entering one after another and ringing on together: f and a partial at `ratio`·f.
void arpeggio(float* o, int n, const double* notes, int count, double every, double ratio, float partial,
              float decay, float attack, float vol) {
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float v = 0.0f;
        for (int k = 0; k < count; ++k) {
            // Note k starts at k·every. With upgrade's 0.09 s spacing, 0.2 s into the clip notes 0
            // to 2 sound and note 3, due at 0.27 s, ends the loop; a negative spacing would break
            // that early exit.
            double u = td - k * every;
            if (u < 0.0) break;
            float uf = static_cast<float>(u);
            // An attack of 0 means no attack stage at all, not an endlessly slow one.
            float env = S::ex(decay, uf) * (attack > 0.0f ? S::attack(attack, uf) : 1.0f);
            // Nothing clamps the sum, so the caller's vol has to leave room: upgrade can reach at
            // most 4 · 1.3 · 0.16 = 0.83.
            v += (S::tone(notes[k], u) + S::tone(ratio * notes[k], u) * partial) * env * vol;
        }
        o[i] = v;
    }
}

void upgrade(float* o, int n) {
    const double notes[] = {523.25, 659.25, 783.99, 1046.5};
    arpeggio(o, n, notes, 4, 0.09, 2.0, 0.3f, 5.0f, 0.0f, 0.16f);
}

void buy(float* o, int n) {
    const double notes[] = {1046.5, 1318.5, 1568.0};
    arpeggio(o, n, notes, 3, 0.07, 2.76, 0.3f, 9.0f, 0.0f, 0.18f);
}

void dawn(float* o, int n) {
    const double notes[] = {392.0, 493.88, 587.33, 783.99, 987.77};
    arpeggio(o, n, notes, 5, 0.16, 2.0, 0.2f, 2.2f, 200.0f, 0.12f);
}

void error(float* o, int n) {
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        // At 0.1 s a 220 Hz tone has run 22 cycles and a 175 Hz tone 17.5, and their third
        // partials 66 and 52.5. All of them cross zero there, so the pitch changes without a jump
        // in level. Other pitches or another switch time would lose this.
        double f = td < 0.1 ? 220.0 : 175.0;
        float v = S::tone(f, td) + S::tone(3.0 * f, td) * 0.3f;
        // The second beat swells back from where the first has decayed to: starting over at full level
        // at once would click.
        float u = static_cast<float>(std::fmod(td, 0.11));
        // ex(12, 0.11) is e^(-1.32), about 0.27, the level the first beat has reached when u wraps
        // to zero. The 0.11 here and in the fmod must stay equal.
        float from = td >= 0.11 ? S::ex(12, 0.11f) : 0.0f;
        o[i] = v * (from + (1.0f - from) * S::attack(300, u)) * S::ex(12, u) * 0.25f;
    }
}

void handbell(float* o, int n) {
    const double strikes[] = {0.0, 0.32, 0.64};
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float v = 0.0f;
        for (int k = 0; k < 3; ++k) {
            double u = td - strikes[k];
            // Strikes are in ascending order, so the first one still to come ends the search.
            if (u < 0.0) break;
            // The middle strike is higher, 1756 Hz against 1568 Hz, giving a low-high-low pattern.
            double f = 1568.0 * (k == 1 ? 1.12 : 1.0);
            float uf = static_cast<float>(u);
            // The upper partials carry an extra decay on top of the common 5.5, so they fall at
            // rates of 14.5 and 21.5. The strike starts bright and leaves a purer ring.
            float b = S::tone(f, u) + S::tone(2.76 * f, u) * S::ex(9, uf) * 0.45f + S::tone(5.4 * f, u) * S::ex(16, uf) * 0.2f;
            v += b * S::attack(900, uf) * S::ex(5.5f, uf);
        }
        o[i] = v * 0.2f;
    }
}

void horn(float* o, int n) {
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        // The vibrato of 0.4 % fades in between 0.3 and 1.0 s, and from 1.3 s on the factor sinks
        // by 3 %, from 146.8 to about 142.4. As tone multiplies f by the clip time, a given change
        // in f shifts the phase more the later it comes.
        double f = 146.8 * (1.0 + 0.004 * S::tone(5, td) * S::rise(0.3f, 1.0f, t)) * (1.0 - 0.03 * S::rise(1.3f, 2.2f, t));
        float v = S::tone(f, td) * 0.5f + S::tone(2 * f, td) * 0.3f + S::tone(3 * f, td) * 0.15f + S::tone(4 * f, td) * 0.06f;
        o[i] = v * S::rise(0.0f, 0.35f, t) * S::fade(1.4f, 2.2f, t) * 0.45f;
    }
}

void night(S::Synth& s, float* o, int n) {
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float v = 0.0f;
        for (double at : {0.0, 0.5}) {
            double u = td - at;
            if (u < 0.0) break;
            float uf = static_cast<float>(u);
            // Noise is drawn per beat that has started, so from 0.5 s on a sample takes two draws
            // instead of one.
            v += S::tone(48.0 + 40.0 * S::ex(10, uf), u) * S::ex(3.5f, uf) * 0.9f + s.noise() * S::ex(40, uf) * 0.2f;
        }
        o[i] = S::clampc(v, 0.95f);
    }
}

void alarm(float* o, int n) {
    const double ratio[] = {1.0, 2.76, 5.4, 8.93};
    const float amp[] = {1.0f, 0.5f, 0.25f, 0.12f};
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float v = 0.0f;
        for (double at : {0.0, 0.35}) {
            double u = td - at;
            if (u < 0.0) break;
            // The decay rate is 3 plus the ratio, so higher partials die sooner: 4 for the lowest,
            // 11.93 for the highest. The amplitudes add up to 1.87, so two strikes at 0.22 stay
            // below 0.83 and need no clamp.
            for (int p = 0; p < 4; ++p)
                v += amp[p] * S::tone(520.0 * ratio[p], u) * S::ex(static_cast<float>(3.0 + ratio[p]), static_cast<float>(u));
        }
        o[i] = v * 0.22f;
    }
}

void victory(float* o, int n) {
    struct Note { double at, f; float held; };
    // Start, pitch and time held at full level, sorted by start because the loop below breaks at
    // the first note not yet due.
    const Note notes[] = {{0, 392, 0.35f}, {0.3, 523.25, 0.35f}, {0.6, 659.25, 0.35f},
                          {0.9, 783.99, 0.9f}, {1.75, 659.25, 0.3f}, {2.05, 783.99, 1.3f}};
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float v = 0.0f;
        for (const Note& nt : notes) {
            double u = td - nt.at;
            if (u < 0.0) break;
            float uf = static_cast<float>(u);
            float env = S::fade(nt.held, nt.held + 0.5f, uf);
            // Skips a finished note but goes on, since later ones may still sound. The note from
            // 0.9 s is held for 0.9 s and gone at 2.3 s, by which time the notes from 1.75 and
            // 2.05 s have entered.
            if (env <= 0.0f) continue;
            float w = S::tone(nt.f, u) * 0.5f + S::tone(2 * nt.f, u) * 0.25f + S::tone(3 * nt.f, u) * 0.12f;
            v += w * S::attack(60, uf) * env * 0.16f;
        }
        // The last note would still sound at the clip's end: it dies away over the last 0.4 s instead.
        o[i] = S::clampc(v, 0.95f) * S::fade(3.0f, 3.4f, static_cast<float>(td));
    }
}

void cheer(S::Synth& s, float* o, int n) {
    struct Voice { double pitch, entry, wobble; S::Glide g; };
    Voice voices[7];
    // The random traits are drawn once, before any noise, and stay fixed for the whole clip.
    for (Voice& v : voices) {
        v.pitch = s.uniform(180.0f, 420.0f);
        // The latest entry is 0.8 s and a voice lasts 1.8 s, so the last one fades out right at
        // the 2.6 s end of the clip.
        v.entry = s.uniform(0.0f, 0.8f);
        v.wobble = s.uniform(3.0f, 7.0f);
    }
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float sum = 0.0f;
        for (Voice& v : voices) {
            double u = td - v.entry;
            // Entry times are random and unsorted, so this has to go on to the next voice rather
            // than break.
            if (u < 0.0) continue;
            float uf = static_cast<float>(u);
            float env = S::rise(0.0f, 0.1f, uf) * S::fade(1.2f, 1.8f, uf);
            // Runs before the envelope test so that the phase advances on silent samples too. It
            // returns the sine that the formula below builds on.
            float a = v.g(v.pitch * (1.0 + 0.15 * S::tone(v.wobble, u)));
            if (env <= 0.0f) continue;
            float c = v.g.harmonic(1.0, 0.25);  // the cosine: sin 2θ = 2 sin θ cos θ, sin 3θ = sin θ (3 - 4 sin² θ)
            // Gets three harmonics out of one sine and one cosine, at weights 1, 0.4 and 0.2,
            // instead of evaluating three sines for each of seven voices.
            sum += (a + 2.0f * a * c * 0.4f + a * (3.0f - 4.0f * a * a) * 0.2f) * env;
        }
        float crowd = lp(s.noise(), 0.25f) * 0.25f * S::rise(0.0f, 0.15f, t) * S::fade(1.8f, 2.6f, t);
        o[i] = S::clampc(sum * 0.08f + crowd, 0.95f);
    }
}

void tension(float* o, int n) {
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        // The frequencies in this clip fit whole cycles into its 8 s, for example 41.25 · 8 = 330,
        // 87.375 · 8 = 699 and 0.125 · 8 = 1, so the end meets the start. A new frequency must be
        // a multiple of 0.125 Hz to keep that.
        float drone = S::tone(41.25, td) * 0.35f + S::tone(82.5, td) * 0.18f + S::tone(87.375, td) * 0.1f;
        drone *= 0.6f + 0.4f * S::tone(0.125, td);
        // Restarts the heartbeat each second. The second thump comes 0.22 s after the first at 0.7
        // of its level.
        float b = static_cast<float>(S::frac(td));
        float e = S::ex(18, b);
        float beat = e + (b > 0.22f ? 0.7f * e * 52.457326f : 0.0f);  // e^(-18(b - 0.22)) = e^(-18b)·e^3.96
        float heart = S::tone(55, td) * beat * 0.55f;
        float high = S::sin_cycles(466.125 * td + 2.0 * S::tone(0.25, td) / 6.283185307179586) * 0.05f *
                     (0.5f + 0.5f * S::tone(0.375, td));
        o[i] = S::clampc((drone + heart + high) * 0.55f, 0.95f);
    }
}

void bow(S::Synth& s, float* o, int n) {
    S::Glide g;
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i * INV_R);
        float tw = g(210.0 + 260.0 * S::ex(25, t)) + g.harmonic(2.0) * 0.35f + g.harmonic(3.01) * 0.15f;
        float v = tw * S::ex(9, t) * 0.45f;
        // The two noise layers draw separately: a very short snap of the string, then a faint,
        // slower rush of air.
        v += s.noise() * S::ex(300, t) * 0.8f;
        v += s.noise() * S::ex(20, t) * 0.08f;
        o[i] = v;
    }
}

void ratchet(S::Synth& s, float* o, int n) {
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        o[i] = (s.noise() * 0.6f + S::tone(2400, td) * 0.4f) * S::ex(140, static_cast<float>(td)) * 0.7f;
    }
}

void bolt_load(S::Synth& s, float* o, int n) {
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float v = S::tone(420.0 + 300.0 * S::ex(80, t), td) * S::ex(45, t) * 0.6f;
        // The latch falls into place 70 ms after the first knock and is timed from its own start.
        // Noise is drawn only from then on.
        if (td >= 0.07) {
            double u = td - 0.07;
            v += (s.noise() * 0.5f + S::tone(3100, u) * 0.5f) * S::ex(160, static_cast<float>(u)) * 0.7f;
        }
        o[i] = S::clampc(v, 0.95f);
    }
}

void bolt_thunk(S::Synth& s, float* o, int n) {
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float v = S::tone(180.0 + 160.0 * S::ex(70, t), td) * S::ex(28, t) * 0.75f;
        // Multiplying two sines gives their difference and sum, 238 and 282 Hz, without 260 Hz
        // itself, which makes the ring rough.
        v += S::tone(260, td) * S::tone(22, td) * S::ex(9, t) * 0.35f;
        v += s.noise() * S::ex(120, t) * 0.5f;
        o[i] = S::clampc(v, 0.95f);
    }
}

void harpoon(S::Synth& s, float* o, int n) {
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float v = S::tone(140.0 - 60.0 * td, td) * S::ex(9, t) * 0.6f;
        v += lp(s.noise(), 0.35f) * S::rise(0.0f, 0.02f, t) * S::ex(7, t) * 0.5f;
        v += s.noise() * S::ex(120, t);
        o[i] = v * 0.7f;
    }
}

void cannon(S::Synth& s, float* o, int n) {
    // A filter remembers its past output, so each layer needs its own; sharing one would blend
    // crack and rumble together.
    S::Lp crack, rumble;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float v = crack(s.noise(), 0.3f) * S::ex(30, t) * 1.3f;
        v += S::tone(55.0 - 20.0 * td, td) * S::ex(4, t) * 0.9f;
        // Such a small coefficient lets little of the noise through, hence the gain of 2.2.
        v += rumble(s.noise(), 0.025f) * 2.2f * S::ex(2.2f, t);
        // The attack comes before the clamp and lasts around a millisecond, enough to keep the
        // noise from starting with a hard step.
        o[i] = S::clampc(v * S::attack(800, t), 0.98f);
    }
}

void boom(S::Synth& s, float* o, int n) {
    S::Lp a, b;
    S::Glide g;
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i * INV_R);
        float x = s.noise();
        // The coefficient falls from 0.27, and the added 0.02 keeps it off zero, so the tail still
        // rumbles: at 1.4 s it is about 0.024.
        float v = b(a(x, 0.25f * S::ex(3, t) + 0.02f), 0.3f) * 2.2f * S::ex(2.2f, t);
        v += g(55.0 + 90.0 * S::ex(10, t)) * S::ex(4, t) * 1.2f;
        // The same x also feeds the filters, so the blast and the rumble come from one noise
        // signal, unlike in cannon.
        v += x * S::ex(40, t) * 0.8f;
        o[i] = S::clampc(v * 0.8f, 0.98f);
    }
}

void fuse(float* o, int n) {
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        o[i] = (S::tone(1850, td) * 0.6f + S::tone(3700, td) * 0.15f) * S::attack(300, t) * S::ex(22, t) * 0.5f;
    }
}

void creak(S::Synth& s, float* o, int n) {
    S::Glide g;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float sine = g(180.0 + 90.0 * S::tone(1.3, td) + s.uniform(-20.0f, 20.0f));
        // A pulse that is high for 12 % of each cycle averages 0.12; subtracting that centres the
        // wave on zero. It reads g.ph, so the glide must be advanced first.
        float pulse = (S::frac(g.ph) < 0.12 ? 1.0f : 0.0f) - 0.12f + sine * 0.2f;
        o[i] = pulse * S::rise(0.0f, 0.08f, t) * S::fade(0.55f, 0.9f, t) * 0.45f;
    }
}

void thud(S::Synth& s, float* o, int n) {
    S::Lp lp;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float v = S::tone(60.0 - 25.0 * td, td) * 0.8f + lp(s.noise(), 0.04f) * 1.2f;
        o[i] = v * S::ex(5.5f, t) * S::attack(400, t) * 0.8f;
    }
}

void thunder(S::Synth& s, float* o, int n) {
    S::Lp crack, roll;
    for (int i = 0; i < n; ++i) {
        double td = i * INV_R;
        float t = static_cast<float>(td);
        float v = crack(s.noise(), 0.12f) * S::ex(9, t) * 0.9f;
        // The swell moves between 0.2 and 1.0 at around 1.7 Hz, and the slow phase shift keeps the
        // rolls from coming at even intervals.
        float swell = 0.6f + 0.4f * S::sin_cycles(1.7 * td + 2.0 * S::tone(0.6, td) / 6.283185307179586);
        v += roll(s.noise(), 0.015f) * 3.0f * swell * S::fade(0.8f, 3.6f, t);
        o[i] = S::clampc(v * S::attack(60, t) * 0.85f, 0.95f);
    }
}

void rain(S::Synth& s, float* o, int n) {
    S::Lp lp;
    float prev = 0.0f;
    for (int i = 0; i < n; ++i) {
        float r = s.noise();
        // The low-pass gives the body of the rain, and the difference between neighbouring samples
        // adds only the fine hiss.
        float v = lp(r, 0.35f) * 0.28f + (r - prev) * 0.06f;
        prev = r;
        // Now and then a sample gets a sudden lift of 0.3 to 0.7, heard as a single drop.
        if (s.gate(0.0009f)) v += s.uniform(0.3f, 0.7f);
        o[i] = v;
    }
    // The clip's end blends into its start: the loop from 0.3 s then runs on without a seam.
    const int x = static_cast<int>(SoundBank::length_of(0.3));
    // With at least 2x samples the first and last x do not overlap, so the blend reads start
    // samples it has not changed. A shorter clip is left unblended.
    if (n >= 2 * x)
        for (int i = 0; i < x; ++i) {
            float w = static_cast<float>(i) / static_cast<float>(x);
            // At i = 0 the end keeps its own sample, halfway it is an even mix, and the last one
            // is almost o[x - 1]. The sample that continues it is therefore o[x], at 0.3 s, not
            // o[0].
            o[n - x + i] = o[n - x + i] * (1.0f - w) + o[i] * w;
        }
    // Scaling and clamping wait until after the blend, so the blended part is limited in the same
    // way as the rest.
    for (int i = 0; i < n; ++i) o[i] = S::clampc(o[i] * 0.7f, 0.9f);
}

void bubbles(S::Synth& s, float* o, int n) {
    for (int k = 0; k < 14; ++k) {
        // The latest bubble ends at 1.45 + 0.12 = 1.57 s, inside the 1.6 s recipe. Bubbles overlap
        // freely and are added, so the buffer has to be zero beforehand.
        double start = s.uniform(0.0f, 1.45f);
        double f = s.uniform(300.0f, 900.0f);
        int a = static_cast<int>(start * R);
        int len = static_cast<int>(0.12 * R);
        for (int j = 0; j < len && a + j < n; ++j) {
            double u = j * INV_R;
            // The phase is f·(u + 12u²), so the pitch rises as f·(1 + 24u): a 600 Hz bubble ends
            // near 2330 Hz, by when it has decayed to under 1 %.
            o[a + j] += S::tone(f * (1.0 + 12.0 * u), u) * S::ex(40, static_cast<float>(u)) * 0.35f;
        }
    }
}

}  // namespace

// Built once, on the first call, and kept for the life of the program. Many envelopes contain the
// lengths given here, such as the fades ending at 3.4 s in victory and 2.6 s in cheer, so a new
// length needs a matching change in the generator.
const std::vector<SoundBank::Recipe>& SoundBank::_signals() {
    static const std::vector<Recipe> r = {
        {"hover", 0.05, [](Synth&, float* o, int n) { tone_blip(o, n, 950.0, 0.12f); }},
        {"click", 0.09, click},
        {"award", 0.7, award},
        {"upgrade", 0.7, upgrade},
        {"buy", 0.5, buy},
        {"error", 0.22, error},
        {"handbell", 1.6, handbell},
        {"horn", 2.2, horn},
        {"night", 1.6, night},
        {"dawn", 2.0, dawn},
        {"alarm", 1.4, alarm},
        {"victory", 3.4, victory},
        {"cheer", 2.6, cheer},
        {"tension", 8.0, tension},
        {"bow", 0.4, bow},
        {"ratchet", 0.06, ratchet},
        {"bolt_load", 0.16, bolt_load},
        {"bolt_thunk", 0.32, bolt_thunk},
        {"harpoon", 0.6, harpoon},
        {"cannon", 1.6, cannon},
        {"boom", 1.4, boom},
        {"fuse", 0.12, fuse},
        {"creak", 0.9, creak},
        {"thud", 0.8, thud},
        {"thunder", 3.6, thunder},
        {"rain", 4.0, rain},
        {"bubbles", 1.6, bubbles},
    };
    return r;
}

}  // namespace game
