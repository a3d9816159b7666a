// Post passes of the renderer: ambient occlusion, glow, tone mapping, TAA and FXAA.
#include <algorithm>
#include <string>

#include "engine/render/gl/renderer_impl.h"

namespace eng {

// Turns a view's finished scene colour and depth into its display image through a chain of
// full-screen draws. Occlusion (half size) and glow (quarter size) are optional inputs that tone
// mapping reads together with the scene colour. TAA then blends the tone-mapped image with the
// previous frame's, and FXAA filters what comes out. A pointer to the latest target passes from
// step to step, and its texture ends up in the view state. The history images, their index and the
// last view-projection carry over between frames, so calls for one view must come in frame order.
void Renderer::Impl::fullscreen(gl::ShaderProgram* p, bool rect) {
    p->use();
    glBindVertexArray(empty_vao);
    if (warm_pixel) glViewport(0, 0, 1, 1);
    // Vertices 0 to 2 form one triangle; 3 to 8 form the two triangles of the rectangle.
    if (rect)
        glDrawArrays(GL_TRIANGLES, 3, 6);
    else
        glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Leaves `unit` active, so a later bare glBindTexture would land there.
static void bind_tex(int unit, GLuint tex) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, tex);
}

// Expects the resolved scene in vs.hdr; `env` may be null, which turns occlusion and glow off and
// gives neutral tone mapping values.
void Renderer::Impl::post(ViewState& vs, const ViewParams& vp, const Environment* env, const Mat4& proj,
                          const Mat4& view_proj_unjittered) {
    IVec2 size = vp.size;
    glDisable(GL_DEPTH_TEST);
    // With blending off each pass replaces the pixels it draws, so no target is cleared first.
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);

    // The depth texture is sampled as plain depth here.
    glBindTexture(GL_TEXTURE_2D, vs.hdr.depth);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);

    // Blurs `a` in place: across into `tmp`, then down back into `a`. The detour is needed because
    // a texture must not be read while it is being drawn to.
    auto blur = [&](gl::RenderTarget& a, gl::RenderTarget& tmp, GLenum fmt) {
        tmp.ensure(a.size, fmt, false);
        gl::ShaderProgram* b = shaders.post("blur");
        b->use();
        glUniform1i(b->loc("u_src"), 0);
        tmp.bind();
        bind_tex(0, a.color);
        glUniform2f(b->loc("u_dir"), 1.0f / a.size.x, 0.0f);
        fullscreen(b);
        a.bind();
        bind_tex(0, tmp.color);
        glUniform2f(b->loc("u_dir"), 0.0f, 1.0f / a.size.y);
        fullscreen(b);
    };

    bool use_ao = vp.ssao && env && env->ssao_enabled;
    if (use_ao) {
        // 1920x1080 gives 960x540; a side of 1 would halve to 0, hence the floor.
        IVec2 half = glm::max(size / 2, IVec2(1));
        // One channel: a quarter of the bytes to write, blur and read back.
        vs.ao.ensure(half, GL_R8, false);
        vs.ao.bind();
        gl::ShaderProgram* p = shaders.post("ssao");
        p->use();
        bind_tex(0, vs.hdr.depth);
        glUniform1i(p->loc("u_depth"), 0);
        glUniformMatrix4fv(p->loc("u_proj_m"), 1, GL_FALSE, glm::value_ptr(proj));
        Mat4 inv = glm::inverse(proj);
        glUniformMatrix4fv(p->loc("u_inv_proj_m"), 1, GL_FALSE, glm::value_ptr(inv));
        glUniform1f(p->loc("u_radius"), std::max(0.05f, env->ssao_radius));
        glUniform1f(p->loc("u_intensity"), std::max(0.0f, env->ssao_intensity));
        // The step is that of the full-size depth texture being read, not of the half-size target.
        glUniform2f(p->loc("u_texel"), 1.0f / size.x, 1.0f / size.y);
        fullscreen(p);
        blur(vs.ao, vs.ao_tmp, GL_R8);
    }
    bool use_glow = vp.glow && env && env->glow_enabled;
    if (use_glow) {
        IVec2 q = glm::max(size / 4, IVec2(1));
        vs.glow.ensure(q, GL_RGBA16F, false);
        vs.glow.bind();
        gl::ShaderProgram* p = shaders.post("bright");
        p->use();
        bind_tex(0, vs.hdr.color);
        glUniform1i(p->loc("u_src"), 0);
        glUniform2f(p->loc("u_texel"), 1.0f / size.x, 1.0f / size.y);
        glUniform1f(p->loc("u_threshold"), env->glow_hdr_threshold);
        glUniform1f(p->loc("u_bloom"), env->glow_bloom);
        fullscreen(p);
        blur(vs.glow, vs.glow_tmp, GL_RGBA16F);
        // The lower detail levels take one blur: a tighter halo for half the passes.
        if (settings.material_detail >= 2) blur(vs.glow, vs.glow_tmp, GL_RGBA16F);
    }

    vs.ldr_a.ensure(size, vp.display_format, false);
    vs.ldr_a.bind();
    const bool filmic = env && env->tonemap_mode == ToneMapper::FILMIC;
    // The switches as constants, written into a kept string (no heap once it has grown).
    std::string& defs = post_defines;
    // The string keeps last frame's text, so it must be emptied before the switches are added.
    defs.clear();
    auto flag = [&defs](const char* name, bool on) {
        defs += "#define ";
        defs += name;
        defs += on ? " true\n" : " false\n";
    };
    flag("USE_GLOW", use_glow);
    flag("USE_AO", use_ao);
    flag("FILMIC", filmic);
    flag("SHARPEN", vp.sharpen);
    if (settings.material_detail < 2) defs += "#define LOW_DETAIL\n";
    // The variants with and without the vignette are built together: neither nightfall nor dawn compiles.
    gl::ShaderProgram* plain = shaders.post("tonemap", defs);
    // Appended only after `plain` was requested, as both variants are built from the same string.
    defs += "#define VIGNETTE\n";
    gl::ShaderProgram* shaded = shaders.post("tonemap", defs);
    bind_tex(0, vs.hdr.color);
    bind_tex(1, use_glow ? vs.glow.color : 0);
    bind_tex(2, use_ao ? vs.ao.color : 0);
    // Uniform values belong to a program, so each variant needs the whole set; the texture
    // bindings above serve both.
    auto set_up = [&](gl::ShaderProgram* tm) {
        tm->use();
        glUniform1i(tm->loc("u_src"), 0);
        glUniform1i(tm->loc("u_glow"), 1);
        glUniform1i(tm->loc("u_ao"), 2);
        glUniform1i(tm->loc("u_use_glow"), use_glow ? 1 : 0);
        glUniform1i(tm->loc("u_use_ao"), use_ao ? 1 : 0);
        glUniform1f(tm->loc("u_glow_intensity"), env ? env->glow_intensity : 0.0f);
        glUniform1f(tm->loc("u_exposure"), env ? env->tonemap_exposure : 1.0f);
        glUniform1f(tm->loc("u_white"), env ? env->tonemap_white : 1.0f);
        glUniform1i(tm->loc("u_filmic"), filmic ? 1 : 0);
        glUniform1f(tm->loc("u_sharpness"), UPSCALE_SHARPNESS);
        bool adj = env && env->adjustment_enabled;
        glUniform3f(tm->loc("u_adjust"), adj ? env->adjustment_brightness : 1.0f, adj ? env->adjustment_contrast : 1.0f,
                    adj ? env->adjustment_saturation : 1.0f);
    };
    // The other of the two is drawn once as this one is, into one pixel that this draw then covers: a
    // software rasteriser builds a program's pipeline at its first draw, over a second for this pass,
    // and the first nightfall or hurt flash would wait for it.
    gl::ShaderProgram* tm = vp.vignette ? shaded : plain;
    gl::ShaderProgram* other = vp.vignette ? plain : shaded;
    if (draw_ahead(other)) {
        set_up(other);
        // The vignette variant is the other one only when the view has no vignette, so default
        // values stand in.
        if (other == shaded) set_vignette(*other, Environment::Vignette());
        glViewport(0, 0, 1, 1);
        fullscreen(other);
        // Without this the real draw would fill a single pixel.
        glViewport(0, 0, size.x, size.y);
    }
    set_up(tm);
    if (vp.vignette) set_vignette(*tm, *vp.vignette);
    fullscreen(tm);
    gl::RenderTarget* cur = &vs.ldr_a;

    if (vp.taa) {
        // The two history images swap roles each frame: with index 0, image 0 is read and image 1
        // is written.
        int next = vs.history_index ^ 1;
        vs.history[next].ensure(size, vp.display_format, false);
        // After a resize the old image no longer matches, so this frame starts afresh.
        if (vs.history[vs.history_index].size != size) vs.has_history = false;
        vs.history[next].bind();
        gl::ShaderProgram* p = shaders.post("taa");
        p->use();
        bind_tex(0, cur->color);
        bind_tex(1, vs.has_history ? vs.history[vs.history_index].color : 0);
        bind_tex(2, vs.hdr.depth);
        glUniform1i(p->loc("u_src"), 0);
        glUniform1i(p->loc("u_history"), 1);
        glUniform1i(p->loc("u_depth"), 2);
        // Takes a point of this frame back to the world, then to where the last frame saw it. It
        // must run before prev_view_proj is overwritten below.
        Mat4 reproject = vs.prev_view_proj * glm::inverse(view_proj_unjittered);
        glUniformMatrix4fv(p->loc("u_reproject"), 1, GL_FALSE, glm::value_ptr(reproject));
        glUniform2f(p->loc("u_texel"), 1.0f / size.x, 1.0f / size.y);
        glUniform1f(p->loc("u_blend"), 0.12f);
        glUniform1i(p->loc("u_has_history"), vs.has_history ? 1 : 0);
        fullscreen(p);
        vs.history_index = next;
        vs.has_history = true;
        cur = &vs.history[next];
    } else {
        // Turning TAA on again later must not blend in an image from before it was switched off.
        vs.has_history = false;
    }
    vs.prev_view_proj = view_proj_unjittered;

    if (vp.fxaa) {
        // The source is ldr_a or a history image here, so the output goes to ldr_b. The history
        // thus never holds FXAA's result.
        gl::RenderTarget& out = cur == &vs.ldr_b ? vs.ldr_a : vs.ldr_b;
        out.ensure(size, vp.display_format, false);
        out.bind();
        gl::ShaderProgram* p = shaders.post("fxaa");
        p->use();
        bind_tex(0, cur->color);
        glUniform1i(p->loc("u_src"), 0);
        glUniform2f(p->loc("u_texel"), 1.0f / size.x, 1.0f / size.y);
        fullscreen(p);
        cur = &out;
    }
    // Names a texture of one of the view's own targets; with TAA and no FXAA it is the history
    // image the next frame reads.
    vs.final_tex = cur->color;
    // The depth mask also governs glClear, so left off it would stop later depth clears. Depth
    // test, blending and culling stay disabled.
    glDepthMask(GL_TRUE);
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace eng
