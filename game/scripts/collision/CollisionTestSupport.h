#pragma once
// The collision tests' fixture: the vectors' fixture with the buffer built-ins and the
// collision library's script files, model buffers made from coordinates, and counts of
// the live data structures and buffers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "drawing/DrawBuiltins.h"
#include "game/scripts/vectors/VectorTestSupport.h"
#include "input/OSServices.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "library/ds/DS_Registry.h"
#include "library/file/FileTestSupport.h"
#include "script/Variables.h"

namespace collision_testing {

using kfl::Value;

// The model file the tests name, for the game's OBJ reader: one triangle that reads as the
// vertices (0,0,0), (1,0,0), (0,1,0) in that order (corners reversed, y and z swapped).
inline constexpr const char* kWedgeObj = "v 0 0 0\nv 1 0 0\nv 0 0 1\nf 3 2 1\n";

class Collision : public vectors_testing::Vectors {
 protected:
  filetest::GameFolders folders_;  // the working folder while a test runs, with the model file
  void SetUp() override {
    Builtins_Register_Buffers();
    Builtins_Register_OS();     // get_timer
    Builtins_Register_Files();  // filename_name
    Builtins_Register_Draw();  // colour_get_red and the rest, for the OBJ reader
    filetest::GameFolders::Write(folders_.game + "/wedge.obj", kWedgeObj);
    for (const char* body : {"kfl_GlobalScript_ColmeshShape", "kfl_GlobalScript_colmesh_global_functions",
                             "kfl_GlobalScript_colmesh_math", "kfl_GlobalScript_Colmesh",
                             "kfl_GlobalScript_ColmeshCollider"})
      h.AddGlobalScriptEntry(body);
    Vectors::SetUp();
  }
  // The structures a test made (worlds' lists holding its arrays) go while those arrays live.
  void TearDown() override {
    DsAll_Destroy();
    Vectors::TearDown();
  }

  // new on a constructor, which must end in a script exception: its text.
  std::string NewError(const char* constructor, std::vector<Value> args) {
    args.insert(args.begin(), Value(kfl::Ref(h.Global()->FindSlotByName(constructor))));
    std::vector<RValue*> p;
    for (Value& v : args) p.push_back(v.raw());
    Value out;
    try {
      CallBuiltinByIndex(G(), G(), out.raw(), static_cast<int>(p.size()), Function_FindBuiltin("@@NewKFLObject@@"), p.data());
    } catch (const ZQKFLException& e) {
      Exception_FinishCatch();
      return e.IsErrorStruct() ? e.MemberText("message") : Show(Value(kfl::Ref(e.Value())));
    }
    return "(no error)";
  }
  Value Script(const char* name, std::vector<Value> args = {}) { return Call(GlobalValue(), name, args); }
  Value Global(const char* name) { return Member(GlobalValue(), name); }
  Value Reals(const std::vector<double>& values) { return Array(std::vector<Value>(values.begin(), values.end())); }

  // A model buffer of 36-byte vertices holding the given positions (three floats each, the
  // other 24 bytes zero), with `extra` bytes more at its end.
  static int32_t ModelBuffer(const std::vector<float>& xyz, int32_t extra = 0) {
    const size_t vertices = xyz.size() / 3;
    std::vector<uint8_t> bytes(36 * vertices + static_cast<size_t>(extra), 0);
    for (size_t i = 0; i < vertices; ++i) std::memcpy(&bytes[36 * i], &xyz[3 * i], 12);
    return Written(bytes);
  }
  // A fixed buffer written with the bytes, as buffer_write would fill it.
  static int32_t Written(const std::vector<uint8_t>& bytes) {
    const int32_t b = Buffer_Create(static_cast<int32_t>(bytes.size()), 0, 1);
    Buffer_WriteBlockByIndex(b, bytes.data(), static_cast<int32_t>(bytes.size()));
    return b;
  }
  // A 13-element triangle entry of the mesh, normal (0, 0, 1).
  Value Entry(const std::vector<double>& corners, const Value& mesh) {
    Value e = Reals(corners);
    for (double n : {0.0, 0.0, 1.0}) Builtin("array_push", {e, n});
    Builtin("array_push", {e, mesh});
    return e;
  }

  // A member the struct does not have reads unset (or undefined).
  static bool Missing(const Value& v) { return v.kind() == VALUE_UNDEFINED || v.kind() == VALUE_UNSET; }
  bool Exists(const Value& index, double type) { return Builtin("ds_exists", {index, type}).raw()->m_real > 0.5; }
  // Thirty overlapping triangles in two meshes ("a", "b") over a 5 x 3 grid; when `throughCalls`
  // the world is given the written-out get_shape ("world_get_shape", in Colmesh_test.cpp), so that
  // it is walked through its calls, to compare with a world its fast paths read in place.
  Value TriangleWorld(Value (&meshes)[2], bool throughCalls) {
    Value world = New("Colmesh");
    meshes[0] = New("ColmeshMesh", {containers_testing::S("a")});
    meshes[1] = New("ColmeshMesh", {containers_testing::S("b")});
    if (throughCalls) SetMember(world, "get_shape", Predicate("world_get_shape"));
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 3; ++j) {
        const double x0 = 12.0 * i - 3, y0 = 11.0 * j - 2, z = std::sin(i + 2.0 * j) * 3;
        Call(world, "add_triangle", {Reals({x0, y0, z, x0 + 17, y0 + 2, -z, x0 + 4, y0 + 15, z * 0.5}), meshes[(i + j) % 2]});
        Call(world, "add_triangle", {Reals({x0 + 17, y0 + 2, -z, x0 + 19, y0 + 14, z, x0 + 4, y0 + 15, 1 - z}), meshes[i % 2]});
      }
    return world;
  }
};


// A recorded number rounded to six places, so that single-precision residues go (and -0 is 0).
inline std::string Num(const RValue* v) {
  switch (v->m_kind & kKindMask) {
    case VALUE_REAL: {
      char b[32];
      const double r = std::round(v->m_real * 1e6) / 1e6;
      std::snprintf(b, sizeof b, "%.15g", r == 0 ? 0.0 : r);
      return b;
    }
    case VALUE_BOOL:
      return v->m_real > 0.5 ? "true" : "false";
    case VALUE_OBJECT:
      return "{struct}";
    case VALUE_UNDEFINED:
      return "undefined";
    case VALUE_ARRAY: {
      std::string out = "[";
      for (int i = 0; i < v->m_pArray->Length(); ++i) out += (i ? "," : "") + Num(v->m_pArray->At(i));
      return out + "]";
    }
    default:
      return "?";
  }
}
inline std::string Num(const Value& v) { return Num(v.raw()); }

// A stand-in for a capsule collider that records every push a shape hands it: a struct with the
// collider's members (position, unit up axis, radius, height, slope, maxdp) whose `displace` is
// the collider's own rule (kfl_Script_t_col_displace, in ColmeshCylinder_test.cpp): each call
// is noted in Recorded() as "displace(dx,dy,dz) ", then the collider moves as a character
// collider does and answers true (false for a push of no length).
class RecordingCollider : public Collision {
 protected:
  Value Collider(std::vector<double> at, double radius, double height = 0, std::vector<double> up = {0, 0, 1},
                 double slope = 0.7) {
    Value col = New("ColmeshShape");
    const char* xyz[] = {"x", "y", "z"};
    const char* ups[] = {"xup", "yup", "zup"};
    for (int k = 0; k < 3; ++k) {
      SetMember(col, xyz[k], at[k]);
      SetMember(col, ups[k], up[k]);
    }
    SetMember(col, "radius", radius);
    SetMember(col, "height", height);
    SetMember(col, "slope", slope);
    SetMember(col, "maxdp", -1.0);
    SetMember(col, "nx", 0.0);
    SetMember(col, "ny", 0.0);
    SetMember(col, "nz", 0.0);
    SetMember(col, "is_on_ground", false);
    SetMember(col, "collision", false);
    SetMember(col, "displace", Predicate("col_displace"));
    return col;
  }
  // A method called with reals, Recorded() emptied first: its answer as Num shows it.
  std::string Ask(const Value& shape, const char* method, const std::vector<double>& args) {
    containers_testing::Recorded().clear();
    return Num(Call(shape, method, std::vector<Value>(args.begin(), args.end())));
  }
  static bool Same(const Value& a, const Value& b) { return a.raw()->m_pArray == b.raw()->m_pArray; }
  // The collider's position as reals.
  std::vector<double> At(const Value& col) {
    std::vector<double> p;
    for (const char* m : {"x", "y", "z"}) p.push_back(Member(col, m).raw()->m_real);
    return p;
  }
  // The collider's pass over the solid shapes near it, nearest first, up to `passes` times
  // until a pass moves nothing: each shape's reference point (for a collider of some height),
  // its priority at 1.2 times the radius, then its push.
  void Avoid(const Value& world, const Value& col, int passes = 3) {
    for (int pass = 0; pass < passes; ++pass) {
      const std::vector<double> p = At(col);
      const double r = Member(col, "radius").raw()->m_real, hgt = Member(col, "height").raw()->m_real;
      Value up[3] = {Member(col, "xup"), Member(col, "yup"), Member(col, "zup")};
      Value box = Script("colmesh_capsule_get_aabb", {p[0], p[1], p[2], up[0], up[1], up[2], r, hgt});
      Value region = Call(world, "get_region", {box});
      if (kfl::is_undefined(region)) return;
      std::vector<std::pair<double, Value>> near;
      const int n = static_cast<int>(Builtin("ds_list_size", {region}).raw()->m_real);
      for (int i = 0; i < n; ++i) {
        Value shape = Builtin("ds_list_find_value", {region, double(i)});
        if ((static_cast<int64_t>(kfl::real(Member(shape, "group"))) & 1) == 0) continue;
        std::vector<double> ref = RefPoint(shape, p, up, hgt);
        const double priority = Call(shape, "get_priority", {ref[0], ref[1], ref[2], r * 1.2}).raw()->m_real;
        if (priority >= 0) near.emplace_back(priority, shape);
      }
      std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      bool moved = false;
      for (auto& [priority, shape] : near) {
        std::vector<double> ref = RefPoint(shape, At(col), up, hgt);
        moved |= kfl::truthy(Call(shape, "displace_sphere", {col, ref[0], ref[1], ref[2], r}));
      }
      if (!moved) return;
    }
  }

 private:
  std::vector<double> RefPoint(const Value& shape, const std::vector<double>& p, Value* up, double height) {
    if (height == 0) return p;
    Value ref = Call(shape, "capsule_get_ref", {p[0], p[1], p[2], up[0], up[1], up[2], height});
    return {kfl::real(kfl::at(ref, 0)), kfl::real(kfl::at(ref, 1)), kfl::real(kfl::at(ref, 2))};
  }
};

// The recording collider with the checks that every shape's tests make: a ray cast's answer,
// and colliders pushed off a shape that a world holds, and the world's rays stopped by it.
class ShapeChecks : public RecordingCollider {
 protected:
  // The hit without the shape (checked to be `shape`), or false; the ray is left as it was and
  // every hit is a new array.
  std::string Hit(const Value& shape, const std::vector<double>& r) {
    Value ray = Reals(r);
    const std::string before = Num(ray);
    Value hit = Call(shape, "cast_ray", {ray});
    EXPECT_EQ(Num(ray), before);
    if (hit.kind() != VALUE_ARRAY) return Num(hit);
    EXPECT_EQ(hit.raw()->m_pArray->Length(), 8);
    EXPECT_EQ(kfl::at(hit, 6).raw()->m_pObj, shape.raw()->m_pObj);
    EXPECT_FALSE(Same(hit, Call(shape, "cast_ray", {ray, 1.0})));
    Value shown = Builtin("array_create", {0.0});
    for (int i : {0, 1, 2, 3, 4, 5, 7}) Builtin("array_push", {shown, kfl::at(hit, i)});
    return Num(shown);
  }
  struct Placed {
    const char* what;
    std::vector<double> at;
    double height;
    std::vector<double> end;
  };
  // Each collider, of the radius, where the world's pushes leave it.
  void ExpectPushedTo(const Value& world, double radius, const std::vector<Placed>& cases) {
    for (const Placed& c : cases) {
      Value col = Collider(c.at, radius, c.height);
      Avoid(world, col);
      const std::vector<double> p = At(col);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], c.end[k], 1e-4) << c.what;
      EXPECT_EQ(Show(Member(col, "collision")), "true") << c.what;
    }
  }
  // The world's ray stops at the shape, with the hit's member `axis` at `at`.
  void ExpectWorldHit(const Value& world, const std::vector<double>& ray, const char* axis, double at, const Value& shape) {
    Value r = Call(world, "cast_ray_ext", std::vector<Value>(ray.begin(), ray.end()));
    EXPECT_EQ(Show(Member(r, "is_hit")), "true");
    EXPECT_NEAR(Member(r, axis).raw()->m_real, at, 1e-4);
    EXPECT_EQ(Member(r, "struct").raw()->m_pObj, shape.raw()->m_pObj);
  }
};

}  // namespace collision_testing
