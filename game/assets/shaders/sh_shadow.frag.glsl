#version 330 core
// The shadow volume's two passes: the colour is u_colour alone, since the blend factors do the
// masking and the darkening.
out vec4 out_Colour;
uniform vec4 u_colour;

void main() {
  out_Colour = u_colour;
}
