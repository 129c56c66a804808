#version 330 core
// World models, batches and 3D sprites: the vertex placed by the world, view and projection
// matrices, its texture coordinate and colour passed on. No normal is read: 2D batch vertices
// have none.
in vec3 in_Position;
in vec2 in_TextureCoord;
in vec4 in_Colour;
uniform mat4 kf_Matrices[5];
out vec2 v_uv;
out vec4 v_colour;

void main() {
  gl_Position = kf_Matrices[1] * (kf_Matrices[0] * (kf_Matrices[2] * vec4(in_Position, 1.0)));
  v_uv = in_TextureCoord;
  v_colour = in_Colour;
}
