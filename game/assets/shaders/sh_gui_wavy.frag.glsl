#version 330 core
// The GUI drawn as if seen through moving water: each row sways sideways, calm near the mid point
// and fuller towards the edges. cam_x is the running time. The surface holds one texel per GUI
// pixel and is drawn enlarged by the GUI scale, so the wave is worked out per texel and moves a
// row by whole texels: every GUI pixel stays a square block of the scale, and a letter keeps its
// height and its stems their width. Columns do not bob, so no letter grows a row taller.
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
  // The texel this window pixel shows unmoved, and its centre: the same for every window pixel
  // of one GUI pixel.
  vec2 texel = floor(v_uv * size);
  vec2 centre = (texel + 0.5) / size;
  // How far from the calm point, in screen proportions (the long side stretched by the aspect).
  vec2 d = centre - vec2(mid_x, mid_y);
  if (width >= height) d.x *= aspect; else d.y *= aspect;
  float reach = clamp(length(d) / max(radius, 0.001), 0.0, 1.0);
  float strength = (0.4 + 0.6 * reach) * pixel_scale;
  // Rows measured from the middle line (water_y is minus half the height); at least 0.6 of a
  // texel at the crest, so every row steps a whole texel as the wave passes.
  float sway = floor(sin((texel.y + 0.5 + water_y) * 0.09 + cam_x) * 1.5 * strength + 0.5);
  vec2 uv = clamp((texel + vec2(sway, 0.0) + 0.5) / size, 0.5 / size, 1.0 - 0.5 / size);
  out_Colour = texture(kf_BaseTexture, uv) * v_colour;
}
