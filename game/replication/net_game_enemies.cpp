// NetGame: the creatures of a networked run, kept by creatures/EnemyNet; the creatures reach it
// through ReplicationLink.
#include "game/net/net.h"
#include "game/replication/net_game.h"

namespace game {

void NetGame::register_enemy_handlers() {
    if (Net* net = Net::get()) creatures.register_handlers(*net);
}

void NetGame::register_enemy(Enemy* e) {
    if (Net* net = Net::get()) creatures.add(*net, e);
}

void NetGame::enemy_event(Enemy* e, const std::string& type, const Fields& fields) {
    if (Net* net = Net::get()) creatures.event(*net, e, type, fields);
}

void NetGame::broadcast_enemy_hit(Enemy* e, double dmg, const eng::Vec3& from, const eng::Vec3& point, bool critical) {
    if (Net* net = Net::get()) creatures.broadcast_hit(*net, e, dmg, from, point, critical);
}

void NetGame::enemy_left(Enemy* e) {
    // Leaving the room frees every creature with the scene: nobody is left to be told.
    if (Net* net = Net::get()) creatures.left(*net, e, !_leaving);
}

void NetGame::send_enemies() {
    if (Net* net = Net::get()) creatures.send_snapshot(*net);
}

}  // namespace game
