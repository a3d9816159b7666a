#pragma once
// The shop's upgrades as every peer sees them: the turrets' level ("tup" asks the host, "tlv" tells
// everyone), the camp's walls ("walls", "camp_lv") and repair ("crep"), and the hide rug ("rug",
// "rugx"). A request that comes too late gets back what it paid.
namespace game {

class Net;

void register_upgrade_handlers(Net& net);
// Host: every member learns the shared turret level ("tlv").
void send_turret_level(Net& net);
// Host: every member learns the camp's wall level ("camp_lv") and the structures' hit points.
void send_camp_level(Net& net);

}  // namespace game
