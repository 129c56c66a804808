// The shader particle types in the running game: the setters' stores, the uploads read back from
// the particle shaders' constant data, the refused secondary mesh type, and mesh particles
// quantised into tagged copies (bytes read as they were frozen).
#include <unistd.h>

#include <filesystem>

#include "game/scripts/particles/SpartTestSupport.h"

namespace SpartType_test {

using kfl::Value;
using spart_testing::Errors;
using spart_testing::Spart;

using SpartTypes = spart_testing::SpartBytes;
using SpartUploads = Spart;
using SpartMesh = spart_testing::SpartBytes;

// Each row of the table is one setter call on a new type and one member to read afterwards,
// compared as printed text. The rows pin down the conversions done on storing: degrees to radians,
// colours and alpha references to the range 0 to 1, directions to unit length.
TEST_F(SpartTypes, SettersStoreWhatTheShadersTake) {
  struct Case {
    const char* setter;
    std::vector<Value> args;
    const char* member;
    const char* stored;
  };
  // An undefined value stands for an argument the caller leaves out, so a later positional
  // argument can still be given: the fifth of set_direction, the ninth of set_colour.
  const Value u = Value();
  // Some traced rows: set_speed replaces a zero in its first two values by 1e-05 but keeps zeros
  // in the last two. Direction (3,0,4) has length 5 and is stored as (0.6,0,0.8), and a zero
  // direction becomes (0,0,1), whereas a zero mesh light direction stays zero. Alpha reference 51
  // gives 51/255 = 0.2, and 510 is clamped to 1. Colour 65535 has its low two bytes full, and red
  // is the lowest, so it reads [1,1,0]. colour_type is the number of keys given, or 0 when the
  // ninth argument is true.
  const Case cases[] = {
      {"set_size", {}, "sizes", "[1,1,1,1]"},
      {"set_size", {}, "size_clamp", "[0,999]"},
      {"set_size", {15.0, 15.0, -20.0, 3.0, 0.0, 20.0}, "sizes", "[15,15,-20,3]"},
      {"set_speed", {0.0, 5.0, 1.0, 0.0}, "spd", "[1e-05,5,1,0]"},
      {"set_speed", {3.0, 0.0, 0.0, 0.0}, "spd", "[3,1e-05,0,0]"},
      {"set_direction", {0.0, 0.0, 0.0}, "dir", "[0,0,1,0]"},
      {"set_direction", {3.0, 0.0, 4.0, 90.0}, "dir", "[0.6,0,0.8,1.5707963267949]"},
      {"set_direction", {3.0, 0.0, 4.0, 90.0}, "radial", "false"},
      {"set_direction", {0.0, 2.0, 0.0, u, true}, "radial", "true"},
      {"set_gravity", {50.0, 0.0, 0.0, 2.0}, "grav", "{struct}"},
      {"set_orientation", {0.0, 360.0, 10.0, -10.0, false}, "orientation",
       "[0,6.28318530717959,0.174532925199433,-0.174532925199433]"},
      {"set_orientation", {0.0, 0.0, 0.0, 0.0, true}, "face_moving_direction", "true"},
      {"set_alpha_test_ref", {255.0}, "alpha_test_ref", "1"},
      {"set_alpha_test_ref", {510.0}, "alpha_test_ref", "1"},
      {"set_alpha_test_ref", {-10.0}, "alpha_test_ref", "0"},
      {"set_alpha_test_ref", {51.0}, "alpha_test_ref", "0.2"},
      {"set_blend", {true, true}, "blend_dst", "2"},
      {"set_blend", {true, true}, "zwrite", "false"},
      {"set_blend", {true, false}, "blend_dst", "6"},
      {"set_blend", {true, false}, "zwrite", "true"},
      {"set_blend", {false, false}, "blend_enable", "false"},
      {"set_blend_ext", {2.0, 2.0, false}, "blend_src", "2"},
      {"set_blend_ext", {2.0, 2.0, false}, "zwrite", "false"},
      {"set_life", {0.5, 1.5}, "life", "[0.5,1.5]"},
      {"set_colour", {65535.0, 1.0}, "colour", "[1,1,0,1,1,1,1,1,1,1,1,1,1,1,1,1]"},
      {"set_colour", {65535.0, 1.0}, "colour_type", "1"},
      {"set_colour", {16777215.0, 0.1, 16777215.0, 0.0}, "colour", "[1,1,1,0.1,1,1,1,0,1,1,1,1,1,1,1,1]"},
      {"set_colour", {16777215.0, 0.1, 16777215.0, 0.0}, "colour_type", "2"},
      {"set_colour", {16777215.0, 0.1, 16777215.0, 0.0, u, u, u, u, true}, "colour_type", "0"},
      {"set_colour", {255.0, 0.5, 65280.0, 0.25, 16711680.0, 0.75, 0.0, 1.0}, "colour",
       "[1,0,0,0.5,0,1,0,0.25,0,0,1,0.75,0,0,0,1]"},
      {"set_colour", {255.0, 0.5, 65280.0, 0.25, 16711680.0, 0.75, 0.0, 1.0}, "colour_type", "4"},
      {"set_mesh_cullmode", {0.0}, "cull_mode", "0"},
      {"set_mesh_lighting", {0.0, 16777215.0, 0.0, 3.0, 4.0}, "mesh_light_dir", "[0,0.6,0.8]"},
      {"set_mesh_lighting", {0.0, 16777215.0, 0.0, 3.0, 4.0}, "mesh_light_col", "[1,1,1]"},
      {"set_mesh_lighting", {0.0, 16777215.0, 0.0, 3.0, 4.0}, "mesh_ambient_col", "[0,0,0]"},
      {"set_mesh_lighting", {255.0, 0.0, 0.0, 0.0, 0.0}, "mesh_light_dir", "[0,0,0]"},
      {"set_mesh_rotation_axis", {0.0, 0.0, 2.0, 90.0}, "mesh_rot_axis", "[0,0,1,1.5707963267949]"},
  };
  // A new type per row keeps one setter's values from showing up in the next row's result.
  for (const Case& c : cases) {
    Value t = s().New("SpartType");
    s().Call(t, c.setter, c.args);
    EXPECT_EQ(Show(M(t, c.member)), c.stored) << c.setter << " " << c.member;
  }
  // Gravity: the amount along the unit direction, against it when negative.
  Value t = s().New("SpartType");
  // The direction (0,0,2) is normalised first, so its length does not scale the amount: 50 gives
  // 50 on z, not 100. The table can only show that grav is a struct, so its numbers are checked
  // here through to_array.
  s().Call(t, "set_gravity", {50.0, 0.0, 0.0, 2.0});
  EXPECT_EQ(Show(s().Call(M(t, "grav"), "to_array")), "[0,0,50]");
  s().Call(t, "set_gravity", {-99.0, 0.0, 0.0, 1.0});
  EXPECT_EQ(Show(s().Call(M(t, "grav"), "to_array")), "[-0,-0,-99]");
  // A later colour call with one key leaves the other keys of an earlier one in place.
  s().Call(t, "set_colour", {255.0, 0.5, 65280.0, 0.25, 16711680.0, 0.75, 0.0, 1.0});
  // The single white key overwrites the first four numbers only. The twelve after it survive, but
  // colour_type drops from 4 to 1.
  s().Call(t, "set_colour", {16777215.0, 1.0});
  EXPECT_EQ(Show(M(t, "colour")), "[1,1,1,1,0,1,0,0.25,0,0,1,0.75,0,0,0,1]");
  EXPECT_EQ(Show(M(t, "colour_type")), "1");
  // Unnamed types are not registered; named ones are.
  EXPECT_EQ(Real(B("struct_names_count", {M(controller, "parttype_map")})), 0);
  // The empty map has to be checked before this line, since creating a named type adds an entry to
  // it.
  Value named = Type("debris");
  EXPECT_TRUE(Same(s().Call(controller, "get_parttype", {S("debris")}), named));
}

// The two kinds of refusal differ: set_step logs an error and leaves the parent as it was, while
// set_mesh throws. In both cases the members are read afterwards to show that nothing was half
// stored.
TEST_F(SpartTypes, AMeshTypeIsNoSecondaryTypeAndBadMeshesThrow) {
  Value mesh = s().New("SpartType");
  const Value raw = RawMesh({{1, 1, 1, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 1, 0, 0}});
  s().Call(mesh, "set_mesh", {raw, 2.0});
  EXPECT_EQ(Show(B("buffer_exists", {raw})), "true") << "a buffer passed in stays the caller's";
  Value parent = s().New("SpartType");
  s().Call(parent, "set_step", {mesh, 1.0});
  EXPECT_EQ(Errors(), std::vector<std::string>{"Error in script SpartType.set_step: Mesh particles cannot be secondary particles"});
  EXPECT_EQ(Show(M(parent, "step_type")), "-1");
  EXPECT_EQ(Show(M(parent, "step_number")), "0");
  // The refusal applies to step types only: the same mesh type is accepted as a death type.
  s().Call(parent, "set_death", {mesh, 3.0});
  EXPECT_TRUE(Same(M(parent, "death_type"), mesh));
  Value plain = s().New("SpartType");
  s().Call(parent, "set_step", {plain, 24.0});
  EXPECT_TRUE(Same(M(parent, "step_type"), plain));
  EXPECT_EQ(Show(M(parent, "step_number")), "24");
  // The list still holds the expected refusal from set_step; emptying it keeps that message from
  // being taken for a new error.
  Errors().clear();

  // A negative handle and an undefined one must both fail before the type changes: mesh_enabled
  // stays false and mesh_vbuff is not even created as a member.
  for (const Value& bad : {Value(-1.0), Value()}) {
    Value t = s().New("SpartType");
    EXPECT_EQ(s().Error(t, "set_mesh", {bad, 8.0}), "ERROR SpartType.set_mesh: Invalid mesh provided");
    EXPECT_EQ(Show(M(t, "mesh_enabled")), "false");
    EXPECT_EQ(Show(B("struct_exists", {t, S("mesh_vbuff")})), "false");
  }
  // Only the valid mesh from the start of the test is listed; the two failed calls added nothing.
  EXPECT_EQ(Real(B("array_length", {M(controller, "mesh_list")})), 1);
  B("buffer_delete", {raw});
}

TEST_F(SpartMesh, QuantisedTaggedCopies) {
  // The box (-1,-2,0)-(1,2,1): s = 4, c = (0, 0, 0.5).
  const Value raw = RawMesh({{1, 2, 1, 0, 0, 1, 0.5f, 1},
                             {-1, -2, 0, 0, 0, -1, -0.2f, 1.3f},
                             {0, 0, 0.5f, 1, 0, 0, 0, 0},
                             {0, 0, 0, 0, -1, 0, 0, 0}});
  Value t = s().New("SpartType");
  s().Call(t, "set_mesh", {raw, 2.0});
  EXPECT_EQ(Show(M(t, "mesh_num_per_batch")), "2");
  EXPECT_EQ(Show(M(t, "mesh_enabled")), "true");
  const std::vector<uint8_t> bytes = Bytes(M(t, "mesh_vbuff"));
  ASSERT_EQ(bytes.size(), 8u * 4 * 2);
  // Bytes 0 to 2 are the position, byte 3 the copy's number, 4 and 5 the texture coordinates, 6
  // and 7 the normal as two angles. Coordinates are clamped, so -0.2 and 1.3 give 0 and 255. The
  // last byte runs from 0 for a normal along +z through 127 for a level one to 255 along -z; byte
  // 6 is the turn around z, where -y is a quarter turn, 63.
  const std::vector<std::vector<int>> want = {{191, 255, 159, 0, 128, 255, 0, 0},
                                              {63, 0, 95, 0, 0, 255, 0, 255},
                                              {127, 127, 127, 0, 0, 0, 0, 127},
                                              {127, 127, 95, 0, 0, 0, 63, 127}};
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 4; ++i) {
      // Copies lie one after another, 8 bytes a vertex: vertex 1 of copy 1 starts at 8 * (1 + 4) =
      // 40. Only byte 3 may differ between copies, so the wanted row is reused with that byte
      // replaced.
      std::vector<int> got(bytes.begin() + 8 * (i + 4 * j), bytes.begin() + 8 * (i + 4 * j) + 8);
      std::vector<int> expected = want[size_t(i)];
      expected[3] = j;
      EXPECT_EQ(got, expected) << "vertex " << i << " of copy " << j;
    }
  EXPECT_EQ(Show(M(controller, "mesh_list")), "[" + Show(M(t, "mesh_vbuff")) + "]");
  EXPECT_EQ(Show(M(t, "mesh_light_dir")), "[0,0,-1]");
  EXPECT_EQ(Show(M(t, "mesh_rot_axis")), "[0,0,1]");

  // 300 vertices x 64 copies; the number per batch is clamped.
  std::vector<std::vector<float>> many(300, std::vector<float>(8, 0));
  // The other 299 vertices all sit at the origin, so this one gives the box a size to scale by.
  many[0] = {1, 1, 1, 0, 0, 1, 0, 0};
  const Value big = RawMesh(many);
  s().Call(t, "set_mesh", {big, 64.0});
  const std::vector<uint8_t> copies = Bytes(M(t, "mesh_vbuff"));
  ASSERT_EQ(copies.size(), 153600u);
  // Byte 4840 starts vertex 605 of the buffer, which is 2 * 300 + 5: vertex 5 of copy 2. Its tag
  // must therefore be 2.
  EXPECT_EQ(copies[4840 + 3], 2);
  // A second set_mesh on the same type replaces its buffer in the list instead of adding another.
  EXPECT_EQ(Real(B("array_length", {M(controller, "mesh_list")})), 1);
  // The copy number has to fit in one byte, hence the ceiling of 255. The order matters too: the
  // last pass stores 0 copies, which is why the buffer read after the loop is empty.
  for (const auto& [asked, stored] : std::vector<std::pair<double, const char*>>{{300, "255"}, {-3, "0"}}) {
    s().Call(t, "set_mesh", {raw, asked});
    EXPECT_EQ(Show(M(t, "mesh_num_per_batch")), stored);
  }
  EXPECT_EQ(Bytes(M(t, "mesh_vbuff")).size(), 0u);

  // An array of buffers is joined, first element first; only the joined buffer goes.
  const Value first = RawMesh({{1, 2, 1, 0, 0, 1, 0.5f, 1}, {-1, -2, 0, 0, 0, -1, -0.2f, 1.3f}});
  const Value second = RawMesh({{0, 0, 0.5f, 1, 0, 0, 0, 0}});
  // Counted once both inputs exist and before the call, so an equal count afterwards means the
  // joined buffer was deleted and the inputs were not.
  const int live = Buffer_CountLive(nullptr, nullptr);
  Value list = B("array_create", {0.0});
  B("array_push", {list, first});
  B("array_push", {list, second});
  s().Call(t, "set_mesh", {list, 1.0});
  EXPECT_EQ(Buffer_CountLive(nullptr, nullptr), live);
  EXPECT_EQ(Show(B("buffer_exists", {first})), "true");
  EXPECT_EQ(Show(B("buffer_exists", {second})), "true");
  const std::vector<uint8_t> joined = Bytes(M(t, "mesh_vbuff"));
  ASSERT_EQ(joined.size(), 24u);
  EXPECT_EQ((std::vector<int>(joined.begin(), joined.begin() + 3)), (std::vector<int>{191, 255, 159}));
  EXPECT_EQ((std::vector<int>(joined.begin() + 16, joined.begin() + 19)), (std::vector<int>{127, 127, 127}));
  s().Call(controller, "clear");
  EXPECT_TRUE(Errors().empty()) << Errors().front();
  // set_mesh leaves buffers passed to it with the caller, so the test deletes all four itself.
  for (const Value& b : {raw, big, first, second}) B("buffer_delete", {b});
}

// The shipped ripple mesh, read from beside the data file.
TEST_F(SpartMesh, TheShippedRipple) {
  // The model is named by a relative path, so the working directory moves to the data file's
  // folder for both loads and is put back afterwards.
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(KF_GAME_DATA).parent_path());
  std::vector<RValue> args(2);
  RValue_ConstructString(&args[0], "water_ripple.obj");
  RValue_SetReal(&args[1], 0);
  // The value is written as a real 0 and then retagged, so the script receives a boolean false.
  args[1].m_kind = VALUE_BOOL;
  CHeldValue model = run->game.Call("kfl_Script_buffer_create_obj", std::move(args));
  // A raw vertex takes 36 bytes, so the size gives the vertex count that the final size check is
  // built on.
  const double vertices = Real(B("buffer_get_size", {Value(kfl::Ref(model.Get()))})) / 36;
  // Deleted before the live count is taken, so that the count covers set_mesh's own buffer alone.
  B("buffer_delete", {Value(kfl::Ref(model.Get()))});
  ASSERT_GT(vertices, 0);
  Value t = Type("water_ripple");
  const int live = Buffer_CountLive(nullptr, nullptr);
  s().Call(t, "set_mesh", {S("water_ripple.obj"), 64.0});
  EXPECT_EQ(Buffer_CountLive(nullptr, nullptr), live) << "the loaded buffer is deleted";
  std::filesystem::current_path(cwd);
  EXPECT_EQ(Show(M(t, "mesh_num_per_batch")), "64");
  const size_t bytes = Bytes(M(t, "mesh_vbuff")).size();
  ASSERT_GT(bytes, 0u);
  // Each vertex shrinks from 36 bytes to 8 and is repeated 64 times.
  EXPECT_EQ(double(bytes), 8 * 64 * vertices);
  EXPECT_EQ(LogLines("Script buffer_create_obj: Successfully loaded obj water_ripple.obj"), 1)
      << "the model read above is kept for the room: set_mesh's own is a copy of it";
}

// ---------------------------------------------------------------- uploads

TEST_F(SpartUploads, ANewTypeAndItsParentUploads) {
  const Value regular = B("asset_get_index", {S("sh_spart")});
  const Value row = s().Call(controller, "get_uniform_index", {regular});
  B("shader_set", {regular});
  Value t = s().New("SpartType");
  s().Call(t, "set_uniforms", {row});
  EXPECT_EQ(Uniform("sh_spart", "u_PtLife", 2), (std::vector<double>{0, 0}));
  // These are the values of a type no setter has touched. They differ from what set_size stores
  // when called without arguments, which is [1,1,1,1] with a clamp of [0,999].
  EXPECT_EQ(Uniform("sh_spart", "u_PtSize", 4), (std::vector<double>{32, 32, 0, 0}));
  EXPECT_EQ(Uniform("sh_spart", "u_PtSizeClamp", 2), (std::vector<double>{0, 10}));
  EXPECT_EQ(Uniform("sh_spart", "u_PtDir", 4), (std::vector<double>{0, 0, 1, 0}));
  EXPECT_EQ(Uniform("sh_spart", "u_PtCol", 16), std::vector<double>(16, 1));
  EXPECT_EQ(Uniform("sh_spart", "u_PtColType", 1), (std::vector<double>{1}));
  // The uniform holds a single-precision float, so the expected 1/255 is narrowed the same way
  // before the exact comparison.
  EXPECT_EQ(Uniform("sh_spart", "u_PtAlphaTestRef", 1), (std::vector<double>{float(1.0 / 255)}));
  EXPECT_EQ(Uniform("sh_spart", "u_PtAngleRel", 1, true), (std::vector<double>{0}));
  // Culling, depth writing and blending are not uniforms, so they are read back from the GPU
  // state.
  EXPECT_EQ(Real(B("gpu_get_cullmode")), 2);
  EXPECT_EQ(Real(B("gpu_get_zwriteenable")), 1);
  EXPECT_EQ(Show(B("gpu_get_blendmode_ext")), "[5,6]");

  // The flags go as integers; a blend-less type sets no blend mode.
  s().Call(t, "set_orientation", {0.0, 0.0, 0.0, 0.0, true});
  s().Call(t, "set_direction", {0.0, 0.0, 1.0, 0.0, true});
  s().Call(t, "set_blend_ext", {2.0, 2.0, false});
  s().Call(t, "set_life", {0.5, 1.5});
  s().Call(t, "set_uniforms", {row});
  EXPECT_EQ(Uniform("sh_spart", "u_PtAngleRel", 1, true), (std::vector<double>{1}));
  EXPECT_EQ(Uniform("sh_spart", "u_PtDirRadial", 1, true), (std::vector<double>{1}));
  EXPECT_EQ(Uniform("sh_spart", "u_PtLife", 2), (std::vector<double>{0.5, 1.5}));
  EXPECT_EQ(Show(B("gpu_get_blendmode_ext")), "[2,2]");
  EXPECT_EQ(Real(B("gpu_get_zwriteenable")), 0);

  // The parent's upload to the secondary shader: the spawn number of the pass, the step flag.
  const Value secondary = B("asset_get_index", {S("sh_spart_sec")});
  const Value row2 = s().Call(controller, "get_uniform_index", {secondary});
  B("shader_set", {secondary});
  // Different numbers for step and death, 24 and 1, show which of the two an upload picked.
  s().Call(t, "set_step", {s().New("SpartType"), 24.0});
  s().Call(t, "set_death", {s().New("SpartType"), 1.0});
  // The second argument chooses the pass: false sends the death number with u_step 0, true sends
  // the step number with u_step 1.
  s().Call(t, "set_parent_uniforms", {row2, false});
  EXPECT_EQ(Uniform("sh_spart_sec", "u_parPtSpawnNum", 1), (std::vector<double>{1}));
  EXPECT_EQ(Uniform("sh_spart_sec", "u_step", 1, true), (std::vector<double>{0}));
  s().Call(t, "set_parent_uniforms", {row2, true});
  EXPECT_EQ(Uniform("sh_spart_sec", "u_parPtSpawnNum", 1), (std::vector<double>{24}));
  EXPECT_EQ(Uniform("sh_spart_sec", "u_step", 1, true), (std::vector<double>{1}));
  EXPECT_EQ(Uniform("sh_spart_sec", "u_parPtDirRadial", 1, true), (std::vector<double>{1}));
  EXPECT_EQ(Uniform("sh_spart_sec", "u_parPtLife", 2), (std::vector<double>{0.5, 1.5}));
  // The uploads changed the shader, blend mode and depth writing for the whole game, so they are
  // reset before anything else draws.
  B("shader_reset");
  B("gpu_set_blendmode", {0.0});
  B("gpu_set_zwriteenable", {true});
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// Types given the same sprite share one sprite and texture entry, even when their own settings
// differ. A different sprite gets its own entry, even with identical pixels.
TEST_F(SpartUploads, SpritesShareTheirStrip) {
  Value paper = B("surface_create", {32.0, 32.0});
  B("surface_set_target", {paper});
  B("draw_clear_alpha", {255.0, 1.0});
  // The surface must stop being the draw target before sprites are made from it. Each sprite takes
  // its own copy of the pixels, so the surface can be freed right after.
  B("surface_reset_target");
  Value centred = B("sprite_create_from_surface", {paper, 0.0, 0.0, 32.0, 32.0, false, false, 16.0, 16.0});
  Value corner = B("sprite_create_from_surface", {paper, 0.0, 0.0, 32.0, 32.0, false, false, 0.0, 0.0});
  B("surface_free", {paper});
  Value a = s().New("SpartType");
  Value b = s().New("SpartType");
  Value c = s().New("SpartType");
  s().Call(a, "set_sprite", {centred, 0.0});
  s().Call(b, "set_sprite", {centred, 0.0, true});
  s().Call(c, "set_sprite", {corner, 0.0});
  // The origin is stored as a negated fraction of the sprite's size: 16 of 32 pixels gives -0.5.
  EXPECT_EQ(Show(s().Call(M(a, "sprite_origin"), "to_array")), "[-0.5,-0.5]");
  EXPECT_EQ(Show(s().Call(M(c, "sprite_origin"), "to_array")), "[-0,-0]");  // the negated offsets
  EXPECT_EQ(Show(M(a, "sprite_settings")), "[0,false,1,0]");
  EXPECT_EQ(Show(M(b, "sprite_settings")), "[0,true,1,0]");
  EXPECT_TRUE(kfl::eq(M(a, "sprite"), M(b, "sprite")));
  EXPECT_TRUE(kfl::eq(M(a, "texture"), M(b, "texture")));
  EXPECT_FALSE(kfl::eq(M(a, "sprite"), M(c, "sprite")));
  // Three set_sprite calls but two log lines: the second use of the centred sprite found the
  // existing entry.
  EXPECT_EQ(LogLines("SpartController added new sprite "), 2);
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

}  // namespace SpartType_test
