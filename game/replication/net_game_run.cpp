// NetGame's run control: setup, the load handshake, the per-frame streams, downs and the loss of the
// whole team, the end of the run, members leaving, the room closing and restarts.
#include <cmath>

#include "engine/input/input.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/label.h"
#include "game/creatures/gull_colony.h"
#include "game/gather/forage_service.h"
#include "game/build/camp.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/creatures/enemy_spawner.h"
#include "game/net/message.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/trade/merchant.h"
#include "game/net/protocol.h"
#include "protocol/relay_protocol.h"
#include "game/replication/remote_player.h"
#include "game/replication/team_play.h"
#include "game/visual/ui_theme.h"
#include "engine/core/text.h"
#include "game/voyage/shipyard.h"
#include "game/voyage/voyage.h"
#include "game/world/day_cycle.h"
#include "game/world/world_net.h"

namespace game {

namespace msg = proto::msg;

NetGame::NetGame() : eng::Node("NetGame") {
    inst = this;
    _live = this;
    set_process_mode(eng::ProcessMode::ALWAYS);
}

NetGame::~NetGame() {
    if (inst == this) inst = nullptr;
    if (_live == this) _live = nullptr;
}

void NetGame::_exit_tree() {
    if (inst == this) inst = nullptr;
    if (_live == this) _live = nullptr;
    if (Net* net = Net::get()) net->clear_handlers();
}

bool NetGame::interact_claimed() const {
    const TeamPlay* tp = team.get();
    return tp && tp->downed_near() != nullptr;
}

void NetGame::setup(RunScene* game) {
    Net* net = Net::get();
    GameState* gs = GameState::get();
    _game = game;
    if (gs && net) gs->role = net->role_of(net->my_id);
    objects.number(get_tree() ? get_tree() : eng::SceneTree::current());
    // The camp's id (1) is given with the structure handlers below.
    if (net)
        for (const auto& [peer, member] : net->peers)
            if (peer != net->my_id) make_avatar(peer);
    if (net) net->clear_handlers();
    register_handlers();
    register_player_handlers();
    if (net) objects.register_handlers(*net);
    if (net) ForageService::register_handlers(*net);
    if (net) GullColony::register_handlers(*net);
    register_structure_handlers();
    Shipyard::register_net_handlers();
    Voyage::register_net_handlers();
    if (net) Merchant::register_net_handlers(*net);
    register_enemy_handlers();
    _register_run_handlers();
    _connect_signals();
    _build_overlay();
    // Team play registers its handlers after ours, which emptied the table.
    if (!team) {
        team = add<TeamPlay>();
        team->setup(this);
    }
    set_waiting(true);
    if (!net) return;
    if (net->is_host)
        _loaded.insert(net->my_id);
    else
        net->send(proto::HOST_PEER, msg::LOADED);
    _resend_cd = LOADED_RESEND;
    // What the others sent while this run was being built, now that every handler exists. A run
    // that missed some of it, or whose room closed meanwhile, cannot go on with the others.
    if (!net->release_held())
        _abandon("Слишком много сообщений за время загрузки", true);
    else if (!net->in_room)
        _on_room_closed(net->closed_reason);
}

void NetGame::_register_run_handlers() {
    Net* net = Net::get();
    if (!net) return;
    net->on(msg::ENDLESS, [this](const Message&) {
        if (!_game) return false;
        _game->continue_endless();
        return true;
    });
    net->on(msg::LOADED, [this](const Message& m) { return _on_loaded(m.sender); });
    net->on(msg::GO, [this](const Message&) {
        if (waiting) _go();
        return true;
    });
    net->on(msg::DOWN, [this](const Message& m) { return _on_down(m.sender); });
    net->on(msg::UP, [this](const Message& m) {
        down_peers.erase(m.sender);
        return true;
    });
    net->on(msg::OVER, [](const Message& m) {
        GameState* gs = GameState::get();
        if (!gs) return false;
        gs->lose(m.text("reason"));
        return true;
    });
}

void NetGame::_connect_signals() {
    Net* net = Net::get();
    GameState* gs = GameState::get();
    if (net) {
        net->peer_left.connect(this, &NetGame::_on_peer_left);
        net->room_closed.connect(this, [this](std::string why) { _on_room_closed(why); });
        net->game_started.connect(this, [this](int64_t) { _on_game_started(); });
    }
    if (gs) {
        gs->player_down.connect(this, &NetGame::_on_local_down);
        gs->player_revived.connect(this, &NetGame::_on_local_up);
        gs->phase_changed.connect(this, &NetGame::_on_phase_changed);
        gs->died.connect(this, &NetGame::_on_died);
        gs->game_won.connect(this, &NetGame::_on_won);
    }
}

void NetGame::set_waiting(bool on) {
    waiting = on;
    if (!_game) return;
    if (const GameState* gs = GameState::get())
        if (DayClock* c = gs->day_clock()) c->set_running(!on);
    _game->hold_spawner(on);
}

void NetGame::leave_to_menu() {
    _leaving = true;
    if (Net* net = Net::get()) net->leave_room();
}

bool NetGame::_due(double& cd, double period, double delta) {
    cd -= delta;
    if (cd > 0.0) return false;
    cd = period;
    return true;
}

void NetGame::_process(double delta) {
    _refresh_overlay(delta);
    _dig_budget_step(delta);
    if (waiting) {
        _handshake_step(delta);
        return;
    }
    const GameState* gs = GameState::get();
    const eng::SceneTree* t = get_tree();
    if (t && t->is_paused() && gs && !gs->game_over) return;
    _player_step(delta);
    const Net* net = Net::get();
    if (!net || !net->is_host) return;
    if (_due(_cd_enemies, SEND_ENEMIES, delta)) {
        send_enemies();
        send_turret_aim();
    }
    if (_due(_cd_struct, SEND_STRUCT, delta)) send_structures();
    if (gs && gs->day_clock() && _due(_cd_clock, SEND_CLOCK, delta)) send_clock(*Net::get());
}

// ---- the load handshake ----

void NetGame::_handshake_step(double delta) {
    Net* net = Net::get();
    if (!net) return;
    _wait_t += delta;
    if (!net->is_host) {
        if (_due(_resend_cd, LOADED_RESEND, delta)) net->send(proto::HOST_PEER, msg::LOADED);
        return;
    }
    bool all = true;
    for (const auto& [peer, m] : net->peers)
        if (!_loaded.count(peer)) all = false;
    if (all || _wait_t > LOAD_TIMEOUT) {
        net->to_all(msg::GO);
        _go();
    }
}

bool NetGame::_on_loaded(int sender) {
    Net* net = Net::get();
    if (!net || !net->peers.count(sender)) return false;
    const bool first = _loaded.insert(sender).second;
    // A member that loaded after the start (or whose first word was lost) is told to go on its own;
    // one that came late first hears what it missed.
    if (waiting) return true;
    if (first) _send_world_to(sender);
    net->send(sender, msg::GO);
    return true;
}

void NetGame::_go() {
    set_waiting(false);
    if (_notice && !_leaving) _notice->hide();  // the waiting line goes with the wait, not a frame later
    toast("Все на острове — удачи!");
    TeamPlay* tp = team.get();
    const GameState* gs = GameState::get();
    if (!tp || !gs) return;
    for (const Role& r : ROLES)
        if (!gs->role.empty() && gs->role == r.key)
            tp->feed(eng::format("Твоя роль — %s: %s", r.name, r.desc), eng::Color(0.6f, 1.0f, 0.65f), OPENING_LINES);
    tp->feed("Вместе: держи E — поднять упавшего, G — передать ресурсы, СКМ / Q — метка, T — фразы", UITheme::ACCENT,
             OPENING_LINES);
}

// ---- downs ----

void NetGame::_on_local_down() {
    Net* net = Net::get();
    GameState* gs = GameState::get();
    toast("Ты упал! Товарищ может поднять тебя, иначе встанешь на рассвете");
    if (!net || !gs) return;
    if (net->is_host) {
        down_peers.insert(net->my_id);
        _all_down_check();
    } else {
        net->send(proto::HOST_PEER, msg::DOWN);
    }
    send_player(true);
}

void NetGame::_on_local_up() {
    Net* net = Net::get();
    if (!net) return;
    if (net->is_host)
        down_peers.erase(net->my_id);
    else
        net->send(proto::HOST_PEER, msg::UP);
}

// "down" from a client (reaches only the host).
bool NetGame::_on_down(int peer) {
    Net* net = Net::get();
    if (!net || !net->peers.count(peer) || peer == net->my_id) return false;
    auto it = puppets.find(peer);
    if (RemotePlayer* rp = it != puppets.end() ? it->second.get() : nullptr) {
        rp->apply_state(rp->reported_position(), rp->reported_yaw(), 0.0f, rp->tool, 0.0, true);
        toast(rp->nick + " упал!");
    }
    down_peers.insert(peer);
    _all_down_check();
    return true;
}

void NetGame::_all_down_check() {
    Net* net = Net::get();
    GameState* gs = GameState::get();
    if (!net || !gs || !net->is_host || gs->game_over || net->peers.empty()) return;
    for (const auto& [peer, m] : net->peers)
        if (!down_peers.count(peer)) return;
    gs->lose("player");
}

void NetGame::_on_phase_changed(int phase) {
    if (phase != RunState::DAWN) return;
    down_peers.clear();
    GameState* gs = GameState::get();
    if (gs && gs->dead && !gs->game_over) {
        gs->revive(RunState::MAX_HP);  // a client's "up" goes out from the revive
        toast("Рассвет — ты снова на ногах");
    }
}

// ---- the end of the run ----

void NetGame::_on_died() {
    Net* net = Net::get();
    const GameState* gs = GameState::get();
    if (net && gs && net->is_host) net->to_all(msg::OVER, {{"reason", gs->lose_reason}});
}

void NetGame::_on_won() {
    if (Net* net = Net::get(); net && net->is_host) net->to_all(msg::OVER, {{"reason", "win"}});
}

// ---- members and the room ----

void NetGame::_on_peer_left(int peer) {
    // The avatar still knows who it was; Net has already forgotten the member.
    toast(remove_avatar(peer) + " покинул остров");
    down_peers.erase(peer);
    _loaded.erase(peer);
    _dig_budget.erase(peer);
    // The host judges the rest again (they may all be down), and the ship's stage against the
    // smaller team's needs: the deposit may cover it now.
    _all_down_check();
    if (const Net* net = Net::get(); net && net->is_host)
        if (GameState* gs = GameState::get())
            if (Shipyard* yard = Shipyard::of(gs)) yard->host_add({});
}

void NetGame::_on_room_closed(const std::string& reason) {
    _abandon(reason == proto::ctl::REASON_HOST_LEFT ? "Хост закрыл комнату"
             : reason == proto::ctl::REASON_KICKED  ? "Тебя исключили"
                                                    : "Связь с сервером потеряна",
             false);
}

void NetGame::_abandon(const std::string& why, bool leave_room) {
    if (_leaving) return;
    _leaving = true;
    if (_notice) {
        _notice->set_text(why + "\nВозвращаемся в меню…");
        _notice->show();
    }
    if (Net* net = Net::get()) {
        if (leave_room) net->leave_room();  // the others see this member leave
        net->active = false;
        net->farewell = why;
    }
    eng::SceneTree* t = get_tree();
    if (!t) return;
    t->create_timer(CLOSE_DELAY, true, true)->timeout.connect(this, [this] {
        eng::SceneTree* tr = get_tree();
        if (!tr) return;
        tr->set_pause(false);
        eng::Input::get().set_mouse_mode(eng::MouseMode::VISIBLE);
        tr->change_scene("main_menu");
    });
}

void NetGame::_on_game_started() {
    if (_leaving) return;
    _leaving = true;
    // The new run's first messages may come in this very frame, before this run is gone.
    if (Net* net = Net::get()) net->hold_messages();
    eng::SceneTree* t = get_tree();
    if (!t) return;
    t->set_pause(false);
    t->call_deferred([t] { t->reload_current_scene(); });
}

}  // namespace game
