// Load on the relay: N rooms of four players at game rates over loopback. Each member sends 20 packets a
// second to all others, the host 20 more; every packet carries its send time, so the receivers measure
// the relay's latency. Reports message rates, latency percentiles and the relay's CPU and memory.
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "tests/net/relay_process.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

constexpr int MEMBERS = 4;
constexpr auto MEMBER_INTERVAL = std::chrono::milliseconds(50); // 20 packets a second
constexpr auto HOST_INTERVAL = std::chrono::milliseconds(25);   // 20 more for the host
constexpr std::size_t BODY_BYTES = 64;                          // about one player-state message
constexpr double WARMUP_S = 1.0;

double env_or(const char* name, double fallback)
{
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::atof(v) : fallback;
}

// utime and stime of a process in seconds ("self" for this one).
std::pair<double, double> process_cpu_seconds(const std::string& pid)
{
    std::ifstream f("/proc/" + pid + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const auto close_paren = s.rfind(')');
    if (close_paren == std::string::npos)
        return {0, 0};
    std::istringstream rest(s.substr(close_paren + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; rest >> field; ++i) {
        if (i == 14)
            utime = std::atof(field.c_str());
        if (i == 15) {
            stime = std::atof(field.c_str());
            break;
        }
    }
    const auto tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    return {utime / tick, stime / tick};
}

// The relay process as the tests start it, plus what its /proc entries say.
struct Relay : nettest::RelayProcess {
    Relay() : RelayProcess({"--idle-timeout", "600"}) {}

    std::pair<double, double> cpu_seconds() const { return process_cpu_seconds(std::to_string(pid())); }

    // Seconds the relay's thread was ready to run but waited for a CPU (a busy machine, not the relay).
    double runqueue_wait_seconds() const
    {
        std::ifstream f("/proc/" + std::to_string(pid()) + "/schedstat");
        double on_cpu = 0, waited = 0;
        f >> on_cpu >> waited;
        return waited / 1e9;
    }

    // A "VmRSS"-style line of /proc/<pid>/status, in MiB.
    double status_mib(const char* key) const
    {
        std::ifstream f("/proc/" + std::to_string(pid()) + "/status");
        std::string line;
        while (std::getline(f, line)) {
            if (line.rfind(key, 0) == 0)
                return std::atof(line.c_str() + std::strlen(key) + 1) / 1024.0;
        }
        return 0;
    }
};

struct Player {
    explicit Player(asio::io_context& ioc) : ws(ioc) {}
    websocket::stream<tcp::socket> ws;
    beast::flat_buffer buf;
    std::deque<std::shared_ptr<const std::string>> queue;
    bool writing = false;
    bool dead = false;
    Clock::time_point next_send;
    Clock::duration interval{};
};

struct Results {
    std::uint64_t sent = 0, received = 0;
    std::vector<std::uint32_t> latency_us;
    bool failed = false;
};

class Worker {
public:
    Worker(std::uint16_t port, int rooms, bool spin, std::atomic<bool>& recording)
        : _port(port), _rooms(rooms), _spin(spin), _recording(recording), _tick(_ioc)
    {
    }

    // Blocking: connects the players of this worker's rooms, creates and joins.
    bool set_up(std::uint64_t seed)
    {
        const tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), _port);
        for (int r = 0; r < _rooms; ++r) {
            std::string room_id;
            for (int m = 0; m < MEMBERS; ++m) {
                auto p = std::make_unique<Player>(_ioc);
                error_code ec;
                p->ws.next_layer().connect(ep, ec);
                if (ec)
                    return fail("connect: " + ec.message());
                p->ws.next_layer().set_option(tcp::no_delay(true), ec);
                p->ws.handshake("127.0.0.1", "/", ec);
                if (ec)
                    return fail("handshake: " + ec.message());
                nlohmann::json msg = m == 0 ? nlohmann::json{{"t", "create"}, {"name", "bench"}, {"nick", "host"},
                                                             {"look", {0, 0, 1}}, {"ver", "bench"}, {"max", 4}}
                                            : nlohmann::json{{"t", "join"}, {"room", room_id}, {"nick", "p"},
                                                             {"look", {1, 1, 2}}, {"ver", "bench"}};
                p->ws.text(true);
                p->ws.write(asio::buffer(msg.dump()), ec);
                if (!ec)
                    p->ws.read(p->buf, ec);
                if (ec)
                    return fail("room: " + ec.message());
                const auto answer = nlohmann::json::parse(
                    std::string(static_cast<const char*>(p->buf.cdata().data()), p->buf.size()), nullptr, false);
                p->buf.consume(p->buf.size());
                if (m == 0)
                    room_id = answer.value("room", "");
                else if (answer.value("t", "") != "joined")
                    return fail("join refused: " + answer.dump());
                p->interval = m == 0 ? HOST_INTERVAL : MEMBER_INTERVAL;
                _players.push_back(std::move(p));
            }
        }
        // Spread the senders over the period so the load is even, as with real players.
        std::uint64_t x = seed;
        const auto now = Clock::now();
        for (auto& p : _players) {
            x = x * 6364136223846793005ull + 1442695040888963407ull;
            p->next_send = now + std::chrono::microseconds((x >> 33) % 50000);
        }
        return true;
    }

    void start()
    {
        for (auto& p : _players)
            read(*p);
        arm_tick();
        _thread = std::thread([this] {
            if (!_spin)
                return static_cast<void>(_ioc.run());
            // Receivers that never sleep: the relay's sends then pay no wake-ups, as with remote players.
            while (!_ioc.stopped()) {
                if (_ioc.poll() == 0)
                    std::this_thread::yield();
            }
        });
    }

    void stop()
    {
        asio::post(_ioc, [this] {
            _stopping = true;
            _tick.cancel();
            for (auto& p : _players) {
                p->dead = true;
                error_code ignored;
                p->ws.next_layer().close(ignored);
            }
        });
        _thread.join();
    }

    Results& results() { return _results; }
    const std::string& error() const { return _error; }

private:
    bool fail(std::string why)
    {
        _error = std::move(why);
        _results.failed = true;
        return false;
    }

    bool broken(Player& p, const error_code& ec)
    {
        if (ec && !p.dead) {
            p.dead = true;
            _results.failed = true;
        }
        return p.dead;
    }

    void read(Player& p)
    {
        p.ws.async_read(p.buf, [this, &p](const error_code& ec, std::size_t) {
            if (broken(p, ec))
                return;
            const auto data = p.buf.cdata();
            if (!p.ws.got_text() && data.size() >= 4 + sizeof(std::int64_t) && _recording.load(std::memory_order_relaxed)) {
                std::int64_t sent_ns = 0;
                std::memcpy(&sent_ns, static_cast<const char*>(data.data()) + 4, sizeof(sent_ns));
                const auto now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
                _results.latency_us.push_back(static_cast<std::uint32_t>(std::max<std::int64_t>(0, now_ns - sent_ns) / 1000));
                ++_results.received;
            }
            p.buf.consume(p.buf.size());
            read(p);
        });
    }

    void send(Player& p)
    {
        auto frame = std::make_shared<std::string>(4 + BODY_BYTES, '\0'); // target 0: all others
        const auto now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
        std::memcpy(frame->data() + 4, &now_ns, sizeof(now_ns));
        p.queue.push_back(std::move(frame));
        if (_recording.load(std::memory_order_relaxed))
            ++_results.sent;
        write_next(p);
    }

    void write_next(Player& p)
    {
        if (p.writing || p.queue.empty() || p.dead)
            return;
        p.writing = true;
        p.ws.binary(true);
        p.ws.async_write(asio::buffer(*p.queue.front()), [this, &p](const error_code& ec, std::size_t) {
            p.writing = false;
            if (broken(p, ec))
                return;
            p.queue.pop_front();
            write_next(p);
        });
    }

    void arm_tick()
    {
        _tick.expires_after(std::chrono::milliseconds(1));
        _tick.async_wait([this](const error_code& ec) {
            if (ec || _stopping)
                return;
            const auto now = Clock::now();
            for (auto& p : _players) {
                if (!p->dead && p->next_send <= now) {
                    send(*p);
                    p->next_send += p->interval;
                }
            }
            arm_tick();
        });
    }

    std::uint16_t _port;
    int _rooms;
    bool _spin;
    std::atomic<bool>& _recording;
    asio::io_context _ioc{1};
    asio::steady_timer _tick;
    bool _stopping = false;
    std::vector<std::unique_ptr<Player>> _players;
    std::thread _thread;
    Results _results;
    std::string _error;
};

void raise_fd_limit()
{
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
}

void BM_RelayRooms(benchmark::State& state)
{
    const int rooms = static_cast<int>(state.range(0));
    const double seconds = std::clamp(env_or("RELAY_BENCH_SECONDS", 5.0), 0.5, 60.0);
    const int threads = std::clamp(static_cast<int>(env_or("RELAY_BENCH_THREADS", 4)), 1, 16);
    const bool spin = env_or("RELAY_BENCH_SPIN", 0) != 0;
    raise_fd_limit();
    for (auto _ : state) {
        Relay relay;
        if (!relay.running()) {
            state.SkipWithError("relay did not start");
            return;
        }
        std::atomic<bool> recording{false};
        std::vector<std::unique_ptr<Worker>> workers;
        for (int t = 0; t < threads; ++t) {
            const int share = rooms / threads + (t < rooms % threads ? 1 : 0);
            workers.push_back(std::make_unique<Worker>(relay.port(), share, spin, recording));
        }
        std::vector<std::thread> setup;
        for (std::size_t t = 0; t < workers.size(); ++t)
            setup.emplace_back([&, t] { workers[t]->set_up(0x9E3779B97F4A7C15ull * (t + 1)); });
        for (auto& s : setup)
            s.join();
        for (auto& w : workers) {
            if (!w->error().empty()) {
                state.SkipWithError(("set-up failed: " + w->error()).c_str());
                return;
            }
        }
        for (auto& w : workers)
            w->start();
        std::this_thread::sleep_for(std::chrono::duration<double>(WARMUP_S));

        const auto cpu0 = relay.cpu_seconds();
        const double wait0 = relay.runqueue_wait_seconds();
        const auto own0 = process_cpu_seconds("self");
        const auto t0 = Clock::now();
        recording = true;
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        recording = false;
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        const auto cpu1 = relay.cpu_seconds();
        const double waited = relay.runqueue_wait_seconds() - wait0;
        const auto own1 = process_cpu_seconds("self");
        const double user = cpu1.first - cpu0.first, sys = cpu1.second - cpu0.second;
        const double rss = relay.status_mib("VmRSS:"), hwm = relay.status_mib("VmHWM:");
        for (auto& w : workers)
            w->stop();

        Results all;
        for (auto& w : workers) {
            auto& r = w->results();
            all.sent += r.sent;
            all.received += r.received;
            all.failed = all.failed || r.failed;
            all.latency_us.insert(all.latency_us.end(), r.latency_us.begin(), r.latency_us.end());
        }
        if (all.failed || all.latency_us.empty()) {
            state.SkipWithError("a connection failed under load");
            return;
        }
        auto& lat = all.latency_us;
        const auto pct = [&](double q) {
            const auto k = static_cast<std::size_t>(q * static_cast<double>(lat.size() - 1));
            std::nth_element(lat.begin(), lat.begin() + static_cast<std::ptrdiff_t>(k), lat.end());
            return lat[k] / 1000.0;
        };
        state.SetIterationTime(wall);
        state.counters["connections"] = rooms * MEMBERS;
        state.counters["in_msg/s"] = static_cast<double>(all.sent) / wall;
        state.counters["out_msg/s"] = static_cast<double>(all.received) / wall;
        state.counters["p50_ms"] = pct(0.50);
        state.counters["p99_ms"] = pct(0.99);
        state.counters["max_ms"] = *std::max_element(lat.begin(), lat.end()) / 1000.0;
        state.counters["relay_cpu_%"] = 100.0 * (user + sys) / wall;
        state.counters["relay_sys_%"] = 100.0 * sys / wall;
        state.counters["relay_cpu_wait_%"] = 100.0 * waited / wall;
        state.counters["driver_cpu_%"] = 100.0 * (own1.first + own1.second - own0.first - own0.second) / wall;
        state.counters["delivered_%"] = all.sent > 0 ? 100.0 * static_cast<double>(all.received) / (3.0 * static_cast<double>(all.sent)) : 0;
        state.counters["relay_rss_MiB"] = rss;
        state.counters["relay_hwm_MiB"] = hwm;
    }
}

} // namespace

// RELAY_BENCH_ROOMS="100,200,1000" picks the room counts, RELAY_BENCH_SECONDS the measured time of each,
// RELAY_BENCH_THREADS the driver's threads, RELAY_BENCH_SPIN=1 receivers that never sleep.
int main(int argc, char** argv)
{
    const char* list = std::getenv("RELAY_BENCH_ROOMS");
    std::istringstream rooms(list != nullptr && *list != '\0' ? list : "100,200,1000");
    auto* bench = benchmark::RegisterBenchmark("BM_RelayRooms", BM_RelayRooms);
    for (std::string item; std::getline(rooms, item, ',');)
        bench->Arg(std::clamp(std::atoi(item.c_str()), 1, 4000));
    bench->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
