// NetGame: a member that loads after the start heard none of what changed before it came. The host
// tells it the world as it stands, in the messages that announced each change.
#include <algorithm>

#include "engine/core/math.h"
#include "engine/scene/scene_tree.h"
#include "game/build/camp.h"
#include "game/build/structure.h"
#include "game/build/structure_kind.h"
#include "game/build/torch.h"
#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/creatures/enemy.h"
#include "game/creatures/gull_colony.h"
#include "game/creatures/wildlife.h"
#include "game/gather/forage.h"
#include "game/gather/forage_service.h"
#include "game/gather/rock3d.h"
#include "game/gather/tree3d.h"
#include "game/core/net_link.h"
#include "game/net/msg_build.h"
#include "game/net/msg_creatures.h"
#include "game/net/msg_gather.h"
#include "game/net/msg_trade.h"
#include "game/net/msg_voyage.h"
#include "game/replication/net_game.h"
#include "game/trade/merchant.h"

namespace game {

namespace msg = proto::msg;
using eng::Vec3;

namespace {

// The kind word a built structure was made as: the kind whose group it joined.
const char* kind_of(const Structure& s) {
    for (const StructureKind& k : StructureKind::all())
        if (k.group && !k.relocate && s.is_in_group(k.group)) return k.word;
    return nullptr;
}

}  // namespace

// The camp's place goes first, so that the turrets it carried arrive where they stand; felled trees
// and broken rocks come settled (no fall, no pickups), so do emptied forage spots with the day they were
// taken (their dawn refill counts from it), after the gull colonies' places; the trader's boat comes
// moored when it is; the sea's work
// every peer does itself.
void NetGame::_send_world_to(int peer) {
    NetLink* net = NetLink::get();
    GameState* gs = GameState::get();
    eng::SceneTree* t = get_tree();
    if (!net || !net->is_host || !gs || !t) return;
    if (auto* camp = Camp::of(gs)) {
        const auto* is = gs->island_link();
        if (is && eng::flat_distance(camp->get_global_position(), is->spawn_place()) > 0.5f)
            net->send(peer, msg::CAMP_MOVED, {{"pos", camp->get_global_position()}});
        if (camp->level > 0) net->send(peer, msg::CAMP_LEVEL, {{"level", camp->level}});
    }
    if (gs->camp_rug) net->send(peer, msg::RUG_LAID, {{"by", net->my_id}});
    if (gs->turret_level > 0) net->send(peer, msg::TURRET_LEVEL, {{"level", gs->turret_level}, {"spec", gs->turret_spec}});
    for (const auto& h : objects.trees)
        if (const Tree3D* tr = h.get(); tr && !tr->is_drowned() && (tr->state == Tree3D::FALLING || tr->state == Tree3D::STUMP))
            net->send(peer, msg::TREE_FALL,
                      {{"id", tr->net_id},
                       {"from", tr->get_global_position() + Vec3(1.0f, 0.0f, 0.0f)},
                       {"by", tr->felled_by()},
                       {"settled", true}});
    for (const auto& h : objects.rocks)
        if (const Rock3D* r = h.get(); r && !r->is_drowned() && r->state == Rock3D::BROKEN)
            net->send(peer, msg::ROCK_BREAK, {{"id", r->net_id}, {"by", r->broken_by()}, {"settled", true}});
    // Colonies where they stand now, before the spots: a move fills its nests again.
    if (const Wildlife* w = Wildlife::inst.get())
        for (const GullColony* c : w->colonies) {
            if (!c) continue;
            const bool dry = std::all_of(c->nests.begin(), c->nests.end(), [](const auto& h) { return h.get() && !h->drowned; });
            if (dry) net->send(peer, msg::COLONY_MOVED, {{"id", c->net_id}, {"pos", c->get_global_position()}});
        }
    if (const ForageService* fs = ForageService::inst.get())
        for (const auto& h : fs->forage)
            if (const Forage* f = h.get(); f && !f->full && !f->drowned)
                net->send(peer, msg::FORAGED,
                          {{"id", f->net_id}, {"by", -1}, {"settled", true}, {"day", std::max(f->taken_day, 1)}});
    if (const Merchant* m = Merchant::inst.get(); m && m->visit > 0) net->send(peer, msg::TRADE, m->state_fields());
    for (eng::Node* n : t->get_nodes_in_group("structures")) {
        auto* s = dynamic_cast<Structure*>(n);
        const char* kind = s && s->is_alive() && s->net_id >= msg::FIRST_BUILT_ID ? kind_of(*s) : nullptr;
        if (!kind) continue;
        net->send(peer, msg::STRUCT_SPAWN,
                  {{"id", s->net_id},
                   {"kind", kind},
                   {"pos", s->get_global_position()},
                   {"yaw", static_cast<double>(s->get_rotation().y)},
                   {"owner", s->owner_peer}});
        if (auto* torch = dynamic_cast<Torch*>(s); torch && torch->is_doused())
            net->send(peer, msg::TORCH, {{"id", s->net_id}, {"doused", true}});
    }
    if (gs->shipyard_node())
        net->send(peer, msg::SHIP, {{"stage", gs->ship_stage}, {"deposited", gs->ship_dep}, {"broken", gs->ship_broken}});
    send_structures();
    for (const auto& [id, h] : creatures.enemies)
        if (Enemy* e = h.get(); e && e->state != Enemy::DEAD) net->send(peer, msg::ENEMY_SPAWN, creatures.spawn_fields(*e));
}

}  // namespace game
