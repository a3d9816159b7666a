/*
 * Steps the run through its four phases and derives the world's light from them. When t reaches a
 * phase's length, _next_phase moves on, plays the entry effects and then emits phase_changed, so
 * listeners such as Flood find GameState already updated. A client's clock stops just short of the
 * end, and net_phase takes it across by the same path. apply_look works only from phase, t and the
 * two moods, and does nothing until setup has stored an environment.
 */
#include "game/world/day_cycle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/core/text.h"
#include "engine/input/input_event.h"
#include "engine/render/directional_light3d.h"
#include "engine/scene/scene_tree.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/live_list.h"
#include "game/core/boss_calendar.h"
#include "game/core/services.h"
#include "game/core/net_link.h"
#include "game/net/msg_world.h"
#include "game/sound/sfx.h"
#include "game/world/flood.h"

namespace game {

using eng::Color;

namespace {

constexpr int DAY = RunState::DAY, EVENING = RunState::EVENING, NIGHT = RunState::NIGHT, DAWN = RunState::DAWN;

// Needs a < b, since equal edges would divide by zero. Beyond the edges it holds 0 or 1:
// sstep(0.75, 1, 0.875) has u = 0.5 and gives 0.25 × 2 = 0.5.
float sstep(float a, float b, float x) {
    const float u = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return u * u * (3.0f - 2.0f * u);
}

float brightness(const Color& c) { return std::max({c.r, c.g, c.b}); }

Color rgb_lerp(const Color& a, const Color& b, float f) {
    return Color(a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, 1.0f);
}

const char* night_hint(int day) {
    switch (day) {
        case 1: return "Защищай лагерь! Бей крабов топором (1) — за них дают монеты";
        case 2: return "Появились тени — они боятся огня. Ставь факелы (Tab)";
        case 3: return "Голем ломает постройки! Кротокрабы роют под землёй — вырой яму у них на пути";
        case 4: return "Светлячки гасят факелы — сбивай их и зажигай факелы снова (ЛКМ)";
        case 5: return "Взрывные крабы! Убей их, пока не добежали до построек";
        default: return "Продержись до рассвета";
    }
}

void play(const char* sound, float db) {
    if (Sfx* s = Sfx::get()) s->play(sound, db, 0.0f);
}

}  // namespace

// Rows stand in LookName order and their values in the member order of Look; changing one side
// alone could still compile and silently swap looks or colours.
const std::array<DayCycle::Look, 5> DayCycle::LOOKS = {{
    {{0.22f, 0.45f, 0.82f}, {0.72f, 0.84f, 0.94f}, {0.1f, 0.25f, 0.35f}, {1.0f, 0.95f, 0.85f}, 1.25f, 0.8f,
     {0.85f, 0.82f, 0.7f}, {0.72f, 0.82f, 0.92f}, 0.0035f, 1.05f, 1.0f},
    {{0.3f, 0.42f, 0.7f}, {0.98f, 0.78f, 0.55f}, {0.12f, 0.2f, 0.28f}, {1.0f, 0.78f, 0.52f}, 1.1f, 0.65f,
     {0.95f, 0.78f, 0.6f}, {0.92f, 0.75f, 0.6f}, 0.004f, 1.05f, 1.0f},
    {{0.2f, 0.22f, 0.45f}, {1.0f, 0.48f, 0.25f}, {0.08f, 0.1f, 0.18f}, {1.0f, 0.5f, 0.28f}, 0.75f, 0.42f,
     {0.9f, 0.6f, 0.55f}, {0.75f, 0.42f, 0.35f}, 0.0045f, 1.0f, 0.9f},
    {{0.01f, 0.015f, 0.05f}, {0.04f, 0.07f, 0.14f}, {0.01f, 0.02f, 0.04f}, {0.55f, 0.66f, 1.0f}, 0.22f, 0.16f,
     {0.45f, 0.55f, 0.9f}, {0.03f, 0.05f, 0.1f}, 0.007f, 1.0f, 0.35f},
    {{0.32f, 0.42f, 0.72f}, {1.0f, 0.68f, 0.5f}, {0.1f, 0.15f, 0.25f}, {1.0f, 0.72f, 0.55f}, 0.85f, 0.5f,
     {0.95f, 0.75f, 0.7f}, {0.9f, 0.7f, 0.62f}, 0.005f, 1.05f, 0.9f},
}};

DayCycle::DayCycle() : eng::Node("DayCycle") { live_list<DayCycle>().add(this); }

DayCycle::~DayCycle() { live_list<DayCycle>().remove(this); }

// Looks the linked clock up in the list the constructor fills, so one that is not a DayCycle gives
// null rather than a bad cast.
DayCycle* DayCycle::current() {
    const GameState* gs = GameState::get();
    return gs ? live_list<DayCycle>().find(gs->day_clock()) : nullptr;
}

bool DayCycle::dev_build() {
#ifdef TIDEFALL_DEV_KEYS
    return true;
#else
    return false;
#endif
}

void DayCycle::setup(eng::EnvironmentRef env, eng::DirectionalLight3D* sun) {
    _env = std::move(env);
    _sun = sun;
    if (GameState* gs = GameState::get()) gs->set_cycle(this);
    apply_look();
}

// The mask keeps the index within the four durations. With t = 90 in the 120 s night, 30 s are
// left and progress is 0.75.
double DayCycle::time_left() const { return std::max(DURATION[static_cast<size_t>(phase & 3)] - t, 0.0); }

double DayCycle::progress() const { return std::clamp(t / DURATION[static_cast<size_t>(phase & 3)], 0.0, 1.0); }

// Game over freezes clock and light alike. At most one phase is left per frame, and _next_phase
// restarts t at 0, so time past the end is dropped, not carried over.
void DayCycle::_process(double delta) {
    GameState* gs = GameState::get();
    if (gs && gs->game_over) return;
    t += delta * speed;
    const NetLink* net = NetLink::get();
    const double len = DURATION[static_cast<size_t>(phase & 3)];
    if (net && net->is_client())
        t = std::min(t, len - 0.001);  // a client never leaves a phase by itself
    else if (t >= len)
        _next_phase();
    apply_look();
}

void DayCycle::_unhandled_input(eng::InputEvent& e) {
    if (!dev_build()) return;
    const auto* k = dynamic_cast<const eng::InputEventKey*>(&e);
    if (!k || !k->pressed || k->echo || k->physical != eng::Key::F8) return;
    const NetLink* net = NetLink::get();
    if (net && net->is_client()) return;
    // Only moves t to the end; the next _process then leaves the phase by the ordinary route, with
    // its effects and message.
    t = DURATION[static_cast<size_t>(phase & 3)];
    e.set_handled();
}

// The order matters: the entry effects raise the day when morning comes, so the message and the
// signal must follow them to carry the new day.
void DayCycle::_next_phase() {
    t = 0.0;
    phase = (phase + 1) % 4;
    GameState* gs = GameState::get();
    if (gs) gs->phase = phase;
    _enter_effects();
    NetLink* net = NetLink::get();
    if (net && net->active && net->is_host && gs) net->to_all(proto::msg::PHASE, {{"phase", phase}, {"day", gs->day}});
    if (gs) gs->phase_changed.emit(phase);
}

void DayCycle::net_phase(int new_phase, int new_day) {
    GameState* gs = GameState::get();
    if (!gs) return;
    // Without this return a repeated message would restart the phase, and at dawn pay the reward
    // again.
    if (new_phase == gs->phase && new_day == gs->day && new_phase == phase) return;
    // Steps back to just before the wanted phase and lets _next_phase enter it. Entering DAY adds
    // one to the day, hence one less here: for phase 0 of day 4 it sets day 3 and phase 3, which
    // the entry turns into 4 and 0.
    gs->day = new_phase == DAY ? new_day - 1 : new_day;
    phase = (new_phase + 3) % 4;
    gs->phase = phase;
    _next_phase();
}

void DayCycle::_enter_effects() {
    GameState* gs = GameState::get();
    if (!gs) return;
    switch (phase) {
        case EVENING: {
            play("horn", -2.0f);
            // A boss is announced only when the spawner can make one.
            const eng::SceneTree* tree = get_tree();
            const auto* plan = tree ? dynamic_cast<const NightPlan*>(tree->get_first_node_in_group("spawner")) : nullptr;
            auto comes = [plan](const char* kind) { return plan && plan->makes(kind); };
            // The king is tested first, so he takes the banner if both bosses fit the night. With
            // no plan in the group comes is false and the plain warning is shown.
            if (KingCrabNights::is_boss_night(gs->day) && comes("king"))
                gs->banner.emit("Вечер",
                                std::string("Этой ночью из моря придёт ") + KingCrabNights::NAME + "! Готовь турели и факелы",
                                Color(1.0f, 0.5f, 0.35f));
            else if (GreatMoleNights::is_boss_night(gs->day) && comes("bigmole"))
                gs->banner.emit("Вечер", std::string("Этой ночью придёт ") + GreatMoleNights::NAME + "! Вырой ямы вокруг лагеря",
                                Color(0.95f, 0.65f, 0.35f));
            else
                gs->banner.emit("Вечер", "Возвращайся в лагерь — скоро из моря полезут враги", Color(1.0f, 0.7f, 0.45f));
            break;
        }
        case NIGHT:
            if (Sfx* s = Sfx::get()) s->set_ambience("night");
            play("night", 0.0f);
            gs->banner.emit(eng::format("Ночь %d", gs->day), night_hint(gs->day), Color(0.7f, 0.8f, 1.0f));
            break;
        case DAWN: {
            if (Sfx* s = Sfx::get()) s->set_ambience("game");
            play("dawn", -2.0f);
            // Repeats the formula of _dawn_reward for the banner, so change both together. The day
            // still bears the number of the night just survived: after night 2 it is 3 + 6 = 9.
            const int coins = 3 + 3 * gs->day;
            _dawn_reward();
            const double rise = Flood::level_after(gs->day);
            int land = 100;
            if (const auto* is = run_island())
                land = static_cast<int>(std::lround(is->land_fraction(static_cast<float>(rise)) * 100.0f));
            gs->banner.emit("Рассвет!",
                            eng::format("Ты пережил ночь  •  +%d монет  •  вода +%.2f м, суши осталось %d%%", coins, rise, land),
                            Color(1.0f, 0.85f, 0.55f));
            break;
        }
        default:
            // The number changes only in the morning, so a day's evening, night and dawn share it;
            // the boss nights and Flood's schedule count on that.
            gs->day += 1;
            gs->banner.emit(eng::format("День %d", gs->day), "", Color(1.0f, 0.94f, 0.82f));
            break;
    }
}

// Relies on _enter_effects having checked GameState. Coins and healing are given on each peer that
// enters dawn, repairs only where the authority runs.
void DayCycle::_dawn_reward() {
    GameState* gs = GameState::get();
    gs->add_resource("coins", 3 + 3 * gs->day);
    gs->heal(RunState::MAX_HP);
    const NetLink* net = NetLink::get();
    if (net && !net->is_authority()) return;
    eng::SceneTree* tree = get_tree();
    if (!tree) return;
    eng::Node* camp = run_camp();
    for (eng::Node* n : tree->get_nodes_in_group("structures"))
        if (auto* r = dynamic_cast<Repairable*>(n)) r->repair(n == camp ? 0.35 : 1.0);
}

// Poses meet where phases change: evening ends and night starts at elevation 30, yaw 160. The two
// jumps, at 0.7 of evening and 0.3 of dawn, come where the factor is 0, so the light swaps sides
// unseen.
DayCycle::Pose DayCycle::light_pose(int ph, double kd) {
    const float k = static_cast<float>(std::clamp(kd, 0.0, 1.0));
    const float pi = 3.14159265358979f;
    switch (ph) {
        case DAY:
            if (k < 0.5f) return {eng::lerp(32.0f, 62.0f, std::sin(k * pi)), eng::lerp(-70.0f, 10.0f, k), 1.0f};
            return {eng::lerp(62.0f, 20.0f, 2.0f * (k - 0.5f)), eng::lerp(-70.0f, 10.0f, k), 1.0f};
        case EVENING:
            if (k < 0.7f) return {eng::lerp(20.0f, 3.0f, k / 0.7f), eng::lerp(10.0f, 25.0f, k), 1.0f - sstep(0.45f, 0.7f, k)};
            return {eng::lerp(10.0f, 30.0f, (k - 0.7f) / 0.3f), 160.0f, sstep(0.7f, 1.0f, k)};
        case NIGHT:
            return {eng::lerp(30.0f, 45.0f, std::sin(k * pi)), eng::lerp(160.0f, 220.0f, k), 1.0f};
        default:
            if (k < 0.3f) return {30.0f, 220.0f, 1.0f - k / 0.3f};
            return {eng::lerp(3.0f, 32.0f, (k - 0.3f) / 0.7f), -70.0f, sstep(0.3f, 0.6f, k)};
    }
}

DayCycle::Look DayCycle::mix(const Look& a, const Look& b, float f) {
    auto m = [f](float x, float y) { return x + (y - x) * f; };
    return {rgb_lerp(a.top, b.top, f),  rgb_lerp(a.hor, b.hor, f),      rgb_lerp(a.ground, b.ground, f),
            rgb_lerp(a.light, b.light, f), m(a.energy, b.energy),     m(a.amb, b.amb),
            rgb_lerp(a.amb_col, b.amb_col, f), rgb_lerp(a.fog, b.fog, f), m(a.fog_d, b.fog_d),
            m(a.exp, b.exp),            m(a.sky_e, b.sky_e)};
}

// Each phase starts on the look the one before ended with, so nothing jumps at the change. Evening
// at k = 0.75 is halfway from sunset to night, with energy (0.75 + 0.22) / 2 = 0.485.
DayCycle::Look DayCycle::look_at(int ph, double kd) {
    const float k = static_cast<float>(std::clamp(kd, 0.0, 1.0));
    switch (ph) {
        case DAY: return mix(LOOKS[LOOK_DAY], LOOKS[LOOK_GOLD], sstep(0.75f, 1.0f, k));
        case EVENING:
            if (k < 0.5f) return mix(LOOKS[LOOK_GOLD], LOOKS[LOOK_SUNSET], 2.0f * k);
            return mix(LOOKS[LOOK_SUNSET], LOOKS[LOOK_NIGHT], 2.0f * (k - 0.5f));
        case NIGHT: return LOOKS[LOOK_NIGHT];
        default:
            if (k < 0.5f) return mix(LOOKS[LOOK_NIGHT], LOOKS[LOOK_DAWN], 2.0f * k);
            return mix(LOOKS[LOOK_DAWN], LOOKS[LOOK_DAY], 2.0f * (k - 0.5f));
    }
}

// In seconds, the lantern comes up between 4 and 16 of the 20 s evening and goes out between 2 and
// 7 of the 10 s dawn.
float DayCycle::lantern_at(int ph, double kd) {
    const float k = static_cast<float>(std::clamp(kd, 0.0, 1.0));
    switch (ph) {
        case DAY: return 0.0f;
        case EVENING: return sstep(0.2f, 0.8f, k);
        case NIGHT: return 1.0f;
        default: return 1.0f - sstep(0.2f, 0.7f, k);
    }
}

void DayCycle::apply_look() {
    if (!_env) return;
    const double k = progress();
    const Pose pose = light_pose(phase, k);
    const Look lk = look_at(phase, k);
    Color light = lk.light, amb_col = lk.amb_col, fog = lk.fog;
    float fog_d = lk.fog_d;
    if (mood_swamp > 0.001f || mood_high > 0.001f) {
        // Dividing by the tint's largest channel, 0.62, brings it to the fog's own brightness, so
        // a dark fog is not lit up by a daytime tint. The floor of 0.15 acts at night, when the
        // fog's largest channel is only 0.1.
        const Color swamp_tint = Color(0.55f, 0.62f, 0.45f) * (std::max(brightness(fog), 0.15f) / 0.62f);
        fog = rgb_lerp(fog, swamp_tint, 0.45f * mood_swamp);
        const Color high_tint = Color(0.72f, 0.8f, 0.9f) * (std::max(brightness(fog), 0.15f) / 0.9f);
        fog = rgb_lerp(fog, high_tint, 0.55f * mood_high);
        fog_d *= 1.0f + 0.6f * mood_swamp + 1.1f * mood_high;
        light = rgb_lerp(light, Color(0.82f, 0.9f, 1.0f), 0.3f * mood_high);
        amb_col = rgb_lerp(amb_col, Color(0.7f, 0.8f, 0.95f), 0.25f * mood_high);
    }
    if (eng::DirectionalLight3D* sun = _sun.get()) {
        sun->set_rotation(eng::Vec3(eng::deg_to_rad(-pose.e), eng::deg_to_rad(pose.y), 0.0f));
        sun->light_color = light;
        sun->light_energy = lk.energy * pose.f;
        // Switches the light off around the pose jumps, where its energy falls to 0.
        sun->set_visible(sun->light_energy > 0.01f);
    }
    eng::ProceduralSky& sky = _env->sky;
    sky.sky_top_color = lk.top;
    sky.sky_horizon_color = lk.hor;
    sky.ground_horizon_color = lk.hor;
    sky.ground_bottom_color = lk.ground;
    sky.sky_energy = lk.sky_e;
    _env->ambient_light_energy = lk.amb;
    _env->ambient_light_color = amb_col;
    _env->fog_light_color = fog;
    _env->fog_density = fog_d;
    _env->tonemap_exposure = lk.exp;

    lantern = lantern_at(phase, k);
    if (auto* p = run_player_link())
        if (p->has_lantern()) p->set_lantern(lantern);
}

void DayCycle::_exit_tree() {
    if (GameState* gs = GameState::get())
        if (gs->day_clock() == this) gs->clear_cycle();
}

}  // namespace game
