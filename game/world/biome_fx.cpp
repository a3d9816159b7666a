/*
 * Turns the ground under the local player into fog, wisps, mist and banners. While a player
 * exists, _process has _sense refresh the fog targets, the night level and the biome at intervals,
 * and a change of biome leads on to _first_visit. Each frame then eases DayCycle's shared static
 * moods towards the targets, places the mist by the highland mood and moves the wisps by the night
 * level. _enter_tree must run first, since it collects the swamp spots and builds the nodes.
 */
#include "game/world/biome_fx.h"

#include <algorithm>
#include <cmath>

#include "engine/render/cpu_particles3d.h"
#include "engine/render/multi_mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/visual/ui_theme.h"
#include "game/world/day_cycle.h"
#include "game/world/flood.h"
#include "game/world/island_map.h"

namespace game {

using eng::Color;
using eng::Transform3D;
using eng::Vec3;

const std::array<BiomeFx::Hint, 4> BiomeFx::HINTS = {{
    {IslandMap::SWAMP, "Болотистая низина",
     "Торф (лопата) — топливо для факелов, сухостой — смола для корпуса. Низина тонет первой!", Color(0.7f, 0.9f, 0.55f)},
    {IslandMap::MEADOW, "Луга", "Открытые поляны: видно далеко, но и тебя тоже", Color(0.9f, 0.95f, 0.6f)},
    {IslandMap::FOREST, "Лиственный лес", "Дубы — дерево, а вековые дубы — бревно на мачту", Color(0.6f, 0.9f, 0.5f)},
    {IslandMap::HIGH, "Суровое нагорье", "Сосны дают больше брёвен, рудные глыбы — железную руду для железных инструментов",
     Color(0.75f, 0.85f, 1.0f)},
}};

const BiomeFx::Hint* BiomeFx::hint_for(int biome) {
    for (const Hint& h : HINTS)
        if (h.biome == biome) return &h;
    return nullptr;
}

// Needs a and b to differ, as it divides by b - a. With 0.2 and 0.7, an x of 0.3 gives t = 0.2 and
// returns 0.104.
float BiomeFx::smooth(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// With a clock, evening stays at 0 until progress 0.3 and reaches 0.5 at 0.65, while dawn falls in
// a straight line. Without one, evening counts as full night and dawn as day.
float BiomeFx::night_of(int phase, double progress, bool has_cycle) {
    switch (phase) {
        case GameState::EVENING: return has_cycle ? smooth(0.3f, 1.0f, static_cast<float>(progress)) : 1.0f;
        case GameState::NIGHT: return 1.0f;
        case GameState::DAWN: return has_cycle ? 1.0f - static_cast<float>(progress) : 0.0f;
        default: return 0.0f;
    }
}

bool BiomeFx::shows_banner(int biome, bool seen, double played, float from_spawn) {
    if (seen || !hint_for(biome) || played < BANNER_AFTER) return false;
    // The camp's own surroundings need no introduction.
    if ((biome == IslandMap::FOREST || biome == IslandMap::MEADOW) && from_spawn < CAMP_QUIET) return false;
    return true;
}

BiomeFx::BiomeFx(const IslandMap* island) : eng::Node3D("BiomeFx"), _isl(island), _rng(eng::Rng::global().randi()) {
    // A life below zero makes the first night update respawn each wisp at once. The random phases
    // keep them from bobbing and flickering in step.
    _wisp_life.fill(-1.0f);
    _scale.fill(0.001f);
    for (float& ph : _wisp_ph) ph = _rng.randf() * eng::TAU;
    for (Vec3& p : _wisp_pos) p = Vec3(0.0f, PARKED_Y, 0.0f);
}

BiomeFx::~BiomeFx() = default;

void BiomeFx::_enter_tree() {
    DayCycle::mood_swamp = DayCycle::mood_high = 0.0f;
    // The moods are static and outlive this node, so each entry clears them, but the spots and
    // nodes are built once: an existing _wisp_mm marks that.
    if (!_isl || _wisp_mm) return;
    // Samples every second grid point along both axes. The flood is not looked at here; _respawn
    // compares a spot with it when picking one.
    for (int j = 0; j <= IslandMap::N; j += 2)
        for (int i = 0; i <= IslandMap::N; i += 2) {
            const size_t at = static_cast<size_t>(j) * IslandMap::SIDE + static_cast<size_t>(i);
            if (at >= _isl->swamp.size() || at >= _isl->base_heights.size() || _isl->swamp[at] <= 0.6f) continue;
            _spots.emplace_back(-IslandMap::HALF + static_cast<float>(i) * IslandMap::CELL, _isl->base_heights[at],
                                -IslandMap::HALF + static_cast<float>(j) * IslandMap::CELL);
        }
    _build_wisps();
    _build_mist();
}

// The menu's backdrop after a run must not inherit the run's fog.
void BiomeFx::_exit_tree() { DayCycle::mood_swamp = DayCycle::mood_high = 0.0f; }

void BiomeFx::_build_wisps() {
    auto mat = eng::StandardMaterial::create(Color(0.55f, 1.0f, 0.75f));
    mat->albedo_texture = UITheme::soft_dot(32);
    mat->unshaded = true;
    mat->blend = eng::BlendMode::ADD;
    mat->billboard = eng::BillboardMode::ENABLED;
    mat->cast_shadows = false;
    _wisp_mm = eng::MultiMesh::create();
    _wisp_mm->mesh = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::quad(eng::Vec2(0.45f)));
    _wisp_mm->set_instance_count(WISPS);
    for (int k = 0; k < WISPS; ++k) _set_wisp(k, Vec3(0.0f, PARKED_Y, 0.0f), 0.001f);
    _wisp_mi = add<eng::MultiMeshInstance3D>("Wisps");
    _wisp_mi->multimesh = _wisp_mm;
    _wisp_mi->material_override = mat;
    _wisp_mi->cast_shadow = eng::ShadowCasting::OFF;
    _wisp_mi->hide();
}

void BiomeFx::_build_mist() {
    const Settings* st = Settings::get();
    _mist = add<eng::CpuParticles3D>("Mist");
    _mist->amount = std::max(4, static_cast<int>(14.0 * (st ? st->particle_mult() : 1.0)));
    _mist->lifetime = 9.0f;
    _mist->preprocess = 6.0f;
    _mist->emission_shape = eng::EmissionShape::BOX;
    // Its few puffs kept within 12 m and a little denser: spread over 22 m at 0.22 at most, nine of
    // them at medium were never seen from the eye.
    _mist->emission_box_extents = Vec3(12.0f, 1.2f, 12.0f);
    _mist->direction = eng::safe_normalize(Vec3(1.0f, 0.0f, 0.3f));
    _mist->spread = 0.0f;
    _mist->initial_velocity_min = 0.1f;
    _mist->initial_velocity_max = 0.4f;
    _mist->gravity = Vec3(0.25f, 0.02f, 0.1f);
    _mist->scale_amount_min = 0.8f;
    _mist->scale_amount_max = 1.8f;
    const Color c(0.85f, 0.9f, 1.0f);
    _mist->color_ramp.stops = {
        {0.0f, Color(c.r, c.g, c.b, 0.0f)}, {0.5f, Color(c.r, c.g, c.b, 0.35f)}, {1.0f, Color(c.r, c.g, c.b, 0.0f)}};
    _mist->mesh = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::quad(eng::Vec2(6.0f, 3.0f)));
    auto mat = eng::StandardMaterial::create(Color(1, 1, 1));
    mat->albedo_texture = UITheme::soft_dot(64);
    mat->transparency = eng::Transparency::ALPHA;
    mat->unshaded = true;
    mat->billboard = eng::BillboardMode::PARTICLES;
    mat->cast_shadows = false;
    _mist->material_override = mat;
    _mist->cast_shadow = eng::ShadowCasting::OFF;
    _mist->set_emitting(false);
}

bool BiomeFx::wisps_shown() const { return _wisp_mi && _wisp_mi->is_visible(); }
float BiomeFx::wisp_scale(int k) const { return k >= 0 && k < WISPS ? _scale[static_cast<size_t>(k)] : 0.0f; }

void BiomeFx::_process(double delta) {
    const eng::Node3D* player = run_player();
    if (!_isl || !player || player->is_queued_for_deletion()) return;
    const Vec3 p = player->get_global_position();
    _t += delta;
    _acc += delta;
    if (_acc >= SENSE_EVERY) {
        _acc = 0.0;
        _sense(p);
    }
    // At 60 frames a second k is 0.01, a hundredth of the remaining gap per frame. The cap of 1
    // stops a frame longer than about 1.7 s from overshooting the target.
    const float k = std::min(0.6f * static_cast<float>(delta), 1.0f);
    DayCycle::mood_swamp += (_target_sw - DayCycle::mood_swamp) * k;
    DayCycle::mood_high += (_target_hi - DayCycle::mood_high) * k;
    _place_mist(p);
    _update_wisps(delta, p);
}

void BiomeFx::_sense(const Vec3& p) {
    const GameState* gs = GameState::get();
    const bool wet = _isl->height_at(p) < static_cast<float>(Flood::cur) + 0.05f;
    _target_sw = smooth(0.2f, 0.7f, wet ? 0.0f : _isl->swamp_at(p));
    _target_hi = smooth(0.2f, 0.7f, wet ? 0.0f : _isl->highland_at(p));
    const auto* cycle = gs ? gs->day_clock() : nullptr;
    night = night_of(gs ? gs->phase : GameState::DAY, cycle ? cycle->progress() : 0.0, cycle != nullptr);
    const int b = _isl->biome_at(p);
    if (b == current) return;
    // Set before the banner is tried, so _first_visit runs once per change of biome and not at
    // every reading.
    current = b;
    _first_visit(b);
}

void BiomeFx::_first_visit(int b) {
    GameState* gs = GameState::get();
    const eng::Node3D* player = run_player();
    if (!gs || !player) return;
    const float from_spawn = glm::length(player->get_global_position() - _isl->spawn_point);
    if (!shows_banner(b, _seen.count(b) > 0, _t, from_spawn)) return;
    // Marked only when the banner is shown: a biome refused as too early or too near the spawn
    // point can still show it on a later entry.
    _seen.insert(b);
    const Hint* h = hint_for(b);
    gs->banner.emit(h->title, h->text, h->color);
}

void BiomeFx::_place_mist(const Vec3& p) {
    if (!_mist) return;
    _mist->set_global_position(Vec3(p.x, _isl->height_at(p) + 1.2f, p.z));
    const Settings* st = Settings::get();
    // Follows the eased mood, not the target: with a target of 1, the mist starts about 0.7 s
    // after the mood leaves 0.
    const bool on = DayCycle::mood_high > 0.35f && (!st || st->particle_mult() > 0.0);
    if (on != _mist->is_emitting()) _mist->set_emitting(on);
}

void BiomeFx::_set_wisp(int k, const Vec3& at, float scale) {
    _scale[static_cast<size_t>(k)] = scale;
    if (_wisp_mm) _wisp_mm->set_instance_transform(k, Transform3D(eng::Basis::from_scale(Vec3(scale)), at));
}

void BiomeFx::_update_wisps(double dt, const Vec3& player) {
    const bool wanted = night > 0.05f && !_spots.empty();
    if (_wisp_mi && _wisp_mi->is_visible() != wanted) _wisp_mi->set_visible(wanted);
    // By day the wisps' lives and phases stand still, and they resume from there when night
    // returns.
    if (!wanted) return;
    const float sea = static_cast<float>(Flood::cur);
    for (int k = 0; k < WISPS; ++k) {
        const size_t i = static_cast<size_t>(k);
        _wisp_life[i] -= static_cast<float>(dt);
        if (_wisp_life[i] <= 0.0f) _respawn(k, player);
        Vec3& base = _wisp_pos[i];
        // A parked wisp is skipped, but its life still runs down above, and that countdown is the
        // wait before _respawn tries again.
        if (base.y < -40.0f) continue;
        float& ph = _wisp_ph[i];
        ph += static_cast<float>(dt);
        const Vec3 away(base.x - player.x, 0.0f, base.z - player.z);
        // Moves the base itself, so the wisp does not return once the player leaves. The fallback
        // direction serves a player exactly on the base, where away has no length.
        if (glm::length(away) < WISP_SHY)
            base += eng::safe_normalize(away, Vec3(1.0f, 0.0f, 0.0f)) * (2.5f * static_cast<float>(dt));
        const Vec3 at = base + Vec3(0.6f * std::sin(0.7f * ph), 0.9f + 0.25f * std::sin(1.3f * ph), 0.6f * std::cos(0.5f * ph));
        const float life = _wisp_life[i];
        // The scale is the fade: 1 s before the end the clamp gives 0.5. A wisp born with 11 s
        // also starts at 0.5, one born with 10 s or less at 1. Night and a flicker between 0.4 and
        // 1 then multiply it.
        float a = std::clamp(std::min(life, 12.0f - life) / 2.0f, 0.0f, 1.0f) * night * (0.7f + 0.3f * std::sin(5.0f * ph));
        // The base keeps its spot's height, so a rising flood can reach it mid-life; the wisp is
        // hidden while it floats less than 0.6 m above the water.
        if (at.y - 0.6f < sea) a = 0.0f;
        _set_wisp(k, at, std::max(a, 0.001f));
    }
}

void BiomeFx::_respawn(int k, const Vec3& player) {
    const size_t i = static_cast<size_t>(k);
    _wisp_life[i] = _rng.randf_range(8.0f, 12.0f);
    _wisp_pos[i] = Vec3(0.0f, PARKED_Y, 0.0f);
    const float sea = static_cast<float>(Flood::cur);
    for (int t = 0; t < 6 && !_spots.empty(); ++t) {
        const Vec3& s = _spots[static_cast<size_t>(_rng.randi_range(0, static_cast<int64_t>(_spots.size()) - 1))];
        const float d = eng::flat_distance(s, player);
        if (d <= WISP_NEAR || d >= WISP_R || s.y <= sea + 0.1f) continue;
        const float dx = _rng.randf_range(-1.5f, 1.5f);
        const float dz = _rng.randf_range(-1.5f, 1.5f);
        _wisp_pos[i] = s + Vec3(dx, 0.0f, dz);
        return;
    }
    // No pick fitted, so the wisp stays parked and tries again in 1 to 3 s. Its instance must be
    // moved here, because _update_wisps skips parked wisps and would leave the old sprite at its
    // last place.
    _wisp_life[i] = _rng.randf_range(1.0f, 3.0f);
    _set_wisp(k, _wisp_pos[i], 0.001f);
}

}  // namespace game
