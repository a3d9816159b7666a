#pragma once
// Notes: the lighthouse keeper's forty notes and the bottles that bring them. Every morning the sea
// washes up to two bottles ashore near the camp, drawn from the island's seed and the day, each with
// the oldest unread note of those that may come by then; walking up to one picks it up and opens the
// reader. The finds are the local player's own: nothing of this is sent.
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/rng.h"
#include "engine/scene/node.h"

namespace game {

class Bottle;
class IslandLink;

class Notes : public eng::Node {
public:
    static constexpr float PICK_DIST = 1.7f;
    static constexpr float PICK_HEIGHT = 2.6f;
    static constexpr int PER_DAY = 2;
    static constexpr double FIRST_WASH = 3.0;  // s after the start
    static constexpr double BANNER_DELAY = 6.0;
    static constexpr float SHORE_FROM = 6.0f;
    static constexpr int SHORE_TRIES = 12;
    static constexpr float SHORE_FAN = 0.55f;

    struct Note {
        int first_day;
        const char* title;
        const char* body;
    };
    static const std::array<Note, 40> NOTES;
    static int count() { return static_cast<int>(NOTES.size()); }

    // The notes that may wash ashore on `day` for a reader who found `read`: by first day, then number.
    static std::vector<int> available(int day, const std::vector<int>& read);
    // The seed of a day's wash.
    static uint64_t wash_seed(int64_t world_seed, int day);
    // Where the shore lies from `centre` toward angle `a` (fanning out to both sides), at sea level `level`.
    static std::optional<eng::Vec3> shore_spot(const IslandLink& island, const eng::Vec3& centre, float level, float a,
                                               eng::Rng& rng);
    // A morning's bottles: bottle k carries available note k, with no spot when the shore was out of reach.
    struct Planned {
        int note_id;
        std::optional<eng::Vec3> spot;
    };
    static std::vector<Planned> plan(const IslandLink& island, const eng::Vec3& centre, float level, int day,
                                     const std::vector<int>& read);

    Notes() : eng::Node("Notes") {}

    // Opens the reader on a note just found (set by the run's scene, which owns the screens).
    std::function<void(int note_id)> open_reader;

    const IslandLink* island = nullptr;

    // Frees the last morning's bottles and washes up this morning's.
    void wash();
    std::vector<Bottle*> bottles() const;

    void _enter_tree() override;
    void _exit_tree() override;
    void _process(double delta) override;

private:
    std::vector<eng::Handle<Bottle>> _bottles;
    bool _started = false;
    void _on_phase(int phase);
    void _pick(Bottle* b);
};

}  // namespace game
