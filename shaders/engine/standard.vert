out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
#ifndef LOW_DETAIL
out vec4 v_color;
#endif
out vec4 v_inst;
out vec3 v_local;
out vec3 v_local_normal;

// Billboard: 0 off, 1 facing the camera, 2 turning about Y only, 3 particles.
#ifdef TF_BILLBOARD
#define BILLBOARD TF_BILLBOARD
#else
uniform int u_billboard;
#define BILLBOARD u_billboard
#endif
#ifdef TF_FIXED_FLAGS
#define FLAGS TF_FIXED_FLAGS
#else
uniform int u_flags;
#define FLAGS u_flags
#endif

void main() {
    vec3 world;
    vec3 n;
    if (BILLBOARD != 0) {
        mat4 m = tf_model();
        vec3 centre = m[3].xyz;
        vec3 scale = vec3(length(m[0].xyz), length(m[1].xyz), length(m[2].xyz));
        vec3 right = u_inv_view[0].xyz;
        vec3 up = u_inv_view[1].xyz;
        if (BILLBOARD == 2) {
            up = vec3(0.0, 1.0, 0.0);
            vec3 to_cam = u_camera_pos.xyz - centre;
            to_cam.y = 0.0;
            right = normalize(cross(up, length(to_cam) > 1e-5 ? normalize(to_cam) : vec3(0.0, 0.0, 1.0)));
        }
        vec3 fwd = cross(right, up);
        vec3 q = a_position;
        if (BILLBOARD == 3) {
            // The instance's turn about Y spins the quad in the screen plane.
            float a = atan(-m[0].z, m[0].x);
            q.xy = vec2(q.x * cos(a) - q.y * sin(a), q.x * sin(a) + q.y * cos(a));
        }
        world = centre + right * q.x * scale.x + up * q.y * scale.y + fwd * q.z * scale.z;
        n = fwd;
    } else {
#ifdef LOW_DETAIL
        // Without the matrix product (high keeps it: its rounding decides shadow acne's pattern).
        world = tf_model_point(a_position);
        mat3 a = tf_model_basis();
#else
        mat4 m = tf_model();
        world = (m * vec4(a_position, 1.0)).xyz;
        mat3 a = mat3(m);
#endif
        // The normal matrix is the inverse transpose of the 3 × 3 part: its cofactors over the
        // determinant, whose size the normalising drops (its sign stays, for mirrored transforms).
        mat3 cof = mat3(cross(a[1], a[2]), cross(a[2], a[0]), cross(a[0], a[1]));
        n = normalize(cof * a_normal) * sign(dot(a[0], cof[0]));
    }
    v_world = world;
    v_normal = n;
#ifdef LOW_DETAIL
    tf_vertex_fog(world);  // omni light stays per fragment: a coarse mesh has too few vertices for it
    if ((FLAGS & F_RECEIVE_SHADOWS) != 0 && (FLAGS & F_UNSHADED) == 0) tf_vertex_shadow(world, n);
#endif
    v_uv = a_uv;
    // An instance's colour is the same at every vertex: made linear here once.
    v_inst = vec4(tf_to_linear(i_color.rgb), i_color.a);
#ifdef LOW_DETAIL
    // The vertex colour joins it, linear before interpolation: a gradient blends slightly
    // differently, for one pow a vertex instead of a pixel and one colour fewer to interpolate.
    if ((FLAGS & F_VERTEX_COLOR) != 0) v_inst *= vec4(tf_to_linear(a_color.rgb), a_color.a);
#else
    v_color = a_color;
#endif
    v_local = (FLAGS & F_LOCAL_FROM_CUSTOM) != 0 ? a_custom.xyz : a_position;
    v_local_normal = a_normal;
    gl_Position = u_view_proj * vec4(world, 1.0);
}
