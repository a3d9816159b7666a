// Depth-only fragment stage for the shadow variants of shaders without their own.
void main() {}
