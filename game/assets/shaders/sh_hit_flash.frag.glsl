#version 330 core
// A hit spawner's flash: its picture washed most of the way to white; clear texels are discarded.
in vec2 v_uv;
in vec4 v_colour;
out vec4 out_Colour;
uniform sampler2D kf_BaseTexture;

void main() {
  vec4 c = texture(kf_BaseTexture, v_uv) * v_colour;
  if (c.a < 0.02) discard;
  out_Colour = vec4(mix(c.rgb, vec3(1.0), 0.7), c.a);
}
