/*
 * Runs a night creature from its rise out of the ground to its removal: picking a target,
 * steering, striking, taking hits and dying. _process is the centre, and the state decides what a
 * frame does: RISING, then CHASE, WINDUP, RECOVER and back to CHASE, with DEAD final. Timed steps
 * such as the strike and the death run in tweens that call back through handles. In a networked
 * game the host decides damage and death and tells the others, while a copy (net_puppet) follows
 * snapshots and sends its player's hits to the host. Meshes and the obstacle grid are shared by
 * all enemies.
 */
#include "game/creatures/enemy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/audio/audio_player_3d.h"
#include "engine/core/rng.h"
#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/build/structure.h"
#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/core/settings.h"
#include "game/visual/burst.h"
#include "game/gather/log3d.h"
#include "game/gather/rock3d.h"
#include "game/gather/tree3d.h"
#include "game/net/net.h"
#include "game/net/msg_creatures.h"
#include "game/sound/sfx.h"
#include "game/visual/float_text_3d.h"
#include "game/world/crag.h"
#include "game/world/flood.h"
#include "game/core/collision_layers.h"
#include "game/visual/ui_theme.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

eng::Rng& fx_rng() { return eng::Rng::global(); }

bool networked() {
    const Net* net = Net::get();
    return net && net->active;
}

// Two points above each other give a zero vector instead of a division by zero, so a blow from
// straight overhead pushes nowhere.
Vec3 flat_dir(const Vec3& from, const Vec3& to) {
    Vec3 d = to - from;
    d.y = 0.0f;
    float l = glm::length(d);
    return l > 1e-6f ? d / l : Vec3(0.0f);
}

}  // namespace

Enemy::Enemy() : eng::Node3D("Enemy") {}
Enemy::~Enemy() = default;

void Enemy::setup(int) {}

// Null without a network and on a client, so callers can send with a single `if` and only the host
// ever speaks.
ReplicationLink* Enemy::_host_link() {
    const Net* net = Net::get();
    return net && net->active && net->is_host ? ReplicationLink::live() : nullptr;
}

// ---- shared services ----

int Enemy::coin_count(int roll, int day) {
    // The day bonus is a whole-number division: on day 7 a roll of 2 becomes 2 + 2 = 4 before the
    // multiplier. The result is rounded and is never less than one coin.
    return std::max(1, static_cast<int>(std::lround((roll + day / 3) * COIN_MULT)));
}

// Limbs are kept by their printed size, so 0.3 by 0.035 becomes "0.3_0.035". %g prints six
// significant digits, and sizes equal that far share one mesh. The mesh belongs to every limb of
// that size, so it must not be altered for one creature.
eng::MeshRef Enemy::limb_mesh(float length, float r) {
    char key[64];
    std::snprintf(key, sizeof(key), "%g_%g", length, r);
    auto it = _limbs.find(key);
    if (it != _limbs.end()) return it->second;
    eng::MeshRef m = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::cylinder(r, 0.7f * r, length, 6, 1));
    // A few pixels thick from a little way off: three sides draw the same.
    m->set_coarse(eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::cylinder(r, 0.7f * r, length, 3, 1)));
    _limbs[key] = m;
    return m;
}

eng::MeshInstance3D* Enemy::_part(eng::Node3D* parent, eng::SurfaceArrays a, std::shared_ptr<eng::StandardMaterial> m,
                                  const Vec3& pos, const Vec3& scale) {
    auto* mi = parent->add<eng::MeshInstance3D>();
    // Equal arrays come back as the same mesh, so a creature may build its shape afresh each time
    // without adding meshes.
    mi->mesh = _shared_mesh(std::move(a));
    mi->material_override = std::move(m);
    mi->set_position(pos);
    mi->set_scale(scale);
    return mi;
}

eng::MeshRef Enemy::_shared_mesh(eng::SurfaceArrays a) {
    // By a digest of the arrays; a digest that two different arrays share keeps both apart.
    auto digest = [](const eng::SurfaceArrays& s) {
        uint64_t h = 1469598103934665603ull;
        auto bytes = [&h](const void* p, size_t n) {
            const auto* c = static_cast<const unsigned char*>(p);
            for (size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 1099511628211ull;
        };
        auto each = [&bytes](const auto& v) {
            const size_t n = v.size();
            // The length goes in before the data, so the same bytes split differently between two
            // arrays give a different digest.
            bytes(&n, sizeof n);
            if (n) bytes(v.data(), n * sizeof(v[0]));
        };
        each(s.positions);
        each(s.normals);
        each(s.uvs);
        each(s.uv2s);
        each(s.colors);
        each(s.custom);
        each(s.indices);
        return h;
    };
    // Compares the same seven arrays that the digest covers. An array added to one must be added
    // to the other, or shapes that differ in it alone would be taken as equal.
    auto same = [](const eng::SurfaceArrays& x, const eng::SurfaceArrays& y) {
        return x.positions == y.positions && x.normals == y.normals && x.uvs == y.uvs && x.uv2s == y.uv2s &&
               x.colors == y.colors && x.custom == y.custom && x.indices == y.indices;
    };
    static std::unordered_multimap<uint64_t, eng::MeshRef> meshes;
    // Must be taken before `a` is moved into the new mesh below. The table is never emptied, so
    // each distinct shape lives until the program ends.
    const uint64_t h = digest(a);
    // The surface count is checked first, because the comparison covers surface 0 alone.
    for (auto [it, end] = meshes.equal_range(h); it != end; ++it)
        if (it->second->get_surface_count() == 1 && same(it->second->surface_arrays(0), a)) return it->second;
    eng::MeshRef m = eng::PrimitiveMesh::mesh(std::move(a));
    meshes.emplace(h, m);
    return m;
}

std::shared_ptr<eng::StandardMaterial> Enemy::matte(const Color& c, float rough) {
    auto m = eng::StandardMaterial::create(c);
    m->roughness = rough;
    return m;
}

// Unshaded and additive, so the eyes brighten what is behind them even in the dark; the billboard
// keeps the soft dot turned to the camera.
std::shared_ptr<eng::StandardMaterial> Enemy::eye_glow(const Color& c) {
    auto m = eng::StandardMaterial::create(c);
    m->unshaded = true;
    m->blend = eng::BlendMode::ADD;
    m->transparency = eng::Transparency::ALPHA;
    m->billboard = eng::BillboardMode::ENABLED;
    m->albedo_texture = UITheme::soft_dot(32);
    m->cast_shadows = false;
    return m;
}

size_t Enemy::obstacle_count() {
    // Counts points, not objects: a crag adds five. The call may itself rebuild the grid.
    size_t n = 0;
    for (const auto& [cell, pts] : _trees()) n += pts.size();
    return n;
}

const Enemy::Grid& Enemy::_trees() {
    eng::SceneTree* tree = eng::SceneTree::current();
    const int64_t frame = tree ? static_cast<int64_t>(tree->get_frame()) : 0;
    const uint64_t changes = GroundObstacle::changes();
    // The grid is reused for under 300 frames and only while no obstacle has changed: built at
    // frame 1000, it serves until 1299. A frame number lower than the stored one also forces a
    // rebuild, as does an empty grid.
    if (!_tree_grid.empty() && frame - _tree_grid_frame < 300 && frame >= _tree_grid_frame && changes == _tree_grid_changes)
        return _tree_grid;
    _tree_grid_frame = frame;
    _tree_grid_changes = changes;
    _tree_grid.clear();
    if (!tree) return _tree_grid;
    auto add = [](const Vec3& p) {
        // Cells are 4 m wide. Rounding down rather than toward zero keeps them equal across the
        // origin: x = -1 falls in cell -1, not in cell 0 with x = 1. _avoid works out cells the
        // same way, so the two must change together.
        _tree_grid[{static_cast<int>(std::floor(p.x / 4.0f)), static_cast<int>(std::floor(p.z / 4.0f))}].push_back(p);
    };
    for (eng::Node* n : tree->get_nodes_in_group("trees"))
        if (auto* t = dynamic_cast<Tree3D*>(n); t && t->is_choppable()) add(t->get_global_position());
    for (eng::Node* n : tree->get_nodes_in_group("rocks"))
        if (auto* r = dynamic_cast<Rock3D*>(n); r && r->is_solid()) add(r->get_global_position());
    for (eng::Node* n : tree->get_nodes_in_group("crags")) {
        auto* c = dynamic_cast<Crag*>(n);
        if (!c) continue;
        const Vec3 p = c->get_global_position();
        // A crag is too wide for one point, so it gets its centre and four more at quarter turns,
        // 0.6 of the radius out: 1.8 m for a radius of 3. A radius of zero or less counts as 1.
        const float rad = c->radius > 0.0f ? c->radius : 1.0f;
        add(p);
        for (int k = 1; k <= 4; ++k) {
            float a = static_cast<float>(k) * 1.5707963f;
            add(p + Vec3(std::sin(a), 0.0f, std::cos(a)) * (0.6f * rad));
        }
    }
    return _tree_grid;
}

// Each enemy has one player, so a new sound takes over from the last one. Before the enemy has
// entered the tree, or with no sound bank or clip, the call does nothing.
void Enemy::_say(const std::string& sound, float volume_db) {
    Sfx* sfx = Sfx::get();
    if (!_snd || !sfx) return;
    auto clip = sfx->get_stream(sound);
    if (!clip) return;
    _snd->set_stream(clip);
    _snd->set_volume_db(volume_db);
    _snd->set_pitch_scale(fx_rng().randf_range(0.85f, 1.15f));
    _snd->play();
}

void Enemy::_bits(const Vec3& point, int amount, const Color& color) {
    // Freed after 2 s, well past the 0.9 s the chips live, so none vanish in flight.
    Burst::chips(point, amount, color,
                 {.lifetime = 0.9f,
                  .spread = 70.0f,
                  .speed_min = 2.0f,
                  .speed_max = 4.0f,
                  .gravity = Vec3(0.0f, -14.0f, 0.0f),
                  .scale_min = 0.6f,
                  .scale_max = 1.3f,
                  .free_after = 2.0},
                 true);
}

// A copy for this enemy alone, since lighting up a shared material would flash every creature that
// uses it. Its emission stands at zero until _fade_flash raises it.
std::shared_ptr<eng::StandardMaterial> Enemy::_flash_mat(const std::shared_ptr<eng::StandardMaterial>& m) {
    auto copy = m->duplicate();
    copy->emission_enabled = true;
    copy->emission = Color(1, 1, 1, 1);
    copy->emission_energy = 0.0f;
    _flash_mats.push_back(copy);
    return copy;
}

// The key alone decides: `make` and `coarse` run only for the first caller, so one key must always
// stand for one shape. A crab asks for "crab_pincer" four times, and it is built once for all
// crabs.
eng::MeshRef Enemy::_kind_mesh(const std::string& key, const std::function<eng::SurfaceArrays()>& make,
                               const std::function<eng::SurfaceArrays()>& coarse) {
    static std::unordered_map<std::string, eng::MeshRef> meshes;
    eng::MeshRef& m = meshes[key];
    if (!m) {
        m = eng::PrimitiveMesh::mesh(make());
        if (coarse) m->set_coarse(eng::PrimitiveMesh::mesh(coarse()));
    }
    return m;
}

eng::MeshInstance3D* Enemy::_kind_part(eng::Node3D* parent, const eng::MeshRef& mesh, eng::MaterialRef m, const Vec3& pos) {
    auto* mi = parent->add<eng::MeshInstance3D>();
    mi->mesh = mesh;
    mi->material_override = std::move(m);
    mi->set_position(pos);
    return mi;
}

// Pairs the shared material with a private flash copy and hands back the shared one. Parts
// therefore stay on the common material, and the copy is swapped in just while a flash lasts.
std::shared_ptr<eng::StandardMaterial> Enemy::_kind_flash_mat(const std::shared_ptr<eng::StandardMaterial>& m) {
    _kind_flash.mats.emplace_back(m, _flash_mat(m));
    return m;
}

// ---- entering ----

void Enemy::build_model_alone() {
    // Builds the looks only: no group, body or voice. As _enter_tree stops once a model exists, an
    // enemy that then enters the tree stays without them.
    if (_model) return;
    _model = add<eng::Node3D>("Model");
    _build_model();
}

void Enemy::_enter_tree() {
    if (_model) return;  // entering again (a reparent) builds nothing twice
    add_to_group("enemies");
    // The model node must exist before _build_model, which hangs its parts on it.
    _model = add<eng::Node3D>("Model");
    _build_model();
    _body = add<eng::StaticBody3D>("Body");
    _body->add_shape(eng::Shape3D::box(body_size), eng::Transform3D(eng::Basis(), body_offset));
    _body->set_collision_layer(BODY_LAYER);
    // With an empty mask the body can be found by others but looks for nothing itself; movement is
    // done by _steer.
    _body->set_collision_mask(0);
    // Lets whoever finds the body get back to the enemy it belongs to.
    _body->set_meta("enemy", this);
    _snd = add<eng::AudioPlayer3D>("Voice");
    _snd->set_bus("SFX");
    _snd->set_unit_size(5.0f);
    _snd->set_max_distance(45.0f);
    _next_idle = fx_rng().randf_range(1.0f, 3.0f);
    // Comes last because a kind may already use its voice here, as the sea crab does for its
    // splash.
    _on_spawned();
}

void Enemy::_exit_tree() {
    // A registered creature freed on the host (death, crumble, despawn) tells the others; one that
    // goes with its scene (the game being left) does not.
    if (net_id > 0 && !net_puppet && is_queued_for_deletion())
        if (ReplicationLink* ng = _host_link()) ng->enemy_left(this);
}

bool Enemy::is_targetable() const {
    if (state == DEAD) return false;
    // One still more than 0.6 m below the ground can't be hit or stunned. A crab that starts 1 m
    // down becomes a target after rising 0.4 m.
    if (state == RISING) {
        IslandLink* isl = run_island();
        const Vec3 p = get_global_position();
        if (isl && p.y < isl->height_at(p) - 0.6f) return false;
    }
    return true;
}

// ---- the frame ----

void Enemy::_fade_flash(double delta) {
    // A flash starts at 1 and loses 5 a second, so it is over in 0.2 s.
    _flash = std::max(_flash - 5.0 * delta, 0.0);
    for (auto& m : _flash_mats) m->emission_energy = static_cast<float>(_flash * 1.5);
    // Shared materials are swapped only when the flash begins or ends, so most frames leave the
    // parts alone.
    if (!_kind_flash.mats.empty() && (_flash > 0.0) != _kind_flash.on) _kind_flash.show(_model, _flash > 0.0);
}

// The drop and the roll run together, then the body lies, shrinks and is freed. Whatever `with`
// adds runs beside the drop, since it is called before the first chain().
void Enemy::_fall_and_vanish(double fall, double lie, double shrink, const std::function<void(eng::Tween&)>& with) {
    eng::Handle<Enemy> self(this);
    IslandLink* isl = run_island();
    const Vec3 at = get_global_position();
    // Ends 0.1 above the ground. Without an island it simply drops 0.9 from where it was.
    const float ground = (isl ? isl->height_at(at) : at.y - 1.0f) + 0.1f;
    auto tw = create_tween();
    tw->set_parallel(true);
    tw->tween_method<double>(
          [self, at](const double& y) {
              if (Enemy* e = self.get()) e->set_global_position(Vec3(at.x, static_cast<float>(y), at.z));
          },
          at.y, ground, fall)
        .set_trans(eng::Trans::QUAD)
        .set_ease(eng::Ease::IN);
    tw->tween_property(_model, &eng::Node3D::get_rotation, &eng::Node3D::set_rotation, Vec3(0.0f, 0.0f, 3.14159265f), fall);
    if (with) with(*tw);
    tw->chain().tween_interval(lie);
    tw->chain().tween_property(_model, &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(0.01f), shrink);
    tw->chain().tween_callback([self] {
        if (Enemy* e = self.get()) e->queue_free();
    });
}

// The upward counterpart: rising and shrinking last the same `seconds`, and the enemy is freed
// once everything `with` added has ended too.
void Enemy::_rise_and_vanish(double height, double seconds, const std::function<void(eng::Tween&)>& with) {
    eng::Handle<Enemy> self(this);
    const Vec3 at = get_global_position();
    auto tw = create_tween();
    tw->set_parallel(true);
    tw->tween_method<double>(
          [self, at, height](const double& k) {
              if (Enemy* e = self.get()) e->set_global_position(at + Vec3(0.0f, static_cast<float>(height * k), 0.0f));
          },
          0.0, 1.0, seconds)
        .set_trans(eng::Trans::SINE);
    tw->tween_property(_model, &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(0.01f), seconds);
    if (with) with(*tw);
    tw->chain().tween_callback([self] {
        if (Enemy* e = self.get()) e->queue_free();
    });
}

void Enemy::shake_near(const Vec3& at, double strength, double range, bool falloff) {
    eng::Node3D* me = run_player();
    PlayerLink* view = run_player_link();
    if (!me || !view) return;
    // Measured from this peer's own player. With falloff, a strength of 0.4 and a range of 20 give
    // 0.3 at 5 m. The strict test also keeps a range of 0 from ever reaching the division.
    const double d = glm::length(me->get_global_position() - at);
    if (d < range) view->shake(falloff ? strength * (1.0 - d / range) : strength);
}

// The order of the checks is the rule here. Copies leave first, as they must not decide anything.
// Stun comes before rising, so a stunned creature halts halfway out of the ground, and a dead one
// goes no further than its flash.
void Enemy::_process(double delta) {
    _t += delta;
    _fade_flash(delta);
    if (net_puppet) {
        // A copy follows the host's snapshots; a dying one only plays its death.
        if (state == DEAD) return;
        const double moved = _puppet_move(delta);
        _animate(delta, state == RISING ? 1.6 : moved);
        _idle_tick(delta);
        return;
    }
    if (!run_island() || !run_player()) return;
    if (stun_left > 0.0) {
        float l = glm::length(_vel);
        // Takes 12 a second off the push's speed and keeps its direction. Stopping at zero keeps a
        // long frame from turning the push around.
        if (l > 0.0f) _vel *= std::max(l - static_cast<float>(12.0 * delta), 0.0f) / l;
        _animate(delta, 0.0);
        stun_left = std::max(stun_left - delta, 0.0);
        // Only RECOVER turns to CHASE; one that was stunned while rising is still RISING and goes
        // on climbing.
        if (stun_left <= 0.0 && state == RECOVER) state = CHASE;
        return;
    }
    if (state == RISING) {
        _rise(delta);
        return;
    }
    if (state == DEAD) return;
    // The random interval spreads the searches of many enemies over different frames. A lost
    // target is replaced at once, without waiting for the timer.
    _retarget -= delta;
    if (_retarget <= 0.0 || !_target_valid(target.get())) {
        _retarget = fx_rng().randf_range(0.4f, 0.7f);
        _pick_target();
    }
    // Asked again because the search may have found nobody, and _steer uses the target without a
    // null check.
    if (!_target_valid(target.get())) {
        _animate(delta, 0.0);
        return;
    }
    _steer(delta);
    _idle_tick(delta);
}

void Enemy::_idle_tick(double delta) {
    _next_idle -= delta;
    if (_next_idle <= 0.0) {
        _next_idle = fx_rng().randf_range(2.0f, 5.0f);
        _say(idle_sound, -6.0f);
    }
}

// ---- the client copy ----

void Enemy::net_place(const Vec3& pos, double yaw) {
    set_global_position(pos);
    Vec3 r = get_rotation();
    r.y = static_cast<float>(yaw);
    set_rotation(r);
    // The goal moves along with the body; otherwise the next _puppet_move would pull the copy back
    // toward the old one.
    _net_pos = pos;
    _net_yaw = yaw;
}

void Enemy::net_snapshot(const Vec3& pos, double yaw, double new_hp, int st, double extra) {
    _net_pos = pos;
    _net_yaw = yaw;
    _net_extra_v = extra;
    if (state == DEAD) return;
    hp = new_hp;
    // A snapshot never kills a copy, and the return above keeps a late one from reviving it.
    if (st != DEAD) state = static_cast<S>(st);
}

double Enemy::_puppet_move(double delta) {
    const Vec3 was = get_global_position();
    // More than 8 m off, it jumps to the host's position. Closer, it covers a share of the gap
    // each frame: 20% at 60 frames a second.
    const Vec3 next = glm::length(_net_pos - was) > 8.0f
                          ? _net_pos
                          : glm::mix(was, _net_pos, static_cast<float>(std::min(12.0 * delta, 1.0)));
    set_global_position(next);
    Vec3 r = get_rotation();
    r.y = eng::lerp_angle(r.y, static_cast<float>(_net_yaw), static_cast<float>(std::min(10.0 * delta, 1.0)));
    set_rotation(r);
    // The speed really covered on the ground, which drives the walk animation.
    return delta > 0.0 ? eng::flat_distance(was, next) / delta : 0.0;
}

// Looks and sound only: the state is left to the snapshots and no strike is scheduled, because the
// host deals the damage.
void Enemy::net_windup() {
    if (state == DEAD) return;
    _say(idle_sound, -2.0f);
    auto tw = create_tween();
    tw->set_parallel(true);
    _windup_anim(*tw);
    tw->tween_interval(windup_time);
}

void Enemy::net_strike() {
    if (state == DEAD) return;
    auto tw = create_tween();
    tw->set_parallel(true);
    _strike_anim(*tw);
    // Gives the tween a step of its own even when a kind's _strike_anim adds none.
    tw->tween_interval(0.05);
    _on_hit_landed();
}

// Needs an island, which _process has checked before calling.
void Enemy::_rise(double delta) {
    IslandLink* isl = run_island();
    Vec3 p = get_global_position();
    const float ground = isl->height_at(p);
    const float step = static_cast<float>(rise_speed * delta);
    // Works from both sides: buried creatures climb and those starting in the air come down. The
    // min and max stop it at the ground instead of overshooting.
    p.y = p.y < ground ? std::min(p.y + step, ground) : std::max(p.y - step, ground);
    set_global_position(p);
    _animate(delta, 1.6);
    if (std::fabs(p.y - ground) <= 0.02f) state = CHASE;
}

bool Enemy::_target_valid(eng::Node3D* t) const {
    if (!t || !t->is_inside_tree()) return false;
    GameState* gs = GameState::get();
    // Structures are judged before the game state is looked at, so the end of the game makes
    // players invalid targets but not buildings.
    if (auto* st = dynamic_cast<Structure*>(t)) return st->is_alive() && st->is_in_group("targets");
    if (!gs || gs->game_over) return false;
    return gs->is_player_alive(t);
}

double Enemy::_target_radius(eng::Node3D* t) const {
    if (auto* st = dynamic_cast<Structure*>(t)) return st->reach_radius(get_global_position());
    return 0.35;
}

// The lowest weighted distance wins, so a smaller weight attracts more. With a bias of 1 a player
// 10 m off scores 10, while a structure 14 m off with a reach of 2 and a weight of 0.8 scores 12 *
// 0.8 = 9.6 and is chosen. Players are tried first and win a tie. With no candidate the target
// becomes null.
void Enemy::_pick_target() {
    GameState* gs = GameState::get();
    eng::SceneTree* tree = get_tree();
    eng::Node3D* best = nullptr;
    double best_s = std::numeric_limits<double>::infinity();
    const Vec3 me = get_global_position();
    if (gs)
        for (eng::Node* n : gs->alive_players()) {
            auto* p = dynamic_cast<eng::Node3D*>(n);
            if (!p) continue;
            double s = eng::flat_distance(p->get_global_position(), me) * player_bias;
            if (s < best_s) {
                best_s = s;
                best = p;
            }
        }
    if (tree)
        for (eng::Node* n : tree->get_nodes_in_group("targets")) {
            auto* st = dynamic_cast<Structure*>(n);
            if (!st || !st->is_alive()) continue;
            double s =
                std::max(eng::flat_distance(st->get_global_position(), me) - st->reach_radius(me), 0.0) * st->target_weight;
            if (s < best_s) {
                best_s = s;
                best = st;
            }
        }
    target = best;
}

Vec3 Enemy::_avoid(eng::Node3D* goal) const {
    const Vec3 me = get_global_position();
    Vec3 push(0.0f);
    auto away = [&](const Vec3& p, float r, float k) {
        Vec3 d = me - p;
        d.y = 0.0f;
        float l = glm::length(d);
        // The push grows as the gap closes: 0.5 m from a tree it is (1.3 - 0.5) * 1.5 = 1.2. Two
        // things on exactly the same spot have no direction to part in and are skipped.
        if (l > 0.001f && l < r) push += d / l * (r - l) * k;
    };
    const Grid& grid = _trees();
    const int cx = static_cast<int>(std::floor(me.x / 4.0f)), cz = static_cast<int>(std::floor(me.z / 4.0f));
    // The nine cells around the enemy are enough, because the 1.3 m reach is shorter than a 4 m
    // cell.
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) {
            auto it = grid.find({cx + i, cz + j});
            if (it == grid.end()) continue;
            for (const Vec3& p : it->second) away(p, 1.3f, 1.5f);
        }
    if (eng::SceneTree* tree = get_tree()) {
        for (eng::Node* n : tree->get_nodes_in_group("structures")) {
            auto* st = dynamic_cast<Structure*>(n);
            // The structure it is heading for must not push it back, or it could never get close
            // enough to strike.
            if (!st || st == goal) continue;
            away(st->get_global_position(), static_cast<float>(st->reach_radius(me)) + 0.7f, 2.0f);
        }
        for (eng::Node* n : tree->get_nodes_in_group("enemies")) {
            auto* e = dynamic_cast<eng::Node3D*>(n);
            if (!e || e == this) continue;
            away(e->get_global_position(), 1.1f, 2.0f);
        }
    }
    float l = glm::length(push);
    // Capped so that a crowd can't fling it away. After the 0.8 in _steer the push is at most 1.2
    // times the speed, still enough to outweigh the pull of the chase.
    return l > 1.5f ? push / l * 1.5f : push;
}

// Called only from _process, after the island and the target have been checked; both are used here
// without another look.
void Enemy::_steer(double delta) {
    GameState* gs = GameState::get();
    IslandLink* isl = run_island();
    eng::Node3D* t = target.get();
    const Vec3 me = get_global_position();
    Vec3 to = t->get_global_position() - me;
    const float dy = std::fabs(to.y);
    to.y = 0.0f;
    const float dist = glm::length(to);
    // Distance to the target's rim, not its centre: 1.25 m from a player is 0.9 with the 0.35
    // radius.
    const double edge = dist - _target_radius(t);
    const Vec3 dir = to / std::max(dist, 0.001f);
    Vec3 want(0.0f);
    if (state == CHASE) {
        // The extra 0.2 leaves a band in which it neither advances nor backs off, so it doesn't
        // tremble at the edge of keep_away.
        if (edge > keep_away + 0.2) want = dir * static_cast<float>(speed);
        want += _avoid(t) * static_cast<float>(speed * 0.8);
        want += _extra_steer(delta) * static_cast<float>(speed);
        // The target must be nearly level, within 1.8. _strike allows 2.0, so a small climb during
        // the wind-up doesn't save the target.
        if (edge < attack_range && dy < 1.8f && gs && !gs->game_over) _windup();
    } else if (state == WINDUP || state == RECOVER) {
        if (edge < keep_away) want = -dir * 1.5f;
    }
    float vl = glm::length(_vel);
    if (vl > 0.0f) _vel *= std::max(vl - static_cast<float>(9.0 * delta), 0.0f) / vl;
    const Vec3 move = want + _vel;
    Vec3 next = me + move * static_cast<float>(delta);
    const float g_next = isl->height_at(next), g_here = isl->height_at(me);
    // Refuses a step onto ground 1.6 or more below the flood unless it leads uphill. With the
    // flood at 0, going from -1 to -2 is stopped, but from -2.5 to -2 is allowed, so one already
    // in deep water can climb out.
    if (!(g_next > static_cast<float>(Flood::cur) - 1.6f || g_next > g_here)) next = me;
    // Follows the ground by a share of the difference each frame, which smooths steps in the
    // terrain.
    next.y = me.y + (isl->height_at(next) - me.y) * static_cast<float>(std::min(12.0 * delta, 1.0));
    set_global_position(next);
    const float mv = glm::length(Vec3(move.x, 0.0f, move.z));
    // Within 6 m, or when nearly still, it faces the target, so dodging an obstacle doesn't turn
    // it away from the fight. Farther off it faces the way it walks.
    const Vec3 face = (dist < 6.0f || mv < 0.2f) ? dir : Vec3(move.x, 0.0f, move.z) / std::max(mv, 0.001f);
    if (glm::length(face) > 0.01f) {
        Vec3 r = get_rotation();
        r.y = eng::lerp_angle(r.y, std::atan2(face.x, face.z), static_cast<float>(std::min(7.0 * delta, 1.0)));
        set_rotation(r);
    }
    _animate(delta, mv);
}

// ---- the strike ----

void Enemy::_windup() {
    // Set at once, so the next frame's _steer can't begin a second wind-up.
    state = WINDUP;
    _say(idle_sound, -2.0f);
    eng::Handle<Enemy> self(this);
    // Kept in a member so that a stun or a death can cancel the blow still to come.
    _strike_tw = create_tween();
    _strike_tw->set_parallel(true);
    _windup_anim(*_strike_tw);
    _strike_tw->tween_interval(windup_time);
    _strike_tw->chain().tween_callback([self] {
        if (Enemy* e = self.get()) e->_strike();
    });
    if (ReplicationLink* ng = _host_link()) ng->enemy_event(this, proto::msg::ENEMY_WINDUP);
}

void Enemy::_strike() {
    // Checked again at the moment of the blow, since the wind-up took time and the enemy may have
    // been stunned or killed meanwhile.
    if (state == DEAD || is_stunned()) return;
    if (ReplicationLink* ng = _host_link()) ng->enemy_event(this, proto::msg::ENEMY_STRIKE);
    auto tw = create_tween();
    tw->set_parallel(true);
    _strike_anim(*tw);
    tw->tween_interval(0.05);
    eng::Node3D* t = target.get();
    if (_target_valid(t)) {
        const Vec3 me = get_global_position(), tp = t->get_global_position();
        // Distance is measured anew, so a target that has moved out of hit_range during the
        // wind-up escapes.
        if (eng::flat_distance(tp, me) < hit_range + _target_radius(t) && std::fabs(tp.y - me.y) < 2.0f) {
            // Structures take a share of the damage: a crab of day 1 deals 10 * 0.4 = 4 to a wall
            // and the full 10 to a player.
            if (auto* st = dynamic_cast<Structure*>(t))
                st->take_damage(damage * structure_mult, me);
            else if (GameState* gs = GameState::get())
                gs->damage_node(t, damage, me);
            _on_hit_landed();
        }
    }
    state = RECOVER;
    eng::Handle<Enemy> self(this);
    _strike_tw = create_tween();
    _strike_tw->tween_interval(0.05 + recover_time);
    _strike_tw->tween_callback([self] {
        // The state is tested because a stun or death may have come during the recovery; after a
        // stun it is _process that returns the chase.
        if (Enemy* e = self.get(); e && e->state == RECOVER && !e->is_stunned()) e->state = CHASE;
    });
}

void Enemy::_on_hit_landed() { _say("snap", 0.0f); }

// ---- taking hits ----

void Enemy::hit(double dmg, const Vec3& from, const Vec3& point, double kb, bool critical) {
    // A NaN would turn hp into NaN, which is never <= 0, and the enemy could no longer die.
    if (!is_targetable() || !std::isfinite(dmg)) return;
    Net* net = Net::get();
    if (net_puppet) {
        // The hitter sees its hit at once; the host decides what it did. A copy never dies by itself.
        hp = std::max(hp - dmg, 0.01);
        hit_fx(dmg, from, point, critical);
        const ReplicationLink* r = ReplicationLink::live();
        if (net)
            net->to_host(proto::msg::ENEMY_HIT, {{"id", net_id},
                                                 {"damage", dmg},
                                                 {"from", r ? r->net_enc(from) : from},
                                                 {"at", r ? r->net_enc(point) : point},
                                                 {"knockback", kb},
                                                 {"critical", critical}});
        return;
    }
    // Credits this peer unless an attacker has already been named for the hit.
    if (net && net->active && last_attacker <= 0) last_attacker = net->my_id;
    hit_raw(dmg, from, point, kb, critical);
}

void Enemy::hit_raw(double dmg, const Vec3& from, const Vec3& point, double kb, bool critical) {
    if (!is_targetable() || !std::isfinite(dmg)) return;
    hp -= dmg;
    const bool lethal = hp <= 0.0;
    // A killing blow pushes half as hard. The push replaces the old one, so a kb of 0 also stops a
    // push under way.
    _vel = flat_dir(from, get_global_position()) * static_cast<float>(knockback * (lethal ? 0.5 : 1.0) * kb);
    hit_fx(dmg, from, point, critical);
    // Sent before die(), so the others are told of the blow before they are told of the death.
    if (ReplicationLink* ng = _host_link()) ng->broadcast_enemy_hit(this, dmg, from, point, critical);
    if (lethal) {
        die();
        return;
    }
    // Cleared after a hit that didn't kill, so a later death without an attacker isn't credited to
    // an old one. On a killing hit it must survive, because die() reads it for the loot.
    last_attacker = 0;
}

Vec3 Enemy::aim_point() const { return get_global_position() + Vec3(0.0f, _aim_height, 0.0f); }

// Changes no hit points, so a copy can show a hit that the host has yet to judge.
void Enemy::hit_fx(double dmg, const Vec3&, const Vec3& point, bool critical) {
    _flash = 1.0;
    _say(hit_sound, 0.0f);
    if (critical)
        FloatText3D::spawn(point + Vec3(0.0f, 0.45f, 0.0f), "КРИТ!  -" + damage_text(dmg), Color(1.0f, 0.9f, 0.2f), 1.45f);
    else
        FloatText3D::spawn(point + Vec3(0.0f, 0.3f, 0.0f), "-" + damage_text(dmg), Color(1.0f, 0.6f, 0.45f), 1.0f);
    _bits(point, 6, bits_color);
}

// Goes past hit(), so no attacker is filled in here, and it doesn't push.
void Enemy::harpoon_hit(double dmg, const Vec3& from) { hit_raw(dmg, from, aim_point(), 0.0, false); }

void Enemy::cannon_hit(double dmg, const Vec3& from) { hit_raw(dmg, from, aim_point(), 0.0, true); }

void Enemy::stun(double duration) {
    // Written as a negation so that a NaN duration is refused along with zero and negative ones.
    if (!is_targetable() || !(duration > 0.0)) return;
    if (net_puppet) {
        if (Net* net = Net::get()) net->to_host(proto::msg::ENEMY_STUN, {{"id", net_id}, {"seconds", duration}});
        FloatText3D::spawn(get_global_position() + Vec3(0.0f, _aim_height + 0.65f, 0.0f), "ОГЛУШЁН",
                           Color(0.55f, 0.85f, 1.0f), 0.85f);
        return;
    }
    // Stuns don't add up; the longer one counts. With 2 s left, a new one of 1.5 s changes
    // nothing.
    stun_left = std::max(stun_left, duration);
    // A rising creature keeps its state, or it would start the chase from below the ground.
    if (state != RISING) {
        state = RECOVER;
        // A stun cancels a pending strike; the stun's end returns the chase.
        if (_strike_tw) _strike_tw->kill();
    }
    FloatText3D::spawn(get_global_position() + Vec3(0.0f, _aim_height + 0.65f, 0.0f), "ОГЛУШЁН",
                       Color(0.55f, 0.85f, 1.0f), 0.85f);
}

int Enemy::_loot_owner() const {
    if (!networked()) return -1;
    if (last_attacker > 0) return last_attacker;
    // Nobody struck it (a blast, the sea): the nearest player, standing or down, owns the drop.
    const GameState* gs = GameState::get();
    const int peer = gs ? Net::peer_of(gs->nearest_player(get_global_position(), false)) : 0;
    // Anything below 1 becomes peer 1, so a networked drop always has a positive owner and can't
    // be confused with the -1 of a game alone.
    return std::max(peer, 1);
}

void Enemy::_announce_death(int owner) {
    if (!net_puppet)
        if (ReplicationLink* ng = _host_link()) {
            last_attacker = owner;
            ng->enemy_event(this, proto::msg::ENEMY_DIED, {{"owner", owner}, {"pos", ng->net_enc(get_global_position())}});
        }
    GameState* gs = GameState::get();
    const Net* net = Net::get();
    // The kill is counted on one peer only, the owner's own, or here when no network is in play.
    if (gs && (owner == -1 || (net && owner == net->my_id))) gs->register_kill(display_name);
}

// The shared first step of die, crumble and despawn. DEAD keeps each of them from running twice;
// leaving the layer and the group means it no longer blocks anyone or pushes the living aside, and
// a pending strike is cancelled.
void Enemy::_leave_fight() {
    state = DEAD;
    if (_body) _body->set_collision_layer(collision_layer::NONE);
    remove_from_group("enemies");
    if (_strike_tw) _strike_tw->kill();
}

void Enemy::die() {
    if (state == DEAD) return;
    _leave_fight();
    // Settled once, before the announcement, so the message, the kill count and the coins agree on
    // the owner.
    const int owner = _loot_owner();
    GameState* gs = GameState::get();
    _announce_death(owner);
    _say(die_sound, 0.0f);
    const Vec3 p = get_global_position();
    _bits(p + Vec3(0.0f, _aim_height + 0.05f, 0.0f), 18, bits_color);
    eng::Node3D* world = run_world();
    if (world) {
        eng::Rng& r = fx_rng();
        const int day = gs->day;
        // Both ends are included: for 1 to 3 the remainder is 0 to 2, giving 1, 2 or 3. If the
        // maximum lies below the minimum, the inner max avoids a remainder by zero and the roll is
        // coin_min.
        const int roll = coin_min + static_cast<int>(r.randi() % static_cast<uint32_t>(std::max(coin_max - coin_min + 1, 1)));
        const int n = coin_count(roll, day);
        for (int i = 0; i < n; ++i) {
            auto* coin = world->add<Log3D>("coins");
            coin->owner_peer = owner;
            coin->set_global_position(p + Vec3(0.0f, _aim_height + 0.15f, 0.0f));
            coin->velocity = Vec3(r.randf_range(-1.6f, 1.6f), r.randf_range(3.5f, 5.0f), r.randf_range(-1.6f, 1.6f));
        }
    }
    _death_anim();
}

void Enemy::_death_anim() {
    // With no model there is nothing to animate, so it is freed straight away.
    if (!_model) {
        queue_free();
        return;
    }
    eng::Handle<eng::Node3D> m(_model);
    eng::Handle<Enemy> self(this);
    // Rolls over in 0.35 s with a hop in the first 0.2 s, drops in 0.25 s, lies for 0.6 s,
    // flattens in 0.4 s and is freed, 1.6 s in all.
    auto tw = create_tween();
    tw->tween_method<double>([m](const double& a) { if (auto* n = m.get()) n->set_rotation(Vec3(0, 0, static_cast<float>(a))); }, 0.0, 3.14159265, 0.35)
        .set_trans(eng::Trans::BACK);
    tw->parallel().tween_method<double>([m](const double& y) { if (auto* n = m.get()) n->set_position(Vec3(0, static_cast<float>(y), 0)); }, 0.0, 0.5, 0.2);
    tw->tween_method<double>([m](const double& y) { if (auto* n = m.get()) n->set_position(Vec3(0, static_cast<float>(y), 0)); }, 0.5, -0.1, 0.25);
    tw->tween_interval(0.6);
    tw->tween_method<double>([m](const double& k) { if (auto* n = m.get()) n->set_scale(glm::mix(Vec3(1.0f), Vec3(1.2f, 0.01f, 1.2f), static_cast<float>(k))); }, 0.0, 1.0, 0.4)
        .set_trans(eng::Trans::BACK)
        .set_ease(eng::Ease::IN);
    tw->tween_callback([self] { if (Enemy* e = self.get()) e->queue_free(); });
}

void Enemy::crumble() {
    if (state == DEAD) return;
    GameState* gs = GameState::get();
    // Checked before _leave_fight, so a wild animal goes on living untouched through the dawn.
    if (wild && gs && gs->phase == GameState::DAWN) return;
    _leave_fight();
    eng::Handle<Enemy> self(this);
    auto tw = create_tween();
    // It is out of the fight at once, but the visible collapse waits up to 1.5 s, so a whole crowd
    // doesn't fall in the same instant. No coins drop and no kill is counted.
    tw->tween_interval(fx_rng().randf_range(0.0f, 1.5f));
    tw->tween_callback([self] { if (Enemy* e = self.get(); e && e->is_inside_tree()) e->_crumble_anim(); });
}

void Enemy::_crumble_anim() {
    _say(die_sound, -6.0f);
    _bits(get_global_position() + Vec3(0.0f, 0.4f, 0.0f), 14, Color(0.82f, 0.71f, 0.5f));
    eng::Handle<Enemy> self(this);
    eng::Handle<eng::Node3D> m(_model);
    const Vec3 start = get_position();
    auto tw = create_tween();
    // The whole enemy sinks 0.9 m while its model is squashed to 0.3 of its height, both over 1.2
    // s; chain() then waits for them before freeing it.
    tw->set_parallel(true);
    tw->tween_method<double>([self, start](const double& k) { if (Enemy* e = self.get()) e->set_position(start - Vec3(0, static_cast<float>(0.9 * k), 0)); }, 0.0, 1.0, 1.2)
        .set_trans(eng::Trans::SINE);
    tw->tween_method<double>([m](const double& k) { if (auto* n = m.get()) n->set_scale(glm::mix(Vec3(1.0f), Vec3(1.1f, 0.3f, 1.1f), static_cast<float>(k))); }, 0.0, 1.0, 1.2);
    tw->chain().tween_callback([self] { if (Enemy* e = self.get()) e->queue_free(); });
}

// The quiet way out: no sound, coins or kill, just a half-second shrink. It ends at 0.01, because
// a scale of zero has no inverse.
void Enemy::despawn() {
    if (state == DEAD) return;
    _leave_fight();
    eng::Handle<Enemy> self(this);
    eng::Handle<eng::Node3D> m(_model);
    auto tw = create_tween();
    tw->tween_method<double>([m](const double& s) { if (auto* n = m.get()) n->set_scale(Vec3(static_cast<float>(s))); }, 1.0, 0.01, 0.5);
    tw->tween_callback([self] { if (Enemy* e = self.get()) e->queue_free(); });
}

}  // namespace game
