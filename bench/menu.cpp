// Start-up of the title screen: from exec of `tidefall` to its first complete frame, with the live
// island preview and with the drawn seascape. The game runs one frame and quits; the time is wall
// time to the exit, so it holds the whole start (window, shaders, theme, textures, the scene).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/data_paths.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path user_dir(bool live) {
    fs::path d = fs::temp_directory_path() / ("tidefall_bench_menu_" + std::to_string(::getpid()) + (live ? "_live" : "_drawn"));
    fs::create_directories(d);
    std::ofstream(d / "settings.cfg") << "[settings]\nmenu_3d=" << (live ? "true" : "false") << "\n";
    return d;
}

bool run_once(const fs::path& dir) {
    const std::string exe = (std::filesystem::path(eng::data_dir()).parent_path() / "tidefall").string();
    std::vector<std::string> args = {exe, "--frames", "1", "--user-dir", dir.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_MenuStartUp(benchmark::State& state) {
    const bool live = state.range(0) != 0;
    const fs::path dir = user_dir(live);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!run_once(dir)) {
            state.SkipWithError("tidefall did not start");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.SetLabel(live ? "live island preview" : "drawn seascape");
    fs::remove_all(dir);
}
BENCHMARK(BM_MenuStartUp)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
