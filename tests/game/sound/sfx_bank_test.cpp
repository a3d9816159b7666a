/*
 * Checks the synthesised sound bank against a table of expected clips, then against rules on how
 * the samples must behave: lengths, loudness, loop seams, quiet edges and repeatable noise. The
 * fixture builds the bank once from a fixed seed and the tests only read it, so they can run in
 * any order. Some tests also synthesise clips or build a second bank with a generator of their
 * own, which leaves the shared clips untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/rng.h"
#include "game/sound/sound_bank.h"

using namespace game;

namespace {

// A loop_begin of 0 or more is the sample to which playback returns from the clip's end.
struct Row { const char* name; double seconds; int64_t loop_begin; };  // loop_begin -1: plays once

// Only three rows loop. "rain" returns to sample 6615, which is 0.3 s at 22050 Hz, so its opening
// is heard once; "fire_loop" and "tension" repeat from their first sample.
const Row BANK[] = {{"chop", 0.22, -1},        {"chop2", 0.22, -1},        {"leaves", 0.45, -1},     {"fall", 1.3, -1},
                    {"pickup", 0.16, -1},      {"hover", 0.05, -1},        {"click", 0.09, -1},      {"whoosh", 0.22, -1},
                    {"weapon_shell", 0.2, -1}, {"weapon_stone", 0.45, -1}, {"weapon_air", 0.32, -1}, {"weapon_heavy", 0.5, -1},
                    {"critical", 0.42, -1},    {"grow", 0.5, -1},          {"step", 0.12, -1},       {"step_sand", 0.18, -1},
                    {"step_grass", 0.16, -1},  {"step_stone", 0.1, -1},    {"step_water", 0.3, -1},  {"dash", 0.26, -1},
                    {"award", 0.7, -1},        {"dig", 0.32, -1},          {"stone", 0.28, -1},      {"upgrade", 0.7, -1},
                    {"crab_click", 0.32, -1},  {"snap", 0.12, -1},         {"crab_hit", 0.25, -1},   {"crab_die", 0.7, -1},
                    {"splash", 0.7, -1},       {"hurt", 0.35, -1},         {"coin", 0.3, -1},        {"handbell", 1.6, -1},
                    {"horn", 2.2, -1},         {"night", 1.6, -1},         {"dawn", 2.0, -1},        {"bow", 0.4, -1},
                    {"wood_hit", 0.3, -1},     {"ratchet", 0.06, -1},      {"bolt_load", 0.16, -1},  {"bolt_thunk", 0.32, -1},
                    {"break", 1.1, -1},        {"build", 0.5, -1},         {"buy", 0.5, -1},         {"error", 0.22, -1},
                    {"alarm", 1.4, -1},        {"shadow", 1.2, -1},        {"shadow_hit", 0.3, -1},  {"shadow_die", 1.0, -1},
                    {"stomp", 0.45, -1},       {"golem", 1.6, -1},         {"golem_die", 1.8, -1},   {"boom", 1.4, -1},
                    {"fuse", 0.12, -1},        {"fizz", 0.8, -1},          {"burrow", 0.5, -1},      {"ignite", 0.6, -1},
                    {"kraken_roar", 2.4, -1},  {"kraken_growl", 1.1, -1},  {"kraken_hurt", 0.5, -1}, {"tentacle", 0.7, -1},
                    {"victory", 3.4, -1},      {"fire_loop", 3.0, 0},      {"tension", 8.0, 0},      {"thud", 0.8, -1},
                    {"creak", 0.9, -1},        {"cheer", 2.6, -1},         {"harpoon", 0.6, -1},     {"spider", 0.35, -1},
                    {"spider_hiss", 0.45, -1}, {"spider_die", 0.5, -1},    {"web_spit", 0.3, -1},    {"queen_roar", 1.3, -1},
                    {"bubbles", 1.6, -1},      {"gull", 0.9, -1},          {"bear_roar", 1.5, -1},   {"bear_grunt", 0.45, -1},
                    {"boar", 0.55, -1},        {"bear_die", 1.4, -1},      {"boar_die", 0.7, -1},    {"bat", 0.32, -1},
                    {"bees", 1.2, -1},         {"cannon", 1.6, -1},        {"thunder", 3.6, -1},     {"ink", 0.9, -1},
                    {"rain", 4.0, 6615}};

class Bank : public ::testing::Test {
protected:
    // Building runs every recipe, so it is done once for the suite. The seed matters:
    // BuiltAsOneClipAfterAnother starts its own generator from the same 7 and expects identical
    // samples.
    static void SetUpTestSuite() {
        eng::Rng rng(7);
        clips = new SoundBank::Clips(SoundBank::build(rng));
    }
    static void TearDownTestSuite() { delete clips; }
    static SoundBank::Clips* clips;
};
SoundBank::Clips* Bank::clips = nullptr;

}  // namespace

// 0.7 has no exact binary form: in double the product with 22050 falls just short of 15435 and is
// cut to 15434, while float arithmetic would round it up to 15435. 0.45 s gives 9922.5, cut to
// 9922.
TEST_F(Bank, LengthRuleIsTheWholePartInDoublePrecision) {
    struct Case { double seconds; int64_t samples; } cases[] = {{0.7, 15434}, {0.45, 9922}, {0.3, 6615}, {3.0, 66150}, {0.06, 1323}};
    for (auto c : cases) EXPECT_EQ(SoundBank::length_of(c.seconds), c.samples) << c.seconds;
}

TEST_F(Bank, EveryClipAsListed) {
    // The bank's own; a creature kind adds a voice of its own (the firefly's "buzz") from its class.
    ASSERT_EQ(std::size(BANK), 85u);
    EXPECT_EQ(clips->size(), 85u);
    EXPECT_EQ(SoundBank::names().size(), 85u);
    // A repeated name would still count towards the list's size; the set drops it and comes out
    // smaller.
    std::set<std::string> names(SoundBank::names().begin(), SoundBank::names().end());
    EXPECT_EQ(names.size(), 85u);
    for (const Row& row : BANK) {
        SCOPED_TRACE(row.name);
        auto it = clips->find(row.name);
        ASSERT_NE(it, clips->end());
        const eng::AudioClip& c = *it->second;
        // Repeats the length rule with its own arithmetic in double, so a change to length_of
        // alone cannot move both sides.
        EXPECT_EQ(c.length(), static_cast<int64_t>(row.seconds * 22050.0));
        EXPECT_EQ(c.mix_rate(), 22050);
        EXPECT_EQ(c.has_loop(), row.loop_begin >= 0);
        if (row.loop_begin >= 0) {
            EXPECT_EQ(c.loop_begin(), row.loop_begin);
            EXPECT_EQ(c.loop_end(), c.length());
        }
        int peak = 0;
        double energy = 0.0;
        for (int16_t s : c.samples()) {
            peak = std::max(peak, std::abs(static_cast<int>(s)));
            energy += static_cast<double>(s) * s;
        }
        // Leaves a little headroom under the 16-bit limit of 32767.
        EXPECT_LE(peak, 32000);
        EXPECT_GT(peak, 600);  // not silent
        // The root mean square catches a clip that has one loud spike but is otherwise almost
        // empty, which the peak check would let through.
        EXPECT_GT(std::sqrt(energy / c.length()), 30.0);
    }
}

TEST_F(Bank, RawValuesAreFinite) {
    eng::Rng rng(11);
    for (const std::string& name : SoundBank::names()) {
        auto v = SoundBank::synthesise(name, rng);
        ASSERT_FALSE(v.empty()) << name;
        // Checked on the floats, because a NaN or infinity could no longer be recognised once
        // converted to 16-bit samples.
        EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); })) << name;
    }
    // An unknown name yields an empty result.
    EXPECT_TRUE(SoundBank::synthesise("nope", rng).empty());
}

// The jump from the last sample back to the loop's start may be no larger than the 99th percentile
// of the clip's own sample-to-sample steps, so the limit adapts to how rough each sound is.
TEST_F(Bank, LoopSeamsHaveNoClick) {
    for (const char* name : {"rain", "fire_loop", "tension"}) {
        SCOPED_TRACE(name);
        const eng::AudioClip& c = *clips->at(name);
        const auto& s = c.samples();
        std::vector<int> steps;
        for (size_t i = 1; i < s.size(); ++i) steps.push_back(std::abs(s[i] - s[i - 1]));
        // Only the one ranked element is needed, so a partial sort is enough. "fire_loop" has
        // 66150 samples and so 66149 steps, which puts the percentile at index 65487.
        std::nth_element(steps.begin(), steps.begin() + steps.size() * 99 / 100, steps.end());
        int p99 = steps[steps.size() * 99 / 100];
        int seam = std::abs(s[static_cast<size_t>(c.loop_begin())] - s[static_cast<size_t>(c.loop_end() - 1)]);
        EXPECT_LE(seam, p99);
    }
}

// A clip that starts or stops away from silence clicks: every clip steps in from it and every one-shot
// back to it by a hair; a loop from its first sample joins itself instead. A strike keeps its snap.
TEST_F(Bank, ClipsStartAndEndInSilence) {
    for (const Row& row : BANK) {
        SCOPED_TRACE(row.name);
        const auto& s = clips->at(row.name)->samples();
        EXPECT_EQ(SoundBank::loop_begin(row.name), row.loop_begin);
        // Three cases follow from loop_begin: a one-shot is checked at both ends, "rain" only at
        // its start because its end runs on into the loop, and a loop from sample 0 at neither.
        // The limit of 64 is about 0.2 % of full scale.
        if (row.loop_begin != 0) {
            EXPECT_LE(std::abs(s.front()), 64);
        }
        if (row.loop_begin < 0) {
            EXPECT_LE(std::abs(s.back()), 64);
        }
    }
    const auto& snap = clips->at("snap")->samples();
    // 0.004 s is 88 samples: the fade-in has to be short enough for the strike to pass 8000 within
    // them.
    EXPECT_GT(*std::max_element(snap.begin(), snap.begin() + SoundBank::length_of(0.004)), 8000);
}

// Cuts inside a clip: the second beat of "error" rises again instead of jumping back to full level, and
// the fanfare's last note dies away before the clip ends.
TEST_F(Bank, NoCutInsideOrAtTheEndOfASignal) {
    const auto& err = clips->at("error")->samples();
    // Largest jump between neighbouring samples in [from, to). Each sample is compared with the
    // one before it, so from must be at least 1.
    auto largest_step = [&](int64_t from, int64_t to) {
        int m = 0;
        for (int64_t i = from; i < to; ++i)
            m = std::max(m, std::abs(err[static_cast<size_t>(i)] - err[static_cast<size_t>(i - 1)]));
        return m;
    };
    const int64_t beat = SoundBank::length_of(0.11);
    // The second beat starts at sample 2425. The eight steps around it may not exceed the largest
    // step found 80 to 300 samples later, where the beat is under way; a jump straight to full
    // level would stand out.
    EXPECT_LE(largest_step(beat - 4, beat + 4), largest_step(beat + 80, beat + 300));
    const auto& fanfare = clips->at("victory")->samples();
    int peak = 0;
    double tail = 0.0;
    for (int16_t v : fanfare) peak = std::max(peak, std::abs(static_cast<int>(v)));
    const size_t last = static_cast<size_t>(SoundBank::length_of(0.05));
    for (size_t i = fanfare.size() - last; i < fanfare.size(); ++i) tail += static_cast<double>(fanfare[i]) * fanfare[i];
    // The last 1102 samples, 0.05 s, must average under 2 % of the clip's peak as a root mean
    // square.
    EXPECT_LT(std::sqrt(tail / static_cast<double>(last)), 0.02 * peak);
}

TEST_F(Bank, ShapesTheGameReliesOn) {
    // "fall": silence between the cracking and the thump.
    const auto& fall = clips->at("fall")->samples();
    // The gap has to be exactly zero from sample 11026 to 12126. The + 1 leaves out the sample at
    // the 0.5 s boundary itself.
    for (int64_t i = SoundBank::length_of(0.5) + 1; i < SoundBank::length_of(0.55); ++i) ASSERT_EQ(fall[static_cast<size_t>(i)], 0) << i;
    // Two builds differ in their noise but not in their lengths.
    eng::Rng other(8);
    auto again = SoundBank::build(other);
    // Seed 8 against the suite's 7: clips that use noise must differ, which shows that the
    // generator passed in really reaches the recipes.
    EXPECT_NE(again.at("cheer")->samples(), clips->at("cheer")->samples());
    EXPECT_EQ(again.at("cheer")->length(), clips->at("cheer")->length());
    EXPECT_NE(again.at("bubbles")->samples(), clips->at("bubbles")->samples());
}

// The noiseless recipes are made on a helper thread: the bank must hold what one clip after another in
// building order, all from the same generator, gives.
TEST_F(Bank, BuiltAsOneClipAfterAnother) {
    // One generator runs through all the names, so each noisy clip depends on how many values the
    // clips before it drew. Reordering names(), or adding a draw to one recipe, changes the later
    // noisy clips; the bank and this loop have to agree on that order, and the comparison is
    // exact, sample for sample.
    eng::Rng rng(7);
    for (const std::string& name : SoundBank::names()) {
        std::vector<float> v = SoundBank::synthesise(name, rng);
        ASSERT_TRUE(clips->count(name)) << name;
        EXPECT_EQ(clips->at(name)->samples(), eng::AudioClip::from_floats(v)->samples()) << name;
    }
}
