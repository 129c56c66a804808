#version 330 core
// The flag's cloth: a grid in the unit square, x from the pole (0) to the free edge (1), y from
// the top edge (0) down. A wave runs out along x, its height growing from nothing at the pole:
// it flaps the cloth out of its plane (the model's z, in world units) and ripples it up and
// down a little; stronger wind runs it faster and flaps it wider, its sign turns the flap, and a
// wind from behind lets the cloth droop. The texture coordinate is mapped onto the sprite frame
// by "sprite_uvs" (left, top, width, height on the page).
in vec3 in_Position;
in vec2 in_TextureCoord;
in vec4 in_Colour;
uniform mat4 kf_Matrices[5];
uniform float time;
uniform vec4 sprite_uvs;
uniform vec4 precalculated_0;  // droop, starting swell, wind sign, wind strength
uniform vec4 precalculated_1;  // billow, its share of the ripple, starting sine (swell), phase
uniform float precalculated_2; // ripple height from the wind
out vec2 v_uv;
out vec4 v_colour;

void main() {
  vec3 p = in_Position;
  float along = p.x;
  float strength = precalculated_0.w;
  float phase = along * 7.0 - time * (3.0 + 5.0 * strength) + precalculated_1.w;
  float wave = sin(phase) * along * (1.0 + 0.2 * precalculated_1.z);
  float side = precalculated_0.z == 0.0 ? 1.0 : precalculated_0.z;
  p.z += wave * (1.0 + 4.0 * strength) * side * precalculated_0.y + precalculated_1.x * along * side;
  p.y += wave * (0.04 + precalculated_2 + precalculated_1.y * 0.2) - precalculated_0.x * along * along;
  p.x *= 1.0 - 0.1 * (1.0 - strength);  // a slack cloth hangs a little shorter
  gl_Position = kf_Matrices[1] * (kf_Matrices[0] * (kf_Matrices[2] * vec4(p, 1.0)));
  v_uv = sprite_uvs.xy + in_TextureCoord * sprite_uvs.zw;
  v_colour = in_Colour;
}
