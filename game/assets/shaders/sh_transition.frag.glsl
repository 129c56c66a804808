#version 330 core
// The screen transition's cover: its colour outside a circle about the middle of what is drawn,
// clear inside. The radius is measured so that 1 reaches the corners (1.1 shows everything, 0
// and below covers everything); the edge is softened over about a pixel.
in vec2 v_uv;
in vec4 v_colour;
out vec4 out_Colour;
uniform sampler2D kf_BaseTexture;
uniform float u_radius;

void main() {
  vec4 cover = texture(kf_BaseTexture, v_uv) * v_colour;
  vec2 size = vec2(textureSize(kf_BaseTexture, 0));
  vec2 offset = (v_uv - 0.5) * size;
  float corner = length(size * 0.5);
  float d = length(offset) / corner;
  float edge = 1.0 / corner;
  float covered = smoothstep(u_radius - edge, u_radius, d);
  out_Colour = vec4(cover.rgb, cover.a * covered);
}
