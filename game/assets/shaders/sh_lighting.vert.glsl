#version 330 core
// Lit geometry: the world position and the normal turned by the world matrix go to the
// fragment stage, which does all the lighting.
in vec3 in_Position;
in vec3 in_Normal;
in vec2 in_TextureCoord;
in vec4 in_Colour;
uniform mat4 kf_Matrices[5];
out vec2 v_uv;
out vec4 v_colour;
out vec3 v_world;
out vec3 v_normal;

void main() {
  vec4 world = kf_Matrices[2] * vec4(in_Position, 1.0);
  gl_Position = kf_Matrices[1] * (kf_Matrices[0] * world);
  v_uv = in_TextureCoord;
  v_colour = in_Colour;
  v_world = world.xyz;
  v_normal = mat3(kf_Matrices[2]) * in_Normal;
}
