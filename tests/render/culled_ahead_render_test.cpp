// The main view culled before the last frame's swap: the frame drawn from it looks as one culled when
// drawn, and a frame whose eye moved or changed after it culls anew.
#include <gtest/gtest.h>

#include "engine/render/primitive_mesh.h"
#include "render/render_fixture.h"

using namespace eng;
using render_test::RenderTest;

TEST_F(RenderTest, AFrameCulledAheadLooksAsOneCulledWhenDrawn) {
    const IVec2 size(160, 90);
    add_flat_environment(Color(0.1f, 0.1f, 0.3f));
    add_sun(Vec3(-50, 30, 0));
    add_mesh(PrimitiveMesh::box(Vec3(2)), Color(1, 0, 0), Vec3(0, 0, -8));
    // Out of the first view, to the left: only a view culled for the turned eye has it.
    add_mesh(PrimitiveMesh::box(Vec3(2)), Color(0, 1, 0), Vec3(-8, 0, 0));
    Camera3D* cam = add_camera(Vec3(0, 0, 0), Vec3(0, 0, -8));
    auto* other = kit_root()->add<Camera3D>("other");
    other->look_at_from_position(Vec3(0, 6, 4), Vec3(-8, 0, 0));
    render("culled_ahead_warm", size, 2);

    struct Case {
        const char* name;
        void (*change)(Camera3D* cam, Camera3D* other);
    } cases[] = {
        {"nothing changed", [](Camera3D*, Camera3D*) {}},
        {"the eye turned", [](Camera3D* c, Camera3D*) { c->look_at_from_position(Vec3(0, 0, 0), Vec3(-8, 0, 0)); }},
        {"another camera", [](Camera3D*, Camera3D* o) { o->make_current(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cam->look_at_from_position(Vec3(0, 0, 0), Vec3(0, 0, -8));
        cam->make_current();
        render("culled_ahead_before", size);
        renderer().prepare_frame(*tree, size);
        c.change(cam, other);
        const Image ahead = render("culled_ahead", size);
        const Image drawn = render("culled_when_drawn", size);  // nothing prepared: culled as it draws
        const render_test::Difference d = render_test::difference(ahead, drawn);
        EXPECT_EQ(d.worst, 0) << "mean " << d.mean;
    }
    // The turned eye does see the green box, so the case above tells a stale cull apart.
    cam->look_at_from_position(Vec3(0, 0, 0), Vec3(-8, 0, 0));
    cam->make_current();
    EXPECT_GT(render_test::mean(render("culled_ahead_turned", size), 60, 30, 40, 30).g, 0.3f);
}
