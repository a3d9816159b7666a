/*
 * Drives one voice on behalf of a player node. Stopping, restarting and changing the stream all
 * cut the voice first, so the server can copy what was sounding before its state changes.
 */
#include "engine/audio/audio_playback.h"

#include <cmath>

#include "engine/audio/audio_server.h"

namespace eng {

AudioPlayback::~AudioPlayback() { _audio_exit(); }

void AudioPlayback::_cut() {
    // Must come before playing is cleared, because the server ignores a voice that is not playing.
    if (_voice.playing && _voice.reg_id) AudioServer::get()._release(_voice);
    _voice.playing = false;
}

void AudioPlayback::set_stream(std::shared_ptr<const AudioClip> clip) {
    _cut();
    _voice.generator.reset();
    _voice.clip = std::move(clip);
}

void AudioPlayback::set_generator(std::shared_ptr<AudioGenerator> gen) {
    _cut();
    _voice.clip.reset();
    _voice.generator = std::move(gen);
}

void AudioPlayback::set_volume_db(float db) {
    if (std::isnan(db)) return;
    _volume_db = db;
    _voice.volume = AudioServer::db_to_linear(db);
}

void AudioPlayback::set_pitch_scale(float p) {
    if (std::isfinite(p) && p > 0.0f) _voice.pitch = p;
}

void AudioPlayback::play(float from) {
    if (!_voice.clip && !_voice.generator) return;
    _cut();
    _voice.start(std::isfinite(from) ? from : 0.0f);
}

void AudioPlayback::stop() { _cut(); }

bool AudioPlayback::_voice_prepare(AudioVoice& v) {
    // Looked up by name at each prepare, so a bus added later is found; an unknown name gives -1,
    // which the mixer plays on bus 0.
    v.bus = AudioServer::get().get_bus_index(_bus);
    return true;
}

void AudioPlayback::_audio_enter() { AudioServer::get()._register(&_voice); }

void AudioPlayback::_audio_exit() {
    if (!_voice.reg_id) return;
    if (_voice.playing) AudioServer::get()._release(_voice);  // it plays on when the node comes back
    // Zeroes reg_id, so the destructor's call after a tree exit returns early.
    AudioServer::get()._unregister(&_voice);
}

}  // namespace eng
