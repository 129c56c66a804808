#version 330 core
// Flat: the texture times the vertex colour times u_colour.
in vec2 v_uv;
in vec4 v_colour;
in vec3 v_normal;
out vec4 out_Colour;
uniform sampler2D kf_BaseTexture;
uniform vec4 u_colour;

void main() {
  out_Colour = texture(kf_BaseTexture, v_uv) * v_colour * u_colour;
}
