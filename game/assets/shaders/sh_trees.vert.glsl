#version 330 core
// The trees and bushes batch: each vertex swayed sideways by a sine of "time", the further the
// higher it stands above z 0 in the batch; vertices at z 0 and below stay, and at time 0
// nothing moves.
in vec3 in_Position;
in vec2 in_TextureCoord;
in vec4 in_Colour;
uniform mat4 kf_Matrices[5];
uniform float time;
out vec2 v_uv;
out vec4 v_colour;

void main() {
  vec3 p = in_Position;
  float h = max(p.z, 0.0);
  p.x += sin(time * 3.0) * 0.08 * h;
  p.y += sin(time * 2.3) * 0.05 * h;
  gl_Position = kf_Matrices[1] * (kf_Matrices[0] * (kf_Matrices[2] * vec4(p, 1.0)));
  v_uv = in_TextureCoord;
  v_colour = in_Colour;
}
