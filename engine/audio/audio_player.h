#pragma once
#include "engine/audio/audio_playback.h"
#include "engine/scene/node.h"

namespace eng {

// A flat player: same level on both ears, plays on while the tree is paused.
class AudioPlayer : public Node, public AudioPlayback {
public:
    using Node::Node;
    void _enter_tree() override { _audio_enter(); }
    void _exit_tree() override { _audio_exit(); }
};

}  // namespace eng
