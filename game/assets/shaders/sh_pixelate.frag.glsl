#version 330 core
// The title's last pass: the picture read once per square block, so each block is one colour.
// u_resolution is the size of the picture in pixels; a block is one 120th of its height,
// whole pixels, at least one, so the picture keeps its look on any view size.
in vec2 v_uv;
in vec4 v_colour;
out vec4 out_Colour;
uniform sampler2D kf_BaseTexture;
uniform vec2 u_resolution;

void main() {
  vec2 size = max(u_resolution, vec2(1.0));
  float block = max(1.0, floor(size.y / 120.0));
  vec2 centre = (floor(v_uv * size / block) + 0.5) * block / size;
  out_Colour = texture(kf_BaseTexture, min(centre, vec2(1.0) - 0.5 / size)) * v_colour;
}
