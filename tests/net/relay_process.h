#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nettest {

// The real relay binary on a free loopback port, stopped when this goes away.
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

} // namespace nettest
