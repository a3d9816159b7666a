/*
 * Keeps the table of placeable kinds in one function-local vector and answers lookups, prices and
 * limits from it. The free functions ahead of the table are plugged into its rows as function
 * pointers: ghost shapes, card texts and icons, the camp's site check and move. A caller finds a
 * row by kind word or card id and works through its pointers, where a null one means the kind
 * lacks that feature. The shipyard row starts without a factory, so set_make has to run before
 * that kind counts as placeable or shows up in every_kind.
 */
#include "game/build/structure_kind.h"

#include <algorithm>

#include "engine/core/text.h"
#include "engine/render/primitive_mesh.h"
#include "game/build/build_mode.h"
#include "game/build/camp.h"
#include "game/build/camp_move.h"
#include "game/build/structure.h"
#include "game/build/torch.h"
#include "game/build/turret.h"
#include "game/core/game_state.h"
#include "game/core/net_link.h"
#include "game/core/touch_mode.h"
#include "game/net/msg_build.h"
#include "game/visual/float_text_3d.h"
#include "game/visual/menu_kit.h"
#include "game/world/flood.h"
#include "game/world/island_map.h"

namespace game {

using eng::Color;
using eng::PrimitiveMesh;
using eng::Vec2;
using eng::Vec3;
using GhostPart = StructureKind::GhostPart;

namespace {

// ---- the ghosts: cylinders of 10 sides ----

void turret_ghost(const GhostPart& part) {
    // Parts are placed by their middle: half of the height 1.05 is 0.525, so a lift of 0.52 sets
    // the foot on the ghost's ground.
    part(PrimitiveMesh::cylinder(0.35f, 0.45f, 1.05f, 10), Vec3(0.0f, 0.52f, 0.0f));
    part(PrimitiveMesh::box(Vec3(0.9f, 0.12f, 0.9f)), Vec3(0.0f, 1.15f, 0.1f));
}

void torch_ghost(const GhostPart& part) {
    part(PrimitiveMesh::cylinder(0.05f, 0.06f, 1.7f, 10), Vec3(0.0f, 0.85f, 0.0f));
    // The ball is 0.32 high around 1.85, so its underside at 1.69 just overlaps the pole's top at
    // 1.7 and no gap shows.
    part(PrimitiveMesh::sphere(0.16f, 0.32f, 10, 5), Vec3(0.0f, 1.85f, 0.0f));
}

void camp_ghost(const GhostPart& part) {
    part(PrimitiveMesh::cylinder(0.8f, 0.85f, 0.15f, 10), Vec3(0.0f, 0.08f, 0.0f));
    part(PrimitiveMesh::cylinder(0.05f, 0.25f, 0.9f, 10), Vec3(0.0f, 0.45f, 0.0f));
    // At 2.0 deep around z -2.6 the box covers z -3.6 to -1.6, which leaves it clear of the round
    // base of radius 0.85 at the origin.
    part(PrimitiveMesh::box(Vec3(2.2f, 1.4f, 2.0f)), Vec3(0.0f, 0.7f, -2.6f));
}

void shipyard_ghost(const GhostPart& part) {
    const float w = BuildMode::SHIP_W, d = BuildMode::SHIP_D, l = BuildMode::SHIP_L;
    // The size comes from BuildMode's constants, so the ghost follows them. Adding d / 2 keeps the
    // underside at 0.45 for any depth, level with the top of the 0.3 high beam below, which is
    // centred at 0.3.
    part(PrimitiveMesh::box(Vec3(2.0f * w, d, l)), Vec3(0.0f, 0.45f + d / 2.0f, 0.0f));
    part(PrimitiveMesh::box(Vec3(0.3f, 0.3f, 1.05f * l)), Vec3(0.0f, 0.3f, 0.0f));
    part(PrimitiveMesh::cylinder(0.08f, 0.1f, 6.0f, 10), Vec3(0.0f, 3.4f, 0.4f));
    for (float z : {-2.9f, -1.0f, 1.0f, 2.9f}) part(PrimitiveMesh::box(Vec3(1.9f, 0.5f, 0.24f)), Vec3(0.0f, 0.25f, z));
}

// ---- the camp's move ----

std::string camp_site(const Vec3& pos, float, const Vec3&) { return CampMove::problem(pos); }

// A client asks the host; the host or a single player moves the camp at once and tells the others.
void move_camp(const Vec3& at, const Cost& paid) {
    // A client returns without touching its own camp, which stays put until the host answers.
    // `paid` matters only on that path, where it travels with the request.
    NetLink* net = NetLink::get();
    if (net && net->is_client()) {
        net->to_host(proto::msg::CAMP_MOVE, {{"pos", at}, {"paid", paid.to_variant()}});
        return;
    }
    CampMove::apply(at);
    // Sent after the local move, and only in a running session; without one the move above is the
    // whole job.
    if (net && net->active) net->to_all(proto::msg::CAMP_MOVED, {{"pos", at}});
}

std::string camp_note() {
    // Counted anew at each call, so the line follows turrets that were built or lost in the
    // meantime.
    const size_t n = CampMove::zone_turrets().size();
    return n > 0 ? "Турели в зоне лагеря (" + std::to_string(n) + ") переедут вместе с ним" : "";
}

// ---- the shop's cards ----

void turret_card(const GameState& gs, const StructureKind& k, ShopCardInfo& i) {
    const Turret::Stats st = Turret::stats();
    i.name = "Турель-арбалет";
    // The c_str() pointers are good only because format runs within this same expression: the
    // string from damage_text is a temporary that dies at its end. The cast cuts the range rather
    // than rounding it, so 9.8 reads as 9.
    i.desc = eng::format("Сама стреляет по врагам. %s: урон %s, дальность %d м.  Стоит: %d / %d", st.name.c_str(),
                         damage_text(st.damage).c_str(), static_cast<int>(st.range), k.standing(gs), k.limit);
    i.ok = k.limit_problem(gs).empty();
    i.why = "Больше не поставить";
    i.btn = "Поставить";
}

void torch_card(const GameState& gs, const StructureKind& k, ShopCardInfo& i) {
    i.name = "Факел";
    i.desc = eng::format("Светит ночью. Тени боятся огня и горят на свету.  Стоит: %d / %d", k.standing(gs), k.limit);
    i.ok = k.limit_problem(gs).empty();
    i.why = "Больше не поставить";
    i.btn = "Поставить";
}

void camp_card(const GameState& gs, const StructureKind&, ShopCardInfo& i) {
    // Without a camp the height is left out of the text and `ok` turns false. The height is the
    // camp's origin less the current water level: 5.2 over water at 3.0 gives 2.2, and a flooded
    // origin gives a negative number.
    Camp* camp = Camp::of(&gs);
    i.name = "Перенести лагерь";
    std::string above;
    if (camp) above = eng::format("  Над водой: %.1f м", camp->get_global_position().y - Flood::cur);
    i.desc = "Поставь лагерь выше, пока его не залило. Прочность и кладка сохраняются." + above;
    i.ok = camp && camp->is_alive();
    i.why = "Нельзя";
    i.btn = "Выбрать место";
}

void shipyard_card(const GameState& gs, const StructureKind& k, ShopCardInfo& i) {
    i.name = "Верфь";
    if (gs.shipyard_node()) {
        // Clearing the cost overrides whatever price the info came with. This branch leaves `ok`
        // and `btn` as the caller set them.
        i.cost = {};  // nothing more to pay
        i.desc = eng::format("Построена. Корабль: этап %d / %d. Подойди к верфи и нажми %s.", gs.ship_stage, 6,
                             TouchMode::enabled ? "«Верфь»" : "E");
        i.why = "Уже стоит";
    } else {
        i.desc = "Здесь по этапам строится корабль, чтобы уплыть с острова. Нужна ровная площадка 3×9 м. Враги будут её ломать!";
        // False until set_make has given the row a factory, since this kind has no relocate to
        // make it placeable.
        i.ok = k.placeable();
        i.why = "Пока не построить";
        i.btn = "Выбрать место";
    }
}

void turret_icon(DrawnControl& d) {
    const Color wood = menu_kit::ICON_WOOD;
    d.draw_line(Vec2(22, 24), Vec2(12, 42), wood, 3.0f);
    d.draw_line(Vec2(22, 24), Vec2(32, 42), wood, 3.0f);
    d.draw_line(Vec2(22, 24), Vec2(22, 42), wood, 3.0f);
    d.draw_rect(eng::Rect2(Vec2(10, 18), Vec2(24, 6)), Color(0.42f, 0.3f, 0.18f));
    // The angles average -1.57, a quarter turn, so the bow is symmetric about the upright; y grows
    // downwards here. The tint is read from the turret's current stats.
    d.draw_arc(Vec2(22, 26), 16.0f, -2.6f, -0.54f, 16, Turret::stats().tint, 3.0f);
    d.draw_line(Vec2(8, 21), Vec2(38, 21), Color(0.85f, 0.85f, 0.8f), 2.0f);
}

void torch_icon(DrawnControl& d) {
    d.draw_line(Vec2(22, 42), Vec2(22, 16), menu_kit::ICON_WOOD, 4.0f);
    d.draw_rect(eng::Rect2(Vec2(19, 16), Vec2(6, 4)), menu_kit::ICON_DARK);
    d.draw_circle(Vec2(22, 11), 7.0f, Color(1.0f, 0.5f, 0.12f));
    // Drawn after the larger circle so that it lies on top; in the other order the orange would
    // hide it.
    d.draw_circle(Vec2(22, 12), 4.0f, Color(1.0f, 0.85f, 0.35f));
}

void camp_icon(DrawnControl& d) {
    d.draw_colored_polygon({Vec2(4, 34), Vec2(16, 12), Vec2(28, 34)}, Color(0.75f, 0.55f, 0.32f));
    d.draw_colored_polygon({Vec2(13, 34), Vec2(16, 26), Vec2(19, 34)}, menu_kit::ICON_DARK);
    menu_kit::icon_up_arrow(d, Vec2(36, 14));
    d.draw_line(Vec2(2, 40), Vec2(42, 40), Color(0.35f, 0.6f, 0.95f), 3.0f);
}

void shipyard_icon(DrawnControl& d) {
    const Color wood = menu_kit::ICON_WOOD;
    d.draw_line(Vec2(12, 32), Vec2(8, 42), wood, 2.5f);
    d.draw_line(Vec2(32, 32), Vec2(36, 42), wood, 2.5f);
    d.draw_colored_polygon({Vec2(4, 24), Vec2(40, 24), Vec2(34, 34), Vec2(10, 34)}, Color(0.5f, 0.34f, 0.2f));
    d.draw_line(Vec2(22, 24), Vec2(22, 4), menu_kit::ICON_DARK, 2.5f);
    d.draw_colored_polygon({Vec2(23, 6), Vec2(36, 20), Vec2(23, 20)}, Color(0.93f, 0.9f, 0.8f));
}

// Gives each class a plain function with the signature `make` expects, its result already
// converted to the base pointer.
template <class T>
std::unique_ptr<Structure> build_one() {
    return std::make_unique<T>();
}

}  // namespace

std::vector<StructureKind>& StructureKind::_rows() {
    // Built on the first call, so static initialisation order does not matter. Designated
    // initialisers must keep the order of the struct's members, and a member left out takes its
    // default: the camp has no limit and a FIXED yaw. No code here adds or removes rows, which
    // keeps the pointers handed out by find and of_card valid.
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
         .card = {.id = "turret", .slot = 10, .hint = true, .text = turret_card, .icon = turret_icon}},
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
         .card = {.id = "torch", .slot = 20, .text = torch_card, .icon = torch_icon}},
        {.word = "camp",
         .name = "лагерь здесь",
         .cost = [](const GameState& gs) { return gs.camp_move_cost(); },
         .range = [] { return IslandMap::NO_DIG_RADIUS; },
         .site = camp_site,
         .ghost = camp_ghost,
         .relocate = move_camp,
         .note = camp_note,
         .card = {.id = "camp_move", .slot = 60, .text = camp_card, .icon = camp_icon}},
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
         .card = {.id = "shipyard", .slot = 70, .text = shipyard_card, .icon = shipyard_icon}},
    };
    return rows;
}

const std::vector<StructureKind>& StructureKind::all() { return _rows(); }

std::unique_ptr<eng::Node> StructureKind::every_kind() {
    auto all = std::make_unique<eng::Node>("Structures");
    for (const StructureKind& k : _rows())
        if (k.make) {
            // Rows without a factory are skipped, the camp among them. The model is built before
            // the handover because `s` is empty once moved.
            std::unique_ptr<Structure> s = k.make();
            s->build_alone();
            all->add_child(std::move(s));
        }
    return all;
}

const StructureKind* StructureKind::find(std::string_view word) {
    for (const StructureKind& k : _rows())
        if (word == k.word) return &k;
    return nullptr;
}

// The fallback is dereferenced unchecked, so the table must keep a row whose word is "torch".
const StructureKind& StructureKind::of(std::string_view word) {
    const StructureKind* k = find(word);
    return k ? *k : *find("torch");
}

// Card ids and kind words are separate names: "camp_move" finds the row whose word is "camp". The
// null test comes first because comparing a string_view with a null pointer is undefined.
const StructureKind* StructureKind::of_card(std::string_view card) {
    for (const StructureKind& k : _rows())
        if (k.card.id && card == k.card.id) return &k;
    return nullptr;
}

// Edits the row in place, so pointers to it already handed out see the new factory. An unknown
// word changes nothing and is not reported.
void StructureKind::set_make(std::string_view word, std::unique_ptr<Structure> (*fn)()) {
    for (StructureKind& k : _rows())
        if (word == k.word) k.make = fn;
}

Cost StructureKind::price(const GameState& gs) const { return cost ? cost(gs) : Cost{}; }

int StructureKind::standing(const GameState& gs) const { return group ? gs.count_of(group) : 0; }

// The limit is tested first, so an unlimited kind never counts its group. With the shipyard's
// limit of 1, none standing gives "" and one standing gives the row's `full` text.
std::string StructureKind::limit_problem(const GameState& gs) const { return limit > 0 && standing(gs) >= limit ? full : ""; }

}  // namespace game
