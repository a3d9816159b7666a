#include "game/scenes/game_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/app/app.h"
#include "engine/core/startup_report.h"
#include "engine/input/input.h"
#include "engine/render/camera3d.h"
#include "engine/render/cpu_particles3d.h"
#include "engine/render/standard_material.h"
#include "engine/render/directional_light3d.h"
#include "engine/render/render_settings.h"
#include "engine/render/renderer.h"
#include "engine/render/world3d.h"
#include "engine/render/world_environment.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/color_rect.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/sound/sfx.h"
#include "game/net/net.h"
#include "game/build/build_mode.h"
#include "game/build/bolt.h"
#include "game/build/camp.h"
#include "game/build/structure_kind.h"
#include "game/build/torch.h"
#include "game/build/turret.h"
#include "game/core/canvas_layers.h"
#include "game/creatures/bat.h"
#include "game/creatures/bear.h"
#include "game/creatures/bear_den.h"
#include "game/creatures/boar.h"
#include "game/creatures/creature_kind.h"
#include "game/creatures/enemy_spawner.h"
#include "game/creatures/gull_colony.h"
#include "game/creatures/spider_nest.h"
#include "game/creatures/spider_nests.h"
#include "game/creatures/wildlife.h"
#include "game/gather/cave.h"
#include "game/ui/hud.h"
#include "game/core/touch_mode.h"
#include "game/player/player_fp.h"
#include "game/ui/game_over.h"
#include "game/ui/kraken_briefing.h"
#include "game/ui/note_panel.h"
#include "game/ui/pause_menu.h"
#include "game/ui/ship_panel.h"
#include "game/trade/craft_menu.h"
#include "game/trade/merchant.h"
#include "game/trade/shop_menu.h"
#include "game/trade/trade_panel.h"
#include "game/ui/touch_controls.h"
#include "game/world/biome_fx.h"
#include "game/world/day_cycle.h"
#include "game/world/flood.h"
#include "game/replication/net_game.h"
#include "game/replication/team_play.h"
#include "game/net/protocol.h"
#include "game/visual/ui_theme.h"
#include "game/voyage/shipyard.h"
#include "game/voyage/storm_fx.h"
#include "game/gather/forage_service.h"
#include "game/gather/forest_batch.h"
#include "game/world/crag.h"
#include "game/gather/bottle.h"
#include "game/gather/log3d.h"
#include "game/trade/merchant_boat.h"
#include "game/visual/float_text_3d.h"
#include "game/gather/notes.h"
#include "game/gather/tree3d.h"
#include "game/world/island3d.h"
#include "game/gather/world_population.h"
#include "game/voyage/ink_fx.h"
#include "game/voyage/kraken_cast.h"
#include "game/voyage/mainland.h"
#include "game/voyage/sea_fx.h"
#include "game/voyage/sea_loot.h"
#include "game/voyage/voyage.h"

namespace game {

using eng::Color;
using eng::Vec2;
using eng::Vec3;

GameScene::GameScene() : eng::Node("GameScene") {}

GameScene::~GameScene() = default;

void GameScene::_ready() {
    _plan_build();
    while (_build_next() && !preview && !build_over_frames) {}
}

bool GameScene::_build_next() {
    if (built()) return false;
    if (_steps[_next_step]()) ++_next_step;
    return !built();
}

// Everything in this order: the world generator's draws must match on every peer. Each step takes a
// few tens of milliseconds at most; one that answers false runs again for its next piece.
void GameScene::_plan_build() {
    _steps.clear();
    _next_step = 0;
    _steps.push_back([this] {
        _begin_build();
        return true;
    });
    _steps.push_back([this] { return !island->generate_next(); });
    _steps.push_back([this] {
        if (GameState* gs = GameState::get()) gs->set_island(island);
        // The coast on the horizon, from the island's seed plus 7: the same on every peer.
        world->add<Mainland>()->setup(island->world_seed + 7);
        return true;
    });
    _steps.push_back([this] {
        WorldPopulation::spawn_trees(world, *island, _rng);
        return true;
    });
    _steps.push_back([this] {
        WorldPopulation::spawn_rocks(world, *island, _rng);
        return true;
    });
    for (int part = 0; part < Island3D::DETAIL_PARTS; ++part)
        _steps.push_back([this, part] {
            island->build_detail_part(_rng, part);
            return true;
        });
    _steps.push_back([this] {
        _build_camp();
        return true;
    });
    // A run's sites clear trees too: its far forest is merged after them.
    if (!preview)
        _steps.push_back([this] {
            _build_sites();
            return true;
        });
    // The crags the sites left standing draw in blocks.
    _steps.push_back([this] {
        std::vector<Crag*> crags;
        if (eng::SceneTree* t = get_tree())
            for (eng::Node* n : t->get_nodes_in_group("crags"))
                if (auto* c = dynamic_cast<Crag*>(n); c && !c->is_queued_for_deletion()) crags.push_back(c);
        Crag::draw_in_blocks(world, crags);
        return true;
    });
    _steps.push_back([this] { return _forest->build_part(); });
    // What a run makes later, outside the world: the first picture prepares their draws too.
    if (!preview)
        _steps.push_back([this] {
            _build_later();
            return true;
        });
    _steps.push_back([this] {
        if (preview)
            _build_preview();
        else
            _build_run();
        return true;
    });
}

void GameScene::_begin_build() {
    GameState* gs = GameState::get();
    Net* netw = Net::get();
    if (gs) gs->reset();
    if (netw) netw->active = !preview && netw->in_room;
    // The other members' messages wait until the replication has registered its handlers, the
    // build's last step; a run that is not networked has nothing to wait for.
    if (netw && netw->active)
        netw->hold_messages();
    else if (netw && !preview)
        netw->drop_held();
    if (!preview)
        if (Sfx* sfx = Sfx::get()) sfx->set_ambience("game");
    // A run started directly is complete for the start-up report once its first picture shows.
    if (!preview && build_over_frames && !_report_held) {
        eng::StartupReport::hold();
        _report_held = true;
    }

    eng::Rng& any = eng::Rng::global();
    const uint64_t high = any.randi();
    const uint64_t low = any.randi();
    _rng.seed((high << 32) | low);
    const eng::App* app = eng::App::get();
    if (netw && netw->active)
        _rng.seed(static_cast<uint64_t>(netw->world_seed));
    else if (app && app->options().has_seed)
        _rng.seed(static_cast<uint64_t>(app->options().seed));  // "--seed": a reproducible single-player world

    _build_environment();
    world = add<eng::Node3D>("World");
    if (gs) gs->world = world;
    island = world->add<Island3D>();
    // The sea and the ground cover are made once, at the detail the settings ask for.
    if (Settings* s = Settings::get()) island->set_detail(s->render_settings().material_detail);
    island->begin_generate(static_cast<int64_t>(_rng.randi()));
}

// After the trees, rocks and ground cover: the camp and its clearing, the ancient oaks. Shared by runs
// and the menu's backdrop.
void GameScene::_build_camp() {
    GameState* gs = GameState::get();
    Camp* c = world->add<Camp>();
    c->set_position(island->spawn_point - Vec3(0.0f, 0.05f, 0.0f));
    camp = c;
    if (gs) gs->set_camp(c);
    WorldPopulation::clear_around(world, c->get_position(), WorldPopulation::CAMP_CLEAR);
    island->add_no_dig_zone(c->get_position());
    WorldPopulation::pick_ancient_oaks(world, c->get_position());
    _world_state = _rng.get_state();
    // Far trees and rocks draw as merged chunks.
    _forest = world->add<ForestBatch>();
    _forest->in_parts = true;
}

// A run's sites that clear trees (spider nests, the forage keeper, wildlife), after the world and
// before its far forest is merged.
void GameScene::_build_sites() {
    // Spider nests, then wildlife: each returns zones cleared of trees.
    WorldPopulation::clear_trees(world, world->add<SpiderNests>()->setup(*island));
    // The forage keeper numbers the hives, bushes and gull nests that the wildlife places.
    world->add<ForageService>();
    auto* wildlife = world->add<Wildlife>();
    WorldPopulation::clear_trees(world, wildlife->setup(*island));
    // The cover was laid before the caves were known: none grows on their floors.
    for (const Cave* c : wildlife->caves) {
        const auto [lo, hi] = c->footprint();
        island->clear_cover(c->get_global_transform(), lo, hi);
    }
}

// One of each thing a run makes after its first picture, outside the tree: a creature of every kind
// (the sea monster's too), every structure (the shipyard with its stages), a floating text, a pickup
// of every resource, a bottle, the trader's boat, what the sea shows on a voyage. The factories of
// those above their folders first.
void GameScene::_build_later() {
    // They draw their looks from the effects' random source: the run then draws the same from it as without them.
    eng::Rng& any = eng::Rng::global();
    const uint64_t was = any.get_state();
    KrakenCast::install();
    StructureKind::set_make("shipyard", [] { return std::unique_ptr<Structure>(std::make_unique<Shipyard>()); });
    _later = std::make_unique<eng::Node>("Later");
    _later->add_child(EnemySpawner::every_kind());
    _later->add_child(StructureKind::every_kind());
    _later->add_child(Bolt::trail_pattern());
    _later->add_child(FloatText3D::pattern());
    _later->add_child(Log3D::every_kind());
    _later->add_child(Bottle::pattern());
    _later->add_child(MerchantBoat::pattern());
    // The voyage's sea, storm, loot and ink: a ship sails long after the first picture.
    _later->add_child(SeaFx::pattern());
    _later->add_child(StormFx::pattern());
    _later->add_child(SeaLoot::pattern());
    _later->add_child(InkFx::pattern());
    if (auto w = eng::World3D::of(this)) w->later.push_back(_later.get());
    any.set_state(was);
}

// Then the player, the motes, the day cycle and the flood; the voyage, the notes and the biome effects;
// the creature spawner, build mode and the screens.
void GameScene::_build_run() {
    GameState* gs = GameState::get();
    Net* netw = Net::get();
    _dev_dump_placed(-1);
    _add_player();
    // Behind the black of a run built over frames, as a player starts one.
    if (PlayerFP* p = player.get(); p && build_over_frames)
        if (eng::Camera3D* c = p->camera()) c->first_draw_budget_ms = FIRST_DRAW_BUDGET_MS;
    _build_motes();
    _make_day_cycle(1.0, 0.0);
    add<Flood>();
    auto* voyage = add<Voyage>();
    // Its fixed-rate step moves the ship before the player walks on it.
    move_child(voyage, 0);
    // A found note opens the reader over the run; the notes die with the scene, so `this` outlives them.
    add<Notes>()->open_reader = [this](int id) {
        auto r = std::make_unique<NotePanel>();
        r->note_id = id;
        r->from_world = true;
        add_child(std::move(r));
    };
    world->add<BiomeFx>(island);
    spawner = add<EnemySpawner>();
    // Then the build mode; then the screens.
    auto* build = world->add<BuildMode>();
    hud = add<Hud>();

    if (gs) gs->died.connect(this, &GameScene::_on_died);
    _fade_in();
    add<PauseMenu>();
    add<CraftMenu>()->build = build;
    auto* shop = add<ShopMenu>();
    shop->build = build;
    hud->shop = shop;
    auto* ship_panel = add<ShipPanel>();
    add<Merchant>();
    add<TradePanel>();
    eng::Handle<ShopMenu> shop_h(shop);
    eng::Handle<BuildMode> build_h(build);
    eng::Handle<ShipPanel> ship_panel_h(ship_panel);
    voyage->close_island_screens = [shop_h, build_h, ship_panel_h] {
        if (ShopMenu* s = shop_h.get(); s && s->is_open()) s->toggle();
        if (ShipPanel* p = ship_panel_h.get(); p && p->is_open()) p->toggle();
        if (TradePanel* t = TradePanel::inst.get()) t->close();
        const GameState* g = GameState::get();
        if (BuildMode* b = build_h.get(); b && g && g->building && b->active()) b->cancel();
    };
    voyage->make_briefing = [] { return std::make_unique<KrakenBriefing>(); };
    _game_over = add<GameOver>();
    if (TouchMode::enabled) add<TouchControls>();
    if (Settings* s = Settings::get()) s->changed.connect(this, &GameScene::_apply_settings);
    _apply_settings();
    // Until the run has a player, nothing else looks at the island: the backdrop's orbit stands in.
    if (!player) {
        _make_camera();
        _place_camera(0.0);
    }
    if (netw && netw->active) {
        net = add<NetGame>();
        net->setup(this);
    } else {
        _dev_start(spawner);
    }
}

// Development starts (dev builds only) for moments a run takes minutes to reach: "--dev-night" begins
// at nightfall with crabs climbing out a few metres ahead of the player, "--dev-night=N" at the fall of
// night N (its plan and its sea), "--dev-kind=WORD" makes those three of another kind; "--dev-drown" puts the player
// in the sea off the shore, deep enough to drown; "--dev-voyage" launches a finished ship at once;
// "--dev-wildlife" puts the island's animals near the camp (see _dev_wildlife);
// "--dev-forage" starts before a hive; "--dev-ascent" launches the ship straight into the sea monster's
// last rise on its bridge; "--dev-bottle" brings the player to the first bottle once it washes up;
// "--dev-biome=swamp" or "=high" starts in the nearest swamp or highland more than 40 m from the camp;
// "--dev-trader" begins on the trader's first day as his boat sails in, the player by his mooring.
bool GameScene::is_dev_flag(const std::string& a) {
    return a == "--dev-night" || a == "--dev-drown" || a == "--dev-ship" || a == "--dev-voyage" || a == "--dev-wildlife" ||
           a == "--dev-forage" || a == "--dev-ascent" || a == "--dev-bottle" || a == "--dev-trader" ||
           a.rfind("--dev-biome=", 0) == 0 || a.rfind("--dev-yard=", 0) == 0 || a.rfind("--dev-night=", 0) == 0 ||
           a.rfind("--dev-kind=", 0) == 0 || a.rfind("--dev-go=", 0) == 0 || a.rfind("--dev-placed=", 0) == 0;
}

void GameScene::_dev_start(EnemySpawner* spawner) {
    const eng::App* app = eng::App::get();
    PlayerFP* p = player.get();
    GameState* gs = GameState::get();
    if (!DayCycle::dev_build() || !app || !p || !gs) return;
    const auto& rest = app->options().rest;
    auto has = [&rest](const char* a) { return std::find(rest.begin(), rest.end(), a) != rest.end(); };
    // Writing the placed sites to a file leaves the run as a player's own.
    gs->dev_start = std::any_of(rest.begin(), rest.end(), [](const std::string& a) { return a.rfind("--dev-placed=", 0) != 0; });
    int night = has("--dev-night") ? 1 : 0;
    std::string kind = "crab";
    for (const std::string& a : rest) {
        if (a.rfind("--dev-night=", 0) == 0)
            night = std::clamp(std::atoi(a.c_str() + 12), 1, static_cast<int>(Flood::MAX_NIGHTS));
        if (a.rfind("--dev-kind=", 0) == 0) kind = a.substr(11);
    }
    if (night > 0 && _cycle) {
        gs->day = night;
        _cycle->phase = gs->phase = GameState::EVENING;
        _cycle->t = DayCycle::DURATION[GameState::EVENING] - 0.05;
        const Vec3 f = eng::safe_normalize(Vec3(-p->get_global_basis().z().x, 0.0f, -p->get_global_basis().z().z),
                                           Vec3(0.0f, 0.0f, -1.0f));
        const Vec3 right(-f.z, 0.0f, f.x);
        // A boss comes once.
        const bool boss_ahead = CreatureKind::of(kind).arrival == CreatureKind::Arrival::ONCE;
        for (int i = 0; i < (boss_ahead ? 1 : 3); ++i)
            spawner->spawn_kind(kind, p->get_global_position() + f * (6.0f + 1.5f * static_cast<float>(i)) +
                                          right * (2.5f * static_cast<float>(i - 1)));
        // The night's boss comes first, not a minute in; the one already ahead does not come twice.
        eng::Handle<EnemySpawner> sp(spawner);
        gs->phase_changed.connect(
            this,
            [sp, kind, boss_ahead](int) {
                if (EnemySpawner* s = sp.get()) s->bosses_first(boss_ahead ? kind : "");
            },
            eng::CONNECT_ONE_SHOT);
    }
    if (has("--dev-ship")) {
        // Everything the yard and its six stages take at this team size, trophies included.
        Cost all = gs->shipyard_cost();
        for (int i = 0; i < Shipyard::STAGE_COUNT; ++i)
            for (const auto& [k, n] : Shipyard::need(i)) all.set(k, all.get(k) + n);
        for (const auto& [k, n] : all) gs->add_resource(k, n, false);
    }
    for (const std::string& a : rest)
        if (a.rfind("--dev-yard=", 0) == 0) _dev_yard(std::atoi(a.c_str() + 11));
    if (has("--dev-voyage")) dev_launch();
    if (has("--dev-wildlife")) _dev_wildlife(spawner);
    if (has("--dev-forage")) _dev_forage();
    if (has("--dev-ascent") && dev_launch()) {
        Voyage::inst->dev_ascent();
        // The iron axe a crew that built its ship would carry: the wooden one cannot take the last
        // third within the ascent's half minute.
        gs->axe_level = std::max(gs->axe_level, 2);
    }
    for (const std::string& a : rest)
        if (a.rfind("--dev-go=", 0) == 0) _dev_go(a.substr(9));
    for (const std::string& a : rest)
        if (a.rfind("--dev-biome=", 0) == 0) dev_biome(a.substr(12) == "high" ? IslandMap::HIGH : IslandMap::SWAMP);
    if (has("--dev-bottle"))
        if (eng::SceneTree* t = get_tree()) {
            eng::Handle<GameScene> self(this);
            t->create_timer(Notes::FIRST_WASH + 0.1, true)->timeout.connect([self] {
                if (GameScene* g = self.get()) g->_dev_bottle();
            });
        }
    if (has("--dev-trader")) _dev_trader();
    if (has("--dev-drown") && island) {
        const float floor = static_cast<float>(Flood::cur) - 2.5f;
        for (float a = 0.0f; a < eng::TAU; a += 0.25f)
            for (float r = 10.0f; r < 400.0f; r += 1.0f) {
                const Vec3 out(std::cos(a), 0.0f, std::sin(a));
                Vec3 q = island->spawn_point + out * r;
                const float h = island->height_at(q);
                if (h >= floor) continue;
                q.y = h + 0.1f;
                p->set_global_position(q);
                p->set_rotation(Vec3(0.0f, std::atan2(out.x, out.z), 0.0f));  // facing the shore
                return;
            }
    }
}

// Dry, open ground about `dist` ahead of the player turned by `turn`, searching round for it.
Vec3 GameScene::_dev_spot(float dist, float turn) const {
    const PlayerFP* p = player.get();
    if (!p || !island) return Vec3(0.0f);
    const Vec3 at = p->get_global_position();
    const float heading = p->get_rotation().y + turn;
    for (float d = dist; d < dist + 40.0f; d += 3.0f)
        for (float da = 0.0f; da < eng::TAU; da += 0.3f) {
            const float a = heading + da;
            Vec3 q = at + Vec3(-std::sin(a), 0.0f, -std::cos(a)) * d;
            q.y = island->height_at(q);
            if (q.y > Flood::cur + 1.0 && island->slope_at(q) < 0.5f) return q;
        }
    return at;
}

// The island's animals near the camp: a boar herd ahead to the left, a roost of sleeping bats ahead
// to the right and the bear at its den straight ahead.
void GameScene::_dev_wildlife(EnemySpawner* sp) {
    if (!sp) return;
    const Vec3 herd = _dev_spot(22.0f, 0.5f);
    for (int k = 0; k < 3; ++k) {
        const float a = eng::TAU * static_cast<float>(k) / 3.0f;
        Boar::spawn_wild(*sp, herd + Vec3(std::cos(a), 0.0f, std::sin(a)) * 2.5f, herd, 0);
    }
    const Vec3 roost = _dev_spot(14.0f, -0.9f);
    for (int k = 0; k < 4; ++k) {
        const float a = eng::TAU * static_cast<float>(k) / 4.0f;
        Vec3 q = roost + Vec3(std::cos(a), 0.0f, std::sin(a)) * 0.9f;
        q.y = island->height_at(q) + 3.1f - 0.35f;
        Bat::spawn_roosting(*sp, q, 3.1f);
    }
    const Vec3 den = _dev_spot(30.0f, 0.0f);
    BearDen::build(*world, den, island->spawn_point, eng::Rng::global());
    Bear::spawn_at_den(*sp, den);
}

// "--dev-forage": the player stands 2.5 m before the entrance of the first hive (else the first spot), facing it.
void GameScene::_dev_forage() {
    PlayerFP* p = player.get();
    ForageService* fs = ForageService::inst.get();
    if (!p || !fs || !island) return;
    Forage* target = fs->spot(0);
    for (const auto& h : fs->forage)
        if (Forage* f = h.get(); f && f->kind == "hive") {
            target = f;
            break;
        }
    if (!target) return;
    const Vec3 at = target->get_global_position();
    const Vec3 front = target->get_global_basis().z();
    const Vec3 from = eng::safe_normalize(Vec3(front.x, 0.0f, front.z), Vec3(0.0f, 0.0f, 1.0f));
    Vec3 q = at + from * 2.5f;
    q.y = island->height_at(q) + 0.1f;
    p->set_global_position(q);
    p->set_rotation(Vec3(0.0f, std::atan2(from.x, from.z), 0.0f));
}

// "--dev-go=lair" or "--dev-go=nest": the player starts a few metres from the queen's lair (outside her
// waking distance) or from the first spider nest, facing it; "=cave" at the first cave's mouth; "=gulls",
// "=herd" and "=den" by the island's first colony (outside its scare), first herd or before the den.
void GameScene::_dev_go(const std::string& where) {
    PlayerFP* p = player.get();
    SpiderNests* sn = SpiderNests::inst.get();
    if (!p || !island || !sn) return;
    Vec3 goal(0.0f);
    float dist = 0.0f;
    if (where == "lair" && sn->lair_ok) {
        goal = sn->lair;
        dist = 16.0f;
    } else if (where == "nest" && !sn->nests.empty()) {
        goal = sn->nests.front()->get_global_position();
        dist = 7.0f;
    } else if (Wildlife* w = Wildlife::inst.get(); where == "gulls" && w && !w->colonies.empty()) {
        goal = w->colonies.front()->get_global_position();
        dist = 12.0f;
    } else if (w && where == "herd" && !w->herds.empty()) {
        goal = w->herds.front().p;
        dist = 14.0f;
    } else if (w && where == "den" && w->den_ok) {
        goal = w->den;
        dist = 12.0f;
    } else if (w && where == "cave" && !w->caves.empty()) {
        // Just outside the first cave's mouth, looking in.
        const Cave* c = w->caves.front();
        const Vec3 out = c->local_point(0.0f, -1.0f) - c->local_point(0.0f, 0.0f);
        Vec3 at = c->local_point(0.0f, -4.0f);
        at.y = island->height_at(at) + 0.1f;
        p->set_global_position(at);
        p->set_rotation(Vec3(0.0f, std::atan2(out.x, out.z), 0.0f));
        return;
    } else {
        return;
    }
    // From the side away from the spawn point, where the lair opens; a colony from the land's side and
    // the den from its front, which faces the spawn point.
    Vec3 out =
        eng::safe_normalize(Vec3(goal.x - island->spawn_point.x, 0.0f, goal.z - island->spawn_point.z), Vec3(0.0f, 0.0f, 1.0f));
    if (where == "gulls" || where == "den") out = -out;
    Vec3 at = goal + out * dist;
    at.y = island->height_at(at) + 0.1f;
    p->set_global_position(at);
    p->set_rotation(Vec3(0.0f, std::atan2(out.x, out.z), 0.0f));
}

// "--dev-placed=FILE" (also in networked runs): every seeded place of the spider highlands and the
// wildlife, written once the run is built and again at every change of phase (colonies move from the
// sea), so two peers' files can be compared.
void GameScene::_dev_dump_placed(int phase) {
    const eng::App* app = eng::App::get();
    if (!DayCycle::dev_build() || !app) return;
    std::string path;
    for (const std::string& a : app->options().rest)
        if (a.rfind("--dev-placed=", 0) == 0) path = a.substr(13);
    if (path.empty()) return;
    GameState* gs = GameState::get();
    if (phase < 0 && gs) gs->phase_changed.connect(this, &GameScene::_dev_dump_placed);
    FILE* f = std::fopen(path.c_str(), phase < 0 ? "w" : "a");
    if (!f) return;
    std::fprintf(f, "phase %d day %d sea %.3f\n", phase, gs ? gs->day : 0, Flood::cur);
    auto put = [f](const char* what, int i, const Vec3& p) { std::fprintf(f, "%s %d %.3f %.3f %.3f\n", what, i, p.x, p.y, p.z); };
    if (const SpiderNests* sn = SpiderNests::inst.get()) {
        if (sn->lair_ok) put("lair", 0, sn->lair);
        for (size_t i = 0; i < sn->nests.size(); ++i) put("nest", static_cast<int>(i), sn->nests[i]->get_global_position());
        std::fprintf(f, "nests_rng %llu\n", static_cast<unsigned long long>(sn->placed_state));
    }
    if (const Wildlife* w = Wildlife::inst.get()) {
        if (w->den_ok) put("den", 0, w->den);
        for (const Cave* c : w->caves) {
            put("cave", c->net_id, c->get_global_position());
            std::fprintf(f, "cave_turn %d %.4f\n", c->net_id, c->get_rotation().y);
            for (size_t k = 0; k < c->roosts.size(); ++k) put("roost", static_cast<int>(k), c->roosts[k]);
        }
        for (size_t i = 0; i < w->herds.size(); ++i) put("herd", static_cast<int>(i), w->herds[i].p);
        for (const GullColony* c : w->colonies) put("colony", c->net_id, c->get_global_position());
        for (const Forage* fo : w->forage) put(fo->kind.c_str(), fo->net_id, fo->get_global_position());
        std::fprintf(f, "wild_rng %llu\n", static_cast<unsigned long long>(w->placed_state));
    }
    std::fclose(f);
}

namespace {
// Highland all round, 12 m each way: its mist shows, and a step or a blow does not leave it.
bool deep_highland(const IslandMap& island, const Vec3& q) {
    if (island.highland_at(q) < 0.75f) return false;
    for (float a = 0.0f; a < eng::TAU; a += eng::TAU / 8.0f)
        if (island.highland_at(q + Vec3(std::cos(a), 0.0f, std::sin(a)) * 12.0f) < 0.6f) return false;
    return true;
}
}  // namespace

void GameScene::dev_biome(int biome) {
    PlayerFP* p = player.get();
    if (!p || !island) return;
    const Vec3 c = island->spawn_point;
    for (float r = 41.0f; r < 220.0f; r += 3.0f)
        for (float a = 0.0f; a < eng::TAU; a += 0.1f) {
            Vec3 q = c + Vec3(std::cos(a), 0.0f, std::sin(a)) * r;
            q.y = island->height_at(q);
            if (island->biome_at(q) != biome || q.y < static_cast<float>(Flood::cur) + 0.3f) continue;
            if (biome == IslandMap::SWAMP && island->swamp_at(q) < 0.75f) continue;
            if (biome == IslandMap::HIGH && !deep_highland(*island, q)) continue;
            q.y += 0.1f;
            p->set_global_position(q);
            return;
        }
}

// 3 m inland of the first bottle, facing it.
void GameScene::_dev_bottle() {
    PlayerFP* p = player.get();
    Notes* notes = nullptr;
    for (const auto& c : children())
        if (auto* n = dynamic_cast<Notes*>(c.get())) notes = n;
    if (!p || !notes || !island || notes->bottles().empty()) return;
    const Vec3 b = notes->bottles().front()->get_global_position();
    const Vec3 c = camp.get() ? camp->get_global_position() : island->spawn_point;
    const Vec3 in = eng::safe_normalize(Vec3(c.x - b.x, 0.0f, c.z - b.z), Vec3(0.0f, 0.0f, 1.0f));
    Vec3 q = b + in * 3.0f;
    q.y = std::max(island->height_at(q), static_cast<float>(Flood::cur)) + 0.1f;
    p->set_global_position(q);
    p->set_rotation(Vec3(0.0f, std::atan2(in.x, in.z), 0.0f));
}

void GameScene::_dev_trader() {
    GameState* gs = GameState::get();
    Merchant* m = Merchant::inst.get();
    PlayerFP* p = player.get();
    if (!gs || !_cycle || !m || !p || !island) return;
    gs->day = Merchant::FIRST_DAY;
    _cycle->phase = gs->phase = GameState::DAY;
    _cycle->t = Merchant::ARRIVE_AT;
    gs->phase_changed.emit(GameState::DAY);  // the overlay shows the day
    for (const auto& [k, n] : Cost{{"coins", 40}, {"wood", 30}, {"stone", 20}, {"sand", 20}, {"honey", 2}})
        gs->add_resource(k, n, false);
    // The sea of day 3 first, then the trader's own arrival, as on the day itself.
    Flood::cur = Flood::level_at(gs->day, gs->phase, 0.0);
    island->set_sea_level(static_cast<float>(Flood::cur));
    m->arrive();
    if (!m->present) return;
    // On the dry ground nearest his mooring, facing the boat.
    const Vec3 camp_at = camp ? camp->get_global_position() : island->spawn_point;
    const Vec3 in = eng::safe_normalize(Vec3(camp_at.x - m->pos.x, 0.0f, camp_at.z - m->pos.z), Vec3(1.0f, 0.0f, 0.0f));
    for (float r = 2.5f; r < 40.0f; r += 0.5f) {
        Vec3 q = m->pos + in * r;
        const float h = island->height_at(q);
        if (h < static_cast<float>(Flood::cur) + 0.15f) continue;
        q.y = h + 0.2f;
        p->set_global_position(q);
        p->set_rotation(Vec3(0.0f, std::atan2(in.x, in.z), 0.0f));
        return;
    }
}

bool GameScene::dev_launch() {
    _dev_yard(Shipyard::STAGE_COUNT);
    Voyage* v = Voyage::inst.get();
    return v && v->host_start();
}

// "--dev-yard=N": a shipyard with N finished stages stands broadside just ahead, within the reach of
// its window (or farther out where trees or rocks are in the way), the player turned toward it.
void GameScene::_dev_yard(int stages) {
    GameState* gs = GameState::get();
    PlayerFP* p = player.get();
    if (!gs || !p || gs->shipyard_node()) return;
    const Vec3 at = p->get_global_position();
    const float heading = p->get_rotation().y;
    for (float d = 3.3f; d < 60.0f; d += 1.5f)
        for (float da = 0.0f; da < eng::TAU; da += 0.35f) {
            const float a = heading + da;
            const Vec3 dir(-std::sin(a), 0.0f, -std::cos(a));
            Vec3 q = at + dir * d;
            if (island) q.y = island->height_at(q);
            const float yaw = a + eng::TAU / 4.0f;
            if (!BuildMode::shipyard_problem(q, yaw, at).empty()) continue;
            gs->ship_stage = std::clamp(stages, 0, Shipyard::STAGE_COUNT);
            // Built as the host builds, so that a networked run's members get the yard and its stage too.
            const Net* net = Net::get();
            if (!BuildMode::host_build(net && net->active ? net->my_id : 1, "shipyard", q, yaw).empty()) return;
            if (Shipyard* yard = Shipyard::of(gs)) yard->host_set(gs->ship_stage, {}, false);
            p->set_rotation(Vec3(0.0f, a, 0.0f));
            return;
        }
}

bool GameScene::yaw_to_nearest_tree(const eng::SceneTree& tree, const Vec3& from, float& yaw) {
    const eng::Node3D* best = nullptr;
    float best_d = 0.0f;
    for (eng::Node* n : tree.get_nodes_in_group("trees")) {
        auto* t = dynamic_cast<eng::Node3D*>(n);
        if (!t) continue;
        const float d = glm::length(t->get_global_position() - from);
        if (!best || d < best_d) {
            best = t;
            best_d = d;
        }
    }
    if (!best) return false;
    const Vec3 off = best->get_global_position() - from;
    yaw = std::atan2(-off.x, -off.z);
    return true;
}

// Drifting motes of dust and pollen around the player.
void GameScene::_build_motes() {
    const Settings* st = Settings::get();
    auto* m = world->add<eng::CpuParticles3D>("Motes");
    m->amount = std::max(1, static_cast<int>(MOTES * (st ? st->particle_mult() : 1.0)));
    m->lifetime = 10.0f;
    m->preprocess = 10.0f;
    m->emission_shape = eng::EmissionShape::BOX;
    m->emission_box_extents = Vec3(14.0f, 4.0f, 14.0f);
    m->gravity = Vec3(0.15f, 0.03f, 0.08f);
    m->direction = eng::safe_normalize(Vec3(1.0f, 0.2f, 0.3f));
    m->spread = 60.0f;
    m->initial_velocity_min = 0.05f;
    m->initial_velocity_max = 0.2f;
    m->scale_amount_min = m->scale_amount_max = 0.03f;
    m->color_ramp.stops = {{0.0f, Color(1.0f, 1.0f, 0.85f, 0.0f)}, {0.5f, Color(1.0f, 1.0f, 0.85f, 0.8f)}, {1.0f, Color(1.0f, 1.0f, 0.85f, 0.0f)}};
    auto mat = eng::StandardMaterial::create(Color(1, 1, 1));
    mat->albedo_texture = UITheme::soft_dot(32);
    mat->transparency = eng::Transparency::ALPHA;
    mat->unshaded = true;
    mat->billboard = eng::BillboardMode::PARTICLES;
    mat->cast_shadows = false;
    m->material_override = mat;
    m->cast_shadow = eng::ShadowCasting::OFF;
    _motes = m;
    _place_motes();
}

void GameScene::_place_motes() {
    if (!_motes) return;
    const eng::Node3D* p = player.get();
    const eng::Node3D* at = p ? p : _camera;
    if (at) _motes->set_global_position(at->get_global_position() + Vec3(0.0f, 2.0f, 0.0f));
}

void GameScene::_on_died() {
    if (Sfx* sfx = Sfx::get()) sfx->play("night", -4.0f, 0.0f);
}

void GameScene::hold_spawner(bool on) {
    if (spawner) spawner->set_process(!on);
}

void GameScene::continue_endless() {
    GameState* gs = GameState::get();
    if (!gs || !gs->won) return;
    Net* netw = Net::get();
    if (netw && netw->active && netw->is_host) netw->to_all(proto::msg::ENDLESS);
    if (_game_over) _game_over->hide_screen();
    gs->continue_endless();
    if (Voyage* v = Voyage::inst.get()) v->apply_endless();
    // The next end collects every member's record again.
    if (TeamPlay* tp = TeamPlay::inst) tp->team_stats.clear();
    if (net) net->down_peers.clear();
    if (Sfx* sfx = Sfx::get()) sfx->set_ambience("game");
    if (!TouchMode::enabled) eng::Input::get().set_mouse_mode(eng::MouseMode::CAPTURED);
}

// Beside the spawn point (peers 0.9 m apart), facing the nearest tree.
void GameScene::_add_player() {
    GameState* gs = GameState::get();
    const Net* net = Net::get();
    const bool networked = net && net->active;
    Vec3 start = island->spawn_point + Vec3(0.0f, 0.0f, 2.6f);
    if (networked) start.x += static_cast<float>(net->my_id) * 0.9f - 2.0f;
    start.y = island->height_at(start) + 0.2f;
    auto* p = world->add<PlayerFP>();
    p->set_global_position(start);
    p->peer_id = networked ? net->my_id : 0;
    player = p;
    if (gs) gs->set_player(p);
    float yaw = 0.0f;
    if (get_tree() && yaw_to_nearest_tree(*get_tree(), start, yaw)) p->set_rotation(Vec3(0.0f, yaw, 0.0f));
}

void GameScene::_build_environment() {
    auto* we = add<eng::WorldEnvironment>("Environment");
    _env = we->environment;
    apply_look(*_env);
    _sun = add<eng::DirectionalLight3D>("Sun");
    setup_sun(*_sun);
}

void GameScene::apply_look(eng::Environment& e) {
    e.background = eng::Background::SKY;
    eng::ProceduralSky& sky = e.sky;
    sky.sky_top_color = Color(0.22f, 0.45f, 0.82f);
    sky.sky_horizon_color = Color(0.72f, 0.84f, 0.94f);
    sky.sky_curve = 0.12f;
    sky.ground_bottom_color = Color(0.1f, 0.25f, 0.35f);
    sky.ground_horizon_color = Color(0.72f, 0.84f, 0.94f);
    sky.sun_angle_max = 20.0f;
    sky.sun_curve = 0.1f;
    e.ambient_source = eng::AmbientSource::SKY;
    e.ambient_light_energy = 0.8f;
    e.ambient_light_sky_contribution = 0.75f;
    e.ambient_light_color = Color(0.85f, 0.82f, 0.7f);
    e.tonemap_mode = eng::ToneMapper::FILMIC;
    e.tonemap_exposure = 1.05f;
    e.glow_intensity = 0.4f;
    e.glow_bloom = 0.03f;
    e.glow_hdr_threshold = 1.1f;
    e.ssao_radius = 1.2f;
    e.ssao_intensity = 1.6f;
    e.fog_light_color = Color(0.72f, 0.82f, 0.92f);
    e.fog_density = 0.0035f;
    e.fog_aerial_perspective = 0.4f;
    e.fog_sky_affect = 0.15f;
    e.adjustment_enabled = true;
    e.adjustment_saturation = 1.12f;
}

void GameScene::setup_sun(eng::DirectionalLight3D& sun) {
    sun.set_rotation(Vec3(eng::deg_to_rad(-48.0f), eng::deg_to_rad(-35.0f), 0.0f));
    sun.light_color = Color(1.0f, 0.95f, 0.85f);
    sun.light_energy = 1.25f;
    sun.shadow_enabled = true;
    sun.shadow_split_count = 4;
    sun.shadow_max_distance = 90.0f;
    sun.shadow_blur = 1.5f;
}

void GameScene::_build_preview() {
    // Three turrets of one level and five torches ring the camp.
    const int turret_level = static_cast<int>(_rng.randi_range(0, 2));
    if (GameState* gs = GameState::get()) gs->turret_level = turret_level;
    const float a0 = _rng.randf() * eng::TAU;
    const Vec3 c = camp ? camp->get_position() : island->spawn_point;
    auto ring = [this, &c](float a, float r) {
        Vec3 p = c + Vec3(std::cos(a), 0.0f, std::sin(a)) * r;
        p.y = island->height_at(p);
        return p;
    };
    for (int i = 0; i < 3; ++i) {
        auto* t = world->add<Turret>();
        t->add_to_group("turrets");
        t->set_position(ring(a0 + eng::TAU * static_cast<float>(i) / 3.0f, 4.6f));
    }
    for (int i = 0; i < 5; ++i) {
        auto* t = world->add<Torch>();
        t->add_to_group("torches");
        t->set_position(ring(a0 + eng::TAU * (static_cast<float>(i) + 0.5f) / 5.0f, 7.5f));
        t->set_rotation(Vec3(0.0f, _rng.randf() * eng::TAU, 0.0f));
    }
    _make_camera();
    _gather_canopy();
    _orbit = _rng.randf() * eng::TAU;
    _make_day_cycle(5.0, 160.0);  // the backdrop turns to evening 4 s after the menu opens
    if (Settings* s = Settings::get()) s->changed.connect(this, &GameScene::_apply_settings);
    _apply_settings();
    _place_camera(0.0);
}

void GameScene::_make_day_cycle(double speed, double t) {
    auto* dc = add<DayCycle>();
    dc->speed = speed;
    dc->t = t;
    dc->setup(_env, _sun);
    _cycle = dc;
}

void GameScene::_make_camera() {
    _camera = add<eng::Camera3D>("Camera");
    _camera->fov = 60.0f;
    _camera->far = 900.0f;
    _camera->make_current();
}

void GameScene::_fade_in() {
    _fade_layer = add<eng::CanvasLayer>(canvas_layer::SCENE_FADE);
    _fade_layer->set_name("Fade");
    _fade = _fade_layer->add<eng::ColorRect>(Color(0.0f, 0.0f, 0.0f, 1.0f));
    _fade->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    _fade->set_mouse_filter(eng::MouseFilter::IGNORE);
    _fade_due = true;
    if (_first_picture_shown()) _start_fade();
}

// Without a renderer drawing (headless) nothing is prepared: the picture counts as shown.
bool GameScene::_first_picture_shown() const {
    const eng::Renderer* r = eng::Renderer::get_singleton();
    const PlayerFP* p = player.get();
    const eng::Camera3D* c = p ? p->camera() : nullptr;
    return !r || !r->is_initialized() || !c || !c->is_current() || c->first_drawn() || _fade_wait > FADE_WAIT_FRAMES;
}

void GameScene::_start_fade() {
    _fade_due = false;
    _release_report("run_picture");
    eng::Handle<eng::ColorRect> h(_fade);
    auto tw = _fade->create_tween();
    tw->tween_method<float>(
          [h](const float& a) {
              if (eng::ColorRect* r = h.get()) r->set_modulate(Color(1.0f, 1.0f, 1.0f, a));
          },
          1.0f, 0.0f, FADE_IN)
        .set_trans(eng::Trans::SINE);
}

void GameScene::_apply_settings() {
    Settings* s = Settings::get();
    if (!s || !_env || !_sun) return;
    _env->glow_enabled = s->get_v("glow").as_bool(true);
    eng::RenderSettings rs = s->render_settings();
    _env->ssao_enabled = rs.ssao;
    _env->fog_enabled = s->get_v("fog").as_bool(true);

    const int level = rs.shadows;
    _sun->shadow_enabled = level > 0;
    _sun->shadow_max_distance = level == 1 ? 45.0f : 110.0f;
    _sun->shadow_split_count = level == 1 || TouchMode::enabled ? 2 : 4;
    rs.shadow_map_size = level == 1 ? 2048 : 4096;
    s->engine().set_render_settings(rs);
    if (island) {
        island->set_grass_density(static_cast<float>(s->grass_mult()));
        island->set_detail(rs.material_detail);
    }
    if (_motes) _motes->amount = std::max(1, static_cast<int>(MOTES * s->particle_mult()));
}

void GameScene::_process(double delta) {
    if (!built()) {
        _build_next();
        return;
    }
    if (_fade_due) {
        ++_fade_wait;
        if (_first_picture_shown()) _start_fade();
    }
    if (_camera && (preview || !player)) _place_camera(delta);
    _place_motes();
}

// Orbits the camp, looking a little to its left so that the camp sits right of centre and the
// menu has the left side.
void GameScene::_place_camera(double delta) {
    Camp* c = camp.get();
    if (!_camera || !c) return;
    _orbit += ORBIT_SPEED * static_cast<float>(delta);
    const Vec3 cp = c->get_global_position();
    const float r = 24.0f + 3.0f * std::sin(1.7f * _orbit);
    const Vec3 p = cp + Vec3(std::cos(_orbit), 0.0f, std::sin(_orbit)) * r;
    const float ground = island ? island->height_at(p) : 0.0f;
    const float h = std::max({std::max(ground, 0.0f) + 7.5f + 1.5f * std::sin(1.3f * _orbit), cp.y + 6.0f, canopy_floor(p)});
    const Vec3 f = eng::safe_normalize(cp - p);
    const Vec3 right = eng::safe_normalize(glm::cross(f, Vec3(0.0f, 1.0f, 0.0f)), Vec3(1.0f, 0.0f, 0.0f));
    _camera->look_at_from_position(Vec3(p.x, h, p.z), cp + Vec3(0.0f, 1.2f, 0.0f) - right * 5.0f);
}

// Crowns within reach of the orbit (24 ± 3 m round the camp), from the trees' own parts.
void GameScene::_gather_canopy() {
    _canopy.clear();
    const Camp* c = camp.get();
    if (!c || !get_tree()) return;
    const Vec3 cp = c->get_global_position();
    for (eng::Node* n : get_tree()->get_nodes_in_group("trees")) {
        const auto* t = dynamic_cast<const Tree3D*>(n);
        if (!t || !t->is_standing()) continue;
        const float d = eng::flat_distance(t->get_global_position(), cp);
        if (d < 24.0f - 3.0f - CANOPY_REACH || d > 24.0f + 3.0f + CANOPY_REACH) continue;
        for (const Tree3D::FarPart& part : t->far_parts()) {
            CanopyBox b{Vec2(1e9f), Vec2(-1e9f), -1e9f};
            for (const Vec3& v : part.arrays->positions) {
                const Vec3 w = part.xf.xform(v);
                b.lo = glm::min(b.lo, Vec2(w.x, w.z));
                b.hi = glm::max(b.hi, Vec2(w.x, w.z));
                b.top = std::max(b.top, w.y);
            }
            if (b.top > -1e8f) _canopy.push_back(b);
        }
    }
}

// The lowest height clear of the crowns at p: over a crown by CANOPY_CLEAR, falling away from its
// edge at 45° so that the camera rises and sinks smoothly as it passes.
float GameScene::canopy_floor(const Vec3& p) const {
    float floor = -1e9f;
    for (const CanopyBox& b : _canopy) {
        const Vec2 q(p.x, p.z);
        const float out = glm::length(glm::max(glm::max(b.lo - q, q - b.hi), Vec2(0.0f)));
        if (out < CANOPY_REACH) floor = std::max(floor, b.top + CANOPY_CLEAR - out);
    }
    return floor;
}

void GameScene::_release_report(const char* step) {
    if (!_report_held) return;
    _report_held = false;
    eng::StartupReport::release(step);
}

void GameScene::_exit_tree() {
    _release_report("run_left");
    if (auto w = eng::World3D::of(this); w && _later) eng::World3D::remove_from(w->later, _later.get());
    // Left while being built: what waited for its handlers will never be handled.
    if (Net* netw = Net::get(); netw && netw->active && !preview && !built()) netw->drop_held();
    if (GameState* gs = GameState::get()) {
        gs->clear_cycle();
        gs->clear_camp();
        gs->clear_player();
        gs->world.reset();
        gs->clear_island();
        gs->clear_voyage();
        gs->clear_merchant();
    }
}

}  // namespace game
