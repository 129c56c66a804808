#version 330 core
// As the flat debug shader, lit from above by the world normal so that round shapes read.
in vec2 v_uv;
in vec4 v_colour;
in vec3 v_normal;
out vec4 out_Colour;
uniform sampler2D kf_BaseTexture;
uniform vec4 u_colour;

const vec3 kLight = vec3(0.267, 0.535, 0.802);  // unit length

void main() {
  float light = 0.55 + 0.45 * max(dot(v_normal, kLight), 0.0);
  vec4 c = texture(kf_BaseTexture, v_uv) * v_colour * u_colour;
  out_Colour = vec4(c.rgb * light, c.a);
}
