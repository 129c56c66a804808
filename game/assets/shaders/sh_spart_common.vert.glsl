#version 330 core
// What the vertex stages of the three particle shaders share (each stage is this file, then for
// sprites sh_spart_quad.vert.glsl, then its own main): the uniforms of the emitter and the
// type, the random values of a particle, its emission, region, launch, motion, colour and
// frame. in_Colour carries the slot's index bytes and the corner of its quad, or for a mesh
// the normalised position and the copy number.
in vec4 in_Colour;
uniform mat4 kf_Matrices[5];
uniform mat4 u_EmStartMat;
uniform mat4 u_EmEndMat;
uniform float u_EmLifeSpan;
uniform float u_EmTimeAlive;
uniform float u_EmShapeDistrBurst;
uniform float u_EmID;
uniform float u_EmPtsPerStep;
uniform float u_EmSector;
uniform float u_partNum;
uniform float u_batchInd;
uniform vec2 u_PtLife;
uniform vec4 u_PtSprSettings;
uniform vec2 u_PtSprOrig;
uniform vec3 u_PtGravVec;
uniform vec4 u_PtAngle;
uniform vec4 u_PtSize;
uniform vec4 u_PtSpd;
uniform vec4 u_PtDir;
uniform vec2 u_PtSizeClamp;
uniform vec4 u_PtCol[4];
uniform float u_PtColType;
uniform int u_PtAngleRel;
uniform int u_PtDirRadial;

const float kTau = 6.28318530718;

uint mix_bits(uint x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}
// The seed of particle k of this emission run: the same in every frame and every pass.
uint particle_seed(float k) { return mix_bits(floatBitsToUint(u_EmID) ^ mix_bits(uint(k) + 0x632be5abu)); }
// Random value number `channel` of a seed, in [0, 1).
float rand01(uint seed, uint channel) { return float(mix_bits(seed ^ mix_bits(channel * 0x9e3779b9u + 1u)) >> 8) / 16777216.0; }
// A low/high/change/spread quadruple at an age: the start between low and high, changing by
// `change` per second, each particle's change off by up to +-spread.
float ranged(vec4 v, float age, uint seed, uint channel) {
  return mix(v.x, v.y, rand01(seed, channel)) + (v.z + v.w * (2.0 * rand01(seed, channel + 1u) - 1.0)) * age;
}

// Emitted so far and slots alive: stream and burst alike emit `rate` a second through the window.
float emitted() { return max(ceil(u_EmLifeSpan * u_EmPtsPerStep - 0.001), 0.0); }
float slots_alive(float span) { return max(ceil(min(span, u_EmLifeSpan) * u_EmPtsPerStep - 0.001), 0.0); }
bool is_stream() { return u_EmShapeDistrBurst > 11.5; }
// Emission time of particle k: a stream spreads each particle over its interval, a burst emits at once.
float emission_time(float k, uint seed) {
  return (k + (is_stream() ? rand01(seed, 1u) : 0.0)) / max(u_EmPtsPerStep, 1e-6);
}

// One coordinate in [-0.5, 0.5]: distribution 0 even, 1 heaped at the middle, 2 at the edges.
float spread_coordinate(float u, int distribution) {
  float s = 2.0 * u - 1.0;
  if (distribution == 1) s = s * s * s;
  else if (distribution == 2) s = sign(s) * pow(abs(s), 1.0 / 3.0);
  return 0.5 * s;
}
// A point of the unit region (the box of side 1 about the origin): shape 0 the box, 1 the
// ellipsoid in it, 2 the diamond in it, 3 its diagonal; the round shapes keep to the sector
// (half angle about the region's z axis from its x axis).
vec3 region_point(uint seed) {
  float codes = is_stream() ? u_EmShapeDistrBurst - 12.0 : u_EmShapeDistrBurst;
  int shape = int(mod(floor(codes + 0.5), 4.0));
  int distribution = int(floor((codes + 0.5) / 4.0));
  vec3 u = vec3(rand01(seed, 2u), rand01(seed, 3u), rand01(seed, 4u));
  if (shape == 0)
    return vec3(spread_coordinate(u.x, distribution), spread_coordinate(u.y, distribution),
                spread_coordinate(u.z, distribution));
  if (shape == 3) return vec3(spread_coordinate(u.x, distribution));
  float heading = (2.0 * u.x - 1.0) * u_EmSector;
  float z = 2.0 * u.y - 1.0;
  float flat_part = sqrt(max(1.0 - z * z, 0.0));
  vec3 on_sphere = vec3(flat_part * cos(heading), flat_part * sin(heading), z);
  float radius = distribution == 1 ? u.z * u.z : distribution == 2 ? 1.0 - (1.0 - u.z) * (1.0 - u.z) : pow(u.z, 1.0 / 3.0);
  vec3 p = 0.5 * radius * on_sphere;
  if (shape == 2) p *= length(on_sphere) / max(abs(on_sphere.x) + abs(on_sphere.y) + abs(on_sphere.z), 1e-6);
  return p;
}

// Where a particle starts: a point of the region as it was at the emission time (between the
// run's first and last region); `middle` is that region's own position.
vec3 region_origin(uint seed, float emitted_at, out vec3 middle) {
  float f = clamp(emitted_at / max(u_EmLifeSpan, 1e-6), 0.0, 1.0);
  mat4 region = u_EmStartMat + (u_EmEndMat - u_EmStartMat) * f;
  middle = region[3].xyz;
  return (region * vec4(region_point(seed), 1.0)).xyz;
}
// A direction within the cone of half angle `spread` about `axis`, even over the cap.
vec3 cone(vec3 axis, float spread, uint seed, uint channel) {
  axis = dot(axis, axis) > 1e-12 ? normalize(axis) : vec3(0.0, 0.0, 1.0);
  float cos_t = mix(1.0, cos(spread), rand01(seed, channel));
  float phi = kTau * rand01(seed, channel + 1u);
  vec3 a = normalize(cross(axis, abs(axis.z) < 0.9 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0)));
  vec3 b = cross(axis, a);
  float sin_t = sqrt(max(1.0 - cos_t * cos_t, 0.0));
  return cos_t * axis + sin_t * (cos(phi) * a + sin(phi) * b);
}
// The way a particle of the emitter leaves its start: about `dir`, or, when radial, about the
// way out of the region's middle (`dir` again for a start in the middle).
vec3 launch_dir(vec3 origin, vec3 middle, vec4 dir, bool radial, uint seed) {
  vec3 out_of_middle = origin - middle;
  vec3 axis = radial && dot(out_of_middle, out_of_middle) > 1e-10 ? out_of_middle : dir.xyz;
  return cone(axis, dir.w, seed, 5u);
}
// Distance along the direction after `age`: the speed changes by its change per second (each
// particle's off by up to +-spread) and never goes below 0; `speed` is the speed then.
float travelled(vec4 spd, float age, uint seed, uint channel, out float speed) {
  float v0 = mix(spd.x, spd.y, rand01(seed, channel));
  float accel = spd.z + spd.w * (2.0 * rand01(seed, channel + 1u) - 1.0);
  float t = accel < 0.0 ? min(age, v0 / -accel) : age;
  speed = max(v0 + accel * age, 0.0);
  return v0 * t + 0.5 * accel * t * t;
}
// A particle's place `age` after it left `origin` along `dir`, and its velocity there.
vec3 moved(vec3 origin, vec3 dir, vec4 spd, vec3 grav, float age, uint seed, out vec3 velocity) {
  float speed;
  float d = travelled(spd, age, seed, 7u, speed);
  velocity = dir * speed + grav * age;
  return origin + dir * d + 0.5 * grav * age * age;
}
// The slot of this vertex (the batch's first slot plus the index its bytes carry) and the
// number its fourth byte carries (the quad's corner, or the mesh copy).
float slot_of(vec4 bytes) {
  vec3 b = floor(bytes.rgb * 255.0 + 0.5);
  return u_batchInd + b.r + 256.0 * b.g + 65536.0 * b.b;
}
float fourth_byte(vec4 bytes) { return floor(bytes.a * 255.0 + 0.5); }

// The colour at a fraction of the life: type 1 key 0; 2 to 4 that many keys evenly through the
// life; 0 a mix of keys 0 and 1 chosen once per particle.
vec4 colour_at(float x, uint seed) {
  int type = int(u_PtColType + 0.5);
  if (type <= 0) return mix(u_PtCol[0], u_PtCol[1], rand01(seed, 12u));
  if (type == 1) return u_PtCol[0];
  float pos = clamp(x, 0.0, 1.0) * float(type - 1);
  int i = min(int(pos), type - 2);
  return mix(u_PtCol[i], u_PtCol[i + 1], pos - float(i));
}
// The frame of the strip: one chosen once per particle when the second sprite setting is on,
// else the strip played once through the life.
float frame_at(float x, uint seed) {
  float frames = max(floor(u_PtSprSettings.z + 0.5), 1.0);
  if (u_PtSprSettings.y > 0.5) return min(floor(rand01(seed, 13u) * frames), frames - 1.0);
  return clamp(floor(x * frames), 0.0, frames - 1.0);
}
