#version 330 core
// Day and night grading of the finished frame. Neutral is a tint of 128 on every channel,
// contrast 1, saturation 1, brightness 0 and a pop strength of 0: the frame comes out as it went
// in. The tint scales each channel by u_col / (128 / 255), divided by its largest channel's
// factor when that is above 1: a tint filters, it never lifts a channel past what came in (a
// night key's blue of 225 would otherwise clip every bright blue to 255). It filters at most
// kTintStrength of a channel away: the night key's red of 30 would leave 13 % of every red, and
// the demon and the kraken would go black and flat. Contrast turns about
// mid grey; saturation mixes towards the luma; brightness is added; the pop brightens what was
// brighter than the pop threshold, less the nearer a channel is to white, so it never clips.
// Where the light surface is lit the frame's own colours come back, times the light's colour,
// on top of the graded picture. The result is opaque.
in vec2 v_uv;
in vec4 v_colour;
out vec4 out_Colour;
uniform sampler2D kf_BaseTexture;
uniform sampler2D u_lights;
uniform vec3 u_col;
uniform float u_con_sat_brt[5];

const vec3 kLuma = vec3(0.299, 0.587, 0.114);
const float kTintStrength = 0.6;

void main() {
  vec3 base = texture(kf_BaseTexture, v_uv).rgb * v_colour.rgb;
  float con = u_con_sat_brt[0];
  float sat = u_con_sat_brt[1];
  float brt = u_con_sat_brt[2];
  float pop_strength = u_con_sat_brt[3];
  float pop_threshold = u_con_sat_brt[4];

  vec3 tint = u_col * (255.0 / 128.0);
  vec3 tint_filter = tint / max(1.0, max(tint.r, max(tint.g, tint.b)));
  vec3 c = base * mix(vec3(1.0), tint_filter, kTintStrength);
  c = (c - 0.5) * con + 0.5;
  c = mix(vec3(dot(c, kLuma)), c, sat);
  c += brt;
  float bright = dot(base, kLuma);
  c = clamp(c, 0.0, 1.0);
  c += (1.0 - c) * c * pop_strength * smoothstep(pop_threshold, max(pop_threshold, 0.999) + 0.001, bright);

  vec3 light = texture(u_lights, v_uv).rgb;
  c += base * light;
  out_Colour = vec4(clamp(c, 0.0, 1.0), 1.0);
}
