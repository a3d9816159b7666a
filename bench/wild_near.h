#pragma once
// The island's daytime animals all out before one player at once, as the wildlife brings them when a
// player stands by a herd, the den, a cave and the shore together: a herd of three boars, the den
// bear, a cave's four bats at their roosts and three gull colonies with their perched gulls.
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/node3d.h"
#include "game/creatures/bat.h"
#include "game/creatures/bear.h"
#include "game/creatures/boar.h"
#include "game/creatures/enemy.h"
#include "game/creatures/enemy_spawner.h"
#include "game/creatures/gull_colony.h"
#include "game/world/island_map.h"

namespace bench {

struct WildNear {
    std::vector<eng::Handle<game::Enemy>> animals;
    std::vector<game::GullColony*> colonies;
};

// Around `at`, along `ahead` and `side` (flat unit vectors), from 8 to 25 m off.
inline WildNear wild_near(game::EnemySpawner& sp, eng::Node3D& world, const game::IslandMap& island, const eng::Vec3& at,
                          const eng::Vec3& ahead, const eng::Vec3& side) {
    WildNear w;
    auto ground = [&](const eng::Vec3& p) { return eng::Vec3(p.x, island.height_at(p), p.z); };
    const eng::Vec3 herd = ground(at + ahead * 14.0f - side * 6.0f);
    for (int k = 0; k < 3; ++k) {
        const float a = eng::TAU * static_cast<float>(k) / 3.0f;
        if (game::Boar* b = game::Boar::spawn_wild(sp, ground(herd + eng::Vec3(std::cos(a), 0.0f, std::sin(a)) * 2.5f), herd, 0))
            w.animals.emplace_back(b);
    }
    if (game::Bear* b = game::Bear::spawn_at_den(sp, ground(at + ahead * 22.0f + side * 4.0f))) w.animals.emplace_back(b);
    const eng::Vec3 roost = ground(at + ahead * 9.0f + side * 5.0f);
    for (int k = 0; k < 4; ++k) {
        const float a = eng::TAU * static_cast<float>(k) / 4.0f;
        eng::Vec3 q = ground(roost + eng::Vec3(std::cos(a), 0.0f, std::sin(a)) * 0.9f);
        q.y += 2.75f;
        if (game::Bat* b = game::Bat::spawn_roosting(sp, q, 3.1f)) w.animals.emplace_back(b);
    }
    for (int i = 0; i < 3; ++i)
        w.colonies.push_back(game::GullColony::place(
            world, i, ground(at + ahead * (12.0f + 6.0f * static_cast<float>(i)) + side * (8.0f * static_cast<float>(i - 1)))));
    return w;
}

}  // namespace bench
