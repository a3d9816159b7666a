#pragma once
// NetGame: replication of a running networked game. Lives under the game scene of a networked run.
#include <map>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

#include "engine/core/signal.h"
#include "engine/core/variant.h"
#include "engine/scene/node.h"

namespace eng {
class Node3D;
}

namespace game {

class Enemy;
class GameScene;
class RemotePlayer;
class Rock3D;
class Tree3D;

class NetGame : public eng::Node {
public:
    NetGame();
    ~NetGame() override;
    static inline NetGame* inst = nullptr;  // the live replication object or null

    // Starts replication of the run the game scene has just built: numbers the world and registers
    // every handler.
    void setup(GameScene* game);
    GameScene* game() const { return _game; }

    // Trees and rocks by network id (their index in the "trees" / "rocks" group when numbered).
    std::vector<eng::Handle<Tree3D>> trees;
    std::vector<eng::Handle<Rock3D>> rocks;
    // Other members' avatars by peer id.
    std::map<int, eng::Handle<RemotePlayer>> puppets;

    // Gives every tree and rock its network id in group order, the same on every peer.
    void number_world();
    // The handlers of trees and rocks: "th", "tfx", "tf", "tg", "rh", "rfx", "rb", "rg".
    void register_object_handlers();
    Tree3D* tree_of(const eng::Variant& id) const;
    Rock3D* rock_of(const eng::Variant& id) const;
    // The local player for the own id, else that member's avatar; null without a NetGame.
    static eng::Node3D* player_node(int peer);

    // ---- other players (net_game_players.cpp) ----
    static constexpr double SEND_PLAYER = 0.05;  // the own player's state "p", every peer
    // 0 for none, the own id for the local player, the owner for an avatar, else 0.
    static int peer_of(const eng::Node* node);
    // The member's avatar, made under the world at its start spot when it has none.
    RemotePlayer* make_avatar(int peer);
    // Frees the member's avatar at the end of the frame; the nick it showed ("Игрок" without one).
    std::string remove_avatar(int peer);
    // The handlers of "p" and "sw".
    void register_player_handlers();
    // The local player swung a tool: "sw" to all.
    void local_swing(bool charged);
    // The own player's state "p" to all at once; going down sends the short form.
    void _send_player(bool going_down = false);
    // Counts the player stream down and sends "p" every SEND_PLAYER.
    void _player_step(double delta);

    // Texts for the HUD's toast.
    eng::Signal<std::string> toast;

    // Host: every member learns the shared turret level ("tlv").
    void turret_level_changed();
    // Host: every member learns the camp's wall level ("camp_lv") and the structures' hit points.
    void camp_level_changed();
    // The handlers of the run's state and economy: "hurt", "tup", "rug", "rugx", "tlv", "refund".
    void register_handlers();
    // The handlers of structures: "build", "ss", "sd", "sh", "sx", "torch", "relight", "trep", "srep",
    // "ta", "tfire", "twc", "twx" (net_game_structures.cpp).
    void register_structure_handlers();
    // Host: every live structure's hit points ("sh").
    void send_structures();
    // ---- creatures (net_game_enemies.cpp) ----
    // Registered creatures (host) or their copies (client) by creature id.
    std::map<int, eng::Handle<Enemy>> enemies;
    // Host: the next creature id, filing and "es" to every member.
    void register_enemy(Enemy* e);
    // Host: a registered creature's event ([id] + args) to every member.
    void enemy_event(Enemy* e, const std::string& type, const eng::Array& args = {});
    // Host: "ehit" after a hit, to every member but a client whose own hit came through "eh".
    void broadcast_enemy_hit(Enemy* e, double dmg, const eng::Vec3& from, const eng::Vec3& point, bool critical);
    // Host: a registered creature is being freed ("egone").
    void enemy_left(Enemy* e);
    // The live creature filed under that id, else null.
    Enemy* _enemy(int64_t id) const;
    // "es", "en", "ew", "ek", "eh", "ehit", "est", "ed", "egone", "eab".
    void register_enemy_handlers();
    // Host: the creature snapshot "en".
    void send_enemies();

    // The host tells every member its clock once a second.
    void _process(double delta) override;

private:
    GameScene* _game = nullptr;
    double _player_cd = 0.0;
    void _on_player(int sender, const eng::Array& args);
    void _on_swing(int sender, const eng::Array& args);
    void _enemies_tick(double delta);
    int _next_enemy_id = 1;
    double _en_cd = 0.0;
    int _eh_sender = 0;  // the client whose "eh" is being applied
    void _on_enemy_spawn(int sender, const eng::Array& args);
    void _on_enemy_snapshot(int sender, const eng::Array& args);
    void _on_enemy_hit(int sender, const eng::Array& args);
    void _on_enemy_hit_fx(int sender, const eng::Array& args);
    void _on_enemy_stun(int sender, const eng::Array& args);
    void _on_enemy_died(int sender, const eng::Array& args);
    void _on_enemy_gone(int sender, const eng::Array& args);
    void _on_enemy_cue(int sender, const eng::Array& args, bool strike);
    void _on_enemy_ability(int sender, const eng::Array& args);
    void _on_endless(int sender, const eng::Array& args);
    void _on_hurt(int sender, const eng::Array& args);
    void _on_tup(int sender, const eng::Array& args);
    void _on_rug(int sender, const eng::Array& args);
    void _on_rugx(int sender, const eng::Array& args);
    void _on_tlv(int sender, const eng::Array& args);
    void _on_refund(int sender, const eng::Array& args);
    void _on_walls(int sender, const eng::Array& args);
    void _on_crep(int sender, const eng::Array& args);
    void _on_camp_lv(int sender, const eng::Array& args);
    // The day clock, the island's ground and the camp's place (net_game_world.cpp).
    void _register_world_handlers();
    void _on_phase(int sender, const eng::Array& args);
    void _on_clock(int sender, const eng::Array& args);
    void _on_ground(bool dig, const eng::Array& args);
    void _on_cmove(int sender, const eng::Array& args);
    void _on_cmv(int sender, const eng::Array& args);

    double _clock_cd = 0.0;
    void _on_build(int sender, const eng::Array& args);
    void _structures_tick(double delta);
    double _sh_cd = 0.0, _ta_cd = 0.0;
    void _on_tree_hit(int sender, const eng::Array& args);
    void _on_tree_fx(int sender, const eng::Array& args);
    void _on_tree_fall(int sender, const eng::Array& args);
    void _on_tree_grow(int sender, const eng::Array& args);
    void _on_rock_hit(int sender, const eng::Array& args);
    void _on_rock_fx(int sender, const eng::Array& args);
    void _on_rock_break(int sender, const eng::Array& args);
    void _on_rock_grow(int sender, const eng::Array& args);
};

}  // namespace game
