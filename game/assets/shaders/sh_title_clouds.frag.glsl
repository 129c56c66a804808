#version 330 core
// The title's clouds over its canvas: fractal value noise cut into soft-edged banks, wider than
// tall, thinning towards the horizon (the bottom edge), drifting sideways with "time".
// "resolution" is the canvas's size in pixels, so the banks keep their size on any view.
in vec2 v_uv;
in vec4 v_colour;
out vec4 out_Colour;
uniform sampler2D kf_BaseTexture;
uniform float time;
uniform vec2 resolution;

float hash(vec2 p) {
  return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

float noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  vec2 s = f * f * (3.0 - 2.0 * f);
  return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), s.x), mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), s.x), s.y);
}

float fbm(vec2 p) {
  float sum = 0.0, amplitude = 0.5;
  for (int k = 0; k < 4; ++k) {
    sum += noise(p) * amplitude;
    p = p * 2.03 + vec2(17.0, 5.0);
    amplitude *= 0.5;
  }
  return sum / 0.9375;
}

void main() {
  vec4 canvas = texture(kf_BaseTexture, v_uv);
  vec2 px = v_uv * max(resolution, vec2(1.0));
  vec2 p = px / vec2(110.0, 34.0) + vec2(time * 0.06, 0.0);
  float n = fbm(p);
  // The canvas's top half is drawn, so v_uv.y runs to 0.5 at the horizon.
  float height = clamp(1.0 - v_uv.y * 2.0, 0.0, 1.0);
  float cover = smoothstep(0.52, 0.64, n - (1.0 - height) * 0.18);
  float shade = mix(0.78, 1.0, smoothstep(0.55, 0.8, fbm(p + vec2(0.0, 0.15))));
  out_Colour = vec4(canvas.rgb * v_colour.rgb * shade, canvas.a * v_colour.a * cover);
}
