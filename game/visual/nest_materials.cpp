/*
 * Fills one static set of materials on the first call and hands the same set to every caller, with
 * `web` doubling as the mark that it is built.
 */
#include "game/visual/nest_materials.h"

#include "engine/render/standard_material.h"
#include "game/visual/proc_tex.h"

namespace game {

using eng::Color;

const NestMaterials& NestMaterials::get() {
    static NestMaterials m;
    if (m.web) return m;
    m.web = eng::StandardMaterial::create(Color(0.93f, 0.93f, 0.95f, 0.55f));
    m.web->transparency = eng::Transparency::ALPHA;
    m.web->cull = eng::CullMode::DISABLED;
    m.web->roughness = 0.4f;
    m.web->cast_shadows = false;
    m.sac = eng::StandardMaterial::create(Color(0.92f, 0.9f, 0.82f));
    m.sac->roughness = 0.9f;
    m.sac->emission_enabled = true;
    m.sac->emission = Color(0.25f, 0.25f, 0.2f);
    m.sac->emission_energy = 0.3f;
    m.stone = eng::StandardMaterial::create(Color(0.45f, 0.45f, 0.44f));
    m.stone->roughness = 0.95f;
    // Brightens the grey by the kind's boost (0.45 × 1.2 = 0.54) and asks for its textures, so the
    // first get() must not fall between start_build and finish_build.
    ProcTex::apply(m.stone, "stone", 1.5f);
    m.bone = eng::StandardMaterial::create(Color(0.86f, 0.83f, 0.74f));
    return m;
}

}  // namespace game
