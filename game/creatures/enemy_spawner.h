#pragma once
// EnemySpawner: plans each night from the day's number, releases the night's creatures one by one at
// places that suit their kind, holds back while too many are alive, and sends every creature back into
// the ground at dawn. Its spawn_kind is the one way any creature is made.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/rng.h"
#include "engine/scene/node.h"
#include "game/core/capabilities.h"
#include "game/creatures/creature_kind.h"

namespace game {

class Enemy;

class EnemySpawner : public eng::Node, public NightPlan {
public:
    static constexpr double MP_COUNT_CAP = 2.0;

    static inline eng::Handle<EnemySpawner> inst;  // the running game's spawner (weak: it goes with its scene)

    bool spawn_puppet = false;
    // The kinds the night is planned from and creatures are made by: the table's rows.
    const std::vector<CreatureKind>* kinds = &CreatureKind::all();
    // The row of `word` among them; a word not there makes a sea crab.
    const CreatureKind& kind_of(const std::string& word) const;

    EnemySpawner();
    ~EnemySpawner() override;

    // ---- counting rules ----
    static double mp_mult(int players);
    static double count_mult(int players);
    static double hp_mult(int players);
    static double wild_hp_mult(int players);
    static int scaled(int n, bool networked, int players);
    static int crab_count(int64_t d);
    static int shadow_count(int64_t d);
    static int golem_count(int64_t d);
    static int mole_count(int64_t d);
    static int firefly_count(int64_t d);
    static int bomber_count(int64_t d);
    static int spider_count(int64_t d);
    static int boar_count(int64_t d);
    static int bat_count(int64_t d);
    static int max_alive(int64_t d);
    static bool bear_comes(int64_t d);
    static int hostile_count();
    // A kind whose creature is built; the night's plan leaves the others out.
    static bool is_built(const std::string& kind);
    bool makes(const std::string& kind) const override { return is_built(kind); }

    // ---- the night ----
    // The night's plan into the queue; `rng` draws the shuffle and the golems' places.
    void plan_night(int64_t day, bool networked, int players, eng::Rng& rng);
    // The night's creatures still to come, the next first.
    const std::vector<std::string>& queue() const { return _queue; }
    double next_release_in() const { return _timer; }
    // No more of the night's creatures come (the ship sails).
    void cancel_queue() { _queue.clear(); }
    // The night's bosses come next, in their order, the rest after them; `already_out` is left out.
    void bosses_first(const std::string& already_out = "");
    // The mean wait between releases (each is 0.6 to 1.4 of it).
    double release_interval() const { return _interval; }
    // Tests: these kinds are still to come, the first on the next frame.
    void set_queue_for_test(std::vector<std::string> kinds) {
        _queue = std::move(kinds);
        _timer = 0.0;
    }
    Enemy* spawn_kind(const std::string& kind, const eng::Vec3& point);
    // One creature of every kind with its model, made as spawn_kind makes them but outside any tree:
    // a run's first picture prepares their draws, so that no kind's first coming builds a program.
    static std::unique_ptr<eng::Node> every_kind();
    // A spot at the water's edge on one of the nearer rays out from `origin` (16 m or more when it can).
    eng::Vec3 shore_spot(const eng::Vec3& origin, eng::Rng& rng) const;
    eng::Vec3 find_dark_spot(eng::Rng& rng) const;
    eng::Vec3 find_high_spot(eng::Rng& rng) const;

    void _enter_tree() override;
    void _exit_tree() override;
    void _process(double delta) override;

private:
    static std::unique_ptr<Enemy> _make(const CreatureKind& k, const std::string& word, const eng::Vec3& point);
    eng::Vec3 _origin(eng::Rng& rng) const;
    void _release(double delta);
    void _dawn();
    void _on_phase(int phase);

    std::vector<std::string> _queue;
    double _timer = 0.0;
    double _interval = 5.0;
};

}  // namespace game
