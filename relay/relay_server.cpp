// The only translation unit of the relay that sees Beast: it compiles slowly.
#include <utility>

#include "relay/relay_server.h"

#include "relay/limits.h"
#include "relay/room_hub.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <deque>
#include <random>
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

class Server;

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, Server& server, ConnId id)
        : last_rx(Clock::now()), _ws(std::move(socket)), _server(server), _id(id), _window(last_rx)
    {
    }

    void start();
    void push(bool text, std::shared_ptr<const std::string> data);
    void close();

    Clock::time_point last_rx;

private:
    struct Out {
        bool text;
        std::shared_ptr<const std::string> data;
    };

    void read();
    void on_read(error_code ec);
    bool within_rate(std::size_t bytes);
    void write_next();

    websocket::stream<tcp::socket> _ws;
    beast::flat_buffer _buf;
    std::deque<Out> _queue;
    std::size_t _queued_bytes = 0;
    bool _writing = false;
    bool _open = false;
    bool _closed = false;
    Server& _server;
    ConnId _id;
    Clock::time_point _window;
    int _window_frames = 0;
    std::size_t _window_bytes = 0;
};

class Server : public HubOutput {
public:
    explicit Server(const ServerOptions& options)
        : _options(options), _ioc(1), _acceptor(_ioc), _sweep(_ioc), _accept_retry(_ioc),
          _signals(_ioc, SIGINT, SIGTERM), _hub(*this, std::random_device{}() ^
                                                      static_cast<std::uint64_t>(Clock::now().time_since_epoch().count()))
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
            _ioc.stop();
        });
        accept();
        arm_sweep();
        _ioc.run();
    }

    RoomHub& hub() { return _hub; }
    asio::io_context& ioc() { return _ioc; }

    // Closes a connection and lets its room know; safe to call twice.
    void drop(ConnId id)
    {
        auto it = _sessions.find(id);
        if (it == _sessions.end())
            return;
        auto session = std::move(it->second);
        _sessions.erase(it);
        session->close();
        _hub.on_close(id);
    }

    // For drops decided inside a hub call: the hub must not be re-entered.
    void drop_later(ConnId id)
    {
        asio::post(_ioc, [this, id] { drop(id); });
    }

    void send_text(ConnId to, std::string text) override
    {
        auto it = _sessions.find(to);
        if (it != _sessions.end())
            it->second->push(true, std::make_shared<const std::string>(std::move(text)));
    }

    void send_binary(ConnId to, const std::shared_ptr<const std::string>& frame) override
    {
        auto it = _sessions.find(to);
        if (it != _sessions.end())
            it->second->push(false, frame);
    }

private:
    void accept()
    {
        _acceptor.async_accept([this](const error_code& ec, tcp::socket socket) {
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
            socket.set_option(tcp::no_delay(true), ignored);
            const ConnId id = _next_id++;
            auto session = std::make_shared<Session>(std::move(socket), *this, id);
            _sessions.emplace(id, session);
            session->start();
            accept();
        });
    }

    void arm_sweep()
    {
        const auto idle = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(_options.idle_timeout_s));
        const auto interval = std::clamp<Clock::duration>(idle / 5, std::chrono::milliseconds(10),
                                                          std::chrono::seconds(1));
        _sweep.expires_after(interval);
        _sweep.async_wait([this, idle](const error_code& ec) {
            if (ec)
                return;
            const auto now = Clock::now();
            std::vector<ConnId> silent;
            for (const auto& [id, session] : _sessions) {
                if (now - session->last_rx > idle)
                    silent.push_back(id);
            }
            for (ConnId id : silent)
                drop(id);
            arm_sweep();
        });
    }

    ServerOptions _options;
    asio::io_context _ioc;
    tcp::acceptor _acceptor;
    asio::steady_timer _sweep;
    asio::steady_timer _accept_retry;
    asio::signal_set _signals;
    RoomHub _hub;
    std::unordered_map<ConnId, std::shared_ptr<Session>> _sessions;
    ConnId _next_id = 1;
};

void Session::start()
{
    _ws.read_message_max(MAX_FRAME_BYTES);
    _ws.auto_fragment(false);
    _ws.control_callback([this](websocket::frame_type, beast::string_view) { last_rx = Clock::now(); });
    _ws.async_accept([self = shared_from_this()](const error_code& ec) {
        if (self->_closed)
            return;
        if (ec)
            return self->_server.drop(self->_id);
        self->_open = true;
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
        return _server.drop(_id); // closed by the client, broken, or a frame over the limit
    last_rx = Clock::now();
    const auto data = _buf.cdata();
    if (!within_rate(data.size()))
        return _server.drop(_id);
    if (_ws.got_text())
        _server.hub().on_text(_id, std::string_view(static_cast<const char*>(data.data()), data.size()));
    else
        _server.hub().on_binary(_id, data.data(), data.size());
    _buf.consume(_buf.size());
    if (_buf.capacity() > 64 * 1024)
        _buf.shrink_to_fit(); // one big frame should not pin megabytes for the connection's life
    read();
}

bool Session::within_rate(std::size_t bytes)
{
    if (last_rx - _window >= std::chrono::seconds(1)) {
        _window = last_rx;
        _window_frames = 0;
        _window_bytes = 0;
    }
    ++_window_frames;
    _window_bytes += bytes;
    return _window_frames <= RATE_MAX_FRAMES && _window_bytes <= RATE_MAX_BYTES;
}

void Session::push(bool text, std::shared_ptr<const std::string> data)
{
    if (_closed || !_open)
        return;
    if (_queue.size() >= OUT_QUEUE_MAX_FRAMES || _queued_bytes + data->size() > OUT_QUEUE_MAX_BYTES) {
        _server.drop_later(_id);
        return;
    }
    _queued_bytes += data->size();
    _queue.push_back(Out{text, std::move(data)});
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
            return self->_server.drop(self->_id);
        self->_queued_bytes -= self->_queue.front().data->size();
        self->_queue.pop_front();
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
