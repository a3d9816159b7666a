#pragma once
#include "engine/audio/audio_playback.h"
#include "engine/scene/node.h"

namespace eng {

// A flat player: same level on both ears. Like every player it holds while its node cannot
// process (a pausable node in a paused tree); give it ALWAYS to play through pauses.
class AudioPlayer : public Node, public AudioPlayback {
public:
    using Node::Node;
    void _enter_tree() override { _audio_enter(); }
    void _exit_tree() override { _audio_exit(); }
    bool _voice_prepare(AudioVoice& v) override {
        AudioPlayback::_voice_prepare(v);
        return can_process();
    }
};

}  // namespace eng
