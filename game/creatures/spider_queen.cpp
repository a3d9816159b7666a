/*
 * Adds a sleeping mode and a brood to the Spider base. While asleep is set the base update is
 * skipped on the owning peer, and she only breathes and watches for players; wake() clears the
 * flag, and _arrive_home() sets it again through _fall_asleep(). The owning peer sends both
 * changes as ability words, which a puppet applies in net_ability(). die() marks the queen as dead
 * in the game state and takes the brood with her.
 */
#include "game/creatures/spider_queen.h"

#include <algorithm>
#include <cmath>

#include "engine/core/rng.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/creatures/enemy_spawner.h"
#include "game/net/message_table.h"
#include "game/core/net_link.h"
#include "game/net/msg_creatures.h"
#include "game/sound/sfx.h"

namespace game {

using eng::Color;
using eng::Vec3;

SpiderQueen::SpiderQueen() { set_name("SpiderQueen"); }

void SpiderQueen::setup(int day) {
    // The base goes first so that the values below win over its own. On day 5, playing alone, she
    // has (80 + 4 * 5) * 1 = 100 hp and deals 20 + 0.8 * 5 = 24.
    Spider::setup(day);
    const NetLink* net = NetLink::get();
    const double m = net && net->active ? EnemySpawner::mp_mult(net->player_count()) : 1.0;
    display_name = "Паучиха-матка";
    max_hp = hp = hp_of(day, m);
    speed = 3.3;
    damage = 20.0 + 0.8 * day;
    structure_mult = 1.0;
    attack_range = 2.3;
    hit_range = 3.1;
    keep_away = 1.4;
    windup_time = 0.55;
    recover_time = 0.9;
    coin_min = 16;
    coin_max = 20;
    body_size = Vec3(2.6f, 1.4f, 3.0f);
    body_offset = Vec3(0.0f, 1.0f, 0.0f);
    _aim_height = 1.0f;
    knockback = 1.5;
    bits_color = Color(0.35f, 0.4f, 0.25f);
    spit_cd = 2.5;
    size_k = 2.5;
    home_bound = true;
    leash = LEASH_R;
    silk_drop = SILK;
}

int SpiderQueen::brood_alive() const {
    int n = 0;
    // Dead entries stay in _brood until the next _call_brood(), so its size can exceed this count.
    for (const auto& h : _brood)
        if (Enemy* e = h.get(); e && e->is_alive()) ++n;
    return n;
}

void SpiderQueen::_process(double delta) {
    if (net_puppet) {
        Spider::_process(delta);
        if (asleep) _animate(0.0, 0.0);
        return;
    }
    if (state == DEAD) return;
    if (asleep) {
        _t += delta;
        _animate(delta, 0.0);
        if (_model) {
            // Only the height breathes, by 2% either way: 2.45 to 2.55 for a size_k of 2.5. wake()
            // restores the even scale.
            const float k = static_cast<float>(size_k);
            _model->set_scale(Vec3(k, k * static_cast<float>(1.0 + 0.02 * std::sin(1.3 * _t)), k));
        }
        // The base update does not run while she sleeps, so the rise is ended here by hand.
        if (state == RISING) {
            // Made at ground level: she settles at once.
            IslandLink* isl = run_island();
            Vec3 p = get_global_position();
            if (isl) p.y = isl->height_at(p);
            set_global_position(p);
            state = CHASE;
        }
        const GameState* gs = GameState::get();
        if (gs)
            for (eng::Node* n : gs->alive_players())
                if (auto* pl = dynamic_cast<eng::Node3D*>(n);
                    pl && eng::flat_distance(pl->get_global_position(), get_global_position()) < WAKE_R) {
                    wake();
                    break;
                }
        return;
    }
    Spider::_process(delta);
    // State is read again because the base update may have changed it. The summon timer stands
    // still on the walk home.
    if (state != DEAD && !_returning) _call_brood(delta);
}

void SpiderQueen::hit_raw(double dmg, const Vec3& from, const Vec3& point, double kb, bool critical) {
    // Waking must precede the damage: if the blow kills her, die() then takes her out of the boss
    // group, while waking later would put a dead queen back in.
    if (asleep && is_targetable()) wake();
    Spider::hit_raw(dmg, from, point, kb, critical);
}

void SpiderQueen::wake() {
    // A repeated call does nothing, so a late wake word cannot replay the roar or reset the summon
    // timer.
    if (!asleep) return;
    asleep = false;
    add_to_group("boss");
    if (_model) _model->set_scale(Vec3(static_cast<float>(size_k)));
    if (Sfx* sfx = Sfx::get()) sfx->play_at("queen_roar", get_global_position(), 4.0f);
    _summon = FIRST_SUMMON;
    if (!net_puppet)
        if (ReplicationLink* ng = _host_link()) ng->enemy_event(this, proto::msg::ENEMY_ABILITY, {{"ability", "wake"}});
    if (GameState* gs = GameState::get()) {
        gs->banner.emit("Паучиха-матка проснулась!", "Руби паутину, бей паучат — и не отходи далеко от логова",
                        Color(0.9f, 0.35f, 0.3f));
        if (auto* view = gs->player_link()) view->shake(0.4);
    }
    // She rears up and comes down.
    eng::Handle<SpiderQueen> self(this);
    // The steps hold a handle because she may be gone before the motion, 0.35 and then 0.4
    // seconds, is over.
    auto tw = create_tween();
    tw->tween_method<double>(
          [self](const double& a) {
              if (SpiderQueen* q = self.get()) q->_set_pitch(a);
          },
          0.0, -0.5, 0.35)
        .set_trans(eng::Trans::BACK)
        .set_ease(eng::Ease::OUT);
    tw->tween_method<double>(
        [self](const double& a) {
            if (SpiderQueen* q = self.get()) q->_set_pitch(a);
        },
        -0.5, 0.0, 0.4);
}

void SpiderQueen::_fall_asleep() {
    asleep = true;
    _returning = false;
    remove_from_group("boss");
}

void SpiderQueen::_arrive_home() {
    _fall_asleep();
    // Healing and stopping happen on this side only; the sleep word makes a puppet run just
    // _fall_asleep().
    hp = max_hp;
    _vel = Vec3(0.0f);
    state = CHASE;
    if (ReplicationLink* ng = _host_link()) ng->enemy_event(this, proto::msg::ENEMY_ABILITY, {{"ability", "sleep"}});
}

void SpiderQueen::_call_brood(double delta) {
    _summon -= delta;
    // Pruning precedes the size test, or dead brood would keep their places. At the cap the timer
    // runs on below zero, so she calls as soon as the list is short enough.
    std::erase_if(_brood, [](const eng::Handle<Enemy>& h) {
        Enemy* e = h.get();
        return !e || !e->is_alive();
    });
    EnemySpawner* sp = EnemySpawner::inst.get();
    if (_summon > 0.0 || static_cast<int>(_brood.size()) >= MAX_BROOD || !sp) return;
    eng::Rng& r = eng::Rng::global();
    // The next wait, 11.05 to 14.95 seconds, is set before the spawns, so a failed spawn still
    // costs it.
    _summon = SUMMON_CD * r.randf_range(0.85f, 1.15f);
    if (Sfx* sfx = Sfx::get()) sfx->play_at("spider_hiss", get_global_position(), 2.0f);
    for (int i = 0; i < 2; ++i) {
        const float a = r.randf() * eng::TAU;
        const Vec3 at = get_global_position() + Vec3(std::cos(a), 0.0f, std::sin(a)) * 3.0f;
        // The brood's own word: a client's copy knows it is bound and outlives the dawn.
        auto* s = dynamic_cast<Spider*>(sp->spawn_kind("brood", at));
        if (!s) continue;
        s->home = home;
        s->home_bound = true;
        s->leash = leash;
        s->silk_drop = 1;
        _brood.emplace_back(s);
    }
}

void SpiderQueen::die() {
    if (state == DEAD) return;
    remove_from_group("boss");
    GameState* gs = GameState::get();
    // Set before the base death runs, so code called from there already sees it.
    if (gs) gs->queen_dead = true;
    Spider::die();
    if (gs)
        gs->banner.emit("Паучиха-матка повержена!",
                        "Собери шёлк — из " + std::to_string(ShipyardInfo::SILK_CANVAS) + " шёлка сошьёшь парусину на верфи",
                        Color(0.6f, 0.95f, 0.6f));
    // The brood crumbles at the end of the frame (bound ones ignore it at dawn).
    std::vector<eng::Handle<Enemy>> brood = _brood;
    // The deferred call owns a copy of the handles, as she may be freed by then; each is tested
    // because that spider may be gone too.
    if (eng::SceneTree* tree = get_tree())
        tree->call_deferred([brood] {
            for (const auto& h : brood)
                if (Enemy* e = h.get(); e && e->is_alive()) e->crumble();
        });
}

void SpiderQueen::crumble() {
    const GameState* gs = GameState::get();
    if (gs && gs->phase == GameState::DAWN) return;
    remove_from_group("boss");
    Spider::crumble();
}

bool SpiderQueen::net_ability(const std::string& word, const Message& m) {
    // True means the word was handled. A puppet's wake() sends no event, so the word does not echo
    // back.
    if (state == DEAD) return false;
    if (word == "wake") {
        wake();
        return true;
    }
    if (word == "sleep") {
        _fall_asleep();
        return true;
    }
    return Spider::net_ability(word, m);
}

}  // namespace game
