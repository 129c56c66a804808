// The template meshes of "vertex_buffers" drawn through the OpenGL device headless, with a
// shader that moves every vertex out along its normal by "u_radius" as the collision debug
// drawing's does, and read back: each silhouette against the shape the mesh stands for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/scripts/vbuffers/VertexTestSupport.h"
#include "game/testing/Pictures.h"
#include "graphics/shader/ShaderTestSupport.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "testing/MesaDrivers.h"

namespace vertex_buffers_pictures_test {

using kfl::Value;

constexpr int kW = 96, kH = 64;

const char* const kRadiusVS = R"(#version 330 core
in vec3 in_Position;
in vec3 in_Normal;
uniform mat4 kf_Matrices[5];
uniform float u_radius;
void main() { gl_Position = kf_Matrices[4] * vec4(in_Position + u_radius * in_Normal, 1.0); }
)";

struct Point {
  double x, y;
};
double Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
// Distance of q from the segment a-b.
double ToSegment(Point a, Point b, Point q) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double t = std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return Distance({a.x + t * dx, a.y + t * dy}, q);
}

class VertexPictures : public vbuffer_testing::VertexBuffers {
 protected:
  void SetUp() override {
    Builtins_Register_Shaders();  // every test: the harness starts each one with a table of its own
    Builtins_Register_Matrix();
    VertexBuffers::SetUp();
    // From the sandbox's null device to OpenGL, headless, a frame open on the screen target.
    Graphics_Shutdown();
    Display_SetDeviceChoice(DisplayDeviceChoice::kOpenGL);
    RenderState_Reset();
    Draw_ResetState();
    VertexBuilder_InstallHooks();
    ASSERT_TRUE(Graphics_Init(nullptr, kW, kH, 0));
    device_ = Display_GetDevice();
    ASSERT_NE(device_, nullptr);
    ASSERT_TRUE(Start_Frame());
    inFrame_ = true;
    Graphics_SetViewArea(0, 0, kW, kH, 0);
    std::string error;
    ASSERT_TRUE(shader_test::LoadShaders({shader_test::Def("sh_radius", kRadiusVS, shader_test::kColourPS)}, &error))
        << error;
    ASSERT_FALSE(Shader_Get(0)->hasError) << Shader_Get(0)->compileError;
  }
  void TearDown() override {
    if (inFrame_) End_Frame(false);
    Shader_FreeAll();
    Graphics_ResetMatrices();
    RenderState_Reset();
    VertexBuffers::TearDown();
    Graphics_Hooks() = GraphicsHooks{};
  }

  Value Transformed(const Value& m, double x, double y, double z) {
    return Builtin("matrix_transform_vertex", {m, x, y, z});
  }
  Point Screen(const Value& m, double x, double y, double z) {
    const Value p = Transformed(m, x, y, z);
    return {kfl::real(kfl::at(p, 0)), kfl::real(kfl::at(p, 1))};
  }

  // Draws the mesh under the world matrix with the radius, read back: every pixel whose centre
  // lies more than `margin` inside the shape (inside > 0) is the colour, every one more than
  // `margin` outside it the black background. Returns the wrong pixels; counts the coloured.
  int Draw(const Value& mesh, int kind, const Value& world, double radius,
           const std::function<double(Point)>& inside, int* coloured, double margin = 1.25) {
    Graphics_Clear(0xFF000000u, 1.0f, 7);
    Builtin("shader_set", {0.0});
    Builtin("shader_set_uniform_f", {Builtin("shader_get_uniform", {0.0, containers_testing::S("u_radius")}), radius});
    Builtin("shader_set_uniform_f",
            {Builtin("shader_get_uniform", {0.0, containers_testing::S("u_colour")}), 1.0, 0.0, 0.0, 1.0});
    Builtin("matrix_set", {2.0, world});
    Builtin("vertex_submit", {mesh, double(kind), -1.0});
    Builtin("shader_reset");
    Builtin("matrix_set", {2.0, Builtin("matrix_build_identity")});
    VertexBuilder_Flush();
    const std::vector<uint8_t> px = pictures::ScreenBytes(kW, kH);
    int wrong = 0;
    *coloured = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint8_t* p = &px[(size_t(y) * kW + x) * 4];
        const uint32_t c = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
        const double d = inside({x + 0.5, y + 0.5});
        *coloured += c == 0xFF0000FFu;
        if ((d > margin && c != 0xFF0000FFu) || (d < -margin && c != 0xFF000000u)) {
          if (wrong++ == 0) ADD_FAILURE() << "first wrong pixel (" << x << ", " << y << "): " << std::hex << c;
        }
      }
    return wrong;
  }

  // Turned and scaled about the screen's middle.
  Value World(double rx, double ry, double rz, double scale) {
    return Builtin("matrix_build", {kW / 2.0, kH / 2.0, 0.0, rx, ry, rz, scale, scale, scale});
  }

  IGraphicsDevice* device_ = nullptr;
  bool inFrame_ = false;
};

TEST_F(VertexPictures, TemplatesAtTheirRadius) {
  int coloured = 0;
  // The zero-radius sphere as a disk of the radius, drawn as a strip.
  {
    const Value mesh = Script("vertex_buffer_create_ellipsoid");
    const Value w = World(30, 20, 0, 1);
    const Point c = Screen(w, 0, 0, 0);
    EXPECT_EQ(Draw(mesh, 5, w, 20, [&](Point q) { return 20 - Distance(c, q); }, &coloured), 0) << "sphere";
    EXPECT_GT(coloured, 1100) << "sphere";
  }
  // The capsule lying along its turned axis: every point within the radius of the axis.
  {
    const Value mesh = Script("vertex_buffer_create_capsule");
    const Value w = World(0, 90, 0, 30);
    const Point a = Screen(w, 0, 0, 0), b = Screen(w, 0, 0, 1);
    EXPECT_NEAR(Distance(a, b), 30, 1e-3);
    EXPECT_EQ(Draw(mesh, 4, w, 0.4, [&](Point q) { return 12 - ToSegment(a, b, q); }, &coloured), 0) << "capsule";
    EXPECT_GT(coloured, 1000) << "capsule";
  }
  // The torus from above: a ring around the unit circle, its tube's radius wide.
  {
    const Value mesh = Script("vertex_buffer_create_torus");
    const Value w = World(0, 0, 0, 20);
    const Point c = Screen(w, 0, 0, 0);
    EXPECT_EQ(Draw(mesh, 4, w, 0.4,
                   [&](Point q) {
                     const double d = Distance(c, q);
                     return std::min(28 - d, d - 12);
                   },
                   &coloured, 1.5),
              0)
        << "torus";
    EXPECT_GT(coloured, 1500) << "torus";
  }
}

TEST_F(VertexPictures, SolidsAsTheyAre) {
  int coloured = 0;
  // The cylinder from the side, drawn as a strip: a rectangle along its axis, its diameter wide.
  {
    const Value mesh = Script("vertex_buffer_create_cylinder");
    const Value w = World(0, 90, 0, 16);
    const Point a = Screen(w, 0, 0, 0), b = Screen(w, 0, 0, 1);
    EXPECT_EQ(Draw(mesh, 5, w, 0,
                   [&](Point q) {
                     const double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
                     const double along = ((q.x - a.x) * dx + (q.y - a.y) * dy) / l;
                     const double across = std::fabs((q.y - a.y) * dx - (q.x - a.x) * dy) / l;
                     return std::min({along, l - along, 16 - across});
                   },
                   &coloured),
              0)
        << "cylinder";
    EXPECT_GT(coloured, 450) << "cylinder";
  }
  // The unit block turned about z: a square on its corner.
  {
    const Value mesh = Script("vertex_buffer_create_block");
    const Value w = World(0, 0, 45, 30);
    std::vector<Point> square;
    for (const auto& c : {std::pair{-0.5, -0.5}, std::pair{0.5, -0.5}, std::pair{0.5, 0.5}, std::pair{-0.5, 0.5}})
      square.push_back(Screen(w, c.first, c.second, 0.5));
    const double turn = ((square[1].x - square[0].x) * (square[2].y - square[1].y) -
                         (square[1].y - square[0].y) * (square[2].x - square[1].x)) > 0 ? 1 : -1;
    EXPECT_EQ(Draw(mesh, 4, w, 0,
                   [&](Point q) {
                     double d = 1e9;
                     for (int i = 0; i < 4; ++i) {
                       const Point p = square[i], n = square[(i + 1) % 4];
                       const double dx = n.x - p.x, dy = n.y - p.y;
                       d = std::min(d, turn * (dx * (q.y - p.y) - dy * (q.x - p.x)) / std::hypot(dx, dy));
                     }
                     return d;
                   },
                   &coloured),
              0)
        << "block";
    EXPECT_GT(coloured, 800) << "block";
  }
}

}  // namespace vertex_buffers_pictures_test
