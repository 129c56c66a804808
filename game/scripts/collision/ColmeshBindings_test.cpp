// The names the collision library binds, in their order: the globals of its script files'
// bodies and the world's own methods; and the ray callbacks a ray-cast result runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/collision/CollisionTestSupport.h"

struct kfl_globals_ColmeshShape;
struct kfl_globals_ColmeshCollider;
struct kfl_globals_colmesh_global_functions;
struct kfl_methods_Colmesh;

namespace ColmeshBindings_test {

using containers_testing::PredicateCalls;
using containers_testing::Recorded;
using kfl::Value;

// Ray callbacks: each notes its letter and its number of arguments; one throws.
KFL_FN(kfl_Script_t_ray_a) {
  kfl::Frame f(code, self, other, result);
  Recorded() += "a" + std::to_string(argc) + " ";
  return f.ret();
}
KFL_FN(kfl_Script_t_ray_b) {
  kfl::Frame f(code, self, other, result);
  Recorded() += "b" + std::to_string(argc) + " ";
  return f.ret();
}
KFL_FN(kfl_Script_t_ray_throws) {
  kfl::Frame f(code, self, other, result);
  kfl::throw_value(kfl::Value(7.0));
}
// A caller's method: runs the result's callbacks from the caller's code.
KFL_FN(kfl_Script_t_ray_caller) {
  kfl::Frame f(code, self, other, result);
  f.call_on(kfl::Ref(argv[0]), "execute_ray_func"_v, 1.0, 2.0);
  return f.ret();
}

class Bindings : public collision_testing::Collision {
 protected:
  // The names of a file's list, each checked to be bound as a global of its function.
  template <class File>
  std::vector<std::string> Globals() {
    std::vector<std::string> names;
    for (const kfl::GlobalEntry* e = kfl::global_list<File>.first; e; e = e->next) {
      names.push_back(e->name.name());
      EXPECT_TRUE(kfl::is_method_of(Global(e->name.name()), e->function)) << e->name.name();
    }
    return names;
  }
  static int LiveMaps() {
    int32_t n = 0;
    void* const* slots = DsMap_GetPool(&n);
    int live = 0;
    for (int32_t i = 0; i < n; ++i) live += slots[i] != nullptr;
    return live;
  }
};

TEST_F(Bindings, EveryNameInItsOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> expected;
  };
  std::vector<std::string> methods;
  Value world = New("Colmesh");
  for (const kfl::MethodEntry* e = kfl::method_list<::kfl_methods_Colmesh>.first; e; e = e->next) {
    methods.push_back(e->name.name());
    EXPECT_TRUE(kfl::is_method_of(Member(world, e->name.name()), e->function)) << e->name.name();
  }
  const std::vector<Case> cases = {
      {"the shape constructors",
       Globals<::kfl_globals_ColmeshShape>(),
       {"ColmeshShape", "ColmeshMesh", "ColmeshSphere", "ColmeshCapsule", "ColmeshCylinder", "ColmeshCone", "ColmeshTorus",
        "ColmeshDisk", "ColmeshCube", "ColmeshBlock", "ColmeshDynamic", "ColmeshNone"}},
      {"the colliders", Globals<::kfl_globals_ColmeshCollider>(), {"ColmeshCollider", "ColmeshColliderCapsule", "ColmeshRaycastResult"}},
      {"the free functions",
       Globals<::kfl_globals_colmesh_global_functions>(),
       {"colmesh_sphere_intersects_cube", "colmesh_block_intersects_aabb", "colmesh_capsule_get_aabb", "colmesh_debug_message",
        "colmesh_convert_smf", "colmesh_get_key", "colmesh_add_unique", "colmesh_region_capsule_collision"}},
      {"the world's methods",
       methods,
       {"get_debug_text", "subdivide", "add_shape_to_subdiv", "remove_shape_from_subdiv", "clear_subdiv", "clear", "destroy",
        "get_region", "intersects_cube", "get_min_max", "_add_shape", "add_dynamic", "add_shape", "add_mesh", "add_triangle",
        "remove_shape", "capsule_collision", "region_capsule_collision", "get_nearest_point", "region_get_nearest_point",
        "cast_ray_ext", "is_ray_intersection", "region_cast_ray", "expand_boundaries", "get_shape", "constrain_ray", "debug_draw",
        "save", "load", "_write_to_buffer", "_read_from_buffer", "move", "get_regions"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.names, c.expected) << c.what;
}

TEST_F(Bindings, RayCallbacks) {
  // A ray trigger at a point, with a callback (or none).
  auto hit = [&](const Value& result, double x, const char* callback, double group = 4) {
    Value shape = New("ColmeshShape", {group});
    if (callback) SetMember(shape, "ray_func", Predicate(callback));
    Builtin("array_push", {Member(result, "intersections"), Array({x, 0.0, 0.0, 0.0, 0.0, 1.0, shape, 0.5})});
  };
  struct Case {
    const char* what;
    std::vector<std::pair<double, const char*>> hits;  // at x, callback; group 4 each
    bool ray;                                          // the ray [0,0,0,10,0,0] set on the record
    const char* calls;
  };
  const std::vector<Case> cases = {
      {"nothing hit", {}, true, ""},
      {"within the ray's reach, last first", {{1, "ray_a"}, {3, "ray_b"}}, true, "b8 a8 "},
      {"one beyond the reach", {{1, "ray_a"}, {9, "ray_b"}}, true, "a8 "},
      {"no ray: only at the stop", {{4, "ray_a"}, {4.5, "ray_b"}}, false, "a8 "},
      {"an unset callback is passed over", {{1, nullptr}, {2, "ray_b"}}, true, "b8 "},
  };
  for (const Case& c : cases) {
    Value result = New("ColmeshRaycastResult", {4.0, 0.0, 0.0});
    if (c.ray) SetMember(result, "ray", Reals({0, 0, 0, 10, 0, 0}));
    for (const auto& [x, callback] : c.hits) hit(result, x, callback);
    hit(result, 1, "ray_a", 1);  // solid only: never called
    Recorded().clear();
    Call(result, "execute_ray_func", {1.0, 2.0});
    EXPECT_EQ(Recorded(), c.calls) << c.what;
  }
  // The caller's id is the calling object's.
  Value caller = New("ColmeshShape");
  SetMember(caller, "id", 42.0);
  SetMember(caller, "run", Predicate("ray_caller"));
  Value result = New("ColmeshRaycastResult", {4.0, 0.0, 0.0});
  hit(result, 4, "ray_a");
  Recorded().clear();
  Call(caller, "run", {result});
  EXPECT_EQ(Recorded(), "a8 ");
  EXPECT_EQ(Show(Global("ColMeshCallingObject")), "42");
  // A record made with no arguments: its undefined stop is never read, nothing is called, and
  // the caller is still noted.
  Value bare = New("ColmeshRaycastResult");
  EXPECT_EQ(Show(Member(bare, "x")), "undefined");
  SetMember(caller, "id", 43.0);
  Recorded().clear();
  Call(caller, "run", {bare});
  EXPECT_EQ(Recorded(), "");
  EXPECT_EQ(Show(Global("ColMeshCallingObject")), "43");
  // A callback that throws: the error passes, no map stays behind.
  const int maps = LiveMaps();
  Value throwing = New("ColmeshRaycastResult", {4.0, 0.0, 0.0});
  hit(throwing, 4, "ray_throws");
  EXPECT_EQ(Error(throwing, "execute_ray_func"), "7");
  EXPECT_EQ(LiveMaps(), maps);
}

}  // namespace ColmeshBindings_test
