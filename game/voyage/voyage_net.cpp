// The host's "voy" events on a client. Each event's values and their bounds are the event's row in
// the message table, checked before this sees them; here only what they mean.
#include <string>

#include "game/net/message_table.h"
#include "game/net/net.h"
#include "game/net/msg_voyage.h"
#include "protocol/relay_protocol.h"
#include "game/player/player_fp.h"
#include "game/voyage/cannon.h"
#include "game/voyage/sea_loot.h"
#include "game/voyage/voyage.h"

namespace game {

namespace {

static_assert(Voyage::CAP_TIME + 1.0 <= proto::msg::MAX_RIGHTING_SECONDS, "a pose's time left fits its row");
static_assert(Cannon::MAX_POWDER <= proto::msg::MAX_POWDER_COUNT, "a powder count fits its row");

// Which side of the ship: its row admits any number but 0.
double side_of(const Message& e) { return e.real("side") < 0.0 ? -1.0 : 1.0; }

}  // namespace

void Voyage::net_event(const Message& m) {
    const std::string& w = m.text("event");
    const Message e = m.event();
    if (w == "start") {
        apply_start(e.point("pos"), e.realf("heading"));
    } else if (w == "cruise") {
        apply_cruise();
    } else if (w == "fight") {
        apply_fight();
    } else if (w == "round") {
        apply_round(e.id("round"));
    } else if (w == "pose") {
        // A pose with fewer values is kept but not followed.
        eng::Array pose{e.point("pos")};
        if (e.has("time_left"))
            pose = {e.point("pos"), e.real("heading"), e.real("roll"), e.real("speed"), e.real("righting"), e.real("time_left")};
        _net_pose = pose;
        _net_pose_age = 0.0;
    } else if (w == "cap") {
        apply_capsize_attempt(side_of(e), e.id("grabs"));
    } else if (w == "capend") {
        apply_capsize_end();
    } else if (w == "strong") {
        apply_strong(side_of(e));
    } else if (w == "surf") {
        apply_surface(e.whole("final") == 1);
    } else if (w == "hit") {
        if (ship) {
            ship->set_hp(e.real("hull"));
            ship->hit_fx(e.real("damage"), e.point("at"));
        }
    } else if (w == "patch") {
        hold_planks = e.id("planks");
        if (ship) {
            ship->set_hp(e.real("hull"));
            apply_patch();
        }
    } else if (w == "over") {
        apply_capsize(side_of(e));
    } else if (w == "righted") {
        apply_righted();
    } else if (w == "sail") {
        apply_sail();
    } else if (w == "arrive") {
        apply_arrive();
    } else if (w == "can") {
        apply_cannon(net_dec(e.point("at")), e.id("powder"));
    } else if (w == "harp") {
        apply_harpoon(e.point("at"));
    } else if (w == "ink") {
        apply_ink(net_dec(e.point("at")));
    } else if (w == "bwarn") {
        apply_bridge_warn();
    } else if (w == "bshake") {
        apply_bridge_shake();
    } else if (w == "seize") {
        apply_seize(e.id("peer"), e.id("tentacle"), nullptr);
    } else if (w == "unseize") {
        // A word without its details is a quiet one: the seizure ends, nothing is staged.
        const bool full = e.has("quiet");
        apply_unseize(e.id("peer"), full && e.flag("thrown"), full ? side_of(e) : 1.0, !full || e.flag("quiet"));
    } else if (w == "loot") {
        if (SeaLoot* l = loot.get()) l->net_loot(e);
    } else if (w == "lootx") {
        powder = e.id("powder");
        if (SeaLoot* l = loot.get())
            l->net_lootx(e);
        else if (ship)
            ship->set_hp(e.real("hull"));
    }
}

}  // namespace game

namespace game {

// The voyage's messages: the host's events on clients, and the clients' requests on the host.
void Voyage::register_net_handlers() {
    Net* net = Net::get();
    if (!net) return;
    net->on(proto::msg::VOYAGE, [](const Message& m) {
        Voyage* v = inst.get();
        if (!v) return false;
        v->net_event(m);
        return true;
    });
    net->on(proto::msg::SAIL, [](const Message&) {
        Voyage* v = inst.get();
        if (!v) return false;
        v->host_start();
        return true;
    });
    // A shot in the sender's name: the weapon's own timer and target decide whether it fires.
    net->on(proto::msg::HARPOON, [](const Message& m) {
        Voyage* v = inst.get();
        if (!v || v->state != FIGHT || v->capsized) return false;
        v->host_harpoon_request(m.sender);
        return true;
    });
    net->on(proto::msg::CANNON, [](const Message& m) {
        Voyage* v = inst.get();
        if (!v || v->state != FIGHT || v->capsized || v->powder <= 0) return false;
        v->host_cannon_request(m.sender);
        return true;
    });
    net->on(proto::msg::LOOT, [](const Message& m) {
        Voyage* v = inst.get();
        if (!v || v->state != FIGHT || v->capsized) return false;
        v->host_loot_request(m.sender, m.id("id"));
        return true;
    });
    net->on(proto::msg::RIGHT_SHIP, [](const Message& m) {
        Voyage* v = inst.get();
        if (!v || !v->capsized) return false;
        v->host_push(m.sender);
        return true;
    });
}

}  // namespace game
