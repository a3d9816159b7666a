#pragma once
#include <cstdint>
#include <memory>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_generator.h"
#include "engine/core/math.h"

namespace eng {

struct AudioVoice;

// Whoever owns a voice (the player nodes). Called on the main thread by the mixer.
class AudioVoiceOwner {
public:
    virtual ~AudioVoiceOwner() = default;
    // Before each mix call: refresh position data; false holds the voice where it is (paused).
    virtual bool _voice_prepare(AudioVoice& voice) = 0;
    // A one-shot clip reached its end (after the mix call that ended it).
    virtual void _voice_finished() = 0;
};

// One sound being played: what, where in it, how loud, and the mixer's running state.
struct AudioVoice {
    AudioVoiceOwner* owner = nullptr;
    std::shared_ptr<const AudioClip> clip;
    std::shared_ptr<AudioGenerator> generator;
    bool playing = false;
    bool once = false;  // a looping clip plays to its end once
    float volume = 1.0f;  // linear
    float pitch = 1.0f;
    int bus = 0;

    // Positional voices: inverse-distance fall-off and panning from the listener.
    bool positional = false;
    Vec3 world_position{0.0f};
    float unit_size = 1.0f;
    float max_distance = 0.0f;  // 0: no limit

    // Mixer state.
    int64_t pos_i = 0;   // clip sample
    uint32_t pos_f = 0;  // fraction of a sample, 32 bits
    float gain_l = 0.0f, gain_r = 0.0f;
    bool fresh = true;  // first block after a start: no gain ramp
    bool held = false;  // its owner held it at the last mix (paused)
    Vec2 gen_prev{0.0f}, gen_cur{0.0f};
    double gen_frac = 0.0;
    uint64_t reg_id = 0;

    void start(double from_seconds) {
        pos_i = 0;
        pos_f = 0;
        if (clip && from_seconds > 0.0) {
            double s = from_seconds * clip->mix_rate();
            if (s < static_cast<double>(clip->length())) {
                pos_i = static_cast<int64_t>(s);
                pos_f = static_cast<uint32_t>((s - static_cast<double>(pos_i)) * 4294967296.0);
            } else {
                pos_i = clip->length();
            }
        }
        gen_prev = gen_cur = Vec2(0.0f);
        gen_frac = 0.0;
        fresh = true;
        playing = true;
    }
    double position_seconds() const {
        if (!clip || clip->mix_rate() <= 0) return 0.0;
        return (static_cast<double>(pos_i) + pos_f / 4294967296.0) / clip->mix_rate();
    }
};

}  // namespace eng
