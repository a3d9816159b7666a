// Load on the relay: N rooms of four players at game rates over loopback, against a relay with T event
// loops. Each member sends 20 packets a second to all others, the host 20 more; every packet carries
// its send time, so the receivers measure the relay's latency. Reports message rates, latency
// percentiles and the relay's CPU and memory.
// The attack cases run one hostile load each while a normal room of two members keeps playing, and
// report that room's latency.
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
#include <csignal>
#include <functional>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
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

// Who is in a room and how often each sends.
struct Shape {
    // Includes the host, who is the first member of each room.
    int members = 4;
    Clock::duration member_every = std::chrono::milliseconds(50); // 20 packets a second
    // An interval of 25 ms makes 40 packets a second in all.
    Clock::duration host_every = std::chrono::milliseconds(25);   // 20 more for the host
};
// Follows a 4-byte target in each frame; its first 8 bytes hold the send time.
constexpr std::size_t BODY_BYTES = 64;                          // about one player-state message
// Lets connections and send queues reach a steady state before anything is counted.
constexpr double WARMUP_S = 1.0;

// Sender and receivers are in this process and read the same steady clock, so their stamps can be
// subtracted directly, even across threads.
std::int64_t now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

double env_or(const char* name, double fallback)
{
    // An empty variable counts as unset. Text that is not a number becomes 0, not the fallback, so
    // callers clamp: RELAY_BENCH_SECONDS=abc measures for 0.5 s.
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::atof(v) : fallback;
}

void raise_fd_limit()
{
    // Lifts the soft limit to the hard one, which needs no privileges and is inherited by child
    // processes. 2,000 rooms of four need 8,000 sockets in the driver alone. A failure is not
    // reported here; it would show up as connections that cannot be opened.
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
}

// The measured time of each case.
double measured_seconds() { return std::clamp(env_or("RELAY_BENCH_SECONDS", 5.0), 0.5, 60.0); }

// utime and stime of a process in seconds ("self" for this one).
std::pair<double, double> process_cpu_seconds(const std::string& pid)
{
    std::ifstream f("/proc/" + pid + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself hold spaces or a ')', so counting
    // fields starts after the last one. Skipping two characters lands on field 3, which is why the
    // loop below begins at 3.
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
    // The kernel counts in clock ticks: at 100 ticks a second, 250 ticks are 2.5 s.
    const auto tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    return {utime / tick, stime / tick};
}

// The relay process as the tests start it, plus what its /proc entries say.
struct Relay : nettest::RelayProcess {
    explicit Relay(int threads) : RelayProcess(args(threads)) {}

    // Static because it runs while the base class is being constructed, before this object's own
    // part exists.
    static std::vector<std::string> args(int threads)
    {
        raise_fd_limit(); // for the driver's sockets and the relay it starts
        return {"--idle-timeout", "600", "--threads", std::to_string(threads)};
    }

    std::pair<double, double> cpu_seconds() const { return process_cpu_seconds(std::to_string(pid())); }

    // Seconds the relay's threads were ready to run but waited for a CPU (a busy machine, not the relay).
    double runqueue_wait_seconds() const
    {
        // Sums the second number of each thread's schedstat, the nanoseconds spent waiting on a
        // run queue. The figure grows from thread start, so only the difference of two readings
        // describes a span.
        double waited = 0;
        const std::string tasks = "/proc/" + std::to_string(pid()) + "/task";
        for (const auto& task : std::filesystem::directory_iterator(tasks)) {
            std::ifstream f(task.path() / "schedstat");
            double on_cpu = 0, w = 0;
            if (f >> on_cpu >> w)
                waited += w;
        }
        return waited / 1e9;
    }

    // A "VmRSS"-style line of /proc/<pid>/status, in MiB.
    double status_mib(const char* key) const
    {
        // `key` includes the colon. The file gives kB, so "VmRSS:   20480 kB" returns 20; atof
        // skips the padding and stops at the unit. A missing line or file gives 0.
        std::ifstream f("/proc/" + std::to_string(pid()) + "/status");
        std::string line;
        while (std::getline(f, line)) {
            if (line.rfind(key, 0) == 0)
                return std::atof(line.c_str() + std::strlen(key) + 1) / 1024.0;
        }
        return 0;
    }
};

// One connection of a room. After start() only the worker's io thread touches it, so nothing here
// is locked. Handlers hold references to it, so it must stay at one address until that thread has
// ended.
struct Player {
    explicit Player(asio::io_context& ioc) : ws(ioc) {}
    websocket::stream<tcp::socket> ws;
    beast::flat_buffer buf;
    // Frames wait here because a WebSocket stream allows only one asynchronous write at a time.
    // The front one stays until its write completes.
    std::deque<std::shared_ptr<const std::string>> queue;
    bool writing = false;
    // Set when the connection fails or is closed on purpose; no more is sent on it and further
    // errors are not counted.
    bool dead = false;
    Clock::time_point next_send;
    Clock::duration interval{};
};

// Each worker fills its own without locks; it may be read from outside only after the worker's
// thread has been joined.
struct Results {
    std::uint64_t sent = 0, received = 0;
    std::vector<std::uint32_t> latency_us;
    bool failed = false;
    int broken = 0; // connections lost
};

using Stream = websocket::stream<tcp::socket>;

// A connected WebSocket on loopback, blocking; false with `error` set when it fails. A receive buffer
// size other than 0 stands for a reader with a small window (a phone on a bad link).
bool open_stream(Stream& ws, std::uint16_t port, std::string& error, int receive_buffer = 0)
{
    // Each step runs only while `ec` is clear, so the first failure skips the rest and is the one
    // reported.
    error_code ec;
    ws.next_layer().open(tcp::v4(), ec);
    // The buffer size has to be set before connecting, because the TCP window scale is agreed in
    // the handshake.
    if (!ec && receive_buffer > 0)
        ws.next_layer().set_option(asio::socket_base::receive_buffer_size(receive_buffer), ec);
    if (!ec)
        ws.next_layer().connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port), ec);
    // Without this, small frames could be held back until earlier data is acknowledged, which
    // would add to the measured latency.
    if (!ec)
        ws.next_layer().set_option(tcp::no_delay(true), ec);
    if (!ec)
        ws.handshake("127.0.0.1", "/", ec);
    if (ec)
        error = ec.message();
    return !ec;
}

// Sends one control message and returns the answer, blocking.
nlohmann::json ask(Stream& ws, beast::flat_buffer& buf, const nlohmann::json& msg, error_code& ec)
{
    // The stream keeps this mode for later messages, so the senders choose text or binary again
    // before their own writes.
    ws.text(true);
    ws.write(asio::buffer(msg.dump()), ec);
    if (!ec)
        ws.read(buf, ec);
    if (ec)
        return {};
    auto answer = nlohmann::json::parse(std::string(static_cast<const char*>(buf.cdata().data()), buf.size()),
                                        nullptr, false);
    // Reads append to the buffer. It also serves the asynchronous reads later, so what is left of
    // this answer would end up in front of the next frame.
    buf.consume(buf.size());
    return answer;
}

// Plays the members of several rooms on one thread with an io_context of its own. The order of
// calls is fixed: set_up() on a caller's thread, start(), stop(), and then results(). Sending is
// driven by a 1 ms timer, receiving by a read chain per player.
class Worker {
public:
    // `recording` is shared by all workers and owned by the caller, so it must outlive them.
    Worker(std::uint16_t port, int rooms, bool spin, std::atomic<bool>& recording, Shape shape = {})
        : _port(port), _rooms(rooms), _spin(spin), _recording(recording), _shape(shape), _tick(_ioc)
    {
    }

    // Latency counts only packets sent from this time on (after a stall, say).
    void count_from(std::int64_t ns) { _count_from_ns = ns; }

    // Blocking: connects the players of this worker's rooms, creates and joins.
    bool set_up(std::uint64_t seed)
    {
        // Rooms are built one after another, and in each the host comes first: the joins need the
        // room id from the answer to its "create". The first failure ends the set-up with the
        // reason in _error.
        for (int r = 0; r < _rooms; ++r) {
            std::string room_id;
            for (int m = 0; m < _shape.members; ++m) {
                auto p = std::make_unique<Player>(_ioc);
                std::string why;
                if (!open_stream(p->ws, _port, why))
                    return fail("connect: " + why);
                nlohmann::json msg = m == 0 ? nlohmann::json{{"t", "create"}, {"name", "bench"}, {"nick", "host"},
                                                             {"look", {0, 0, 1}}, {"ver", "bench"}, {"max", 4}}
                                            : nlohmann::json{{"t", "join"}, {"room", room_id}, {"nick", "p"},
                                                             {"look", {1, 1, 2}}, {"ver", "bench"}};
                error_code ec;
                const auto answer = ask(p->ws, p->buf, msg, ec);
                if (ec)
                    return fail("room: " + ec.message());
                if (m == 0)
                    room_id = answer.value("room", "");
                else if (answer.value("t", "") != "joined")
                    return fail("join refused: " + answer.dump());
                // Used from the first tick on; until then next_send decides when the player
                // begins.
                p->interval = m == 0 ? _shape.host_every : _shape.member_every;
                _players.push_back(std::move(p));
            }
        }
        // Spread the senders over the period so the load is even, as with real players.
        std::uint64_t x = seed;
        // One start time for all players, so that their offsets differ only by the random part.
        // The shift uses the upper bits of the generator, as the low ones repeat quickly; the
        // remainder gives 0 to 49,999 microseconds, one member period.
        const auto now = Clock::now();
        for (auto& p : _players) {
            x = x * 6364136223846793005ull + 1442695040888963407ull;
            p->next_send = now + std::chrono::microseconds((x >> 33) % 50000);
        }
        return true;
    }

    // The first reads and the timer are queued before the thread exists, so players are never
    // touched by two threads at once. They also give the io_context work; without it run() would
    // return at once.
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
                // poll() returns how many handlers it ran. On 0 the thread offers its CPU to
                // others but does not sleep. When no work is left, poll() marks the context
                // stopped and the loop ends.
                if (_ioc.poll() == 0)
                    std::this_thread::yield();
            }
        });
    }

    // Must follow start(), since it joins the thread. Closing is posted to the io thread because
    // the streams may not be used from two threads. Once the timer is cancelled and the sockets
    // are closed, the pending handlers finish with errors, no work remains and the thread returns.
    void stop()
    {
        asio::post(_ioc, [this] {
            _stopping = true;
            _tick.cancel();
            for (auto& p : _players) {
                // Set before closing, so that the aborted reads and writes do not count as lost
                // connections.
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
    // Always returns false, so set_up() can record the reason and leave in one statement.
    bool fail(std::string why)
    {
        _error = std::move(why);
        _results.failed = true;
        return false;
    }

    // Tells a handler whether to stop. It is true for any dead player, even without an error, and
    // counts a connection once although its read and its write may both fail.
    bool broken(Player& p, const error_code& ec)
    {
        if (ec && !p.dead) {
            p.dead = true;
            _results.failed = true;
            ++_results.broken;
        }
        return p.dead;
    }

    // Reads one message and then starts itself again, so there is exactly one read pending per
    // live player.
    void read(Player& p)
    {
        p.ws.async_read(p.buf, [this, &p](const error_code& ec, std::size_t) {
            if (broken(p, ec))
                return;
            const auto data = p.buf.cdata();
            // Text messages are control messages and carry no stamp. The length check keeps the
            // copy below inside the frame: 4 bytes in front and 8 of time make at least 12.
            if (!p.ws.got_text() && data.size() >= 4 + sizeof(std::int64_t) && _recording.load(std::memory_order_relaxed)) {
                std::int64_t sent_ns = 0;
                // Copied instead of cast, because offset 4 need not be aligned for a 64-bit
                // integer.
                std::memcpy(&sent_ns, static_cast<const char*>(data.data()) + 4, sizeof(sent_ns));
                if (sent_ns >= _count_from_ns) {
                    // Stored in microseconds, with negative differences raised to 0: a packet sent
                    // 1,500,000 ns ago is recorded as 1500.
                    _results.latency_us.push_back(
                        static_cast<std::uint32_t>(std::max<std::int64_t>(0, now_ns() - sent_ns) / 1000));
                    ++_results.received;
                }
            }
            p.buf.consume(p.buf.size());
            read(p);
        });
    }

    void send(Player& p)
    {
        // 68 bytes: four zero bytes for the target, then the body, of which all but the time stamp
        // is zero too.
        auto frame = std::make_shared<std::string>(4 + BODY_BYTES, '\0'); // target 0: all others
        const auto sent_ns = now_ns();
        std::memcpy(frame->data() + 4, &sent_ns, sizeof(sent_ns));
        p.queue.push_back(std::move(frame));
        // Counted when queued, not when written. Packets under way when recording starts or ends
        // are seen by one side only, so the delivered share can differ a little from 100 %.
        if (_recording.load(std::memory_order_relaxed) && sent_ns >= _count_from_ns)
            ++_results.sent;
        write_next(p);
    }

    // Starts a write only when none is running. Both send() and the completion handler call it, so
    // whichever comes first keeps the queue moving.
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
            // Only now may the frame go: the write used its memory until completion.
            p.queue.pop_front();
            write_next(p);
        });
    }

    void arm_tick()
    {
        // Bounds how late a packet can be noticed as due; the stamp is taken in send(), so this
        // delay is not part of the latency.
        _tick.expires_after(std::chrono::milliseconds(1));
        _tick.async_wait([this](const error_code& ec) {
            if (ec || _stopping)
                return;
            const auto now = Clock::now();
            for (auto& p : _players) {
                if (!p->dead && p->next_send <= now) {
                    send(*p);
                    // Advances from the due time, not from now, so late ticks do not lower the
                    // rate: due at 100 ms and sent at 103, the next is due at 150. After a long
                    // delay a player catches up with one packet per tick.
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
    Shape _shape;
    // Atomic because the stall case changes it from the main thread while the io thread is
    // running.
    std::atomic<std::int64_t> _count_from_ns{0};
    // Declared before the timer and the players, which are bound to it: members are built in this
    // order and destroyed in reverse.
    asio::io_context _ioc{1};
    asio::steady_timer _tick;
    // Only handlers on the io thread read or write it, so a plain bool is enough.
    bool _stopping = false;
    std::vector<std::unique_ptr<Player>> _players;
    std::thread _thread;
    Results _results;
    std::string _error;
};

// What the relay spent over a measured span.
struct Span {
    // Takes the starting values on construction. The clock is read last, here and first in
    // finish(), so the time spent reading /proc stays out of the span.
    explicit Span(const Relay& r)
        : relay(r), cpu0(r.cpu_seconds()), wait0(r.runqueue_wait_seconds()), own0(process_cpu_seconds("self")),
          t0(Clock::now())
    {
    }

    void finish(benchmark::State& state)
    {
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        const auto cpu1 = relay.cpu_seconds();
        const auto own1 = process_cpu_seconds("self");
        // The readings are totals since process start, so the span's share is the difference.
        const double user = cpu1.first - cpu0.first, sys = cpu1.second - cpu0.second;
        state.SetIterationTime(wall);
        // Relative to one CPU: 2 s of CPU time over 5 s of wall time is 40 %, and several busy
        // threads can exceed 100 %.
        state.counters["relay_cpu_%"] = 100.0 * (user + sys) / wall;
        state.counters["relay_sys_%"] = 100.0 * sys / wall;
        state.counters["relay_cpu_wait_%"] = 100.0 * (relay.runqueue_wait_seconds() - wait0) / wall;
        // Shows when the driver itself is near its limit, in which case the latencies say less
        // about the relay.
        state.counters["driver_cpu_%"] = 100.0 * (own1.first + own1.second - own0.first - own0.second) / wall;
        state.counters["relay_rss_MiB"] = relay.status_mib("VmRSS:");
        state.counters["relay_hwm_MiB"] = relay.status_mib("VmHWM:");
        // Kept so that report_latency() divides by the same span.
        seconds = wall;
    }

    const Relay& relay;
    std::pair<double, double> cpu0;
    double wait0;
    std::pair<double, double> own0;
    Clock::time_point t0;
    double seconds = 0;
};

std::vector<std::unique_ptr<Worker>> start_workers(const Relay& relay, int rooms, int threads, bool spin,
                                                   std::atomic<bool>& recording, Shape shape, std::string& error)
{
    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < threads; ++t) {
        // The remainder goes to the first workers: 10 rooms on 4 threads give 3, 3, 2 and 2. With
        // fewer rooms than threads, the workers without a share are not created.
        const int share = rooms / threads + (t < rooms % threads ? 1 : 0);
        if (share > 0)
            workers.push_back(std::make_unique<Worker>(relay.port(), share, spin, recording, shape));
    }
    // Set-up blocks on every connection, so the workers do it in parallel. Each thread touches
    // only its own worker, and a different seed gives each its own send offsets.
    std::vector<std::thread> setup;
    for (std::size_t t = 0; t < workers.size(); ++t)
        setup.emplace_back([&, t] { workers[t]->set_up(0x9E3779B97F4A7C15ull * (t + 1)); });
    for (auto& s : setup)
        s.join();
    // Checked after all joins and before any start(), so workers dropped here have no running
    // thread.
    for (auto& w : workers) {
        if (!w->error().empty()) {
            error = "set-up failed: " + w->error();
            return {};
        }
    }
    // Starts sending only when every room is complete, so no worker plays while others are still
    // connecting.
    for (auto& w : workers)
        w->start();
    return workers;
}

// Stops the workers and writes rates and latency; false when nothing was measured.
bool report_latency(benchmark::State& state, std::vector<std::unique_ptr<Worker>>& workers, double wall,
                    int receivers_per_packet)
{
    // Joining every io thread first is what makes the results readable without locks.
    for (auto& w : workers)
        w->stop();
    Results all;
    for (auto& w : workers) {
        auto& r = w->results();
        all.sent += r.sent;
        all.received += r.received;
        all.failed = all.failed || r.failed;
        all.broken += r.broken;
        all.latency_us.insert(all.latency_us.end(), r.latency_us.begin(), r.latency_us.end());
    }
    // Written before the early return, so callers can see losses even when no latency was
    // measured.
    state.counters["lost_connections"] = all.broken;
    if (all.latency_us.empty())
        return false;
    auto& lat = all.latency_us;
    // Each call partly reorders the samples, which does not matter because every percentile
    // selects anew. With 1,001 samples the 0.99 quantile is index 990. Dividing by 1000 turns
    // microseconds into milliseconds.
    const auto pct = [&](double q) {
        const auto k = static_cast<std::size_t>(q * static_cast<double>(lat.size() - 1));
        std::nth_element(lat.begin(), lat.begin() + static_cast<std::ptrdiff_t>(k), lat.end());
        return lat[k] / 1000.0;
    };
    state.counters["in_msg/s"] = static_cast<double>(all.sent) / wall;
    state.counters["out_msg/s"] = static_cast<double>(all.received) / wall;
    state.counters["p50_ms"] = pct(0.50);
    state.counters["p99_ms"] = pct(0.99);
    state.counters["max_ms"] = *std::max_element(lat.begin(), lat.end()) / 1000.0;
    // One packet should arrive at every other member: in a room of four, 100 packets sent mean 300
    // expected.
    state.counters["delivered_%"] =
        all.sent > 0 ? 100.0 * static_cast<double>(all.received) / (receivers_per_packet * static_cast<double>(all.sent))
                     : 0;
    return true;
}

// Each case runs against a relay started for it alone, so memory and CPU figures carry nothing
// over from the previous case.
void BM_RelayRooms(benchmark::State& state)
{
    const int rooms = static_cast<int>(state.range(0));
    const int relay_threads = static_cast<int>(state.range(1));
    const double seconds = measured_seconds();
    const int threads = std::clamp(static_cast<int>(env_or("RELAY_BENCH_THREADS", 4)), 1, 16);
    const bool spin = env_or("RELAY_BENCH_SPIN", 0) != 0;
    for (auto _ : state) {
        Relay relay(relay_threads);
        if (!relay.running()) {
            state.SkipWithError("relay did not start");
            return;
        }
        // Declared before the workers, which keep a reference to it and are destroyed first.
        std::atomic<bool> recording{false};
        std::string error;
        auto workers = start_workers(relay, rooms, threads, spin, recording, Shape{}, error);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(WARMUP_S));
        Span span(relay);
        recording = true;
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        // Recording ends and the span is closed before the workers are stopped, so the relay's
        // work on thousands of closing connections is not charged to the measurement.
        recording = false;
        span.finish(state);
        state.counters["connections"] = rooms * Shape{}.members;
        // report_latency() must run first: it stops the workers and writes the counter tested in
        // the second half. Even a single lost connection fails the case, since the remaining load
        // would no longer match its name.
        if (!report_latency(state, workers, span.seconds, Shape{}.members - 1) ||
            state.counters["lost_connections"] > 0) {
            state.SkipWithError("a connection failed under load");
            return;
        }
    }
}

// ---- Hostile load ----

// Hostile connections on a thread of their own. Each sends its payload every so often (skipping a turn
// while the last one is still going out) and reads and forgets whatever comes, unless it never reads.
class Attack {
public:
    explicit Attack(std::uint16_t port) : _port(port), _tick(_ioc) {}

    using Payload = std::function<std::shared_ptr<const std::string>()>;

    // Connects (blocking) and, when `first` is given, sends it and waits for the answer; the room id of a
    // "created" answer is returned through `room`.
    bool add(Payload payload, bool text, Clock::duration every, bool reads = true, const nlohmann::json& first = {},
             std::string* room = nullptr)
    {
        // Until it is added to the list at the end, the connection belongs to this call, so each
        // early return closes it.
        auto c = std::make_unique<Conn>(_ioc);
        // A connection that never reads gets a 64 KiB receive buffer, so it fills soon and what is
        // sent to it has to wait at the relay.
        if (!open_stream(c->ws, _port, _error, reads ? 0 : 64 * 1024))
            return false;
        // The default argument is a null JSON value, meaning that nothing is sent at set-up.
        if (!first.is_null()) {
            error_code ec;
            const auto answer = ask(c->ws, c->buf, first, ec);
            if (ec || answer.value("t", "") == "error") {
                _error = ec ? ec.message() : answer.dump();
                return false;
            }
            if (room != nullptr)
                *room = answer.value("room", "");
        }
        c->payload = std::move(payload);
        c->text = text;
        c->every = every;
        c->reads = reads;
        // The first payload goes out one interval after set-up, not at once. With an interval of
        // an hour, none falls due during a run.
        c->next = Clock::now() + every;
        _conns.push_back(std::move(c));
        return true;
    }

    void start()
    {
        for (auto& c : _conns) {
            // Without a pending read, the data stays in the socket's buffers, and this is how a
            // connection that never reads is played.
            if (c->reads)
                read(*c);
        }
        arm_tick();
        _thread = std::thread([this] { _ioc.run(); });
    }

    void stop()
    {
        // Closing runs on the io thread, which owns the connections. With the timer and sockets
        // ended, its handlers run out and the join returns.
        asio::post(_ioc, [this] {
            _stopping = true;
            _tick.cancel();
            for (auto& c : _conns) {
                error_code ignored;
                c->ws.next_layer().close(ignored);
            }
        });
        _thread.join();
    }

    int broken() const { return _broken; }
    const std::string& error() const { return _error; }

private:
    struct Conn {
        explicit Conn(asio::io_context& ioc) : ws(ioc) {}
        Stream ws;
        beast::flat_buffer buf;
        Payload payload;
        bool text = false, reads = true, writing = false, dead = false;
        Clock::duration every{};
        Clock::time_point next;
    };

    // Counts a connection once, and not at all when stop() closed it. The counter is a plain int,
    // so broken() is to be read after stop().
    void lost(Conn& c)
    {
        if (!c.dead && !_stopping)
            ++_broken;
        c.dead = true;
    }

    void read(Conn& c)
    {
        c.ws.async_read(c.buf, [this, &c](const error_code& ec, std::size_t) {
            if (ec)
                return lost(c);
            c.buf.consume(c.buf.size());
            read(c);
        });
    }

    void arm_tick()
    {
        _tick.expires_after(std::chrono::milliseconds(2));
        _tick.async_wait([this](const error_code& ec) {
            if (ec || _stopping)
                return;
            const auto now = Clock::now();
            for (auto& c : _conns) {
                // An empty payload marks a connection that only occupies its place. One still
                // writing keeps its due time and sends at the first tick after the write ends.
                if (c->dead || c->writing || !c->payload || c->next > now)
                    continue;
                // Set from now, unlike Worker's schedule, so missed turns are dropped and not
                // caught up.
                c->next = now + c->every;
                auto data = c->payload();
                c->writing = true;
                c->ws.text(c->text);
                // The handler captures `data` so that the bytes outlive the write. The reference
                // to the connection stays valid because the list holds pointers.
                c->ws.async_write(asio::buffer(*data), [this, &c = *c, data](const error_code& e, std::size_t) {
                    c.writing = false;
                    if (e)
                        lost(c);
                });
            }
            arm_tick();
        });
    }

    std::uint16_t _port;
    asio::io_context _ioc{1};
    asio::steady_timer _tick;
    std::vector<std::unique_ptr<Conn>> _conns;
    std::thread _thread;
    bool _stopping = false;
    int _broken = 0;
    std::string _error;
};

// Lets many connections and repeated sends use one copy of a large payload.
std::shared_ptr<const std::string> shared(std::string s) { return std::make_shared<const std::string>(std::move(s)); }

// The limit of 4 matches the fullest rooms built below: two senders with two silent readers, or
// one sender with three members.
nlohmann::json create_msg(const std::string& name = "attack")
{
    return {{"t", "create"}, {"name", name}, {"nick", "x"}, {"look", {0, 0, 0}}, {"ver", "bench"}, {"max", 4}};
}

nlohmann::json join_msg(const std::string& room)
{
    return {{"t", "join"}, {"room", room}, {"nick", "y"}, {"look", {0, 0, 0}}, {"ver", "bench"}};
}

// A binary frame to all others of `bytes` in all.
std::shared_ptr<const std::string> broadcast(std::size_t bytes) { return shared(std::string(bytes, '\0')); }

// ATTACK_KINDS is the number of cases and must stay last. The names below are indexed by these
// values, so both lists have to keep the same order.
enum AttackKind { LIST_FLOOD, DEEP_JSON, HUGE_NAME, SLOW_READERS, STALL, BIG_FRAMES, ATTACK_KINDS };
const char* const ATTACK_NAMES[] = {"list_flood", "deep_json", "huge_name", "slow_readers", "stall", "big_frames"};

// Sets the attack up; the stall is done by the caller.
bool arrange(AttackKind kind, Attack& attack)
{
    // Together these describe a connection that is set up and then sends nothing more.
    const auto none = Attack::Payload{};
    const auto idle = std::chrono::hours(1);
    switch (kind) {
    case LIST_FLOOD: {
        // 2,000 listed rooms make every answer about 250 KB; twenty connections ask 100 times a second.
        for (int r = 0; r < 2000; ++r) {
            if (!attack.add(none, true, idle, true, create_msg("room " + std::to_string(r))))
                return false;
        }
        const auto list = shared(R"({"t":"list","ver":"bench"})");
        for (int i = 0; i < 20; ++i) {
            if (!attack.add([list] { return list; }, true, std::chrono::milliseconds(10)))
                return false;
        }
        return true;
    }
    case DEEP_JSON: {
        // Two million opening brackets and no closing one: a parser meets a nesting depth of
        // 2,000,000 before it can find the text incomplete. Five connections sending it once a
        // second make about 10 MB/s.
        const auto deep = shared(std::string(2'000'000, '['));
        for (int i = 0; i < 5; ++i) {
            if (!attack.add([deep] { return deep; }, true, std::chrono::milliseconds(1000)))
                return false;
        }
        return true;
    }
    case HUGE_NAME: {
        // Well-formed JSON, unlike the case above, so the size of a single field is what the relay
        // has to deal with.
        const auto create = shared(create_msg(std::string(2'000'000, 'n')).dump());
        for (int i = 0; i < 5; ++i) {
            if (!attack.add([create] { return create; }, true, std::chrono::milliseconds(1000)))
                return false;
        }
        return true;
    }
    case SLOW_READERS: {
        // Ten rooms of two senders under the rate limit (1.7 MiB/s each) and two members that never read.
        const auto chunk = broadcast(256 * 1024);
        const auto every = std::chrono::milliseconds(150);
        for (int r = 0; r < 10; ++r) {
            std::string room;
            // The creator's answer fills `room`, which the join in the second half of the
            // condition needs; the || guarantees that order.
            if (!attack.add([chunk] { return chunk; }, false, every, true, create_msg(), &room) ||
                !attack.add([chunk] { return chunk; }, false, every, true, join_msg(room)))
                return false;
            // Each silent member is sent the chunks of both senders, about 3.3 MiB/s that it never
            // takes.
            for (int k = 0; k < 2; ++k) {
                if (!attack.add(none, false, idle, false, join_msg(room)))
                    return false;
            }
        }
        return true;
    }
    case BIG_FRAMES: {
        // Frames of exactly the cap, every 2.5 s: within both limits.
        const auto at_cap = broadcast(4u * 1024 * 1024);
        // 4 MiB every 2.5 s is 1.6 MiB/s per sender, and the three other members each receive a
        // copy.
        for (int r = 0; r < 2; ++r) {
            std::string room;
            if (!attack.add([at_cap] { return at_cap; }, false, std::chrono::milliseconds(2500), true, create_msg(),
                            &room))
                return false;
            for (int k = 0; k < 3; ++k) {
                if (!attack.add(none, false, idle, true, join_msg(room)))
                    return false;
            }
        }
        return true;
    }
    // The stall needs no extra connections, and ATTACK_KINDS is listed only so that the switch
    // names every enumerator.
    case STALL:
    case ATTACK_KINDS:
        return true;
    }
    return true;
}

void BM_RelayAttack(benchmark::State& state)
{
    // The argument comes from main(), which registers the values below ATTACK_KINDS; it also
    // indexes the label.
    const auto kind = static_cast<AttackKind>(state.range(0));
    const double seconds = measured_seconds();
    const int relay_threads = std::clamp(static_cast<int>(env_or("RELAY_BENCH_ATTACK_THREADS", 4)), 1, 64);
    state.SetLabel(ATTACK_NAMES[kind]);
    for (auto _ : state) {
        Relay relay(relay_threads);
        if (!relay.running()) {
            state.SkipWithError("relay did not start");
            return;
        }
        Attack attack(relay.port());
        // Done before the normal room connects, so its members join a relay that already holds the
        // hostile connections.
        if (!arrange(kind, attack)) {
            state.SkipWithError(("attack set-up failed: " + attack.error()).c_str());
            return;
        }
        // The normal room: two members; after a stall its host has sent more than a second's limit.
        Shape normal{2, std::chrono::milliseconds(50), std::chrono::milliseconds(kind == STALL ? 10 : 25)};
        std::atomic<bool> recording{false};
        std::string error;
        // One room on one worker, so after the error check workers[0] exists.
        auto workers = start_workers(relay, 1, 1, false, recording, normal, error);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        // Started before the warm-up, so the hostile load is already running when recording
        // begins.
        attack.start();
        std::this_thread::sleep_for(std::chrono::duration<double>(WARMUP_S));
        Span span(relay);
        recording = true;
        if (kind == STALL) {
            // No send time reaches this value, so nothing sent from here on counts until the
            // threshold is lowered again.
            workers[0]->count_from(std::numeric_limits<std::int64_t>::max());
            kill(relay.pid(), SIGSTOP);
            // Meanwhile the members go on queueing: in 5 s the host adds about 500 packets at 10
            // ms each and the other member about 100, which meet the relay when it resumes. The
            // new threshold below lies 200 ms after that moment.
            std::this_thread::sleep_for(std::chrono::seconds(5));
            kill(relay.pid(), SIGCONT);
            // Latency counts what was sent once the relay runs again.
            workers[0]->count_from(now_ns() + 200'000'000);
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        recording = false;
        span.finish(state);
        // Must precede broken(), since the join makes the counter readable here. It also comes
        // after the span is closed, so the disconnects are not measured.
        attack.stop();
        state.counters["attackers_lost"] = attack.broken();
        // A normal room that received nothing (its members were thrown out) shows as lost connections.
        report_latency(state, workers, span.seconds, 1);
    }
}

// "1,2,4" gives {1, 2, 4}, and an unset or empty variable takes the fallback. An item that is not
// a number becomes 0, which main() clamps to 1.
std::vector<int> env_list(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    std::istringstream in(v != nullptr && *v != '\0' ? v : fallback);
    std::vector<int> out;
    for (std::string item; std::getline(in, item, ',');)
        out.push_back(std::atoi(item.c_str()));
    return out;
}

} // namespace

// RELAY_BENCH_ROOMS="100,300,1000,2000" picks the room counts, RELAY_BENCH_RELAY_THREADS="1,2,4,8" the
// relay's event loops, RELAY_BENCH_SECONDS the measured time of each, RELAY_BENCH_THREADS the driver's
// threads, RELAY_BENCH_SPIN=1 receivers that never sleep, RELAY_BENCH_ATTACK_THREADS the relay's loops
// in the attack cases (--benchmark_filter=Attack runs only those).
int main(int argc, char** argv)
{
    // Registered at run time and not by macro, because the arguments depend on the environment.
    auto* rooms = benchmark::RegisterBenchmark("BM_RelayRooms", BM_RelayRooms);
    for (int threads : env_list("RELAY_BENCH_RELAY_THREADS", "1,2,4,8")) {
        // Every room count is paired with every thread count: the defaults make 16 cases.
        for (int n : env_list("RELAY_BENCH_ROOMS", "100,300,1000,2000"))
            rooms->Args({std::clamp(n, 1, 4000), std::clamp(threads, 1, 64)});
    }
    // One iteration is a whole relay run that lasts for seconds. Manual time takes the span set by
    // SetIterationTime, leaving out relay start, set-up and warm-up.
    rooms->ArgNames({"rooms", "relay_threads"})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    auto* attacks = benchmark::RegisterBenchmark("BM_RelayAttack", BM_RelayAttack);
    for (int k = 0; k < ATTACK_KINDS; ++k)
        attacks->Arg(k);
    attacks->ArgName("attack")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    // Takes the library's own flags, such as the filter, out of the arguments before the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
