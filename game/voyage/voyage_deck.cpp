// The deck weapons and the ink in the fight: who may fire, the local checks before a request, the
// host's shot in the shooter's name, and the events that replay shots and ink on every peer.
#include <string>

#include "game/core/net_link.h"
#include "game/net/msg_voyage.h"
#include "game/sound/sfx.h"
#include "game/visual/float_text_3d.h"
#include "game/voyage/cannon.h"
#include "game/voyage/harpoon.h"
#include "game/voyage/ink_fx.h"
#include "game/voyage/voyage.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

void refuse() {
    if (Sfx* sfx = Sfx::get()) sfx->play("error", -6.0f, 0.0f);
}

void say_over(const DeckWeapon& w, const std::string& text, const Color& c) {
    FloatText3D::spawn(w.get_global_position() + Vec3(0.0f, 1.4f, 0.0f), text, c);
}

}  // namespace

// Falls back to 1 when no link is active, the same number peer_of gives the local player, so shots
// and seizures name a lone player alike.
int Voyage::_own_peer() const {
    const NetLink* n = NetLink::get();
    return n && n->active ? n->my_id : 1;
}

bool Voyage::harpoon_near() const {
    const Harpoon* h = harpoon.get();
    const eng::Node3D* p = _player();
    return state == FIGHT && !capsized && h && p && h->near(p->get_global_position());
}

bool Voyage::cannon_near() const {
    const Cannon* c = cannon.get();
    const eng::Node3D* p = _player();
    return state == FIGHT && !capsized && c && p && c->near(p->get_global_position());
}

// The checks here give the shooter quick feedback. The message carries no target or position:
// host_harpoon_request tests the state again and host_fire's result decides whether a shot
// happened.
void Voyage::_fire_harpoon() {
    Harpoon* h = harpoon.get();
    if (!h) return;
    if (!h->is_loaded()) return refuse();
    if (!h->pick_target()) return say_over(*h, "Нет цели", Color(0.8f, 0.85f, 0.9f));
    NetLink* n = NetLink::get();
    if (n && n->is_client())
        n->to_host(proto::msg::HARPOON);
    else
        host_harpoon_request(_own_peer());
}

void Voyage::_fire_cannon() {
    Cannon* c = cannon.get();
    if (!c) return;
    // Tested before readiness, so an empty store shows its text together with the error sound even
    // when the cannon is not ready either.
    if (powder <= 0) {
        say_over(*c, "Нет пороха — вылови бочку!", Color(1.0f, 0.7f, 0.5f));
        return refuse();
    }
    if (!c->is_ready()) return refuse();
    if (!c->pick_target()) return say_over(*c, "Нет цели", Color(0.8f, 0.85f, 0.9f));
    NetLink* n = NetLink::get();
    if (n && n->is_client())
        n->to_host(proto::msg::CANNON);
    else
        host_cannon_request(_own_peer());
}

void Voyage::host_harpoon_request(int peer) {
    Harpoon* h = harpoon.get();
    if (!h || state != FIGHT || capsized || !_authority()) return;
    const std::optional<Vec3> at = h->host_fire(peer);
    if (at) _send({{"event", "harp"}, {"at", *at}});
}

void Voyage::host_cannon_request(int peer) {
    Cannon* c = cannon.get();
    if (!c || state != FIGHT || capsized || powder <= 0 || !_authority()) return;
    const std::optional<Vec3> at = c->host_fire(peer);
    // No point means no shot, so nothing is sent and the powder stays. Only after a real shot does
    // the count drop: with 3 charges the host goes to 2 and sends that 2.
    if (!at) return;
    --powder;
    _send({{"event", "can"}, {"at", net_enc(*at)}, {"powder", powder}});
}

void Voyage::apply_harpoon(const Vec3& at) {
    if (Harpoon* h = harpoon.get()) h->shot_fx(at);
}

void Voyage::apply_cannon(const Vec3& at, int powder_left) {
    // The host's total is written over the local one instead of subtracting a charge, so a peer
    // whose count had drifted is right again after the next shot.
    powder = powder_left;
    if (Cannon* c = cannon.get()) c->shot_fx(at);
}

void Voyage::host_ink(const Vec3& at) {
    if (!_authority()) return;
    // The point travels through net_enc, while the host's own apply_ink takes the plain world
    // point, which needs no decoding.
    _send({{"event", "ink"}, {"at", net_enc(at)}});
    apply_ink(at);
}

void Voyage::apply_ink(const Vec3& at) {
    if (InkFx* i = ink.get()) i->spray(at);
}

}  // namespace game
