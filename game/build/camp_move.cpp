/*
 * Checks whether the run's camp may stand at a new place and carries out the move. problem() runs
 * its tests in order and returns the first refusal as text for the player, while zone_turrets()
 * picks the turrets that travel along. apply() does not repeat those tests beyond the island
 * check, so its caller must have consulted problem() first. Turrets keep their horizontal offset
 * from the camp, and both functions work from that same offset, so the spots tested are the spots
 * used.
 */
#include "game/build/camp_move.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/text.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/run_queries.h"
#include "game/core/ground_obstacle.h"
#include "game/core/services.h"
#include "game/gather/tree3d.h"
#include "game/sound/sfx.h"
#include "game/visual/burst.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

// A structure's footprint: its obstacle radius when it tells one.
float radius_of(const eng::Node* n) {
    // A null node or one that is no GroundObstacle ends in the fallback of 1 m, so distance tests
    // still keep some room around it.
    const auto* o = dynamic_cast<const GroundObstacle*>(n);
    return o ? o->obstacle_radius() : 1.0f;
}

void dust(const Vec3& at, int amount, const Color& c) {
    Burst::Spec s;
    s.amount = amount;
    s.color = c;
    s.lifetime = 0.9f;
    s.spread = 70.0f;
    s.speed_min = 1.0f;
    s.speed_max = 2.6f;
    s.scale_min = 0.8f;
    s.scale_max = 1.6f;
    Burst::spawn(at, s);
}

// Squashed flat, then springing back to full size with an overshoot.
void squash(eng::Node3D* n, double seconds) {
    n->set_scale(Vec3(1.0f, 0.3f, 1.0f));
    auto tw = n->create_tween();
    tw->tween_property(n, &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(1.0f), seconds)
        .set_trans(eng::Trans::BACK)
        .set_ease(eng::Ease::OUT);
}

}  // namespace

// Measured from the camp's present position, so it has to be called before the camp moves. The
// turret's own radius is added to the zone, which takes in a turret that only overlaps the edge.
std::vector<eng::Node3D*> CampMove::zone_turrets() {
    std::vector<eng::Node3D*> out;
    const eng::Node3D* camp = run_camp();
    if (!camp) return out;
    const Vec3 c = camp->get_global_position();
    for (eng::Node* n : group_nodes("turrets")) {
        auto* t = dynamic_cast<eng::Node3D*>(n);
        if (t && is_living(n) && eng::flat_distance(t->get_global_position(), c) < IslandLink::NO_DIG_RADIUS + radius_of(n))
            out.push_back(t);
    }
    return out;
}

std::string CampMove::problem(const Vec3& pos) {
    const eng::Node3D* camp = run_camp();
    const IslandLink* is = run_island();
    if (!camp || !is) return "Нет лагеря";
    if (!is->on_island(pos)) return "Слишком низко — вода рядом";
    const Vec3 c = camp->get_global_position();
    const float h = is->height_at(pos);
    if (h < is->sea_height() + 1.0f) return "Слишком низко — вода рядом";
    if (h < c.y + 0.5f) return "Нужно место выше, чем сейчас (хотя бы на 0,5 м)";
    if (eng::flat_distance(pos, c) < 6.0f) return "Слишком близко к старому месту";
    // Flatness is judged from the centre and eight points 45 degrees apart on a 3 m circle. With a
    // centre at 4.0 and ring heights from 3.2 to 5.1 the spread is 1.9, over the 1.8 limit, and
    // the place is refused.
    float lo = h, hi = h;
    for (int a = 0; a < 8; ++a) {
        const float ang = static_cast<float>(a) * (eng::PI / 4.0f);
        const float v = is->height_at(pos + Vec3(std::cos(ang) * 3.0f, 0.0f, std::sin(ang) * 3.0f));
        lo = std::min(lo, v), hi = std::max(hi, v);
    }
    if (hi - lo > 1.8f) return "Слишком неровно";
    auto standing_rock_near = [](const Vec3& p, float extra) {
        for (eng::Node* n : group_nodes("rocks"))
            if (const auto* r = dynamic_cast<const GroundObstacle*>(n);
                r && !r->is_drowned() && r->is_solid() &&
                eng::flat_distance(r->obstacle_foot(), p) < r->obstacle_radius() + extra)
                return true;
        return false;
    };
    if (standing_rock_near(pos, 3.0f)) return "Мешает валун";
    const std::vector<eng::Node3D*> movers = zone_turrets();
    auto structure_near = [&](const Vec3& p, float extra) {
        for (eng::Node* n : group_nodes("structures")) {
            auto* s = dynamic_cast<eng::Node3D*>(n);
            // The camp and its turrets leave their old places, so they must not block the new one.
            if (!s || n == camp || std::find(movers.begin(), movers.end(), s) != movers.end()) continue;
            if (eng::flat_distance(s->get_global_position(), p) < radius_of(n) + extra) return true;
        }
        return false;
    };
    if (structure_near(pos, 3.0f)) return "Мешает постройка";
    // Each turret's future spot is tested with smaller margins than the camp's own. Its height is
    // dropped from the offset because the ground at the new spot decides it.
    for (eng::Node3D* m : movers) {
        Vec3 off = m->get_global_position() - c;
        const Vec3 spot = pos + Vec3(off.x, 0.0f, off.z);
        if (is->height_at(spot) < is->sea_height() + 0.5f) return "Турели лагеря окажутся в воде";
        if (standing_rock_near(spot, 0.8f)) return "Турелям лагеря мешает валун";
        if (structure_near(spot, 1.2f)) return "Турелям лагеря мешает постройка";
    }
    return "";
}

void CampMove::apply(const Vec3& target) {
    GameState* gs = GameState::get();
    eng::Node3D* camp = run_camp();
    IslandLink* is = run_island();
    if (!camp || !is || !is->on_island(target)) return;
    struct Mover {
        eng::Handle<eng::Node3D> node;
        Vec3 off;
        Vec3 from;
    };
    // Offsets and starting points are recorded while the camp still stands at the old place;
    // afterwards they could no longer be derived from its position.
    std::vector<Mover> movers;
    const Vec3 old = camp->get_global_position();
    for (eng::Node3D* t : zone_turrets()) {
        const Vec3 p = t->get_global_position();
        movers.push_back({t, Vec3(p.x - old.x, 0.0f, p.z - old.z), p});
    }
    // The pad is levelled before any height is read below, so the camp and turrets settle on the
    // new ground rather than the old slope.
    is->flatten_pad(target, 3.2f, 6.0f);
    for (eng::Node* n : group_nodes("trees")) {
        auto* tree = dynamic_cast<Tree3D*>(n);
        if (!tree) continue;
        const Vec3 tp = tree->get_global_position();
        bool clear = eng::flat_distance(tp, target) < CLEAR;
        for (const Mover& m : movers) clear = clear || eng::flat_distance(tp, target + m.off) < 1.6f;
        if (clear) tree->clear_for_camp();
    }
    // The camp sits 0.05 m into the ground. The spawn place adds the same 0.05 back and so lies at
    // ground level.
    const Vec3 p(target.x, is->height_at(target) - 0.05f, target.z);
    dust(old + Vec3(0.0f, 0.6f, 0.0f), 20, Color(0.55f, 0.45f, 0.3f));
    camp->set_global_position(p);
    is->set_spawn_place(p + Vec3(0.0f, 0.05f, 0.0f));
    is->move_no_dig_zone(p);
    dust(p + Vec3(0.0f, 0.4f, 0.0f), 24, Color(0.82f, 0.71f, 0.5f));
    if (Sfx* sfx = Sfx::get()) sfx->play_at("build", p, 2.0f, 0.0f);
    squash(camp, 0.5);
    int moved = 0;
    for (const Mover& m : movers) {
        eng::Node3D* t = m.node.get();
        // The handle and the living check skip a turret that has gone since the list was made, and
        // the banner counts only those really moved.
        if (!t || !is_living(t)) continue;
        ++moved;
        dust(m.from + Vec3(0.0f, 0.6f, 0.0f), 10, Color(0.55f, 0.45f, 0.3f));
        Vec3 to = p + m.off;
        to.y = is->height_at(to) - 0.05f;
        t->set_global_position(to);
        dust(to + Vec3(0.0f, 0.2f, 0.0f), 10, Color(0.82f, 0.71f, 0.5f));
        squash(t, 0.45);
    }
    GroundObstacle::mark_changed();  // the creatures' obstacle grid is rebuilt around the new pad
    std::string sub = "Костёр горит на новом месте, выше над водой";
    if (moved > 0) sub += eng::format(" • турели переехали вместе с ним: %d", moved);
    gs->banner.emit("Лагерь перенесён", sub, Color(1.0f, 0.85f, 0.55f));
}

}  // namespace game
