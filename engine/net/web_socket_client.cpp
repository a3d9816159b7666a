// The only translation unit of the engine that sees Beast: it compiles slowly.
#include <utility>

#include "engine/net/web_socket_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <netdb.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace eng {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// A parsed URL. An empty name means endpoint is ready to use; otherwise endpoint is unset and name
// must be looked up first.
struct Target {
    tcp::endpoint endpoint; // when the host is numeric
    std::string name;       // else the name to look up
    unsigned port = 80;
    std::string host_header, path;
};

// A character and length filter ahead of the look-up, not a full check of host name syntax. The
// cast matters because isalnum is undefined for negative char values.
bool valid_host_name(std::string_view host)
{
    if (host.empty() || host.size() > 253)
        return false;
    for (const char c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_'))
            return false;
    return true;
}

// ws://host[:port][/path]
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
    // For the part "play:9000/room" the authority is "play:9000" and the path "/room"; without a
    // slash everything is authority and the path is "/".
    out.path = slash == std::string_view::npos ? std::string("/") : std::string(url.substr(slash));
    std::string_view host = authority, port_text;
    bool bracketed = false;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            error = "bad host in URL";
            return false;
        }
        bracketed = true;
        // The brackets come off for address parsing only; host_header below keeps them.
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
        // from_chars stops at the first non-digit, so ptr must reach the end: "80x" parses as 80
        // but is refused. Overflow shows up in ec.
        const auto [ptr, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
        if (port_text.empty() || ec != std::errc() || ptr != port_text.data() + port_text.size() || port == 0 ||
            port > 65535) {
            error = "bad port in URL";
            return false;
        }
    }
    out.port = port;
    out.host_header = std::string(authority);
    error_code ec;
    // localhost is mapped straight to the loopback address, which spares it the look-up thread.
    const auto address = asio::ip::make_address(host == "localhost" ? std::string("127.0.0.1") : std::string(host), ec);
    if (!ec) {
        out.endpoint = tcp::endpoint(address, static_cast<std::uint16_t>(port));
        return true;
    }
    // Brackets may only hold a literal address, so bracketed text that failed to parse is never
    // tried as a name.
    if (bracketed || !valid_host_name(host)) {
        error = "bad host in URL";
        return false;
    }
    out.name = std::string(host);
    return true;
}

// A name looked up on its own thread; the client polls `done`.
struct Lookup {
    // Guards done and endpoints, the two fields shared between the look-up thread and the polling
    // one.
    std::mutex mutex;
    bool done = false;
    std::vector<tcp::endpoint> endpoints;

    // getaddrinfo blocks, so it runs on a detached thread. The thread holds its own reference to
    // the Lookup and touches nothing of the client, which may therefore drop the attempt or be
    // destroyed while the look-up is still running.
    static std::shared_ptr<Lookup> start(const std::string& name, unsigned port)
    {
        auto l = std::make_shared<Lookup>();
        std::thread([l, name, port] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* res = nullptr;
            std::vector<tcp::endpoint> found;
            if (getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &res) == 0) {
                for (const addrinfo* a = res; a; a = a->ai_next) {
                    tcp::endpoint e;
                    // The system's address is copied in raw form, so one larger than the
                    // endpoint's storage has to be skipped.
                    if (a->ai_addrlen <= e.capacity()) {
                        std::memcpy(e.data(), a->ai_addr, a->ai_addrlen);
                        e.resize(a->ai_addrlen);
                        found.push_back(e);
                    }
                }
                freeaddrinfo(res);
            }
            // Locked only to publish the result, so a poll never waits behind getaddrinfo. A
            // failed look-up also sets done, with no endpoints.
            std::lock_guard<std::mutex> lock(l->mutex);
            l->endpoints = std::move(found);
            l->done = true;
        }).detach();
        return l;
    }
};

// One connection attempt; handlers hold it alive and ignore it once it is no longer the current one.
struct Conn {
    explicit Conn(asio::io_context& ioc) : ws(ioc), timer(ioc) {}
    websocket::stream<tcp::socket> ws;
    // Used first as the limit for the whole connection attempt, then for the close. Setting a new
    // expiry cancels the earlier wait.
    asio::steady_timer timer;
    // Collects the pieces of one incoming message until it is complete.
    beast::flat_buffer buf;
    std::vector<std::uint8_t> sending; // the message being written; lives as long as the connection
    std::shared_ptr<Lookup> lookup; // while the host name is being looked up
    std::string host_header, path;
    // With writing, keeps at most one read and one write outstanding, as a Beast stream requires.
    bool reading = false;
    bool writing = false;
    bool close_after_write = false;
    bool server_closing = false; // the server sent its close first
};

using Steady = std::chrono::steady_clock;
constexpr std::size_t READ_PIECE = 256 * 1024;

Steady::duration seconds(double s)
{
    return std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(s));
}

} // namespace

// The state machine behind the client: CLOSED, CONNECTING, OPEN, CLOSING and back to CLOSED
// through finish. Its handlers run only inside poll(), on the caller's thread, so these fields
// need no lock; the Lookup is the one thing shared with another thread. Received messages wait in
// inbox for next(), and outgoing ones in outbox until write_next sends them one at a time.
struct WebSocketClient::Impl {
    struct Out {
        bool text;
        std::vector<std::uint8_t> data;
    };

    // Declared first and so destroyed last, because the connection's socket and timer refer to it.
    asio::io_context ioc{1};
    Limits limits;
    std::shared_ptr<Conn> conn;
    State state = State::CLOSED;
    std::deque<Message> inbox;
    std::size_t inbox_bytes = 0;
    std::size_t polled_bytes = 0; // taken in during this poll
    std::deque<Out> outbox;
    // Bytes in outbox plus those of the message being written, which are subtracted when its write
    // completes.
    std::size_t out_bytes = 0;
    std::string error;

    // Handlers of an abandoned connection still run later, perhaps after a new connect(). Each
    // compares its own connection with conn first, so that it cannot disturb the new one.
    bool current(const std::shared_ptr<Conn>& c) const { return c == conn; }

    // The single way back to CLOSED. Closing the socket aborts pending operations, whose handlers
    // keep the Conn alive until they have run. The inbox is left alone, so messages that arrived
    // before the end can still be taken. An empty reason means the client ended the connection
    // itself.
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
        // Beast pings a server silent for half the idle time and drops it after the whole.
        websocket::stream_base::timeout opt;
        // The opening handshake is over by now, so this limit applies to the closing one.
        opt.handshake_timeout = seconds(limits.close_timeout_s);
        opt.idle_timeout = seconds(limits.idle_timeout_s);
        opt.keep_alive_pings = true;
        c->ws.set_option(opt);
        // A raw pointer: the stream owns the callback, and the connection owns the stream.
        c->ws.control_callback([this, raw = c.get()](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::close && conn.get() == raw && state == State::OPEN) {
                // The server is closing: nothing sent now would arrive. Beast answers; a server that
                // then keeps the socket open is dropped after the close timeout.
                state = State::CLOSING;
                // Tells the read handler that the close was not ours, although the state is
                // CLOSING in both cases.
                conn->server_closing = true;
                outbox.clear();
                out_bytes = 0;
                close_timer(conn, "closed by the server");
            }
        });
        read(c);
        write_next(c);
    }

    // Bounds the wait for the other side during a close; `why` becomes the error if the time runs
    // out. It replaces any wait already set on the shared timer.
    void close_timer(const std::shared_ptr<Conn>& c, std::string why)
    {
        c->timer.expires_after(seconds(limits.close_timeout_s));
        c->timer.async_wait([this, c, why = std::move(why)](const error_code& ec) {
            if (!ec && current(c))
                finish(why); // the other side never finished the close: drop the socket
        });
    }

    // The limits are tested before a read, not after, so the inbox can end up over its byte limit
    // by the message then being completed.
    bool may_read() const
    {
        if (state == State::CLOSING)
            return true; // the closing handshake reads on
        return state == State::OPEN && inbox.size() < limits.max_queued && inbox_bytes < limits.max_inbox_bytes &&
               polled_bytes < limits.max_poll_bytes;
    }

    // Keeps itself going: each completed read starts the next while may_read() allows. After a
    // pause, poll() starts it again. The reading flag makes extra calls harmless.
    void read(const std::shared_ptr<Conn>& c)
    {
        if (c->reading)
            return;
        c->reading = true;
        // In pieces, so that one step of a poll stays small and a large message can span polls.
        c->ws.async_read_some(c->buf, READ_PIECE, [this, c](const error_code& ec, std::size_t n) {
            c->reading = false;
            if (!current(c))
                return;
            if (ec) {
                // After our own close, any read error is the expected end and leaves the error
                // text empty; otherwise the reason is reported.
                const bool ours = state == State::CLOSING && !c->server_closing; // a close we asked for
                if (ec == websocket::error::closed)
                    return finish(ours ? std::string() : "closed by the server");
                return finish(ours ? std::string() : ec.message());
            }
            polled_bytes += n;
            // Until the last piece the bytes just stay in buf: a 600 KiB message needs at least
            // three reads of READ_PIECE.
            if (c->ws.is_message_done()) {
                // A flat_buffer is contiguous, so one pointer and size cover the whole message.
                const auto data = c->buf.cdata();
                const auto* bytes = static_cast<const std::uint8_t*>(data.data());
                inbox.push_back(Message{c->ws.got_text() ? Kind::TEXT : Kind::BINARY,
                                        std::vector<std::uint8_t>(bytes, bytes + data.size())});
                inbox_bytes += data.size();
                // The buffer keeps its size (at most one message): growing it again for every large
                // message would cost more than the message itself.
                c->buf.consume(c->buf.size());
            }
            // A full inbox, or a poll that took its share, pauses reading until the next poll.
            if (may_read())
                read(c);
        });
    }

    // Sends the front of outbox, and its handler calls back for the next, so order is kept and one
    // call starts a whole chain. It does nothing outside OPEN, which stops the chain once a close
    // begins.
    void write_next(const std::shared_ptr<Conn>& c)
    {
        if (c->writing || state != State::OPEN || outbox.empty())
            return;
        c->writing = true;
        // async_write does not copy the data, so it moves into the connection, where it stays
        // valid until the handler runs, even after finish.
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
            // close() was called during this write: the message has gone out whole, and only now
            // does the closing handshake start.
            if (c->close_after_write)
                return start_close(c);
            write_next(c);
        });
    }

    // Drops what is still queued and sends the close frame. Success needs no action here: the
    // server's answer ends the outstanding read with an error, and the read handler calls finish.
    void start_close(const std::shared_ptr<Conn>& c)
    {
        outbox.clear();
        out_bytes = 0;
        c->close_after_write = false;
        close_timer(c, std::string());
        c->ws.async_close(websocket::close_code::normal, [this, c](const error_code& ec) {
            if (current(c) && ec)
                finish(std::string());
        });
        // Reading may have been paused by a full inbox, and without a read the server's close
        // would not be noticed.
        read(c);
    }

    // Tries the endpoints in order until one accepts, then performs the WebSocket handshake. The
    // timer set in connect() keeps running over both steps.
    void start_connect(const std::shared_ptr<Conn>& c, const std::vector<tcp::endpoint>& endpoints)
    {
        asio::async_connect(c->ws.next_layer(), endpoints, [this, c](const error_code& ec, const tcp::endpoint&) {
            if (!current(c))
                return;
            if (ec)
                return finish(ec.message());
            error_code ignored;
            // Sends small messages at once instead of letting TCP gather them; failure to set it
            // does not matter.
            c->ws.next_layer().set_option(tcp::no_delay(true), ignored);
            c->ws.read_message_max(limits.max_message_bytes);
            // Each message goes out as a single frame.
            c->ws.auto_fragment(false);
            c->ws.async_handshake(c->host_header, c->path, [this, c](const error_code& hs) {
                if (!current(c))
                    return;
                if (hs)
                    return finish(hs.message());
                on_open(c);
            });
        });
    }

    // Takes the look-up's answer once it is there.
    void check_lookup()
    {
        if (!conn || !conn->lookup)
            return;
        std::vector<tcp::endpoint> endpoints;
        {
            std::lock_guard<std::mutex> lock(conn->lookup->mutex);
            if (!conn->lookup->done)
                return;
            endpoints = std::move(conn->lookup->endpoints);
        }
        // Released after the lock's scope ends, since this may destroy the mutex. It also makes
        // later polls skip this step.
        conn->lookup.reset();
        if (endpoints.empty())
            return finish("host not found");
        start_connect(conn, endpoints);
    }

    // Copies the data, so the caller's buffer is free on return. True means accepted for sending,
    // not delivered.
    bool queue(bool text, const void* data, std::size_t size)
    {
        if (state != State::OPEN || !conn) {
            error = "not open";
            return false;
        }
        // The message being written counts too: with max_queued at 4, one in flight and three
        // waiting refuse the next.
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

// Drops the socket without a closing handshake, since nothing would poll it to completion.
WebSocketClient::~WebSocketClient()
{
    if (_impl->conn)
        _impl->finish(std::string());
}

// Only starts the attempt; true means the URL was accepted. Later success or failure appears in
// state() and last_error() as poll() is called.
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
    c->host_header = target.host_header;
    c->path = target.path;
    m.conn = c;
    m.state = State::CONNECTING;
    // An io_context that ran out of work is stopped and would run no handlers until restarted.
    m.ioc.restart();

    // Zero, negative, NaN and anything from a day upwards fall back to 8 seconds.
    const double s = timeout_s > 0.0 && timeout_s < 86400.0 ? timeout_s : 8.0;
    c->timer.expires_after(seconds(s));
    c->timer.async_wait([&m, c](const error_code& ec) {
        // Cancelling cannot recall a wait that has already expired and is queued, so the state
        // test keeps a late one from ending an open connection.
        if (!ec && m.current(c) && m.state == State::CONNECTING)
            m.finish("timed out");
    });
    if (!target.name.empty())
        c->lookup = Lookup::start(target.name, target.port);
    else
        m.start_connect(c, {target.endpoint});
    return true;
}

// Drives everything: without regular calls nothing connects, arrives, leaves or times out. The
// byte count is reset before may_read() is asked, so a read paused by the last poll's share can
// resume.
void WebSocketClient::poll()
{
    Impl& m = *_impl;
    m.polled_bytes = 0;
    m.check_lookup();
    if (m.conn && m.may_read())
        m.read(m.conn);
    if (m.ioc.stopped())
        m.ioc.restart();
    // One handler at a time until the budget is spent: a fast server cannot hold the frame.
    const auto until = Steady::now() + seconds(std::max(m.limits.max_poll_seconds, 0.0));
    // The clock is checked after a handler has run, so even a zero budget makes progress by one
    // handler per poll.
    while (m.ioc.poll_one() > 0 && Steady::now() < until) {
    }
}

WebSocketClient::State WebSocketClient::state() const { return _impl->state; }

bool WebSocketClient::send_text(std::string_view text) { return _impl->queue(true, text.data(), text.size()); }

bool WebSocketClient::send_binary(std::span<const std::uint8_t> bytes)
{
    return _impl->queue(false, bytes.data(), bytes.size());
}

// Works in any state, also after the connection has ended. Taking messages makes room, and the
// next poll() resumes a read that a full inbox had paused.
bool WebSocketClient::next(Message& out)
{
    if (_impl->inbox.empty())
        return false;
    out = std::move(_impl->inbox.front());
    _impl->inbox.pop_front();
    // The size is read from out because the queue's entry was moved from and removed.
    _impl->inbox_bytes -= out.data.size();
    return true;
}

std::size_t WebSocketClient::pending() const { return _impl->inbox.size(); }

std::size_t WebSocketClient::pending_bytes() const { return _impl->inbox_bytes; }

std::size_t WebSocketClient::queued() const
{
    return _impl->outbox.size() + (_impl->conn && _impl->conn->writing ? 1 : 0);
}

// Returns at once; the handshake finishes in later polls, so keep polling until CLOSED. While
// still connecting there is no session to end, and the attempt is simply dropped.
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
