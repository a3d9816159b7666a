#include "game/ui/hud.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../core/core_fixture.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/replication/team_play.h"
#include "game/build/camp.h"
#include "game/creatures/enemy.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/touch_mode.h"
#include "game/ui/aim_prompt.h"

using namespace game;
using eng::Vec3;

namespace {

class FakeClock : public eng::Node, public DayClock {
public:
    double left = 180.0, prog = 0.0;
    int clock_phase() const override { return 0; }
    double elapsed() const override { return 180.0 - left; }
    double time_left() const override { return left; }
    double progress() const override { return prog; }
    void set_running(bool) override {}
};

class FakeBoss : public eng::Node3D, public Living, public Health, public Named, public BossStatus {
public:
    double hp = 100.0, max_hp = 100.0;
    bool alive = true;
    std::string name = "Краб-Король", status;
    bool is_alive() const override { return alive; }
    double hp_ratio() const override { return hp / max_hp; }
    double health() const override { return hp; }
    double max_health() const override { return max_hp; }
    std::string shown_name() const override { return name; }
    std::string boss_status() const override { return status; }
};

class FakeVoyage : public eng::Node, public VoyageInfo {
public:
    VoyageView v;
    VoyageView voyage_view() const override { return v; }
};

class FakeTrader : public eng::Node, public TraderInfo {
public:
    TraderView v;
    TraderView trader_view() const override { return v; }
};

class FakeYard : public eng::Node3D, public ShipyardInfo {
public:
    double prog = 0.0;
    int stage_count() const override { return 6; }
    double progress() const override { return prog; }
    bool standing() const override { return true; }
};

class HudTest : public game_test::CoreFixture {
public:
    void SetUp() override {
        CoreFixture::SetUp();
        hud = add_node<Hud>();
    }
    // Frames of `dt` through the tree, the clock following.
    void run(double seconds, double dt = 1.0 / 60.0) {
        for (double t = 0.0; t < seconds - 1e-9; t += dt) {
            clock.advance(dt);
            tree->step_frame(dt);
        }
    }
    float alpha(eng::Control* c) const { return c->get_modulate().a; }
    // A networked game's overlay, its team list filled from net->peers.
    game::NetGame* add_team() {
        net->my_id = 1;
        net->set_transport([](int, const std::string&, const eng::Array&) {});
        auto* ng = add_node<game::NetGame>();
        ng->setup(nullptr);
        ng->set_waiting(false);
        return ng;
    }
    void set_members(int members) {
        net->in_room = net->active = net->is_host = members > 0;
        net->peers.clear();
        for (int p = 1; p <= members; ++p) net->peers[p] = {"Игрок" + std::to_string(p), {p, 1, 1}};
    }
    // Everything that can stand at the top of the screen: a boss, a yard, the camp far behind, the sea,
    // a voyage in its fight and a team list.
    struct TopOfTheScreen {
        FakeBoss* boss;
        std::shared_ptr<SeaView> sea;
        FakeVoyage* voyage;
        game::NetGame* team;
    };
    TopOfTheScreen fill_the_top() {
        TopOfTheScreen top{add_node<FakeBoss>("boss"), std::make_shared<SeaView>(), add_node<FakeVoyage>(), nullptr};
        top.boss->name = "Кракен";
        top.boss->status = "лезь по щупальцу — глаз закрыт  •  29 с";
        top.boss->hp = 339.0;
        top.boss->max_hp = 459.0;
        gs->set_shipyard(add_node<FakeYard>());
        gs->set_camp(add_node<Camp>());
        auto* player = add_node<game_test::FakePlayer>();
        gs->set_player(player);
        player->set_position({0, 0, 120});
        top.sea->exists = true;
        hud->sea_view = [sea = top.sea] { return *sea; };
        gs->set_voyage(top.voyage);
        top.voyage->v.ship = true;
        top.voyage->v.ship_hp = top.voyage->v.ship_max_hp = 600.0;
        top.voyage->v.round_n = 3;
        top.voyage->v.tentacles_left = 9;
        top.team = add_team();
        return top;
    }
    // A window of this size, and frames enough for everything that eases into place.
    void settle_at(eng::IVec2 window) {
        eng::Gui::get().set_window_size(window);
        for (int f = 0; f < 90; ++f) {
            run(1.0 / 60.0);
            eng::Gui::get().update(tree->get_root());  // lays the controls out, as drawing does
        }
    }
    Hud* hud = nullptr;
};

}  // namespace

TEST(HudPhaseLine, FormatsEveryPhase) {
    struct Case {
        int phase;
        double left;
        int hostiles;
        const char* text;
    } cases[] = {
        {GameState::DAY, 180.0, 0, "День  3:00  до вечера"},
        {GameState::EVENING, 75.5, 0, "Вечер  1:15  до ночи"},
        {GameState::NIGHT, 59.9, 2, "Ночь  0:59  до рассвета  •  врагов: 2"},
        {GameState::NIGHT, 59.9, 0, "Ночь  0:59  до рассвета"},
        {GameState::DAWN, 9.99, 4, "Рассвет  0:09"},
        {GameState::DAY, -3.0, 0, "День  0:00  до вечера"},
    };
    for (const Case& c : cases) EXPECT_EQ(Hud::phase_line(c.phase, c.left, c.hostiles), c.text);
}

TEST(HudAimPrompt, EveryRow) {
    auto make = [](AimTarget::Kind k, auto&& fill) {
        AimTarget t;
        t.kind = k;
        fill(t);
        return t;
    };
    AimTarget ancient = make(AimTarget::TREE, [](AimTarget& t) { t.ratio = 0.7; t.ancient = true; });
    AimTarget snag = make(AimTarget::TREE, [](AimTarget& t) { t.snag = true; });
    AimTarget ore = make(AimTarget::ROCK, [](AimTarget& t) { t.ratio = 0.4; t.ore = true; });
    AimTarget stone = make(AimTarget::DIG, [](AimTarget& t) { t.dig = "stone"; t.dig_progress = 0.25; });
    AimTarget turret = make(AimTarget::TURRET, [](AimTarget& t) {
        t.name = "Арбалет";
        t.ratio = 0.5;
        t.hp = 49.2;
        t.max_hp = 100.0;
        t.reload = 0.374;
        t.repair_wood = 1;
    });
    AimTarget loaded = turret;
    loaded.hp = 100.0;
    loaded.reload = 1.0;
    AimTarget yard = make(AimTarget::SHIPYARD, [](AimTarget& t) { t.hp = 250.0; t.max_hp = 300.0; t.ship_stage = 2; });
    AimTarget broken = yard;
    broken.ship_broken = true;
    AimTarget crab = make(AimTarget::CREATURE, [](AimTarget& t) { t.name = "Краб"; t.ratio = 0.3; });
    auto dig = [&](const char* word) { return make(AimTarget::DIG, [word](AimTarget& t) { t.dig = word; }); };
    auto spot = [&](const char* kind, bool full) {
        return make(AimTarget::FORAGE, [kind, full](AimTarget& t) {
            t.forage = kind;
            t.full = full;
        });
    };
    struct Case {
        AimTarget t;
        int tool;
        bool touch;
        double ring;
        const char* text;
    } cases[] = {
        {ancient, 2, false, 0.7, "Вековой дуб  •  1 — взять топор  (вековое бревно — на мачту)"},
        {snag, 0, false, 1.0, "Сухостой (смола)  •  ЛКМ — рубить"},
        {ore, 2, false, 0.4, "Рудная глыба (железная руда)  •  ЛКМ — дробить камень"},
        {ore, 1, false, 0.4, "Рудная глыба (железная руда)  •  3 — взять кирку"},
        {stone, 1, false, 0.75, "ЛКМ — копать камень (киркой быстрее — 3)"},
        {stone, 2, false, 0.75, "ЛКМ — копать камень"},
        {turret, 0, false, 0.5, "Арбалет  50 / 100  •  перезарядка 37%\nЛКМ — починить (1 дерево)"},
        {turret, 1, false, 0.5, "Арбалет  50 / 100  •  перезарядка 37%\n1 — взять топор, чтобы починить"},
        {loaded, 0, false, 0.5, "Арбалет  100 / 100  •  заряжен"},
        {yard, 0, true, 1.0, "Верфь  250 / 300  •  корабль: этап 2 / 6  •  «Верфь» — открыть"},
        {broken, 0, true, 1.0, "Верфь разбита  •  «Верфь» — починить"},
        {broken, 0, false, 1.0, "Верфь разбита  •  E — починить"},
        {crab, 0, false, 0.3, "Краб  •  ЛКМ — бить"},
        // A touch screen names its attack button where a mouse would click.
        {crab, 0, true, 0.3, "Краб  •  «Удар» — бить"},
        {snag, 0, true, 1.0, "Сухостой (смола)  •  «Удар» — рубить"},
        {ore, 2, true, 0.4, "Рудная глыба (железная руда)  •  «Удар» — дробить камень"},
        {stone, 1, true, 0.75, "«Удар» — копать камень (киркой быстрее — 3)"},
        {turret, 0, true, 0.5, "Арбалет  50 / 100  •  перезарядка 37%\n«Удар» — починить (1 дерево)"},
        {make(AimTarget::DOUSED_TORCH, [](AimTarget&) {}), 0, true, 1.0, "Факел погас  •  «Удар» — зажечь"},
        {dig("peat"), 1, true, 1.0, "«Удар» — копать торф (топливо для факелов)"},
        {dig("filling"), 1, false, 1.0, "Яма засыпается…"},
        {dig("camp"), 1, false, 1.0, "У костра копать нельзя"},
        {dig("mystery"), 1, false, 1.0, ""},
        // Hives, bushes and gull nests give up their food to any tool; an empty one says so.
        {spot("hive", true), 1, false, 1.0, "Улей  •  ЛКМ — собрать мёд"},
        {spot("hive", false), 0, false, 0.0, "Улей пуст — мёд ещё не набрался"},
        {spot("berry", true), 2, true, 1.0, "Малина  •  «Удар» — собрать ягоды"},
        {spot("berry", false), 0, false, 0.0, "Куст обобран — ягоды ещё не созрели"},
        {spot("gullnest", true), 0, false, 1.0, "Гнездо чаек  •  ЛКМ — взять яйца"},
        {spot("gullnest", false), 0, false, 0.0, "Гнездо пусто"},
    };
    for (const Case& c : cases) {
        AimView v = aim_prompt(c.t, c.tool, c.touch);
        EXPECT_EQ(v.text, c.text);
        EXPECT_NEAR(v.ring, c.ring, 1e-9) << c.text;
    }
    EXPECT_EQ(wood_count_text(2), "2 дерева");
    EXPECT_EQ(wood_count_text(5), "5 деревьев");
    EXPECT_EQ(wood_count_text(11), "11 деревьев");
    EXPECT_EQ(wood_count_text(21), "21 дерево");
}

TEST(HudCompass, AngleAndDistance) {
    double a = 0.0, d = 0.0;
    // Facing −Z: a target ahead is 0, to the right (+X) a quarter turn, behind half a turn.
    Hud::compass_to({0, 0, 0}, {0, 0, -1}, {0, 5, -20}, a, d);
    EXPECT_NEAR(a, 0.0, 1e-6);
    EXPECT_NEAR(d, 20.0, 1e-5);
    Hud::compass_to({0, 0, 0}, {0, 0, -1}, {7, 0, 0}, a, d);
    EXPECT_NEAR(a, M_PI / 2, 1e-6);
    Hud::compass_to({0, 0, 0}, {0, 0, -1}, {0, 0, 3}, a, d);
    EXPECT_NEAR(std::fabs(a), M_PI, 1e-6);
}

TEST(HudTrail, FallsSlowlyRisesAtOnce) {
    EXPECT_DOUBLE_EQ(Hud::trail_step(1.0, 0.6, 0.25, 0.5), 0.875);
    EXPECT_DOUBLE_EQ(Hud::trail_step(0.62, 0.6, 0.25, 0.5), 0.6);
    EXPECT_DOUBLE_EQ(Hud::trail_step(0.3, 0.8, 0.25, 0.5), 0.8);
}

TEST_F(HudTest, ChipsPopOnGainOnlyAndOreShowsWhileHeld) {
    run(0.1);
    eng::Control* wood = hud->chip("wood");
    ASSERT_NE(wood, nullptr);
    gs->add_resource("wood", 3);
    run(0.03);
    EXPECT_GT(wood->get_scale().x, 1.0f);
    run(0.4);
    EXPECT_FLOAT_EQ(wood->get_scale().x, 1.0f);
    EXPECT_EQ(hud->chip_count("wood")->get_text(), "3");
    gs->add_resource("wood", -2);
    run(0.03);
    EXPECT_FLOAT_EQ(wood->get_scale().x, 1.0f);
    EXPECT_EQ(hud->chip_count("wood")->get_text(), "1");

    EXPECT_FALSE(hud->chip("ore")->is_visible());
    gs->add_resource("ore", 1);
    EXPECT_TRUE(hud->chip("ore")->is_visible());
    gs->add_resource("ore", -1);
    EXPECT_FALSE(hud->chip("ore")->is_visible());
}

TEST_F(HudTest, BannersFadeInHoldAndAreReplaced) {
    // The opening banner starts to show 0.8 s after the start.
    run(0.75);
    EXPECT_FLOAT_EQ(alpha(hud->banner_title()), 0.0f);
    run(0.4);
    EXPECT_GT(alpha(hud->banner_title()), 0.0f);
    // A new banner replaces it at once, from invisible.
    hud->show_banner("Ночь 1", "", eng::Color(1, 1, 1), 0.0);
    EXPECT_EQ(hud->banner_title()->get_text(), "Ночь 1");
    EXPECT_FLOAT_EQ(alpha(hud->banner_title()), 0.0f);
    // No subtitle: 0.6 in, 2.6 hold, 1.0 out (0.25 of sub lag in between).
    run(0.6 + 0.25 + 2.5);
    EXPECT_FLOAT_EQ(alpha(hud->banner_title()), 1.0f);
    run(0.2 + 1.0);
    EXPECT_FLOAT_EQ(alpha(hud->banner_title()), 0.0f);
    // With a subtitle the hold is 3.4 s.
    gs->banner.emit("Рассвет", "Выжил!", eng::Color(1, 1, 1));
    run(0.85 + 3.3);
    EXPECT_FLOAT_EQ(alpha(hud->banner_sub()), 1.0f);
    run(0.2 + 1.0);
    EXPECT_FLOAT_EQ(alpha(hud->banner_sub()), 0.0f);
}

// Banners raised in one frame never hide each other: the dawn's report shows whole, then the boss that
// left at dawn; one of a later frame still replaces the banner on screen at once.
TEST_F(HudTest, BannersOfOneFrameShowInTurn) {
    run(3.0);
    gs->banner.emit("Рассвет!", "Ты пережил ночь", eng::Color(1, 1, 1));
    gs->banner.emit("Краб-Король ушёл в море", "Он вернётся через 5 ночей — сильнее", eng::Color(1, 0.6f, 0.45f));
    EXPECT_EQ(hud->banner_title()->get_text(), "Рассвет!");
    EXPECT_EQ(hud->banners_waiting(), 1u);
    const double whole = 0.85 + 3.4 + 1.0;  // in, held, out
    run(whole - 0.1);
    EXPECT_EQ(hud->banner_title()->get_text(), "Рассвет!");
    EXPECT_GT(alpha(hud->banner_title()), 0.0f) << "still fading out";
    run(0.2);
    EXPECT_EQ(hud->banner_title()->get_text(), "Краб-Король ушёл в море");
    EXPECT_EQ(hud->banner_sub()->get_text(), "Он вернётся через 5 ночей — сильнее");
    run(1.0);
    EXPECT_FLOAT_EQ(alpha(hud->banner_title()), 1.0f);
    run(whole);
    EXPECT_FLOAT_EQ(alpha(hud->banner_title()), 0.0f);
    EXPECT_EQ(hud->banners_waiting(), 0u);
    // A later frame's banner takes the screen at once, and what waited behind the old one is dropped.
    gs->banner.emit("А", "", eng::Color(1, 1, 1));
    gs->banner.emit("Б", "", eng::Color(1, 1, 1));
    run(0.5);
    gs->banner.emit("В", "", eng::Color(1, 1, 1));
    EXPECT_EQ(hud->banner_title()->get_text(), "В");
    EXPECT_EQ(hud->banners_waiting(), 0u);
    run(0.85 + 2.6 + 1.0 + 0.1);
    EXPECT_EQ(hud->banner_title()->get_text(), "В");
    EXPECT_FLOAT_EQ(alpha(hud->banner_title()), 0.0f);
}

// A run that ends (the tree paused under the end-of-run screen) still lets the banner play out.
TEST_F(HudTest, BannerFadesOutWhileThePauseHolds) {
    run(0.1);
    gs->banner.emit("Лагерь атакуют!", "", eng::Color(1, 0.5f, 0.4f));
    run(1.0);
    ASSERT_FLOAT_EQ(alpha(hud->banner_title()), 1.0f);
    tree->set_pause(true);
    run(0.6 + 2.6 + 1.0);
    EXPECT_FLOAT_EQ(alpha(hud->banner_title()), 0.0f) << "not frozen on screen";
}

TEST_F(HudTest, PhaseLineFollowsTheClockAndCountsHostiles) {
    run(0.02);
    EXPECT_EQ(hud->phase_label()->get_text(), "");  // no day clock
    auto* c = add_node<FakeClock>();
    gs->set_cycle(c);
    gs->phase = GameState::NIGHT;
    c->left = 59.9;
    // Two of the night's creatures; the island's own (a boar, a nest's guard) are not counted.
    add_node<Enemy>();
    add_node<Enemy>();
    for (int i = 0; i < 2; ++i) add_node<Enemy>()->wild = true;
    run(0.02);
    EXPECT_EQ(hud->phase_label()->get_text(), "Ночь  0:59  до рассвета  •  врагов: 2");
    EXPECT_GT(hud->vignette_night(), 0.99);
}

TEST_F(HudTest, LowHealthPulsesAndHurtsFlash) {
    run(0.1);
    EXPECT_DOUBLE_EQ(hud->vignette_amount(), 0.0);
    gs->hp = 50.0;
    run(0.1);
    EXPECT_DOUBLE_EQ(hud->vignette_amount(), 0.0);  // 35 or more: no pulse
    gs->hurt.emit(5.0);
    run(1.0 / 60.0);
    EXPECT_NEAR(hud->vignette_amount(), 0.9, 0.05);
    run(0.6);
    EXPECT_DOUBLE_EQ(hud->vignette_amount(), 0.0);  // the flash is gone after 0.56 s
    gs->hp = 0.0;
    for (int i = 0; i < 120; ++i) {
        run(1.0 / 60.0);
        EXPECT_GE(hud->vignette_amount(), 0.2 - 1e-9);
        EXPECT_LE(hud->vignette_amount(), 0.7 + 1e-9);
    }
}

TEST_F(HudTest, StaminaStripFadesInByTime) {
    run(0.1);
    EXPECT_DOUBLE_EQ(hud->stamina_alpha(), 0.0);
    gs->stamina = 50.0;
    run(1.0 / 3.0, 1.0 / 30.0);  // a third of a second at 30 fps
    EXPECT_NEAR(hud->stamina_alpha(), 1.0, 1e-9);
    gs->stamina = GameState::MAX_STAMINA;
    run(1.0 / 6.0, 1.0 / 120.0);  // half the fade at 120 fps
    EXPECT_NEAR(hud->stamina_alpha(), 0.5, 0.02);
}

TEST_F(HudTest, AimPromptFadesAndWhileBuildingHides) {
    AimTarget target;
    target.kind = AimTarget::TREE;
    target.ratio = 0.5;
    hud->aim_target = [&] { return target; };
    run(0.5);
    EXPECT_GT(hud->aim(), 0.99);
    EXPECT_NEAR(hud->ring(), 0.5, 0.01);
    EXPECT_EQ(hud->prompt_label()->get_text(), "ЛКМ — рубить");
    gs->building = true;
    run(0.5);
    EXPECT_LT(hud->aim(), 0.01);
    gs->building = false;
    target = AimTarget{};
    run(0.5);
    EXPECT_LT(hud->aim(), 0.01);
    EXPECT_EQ(hud->prompt_label()->get_text(), "ЛКМ — рубить");  // the last text fades out
}

TEST_F(HudTest, HealLineAndTouchWording) {
    run(0.02);
    EXPECT_FALSE(hud->heal_label()->is_visible());
    gs->add_resource("bandage", 2);
    run(0.02);
    EXPECT_EQ(hud->heal_label()->get_text(), "Бинты 2 — H");
    TouchMode::enabled = true;
    run(0.02);
    EXPECT_EQ(hud->heal_label()->get_text(), "Бинты 2 — кнопка «Бинт»");
    gs->add_resource("honey", 1);
    run(0.02);
    EXPECT_NE(hud->heal_label()->get_text().find("кнопка «Лечение»"), std::string::npos);
    gs->dead = true;
    run(0.02);
    EXPECT_FALSE(hud->heal_label()->is_visible());
}

// In a networked game the team feed shares the lower-left corner with the heal line: its lines stand
// above the line while it shows and back in their place once it goes, at every small window.
TEST_F(HudTest, TeamFeedKeepsAboveTheHealLine) {
    auto* ng = add_team();
    set_members(2);
    TeamPlay* team = ng->team.get();
    ASSERT_NE(team, nullptr);
    team->feed("Вместе: держи E — поднять упавшего, G — передать ресурсы, СКМ / Q — метка, T — фразы", eng::Color(1, 1, 1),
               100.0);
    team->feed("Аня: Помогите!", eng::Color(1, 1, 1), 100.0);
    auto lowest_line = [&] {
        eng::Rect2 low;
        const eng::Control* column = team->feed_column();
        for (int i = 0; i < column->get_child_count(); ++i)
            if (auto* l = dynamic_cast<eng::Label*>(column->get_child(i)); l && l->get_global_rect().end().y > low.end().y)
                low = l->get_global_rect();
        return low;
    };
    for (const eng::IVec2& window : {eng::IVec2(800, 480), eng::IVec2(1024, 600), eng::IVec2(1280, 720)}) {
        const std::string at = std::to_string(window.x) + "x" + std::to_string(window.y);
        gs->add_resource("honey", 2);
        settle_at(window);
        ASSERT_TRUE(hud->heal_label()->is_visible()) << at;
        const eng::Rect2 heal = hud->heal_label()->get_global_rect();
        EXPECT_FALSE(lowest_line().intersection(heal).has_area()) << at << ": a feed line over the heal line";
        EXPECT_LE(lowest_line().end().y, heal.position.y) << at;
        gs->add_resource("honey", -2);
        settle_at(window);
        ASSERT_FALSE(hud->heal_label()->is_visible()) << at;
        EXPECT_NEAR(lowest_line().end().y, eng::Gui::get().get_view_size().y - TeamPlay::FEED_BOTTOM, 1.0f) << at;
    }
    eng::Gui::get().reset();
}

// A networked run opens with two feed lines wider than the room left of the hotbar: they wrap short of
// it, so the tool's name over the slots stays clear, and the controls hint of the first seconds keeps
// above them without reaching the prompt under the crosshair. Alone the hint keeps its place.
TEST_F(HudTest, OpeningFeedKeepsClearOfTheHotbarAndTheControlsHint) {
    auto ink = [](const eng::Label* l) {
        eng::Rect2 r = l->get_ink_rect();
        r.position += l->get_global_rect().position;
        return r;
    };
    settle_at(eng::IVec2(1280, 720));
    EXPECT_NEAR(hud->controls_hint()->get_global_rect().end().y, 720.0f - Hud::CONTROLS_BOTTOM, 0.5f);
    auto* ng = add_team();
    set_members(2);
    TeamPlay* team = ng->team.get();
    ASSERT_NE(team, nullptr);
    const std::string lines[] = {
        "Твоя роль — Строитель: Постройки и ремонт лагеря на 20% дешевле, турели чинит вдвое сильнее за 1 дерево",
        "Вместе: держи E — поднять упавшего, G — передать ресурсы, СКМ / Q — метка, T — фразы"};
    for (const std::string& l : lines) team->feed(l, eng::Color(1, 1, 1), 100.0);
    for (const eng::IVec2& window : {eng::IVec2(800, 480), eng::IVec2(1024, 600), eng::IVec2(1280, 720)}) {
        const std::string at = std::to_string(window.x) + "x" + std::to_string(window.y);
        settle_at(window);
        ASSERT_TRUE(hud->controls_hint()->is_visible()) << at;
        const eng::Rect2 name = ink(hud->tool_name_label()), hint = ink(hud->controls_hint());
        ASSERT_TRUE(name.has_area()) << at;
        const float hotbar_left = hud->hotbar()->get_global_rect().position.x;
        EXPECT_EQ(team->feed_lines(), std::vector<std::string>(std::begin(lines), std::end(lines))) << at;
        const eng::Control* column = team->feed_column();
        for (int i = 0; i < column->get_child_count(); ++i) {
            const auto* l = dynamic_cast<const eng::Label*>(column->get_child(i));
            ASSERT_NE(l, nullptr);
            const eng::Rect2 r = ink(l);
            EXPECT_LT(r.end().x, hotbar_left) << at << ": line " << i << " runs under the hotbar";
            EXPECT_FALSE(r.intersection(name).has_area()) << at << ": line " << i << " over the tool's name";
            EXPECT_FALSE(r.intersection(hint).has_area()) << at << ": line " << i << " over the controls hint";
            EXPECT_LE(l->get_global_rect().end().y, eng::Gui::get().get_view_size().y - TeamPlay::FEED_BOTTOM + 0.5f)
                << at << ": line " << i << " below the feed's bottom edge";
            EXPECT_GE(l->get_global_rect().size.y, static_cast<float>(l->get_line_count()) * 18.0f) << at;
        }
        EXPECT_GT(hint.position.y, ink(hud->prompt_label()).end().y) << at << ": the hint on the prompt";
    }
    eng::Gui::get().reset();
}

TEST_F(HudTest, BossBarStartsFullAndTrailCatchesUp) {
    auto* boss = add_node<FakeBoss>("boss");
    run(0.05);
    EXPECT_DOUBLE_EQ(hud->boss_shown(), 1.0);
    boss->hp = 60.0;
    run(0.5);
    EXPECT_NEAR(hud->boss_shown(), 0.6, 0.01);
    EXPECT_GT(hud->boss_trail(), 0.8);
    run(1.2);
    EXPECT_NEAR(hud->boss_trail(), 0.6, 0.01);
    boss->alive = false;
    run(0.02);
    // A dead boss hides the bar; a new one starts from its own value.
    boss->alive = true;
    boss->hp = 30.0;
    run(1.0 / 60.0);
    EXPECT_NEAR(hud->boss_shown(), 0.3, 1e-9);
}

TEST_F(HudTest, CampCompassShowsBeyondTwelveMetres) {
    auto* camp = add_node<Camp>();
    gs->set_camp(camp);
    auto* player = add_node<game_test::FakePlayer>();
    gs->set_player(player);
    player->set_position({0, 0, 8});
    run(1.0);
    EXPECT_LT(hud->compass_alpha(), 0.01);
    player->set_position({0, 0, 30});  // the camp is straight ahead (−Z)
    run(1.5);
    EXPECT_GT(hud->compass_alpha(), 0.99);
    EXPECT_NEAR(hud->compass_angle(), 0.0, 1e-6);
}

TEST_F(HudTest, ShipTextRules) {
    EXPECT_EQ(Hud::ship_text(), "");
    auto* yard = add_node<FakeYard>();
    gs->set_shipyard(yard);
    gs->ship_stage = 3;
    yard->prog = 0.5;
    EXPECT_EQ(Hud::ship_text(), "Корабль 3 / 6: Обшивка 50%");
    auto* voyage = add_node<FakeVoyage>();
    gs->set_voyage(voyage);
    struct Case {
        VoyageView::Phase state;
        const char* text;
    } at_sea[] = {
        {VoyageView::LAUNCH, "Корабль в море"},
        {VoyageView::CRUISE, "Корабль в море"},
        {VoyageView::FIGHT, "Бой с Кракеном  •  волна 2  •  щупалец: 3"},
        {VoyageView::SAIL, "Курс на Большую землю"},
        {VoyageView::ARRIVE, "Курс на Большую землю"},
        {VoyageView::DONE, "Корабль 3 / 6: Обшивка 50%"},
    };
    voyage->v.round_n = 2;
    voyage->v.tentacles_left = 3;
    for (const Case& c : at_sea) {
        voyage->v.state = c.state;
        EXPECT_EQ(Hud::ship_text(), c.text);
    }
    voyage->v.state = VoyageView::IDLE;
    gs->ship_broken = true;
    EXPECT_EQ(Hud::ship_text(), "Верфь разбита — почини!");
    gs->ship_stage = 6;
    EXPECT_EQ(Hud::ship_text(), "Корабль готов!  •  E у верфи — отплыть");
    gs->won = true;
    EXPECT_EQ(Hud::ship_text(), "Кракен повержен!");
    gs->endless = true;
    EXPECT_EQ(Hud::ship_text(), "Кракен повержен  •  бесконечный режим");
}


TEST_F(HudTest, ShipAndVoyageBarsFollowTheVoyage) {
    auto* voyage = add_node<FakeVoyage>();
    auto* trader = add_node<FakeTrader>();
    gs->set_voyage(voyage);
    gs->set_merchant(trader);
    auto* camp = add_node<Camp>();
    gs->set_camp(camp);
    auto* player = add_node<game_test::FakePlayer>();
    gs->set_player(player);
    player->set_position({0, 0, 40});
    voyage->v.ship = true;
    voyage->v.ship_hp = 300.0;
    voyage->v.ship_max_hp = 300.0;
    voyage->v.remaining = 840.7;
    voyage->v.powder = 2;
    voyage->v.progress = 0.25;
    voyage->v.hud_hint = "Пушка: зарядов 2  •  E — выстрел";
    run(0.05);
    EXPECT_FALSE(hud->ship_bar_shown());  // idle: nothing at sea
    EXPECT_FALSE(hud->voyage_bar_shown());

    // The launch: the ship bar, no voyage bar, and the centre keeps the trader's (empty) hint.
    voyage->v.state = VoyageView::LAUNCH;
    run(0.05);
    EXPECT_TRUE(hud->ship_bar_shown());
    EXPECT_FALSE(hud->voyage_bar_shown());
    EXPECT_EQ(hud->center_hint()->get_text(), "");
    EXPECT_DOUBLE_EQ(hud->ship_shown(), 1.0);
    EXPECT_EQ(hud->ship_value(), "300 / 300");

    voyage->v.state = VoyageView::CRUISE;
    run(0.05);
    EXPECT_TRUE(hud->voyage_bar_shown());
    EXPECT_EQ(hud->voyage_value(), "840 м");
    EXPECT_EQ(hud->center_hint()->get_text(), voyage->v.hud_hint);
    voyage->v.state = VoyageView::FIGHT;
    run(0.05);
    EXPECT_EQ(hud->voyage_value(), "840 м  •  порох: 2");

    // A blow of 40 %: the fill slides down at once, the trail catches up in 1.6 s.
    voyage->v.ship_hp = 180.0;
    run(0.5);
    EXPECT_NEAR(hud->ship_shown(), 0.6, 0.01);
    EXPECT_GT(hud->ship_trail(), 0.8);
    run(1.2);
    EXPECT_NEAR(hud->ship_trail(), 0.6, 0.01);
    EXPECT_EQ(hud->ship_value(), "180 / 300");

    // The camp compass has moved aside while the voyage bar shows, and comes back after.
    EXPECT_FLOAT_EQ(static_cast<float>(hud->compass_offset()), Hud::CAMP_COMPASS_ASIDE);
    EXPECT_GT(hud->compass_alpha(), 0.99);

    voyage->v.ship = false;  // the ship sank: both bars go
    run(0.05);
    EXPECT_FALSE(hud->ship_bar_shown());
    EXPECT_FALSE(hud->voyage_bar_shown());
    trader->v.hud_hint = "E — торговать с Савой";
    run(1.0);
    EXPECT_FLOAT_EQ(static_cast<float>(hud->compass_offset()), 0.0f);
    EXPECT_EQ(hud->center_hint()->get_text(), "E — торговать с Савой");
    // A ship that shows again starts from its own value.
    voyage->v.ship = true;
    voyage->v.ship_hp = 90.0;
    run(1.0 / 60.0);
    EXPECT_NEAR(hud->ship_shown(), 0.3, 1e-9);
}

TEST_F(HudTest, MerchantCompassBeyondReachAndNeverAtSea) {
    auto* trader = add_node<FakeTrader>();
    gs->set_merchant(trader);
    auto* player = add_node<game_test::FakePlayer>();
    gs->set_player(player);
    trader->v.target = {5, 0, 0};  // 5 m to the right: within reach
    run(1.0);
    EXPECT_LT(hud->merchant_alpha(), 0.01);  // not visiting
    trader->v.present = true;
    run(1.0);
    EXPECT_LT(hud->merchant_alpha(), 0.01);
    EXPECT_NEAR(hud->merchant_angle(), M_PI / 2, 1e-6);
    trader->v.target = {7, 0, 0};
    run(0.2);
    EXPECT_GT(hud->merchant_alpha(), 0.3);  // fading in
    run(1.2);
    EXPECT_GT(hud->merchant_alpha(), 0.99);
    auto* voyage = add_node<FakeVoyage>();
    gs->set_voyage(voyage);
    voyage->v.state = VoyageView::CRUISE;
    run(1.5);
    EXPECT_LT(hud->merchant_alpha(), 0.01);
}

// The shop does not open at sea, so its hint leaves the corner while a voyage is under way, even with
// coins enough to buy, and comes back after it.
TEST_F(HudTest, ShopHintNeverAtSea) {
    struct Shop : ShopHint {
        bool can_buy_something() const override { return true; }
    } shop;
    hud->shop = &shop;
    auto* voyage = add_node<FakeVoyage>();
    gs->set_voyage(voyage);
    const struct {
        VoyageView::Phase state;
        const char* hint;
    } rows[] = {
        {VoyageView::IDLE, "Tab — можно купить!"},
        {VoyageView::LAUNCH, ""},
        {VoyageView::CRUISE, ""},
        {VoyageView::FIGHT, ""},
        {VoyageView::SAIL, ""},
        {VoyageView::ARRIVE, ""},
        {VoyageView::DONE, "Tab — можно купить!"},
    };
    for (const auto& r : rows) {
        voyage->v.state = r.state;
        run(0.05);
        EXPECT_EQ(hud->shop_hint()->get_text(), r.hint) << "phase " << static_cast<int>(r.state);
    }
    hud->shop = nullptr;
}

TEST_F(HudTest, DrowningTextTakesTheBannersPlace) {
    SeaView sea;
    sea.exists = true;
    sea.breath_frac = 0.4;
    hud->sea_view = [&] { return sea; };
    auto* banner = dynamic_cast<eng::Control*>(hud->banner_title()->get_parent());
    ASSERT_NE(banner, nullptr);
    run(1.5);
    EXPECT_FLOAT_EQ(banner->get_modulate().a, 1.0f);
    sea.drowning = true;
    run(1.0);
    EXPECT_LT(banner->get_modulate().a, 0.01f);  // the banner gives way while the drowning text shows
    sea.drowning = false;
    run(1.0);
    EXPECT_GT(banner->get_modulate().a, 0.99f);
}

namespace {

// At sea the camp compass stands aside from the voyage bar, toward the team list of a networked game:
// at the small window sizes the two never overlap, however many members the list shows, and the
// compass stays clear of the voyage bar and on the screen.
TEST_F(HudTest, CampCompassAtSeaKeepsClearOfTheTeamList) {
    auto* voyage = add_node<FakeVoyage>();
    gs->set_voyage(voyage);
    auto* camp = add_node<Camp>();
    gs->set_camp(camp);
    auto* player = add_node<game_test::FakePlayer>();
    gs->set_player(player);
    player->set_position({0, 0, 120});
    voyage->v.state = VoyageView::CRUISE;
    voyage->v.ship = true;
    voyage->v.ship_hp = voyage->v.ship_max_hp = 300.0;
    auto* ng = add_team();
    for (const eng::IVec2& window : {eng::IVec2(800, 480), eng::IVec2(1024, 600)})
        for (int members = 1; members <= 4; ++members) {
            set_members(members);
            settle_at(window);
            const std::string at = std::to_string(window.x) + "x" + std::to_string(window.y) + ", " + std::to_string(members);
            ASSERT_TRUE(hud->voyage_bar_shown());
            ASSERT_GT(hud->compass_alpha(), 0.99) << at;
            const eng::Rect2 list = ng->team_list_rect();
            const eng::Rect2 compass = hud->camp_compass()->get_global_rect();
            const eng::Rect2 bar = hud->voyage_bar()->get_global_rect();
            const eng::Vec2 view = eng::Gui::get().get_view_size();
            EXPECT_GT(list.size.y, 50.0f * static_cast<float>(members) - 1.0f) << at;
            EXPECT_FALSE(list.intersection(compass).has_area()) << at << ": the compass over the team list";
            EXPECT_FALSE(bar.intersection(compass).has_area()) << at << ": the compass under the voyage bar";
            EXPECT_GE(compass.position.x, 0.0f) << at;
            EXPECT_LE(compass.end().y, view.y / 2.0f) << at;
        }
    eng::Gui::get().reset();
}

}  // namespace

namespace {

// The boss bar never stands over the status lines of the top-right column (at sea the tide and ship
// lines reach into its row), the team list, the chips or the other top bars, at every window size up to
// 16:9, alone or with up to four members; it stays on screen and wide enough for its label and value.
TEST_F(HudTest, BossBarKeepsClearOfTheCornersAtEverySize) {
    TopOfTheScreen top = fill_the_top();
    SeaView& sea = *top.sea;
    FakeVoyage* voyage = top.voyage;
    auto* ng = top.team;
    struct Case {
        bool at_sea;
        const char* tide;
    };
    for (const Case& c : {Case{true, "Прилив +0.00 м  •  суши 100%  •  ночью ≈ +132 см"},
                          Case{false, "Прилив +1.85 м  •  прилив остановлен  •  суши 64%"}})
        for (const eng::IVec2& window :
             {eng::IVec2(800, 480), eng::IVec2(1024, 600), eng::IVec2(1280, 720), eng::IVec2(1920, 1080)})
            for (int members = 0; members <= 4; ++members) {
                voyage->v.state = c.at_sea ? VoyageView::FIGHT : VoyageView::IDLE;
                sea.hud_text = c.tide;
                set_members(members);
                settle_at(window);
                const std::string at = std::to_string(window.x) + "x" + std::to_string(window.y) + ", " +
                                       std::to_string(members) + (c.at_sea ? " at sea" : " on the island");
                ASSERT_TRUE(hud->boss_bar_shown()) << at;
                ASSERT_EQ(hud->voyage_bar_shown(), c.at_sea) << at;
                const eng::Rect2 bar = hud->boss_bar()->get_global_rect();
                const eng::Vec2 view = eng::Gui::get().get_view_size();
                std::vector<std::pair<std::string, eng::Rect2>> others{
                    {"the team list", ng->team_list_rect()},
                    {"the camp compass", hud->camp_compass()->get_global_rect()},
                    {"the wood chip", hud->chip("wood")->get_global_rect()},
                    {"the stone chip", hud->chip("stone")->get_global_rect()}};
                if (c.at_sea) others.push_back({"the voyage bar", hud->voyage_bar()->get_global_rect()});
                for (int i = 0; i < 3; ++i) {
                    const eng::Label* l = hud->status_line(i);
                    const eng::Rect2 r = l->get_global_rect();
                    const float tw = l->get_combined_minimum_size().x;
                    others.push_back({"\"" + l->get_text() + "\"", eng::Rect2(r.end().x - tw, r.position.y, tw, r.size.y)});
                }
                EXPECT_FALSE(hud->status_line(1)->get_text().empty()) << at;
                for (const auto& [what, r] : others)
                    EXPECT_FALSE(r.intersection(bar).has_area()) << at << ": the boss bar over " << what;
                EXPECT_GE(bar.position.x, 0.0f) << at;
                EXPECT_LE(bar.end().x, view.x) << at;
                EXPECT_LE(bar.end().y, view.y / 3.0f) << at;
                EXPECT_GE(bar.size.x, hud->boss_bar_min_width()) << at << ": the label does not fit";
                EXPECT_GT(hud->boss_bar_min_width(), 300.0f) << at;
            }
    eng::Gui::get().reset();
}

}  // namespace

namespace {

// What a label draws, in the overlay's frame: the ink of its text, outline included.
eng::Rect2 drawn(const eng::Label* l) {
    const eng::Rect2 ink = l->get_ink_rect();
    return eng::Rect2(l->get_global_rect().position + ink.position, ink.size);
}

// The upgrade and shop hints under the chips never run into the team list, which with four members
// reaches down beside the last chip: at every window size, with any team, with their long texts too,
// and with every chip shown (then the list ends above them anyway); they stay on screen.
TEST_F(HudTest, ChipHintsKeepClearOfTheTeamList) {
    auto* ng = add_team();
    for (bool every_chip : {false, true}) {
        if (every_chip)
            for (const char* kind : {"ore", "resin", "peat", "silk"}) gs->add_resource(kind, 3);
        for (const char* upgrade : {"C — улучшения", "C — можно улучшить!"})
            for (const eng::IVec2& window : {eng::IVec2(800, 480), eng::IVec2(1024, 600), eng::IVec2(1280, 720)})
                for (int members = 0; members <= 4; ++members) {
                    set_members(members);
                    hud->upgrade_hint()->set_text(upgrade);
                    hud->shop_hint()->set_text("Tab — можно купить!");
                    settle_at(window);
                    const std::string at = std::to_string(window.x) + "x" + std::to_string(window.y) + ", " +
                                           std::to_string(members) + " members, \"" + upgrade + "\"" +
                                           (every_chip ? ", every chip" : "");
                    const eng::Rect2 list = ng->team_list_rect();
                    ASSERT_EQ(list.has_area(), members > 0) << at;
                    eng::Rect2 lowest_chip;
                    for (const char* kind : {"wood", "sand", "stone", "coins", "ore", "resin", "peat", "silk"})
                        if (hud->chip(kind)->is_visible()) lowest_chip = hud->chip(kind)->get_global_rect();
                    for (const eng::Label* l : {hud->upgrade_hint(), hud->shop_hint()}) {
                        const eng::Rect2 r = drawn(l);
                        ASSERT_TRUE(r.has_area()) << at;
                        EXPECT_FALSE(r.intersection(list).has_area()) << at << ": \"" << l->get_text() << "\" over the team list";
                        EXPECT_GE(r.position.y, lowest_chip.end().y) << at << ": \"" << l->get_text() << "\" over a chip";
                        EXPECT_LE(r.end().y, eng::Gui::get().get_view_size().y) << at;
                    }
                }
    }
    eng::Gui::get().reset();
}

// A banner never stands over the corner columns, the team list or the bars of the top centre, at
// 800×480, 1024×600 and 1280×720, alone or with four members: by day, at sea in the fight (where the boss
// bar drops under the ship bar beside a full team list) and on a boss night with every chip shown, with
// the game's longest titles and subtitles. It stays above the crosshair at half its size or more, and a
// short title keeps its place.
TEST_F(HudTest, BannerKeepsClearOfWhatStandsAtTheTop) {
    TopOfTheScreen top = fill_the_top();
    FakeBoss* boss = top.boss;
    top.sea->hud_text = "Прилив +0.00 м  •  суши 100%  •  ночью ≈ +132 см";
    FakeVoyage* voyage = top.voyage;
    auto* ng = top.team;
    run(0.05);  // past the frame of the opening banner, which a banner of the same frame would wait behind
    struct Banner {
        const char* title;
        const char* sub;
        bool short_title;
    };
    const Banner banners[] = {
        {"Великий Кротокраб зарылся глубоко", "Он вернётся через 5 ночей — сильнее", false},
        {"Кракен вцепился в корабль!", "Он положил щупальце на палубу — лезь по нему к глазу и бей! (×3)", false},
        {"Море принесло записку", "Бутылка у берега рядом с лагерем — ищи луч света", false},
        {"Великий Кротокраб!", "Роет под землёй — следи за трещинами. Бей, когда вынырнет. Ямы на его пути — ловушка", false},
        {"Кракен!", "", true},
    };
    enum Scene { DAY, AT_SEA, BOSS_NIGHT };
    for (Scene scene : {DAY, AT_SEA, BOSS_NIGHT}) {
        boss->alive = scene != DAY;
        boss->name = scene == AT_SEA ? "Кракен" : "Великий Кротокраб";
        boss->status = scene == AT_SEA ? "лезь по щупальцу — глаз закрыт  •  29 с" : "под землёй";
        voyage->v.state = scene == AT_SEA ? VoyageView::FIGHT : VoyageView::IDLE;
        if (scene == BOSS_NIGHT)
            for (const char* kind : {"ore", "resin", "peat", "silk"}) gs->add_resource(kind, 3);
        for (const eng::IVec2& window : {eng::IVec2(800, 480), eng::IVec2(1024, 600), eng::IVec2(1280, 720)})
            for (int members : {0, 4})
                for (const Banner& b : banners) {
                    set_members(members);
                    hud->show_banner(b.title, b.sub, eng::Color(1, 1, 1));
                    settle_at(window);
                    const std::string at = std::to_string(window.x) + "x" + std::to_string(window.y) + ", " +
                                           std::to_string(members) + " members, scene " + std::to_string(scene) + ", \"" +
                                           b.title + "\"";
                    ASSERT_EQ(hud->boss_bar_shown(), scene != DAY) << at;
                    ASSERT_GT(alpha(hud->banner_title()), 0.99f) << at;
                    std::vector<std::pair<std::string, eng::Rect2>> others{{"the team list", ng->team_list_rect()}};
                    for (const char* kind : {"wood", "sand", "stone", "coins", "ore", "resin", "peat", "silk"})
                        if (hud->chip(kind)->is_visible()) others.push_back({kind, hud->chip(kind)->get_global_rect()});
                    for (const eng::Label* l : {hud->upgrade_hint(), hud->shop_hint(), hud->status_line(0), hud->status_line(1),
                                                hud->status_line(2), hud->day_label()})
                        others.push_back({"\"" + l->get_text() + "\"", drawn(l)});
                    if (hud->compass_alpha() > 0.01)
                        others.push_back({"the camp compass", hud->camp_compass()->get_global_rect()});
                    if (hud->boss_bar_shown()) others.push_back({"the boss bar", hud->boss_bar()->get_global_rect()});
                    if (hud->voyage_bar_shown()) others.push_back({"the voyage bar", hud->voyage_bar()->get_global_rect()});
                    const eng::Vec2 view = eng::Gui::get().get_view_size();
                    for (const eng::Label* l : {hud->banner_title(), hud->banner_sub()}) {
                        if (l->get_text().empty()) continue;
                        const eng::Rect2 r = drawn(l);
                        for (const auto& [what, o] : others)
                            EXPECT_FALSE(r.intersection(o).has_area()) << at << ": \"" << l->get_text() << "\" over " << what;
                        EXPECT_GE(r.position.x, 0.0f) << at;
                        EXPECT_LE(r.end().x, view.x) << at;
                        EXPECT_LE(r.end().y, view.y / 2.0f - 14.0f) << at << ": over the crosshair";
                    }
                    EXPECT_GE(hud->banner_title()->get_theme_font_size(), 36) << at;
                    EXPECT_GE(hud->banner_sub()->get_theme_font_size(), 18) << at;
                    if (b.short_title && scene == DAY) {
                        EXPECT_EQ(hud->banner_title()->get_theme_font_size(), 72) << at;
                        EXPECT_NEAR(drawn(hud->banner_title()).center().x, view.x / 2.0f, 4.0f) << at;
                        EXPECT_FLOAT_EQ(hud->banner_title()->get_global_rect().position.y, 150.0f) << at;
                    }
                }
    }
    eng::Gui::get().reset();
}

}  // namespace
