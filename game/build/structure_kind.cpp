#include "game/build/structure_kind.h"

#include <algorithm>

#include "engine/render/primitive_mesh.h"
#include "game/build/build_mode.h"
#include "game/build/camp_move.h"
#include "game/build/structure.h"
#include "game/build/torch.h"
#include "game/build/turret.h"
#include "game/core/game_state.h"
#include "game/core/net_link.h"
#include "game/net/msg_build.h"
#include "game/world/flood.h"
#include "game/world/island_map.h"

namespace game {

using eng::PrimitiveMesh;
using eng::Vec3;
using GhostPart = StructureKind::GhostPart;

namespace {

// ---- the ghosts: cylinders of 10 sides ----

void turret_ghost(const GhostPart& part) {
    part(PrimitiveMesh::cylinder(0.35f, 0.45f, 1.05f, 10), Vec3(0.0f, 0.52f, 0.0f));
    part(PrimitiveMesh::box(Vec3(0.9f, 0.12f, 0.9f)), Vec3(0.0f, 1.15f, 0.1f));
}

void torch_ghost(const GhostPart& part) {
    part(PrimitiveMesh::cylinder(0.05f, 0.06f, 1.7f, 10), Vec3(0.0f, 0.85f, 0.0f));
    part(PrimitiveMesh::sphere(0.16f, 0.32f, 10, 5), Vec3(0.0f, 1.85f, 0.0f));
}

void camp_ghost(const GhostPart& part) {
    part(PrimitiveMesh::cylinder(0.8f, 0.85f, 0.15f, 10), Vec3(0.0f, 0.08f, 0.0f));
    part(PrimitiveMesh::cylinder(0.05f, 0.25f, 0.9f, 10), Vec3(0.0f, 0.45f, 0.0f));
    part(PrimitiveMesh::box(Vec3(2.2f, 1.4f, 2.0f)), Vec3(0.0f, 0.7f, -2.6f));
}

void shipyard_ghost(const GhostPart& part) {
    const float w = BuildMode::SHIP_W, d = BuildMode::SHIP_D, l = BuildMode::SHIP_L;
    part(PrimitiveMesh::box(Vec3(2.0f * w, d, l)), Vec3(0.0f, 0.45f + d / 2.0f, 0.0f));
    part(PrimitiveMesh::box(Vec3(0.3f, 0.3f, 1.05f * l)), Vec3(0.0f, 0.3f, 0.0f));
    part(PrimitiveMesh::cylinder(0.08f, 0.1f, 6.0f, 10), Vec3(0.0f, 3.4f, 0.4f));
    for (float z : {-2.9f, -1.0f, 1.0f, 2.9f}) part(PrimitiveMesh::box(Vec3(1.9f, 0.5f, 0.24f)), Vec3(0.0f, 0.25f, z));
}

// ---- the camp's move ----

std::string camp_site(const Vec3& pos, float, const Vec3&) { return CampMove::problem(pos); }

// A client asks the host; the host or a single player moves the camp at once and tells the others.
void move_camp(const Vec3& at, const Cost& paid) {
    NetLink* net = NetLink::get();
    if (net && net->is_client()) {
        net->to_host(proto::msg::CAMP_MOVE, {{"pos", at}, {"paid", paid.to_variant()}});
        return;
    }
    CampMove::apply(at);
    if (net && net->active) net->to_all(proto::msg::CAMP_MOVED, {{"pos", at}});
}

std::string camp_note() {
    const size_t n = CampMove::zone_turrets().size();
    return n > 0 ? "Турели в зоне лагеря (" + std::to_string(n) + ") переедут вместе с ним" : "";
}

template <class T>
std::unique_ptr<Structure> build_one() {
    return std::make_unique<T>();
}

}  // namespace

std::vector<StructureKind>& StructureKind::_rows() {
    static std::vector<StructureKind> rows = {
        {.word = "turret",
         .name = "турель",
         .cost = [](const GameState& gs) { return gs.turret_cost(); },
         .group = "turrets",
         .limit = GameState::MAX_TURRETS,
         .range = [] { return static_cast<float>(Turret::stats().range); },
         .clearance = 1.2f,
         .make = build_one<Turret>,
         .ghost = turret_ghost,
         .counter = &GameState::turrets_built,
         .card = "turret"},
        {.word = "torch",
         .name = "факел",
         .cost = [](const GameState& gs) { return gs.torch_cost(); },
         .group = "torches",
         .limit = GameState::MAX_TORCHES,
         .range = [] { return 7.0f; },
         .clearance = 0.7f,
         .yaw = Yaw::RANDOM,
         .make = build_one<Torch>,
         .ghost = torch_ghost,
         .repeat = true,
         .card = "torch"},
        {.word = "camp",
         .name = "лагерь здесь",
         .cost = [](const GameState& gs) { return gs.camp_move_cost(); },
         .range = [] { return IslandMap::NO_DIG_RADIUS; },
         .site = camp_site,
         .ghost = camp_ghost,
         .relocate = move_camp,
         .note = camp_note,
         .card = "camp_move"},
        // The shipyard's class lives with the voyage: the game scene gives this row its factory.
        {.word = "shipyard",
         .name = "верфь",
         .cost = [](const GameState& gs) { return gs.shipyard_cost(); },
         .group = "shipyard",
         .limit = 1,
         .full = "Верфь уже построена",
         .site = BuildMode::shipyard_problem,
         .yaw = Yaw::CAMERA,
         .ghost = shipyard_ghost,
         .card = "shipyard"},
    };
    return rows;
}

const std::vector<StructureKind>& StructureKind::all() { return _rows(); }

const StructureKind* StructureKind::find(std::string_view word) {
    for (const StructureKind& k : _rows())
        if (word == k.word) return &k;
    return nullptr;
}

const StructureKind& StructureKind::of(std::string_view word) {
    const StructureKind* k = find(word);
    return k ? *k : *find("torch");
}

const StructureKind* StructureKind::of_card(std::string_view card) {
    for (const StructureKind& k : _rows())
        if (k.card && card == k.card) return &k;
    return nullptr;
}

void StructureKind::set_make(std::string_view word, std::unique_ptr<Structure> (*fn)()) {
    for (StructureKind& k : _rows())
        if (word == k.word) k.make = fn;
}

Cost StructureKind::price(const GameState& gs) const { return cost ? cost(gs) : Cost{}; }

int StructureKind::standing(const GameState& gs) const { return group ? gs.count_of(group) : 0; }

std::string StructureKind::limit_problem(const GameState& gs) const { return limit > 0 && standing(gs) >= limit ? full : ""; }

}  // namespace game
