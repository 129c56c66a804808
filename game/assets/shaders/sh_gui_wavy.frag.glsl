#version 330 core
// The GUI drawn as if seen through moving water: each row sways sideways and each column bobs a
// little, calm near the mid point and fuller towards the edges. cam_x is the running time.
in vec2 v_uv;
in vec4 v_colour;
out vec4 out_Colour;
uniform sampler2D kf_BaseTexture;
uniform float width;
uniform float height;
uniform float cam_x;
uniform float cam_y;
uniform float water_y;
uniform float pixel_scale;
uniform float aspect;
uniform float radius;
uniform float mid_x;
uniform float mid_y;

void main() {
  vec2 size = vec2(max(width, 1.0), max(height, 1.0));
  vec2 px = v_uv * size;
  // How far from the calm point, in screen proportions (the long side stretched by the aspect).
  vec2 d = v_uv - vec2(mid_x, mid_y);
  if (width >= height) d.x *= aspect; else d.y *= aspect;
  float reach = clamp(length(d) / max(radius, 0.001), 0.0, 1.0);
  float strength = (0.4 + 0.6 * reach) * pixel_scale;
  // Rows measured from the middle line (water_y is minus half the height).
  float sway = sin((px.y + water_y) * 0.09 + cam_x) * 1.5 * strength;
  float bob = sin((px.x - cam_y) * 0.07 + cam_x * 0.8) * 0.75 * strength;
  vec2 uv = clamp((px + vec2(sway, bob)) / size, vec2(0.0), vec2(1.0));
  out_Colour = texture(kf_BaseTexture, uv) * v_colour;
}
