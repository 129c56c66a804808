#version 330 core
// The silhouette drawn where scenery hides the model (its caller tests depth "greater"): one
// flat see-through tint over the picture's shape; clear texels are discarded.
in vec2 v_uv;
in vec4 v_colour;
out vec4 out_Colour;
uniform sampler2D kf_BaseTexture;

const vec4 kTint = vec4(0.30, 0.36, 0.66, 0.7);

void main() {
  float a = texture(kf_BaseTexture, v_uv).a * v_colour.a;
  if (a < 0.5) discard;
  out_Colour = kTint;
}
