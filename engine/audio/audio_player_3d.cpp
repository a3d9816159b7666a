/*
 * Passes the node's position to the mixer at each prepare, so a moving sound is panned and
 * attenuated afresh for each mixed block.
 */
#include "engine/audio/audio_player_3d.h"

#include <cmath>

namespace eng {

void AudioPlayer3D::set_unit_size(float u) {
    if (std::isfinite(u) && u > 0.0f) _voice.unit_size = u;
}

void AudioPlayer3D::set_max_distance(float d) {
    if (std::isfinite(d) && d >= 0.0f) _voice.max_distance = d;
}

bool AudioPlayer3D::_voice_prepare(AudioVoice& v) {
    AudioPlayback::_voice_prepare(v);
    v.positional = true;
    v.world_position = get_global_position();
    return can_process();
}

}  // namespace eng
