// Mesh particles (after sh_spart_common.vert.glsl): copies of a small mesh, in_Colour1 carrying
// each vertex's texture place and the two angles of its normal.
in vec4 in_Colour1;
uniform vec4 u_PtMeshRotAxis;
uniform vec3 u_PtMeshAmbientCol;
uniform vec3 u_PtMeshLightCol;
uniform vec3 u_PtMeshLightDir;

out vec2 v_uv;
out vec4 v_colour;

// Turning by `angle` (radians) about a unit axis; none about a zero axis.
mat3 turn(vec3 axis, float angle) {
  if (dot(axis, axis) < 1e-12) return mat3(1.0);
  vec3 a = normalize(axis);
  float c = cos(angle), s = sin(angle), t = 1.0 - c;
  return mat3(t * a.x * a.x + c, t * a.x * a.y + s * a.z, t * a.x * a.z - s * a.y,
              t * a.x * a.y - s * a.z, t * a.y * a.y + c, t * a.y * a.z + s * a.x,
              t * a.x * a.z + s * a.y, t * a.y * a.z - s * a.x, t * a.z * a.z + c);
}

// Copy number `in_Colour.a` of the mesh is particle u_batchInd + copy. The mesh, centred and
// with its largest extent 1, is scaled by the particle's size, turned about the rotation axis by
// the particle's angle (plus the axis's fourth value), and lit by the ambient colour plus the
// light's colour on the faces turned towards the light (against u_PtMeshLightDir, the way the
// light travels).
void main() {
  float i = u_batchInd + fourth_byte(in_Colour);
  float k = emitted() - 1.0 - i;
  uint seed = particle_seed(max(k, 0.0));
  float born = emission_time(k, seed);
  float age = u_EmTimeAlive - born;
  float life = mix(u_PtLife.x, u_PtLife.y, rand01(seed, 0u));
  if (i >= slots_alive(u_PtLife.y) || k < 0.0 || age < 0.0 || age >= life) {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    v_uv = vec2(0.0);
    v_colour = vec4(0.0);
    return;
  }
  vec3 middle;
  vec3 origin = region_origin(seed, born, middle);
  vec3 velocity;
  vec3 p = moved(origin, launch_dir(origin, middle, u_PtDir, u_PtDirRadial != 0, seed), u_PtSpd, u_PtGravVec, age,
                 seed, velocity);
  float x = age / max(life, 1e-6);
  float size = clamp(ranged(u_PtSize, age, seed, 9u), u_PtSizeClamp.x, u_PtSizeClamp.y);
  mat3 r = turn(u_PtMeshRotAxis.xyz, ranged(u_PtAngle, age, seed, 14u) + u_PtMeshRotAxis.w);
  vec3 world = p + r * ((in_Colour.rgb - 0.5) * size);
  gl_Position = kf_Matrices[1] * (kf_Matrices[3] * vec4(world, 1.0));
  // The normal from its heading (counter-clockwise from +x, y pointing down) and its angle from +z.
  float heading = radians(in_Colour1.b * 360.0), from_up = radians(in_Colour1.a * 180.0);
  vec3 normal = vec3(sin(from_up) * cos(heading), -sin(from_up) * sin(heading), cos(from_up));
  vec3 n = mat3(kf_Matrices[2]) * (r * normal);
  float lit = dot(n, n) > 1e-12 ? max(dot(normalize(n), -u_PtMeshLightDir), 0.0) : 0.0;
  vec4 colour = colour_at(x, seed);
  v_colour = vec4(colour.rgb * (u_PtMeshAmbientCol + u_PtMeshLightCol * lit), colour.a);
  float frames = max(floor(u_PtSprSettings.z + 0.5), 1.0);
  v_uv = vec2((frame_at(x, seed) + in_Colour1.r) / frames, in_Colour1.g);
}
