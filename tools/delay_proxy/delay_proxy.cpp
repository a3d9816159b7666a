/*
 * Relays TCP connections from a loopback port to one IPv4 address and holds the bytes on the way.
 * An acceptor thread pairs each accepted client socket with a new socket to the target and hands
 * both to a Link, whose two Pipes each run a reader and a writer thread around a timed queue. When
 * both directions of a link have ended, the acceptor reaps it between connections. Stopping goes
 * from the outside in: the acceptor is joined first, then each link's threads, and sockets are
 * closed after the threads using them are gone.
 */
#include "tools/delay_proxy/delay_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <random>

namespace tidefall_tools {

namespace {

using Clock = std::chrono::steady_clock;

// send may take only part of the buffer, so it loops: of 16384 bytes with 10000 taken, 6384 go in
// the next round. MSG_NOSIGNAL turns a vanished peer into a false return instead of a SIGPIPE that
// would end the process.
bool write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t put = ::send(fd, p, n, MSG_NOSIGNAL);
        if (put <= 0) return false;
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

// Turns off Nagle's algorithm, which could hold small writes back and add to the delay set here.
void no_delay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

// One direction of a connection: a reader that stamps each chunk with its release time and a writer
// that sends it then. A chunk is released no earlier than the one before it, so the stream keeps its order.
struct Pipe {
    // Borrowed from the Link, which closes them; the opposite Pipe uses the same two sockets
    // swapped.
    int from = -1, to = -1;
    double delay_ms = 0.0, jitter_ms = 0.0;
    std::mt19937_64 rng;
    // Guards queue, done and longest_ms; rng is touched by the reader alone once the threads run.
    std::mutex lock;
    std::condition_variable ready;
    struct Chunk {
        Clock::time_point at;
        std::string bytes;  // empty: the sender closed its side
    };
    // Release times never decrease from front to back, so the writer needs to wait for the front
    // chunk only.
    std::deque<Chunk> queue;
    bool done = false;  // the writer gave up (its peer went)
    double longest_ms = 0.0;
    std::thread reader, writer;

    void read_loop(const std::atomic<bool>& stopping) {
        Clock::time_point last = Clock::now();
        std::uniform_real_distribution<double> jitter(-jitter_ms, jitter_ms);
        char buf[16384];
        for (;;) {
            const ssize_t got = ::recv(from, buf, sizeof buf, 0);
            const auto now = Clock::now();
            // A jitter larger than the delay can draw a negative hold, which becomes 0: delay 10
            // with a draw of -30 sends at once.
            const double hold = std::max(0.0, delay_ms + jitter(rng));
            // With 150 ± 40 ms, a chunk read at 0 ms drawing 190 leaves at 190; one read at 10 ms
            // drawing 110 would leave at 120 and is moved to 190, a hold of 180.
            const auto at = std::max(
                last, now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(hold)));
            last = at;
            std::lock_guard g(lock);
            longest_ms = std::max(longest_ms, std::chrono::duration<double, std::milli>(at - now).count());
            // The end of the stream is queued like data, so it reaches the other side after the
            // bytes before it and with a delay of its own.
            if (got <= 0 || stopping) {
                queue.push_back({at, {}});
                ready.notify_all();
                return;
            }
            queue.push_back({at, std::string(buf, static_cast<std::size_t>(got))});
            ready.notify_all();
        }
    }

    void write_loop(const std::atomic<bool>& stopping) {
        std::unique_lock g(lock);
        for (;;) {
            ready.wait(g, [&] { return !queue.empty() || stopping; });
            if (stopping) break;
            const auto at = queue.front().at;
            // True only when stopping; a plain timeout means the chunk is due. The lock is free
            // during the wait, so the reader keeps queueing.
            if (ready.wait_until(g, at, [&] { return stopping.load(); })) break;
            Chunk c = std::move(queue.front());
            queue.pop_front();
            if (c.bytes.empty()) {
                ::shutdown(to, SHUT_WR);
                break;
            }
            // Sending can block on a slow peer; without the lock held, the reader goes on stamping
            // chunks at their real arrival.
            g.unlock();
            const bool ok = write_all(to, c.bytes.data(), c.bytes.size());
            g.lock();
            if (!ok) break;
        }
        done = true;
        // Whoever reads from `from` must stop too: nobody takes what it would read.
        ::shutdown(from, SHUT_RD);
    }
};

struct DelayProxy::Link {
    int client = -1, server = -1;
    Pipe up, down;  // client → relay, relay → client
    std::atomic<bool> stopping{false};

    void start(const Options& o, std::uint64_t seed) {
        for (Pipe* p : {&up, &down}) {
            p->delay_ms = o.delay_ms;
            p->jitter_ms = o.jitter_ms;
        }
        // Each direction gets its own seed: 1 gives 3 and 4, the next connection's 2 gives 5 and
        // 6.
        up.from = client, up.to = server, up.rng.seed(seed * 2 + 1);
        down.from = server, down.to = client, down.rng.seed(seed * 2 + 2);
        for (Pipe* p : {&up, &down}) {
            p->reader = std::thread([this, p] { p->read_loop(stopping); });
            p->writer = std::thread([this, p] { p->write_loop(stopping); });
        }
    }
    bool finished() {
        for (Pipe* p : {&up, &down}) {
            std::lock_guard g(p->lock);
            if (!p->done) return false;
        }
        return true;
    }
    // Shutting the sockets down wakes threads blocked in recv or send; closing them waits for the
    // joins, since a closed descriptor's number can be reused.
    void stop() {
        stopping = true;
        for (int fd : {client, server}) ::shutdown(fd, SHUT_RDWR);
        for (Pipe* p : {&up, &down}) {
            {
                // Taking the lock keeps the notice from falling between a writer's check of the
                // flag and its sleep, where it would be lost.
                std::lock_guard g(p->lock);
                p->ready.notify_all();
            }
            if (p->reader.joinable()) p->reader.join();
            if (p->writer.joinable()) p->writer.join();
        }
        for (int fd : {client, server}) ::close(fd);
    }
    double longest_ms() {
        double m = 0.0;
        for (Pipe* p : {&up, &down}) {
            std::lock_guard g(p->lock);
            m = std::max(m, p->longest_ms);
        }
        return m;
    }
};

DelayProxy::DelayProxy(Options o) : _o(std::move(o)) {}

DelayProxy::~DelayProxy() { stop(); }

bool DelayProxy::start() {
    if (_listen_fd >= 0) return true;
    _listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_listen_fd < 0) return false;
    const int one = 1;
    ::setsockopt(_listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(_o.listen_port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // getsockname overwrites the address with the bound one, so a requested port 0 becomes the
    // port the system chose.
    if (::bind(_listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(_listen_fd, 64) != 0 ||
        ::getsockname(_listen_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::pipe(_wake) != 0) {
        ::close(_listen_fd);
        _listen_fd = -1;
        return false;
    }
    _port = ntohs(a.sin_port);
    _stopping = false;
    _acceptor = std::thread([this] { _accept_loop(); });
    return true;
}

void DelayProxy::stop() {
    if (_listen_fd < 0) return;
    _stopping = true;
    const char x = 0;
    if (::write(_wake[1], &x, 1) < 0) {
        // The acceptor still wakes: its poll has a short period.
    }
    // Once the acceptor is joined, no new link can be added while the list is emptied.
    if (_acceptor.joinable()) _acceptor.join();
    std::lock_guard g(_lock);
    for (auto& l : _links) l->stop();
    _links.clear();
    for (int fd : {_listen_fd, _wake[0], _wake[1]}) ::close(fd);
    _listen_fd = _wake[0] = _wake[1] = -1;
}

double DelayProxy::longest_hold_ms() const {
    std::lock_guard g(_lock);
    double m = 0.0;
    for (const auto& l : _links) m = std::max(m, l->longest_ms());
    return m;
}

void DelayProxy::_accept_loop() {
    std::uint64_t n = 0;
    while (!_stopping) {
        pollfd p[2] = {{_listen_fd, POLLIN, 0}, {_wake[0], POLLIN, 0}};
        if (::poll(p, 2, 500) <= 0 || !(p[0].revents & POLLIN)) {
            _reap();
            continue;
        }
        const int client = ::accept4(_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(_o.to_port);
        // inet_pton takes numeric IPv4 only, so a host name such as "localhost" fails here and the
        // client is closed.
        if (server < 0 || ::inet_pton(AF_INET, _o.to_host.c_str(), &to.sin_addr) != 1 ||
            ::connect(server, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(client);
            if (server >= 0) ::close(server);
            continue;
        }
        no_delay(client);
        no_delay(server);
        // The link's threads keep pointers into it, so it lives on the heap, where growth of the
        // vector does not move it.
        auto link = std::make_unique<Link>();
        link->client = client;
        link->server = server;
        link->start(_o, _o.seed + n++);
        ++_connections;
        std::lock_guard g(_lock);
        _links.push_back(std::move(link));
    }
}

// Connections whose both directions ended are closed and forgotten.
void DelayProxy::_reap() {
    std::lock_guard g(_lock);
    for (auto it = _links.begin(); it != _links.end();) {
        if ((*it)->finished()) {
            (*it)->stop();
            // Erasing needs the stop before it: destroying a std::thread that is still joinable
            // ends the process.
            it = _links.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace tidefall_tools
