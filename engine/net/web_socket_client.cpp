// The only translation unit of the engine that sees Beast: it compiles slowly.
#include <utility>

#include "engine/net/web_socket_client.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <charconv>
#include <chrono>
#include <deque>

namespace eng {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

struct Target {
    tcp::endpoint endpoint;
    std::string host_header, path;
};

// ws://host[:port][/path] with a numeric host (or localhost): resolving names would need a thread.
bool parse_url(std::string_view url, Target& out, std::string& error)
{
    constexpr std::string_view scheme = "ws://";
    if (url.size() < scheme.size() || url.substr(0, scheme.size()) != scheme) {
        error = "not a ws:// URL";
        return false;
    }
    url.remove_prefix(scheme.size());
    const auto slash = url.find('/');
    const std::string_view authority = url.substr(0, slash);
    out.path = slash == std::string_view::npos ? std::string("/") : std::string(url.substr(slash));
    std::string_view host = authority, port_text;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            error = "bad host in URL";
            return false;
        }
        host = authority.substr(1, close - 1);
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                error = "bad host in URL";
                return false;
            }
            port_text = rest.substr(1);
        }
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port_text = authority.substr(colon + 1);
    }
    unsigned port = 80;
    if (!port_text.empty() || authority.find(':') != std::string_view::npos) {
        const auto [ptr, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
        if (port_text.empty() || ec != std::errc() || ptr != port_text.data() + port_text.size() || port == 0 ||
            port > 65535) {
            error = "bad port in URL";
            return false;
        }
    }
    error_code ec;
    const auto address = asio::ip::make_address(host == "localhost" ? std::string("127.0.0.1") : std::string(host), ec);
    if (ec) {
        error = "host must be a numeric address or localhost";
        return false;
    }
    out.endpoint = tcp::endpoint(address, static_cast<std::uint16_t>(port));
    out.host_header = std::string(authority);
    return true;
}

// One connection attempt; handlers hold it alive and ignore it once it is no longer the current one.
struct Conn {
    explicit Conn(asio::io_context& ioc) : ws(ioc), timer(ioc) {}
    websocket::stream<tcp::socket> ws;
    asio::steady_timer timer;
    beast::flat_buffer buf;
    std::vector<std::uint8_t> sending; // the message being written; lives as long as the connection
    bool reading = false;
    bool writing = false;
    bool close_after_write = false;
};

} // namespace

struct WebSocketClient::Impl {
    struct Out {
        bool text;
        std::vector<std::uint8_t> data;
    };

    asio::io_context ioc{1};
    Limits limits;
    std::shared_ptr<Conn> conn;
    State state = State::CLOSED;
    std::deque<Message> inbox;
    std::deque<Out> outbox;
    std::size_t out_bytes = 0;
    std::string error;

    bool current(const std::shared_ptr<Conn>& c) const { return c == conn; }

    void finish(std::string why)
    {
        if (conn) {
            error_code ignored;
            conn->timer.cancel();
            conn->ws.next_layer().close(ignored);
            conn.reset();
        }
        outbox.clear();
        out_bytes = 0;
        state = State::CLOSED;
        error = std::move(why);
    }

    void on_open(const std::shared_ptr<Conn>& c)
    {
        c->timer.cancel();
        state = State::OPEN;
        read(c);
        write_next(c);
    }

    void read(const std::shared_ptr<Conn>& c)
    {
        if (c->reading)
            return;
        c->reading = true;
        c->ws.async_read(c->buf, [this, c](const error_code& ec, std::size_t) {
            c->reading = false;
            if (!current(c))
                return;
            if (ec) {
                if (ec == websocket::error::closed)
                    return finish(state == State::CLOSING ? std::string() : "closed by the server");
                return finish(state == State::CLOSING ? std::string() : ec.message());
            }
            const auto data = c->buf.cdata();
            const auto* bytes = static_cast<const std::uint8_t*>(data.data());
            inbox.push_back(Message{c->ws.got_text() ? Kind::TEXT : Kind::BINARY,
                                    std::vector<std::uint8_t>(bytes, bytes + data.size())});
            c->buf.consume(c->buf.size());
            if (c->buf.capacity() > 64 * 1024)
                c->buf.shrink_to_fit();
            // A full inbox pauses reading until the game takes messages; the closing handshake reads on.
            if (inbox.size() < limits.max_queued || state == State::CLOSING)
                read(c);
        });
    }

    void write_next(const std::shared_ptr<Conn>& c)
    {
        if (c->writing || state != State::OPEN || outbox.empty())
            return;
        c->writing = true;
        c->sending = std::move(outbox.front().data);
        c->ws.text(outbox.front().text);
        outbox.pop_front();
        c->ws.async_write(asio::buffer(c->sending), [this, c](const error_code& ec, std::size_t) {
            c->writing = false;
            if (!current(c))
                return;
            out_bytes -= c->sending.size();
            if (ec)
                return finish(ec.message());
            if (c->close_after_write)
                return start_close(c);
            write_next(c);
        });
    }

    void start_close(const std::shared_ptr<Conn>& c)
    {
        outbox.clear();
        out_bytes = 0;
        c->close_after_write = false;
        c->timer.expires_after(std::chrono::seconds(2));
        c->timer.async_wait([this, c](const error_code& ec) {
            if (!ec && current(c))
                finish(std::string()); // the server did not answer the close: drop the socket
        });
        c->ws.async_close(websocket::close_code::normal, [this, c](const error_code& ec) {
            if (current(c) && ec)
                finish(std::string());
        });
        read(c);
    }

    bool queue(bool text, const void* data, std::size_t size)
    {
        if (state != State::OPEN || !conn) {
            error = "not open";
            return false;
        }
        if (size > limits.max_message_bytes || outbox.size() + (conn->writing ? 1 : 0) >= limits.max_queued ||
            out_bytes + size > limits.out_buffer_bytes) {
            error = "send queue full";
            return false;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        outbox.push_back(Out{text, std::vector<std::uint8_t>(bytes, bytes + size)});
        out_bytes += size;
        write_next(conn);
        return true;
    }
};

WebSocketClient::WebSocketClient() : WebSocketClient(Limits{}) {}

WebSocketClient::WebSocketClient(const Limits& limits) : _impl(std::make_unique<Impl>())
{
    _impl->limits = limits;
}

WebSocketClient::~WebSocketClient()
{
    if (_impl->conn)
        _impl->finish(std::string());
}

bool WebSocketClient::connect(std::string_view url, double timeout_s)
{
    Impl& m = *_impl;
    if (m.state != State::CLOSED) {
        m.error = "already connected";
        return false;
    }
    Target target;
    std::string error;
    if (!parse_url(url, target, error)) {
        m.error = std::move(error);
        return false;
    }
    m.error.clear();
    auto c = std::make_shared<Conn>(m.ioc);
    m.conn = c;
    m.state = State::CONNECTING;
    m.ioc.restart();

    const double seconds = timeout_s > 0.0 && timeout_s < 86400.0 ? timeout_s : 8.0;
    c->timer.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds)));
    c->timer.async_wait([&m, c](const error_code& ec) {
        if (!ec && m.current(c) && m.state == State::CONNECTING)
            m.finish("timed out");
    });
    c->ws.next_layer().async_connect(target.endpoint, [&m, c, target](const error_code& ec) {
        if (!m.current(c))
            return;
        if (ec)
            return m.finish(ec.message());
        error_code ignored;
        c->ws.next_layer().set_option(tcp::no_delay(true), ignored);
        c->ws.read_message_max(m.limits.max_message_bytes);
        c->ws.auto_fragment(false);
        c->ws.async_handshake(target.host_header, target.path, [&m, c](const error_code& hs) {
            if (!m.current(c))
                return;
            if (hs)
                return m.finish(hs.message());
            m.on_open(c);
        });
    });
    return true;
}

void WebSocketClient::poll()
{
    Impl& m = *_impl;
    if (m.state == State::OPEN && m.conn && m.inbox.size() < m.limits.max_queued)
        m.read(m.conn);
    if (m.ioc.stopped())
        m.ioc.restart();
    m.ioc.poll();
}

WebSocketClient::State WebSocketClient::state() const { return _impl->state; }

bool WebSocketClient::send_text(std::string_view text) { return _impl->queue(true, text.data(), text.size()); }

bool WebSocketClient::send_binary(std::span<const std::uint8_t> bytes)
{
    return _impl->queue(false, bytes.data(), bytes.size());
}

bool WebSocketClient::next(Message& out)
{
    if (_impl->inbox.empty())
        return false;
    out = std::move(_impl->inbox.front());
    _impl->inbox.pop_front();
    return true;
}

std::size_t WebSocketClient::pending() const { return _impl->inbox.size(); }

std::size_t WebSocketClient::queued() const
{
    return _impl->outbox.size() + (_impl->conn && _impl->conn->writing ? 1 : 0);
}

void WebSocketClient::close()
{
    Impl& m = *_impl;
    if (!m.conn)
        return;
    if (m.state == State::CONNECTING) {
        m.finish(std::string());
        return;
    }
    if (m.state != State::OPEN)
        return;
    m.state = State::CLOSING;
    if (m.conn->writing)
        m.conn->close_after_write = true;
    else
        m.start_close(m.conn);
}

const std::string& WebSocketClient::last_error() const { return _impl->error; }

} // namespace eng
