// The flag in the level: its cloth mesh read back as it is written (before the freeze), the
// wind's values after a Step, the grid, the pole's cylinder and model, the recorded Draw, and
// the cloth drawn headless and read back over three frames, and the buffer freed by Clean Up (at
// the level's end too: obj_prop_parent_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"
#include "game/scripts/drawing/DrawingTestSupport.h"
#include "game/objects/props/RecordedBuiltinsTestSupport.h"
#include "graphics/vertex/VertexBuffer.h"
#include "library/buffer/BufferTable.h"
#include "runner/instances/CInstance.h"
#include "script/FunctionTable.h"
#include "testing/MesaDrivers.h"

namespace flag_test {

using kfl::Value;
namespace asset = kfl::asset;
using recorded_builtins::Calls;
using recorded_builtins::Frozen;
using recorded_builtins::Recording;

// Copies the four bytes out, as an offset into a byte vector need not be aligned for a float.
// There is no bounds check: at + 4 must not pass the end of b.
float Float(const std::vector<uint8_t>& b, size_t at) {
  float v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The vertex buffers alive.
int LiveVertexBuffers() {
  int live = 0;
  // Tries each handle from kVertexBufferFirst up and counts those that still resolve. The count
  // takes in buffers of other objects too, so a test compares it before and after rather than with
  // a fixed number.
  for (int32_t i = 0; i < VertexBuffer_Count(); ++i) live += VertexBuffer_Get(kVertexBufferFirst + i) != nullptr;
  return live;
}

// The level: its grid, the strips' collision world with no cached world loaded (the flag adds its
// pole to a world built at the level start).
class FlagInLevel : public entity_room::PlacingRoom {
 protected:
  void SetUp() override {
    PlacingRoom::SetUp();
    // Written after the base SetUp so that this value is the one that stands when a flag is
    // placed. The pole's test turns it on for a single flag and puts it back.
    s.SetGlobal("colmesh_cache_loaded", false);
  }
  double MakeFlag(double x, double y, const char* settings = "{}") { return Place(asset::obj_flag, x, y, "instances", settings); }
  Value V(double id, const char* vector) { return Get(id, vector); }
  // One component of a vector held by the instance, fetched anew at each call, so a value read
  // after a Step is the one that Step left.
  double C(double id, const char* vector, const char* component) { return kfl::real(s.Member(Get(id, vector), component)); }
  // The shapes the room's collision world holds.
  int Shapes() { return kfl::to_int(s.Builtin("ds_list_size", {s.Member(s.Global("room_colmesh"), "shape_list")})); }
  std::string Show(const Value& v) { return entity_room::Show(v); }
};

TEST_F(FlagInLevel, TheClothIsNinetyVerticesInTheUnitSquareWrittenFromTheFreeEdge) {
  std::vector<uint8_t> mesh;
  {
    // The mesh is caught at the vertex_freeze call. Its bytes are copied into mesh while r is
    // still in scope, and the checks below work on that copy.
    Recording r(s, {"vertex_freeze"});
    // A blend of 255 is pure red: a cloth that took the placement's blend would fail the colour
    // check below.
    MakeFlag(40, 24, R"({"image_blend": 255})");
    ASSERT_EQ(Frozen().size(), 1u);
    mesh = Frozen()[0];
  }
  // 3 columns x 5 rows x 6; a plain "> 0" on the counters would write 144
  ASSERT_EQ(mesh.size(), 3240u);
  // A vertex is 36 bytes: position at 0, normal at 12, texture coordinate at 24, colour at 32. So
  // 3240 / 36 = 90, which is 15 cells of two triangles each.
  const size_t n = mesh.size() / 36;
  ASSERT_EQ(n, 90u);
  for (size_t v = 0; v < n; ++v) {
    const size_t at = v * 36;
    const float x = Float(mesh, at), y = Float(mesh, at + 4);
    // Neither 1/3 nor 0.2 is exact in binary, so a corner meant for 0 or 1 may land a hair outside
    // the square.
    EXPECT_TRUE(x > -1e-5f && x < 1 + 1e-5f && y > -1e-5f && y < 1 + 1e-5f) << v << ": " << x << ", " << y;
    EXPECT_EQ(Float(mesh, at + 8), 0.0f) << v;
    for (int k = 3; k < 6; ++k) EXPECT_EQ(Float(mesh, at + 4 * k), 0.0f) << v << ": no normal";
    // Compared exactly, unlike the grid checks: position and texture coordinate have to be the
    // same float, whatever rounding it carries.
    EXPECT_EQ(Float(mesh, at + 24), x) << v << ": the texture coordinate is the grid point";
    EXPECT_EQ(Float(mesh, at + 28), y) << v;
    // The added half keeps a multiple away from the wrap of fmod. For x = 2/3 the sum is 2.5 and
    // the rest 0.5; without it, a product of 1.9999999 would leave 0.9999999 instead of something
    // near 0.
    EXPECT_NEAR(std::fmod(x * 3 + 0.5, 1.0), 0.5, 1e-4) << v << ": a multiple of 1/3";
    EXPECT_NEAR(std::fmod(y * 5 + 0.5, 1.0), 0.5, 1e-4) << v << ": a multiple of 0.2";
    EXPECT_EQ(std::vector<uint8_t>(mesh.begin() + long(at) + 32, mesh.begin() + long(at) + 36),
              (std::vector<uint8_t>{21, 21, 21, 255}))
        << v << ": 0x151515 whatever the placement's blend";
  }
  // the first cell: the free edge and the bottom, its six corners in the written order
  const float first[6][2] = {{1, 1}, {2.f / 3, 1}, {1, 0.8f}, {1, 0.8f}, {2.f / 3, 1}, {2.f / 3, 0.8f}};
  // Two triangles share the diagonal from (2/3, 1) to (1, 0.8) and cover one cell, 1/3 wide and
  // 0.2 high. The comparison is by position in the buffer, so the same triangles in another order
  // fail.
  for (size_t v = 0; v < 6; ++v) {
    EXPECT_NEAR(Float(mesh, v * 36), first[v][0], 1e-5) << v;
    EXPECT_NEAR(Float(mesh, v * 36 + 4), first[v][1], 1e-5) << v;
  }
  // the last: at the pole and the top
  EXPECT_NEAR(Float(mesh, 89 * 36), 0, 1e-5);
  // A cell ends with its corner of lowest x and y, as vertex 5 does above, so vertex 89 closes the
  // cell next to the origin at (0, 0).
  EXPECT_NEAR(Float(mesh, 89 * 36 + 4), 0, 1e-5);
}

TEST_F(FlagInLevel, AStepWorksTheWindsValuesOut) {
  struct Case {
    double wind;
    double p0x, p0z, p0w, p1x, p1y, p2;
  };
  // In these rows p0z is the wind's sign, p0w its size capped at 1, p1x the sine of pi times p0w,
  // p1y 0.18 of p1x and p2 0.05 of p0w. Wind 0.6 gives sin(0.6 pi) = 0.9510565, then 0.1711901 and
  // 0.03; wind 2 is capped to 1, so the sine falls to 0 and p2 is 0.05.
  const Case cases[] = {
      {0.6, -0.03, 1, 0.6, 0.9510565, 0.1711901, 0.03},
      {0, -0.03, 0, 0, 0, 0, 0},
      {-0.5, 0, -1, 0.5, 1, 0.18, 0.025},
      {2, -0.03, 1, 1, 0, 0, 0.05},
      {-2, -0.03, -1, 1, 0, 0, 0.05},
  };
  for (const Case& c : cases) {
    // A new flag for each wind, destroyed at the end of the pass, so that each case starts from
    // Create's values and not from the Step before.
    const double id = MakeFlag(40, 24);
    EXPECT_EQ(Num(id, "wind"), 0.6);
    // The starting time differs from flag to flag, so it is read before the Step and the expected
    // values are worked out from it.
    const double t0 = Num(id, "time");
    EXPECT_TRUE(t0 >= 0 && t0 < 2 * M_PI) << t0;
    const double start = 1 + 0.5 * (std::sin(t0) * std::sin(0.5 * t0)) * (1.5 + 0.5 * std::sin(0.05 * t0));
    EXPECT_NEAR(C(id, "precalculated_0", "y"), start, 1e-12);
    EXPECT_EQ(C(id, "precalculated_0", "w"), 0) << "wind values wait for the first Step";
    // Set between Create and Step: the results below can then only come from the Step reading the
    // wind again.
    Set(id, "wind", c.wind);
    ASSERT_TRUE(g.Game().Step());
    EXPECT_NEAR(Num(id, "time") - t0, 1.0 / 60, 1e-4) << c.wind;
    EXPECT_NEAR(C(id, "precalculated_0", "x"), c.p0x, 1e-7) << c.wind;
    EXPECT_NEAR(C(id, "precalculated_0", "y"), start, 1e-12) << c.wind << ": Create only";
    EXPECT_EQ(C(id, "precalculated_0", "z"), c.p0z) << c.wind;
    EXPECT_EQ(C(id, "precalculated_0", "w"), c.p0w) << c.wind;
    EXPECT_NEAR(C(id, "precalculated_1", "x"), c.p1x, 1e-7) << c.wind;
    EXPECT_NEAR(C(id, "precalculated_1", "y"), c.p1y, 1e-7) << c.wind;
    // The sine is of the time before this Step moved it on. Taking the advanced time would shift
    // the result by up to 1/60, far beyond the tolerance.
    EXPECT_NEAR(C(id, "precalculated_1", "z"), std::sin(t0), 1e-12) << c.wind;
    EXPECT_NEAR(C(id, "precalculated_1", "w"), 0.2 * t0, 1e-12) << c.wind;
    EXPECT_NEAR(Num(id, "precalculated_2"), c.p2, 1e-12) << c.wind;
    s.Builtin("instance_destroy", {id});
  }
}

TEST_F(FlagInLevel, ItSnapsBlocksItsCellAndAddsItsPoleOnlyWithoutTheCache) {
  const int before = Shapes();
  const double id = MakeFlag(37, 21, R"({"image_yscale": 2})");
  // Snapped down to the cell's corner: 37 lies in the cell from 32 to 48, and 21 in the one from
  // 16 to 32.
  EXPECT_EQ(Num(id, "x"), 32);
  EXPECT_EQ(Num(id, "y"), 16);
  EXPECT_EQ(Num(id, "z"), 0) << "a prop, not raised like static scenery";
  const Value mp = s.Global("mp_controller");
  EXPECT_TRUE(kfl::truthy(s.Call(mp, "position_is_obstacle", {32.0, 16.0, 0.0, false})));
  ASSERT_EQ(Shapes(), before + 1);
  const Value shapes = s.Member(s.Global("room_colmesh"), "shape_list");
  // A new shape goes to the end of the list, so the old count is the index of the pole.
  const Value cylinder = s.Builtin("ds_list_find_value", {shapes, double(before)});
  EXPECT_EQ(Show(s.Builtin("instanceof", {cylinder})), "ColmeshCylinder");
  EXPECT_EQ(kfl::real(s.Member(cylinder, "R")), 2);
  EXPECT_EQ(kfl::real(s.Member(cylinder, "H")), 128) << "the pole's 64 times the y scale";
  // the pole: brown, frame 0 of sprite 91, never the flag's zmodel
  const Value pole = Get(id, "zmodel_flagpole");
  EXPECT_EQ(Show(s.Builtin("instanceof", {pole})), "ZModelBufferSprite");
  EXPECT_EQ(kfl::real(s.Member(pole, "sprite")), asset::spr_flag_pole);
  EXPECT_EQ(kfl::real(s.Member(pole, "subimg")), 0);
  // 4348546 is 0x425A82, read as blue 0x42, green 0x5A and red 0x82.
  EXPECT_EQ(kfl::real(s.Member(s.Member(pole, "col"), "bgr")), 4348546);
  EXPECT_TRUE(kfl::is_undefined(Get(id, "zmodel")));
  // the cloth hangs from 0.98 of the pole, a little beyond y, scaled to its sprite
  const Value m = Get(id, "matrix");
  // Elements 12 to 14 of the matrix are its translation and element 0 its scale along x. The mesh
  // lies in the unit square, so a scale of 24 is the cloth's width in the room.
  EXPECT_EQ(kfl::real(kfl::at(m, 12)), 32);
  const double ay = kfl::real(kfl::at(m, 13));
  EXPECT_TRUE(ay >= 16.001 && ay <= 16.01) << ay;
  // The y scale of 2 makes the pole 128 high, so the cloth hangs at 125.44.
  EXPECT_NEAR(kfl::real(kfl::at(m, 14)), 128 * 0.98, 1e-9);
  EXPECT_NEAR(kfl::real(kfl::at(m, 0)), 24, 1e-9) << "the cloth's width";

  // The second flag stands in another cell, so its obstacle cannot be the first flag's. The cache
  // spares only the shape; the grid still has to be marked.
  s.SetGlobal("colmesh_cache_loaded", true);
  const double cached = MakeFlag(70, 21);
  EXPECT_EQ(Shapes(), before + 1) << "the cached mesh holds the pole already";
  EXPECT_TRUE(kfl::truthy(s.Call(mp, "position_is_obstacle", {Num(cached, "x"), 16.0, 0.0, false})));
  s.SetGlobal("colmesh_cache_loaded", false);
}

TEST_F(FlagInLevel, ItsDrawSetsTheShaderAndUniformsSubmitsTheClothAndResets) {
  const double id = MakeFlag(40, 24);
  std::vector<std::string> calls;
  {
    // A Step draws the whole room, so the record holds other objects' calls as well. The flag's
    // run is found by its own matrix, which is read after the Step.
    Recording r(s, {"matrix_set", "shader_set", "shader_set_uniform_f", "vertex_submit", "shader_reset"});
    ASSERT_TRUE(g.Game().Step());
    calls = Calls();
  }
  const std::string matrix = "matrix_set 2 " + Show(Get(id, "matrix"));
  size_t at = 0;
  while (at < calls.size() && calls[at] != matrix) ++at;
  // The ten expected calls sit at indices at to at + 9, so this keeps the indexing below inside
  // the list.
  ASSERT_LT(at + 10, calls.size()) << "the flag's world matrix is set";
  auto vec = [&](const char* name) {
    const Value v = Get(id, name);
    return Show(s.Member(v, "x")) + " " + Show(s.Member(v, "y")) + " " + Show(s.Member(v, "z")) + " " +
           Show(s.Member(v, "w"));
  };
  // The shader has to be set before its uniforms and reset only after the submit. The closing
  // identity matrix keeps the flag's placement from moving whatever is drawn next. The 4 is the
  // triangle list primitive.
  const std::vector<std::string> expected = {
      matrix,
      "shader_set " + Show(asset::sh_flag),
      "shader_set_uniform_f " + Show(Get(id, "u_time")) + " " + Show(Get(id, "time")),
      "shader_set_uniform_f " + Show(Get(id, "u_uvs")) + " " + vec("uvs"),
      "shader_set_uniform_f " + Show(Get(id, "u_precalculated_0")) + " " + vec("precalculated_0"),
      "shader_set_uniform_f " + Show(Get(id, "u_precalculated_1")) + " " + vec("precalculated_1"),
      "shader_set_uniform_f " + Show(Get(id, "u_precalculated_2")) + " " + Show(Get(id, "precalculated_2")),
      "vertex_submit " + Show(Get(id, "vertex_buffer")) + " 4 " + Show(Get(id, "texture")),
      "shader_reset",
      "matrix_set 2 " + Show(s.Builtin("matrix_build_identity")),
  };
  // Compared as one unbroken run: another recorded call slipped in between would shift the rest
  // and fail.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(calls[at + i], expected[i]) << i;
  // five distinct uniforms of shader 1, and the frame's place on its page
  std::set<std::string> handles;
  // A uniform name the shader does not have gives -1. The set catches two names that ended up with
  // the same handle.
  for (const char* u : {"u_time", "u_uvs", "u_precalculated_0", "u_precalculated_1", "u_precalculated_2"}) {
    EXPECT_GE(Num(id, u), 0) << u;
    handles.insert(Show(Get(id, u)));
  }
  EXPECT_EQ(handles.size(), 5u);
  // The runner gives left, top, right and bottom, while the flag keeps the left and top edges with
  // a width and a height, hence the differences for z and w.
  const Value uv = s.Builtin("sprite_get_uvs", {double(asset::spr_flag_cloth), 0.0});
  EXPECT_EQ(C(id, "uvs", "x"), kfl::real(kfl::at(uv, 0)));
  EXPECT_EQ(C(id, "uvs", "z"), kfl::real(kfl::at(uv, 2)) - kfl::real(kfl::at(uv, 0)));
  EXPECT_EQ(C(id, "uvs", "w"), kfl::real(kfl::at(uv, 3)) - kfl::real(kfl::at(uv, 1)));
}

TEST_F(FlagInLevel, CleanUpFreesTheClothWhenTheFlagIsDestroyed) {
  const int live = LiveVertexBuffers();
  const double id = MakeFlag(40, 24);
  EXPECT_EQ(LiveVertexBuffers(), live + 1);
  s.Builtin("instance_destroy", {id});
  EXPECT_EQ(LiveVertexBuffers(), live) << "destroyed, its Clean Up frees the cloth";
}

TEST_F(FlagInLevel, TheDataKeepsTheFlagOutOfTheStaticBakeAndGivesTheObjectsTheirSprites) {
  // the static props' room-start bake destroys its instances: the flag draws its cloth itself
  EXPECT_EQ(kfl::real(s.Builtin("object_get_parent", {double(asset::obj_flag)})), asset::obj_prop_parent);
  // Looks through the whole chain of parents, so a static ancestor further up would be found too.
  EXPECT_FALSE(kfl::truthy(s.Builtin("object_is_ancestor", {double(asset::obj_flag), double(asset::obj_prop_passive_static)})));
  const std::pair<int, int> sprites[] = {{asset::obj_torch, 65},     {asset::obj_lighthouse, 66}, {asset::obj_grass, 74},
                                         {asset::obj_grass_area, 75}, {asset::obj_flag, 85}};
  // The numbers are written out rather than taken from the asset names, so a shifted sprite index
  // shows up here.
  for (const auto& [object, sprite] : sprites)
    EXPECT_EQ(kfl::real(s.Builtin("object_get_sprite", {double(object)})), sprite) << object;
  EXPECT_EQ(kfl::real(s.Builtin("sprite_get_xoffset", {75.0})), 0) << "the grass area's origin: its top-left corner";
  EXPECT_EQ(kfl::real(s.Builtin("sprite_get_yoffset", {75.0})), 0);
  EXPECT_EQ(asset::sh_flag, 1);
  EXPECT_EQ(asset::spr_flag_pole, 91);
  EXPECT_EQ(asset::spr_plant, 176);
  EXPECT_EQ(asset::spr_plant_stack, 175);
}

// Draws for real and reads pixels back, where the tests above only record calls or read values.
class FlagPictures : public entity_room::PlacingRoom {
 protected:
  // Runs once for the suite, before its first test, and stands in for a function of the same name
  // in the base.
  static void SetUpTestSuite() { StartGame({"-realgraphics"}); }

  // The flag's own Draw into a white surface, seen from in front, above and to the side, under
  // an orthographic camera 64 units wide: the dark pixels of the cloth (its blend is 0x151515).
  std::set<int> Picture(double id) {
    const double size = 128;
    const Value m = Get(id, "matrix");
    // Aims at the cloth and not at its fixing point: 12 is half its width of 24, and 8 goes down
    // from the edge it hangs by.
    const double cx = kfl::real(kfl::at(m, 12)) + 12, cy = kfl::real(kfl::at(m, 13)), cz = kfl::real(kfl::at(m, 14)) - 8;
    // 128 pixels for a view 64 units wide is two pixels a unit. 16777215 is white, so a dark pixel
    // has to come from the flag.
    drawing_testing::Picture picture(s, int(size), int(size), 16777215.0);
    picture.Draw([&] {
      // With culling off the cloth shows whichever side faces the camera.
      s.Builtin("gpu_set_cullmode", {0.0});
      s.Builtin("gpu_set_ztestenable", {false});
      s.Builtin("matrix_set",
                {0.0, s.Builtin("matrix_build_lookat", {cx - 40, cy - 100, cz + 60, cx, cy, cz, 0.0, 0.0, 1.0})});
      s.Builtin("matrix_set", {1.0, s.Builtin("matrix_build_projection_ortho", {64.0, 64.0, 1.0, 10000.0})});
      // Event 8, 0 is the normal Draw event, run with the flag as self. No Step runs, so the
      // flag's time stands still while the picture is made.
      s.Builtin("event_perform", {8.0, 0.0}, reinterpret_cast<ZQObjectBase*>(Instance_FindById(int32_t(id))));
    });
    std::set<int> dark;
    for (int y = 0; y < int(size); ++y)
      for (int x = 0; x < int(size); ++x) {
        // Each pixel is kept as y * 128 + x, so two sets are equal only when the same pixels are
        // dark.
        const uint32_t c = picture.At(x, y);
        if ((c & 0xFF) < 100 && (c >> 8 & 0xFF) < 100 && (c >> 16 & 0xFF) < 100) dark.insert(y * int(size) + x);
      }
    return dark;
  }
};

TEST_F(FlagPictures, TheClothMovesFromFrameToFrame) {
  const double id = Place(asset::obj_flag, 40, 24);
  std::vector<std::set<int>> frames;
  for (int i = 0; i < 3; ++i) {
    // Ten steps move the flag's clock by about a sixth of a second, enough for the cloth to shift
    // by whole pixels.
    ASSERT_TRUE(g.Game().Step(10));
    frames.push_back(Picture(id));
    EXPECT_GT(frames.back().size(), 150u) << "frame " << i << ": the cloth is in view";
  }
  EXPECT_NE(frames[0], frames[1]);
  EXPECT_NE(frames[1], frames[2]);
  EXPECT_NE(frames[0], frames[2]);
  // the wind's values held still, the clock stopped: the picture stays
  const std::set<int> again = Picture(id);
  EXPECT_EQ(again, frames[2]);
}

}  // namespace flag_test
