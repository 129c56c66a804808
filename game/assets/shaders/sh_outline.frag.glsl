#version 330 core
// The outline: the picture unchanged inside, and a one-texel dark rim on the clear texels that
// touch an opaque one. Clear texels elsewhere are discarded, so they write no depth.
in vec2 v_uv;
in vec4 v_colour;
out vec4 out_Colour;
uniform sampler2D kf_BaseTexture;
uniform vec2 u_texel_size;

const vec3 kRim = vec3(0.102, 0.078, 0.125);

// The picture at uv, kept half a texel inside its edges: the game's sampler repeats and filters,
// so along an edge it blended in the opposite edge's texels, and the swimming pirate's cannon, at
// the left edge of his body surface, showed as a dark bar down its right edge beside him.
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
    out_Colour = base * v_colour;
    return;
  }
  if (Neighbours() < 0.5) discard;
  out_Colour = vec4(kRim, v_colour.a);
}
