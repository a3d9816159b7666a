#pragma once
#include "tests/build_dir.h"
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace nettest {

// The real relay binary on a free loopback port, stopped when this goes away. Header-only: the relay
// benchmark starts it the same way. Four event loops (so members of one room are served by different
// loops) unless TIDEFALL_RELAY_THREADS or `extra_args` say otherwise.
class RelayProcess {
public:
    explicit RelayProcess(std::vector<std::string> extra_args = {});
    ~RelayProcess();
    RelayProcess(const RelayProcess&) = delete;
    RelayProcess& operator=(const RelayProcess&) = delete;

    bool running() const { return _port != 0; }
    std::uint16_t port() const { return _port; }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(_port) + "/"; }
    int pid() const { return _pid; }
    // Whether the process is still alive (it must survive whatever the tests throw at it).
    bool alive() const;
    void stop();

    static std::string binary_path();

private:
    int _pid = -1;
    std::uint16_t _port = 0;
};

inline std::string RelayProcess::binary_path()
{
    return build_dir() + "/tidefall-relay";
}

inline RelayProcess::RelayProcess(std::vector<std::string> extra_args)
{
    int out[2];
    if (pipe(out) != 0)
        return;
    const char* threads = std::getenv("TIDEFALL_RELAY_THREADS");
    // Every test's connections come from this one address: no cap unless `extra_args` set one.
    std::vector<std::string> args{binary_path(),   "--port", "0", "--threads", threads != nullptr && *threads ? threads : "4",
                                  "--per-address", "100000"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    _pid = fork();
    if (_pid == 0) {
        // A test that crashes must not leave its relay behind: it would hold the test's output
        // open and keep ctest waiting until its time-out.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    if (_pid < 0) {
        close(out[0]);
        return;
    }
    // The relay prints one line once it listens; the port is its last number.
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 5000) > 0) {
        char buf[256];
        const ssize_t got = read(out[0], buf, sizeof(buf));
        if (got <= 0)
            break;
        line.append(buf, static_cast<std::size_t>(got));
    }
    close(out[0]);
    const auto colon = line.rfind(':');
    if (colon != std::string::npos)
        _port = static_cast<std::uint16_t>(std::atoi(line.c_str() + colon + 1));
}

inline bool RelayProcess::alive() const { return _pid > 0 && waitpid(_pid, nullptr, WNOHANG) == 0; }

inline void RelayProcess::stop()
{
    if (_pid <= 0)
        return;
    kill(_pid, SIGTERM);
    waitpid(_pid, nullptr, 0);
    _pid = -1;
}

inline RelayProcess::~RelayProcess() { stop(); }

} // namespace nettest
