/*
 * Adds moods to Enemy for wild animals. _process sends an angry beast through Enemy's own
 * fighting, walks a HOME one back and leaves the rest to the subclass's _calm, with _walk_to,
 * _roam and _face as its tools. provoke is the way into anger, and a lost target, distance or time
 * leads out of it through HOME. Beasts that are not wild behave as plain enemies, and copies take
 * their mood from the network value.
 */
#include "game/creatures/beast.h"

#include <algorithm>
#include <cmath>

#include "engine/core/rng.h"
#include "engine/render/standard_material.h"
#include "engine/scene/tween.h"
#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/world/flood.h"

namespace game {

using eng::Vec3;

void Beast::set_mode(M m) {
    // Setting the current mood again neither restarts _mode_t nor repeats the _on_mode sounds.
    if (m == mode) return;
    mode = m;
    _mode_t = 0.0;
    _on_mode(m);
}

void Beast::provoke() {
    if (!wild || state == DEAD) return;
    // Refreshed even when already angry, so each hit prolongs the chase.
    _anger_left = anger_time;
    if (mode != ANGRY) {
        set_mode(ANGRY);
        _retarget = 0.0;
    }
}

void Beast::_enter_tree() {
    Enemy::_enter_tree();
    // A zero home counts as not set; one given earlier is kept.
    if (home == Vec3(0.0f)) home = get_global_position();
}

void Beast::hit_raw(double dmg, const Vec3& from, const Vec3& point, double kb, bool critical) {
    Enemy::hit_raw(dmg, from, point, kb, critical);
    // Checked after the damage is dealt, so a killing blow angers nobody.
    if (hp > 0.0) provoke();
}

double Beast::nearest_player_d(eng::Node3D** who) const {
    // Stays infinite, with a null player, when nobody is alive, so a caller's "closer than" test
    // fails by itself.
    double best = std::numeric_limits<double>::infinity();
    eng::Node3D* pick = nullptr;
    const Vec3 me = get_global_position();
    if (const GameState* gs = GameState::get())
        for (eng::Node* n : gs->alive_players())
            if (auto* p = dynamic_cast<eng::Node3D*>(n)) {
                const double d = eng::flat_distance(p->get_global_position(), me);
                if (d < best) {
                    best = d;
                    pick = p;
                }
            }
    if (who) *who = pick;
    return best;
}

void Beast::_pick_target() {
    if (!wild) {
        Enemy::_pick_target();
        return;
    }
    // A wild animal goes only for players near its home, never for structures.
    eng::Node3D* best = nullptr;
    double best_d = std::numeric_limits<double>::infinity();
    const Vec3 me = get_global_position();
    if (const GameState* gs = GameState::get())
        for (eng::Node* n : gs->alive_players()) {
            auto* p = dynamic_cast<eng::Node3D*>(n);
            // The leash is measured from home, but the choice among those left goes by distance to
            // the beast.
            if (!p || eng::flat_distance(p->get_global_position(), home) > leash) continue;
            const double d = eng::flat_distance(p->get_global_position(), me);
            if (d < best_d) {
                best_d = d;
                best = p;
            }
        }
    target = best;
}

void Beast::_process(double delta) {
    if (net_puppet) {
        _copy_frame(delta);
        return;
    }
    // The mood clocks stand still here: a stunned beast loses none of its anger time.
    if (!wild || state == DEAD || state == RISING || is_stunned()) {
        Enemy::_process(delta);
        return;
    }
    if (!run_island() || !run_player()) return;
    _mode_t += delta;
    if (mode == ANGRY) {
        _anger_left -= delta;
        // The extra 4 lets it follow a target at the edge of the leash without turning back at
        // once; with a leash of 36 it gives up beyond 40.
        if (eng::flat_distance(get_global_position(), home) > leash + 4.0 || (_anger_left <= 0.0 && nearest_player_d() > 5.0)) {
            _t += delta;
            set_mode(HOME);
            return;
        }
        // Someone still close keeps it going.
        if (_anger_left <= 0.0) _anger_left = 2.0;
        Enemy::_process(delta);
        // Checked after Enemy::_process; checked before it, a beast just provoked and still
        // without a target would turn straight home.
        if (!_target_valid(target.get())) set_mode(HOME);
        return;
    }
    _t += delta;
    if (_flash > 0.0) _fade_flash(delta);
    if (mode == HOME) {
        // Players are ignored on the way back, and full health returns only on arrival. Being
        // provoked on the way cancels both.
        if (_walk_to(home, 0.6 * speed, delta) < 2.0) {
            hp = max_hp;
            set_mode(CALM);
        }
        return;
    }
    _calm(delta);
}

void Beast::_copy_frame(double delta) {
    // The mood comes as a real; anything but a known mood is ignored.
    const double r = std::round(_net_extra_v);
    // The range is tested before the cast, because casting NaN or an oversized double to int is
    // undefined. HOME has to stay the last mood in the enum for this bound to hold.
    if (std::isfinite(r) && r >= 0.0 && r <= static_cast<double>(HOME) && static_cast<M>(static_cast<int>(r)) != mode) {
        mode = static_cast<M>(static_cast<int>(r));
        _mode_t = 0.0;
        _on_mode(mode);
    }
    _mode_t += delta;
    Enemy::_process(delta);
}

// Takes one step toward p and returns the flat distance from before that step.
double Beast::_walk_to(const Vec3& p, double spd, double delta) {
    IslandLink* isl = run_island();
    const Vec3 me = get_global_position();
    const double d = eng::flat_distance(me, p);
    if (d < 0.3 || !isl) {
        _animate(delta, 0.0);
        return d;
    }
    Vec3 to = p - me;
    to.y = 0.0f;
    const Vec3 dir = to / static_cast<float>(d);
    const Vec3 move = dir * static_cast<float>(spd) + _avoid(nullptr) * static_cast<float>(spd * 0.6) + _vel;
    const float vl = glm::length(_vel);
    // Wears the push down by 9 per second without turning it: a push of 3 over 0.1 s is scaled by
    // 2.1 / 3 = 0.7.
    if (vl > 0.0f) _vel *= std::max(vl - static_cast<float>(9.0 * delta), 0.0f) / vl;
    Vec3 next = me + move * static_cast<float>(delta);
    if (isl->height_at(next) > Flood::cur + 0.2) {
        next.y = me.y + (isl->height_at(next) - me.y) * static_cast<float>(std::min(12.0 * delta, 1.0));
        set_global_position(next);
    } else {
        // Water ahead: the beast stays put and drops its roaming goal so that _roam picks another.
        // p may refer to that very goal, so do not read p after this.
        _roam_to.reset();
    }
    const float fs = glm::length(Vec3(move.x, 0.0f, move.z));
    if (fs > 0.01f) {
        Vec3 r = get_rotation();
        r.y = eng::lerp_angle(r.y, std::atan2(move.x, move.z), static_cast<float>(std::min(5.0 * delta, 1.0)));
        set_rotation(r);
    }
    _animate(delta, fs);
    return d;
}

void Beast::_roam(double delta) {
    if (_roam_wait > 0.0) {
        _roam_wait -= delta;
        _animate(delta, 0.0);
        return;
    }
    IslandLink* isl = run_island();
    if (!_roam_to && isl) {
        eng::Rng& r = eng::Rng::global();
        for (int i = 0; i < 6 && !_roam_to; ++i) {
            const float a = r.randf() * eng::TAU;
            const float dist = r.randf_range(1.0f, static_cast<float>(roam_r));
            const Vec3 q = home + Vec3(std::cos(a), 0.0f, std::sin(a)) * dist;
            // Goals need 0.5 above the water while a step needs only 0.2, which keeps them off the
            // very shoreline.
            if (isl->height_at(q) > Flood::cur + 0.5) _roam_to = q;
        }
        if (!_roam_to) {
            _roam_wait = 2.0;
            _animate(delta, 0.0);
            return;
        }
    }
    if (!_roam_to) return;
    if (_walk_to(*_roam_to, calm_speed, delta) < 0.8) {
        _roam_to.reset();
        _roam_wait = eng::Rng::global().randf_range(2.0f, 6.0f);
    }
}

void Beast::_face(const Vec3& p, double delta) {
    const Vec3 me = get_global_position();
    // Standing on the point gives no direction to turn to.
    if (eng::flat_distance(me, p) < 1e-3f) return;
    Vec3 r = get_rotation();
    r.y = eng::lerp_angle(r.y, std::atan2(p.x - me.x, p.z - me.z), static_cast<float>(std::min(6.0 * delta, 1.0)));
    set_rotation(r);
}

// The beast stays in the scene until the last callback frees it; for the bear the times add up to
// 2.6 s.
void Beast::_roll_over_death(double roll, double lie, double flatten) {
    eng::Handle<Beast> self(this);
    auto tw = create_tween();
    tw->tween_property(_model, &eng::Node3D::get_rotation, &eng::Node3D::set_rotation, Vec3(0.0f, 0.0f, eng::TAU / 4.0f), roll)
        .set_trans(eng::Trans::BOUNCE)
        .set_ease(eng::Ease::OUT);
    tw->tween_interval(lie);
    tw->tween_property(_model, &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(1.1f, 0.01f, 1.1f), flatten);
    tw->tween_callback([self] {
        if (Beast* b = self.get()) b->queue_free();
    });
}

}  // namespace game
