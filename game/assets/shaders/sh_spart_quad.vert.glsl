// The sprite particles' quads (after sh_spart_common.vert.glsl).

out vec2 v_uv;
out vec4 v_colour;

void hide() {
  gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
  v_uv = vec2(0.0);
  v_colour = vec4(0.0);
}
// The particle's quad about its place, facing the camera: the sprite's origin at the place, the
// size in world units, turned on the screen by the angle (counter-clockwise; plus the heading
// of the motion on the screen when the angle is relative). Corners are laid out on the screen
// itself, so the quad keeps its winding and stays upright whichever way the projection turns
// the height.
void place_quad(vec3 p, vec3 velocity, float age, float life, uint seed, float corner) {
  float x = age / max(life, 1e-6);
  float size = clamp(ranged(u_PtSize, age, seed, 9u), u_PtSizeClamp.x, u_PtSizeClamp.y);
  float angle = ranged(u_PtAngle, age, seed, 14u);
  vec4 centre = kf_Matrices[3] * vec4(p, 1.0);
  float down = kf_Matrices[1][1][1] < 0.0 ? 1.0 : -1.0;
  if (u_PtAngleRel != 0) {
    vec3 v = mat3(kf_Matrices[3]) * velocity;
    if (dot(v.xy, v.xy) > 1e-12) angle += atan(-v.y * down, v.x);
  }
  int c = int(corner);
  vec2 at = vec2(float(c >> 1), float(c & 1));
  vec2 o = (at + u_PtSprOrig) * size;
  float cs = cos(angle), sn = sin(angle);
  centre.xy += vec2(o.x * cs + o.y * sn, (o.y * cs - o.x * sn) * down);
  gl_Position = kf_Matrices[1] * centre;
  float frames = max(floor(u_PtSprSettings.z + 0.5), 1.0);
  v_uv = vec2((frame_at(x, seed) + at.x) / frames, at.y);
  v_colour = colour_at(x, seed);
}
