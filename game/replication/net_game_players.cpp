// NetGame: the other members' figures and the players' own streams: every peer sends its player's
// state "p" twenty times a second and its swings "sw"; each receiver moves that member's avatar.
#include <algorithm>
#include <cmath>
#include <memory>

#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/net/message.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/net/protocol.h"
#include "protocol/relay_protocol.h"
#include "game/replication/remote_player.h"
#include "game/player/player_fp.h"
#include "game/voyage/voyage.h"

namespace game {

namespace msg = proto::msg;
using eng::Vec3;

namespace {

// Another member of the room (not this peer).
bool other_member(int sender) {
    // The peers check also drops messages from a member no longer in the room, which would
    // otherwise bring its avatar back.
    const Net* net = Net::get();
    return net && sender != net->my_id && net->peers.count(sender) != 0;
}

int held_level(const GameState& gs) {
    // Must match the tool numbers in GameState: 0 reads the axe, 1 the shovel, and anything else
    // the pick.
    return gs.tool == 0 ? gs.axe_level : gs.tool == 1 ? gs.shovel_level : gs.pick_level;
}

}  // namespace

// The own id gives the local player, which has no puppet. Other ids give null when there is no
// avatar or its figure has been freed, so callers must check.
eng::Node3D* NetGame::player_node(int peer) const {
    const Net* net = Net::get();
    if (net && peer == net->my_id) {
        return run_player();
    }
    auto it = puppets.find(peer);
    return it != puppets.end() ? it->second.get() : nullptr;
}

RemotePlayer* NetGame::make_avatar(int peer) {
    // An entry whose figure has been freed counts as none: a new figure is made and takes over the
    // entry below.
    if (RemotePlayer* have = puppets.count(peer) ? puppets[peer].get() : nullptr) return have;
    const Net* net = Net::get();
    eng::Node3D* world = run_world();
    if (!world) return nullptr;
    std::string nick;
    if (net) {
        auto it = net->peers.find(peer);
        if (it != net->peers.end()) nick = it->second.nick;
    }
    auto made = std::make_unique<RemotePlayer>();
    made->setup(peer, nick);  // the look is taken from the member when the figure enters the scene
    RemotePlayer* rp = made.get();
    world->add_child(std::move(made));
    // Where that member's own player starts, until its first state arrives.
    if (const auto* isl = run_island()) {
        // Spreads members sideways by id so that they do not stand inside each other: peer 1 is at
        // -1.1 from the spawn place, peer 2 at -0.2, peer 3 at 0.7. The height is then read at
        // that very spot, since the ground there may differ.
        Vec3 at = isl->spawn_place() + Vec3(static_cast<float>(peer) * 0.9f - 2.0f, 0.0f, 2.6f);
        at.y = isl->height_at(at);
        rp->set_global_position(at);
    }
    // The world owns the figure; the map keeps a handle, which reads as null once the figure is
    // gone.
    puppets[peer] = rp;
    return rp;
}

std::string NetGame::remove_avatar(int peer) {
    auto it = puppets.find(peer);
    if (it == puppets.end()) return proto::DEFAULT_NICK;
    std::string nick = proto::DEFAULT_NICK;
    if (RemotePlayer* rp = it->second.get()) {
        // Copied out while the figure still exists. The map entry goes at once though the figure
        // lasts until the end of the frame, so lookups stop finding it right away.
        nick = rp->nick;
        rp->queue_free();
    }
    puppets.erase(it);
    return nick;
}

void NetGame::register_player_handlers() {
    // At sea the avatars ride the ship as the local player does.
    if (Voyage* v = Voyage::inst.get())
        v->carry_others = [h = eng::Handle<NetGame>(this)](const eng::Transform3D& D, const eng::Transform3D& F, float) {
            if (NetGame* ng = h.get()) ng->carry_avatars(D, F);
        };
    Net* net = Net::get();
    if (!net) return;
    net->on(msg::PLAYER, [this](const Message& m) {
        if (!other_member(m.sender)) return false;
        // The first state from a member makes its avatar if there is none, so the order in which
        // members appear does not matter.
        RemotePlayer* rp = make_avatar(m.sender);
        if (!rp) return false;
        // net_dec undoes the net_enc of send_player. The short form sent on going down has no
        // "level", which reads here as -1.
        rp->apply_state(net_dec(m.point("pos")), m.realf("yaw"), m.realf("pitch"), m.id("tool"), m.real("hp"), m.flag("down"),
                        static_cast<int>(m.whole("level", -1)));
        return true;
    });
    net->on(msg::SWING, [this](const Message& m) {
        auto it = puppets.find(m.sender);
        // Unlike a state, a swing does not create an avatar: with no figure to play it on, it is
        // dropped.
        RemotePlayer* rp = other_member(m.sender) && it != puppets.end() ? it->second.get() : nullptr;
        if (!rp) return false;
        rp->play_swing(m.flag("charged"));
        return true;
    });
}

void NetGame::local_swing(bool charged) {
    if (Net* net = Net::get(); net && net->active) net->to_all(msg::SWING, {{"charged", charged}});
}

void NetGame::send_player(bool going_down) {
    Net* net = Net::get();
    const GameState* gs = GameState::get();
    const eng::Node3D* p = run_player();
    if (!net || !p) return;
    // At sea the point travels relative to the ship, so each receiver places it by its own ship.
    const Vec3 pos = net_enc(p->get_global_position());
    const double yaw = p->get_rotation().y;
    // Writes zero hit points and "down" outright instead of reading them from GameState, so the
    // message says so whatever is stored there at that moment.
    if (going_down) {
        net->to_all(msg::PLAYER, {{"pos", pos}, {"yaw", yaw}, {"pitch", 0.0}, {"tool", gs->tool}, {"hp", 0.0}, {"down", true}});
        return;
    }
    const auto* fp = PlayerFP::local();
    // Looking level stands in when there is no first-person player or it has no head.
    const double pitch = fp && fp->head() ? fp->head()->get_rotation().x : 0.0;
    net->to_all(msg::PLAYER, {{"pos", pos},
                              {"yaw", yaw},
                              {"pitch", pitch},
                              {"tool", gs->tool},
                              {"hp", gs->hp},
                              {"down", gs->dead},
                              {"level", held_level(*gs)}});
}

Vec3 NetGame::net_enc(const Vec3& p) const { return Voyage::net_enc(p); }

Vec3 NetGame::net_dec(const Vec3& p) const { return Voyage::net_dec(p); }

void NetGame::carry_avatars(const eng::Transform3D& D, const eng::Transform3D& F) {
    const Voyage* v = Voyage::inst.get();
    if (!v) return;
    for (auto& [peer, h] : puppets) {
        RemotePlayer* rp = h.get();
        if (!rp) continue;
        const Vec3 at = rp->get_global_position();
        // Measured on the level only, so height above or below the ship does not count.
        if (std::hypot(at.x - v->pos.x, at.z - v->pos.z) > SHIP_CARRY_REACH) continue;
        const eng::Transform3D& m = v->is_aboard(at) ? D : F;
        rp->carry(m);
    }
}

void NetGame::_player_step(double delta) {
    _player_cd -= delta;
    if (_player_cd > 0.0) return;
    // Restarts at the full period without making up for lateness: with 30 ms frames a state goes
    // out every second frame, 60 ms apart. The countdown begins at 0, so the first step sends.
    _player_cd = SEND_PLAYER;
    send_player();
}

// Within reach of where the member last said it stood (its avatar's start spot before that), and
// within its budget of steps.
bool NetGame::_member_may_dig(int peer, const eng::Vec3& at) {
    const auto it = puppets.find(peer);
    const RemotePlayer* who = it != puppets.end() ? it->second.get() : nullptr;
    // Without a figure there is no place to measure from, so the dig is refused.
    if (!who) return false;
    const eng::Vec3 stands = who->has_state() ? who->reported_position() : who->get_global_position();
    // Checked before the budget, so a dig out of reach costs the member nothing.
    if (glm::distance(stands, at) > MEMBER_DIG_REACH) return false;
    // The first dig opens a full budget of 8 and later ones find what is left. Eight digs arriving
    // together pass and the ninth is refused until a whole step has come back, about 0.083 s later
    // at 12 per second.
    auto [left, fresh] = _dig_budget.try_emplace(peer, MEMBER_DIG_BURST);
    if (left->second < 1.0) return false;
    left->second -= 1.0;
    return true;
}

void NetGame::_dig_budget_step(double delta) {
    // The cap keeps a member that rests from saving up more than one burst. Only members that have
    // dug have an entry here.
    for (auto& [peer, left] : _dig_budget) left = std::min(MEMBER_DIG_BURST, left + MEMBER_DIG_RATE * delta);
}

}  // namespace game
