/*
 * Puts numbered notes on the shore in bottles and records which ones the local player has found. A
 * wash runs shortly after the node enters the tree and again when a day begins: it frees the old
 * bottles, has plan() choose notes and spots, and gives the new bottles to the world while keeping
 * only handles. _process looks for a bottle within reach, and _pick adds its note to notes_read in
 * GameState, which keeps it out of later plans.
 */
#include "game/gather/notes.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/scene_tree.h"
#include "game/core/game_state.h"
#include "game/core/run_queries.h"
#include "game/gather/bottle.h"
#include "game/sound/sfx.h"
#include "game/world/flood.h"
#include "game/world/island_map.h"

namespace game {

using eng::Vec3;

std::vector<int> Notes::available(int day, const std::vector<int>& read) {
    std::vector<int> out;
    for (int i = 0; i < count(); ++i)
        if (NOTES[static_cast<size_t>(i)].first_day <= day && std::find(read.begin(), read.end(), i) == read.end())
            out.push_back(i);
    // The indices were added in rising order, and a stable sort keeps that order among notes with
    // the same first day.
    std::stable_sort(out.begin(), out.end(), [](int a, int b) {
        return NOTES[static_cast<size_t>(a)].first_day < NOTES[static_cast<size_t>(b)].first_day;
    });
    return out;
}

// Whole-number arithmetic on 64 bits: every peer draws the same morning from the same island.
uint64_t Notes::wash_seed(int64_t world_seed, int day) {
    // Seed 100 on day 3 gives 100 + 23757 + 13 = 23870. A negative seed wraps around, which is
    // well defined for unsigned numbers.
    return static_cast<uint64_t>(world_seed) + static_cast<uint64_t>(static_cast<int64_t>(day)) * 7919u + 13u;
}

std::optional<Vec3> Notes::shore_spot(const IslandLink& island, const Vec3& centre, float level, float a, eng::Rng& rng) {
    const float reach = 1.6f * IslandMap::HALF;
    for (int i = 0; i < SHORE_TRIES; ++i) {
        // Rays alternate around the wanted angle in widening steps: a, a - 0.55, a + 1.1, a - 1.65
        // and so on, so the first shore found lies near it.
        const float ang = (i % 2 == 0) ? a + SHORE_FAN * static_cast<float>(i) : a - SHORE_FAN * static_cast<float>(i);
        const Vec3 dir(std::cos(ang), 0.0f, std::sin(ang));
        for (float r = SHORE_FROM; r < reach; r += 1.0f) {
            // Ground counts as sea only when more than 0.25 below the level: at level 0, a height
            // of -0.2 is still walked past.
            if (island.height_at(centre + dir * r) >= level - 0.25f) continue;
            // A little further out, unless the water there is too deep to wade to.
            Vec3 at = centre + dir * (r + rng.randf_range(0.5f, 1.5f));
            if (level - island.height_at(at) > 1.1f) at = centre + dir * r;
            return Vec3(at.x, level, at.z);
        }
    }
    return std::nullopt;
}

std::vector<Notes::Planned> Notes::plan(const IslandLink& island, const Vec3& centre, float level, int day,
                                        const std::vector<int>& read) {
    std::vector<Planned> out;
    const std::vector<int> notes = available(day, read);
    if (notes.empty()) return out;
    eng::Rng rng(wash_seed(island.seed(), day));
    const int n = std::min(static_cast<int>(notes.size()), PER_DAY);
    const float base = rng.randf() * eng::TAU;
    for (int k = 0; k < n; ++k) {
        // Bottle 0 lies at base and bottle 1 between 0.5 and 0.9 radians further on. The draw for
        // bottle 0 is multiplied by zero but still advances the generator, so leaving it out would
        // move the later spots.
        const float a = base + static_cast<float>(k) * rng.randf_range(0.5f, 0.9f);
        out.push_back({notes[static_cast<size_t>(k)], shore_spot(island, centre, level, a, rng)});
    }
    return out;
}

void Notes::_enter_tree() {
    GameState* gs = GameState::get();
    island = run_island();
    if (!gs) return;
    gs->phase_changed.connect(this, &Notes::_on_phase);
    if (eng::SceneTree* t = get_tree()) {
        // The timer is not cancelled when this node goes, so it holds a handle and checks it
        // instead of keeping a bare pointer.
        eng::Handle<Notes> self(this);
        t->create_timer(FIRST_WASH, true)->timeout.connect([self] {
            Notes* n = self.get();
            if (!n) return;
            n->_started = true;
            n->wash();
        });
    }
}

void Notes::_exit_tree() {
    if (GameState* gs = GameState::get()) gs->phase_changed.disconnect_owner(this);
}

void Notes::_on_phase(int phase) {
    // A day that begins before the first timed wash is ignored here, as that wash will serve it.
    if (phase == GameState::DAY && _started) wash();
}

std::vector<Bottle*> Notes::bottles() const {
    std::vector<Bottle*> out;
    for (const auto& h : _bottles)
        if (Bottle* b = h.get(); b && !b->is_queued_for_deletion()) out.push_back(b);
    return out;
}

void Notes::wash() {
    // No bottle washes up on the island's shore while everyone is out at sea.
    if (const GameState* g = GameState::get(); g && voyage_under_way(g->voyage_info())) return;
    // Reached only after the voyage test, so bottles already ashore stay there during a voyage.
    // The tests further down come after the clearing and leave the shore empty.
    for (const auto& h : _bottles)
        if (Bottle* b = h.get()) b->queue_free();
    _bottles.clear();
    GameState* gs = GameState::get();
    eng::Node3D* world = run_world();
    if (!island || !gs || gs->game_over || !world) return;
    const Vec3 centre = gs->camp_node() ? gs->camp_node()->get_global_position() : island->spawn_place();
    for (const Planned& p : plan(*island, centre, static_cast<float>(Flood::cur), gs->day, gs->notes_read)) {
        if (!p.spot) continue;  // out of reach this morning; its note comes again
        auto b = std::make_unique<Bottle>();
        b->note_id = p.note_id;
        b->set_position(*p.spot);
        // The handle has to be taken before the move below, which empties b.
        _bottles.emplace_back(b.get());
        world->add_child(std::move(b));
    }
    if (_bottles.empty()) return;
    if (eng::SceneTree* t = get_tree())
        t->create_timer(BANNER_DELAY, true)->timeout.connect([] {
            GameState* g = GameState::get();
            // A ship that sailed since the wash is out of sight of the shore, and a morning's news is
            // stale once the day has ended (the first wash of a run that begins at nightfall).
            if (g && !g->game_over && !voyage_under_way(g->voyage_info()) && g->phase == GameState::DAY)
                g->banner.emit("Море принесло записку", "Бутылка у берега рядом с лагерем — ищи луч света",
                               eng::Color(0.75f, 0.9f, 1.0f));
        });
}

void Notes::_process(double) {
    GameState* gs = GameState::get();
    auto* player = run_player();
    if (!player || player->is_queued_for_deletion() || gs->dead || gs->game_over || gs->is_paused()) return;
    const Vec3 at = player->get_global_position();
    // Walking backwards lets an entry be erased without skipping the one that slides into its
    // place.
    for (size_t i = _bottles.size(); i-- > 0;) {
        Bottle* b = _bottles[i].get();
        if (!b || b->is_queued_for_deletion()) {
            _bottles.erase(_bottles.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const Vec3 p = b->get_global_position();
        // Height is tested apart from flat distance: a bottle 1 m away on the map but 3 m below
        // the player is out of reach.
        if (eng::flat_distance(p, at) < PICK_DIST && std::fabs(p.y - at.y) < PICK_HEIGHT) {
            // Dropped from the list first, so the same bottle cannot be picked again on a later
            // frame. The world owns the node, so b stays usable.
            _bottles.erase(_bottles.begin() + static_cast<std::ptrdiff_t>(i));
            _pick(b);
            return;
        }
    }
}

void Notes::_pick(Bottle* b) {
    GameState* gs = GameState::get();
    // note_id is read after this call, so picked() must not destroy the bottle on the spot.
    b->picked();
    if (gs && std::find(gs->notes_read.begin(), gs->notes_read.end(), b->note_id) == gs->notes_read.end())
        gs->notes_read.push_back(b->note_id);
    if (Sfx* sfx = Sfx::get()) sfx->play("pickup", 0.0f, 0.05f);
    if (open_reader) open_reader(b->note_id);
}

}  // namespace game
