// libFuzzer target: the collision cache as the level reads it. The input is the cache file; a
// world of the game's collision scripts loads it with `load` (the file read, its bytes rebuilt
// into shapes and a spatial hash, a file that does not rebuild it deleted). Whatever the bytes,
// the load answers, leaves no buffer behind and lets no error out. The scripts run under the
// script harness with the built-ins they call, without a data file; one world loads every input,
// and between inputs the meshes the file named leave the mesh map and the collector runs. The seeds are worlds the writer
// made, whole, cut short and damaged. Build with clang (the fuzz preset).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "animation/AnimationBuiltins.h"
#include "animation/AssetLookup.h"
#include "drawing/DrawBuiltins.h"
#include "game/fuzz/FuzzGame.h"
#include "game/support/kfl.h"
#include "graphics/GraphicsBuiltins.h"
#include "input/OSServices.h"
#include "library/LibraryBuiltins.h"
#include "library/buffer/BufferTable.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ZQObject.h"
#include "script/Code.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "script/ScriptException.h"
#include "script/VariableNames.h"
#include "script/Variables.h"
#include "testing/FuzzSeeds.h"
#include "testing/ScriptTestSupport.h"

namespace {

using kfl::Value;

constexpr const char* kFile = "colmesh_fuzz.cm";

using fuzzgame::Text;

// The collision scripts prepared once, with a save area of their own that holds the file.
class Scripts {
 public:
  Scripts() {
    fuzzgame::StartGame("kf_colmesh_fuzz");
    Builtins_Register_Types();
    Builtins_Register_Strings();
    Builtins_Register_Arrays();
    Builtins_Register_Math();
    Builtins_Register_Random();
    Builtins_Register_DataStructures();
    Builtins_Register_Misc(2);
    Builtins_Register_Resources();
    Builtins_Register_MatrixBuilders();
    Builtins_Register_Buffers();
    Builtins_Register_OS();
    Builtins_Register_Files();
    Builtins_Register_Draw();
    Asset_RegisterKind(kAssetScript, {Script_Exists, Script_GetName, Script_FindByName});
    for (kfl::Code* c = kfl::Code_First(); c; c = c->next)
      if (c->kind == kfl::Kind::Script || c->kind == kfl::Kind::Constructor)
        h_.AddScriptEntry(c->name(), c->kind == kfl::Kind::Constructor);
    for (const char* body : {"kfl_GlobalScript_Vectors", "kfl_GlobalScript_ColmeshShape",
                             "kfl_GlobalScript_colmesh_global_functions", "kfl_GlobalScript_colmesh_math",
                             "kfl_GlobalScript_Colmesh", "kfl_GlobalScript_ColmeshCollider"})
      h_.AddGlobalScriptEntry(body);
    kfl::Code_ResetBound();
    if (!h_.Prepare()) std::abort();
    h_.SetErrorsThrow(true);
    World();
    meshes_ = MeshNames();
  }

  Value Builtin(const char* name, std::vector<Value> args = {}) { return fuzzgame::Builtin(h_, name, std::move(args)); }
  Value New(const char* constructor, std::vector<Value> args = {}) {
    args.insert(args.begin(), Value(kfl::Ref(h_.Global()->FindSlotByName(constructor))));
    return Builtin("@@NewKFLObject@@", args);
  }
  Value Call(const Value& object, const char* method, std::vector<Value> args = {}) {
    std::vector<RValue*> p;
    for (Value& v : args) p.push_back(v.raw());
    const RValue* slot = object.raw()->m_pObj->FindMemberInChain(Code_Variable_FindAlloc(method));
    if (!slot) std::abort();
    Value out;
    auto* self = reinterpret_cast<CInstance*>(object.raw()->m_pObj);
    CallMethodValue(self, self, out.raw(), static_cast<int>(p.size()), const_cast<RValue*>(slot), p.data());
    return out;
  }
  void SetGlobal(const char* name, const Value& value) {
    RValue_Assign(ZQObjectBase_CallGetOrCreateSlotRef(h_.Global(), Code_Variable_FindAlloc(name)), value.raw());
  }
  Value Global(const char* name) {
    const RValue* slot = h_.Global()->FindMemberInChain(Code_Variable_FindAlloc(name));
    return slot ? Value(kfl::Ref(slot)) : Value();
  }
  Value Reals(const std::vector<double>& values) {
    Value a = Builtin("array_create", {0.0});
    for (double v : values) Builtin("array_push", {a, v});
    return a;
  }

  // A world, kept in a global so that the collector sees it.
  Value World() {
    SetGlobal("t_fuzz_world", New("Colmesh"));
    return Global("t_fuzz_world");
  }
  // The bytes a world writes.
  std::string Written(const Value& world) {
    const Value b = Builtin("buffer_create", {1.0, 1.0, 1.0});
    Call(world, "_write_to_buffer", {b});
    std::string bytes(static_cast<size_t>(kfl::real(Builtin("buffer_tell", {b}))), '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<char>(static_cast<uint8_t>(kfl::real(Builtin("buffer_peek", {b, double(i), 1.0}))));
    Builtin("buffer_delete", {b});
    return bytes;
  }

  // The input as the cache file, loaded by a new world; the meshes it named go afterwards.
  void Load(const uint8_t* data, size_t size) {
    const int32_t b = Buffer_Create(static_cast<int32_t>(size > 0 ? size : 1), 0, 1);
    Buffer_WriteBlockByIndex(b, data, static_cast<int32_t>(size));
    if (size == 0) Builtin("buffer_resize", {double(b), 0.0});
    Builtin("buffer_save", {double(b), Text(kFile)});
    Builtin("buffer_delete", {double(b)});
    const int live = Buffer_CountLive(nullptr, nullptr);
    {
      // One world for every input, as the level keeps one: each load clears it first.
      const Value world = Global("t_fuzz_world");
      try {
        const Value done = Call(world, "load", {Text(kFile)});
        if (done.kind() != VALUE_BOOL) std::abort();
        // A file that was not taken is gone.
        if (!kfl::truthy(done) && kfl::truthy(Builtin("file_exists", {Text(kFile)}))) std::abort();
      } catch (const ZQKFLException&) {
        std::abort();  // load catches what the reader raises
      }
      if (Buffer_CountLive(nullptr, nullptr) != live) std::abort();
      Call(world, "clear");
    }
    ForgetMeshes();
    GC_CollectAll();
  }

 private:
  std::vector<std::string> MeshNames() {
    std::vector<std::string> names;
    const Value map = Global("ColMeshMeshMap");
    for (Value key = Builtin("ds_map_find_first", {map}); !kfl::is_undefined(key);
         key = Builtin("ds_map_find_next", {map, key}))
      names.push_back(kfl::text(key));
    return names;
  }
  // The meshes made since the start leave the map, each with its list.
  void ForgetMeshes() {
    const Value map = Global("ColMeshMeshMap");
    for (const std::string& name : MeshNames()) {
      bool kept = false;
      for (const std::string& k : meshes_) kept = kept || k == name;
      if (kept) continue;
      const Value mesh = Builtin("ds_map_find_value", {map, Text(name)});
      const RValue* list = mesh.raw()->m_pObj->FindMemberInChain(Code_Variable_FindAlloc("shape_list"));
      if (list) Builtin("ds_list_destroy", {Value(kfl::Ref(list))});
      Builtin("ds_map_delete", {map, Text(name)});
    }
  }

  CScriptHarness h_{16, 1024};
  std::vector<std::string> meshes_;  // in the map from the start
};

Scripts& The() {
  static Scripts* scripts = new Scripts();  // lives to the process's end
  return *scripts;
}

}  // namespace

std::vector<std::string> FuzzSeeds() {
  Scripts& s = The();
  // One of every stored kind, triangles of two meshes, a trigger's placeholder, a hash.
  const Value world = s.World();
  const Value a = s.New("ColmeshMesh", {Text("meshA"), Value(), Value(), 1.0});
  const Value b = s.New("ColmeshMesh", {Text("meshB"), Value(), Value(), 0.0});
  s.Call(world, "add_triangle", {s.Reals({0, 0, 0, 10, 0, 0, 0, 10, 0}), b});
  s.Call(world, "add_triangle", {s.Reals({0, 0, 1, 10, 0, 1, 0, 10, 1}), a});
  s.Call(world, "add_shape", {s.New("ColmeshSphere", {1.0, 2.0, 3.0, 4.0})});
  s.Call(world, "add_shape", {s.New("ColmeshSphere", {1.0, 2.0, 3.0, 4.0, 3.0})});
  s.Call(world, "add_shape", {s.New("ColmeshCapsule", {1.0, 2.0, 3.0, 0.0, 0.0, 2.0, 1.5, 6.0})});
  s.Call(world, "add_shape", {s.New("ColmeshCylinder", {-1.0, 2.0, 3.0, 0.0, 1.0, 0.0, 0.5, 3.0})});
  s.Call(world, "add_shape", {s.New("ColmeshTorus", {5.0, 5.0, 5.0, 1.0, 0.0, 0.0, 3.0, 0.5})});
  s.Call(world, "add_shape", {s.New("ColmeshCube", {4.0, 4.0, 4.0, 2.0, 4.0, 6.0})});
  s.Call(world, "add_shape", {s.New("ColmeshBlock", {s.Builtin("matrix_build", {3.0, 2.0, 1.0, 0.0, 0.0, 30.0, 2.0, 3.0, 4.0})})});
  s.Call(world, "subdivide", {50.0});
  const std::string mixed = s.Written(world);
  const Value empty = s.World();
  s.Call(empty, "subdivide", {100.0});
  const std::string bare = s.Written(empty);
  std::vector<std::string> seeds = {mixed, bare, mixed.substr(0, mixed.size() / 2), s.Written(s.World())};
  std::string tag = mixed;
  tag[9] = '3';  // "ColMesh v3"
  seeds.push_back(tag);
  std::string meshes = mixed;
  meshes.replace(11, 4, fuzzseed::U32(0xFFFFFFFFu));  // the mesh count
  seeds.push_back(meshes);
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  The().Load(data, size);
  return 0;
}
