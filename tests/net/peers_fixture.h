#pragma once
// Several peers of one process in one room of the suite's relay: the room's meeting, frames on every
// peer in turn, and leaving. P is a peer type with use(), tree and net (see game_peer.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/clock.h"
#include "net/with_relay.h"

namespace nettest {

template <class P>
class PeersFixture : public WithRelay<> {
protected:
    // n peers: the first makes the room `name`, the others join; true once every peer sees them all.
    // `url_of` says where peer i connects (a delaying proxy in front of the relay); the relay itself if empty.
    bool meet(int n, const std::string& name, const std::function<std::string(int)>& url_of = {}) {
        // The relay's handshake and answers take real time, and a connection that has not opened within
        // CONNECT_TIMEOUT game seconds is given up: the meeting runs no faster than real time, as in
        // the game, whatever pace the test's own frames keep.
        struct Restore {
            double& pace;
            double was;
            ~Restore() { pace = was; }
        } restore{pace, pace};
        pace = pace > 0.0 ? std::min(pace, 1.0) : 1.0;
        for (int i = 0; i < n; ++i) peers.push_back(std::make_unique<P>(url_of ? url_of(i) : relay->url()));
        peers[0]->use();
        peers[0]->net->create_room(name);
        if (!pump([&] { return peers[0]->net->in_room; })) return false;
        for (int i = 1; i < n; ++i) {  // one after the other: the relay numbers them in that order
            peers[i]->use();
            peers[i]->net->join_room(peers[0]->net->room_id);
            if (!pump([&] { return peers[i]->net->in_room; })) return false;
        }
        return pump([&] {
            for (auto& p : peers)
                if (static_cast<int>(p->net->peers.size()) != n) return false;
            return true;
        });
    }
    void leave_all() {
        for (auto& p : peers) {
            p->use();
            p->net->leave_room();
        }
        peers.clear();
    }
    // Frames of `dt` on every peer in turn until `done` holds or `limit_s` real seconds pass. With
    // `pace` set, no frame starts sooner than dt / pace of real time after the last one, also across
    // calls (a test that rides a frame at a time is paced too) and just after a stall (frames that fell
    // behind are not caught up in a burst): game time runs at most that many times as fast as real
    // time. The relay limits the messages a connection may send a second, a peer sends a few dozen a
    // game second, and the relay's delay in real time must stay a bounded number of game seconds.
    bool pump(const std::function<bool()>& done, double limit_s = 20.0, double dt = 1.0 / 60.0) {
        using Clock = std::chrono::steady_clock;
        const auto end = Clock::now() + std::chrono::duration<double>(limit_s);
        while (Clock::now() < end) {
            if (pace > 0.0) {
                const auto gap = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(dt / pace));
                _due = std::max(_due + gap, Clock::now());
                std::this_thread::sleep_until(_due);
            }
            clock.advance(dt);
            for (auto& p : peers) {
                p->use();
                p->tree->step_frame(dt);
            }
            if (done()) return true;
            if (pace <= 0.0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    eng::ManualClock clock{10'000'000};
    double pace = 0.0;
    std::vector<std::unique_ptr<P>> peers;

private:
    std::chrono::steady_clock::time_point _due{};  // when the next paced frame may start
};

}  // namespace nettest
