#version 330 core
// The outline: the picture unchanged inside, and a one-texel dark rim on the clear texels that
// touch an opaque one. Clear texels elsewhere are discarded, so they write no depth.
in vec2 v_uv;
in vec4 v_colour;
out vec4 out_Colour;
uniform sampler2D kf_BaseTexture;
uniform vec2 u_texel_size;

const vec3 kRim = vec3(0.102, 0.078, 0.125);

// The most opaque of the eight neighbouring texels.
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
    out_Colour = base * v_colour;
    return;
  }
  if (Neighbours() < 0.5) discard;
  out_Colour = vec4(kRim, v_colour.a);
}
