// The collision world's cache: the bytes a world writes (compared as hex), the world that reads
// back from them, the files that save and load keep or delete, and files cut short or corrupted,
// which load refuses and deletes. The diagnostics are seen through a recorder called in the place
// of colmesh_debug_message, which drops them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "game/scripts/collision/CollisionTestSupport.h"
#include "game/support/ScriptSwapTestSupport.h"
#include "runner/builtins/BuiltinVariables.h"

KFL_DECLARE(kfl_Script_colmesh_debug_message);

namespace ColmeshCache_test {

using containers_testing::Recorded;
using containers_testing::S;
using kfl::Value;

// The recorder: each message on a line of its own.
KFL_FN(kfl_Script_t_cache_log) {
  kfl::Frame f(code, self, other, result);
  Recorded() += (argc > 0 ? kfl::text(kfl::Ref(argv[0])) : std::string("(none)")) + "\n";
  return f.ret();
}

class Cache : public collision_testing::Collision {
 protected:
  void SetUp() override {
    if (FindBuiltinVariable("current_time") < 0) RegisterBuiltinVariables();
    Collision::SetUp();
    hook_.emplace(kfl_Script_colmesh_debug_message, kfl_Script_t_cache_log);
    Recorded().clear();
    live_ = LiveBuffers();
  }
  std::optional<script_swap::ScriptSwap> hook_;
  int live_ = 0;  // the buffers alive when the test starts

  // The bytes of the buffer from 0 to its position, as hex.
  std::string Hex(const Value& buffer) {
    const int n = static_cast<int>(kfl::real(Builtin("buffer_tell", {buffer})));
    return HexRange(buffer, 0, n);
  }
  std::string HexRange(const Value& buffer, int from, int to) {
    std::string out;
    for (int i = from; i < to; ++i) {
      char b[4];
      std::snprintf(b, sizeof b, "%02x", static_cast<int>(kfl::real(Builtin("buffer_peek", {buffer, double(i), 1.0}))));
      out += b;
    }
    return out;
  }
  std::vector<uint8_t> Bytes(const Value& buffer) {
    const int n = static_cast<int>(kfl::real(Builtin("buffer_tell", {buffer})));
    std::vector<uint8_t> out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(kfl::real(Builtin("buffer_peek", {buffer, double(i), 1.0}))));
    return out;
  }
  // A growing buffer holding what the world wrote.
  Value Written(const Value& world, bool keep = false) {
    Value b = Builtin("buffer_create", {1.0, 1.0, 1.0});
    Call(world, "_write_to_buffer", {b, keep});
    return b;
  }
  std::vector<uint8_t> WorldBytes(const Value& world, bool keep = false) {
    Value b = Written(world, keep);
    std::vector<uint8_t> out = Bytes(b);
    Builtin("buffer_delete", {b});
    return out;
  }
  // A file holding exactly these bytes.
  void File(const char* path, const std::vector<uint8_t>& bytes) {
    Value b = Builtin("buffer_create", {double(std::max<size_t>(bytes.size(), 1)), 0.0, 1.0});
    for (uint8_t c : bytes) Builtin("buffer_write", {b, 1.0, double(c)});
    if (bytes.empty()) Builtin("buffer_resize", {b, 0.0});
    Builtin("buffer_save", {b, S(path)});
    Builtin("buffer_delete", {b});
  }
  std::string FileHex(const char* path) {
    Value b = Builtin("buffer_load", {S(path)});
    const int n = static_cast<int>(kfl::real(Builtin("buffer_get_size", {b})));
    std::string out = HexRange(b, 0, n);
    Builtin("buffer_delete", {b});
    return out;
  }
  bool FileExists(const char* path) { return kfl::truthy(Builtin("file_exists", {S(path)})); }
  // A world read from the buffer at its start: the reader's answer.
  std::string ReadBack(const Value& world, const Value& buffer) {
    Builtin("buffer_seek", {buffer, 0.0, 0.0});
    return Show(Call(world, "_read_from_buffer", {buffer}));
  }
  int Size(const Value& list) { return static_cast<int>(kfl::real(Builtin("ds_list_size", {list}))); }
  Value At(const Value& list, int i) { return Builtin("ds_list_find_value", {list, double(i)}); }
  // The shapes of a world, each as its type and its stored fields (or a triangle's corners).
  std::string Shapes(const Value& world) {
    Value list = Member(world, "shape_list");
    std::string out;
    for (int i = 0; i < Size(list); ++i) {
      Value e = At(list, i);
      if (e.kind() == VALUE_ARRAY) {
        Value corners = Builtin("array_create", {0.0});
        for (int k = 0; k < 9; ++k) Builtin("array_push", {corners, kfl::at(e, k)});
        out += "tri" + collision_testing::Num(corners) + " ";
        continue;
      }
      out += Show(Member(e, "type")) + (kfl::eq(Member(e, "type"), 8.0) ? "" : ":" + Show(Member(e, "group"))) + " ";
    }
    return out;
  }
  // A world with a spatial hash and no shapes.
  Value EmptyHashed(double size = 100) {
    Value world = New("Colmesh");
    Call(world, "subdivide", {size});
    return world;
  }
  // A world of one of every stored kind, two meshes' triangles and a hash.
  Value Mixed() {
    Value world = New("Colmesh");
    Value a = New("ColmeshMesh", {S("meshA"), Value(), Value(), 1.0});
    Value b = New("ColmeshMesh", {S("meshB"), Value(), Value(), 0.0});
    Call(world, "add_triangle", {Reals({0, 0, 0, 10, 0, 0, 0, 10, 0}), b});
    Call(world, "add_triangle", {Reals({0, 0, 1, 10, 0, 1, 0, 10, 1}), a});
    Call(world, "add_triangle", {Reals({0, 0, 2, 10.1, 0, 2, 0, 10, 2}), b});
    Call(world, "add_shape", {New("ColmeshSphere", {1.0, 2.0, 3.0, 4.0})});
    Call(world, "add_shape", {New("ColmeshCapsule", {1.0, 2.0, 3.0, 0.0, 0.0, 2.0, 1.5, 6.0})});
    Call(world, "add_shape", {New("ColmeshCylinder", {-1.0, 2.0, 3.0, 0.0, 1.0, 0.0, 0.5, 3.0})});
    Call(world, "add_shape", {New("ColmeshTorus", {5.0, 5.0, 5.0, 1.0, 0.0, 0.0, 3.0, 0.5})});
    Call(world, "add_shape", {New("ColmeshCube", {4.0, 4.0, 4.0, 2.0, 4.0, 6.0})});
    Value m = Builtin("matrix_build", {3.0, 2.0, 1.0, 0.0, 0.0, 30.0, 2.0, 3.0, 4.0});
    Call(world, "add_shape", {New("ColmeshBlock", {m})});
    Call(world, "subdivide", {50.0});
    return world;
  }
};

// The format, byte for byte.
TEST_F(Cache, AnEmptyHashedWorldIsFiftyOneBytes) {
  Value world = EmptyHashed();
  Value b = Written(world);
  // Tag, no meshes, a body of 28: no shapes, no triangles, no regions, size 100, origin 0.
  EXPECT_EQ(Hex(b), "436f6c4d657368207634" "00" "00000000" "1c00000000000000" "00000000" "00000000" "00000000"
                    "0000c842" "00000000" "00000000" "00000000");
  EXPECT_EQ(Bytes(b).size(), 51u);
  EXPECT_NE(Recorded().find("INFO Colmesh._write_to_buffer: Wrote colmesh to buffer (size "), std::string::npos) << Recorded();
  EXPECT_NE(Recorded().find(" ms with 0 submeshes, 0 triangles, 0 shapes"), std::string::npos);
  Recorded().clear();
  Value back = New("Colmesh");
  Call(back, "add_shape", {New("ColmeshSphere", {1.0, 2.0, 3.0, 4.0})});
  EXPECT_EQ(ReadBack(back, b), "true");
  EXPECT_EQ(Size(Member(back, "shape_list")), 0);
  EXPECT_EQ(Show(Member(back, "region_size")), "100");
  EXPECT_NE(Recorded().find("INFO Colmesh._read_from_buffer: No submeshes found\n"), std::string::npos) << Recorded();
  EXPECT_NE(Recorded().find("INFO Colmesh._read_from_buffer: Read colmesh of size 28 bytes from buffer in "), std::string::npos);
  EXPECT_EQ(Show(Builtin("buffer_tell", {b})), "51");
  // A write appends at the buffer's position; a read starts at it.
  Call(world, "_write_to_buffer", {b});
  EXPECT_EQ(Show(Builtin("buffer_tell", {b})), "102");
  Builtin("buffer_seek", {b, 0.0, 51.0});
  EXPECT_EQ(Show(Call(back, "_read_from_buffer", {b})), "true");
}

TEST_F(Cache, ShapeRecordsByType) {
  struct Case {
    const char* what;
    std::vector<Value> shapes;
    bool keep;
    std::string records;  // the body's bytes after its two counts, up to the region count
  };
  Value dynamic = New("ColmeshDynamic", {New("ColmeshSphere", {0.0, 0.0, 0.0, 1.0}), Builtin("matrix_build_identity")});
  const std::vector<Case> cases = {
      {"a trigger left out", {New("ColmeshSphere", {1.0, 2.0, 3.0, 4.0, 3.0})}, false, "08"},
      {"a trigger kept", {New("ColmeshSphere", {1.0, 2.0, 3.0, 4.0, 3.0})}, true,
       "01" "03000000" "0000803f" "00000040" "00004040" "00008040"},
      {"a ray trigger left out", {New("ColmeshCube", {0.0, 0.0, 0.0, 2.0, 2.0, 2.0, 5.0})}, false, "08"},
      {"a dynamic shape", {dynamic}, false, "07"},
      {"a disk", {New("ColmeshDisk", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 2.0, 0.5})}, false, "09"},
      {"a cube's half sizes", {New("ColmeshCube", {0.0, 0.0, 0.0, 2.0, 4.0, 6.0})}, false,
       "05" "01000000" "00000000" "00000000" "00000000" "0000803f" "00000040" "00004040"},
  };
  for (const Case& c : cases) {
    Value world = New("Colmesh");
    for (const Value& s : c.shapes) Call(world, "_add_shape", {s});
    Value b = Written(world, c.keep);
    const std::string hex = Hex(b);
    // Tag 11, M 4, S 8, the two counts 8: the records, then the region count 0.
    const size_t at = 2 * (11 + 4 + 8 + 8);
    ASSERT_GE(hex.size(), at + 8) << c.what;
    EXPECT_EQ(hex.substr(at, hex.size() - at - 8), c.records) << c.what;
    EXPECT_EQ(hex.substr(hex.size() - 8), "00000000") << c.what;
    Builtin("buffer_delete", {b});
  }
}

TEST_F(Cache, PlaceholdersComeBackEmptyAndUnknownTypesAreRaised) {
  Value world = EmptyHashed();
  Call(world, "_add_shape", {New("ColmeshSphere", {1.0, 2.0, 3.0, 4.0, 3.0})});
  Call(world, "_add_shape", {New("ColmeshDynamic", {New("ColmeshSphere", {0.0, 0.0, 0.0, 1.0}), Builtin("matrix_build_identity")})});
  Call(world, "_add_shape", {New("ColmeshSphere", {1.0, 2.0, 3.0, 4.0})});
  Call(world, "subdivide", {100.0});
  Value b = Written(world);
  Value back = New("Colmesh");
  EXPECT_EQ(ReadBack(back, b), "true");
  EXPECT_EQ(Shapes(back), "8 8 1:1 ");
  Value list = Member(back, "shape_list");
  EXPECT_TRUE(Missing(Member(At(list, 0), "x")));
  EXPECT_EQ(Show(Member(At(list, 2), "R")), "4");
  // A disk is written but cannot be read back.
  Value disks = EmptyHashed();
  Call(disks, "_add_shape", {New("ColmeshDisk", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 2.0, 0.5})});
  const int live = LiveBuffers();
  Value d = Written(disks);
  Builtin("buffer_seek", {d, 0.0, 0.0});
  EXPECT_EQ(Error(back, "_read_from_buffer", {d}), "ERROR Colmesh._read_from_buffer: Encountered unknown shape type: 9");
  EXPECT_EQ(LiveBuffers(), live + 1);  // the body went before the error
}

TEST_F(Cache, MeshesAreListedInTheOrderTheirTrianglesAppear) {
  Value world = Mixed();
  Value b = Written(world);
  // Tag, M = 2, then B (group 5) first and A (group 1).
  EXPECT_EQ(HexRange(b, 11, 15), "02000000");
  EXPECT_EQ(HexRange(b, 15, 35), "6d6573684200" "00000000" "6d6573684100" "01000000");
  // The first record: a triangle of mesh index 0.
  EXPECT_EQ(HexRange(b, 44 + 8, 44 + 8 + 5), "0000000000");
  EXPECT_NE(Recorded().find("DEBUG: Writing mesh index 0 to buffer\nDEBUG: Writing mesh index 1 to buffer\nDEBUG: Writing mesh index 0"),
            std::string::npos);
  EXPECT_NE(Recorded().find("with 2 submeshes, 0 triangles, 9 shapes"), std::string::npos);
  // Two writes of one world are the same bytes.
  EXPECT_EQ(Hex(b), Hex(Written(world)));
}

TEST_F(Cache, RegionPositionsAreWrittenLastEntryFirst) {
  Value world = New("Colmesh");
  std::vector<Value> shapes;
  for (int i = 0; i < 10; ++i) {
    shapes.push_back(New("ColmeshSphere", {1000.0 * i, 0.0, 0.0, 1.0}));
    Call(world, "_add_shape", {shapes.back()});
  }
  Call(world, "subdivide", {100.0});
  // One region made by hand, holding the shapes at 4, 9 and 2 and one from no world.
  Call(world, "clear_subdiv");
  Value hash = Builtin("ds_map_create");
  SetMember(world, "sp_hash", hash);
  SetMember(world, "region_size", 100.0);
  Value list = Builtin("ds_list_create");
  for (int p : {4, 9, 2}) Builtin("ds_list_add", {list, shapes[p]});
  Builtin("ds_list_add", {list, New("ColmeshSphere", {0.0, 0.0, 0.0, 1.0})});
  Builtin("ds_map_set", {hash, S("3,-1,0"), list});
  Value b = Written(world);
  const std::string hex = Hex(b);
  // Region count 1, size, origin, then key 3, E = 4 and the positions.
  EXPECT_EQ(hex.substr(hex.size() - 2 * (4 + 16 + 8 + 4 + 16)),
            "01000000" "0000c842" + hex.substr(hex.size() - 2 * (12 + 8 + 4 + 16), 24) + "0300000000000000" "04000000"
            "ffffffff" "02000000" "09000000" "04000000");
}

// Every position in a hashed world's regions is where ds_list_find_index finds the entry in
// shape_list: a triangle or shape listed twice at its first place, one the list lacks at -1.
TEST_F(Cache, RegionPositionsAreEachEntrysFirstPlaceInTheList) {
  Value world = Mixed();
  const Value list = Member(world, "shape_list");
  for (int i = 0; i < 6; ++i) {
    Call(world, "add_triangle", {Reals({i * 30.0, 0, 0, i * 30.0 + 40, 0, 0, i * 30.0, 40, 5})});
    Call(world, "_add_shape", {New("ColmeshSphere", {i * 25.0, 10.0, 0.0, 8.0})});
  }
  Call(world, "subdivide", {20.0});
  Builtin("ds_list_add", {list, At(list, 0)});  // a triangle listed twice
  Builtin("ds_list_add", {list, At(list, 12)});  // and a sphere
  const Value hash = Member(world, "sp_hash");
  const Value stranger = New("ColmeshSphere", {0.0, 0.0, 0.0, 1.0});
  Builtin("ds_list_add", {Builtin("ds_map_find_value", {hash, Builtin("ds_map_find_first", {hash})}), stranger});
  Value b = Written(world);
  const int size = static_cast<int>(kfl::real(Builtin("buffer_tell", {b})));
  auto u32 = [&](int at) { return static_cast<int64_t>(kfl::real(Builtin("buffer_peek", {b, double(at), 5.0}))); };
  // The regions are the body's tail, in the map's order: find where they start
  int tail = 0, regions = 0;
  for (Value key = Builtin("ds_map_find_first", {hash}); !kfl::is_undefined(key); key = Builtin("ds_map_find_next", {hash, key}), ++regions)
    tail += 12 + 4 * Size(Builtin("ds_map_find_value", {hash, key}));
  ASSERT_GT(regions, 10);
  int at = size - tail;
  int checked = 0;
  for (Value key = Builtin("ds_map_find_first", {hash}); !kfl::is_undefined(key); key = Builtin("ds_map_find_next", {hash, key})) {
    const Value region = Builtin("ds_map_find_value", {hash, key});
    const int n = Size(region);
    ASSERT_EQ(u32(at + 8), n);
    at += 12;
    for (int k = n - 1; k >= 0; --k, at += 4, ++checked) {
      const double want = kfl::real(Builtin("ds_list_find_index", {list, At(region, k)}));
      EXPECT_EQ(u32(at), want < 0 ? 0xFFFFFFFFll : static_cast<int64_t>(want)) << Show(key) << " entry " << k;
    }
  }
  EXPECT_EQ(at, size);
  EXPECT_GT(checked, regions);
  Builtin("buffer_delete", {b});
}

TEST_F(Cache, AWorldReadsBackAtSinglePrecision) {
  Value world = Mixed();
  Call(world, "add_shape", {New("ColmeshSphere", {0.1, 0.2, 0.3, 0.7})});
  const std::string before = Shapes(world);
  Value b = Written(world);
  Value back = New("Colmesh");
  EXPECT_EQ(ReadBack(back, b), "true");
  EXPECT_EQ(Shapes(back), before);
  EXPECT_EQ(Show(Member(back, "region_size")), "50");
  EXPECT_NE(Recorded().find("INFO Colmesh._read_from_buffer: Mesh names: meshB, meshA\n"), std::string::npos) << Recorded();
  EXPECT_NE(Recorded().find("with 10 shapes, 2 mesh names"), std::string::npos);
  Value list = Member(back, "shape_list");
  // The owners are fresh meshes of the stored names and groups.
  Value owner = kfl::at(At(list, 0), 12);
  EXPECT_EQ(Show(Member(owner, "name")) + Show(Member(owner, "group")), "meshB0");
  EXPECT_EQ(owner.raw()->m_pObj, Builtin("ds_map_find_value", {Global("ColMeshMeshMap"), S("meshB")}).raw()->m_pObj);
  // 10.1 and 0.1 come back as their float32 roundings.
  EXPECT_EQ(kfl::real(kfl::at(At(list, 2), 3)), static_cast<double>(10.1f));
  Value sphere = At(list, 9);
  EXPECT_EQ(kfl::real(Member(sphere, "x")), static_cast<double>(0.1f));
  Value cube = At(list, 7);
  EXPECT_EQ(Show(Member(cube, "halfX")) + Show(Member(cube, "halfY")) + Show(Member(cube, "halfZ")), "123");
  // The block's matrix ends in 0, 0, 0, 1.
  Value m = Member(At(list, 8), "M");
  EXPECT_EQ(Show(kfl::at(m, 3)) + Show(kfl::at(m, 7)) + Show(kfl::at(m, 11)) + Show(kfl::at(m, 15)), "0001");
  EXPECT_NEAR(kfl::real(kfl::at(m, 12)), 3.0, 1e-6);
  // The hash is built anew: the world's regions list its shapes.
  EXPECT_GT(kfl::real(Builtin("ds_map_size", {Member(back, "sp_hash")})), 0.0);
}

TEST_F(Cache, AnUnhashedWorldRoundTrips) {
  Value world = New("Colmesh");
  Call(world, "add_shape", {New("ColmeshSphere", {1.0, 2.0, 3.0, 4.0})});
  Call(world, "add_triangle", {Reals({0, 0, 0, 1, 0, 0, 0, 1, 0})});
  Value b = Written(world);
  Value back = New("Colmesh");
  EXPECT_EQ(ReadBack(back, b), "true");
  EXPECT_EQ(Shapes(back), Shapes(world));
  EXPECT_EQ(Show(Member(back, "sp_hash")), "-1");
  EXPECT_EQ(Show(Member(back, "region_size")), "0");
}

TEST_F(Cache, RefusedBuffers) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;  // empty: no buffer at all
    const char* message;
    bool cleared;
  };
  auto tagged = [](const char* tag) {
    std::vector<uint8_t> b(tag, tag + std::strlen(tag) + 1);
    b.resize(b.size() + 40, 0);
    return b;
  };
  const std::vector<Case> cases = {
      {"too short", {1, 2, 3, 4, 5}, "ERROR: Attempting to read beyond buffer size.", true},
      {"an older version", tagged("ColMesh v3"), "Error in script readFromBuffer: Trying to load deprecated version cache", true},
  };
  for (const Case& c : cases) {
    Value world = New("Colmesh");
    Call(world, "add_shape", {New("ColmeshSphere", {1.0, 2.0, 3.0, 4.0})});
    Value b = collision_testing::Collision::Written(c.bytes);
    Builtin("buffer_seek", {b, 0.0, 0.0});
    Recorded().clear();
    EXPECT_EQ(Show(Call(world, "_read_from_buffer", {b})), "false") << c.what;
    EXPECT_EQ(Recorded(), std::string(c.message) + "\n") << c.what;
    EXPECT_EQ(Size(Member(world, "shape_list")), c.cleared ? 0 : 1) << c.what;
    Builtin("buffer_delete", {b});
  }
  Value world = New("Colmesh");
  Recorded().clear();
  EXPECT_EQ(Show(Call(world, "_read_from_buffer", {Value()})), "false");
  EXPECT_EQ(Show(Call(world, "_read_from_buffer", {99.0})), "false");
  EXPECT_EQ(Recorded(), "ERROR Colmesh._read_from_buffer: Invalid buffer provided\nERROR Colmesh._read_from_buffer: Invalid buffer provided\n");
  EXPECT_EQ(Error(world, "_write_to_buffer", {99.0}), "ERROR Colmesh._write_to_buffer: Invalid buffer provided: 99");
  EXPECT_EQ(Error(world, "_write_to_buffer"), "ERROR Colmesh._write_to_buffer: Invalid buffer provided: -1");
  EXPECT_EQ(LiveBuffers(), live_);
}

// ---------------------------------------------------------------- files

TEST_F(Cache, SaveAndLoad) {
  Value world = Mixed();
  // The subdivision reports to the same hook, with its time.
  EXPECT_EQ(Recorded().rfind("Colmesh.subdivide: Generated spatial hash with 8 regions in ", 0), 0u) << Recorded();
  Recorded().clear();
  const std::string shapes = Shapes(world);
  EXPECT_EQ(Show(Call(world, "save", {S("world.cm")})), "true");
  EXPECT_TRUE(FileExists("world.cm"));
  EXPECT_EQ(Recorded().substr(0, Recorded().find('\n')), "INFO Colmesh.save: Starting to save a colmesh cache...");
  EXPECT_NE(Recorded().find("INFO Colmesh.save: Saved a colmesh cache with path: 'world.cm', size: "), std::string::npos);
  // The file holds exactly the written bytes.
  EXPECT_EQ(FileHex("world.cm"), Hex(Written(world)));
  Value back = New("Colmesh");
  Recorded().clear();
  EXPECT_EQ(Show(Call(back, "load", {S("world.cm")})), "true");
  EXPECT_EQ(Shapes(back), shapes);
  EXPECT_NE(Recorded().find("Colmesh successfully loaded from save file: world.cm\n"), std::string::npos);
  EXPECT_TRUE(FileExists("world.cm"));
  EXPECT_EQ(LiveBuffers(), live_ + 1);  // Written's
}

TEST_F(Cache, SaveRules) {
  Value world = EmptyHashed();
  Recorded().clear();  // the subdivision's report
  File("old.cm", {1, 2, 3});
  EXPECT_EQ(Show(Call(world, "save", {S("old.cm")})), "false");
  EXPECT_EQ(FileHex("old.cm"), "010203");
  EXPECT_EQ(Recorded(),
            "INFO Colmesh.save: Starting to save a colmesh cache...\n"
            "INFO Colmesh.save: File with given path already exists: old.cm\n"
            "INFO Colmesh.save: Not overwriting existing file with path: old.cm\n");
  Recorded().clear();
  EXPECT_EQ(Show(Call(world, "save", {S("old.cm"), false, true})), "true");
  EXPECT_EQ(FileHex("old.cm").size(), 2u * 51);
  // The file goes only once the world is written.
  const size_t exists = Recorded().find("INFO Colmesh.save: File with given path already exists: old.cm\n");
  const size_t wrote = Recorded().find("INFO Colmesh._write_to_buffer: Wrote colmesh to buffer (size 51 bytes)");
  const size_t deleted = Recorded().find("INFO Colmesh.save: Deleting existing file with path: old.cm\n");
  EXPECT_TRUE(exists < wrote && wrote < deleted && deleted != std::string::npos) << Recorded();
  Recorded().clear();
  EXPECT_EQ(Show(Call(world, "save", {123.0})), "false");
  EXPECT_FALSE(FileExists("123"));
  EXPECT_EQ(Recorded(),
            "INFO Colmesh.save: Starting to save a colmesh cache...\n"
            "ERROR Colmesh.save: ERROR Colmesh.save: Path is required and must be a string, you provided: 123\n");
  EXPECT_EQ(LiveBuffers(), live_);
}

TEST_F(Cache, LoadRules) {
  Value world = New("Colmesh");
  Call(world, "add_shape", {New("ColmeshSphere", {1.0, 2.0, 3.0, 4.0})});
  EXPECT_EQ(Show(Call(world, "load")), "false");
  EXPECT_EQ(Show(Call(world, "load", {S("absent.cm")})), "false");
  EXPECT_EQ(Size(Member(world, "shape_list")), 1);
  EXPECT_EQ(Recorded(), "WARN Colmesh.load: File path arg is required to load colmesh!\nWARN Colmesh.load: Could not find file: absent.cm\n");
  File("short.cm", {1, 2, 3, 4, 5});
  Recorded().clear();
  EXPECT_EQ(Show(Call(world, "load", {S("short.cm")})), "false");
  EXPECT_FALSE(FileExists("short.cm"));
  EXPECT_EQ(Size(Member(world, "shape_list")), 0);
  EXPECT_EQ(Recorded(), "ERROR: Attempting to read beyond buffer size.\nWARN Colmesh.load: Deleted invalid cache file: short.cm\n");
  // An unknown type after a valid record: the reader's error is caught and the world cleared.
  Value disks = EmptyHashed();
  Call(disks, "_add_shape", {New("ColmeshSphere", {1.0, 2.0, 3.0, 4.0})});
  Call(disks, "_add_shape", {New("ColmeshDisk", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 2.0, 0.5})});
  File("disk.cm", WorldBytes(disks));
  Recorded().clear();
  EXPECT_EQ(Show(Call(world, "load", {S("disk.cm")})), "false");
  EXPECT_FALSE(FileExists("disk.cm"));
  EXPECT_EQ(Size(Member(world, "shape_list")), 0);
  EXPECT_NE(Recorded().find("ERROR Colmesh.load: Caught an exception loading buffer from file: disk.cm, exception: "
                            "ERROR Colmesh._read_from_buffer: Encountered unknown shape type: 9\n"),
            std::string::npos)
      << Recorded();
  EXPECT_EQ(LiveBuffers(), live_);
}

TEST_F(Cache, CutOrCorruptedFilesAreRefusedAndDeleted) {
  Value world = Mixed();
  const std::vector<uint8_t> good = WorldBytes(world);
  Value reader = New("Colmesh");
  // Every cut of the file.
  for (size_t n = 0; n < good.size(); ++n) {
    File("cut.cm", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)));
    EXPECT_EQ(Show(Call(reader, "load", {S("cut.cm")})), "false") << n;
    EXPECT_FALSE(FileExists("cut.cm")) << n;
  }
  // Fields overwritten: offsets counted from the file's start.
  const size_t body = 11 + 4 + 2 * (6 + 4) + 8;  // where the body starts
  auto put = [](std::vector<uint8_t> b, size_t at, std::vector<uint8_t> v) {
    std::memcpy(&b[at], v.data(), v.size());
    return b;
  };
  auto real32 = [](float x) {
    std::vector<uint8_t> v(4);
    std::memcpy(v.data(), &x, 4);
    return v;
  };
  // The region size follows the region count, which follows the last record: find it from the end
  // of an unhashed copy of the same world.
  Value copy = Mixed();
  Call(copy, "clear_subdiv");
  const size_t hashAt = WorldBytes(copy).size() - 4 + 4;  // after the region count
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"a huge mesh count", put(good, 11, {0xff, 0xff, 0xff, 0x7f})},
      {"a body size past the end", put(good, body - 8, {0x00, 0x00, 0x00, 0x00, 0x01, 0, 0, 0})},
      {"a body size of 2^63", put(good, body - 8, {0, 0, 0, 0, 0, 0, 0, 0x80})},
      {"a huge shape count", put(good, body, {0xff, 0xff, 0xff, 0xff})},
      {"a mesh index past the names", put(good, body + 9, {7, 0, 0, 0})},
      {"region size 0", put(good, hashAt, real32(0.0f))},
      {"region size -1", put(good, hashAt, real32(-1.0f))},
      {"region size NaN", put(good, hashAt, real32(std::nanf("")))},
      {"region size infinite", put(good, hashAt, real32(INFINITY))},
      // Shapes that a hash would spread over far too many cells: building it would not end.
      {"region size 2^-126", put(good, hashAt, real32(1.17549435e-38f))},
      {"a triangle's corner at 10^30", put(good, body + 13, real32(1e30f))},
      // Cell numbers too large to count in steps of one: the shapes near 0, seen from the centre
      // of a world that reaches 10^30, would be walked for ever.
      {"a sphere at 10^30", put(good, body + 8 + 3 * 41 + 9, real32(1e30f))},
  };
  for (const Case& c : cases) {
    File("bad.cm", c.bytes);
    EXPECT_EQ(Show(Call(reader, "load", {S("bad.cm")})), "false") << c.what;
    EXPECT_FALSE(FileExists("bad.cm")) << c.what;
  }
  EXPECT_EQ(LiveBuffers(), live_);
  // The good file still loads.
  File("good.cm", good);
  EXPECT_EQ(Show(Call(reader, "load", {S("good.cm")})), "true");
}

// The real hook passes nothing on: none of these prints a line.
TEST_F(Cache, TheRealHookPrintsNothing) {
  hook_.reset();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Value world = Mixed();
  Call(world, "save", {S("quiet.cm")});
  Call(world, "save", {S("quiet.cm")});
  Call(world, "save", {123.0});
  Call(New("Colmesh"), "load", {S("quiet.cm")});
  Call(world, "load");
  File("five.cm", {1, 2, 3, 4, 5});
  Call(world, "load", {S("five.cm")});
  const std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.find("Colmesh"), std::string::npos) << out;
  EXPECT_EQ(err.find("Colmesh"), std::string::npos) << err;
  EXPECT_EQ(Recorded(), "");
}

}  // namespace ColmeshCache_test
