#pragma once
// CreatureKind: one row per creature kind word. The night spawner plans and places the night from the
// rows, spawn_kind makes every creature from them, and the rows name each kind's voices in the sound
// bank; a voice of its own a kind gives the bank from its class. A new creature is its class plus one
// row in creature_kind.cpp.
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace game {

class Enemy;

struct CreatureKind {
    // How a kind joins the night's queue: not at all (made by others: the wildlife, nests, the
    // voyage), shuffled in by its count, spread evenly through the queue's middle, or once on its nights.
    enum class Arrival { NONE, MIXED, SPREAD, ONCE };
    // Where a released one comes from. Without the wildlife, a roost is a high spot and the forest a
    // dark one.
    enum class Place { SHORE, DARK, HIGH, ROOST, FOREST };
    struct Voices {
        const char* idle;
        const char* hit;
        const char* die;
    };

    const char* word;                                     // the kind word of the queue and of "es"
    std::unique_ptr<Enemy> (*make)(const eng::Vec3& at);  // the class, its fields set before `setup`
    Voices voices;                                        // clip names of the sound bank
    void (*own_voices)() = nullptr;                       // adds the clips no other kind shares to the bank
    Arrival arrival = Arrival::NONE;
    int (*count)(int64_t day) = nullptr;   // MIXED, SPREAD: how many on night `day` alone; the team scales it
    bool (*comes)(int64_t day) = nullptr;  // ONCE: whether it comes on night `day` (once, whatever the team)
    double at = 0.0;                       // ONCE: where it is put in the queue, a fraction of its length
    Place place = Place::SHORE;
    bool cap_exempt = false;   // released even while the living cap holds the others back
    bool wild = false;         // the island's own animal: never counted as hostile, stays at dawn
    bool own_team_hp = false;  // its class scales its own hit points for the team
    bool exact = false;        // placed exactly at the point (no depth, no wild flag, no team factor)
    float depth = 1.0f;        // how far below the ground it starts rising (negative: above it)
    bool pairs = false;        // now and then the next of the same kind comes at once from the same spot

    // Every row, in the night plan's order (mixed kinds appended, then the insertions in turn).
    static const std::vector<CreatureKind>& all();
    static const CreatureKind* find(std::string_view word);
    // A kind whose class lives above the creatures' folder (the sea monster), made only by its word.
    static void add(CreatureKind row);
    // Those added rows, in the order they came (never in the night plan).
    static const std::deque<CreatureKind>& added_rows();
    // Every row's own voices into the sound bank, which must not be built yet (the game does this
    // first thing, and a test of the bank's clips before making the bank).
    static void add_voices();
    // The row of `word`; a word not in the table makes a sea crab.
    static const CreatureKind& of(std::string_view word);
};

}  // namespace game
