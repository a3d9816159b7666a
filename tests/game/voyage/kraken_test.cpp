#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "game/creatures/enemy_spawner.h"
#include "game/voyage/kraken.h"
#include "game/voyage/kraken_cast.h"
#include "game/voyage/kraken_shadow.h"
#include "game/voyage/kraken_tentacle.h"
#include "game/voyage/sea_foe.h"
#include "game/voyage/sea_run_fixture.h"
#include "game/core/game_state.h"

using eng::Vec3;
using game::Kraken;
using game::Voyage;

namespace {

class KrakenTest : public game_test::SeaRunFixture {
public:
    void SetUp() override {
        SeaRunFixture::SetUp();
        game::KrakenCast::install();
        spawner = add_node<game::EnemySpawner>();
        player->add_to_group("players");
        player->set_global_position(Vec3(0.0f, 1.0f, 40.0f));  // out of reach unless a case moves it
    }
    void TearDown() override {
        Voyage::make_cast = nullptr;
        SeaRunFixture::TearDown();
    }
    // A monster lurking beside the sea's origin, facing +z, no voyage about.
    Kraken* lurker() {
        auto* k = dynamic_cast<Kraken*>(spawner->spawn_kind("kraken", Vec3(0.0f, -6.0f, 0.0f)));
        EXPECT_NE(k, nullptr);
        if (k) k->deep_pos = Vec3(0.0f);
        return k;
    }
    // Surfaced in UP with the eye open, no floor (0 clears it).
    Kraken* surfaced(double floor = 0.0) {
        Kraken* k = lurker();
        k->surface(Vec3(0.0f), 0.0f, floor);
        steps(1.7, 0.05);
        EXPECT_EQ(k->mode, Kraken::UP);
        return k;
    }
    // Steps of 1/20 s until `done` holds (at most `limit` s); the time it took.
    template <class F>
    double until(F done, double limit = 60.0) {
        double t = 0.0;
        while (!done() && t < limit) {
            tree->step_frame(0.05);
            t += 0.05;
        }
        return t;
    }
    game::EnemySpawner* spawner = nullptr;
};

TEST_F(KrakenTest, HitPointsByTeamAndTheFloors) {
    for (auto [players, hp] : {std::pair{1, 270.0}, {2, 459.0}, {3, 648.0}, {4, 837.0}})
        EXPECT_DOUBLE_EQ(Kraken::max_hp_for(players), hp);
    struct Row {
        double hp, max, floor;
    };
    for (const Row& r : {Row{270, 270, 180}, Row{181, 270, 180}, Row{180, 270, 90}, Row{91, 270, 90}, Row{90, 270, 0},
                         Row{459, 459, 306}, Row{400, 459, 306}, Row{306, 459, 153}, Row{153, 459, 0}})
        EXPECT_NEAR(Kraken::floor_for(r.hp, r.max), r.floor, 1e-6) << r.hp << " of " << r.max;
    Kraken* k = lurker();
    EXPECT_DOUBLE_EQ(k->max_hp, 270.0);
    EXPECT_DOUBLE_EQ(k->floor_hp, 270.0) << "nothing hurts it before the first surfacing";
    EXPECT_FALSE(k->is_targetable());
    k->hit(50.0, Vec3(0.0f, 0.0f, 3.0f), k->get_global_position());
    EXPECT_DOUBLE_EQ(k->hp, 270.0);
    EXPECT_TRUE(k->is_in_group("boss"));
    EXPECT_TRUE(k->is_in_group("ship_carry"));
}

// Rise, the eye's rhythm, the bite window and its reach, the dive by time, back to the deep.
TEST_F(KrakenTest, ModesOnTheClock) {
    Kraken* k = lurker();
    k->surface(Vec3(0.0f, -0.6f, 0.0f), 0.0f, 180.0);
    EXPECT_EQ(k->mode, Kraken::RISE);
    EXPECT_NEAR(k->get_global_position().y, -5.6f, 1e-4f);
    EXPECT_EQ(k->boss_status(), "ВСПЛЫВАЕТ");
    EXPECT_NEAR(until([&] { return k->is_targetable(); }), Kraken::RISE_TIME, 0.06) << "hurt only once up";
    EXPECT_EQ(k->mode, Kraken::UP);
    EXPECT_TRUE(k->eye_open);
    EXPECT_EQ(k->boss_status(), "ГЛАЗ ОТКРЫТ — БЕЙ!");
    EXPECT_NEAR(until([&] { return !k->eye_open; }), Kraken::EYE_OPEN, 0.06);
    EXPECT_EQ(k->boss_status(), "глаз закрыт");
    EXPECT_NEAR(until([&] { return k->eye_open; }), Kraken::EYE_SHUT, 0.06);
    // Nobody within reach: no bite. A player 1.8 m ahead and 3 m up is bitten all the same.
    EXPECT_EQ(k->mode, Kraken::UP);
    player->set_global_position(Vec3(0.5f, 3.0f, 1.8f + 3.4f));
    EXPECT_TRUE(k->bite_in_range(player->get_global_position()));
    EXPECT_FALSE(k->bite_in_range(Vec3(0.0f, 0.0f, 1.8f + 3.7f)));
    tree->step_frame(0.05);
    ASSERT_EQ(k->mode, Kraken::BITE);
    EXPECT_NEAR(until([&] { return gs->hp < 100.0; }), Kraken::BITE_WIND, 0.06);
    EXPECT_DOUBLE_EQ(gs->hp, 100.0 - Kraken::BITE_DMG);
    EXPECT_EQ(k->mode, Kraken::UP);
    player->set_global_position(Vec3(0.0f, 1.0f, 40.0f));
    // Twelve seconds up in all, the bite counted, then down in 1.6 s and back to the deep point.
    const double up_so_far = 3.0 + 1.6 + 0.05 + 0.9;
    EXPECT_NEAR(until([&] { return k->mode == Kraken::DIVE; }), Kraken::UP_TIME - up_so_far, 0.15);
    EXPECT_FALSE(k->is_targetable());
    EXPECT_NEAR(until([&] { return k->mode == Kraken::DEEP; }), Kraken::DIVE_TIME, 0.06);
    EXPECT_EQ(k->boss_status(), "под водой");
    steps(8.0, 0.05);
    EXPECT_NEAR(k->get_global_position().y, -6.0f, 0.1f);
}

// The damage table over (source, mode, eye, distance to the eye), with the floor cleared.
TEST_F(KrakenTest, DamageTable) {
    enum Src { TOOL, HARPOON, CANNON };
    struct Row {
        Src src;
        bool ascent, open;
        float from_eye;  // the striker's head from the eye (ascent)
        double dmg, expect;
    };
    const Row rows[] = {
        {TOOL, false, false, 0, 10, 10},    {TOOL, false, true, 0, 10, 20},   {HARPOON, false, false, 0, 40, 40},
        {HARPOON, false, true, 0, 40, 120}, {CANNON, false, true, 0, 60, 60}, {CANNON, false, false, 0, 60, 60},
        {TOOL, true, true, 4.1f, 10, 30},   {TOOL, true, false, 4.1f, 10, 4}, {TOOL, true, true, 4.3f, 10, 0},
        {HARPOON, true, true, 1, 40, 0},    {CANNON, true, false, 1, 60, 0},
    };
    for (const Row& r : rows) {
        Kraken* k = lurker();
        if (r.ascent) {
            k->ascend(Vec3(0.0f), 0.0f);
            steps(2.5, 0.05);
        } else {
            k->surface(Vec3(0.0f), 0.0f, 0.0);
            steps(1.7, 0.05);
        }
        k->eye_open = r.open;
        const Vec3 eye = k->eye_point();
        // A blow's origin is the striker's feet, its head above them.
        const Vec3 from = eye + Vec3(0.0f, -Kraken::HEAD, r.from_eye);
        if (r.src == TOOL) k->hit(r.dmg, from, eye);
        if (r.src == HARPOON) k->harpoon_hit(r.dmg, from);
        if (r.src == CANNON) k->cannon_hit(r.dmg, from);
        EXPECT_NEAR(270.0 - k->hp, r.expect, 1e-9)
            << r.src << " ascent " << r.ascent << " open " << r.open << " at " << r.from_eye;
        if (r.src == CANNON && !r.ascent) {
            EXPECT_EQ(k->eye_open, r.open) << "the cannon leaves the eye as it was";
        }
        k->queue_free();
        tree->step_frame(0.0);
    }
}

// A blow that would cross the floor stops at it, the rest is lost, ink and a dive follow; a harpoon
// into the open eye dives with its own banner unless it reached the floor.
TEST_F(KrakenTest, FloorRuleAndBanners) {
    launch();
    Kraken* k = surfaced(180.0);
    k->eye_open = false;
    k->hit(100.0, Vec3(0.0f, 1.0f, 3.0f), Vec3(0.0f, 1.0f, 2.0f));
    EXPECT_DOUBLE_EQ(k->hp, 180.0);
    EXPECT_EQ(k->mode, Kraken::DIVE);
    ASSERT_FALSE(banners.empty());
    EXPECT_EQ(banners.back(), "Кракен ранен!");
    k->hit(10.0, Vec3(0.0f, 1.0f, 3.0f), Vec3(0.0f, 1.0f, 2.0f));
    EXPECT_DOUBLE_EQ(k->hp, 180.0) << "diving: nothing lands";
    steps(2.0, 0.05);
    // At the floor already: a hit is dropped without effect.
    k->surface(Vec3(0.0f), 0.0f, 180.0);
    steps(1.7, 0.05);
    const size_t n = banners.size();
    k->hit(10.0, Vec3(0.0f, 1.0f, 3.0f), Vec3(0.0f, 1.0f, 2.0f));
    EXPECT_DOUBLE_EQ(k->hp, 180.0);
    EXPECT_EQ(banners.size(), n);
    EXPECT_EQ(k->mode, Kraken::UP);
    // No floor this time: a harpoon into the open eye deals 120 and sends it down with its banner.
    k->surface(Vec3(0.0f), 0.0f, 0.0);
    steps(1.7, 0.05);
    ASSERT_TRUE(k->eye_open);
    k->harpoon_hit(40.0, Vec3(0.0f, 1.0f, 3.0f));
    EXPECT_DOUBLE_EQ(k->hp, 60.0);
    EXPECT_EQ(banners.back(), "Гарпун в глаз!");
    EXPECT_EQ(k->mode, Kraken::DIVE);
    steps(2.0, 0.05);
    // A floor of 30: the same shot stops there and only the wound shows.
    k->surface(Vec3(0.0f), 0.0f, 30.0);
    steps(1.7, 0.05);
    k->harpoon_hit(40.0, Vec3(0.0f, 1.0f, 3.0f));
    EXPECT_DOUBLE_EQ(k->hp, 30.0);
    EXPECT_EQ(banners.back(), "Кракен ранен!");
    EXPECT_EQ(k->mode, Kraken::DIVE);
}

// The ascent: the bridge from the platform to the deck, its box, the warning and shakes on the clock,
// the countdown, and the dive from where it stands.
TEST_F(KrakenTest, AscentWithItsBridge) {
    launch();
    Kraken* k = lurker();
    const eng::Transform3D xf = voyage->flat_xf();
    const Vec3 at = xf.xform(Vec3(Voyage::SHIP_W + static_cast<float>(Kraken::ASC_DIST), 0.0f, 0.3f));
    const Vec3 c = hull->node()->get_global_position();
    k->ascend(at, std::atan2(c.x - at.x, c.z - at.z));
    EXPECT_EQ(k->mode, Kraken::ASCENT);
    steps(1.4, 0.05);
    EXPECT_FALSE(k->has_bridge());
    EXPECT_FALSE(k->is_targetable());
    steps(0.1, 0.05);
    ASSERT_TRUE(k->has_bridge());
    steps(1.0, 0.05);
    EXPECT_NEAR(k->get_global_position().y, 1.6f, 1e-3f);
    // The deck end lies on the deck, 0.7 m short of the centre line.
    const Vec3 end = k->to_global(k->bridge_end());
    const Vec3 mid = hull->node()->get_global_position();  // the monster sails along with the ship
    EXPECT_NEAR(end.y, hull->deck_point(0.0f, 0.0f).y - 0.05f + 0.02f, 0.05f);
    EXPECT_NEAR(std::hypot(end.x - mid.x, end.z - mid.z), 0.7f, 0.1f);
    // The box: on the ramp and the platform; not beside it, not under the water, not on the deck's far side.
    struct Case {
        Vec3 local;
        bool on;
    };
    const Vec3 e = k->bridge_end();
    for (const Case& cs :
         {Case{Vec3(0.0f, 0.5f, 3.3f), true}, Case{Vec3(1.8f, 0.5f, 5.0f), true}, Case{Vec3(2.0f, 0.5f, 5.0f), false},
          Case{Vec3(0.0f, 0.5f, 2.0f), false}, Case{Vec3(0.0f, 3.4f, 4.0f), false}, Case{Vec3(0.0f, e.y - 1.1f, e.z), true},
          Case{Vec3(0.0f, e.y - 1.3f, e.z), false}, Case{Vec3(0.0f, e.y, e.z + 0.7f), false}})
        EXPECT_EQ(k->on_bridge(k->to_global(cs.local)), cs.on) << cs.local.x << " " << cs.local.y << " " << cs.local.z;
    EXPECT_TRUE(voyage->on_bridge(k->to_global(Vec3(0.0f, 0.5f, 3.3f))));
    EXPECT_TRUE(k->near_eye(k->to_global(Vec3(0.0f, 0.5f, 3.3f))));
    EXPECT_FALSE(k->near_eye(k->to_global(Vec3(0.0f, 0.5f, 7.0f))));
    // The eye first opens 1.6 s after the rise; the warning 5.3 s and the shake 6.5 s after it.
    // The hints: climb from the deck; wait at the shut eye; strike at the open one.
    player->set_global_position(hull->deck_point(0.0f, 0.0f));
    EXPECT_EQ(voyage->hud_hint(), "Лезь по щупальцу к глазу Кракена!");
    // Beside the cannon too, where a lone player stands when the arm comes down: the cannon no longer
    // hurts the monster, and its line would hide the climb.
    game_test::arm_deck(hull->node(), *voyage);
    const auto phase = voyage->state;
    voyage->state = game::SeaVoyage::FIGHT;
    ASSERT_TRUE(voyage->cannon_near());
    EXPECT_EQ(voyage->hud_hint(), "Лезь по щупальцу к глазу Кракена!");
    voyage->state = phase;
    player->set_global_position(k->to_global(Vec3(0.0f, 0.5f, 3.3f)));
    EXPECT_FALSE(k->eye_open);
    EXPECT_EQ(voyage->hud_hint(), "Глаз закрыт — жди, сейчас откроется");
    const double risen = 2.5;
    double t = risen + until([&] { return k->eye_open; });
    EXPECT_EQ(voyage->hud_hint(), "У ГЛАЗА!  бей, когда он открыт (×3)");
    EXPECT_NEAR(t, Kraken::ASC_RISE + Kraken::EYE_SHUT, 0.11);
    EXPECT_NE(k->boss_status().find("ЛЕЗЬ К ГЛАЗУ — БЕЙ!  •  29 с"), std::string::npos) << k->boss_status();
    t += until([&] { return k->shake_clock() >= Kraken::SHAKE_EVERY - Kraken::SHAKE_WARN; });
    EXPECT_NEAR(t, Kraken::ASC_RISE + 5.3, 0.11);
    EXPECT_DOUBLE_EQ(gs->hp, 100.0);
    t += until([&] { return gs->hp < 100.0; });
    EXPECT_NEAR(t, Kraken::ASC_RISE + Kraken::SHAKE_EVERY, 0.11) << "shaken on the bridge";
    EXPECT_DOUBLE_EQ(gs->hp, 100.0 - Kraken::SHAKE_DMG);
    // Three more shakes, then the countdown runs out and it dives from its full height.
    t += until([&] { return k->mode != Kraken::ASCENT; });
    EXPECT_NEAR(t, Kraken::ASC_RISE + Kraken::ASC_TIME, 0.11);
    EXPECT_DOUBLE_EQ(gs->hp, 100.0 - 4 * Kraken::SHAKE_DMG);
    EXPECT_EQ(k->mode, Kraken::DIVE);
    EXPECT_EQ(banners.back(), "Кракен стряхнул мостик!");
    EXPECT_FALSE(k->has_bridge());
    tree->step_frame(0.05);
    EXPECT_GT(k->get_global_position().y, 1.5f) << "the dive eases from where it stood";
}

// The extra value carries the mode and the eye; a copy decodes them and refuses what no host sends.
TEST_F(KrakenTest, ExtraValueRoundTripAndRefusals) {
    for (int m = 0; m <= Kraken::ASCENT; ++m)
        for (bool open : {false, true}) {
            Kraken::M got = Kraken::DEEP;
            bool eye = !open;
            const double v = m + (open ? 10.0 : 0.0);
            ASSERT_TRUE(Kraken::decode_extra(v, got, eye)) << v;
            EXPECT_EQ(got, m);
            EXPECT_EQ(eye, open);
        }
    Kraken::M got = Kraken::UP;
    bool eye = true;
    for (double bad : {6.0, 7.0, 8.0, 9.0, 16.0, 19.0, 25.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(Kraken::decode_extra(bad, got, eye)) << bad;
        EXPECT_EQ(got, Kraken::UP);
    }
    Kraken* host = surfaced();
    host->eye_open = true;
    EXPECT_DOUBLE_EQ(host->net_extra(), 12.0);
    spawner->spawn_puppet = true;
    auto* copy = dynamic_cast<Kraken*>(spawner->spawn_kind("kraken", Vec3(20.0f, -6.0f, 0.0f)));
    spawner->spawn_puppet = false;
    ASSERT_NE(copy, nullptr);
    copy->net_snapshot(Vec3(20.0f, 1.0f, 0.0f), 0.0, 200.0, 0, 15.0);
    tree->step_frame(0.05);
    EXPECT_EQ(copy->shown_mode(), Kraken::ASCENT);
    EXPECT_TRUE(copy->eye_open);
    EXPECT_TRUE(copy->is_ascent());
    copy->net_snapshot(Vec3(20.0f, 1.0f, 0.0f), 0.0, 200.0, 0, 8.0);
    steps(2.0, 0.05);
    EXPECT_EQ(copy->shown_mode(), Kraken::ASCENT) << "a refused value changes nothing";
    EXPECT_TRUE(copy->has_bridge()) << "the copy builds its own bridge from its mode";
    EXPECT_TRUE(copy->is_targetable());
    EXPECT_EQ(copy->mode, Kraken::DEEP) << "a copy never runs the host's modes";
}

TEST_F(KrakenTest, ShadowLooks) {
    auto* s = add_node<game::KrakenShadow>();
    s->set_size(eng::Vec2(10.0f, 15.0f));
    EXPECT_FLOAT_EQ(s->blob()->get_scale().x, 10.0f);
    EXPECT_FLOAT_EQ(s->blob()->get_scale().z, 15.0f);
    EXPECT_NEAR(s->arm(6)->get_position().x, std::sin(1.1f) * 0.35f * 9.0f, 1e-4f) << "laid out for 9 x 14";
    s->alpha = 0.01f;
    s->eye = 1.0f;
    tree->step_frame(0.05);
    EXPECT_FALSE(s->is_visible());
    s->alpha = 0.85f;
    float lo = 1.0f, hi = 0.0f;
    for (int i = 0; i < 80; ++i) {
        tree->step_frame(0.05);
        lo = std::min(lo, s->spot_alpha());
        hi = std::max(hi, s->spot_alpha());
    }
    EXPECT_TRUE(s->is_visible());
    EXPECT_FLOAT_EQ(s->eye_alpha(), 0.85f);
    EXPECT_FLOAT_EQ(s->blob_alpha(), 0.62f * 0.85f);
    EXPECT_NEAR(lo, 0.2125f, 0.01f);
    EXPECT_NEAR(hi, 0.51f, 0.01f);
}

// The whole fight through the director: each round's tentacles are cut down, the monster surfaces, is
// hurt from the deck, rises on its bridge at the end, is killed at the eye, and the ship sails on.
TEST_F(KrakenTest, FightIsWonFromTheDeckAndTheBridge) {
    voyage->apply_start(Vec3(0.0f, 0.0f, -600.0f + 170.0f), eng::PI);  // the fight begins at once
    steps(3.0);
    for (int i = 0; i < 20 && voyage->state != game::SeaVoyage::FIGHT; ++i) steps(0.1);
    ASSERT_EQ(voyage->state, game::SeaVoyage::FIGHT);
    ASSERT_NE(voyage->cast, nullptr);
    double t = 0.0;
    int ascents = 0;
    bool was_ascent = false;
    Kraken* k = dynamic_cast<game::KrakenCast*>(voyage->cast)->monster();
    ASSERT_NE(k, nullptr);
    eng::Handle<Kraken> kh(k);
    while (voyage->state == game::SeaVoyage::FIGHT && t < 400.0) {
        tree->step_frame(1.0 / 30.0);
        t += 1.0 / 30.0;
        if (std::fmod(t, 0.5) < 1.0 / 30.0)
            for (game::KrakenTentacle* c : game::KrakenTentacle::living(tree.get()))
                if (c->is_targetable()) c->hit(12.0, voyage->pos, c->aim_point());
        Kraken* m = kh.get();
        if (!m || !m->is_targetable()) continue;
        if (m->is_ascent() && !was_ascent) ++ascents;
        was_ascent = m->is_ascent();
        // Twice a second a blow of 12: from the deck at the rail, or on the bridge's platform.
        if (std::fmod(t, 0.5) < 1.0 / 30.0) {
            const Vec3 from = m->is_ascent() ? m->to_global(Vec3(0.0f, 0.5f, 3.3f)) : m->to_global(Vec3(0.0f, 1.2f, 3.0f));
            m->hit(12.0, from, m->eye_point());
        }
    }
    EXPECT_EQ(voyage->state, game::SeaVoyage::SAIL) << "won after " << t << " s";
    EXPECT_GE(voyage->round_n, 3) << "two surfacings and the ascent";
    EXPECT_EQ(ascents, 1);
    EXPECT_LT(t, 200.0);
    steps(4.0);
    EXPECT_FALSE(kh) << "it sank and freed itself";
}

}  // namespace
