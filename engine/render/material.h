#pragma once
#include <cstdint>
#include <memory>

namespace eng {

enum class CullMode { BACK, FRONT, DISABLED };
enum class BlendMode { MIX, ADD };

// What every material tells the renderer about the pass and state it needs.
class Material {
public:
    Material();
    virtual ~Material() = default;
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // Higher priorities draw later within the transparent (and overlay) passes.
    int render_priority = 0;

    virtual bool is_transparent() const = 0;
    virtual bool is_overlay() const = 0;  // drawn without depth test, after everything else
    virtual bool casts_shadow() const { return true; }
    virtual CullMode cull_mode() const = 0;
    virtual BlendMode blend_mode() const = 0;
    virtual bool depth_write() const { return !is_transparent(); }
    // Its shape in a shadow map turns with the eye (billboards): it can never be kept between frames.
    virtual bool shape_follows_view() const { return false; }
    // Lit, opaque and without a glow of its own: a part under a pixel across shows at most a pixel's
    // tint, so its colour draw may be left out. A glowing one blooms well beyond its pixel.
    virtual bool fades_when_tiny() const { return false; }
    uint64_t material_id() const { return _id; }

private:
    uint64_t _id;
};

using MaterialRef = std::shared_ptr<Material>;

}  // namespace eng
