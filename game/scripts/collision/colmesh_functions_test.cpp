// The collision library's free functions: region keys, the unique add, the model conversion,
// the sphere-cube test and the capsule box, the ray-sphere cast and the small maths, and the
// region capsule collision with its nesting counter, restored on every exit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/scripts/collision/CollisionTestSupport.h"

namespace colmesh_functions_test {

using containers_testing::Recorded;
using containers_testing::S;
using kfl::Value;

// t_colmesh_capsule(x, y, z, xup, yup, zup, radius, height) as a shape's capsule_collision:
// records the shape's tag, the depth and the axis; answers the shape's `answer`, or throws
// when it has `throws`.
KFL_FN(kfl_Script_t_colmesh_capsule) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Recorded() += std::string(kfl::text(f["tag"_v])) + "@" +
                      std::to_string(static_cast<int>(kfl::real(f.global("ColMeshRecursionCounter"_v)))) + "(" +
                      std::to_string(static_cast<int>(kfl::real(a[3]))) + std::to_string(static_cast<int>(kfl::real(a[4]))) +
                      std::to_string(static_cast<int>(kfl::real(a[5]))) + ") ";
  if (kfl::truthy(f["throws"_v])) kfl::throw_value(kfl::Value(containers_testing::S("shape failed")));
  return f.ret(f["answer"_v]);
}

class Functions : public collision_testing::Collision {
 protected:
  Value List(const std::vector<double>& values) {
    Value l = Builtin("ds_list_create");
    for (double v : values) Builtin("ds_list_add", {l, v});
    return l;
  }
  std::string ListText(const Value& l) {
    std::string out;
    const int n = static_cast<int>(Builtin("ds_list_size", {l}).raw()->m_real);
    for (int i = 0; i < n; ++i) out += (i ? "," : "") + Show(Builtin("ds_list_find_value", {l, static_cast<double>(i)}));
    return out;
  }
  // A spy shape for the region walk.
  Value Spy(const char* tag, bool answer, bool throws = false) {
    Value s = New("ColmeshShape");
    SetMember(s, "capsule_collision", Predicate("colmesh_capsule"));
    SetMember(s, "tag", S(tag));
    SetMember(s, "answer", answer);
    SetMember(s, "throws", throws);
    return s;
  }
  std::string Bytes(int32_t buffer) {
    std::string out;
    IBuffer* b = Buffer_Get(buffer);
    for (int32_t i = 0; i < b->m_size; ++i) out += std::to_string(b->Data()[i]) + ",";
    return out;
  }
};

TEST_F(Functions, RegionKeysAndUniqueAdd) {
  struct Key {
    std::vector<Value> cell;
    const char* key;
  };
  const std::vector<Key> keys = {
      {{3.0, -1.0, 0.0}, "3,-1,0"}, {{0.0, 0.0, 0.0}, "0,0,0"}, {{2.5, -1.0, 0.0}, "2.50,-1,0"}, {{1.0, 2.0}, "1,2,undefined"}};
  for (const Key& k : keys) EXPECT_EQ(Show(Script("colmesh_get_key", k.cell)), k.key);

  struct Merge {
    std::vector<double> target, source;
    const char* after;
  };
  const std::vector<Merge> merges = {{{}, {1, 2, 2}, "1,2,2"}, {{5}, {1, 2, 1, 5, 3}, "5,3,1,2"}, {{4}, {}, "4"}};
  for (const Merge& m : merges) {
    Value target = List(m.target), source = List(m.source);
    const std::string before = ListText(source);
    EXPECT_EQ(Show(Script("colmesh_add_unique", {target, source})), "true");
    EXPECT_EQ(ListText(target), m.after);
    EXPECT_EQ(ListText(source), before);
  }
}

TEST_F(Functions, ModelConversionKeepsTheFirst36BytesOfEachVertex) {
  auto pattern = [](int32_t size, int base) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(base + i);
    return Written(bytes);
  };
  const int buffers = LiveBuffers();
  const int32_t b88 = pattern(88, 0), b44 = pattern(44, 100);
  auto convert = [&](std::vector<double> parts) {
    Value model = New("ColmeshShape");
    SetMember(model, "mBuff", Reals(parts));
    return static_cast<int32_t>(Script("colmesh_convert_smf", {model}).raw()->m_real);
  };
  std::string want;
  for (int i : {0, 44}) {
    for (int j = 0; j < 36; ++j) want += std::to_string(i + j) + ",";
  }
  const int32_t one = convert({double(b88)});
  EXPECT_EQ(Bytes(one), want);
  const int32_t two = convert({double(b44), double(b88)});
  EXPECT_EQ(Buffer_Get(two)->m_size, 108);
  EXPECT_EQ(Bytes(two).substr(0, 4), "100,");
  const int32_t none = convert({});
  EXPECT_EQ(Buffer_Get(none)->m_size, 0);
  EXPECT_EQ(Buffer_Get(b88)->m_size, 88);
  // The converted buffer makes one triangle of a mesh.
  Value mesh = New("ColmeshMesh", {S("smf"), double(two)});
  EXPECT_EQ(Show(Builtin("array_length", {Member(mesh, "triangles")})), "1");
  for (int32_t b : {b88, b44, one, two, none}) Buffer_Free(b);
  EXPECT_EQ(LiveBuffers(), buffers);
}

TEST_F(Functions, SphereCubeAndCapsuleBox) {
  struct Case {
    std::vector<double> args;  // x, y, z, radius, hsize, cx, cy, cz
    const char* answer;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0, 1, 1, 0, 0, 0}, "true"},      {{0, 0, 0, 0, 1, 0, 0, 0}, "false"},  // centre inside; radius 0
      {{3, 0, 0, 2, 1, 0, 0, 0}, "false"},     {{3, 0, 0, 2.01, 1, 0, 0, 0}, "true"},  // touching a face; just past it
      {{-3, 0, 0, 2.01, 1, 0, 0, 0}, "true"},  {{1, 0, 0, 0.001, 1, 0, 0, 0}, "false"},  // on a face plane: r² within ε
      {{2, 2, 2, 1.73, 1, 0, 0, 0}, "false"},  {{2, 2, 2, 1.74, 1, 0, 0, 0}, "true"},  // beyond a corner: √3
      {{12, 10, 10, 1.5, 1, 10, 10, 10}, "true"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Show(Script("colmesh_sphere_intersects_cube", std::vector<Value>(c.args.begin(), c.args.end()))), c.answer)
        << Show(Reals(c.args));

  const Value u;
  Value box = Script("colmesh_capsule_get_aabb", {0.0, 0.0, 0.0, u, u, u, 1.0, 2.0});
  EXPECT_EQ(Show(box), "[-1,-1,-1,1,1,3]");
  Value down = Script("colmesh_capsule_get_aabb", {0.0, 0.0, 0.0, 0.0, 0.0, -1.0, 1.0, 2.0});
  EXPECT_EQ(Show(down), "[-1,-1,-3,1,1,1]");
  EXPECT_EQ(box.raw()->m_pArray, down.raw()->m_pArray);
  // The axis is not normalised: its length multiplies the height.
  EXPECT_EQ(Show(Script("colmesh_capsule_get_aabb", {10.0, 0.0, 5.0, 2.0, -1.0, 0.0, 0.5, 3.0})), "[9.5,-3.5,4.5,16.5,0.5,5.5]");
}

TEST_F(Functions, RaySphereAndSmallMaths) {
  const Value u;
  struct Case {
    std::vector<double> ray;  // x1, y1, z1, x2, y2, z2 against the unit sphere at the origin
    Value doublesided;
    const char* t;
  };
  const std::vector<Case> cases = {
      {{0, 0, -2, 0, 0, 2}, u, "0.25"},
      {{0, 0, 0, 0, 0, 2}, false, "-1"},    {{0, 0, 0, 0, 0, 2}, true, "0.5"},  // from the centre: only double-sided
      {{0, 0, 0, 0, 0, 0.5}, true, "2"},     // leaves beyond the ray's end
      {{0, 0, 2, 0, 0, 3}, false, "-1"},    {{0, 0, 2, 0, 0, 3}, true, "-1"},  // behind the start
      {{0, 0, -2, 0, 0, -1.5}, u, "-1"},     // entered beyond the end
      {{2, 0, -2, 2, 0, 2}, u, "-1"},        // passes beside it
      {{0, 0, -1, 0, 0, 1}, u, "0"},         // starts on the surface pointing in
      {{0, 0, -2, 0, 0, -2}, true, "-1"},    // no length
      {{0, 0, 0.5, 0, 0, 0.5}, true, "-1"},  // no length, inside
  };
  for (const Case& c : cases) {
    std::vector<Value> args = {0.0, 0.0, 0.0, 1.0};
    args.insert(args.end(), c.ray.begin(), c.ray.end());
    args.push_back(c.doublesided);
    EXPECT_EQ(Show(Script("colmesh_cast_ray_sphere", args)), c.t) << Show(Reals(c.ray));
  }
  EXPECT_EQ(Show(Script("colmesh_vector_square", {3.0, 4.0, 12.0})), "169");
  std::vector<double> m(16);
  for (int i = 0; i < 16; ++i) m[i] = i;
  Value t = Script("colmesh_matrix_transpose", {Reals(m)});
  EXPECT_EQ(Show(t), "[0,4,8,12,1,5,9,13,2,6,10,14,3,7,11,15]");
  EXPECT_EQ(Show(Script("colmesh_matrix_transpose", {t})), Show(Reals(m)));
}

TEST_F(Functions, RegionCapsuleCollisionWalksFromTheLastEntry) {
  Value world = New("Colmesh");
  const Value u;
  auto collide = [&](const Value& region, std::vector<Value> capsule) {
    capsule.insert(capsule.begin(), region);
    return Show(Call(world, "region_capsule_collision_of", capsule));
  };
  // The function runs with a world as self: a method of the world for the test's calls.
  SetMember(world, "region_capsule_collision_of", Builtin("method", {world, Global("colmesh_region_capsule_collision")}));

  struct Case {
    std::vector<bool> answers;  // entries A, B, C in the order added
    const char* result;
    const char* asked;
  };
  const std::vector<Case> cases = {
      {{false, false, true}, "true", "C@1(001) "},
      {{true, false, false}, "true", "C@1(001) B@1(001) A@1(001) "},
      {{false, false, false}, "false", "C@1(001) B@1(001) A@1(001) "},
      {{}, "false", ""},
  };
  for (const Case& c : cases) {
    Value region = Builtin("ds_list_create");
    const char* tags[] = {"A", "B", "C"};
    for (size_t i = 0; i < c.answers.size(); ++i) Builtin("ds_list_add", {region, Spy(tags[i], c.answers[i])});
    Recorded().clear();
    EXPECT_EQ(collide(region, {0.0, 0.0, 0.0, u, u, u, 1.0, 2.0}), c.result);
    EXPECT_EQ(Recorded(), c.asked);
    EXPECT_EQ(Show(Global("ColMeshRecursionCounter")), "0");
  }

  // Given axes reach the shapes as they are; no region is no collision.
  Value region = Builtin("ds_list_create");
  Builtin("ds_list_add", {region, Spy("A", false)});
  Recorded().clear();
  EXPECT_EQ(collide(region, {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 2.0}), "false");
  EXPECT_EQ(Recorded(), "A@1(100) ");
  EXPECT_EQ(collide(u, {0.0, 0.0, 0.0}), "false");

  // At depth 8 nothing is asked; at 7 the shapes run at 8.
  Builtin("ds_list_add", {region, Spy("B", true)});
  Recorded().clear();
  SetGlobal("ColMeshRecursionCounter", 8.0);
  EXPECT_EQ(collide(region, {0.0, 0.0, 0.0}), "false");
  EXPECT_EQ(Recorded(), "");
  SetGlobal("ColMeshRecursionCounter", 7.0);
  EXPECT_EQ(collide(region, {0.0, 0.0, 0.0}), "true");
  EXPECT_EQ(Recorded(), "B@8(001) ");
  EXPECT_EQ(Show(Global("ColMeshRecursionCounter")), "7");

  // A shape that throws: the counter is back where it was when the exception is caught.
  SetGlobal("ColMeshRecursionCounter", 0.0);
  Builtin("ds_list_add", {region, Spy("C", false, true)});
  EXPECT_EQ(Error(world, "region_capsule_collision_of", {region, 0.0, 0.0, 0.0}), "shape failed");
  EXPECT_EQ(Show(Global("ColMeshRecursionCounter")), "0");

  // A triangle entry asks its mesh, with the mesh's triangle set to the entry.
  Value mesh = New("ColmeshMesh", {S("walk")});
  SetMember(mesh, "capsule_collision", Predicate("colmesh_capsule"));
  SetMember(mesh, "tag", S("M"));
  SetMember(mesh, "answer", true);
  SetMember(mesh, "throws", false);
  Value triangles = Builtin("ds_list_create");
  Value entry = Entry({0, 0, 0, 1, 0, 0, 0, 1, 0}, mesh);
  Builtin("ds_list_add", {triangles, entry});
  Recorded().clear();
  EXPECT_EQ(collide(triangles, {0.0, 0.0, 0.0}), "true");
  EXPECT_EQ(Recorded(), "M@1(001) ");
  EXPECT_EQ(Member(mesh, "triangle").raw()->m_pArray, entry.raw()->m_pArray);
}

TEST_F(Functions, BlockAgainstBox) {
  struct Case {
    const char* what;
    std::vector<double> matrix;  // translation, then the scales of matrix_build
    std::vector<double> box;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"a box touching the unit block", {0, 0, 0, 1, 1, 1}, {0.5, 0.5, 0.5, 2, 2, 2}, "true"},
      {"a box beside it", {0, 0, 0, 1, 1, 1}, {5, 5, 5, 6, 6, 6}, "false"},
      {"a box holding the whole block", {0, 0, 0, 1, 1, 1}, {-3, -3, -3, 3, 3, 3}, "true"},
      {"a box inside a block of 10", {0, 0, 0, 10, 10, 10}, {1, 1, 1, 2, 2, 2}, "true"},
      {"a box on the surface within epsilon", {0, 0, 0, 1, 1, 1}, {1.000001, -0.5, -0.5, 2, 0.5, 0.5}, "true"},
      {"a block moved away", {10, 0, 0, 1, 1, 1}, {0.5, 0.5, 0.5, 2, 2, 2}, "false"},
      {"a long block reaching the box", {0, 0, 0, 4, 0.5, 0.5}, {3, -0.1, -0.1, 5, 0.1, 0.1}, "true"},
  };
  for (const Case& c : cases) {
    const std::vector<double>& m = c.matrix;
    Value M = Builtin("matrix_build", {m[0], m[1], m[2], 0.0, 0.0, 0.0, m[3], m[4], m[5]});
    std::vector<Value> args = {M};
    for (double v : c.box) args.push_back(v);
    EXPECT_EQ(Show(Script("colmesh_block_intersects_aabb", args)), c.expected) << c.what;
  }
  // A second matrix uses only its own inverse: the big block then the unit one.
  Value big = Builtin("matrix_build", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 10.0, 10.0, 10.0});
  Value unit = Builtin("matrix_build_identity");
  EXPECT_EQ(Show(Script("colmesh_block_intersects_aabb", {big, 5.0, 5.0, 5.0, 6.0, 6.0, 6.0})), "true");
  EXPECT_EQ(Show(Script("colmesh_block_intersects_aabb", {unit, 5.0, 5.0, 5.0, 6.0, 6.0, 6.0})), "false");
  EXPECT_EQ(Show(Script("colmesh_block_intersects_aabb", {big, 5.0, 5.0, 5.0, 6.0, 6.0, 6.0})), "true");
  EXPECT_EQ(Global("colmesh_block_intersects_aabb").kind(), VALUE_OBJECT);
}

}  // namespace colmesh_functions_test
