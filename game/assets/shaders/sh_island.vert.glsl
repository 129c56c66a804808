#version 330 core
// The island's terrain: the world position goes to the fragment stage, which places the
// footprints and the tide by it. No normal is read: the island's normals carry the loading
// matrix's translation and point nowhere useful.
in vec3 in_Position;
in vec2 in_TextureCoord;
in vec4 in_Colour;
uniform mat4 kf_Matrices[5];
out vec2 v_uv;
out vec4 v_colour;
out vec3 v_world;

void main() {
  vec4 world = kf_Matrices[2] * vec4(in_Position, 1.0);
  gl_Position = kf_Matrices[1] * (kf_Matrices[0] * world);
  v_uv = in_TextureCoord;
  v_colour = in_Colour;
  v_world = world.xyz;
}
