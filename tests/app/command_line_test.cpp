// The game's command line: --help prints the usage and quits, an unknown flag is an error; both
// before any window opens.
#include <gtest/gtest.h>

#include "app/game_main.h"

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
