// Net against the real relay over loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "game/core/core_fixture.h"
#include "game/core/game_state.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "game/net/net.h"
#include "game/ui/multiplayer_panel.h"
#include "net/relay_process.h"
#include "net/with_relay.h"

using game::Net;

namespace {

// One player's Net with what it told the game.
struct Player {
    std::unique_ptr<Net> net = std::make_unique<Net>();
    std::vector<std::string> events;  // errors and closes in order
    std::vector<int64_t> seeds;
    int lists = 0, lobby = 0;
    Player() {
        net->error_msg.connect([this](std::string e) { events.push_back("error:" + e); });
        net->room_closed.connect([this](std::string r) { events.push_back("closed:" + r); });
        net->game_started.connect([this](int64_t s) { seeds.push_back(s); });
        net->rooms_updated.connect([this](const std::vector<Net::Room>&) { ++lists; });
        net->lobby_changed.connect([this] { ++lobby; });
    }
};

class NetClientTest : public nettest::WithRelay<game_test::CoreFixture> {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        ASSERT_TRUE(relay && relay->running());
        settings->set_v("server", relay->url());
    }
    // Runs frames of `dt` seconds on every player until `done` or `limit_s` real seconds pass.
    bool pump(const std::vector<Player*>& players, const std::function<bool()>& done, double limit_s = 5.0,
              double dt = 1.0 / 60.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
        while (std::chrono::steady_clock::now() < end) {
            for (Player* p : players) p->net->_process(dt);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // A host and a client in one room, the client's join seen by both.
    bool make_room(Player& host, Player& guest) {
        host.net->create_room("Тестовая");
        if (!pump({&host}, [&] { return host.net->in_room; })) return false;
        guest.net->join_room(host.net->room_id);
        return pump({&host, &guest}, [&] { return guest.net->in_room && host.net->peers.size() == 2; });
    }
};

}  // namespace

TEST_F(NetClientTest, TwoClientsCreateJoinAndStart) {
    Player a, b;
    ASSERT_TRUE(make_room(a, b));
    EXPECT_TRUE(a.net->is_host);
    EXPECT_EQ(a.net->my_id, 1);
    EXPECT_EQ(b.net->my_id, 2);
    EXPECT_EQ(b.net->room_name, "Тестовая");
    EXPECT_EQ(b.net->room_state, "lobby");
    EXPECT_EQ(b.net->peers.size(), 2u);
    EXPECT_EQ(a.net->peers[2].nick, "Игрок");

    a.net->start_game();
    ASSERT_TRUE(pump({&a, &b}, [&] { return !b.seeds.empty(); }));
    ASSERT_EQ(a.seeds.size(), 1u);
    EXPECT_EQ(b.seeds, a.seeds);
    EXPECT_EQ(b.net->world_seed, a.net->world_seed);
    EXPECT_EQ(b.net->room_state, "playing");

    // The game scene marks the run networked on both.
    a.net->active = b.net->active = true;
    EXPECT_EQ(a.net->player_count(), 2);
    EXPECT_EQ(b.net->player_count(), 2);
    EXPECT_TRUE(a.net->is_authority());
    EXPECT_TRUE(b.net->is_client());

    // Game messages both ways: a request to the host, an announcement to all, one to a member.
    std::vector<std::string> got;
    a.net->on("relight", [&](int s, const eng::Array& args) { got.push_back("host from " + std::to_string(s) + " " + args.at(0).to_string()); });
    b.net->on("tok", [&](int s, const eng::Array& args) { got.push_back("client from " + std::to_string(s) + " " + args.at(0).to_string()); });
    b.net->to_host("relight", {{"id", 123}});
    a.net->to_all("tok", {{"item", "всем"}});
    a.net->send(2, "tok", {{"item", "7"}});
    ASSERT_TRUE(pump({&a, &b}, [&] { return got.size() == 3; }));
    // The relay keeps each sender's order; the two senders' messages may interleave either way.
    std::erase(got, "host from 2 123");
    EXPECT_EQ(got, (std::vector<std::string>{"client from 1 всем", "client from 1 7"}));

    // The room list shows the running game with its day.
    Player c;
    c.net->watch_rooms(true);
    ASSERT_TRUE(pump({&a, &b, &c}, [&] {
        for (const auto& r : c.net->rooms)
            if (r.id == a.net->room_id) return true;
        return false;
    }));
    for (const auto& r : c.net->rooms) {
        if (r.id != a.net->room_id) continue;
        EXPECT_EQ(r.state, "playing");
        EXPECT_EQ(r.day, 1);
        EXPECT_EQ(r.players, 2);
        EXPECT_EQ(r.max, 4);
    }

    b.net->leave_room();
    ASSERT_TRUE(pump({&a, &b}, [&] { return a.net->peers.size() == 1; }));
    a.net->leave_room();
    EXPECT_TRUE(a.events.empty());
    EXPECT_TRUE(b.events.empty());
}

TEST_F(NetClientTest, MessagesSentOfflineGoOutInOrderOnceOpen) {
    Player a;
    a.net->create_room("Первая");
    a.net->join_room("nosuch");  // refused after the room is made: the order held
    EXPECT_EQ(a.net->status, Net::St::CONNECTING);
    a.net->connect_server();  // already connecting: nothing
    ASSERT_TRUE(pump({&a}, [&] { return !a.events.empty(); }));
    EXPECT_EQ(a.events, std::vector<std::string>{"error:Комната не найдена"});
    EXPECT_TRUE(a.net->in_room);
    EXPECT_TRUE(a.net->is_host);
    // The first ping left on the first open frame.
    clock.advance(0.25);
    ASSERT_TRUE(pump({&a}, [&] { return a.net->ping_ms >= 0; }, 5.0, 0.0));
}

TEST_F(NetClientTest, LostConnectionInTheLobbyAndInAGame) {
    nettest::RelayProcess own;
    ASSERT_TRUE(own.running());
    settings->set_v("server", own.url());
    Player a, b;
    ASSERT_TRUE(make_room(a, b));
    a.net->active = true;  // a is in a game, b still sees the lobby
    a.lobby = b.lobby = 0;
    own.stop();
    ASSERT_TRUE(pump({&a, &b}, [&] { return a.net->status == Net::St::OFFLINE && b.net->status == Net::St::OFFLINE; }));
    EXPECT_EQ(a.events, (std::vector<std::string>{"error:Соединение с сервером потеряно", "closed:connection"}));
    EXPECT_EQ(b.events, std::vector<std::string>{"error:Соединение с сервером потеряно"});
    EXPECT_EQ(a.lobby, 1);
    EXPECT_EQ(b.lobby, 1);
    for (Player* p : {&a, &b}) {
        EXPECT_FALSE(p->net->in_room);
        EXPECT_EQ(p->net->my_id, 0);
        EXPECT_TRUE(p->net->peers.empty());
        EXPECT_EQ(p->net->ping_ms, -1);
    }
    EXPECT_TRUE(a.net->active);  // the replication layer clears it
    // Nothing reconnects by itself outside the lobby's room list.
    pump({&a, &b}, [] { return false; }, 0.3, 0.1);
    EXPECT_FALSE(a.net->has_socket());
    EXPECT_FALSE(b.net->has_socket());
}

// A relay that falls silent (stopped, the socket still open) shows as failing after 3 s and ends the
// run only after 30 s; the seconds are the frames' own.
TEST_F(NetClientTest, SilentRelayWarnsThenEndsAfterThirtySeconds) {
    nettest::RelayProcess own;
    ASSERT_TRUE(own.running());
    settings->set_v("server", own.url());
    Player a, b;
    ASSERT_TRUE(make_room(a, b));
    a.net->active = true;
    ASSERT_LT(a.net->silence(), Net::SILENCE_WARN);
    ASSERT_EQ(::kill(own.pid(), SIGSTOP), 0);
    // What the relay sent before it stopped may still be on its way: let it arrive in frames of no time.
    pump(
        {&a}, [] { return false; }, 1.5, 0.0);
    for (int i = 0; i < 7; ++i) a.net->_process(0.5);
    EXPECT_GT(a.net->silence(), Net::SILENCE_WARN);
    EXPECT_EQ(a.net->status, Net::St::ONLINE);
    for (int i = 0; i < 50; ++i) a.net->_process(0.5);
    EXPECT_EQ(a.net->status, Net::St::ONLINE) << "28.5 s of silence: not yet";
    EXPECT_TRUE(a.events.empty());
    for (int i = 0; i < 4 && a.net->status != Net::St::OFFLINE; ++i) a.net->_process(0.5);
    EXPECT_EQ(a.net->status, Net::St::OFFLINE);
    EXPECT_EQ(a.events, (std::vector<std::string>{"error:Соединение с сервером потеряно", "closed:connection"}));
    ::kill(own.pid(), SIGCONT);
}

// Frames far slower than real time (an overloaded machine) still ping the relay often enough for its
// idle limit, which counts real seconds: counted in the frames' own time, 6 real seconds here were
// 0.3 s of pings' time and the relay dropped both after its 4.
TEST_F(NetClientTest, FramesSlowerThanRealTimeKeepTheRelayConnection) {
    nettest::RelayProcess own({"--idle-timeout", "4"});
    ASSERT_TRUE(own.running());
    settings->set_v("server", own.url());
    Player a, b;
    ASSERT_TRUE(make_room(a, b));
    pump(
        {&a, &b}, [] { return false; }, 6.0, 0.0001);
    for (Player* p : {&a, &b}) {
        EXPECT_EQ(p->net->status, Net::St::ONLINE);
        EXPECT_TRUE(p->net->in_room);
        EXPECT_TRUE(p->events.empty()) << ::testing::PrintToString(p->events);
    }
    EXPECT_EQ(a.net->peers.size(), 2u);
}

TEST_F(NetClientTest, LobbyWatchingRoomsReconnectsAfterALoss) {
    auto own = std::make_unique<nettest::RelayProcess>();
    ASSERT_TRUE(own->running());
    const auto port = own->port();
    settings->set_v("server", own->url());
    Player a, host;
    host.net->create_room("Бухта");
    ASSERT_TRUE(pump({&host}, [&] { return host.net->in_room; }));
    a.net->watch_rooms(true);
    ASSERT_TRUE(pump({&a, &host}, [&] { return a.net->rooms.size() == 1; }));
    const int listed = a.lists;
    own->stop();
    ASSERT_TRUE(pump({&a}, [&] { return !a.events.empty(); }));
    // The lost relay's rooms are gone from the list, which says so.
    EXPECT_TRUE(a.net->rooms.empty());
    EXPECT_EQ(a.lists, listed + 1);
    // While the relay is away the retries are quiet.
    pump({&a}, [] { return false; }, 0.5, 0.1);
    EXPECT_EQ(a.events, std::vector<std::string>{"error:Соединение с сервером потеряно"});
    own = std::make_unique<nettest::RelayProcess>(std::vector<std::string>{"--port", std::to_string(port)});
    ASSERT_TRUE(own->running());
    ASSERT_EQ(own->port(), port);
    const int before = a.lists;
    ASSERT_TRUE(pump({&a}, [&] { return a.lists > before; }, 5.0, 0.1));
    EXPECT_EQ(a.net->status, Net::St::ONLINE);
    EXPECT_EQ(a.events.size(), 1u);

    // No longer watched: a loss stays a loss.
    a.net->watch_rooms(false);
    own->stop();
    ASSERT_TRUE(pump({&a}, [&] { return a.net->status == Net::St::OFFLINE; }));
    pump({&a}, [] { return false; }, 0.5, 0.1);
    EXPECT_FALSE(a.net->has_socket());
}

TEST_F(NetClientTest, ServerThatNeverAnswers) {
    // A port that accepts the TCP connection but never answers the WebSocket handshake.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    settings->set_v("server", "ws://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/");
    Player a;
    int changes = 0;
    a.net->status_changed.connect([&] { ++changes; });
    a.net->connect_server();
    EXPECT_EQ(a.net->status, Net::St::CONNECTING);
    for (int i = 0; i < 8; ++i) a.net->_process(0.99);
    EXPECT_EQ(a.net->status, Net::St::CONNECTING);
    EXPECT_TRUE(a.events.empty());
    a.net->_process(0.2);
    EXPECT_EQ(a.net->status, Net::St::OFFLINE);
    EXPECT_FALSE(a.net->has_socket());
    EXPECT_EQ(a.events, std::vector<std::string>{"error:Сервер не отвечает"});
    EXPECT_EQ(changes, 2);
    ::close(fd);
}

// Nothing listens on the port: the lobby says it could not connect, not that a connection was lost, and
// claims no empty room list it never received.
TEST_F(NetClientTest, LobbyWithoutARelayCouldNotConnect) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    ::close(fd);  // bound, never listening: the port refuses
    settings->set_v("server", "ws://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/");
    Player a;
    auto* lobby = tree->get_root()->add<game::MultiplayerPanel>(a.net.get());
    EXPECT_FALSE(lobby->empty_note()->is_visible());
    ASSERT_TRUE(pump({&a}, [&] { return !a.events.empty(); }));
    tree->process(0.0);
    EXPECT_EQ(a.events, std::vector<std::string>{"error:Не удалось подключиться к серверу"});
    EXPECT_EQ(lobby->status_label()->get_text(), "Не удалось подключиться к серверу");
    EXPECT_FALSE(lobby->empty_note()->is_visible());
}

TEST_F(NetClientTest, RoomListCadence) {
    Player a;
    a.net->watch_rooms(true);
    // Frames of no time: only the first open frame asks.
    ASSERT_TRUE(pump({&a}, [&] { return a.lists == 1; }, 5.0, 0.0));
    // Six frames of 0.5 s: two more requests.
    for (int i = 0; i < 6; ++i) a.net->_process(0.5);
    ASSERT_TRUE(pump({&a}, [&] { return a.lists == 3; }, 5.0, 0.0));
    pump({&a}, [] { return false; }, 0.2, 0.0);
    EXPECT_EQ(a.lists, 3);
    // In a room nothing is asked.
    a.net->create_room("Своя");
    ASSERT_TRUE(pump({&a}, [&] { return a.net->in_room; }, 5.0, 0.0));
    for (int i = 0; i < 6; ++i) a.net->_process(0.5);
    pump({&a}, [] { return false; }, 0.2, 0.0);
    EXPECT_EQ(a.lists, 3);
}

TEST_F(NetClientTest, TwoLobbiesListCreateJoinAndStart) {
    Player a, b;
    auto* host = tree->get_root()->add<game::MultiplayerPanel>(a.net.get());
    auto* guest = tree->get_root()->add<game::MultiplayerPanel>(b.net.get());
    int host_starts = 0, guest_starts = 0;
    host->start_game.connect([&] { ++host_starts; });
    guest->start_game.connect([&] { ++guest_starts; });
    host->title_edit()->set_text("  Бухта ");
    host->create();
    ASSERT_TRUE(pump({&a, &b}, [&] { return a.net->in_room; }));
    EXPECT_TRUE(host->room_part()->is_visible());
    // The guest's watched list shows the room; its button joins.
    ASSERT_TRUE(pump({&a, &b}, [&] { return guest->row_buttons().size() == 1; }));
    ASSERT_EQ(b.net->rooms[0].name, "Бухта");
    guest->row_buttons()[0]->pressed.emit();
    ASSERT_TRUE(pump({&a, &b}, [&] { return b.net->in_room && a.net->peers.size() == 2; }));
    EXPECT_EQ(host->kick_buttons().size(), 1u);
    EXPECT_TRUE(guest->kick_buttons().empty());
    host->start_button()->pressed.emit();
    ASSERT_TRUE(pump({&a, &b}, [&] { return guest_starts == 1; }));
    EXPECT_EQ(host_starts, 1);
}
