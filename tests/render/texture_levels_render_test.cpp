// A texture's mipmap levels: made on the CPU for a software rasteriser (whose own generation builds a
// program per format at its first use), they must be the levels the driver generates.
#include <vector>

#include "engine/core/rng.h"
#include "engine/render/gl/texture_upload.h"
#include "engine/render/texture.h"
#include "render_fixture.h"

using namespace render_test;

namespace {

std::vector<uint8_t> level_of(GLuint tex, int level, bool r8, IVec2& size) {
    glBindTexture(GL_TEXTURE_2D, tex);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &size.x);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &size.y);
    std::vector<uint8_t> px(size_t(size.x) * size_t(size.y) * (r8 ? 1 : 4));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, r8 ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

}  // namespace

TEST_F(RenderTest, MipmapLevelsAreTheOnesTheDriverGenerates) {
    struct Case {
        int w, h;
        Image::Format format;
    };
    // Both formats, a side running out first, and sides that are no powers of two (left to the driver).
    const Case cases[] = {{64, 64, Image::Format::RGBA8},
                          {64, 8, Image::Format::R8},
                          {4, 32, Image::Format::RGBA8},
                          {45, 27, Image::Format::RGBA8},
                          {12, 12, Image::Format::R8}};
    Rng rng(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.format == Image::Format::R8 ? " R8" : " RGBA8"));
        Image img(c.w, c.h, c.format);
        for (uint8_t& b : img.data()) b = uint8_t(rng.randi_range(0, 255));  // noise: every rounding shows
        Texture ours(img, true);
        const GLuint mine = gl::upload_texture(ours);
        const bool r8 = c.format == Image::Format::R8;
        GLuint driver = 0;
        glGenTextures(1, &driver);
        glBindTexture(GL_TEXTURE_2D, driver);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, r8 ? GL_R8 : GL_RGBA8, c.w, c.h, 0, r8 ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE,
                     img.data().data());
        glGenerateMipmap(GL_TEXTURE_2D);
        int levels = 0;
        for (int level = 1;; ++level) {
            IVec2 a{0}, b{0};
            const std::vector<uint8_t> got = level_of(mine, level, r8, a), want = level_of(driver, level, r8, b);
            ASSERT_EQ(a, b) << "level " << level;
            if (b.x == 0) break;
            ++levels;
            int worst = 0;
            for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
            EXPECT_LE(worst, 1) << "level " << level << " (" << b.x << "x" << b.y << ")";
        }
        EXPECT_EQ(levels, int(std::floor(std::log2(std::max(c.w, c.h))))) << "the whole chain down to one texel";
        glDeleteTextures(1, &driver);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}
