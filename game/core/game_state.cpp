/*
 * Applies the rules of a run: damage, downs, victory and defeat, menu pause, hit stop and
 * statistics. The values live in the RunState base and the per-run bookkeeping in _scratch, so a
 * reset can replace both while the other scene links stay. Damage that empties the health ends in
 * a down when networked and in a loss otherwise. Once game_over is set, damage and healing are
 * refused until continue_endless or reset clears it. A hit stop is started by hit_stop and ended
 * by _process.
 */
#include "game/core/game_state.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input.h"
#include "engine/core/clock.h"
#include "engine/scene/scene_tree.h"
#include "game/core/capabilities.h"
#include "game/core/settings.h"
#include "game/core/net_link.h"
#include "game/core/services.h"
#include "game/core/touch_mode.h"

namespace game {

// Row 0 must stay the roleless one, since role_name falls back to it, and role_of_index finds rows
// by position, so reordering them changes what an index means.
const std::array<Role, ROLE_COUNT> ROLES = {{
    {"", "Без роли", "Обычный выживший, без бонусов"},
    {"lumber", "Лесоруб", "+30% дерева, топор рубит деревья на 35% сильнее"},
    {"builder", "Строитель", "Постройки и ремонт лагеря на 20% дешевле, турели чинит вдвое сильнее за 1 дерево"},
    {"hunter", "Охотник", "+20% урона по врагам, +25% монет с врагов"},
    {"miner", "Шахтёр", "+30% камня, кирка бьёт валуны на 40% сильнее"},
}};

GameState::GameState() : eng::Node("GameState") {
    run_start_ms = static_cast<int64_t>(eng::Clock::ticks_msec());
}

GameState::~GameState() = default;

namespace {
const GameState* run() { return GameState::get(); }
}  // namespace

eng::Node3D* run_world() { return run() ? run()->world.get() : nullptr; }
IslandLink* run_island() { return run() ? run()->island_link() : nullptr; }
eng::Node3D* run_player() { return run() ? run()->player_node() : nullptr; }
PlayerLink* run_player_link() { return run() ? run()->player_link() : nullptr; }
eng::Node3D* run_camp() { return run() ? run()->camp_node() : nullptr; }

double GameState::now() { return static_cast<double>(eng::Clock::ticks_msec()) / 1000.0; }

// Falls back to the current tree while this node is not inside one.
eng::SceneTree* GameState::_tree() const { return get_tree() ? get_tree() : eng::SceneTree::current(); }

bool GameState::_networked() const {
    NetLink* net = NetLink::get();
    return net && net->active;
}


// The flag makes a second call do nothing, so the camp is told once per run; it is set even when
// no camp is linked.
void GameState::lay_rug(int /*by*/) {
    if (camp_rug) return;
    camp_rug = true;
    if (CampLink* c = camp_link()) c->rug_laid();
}

// ---- run lifecycle ----

void GameState::reset() {
    // The cast assigns just the base part, which also drops the shipyard link held there. It
    // zeroes run_start_ms, so the start time has to be taken afterwards.
    static_cast<RunState&>(*this) = RunState{};
    _scratch = Scratch{};
    run_start_ms = static_cast<int64_t>(eng::Clock::ticks_msec());
    // Clearing _scratch cancels a running hit stop, and _process would then no longer restore the
    // speed, so it is restored here.
    if (eng::SceneTree* t = _tree()) t->set_time_scale(1.0);
}

void GameState::lose(const std::string& reason) {
    if (reason == "win") {
        win();
        return;
    }
    if (game_over) return;
    game_over = true;
    lose_reason = reason;
    died.emit();
}

// After continue_endless the run can be won again; won is still set then, so win_day keeps the day
// of the first victory.
void GameState::win() {
    if (game_over) return;
    if (!won) {
        won = true;
        win_day = day;
    }
    game_over = true;
    lose_reason = "win";
    game_won.emit();
}

void GameState::continue_endless() {
    endless = true;
    game_over = false;
    lose_reason.clear();
    // A dead player goes through revive so that player_revived is emitted; a living one is just
    // refilled.
    if (dead)
        revive(MAX_HP, false);
    else
        hp = MAX_HP;
}

// ---- health ----

double GameState::_coat_factor() const {
    // With the coat in the dark, 20 damage becomes 15, or 12 where the island's highland value
    // exceeds 0.45; a missing island or player gives the milder reduction.
    if (!coat || !is_dark()) return 1.0;
    const IslandLink* isl = island_link();
    eng::Node3D* p = player_node();
    if (isl && p && isl->highland_at(p->get_global_position()) > 0.45f) return COAT_HIGH;
    return COAT_NIGHT;
}

void GameState::damage_player(double amount, const eng::Vec3& from, bool push) {
    // Written as a negated comparison so that NaN is refused along with zero and negative amounts.
    if (game_over || dead || !(amount > 0.0)) return;
    if (now() < invuln_until) return;  // only the dash opens this window
    amount = amount * armor_mult * _coat_factor();
    hp = std::max(hp - amount, 0.0);
    last_hurt = now();
    hurt.emit(amount);
    if (PlayerLink* r = player_link()) {
        if (push)
            r->on_hurt(from, amount);
        else if (SoundLink* sfx = SoundLink::get())
            sfx->play_sound("hurt", -4.0f, 0.1f);
    }
    if (hp <= 0.0) {
        // When networked, the player is only down and game_over stays false, so revive can still
        // bring them back; alone, the run is lost.
        if (_networked()) {
            dead = true;
            stat_add("downs");
            player_down.emit();
        } else {
            lose("player");
        }
    }
}

// The local player takes the hit here, another member's avatar forwards the raw amount, and any
// other node is ignored.
void GameState::damage_node(eng::Node* n, double amount, const eng::Vec3& from) {
    if (!n) return;
    if (n == player_node()) {
        damage_player(amount, from, true);
    } else if (auto* r = dynamic_cast<RemoteHurtable*>(n)) {
        r->remote_hurt(amount, from);
    }
}

void GameState::heal(double amount) {
    if (game_over || dead || hp >= MAX_HP) return;
    hp = std::min(hp + amount, MAX_HP);
}

// Works only on a dead player, and the clamp gives at least 1 hit point. The fields are set before
// the signal so that its listeners see the finished state.
void GameState::revive(double amount, bool in_place) {
    if (!dead) return;
    dead = false;
    revive_in_place = in_place;
    hp = std::clamp(amount, 1.0, MAX_HP);
    last_hurt = -100.0;
    player_revived.emit();
}

// ---- players ----

std::vector<eng::Node*> GameState::players() const {
    eng::SceneTree* t = _tree();
    return t ? t->get_nodes_in_group("players") : std::vector<eng::Node*>{};
}

bool GameState::is_player_alive(eng::Node* n) const {
    // Once the game is over nobody counts as alive, so alive_players is empty and nearest_player
    // returns null by default.
    if (!n || !n->is_inside_tree() || n->is_queued_for_deletion() || game_over) return false;
    if (n == player_node()) return !dead;
    // Another member's body that does not answer DownState counts as not alive.
    auto* d = dynamic_cast<DownState*>(n);
    return d && !d->is_down();
}

std::vector<eng::Node*> GameState::alive_players() const {
    std::vector<eng::Node*> out;
    for (eng::Node* n : players())
        if (is_player_alive(n)) out.push_back(n);
    return out;
}

eng::Node3D* GameState::nearest_player(const eng::Vec3& at, bool alive_only) const {
    eng::Node3D* best = nullptr;
    float best_d = 0.0f;
    for (eng::Node* n : alive_only ? alive_players() : players()) {
        auto* n3 = dynamic_cast<eng::Node3D*>(n);
        if (!n3) continue;
        float d = eng::flat_distance(n3->get_global_position(), at);
        if (!best || d < best_d) {
            best = n3;
            best_d = d;
        }
    }
    return best;
}

// Downed players count too, and a distance of exactly r is near.
bool GameState::any_player_near(const eng::Vec3& at, double r) const {
    for (eng::Node* n : players()) {
        auto* n3 = dynamic_cast<eng::Node3D*>(n);
        if (n3 && eng::flat_distance(n3->get_global_position(), at) <= r) return true;
    }
    return false;
}

// ---- menus, aiming, hit stop ----

void GameState::set_menu_paused(bool show) {
    // A networked game keeps its tree running and only raises the flag; is_paused reports either
    // form.
    if (_networked()) {
        menu_open = show;
    } else if (eng::SceneTree* t = _tree()) {
        t->set_pause(show);
    }
}

bool GameState::is_paused() const {
    eng::SceneTree* t = _tree();
    return menu_open || (t && t->is_paused());
}

bool GameState::aim_ok() const {
    if (TouchMode::enabled) return !is_paused();
    return eng::Input::get().get_mouse_mode() == eng::MouseMode::CAPTURED;
}

void GameState::hit_stop(double duration) {
    Settings* s = Settings::get();
    // A missing setting counts as on. Networked games never slow time.
    if ((s && !s->get_v("hit_stop").as_bool(true)) || _networked()) return;
    eng::SceneTree* t = _tree();
    if (!t) return;
    if (t->get_time_scale() < 0.999 && !_scratch.hit_stop_active) return;  // someone else slowed time
    // Overlapping stops take the longer remainder instead of adding up: 0.05 left and a new 0.08
    // give 0.08.
    _scratch.hit_stop_left = std::max(_scratch.hit_stop_left, duration);
    _scratch.hit_stop_active = true;
    t->set_time_scale(0.03);
}

void GameState::_process(double delta) {
    if (!_scratch.hit_stop_active) return;
    eng::SceneTree* t = _tree();
    double scale = t ? t->get_time_scale() : 1.0;
    // Treats delta as slowed time and converts it back to real seconds: at scale 0.03, a delta of
    // 0.0005 counts as about 0.017. The lower bound avoids dividing by zero.
    _scratch.hit_stop_left -= delta / std::max(scale, 0.001);
    if (_scratch.hit_stop_left <= 0.0) {
        _scratch.hit_stop_active = false;
        _scratch.hit_stop_left = 0.0;
        if (t) t->set_time_scale(1.0);
    }
}

// ---- statistics ----

void GameState::stat_add(const std::string& key, double v) { stats[key] += v; }

double GameState::stat(const std::string& key) const {
    auto it = stats.find(key);
    return it == stats.end() ? 0.0 : it->second;
}

void GameState::register_kill(const std::string& enemy_name) {
    ++kills;
    kills_by.set(enemy_name, kills_by.get(enemy_name, 0).as_int() + 1);
}

eng::Dictionary GameState::run_stats() const {
    // Statistics accumulate as fractions, and the summary shows whole units reached: 7.8 wood
    // reads 7.
    auto whole = [this](const char* k) { return static_cast<int64_t>(std::floor(stat(k))); };
    eng::Dictionary d;
    d.set("nights", std::max(day - 1, 0));
    d.set("day", day);
    d.set("kills", kills);
    d.set("kills_by", kills_by);
    d.set("coins", coins_earned);
    d.set("turrets", turrets_built);
    for (const char* k : {"wood", "stone", "sand", "built"}) d.set(k, whole(k));
    d.set("won", won);
    d.set("win_day", win_day);
    // Counted from the first victory: won on day 10 and now on day 13 gives 3.
    d.set("endless_nights", won ? std::max(day - win_day, 0) : 0);
    d.set("time", static_cast<double>(static_cast<int64_t>(eng::Clock::ticks_msec()) - run_start_ms) / 1000.0);
    return d;
}

eng::Dictionary GameState::my_summary() const {
    auto whole = [this](const char* k) { return static_cast<int64_t>(std::floor(stat(k))); };
    eng::Dictionary d;
    d.set("kills", kills);
    // Damage is rounded to the nearest whole number, unlike the floored counters: 12.6 gives 13.
    d.set("dmg", static_cast<int64_t>(std::llround(stat("dmg"))));
    for (const char* k : {"wood", "stone", "sand"}) d.set(k, whole(k));
    d.set("coins", coins_earned);
    for (const char* k : {"built", "repairs", "revives", "downs", "gifts"}) d.set(k, whole(k));
    d.set("role", role);
    return d;
}

// ---- roles ----

std::string GameState::role_name(const std::string& r) const {
    for (const auto& role_row : ROLES)
        if (r == role_row.key) return role_row.name;
    return ROLES[0].name;
}

// An index out of range gives the empty key, the same as row 0, so a bad index means no role.
std::string role_of_index(int i) { return i >= 0 && i < ROLE_COUNT ? ROLES[static_cast<size_t>(i)].key : ""; }

}  // namespace game
