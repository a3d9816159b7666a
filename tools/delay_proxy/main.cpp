// tidefall-delay-proxy: plays a networked run as if the relay were far away. Start the relay, then
//   tidefall-delay-proxy --to 127.0.0.1:RELAYPORT [--port N] [--delay-ms 150] [--jitter-ms 40] [--seed S]
// and point a client at the printed address (the game's --duo-server, or the "server" setting).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "tools/delay_proxy/delay_proxy.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    tidefall_tools::DelayProxy::Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--to") {
            const auto colon = v.rfind(':');
            if (colon == std::string::npos) break;
            o.to_host = v.substr(0, colon);
            o.to_port = static_cast<std::uint16_t>(std::atoi(v.c_str() + colon + 1));
        } else if (k == "--port") {
            o.listen_port = static_cast<std::uint16_t>(std::atoi(v.c_str()));
        } else if (k == "--delay-ms") {
            o.delay_ms = std::atof(v.c_str());
        } else if (k == "--jitter-ms") {
            o.jitter_ms = std::atof(v.c_str());
        } else if (k == "--seed") {
            o.seed = std::strtoull(v.c_str(), nullptr, 10);
        }
    }
    if (o.to_port == 0 || o.delay_ms < 0.0 || o.jitter_ms < 0.0 || o.jitter_ms > o.delay_ms) {
        std::fprintf(stderr,
                     "usage: tidefall-delay-proxy --to HOST:PORT [--port N] [--delay-ms D] [--jitter-ms J<=D] [--seed S]\n");
        return 2;
    }
    tidefall_tools::DelayProxy proxy(o);
    if (!proxy.start()) {
        std::fprintf(stderr, "tidefall-delay-proxy: cannot listen\n");
        return 1;
    }
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::printf("delay proxy (%.0f ± %.0f ms) on %s\n", o.delay_ms, o.jitter_ms, proxy.url().c_str());
    std::fflush(stdout);
    while (!g_stop) ::pause();
    proxy.stop();
    return 0;
}
