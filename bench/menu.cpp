// Start-up of the title screen, with the live island preview and with the drawn seascape: the game runs
// with --startup-report, which prints its milestones in ms since exec and quits once the title is
// complete. The iteration time is exec to the first frame on screen; the counters give the preview's
// first picture and the whole start (wall time, as a player waits for it).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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

// Milestone name -> ms since exec, as the game printed them.
using Marks = std::map<std::string, double>;

bool run_once(const fs::path& dir, Marks& marks) {
    const std::string exe = (std::filesystem::path(eng::data_dir()).parent_path() / "tidefall").string();
    const std::string out = (dir / "startup.txt").string();
    std::vector<std::string> args = {exe, "--startup-report", "--user-dir", dir.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int err = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (err != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    std::ifstream in(out);
    std::string word, step;
    double ms = 0;
    marks.clear();
    while (in >> word >> step >> ms)
        if (word == "startup") marks[step] = ms;
    return marks.count("first_frame") && marks.count("complete");
}

void BM_MenuStartUp(benchmark::State& state) {
    const bool live = state.range(0) != 0;
    const fs::path dir = user_dir(live);
    double first = 0, preview = 0, complete = 0;
    int n = 0;
    Marks marks;
    for (auto _ : state) {
        if (!run_once(dir, marks)) {
            state.SkipWithError("tidefall did not start");
            break;
        }
        state.SetIterationTime(marks["first_frame"] / 1000.0);
        first += marks["first_frame"];
        preview += marks.count("preview") ? marks["preview"] : marks["first_frame"];
        complete += marks["complete"];
        ++n;
    }
    if (n > 0) {
        state.counters["first_frame_ms"] = first / n;
        if (live) state.counters["preview_ms"] = preview / n;
        state.counters["complete_ms"] = complete / n;
    }
    state.SetLabel(live ? "live island preview" : "drawn seascape");
    fs::remove_all(dir);
}
BENCHMARK(BM_MenuStartUp)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
