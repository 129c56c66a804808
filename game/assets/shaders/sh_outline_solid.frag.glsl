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

// The picture at uv, kept half a texel inside its edges, as the outline's.
vec4 Texel(vec2 uv) {
  vec2 half_texel = 0.5 * u_texel_size;
  return texture(kf_BaseTexture, clamp(uv, half_texel, vec2(1.0) - half_texel));
}

// The most opaque of the eight neighbouring texels inside the picture.
float Neighbours() {
  float a = 0.0;
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x)
      if (x != 0 || y != 0) {
        vec2 uv = v_uv + vec2(x, y) * u_texel_size;
        if (all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0)))) a = max(a, Texel(uv).a);
      }
  return a;
}

void main() {
  vec4 base = Texel(v_uv);
  if (base.a > 0.02) {
    out_Colour = vec4(u_solid_colour.rgb, u_solid_colour.a * base.a * v_colour.a);
    return;
  }
  if (Neighbours() < 0.5) discard;
  out_Colour = vec4(kRim, v_colour.a);
}
