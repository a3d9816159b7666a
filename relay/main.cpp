/*
 * Turns the command line into ServerOptions, prepares the process for many sockets, then listens
 * and runs the server until it stops. Options come in name and value pairs, and a later one
 * overrides an earlier. A bad command line exits with 2, a failed listen with 1, and a normal stop
 * with 0.
 */
#include "relay/limits.h"
#include "relay/relay_server.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

void usage()
{
    std::fprintf(stderr,
                 "usage: tidefall-relay [--host H] [--port P] [--idle-timeout S] [--threads N] "
                 "[--send-budget-mib M] [--per-address N]\n");
}

// A whole number in [lo, hi], or false.
bool parse_count(const char* value, unsigned lo, unsigned hi, unsigned& out)
{
    // from_chars takes no leading space or plus sign, and no minus for an unsigned; the end check
    // refuses trailing text such as "80x". Overflow comes back as an error. out may already be
    // written when the result is false.
    const auto end = value + std::strlen(value);
    const auto [ptr, ec] = std::from_chars(value, end, out);
    return ec == std::errc() && ptr == end && out >= lo && out <= hi;
}

// Thousands of sockets need more descriptors than a shell usually grants.
void raise_fd_limit()
{
    rlimit lim{};
    // A process may raise its soft limit up to the hard one without privileges. Failure is
    // ignored: the old limit then stays.
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
}

} // namespace

int main(int argc, char** argv)
{
    relay::ServerOptions options;
    options.idle_timeout_s = relay::IDLE_TIMEOUT_S;
    // hardware_concurrency may return 0 when the count is unknown.
    options.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Every option needs a value, so a lone last word ends in the usage text.
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const char* value = argv[++i];
        if (arg == "--host") {
            options.host = value;
        } else if (arg == "--port") {
            unsigned port = 0;
            // Port 0 lets the system choose a free port, which is why the line printed after
            // listening asks the server for its port.
            if (!parse_count(value, 0, 65535, port)) {
                usage();
                return 2;
            }
            options.port = static_cast<std::uint16_t>(port);
        } else if (arg == "--threads") {
            unsigned threads = 0;
            if (!parse_count(value, 1, 256, threads)) {
                usage();
                return 2;
            }
            options.threads = static_cast<int>(threads);
        } else if (arg == "--send-budget-mib") {
            unsigned mib = 0;
            if (!parse_count(value, 1, 1u << 20, mib)) {
                usage();
                return 2;
            }
            // MiB to bytes: 128 becomes 134217728.
            options.send_budget_bytes = static_cast<std::size_t>(mib) << 20;
        } else if (arg == "--per-address") {
            unsigned n = 0;
            if (!parse_count(value, 1, 1u << 20, n)) {
                usage();
                return 2;
            }
            options.per_address = static_cast<int>(n);
        } else if (arg == "--idle-timeout") {
            char* end = nullptr;
            const double s = std::strtod(value, &end);
            // Written as !(s > 0.0) so that NaN is refused too; infinity fails the upper bound.
            if (end == value || *end != '\0' || !(s > 0.0) || s > 86400.0) {
                usage();
                return 2;
            }
            options.idle_timeout_s = s;
        } else {
            usage();
            return 2;
        }
    }

    // By default, writing to a socket whose peer has gone can raise SIGPIPE and end the process;
    // ignored, the write returns an error instead.
    std::signal(SIGPIPE, SIG_IGN);
    raise_fd_limit();
    relay::RelayServer server(options);
    std::string error;
    if (!server.listen(error)) {
        std::fprintf(stderr, "tidefall-relay: cannot listen on %s:%u: %s\n", options.host.c_str(),
                     static_cast<unsigned>(options.port), error.c_str());
        return 1;
    }
    std::printf("tidefall-relay listening on %s:%u\n", options.host.c_str(), static_cast<unsigned>(server.port()));
    // run() blocks, and stdout into a pipe or file is buffered, so the line could otherwise stay
    // unseen until exit.
    std::fflush(stdout);
    server.run();
    return 0;
}
