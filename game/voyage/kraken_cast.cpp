/*
 * Answers the director's questions about the boss and passes its orders on, finding the Kraken
 * through one cached handle. The boss calls go through monster(), which may return null: the
 * queries then fall back to false, zero or a stored value, and the orders do nothing. The tentacle
 * calls keep no state here and go to KrakenTentacle's static functions, mostly with the current
 * scene tree. install() has to run before spawn_monster, which asks the spawner for the word
 * registered there.
 */
#include "game/voyage/kraken_cast.h"

#include <algorithm>

#include "engine/scene/scene_tree.h"
#include "game/creatures/creature_kind.h"
#include "game/creatures/enemy_spawner.h"
#include "game/voyage/kraken.h"
#include "game/voyage/kraken_tentacle.h"
#include "game/voyage/voyage.h"

namespace game {

using eng::Vec3;

namespace {

std::unique_ptr<Enemy> make_kraken(const Vec3&) { return std::make_unique<Kraken>(); }

}  // namespace

void KrakenCast::install() {
    // The lookup keeps a second call from adding the word again; the two steps after it run on
    // every call.
    if (!CreatureKind::find("kraken"))
        CreatureKind::add({.word = "kraken",
                           .make = make_kraken,
                           .voices = {"kraken_growl", "kraken_hurt", "kraken_roar"},
                           .own_team_hp = true,
                           .exact = true});
    KrakenTentacle::add_kinds();
    // The new cast is handed over as a bare pointer and not kept here, so the caller has to take
    // ownership.
    Voyage::make_cast = [](Voyage&) -> FightCast* { return new KrakenCast(); };
}

// The handle is tried first; the group is searched only when it yields nothing, and a find refills
// it, which is why it is mutable. A dead Kraken still in the tree is returned too, so callers that
// need a living one test is_alive() themselves.
Kraken* KrakenCast::monster() const {
    if (Kraken* k = _monster.get()) return k;
    if (eng::SceneTree* t = eng::SceneTree::current())
        for (eng::Node* n : t->get_nodes_in_group("boss"))
            if (auto* k = dynamic_cast<Kraken*>(n)) {
                _monster = k;
                return k;
            }
    return nullptr;
}

bool KrakenCast::monster_alive() const {
    const Kraken* k = monster();
    return k && k->is_alive();
}

bool KrakenCast::monster_deep() const {
    const Kraken* k = monster();
    // shown_mode() rather than mode, so that a client's copy answers from the mode its snapshots
    // gave it.
    return k && k->is_alive() && k->shown_mode() == Kraken::DEEP;
}

bool KrakenCast::monster_ascent() const {
    const Kraken* k = monster();
    return k && k->is_ascent();
}

Vec3 KrakenCast::monster_pos() const {
    const Kraken* k = monster();
    // _last_pos is written only by spawn_monster, so a peer that never spawned the boss gets the
    // zero vector here.
    return k ? k->get_global_position() : _last_pos;
}

double KrakenCast::monster_hp() const {
    const Kraken* k = monster();
    return k ? k->hp : 0.0;
}

double KrakenCast::monster_max_hp() const {
    const Kraken* k = monster();
    return k ? k->max_hp : Kraken::BASE_HP;
}

void KrakenCast::set_monster_hp(double hp) {
    // The lower bound of 1 means this can't kill: asking for 0 leaves 1 hit point, and death goes
    // through kill_monster. The clamp needs a max_hp of at least 1.
    if (Kraken* k = monster(); k && k->is_alive()) k->hp = std::clamp(hp, 1.0, k->max_hp);
}

void KrakenCast::kill_monster() {
    if (Kraken* k = monster(); k && k->is_alive()) {
        k->hp = 0.0;
        k->die();
    }
}

void KrakenCast::spawn_monster(const Vec3& at, const Vec3& deep, float yaw) {
    EnemySpawner* sp = EnemySpawner::inst.get();
    auto* k = sp ? dynamic_cast<Kraken*>(sp->spawn_kind("kraken", at)) : nullptr;
    // A missing spawner, a failed spawn and a creature of another type all end here, with the old
    // handle and position kept.
    if (!k) return;
    k->deep_pos = deep;
    k->set_rotation(Vec3(0.0f, yaw, 0.0f));
    _monster = k;
    _last_pos = at;
}

void KrakenCast::dive() {
    if (Kraken* k = monster()) k->dive();
}

void KrakenCast::surface(const Vec3& at, float yaw, double floor, bool final) {
    Kraken* k = monster();
    if (!k) return;
    // The final surfacing takes no floor, so the `floor` argument is dropped on that path.
    if (final)
        k->ascend(at, yaw);
    else
        k->surface(at, yaw, floor);
}

bool KrakenCast::on_bridge(const Vec3& p) const {
    const Kraken* k = monster();
    return k && k->is_ascent() && k->on_bridge(p);
}

bool KrakenCast::near_eye(const Vec3& p) const {
    const Kraken* k = monster();
    return k && k->near_eye(p);
}

bool KrakenCast::monster_eye_open() const {
    const Kraken* k = monster();
    return k && k->is_alive() && k->eye_open;
}

void KrakenCast::bridge_shake_fx() {
    if (Kraken* k = monster()) k->bridge_shake_fx();
}

// The tentacles' half: they are found by their group on every peer.
void KrakenCast::spawn_tentacle(const std::string& kind, const Vec3& at, float yaw, int side, bool in_capsize) {
    KrakenTentacle::spawn(kind, at, yaw, side, in_capsize);
}

std::vector<Vec3> KrakenCast::tentacle_positions() const { return KrakenTentacle::positions(eng::SceneTree::current()); }

int KrakenCast::capsize_alive() const { return KrakenTentacle::capsize_alive(eng::SceneTree::current()); }

void KrakenCast::clear_capsize_marks() { KrakenTentacle::clear_capsize_marks(eng::SceneTree::current()); }

std::vector<FightCast::Grab> KrakenCast::holding() const { return KrakenTentacle::holding(eng::SceneTree::current()); }

void KrakenCast::release_all() { KrakenTentacle::release_all(eng::SceneTree::current()); }

}  // namespace game
