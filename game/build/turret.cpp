#include "game/build/turret.h"

#include <cmath>

#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/camera3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/world3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/build/bolt.h"
#include "game/build/range_ring.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/net/net.h"
#include "game/net/protocol.h"
#include "game/sound/sfx.h"
#include "game/visual/float_text_3d.h"
#include "game/visual/proc_tex.h"

namespace game {

using eng::Color;
using eng::PrimitiveMesh;
using eng::Transform3D;
using eng::Vec3;
namespace msg = proto::msg;

const std::array<Turret::Stats, 3> Turret::LEVELS = {{
    {"Арбалет I", 2.0, 1.6, 15.0, Color(0.55f, 0.4f, 0.25f), 1, false, 1.0, ""},
    {"Арбалет II", 3.5, 1.25, 17.0, Color(0.6f, 0.62f, 0.66f), 1, false, 1.0, ""},
    {"Арбалет III", 5.5, 0.95, 19.0, Color(0.35f, 0.75f, 0.95f), 1, false, 1.0, ""},
}};

const std::array<Turret::Spec, 2> Turret::SPECS = {{
    {"sniper", "Арбалет III · Снайпер", 1.5, 1.2, 1.0, 1, true, 2.0,
     "Дальность ×1,5, болт пробивает врагов насквозь, урон ×2 по голему. Стреляет чуть реже."},
    {"shotgun", "Арбалет III · Картечь", 0.63, 1.0, 0.6, 3, false, 1.0,
     "3 болта веером, бьёт ближе. Хороша против толпы крабов и светлячков."},
}};

const Cost Turret::REPAIR_COST{{"wood", 2}};

namespace {

TurretPrey* prey(eng::Node3D* n) { return dynamic_cast<TurretPrey*>(n); }

bool targetable(eng::Node3D* n) {
    TurretPrey* p = prey(n);
    return p && p->is_targetable();
}

Vec3 aim_point(eng::Node3D* n) {
    TurretPrey* p = prey(n);
    return n->get_global_position() + Vec3(0.0f, p ? p->aim_height() : 0.5f, 0.0f);
}

double wrap_angle(double a) { return std::remainder(a, 2.0 * eng::PI); }

std::vector<eng::Node*> group(const char* name) {
    GameState* gs = GameState::get();
    eng::SceneTree* t = gs ? gs->get_tree() : nullptr;
    return t ? t->get_nodes_in_group(name) : std::vector<eng::Node*>{};
}

}  // namespace

Turret::Turret() : Structure("Turret") {
    display_name = "Турель-арбалет";
    max_hp = hp = 90.0;
    radius = 0.6;
}

Turret::Stats Turret::with_spec(const Stats& base, const std::string& spec) {
    Stats s = base;
    s.bolts = 1;
    s.pierce = false;
    s.golem_k = 1.0;
    s.spec.clear();
    for (const Spec& sp : SPECS)
        if (spec == sp.key) {
            s.name = sp.name;
            s.range *= sp.range_k;
            s.reload *= sp.reload_k;
            s.damage *= sp.damage_k;
            s.bolts = sp.bolts;
            s.pierce = sp.pierce;
            s.golem_k = sp.golem_k;
            s.spec = sp.key;
        }
    return s;
}

Turret::Stats Turret::stats() {
    const GameState* gs = GameState::get();
    return gs ? stats_of(gs->turret_level, gs->turret_spec) : stats_of(0, "");
}

Turret::Stats Turret::stats_of(int level, const std::string& spec) {
    const int l = std::clamp(level, 0, 2);
    return with_spec(LEVELS[static_cast<size_t>(l)], l == 2 ? spec : "");
}

bool Turret::_near_structure(const Vec3& p, double dist) {
    for (eng::Node* n : group("structures"))
        if (auto* s = dynamic_cast<Structure*>(n); s && s->is_alive() && eng::flat_distance(s->get_global_position(), p) - s->radius < dist)
            return true;
    return false;
}

bool Turret::attacking_structure(eng::Node3D* creature) {
    TurretPrey* p = prey(creature);
    auto* s = p ? dynamic_cast<Structure*>(p->prey_target()) : nullptr;
    return s && s->is_alive() && eng::flat_distance(s->get_global_position(), creature->get_global_position()) - s->radius < 2.2;
}

double Turret::target_score(eng::Node3D* creature, double dist, bool sniper) {
    double s = dist;
    TurretPrey* p = prey(creature);
    const TurretPrey::Kind k = p ? p->prey_kind() : TurretPrey::PLAIN;
    if (k == TurretPrey::BOMBER_CRAB && _near_structure(creature->get_global_position(), 6.0))
        s -= 100.0;
    else if (attacking_structure(creature))
        s -= 50.0;
    if (sniper && k == TurretPrey::GOLEM) s -= 15.0;
    return s;
}

double Turret::reload_progress() const {
    if (!_reloading) return 1.0;
    return std::clamp(1.0 - _cooldown / std::max(stats().reload, 0.01), 0.0, 1.0);
}

eng::Node3D* Turret::_search(double range) {
    ++_searches;
    const bool sniper = stats().spec == "sniper";
    const Vec3 me = get_global_position();
    eng::Node3D* cur = _aim.get();
    eng::Node3D* best = nullptr;
    double best_s = 0.0, keep_s = 0.0;
    bool kept = false;
    for (eng::Node* n : group("enemies")) {
        auto* e = dynamic_cast<eng::Node3D*>(n);
        TurretPrey* p = prey(e);
        if (!p || !p->is_targetable() || !p->turret_ok()) continue;
        const double d = eng::flat_distance(e->get_global_position(), me);
        if (d > range) continue;
        const double s = target_score(e, d, sniper);
        if (e == cur) {
            keep_s = s;
            kept = true;
        }
        if (!best || s < best_s) {
            best = e;
            best_s = s;
        }
    }
    if (cur && kept && keep_s - best_s < KEEP_MARGIN) return cur;
    return best;
}

eng::Node3D* Turret::_fan_target(const Vec3& from, const Vec3& dir, const std::vector<eng::Node3D*>& exclude, double range) const {
    eng::Node3D* best = nullptr;
    double best_d = 0.0;
    for (eng::Node* n : group("enemies")) {
        auto* e = dynamic_cast<eng::Node3D*>(n);
        TurretPrey* p = prey(e);
        if (!p || !p->is_targetable() || !p->turret_ok() || std::find(exclude.begin(), exclude.end(), e) != exclude.end()) continue;
        const Vec3 v = aim_point(e) - from;
        const double d = glm::length(v);
        if (d > range || d < 0.1) continue;
        if (glm::dot(v / static_cast<float>(d), dir) < std::cos(0.45f)) continue;
        if (!best || d < best_d) {
            best = e;
            best_d = d;
        }
    }
    return best;
}

void Turret::_process(double delta) {
    Structure::_process(delta);
    _hover = std::max(_hover - delta, 0.0);
    const bool shown = _hover > 0.0 && !_dead;
    if (_ring) {
        _ring->set_visible(shown);
        if (shown) _ring->set_ring(get_global_position(), static_cast<float>(stats().range), Color(1.0f, 0.85f, 0.5f));
    }
    if (_bar) {
        _bar->set_visible(shown);
        if (shown) _update_bar();
    }
    const GameState* gs = GameState::get();
    if (_dead || (gs && gs->game_over)) return;
    if (_web > 0.0) {
        _web -= delta;
        if (_cocoon) _cocoon->rotate_y(static_cast<float>(0.4 * delta));
        if (_web <= 0.0) clear_web(false);
        return;
    }
    _cooldown -= delta;
    const float k9 = static_cast<float>(std::min(9.0 * delta, 1.0));
    const Net* net = Net::get();
    if (net && net->is_client()) {
        _animate(delta);
        _head_yaw += wrap_angle(_net_yaw - _head_yaw) * k9;
        _head_pitch += (_net_pitch - _head_pitch) * k9;
        _pose();
        return;
    }
    _scan -= delta;
    _animate(delta);
    const Stats s = stats();
    eng::Node3D* a = _aim.get();
    // With no aim the timer alone decides, so a quiet night does not scan every frame; a lost aim
    // (freed or no longer targetable) is replaced at once.
    const bool lost = _aimed && (!a || !targetable(a));
    if (_scan <= 0.0 || lost) {
        _scan = SEARCH_EVERY;
        _aim = _search(s.range);
        a = _aim.get();
        _aimed = a != nullptr;
    }
    const Vec3 muzzle = get_global_position() + Vec3(0.0f, MUZZLE_UP, 0.0f);
    if (!a) {
        _head_yaw = wrap_angle(_head_yaw + 0.3 * delta);
        _head_pitch += (0.0 - _head_pitch) * std::min(3.0 * delta, 1.0);
        _pose();
        return;
    }
    const Vec3 d = aim_point(a) - muzzle;
    const double want = wrap_angle(std::atan2(d.x, d.z) - get_rotation().y);
    _head_yaw = wrap_angle(_head_yaw + wrap_angle(want - _head_yaw) * k9);
    const double pitch = -std::atan2(d.y, std::hypot(d.x, d.z));
    _head_pitch += (pitch - _head_pitch) * k9;
    _pose();
    if (_cooldown <= 0.0 && std::fabs(wrap_angle(want - _head_yaw)) < 0.25) _fire(s);
}

void Turret::_fire(const Stats& s) {
    _cooldown = s.reload;
    eng::Node3D* a = _aim.get();
    if (!a) return;
    const double wy = get_rotation().y + _head_yaw;
    const Vec3 fwd(static_cast<float>(std::sin(wy)), 0.0f, static_cast<float>(std::cos(wy)));
    const Vec3 muzzle = get_global_position() + Vec3(0.0f, MUZZLE_UP, 0.0f);
    const Vec3 start = muzzle + fwd * 0.6f;
    const Vec3 dir = eng::safe_normalize(aim_point(a) - start, fwd);
    std::vector<Shot> shots{{start, dir, 1.2, a}};
    if (s.bolts > 1) {
        std::vector<eng::Node3D*> chosen{a};
        const Vec3 side_axis(fwd.z, 0.0f, -fwd.x);
        for (int side : {-1, 1}) {
            const Vec3 fd = eng::Basis::from_axis_angle(Vec3(0, 1, 0), static_cast<float>(side) * 0.22f).m * dir;
            eng::Node3D* t = _fan_target(start, fd, chosen, s.range);
            if (t) chosen.push_back(t);
            shots.push_back({start + side_axis * (0.12f * static_cast<float>(side)), fd, 0.55, t});
        }
    }
    for (const Shot& sh : shots) _make_bolt(sh, s, false);
    Net* net = Net::get();
    if (net && net->active && net->is_host && net_id > 0) {
        eng::Array list;
        for (const Shot& sh : shots) {
            TurretPrey* p = prey(sh.target);
            list.push_back(eng::Array{sh.start, sh.dir, sh.life, p ? p->prey_net_id() : 0});
        }
        net->to_all(msg::TURRET_FIRE, {net_id, list, _head_yaw, _head_pitch});
    }
    _shot_fx(s);
}

void Turret::_make_bolt(const Shot& shot, const Stats& s, bool cosmetic) {
    const GameState* gs = GameState::get();
    eng::Node3D* world = gs ? gs->world.get() : nullptr;
    if (!world) return;
    auto* b = world->add<Bolt>(std::clamp(gs->turret_level, 0, 2));
    b->target = shot.target;
    b->damage = s.damage;
    b->from = get_global_position();
    b->shooter = _body;
    b->pierce = s.pierce;
    b->golem_k = s.golem_k;
    b->owner_peer = owner_peer;
    b->life = shot.life;
    b->cosmetic = cosmetic;
    b->launch(shot.start, shot.dir);
}

void Turret::_shot_fx(const Stats& s) {
    _say("bow", s.bolts > 1 ? 1.5f : -1.0f);
    _reloading = true;
    _draw = 0.0;
    _bolt_in = 0.0;
    _clicks = 0;
    _recoil = s.bolts > 1 ? 1.25 : 1.0;
    _pose();
}

void Turret::_animate(double delta) {
    if (_reloading) {
        const double p = reload_progress();
        double q = std::clamp((p - 0.12) / 0.58, 0.0, 1.0);
        q = q * q * (3.0 - 2.0 * q);
        const int clicks = static_cast<int>(q * 5.0);
        if (clicks > _clicks) {
            _clicks = clicks;
            if (Sfx* sfx = Sfx::get()) sfx->play_at("ratchet", get_global_position() + Vec3(0.0f, 1.2f, 0.0f), -14.0f, 0.1f);
        }
        _draw = q;
        const double k = std::clamp((p - 0.72) / 0.22, 0.0, 1.0);
        if (k > 0.0 && _bolt_in <= 0.0)
            if (Sfx* sfx = Sfx::get()) sfx->play_at("bolt_load", get_global_position() + Vec3(0.0f, 1.2f, 0.0f), -10.0f, 0.08f);
        _bolt_in = k;
        if (p >= 1.0) {
            _reloading = false;
            _draw = _bolt_in = 1.0;
        }
    }
    const double target = LIMB_REST + (LIMB_DRAWN - LIMB_REST) * _draw;
    _limb_v += (target - _limb) * 900.0 * delta;
    _limb_v *= std::exp(-16.0 * delta);
    _limb += _limb_v * delta;
    _recoil = std::max(_recoil - 4.0 * delta, 0.0);
}

void Turret::_pose() {
    if (_yaw_pivot) _yaw_pivot->set_rotation(Vec3(0.0f, static_cast<float>(_head_yaw), 0.0f));
    if (_pitch_pivot) _pitch_pivot->set_rotation(Vec3(static_cast<float>(_head_pitch), 0.0f, 0.0f));
    const float r = static_cast<float>(_recoil * _recoil);
    if (_bow) {
        _bow->set_position(Vec3(0.0f, 0.0f, -0.14f * r));
        _bow->set_rotation(Vec3(-0.18f * r, 0.0f, 0.0f));
    }
    if (_limb_l) _limb_l->set_rotation(Vec3(0.0f, static_cast<float>(_limb), 0.0f));
    if (_limb_r) _limb_r->set_rotation(Vec3(0.0f, static_cast<float>(-_limb), 0.0f));
    if (_loaded) {
        _loaded->set_visible(_bolt_in > 0.0);
        const float u = static_cast<float>(1.0 - _bolt_in);
        _loaded->set_position(Vec3(0.0f, 0.06f, 0.22f + 0.275f) + Vec3(0.0f, 0.22f, -0.18f) * (u * u));
    }
}

void Turret::_build() {
    auto wood = _flash_mat(ProcTex::mat(Color(0.48f, 0.32f, 0.18f), "planks", 0.85f, 1.5f));
    auto dark = _flash_mat(ProcTex::mat(Color(0.3f, 0.2f, 0.12f), "wood", 0.85f, 1.5f));
    auto metal = ProcTex::mat(Color(0.36f, 0.37f, 0.4f), "metal", 0.32f, 2.0f);
    metal->metallic = 0.85f;
    metal = _flash_mat(metal);
    for (int i = 0; i < 3; ++i) {
        const float a = eng::TAU * static_cast<float>(i) / 3.0f;
        const Vec3 foot(std::cos(a) * 0.42f, 0.0f, std::sin(a) * 0.42f), top(0.0f, 1.05f, 0.0f);
        const Vec3 mid = (foot + top) * 0.5f;
        const eng::Basis b = eng::Basis::looking_at(eng::safe_normalize(top - foot, Vec3(0, 1, 0)), Vec3(1, 0, 0)) *
                             eng::Basis::from_euler(Vec3(-eng::PI / 2.0f, 0.0f, 0.0f));
        _part(this, PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.04f, 0.06f, 1.15f, 6)), wood, Transform3D(b, mid));
    }
    _part(this, PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.16f, 0.18f, 0.16f, 8)), dark, Transform3D(eng::Basis(), Vec3(0.0f, 1.05f, 0.0f)));
    _yaw_pivot = add<eng::Node3D>("Yaw");
    _yaw_pivot->set_position(Vec3(0.0f, 1.15f, 0.0f));
    _pitch_pivot = _yaw_pivot->add<eng::Node3D>("Pitch");
    _rebuild_model();
    _ring = add<RangeRing>();
    _ring->hide();
    _make_bar();
    _add_body(eng::Shape3D::box(Vec3(0.7f, 1.5f, 0.7f)), Vec3(0.0f, 0.75f, 0.0f));
    if (GameState* gs = GameState::get()) gs->upgraded.connect(this, [this](std::string w) { _on_upgraded(w); });
    _pose();
}

void Turret::_rebuild_model() {
    const GameState* gs = GameState::get();
    const int l = std::clamp(gs ? gs->turret_level : 0, 0, 2);
    const std::string spec = l == 2 && gs ? gs->turret_spec : "";
    _model_key = std::to_string(l) + ":" + (gs ? gs->turret_spec : "");
    for (const auto* m : _model_mats) _drop_flash_mat(m);
    _model_mats.clear();
    if (_bow) _bow->queue_free();
    _bow = _pitch_pivot->add<eng::Node3D>("Crossbow");
    const bool sniper = spec == "sniper", shotgun = spec == "shotgun";
    auto keep = [this](std::shared_ptr<eng::StandardMaterial> m) {
        auto f = _flash_mat(m);
        _model_mats.push_back(f.get());
        return f;
    };
    auto wood = keep(ProcTex::mat(Color(0.48f, 0.32f, 0.18f), "planks", 0.85f, 1.5f));
    auto metal = ProcTex::mat(Color(0.36f, 0.37f, 0.4f), "metal", 0.32f, 2.0f);
    metal->metallic = 0.85f;
    auto riser = keep(l == 0 ? ProcTex::mat(Color(0.3f, 0.2f, 0.12f), "wood", 0.85f, 1.5f) : metal);
    auto limb = eng::StandardMaterial::create(stats().tint);
    limb->roughness = l == 0 ? 0.6f : (l == 1 ? 0.3f : 0.15f);
    limb->metallic = l == 0 ? 0.0f : (l == 1 ? 0.85f : 0.3f);
    if (l == 2) {
        limb->emission_enabled = true;
        limb->emission = Color(0.2f, 0.65f, 1.0f);
        limb->emission_energy = 0.6f;
    }
    _limb_mat = keep(limb);
    const float len = sniper ? 1.3f : 0.9f, zc = sniper ? 0.3f : 0.1f;
    _part(_bow, PrimitiveMesh::mesh(PrimitiveMesh::box(Vec3(shotgun ? 0.16f : 0.12f, 0.09f, len))), wood, Transform3D(eng::Basis(), Vec3(0.0f, -0.01f, zc)));
    const float pivot_z = sniper ? 0.68f : 0.5f, limb_len = sniper ? 0.52f : (l == 0 ? 0.44f : 0.46f);
    _part(_bow, PrimitiveMesh::mesh(PrimitiveMesh::box(Vec3(0.14f, 0.08f, 0.08f))), riser, Transform3D(eng::Basis(), Vec3(0.0f, 0.0f, pivot_z)));
    auto limb_mesh = PrimitiveMesh::mesh(PrimitiveMesh::box(Vec3(limb_len, 0.035f, 0.03f)));
    _limb_l = _bow->add<eng::Node3D>("LimbL");
    _limb_l->set_position(Vec3(0.06f, 0.0f, pivot_z));
    _part(_limb_l, limb_mesh, _limb_mat, Transform3D(eng::Basis(), Vec3(limb_len / 2.0f, 0.0f, 0.0f)));
    _limb_r = _bow->add<eng::Node3D>("LimbR");
    _limb_r->set_position(Vec3(-0.06f, 0.0f, pivot_z));
    _part(_limb_r, limb_mesh, _limb_mat, Transform3D(eng::Basis(), Vec3(-limb_len / 2.0f, 0.0f, 0.0f)));
    if (l >= 1) {
        _part(_bow, PrimitiveMesh::mesh(PrimitiveMesh::box(Vec3(shotgun ? 0.5f : 0.42f, 0.3f, 0.03f))), riser,
              Transform3D(eng::Basis::from_euler(Vec3(-0.18f, 0.0f, 0.0f)), Vec3(0.0f, 0.05f, 0.05f)));
    }
    if (l == 2) {
        auto lens = eng::StandardMaterial::create(Color(0.55f, 0.9f, 1.0f, 0.85f));
        lens->emission_enabled = true;
        lens->emission = Color(0.25f, 0.8f, 1.0f);
        lens->emission_energy = 2.5f;
        _part(_bow, PrimitiveMesh::mesh(PrimitiveMesh::cylinder(sniper ? 0.04f : 0.03f, sniper ? 0.04f : 0.03f, sniper ? 0.55f : 0.26f, 8)), lens,
              Transform3D(eng::Basis::from_euler(Vec3(eng::PI / 2.0f, 0.0f, 0.0f)), Vec3(0.0f, 0.15f, sniper ? 0.22f : 0.12f)));
    }
    _loaded = _bow->add<eng::Node3D>("Loaded");
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && stats().bolts <= 1) break;
        auto* mi = _loaded->add<eng::MeshInstance3D>();
        mi->mesh = Bolt::_bolt_mesh();
        const float x = i == 0 ? 0.0f : (i == 1 ? -0.05f : 0.05f);
        const float yaw = i == 0 ? 0.0f : (i == 1 ? 0.06f : -0.06f);
        mi->set_transform(Transform3D(eng::Basis::from_euler(Vec3(0.0f, eng::PI + yaw, 0.0f)), Vec3(x, 0.0f, 0.0f)));
    }
}

namespace {

const float BAR_W = 0.9f, BAR_H = 0.11f;

std::shared_ptr<eng::StandardMaterial> bar_mat(const Color& c, int priority) {
    auto m = eng::StandardMaterial::create(c);
    m->unshaded = true;
    m->transparency = eng::Transparency::ALPHA;
    m->no_depth_test = true;
    m->cast_shadows = false;
    m->cull = eng::CullMode::DISABLED;
    m->render_priority = priority;
    return m;
}

// The shared pieces: a unit quad whose left edge is its origin, and the fixed colours.
struct BarKit {
    eng::MeshRef quad = PrimitiveMesh::mesh([] {
        eng::SurfaceArrays a = PrimitiveMesh::quad(eng::Vec2(1.0f, 1.0f));
        for (Vec3& p : a.positions) p.x += 0.5f;
        return a;
    }());
    std::shared_ptr<eng::StandardMaterial> border = bar_mat(Color(0.0f, 0.0f, 0.0f, 0.85f), 2);
    std::shared_ptr<eng::StandardMaterial> back = bar_mat(Color(0.05f, 0.07f, 0.1f, 0.7f), 3);
    std::shared_ptr<eng::StandardMaterial> loading = bar_mat(Color(0.35f, 0.7f, 1.0f, 0.95f), 4);
    std::shared_ptr<eng::StandardMaterial> ready = bar_mat(Color(1.0f, 0.85f, 0.35f, 0.95f), 4);
};

const BarKit& bar_kit() {
    static const BarKit k;
    return k;
}

}  // namespace

void Turret::_make_bar() {
    const BarKit& k = bar_kit();
    _bar = add<eng::Node3D>("Bar");
    _bar->set_position(Vec3(0.0f, 1.95f, 0.0f));
    auto piece = [&](eng::Node3D* parent, const std::shared_ptr<eng::StandardMaterial>& m, float x, float y, float w, float h) {
        auto* mi = _part(parent, k.quad, m, Transform3D(eng::Basis::from_scale(Vec3(w, h, 1.0f)), Vec3(x, y, 0.0f)), false);
        return mi;
    };
    const float bx = BAR_W * 0.02f, by = BAR_H * 0.12f;
    piece(_bar, k.border, -BAR_W / 2.0f, 0.0f, BAR_W, BAR_H);
    const float iw = BAR_W - 2.0f * bx, ih = BAR_H - 2.0f * by, x0 = -BAR_W / 2.0f + bx;
    const float reload_h = ih * 0.62f, hp_h = ih - reload_h;
    piece(_bar, k.back, x0, (ih - reload_h) / 2.0f, iw, reload_h);
    piece(_bar, k.back, x0, -(ih - hp_h) / 2.0f, iw, hp_h);
    _bar_reload = _bar->add<eng::Node3D>("Reload");
    _bar_reload->set_position(Vec3(x0, (ih - reload_h) / 2.0f, 0.0f));
    _bar_reload_mi = piece(_bar_reload, k.ready, 0.0f, 0.0f, iw, reload_h);
    _bar_hp = _bar->add<eng::Node3D>("Hp");
    _bar_hp->set_position(Vec3(x0, -(ih - hp_h) / 2.0f, 0.0f));
    _bar_hp_mat = bar_mat(Color(0.45f, 0.85f, 0.35f, 0.95f), 4);
    piece(_bar_hp, _bar_hp_mat, 0.0f, 0.0f, iw, hp_h);
    _bar->hide();
}

void Turret::_update_bar() {
    if (auto w = eng::World3D::of(this))
        if (const eng::Camera3D* cam = w->get_camera()) {
            const Vec3 at = _bar->get_global_position();
            const Vec3 to = cam->get_global_position();
            if (glm::length(to - at) > 1e-3f) _bar->set_global_transform(Transform3D(eng::Basis::looking_at(at - to), at));
        }
    const double p = reload_progress();
    _bar_reload->set_scale(Vec3(static_cast<float>(std::max(p, 0.001)), 1.0f, 1.0f));
    _bar_reload_mi->material_override = _reloading ? bar_kit().loading : bar_kit().ready;
    const double h = hp_ratio();
    _bar_hp->set_scale(Vec3(static_cast<float>(std::max(h, 0.001)), 1.0f, 1.0f));
    const float g = static_cast<float>(std::clamp((h - 0.25) * 2.0, 0.0, 1.0));
    _bar_hp_mat->albedo_color = Color(0.9f + (0.45f - 0.9f) * g, 0.25f + (0.85f - 0.25f) * g, 0.2f + (0.35f - 0.2f) * g, 0.95f);
}

void Turret::_on_upgraded(const std::string& what) {
    if (what != "turret" || _dead) return;
    const GameState* gs = GameState::get();
    const int l = std::clamp(gs ? gs->turret_level : 0, 0, 2);
    const std::string key = std::to_string(l) + ":" + (gs ? gs->turret_spec : "");
    if (key == _model_key) {
        if (_limb_mat) _limb_mat->albedo_color = stats().tint;
        return;
    }
    _rebuild_model();
    _pose();
    set_scale(Vec3(0.9f, 1.12f, 0.9f));
    create_tween()
        ->tween_property(static_cast<eng::Node3D*>(this), &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(1.0f), 0.35)
        .set_trans(eng::Trans::ELASTIC)
        .set_ease(eng::Ease::OUT);
    _debris(get_global_position() + Vec3(0.0f, 1.2f, 0.0f), 18, stats().tint.lightened(0.3f));
}

void Turret::repair_fx() {
    _say("build", 0.0f);
    for (auto& m : _flash_mats) m->emission = Color(0.4f, 1.0f, 0.45f);
    _set_flash(0.8);
    eng::Handle<Turret> self(this);
    if (eng::SceneTree* t = get_tree())
        t->create_timer(0.25)->timeout.connect(this, [self] {
            if (Turret* tu = self.get())
                for (auto& m : tu->_flash_mats) m->emission = FLASH_RED;
        });
    auto tw = create_tween();
    tw->tween_property(static_cast<eng::Node3D*>(this), &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(1.06f, 0.94f, 1.06f), 0.06);
    tw->tween_property(static_cast<eng::Node3D*>(this), &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(1.0f), 0.2)
        .set_trans(eng::Trans::BACK)
        .set_ease(eng::Ease::OUT);
}

Turret::RepairResult Turret::axe_repair() {
    if (_dead) return {false, "", Color(1, 1, 1)};
    if (hp >= max_hp - 0.5) return {false, "Турель цела", Color(0.85f, 0.9f, 0.95f)};
    GameState* gs = GameState::get();
    if (!gs) return {false, "", Color(1, 1, 1)};
    const bool builder = gs->role == "builder";
    const Cost cost = repair_cost(gs->role);
    const double frac = builder ? 0.5 : REPAIR_FRAC;
    const int wood = cost.get("wood");
    if (!gs->spend(cost)) return {false, fmt_num("Нужно %.0f дерева", wood), Color(1.0f, 0.55f, 0.45f)};
    gs->stat_add("repairs");
    Net* net = Net::get();
    double gain = 0.0;
    if (net && net->is_client()) {
        gain = std::min(max_hp * frac, max_hp - hp);
        hp += gain;
        net->to_host(msg::TURRET_REPAIR, {net_id, frac, cost.to_variant()});
        // The repair effect plays when the host's "srep" comes back.
    } else {
        const double before = hp;
        repair(frac);
        gain = hp - before;
        repair_fx();
        if (net && net->active && net_id > 0) {
            net->to_all(msg::STRUCT_REPAIRED, {net_id});
            // The members' copies take the new hit points now, not at the next second's report.
            if (ReplicationLink* r = ReplicationLink::live()) r->send_structures();
        }
    }
    return {true, fmt_num("+%.0f  починка ", std::round(gain)) + fmt_num("(−%.0f дерева)", wood), Color(0.55f, 1.0f, 0.55f)};
}

bool Turret::host_repair(double frac) {
    if (_dead || hp >= max_hp - 0.5) return false;
    repair(std::clamp(frac, 0.0, msg::MAX_REPAIR_FRAC));
    repair_fx();
    return true;
}

void Turret::web_up(double sec) {
    if (_dead || !(sec > 0.0)) return;
    const bool was = _web > 0.0;
    _web = std::max(_web, sec);
    if (!_cocoon) {
        _cocoon = add<eng::Node3D>("Cocoon");
        _cocoon->set_position(Vec3(0.0f, 1.15f, 0.0f));
        auto shell = eng::StandardMaterial::create(Color(0.94f, 0.94f, 0.97f, 0.6f));
        shell->transparency = eng::Transparency::ALPHA;
        shell->cull = eng::CullMode::DISABLED;
        shell->cast_shadows = false;
        _part(_cocoon, PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.75f, 1.7f, 14, 8)), shell, Transform3D(), false);
        auto ring = eng::StandardMaterial::create(Color(1.0f, 1.0f, 1.0f, 0.85f));
        ring->transparency = eng::Transparency::ALPHA;
        ring->cast_shadows = false;
        for (int i = 0; i < 4; ++i) {
            const float s = std::pow(1.05f, static_cast<float>(i));
            _part(_cocoon, PrimitiveMesh::mesh(PrimitiveMesh::torus(0.72f, 0.78f, 20, 4)), ring,
                  Transform3D(eng::Basis::from_euler(Vec3(0.5f * i, 0.8f * i, 0.3f * i)) * eng::Basis::from_scale(Vec3(s)), Vec3(0.0f)), false);
        }
        _cocoon->hide();
    }
    if (!was || !_cocoon->is_visible() || _cocoon->get_scale().x < 0.5f) {
        _cocoon->show();
        _cocoon->set_scale(Vec3(0.2f));
        _cocoon->create_tween()
            ->tween_property(_cocoon, &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(1.0f), 0.3)
            .set_trans(eng::Trans::BACK)
            .set_ease(eng::Ease::OUT);
        FloatText3D::spawn(get_global_position() + Vec3(0.0f, 2.3f, 0.0f), "Турель в паутине! Ударь, чтобы освободить", Color(0.9f, 0.9f, 1.0f), 1.0f);
    }
}

void Turret::clear_web(bool by_player) {
    _web = 0.0;
    if (_cocoon && _cocoon->is_visible()) {
        eng::Node3D* c = _cocoon;
        auto tw = c->create_tween();
        tw->tween_property(c, &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(1.3f, 0.05f, 1.3f), 0.25);
        eng::Handle<eng::Node3D> h(c);
        tw->tween_callback([h] {
            if (eng::Node3D* n = h.get()) n->hide();
        });
    }
    if (by_player) {
        _say("build", -4.0f);
        FloatText3D::spawn(get_global_position() + Vec3(0.0f, 2.0f, 0.0f), "Паутина сорвана", Color(0.85f, 0.95f, 1.0f), 0.9f);
    }
}

void Turret::player_unweb() {
    Net* net = Net::get();
    if (net && net->is_client())
        net->to_host(msg::WEB_CLEAR, {net_id});
    else if (net && net->active && net_id > 0)
        net->to_all(msg::WEB_CLEARED, {net_id});
    clear_web(true);
}

void Turret::net_aim(double yaw, double pitch) {
    _net_yaw = yaw;
    _net_pitch = pitch;
}

void Turret::net_fire(double yaw, double pitch, const std::vector<Shot>& shots) {
    if (_dead) return;
    _head_yaw = _net_yaw = yaw;
    _head_pitch = _net_pitch = pitch;
    const Stats s = stats();
    for (const Shot& sh : shots) _make_bolt(sh, s, true);
    _shot_fx(s);
    _cooldown = s.reload;
}

void Turret::_destroy() {
    if (_ring) _ring->hide();
    if (_bar) _bar->hide();
    Structure::_destroy();
}

}  // namespace game
