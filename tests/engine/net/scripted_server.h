/*
 * Serves one client on a thread of its own: the constructor binds, listens and starts the thread,
 * which waits for a client, answers the upgrade request and then acts out the chosen script. Waits
 * are cut into 20 ms polls that look at _stop, which is how the destructor ends the thread.
 * Nothing is read from the client after the handshake, so its pings, messages and close frames go
 * unanswered. The connection stays open until the destructor closes it, even when the script has
 * finished.
 */
#pragma once
// A one-connection WebSocket server on a loopback address that plays a script: the hostile servers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/beast/websocket/detail/hybi13.hpp>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

class ScriptedServer {
public:
    enum class Script {
        SILENT,          // after the handshake: a greeting, then never a byte again, pings unanswered
        CLOSE_AND_HOLD,  // after the handshake: a close frame, then the socket stays open, unread
        FLOOD,           // after the handshake: `count` binary messages of `size` bytes as fast as TCP takes them
    };

    explicit ScriptedServer(Script script, const std::string& address = "127.0.0.1", int count = 0,
                            std::size_t size = 0)
        : _script(script), _count(count), _size(size)
    {
        // The zeroed address carries port 0, so the system picks a free one and getsockname reads
        // it back. The socket is already listening when the constructor returns, so a client can
        // connect before the thread has reached accept.
        _listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
        bind(_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        socklen_t len = sizeof(addr);
        getsockname(_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        listen(_listen, 1);
        _thread = std::thread([this] { run(); });
    }
    ~ScriptedServer()
    {
        // The order matters: the thread uses both sockets until it is joined, and the join also
        // makes its write to _conn visible here. _conn is still -1 if no client came.
        _stop = true;
        _thread.join();
        if (_conn >= 0)
            close(_conn);
        close(_listen);
    }

    // Byte `i % 251` fills message i of a flood.
    static std::uint8_t fill(int i) { return static_cast<std::uint8_t>(i % 251); }

    int port = 0;

private:
    bool wait_readable(int fd)
    {
        pollfd p{fd, POLLIN, 0};
        // A positive result also covers errors and hang-ups, which the following accept or recv
        // then reports. False means only that the server is being stopped.
        while (!_stop)
            if (::poll(&p, 1, 20) > 0)
                return true;
        return false;
    }

    bool send_all(const std::uint8_t* d, std::size_t n)
    {
        while (n > 0 && !_stop) {
            pollfd p{_conn, POLLOUT, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            // send may take fewer bytes than offered, so the pointer and the count advance by what
            // it took. MSG_NOSIGNAL turns a vanished client into an error return instead of a
            // SIGPIPE that would end the test process.
            const ssize_t w = ::send(_conn, d, n, MSG_NOSIGNAL);
            if (w <= 0)
                return false;
            d += w;
            n -= static_cast<std::size_t>(w);
        }
        return n == 0;
    }

    bool frame(std::uint8_t opcode, const std::vector<std::uint8_t>& payload)
    {
        // 0x80 marks a complete, unfragmented message. The length byte has no mask bit, because
        // frames from a server are sent unmasked.
        std::vector<std::uint8_t> f{static_cast<std::uint8_t>(0x80 | opcode)};
        const std::uint64_t n = payload.size();
        // The length takes the shortest of three forms, high byte first: 2 is one byte, 1024 is
        // 126, 4, 0, and 524288 is 127 followed by 0, 0, 0, 0, 0, 8, 0, 0.
        if (n < 126) {
            f.push_back(static_cast<std::uint8_t>(n));
        } else if (n < 65536) {
            f.insert(f.end(), {126, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
        } else {
            f.push_back(127);
            for (int i = 7; i >= 0; --i)
                f.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
        }
        f.insert(f.end(), payload.begin(), payload.end());
        return send_all(f.data(), f.size());
    }

    bool handshake()
    {
        std::string req;
        char buf[1024];
        // The request can arrive in pieces, so reading goes on until the blank line that ends the
        // headers.
        while (req.find("\r\n\r\n") == std::string::npos) {
            if (!wait_readable(_conn))
                return false;
            const ssize_t n = ::recv(_conn, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            req.append(buf, static_cast<std::size_t>(n));
        }
        // Matched with this exact case and spacing, so the client has to spell the header the same
        // way.
        const std::string field = "Sec-WebSocket-Key: ";
        const auto at = req.find(field);
        if (at == std::string::npos)
            return false;
        const auto end = req.find("\r\n", at);
        const std::string key = req.substr(at + field.size(), end - at - field.size());
        boost::beast::websocket::detail::sec_ws_accept_type accept;
        // Derives the accept value that the client checks against its key. The function sits in
        // Beast's detail namespace, which is not public interface and may change with a Boost
        // upgrade.
        boost::beast::websocket::detail::make_sec_ws_accept(accept, key);
        const std::string res = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Accept: " +
                                std::string(accept.data(), accept.size()) + "\r\n\r\n";
        return send_all(reinterpret_cast<const std::uint8_t*>(res.data()), res.size());
    }

    void run()
    {
        if (!wait_readable(_listen))
            return;
        _conn = accept(_listen, nullptr, nullptr);
        if (_conn < 0 || !handshake())
            return;
        switch (_script) {
        case Script::SILENT: frame(0x1, {'h', 'i'}); break;
        // The payload is status 1000, a normal closure: 0x03E8, high byte first.
        case Script::CLOSE_AND_HOLD: frame(0x8, {0x03, 0xE8}); break;
        case Script::FLOOD:
            for (int i = 0; i < _count && !_stop; ++i)
                frame(0x2, std::vector<std::uint8_t>(_size, fill(i)));
            break;
        }
        while (!_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    Script _script;
    int _count;
    std::size_t _size;
    int _listen = -1;
    int _conn = -1;
    // Atomic because the destroying thread sets it while the server thread reads it.
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

} // namespace nettest
