#version 330 core
// The title's sea, painted over its canvas: rows of wave crests seen in perspective, close
// together and dark at the horizon (the canvas's top edge), wide apart and lighter near the
// viewer, drifting with u_time. The pattern is read on a grid of u_resolution cells, so the
// crests come out as pixel-art steps; u_perspective sets how fast the rows crowd towards the
// horizon (0 spaces them evenly). The crests take the draw colour.
in vec2 v_uv;
in vec4 v_colour;
out vec4 out_Colour;
uniform sampler2D kf_BaseTexture;
uniform float u_time;
uniform vec2 u_resolution;
uniform float u_perspective;

void main() {
  vec4 canvas = texture(kf_BaseTexture, v_uv);
  vec2 cells = max(u_resolution, vec2(1.0));
  vec2 cell = (floor(v_uv * cells) + 0.5) / cells;
  // 0 at the horizon, 1 at the bottom of the half the title shows.
  float near = clamp(cell.y * 2.0, 0.0, 1.0);
  float depth = 1.0 / (near * u_perspective + 0.15) + near * (1.0 - u_perspective) * 6.0;
  float sway = sin(cell.x * 9.0 + depth * 1.7 + u_time * 12.0) * 0.35;
  float band = fract(depth * 1.3 + sway - u_time * 8.0);
  float crest = step(0.78, band) * (0.35 + 0.65 * near);
  vec3 deep = vec3(0.01, 0.16, 0.24), shallow = vec3(0.09, 0.42, 0.58);
  vec3 sea = mix(deep, shallow, near * near);
  out_Colour = vec4(mix(sea, v_colour.rgb, crest) * canvas.rgb, canvas.a);
}
