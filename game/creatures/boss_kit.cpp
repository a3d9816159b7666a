/*
 * Scales a boss to the size of the team and clears up after it. The player count read from the
 * network link sets both the hit point factor and the number of helpers. A death pays out through
 * the world and the game state, and a tween then carries the body away. No state is kept here: the
 * spawner, world and game state are looked up at each call, and where one is absent that part is
 * skipped. Both body animations end by freeing the boss.
 */
#include "game/creatures/boss_kit.h"

#include <algorithm>
#include <cmath>

#include "engine/core/rng.h"
#include "engine/scene/tween.h"
#include "game/core/game_state.h"
#include "game/creatures/enemy.h"
#include "game/creatures/enemy_spawner.h"
#include "game/gather/log3d.h"
#include "game/core/net_link.h"
#include "game/sound/sfx.h"

namespace game {

using eng::Vec3;

namespace {

using eng::PI;
using eng::TAU;

int team_size() {
    const NetLink* net = NetLink::get();
    return net && net->active ? net->player_count() : 1;
}

}  // namespace

// Zero or negative counts are treated as one player, so the factor never falls below 1. Three
// players give 1 + 0.7 * 2 = 2.4.
double BossKit::team_mult(int players) { return 1.0 + 0.7 * std::max(players - 1, 0); }

double BossKit::team_mult() { return team_mult(team_size()); }

int BossKit::helper_count() { return 3 + std::max(team_size() - 1, 0); }

bool BossKit::call_helpers(const Enemy& boss, const std::string& kind, float radius) {
    EnemySpawner* sp = EnemySpawner::inst.get();
    if (!sp) return false;
    eng::Rng& r = eng::Rng::global();
    const Vec3 at = boss.get_global_position();
    const int n = helper_count();
    for (int i = 0; i < n; ++i) {
        // With three helpers the shares lie about 2.09 rad apart, so the random half radian can't
        // put two on one spot. The count is at least 3, so the division is always defined.
        const float a = TAU * static_cast<float>(i) / static_cast<float>(n) + r.randf_range(0.0f, 0.5f);
        sp->spawn_kind(kind, at + Vec3(std::cos(a), 0.0f, std::sin(a)) * radius);
    }
    return true;
}

void BossKit::own_coins(const Enemy& boss, float height) {
    eng::Node3D* world = run_world();
    if (!world) return;
    const NetLink* net = NetLink::get();
    // -1 marks coins of a game without a network, the same value Enemy::_loot_owner gives there.
    const int mine = net && net->active ? net->my_id : -1;
    eng::Rng& r = eng::Rng::global();
    const Vec3 p = boss.get_global_position() + Vec3(0.0f, height, 0.0f);
    for (int i = 0; i < 8; ++i) {
        auto* coin = world->add<Log3D>("coins");
        coin->owner_peer = mine;
        coin->set_global_position(p);
        coin->velocity = Vec3(r.randf_range(-2.5f, 2.5f), r.randf_range(4.0f, 6.0f), r.randf_range(-2.5f, 2.5f));
    }
}

void BossKit::reward(const Enemy& boss, float coin_height, const char* trophy, const std::string& line) {
    // The coins come before the game state check, so they fly out even when there is no trophy or
    // banner to give.
    own_coins(boss, coin_height);
    GameState* gs = GameState::get();
    if (!gs) return;
    gs->add_resource(trophy, 1);
    gs->banner.emit(boss.display_name + " повержен!", line, eng::Color(1.0f, 0.82f, 0.3f));
    if (Sfx* sfx = Sfx::get()) sfx->play("dawn", 0.0f, 0.0f);
}

void BossKit::flip_and_sink(Enemy& boss, float lift) {
    eng::Node3D* model = boss.model();
    if (!model) {
        boss.queue_free();
        return;
    }
    // The tween's steps run on later frames, so they hold handles and look the nodes up each time.
    eng::Handle<eng::Node3D> m(model);
    eng::Handle<Enemy> self(&boss);
    auto height = [m](const double& y) {
        if (eng::Node3D* n = m.get()) {
            Vec3 p = n->get_position();
            p.y = static_cast<float>(y);
            n->set_position(p);
        }
    };
    const Vec3 r0 = model->get_rotation();
    auto tw = boss.create_tween();
    tw->tween_method<double>(
        [m, r0](const double& a) {
            if (auto* n = m.get()) n->set_rotation(Vec3(r0.x, r0.y, static_cast<float>(a)));
        },
        r0.z, PI, 0.6);
    // Runs beside the roll and is done at 0.3 s, halfway through its 0.6 s.
    tw->parallel().tween_method<double>(height, model->get_position().y, lift, 0.3);
    tw->tween_method<double>(height, lift, 0.3, 0.4);
    tw->tween_interval(1.5);
    tw->tween_method<double>(height, 0.3, 0.3 - 2.5, 1.5);
    tw->tween_callback([self] {
        if (Enemy* e = self.get()) e->queue_free();
    });
}

void BossKit::sink_away(Enemy& boss) {
    eng::Handle<Enemy> self(&boss);
    // Here the whole enemy sinks, not just its model. Each step is measured from this start: at k
    // = 0.5 it is 1.5 m down.
    const Vec3 start = boss.get_position();
    auto tw = boss.create_tween();
    tw->tween_method<double>(
        [self, start](const double& k) {
            if (Enemy* e = self.get()) e->set_position(start - Vec3(0, static_cast<float>(3.0 * k), 0));
        },
        0.0, 1.0, 2.5);
    tw->tween_callback([self] {
        if (Enemy* e = self.get()) e->queue_free();
    });
}

}  // namespace game
