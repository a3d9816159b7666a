#pragma once
// Life on the sea around the sailing ship and the signs of the monster: gulls circling the ship,
// dolphins leaping beside it and wreckage ahead of it while the sea is calm; on request splashes,
// rings, bubbles, fish leaping away, the monster's shadow under the water, a far tentacle, wreckage
// sucked under and the whirlpool where the beaten monster sinks. Each peer runs its own.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/rng.h"
#include "engine/render/mesh.h"
#include "engine/scene/node3d.h"

namespace eng {
class MeshInstance3D;
class StandardMaterial;
}  // namespace eng

namespace game {

class KrakenShadow;
class SeaVoyage;

class SeaFx : public eng::Node3D {
public:
    static constexpr int GULLS = 4;
    static constexpr float DEBRIS_FAR = 220.0f;  // wreckage this far from the ship goes
    static constexpr int DEBRIS_CAP = 40;        // the most pieces afloat (a ship at rest gathers them)

    SeaFx();
    ~SeaFx() override;

    bool calm = true;  // dolphins and wreckage keep coming

    void setup(SeaVoyage* voyage);
    // One of each thing the sea makes as a voyage goes, built outside the world and silent: a run's
    // warm-up prepares their draws, so that a software rasteriser builds no program mid-fight.
    static std::unique_ptr<SeaFx> pattern();
    // World-point effects.
    void splash(const eng::Vec3& p, int amount = 18, bool big = false);
    void ring(const eng::Vec3& p, float radius, float duration = 1.2f);
    void whirlpool(const eng::Vec3& p);
    // Effects at points of the ship's level frame.
    KrakenShadow* shadow_pass(const eng::Vec3& from, const eng::Vec3& to, float duration,
                              const eng::Vec2& size = eng::Vec2(10.0f, 16.0f), bool with_eye = false);
    void bubbles(const eng::Vec3& local, float duration = 3.0f);
    void fish_scatter(const eng::Vec3& local);
    void distant_tentacle(const eng::Vec3& local, float height = 9.0f);
    int suck_debris(float radius);
    void stop_gulls();

    // The ship's level frame now (the identity without a voyage).
    eng::Transform3D frame() const;

    // For checks.
    int debris_count() const { return static_cast<int>(_debris.size()); }
    int sinking_count() const;
    int dolphins() const { return _dolphins_alive; }
    float gull_k() const { return _gull_k; }
    bool gulls_visible() const;
    eng::Node3D* gull(int i) const { return i >= 0 && i < static_cast<int>(_gulls.size()) ? _gulls[i].node : nullptr; }
    eng::Vec3 debris_pos(int i) const;
    int jobs() const { return static_cast<int>(_jobs.size() + _new_jobs.size()); }

    void _process(double delta) override;

private:
    struct Gull {
        eng::Node3D* node = nullptr;
        eng::Node3D *wing_l = nullptr, *wing_r = nullptr;
        float phase = 0.0f, r = 12.0f, h = 10.0f;
    };
    struct Piece {
        eng::Handle<eng::Node3D> node;
        float phase = 0.0f;
        bool sinking = false;
    };
    // A running effect: stepped every frame until it answers false.
    using Job = std::function<bool(double)>;

    void _add_job(Job j) { _new_jobs.push_back(std::move(j)); }
    SeaVoyage* _voyage_now() const;
    eng::Vec3 _to_world(const eng::Vec3& local) const;
    void _update_gulls(double delta);
    void _update_debris(double delta);
    void _spawn_debris_cluster();
    void _start_dolphin();
    eng::MeshInstance3D* _mesh(eng::Node3D* parent, const eng::SurfaceArrays& a, const eng::MaterialRef& m);

    SeaVoyage* _voyage = nullptr;
    std::vector<Gull> _gulls;
    bool _gulls_on = true;
    float _gull_k = 1.0f;
    std::vector<Piece> _debris;
    double _debris_cd = 2.0, _dolphin_cd = 5.0, _t = 0.0;
    int _dolphins_alive = 0;
    std::vector<Job> _jobs, _new_jobs;
    eng::Rng _rng;
    std::shared_ptr<eng::StandardMaterial> _wood, _dark_wood, _white, _skin, _grey, _dolphin, _fish, _bubble;
    eng::MaterialRef _drop;
};

}  // namespace game
