// The fight's director: rounds of tentacles by a fixed plan, capsize attempts and the righting, the
// monster called up when a round is spent, the ship's damage and the hold's planks.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/input/input.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "game/core/game_state.h"
#include "game/core/net_link.h"
#include "game/net/msg_voyage.h"
#include "game/player/player_fp.h"
#include "game/sound/sfx.h"
#include "game/visual/float_text_3d.h"
#include "game/voyage/kraken_tentacle.h"
#include "game/voyage/sea_fx.h"
#include "game/voyage/sea_loot.h"
#include "game/voyage/voyage.h"
#include "game/world/flood.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {
float sea() { return static_cast<float>(Flood::cur); }
int players_now() {
    const NetLink* n = NetLink::get();
    return n && n->active ? std::max(n->player_count(), 1) : 1;
}
// The ship's +x is on the left hand of a player on deck facing the bow.
const char* side_word(double side) { return side > 0.0 ? "левый" : "правый"; }
}  // namespace

// Entry holds seconds from the start of the round, the kind and the side (+1 or -1). Round 0 or
// below gets the plan of round 1, and from round 3 on the plan stays the same. _next_round may
// mirror all the sides afterwards.
std::vector<Voyage::Entry> Voyage::round_plan(int r, int players) {
    std::vector<Entry> plan;
    if (r <= 1)
        plan = {{0.0, "grab", 1}, {2.5, "slam", -1}, {7.0, "grab", -1}, {10.0, "slam", 1}};
    else if (r == 2)
        plan = {{0.0, "slam", 1}, {2.5, "cap", -1}, {9.0, "seize", 1}, {12.0, "ink", -1}, {13.0, "slam", -1}};
    else
        plan = {{0.0, "grab", 1}, {1.0, "seize", -1}, {4.0, "slam", 1},   {7.0, "cap", 1},
                {11.0, "ink", 1}, {15.0, "grab", -1}, {17.0, "seize", 1}};
    // One extra slam for each player beyond the first, three seconds apart on alternating sides.
    // Alone the loop does not run; three players get slams at 5.0 on side +1 and at 8.0 on side
    // -1.
    for (int k = 0; k <= players - 2; ++k) plan.push_back({5.0 + 3.0 * k, "slam", k % 2 == 0 ? 1 : -1});
    // _run_queue looks only at the front entry, so the plan must be in time order; an extra slam
    // left at the back would wait behind later entries. The stable sort keeps entries with equal
    // times in the order written.
    std::stable_sort(plan.begin(), plan.end(), [](const Entry& a, const Entry& b) { return a.t < b.t; });
    return plan;
}

int Voyage::capsize_count(int r, int players) { return (r >= 3 ? 4 : 3) + (players >= 3 ? 1 : 0); }

int Voyage::tentacle_count(int r, int players) {
    int n = 0;
    // A "cap" entry stands for a whole group of grabs and ink brings no tentacle. Round 2 for one
    // player gives slam 1 + cap 3 + seize 1 + ink 0 + slam 1 = 6.
    for (const Entry& e : round_plan(r, players))
        n += e.kind == "cap" ? capsize_count(r, players) : e.kind == "ink" ? 0 : 1;
    return n;
}

double Voyage::righting_rate(int pushers) {
    // Each helper after the first adds half a share. One pusher needs RIGHT_TIME seconds, three
    // work at (1 + 0.5 * 2) = 2 times that rate and need half of it.
    return pushers <= 0 ? 0.0 : (1.0 + 0.5 * (pushers - 1)) / RIGHT_TIME;
}

// Counts the tentacles in the water plus those still promised by the queue. A "next" entry counts
// as 1, so the pause after a righting does not look like a spent round to _fight_step.
int Voyage::tentacles_left() const {
    int n = cast ? static_cast<int>(cast->tentacle_positions().size()) : 0;
    for (const Entry& e : _queue)
        n += e.kind == "cap" ? capsize_count(round_n, players_now()) : e.kind == "ink" ? 0 : 1;
    return n;
}

// Only the host marks the grabs of an attempt; a client counts them from the host's "cap".
int Voyage::capsize_alive() const {
    if (cast && _authority()) return cast->capsize_alive();
    // capsize_live is -1 outside an attempt; callers get 0 then.
    return capsize_live >= 0 ? capsize_live : 0;
}

// How many grabs must still be cut. An attempt fails once two of its grabs are gone, whatever its
// size: with capsize_n = 4 and 3 alive the answer is 3 - 2 = 1, and with 2 alive it is 0.
int Voyage::capsize_need() const {
    if (!(cast && _authority()) && capsize_live >= 0) return std::max(capsize_live - (capsize_n - 2), 0);
    return std::max(capsize_alive() - (capsize_n - 2), 0);
}

bool Voyage::near_hull(const Vec3& p) const {
    if (!ship) return false;
    const Vec3 q = flat_xf().xform_inv(p);
    // The box reaches SHIP_W + 4.8 sideways, while apply_capsize drops the player at most SHIP_W +
    // 3.8 out, so everyone starts the righting within this sideways reach.
    return std::fabs(q.z) <= SHIP_L * 0.5f + 1.8f && std::fabs(q.x) <= SHIP_W + 4.8f;
}

// ---------------------------------------------------------------- the step

void Voyage::_fight_step(double delta) {
    if (!cast) {
        // No monster in this game yet: the fight is the storm and the flotsam for a while.
        _no_monster_t += delta;
        if (_no_monster_t >= NO_MONSTER_FIGHT) _host_victory();
        return;
    }
    if (!cast->monster_alive()) {
        _host_victory();
        return;
    }
    // While the ship is capsized the plan's clocks stand still; _capsized_step runs the righting
    // instead.
    if (capsized) return;
    _run_queue(delta);
    if (state != FIGHT) return;
    if (capsize_on) {
        // Checked before the roll, so cutting the deciding grab in the same step as the limit is
        // reached still saves the ship.
        if (capsize_need() <= 0) {
            cast->clear_capsize_marks();
            _send({{"event", "capend"}});
            // roll is kept in radians and CAP_ROLL in degrees. The half degree of slack lets the
            // capsize happen without waiting for the exact limit.
            apply_capsize_end();
        } else if (std::fabs(eng::rad_to_deg(static_cast<float>(roll))) >= CAP_ROLL - 0.5) {
            _host_capsize();
            return;
        }
    }
    if (!_surfaced) {
        // The monster rises only when no tentacle is left or due and it is down deep. Once it has
        // surfaced, finding it deep again means that bout is over and the next round begins.
        if (tentacles_left() == 0 && cast->monster_deep() && _round_t > 1.0) _host_surface();
    } else if (cast->monster_deep()) {
        _next_round();
    }
}

void Voyage::_next_round() {
    ++round_n;
    _send({{"event", "round"}, {"round", round_n}});
    // Also clears _surfaced, without which _fight_step would skip the new round's tentacles and
    // wait for the monster to dive.
    apply_round(round_n);
    // One toss mirrors the whole plan, so entries keep their sides relative to each other: a grab
    // on +1 followed by a slam on -1 may become -1 and then +1, but not two on one side.
    const int flip = _rng.randf() < 0.5f ? -1 : 1;
    _queue = round_plan(round_n, players_now());
    for (Entry& e : _queue) e.side *= flip;
    // Without the monster's cast nothing would come of the plan: no tentacles are promised.
    if (!cast) _queue.clear();
    _queue_t = _round_t = 0.0;
}

void Voyage::_run_queue(double delta) {
    _queue_t += delta;
    _round_t += delta;
    // A loop and not a single test, because a long step can make several entries due at once.
    while (!_queue.empty() && _queue.front().t <= _queue_t) {
        // Copied before the erase, which would leave a reference to the front dangling. Taking the
        // entry out first also keeps tentacles_left from counting it both as queued and as
        // spawned.
        const Entry e = _queue.front();
        _queue.erase(_queue.begin());
        if (e.kind == "next") {
            _queue.clear();
            _next_round();
            // _next_round has just filled a new queue and reset its clock, so this pass must stop
            // here.
            return;
        }
        if (e.kind == "cap") {
            _host_capsize_attempt(e.side);
        } else if (e.kind == "ink") {
            host_ink(flat_xf().xform(Vec3(static_cast<float>(e.side) * (SHIP_W + 3.0f), 0.0f, _rng.randf_range(-2.0f, 2.0f))));
        } else {
            // The plan's "slam" is spawned under the kind "tentacle"; "grab" and "seize" go by
            // their own names.
            _spawn_tentacle(e.kind == "slam" ? "tentacle" : e.kind, e.side, false);
        }
    }
}

// Tries up to 60 random spots along one side, just outside the hull's width at that point, until
// one lies at least 1.7 from every present tentacle on the horizontal plane. A grab stands a
// little closer than the other kinds. Without a cast nothing happens.
void Voyage::_spawn_tentacle(const std::string& kind, int side, bool in_capsize) {
    if (!cast) return;
    const std::vector<Vec3> used = cast->tentacle_positions();
    const eng::Transform3D xf = flat_xf();
    Vec3 cand(0.0f);
    bool free = false;
    for (int i = 0; i < 60 && !free; ++i) {
        // t runs along the ship from -1 to 1, as half_w expects, and is turned into a distance by
        // half of SHIP_L. The range stops short of both ends.
        const float t = _rng.randf_range(-0.7f, 0.75f);
        const float gap = kind == "grab" ? _rng.randf_range(0.9f, 1.2f) : _rng.randf_range(1.0f, 1.5f);
        cand = xf.xform(Vec3(static_cast<float>(side) * (half_w(t) + gap), 0.0f, t * SHIP_L * 0.5f));
        cand.y = sea();
        free = true;
        for (const Vec3& u : used)
            if (std::hypot(u.x - cand.x, u.z - cand.z) < 1.7f) {
                free = false;
                break;
            }
    }
    // When every try failed, the last candidate is used even though it crowds a neighbour, unless
    // more than 10 tentacles are already out. So a planned tentacle is dropped only on a full sea.
    if (!free && used.size() > 10) return;
    float face;
    if (kind == "grab") {
        // A grab faces straight across the ship, toward the hull from its own side; the other
        // kinds turn toward the ship's centre. In both cases an angle of 0 looks along +z.
        const Vec3 d = xf.basis * Vec3(static_cast<float>(-side), 0.0f, 0.0f);
        face = std::atan2(d.x, d.z);
    } else {
        face = std::atan2(pos.x - cand.x, pos.z - cand.z);
    }
    cast->spawn_tentacle(kind, cand, face, side, in_capsize);
}

// ---------------------------------------------------------------- capsizing and righting

void Voyage::_host_capsize_attempt(int side) {
    // Must agree with what tentacle_count and tentacles_left promise for a "cap" entry, which is
    // why all three take the number from capsize_count.
    const int n = capsize_count(round_n, players_now());
    for (int i = 0; i < n; ++i) _spawn_tentacle("grab", side, true);
    // No grab found a place: there is no attempt to announce.
    if (cast && cast->capsize_alive() == 0) return;
    _send({{"event", "cap"}, {"side", static_cast<double>(side)}, {"grabs", n}});
    apply_capsize_attempt(side, n);
}

void Voyage::apply_capsize_attempt(double side, int n) {
    capsize_on = true;
    // Reduced to exactly -1 or 1 because _steer multiplies the extra roll by it; a zero counts as
    // +1.
    capsize_side = side < 0.0 ? -1.0 : 1.0;
    capsize_n = n;
    capsize_live = n;
    // Each attempt pulls from zero, so what is left of an earlier one does not shorten the time to
    // cut the grabs.
    _roll_extra = 0.0;
    char buf[160];
    std::snprintf(buf, sizeof buf, "Щупальца тянут %s борт — перерубите хотя бы два!", side_word(capsize_side));
    _banner("ПЕРЕВОРАЧИВАЕТ!", buf, Color(1.0f, 0.3f, 0.25f));
    _sound("alarm", 0.0f);
    _sound("creak", 2.0f);
}

void Voyage::apply_capsize_end() {
    // Makes a repeated end harmless: the banner shows only when an attempt was running.
    if (!capsize_on) return;
    capsize_on = false;
    capsize_live = -1;
    _banner("Корабль выровнялся!", "Попытка перевернуть сорвалась", Color(0.6f, 1.0f, 0.6f));
}

void Voyage::_host_capsize() {
    _send({{"event", "over"}, {"side", capsize_side}});
    apply_capsize(capsize_side);
    // The monster goes down and the rest of the plan is dropped. _host_righted later queues the
    // restart, so a capsized ship keeps no old entries waiting.
    if (cast) cast->dive();
    _queue.clear();
    // Capsizing costs the share CAP_DMG of the full hull, not of what is left, so a worn ship can
    // sink here and end the run. The damage is taken while capsized is already set, since
    // host_damage_ship asks only for the FIGHT state.
    if (ship) host_damage_ship(CAP_DMG * ship->max_hp(), ship->node()->get_global_position());
}

void Voyage::apply_capsize(double side) {
    capsized = true;
    capsize_on = false;
    capsize_live = -1;
    capsize_side = side < 0.0 ? -1.0 : 1.0;
    cap_t = CAP_TIME;
    righting = 0.0;
    _roll_extra = 0.0;
    // Pushes remembered from an earlier capsize must not count toward this one.
    _helpers.clear();
    if (cast) cast->release_all();
    eng::Node3D* p = _player();
    auto* fp = PlayerFP::local();
    // A player still marked as held would be skipped by _carry and _slide_and_float, and so would
    // neither follow the hull nor be kept afloat.
    if (fp) fp->held_by.reset();
    if (ship) ship->set_solid(false);
    char buf[160];
    std::snprintf(buf, sizeof buf, "Плыви к корпусу и держи E — вместе быстрее. Успей за %d с!", static_cast<int>(CAP_TIME));
    _banner("Корабль перевернулся!", buf, Color(1.0f, 0.5f, 0.3f));
    _sound("break", 4.0f);
    _sound("splash", 4.0f);
    if (p && ship) {
        // Every peer moves only its own player, with its own random spot, to the side the ship
        // falls on and just below the surface.
        const Vec3 at = flat_xf().xform(Vec3(static_cast<float>(capsize_side) * (SHIP_W + _rng.randf_range(2.6f, 3.8f)), 0.0f,
                                             _rng.randf_range(-2.5f, 2.5f)));
        p->set_global_position(Vec3(at.x, sea() - 0.4f, at.z));
        if (fp) {
            fp->velocity = Vec3(0.0f);
            fp->shake(1.0);
        }
    }
}

// Pushes are timed on the voyage's own clock, which stands still while a lone player's game is paused.
void Voyage::host_push(int peer) { _helpers[peer] = _clock; }

void Voyage::_capsized_step(double delta) {
    const GameState* gs = GameState::get();
    const auto* p = PlayerFP::local();
    // Worked out before the return below, so that it turns false as soon as the ship is upright
    // again.
    pushing = capsized && p && gs && !gs->dead && near_hull(p->get_global_position()) && !gs->menu_open &&
              eng::Input::get().is_action_pressed("interact") && !ReplicationLink::interact_taken();
    if (!capsized) return;
    NetLink* n = NetLink::get();
    if (n && n->is_client()) {
        // A client only reports that it pushes, about every 0.2 seconds while the key is held. Its
        // progress bar and time left come back with the host's pose in _follow.
        if (pushing) {
            _rt_send -= delta;
            if (_rt_send <= 0.0) {
                n->to_host(proto::msg::RIGHT_SHIP);
                _rt_send = 0.2;
            }
        }
        return;
    }
    cap_t = std::max(cap_t - delta, 0.0);
    int pushers = pushing ? 1 : 0;
    for (const auto& [peer, at] : _helpers)
        if (_clock - at < 0.45) ++pushers;
    righting = std::min(righting + delta * righting_rate(pushers), 1.0);
    // Tested before the time limit: a ship righted in the last step is saved.
    if (righting >= 1.0) {
        _host_righted();
    } else if (cap_t <= 0.0 && !_run_over()) {
        if (GameState* g = GameState::get()) g->lose("capsize");
    }
}

void Voyage::_host_righted() {
    _send({{"event", "righted"}});
    apply_righted();
    // _next_round adds one again, so the round that was lost is replayed. Capsized in round 2,
    // round_n falls to 1 and returns to 2 when the "next" entry comes due after 4 seconds. The max
    // keeps it from going below 0.
    round_n = std::max(round_n - 1, 0);
    _queue = {{4.0, "next", 1}};
    _queue_t = 0.0;
}

void Voyage::apply_righted() {
    if (!capsized) return;
    capsized = false;
    righting = 0.0;
    // Undoes the set_solid(false) of apply_capsize, so the deck can be stood on again.
    if (ship) ship->set_solid(true);
    _deck_pending = 0.9;
    _banner("Корабль перевернули!", "Все на борт — держитесь, он вернётся", Color(0.6f, 1.0f, 0.6f));
    _sound("horn", -2.0f);
}

// ---------------------------------------------------------------- strong grabs and the monster

void Voyage::host_grab_strong(int side) {
    if (state != FIGHT || capsized) return;
    _send({{"event", "strong"}, {"side", static_cast<double>(side)}});
    apply_strong(side);
}

// Puts the local player beside the hull at the same place along its length. q.z / 4 gives the
// position from -1 to 1 for half_w, and extra_out is the distance beyond the edge. The height is
// then set from the sea, because a point taken from a listing ship could lie well above or below
// the water.
void Voyage::_throw_overboard(double side, float extra_out) {
    auto* p = PlayerFP::local();
    if (!p || !ship) return;
    const Vec3 q = ship->node()->to_local(p->get_global_position());
    const float t = std::clamp(q.z / 4.0f, -1.0f, 1.0f);
    Vec3 at = ship->node()->to_global(Vec3(static_cast<float>(side) * (half_w(t) + extra_out), q.y - 0.5f, q.z));
    at.y = sea() - 0.4f;
    p->set_global_position(at);
    p->velocity = Vec3(0.0f);
}

void Voyage::apply_strong(double side) {
    // In degrees, and fading by 8 a second in _apply_pose, so the lurch lasts 12 / 8 = 1.5
    // seconds. It changes only the pose shown; roll itself is untouched.
    _roll_kick = side * 12.0;
    _sound("creak", 4.0f);
    if (ship) FloatText3D::spawn(ship->deck_point(static_cast<float>(side) * 0.9f, 0.0f) + Vec3(0.0f, 1.5f, 0.0f), "Сильный крен!",
                                 Color(1.0f, 0.5f, 0.35f));
    auto* p = PlayerFP::local();
    const GameState* gs = GameState::get();
    if (p && ship && gs && !gs->dead && ship->is_aboard(p->get_global_position())) {
        const Vec3 q = ship->node()->to_local(p->get_global_position());
        const float t = std::clamp(q.z / 4.0f, -1.0f, 1.0f);
        // Only a player on the sinking side, more than 45% of the way from the middle to the edge,
        // goes over. With a half width of 2 that means beyond 0.9; on the high side the product is
        // negative and the player stays.
        if (q.x * static_cast<float>(side) > 0.45f * half_w(t)) {
            _throw_overboard(side, 1.4f);
            _banner("За бортом!", "Тебя скинуло креном — сейчас вытащат", Color(0.6f, 0.85f, 1.0f));
            _sound("splash", 2.0f);
        }
    }
    if (p) p->shake(0.6);
}

void Voyage::_host_surface() {
    _surfaced = true;
    // The living players vote with their position: the monster comes up on the side where more of
    // them stand, and a tie is settled by a coin toss.
    int s = 0;
    if (const GameState* gs = GameState::get())
        for (eng::Node* n : gs->alive_players())
            if (const auto* pl = dynamic_cast<const eng::Node3D*>(n)) {
                const float x = flat_xf().xform_inv(pl->get_global_position()).x;
                s += x > 0.0f ? 1 : (x < 0.0f ? -1 : 0);
            }
    const int side = s < 0 || (s == 0 && _rng.randf() < 0.5f) ? -1 : 1;
    const double seg = cast->monster_max_hp() / 3.0;
    // The health is split into thirds and each surfacing is limited to one of them. With 300 at
    // most, 250 left gives ceil(2.5) - 1 = 2, a floor of 200. The small subtraction matters on a
    // boundary: at exactly 200 it gives a floor of 100, not 200 again.
    const double floor = seg * (std::ceil(cast->monster_hp() / seg - 0.0001) - 1.0);
    // A floor of zero means the last third, when the monster comes up farther out (9.5 against
    // 2.4) and at sea level instead of 0.6 below.
    const bool final = floor <= 0.01;
    const Vec3 at = flat_xf().xform(final ? Vec3(static_cast<float>(side) * (SHIP_W + 9.5f), 0.0f, 0.3f)
                                          : Vec3(static_cast<float>(side) * (SHIP_W + 2.4f), 0.0f, 0.6f));
    const float face = std::atan2(pos.x - at.x, pos.z - at.z);
    cast->surface(Vec3(at.x, sea() - (final ? 0.0f : 0.6f), at.z), face, floor, final);
    if (final && _dev_ascent)
        if (auto* p = PlayerFP::local()) {
            const Vec3 off = at - p->get_global_position();
            // Both parts of the offset are negated because a player at rotation 0 looks along -z,
            // while the ship's heading 0 is +z.
            p->set_rotation(Vec3(0.0f, std::atan2(-off.x, -off.z), 0.0f));
        }
    _send({{"event", "surf"}, {"final", final ? 1 : 0}});
    apply_surface(final);
}

void Voyage::apply_surface(bool final) {
    _surfaced = true;
    if (final) {
        _banner("Кракен вцепился в корабль!", "Он положил щупальце на палубу — лезь по нему к глазу и бей! (×3)",
                Color(1.0f, 0.55f, 0.3f));
        _sound("alarm", -2.0f);
        if (auto* p = PlayerFP::local()) p->shake(1.0);
    } else {
        _banner("Кракен всплыл!", "Бей, пока глаз открыт (×2)! Гарпун в глаз — ×3. Берегись укуса", Color(1.0f, 0.8f, 0.35f));
    }
}

void Voyage::apply_round(int r) {
    round_n = r;
    _surfaced = false;
    GameState* gs = GameState::get();
    // Each peer revives its own dead player at half health, so nobody sits out longer than the
    // rest of a round.
    if (gs && gs->dead) gs->revive(GameState::MAX_HP * 0.5, true);
    if (r >= 2) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "Волна %d: Кракен злится", r);
        _banner("Новые щупальца!", buf, Color(1.0f, 0.6f, 0.45f));
    }
}

// ---------------------------------------------------------------- seizing

int Voyage::peer_of(const eng::Node* player) const {
    if (!player) return -1;
    if (player == run_player()) {
        const NetLink* n = NetLink::get();
        return n && n->active ? n->my_id : 1;
    }
    if (const auto* m = dynamic_cast<const MemberBody*>(player)) return m->member_peer();
    return -1;
}

bool Voyage::victim_ok(int peer) const {
    if (const GameState* gs = GameState::get())
        for (eng::Node* n : gs->alive_players())
            if (peer_of(n) == peer) return true;
    return false;
}

void Voyage::host_seize(KrakenTentacle* tentacle, int peer) {
    // 0 stands for no tentacle, and apply_seize looks one up only for ids above 0. The host hands
    // over the pointer as well and so needs no search.
    const int id = tentacle ? tentacle->net_id : 0;
    _send({{"event", "seize"}, {"peer", peer}, {"tentacle", id}});
    apply_seize(peer, id, tentacle);
}

void Voyage::apply_seize(int peer, int tentacle_id, eng::Node3D* tentacle) {
    // Recorded before the tentacle is looked for, so this peer knows who is seized even if no
    // tentacle with that id is found.
    seized[peer] = tentacle_id;
    // A client finds the host's tentacle by its network id.
    if (!tentacle && tentacle_id > 0)
        if (eng::SceneTree* tree = get_tree())
            for (eng::Node* n : tree->get_nodes_in_group("tentacles"))
                if (auto* t = dynamic_cast<KrakenTentacle*>(n); t && t->net_id == tentacle_id) tentacle = t;
    auto* p = PlayerFP::local();
    if (peer == peer_of(p) && p) {
        // Without a tentacle there is nothing to be held by, so the local player stays free to
        // move.
        if (!tentacle) return;
        p->held_by = tentacle;
        p->velocity = Vec3(0.0f);
        _banner("Тебя схватило!", "Щупальце тащит над водой — бей его, чтобы вырваться!", Color(1.0f, 0.4f, 0.35f));
        _sound("hurt", 0.0f);
        p->shake(0.8);
    } else if (tentacle) {
        std::string who = "товарища";
        if (const GameState* gs = GameState::get())
            for (eng::Node* n : gs->players())
                if (const auto* m = dynamic_cast<const MemberBody*>(n); m && m->member_peer() == peer)
                    if (const auto* named = dynamic_cast<const Named*>(n)) who = named->shown_name();
        char buf[160];
        std::snprintf(buf, sizeof buf, "Щупальце схватило %s — руби!", who.c_str());
        FloatText3D::spawn(tentacle->get_global_position() + Vec3(0.0f, 6.0f, 0.0f), buf, Color(1.0f, 0.5f, 0.4f));
    }
}

void Voyage::host_unseize(int peer, bool thrown, double side, bool quiet) {
    // A quiet release is a tidy-up that may be asked for at any time; it is sent only if the peer
    // really is seized. A loud one goes out in every case.
    if (quiet && !is_seized(peer)) return;
    _send({{"event", "unseize"}, {"peer", peer}, {"thrown", thrown}, {"side", side}, {"quiet", quiet}});
    apply_unseize(peer, thrown, side, quiet);
}

void Voyage::apply_unseize(int peer, bool thrown, double side, bool quiet) {
    seized.erase(peer);
    auto* p = PlayerFP::local();
    if (!p || peer != peer_of(p)) return;
    p->held_by.reset();
    p->velocity = Vec3(0.0f);
    // A quiet release ends here: the hold is gone and the speed is zero, but the player stays in
    // place with no damage and no text.
    if (quiet || !ship) return;
    const float s = side < 0.0 ? -1.0f : 1.0f;
    if (thrown) {
        const Vec3 at = flat_xf().xform(Vec3(s * (SHIP_W + 6.5f), 0.0f, _rng.randf_range(-2.0f, 2.0f)));
        p->set_global_position(Vec3(at.x, sea() - 0.4f, at.z));
        if (GameState* gs = GameState::get()) gs->damage_player(15.0, at, false);
        _banner("Тебя швырнуло в море!", "Сейчас вытащат на борт", Color(0.6f, 0.85f, 1.0f));
        _sound("splash", 4.0f);
        if (SeaFx* f = fx.get()) f->splash(p->get_global_position(), 26, true);
        p->shake(1.0);
    } else {
        // Back to the deck at about the same place along the ship, kept within 0.6 of the middle
        // so that nobody is set down at the bow or stern.
        const float t = std::clamp(flat_xf().xform_inv(p->get_global_position()).z / 4.0f, -0.6f, 0.6f);
        p->set_global_position(ship->deck_point(s * 0.5f, t) + Vec3(0.0f, 0.3f, 0.0f));
        FloatText3D::spawn(p->get_global_position() + Vec3(0.0f, 2.0f, 0.0f), "Вырвался!", Color(0.6f, 1.0f, 0.6f));
        _sound("splash", -2.0f);
    }
}

// ---------------------------------------------------------------- damage, planks, loot

void Voyage::host_damage_ship(double amount, const Vec3& at) {
    if (state != FIGHT || !ship || !_authority()) return;
    const bool sunk = ship->take_damage(amount, at);
    _send({{"event", "hit"}, {"damage", amount}, {"at", at}, {"hull", ship->hp()}});
    // A sinking hit ends the run before the planks are looked at, so a patch cannot bring back a
    // lost ship.
    if (sunk) {
        if (GameState* gs = GameState::get()) gs->lose("kraken");
        return;
    }
    // At most one plank goes per hit, and only after the hit has been sent, so clients get the
    // damaged hull value first and the mended one second.
    if (hold_planks > 0 && ship->hp_ratio() < PATCH_BELOW) {
        --hold_planks;
        ship->set_hp(std::min(ship->hp() + PATCH_HEAL * ship->max_hp(), ship->max_hp()));
        _send({{"event", "patch"}, {"hull", ship->hp()}, {"planks", hold_planks}});
        apply_patch();
    }
}

void Voyage::apply_patch() {
    if (!ship) return;
    char buf[96];
    // Rounded, not cut: 0.29 * 100 is slightly below 29 in a double and a plain cast would show
    // 28.
    std::snprintf(buf, sizeof buf, "Доски из трюма: +%d%% прочности", static_cast<int>(std::lround(PATCH_HEAL * 100.0)));
    FloatText3D::spawn(ship->deck_point(0.0f, 0.1f) + Vec3(0.0f, 1.6f, 0.0f), buf, Color(0.6f, 1.0f, 0.6f));
    if (Sfx* sfx = Sfx::get()) sfx->play("build", -2.0f, 0.05f);
}

void Voyage::host_loot_request(int peer, int id) {
    if (SeaLoot* l = loot.get()) l->host_pick(id, peer);
}

// ---------------------------------------------------------------- the monster's bridge

void Voyage::host_bridge_warn() {
    if (!_authority()) return;
    _send({{"event", "bwarn"}});
    apply_bridge_warn();
}

void Voyage::apply_bridge_warn() {
    const eng::Node3D* p = _player();
    if (p && on_bridge(p->get_global_position()))
        FloatText3D::spawn(p->get_global_position() + Vec3(0.0f, 2.4f, 0.0f), "Кракен трясёт щупальце — держись!",
                           Color(1.0f, 0.6f, 0.35f));
}

void Voyage::host_bridge_shake() {
    if (!_authority()) return;
    _send({{"event", "bshake"}});
    apply_bridge_shake();
}

void Voyage::apply_bridge_shake() {
    if (cast) cast->bridge_shake_fx();
}

// False without a cast. _overboard_step relies on this to leave a player climbing the tentacle
// alone.
bool Voyage::on_bridge(const Vec3& p) const { return cast && cast->on_bridge(p); }

void Voyage::dev_end_fight() {
    if (state != FIGHT || !_authority()) return;
    // As a won fight ends: the monster dies first (its bar goes with it), then the ship sails on.
    if (cast && cast->monster_alive()) cast->kill_monster();
    _host_victory();
}

}  // namespace game
