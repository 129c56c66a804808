#version 330 core
// Flat: the texture times the vertex colour times both colours: u_colour, which the shapes set,
// and u_color, which the triangle batch sets. A colour never set (all zero) counts as white.
in vec2 v_uv;
in vec4 v_colour;
in vec3 v_normal;
out vec4 out_Colour;
uniform sampler2D kf_BaseTexture;
uniform vec4 u_colour;
uniform vec4 u_color;

vec4 white_until_set(vec4 c) {
  return c == vec4(0.0) ? vec4(1.0) : c;
}

void main() {
  out_Colour = texture(kf_BaseTexture, v_uv) * v_colour * white_until_set(u_colour) * white_until_set(u_color);
}
