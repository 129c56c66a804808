// Sprite particles (after sh_spart_common.vert.glsl and sh_spart_quad.vert.glsl): every particle
// of a submission computed from the emitter's and the type's uniforms and its slot.

void main() {
  float i = slot_of(in_Colour);
  float k = emitted() - 1.0 - i;
  if (i >= slots_alive(u_PtLife.y) || k < 0.0) {
    hide();
    return;
  }
  uint seed = particle_seed(k);
  float born = emission_time(k, seed);
  float age = u_EmTimeAlive - born;
  float life = mix(u_PtLife.x, u_PtLife.y, rand01(seed, 0u));
  if (age < 0.0 || age >= life) {
    hide();
    return;
  }
  vec3 middle;
  vec3 origin = region_origin(seed, born, middle);
  vec3 velocity;
  vec3 p = moved(origin, launch_dir(origin, middle, u_PtDir, u_PtDirRadial != 0, seed), u_PtSpd, u_PtGravVec, age,
                 seed, velocity);
  place_quad(p, velocity, age, life, seed, fourth_byte(in_Colour));
}
