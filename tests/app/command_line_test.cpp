// The game's command line: --help prints the usage and quits, an unknown flag is an error; both
// before any window opens. A headless run starts with the whole sound bank.
#include <gtest/gtest.h>

#include "app/game_main.h"
#include "game/sound/sfx.h"
#include "tests/temp_dir.h"

TEST(CommandLine, HelpPrintsTheUsageAndUnknownFlagsFail) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(game_main({"--help"}), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("usage: tidefall"), std::string::npos);
    EXPECT_NE(out.find("--dev-night"), std::string::npos);
    for (const char* bad : {"--bogus", "-x", "--dev-nite"}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(game_main({"--headless", bad}), 2) << bad;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string("unknown option ") + bad), std::string::npos) << err;
        EXPECT_NE(err.find("usage: tidefall"), std::string::npos);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(game_main({"--frames", "x"}), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("--frames needs"), std::string::npos);
}

// A run of the game starts with every creature kind's own voice in the sound bank beside the bank's
// own (the firefly's hum is the firefly's, not the bank's).
TEST(CommandLine, TheGameStartsWithTheKindsOwnVoices) {
    TempDir dir("voices");
    bool heard = false;
    EXPECT_EQ(game_main({"--headless", "--frames", "1", "--user-dir", dir.str()},
                        [&](eng::SceneTree&) {
                            const game::Sfx* sfx = game::Sfx::get();
                            heard = sfx && sfx->get_stream("buzz") && sfx->get_stream("crab_click");
                        }),
              0);
    EXPECT_TRUE(heard);
}
