/*
 * Drives a relay connection in blocking steps, by polling a non-blocking WebSocket client until a
 * condition holds or time runs out. Sending, waiting, connecting and closing all go through one
 * polling loop, so the socket makes progress only while one of these calls runs. Barriers build on
 * this with a numbered ping and its pong, settling runs barriers over a group of peers, and room
 * setup ends by settling its members. Failures come back as false, nullopt or an empty vector.
 */
#include "net/test_peer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace nettest {
namespace {

template <class Done>
bool pump(eng::WebSocketClient& ws, double timeout_s, Done done)
{
    // The clock is steady, so a change of system time can't stretch or cut the wait. A timeout of
    // zero or less returns false without polling once.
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
    // CONNECTING also ends when the attempt fails, so the state is checked again for OPEN.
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
    // The condition itself takes the message out of the client's queue, so a successful wait
    // removes exactly one.
    if (pump(_ws, timeout_s, [&] { return _ws.next(m); }))
        return m;
    return std::nullopt;
}

std::optional<nlohmann::json> TestPeer::wait_json(double timeout_s)
{
    auto m = wait(timeout_s);
    if (!m || m->kind != eng::WebSocketClient::Kind::TEXT)
        return std::nullopt;
    // With exceptions off, malformed text yields a discarded value instead of a throw.
    auto j = nlohmann::json::parse(m->text(), nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

std::optional<std::vector<Message>> TestPeer::barrier(double timeout_s)
{
    // Each barrier gets its own id, the first being 1000000000001, so a late pong from a barrier
    // that timed out can't end a later one; it is returned among the ordinary messages.
    const std::int64_t id = 1'000'000'000'000 + _next_ping++;
    send({{"t", "ping"}, {"id", id}});
    std::vector<Message> before;
    // The timeout starts afresh for each message, so it limits the silence between messages, not
    // the whole barrier.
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
    // The target goes first as four bytes, lowest first, whatever the machine's byte order: 258
    // becomes 2, 1, 0, 0. A negative target is written in two's complement, so -1 gives four bytes
    // of 255.
    const auto t = static_cast<std::uint32_t>(target);
    std::vector<std::uint8_t> out(4 + body.size());
    for (int k = 0; k < 4; ++k)
        out[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(t >> (8 * k));
    std::copy(body.begin(), body.end(), out.begin() + 4);
    return out;
}

} // namespace nettest

namespace nettest {

std::vector<std::unique_ptr<TestPeer>> make_room(const std::string& url, int members, const std::string& ver,
                                                 const eng::WebSocketClient::Limits& limits)
{
    std::vector<std::unique_ptr<TestPeer>> room;
    std::string id;
    for (int i = 0; i < members; ++i) {
        auto p = std::make_unique<TestPeer>(limits);
        if (!p->connect(url))
            return {};
        const std::string nick = "p" + std::to_string(i + 1);
        if (i == 0) {
            p->send({{"t", "create"}, {"name", "room"}, {"nick", nick}, {"look", {1, 2, 3}}, {"ver", ver}, {"max", 4}});
            const auto created = p->wait_json();
            if (!created || created->value("t", "") != "created")
                return {};
            id = created->value("room", "");
        } else {
            p->send({{"t", "join"}, {"room", id}, {"nick", nick}, {"look", {1, 2, 3}}, {"ver", ver}});
            const auto joined = p->wait_json();
            // Members join one at a time, so the relay must number them in order: the second, i =
            // 1, has to be peer 2.
            if (!joined || joined->value("t", "") != "joined" || joined->value("peer", 0) != i + 1)
                return {};
        }
        room.push_back(std::move(p));
    }
    std::vector<TestPeer*> all;
    for (auto& p : room)
        all.push_back(p.get());
    if (!settle(all)) // drops the peer_joined chatter
        return {};
    return room;
}

std::optional<std::vector<std::vector<Message>>> settle(const std::vector<TestPeer*>& peers)
{
    // A pong means the relay handled everything that peer sent before it, so after one round every
    // forward is queued, and the second round's pongs come behind them.
    std::vector<std::vector<Message>> got(peers.size());
    // Peer 0's first barrier ends before peer 1's has begun, so what peer 1 sent may reach peer 0
    // only in the second round. Both rounds append to the same list, which keeps the order of
    // arrival.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < peers.size(); ++i) {
            auto before = peers[i]->barrier();
            if (!before)
                return std::nullopt;
            for (auto& m : *before)
                got[i].push_back(std::move(m));
        }
    }
    return got;
}

} // namespace nettest
