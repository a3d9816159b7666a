#pragma once
#include <memory>
#include <string>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_generator.h"
#include "engine/audio/audio_voice.h"
#include "engine/core/signal.h"

namespace eng {

// What every player node shares: a voice, its stream, bus, level and pitch, and `finished`.
// The node registers the voice with the server while it is inside the tree.
class AudioPlayback : public AudioVoiceOwner {
public:
    AudioPlayback() { _voice.owner = this; }
    ~AudioPlayback() override;
    AudioPlayback(const AudioPlayback&) = delete;
    AudioPlayback& operator=(const AudioPlayback&) = delete;

    // A clip, or a generator whose frames the owner pushes. Setting one stops playback.
    void set_stream(std::shared_ptr<const AudioClip> clip);
    const std::shared_ptr<const AudioClip>& get_stream() const { return _voice.clip; }
    void set_generator(std::shared_ptr<AudioGenerator> gen);
    const std::shared_ptr<AudioGenerator>& get_generator() const { return _voice.generator; }
    // The generator being fed (null when playing a clip): frames_available and push_buffer.
    AudioGenerator* get_stream_playback() const { return _voice.generator.get(); }

    void set_bus(const std::string& name) { _bus = name; }
    const std::string& get_bus() const { return _bus; }
    void set_volume_db(float db);
    float get_volume_db() const { return _volume_db; }
    void set_pitch_scale(float p);
    float get_pitch_scale() const { return _voice.pitch; }

    // Plays a looping clip through to its loop end once, then finishes like a one-shot.
    void set_play_once(bool once) { _voice.once = once; }
    bool is_play_once() const { return _voice.once; }

    // From `from` seconds; restarts when already playing. Nothing happens without a stream. Whatever
    // a restart, a stop or another stream cuts short fades out in the mixer.
    void play(float from = 0.0f);
    void stop();
    bool is_playing() const { return _voice.playing; }
    double get_playback_position() const { return _voice.position_seconds(); }

    // Once when a one-shot clip ends; looping clips and generators play on.
    Signal<> finished;

    bool _voice_prepare(AudioVoice& v) override;
    void _voice_finished() override { finished.emit(); }

protected:
    void _audio_enter();
    void _audio_exit();
    AudioVoice _voice;

private:
    void _cut();  // stops, leaving what was heard to fade out

    std::string _bus = "Master";
    float _volume_db = 0.0f;
};

}  // namespace eng
