#include <filesystem>
#include <fstream>

#include "engine/core/data_paths.h"
#include "engine/render/image.h"
#include "engine/render/shader_material.h"
#include "engine/render/texture.h"
#include "render_fixture.h"
#include "tests/temp_dir.h"

using namespace render_test;
namespace fs = std::filesystem;

namespace {

// A fresh folder of extra shaders of the test's own, loaded after the engine's (as the game's are).
TempDir shader_dir_with(const std::string& tag, const std::vector<std::pair<std::string, std::string>>& files) {
    TempDir dir("shaders_" + tag);
    for (auto& [name, text] : files) std::ofstream(dir / name) << text;
    return dir;
}

// Reads the vertex colour, UV2 and custom attributes and a few uniforms: what the terrain needs.
const char* VERT = R"(
out vec4 v_col;
out vec2 v_uv2;
out vec4 v_custom;
out vec3 v_world;
void main() {
    vec4 w = tf_model() * vec4(a_position, 1.0);
    v_col = a_color;
    v_uv2 = a_uv2;
    v_custom = a_custom;
    v_world = w.xyz;
    gl_Position = u_view_proj * w;
}
)";
const char* FRAG = R"(
in vec4 v_col;
in vec2 v_uv2;
in vec4 v_custom;
in vec3 v_world;
out vec4 frag_color;
uniform float gain;
uniform vec3 tint;
uniform sampler2D noise_tex;
uniform bool use_attrs;
void main() {
    vec3 c = use_attrs ? vec3(v_col.r, v_uv2.y, v_custom.z) : tint;
    c *= gain * texture(noise_tex, vec2(0.5)).r;
    frag_color = vec4(tf_to_linear(c), 1.0);
}
)";

}  // namespace

TEST_F(RenderTest, ShaderMaterialReadsCustomAttributesAndUniforms) {
    const TempDir dir = shader_dir_with("ok", {{"probe.vert", VERT}, {"probe.frag", FRAG}});
    Renderer own;
    ASSERT_TRUE(own.init(eng::shader_dir(), {dir.str()}));
    own.set_settings(renderer().get_settings());

    add_camera(Vec3(0, 0, 3), Vec3(0), 60.0f);
    add_flat_environment();
    SurfaceArrays q = PrimitiveMesh::quad(Vec2(1.5f));
    q.colors.assign(4, Color(0.9f, 0, 0));
    q.uv2s.assign(4, Vec2(0, 0.6f));
    q.custom.assign(4, Vec4(0, 0, 0.3f, 0));
    auto mat = ShaderMaterial::create("probe");
    Image white(2, 2, Image::Format::R8);
    white.fill(Color(1, 1, 1));
    mat->set_shader_parameter("noise_tex", Texture::create(white));
    mat->set_shader_parameter("gain", 1.0f);
    mat->set_shader_parameter("use_attrs", true);
    mat->set_shader_parameter("tint", Vec3(0.1f, 0.2f, 0.3f));
    auto* mi = root->add<MeshInstance3D>("probe");
    mi->mesh = PrimitiveMesh::mesh(q, mat);

    IVec2 size(160, 90);
    own.render_frame(*tree, size);
    Image img;
    ASSERT_TRUE(own.capture(img));
    img.save_png(shot_path("shader_material_attrs"));
    Color c = mean(img, 78, 43, 4, 4);
    EXPECT_NEAR(c.r, 0.9f, 0.04f);
    EXPECT_NEAR(c.g, 0.6f, 0.04f);
    EXPECT_NEAR(c.b, 0.3f, 0.04f);

    // Values of a neighbouring kind are converted to the declared type.
    mat->set_shader_parameter("use_attrs", 0);
    mat->set_shader_parameter("gain", 2);
    mat->set_shader_parameter("tint", Color(0.1f, 0.2f, 0.3f, 0.5f));
    own.render_frame(*tree, size);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ASSERT_TRUE(own.capture(img));
    c = mean(img, 78, 43, 4, 4);
    EXPECT_NEAR(c.r, 0.2f, 0.04f);
    EXPECT_NEAR(c.g, 0.4f, 0.04f);
    EXPECT_NEAR(c.b, 0.6f, 0.04f);
    EXPECT_EQ(mat->get_shader_parameter("missing"), nullptr);
    own.shutdown();
}

// A material that leaves a uniform unset draws with the shader's initial value, not with the value
// the material drawn before it (this frame or the last) set on the shared program.
TEST_F(RenderTest, UnsetUniformKeepsTheShadersInitialValue) {
    const char* frag = R"(
out vec4 frag_color;
uniform vec3 tint = vec3(0.0, 0.8, 0.0);
uniform float gain = 1.0;
void main() { frag_color = vec4(tf_to_linear(tint * gain), 1.0); }
)";
    const TempDir dir = shader_dir_with("initial", {{"probe.vert", VERT}, {"probe.frag", frag}});
    Renderer own;
    ASSERT_TRUE(own.init(eng::shader_dir(), {dir.str()}));
    own.set_settings(renderer().get_settings());
    add_camera(Vec3(0, 0, 3), Vec3(0), 60.0f);
    add_flat_environment();
    auto red = ShaderMaterial::create("probe");
    red->set_shader_parameter("tint", Vec3(0.9f, 0.0f, 0.0f));
    red->set_shader_parameter("gain", 1.0f);
    auto plain = ShaderMaterial::create("probe");
    plain->set_shader_parameter("gain", 1.0f);
    for (auto [mat, x] : {std::pair{red, -0.8f}, std::pair{plain, 0.8f}}) {
        auto* mi = root->add<MeshInstance3D>("probe");
        mi->mesh = PrimitiveMesh::mesh(PrimitiveMesh::quad(Vec2(1.0f)), mat);
        mi->set_position(Vec3(x, 0.0f, 0.0f));
    }
    const IVec2 size(160, 90);
    // The last case gives a value that cannot fit a vec3: the initial value again.
    for (int frame = 0; frame < 3; ++frame) {
        if (frame == 2) plain->set_shader_parameter("tint", Mat4(1.0f));
        own.render_frame(*tree, size);
        Image img;
        ASSERT_TRUE(own.capture(img));
        if (frame == 0) img.save_png(shot_path("shader_material_initial"));
        Color left = mean(img, 55, 43, 4, 4), right = mean(img, 99, 43, 4, 4);
        EXPECT_NEAR(left.r, 0.9f, 0.04f) << frame;
        EXPECT_NEAR(left.g, 0.0f, 0.04f) << frame;
        EXPECT_NEAR(right.r, 0.0f, 0.04f) << frame;
        EXPECT_NEAR(right.g, 0.8f, 0.04f) << frame;
    }
    own.shutdown();
}

TEST_F(RenderTest, ShaderCompileErrorNamesTheShaderAndFailsInit) {
    const TempDir dir = shader_dir_with("bad", {{"broken.vert", VERT}, {"broken.frag", "void main() { oops; }\n"}});
    Renderer own;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(own.init(eng::shader_dir(), {dir.str()}));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("\"broken\""), std::string::npos) << err;
    EXPECT_NE(err.find("fragment"), std::string::npos) << err;
    EXPECT_GT(err.size(), 40u) << "the driver's log follows";
    EXPECT_FALSE(own.is_initialized());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(own.init(eng::shader_dir(), {(TempDir("no_shaders") / "missing").string()}));
    testing::internal::GetCapturedStderr();
}

// A second folder may not bring a program of the engine's name: one of the two would be hidden.
TEST_F(RenderTest, ShaderNameInTwoFoldersFailsInit) {
    const TempDir dir = shader_dir_with("clash", {{"sky.vert", VERT}, {"sky.frag", FRAG}});
    Renderer own;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(own.init(eng::shader_dir(), {dir.str()}));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("\"sky\""), std::string::npos) << err;
    EXPECT_FALSE(own.is_initialized());
}

// A renderer that goes away without an explicit shutdown still gives its GPU objects back.
TEST_F(RenderTest, RendererReleasesItsObjectsWhenDestroyed) {
    add_camera(Vec3(0, 0, 3), Vec3(0), 60.0f);
    add_flat_environment();
    GLint ubo = 0;
    {
        Renderer own;
        ASSERT_TRUE(own.init());
        own.render_frame(*tree, IVec2(32, 32));
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &ubo);  // its scene block
        ASSERT_NE(ubo, 0);
        EXPECT_TRUE(glIsBuffer(GLuint(ubo)));
    }
    EXPECT_FALSE(glIsBuffer(GLuint(ubo)));
    // The shared renderer draws on unharmed.
    Image img = render("after_second_renderer", IVec2(32, 32));
    EXPECT_EQ(img.get_width(), 32);
}
