/*
 * Runs the relay binary as a child process and learns its port from the line it prints. The
 * constructor blocks until that line, end of output or a timeout; without a colon in the output
 * the port stays unset. The destructor ends the child through stop().
 */
#include "net/relay_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace nettest {

std::string RelayProcess::binary_path()
{
    if (const char* dir = std::getenv("TIDEFALL_BUILD_DIR"); dir != nullptr && *dir != '\0')
        return std::string(dir) + "/tidefall-relay";
    // Run by hand: the test binary sits in <build>/tests.
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string path = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
    // Two cuts: /b/tests/t becomes /b/tests, then /b, giving /b/tidefall-relay.
    path = path.substr(0, path.rfind('/'));
    return path.substr(0, path.rfind('/')) + "/tidefall-relay";
}

RelayProcess::RelayProcess(std::vector<std::string> extra_args)
{
    int out[2];
    if (pipe(out) != 0)
        return;
    std::vector<std::string> args{binary_path(), "--port", "0"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    _pid = fork();
    if (_pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // _exit skips the exit handlers and stdio buffers copied from the test process by fork.
        _exit(127);
    }
    // With this end left open, a child that died early would never show as end of output.
    close(out[1]);
    if (_pid < 0) {
        close(out[0]);
        return;
    }
    // The relay prints one line once it listens; the port is its last number.
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    // The line may come in pieces; the 5 seconds apply to each wait, not the total.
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

bool RelayProcess::alive() const { return _pid > 0 && waitpid(_pid, nullptr, WNOHANG) == 0; }

void RelayProcess::stop()
{
    if (_pid <= 0)
        return;
    kill(_pid, SIGTERM);
    waitpid(_pid, nullptr, 0);
    // Makes a second call, such as the destructor's, do nothing.
    _pid = -1;
}

RelayProcess::~RelayProcess() { stop(); }

} // namespace nettest
