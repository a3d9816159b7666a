/*
 * Runs a hive, berry bush or gull nest through its states: full, taken until a later dawn, or
 * drowned. A strike enters through hit(), which on a client only sends a request and otherwise
 * calls harvest(); that empties the plant, throws out its yield and tells the listener last. The
 * dawn signal refills it through regrow(), while _process watches the sea and takes a flooded one
 * out of play until relocate() gives it a new place. kind and net_id must be set before the node
 * enters the tree, because _build reads them once.
 */
#include "game/gather/forage.h"

#include <cmath>

#include "engine/core/rng.h"
#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/cpu_particles3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/scene/scene_tree.h"
#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/core/settings.h"
#include "game/gather/log3d.h"
#include "game/core/net_link.h"
#include "game/net/msg_gather.h"
#include "game/sound/sfx.h"
#include "game/visual/float_text_3d.h"
#include "game/visual/mesh_merge.h"
#include "game/visual/proc_tex.h"
#include "game/world/flood.h"
#include "game/core/collision_layers.h"

namespace game {

using eng::Basis;
using eng::Color;
using eng::MaterialRef;
using eng::MeshInstance3D;
using eng::MeshRef;
using eng::PrimitiveMesh;
using eng::StandardMaterial;
using eng::Transform3D;
using eng::Vec3;

namespace msg = proto::msg;

namespace {

// What sets one kind apart: days until it refills, what it drops, the collision layer of its body
// and the size of its box, which stands on the ground.
struct KindRow {
    const char* kind;
    int regrow;
    Forage::Yield yield;
    uint32_t layer;
    Vec3 box;
};

const KindRow KINDS[] = {
    {"hive", 2, {"honey", 2}, Forage::SOLID_LAYER, Vec3(0.9f, 1.7f, 0.9f)},
    {"berry", 1, {"berries", 3}, Forage::STRUCK_LAYER, Vec3(1.3f, 1.0f, 1.3f)},
    {"gullnest", 2, {"eggs", 2}, Forage::STRUCK_LAYER, Vec3(0.9f, 0.5f, 0.9f)},
};

// The fallback picks the bush by its index, so the order of KINDS matters.
const KindRow& row_of(const std::string& kind) {
    for (const KindRow& r : KINDS)
        if (kind == r.kind) return r;
    return KINDS[1];  // an unknown word is a bush, the default kind
}

struct Kit {
    MaterialRef bark, hole, comb, leaf, berry, straw, egg, bee;
    MeshRef log, roof, entrance, comb_disc, leaf_ball, berry_ball, ring, egg_ball;
};

MaterialRef emissive(const Color& c, const Color& e, float energy) {
    auto m = StandardMaterial::create(c);
    m->emission_enabled = true;
    m->emission = e;
    m->emission_energy = energy;
    return m;
}

// Shared by the plants of every kind and filled on the first call; the log mesh marks it as
// filled, although bushes and nests do not use it.
const Kit& kit() {
    static Kit k;
    if (k.log) return k;
    k.bark = ProcTex::mat(Color(0.42f, 0.3f, 0.2f), "bark", 0.95f, 1.5f);
    k.hole = StandardMaterial::create(Color(0.06f, 0.04f, 0.03f));
    k.comb = emissive(Color(1.0f, 0.72f, 0.15f), Color(0.8f, 0.45f, 0.05f), 0.5f);
    k.leaf = StandardMaterial::create(Color(0.24f, 0.42f, 0.18f));
    k.berry = emissive(Color(0.85f, 0.08f, 0.2f), Color(0.5f, 0.02f, 0.08f), 0.4f);
    k.straw = StandardMaterial::create(Color(0.62f, 0.52f, 0.33f));
    k.egg = StandardMaterial::create(Color(0.86f, 0.84f, 0.72f));
    auto bee = StandardMaterial::create(Color(1.0f, 0.8f, 0.1f));
    bee->unshaded = true;
    k.bee = bee;
    // Coarse copies of the round parts: far off the merged model draws those.
    k.log = PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.38f, 0.42f, 1.5f, 12), PrimitiveMesh::cylinder(0.38f, 0.42f, 1.5f, 6));
    k.roof =
        PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.05f, 0.55f, 0.35f, 12), PrimitiveMesh::cylinder(0.05f, 0.55f, 0.35f, 6));
    k.entrance = PrimitiveMesh::mesh(PrimitiveMesh::box(Vec3(0.16f, 0.24f, 0.08f)));
    k.comb_disc = PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.12f, 0.12f, 0.05f, 6));
    k.leaf_ball = PrimitiveMesh::mesh(PrimitiveMesh::sphere(1.0f, 1.6f, 10, 6), PrimitiveMesh::sphere(1.0f, 1.6f, 6, 4));
    k.berry_ball = PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.055f, 0.11f, 6, 4), PrimitiveMesh::sphere(0.055f, 0.11f, 4, 2));
    k.ring = PrimitiveMesh::mesh(PrimitiveMesh::torus(0.18f, 0.38f, 14, 6), PrimitiveMesh::torus(0.18f, 0.38f, 7, 4));
    k.egg_ball = PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.07f, 0.18f, 8, 5), PrimitiveMesh::sphere(0.07f, 0.18f, 4, 3));
    return k;
}

void part(eng::Node3D* parent, const MeshRef& m, const MaterialRef& mat, const Transform3D& xf) {
    auto* mi = parent->add<MeshInstance3D>();
    mi->mesh = m;
    mi->material_override = mat;
    mi->set_transform(xf);
}

}  // namespace

int Forage::regrow_days(const std::string& kind) { return row_of(kind).regrow; }
Forage::Yield Forage::yield_of(const std::string& kind) { return row_of(kind).yield; }

// A hive taken on day 3 needs 2 days: the dawn of day 4 leaves it empty, that of day 5 refills it.
// A bush taken on day 3 is full at the dawn of day 4. A later dawn counts too, so a missed one
// does not leave it empty for good.
bool Forage::refills(const std::string& kind, int taken, int dawn_day) { return dawn_day >= taken + regrow_days(kind); }

// Without a game state the bees count as asleep: no swarm and no stings.
bool Forage::bees_awake() {
    const GameState* gs = GameState::get();
    return gs && (gs->phase == GameState::DAY || gs->phase == GameState::EVENING);
}

bool Forage::fruit_shown() const { return _fruit && _fruit->is_visible(); }

void Forage::_enter_tree() {
    // The parts outlive a trip out of the tree, so they are built once, while the signal is
    // connected at each entry and dropped at each exit.
    if (!_built) _build();
    if (GameState* gs = GameState::get()) gs->phase_changed.connect(this, &Forage::_on_phase);
}

void Forage::_exit_tree() {
    if (GameState* gs = GameState::get()) gs->phase_changed.disconnect_owner(this);
}

void Forage::_build() {
    _built = true;
    const Kit& k = kit();
    const KindRow& r = row_of(kind);
    // Seeded from net_id alone, so a bush looks the same wherever it has the same id, and building
    // it takes no draws from a generator that others use. Id 0 gives seed 13, id 1 gives 7932; the
    // wide type keeps the product from overflowing an int.
    eng::Rng rng(static_cast<uint64_t>(static_cast<int64_t>(net_id) * 7919 + 13));
    _model = add<eng::Node3D>("Model");
    auto* parts = _model->add<eng::Node3D>("Parts");
    // The fruit has a node of its own so that a harvest can hide it and leave the rest standing.
    _fruit = _model->add<eng::Node3D>("Fruit");
    const bool hive = r.kind == std::string("hive");
    if (hive) {
        part(parts, k.log, k.bark, Transform3D(Basis(), Vec3(0.0f, 0.75f, 0.0f)));
        part(parts, k.roof, k.straw, Transform3D(Basis(), Vec3(0.0f, 1.65f, 0.0f)));
        part(parts, k.entrance, k.hole, Transform3D(Basis(), Vec3(0.0f, 1.0f, 0.39f)));
        // Six-sided discs standing up, facing forward (+z).
        const Basis facing = Basis::from_euler(Vec3(eng::PI * 0.5f, 0.0f, 0.0f));
        for (int i = 0; i < 3; ++i) {
            const float kk = static_cast<float>(i);
            // The discs sit side by side at x = -0.12, 0 and 0.12, each a little higher than the
            // last. At z = 0.42 they lie on the front of the trunk, whose radius there is about
            // 0.4.
            part(_fruit, k.comb_disc, k.comb, Transform3D(facing, Vec3((kk - 1.0f) * 0.12f, 0.88f + 0.03f * kk, 0.42f)));
        }
    } else if (r.kind == std::string("berry")) {
        for (int i = 0; i < 4; ++i) {
            const float rad = rng.randf_range(0.35f, 0.5f);
            const float x = rng.randf_range(-0.4f, 0.4f);
            const float z = rng.randf_range(-0.4f, 0.4f);
            part(parts, k.leaf_ball, k.leaf,
                 Transform3D(Basis::from_scale(Vec3(rad)), Vec3(x, 0.35f + 0.08f * static_cast<float>(i), z)));
        }
        for (int i = 0; i < 14; ++i) {
            // A random angle with separate radii for x and z scatters the berries in an uneven
            // ring around the bush, where the leaves do not swallow them all.
            const float a = rng.randf() * eng::TAU;
            const float rx = rng.randf_range(0.35f, 0.6f);
            const float y = rng.randf_range(0.3f, 0.85f);
            const float rz = rng.randf_range(0.35f, 0.6f);
            part(_fruit, k.berry_ball, k.berry, Transform3D(Basis(), Vec3(std::cos(a) * rx, y, std::sin(a) * rz)));
        }
    } else {
        part(parts, k.ring, k.straw, Transform3D(Basis::from_scale(Vec3(1.0f, 0.6f, 1.0f)), Vec3(0.0f, 0.1f, 0.0f)));
        for (int i = 0; i < 3; ++i) {
            // Steps of 2.1 radians are about a third of a turn. Each egg is tipped first and then
            // turned to its own angle, so the upper ends lean towards the middle.
            const float a = 2.1f * static_cast<float>(i);
            const Basis tip = Basis::from_euler(Vec3(0.0f, -a, 0.0f)) * Basis::from_euler(Vec3(0.0f, 0.0f, 1.2f));
            part(_fruit, k.egg_ball, k.egg, Transform3D(tip, Vec3(0.09f * std::cos(a), 0.13f, 0.09f * std::sin(a))));
        }
    }
    const eng::ShadowCasting shadows = hive ? eng::ShadowCasting::ON : eng::ShadowCasting::OFF;
    Settings* st = Settings::get();
    // The merge runs with or without settings; only the culling by distance needs them. Parts and
    // fruit are merged apart, or the fruit could no longer be hidden alone.
    if (MeshInstance3D* m = MeshMerge::merge(parts, shadows); m && st) st->far_cull(m);
    if (MeshInstance3D* m = MeshMerge::merge(_fruit, shadows); m && st) st->far_cull(m);

    _body = add<eng::StaticBody3D>("Body");
    _body->add_shape(eng::Shape3D::box(r.box), Transform3D(Basis(), Vec3(0.0f, r.box.y * 0.5f, 0.0f)));
    _body->set_collision_layer(drowned ? 0u : r.layer);
    _body->set_collision_mask(0);
    // Leads from the body that was struck back to this plant; the body is its child.
    _body->set_meta("harvest", this);

    if (hive) {
        _bees = add<eng::CpuParticles3D>("Bees");
        const double pm = st ? st->particle_mult() : 1.0;
        // Scaled by the particle setting but at least 2: a factor of 0.5 gives 5 bees, 0.1 would
        // give 1 and is raised to 2.
        _bees->amount = std::max(2, static_cast<int>(10.0 * pm));
        _bees->lifetime = 2.0f;
        _bees->emission_shape = eng::EmissionShape::SPHERE;
        _bees->emission_sphere_radius = 0.7f;
        _bees->set_position(Vec3(0.0f, 1.1f, 0.3f));
        _bees->direction = Vec3(0.0f, 1.0f, 0.0f);
        _bees->spread = 180.0f;
        _bees->initial_velocity_min = 0.3f;
        _bees->initial_velocity_max = 0.8f;
        _bees->gravity = Vec3(0.0f);
        _bees->scale_amount_min = _bees->scale_amount_max = 0.05f;
        _bees->material_override = k.bee;
        _bees->cast_shadow = eng::ShadowCasting::OFF;
    }
    // The state may have changed before there was anything to show, for example through
    // take_settled(), so the look is taken from the fields here.
    _set_fruit(full && !drowned);
    if (drowned) hide();
}

// Does nothing before _build; the fields keep the state until then.
void Forage::_set_fruit(bool on) {
    if (_fruit) _fruit->set_visible(on);
}

// ---- strikes and harvests ----

bool Forage::hit(const Vec3& point) {
    // Set before the check, so an empty plant shakes as well.
    _shake = 1.0;
    if (!is_ready()) {
        FloatText3D::spawn(point + Vec3(0.0f, 0.3f, 0.0f), "Пусто — отрастёт", Color(0.8f, 0.8f, 0.8f), 0.8f);
        return false;
    }
    // The bees sting before anyone decides who gets the honey: a refused request still hurts.
    if (kind == "hive" && bees_awake()) {
        if (GameState* gs = GameState::get()) gs->damage_player(STING, get_global_position(), false);
        FloatText3D::spawn(point + Vec3(0.0f, 0.5f, 0.0f), "Пчёлы жалят!", Color(1.0f, 0.8f, 0.2f), 0.9f);
        if (Sfx* sfx = Sfx::get()) sfx->play_at("bees", get_global_position(), 2.0f);
    }
    NetLink* net = NetLink::get();
    if (net && net->is_client()) {
        net->to_host(msg::FORAGE, {{"id", net_id}});
        return true;  // this copy stays full until the host's "fgx"
    }
    const bool networked = net && net->active;
    // The taker's peer id goes with the drops; -1 stands for a game without a network.
    harvest(networked ? net->my_id : -1);
    if (networked) net->to_all(msg::FORAGED, {{"id", net_id}, {"by", net->my_id}});
    return true;
}

// Empties the plant once: a second call before it has refilled returns at the check, so two
// requests for the same plant yield one set of drops. Without a world there are no drops, but the
// plant is still emptied and the listener told.
void Forage::harvest(int by) {
    if (!is_ready()) return;
    full = false;
    const GameState* gs = GameState::get();
    // The day the refill is counted from; without a game state it is day 1.
    taken_day = gs ? gs->day : 1;
    _set_fruit(false);
    const Yield y = yield_of(kind);
    eng::Node3D* world = run_world();
    eng::Rng& rng = eng::Rng::global();
    for (int i = 0; world && i < y.count; ++i) {
        auto* log = world->add<Log3D>(y.key);
        log->owner_peer = by;
        log->set_global_position(get_global_position() + Vec3(0.0f, 1.0f, 0.0f));
        // Each drop leaves from 1 m above the plant's origin, upwards and a little to any side.
        const float vx = rng.randf_range(-1.6f, 1.6f);
        const float vy = rng.randf_range(3.0f, 4.5f);
        const float vz = rng.randf_range(-1.6f, 1.6f);
        log->velocity = Vec3(vx, vy, vz);
    }
    const char* sound = kind == "berry" ? "leaves" : kind == "gullnest" ? "gull" : "wood_hit";
    if (Sfx* sfx = Sfx::get()) sfx->play_at(sound, get_global_position(), -2.0f);
    // Called last, so the listener finds the plant already empty and its drops in the world.
    if (listener) listener->on_harvest(*this, by);
}

// Puts the plant into the taken state quietly: no drops, no sound, no listener. The day comes from
// the caller, so the refill is counted from the real harvest and not from today.
void Forage::take_settled(int day) {
    if (!is_ready()) return;
    full = false;
    taken_day = day;
    _set_fruit(false);
}

// A drowned plant stays empty; relocate() is its way back.
void Forage::regrow() {
    if (full || drowned) return;
    full = true;
    _set_fruit(true);
}

// Brings a plant back full at a new place, drowned or not. Clearing drowned also lets _process
// watch the sea again, so the new place must lie high enough or the plant goes under once more.
void Forage::relocate(const Vec3& p) {
    set_global_position(p);
    drowned = false;
    full = true;
    show();
    _set_fruit(true);
    // A plant that drowned has lost its layer and could not be struck without this.
    if (_body) _body->set_collision_layer(STRUCK_LAYER);
}

// Called at each change of phase, but acts at dawn alone and leaves the decision on the day to
// refills().
void Forage::_on_phase(int phase) {
    const GameState* gs = GameState::get();
    if (phase != GameState::DAWN || full || drowned || !gs) return;
    if (refills(kind, taken_day, gs->day)) regrow();
}

// ---- every frame ----

void Forage::_process(double delta) {
    if (_bees) {
        const bool on = is_ready() && bees_awake();
        // Switches the emitter when the state changes and not on every frame.
        if (on != _bees->is_emitting()) _bees->set_emitting(on);
    }
    if (_shake > 0.0) {
        // Fades from 1 to 0 in a quarter of a second, with a swing of at most 5 cm along each
        // axis. The clamp to exactly 0 matters: the last step then puts the model back at its
        // origin. The body does not move.
        _shake = std::max(0.0, _shake - 4.0 * delta);
        const double t = GameState::now();
        if (_model)
            _model->set_position(Vec3(static_cast<float>(std::sin(47.0 * t)), 0.0f, static_cast<float>(std::cos(41.0 * t))) *
                                 static_cast<float>(_shake * 0.05));
    }
    const eng::SceneTree* tree = get_tree();
    // Each plant looks at the sea once in DROWN_EVERY frames, in the slot its net_id gives it, so
    // the height lookups are spread over the frames.
    if (!drowned && tree && static_cast<int>(tree->get_frame() % DROWN_EVERY) == net_id % DROWN_EVERY) _drown_check();
}

// Compares the ground under the plant with the current sea plus a margin, so it goes before the
// water reaches it. The node is hidden and kept, and without a collision layer it can no longer be
// struck.
void Forage::_drown_check() {
    const auto* island = run_island();
    if (!island) return;
    if (island->height_at(get_global_position()) >= static_cast<float>(Flood::cur) + DROWN_MARGIN) return;
    drowned = true;
    full = false;
    if (_body) _body->set_collision_layer(collision_layer::NONE);
    hide();
}

}  // namespace game
