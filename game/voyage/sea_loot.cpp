/*
 * Keeps the floating loot of the fight as items in the ship's own level frame: a side, and a z
 * that shrinks as the ship sails on. _process lowers z, drops items that have fallen astern, and
 * lets _place turn the rest into world transforms. On the host or a lone player it also runs the
 * spawn clock, and spawning ends in add_item. A pickup goes through host_pick, which changes
 * powder or hull first and then ends in apply_pick. Clients reach the same add_item and apply_pick
 * through net_loot and net_lootx, so both sides must keep the same ids.
 */
#include "game/voyage/sea_loot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/render/surface_builder.h"
#include "game/core/net_link.h"
#include "game/net/message_table.h"
#include "game/net/msg_voyage.h"
#include "game/sound/sfx.h"
#include "game/visual/float_text_3d.h"
#include "game/visual/proc_tex.h"
#include "game/voyage/cannon.h"
#include "game/voyage/sea_voyage.h"
#include "game/world/flood.h"

namespace game {

using eng::Color;
using eng::PrimitiveMesh;
using eng::Vec3;

namespace {

// These words also travel as the "kind" of a loot event, and add_item drops any other word, so
// host and clients must agree on them.
constexpr const char* POWDER = "powder";
constexpr const char* PLANKS = "planks";

eng::MeshInstance3D* add_mesh(eng::Node3D* at, const eng::SurfaceArrays& a, const eng::MaterialRef& m,
                              const eng::Transform3D& xf = eng::Transform3D()) {
    auto* mi = at->add<eng::MeshInstance3D>("Mesh");
    mi->mesh = PrimitiveMesh::mesh(a, m);
    mi->cast_shadow = eng::ShadowCasting::OFF;
    mi->set_transform(xf);
    return mi;
}

}  // namespace

SeaLoot::SeaLoot() : eng::Node3D("SeaLoot") {}

SeaLoot::~SeaLoot() = default;

// Must run before add_item, which uses the materials made here. A null voyage is allowed: items
// then lie around the identity frame.
void SeaLoot::setup(SeaVoyage* voyage) {
    _voyage = voyage;
    set_name("SeaLoot");
    _rng.seed(eng::Rng::global().randi());
    _wood = ProcTex::mat(Color(0.5f, 0.34f, 0.2f), "wood", 0.85f);
    _dark_wood = ProcTex::mat(Color(0.3f, 0.19f, 0.1f), "wood", 0.85f);
    _iron = ProcTex::mat(Color(0.25f, 0.25f, 0.27f), "metal", 0.5f);
    _red = eng::StandardMaterial::create(Color(0.75f, 0.12f, 0.08f));
    _red->roughness = 0.7f;
    _glow = eng::StandardMaterial::create(Color(1.0f, 0.85f, 0.4f, 0.5f));
    _glow->unshaded = true;
    _glow->transparency = eng::Transparency::ALPHA;
    _glow->disable_fog = true;
    for (auto* m : {&_wood, &_dark_wood, &_iron, &_red, &_glow}) (*m)->cast_shadows = false;
}

std::unique_ptr<SeaLoot> SeaLoot::pattern() {
    auto l = std::make_unique<SeaLoot>();
    l->setup(nullptr);
    l->add_item(0, POWDER, 1.0f, 0.0f);
    l->add_item(1, PLANKS, -1.0f, 0.0f);
    return l;
}

// Hands out the stored pointer only while it is still the registered voyage. Once the voyage
// unregisters or is destroyed, callers get null and take their branch without a ship.
SeaVoyage* SeaLoot::_voyage_now() const { return _voyage && SeaVoyage::live() == _voyage ? _voyage : nullptr; }

std::string SeaLoot::spawn_kind(float draw, int powder, double hull_ratio) {
    if (powder >= Cannon::MAX_POWDER) return PLANKS;
    if (hull_ratio > 0.95) return POWDER;
    return draw < 0.58f ? POWDER : PLANKS;
}

std::string SeaLoot::kind_of(int id) const {
    const auto it = _items.find(id);
    return it == _items.end() ? std::string() : it->second.kind;
}

Vec3 SeaLoot::item_pos(int id) const {
    const auto it = _items.find(id);
    return it == _items.end() ? Vec3(0.0f) : it->second.node->get_global_position();
}

// A repeated id or an unknown kind is ignored, so an event that arrives twice adds one item.
void SeaLoot::add_item(int id, const std::string& kind, float side, float z) {
    if (_items.count(id) || (kind != POWDER && kind != PLANKS)) return;
    // Ids that came from elsewhere push the counter on too: after id 7 the next own id is at least
    // 8, so a later spawn cannot collide with it.
    _next_id = std::max(_next_id, id + 1);
    Item it;
    it.kind = kind;
    it.side = side < 0.0f ? -1.0f : 1.0f;
    it.z = z;
    it.phase = _rng.randf() * eng::TAU;
    it.node = add<eng::Node3D>(kind == POWDER ? "Powder" : "Planks");
    // Top level, because _place writes a complete world transform that must not be combined with
    // the parent's.
    it.node->set_as_top_level(true);
    const eng::Basis across = eng::Basis::from_euler(Vec3(0.0f, 0.0f, eng::PI * 0.5f));  // a cylinder on its side
    if (kind == POWDER) {
        add_mesh(it.node, PrimitiveMesh::cylinder(0.34f, 0.34f, 0.9f, 10, 1), _dark_wood, {across, Vec3(0.0f)});
        // The quarter turn lays the cylinder's axis along x, so the hoops are moved along x. Their
        // radius of 0.36 against the barrel's 0.34 keeps them clear of its surface.
        for (float x : {-0.32f, 0.32f})
            add_mesh(it.node, PrimitiveMesh::cylinder(0.36f, 0.36f, 0.06f, 10, 1), _iron, {across, Vec3(x, 0.0f, 0.0f)});
        add_mesh(it.node, PrimitiveMesh::cylinder(0.35f, 0.35f, 0.18f, 10, 1), _red, {across, Vec3(0.0f)});
    } else {
        eng::SurfaceBuilder b;
        b.begin();
        for (int i = 0; i < 4; ++i) {
            // Centres at -0.45, -0.15, 0.15 and 0.45 set the 0.3 wide boards edge to edge; odd
            // ones lie 0.06 higher, and the random z makes the ends uneven.
            const Vec3 at(-0.45f + 0.3f * static_cast<float>(i), i % 2 ? 0.06f : 0.0f, _rng.randf_range(-0.15f, 0.15f));
            b.append_from(PrimitiveMesh::box(Vec3(0.3f, 0.07f, 1.9f)), {eng::Basis(), at});
        }
        auto* boards = it.node->add<eng::MeshInstance3D>("Boards");
        boards->mesh = b.commit(nullptr, _wood);
        boards->cast_shadow = eng::ShadowCasting::OFF;
        for (float z2 : {-0.5f, 0.5f})
            add_mesh(it.node, PrimitiveMesh::box(Vec3(1.25f, 0.12f, 0.06f)), _iron, {eng::Basis(), Vec3(0.0f, 0.06f, z2)});
    }
    it.ring = add_mesh(it.node, PrimitiveMesh::torus(0.75f, 0.85f, 24, 4), _glow, {eng::Basis(), Vec3(0.0f, -0.1f, 0.0f)});
    // Placed before it is stored, so the item never shows at the origin while it waits for the
    // next _process. The map's copy shares the same nodes.
    _place(it);
    _items.emplace(id, it);
}

void SeaLoot::_place(Item& it) {
    const SeaVoyage* v = _voyage_now();
    // Items start ahead of the bow and leave behind the stern, so the station is clamped to the -1
    // ... 1 that half_w takes.
    const float t = std::clamp(it.z / (SHIP_L * 0.5f), -1.0f, 1.0f);
    const float half = v && v->ship_node() ? v->half_w(t) : 1.45f;
    const eng::Transform3D xf = v ? v->flat_xf() : eng::Transform3D();
    // The lane runs 1.7 outside the hull at that station. With the fallback half-width of 1.45
    // that is 3.15 from the centre line.
    Vec3 p = xf.xform(Vec3(it.side * (half + 1.7f), 0.0f, it.z));
    const float tt = static_cast<float>(_t);
    // The frame gives only x and z; the height comes from the flood level, with a bob shifted by
    // the item's phase.
    p.y = static_cast<float>(Flood::cur) + 0.05f + 0.1f * std::sin(1.5f * tt + it.phase);
    const Vec3 rot(0.12f * std::sin(1.1f * tt + it.phase), (v ? v->heading() : 0.0f) + it.phase, 0.1f * std::sin(0.9f * tt + it.phase));
    it.node->set_global_transform(eng::Transform3D(eng::Basis::from_euler(rot), p));
    // The ring stays about level and pulses with every other ring.
    const float s = 1.0f + 0.12f * std::sin(4.0f * tt);
    it.ring->set_transform(eng::Transform3D(eng::Basis::from_euler(-rot).scaled_local(Vec3(s, 1.0f, s)) ,
                                            Vec3(0.0f, -0.1f, 0.0f)));
}

// Returns the id of the nearest item, or -1 if there is no ship, p is not aboard or nothing is in
// reach. Height is left out, since the player stands on the deck and the loot lies on the water.
// The test is strict: an item exactly PICK_DIST away does not count.
int SeaLoot::near_item(const Vec3& p) const {
    const SeaVoyage* v = _voyage_now();
    if (!v || !v->ship_node() || !v->is_aboard(p)) return -1;
    int best = -1;
    float best_d = PICK_DIST;
    for (const auto& [id, it] : _items) {
        const Vec3 q = it.node->get_global_position();
        const float d = std::hypot(q.x - p.x, q.z - p.z);
        if (d < best_d) {
            best = id;
            best_d = d;
        }
    }
    return best;
}

// The effect comes first, so that the event carries the totals after the pickup, and apply_pick
// comes last because it erases the item. A second request for the same id then stops at the first
// line.
void SeaLoot::host_pick(int id, int who) {
    if (!_items.count(id)) return;
    SeaVoyage* v = _voyage_now();
    const std::string kind = _items[id].kind;
    if (v && kind == POWDER) v->set_powder(Cannon::fished(v->powder_count()));
    // Capped at the maximum: with 600 at most, a hull at 570 gains 30, not 60.
    if (v && kind == PLANKS && v->ship_node())
        v->set_ship_hp(std::min(v->ship_hp() + REPAIR * v->ship_max_hp(), v->ship_max_hp()));
    NetLink* net = NetLink::get();
    if (net && net->active && net->is_host)
        net->to_all(proto::msg::VOYAGE, {{"event", "lootx"},
                                         {"id", id},
                                         {"who", who},
                                         {"powder", v ? v->powder_count() : 0},
                                         {"hull", v && v->ship_node() ? v->ship_hp() : 0.0}});
    apply_pick(id, who);
}

void SeaLoot::apply_pick(int id, int who) {
    const auto found = _items.find(id);
    if (found == _items.end()) return;
    // Copied before the erase, since the kind and the nodes are still needed below. Once out of
    // the map the item is no longer moved by _place or found by near_item, and only the flight
    // moves it.
    Item it = found->second;
    _items.erase(found);
    const NetLink* net = NetLink::get();
    // Without an active network the lone player counts as id 1.
    const bool mine = who == (net && net->active ? net->my_id : 1);
    const Vec3 from = it.node->get_global_position();
    if (it.kind == POWDER) {
        FloatText3D::spawn(from + Vec3(0.0f, 1.4f, 0.0f), "+1 заряд для пушки", Color(1.0f, 0.85f, 0.45f));
    } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "+%d%% прочности корабля", static_cast<int>(std::lround(REPAIR * 100.0)));
        FloatText3D::spawn(from + Vec3(0.0f, 1.4f, 0.0f), buf, Color(0.6f, 1.0f, 0.6f));
    }
    if (Sfx* sfx = Sfx::get()) {
        sfx->play_at(mine ? "pickup" : "splash", from, 2.0f);
        if (mine) sfx->play("build", -4.0f, 0.05f);
    }
    const SeaVoyage* v = _voyage_now();
    // Without a ship the item hops on the spot and vanishes.
    const Vec3 to = v && v->ship_node() ? v->deck_point(0.0f, -0.2f) : from;
    it.ring->set_visible(false);
    eng::Handle<eng::Node3D> h(it.node);
    // The flight to the deck: its own little clock on the node's process.
    struct Flight : eng::Node {
        eng::Handle<eng::Node3D> item;
        Vec3 from, to;
        double age = 0.0;
        void _process(double dt) override {
            age += dt;
            // k runs from 0 to 1 in 0.45 seconds. The sine adds an arc that is 2 high at k = 0.5
            // and back to nothing at the deck.
            const float k = std::min(static_cast<float>(age / 0.45), 1.0f);
            if (eng::Node3D* n = item.get()) {
                n->set_global_position(from + (to - from) * k + Vec3(0.0f, 2.0f * std::sin(eng::PI * k), 0.0f));
                if (k >= 1.0f) n->queue_free();
            }
            // The flight also ends if the item's node has gone before it lands.
            if (k >= 1.0f || !item) queue_free();
        }
    };
    auto* f = add<Flight>();
    f->item = h;
    f->from = from;
    f->to = to;
}

static_assert(SeaLoot::MAX_ID == proto::msg::MAX_LOOT_ID, "a loot id fits its row");

void SeaLoot::net_loot(const Message& e) { add_item(e.id("id"), e.text("kind"), e.realf("side"), e.realf("z")); }

// The event carries totals, not gains, so they are set rather than added, and a client that had
// drifted from the host falls back in line.
void SeaLoot::net_lootx(const Message& e) {
    if (SeaVoyage* v = _voyage_now()) {
        v->set_powder(e.id("powder"));
        if (v->ship_node()) v->set_ship_hp(std::min(e.real("hull"), v->ship_max_hp()));
    }
    apply_pick(e.id("id"), e.id("who"));
}

void SeaLoot::_host_spawn() {
    SeaVoyage* v = _voyage_now();
    // The tiny floor keeps a maximum of zero from dividing by zero.
    const std::string kind = spawn_kind(_rng.randf(), v ? v->powder_count() : 0, v && v->ship_node() ? v->ship_hp() / std::max(v->ship_max_hp(), 1e-9) : -1.0);
    const float side = _rng.randf() < 0.5f ? -1.0f : 1.0f;
    const int id = _next_id++;
    NetLink* net = NetLink::get();
    if (net && net->active && net->is_host)
        net->to_all(proto::msg::VOYAGE, {{"event", "loot"},
                                         {"id", id},
                                         {"kind", kind},
                                         {"side", static_cast<double>(side)},
                                         {"z", static_cast<double>(SPAWN_Z)}});
    // Runs with or without a network; the event above is only for the other peers.
    add_item(id, kind, side, SPAWN_Z);
}

void SeaLoot::_process(double delta) {
    _t += delta;
    SeaVoyage* v = _voyage_now();
    // Without a ship the items neither drift nor expire, though the clock goes on.
    if (!v || !v->ship_node()) return;
    const float drift = static_cast<float>(std::max(v->ship_speed(), DRIFT_MIN) * delta);
    for (auto it = _items.begin(); it != _items.end();) {
        it->second.z -= drift;
        // Each peer drops passed items by itself; no event is sent for it.
        if (it->second.z < GONE_Z) {
            it->second.node->queue_free();
            it = _items.erase(it);
            continue;
        }
        _place(it->second);
        ++it;
    }
    const NetLink* net = NetLink::get();
    const bool authority = !net || net->is_authority();
    if (!authority || v->stage() != SeaVoyage::FIGHT || v->is_capsized()) return;
    _spawn_cd -= delta;
    // The countdown goes on below zero while MAX_AFLOAT items float, so a replacement comes in the
    // first frame with room. Otherwise 8 to 13 seconds pass between spawns.
    if (_spawn_cd <= 0.0 && static_cast<int>(_items.size()) < MAX_AFLOAT) {
        _spawn_cd = _rng.randf_range(8.0f, 13.0f);
        _host_spawn();
    }
}

}  // namespace game
