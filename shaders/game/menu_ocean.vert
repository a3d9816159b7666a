// The title screen's sea and sky: one quad that covers the screen whatever the camera.
out vec2 v_screen;  // 0 ... 1, y up

void main() {
    v_screen = a_position.xy * 0.5 + 0.5;
    gl_Position = vec4(a_position.xy, 0.0, 1.0);
}
