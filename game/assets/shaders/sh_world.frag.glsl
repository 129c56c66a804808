#version 330 core
// The texture times the vertex colour. Clear texels are discarded, so that they write no depth
// and what lies behind a sprite's clear corner still shows when it is drawn later.
in vec2 v_uv;
in vec4 v_colour;
out vec4 out_Colour;
uniform sampler2D kf_BaseTexture;

void main() {
  vec4 c = texture(kf_BaseTexture, v_uv) * v_colour;
  if (c.a < 0.5 / 255.0) discard;
  out_Colour = c;
}
