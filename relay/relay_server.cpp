// The only translation unit of the relay that sees Beast: it compiles slowly.
#include <utility>

#include "relay/relay_server.h"

#include "relay/limits.h"
#include "relay/room_hub.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

namespace relay {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

// A loop that has not run for this long was held up (by the machine or by a long handler); what its
// connections sent meanwhile arrived over that time, not in the burst in which it is read.
constexpr auto BEAT = std::chrono::milliseconds(50);
constexpr auto STALL_GAP = std::chrono::milliseconds(250);
// Shedding scans every connection: at most this often.
constexpr auto SHED_EVERY = std::chrono::milliseconds(10);

class Server;
class Session;
struct Loop;

// The loop whose thread this is; null elsewhere.
thread_local Loop* t_loop = nullptr;

// What the send budget needs of a connection, readable from every loop.
struct Meter {
    explicit Meter(ConnId conn) : id(conn) {}
    const ConnId id;
    std::atomic<std::size_t> queued{0};
    bool shed = false; // under the server's meter lock
};

struct Delivery {
    ConnId to;
    bool text;
    std::shared_ptr<const std::string> data;
};

// One event loop and the connections it serves. Only its own thread touches `sessions`; other loops
// reach them through the inbox.
struct Loop {
    asio::io_context ioc{1}; // first: outlives everything below that is bound to it
    asio::steady_timer sweep{ioc};
    asio::steady_timer beat{ioc};
    std::unordered_map<ConnId, std::shared_ptr<Session>> sessions;
    std::vector<Delivery> draining;
    Clock::time_point last_beat = Clock::now();
    Clock::duration stalled{}; // time the loop could not run, added up

    std::mutex inbox_mu;
    std::vector<Delivery> inbox;
    bool drain_posted = false;

    std::thread thread;

    void note(Clock::time_point now)
    {
        if (now - last_beat > STALL_GAP)
            stalled += now - last_beat;
        last_beat = std::max(last_beat, now);
    }
};

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, Server& server, Loop& loop, ConnId id, std::string address);
    ~Session();

    void start();
    void push(bool text, std::shared_ptr<const std::string> data);
    void close();
    const std::shared_ptr<Meter>& meter() const { return _meter; }

    Clock::time_point last_rx;

private:
    struct Out {
        bool text;
        std::shared_ptr<const std::string> data;
    };

    void read();
    void on_read(error_code ec);
    bool within_rate(std::size_t bytes, Clock::time_point now);
    void write_next();
    void set_queued(std::size_t bytes);

    websocket::stream<tcp::socket> _ws;
    beast::flat_buffer _buf;
    std::deque<Out> _queue;
    std::size_t _queued_bytes = 0;
    bool _writing = false;
    bool _open = false;
    bool _closed = false;
    bool _dropping = false;
    Server& _server;
    Loop& _loop;
    ConnId _id;
    std::string _address;  // its slot among the connections from that address
    std::shared_ptr<Meter> _meter;
    // Token buckets of the rate limit.
    double _frame_tokens = RATE_MAX_FRAMES;
    double _byte_tokens = static_cast<double>(RATE_BURST_BYTES);
    Clock::time_point _rate_at;
    Clock::duration _rate_stalled{};
};

class Server : public HubOutput {
public:
    explicit Server(const ServerOptions& options)
        : _options(options),
          _budget(options.send_budget_bytes != 0 ? options.send_budget_bytes : SEND_BUDGET_BYTES),
          _hub(*this, std::random_device{}() ^ static_cast<std::uint64_t>(Clock::now().time_since_epoch().count())),
          _loops(make_loops(options.threads)), _acceptor(_loops[0]->ioc), _accept_retry(_loops[0]->ioc),
          _signals(_loops[0]->ioc, SIGINT, SIGTERM)
    {
    }

    bool listen(std::string& error)
    {
        error_code ec;
        const std::string host = _options.host == "localhost" ? std::string("127.0.0.1") : _options.host;
        const auto address = asio::ip::make_address(host, ec);
        if (ec) {
            error = "not a numeric address: " + _options.host;
            return false;
        }
        const tcp::endpoint endpoint(address, _options.port);
        _acceptor.open(endpoint.protocol(), ec);
        if (!ec)
            _acceptor.set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec)
            _acceptor.bind(endpoint, ec);
        if (!ec)
            _acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            error = ec.message();
            return false;
        }
        return true;
    }

    std::uint16_t port() const
    {
        error_code ec;
        return _acceptor.local_endpoint(ec).port();
    }

    void run()
    {
        _signals.async_wait([this](const error_code&, int) {
            error_code ec;
            _acceptor.close(ec);
            for (auto& loop : _loops)
                loop->ioc.stop();
        });
        accept();
        for (auto& loop : _loops) {
            arm_sweep(*loop);
            arm_beat(*loop);
        }
        for (std::size_t i = 1; i < _loops.size(); ++i) {
            _loops[i]->thread = std::thread([loop = _loops[i].get()] {
                t_loop = loop;
                loop->ioc.run();
            });
        }
        t_loop = _loops[0].get();
        _loops[0]->ioc.run();
        t_loop = nullptr;
        for (std::size_t i = 1; i < _loops.size(); ++i)
            _loops[i]->thread.join();
    }

    RoomHub& hub() { return _hub; }

    // On `loop`'s thread: closes a connection and lets its room know; safe to call twice.
    void drop(Loop& loop, ConnId id)
    {
        auto it = loop.sessions.find(id);
        if (it == loop.sessions.end())
            return;
        auto session = std::move(it->second);
        loop.sessions.erase(it);
        session->close();
        {
            const std::lock_guard lock(_meters_mu);
            _meters.erase(id);
        }
        _hub.on_close(id);
    }

    // From any thread, and from inside hub calls (the hub must not be re-entered).
    void drop_later(ConnId id)
    {
        Loop& loop = loop_of(id);
        asio::post(loop.ioc, [this, &loop, id] { drop(loop, id); });
    }

    void send_text(ConnId to, std::shared_ptr<const std::string> text) override
    {
        deliver(to, true, std::move(text));
    }

    void send_binary(ConnId to, std::shared_ptr<const std::string> frame) override
    {
        deliver(to, false, std::move(frame));
    }

    void opened(const std::shared_ptr<Meter>& meter)
    {
        const std::lock_guard lock(_meters_mu);
        _meters.emplace(meter->id, meter);
    }

    // Every send queue's bytes; past the budget the largest queues go first.
    void queued_changed(std::ptrdiff_t delta)
    {
        const auto before = _queued_total.fetch_add(static_cast<std::size_t>(delta), std::memory_order_relaxed);
        if (delta > 0 && before + static_cast<std::size_t>(delta) > _budget)
            shed();
    }

private:
    static std::vector<std::unique_ptr<Loop>> make_loops(int threads)
    {
        std::vector<std::unique_ptr<Loop>> loops;
        for (int i = 0; i < std::max(1, threads); ++i)
            loops.push_back(std::make_unique<Loop>());
        return loops;
    }

    Loop& loop_of(ConnId id) { return *_loops[id % _loops.size()]; }

    // Messages for a connection reach it in call order: through its loop's inbox, or straight into its
    // queue when the call runs on that loop and nothing for the loop waits in the inbox.
    void deliver(ConnId to, bool text, std::shared_ptr<const std::string> data)
    {
        Loop& loop = loop_of(to);
        bool post = false;
        {
            std::unique_lock lock(loop.inbox_mu);
            if (t_loop == &loop && loop.inbox.empty()) {
                // Everything handed to this loop earlier is already queued: nothing can be overtaken.
                lock.unlock();
                if (auto it = loop.sessions.find(to); it != loop.sessions.end())
                    it->second->push(text, std::move(data));
                return;
            }
            loop.inbox.push_back(Delivery{to, text, std::move(data)});
            post = !loop.drain_posted;
            loop.drain_posted = true;
        }
        if (post)
            asio::post(loop.ioc, [this, &loop] { drain(loop); });
    }

    void drain(Loop& loop)
    {
        {
            const std::lock_guard lock(loop.inbox_mu);
            loop.draining.swap(loop.inbox);
            loop.drain_posted = false;
        }
        for (Delivery& d : loop.draining) {
            auto it = loop.sessions.find(d.to);
            if (it != loop.sessions.end())
                it->second->push(d.text, std::move(d.data));
        }
        loop.draining.clear();
    }

    void shed()
    {
        const auto now_ns = Clock::now().time_since_epoch().count();
        auto last = _last_shed_ns.load(std::memory_order_relaxed);
        if (now_ns - last < std::chrono::nanoseconds(SHED_EVERY).count() ||
            !_last_shed_ns.compare_exchange_strong(last, now_ns))
            return;
        std::vector<std::pair<std::size_t, Meter*>> live;
        const std::lock_guard lock(_meters_mu);
        std::size_t total = 0;
        for (const auto& [id, meter] : _meters) {
            const std::size_t q = meter->queued.load(std::memory_order_relaxed);
            if (meter->shed || q == 0)
                continue;
            total += q;
            live.emplace_back(q, meter.get());
        }
        std::sort(live.begin(), live.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [queued, meter] : live) {
            if (total <= _budget)
                break;
            meter->shed = true;
            total -= queued;
            drop_later(meter->id);
        }
    }

    void accept()
    {
        const ConnId id = _next_id++;
        Loop& loop = loop_of(id);
        _acceptor.async_accept(loop.ioc, [this, id, &loop](const error_code& ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted)
                return;
            if (ec) {
                // Out of descriptors, say: wait a little instead of spinning on the error.
                _accept_retry.expires_after(std::chrono::milliseconds(50));
                _accept_retry.async_wait([this](const error_code& e) {
                    if (!e)
                        accept();
                });
                return;
            }
            error_code ignored;
            const auto from = socket.remote_endpoint(ignored);
            std::string address = ignored ? std::string() : from.address().to_string();
            if (!admit(address)) {
                socket.close(ignored);
                accept();
                return;
            }
            socket.set_option(tcp::no_delay(true), ignored);
            asio::post(loop.ioc, [this, &loop, id, s = std::move(socket), a = std::move(address)]() mutable {
                auto session = std::make_shared<Session>(std::move(s), *this, loop, id, std::move(a));
                loop.sessions.emplace(id, session);
                session->start();
            });
            accept();
        });
    }

    // A slot for one more connection from `address`, unless it holds its cap already.
    bool admit(const std::string& address) {
        const int cap = _options.per_address > 0 ? _options.per_address : MAX_PER_ADDRESS;
        const std::lock_guard lock(_addr_mu);
        int& n = _per_address[address];
        if (n >= cap) return false;
        ++n;
        return true;
    }

public:
    // From any thread: a connection from `address` has gone.
    void release(const std::string& address) {
        const std::lock_guard lock(_addr_mu);
        auto it = _per_address.find(address);
        if (it != _per_address.end() && --it->second <= 0) _per_address.erase(it);
    }

private:
    void arm_sweep(Loop& loop)
    {
        const auto idle = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(_options.idle_timeout_s));
        const auto interval = std::clamp<Clock::duration>(idle / 5, std::chrono::milliseconds(10),
                                                          std::chrono::seconds(1));
        loop.sweep.expires_after(interval);
        loop.sweep.async_wait([this, &loop, idle](const error_code& ec) {
            if (ec)
                return;
            const auto now = Clock::now();
            std::vector<ConnId> silent;
            for (const auto& [id, session] : loop.sessions) {
                if (now - session->last_rx > idle)
                    silent.push_back(id);
            }
            for (ConnId id : silent)
                drop(loop, id);
            arm_sweep(loop);
        });
    }

    void arm_beat(Loop& loop)
    {
        loop.beat.expires_after(BEAT);
        loop.beat.async_wait([this, &loop](const error_code& ec) {
            if (ec)
                return;
            loop.note(Clock::now());
            arm_beat(loop);
        });
    }

    // Declared before the loops: sessions still reach these while the loops go away.
    ServerOptions _options;
    const std::size_t _budget;
    std::atomic<std::size_t> _queued_total{0};
    std::atomic<Clock::rep> _last_shed_ns{0};
    std::mutex _meters_mu;
    std::unordered_map<ConnId, std::shared_ptr<Meter>> _meters;
    std::mutex _addr_mu;
    std::unordered_map<std::string, int> _per_address;
    RoomHub _hub;
    std::vector<std::unique_ptr<Loop>> _loops;
    // Bound to the first loop, so declared after it.
    tcp::acceptor _acceptor;
    asio::steady_timer _accept_retry;
    asio::signal_set _signals;
    ConnId _next_id = 1; // the first loop's thread only
};

Session::Session(tcp::socket socket, Server& server, Loop& loop, ConnId id, std::string address)
    : last_rx(Clock::now()),
      _ws(std::move(socket)),
      _server(server),
      _loop(loop),
      _id(id),
      _address(std::move(address)),
      _meter(std::make_shared<Meter>(id)),
      _rate_at(last_rx),
      _rate_stalled(loop.stalled) {}

Session::~Session()
{
    if (_queued_bytes != 0)
        _server.queued_changed(-static_cast<std::ptrdiff_t>(_queued_bytes));
    _server.release(_address);
}

void Session::start()
{
    _ws.read_message_max(MAX_FRAME_BYTES);
    _ws.auto_fragment(false);
    _ws.control_callback([this](websocket::frame_type, beast::string_view) { last_rx = Clock::now(); });
    _ws.async_accept([self = shared_from_this()](const error_code& ec) {
        if (self->_closed)
            return;
        if (ec)
            return self->_server.drop(self->_loop, self->_id);
        self->_open = true;
        self->_server.opened(self->_meter);
        self->read();
    });
}

void Session::read()
{
    _ws.async_read(_buf, [self = shared_from_this()](const error_code& ec, std::size_t) { self->on_read(ec); });
}

void Session::on_read(error_code ec)
{
    if (_closed)
        return;
    if (ec)
        return _server.drop(_loop, _id); // closed by the client, broken, or a frame over the limit
    const auto now = Clock::now();
    _loop.note(now);
    last_rx = now;
    const auto data = _buf.cdata();
    if (!within_rate(data.size(), now))
        return _server.drop(_loop, _id);
    if (_ws.got_text())
        _server.hub().on_text(_id, std::string_view(static_cast<const char*>(data.data()), data.size()));
    else
        _server.hub().on_binary(_id, data.data(), data.size());
    _buf.consume(_buf.size());
    if (_buf.capacity() > 64 * 1024)
        _buf.shrink_to_fit(); // one big frame should not pin megabytes for the connection's life
    read();
}

bool Session::within_rate(std::size_t bytes, Clock::time_point now)
{
    // Buckets refill with time; time the loop was held up refills them past their size, so a backlog
    // read in one burst is counted over the time it took to arrive.
    const double dt = std::chrono::duration<double>(now - _rate_at).count();
    const double stalled = std::chrono::duration<double>(_loop.stalled - _rate_stalled).count();
    _rate_at = now;
    _rate_stalled = _loop.stalled;
    const auto refill = [&](double& tokens, double size, double per_s) {
        const double limit = size + per_s * stalled;
        const double filled = tokens + per_s * dt;
        tokens = filled > limit ? std::max(tokens, limit) : filled;
    };
    refill(_frame_tokens, RATE_MAX_FRAMES, RATE_MAX_FRAMES);
    refill(_byte_tokens, static_cast<double>(RATE_BURST_BYTES), static_cast<double>(RATE_MAX_BYTES));
    _frame_tokens -= 1.0;
    _byte_tokens -= static_cast<double>(bytes);
    return _frame_tokens >= 0.0 && _byte_tokens >= 0.0;
}

void Session::set_queued(std::size_t bytes)
{
    const auto delta = static_cast<std::ptrdiff_t>(bytes) - static_cast<std::ptrdiff_t>(_queued_bytes);
    _queued_bytes = bytes;
    _meter->queued.store(bytes, std::memory_order_relaxed);
    _server.queued_changed(delta);
}

void Session::push(bool text, std::shared_ptr<const std::string> data)
{
    if (_closed || !_open || _dropping)
        return;
    if (_queue.size() >= OUT_QUEUE_MAX_FRAMES || _queued_bytes + data->size() > OUT_QUEUE_MAX_BYTES) {
        _dropping = true;
        _server.drop_later(_id);
        return;
    }
    const std::size_t size = data->size();
    _queue.push_back(Out{text, std::move(data)});
    set_queued(_queued_bytes + size);
    if (!_writing)
        write_next();
}

void Session::write_next()
{
    if (_queue.empty()) {
        _writing = false;
        return;
    }
    _writing = true;
    const Out& out = _queue.front();
    _ws.text(out.text);
    _ws.async_write(asio::buffer(*out.data), [self = shared_from_this()](const error_code& ec, std::size_t) {
        if (self->_closed)
            return;
        if (ec)
            return self->_server.drop(self->_loop, self->_id);
        const std::size_t size = self->_queue.front().data->size();
        self->_queue.pop_front();
        self->set_queued(self->_queued_bytes - size);
        self->write_next();
    });
}

void Session::close()
{
    if (_closed)
        return;
    _closed = true;
    error_code ignored;
    _ws.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
    _ws.next_layer().close(ignored);
    // The queue stays: a write still in flight points into its front; the session goes with the last handler.
}

} // namespace

struct RelayServer::Impl {
    explicit Impl(const ServerOptions& options) : server(options) {}
    Server server;
};

RelayServer::RelayServer(const ServerOptions& options) : _impl(std::make_unique<Impl>(options)) {}
RelayServer::~RelayServer() = default;
bool RelayServer::listen(std::string& error) { return _impl->server.listen(error); }
std::uint16_t RelayServer::port() const { return _impl->server.port(); }
void RelayServer::run() { _impl->server.run(); }

} // namespace relay
