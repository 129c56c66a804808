#version 330 core
// The flash of a hit or a heal: the picture's shape filled with u_solid_colour, with the same
// one-texel dark rim as the outline. Clear texels elsewhere are discarded.
in vec2 v_uv;
in vec4 v_colour;
out vec4 out_Colour;
uniform sampler2D kf_BaseTexture;
uniform vec2 u_texel_size;
uniform vec4 u_solid_colour;

const vec3 kRim = vec3(0.102, 0.078, 0.125);

float Neighbours() {
  float a = 0.0;
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x)
      if (x != 0 || y != 0) a = max(a, texture(kf_BaseTexture, v_uv + vec2(x, y) * u_texel_size).a);
  return a;
}

void main() {
  vec4 base = texture(kf_BaseTexture, v_uv);
  if (base.a > 0.02) {
    out_Colour = vec4(u_solid_colour.rgb, u_solid_colour.a * base.a * v_colour.a);
    return;
  }
  if (Neighbours() < 0.5) discard;
  out_Colour = vec4(kRim, v_colour.a);
}
