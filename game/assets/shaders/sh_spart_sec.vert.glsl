// The particles that sprite particles spawn every step of their life or where they die, drawn
// with their own type; the parent type arrives as the u_par uniforms (after
// sh_spart_common.vert.glsl and sh_spart_quad.vert.glsl).
uniform int u_step;
uniform vec2 u_parPtLife;
uniform vec4 u_parPtSpd;
uniform vec4 u_parPtDir;
uniform vec3 u_parPtGravVec;
uniform int u_parPtDirRadial;
uniform float u_parPtSpawnNum;

// Slots hold the children of the latest parents, per_parent slots each: in the step pass the
// latest children a parent spawned (u_parPtSpawnNum a second of its life, as many as can live at
// once), in the death pass the u_parPtSpawnNum it leaves where it dies. A parent is the particle
// the emitter's own pass draws from the same run: the same seed, region, life and motion.
void main() {
  bool step = u_step != 0;
  float per_parent = step ? ceil(u_parPtSpawnNum * min(u_parPtLife.y, u_PtLife.y) - 0.001) : floor(u_parPtSpawnNum + 0.5);
  float span = u_parPtLife.y + u_PtLife.y - (step ? 0.0 : u_parPtLife.x);
  float i = slot_of(in_Colour);
  if (per_parent < 1.0 || i >= ceil(per_parent * min(span, u_EmLifeSpan) * u_EmPtsPerStep - 0.001)) {
    hide();
    return;
  }
  float back = floor(i / per_parent);
  float j = i - back * per_parent;
  float k = emitted() - 1.0 - back;
  if (k < 0.0) {
    hide();
    return;
  }
  uint seed = particle_seed(k);
  float born = emission_time(k, seed);
  float parent_age = u_EmTimeAlive - born;
  float parent_life = mix(u_parPtLife.x, u_parPtLife.y, rand01(seed, 0u));
  // The parent's age when the child was spawned, and the child's number among its siblings.
  float spawned_at = parent_life;
  float m = j;
  if (step) {
    m = ceil(min(parent_age, parent_life) * u_parPtSpawnNum - 0.001) - 1.0 - j;
    spawned_at = m / max(u_parPtSpawnNum, 1e-6);
  }
  uint child = mix_bits(seed ^ mix_bits(uint(max(m, 0.0)) + 0x2545f491u));
  float age = parent_age - spawned_at;
  float life = mix(u_PtLife.x, u_PtLife.y, rand01(child, 0u));
  if (m < 0.0 || age < 0.0 || age >= life) {
    hide();
    return;
  }
  vec3 middle;
  vec3 origin = region_origin(seed, born, middle);
  vec3 parent_velocity;
  vec3 start = moved(origin, launch_dir(origin, middle, u_parPtDir, u_parPtDirRadial != 0, seed), u_parPtSpd,
                     u_parPtGravVec, spawned_at, seed, parent_velocity);
  // Radial children leave along the parent's way at the spawn.
  vec3 axis = u_PtDirRadial != 0 && dot(parent_velocity, parent_velocity) > 1e-12 ? parent_velocity : u_PtDir.xyz;
  vec3 velocity;
  vec3 p = moved(start, cone(axis, u_PtDir.w, child, 5u), u_PtSpd, u_PtGravVec, age, child, velocity);
  place_quad(p, velocity, age, life, child, fourth_byte(in_Colour));
}
