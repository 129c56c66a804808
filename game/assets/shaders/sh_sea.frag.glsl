#version 330 core
// Water over the island mesh and the outer sea wherever their floor lies below the sea level:
// clear and turquoise at the edge, the sea's blue (42, 173, 255) from 20 deep, so the island's
// water meets the outer sea without a seam; the noise (the base texture here) drifts with the
// time as ripples, and a line of foam follows the water's edge.
in vec2 v_uv;
in vec4 v_colour;
in vec3 v_world;
out vec4 out_Colour;
uniform sampler2D kf_BaseTexture;
uniform float u_time;
uniform float u_sealevel;

void main() {
  float depth = u_sealevel - v_world.z;
  if (depth <= 0.0) discard;
  float deep = smoothstep(0.0, 20.0, depth);
  vec3 shallow = vec3(0.45, 0.88, 0.9);
  vec3 sea = vec3(42.0, 173.0, 255.0) / 255.0;
  vec3 colour = mix(shallow, sea * 0.92, deep);
  vec2 drift = vec2(u_time * 0.004, u_time * 0.0025);
  float ripple = texture(kf_BaseTexture, v_world.xy / 160.0 + drift).r - texture(kf_BaseTexture, v_world.xy / 224.0 - drift).r;
  // In the shallows the ripples lighten and darken alike; in the deep they scale the sea's own
  // colour, so that they keep their share of it however dark the night grades it.
  colour += (vec3(0.08) * (1.0 - deep) + colour * 0.16 * deep) * ripple;
  float foam = 1.0 - smoothstep(0.0, 1.5, depth);
  colour = mix(colour, vec3(0.95, 0.98, 1.0), foam * 0.6);
  out_Colour = vec4(colour, mix(0.55, 1.0, deep));
}
