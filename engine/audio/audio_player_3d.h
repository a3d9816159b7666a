#pragma once
#include "engine/audio/audio_playback.h"
#include "engine/scene/node3d.h"

namespace eng {

// A positional player. Level: unit_size / max(distance, unit_size) (the set level within
// unit_size, 6 dB less per doubling beyond), silent beyond max_distance (0: no limit); panned
// from the listener. Holds while its node cannot process, like the flat player.
class AudioPlayer3D : public Node3D, public AudioPlayback {
public:
    using Node3D::Node3D;

    void set_unit_size(float u);
    float get_unit_size() const { return _voice.unit_size; }
    void set_max_distance(float d);
    float get_max_distance() const { return _voice.max_distance; }

    void _enter_tree() override { _audio_enter(); }
    void _exit_tree() override { _audio_exit(); }
    bool _voice_prepare(AudioVoice& v) override;
};

}  // namespace eng
