#include "net/test_peer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace nettest {
namespace {

template <class Done>
bool pump(eng::WebSocketClient& ws, double timeout_s, Done done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (std::chrono::steady_clock::now() < until) {
        ws.poll();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

} // namespace

bool TestPeer::connect(const std::string& url, double timeout_s)
{
    if (!_ws.connect(url, timeout_s))
        return false;
    return pump(_ws, timeout_s, [&] { return _ws.state() != eng::WebSocketClient::State::CONNECTING; }) &&
           _ws.state() == eng::WebSocketClient::State::OPEN;
}

void TestPeer::send(const nlohmann::json& msg)
{
    _ws.send_text(msg.dump());
    flush();
}

void TestPeer::send_binary(const std::vector<std::uint8_t>& bytes)
{
    _ws.send_binary(bytes);
    flush();
}

void TestPeer::flush(double timeout_s)
{
    pump(_ws, timeout_s, [&] { return _ws.queued() == 0; });
}

std::optional<Message> TestPeer::wait(double timeout_s)
{
    Message m;
    if (pump(_ws, timeout_s, [&] { return _ws.next(m); }))
        return m;
    return std::nullopt;
}

std::optional<nlohmann::json> TestPeer::wait_json(double timeout_s)
{
    auto m = wait(timeout_s);
    if (!m || m->kind != eng::WebSocketClient::Kind::TEXT)
        return std::nullopt;
    auto j = nlohmann::json::parse(m->text(), nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

std::optional<std::vector<Message>> TestPeer::barrier(double timeout_s)
{
    const std::int64_t id = 1'000'000'000'000 + _next_ping++;
    send({{"t", "ping"}, {"id", id}});
    std::vector<Message> before;
    while (auto m = wait(timeout_s)) {
        if (m->kind == eng::WebSocketClient::Kind::TEXT) {
            const auto j = nlohmann::json::parse(m->text(), nullptr, false);
            if (j.is_object() && j.value("t", "") == "pong" && j.value("id", std::int64_t{0}) == id)
                return before;
        }
        before.push_back(std::move(*m));
    }
    return std::nullopt;
}

bool TestPeer::wait_closed(double timeout_s)
{
    return pump(_ws, timeout_s, [&] { return _ws.state() == eng::WebSocketClient::State::CLOSED; });
}

std::vector<std::uint8_t> frame(std::int32_t target, const std::string& body)
{
    const auto t = static_cast<std::uint32_t>(target);
    std::vector<std::uint8_t> out(4 + body.size());
    for (int k = 0; k < 4; ++k)
        out[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(t >> (8 * k));
    std::copy(body.begin(), body.end(), out.begin() + 4);
    return out;
}

} // namespace nettest
