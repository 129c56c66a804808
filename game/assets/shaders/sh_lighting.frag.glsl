#version 330 core
// The texture times the light: ambient, plus the sun's Lambert term, plus each of the first
// lightTotal lights, fading linearly to nothing at its range; a cone light reaches only where
// the angle to its direction is within its cut-off (the cosine arrives). Colours arrive on the
// 0 to 255 scale. A fragment with no normal takes the light as if it faced it.
in vec2 v_uv;
in vec4 v_colour;
in vec3 v_world;
in vec3 v_normal;
out vec4 out_Colour;
uniform sampler2D kf_BaseTexture;
uniform vec3 ambient_color;
uniform vec3 sun_color;
uniform vec3 sun_pos;
uniform float sun_intensity;
uniform float lightTotal;
uniform vec3 lightPos[16];
uniform vec3 lightColor[16];
uniform vec3 lightDirection[16];
uniform float lightRange[16];
uniform float lightIsCone[16];
uniform float lightCutoffAngle[16];

float facing(vec3 n, vec3 towards) {
  return dot(n, n) > 0.0 ? max(dot(normalize(n), towards), 0.0) : 1.0;
}

void main() {
  vec4 base = texture(kf_BaseTexture, v_uv) * v_colour;
  if (base.a <= 0.0) discard;
  vec3 light = ambient_color / 255.0;
  vec3 to_sun = sun_pos - v_world;
  if (dot(to_sun, to_sun) > 0.0) light += sun_color / 255.0 * sun_intensity * facing(v_normal, normalize(to_sun));
  int count = min(int(lightTotal + 0.5), 16);
  for (int i = 0; i < count; ++i) {
    vec3 to_light = lightPos[i] - v_world;
    float dist = length(to_light);
    if (lightRange[i] <= 0.0 || dist >= lightRange[i]) continue;
    vec3 towards = dist > 0.0 ? to_light / dist : vec3(0.0, 0.0, 1.0);
    if (lightIsCone[i] > 0.5 && dot(-towards, normalize(lightDirection[i])) < lightCutoffAngle[i]) continue;
    light += lightColor[i] / 255.0 * (1.0 - dist / lightRange[i]) * facing(v_normal, towards);
  }
  out_Colour = vec4(base.rgb * light, base.a);
}
