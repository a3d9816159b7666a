#pragma once
// StructureKind: one row per kind of building the player places. Build mode (ghost, ring, checks,
// placing), the shop's placement cards (their place, texts and icons), the host's build handler and the clients' "ss" read the
// rows; nothing else tells the kinds apart. A new kind is its class plus one row in structure_kind.cpp.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/mesh.h"
#include "game/build/shop_card.h"
#include "game/core/cost.h"

namespace eng {
class Node;
}

namespace game {

class GameState;
class Structure;

struct StructureKind {
    // How a placed building is turned: not at all, at random, or to the camera's heading.
    enum class Yaw { FIXED, RANDOM, CAMERA };
    // Adds one part of the placing ghost: a mesh at a point of the ghost's frame.
    using GhostPart = std::function<void(eng::SurfaceArrays, const eng::Vec3&)>;
    // What placing one costs a player: a kind may price itself in its own file.
    using Price = Cost (*)(const GameState& gs);

    const char* word;                     // the kind word of placing, the shop and the messages
    const char* name;                     // in the placing line
    Price cost = nullptr;                 // what placing one costs this player
    const char* group = nullptr;          // the group its buildings join, counted for the limit
    int limit = 0;                        // at most this many live ones in `group` (0: no limit)
    const char* full = "Лимит построек";  // the refusal at the limit
    float (*range)() = nullptr;           // the ring's radius; none without
    float clearance = 0.7f;               // room kept to trees, rocks and other buildings
    // The kind's own site checks in place of slope, distance and clearance; the reason or "".
    std::string (*site)(const eng::Vec3& pos, float yaw, const eng::Vec3& player_pos) = nullptr;
    Yaw yaw = Yaw::FIXED;
    std::unique_ptr<Structure> (*make)() = nullptr;  // the factory; none: nothing is put up
    void (*ghost)(const GhostPart& part) = nullptr;
    // In place of building: what placing at `at` does (the camp's move), paid already.
    void (*relocate)(const eng::Vec3& at, const Cost& paid) = nullptr;
    std::string (*note)() = nullptr;    // a further line of the placing text, or ""
    bool repeat = false;                // placing stays on while another is allowed and affordable
    int GameState::*counter = nullptr;  // a run counter that grows with each one placed
    ShopCard card;                      // the shop's card that starts placing it

    // Every row, in the shop's order.
    static const std::vector<StructureKind>& all();
    static const StructureKind* find(std::string_view word);
    // The row of `word`; an unknown word reads as a torch (the placing line and ghost never go blank).
    static const StructureKind& of(std::string_view word);
    static const StructureKind* of_card(std::string_view card);
    // Kinds whose class lives above this folder get their factory from the game scene.
    static void set_make(std::string_view word, std::unique_ptr<Structure> (*make)());
    // One of every kind that is put up, with its model, outside the tree: the warm-up of a run's
    // first picture prepares their draws.
    static std::unique_ptr<eng::Node> every_kind();

    bool placeable() const { return make || relocate; }
    Cost price(const GameState& gs) const;
    float ring() const { return range ? range() : 0.0f; }
    int standing(const GameState& gs) const;
    // The refusal when no more may stand, or "".
    std::string limit_problem(const GameState& gs) const;

private:
    static std::vector<StructureKind>& _rows();
};

}  // namespace game
