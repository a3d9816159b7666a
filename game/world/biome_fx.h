#pragma once
// BiomeFx: the island's moods around the local player. Four times a second it senses how much swamp
// and highland surround the player and lets the day cycle's fog follow (`mood_swamp`, `mood_high`);
// at night green wisps drift over the swamps near the player, in the highlands mist drifts round
// them, and the first visit to a biome shows a banner of what it is good for. Each peer runs its own.
#include <array>
#include <set>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/core/rng.h"
#include "engine/render/multi_mesh.h"
#include "engine/scene/node3d.h"

namespace eng {
class CpuParticles3D;
class MultiMeshInstance3D;
}  // namespace eng

namespace game {

class IslandMap;

class BiomeFx : public eng::Node3D {
public:
    static constexpr int WISPS = 18;
    static constexpr float WISP_R = 42.0f;
    static constexpr float WISP_NEAR = 5.0f;  // never placed closer to the player
    static constexpr float WISP_SHY = 6.0f;   // drifts away from a player this close
    static constexpr double SENSE_EVERY = 0.25;
    static constexpr double BANNER_AFTER = 10.0;  // s of play before any banner
    static constexpr float CAMP_QUIET = 40.0f;    // no forest or meadow banner this near the spawn point
    static constexpr float PARKED_Y = -50.0f;

    struct Hint {
        int biome;
        const char* title;
        const char* text;
        eng::Color color;
    };
    static const std::array<Hint, 4> HINTS;
    static const Hint* hint_for(int biome);

    // t²(3 − 2t) of t = (x − a) / (b − a) clamped to 0..1.
    static float smooth(float a, float b, float x);
    // The darkness that drives the wisps, by phase and its progress.
    static float night_of(int phase, double progress, bool has_cycle);
    // Whether entering `biome` shows its banner now.
    static bool shows_banner(int biome, bool seen, double played, float from_spawn);

    // The wisps rise over the island's swamps as generated.
    explicit BiomeFx(const IslandMap* island = nullptr);
    ~BiomeFx() override;

    float night = 0.0f;
    int current = -1;

    bool wisps_shown() const;
    // Where the wisps rise: the swamp's cells above the sea.
    const std::vector<eng::Vec3>& swamp_spots() const { return _spots; }
    // The highland's mist round the player.
    eng::CpuParticles3D* mist() const { return _mist; }
    float wisp_scale(int k) const;
    // Where wisp k floats (its centre on the ground), and the seconds left of its life; parked below
    // the world while it has no spot.
    eng::Vec3 wisp_base(int k) const { return _wisp_pos[static_cast<size_t>(k)]; }
    float wisp_life(int k) const { return _wisp_life[static_cast<size_t>(k)]; }

    void _enter_tree() override;
    void _exit_tree() override;
    void _process(double delta) override;

private:
    void _sense(const eng::Vec3& p);
    void _first_visit(int b);
    void _update_wisps(double dt, const eng::Vec3& player);
    void _respawn(int k, const eng::Vec3& player);
    void _build_wisps();
    void _build_mist();
    void _place_mist(const eng::Vec3& player);
    void _set_wisp(int k, const eng::Vec3& at, float scale);
    std::array<float, WISPS> _scale{};
    const IslandMap* _isl = nullptr;
    std::vector<eng::Vec3> _spots;
    eng::MultiMeshRef _wisp_mm;
    eng::MultiMeshInstance3D* _wisp_mi = nullptr;
    std::array<eng::Vec3, WISPS> _wisp_pos{};
    std::array<float, WISPS> _wisp_ph{};
    std::array<float, WISPS> _wisp_life{};
    eng::CpuParticles3D* _mist = nullptr;
    double _acc = 0.0;
    double _t = 0.0;
    std::set<int> _seen;
    float _target_sw = 0.0f, _target_hi = 0.0f;
    eng::Rng _rng;  // effects only: never shared
};

}  // namespace game
