/*
 * Makes short test clips at 22050 Hz and mixes the shared server's output into a buffer that the
 * tests can inspect.
 */
#pragma once
#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_server.h"

namespace audio_test {

inline std::shared_ptr<eng::AudioClip> sine_clip(double freq, double seconds, float amp = 0.5f) {
    std::vector<float> s(static_cast<size_t>(seconds * 22050.0));
    // Each clip starts at phase zero; it loops without a jump only if it holds whole cycles.
    for (size_t i = 0; i < s.size(); ++i) s[i] = amp * static_cast<float>(std::sin(2.0 * M_PI * freq * i / 22050.0));
    return eng::AudioClip::from_floats(s);
}

inline std::shared_ptr<eng::AudioClip> flat_clip(double seconds, float value = 0.5f) {
    return eng::AudioClip::from_floats(std::vector<float>(static_cast<size_t>(seconds * 22050.0), value));
}

// Mixes `frames` stereo frames from the server.
inline std::vector<float> pull(int frames) {
    // Two floats a frame, left then right, so 480 frames give 960 values.
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    eng::AudioServer::get().mix_into(out.data(), frames);
    return out;
}

}  // namespace audio_test
