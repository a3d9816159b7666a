/*
 * Turns the player's view into a building site and then into a building. start() sets the kind and
 * makes the ghost. While a kind is set, _process() calls update_place() each frame, which leaves
 * _pos, _reason and _valid for the ghost's colour, the ring and the hint line. place() refreshes
 * that result, spends the price, and then relocates, asks the host, or builds here through
 * host_build() or spawn_structure(). The static checks need no active placement, since they read
 * only their arguments and shared game state. An empty _kind means the mode is off, and cancel()
 * brings it back there.
 */
#include "game/build/build_mode.h"

#include <cmath>

#include "engine/core/rng.h"
#include "engine/input/input_event.h"
#include "engine/render/camera3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/world3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/label.h"
#include "game/build/camp_move.h"
#include "game/build/range_ring.h"
#include "game/build/structure.h"
#include "game/build/structure_kind.h"
#include "game/build/torch.h"
#include "game/build/turret.h"
#include "game/core/game_state.h"
#include "game/gather/rock3d.h"
#include "game/gather/tree3d.h"
#include "game/core/net_link.h"
#include "game/core/services.h"
#include "game/core/touch_mode.h"
#include "game/net/msg_build.h"
#include "game/sound/sfx.h"
#include "game/visual/float_text_3d.h"
#include "game/visual/ui_theme.h"
#include "game/world/flood.h"
#include "game/world/island_map.h"
#include "game/core/canvas_layers.h"

namespace game {

using eng::Color;
using eng::Vec3;
namespace msg = proto::msg;

namespace {

const Color GOOD(0.4f, 1.0f, 0.5f, 0.45f), BAD(1.0f, 0.3f, 0.25f, 0.45f);

eng::SceneTree* run_tree() {
    GameState* gs = GameState::get();
    return gs ? gs->get_tree() : nullptr;
}

// Without a game state or tree this is an empty list, so the obstacle loops below simply find
// nothing in the way.
std::vector<eng::Node*> group(const char* name) {
    eng::SceneTree* t = run_tree();
    return t ? t->get_nodes_in_group(name) : std::vector<eng::Node*>{};
}

// The current flood level, not a fixed one: a site that passes the water check now can fail it
// once the water has risen.
float sea() { return static_cast<float>(Flood::cur); }

bool standing_tree(eng::Node* n) {
    auto* t = dynamic_cast<Tree3D*>(n);
    return t && t->is_standing();
}

// A rock that is no longer solid, or that the flood has covered, does not block a building.
bool standing_rock(eng::Node* n) {
    auto* r = dynamic_cast<Rock3D*>(n);
    return r && r->is_solid() && !r->is_drowned();
}

}  // namespace

BuildMode::BuildMode() : eng::Node3D("BuildMode") {}
BuildMode::~BuildMode() = default;

void BuildMode::_enter_tree() {
    inst = this;
    _layer = add<eng::CanvasLayer>(canvas_layer::BUILD_HINT);
    auto l = UITheme::label("", 20, Color(1.0f, 0.95f, 0.85f));
    _label = static_cast<eng::Label*>(_layer->add_child(std::move(l)));
    _label->add_theme_constant_override("outline_size", 6);
    _label->add_theme_color_override("font_outline_color", Color(0, 0, 0, 0.75f));
    _label->set_horizontal_alignment(eng::HAlign::CENTER);
    _label->set_anchors_preset(eng::PRESET_CENTER);
    _label->set_offset(eng::SIDE_LEFT, -500.0f);
    _label->set_offset(eng::SIDE_TOP, 70.0f);
    _label->set_offset(eng::SIDE_RIGHT, 500.0f);
    _label->set_offset(eng::SIDE_BOTTOM, 130.0f);
    _label->hide();
    set_process_input(true);
}

// Clears the handle only if it still points here, so a BuildMode that entered the tree later keeps
// its place in inst.
void BuildMode::_exit_tree() {
    if (inst.get() == this) inst.reset();
}

Cost BuildMode::cost_of(const std::string& kind) {
    const GameState* gs = GameState::get();
    return gs ? StructureKind::of(kind).price(*gs) : Cost{};
}

std::string BuildMode::name_of(const std::string& kind) { return StructureKind::of(kind).name; }

float BuildMode::ring_radius(const std::string& kind) { return StructureKind::of(kind).ring(); }

// cancel() runs first, so switching kinds frees the old ghost and sends building_changed false
// before true. The label is null until the node has entered the tree.
void BuildMode::start(const std::string& kind) {
    cancel();
    _kind = kind;
    if (GameState* gs = GameState::get()) {
        gs->building = true;
        gs->building_changed.emit(true);
    }
    _make_ghost();
    if (_label) _label->show();
}

void BuildMode::cancel() {
    // The ring is a child of the ghost and goes with it, so both pointers are dropped together.
    // The ghost is cleared before the _kind test, while the label and the signal are touched only
    // if a placement was really active.
    if (_ghost) _ghost->queue_free();
    _ghost = nullptr;
    _ring = nullptr;
    if (_kind.empty()) return;
    _kind.clear();
    if (_label) _label->hide();
    // Listeners of building_changed read `building` already false.
    if (GameState* gs = GameState::get()) {
        gs->building = false;
        gs->building_changed.emit(false);
    }
}

void BuildMode::_make_ghost() {
    // All ghost parts share this one material, so _process() recolours the whole ghost with a
    // single write. Alpha transparency is what lets the 0.45 alpha of GOOD and BAD show.
    _mat = eng::StandardMaterial::create(GOOD);
    _mat->unshaded = true;
    _mat->transparency = eng::Transparency::ALPHA;
    _mat->cast_shadows = false;
    _ghost = add<eng::Node3D>("Ghost");
    // Top level keeps the ghost free of this node's own transform; _process() sets it in world
    // coordinates.
    _ghost->set_as_top_level(true);
    StructureKind::of(_kind).ghost([this](eng::SurfaceArrays a, const Vec3& at) {
        auto* mi = _ghost->add<eng::MeshInstance3D>();
        mi->mesh = eng::PrimitiveMesh::mesh(std::move(a));
        mi->material_override = _mat;
        mi->cast_shadow = eng::ShadowCasting::OFF;
        mi->set_position(at);
    });
    // Kinds with no reach have radius 0 and get no ring, so _ring stays null and _process() skips
    // it.
    _ring_r = ring_radius(_kind);
    if (_ring_r > 0.0f) _ring = _ghost->add<RangeRing>();
}

// The yaw that turns a model's +Z along the view: looking along +X gives atan2(1, 0), a quarter
// turn, and looking along +Z gives 0. The shipyard's length lies on local Z, so it runs away from
// the player. Without a camera the yaw is 0.
float BuildMode::_camera_yaw() const {
    auto w = eng::World3D::of(this);
    const eng::Camera3D* cam = w ? w->get_camera() : nullptr;
    if (!cam) return 0.0f;
    const Vec3 f = -cam->get_global_transform().basis.z();
    return std::atan2(f.x, f.z);
}

// Samples the yard's ground as a grid of 7 rows by 3 columns, 21 points, turned by yaw around pos.
// With a length of 8 the rows run from z = -4 to z = 4, about 1.33 apart. Every point keeps the
// height of pos; the caller looks up the ground below it.
std::vector<Vec3> BuildMode::ship_footprint(const Vec3& pos, float yaw) {
    std::vector<Vec3> out;
    const eng::Basis b = eng::Basis::from_euler(Vec3(0.0f, yaw, 0.0f));
    for (int r = 0; r < 7; ++r)
        for (float x : {-1.3f, 0.0f, 1.3f}) {
            const float z = -SHIP_L / 2.0f + SHIP_L * static_cast<float>(r) / 6.0f;
            out.push_back(pos + b.m * Vec3(x, 0.0f, z));
        }
    return out;
}

// Tests a point in the yard's own frame against its box, grown by a margin and by the obstacle's
// radius r. For the player r is 0.5, so with a length of 8 he is in the way along Z when nearer
// than 4 + 0.6 + 0.5 = 5.1.
bool BuildMode::_in_box(const Vec3& local, float r) {
    return std::fabs(local.x) < SHIP_W + 0.8f + r && std::fabs(local.z) < SHIP_L / 2.0f + 0.6f + r;
}

// The shipyard's own site test; the first failure wins and an empty string means the site is good.
// It needs yaw because the long hull covers different ground at each heading.
std::string BuildMode::shipyard_problem(const Vec3& pos, float yaw, const Vec3& player_pos) {
    const GameState* gs = GameState::get();
    if (gs) {
        const ShipyardInfo* yard = gs->shipyard_info();
        // An existing yard node blocks a new one unless its info says it is no longer standing. A
        // node without info counts as standing.
        if (gs->shipyard_node() && (!yard || yard->standing())) return "Верфь уже построена";
    }
    const IslandLink* is = run_island();
    if (!is) return "";
    float lo = 1e9f, hi = -1e9f;
    for (const Vec3& p : ship_footprint(pos, yaw)) {
        const float h = is->height_at(p);
        lo = std::min(lo, h), hi = std::max(hi, h);
    }
    // The lowest sample decides the water test and the spread decides flatness. Heights from 1.0
    // to 2.7 differ by 1.7 and are refused, while 1.0 to 2.5 passes.
    if (lo < sea() + 0.4f) return "Слишком близко к воде";
    if (hi - lo > 1.6f) return "Слишком неровно — нужна ровная площадка";
    // Turning an offset by -yaw undoes the yard's rotation, so a plain axis-aligned test in
    // _in_box() is enough. Height is dropped, so obstacles count at whatever level they stand.
    const eng::Basis back = eng::Basis::from_euler(Vec3(0.0f, -yaw, 0.0f));
    auto local = [&](const Vec3& p) { return back.m * Vec3(p.x - pos.x, 0.0f, p.z - pos.z); };
    // The static_cast is valid only because standing_tree() has just proved the type with a
    // dynamic_cast; keep that order. The rock loop relies on the same thing.
    for (eng::Node* n : group("trees"))
        if (standing_tree(n) && _in_box(local(static_cast<eng::Node3D*>(static_cast<Tree3D*>(n))->get_global_position()), 0.6f))
            return "Мешает дерево";
    for (eng::Node* n : group("rocks"))
        if (standing_rock(n)) {
            auto* r = static_cast<Rock3D*>(n);
            if (_in_box(local(r->get_global_position()), r->radius)) return "Мешает валун";
        }
    for (eng::Node* n : group("structures"))
        if (auto* s = dynamic_cast<Structure*>(n); s && _in_box(local(s->get_global_position()), static_cast<float>(s->radius)))
            return "Мешает постройка";
    if (_in_box(local(player_pos), 0.5f)) return "Отойди — ты стоишь на месте верфи";
    return "";
}

// With GROUND_SLACK at 1.5 and ground at 2.0, a height of 3.4 passes and 3.6 counts as off the
// ground. Without an island the answer is false.
bool BuildMode::off_ground(const Vec3& pos) {
    const IslandLink* is = run_island();
    return is && std::fabs(pos.y - is->height_at(pos)) > GROUND_SLACK;
}

// The checks run from general to local: kind, price, map bounds, water, then the kind's own site
// rule or the common slope and distance rules. The order decides which message the player sees
// when several fail. A missing game state or island gives "", so an empty answer does not prove
// that the ground was examined.
std::string BuildMode::place_problem(const std::string& kind, const Vec3& pos, const Vec3& player_pos, float yaw, bool afford) {
    GameState* gs = GameState::get();
    const IslandLink* is = run_island();
    if (!gs) return "";
    const StructureKind* k = StructureKind::find(kind);
    if (!k || !k->placeable()) return CANT_MAKE;
    const Cost cost = k->price(*gs);
    if (afford && !gs->can_afford(cost)) return "Не хватает: " + gs->cost_text(cost);
    if (!is) return "";
    if (std::fabs(pos.x) > IslandMap::HALF || std::fabs(pos.z) > IslandMap::HALF) return "Здесь нельзя строить";
    const float h = is->height_at(pos);
    if (h < sea() + 0.5f) return "Здесь вода";
    // A kind with its own site test leaves here, so the slope, player distance and clearance rules
    // below do not apply to it.
    if (k->site) return k->site(pos, yaw, player_pos);
    if (is->slope_at(pos) > 0.6f) return "Слишком круто";
    if (eng::flat_distance(pos, player_pos) < 0.9f) return "Слишком близко к тебе";
    // Clearance combines differently with each obstacle. With a clearance of 1.0, a tree must be
    // at least 1.3 away, a rock of radius 0.8 at least 1.4, and a structure of radius 1.3 at least
    // 2.3. Distances are flat, so height differences do not help.
    const float need = k->clearance;
    for (eng::Node* n : group("trees"))
        if (standing_tree(n) && eng::flat_distance(static_cast<Tree3D*>(n)->get_global_position(), pos) < need + 0.3f)
            return "Мешает дерево";
    for (eng::Node* n : group("rocks"))
        if (standing_rock(n)) {
            auto* r = static_cast<Rock3D*>(n);
            if (eng::flat_distance(r->get_global_position(), pos) < r->radius + 0.6f * need) return "Мешает валун";
        }
    for (eng::Node* n : group("structures"))
        if (auto* s = dynamic_cast<Structure*>(n); s && eng::flat_distance(s->get_global_position(), pos) < s->radius + need)
            return "Мешает постройка";
    return "";
}

void BuildMode::update_place() {
    const IslandLink* is = run_island();
    auto w = eng::World3D::of(this);
    const eng::Camera3D* cam = w ? w->get_camera() : nullptr;
    const eng::Node3D* player = run_player();
    // With no player the last aimed point stands in for him.
    const Vec3 pp = player ? player->get_global_position() : _pos;
    if (cam && is) {
        const eng::Transform3D xf = cam->get_global_transform();
        const Vec3 f = -xf.basis.z();
        bool hit = false;
        Vec3 p;
        // Walks along the view in 0.2 m steps up to 35 * 0.2 = 7 m and stops at the first point on
        // or under the ground. The hit may thus lie up to one step past the surface; the height is
        // corrected when _pos is set.
        for (int i = 1; i <= 35 && !hit; ++i) {
            p = xf.origin + f * (0.2f * static_cast<float>(i));
            hit = p.y <= is->height_at(p);
        }
        // The fallback direction covers a view straight up or down, whose flat part has no length
        // to normalise.
        const Vec3 flat = eng::safe_normalize(Vec3(f.x, 0.0f, f.z), Vec3(0.0f, 0.0f, -1.0f));
        if (!hit) p = pp + flat * 4.0f;
        // The yard's 8 m run along the heading from an aim at most 7 m ahead (4 m at the sky) stood
        // on the player everywhere but a few degrees of pitch: it starts ahead of him instead.
        if (_kind == "shipyard") {
            // Measures how far ahead the aim lies along the heading. With SHIP_AHEAD at 6.5, an
            // aim 4 m ahead is pushed 2.5 m further, and one at 7 m is left alone.
            const float along = glm::dot(Vec3(p.x - pp.x, 0.0f, p.z - pp.z), flat);
            if (along < SHIP_AHEAD) p += flat * (SHIP_AHEAD - along);
        }
        // Height is taken again at the final x and z, because the sky fallback and the shipyard
        // push both move the point. The base sits 0.05 into the ground.
        _pos = Vec3(p.x, is->height_at(p) - 0.05f, p.z);
    }
    _reason = place_problem(_kind, _pos, pp, _camera_yaw());
    _valid = _reason.empty();
}

std::string BuildMode::line_text() const {
    const GameState* gs = GameState::get();
    if (!gs || _kind.empty()) return "";
    // On a touch screen the two buttons that show while building do it; there is no mouse to name.
    const std::string what = "поставить " + name_of(_kind) + " (" + gs->cost_text(cost_of(_kind)) + ")";
    std::string s =
        TouchMode::enabled ? "«Поставить» — " + what + "   •   «Отмена» — отмена" : "ЛКМ — " + what + "   •   ПКМ / Esc — отмена";
    if (const auto note = StructureKind::of(_kind).note; note)
        if (const std::string more = note(); !more.empty()) s += "\n" + more;
    if (!_valid) s += "\n" + _reason;
    return s;
}

// Nothing runs while no kind is set. The end of the game closes the mode before another check is
// made, and update_place() must come before the colours, which read _valid.
void BuildMode::_process(double) {
    if (_kind.empty()) return;
    GameState* gs = GameState::get();
    if (gs && gs->game_over) {
        cancel();
        return;
    }
    update_place();
    if (_mat) _mat->albedo_color = _valid ? GOOD : BAD;
    if (_ghost) {
        _ghost->set_global_position(_pos);
        if (StructureKind::of(_kind).yaw == StructureKind::Yaw::CAMERA) _ghost->set_rotation(Vec3(0.0f, _camera_yaw(), 0.0f));
    }
    if (_ring) _ring->set_ring(_pos, _ring_r, _valid ? Color(1.0f, 0.85f, 0.5f) : Color(1.0f, 0.4f, 0.3f));
    if (_label) {
        _label->set_text(line_text());
        _label->add_theme_color_override("font_color", _valid ? Color(1.0f, 0.95f, 0.85f) : Color(1.0f, 0.6f, 0.5f));
    }
}

// While the mode is off, events pass through unclaimed, so the same actions keep their usual use.
// While it is on, the press is marked handled before anything else happens.
void BuildMode::_input(eng::InputEvent& e) {
    if (_kind.empty()) return;
    if (e.is_action_pressed("attack")) {
        e.set_handled();
        place();
    } else if (e.is_action_pressed("cancel") || e.is_action_pressed("pause")) {
        e.set_handled();
        cancel();
    }
}

void BuildMode::place() {
    GameState* gs = GameState::get();
    if (_kind.empty() || !gs) return;
    // Checks again at the moment of the press, since the view, the stock and the obstacles may
    // have changed since the last frame.
    update_place();
    Sfx* sfx = Sfx::get();
    if (!_valid) {
        if (sfx) sfx->play("error", -4.0f);
        return;
    }
    const StructureKind& k = StructureKind::of(_kind);
    const Cost cost = k.price(*gs);
    // The price is taken before the build is tried, so the local branch below has to refund it
    // when the build is refused.
    if (!gs->spend(cost)) return;
    NetLink* net = NetLink::get();
    const bool client = net && net->is_client();
    const std::string kind = _kind;
    const Vec3 p = _pos;
    auto cost_float = [&] {
        FloatText3D::spawn(p + Vec3(0.0f, 1.8f, 0.0f), "-" + gs->cost_text(cost), Color(1.0f, 0.85f, 0.5f));
    };
    // A kind that moves something existing spawns nothing, so it skips yaw, the network branches
    // and the built count. Its handler receives the cost already paid.
    if (k.relocate) {
        k.relocate(p, cost);
        cost_float();
        cancel();
        return;
    }
    float yaw = 0.0f;
    if (k.yaw == StructureKind::Yaw::CAMERA)
        yaw = _camera_yaw();
    else if (k.yaw == StructureKind::Yaw::RANDOM)
        yaw = eng::Rng::global().randf() * eng::TAU;
    // A client spawns nothing here: it sends the host the place and what it paid, and counts the
    // building without waiting for an answer.
    if (client) {
        net->to_host(msg::BUILD, {{"kind", kind}, {"pos", p}, {"yaw", yaw}, {"paid", cost.to_variant()}});
        if (sfx) sfx->play("build", 0.0f, 0.05f);
    } else {
        // A member's building may have taken the last place since the check: the price comes back.
        std::string refused;
        // In a live session host_build() checks the limit, gives a net id and informs the members.
        // Outside one the structure is only spawned, and a null result becomes the refusal text.
        if (net && net->active)
            refused = host_build(net->my_id, kind, p, yaw);
        else if (!spawn_structure(kind, p, yaw))
            refused = CANT_MAKE;
        if (!refused.empty()) {
            gs->refund(cost);
            if (sfx) sfx->play("error", -4.0f);
            if (ReplicationLink* r = ReplicationLink::live()) r->toast(refused + " — ресурсы возвращены");
            cancel();
            return;
        }
    }
    gs->stat_add("built");
    if (k.counter) ++(gs->*k.counter);
    cost_float();
    // Keeps the mode open for another of the same kind. The first price is already spent: with 25
    // in stock and a steady price of 10, the mode stays on after the first (15 left) and closes
    // after the second (5 left).
    if (k.repeat && gs->can_afford(k.price(*gs)) && k.limit_problem(*gs).empty()) return;
    cancel();
}

// The limit is tested before spawning, so a refusal leaves nothing in the world. It neither checks
// the site nor takes payment; place() does both before calling it.
std::string BuildMode::host_build(int peer, const std::string& kind, const Vec3& pos, float yaw) {
    GameState* gs = GameState::get();
    NetLink* net = NetLink::get();
    const StructureKind* k = StructureKind::find(kind);
    if (!gs || !k) return "Лимит построек";
    if (std::string full = k->limit_problem(*gs); !full.empty()) return full;
    Structure* s = spawn_structure(kind, pos, yaw);
    if (!s) return CANT_MAKE;
    // The counter lives across calls, so an id is not reused after its structure is gone, and the
    // scan lifts it above ids already standing. Writing F for FIRST_BUILT_ID: with the counter at
    // F+2 and a structure holding F+6, the new one gets F+7 and the counter moves to F+8.
    static int next_id = static_cast<int>(msg::FIRST_BUILT_ID);
    int top = static_cast<int>(msg::FIRST_BUILT_ID) - 1;
    for (eng::Node* n : group("structures"))
        if (auto* o = dynamic_cast<Structure*>(n)) top = std::max(top, o->net_id);
    next_id = std::max(next_id, top + 1);
    s->net_id = next_id++;
    s->owner_peer = peer;
    if (net && net->active)
        net->to_all(msg::STRUCT_SPAWN,
                    {{"id", s->net_id}, {"kind", kind}, {"pos", pos}, {"yaw", static_cast<double>(yaw)}, {"owner", peer}});
    return "";
}

bool BuildMode::makes(const std::string& kind) {
    const StructureKind* k = StructureKind::find(kind);
    return k && k->make;
}

// Only puts the structure up: place, price and limit are the caller's business. Returns null, with
// nothing added, when there is no world or the kind has no factory. The world node owns the
// result, so the returned pointer must not be deleted.
Structure* BuildMode::spawn_structure(const std::string& kind, const Vec3& pos, float yaw) {
    eng::Node3D* world = run_world();
    const StructureKind* k = StructureKind::find(kind);
    if (!world || !k || !k->make) return nullptr;
    std::unique_ptr<Structure> made = k->make();
    if (k->group) made->add_to_group(k->group);
    // Set before it enters: a model or a clearing may read them.
    made->set_position(pos);
    made->set_rotation(Vec3(0.0f, yaw, 0.0f));
    Structure* s = static_cast<Structure*>(world->add_child(std::move(made)));
    if (Sfx* sfx = Sfx::get()) sfx->play_at("build", pos, 0.0f, 0.05f);
    Structure::debris(pos + Vec3(0.0f, 0.2f, 0.0f), 10, Color(0.82f, 0.71f, 0.5f));
    // Starts squashed to 0.3 of its height and springs to full size in 0.35 s; the BACK curve
    // overshoots a little before settling. The final scale is 1 on all axes.
    s->set_scale(Vec3(1.0f, 0.3f, 1.0f));
    s->create_tween()
        ->tween_property(static_cast<eng::Node3D*>(s), &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(1.0f), 0.35)
        .set_trans(eng::Trans::BACK)
        .set_ease(eng::Ease::OUT);
    return s;
}

}  // namespace game
