#version 330 core
// Every particle: its frame of the strip times its colour, texels below the type's alpha-test
// reference discarded. A type without a sprite draws its colour alone.
in vec2 v_uv;
in vec4 v_colour;
out vec4 out_Colour;
uniform sampler2D kf_BaseTexture;
uniform float u_PtAlphaTestRef;

void main() {
  vec4 texel = textureSize(kf_BaseTexture, 0).x > 0 ? texture(kf_BaseTexture, v_uv) : vec4(1.0);
  vec4 c = texel * v_colour;
  if (c.a < u_PtAlphaTestRef) discard;
  out_Colour = c;
}
