#version 330 core
// The collision debug meshes are templates of zero or unit size that the world matrix places:
// each vertex moves out along its normal by u_radius world units. The normal turns with the
// matrix's rotation only (its columns made unit length), so a capsule stretched along its axis
// keeps round ends of radius u_radius, and one of length 0 is a whole sphere.
in vec3 in_Position;
in vec3 in_Normal;
in vec2 in_TextureCoord;
in vec4 in_Colour;
uniform mat4 kf_Matrices[5];
uniform float u_radius;
out vec2 v_uv;
out vec4 v_colour;
out vec3 v_normal;

vec3 unit_or_zero(vec3 v) {
  float l = length(v);
  return l > 0.0 ? v / l : vec3(0.0);
}

void main() {
  mat4 world = kf_Matrices[2];
  vec3 x = unit_or_zero(world[0].xyz);
  vec3 y = unit_or_zero(world[1].xyz);
  vec3 z = unit_or_zero(world[2].xyz);
  if (z == vec3(0.0)) z = cross(x, y);  // no length along the axis
  vec3 n = unit_or_zero(mat3(x, y, z) * in_Normal);
  vec4 p = world * vec4(in_Position, 1.0);
  p.xyz += u_radius * n;
  gl_Position = kf_Matrices[1] * (kf_Matrices[0] * p);
  v_uv = in_TextureCoord;
  v_colour = in_Colour;
  v_normal = n;
}
