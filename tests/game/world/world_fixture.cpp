/*
 * Extends the core fixture's set-up with sound and a running record of banners.
 */
#include "game/world/world_fixture.h"

#include "engine/audio/audio_server.h"
#include "game/core/game_state.h"

namespace game_test {

void WorldFixture::SetUp() {
    CoreFixture::SetUp();
    eng::AudioServer::get().reset_buses();
    sfx = tree->add_singleton<game::Sfx>();
    gs->banner.connect(gs, [this](std::string title, std::string sub, eng::Color) {
        // Both lists grow together, so one index finds a title and its subtitle.
        banners.push_back(title);
        subtitles.push_back(sub);
    });
}

}  // namespace game_test
