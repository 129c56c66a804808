// The 3D lighting model in the running game: its uniform handles and log line, the uniforms it
// uploads for the room's lights (newest index first, cone directions and cut-offs, white from a
// 32-bit colour), the sprite colour it computes on the CPU, and the lighting shader's picture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/scripts/lighting/LightingTestSupport.h"
#include "runner/rooms/RoomLists.h"

namespace LightingController3D_test {

using kfl::Value;
using lighting_testing::Lighting;

class Lighting3D : public Lighting {
 protected:
  Value New(std::vector<Value> args = {}) { return s().New("LightingController3D", std::move(args)); }
  // The uniforms of shader 9, rounded to 1e-4 so that cosines compare plainly.
  // The uniforms of shader 9, rounded to 1e-4 so that cosines compare plainly; array elements
  // (of `width` floats) lie 16 bytes apart on the CPU side.
  static std::vector<double> U(const char* name, int count, int width = 0) {
    std::vector<double> all = Uniform("sh_lighting", name, width ? count / width * 4 : count);
    std::vector<double> v;
    for (size_t i = 0; i < all.size(); ++i)
      if (!width || int(i % 4) < width) v.push_back(std::round(all[i] * 1e4) / 1e4);
    return v;
  }
  double Cone(double x, double y, double z, double angle, double z_angle, double cutoff) {
    return Make("obj_spotlight", x, y,
                {{"z", z}, {"colour", 255.0}, {"range", 100.0}, {"light_type", 1.0}, {"angle", angle},
                 {"z_angle", z_angle}, {"cutoff_angle", cutoff}});
  }
  double Point(double x, double y, double z, double colour, double range) {
    return Make("obj_pointlight", x, y, {{"z", z}, {"colour", colour}, {"range", range}, {"light_type", 0.0}});
  }
  void Prefill() {
    // Known contents, so that an upload that writes no light array is seen to leave them.
    Value nines = B("array_create", {48.0, 9.0});
    Value sh = B("asset_get_index", {S("sh_lighting")});
    B("shader_set", {sh});
    B("shader_set_uniform_f_array", {B("shader_get_uniform", {sh, S("lightPos")}), nines});
    B("shader_set_uniform_f_array", {B("shader_get_uniform", {sh, S("lightRange")}), B("array_create", {16.0, 9.0})});
    B("shader_reset");
  }
};

TEST_F(Lighting3D, HandlesDefaultsAndTheLogLine) {
  const Value l = New();
  const Value uni = M(l, "lighting_uni");
  const char* members[] = {"amb_col",     "sun_col",     "sun_int",       "sun_pos",         "light_num",   "light_position",
                           "light_color", "light_range", "light_is_cone", "light_direction", "light_cutoff"};
  for (const char* m : members) EXPECT_GE(R(uni, m), 0) << m;
  const Value sun = M(l, "sun_pos");
  EXPECT_EQ(kfl::real(kfl::at(sun, 0)), Room_Current()->m_width * 0.5);
  EXPECT_EQ(kfl::real(kfl::at(sun, 1)), Room_Current()->m_height * 0.5);
  EXPECT_EQ(kfl::real(kfl::at(sun, 2)), 100);
  EXPECT_EQ(R(M(l, "sun_color"), "a"), 1);
  EXPECT_EQ(R(M(l, "ambient_color"), "a"), 0);
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back(), "UNIFORM (int) 'lightTotal' :" + Show(M(uni, "light_num")) + "\n");

  // A shader without these uniforms: every handle -1, and the uploads do nothing.
  const Value flat = New({Value(), Value(), Value(), Value(), Value(), B("asset_get_index", {S("sh_world")})});
  EXPECT_EQ(R(M(flat, "lighting_uni"), "light_num"), -1);
  EXPECT_EQ(logged.back(), "UNIFORM (int) 'lightTotal' :-1\n");
  s().Call(flat, "lighting_shader_set");
  B("shader_reset");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(Lighting3D, UploadsWithoutLightsWriteNoArray) {
  Prefill();
  const Value l = New({double(0x0000FF), 0.5, B("array_create", {3.0, 7.0}), double(0x00FF00), 1.0});
  s().Call(l, "lighting_shader_set");
  B("shader_reset");
  EXPECT_EQ(U("lightTotal", 1), (std::vector<double>{0}));
  EXPECT_EQ(U("sun_color", 3), (std::vector<double>{255, 0, 0}));
  EXPECT_EQ(U("sun_intensity", 1), (std::vector<double>{0.5}));
  EXPECT_EQ(U("ambient_color", 3), (std::vector<double>{0, 255, 0}));
  EXPECT_EQ(U("sun_pos", 3), (std::vector<double>{7, 7, 7}));
  EXPECT_EQ(U("lightPos", 3, 3), (std::vector<double>{9, 9, 9}));
  EXPECT_EQ(U("lightRange", 1, 1), (std::vector<double>{9}));
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(Lighting3D, LightsGoNewestIndexFirstWithTheirCones) {
  Cone(10, 20, 30, 90, 0, 60);   // A: heading +y, level
  Cone(40, 50, 60, 0, 90, 45);   // B: straight up
  Point(70, 80, 90, 4294967295.0, 50);  // a point light's colour as 37.110 sets it: white
  Step();
  const Value l = New();
  s().Call(l, "lighting_shader_set");
  B("shader_reset");
  const double c60 = std::round(std::cos(M_PI / 3) * 1e4) / 1e4, c45 = std::round(std::cos(M_PI / 4) * 1e4) / 1e4;
  EXPECT_EQ(U("lightTotal", 1), (std::vector<double>{3}));
  EXPECT_EQ(U("lightPos", 9, 3), (std::vector<double>{70, 80, 90, 40, 50, 60, 10, 20, 30}));
  EXPECT_EQ(U("lightColor", 9, 3), (std::vector<double>{255, 255, 255, 255, 0, 0, 255, 0, 0}));
  EXPECT_EQ(U("lightRange", 3, 1), (std::vector<double>{50, 100, 100}));
  EXPECT_EQ(U("lightIsCone", 3, 1), (std::vector<double>{0, 1, 1}));
  EXPECT_EQ(U("lightDirection", 9, 3), (std::vector<double>{0, 0, 0, 0, 0, 1, 0, 1, 0}));
  EXPECT_EQ(U("lightCutoffAngle", 3, 1), (std::vector<double>{1, c45, c60}));
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(Lighting3D, SeventeenLightsAreTooManyForTheShader) {
  for (int i = 0; i < 17; ++i) Point(i, 0, 0, 255, 10);
  Step();
  s().Call(New(), "lighting_shader_set");
  B("shader_reset");
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.front().find("shader_set_uniform_f_array: Array too large for shader"), std::string::npos)
      << errors.front();
}

TEST_F(Lighting3D, SetDefaultWritesTheIntegerZero) {
  Point(0, 0, 0, 255, 10);
  Step();
  const Value l = New();
  s().Call(l, "lighting_shader_set");
  B("shader_reset");
  EXPECT_EQ(U("lightTotal", 1), (std::vector<double>{1}));
  s().Call(l, "set_default");
  EXPECT_EQ(Uniform("sh_lighting", "lightTotal", 1, true), (std::vector<double>{0}));
  EXPECT_EQ(Show(M(l, "sun_pos")), "[1,1,1]");
  EXPECT_EQ(R(M(l, "sun_color"), "a"), 0);
  EXPECT_EQ(R(M(l, "ambient_color"), "bgr"), 16777215);
  EXPECT_EQ(Show(B("shader_current")), "-1");
}

TEST_F(Lighting3D, SpriteLighting) {
  // White ambient and a black sun: any colour with every channel at least 1 saturates.
  const Value l = New({0.0, 1.0, Value(), 16777215.0, 1.0});
  auto light = [&](double x, double y, double z, double colour) {
    return kfl::real(s().Call(l, "calculate_sprite_lighting", {x, y, z, colour}));
  };
  EXPECT_EQ(light(0, 0, 0, double(0x010101)), 16777215);
  EXPECT_EQ(light(0, 0, 0, double(0x80FF01)), 16777215);
  EXPECT_EQ(light(0, 0, 0, 0), 0);
  EXPECT_EQ(light(0, 0, 0, double(0x000001)), double(0x0000FF));

  // A black ambient: only the sprite lights, full at the light, nothing at its range or beyond.
  // Made after the frame: the collector frees what only this test's C++ holds.
  Point(100, 100, 10, double(0x4080FF), 50);
  Step();
  const Value dark = New({0.0, 1.0, Value(), 0.0, 1.0});
  auto lit = [&](double x) { return kfl::real(s().Call(dark, "calculate_sprite_lighting", {x, 100.0, 10.0, 16777215.0})); };
  EXPECT_EQ(lit(100), double(0x4080FF));
  EXPECT_EQ(lit(150), 0);
  EXPECT_EQ(lit(180), 0);
  EXPECT_EQ(lit(125), kfl::real(B("make_colour_rgb", {127.5, 64.0, 32.0})));  // half way: half of each channel

  // The default sun (white, intensity 1) adds 127.5 to each channel before the clamp.
  const Value sunny = New({Value(), Value(), Value(), 0.0, 1.0});
  EXPECT_EQ(kfl::real(s().Call(sunny, "calculate_sprite_lighting", {500.0, 500.0, 0.0, 16777215.0})),
            kfl::real(B("make_colour_rgb", {127.5, 127.5, 127.5})));
}

// The shader's picture: a textured, upward-facing quad with normals under the lighting.
class Lighting3DPicture : public Lighting3D {
 protected:
  // A 64 x 64 quad of the game's 3D vertex format in grey 0x808080 (or white over the texture
  // given), normals up, drawn with the lighting set into a 64 x 64 picture seen straight from above.
  void Draw(const Value& l, drawing_testing::Picture& picture, const Value& texture = Value(-1.0),
            double colour = double(0x808080)) {
    const Value format = B("variable_global_get", {S("render_vertex_format")});
    const Value vb = B("vertex_create_buffer");
    B("vertex_begin", {vb, format});
    const double corners[6][2] = {{0, 0}, {64, 0}, {64, 64}, {0, 0}, {64, 64}, {0, 64}};
    for (const auto& c : corners) {
      B("vertex_position_3d", {vb, c[0], c[1], 0.0});
      B("vertex_normal", {vb, 0.0, 0.0, 1.0});
      B("vertex_texcoord", {vb, 0.5, 0.5});
      B("vertex_colour", {vb, colour, 1.0});
    }
    B("vertex_end", {vb});
    picture.Draw([&] {
      B("matrix_set", {0.0, B("matrix_build_lookat", {32.0, 32.0, 100.0, 32.0, 32.0, 0.0, 0.0, -1.0, 0.0})});
      B("matrix_set", {1.0, B("matrix_build_projection_ortho", {64.0, 64.0, 1.0, 1000.0})});
      s().Call(l, "lighting_shader_set");
      B("vertex_submit", {vb, 4.0, texture});
      B("shader_reset");
    });
    B("vertex_delete_buffer", {vb});
  }
  static int Red(uint32_t bgr) { return int(bgr & 0xFF); }
};

TEST_F(Lighting3DPicture, AmbientPointAndConeLights) {
  drawing_testing::Picture picture(s(), 64, 64);
  // White ambient, black sun: the texture as it is.
  Draw(New({0.0, 0.0, Value(), 16777215.0, 1.0}), picture);
  for (int y = 4; y < 64; y += 16)
    for (int x = 4; x < 64; x += 16) EXPECT_NEAR(Red(picture.At(x, y)), 0x80, 2) << x << "," << y;
  // The same over a texture of one colour on white vertices: the texture's colour comes through.
  {
    const Value surface = B("surface_create", {8.0, 8.0});
    B("surface_set_target", {surface});
    B("draw_clear_alpha", {B("make_colour_rgb", {200.0, 100.0, 40.0}), 1.0});
    B("surface_reset_target");
    Draw(New({0.0, 0.0, Value(), 16777215.0, 1.0}), picture, B("surface_get_texture", {surface}), 16777215.0);
    B("surface_free", {surface});
    for (auto [x, y] : {std::pair{4, 4}, std::pair{32, 32}, std::pair{60, 20}}) {
      const uint32_t c = picture.At(x, y);
      EXPECT_NEAR(int(c & 0xFF), 200, 2) << x << "," << y;
      EXPECT_NEAR(int(c >> 8 & 0xFF), 100, 2) << x << "," << y;
      EXPECT_NEAR(int(c >> 16 & 0xFF), 40, 2) << x << "," << y;
    }
  }

  // A dim ambient and a point light over one corner: that corner brightens, the far one not.
  const double point = Point(0, 0, 4, 16777215.0, 40);
  Step();
  Draw(New({0.0, 0.0, Value(), double(0x202020), 1.0}), picture);
  const int corner = Red(picture.At(1, 1)), far = Red(picture.At(62, 62)), edge = Red(picture.At(45, 1));
  EXPECT_GT(corner, 0x60);
  EXPECT_NEAR(far, 0x10, 2);
  EXPECT_NEAR(edge, 0x10, 2) << "beyond the range";
  B("instance_destroy", {point});
  Step();

  // A cone above the centre pointing down with a 20-degree cut-off lights a disc round the
  // centre and nothing at the corners.
  Make("obj_spotlight", 32, 32,
       {{"z", 40.0}, {"colour", 16777215.0}, {"range", 200.0}, {"light_type", 1.0}, {"angle", 0.0},
        {"z_angle", -90.0}, {"cutoff_angle", 20.0}});
  Step();
  Draw(New({0.0, 0.0, Value(), double(0x202020), 1.0}), picture);
  EXPECT_GT(Red(picture.At(32, 32)), 0x50);
  EXPECT_NEAR(Red(picture.At(2, 2)), 0x10, 2);
  EXPECT_NEAR(Red(picture.At(61, 2)), 0x10, 2);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace LightingController3D_test
