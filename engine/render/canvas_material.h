#pragma once
// A canvas material: a rectangle of the interface shaded per pixel by a shader of its own
// ("canvas_<name>.frag" in a shader folder) with a few named real inputs. The fragment stage gets
// `v_uv` (0..1 across the rectangle), `v_color` and `u_screen`, and declares its inputs as uniforms.
#include <string>
#include <utility>
#include <vector>

namespace eng {

struct CanvasMaterial {
    std::string shader;
    std::vector<std::pair<std::string, float>> params;

    explicit CanvasMaterial(std::string name) : shader(std::move(name)) {}
    void set(const std::string& name, float v) {
        for (auto& [k, p] : params)
            if (k == name) {
                p = v;
                return;
            }
        params.emplace_back(name, v);
    }
    float get(const std::string& name, float def = 0.0f) const {
        for (const auto& [k, p] : params)
            if (k == name) return p;
        return def;
    }
};

}  // namespace eng
