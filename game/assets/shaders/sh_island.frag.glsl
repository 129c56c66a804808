#version 330 core
// The ground texture; footprints (one texel per world unit over the island's box) press the
// sand darker; the sea bed gets a slow ripple of light from the noise.
in vec2 v_uv;
in vec4 v_colour;
in vec3 v_world;
out vec4 out_Colour;
uniform sampler2D kf_BaseTexture;
uniform float u_time;
uniform vec3 u_obj_min;
uniform vec3 u_obj_max;
uniform sampler2D u_noise;
uniform sampler2D u_footprints;

void main() {
  vec4 base = texture(kf_BaseTexture, v_uv) * v_colour;
  vec2 extent = max(u_obj_max.xy - u_obj_min.xy, vec2(1.0));
  vec2 at = (v_world.xy - u_obj_min.xy) / extent;
  // Sand is the ground from 0 up to the grass; the prints fade out towards its edges.
  float sand = smoothstep(-1.0, -0.25, v_world.z) * (1.0 - smoothstep(13.5, 14.5, v_world.z));
  vec4 print = texture(u_footprints, at);
  base.rgb *= 1.0 - 0.35 * print.a * print.r * sand;
  if (v_world.z < -0.5) {
    vec2 drift = vec2(u_time, -u_time * 0.7) * 0.0015;
    float n = texture(u_noise, v_world.xy / 192.0 + drift).r * texture(u_noise, v_world.xy / 128.0 - drift).r;
    base.rgb += vec3(0.12) * smoothstep(0.3, 0.6, n) * clamp(-v_world.z / 8.0, 0.0, 1.0);
  }
  out_Colour = base;
}
