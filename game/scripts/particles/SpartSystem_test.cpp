// The shader particles' registry and systems in the running game, drawing through OpenGL:
// shared vertex batches and their bytes, the uniform table's rows, the particle sprite strips,
// names in and out, the debug text, and the three draw passes over recording stand-in emitters.
#include "game/scripts/particles/SpartTestSupport.h"

#include <functional>

#include "game/scripts/particles/SpartUniform.h"

namespace spart_testing {

inline std::string Name(kfl::Frame& f, CInstance* self) { return kfl::text(f.get(self, "name"_v)); }

// submit(type, row, count): "submit <emitter> <type> row <row> n <count>".
KFL_FN(kfl_Script_t_spart_submit) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Calls().push_back("submit " + Name(f, self) + " " + kfl::text(f.get(a[0], "name"_v)) + " row " +
                    std::to_string(kfl::to_int(a[1])) + " n " + std::to_string(kfl::to_int(a[2])));
  return f.ret();
}
// destroy(): the emitter's pair leaves the system's active list.
KFL_FN(kfl_Script_t_spart_destroy) {
  kfl::Frame f(code, self, other, result);
  Calls().push_back("destroy " + Name(f, self));
  kfl::Value list = f.get(f["system"_v], "active_emitter_list"_v);
  kfl::Value at = f.builtin("array_get_index"_b, list, f.self_value());
  if (kfl::ge(at, 1.0)) f.builtin("array_delete"_b, list, at - 1.0, 2.0);
  return f.ret();
}
// retire(copy): the emitter goes idle and a dead copy (type 2, dying 1.5 s after now) takes its
// place in the active list.
KFL_FN(kfl_Script_t_spart_retire) {
  kfl::Frame f(code, self, other, result);
  Calls().push_back("retire " + Name(f, self));
  f["type"_v] = 0.0;
  kfl::Value copy = f.builtin("json_parse"_b, "{}"_s);
  for (const char* m : {"system", "creation_time", "life_span", "particles_per_step", "part_type", "submit", "destroy",
                        "retire"})
    f.builtin("struct_set"_b, copy, containers_testing::S(m), f.builtin("struct_get"_b, f.self_value(), containers_testing::S(m)));
  f.builtin("struct_set"_b, copy, "name"_s, "copy of "_s + f["name"_v]);
  f.builtin("struct_set"_b, copy, "type"_s, 2.0);
  f.builtin("struct_set"_b, copy, "time_of_death"_s, f.get(f["system"_v], "time"_v) + 1.5);
  kfl::Value list = f.get(f["system"_v], "active_emitter_list"_v);
  kfl::Value at = f.builtin("array_get_index"_b, list, f.self_value());
  if (kfl::ge(at, 0.0)) kfl::set_direct(list, kfl::to_int(at), copy);
  return f.ret();
}
// A type's set_uniforms(row) and set_parent_uniforms(row, step), counted.
KFL_FN(kfl_Script_t_spart_set_uniforms) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Calls().push_back("uniforms " + Name(f, self) + " row " + std::to_string(kfl::to_int(a[0])));
  return f.ret();
}
KFL_FN(kfl_Script_t_spart_set_parent_uniforms) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Calls().push_back("parent " + Name(f, self) + (kfl::truthy(a[1]) ? " step" : " death"));
  return f.ret();
}
// A system entry's clean-up.
KFL_FN(kfl_Script_t_spart_cleanup) {
  kfl::Frame f(code, self, other, result);
  Calls().push_back("cleanup " + Name(f, self));
  return f.ret();
}

}  // namespace spart_testing

namespace SpartSystem_test {

using spart_testing::Calls;
using spart_testing::Errors;
using spart_testing::Spart;
using kfl::Value;

using SpartBatches = spart_testing::SpartBytes;
using SpartBatchDraw = Spart;
using SpartRegistry = Spart;
using SpartDraw = Spart;

// ---------------------------------------------------------------- batches

TEST_F(SpartBatches, BytesSharingAndTheUnnamedSystem) {
  // Unnamed: the default size, not registered, no batch.
  Value loose = s().New("SpartSystem");
  EXPECT_EQ(Show(M(loose, "batch_size_array")), "[256]");
  EXPECT_EQ(Show(M(loose, "vertex_batch_array")), "[]");
  EXPECT_EQ(Real(B("struct_names_count", {M(controller, "system_map")})), 0);
  EXPECT_EQ(Show(M(loose, "time")), "0");
  EXPECT_EQ(Show(M(loose, "dynamic_interval")), "1");

  // Two named systems of 256 share one buffer; the 512 batch is built once.
  Value a = s().New("SpartSystem", {Reals({256}), S("fire")});
  Value b = s().New("SpartSystem", {Reals({256, 512}), S("smoke")});
  EXPECT_EQ(LogLines("INFO SpartController.add_system: Added a new particle system with name \"fire\""), 1);
  const Value shared = kfl::at(M(a, "vertex_batch_array"), 0);
  EXPECT_TRUE(kfl::eq(shared, kfl::at(M(b, "vertex_batch_array"), 0)));
  EXPECT_EQ(Real(B("struct_names_count", {M(controller, "vertex_batch_map")})), 2);
  EXPECT_TRUE(Same(s().Call(controller, "get_system", {S("smoke")}), b));

  const Value big = kfl::at(M(b, "vertex_batch_array"), 1);
  EXPECT_EQ(Real(B("vertex_get_number", {big})), 512 * 6);
  const std::vector<uint8_t> bytes = Bytes(big);
  ASSERT_EQ(bytes.size(), 512u * 24);
  const uint8_t* p300 = &bytes[300 * 24];
  EXPECT_EQ((std::vector<int>{p300[0], p300[1], p300[2]}), (std::vector<int>{44, 1, 0}));
  std::vector<int> corners, first;
  for (int v = 0; v < 6; ++v) {
    corners.push_back(bytes[4 * v + 3]);
    for (int k = 0; k < 3; ++k) first.push_back(bytes[4 * v + k]);
  }
  EXPECT_EQ(corners, (std::vector<int>{2, 1, 0, 1, 2, 3}));
  EXPECT_EQ(first, std::vector<int>(18, 0));
  EXPECT_EQ(bytes[511 * 24 + 20], 255);  // the last particle's last vertex: 511 = 255 + 256
  EXPECT_EQ(bytes[511 * 24 + 21], 1);

  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// A batch drawn with a particle shader set: its one-colour layout feeds the shader.
TEST_F(SpartBatchDraw, FeedsTheParticleShader) {
  Value a = s().New("SpartSystem", {Reals({64}), S("fire")});
  const Value shared = kfl::at(M(a, "vertex_batch_array"), 0);
  B("shader_set", {B("asset_get_index", {S("sh_spart")})});
  B("vertex_submit", {shared, 4.0, -1.0});
  B("shader_reset");
  EXPECT_EQ(spart_testing::GraphicsLog().find("Draw failed due to invalid input layout"), std::string::npos)
      << spart_testing::GraphicsLog();
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// ---------------------------------------------------------------- registry

TEST_F(SpartRegistry, UniformRowsAreLookedUpOnceAndAfterClearAnew) {
  const Value regular = B("asset_get_index", {S("sh_spart")});
  const Value secondary = B("asset_get_index", {S("sh_spart_sec")});
  EXPECT_EQ(Show(s().Call(controller, "get_uniform_index", {regular})), "0");
  EXPECT_EQ(Show(s().Call(controller, "get_uniform_index", {secondary})), "1");
  const Value grid = M(controller, "shader_uniform_grid");
  ASSERT_EQ(Real(B("array_length", {grid})), kfl::enums::SpartUniform::count);
  for (int slot : {kfl::enums::SpartUniform::u_batchInd, kfl::enums::SpartUniform::u_PtLife, kfl::enums::SpartUniform::u_PtAlphaTestRef}) EXPECT_EQ(Real(B("array_length", {kfl::at(grid, slot)})), 2) << slot;
  // u_PtLife holds each shader's own handle; a name the shader lacks gets the built-in's answer.
  EXPECT_TRUE(kfl::eq(kfl::at(kfl::at(grid, kfl::enums::SpartUniform::u_PtLife), 0), B("shader_get_uniform", {regular, S("u_PtLife")})));
  EXPECT_TRUE(kfl::eq(kfl::at(kfl::at(grid, kfl::enums::SpartUniform::u_parPtLife), 1), B("shader_get_uniform", {secondary, S("u_parPtLife")})));
  EXPECT_EQ(Show(kfl::at(kfl::at(grid, kfl::enums::SpartUniform::u_EmMeshOffset), 0)), "-1");

  // Asking again reads the table: a cell marked here stays marked.
  kfl::set_direct(kfl::at(grid, kfl::enums::SpartUniform::u_PtLife), 0, -7.0);
  EXPECT_EQ(Show(s().Call(controller, "get_uniform_index", {regular})), "0");
  EXPECT_EQ(Show(kfl::at(kfl::at(grid, kfl::enums::SpartUniform::u_PtLife), 0)), "-7");

  // After clear the first shader asked for is row 0 and is looked up anew; the formats live on.
  s().Call(controller, "clear");
  EXPECT_EQ(Show(s().Call(controller, "get_uniform_index", {secondary})), "0");
  const Value fresh = M(controller, "shader_uniform_grid");
  EXPECT_TRUE(kfl::eq(kfl::at(kfl::at(fresh, kfl::enums::SpartUniform::u_parPtLife), 0), B("shader_get_uniform", {secondary, S("u_parPtLife")})));
  EXPECT_EQ(Real(B("array_length", {kfl::at(fresh, kfl::enums::SpartUniform::u_batchInd)})), 1);
  Value after = s().New("SpartSystem", {Reals({16}), S("after")});  // builds a batch in spart_format
  EXPECT_EQ(Real(B("vertex_get_number", {kfl::at(M(after, "vertex_batch_array"), 0)})), 96);
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(SpartRegistry, ParticleSpritesAreStripsOfPowerOfTwoSides) {
  // Four 16 x 16 frames of four colours become one 64 x 16 strip, frame i in columns 16i to 16i + 16.
  const double colours[4] = {255, 65280, 16711680, 16777215};
  Value paper;
  Value sprite = Plain(16, 16, colours[0], &paper);
  for (int i = 1; i < 4; ++i) {
    B("surface_set_target", {paper});
    B("draw_clear_alpha", {colours[i], 1.0});
    B("surface_reset_target");
    B("sprite_add_from_surface", {sprite, paper, 0.0, 0.0, 16.0, 16.0, false, false});
  }
  B("surface_free", {paper});
  ASSERT_EQ(Real(B("sprite_get_number", {sprite})), 4);
  B("gpu_set_zwriteenable", {false});
  B("gpu_set_blendmode", {1.0});
  Value strip = s().Call(controller, "add_particle_sprite", {sprite});
  EXPECT_EQ(Real(B("sprite_get_width", {strip})), 64);
  EXPECT_EQ(Real(B("sprite_get_height", {strip})), 16);
  EXPECT_EQ(Real(B("sprite_get_number", {strip})), 1);
  // The states are set, not restored: normal blending, depth writing on.
  EXPECT_EQ(Real(B("gpu_get_blendmode")), 0);
  EXPECT_EQ(Real(B("gpu_get_zwriteenable")), 1);
  Value frame = B("surface_create", {64.0, 16.0});
  B("surface_set_target", {frame});
  B("draw_clear_alpha", {0.0, 1.0});
  B("gpu_set_blendenable", {false});
  B("draw_sprite", {strip, 0.0, 0.0, 0.0});
  B("gpu_set_blendenable", {true});
  B("surface_reset_target");
  for (int i = 0; i < 4; ++i)
    for (int x : {16 * i + 1, 16 * i + 14})
      EXPECT_EQ(Real(B("surface_getpixel", {frame, double(x), 8.0})), colours[i]) << "column " << x;
  B("surface_free", {frame});
  // A second call hands back the same strip and draws and logs nothing more.
  EXPECT_TRUE(kfl::eq(s().Call(controller, "add_particle_sprite", {sprite, 3.0, 3.0, 1.0}), strip));
  EXPECT_EQ(LogLines("SpartController added new sprite "), 1);
  EXPECT_EQ(Real(B("struct_names_count", {M(controller, "sprite_map")})), 1);

  // Widths and heights round to the nearest power of two in the logarithm, at least 2.
  struct Case {
    double width, height, frames, strip_w, strip_h;
  };
  const Case cases[] = {{48, 8, 1, 64, 8}, {40, 8, 1, 32, 8}, {1, 1, 1, 2, 2}, {16, 90, 1, 16, 64}, {12, 4, 4, 64, 4}};
  for (const Case& c : cases) {
    Value game = Plain(4, 4, 255);
    Value made = s().Call(controller, "add_particle_sprite", {game, c.width, c.height, c.frames});
    EXPECT_EQ(Real(B("sprite_get_width", {made})), c.strip_w) << c.width << " x " << c.frames;
    EXPECT_EQ(Real(B("sprite_get_height", {made})), c.strip_h) << c.height;
  }
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(SpartRegistry, NamesInAndOutAndTheDebugText) {
  Value fire = s().New("SpartSystem", {Reals({16}), S("fire")});
  Value smoke = Type("smoke");
  EXPECT_TRUE(Same(s().Call(controller, "get_parttype", {S("smoke")}), smoke));
  EXPECT_EQ(Show(s().Call(controller, "get_parttype", {S("none")})), "undefined");
  EXPECT_EQ(Show(s().Call(controller, "get_system", {S("none")})), "undefined");
  // Unknown names: false, nothing logged, the maps as they were.
  const size_t lines = spart_testing::Logged().size();
  EXPECT_EQ(Show(s().Call(controller, "remove_system", {S("none")})), "false");
  EXPECT_EQ(Show(s().Call(controller, "destroy_parttype", {S("none")})), "false");
  EXPECT_EQ(spart_testing::Logged().size(), lines);
  EXPECT_EQ(Real(B("struct_names_count", {M(controller, "system_map")})), 1);
  EXPECT_EQ(Real(B("struct_names_count", {M(controller, "parttype_map")})), 1);

  // Three emitters in one system's active list count once each.
  List(fire, "active_emitter_list",
       {{smoke, Emitter("a", fire, smoke, 1, 0, 5, 10)}, {smoke, Emitter("b", fire, smoke, 1, 0, 5, 10)},
        {smoke, Emitter("c", fire, smoke, 1, 0, 5, 10)}});
  List(fire, "step_emitter_list", {{smoke, Emitter("d", fire, smoke, 1, 0, 5, 10)}});
  EXPECT_EQ(Show(s().Call(controller, "get_debug_text")),
            "\nNum systems: 1\nNum sprites: 0\nNum part types: 1\nNum meshes: 0\nNum vert. batches: 1"
            "\nNum active emitters: 3\nNum death emitters: 0\nNum step emitters: 1");

  EXPECT_EQ(Show(s().Call(controller, "destroy_parttype", {S("smoke")})), "true");
  EXPECT_EQ(LogLines("SpartController removed particle with name smoke"), 1);
  EXPECT_EQ(Real(M(smoke, "cull_mode")), 2) << "the type itself is untouched";
  s().Call(controller, "clear");
  EXPECT_EQ(Show(s().Call(controller, "get_debug_text")),
            "\nNum systems: 0\nNum sprites: 0\nNum part types: 0\nNum meshes: 0\nNum vert. batches: 0"
            "\nNum active emitters: 0\nNum death emitters: 0\nNum step emitters: 0");
  EXPECT_EQ(Real(B("array_length", {M(fire, "active_emitter_list")})), 6) << "the systems are only dropped";
}

// The paths the plain reading leaves fatal or endless, mended.
TEST_F(SpartRegistry, MendedPaths) {
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> calls;
  };
  Value mesh = Type("mesh");
  const Case cases[] = {
      {"a replaced mesh leaves the list, so clear deletes nothing twice",
       [&] {
         std::vector<uint8_t> bytes(36 * 3, 0);
         const int32_t b = Buffer_Create(static_cast<int32_t>(bytes.size()), 0, 1);
         float xyz[9] = {0, 0, 0, 1, 0, 0, 0, 1, 1};
         for (int v = 0; v < 3; ++v) std::memcpy(&bytes[36 * v], &xyz[3 * v], 12);
         Buffer_WriteBlockByIndex(b, bytes.data(), static_cast<int32_t>(bytes.size()));
         s().Call(mesh, "set_mesh", {double(b), 4.0});
         s().Call(mesh, "set_mesh", {double(b), 4.0});  // the first buffer goes, its number free again
         EXPECT_EQ(Show(M(controller, "mesh_list")), "[" + Show(M(mesh, "mesh_vbuff")) + "]");
         s().Call(controller, "clear");
         EXPECT_EQ(Show(M(controller, "mesh_list")), "[]");
         B("buffer_delete", {double(b)});
       },
       {}},
      {"an unnamed system draws nothing and reads no batch",
       [&] {
         Value loose = s().New("SpartSystem");
         Value t = CountingType("t", 0, 2);
         List(loose, "active_emitter_list", {{t, Emitter("e", loose, t, 1, 0, 5, 10)}});
         s().Call(loose, "draw", {0.5});
         EXPECT_EQ(Real(M(loose, "time")), 0.5);
       },
       {}},
      {"remove_system calls a clean-up only where the entry has one",
       [&] {
         Value plain = s().New("SpartSystem", {Reals({16}), S("plain")});
         Value tidy = B("json_parse", {S("{\"name\":\"tidy\"}")});
         s().SetMember(tidy, "cleanup", Method(spart_testing::kfl_Script_t_spart_cleanup));
         B("struct_set", {M(controller, "system_map"), S("tidy"), tidy});
         EXPECT_EQ(Show(s().Call(controller, "remove_system", {S("plain")})), "true");
         EXPECT_EQ(Show(s().Call(controller, "remove_system", {S("tidy")})), "true");
         EXPECT_EQ(LogLines("INFO SpartController: Removed particle system with name: plain"), 1);
         EXPECT_EQ(Real(B("struct_names_count", {M(controller, "system_map")})), 0);
       },
       {"cleanup tidy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Calls().clear();
    c.act();
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    Errors().clear();
  }
}

// ---------------------------------------------------------------- draw

TEST_F(SpartDraw, CountsExpiryAndTheDeadCopy) {
  Value system = s().New("SpartSystem", {Reals({16}), S("fire")});
  Value t = CountingType("t", 1, 2);
  Value e = Emitter("e", system, t, 1, 0, 5, 10);
  List(system, "active_emitter_list", {{t, e}});
  s().Call(system, "draw", {0.5});  // age 0.5: ceil(min(2, 5, 0.5) x 10)
  s().Call(system, "draw", {2.5});  // age 3: ceil(min(2, 5, 3) x 10)
  EXPECT_EQ(Real(M(system, "time")), 3);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"uniforms t row 0", "submit e t row 0 n 5", "uniforms t row 0",
                                              "submit e t row 0 n 20"}));

  // Born at 1 with a life span of 2: retired at the first step at 3 or later, still drawn then;
  // its dead copy dies 1.5 s later and is not drawn by the draw that destroys it.
  Calls().clear();
  Value later = s().New("SpartSystem", {Reals({16}), S("later")});
  Value r = Emitter("r", later, t, 1, 1, 2, 10);
  List(later, "active_emitter_list", {{t, r}});
  s().SetMember(later, "time", 2.99);
  s().Call(later, "step");
  EXPECT_TRUE(Calls().empty());
  s().SetMember(later, "time", 3.0);
  s().Call(later, "step");
  s().Call(later, "step");
  s().Call(later, "draw", {0.5});   // the copy at 3.5, dying at 4.5
  s().Call(later, "draw", {0.99});  // 4.49
  s().Call(later, "draw", {0.01});  // 4.5: destroyed
  s().Call(later, "draw", {1.0});
  EXPECT_EQ(Calls(), (std::vector<std::string>{"retire r", "uniforms t row 0", "submit copy of r t row 0 n 20",
                                              "uniforms t row 0", "submit copy of r t row 0 n 20", "destroy copy of r"}));
  EXPECT_EQ(Show(M(later, "active_emitter_list")), "[]");
  // A draw that retires an emitter still submits it.
  Calls().clear();
  Value d = Emitter("d", later, t, 1, 0, 1, 10);
  List(later, "active_emitter_list", {{t, d}});
  s().Call(later, "draw", {0.0});
  EXPECT_EQ(Calls(), (std::vector<std::string>{"retire d", "uniforms t row 0", "submit d t row 0 n 10"}));
}

TEST_F(SpartDraw, EmptyListsKeepTheStateAndSetNoUniform) {
  Value system = s().New("SpartSystem", {Reals({16}), S("fire")});
  const Value shader = B("asset_get_index", {S("sh_spart")});
  B("shader_set", {shader});
  B("shader_set_uniform_f", {B("shader_get_uniform", {shader, S("u_PtLife")}), 7.0, 8.0});
  B("shader_reset");
  B("gpu_set_cullmode", {1.0});
  B("gpu_set_zwriteenable", {false});
  s().Call(system, "draw", {0.25});
  EXPECT_EQ(Real(B("gpu_get_cullmode")), 1);
  EXPECT_EQ(Real(B("gpu_get_zwriteenable")), 0);
  EXPECT_EQ(Real(B("shader_current")), -1);
  EXPECT_EQ(Uniform("sh_spart", "u_PtLife", 2), (std::vector<double>{7, 8}));
  EXPECT_EQ(Real(B("struct_names_count", {M(controller, "shader_uniform_map")})), 0);
  EXPECT_EQ(Real(M(system, "time")), 0.25);
  // A drawn type's states do not leak either.
  Value type = Type("smoke");
  List(system, "active_emitter_list", {{type, Emitter("e", system, type, 1, 0, 5, 10)}});
  s().Call(system, "draw", {0.25});
  EXPECT_EQ(Real(B("gpu_get_cullmode")), 1);
  EXPECT_EQ(Real(B("gpu_get_zwriteenable")), 0);
  B("gpu_set_cullmode", {0.0});
  B("gpu_set_zwriteenable", {true});
}

TEST_F(SpartDraw, PassesInOrderAndUploadsOncePerRunOfAType) {
  Value system = s().New("SpartSystem", {Reals({16}), S("fire")});
  // Parent: 3 spawned per second, 1 at death, lives 0.5 to 1.5; its secondary type lives 1.
  Value parent = CountingType("P", 0.5, 1.5, 3, 4);
  Value second = CountingType("S", 0.2, 1);
  Value other = CountingType("O", 0.2, 1);
  Value a = Emitter("a", system, parent, 1, 0, 10, 2);
  Value b = Emitter("b", system, parent, 1, 0, 10, 2);
  Value c = Emitter("c", system, parent, 1, 0, 10, 2);
  List(system, "step_emitter_list", {{second, a}, {second, b}});
  List(system, "death_emitter_list", {{second, c}});
  List(system, "active_emitter_list", {{parent, a}, {parent, b}, {other, c}, {parent, c}});
  s().Call(system, "draw", {0.5});
  // Step: K = ceil(3 x min(1.5, 1)) = 3, N = ceil(3 x min(2.5, 10, 0.5) x 2) = 3. Death: K = 4,
  // N = ceil(4 x min(1.5 + 1 - 0.5, 10, 0.5) x 2) = 4. Active: N = ceil(min(1.5, 10, 0.5) x 2) = 1.
  // Secondary row 0, regular row 1; each list from its end.
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "uniforms S row 0", "parent P step", "submit b S row 0 n 3", "submit a S row 0 n 3",
                         "uniforms S row 0", "parent P death", "submit c S row 0 n 4",
                         "uniforms P row 1", "submit c P row 1 n 1", "uniforms O row 1", "submit c O row 1 n 1",
                         "uniforms P row 1", "submit b P row 1 n 1", "submit a P row 1 n 1"}));
  // A mesh type draws with the mesh shader's row.
  Calls().clear();
  s().SetMember(other, "mesh_enabled", true);
  List(system, "step_emitter_list", {});
  B("array_resize", {M(system, "step_emitter_list"), 0.0});
  B("array_resize", {M(system, "death_emitter_list"), 0.0});
  B("array_resize", {M(system, "active_emitter_list"), 0.0});
  List(system, "active_emitter_list", {{other, c}});
  s().Call(system, "draw", {0.0});
  EXPECT_EQ(Calls(), (std::vector<std::string>{"uniforms O row 2", "submit c O row 2 n 1"}));
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

}  // namespace SpartSystem_test
