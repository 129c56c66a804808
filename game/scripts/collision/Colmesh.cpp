// The script file "Colmesh": the collision world and the library's globals. A world is a mesh
// (so a shape) that lists shapes and loose triangles as entries: a shape struct stands for
// itself, a triangle is a 13-element array (three corners, the unit normal, the owning mesh)
// that get_shape turns back into its mesh. The world owns its lists, its spatial hash and the
// per-depth queues and maps of nested queries, and frees them in clear and destroy.
//
// Sections, in order:
//   the spatial hash           region keys, the grid, walks over cells
//   ray casts                  a ray's results: a miss, a hit taken, group bits
//   the hash and the entries   subdividing, clearing, regions, adding shapes
//   filling the world          meshes, triangles, removing an entry
//   capsule and point queries  capsule collisions, nearest points
//   rays and the world's box   ray casts through the regions, bounds, entries' shapes
//   the cache's records        the cache format's types and records, reading checks
//   debug drawing
//   saving and loading         save, load, the world to and from a buffer
//   the constructor            move, get_regions, Colmesh()
#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "game/generated/asset_ids.h"
#include "game/scripts/collision/ColmeshAccess.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"
#include "game/support/FastLists.h"
#include "game/support/FastRays.h"
#include "game/support/FastShapes.h"
#include "runtime/values/Conversions.h"
#include "script/ScriptException.h"  // try blocks catch it

KFL_DECLARE(kfl_Script_ColmeshMesh);
KFL_DECLARE(kfl_Script_colmesh_capsule_get_aabb);
KFL_DECLARE(kfl_Script_colmesh_region_capsule_collision);
KFL_DECLARE(kfl_Script_colmesh_debug_message);
KFL_DECLARE_METHOD(ColmeshMesh, check_aabb);
KFL_DECLARE_METHOD(ColmeshMesh, cast_ray);
KFL_DECLARE_METHOD(ColmeshMesh, intersects_cube);
KFL_DECLARE(kfl_Script_Colmesh);
KFL_DECLARE(kfl_Script_ColmeshSphere);
KFL_DECLARE(kfl_Script_ColmeshCapsule);
KFL_DECLARE(kfl_Script_ColmeshCylinder);
KFL_DECLARE(kfl_Script_ColmeshTorus);
KFL_DECLARE(kfl_Script_ColmeshCube);
KFL_DECLARE(kfl_Script_ColmeshBlock);
KFL_DECLARE(kfl_Script_ColmeshNone);
KFL_DECLARE(kfl_Script_scr_string_buffer_size);
KFL_DECLARE(kfl_Script_scr_can_read_from_buffer);
KFL_DECLARE(kfl_Script_scr_matrix_transform_vector);

// The library's globals, set before the file's constructor is bound.
KFL_FILE_STATEMENTS(Colmesh) {
  f.set_global("ColMeshMeshMap"_v, f.builtin("ds_map_create"_b));
  f.set_global("ColMeshCallingObject"_v, -1.0);
  f.set_global("ColMeshRecursionCounter"_v, 0.0);
  f.set_global("colmesh_debug_shapes"_v, f.builtin("array_create"_b, 17.0, -1.0));
  f.set_global("ColMeshDefaultParent"_v, f.make(kfl_Script_ColmeshMesh_code));
}

// ---------------------------------------------------------------- the spatial hash

// A region key, "3,-1,0": the runtime's text of each cell number, as colmesh_get_key makes it.
static kfl::Value Colmesh_key(double i, double j, double k) {
  // Whole cell numbers, the walks' only kind, written as the text form writes a whole real.
  const double cell[3] = {i, j, k};
  if (std::fabs(i) < 9.0e15 && std::fabs(j) < 9.0e15 && std::fabs(k) < 9.0e15 && std::trunc(i) == i &&
      std::trunc(j) == j && std::trunc(k) == k) {
    char whole[64];
    char* end = whole;
    for (int n = 0; n < 3; ++n) {
      if (n > 0) *end++ = ',';
      end = std::to_chars(end, whole + sizeof whole, static_cast<int64_t>(cell[n])).ptr;
    }
    *end = '\0';
    kfl::Value key;
    RValue_ConstructString(key.raw(), whole);
    return key;
  }
  CTextForm text(32);
  const RValue* comma = kfl::Ref(","_s).raw();
  text.Append(kfl::Value(i).raw());
  text.Append(comma);
  text.Append(kfl::Value(j).raw());
  text.Append(comma);
  text.Append(kfl::Value(k).raw());
  kfl::Value key;
  RValue_ConstructString(key.raw(), text.Text());
  return key;
}

// The same key for a cast's walk, which asks again and again for the keys of the cells round a
// few rays: the last keys made are kept by their cell numbers and shared, text being immutable.
// Whole numbers only; any other cell is made afresh.
static kfl::Value Colmesh_walk_key(double i, double j, double k) {
  if constexpr (!kfl::fast::kOn) return Colmesh_key(i, j, k);
  if (!(std::fabs(i) < 1.0e9 && std::fabs(j) < 1.0e9 && std::fabs(k) < 1.0e9) || std::trunc(i) != i ||
      std::trunc(j) != j || std::trunc(k) != k)
    return Colmesh_key(i, j, k);
  struct Kept {
    int64_t cell[3];
    kfl::Value key;
  };
  constexpr size_t kSlots = 256;
  // Never freed: the keys outlive every world, and no destructor runs after the runtime's end.
  static Kept* const kept = new Kept[kSlots]();
  const int64_t c[3] = {int64_t(i), int64_t(j), int64_t(k)};
  const uint64_t h = (uint64_t(c[0]) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(c[1]) * 0xC2B2AE3D27D4EB4Full) ^
                     (uint64_t(c[2]) * 0x165667B19E3779F9ull);
  Kept& slot = kept[(h >> 32) % kSlots];
  if (slot.key.kind() != VALUE_STRING || slot.cell[0] != c[0] || slot.cell[1] != c[1] || slot.cell[2] != c[2]) {
    slot.key = Colmesh_key(i, j, k);
    for (int n = 0; n < 3; ++n) slot.cell[n] = c[n];
  }
  return slot.key;
}

// The world's grid, read once per operation.
struct Colmesh_Grid {
  double origin[3], size;
  explicit Colmesh_Grid(CInstance* world)
      : origin{colmesh::real_member(world, "origin_x"_v), colmesh::real_member(world, "origin_y"_v),
               colmesh::real_member(world, "origin_z"_v)},
        size(colmesh::real_member(world, "region_size"_v)) {}
  // The cell range of a box: from one below floor to ceil on each axis.
  void cells(const double* box, double* range) const {
    for (int k = 0; k < 3; ++k) {
      range[k] = std::floor((box[k] - origin[k]) / size) - 1.0;
      range[3 + k] = std::ceil((box[3 + k] - origin[k]) / size);
    }
  }
};

// Every cell of a range in cell order (i, then j, then k ascending).
// A range with an unbounded side (a region size of 0, or none) has no cells: walking it would
// never end.
template <class Visit>
static void Colmesh_each_cell(const double* range, Visit visit) {
  for (int k = 0; k < 6; ++k)
    if (!std::isfinite(range[k])) return;
  for (double i = range[0] + 1.0; i <= range[3]; i += 1.0)
    for (double j = range[1] + 1.0; j <= range[4]; j += 1.0)
      for (double k = range[2] + 1.0; k <= range[5]; k += 1.0) visit(i, j, k);
}

// The cell range an operation was given, or the entry's own: get_regions(shape.get_min_max()).
// Serves: Colmesh.add_shape_to_subdiv, Colmesh.remove_shape_from_subdiv.
static void Colmesh_range_of(kfl::Frame& f, CInstance* self, kfl::Ref given, kfl::Ref shape, double* range) {
  if (!kfl::is_undefined(given)) {
    colmesh::reals(given, range, 6);
    return;
  }
  const kfl::Value regions = f.call_on(self, "get_regions"_v, f.call_on(shape, "get_min_max"_v));
  colmesh::reals(regions, range, 6);
}

// The dynamic shape that wraps a shape with a matrix.
// Serves: Colmesh.add_dynamic, Colmesh.add_shape.
static kfl::Value Colmesh_dynamic(kfl::Frame& f, kfl::Ref shape, kfl::Ref matrix) {
  return f.make(f.global("ColmeshDynamic"_v), shape, matrix);
}

// ---------------------------------------------------------------- ray casts

// A new result at the ray's end: no hit, normal (0, 0, 1), no struct.
// Serves: Colmesh.cast_ray_ext, Colmesh.region_cast_ray.
static kfl::Value Colmesh_miss(kfl::Frame& f, kfl::Ref x, kfl::Ref y, kfl::Ref z) {
  return f.make(f.global("ColmeshRaycastResult"_v), x, y, z, 0.0, 0.0, 1.0, false, -1.0);
}

// A hit record taken into a result: listed (with the wrapper's own record for a dynamic
// shape), and for a solid shape made the result's answer. Returns whether it was solid.
// Serves: Colmesh.cast_ray_ext, Colmesh.region_cast_ray.
static bool Colmesh_take_hit(kfl::Frame& f, kfl::Ref out, kfl::Ref entry, kfl::Ref shape, int64_t group, kfl::Ref hit) {
  const kfl::Value intersections = f.get(out, "intersections"_v);
  f.builtin("array_push"_b, intersections, hit);
  if (kfl::eq(colmesh::member(shape, "type"_v), 7.0)) {
    f.builtin("array_push"_b, intersections,
              f.array(colmesh::element(hit, 0), colmesh::element(hit, 1), colmesh::element(hit, 2), colmesh::element(hit, 3),
                      colmesh::element(hit, 4), colmesh::element(hit, 5), shape));
  }
  if ((group & 1) == 0) return false;
  const kfl::Var* fields[6] = {&"x"_v, &"y"_v, &"z"_v, &"nx"_v, &"ny"_v, &"nz"_v};
  for (int k = 0; k < 6; ++k) {
    f.set(out, *fields[k], colmesh::element(hit, k));
  }
  f.set(out, "is_hit"_v, true);
  f.set(out, "struct"_v, entry);
  return true;
}

static int64_t Colmesh_bits(kfl::Ref v) { return RValueToInt64(v.raw()); }

// ---------------------------------------------------------------- the hash and the entries

// get_debug_text()
KFL_METHOD_COLD(Colmesh, Colmesh, get_debug_text, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = "\nRegion size: "_s + f.builtin("string"_b, colmesh::member(self, "region_size"_v));
  text += "\nNum triangles: "_s + f.builtin("string"_b, f.builtin("array_length"_b, colmesh::member(self, "triangles"_v)));
  text += "\nNum shapes: "_s + f.builtin("string"_b, colmesh::member(self, "shape_num"_v));
  return f.ret(text);
}

// subdivide(size = 128): a new hash around the centre of the world's box, every entry filed
// with the precise test
// C++ numbers: collision is the hot path
KFL_METHOD(Colmesh, Colmesh, subdivide, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 128.0);
  const kfl::Value started = f.builtin("get_timer"_b);
  f.call_on(self, "clear_subdiv"_v);
  f["sp_hash"_v] = f.builtin("ds_map_create"_b);
  f["region_size"_v] = a[0];
  const kfl::Var* origins[3] = {&"origin_x"_v, &"origin_y"_v, &"origin_z"_v};
  for (int k = 0; k < 3; ++k) {
    f[*origins[k]] = f.builtin("mean"_b, colmesh::element(colmesh::member(self, "minimum"_v), k), colmesh::element(colmesh::member(self, "maximum"_v), k));
  }
  const kfl::Value shapes = f["shape_list"_v];
  const kfl::Value count = f.builtin("ds_list_size"_b, shapes);
  f["shape_num"_v] = count;
  const int n = kfl::to_int(count);
  for (int i = 0; i < n; ++i) {
    f.call_on(self, "add_shape_to_subdiv"_v, f.builtin("ds_list_find_value"_b, shapes, i));
  }
  kfl::Value text = "Colmesh.subdivide: Generated spatial hash with "_s + f.builtin("string"_b, f.builtin("ds_map_size"_b, colmesh::member(self, "sp_hash"_v)));
  text += " regions in "_s + f.builtin("string"_b, (f.builtin("get_timer"_b) - started) / 1000.0);
  text += " milliseconds"_s;
  f.script(kfl_Script_colmesh_debug_message, text);
  return f.ret();
}

// add_shape_to_subdiv(entry, range = its own, precise = true): the entry, as it was passed,
// appended to the list of every cell of the range whose slightly enlarged cube it meets
// C++ numbers: collision is the hot path
KFL_METHOD(Colmesh, Colmesh, add_shape_to_subdiv, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref entry = a[0];
  kfl::Ref range_ = a[1];
  kfl::Ref precise_ = a[2];
  const bool precise = kfl::is_undefined(precise_) || kfl::truthy(precise_);
  const kfl::Value hash = f["sp_hash"_v];
  if (kfl::lt(hash, 0.0)) return f.ret();
  const colmesh::ShapeOf shapeOf(f, self);
  const kfl::Value shape = shapeOf(entry);
  double range[6];
  Colmesh_range_of(f, self, range_, shape, range);
  const Colmesh_Grid grid(self);
  const double half = 0.5005 * grid.size;
  // A triangle of a mesh that keeps its own test is tested in place: its mesh was pointed at it.
  colmesh::OwnTriangle ownTest("intersects_cube"_v, ColmeshMesh_intersects_cube);
  double triangle[12];
  const bool inPlace = precise && shapeOf.own() && ownTest(entry);
  if (inPlace) colmesh::reals(entry, triangle, 12);
  Colmesh_each_cell(range, [&](double i, double j, double k) {
    if (precise) {
      const double centre[3] = {(i + 0.5) * grid.size + grid.origin[0], (j + 0.5) * grid.size + grid.origin[1],
                                (k + 0.5) * grid.size + grid.origin[2]};
      if (inPlace) {
        if (!colmesh::mesh_intersects_cube(triangle, half, centre)) return;
      } else {
        if (!kfl::truthy(f.call_on(shape, "intersects_cube"_v, half, centre[0], centre[1], centre[2]))) return;
      }
    }
    const kfl::Value key = Colmesh_key(i, j, k);
    kfl::Value list = f.builtin("ds_map_find_value"_b, hash, key);
    if (kfl::is_undefined(list)) {
      list = f.builtin("ds_list_create"_b);
      f.builtin("ds_map_set"_b, hash, key, list);
    }
    f.builtin("ds_list_add"_b, list, entry);
  });
  return f.ret();
}

// remove_shape_from_subdiv(entry, range = its own): the entry's first place in each list of the
// range goes; a list left empty is freed with its key
KFL_METHOD(Colmesh, Colmesh, remove_shape_from_subdiv, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  const kfl::Value hash = f["sp_hash"_v];
  if (kfl::lt(hash, 0.0)) return f.ret(false);
  double range[6];  // C++ numbers: collision is the hot path
  if (kfl::is_undefined(a[1])) {
    Colmesh_range_of(f, self, a[1], colmesh::ShapeOf(f, self)(a[0]), range);
  } else {
    colmesh::reals(a[1], range, 6);
  }
  Colmesh_each_cell(range, [&](double i, double j, double k) {
    const kfl::Value key = Colmesh_key(i, j, k);
    const kfl::Value list = f.builtin("ds_map_find_value"_b, hash, key);
    if (kfl::is_undefined(list)) return;
    const kfl::Value p = f.builtin("ds_list_find_index"_b, list, a[0]);
    if (kfl::lt(p, 0.0)) return;
    f.builtin("ds_list_delete"_b, list, p);
    if (kfl::truthy(f.builtin("ds_list_empty"_b, list))) {
      f.builtin("ds_list_destroy"_b, list);
      f.builtin("ds_map_delete"_b, hash, key);
    }
  });
  return f.ret();
}

// clear_subdiv(): every region list, then the hash itself
KFL_METHOD(Colmesh, Colmesh, clear_subdiv, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Value hash = f["sp_hash"_v];
  if (!kfl::truthy(f.builtin("ds_exists"_b, hash, kfl::enums::ds_type_map))) return f.ret();
  kfl::Value key = f.builtin("ds_map_find_first"_b, hash);
  while (!kfl::is_undefined(key)) {
    f.builtin("ds_list_destroy"_b, f.builtin("ds_map_find_value"_b, hash, key));
    key = f.builtin("ds_map_find_next"_b, hash, key);
  }
  f.builtin("ds_map_destroy"_b, hash);
  f["sp_hash"_v] = -1.0;
  return f.ret();
}

// clear(): back to a new world's state, keeping its two lists and its name
KFL_METHOD(Colmesh, Colmesh, clear, 6) {
  kfl::Frame f(code, self, other, result);
  f.call_on(self, "clear_subdiv"_v);
  f["minimum"_v] = f.builtin("array_create"_b, 3.0, 0.0);
  f["maximum"_v] = f.builtin("array_create"_b, 3.0, 0.0);
  f.builtin("ds_list_clear"_b, colmesh::member(self, "temp_list"_v));
  f.builtin("ds_list_clear"_b, colmesh::member(self, "shape_list"_v));
  kfl::Value priority = f["priority"_v];
  kfl::Value rayMap = f["ray_map"_v];
  for (int i = 0; i < 8; ++i) {  // C++ numbers: collision is the hot path
    if (kfl::truthy(f.builtin("ds_exists"_b, colmesh::element(priority, i), kfl::enums::ds_type_priority))) {
      f.builtin("ds_priority_destroy"_b, colmesh::element(priority, i));
      kfl::set_direct(priority, i, -1.0);
    }
    if (kfl::truthy(f.builtin("ds_exists"_b, colmesh::element(rayMap, i), kfl::enums::ds_type_map))) {
      f.builtin("ds_map_destroy"_b, colmesh::element(rayMap, i));
      kfl::set_direct(rayMap, i, -1.0);
    }
  }
  f["origin_x"_v] = 0.0;
  f["origin_y"_v] = 0.0;
  f["origin_z"_v] = 0.0;
  f["region_size"_v] = 0.0;
  f["shape_num"_v] = 0.0;
  return f.ret();
}

// destroy(): the world is unusable afterwards; it leaves the mesh map when still named there
// (the map kept every level's world, and the next world's name grew with it)
KFL_METHOD(Colmesh, Colmesh, destroy, 7) {
  kfl::Frame f(code, self, other, result);
  f.call_on(self, "clear"_v);
  f.builtin("ds_list_destroy"_b, colmesh::member(self, "temp_list"_v));
  f.builtin("ds_list_destroy"_b, colmesh::member(self, "shape_list"_v));
  if (kfl::eq(f.builtin("ds_map_find_value"_b, f.global("ColMeshMeshMap"_v), f["name"_v]), f.self_value())) {
    f.builtin("ds_map_delete"_b, f.global("ColMeshMeshMap"_v), f["name"_v]);
  }
  return f.ret();
}

// get_region(box): the world's temp_list holding, each once, the entries near the box whose
// own box test accepts it; undefined for a box beside the world's box
// C++ numbers: collision is the hot path
KFL_METHOD(Colmesh, Colmesh, get_region, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  double box[6], lo[3], hi[3];
  colmesh::reals(a[0], box, 6);
  colmesh::reals(colmesh::member(self, "minimum"_v), lo, 3);
  colmesh::reals(colmesh::member(self, "maximum"_v), hi, 3);
  for (int k = 0; k < 3; ++k)
    if (colmesh::gt(box[k], hi[k]) || colmesh::lt(box[3 + k], lo[k])) return f.ret();
  const kfl::Value temp = f["temp_list"_v];
  f.builtin("ds_list_clear"_b, temp);
  const colmesh::ShapeOf shapeOf(f, self);
  colmesh::OwnTriangle ownTest("check_aabb"_v, ColmeshMesh_check_aabb);
  // get_shape points a triangle's mesh at the triangle; in place, only each mesh's last one is
  // written, once, before anything else may read it.
  colmesh::LastTriangles asked(shapeOf);
  // An entry of `list` at p, added when the box test accepts it (and, from a region, when it is
  // not in the result yet). A triangle of a mesh that keeps its own test is tested in place,
  // before the look for a repeat: a repeat was accepted before, so a refused one is none.
  // The list is read in place, and a region's triangles are tested on the boxes kept beside it;
  // both are looked up again after anything else has run (a shape's own test).
  struct Walk {
    kfl::Ref list;
    CDS_List* l;
    colmesh::RegionBoxes* boxes;
    void look(bool packed) {
      l = kfl::fast::list_of(list);
      boxes = packed && l ? colmesh::RegionBoxes::of(l) : nullptr;
    }
  };
  auto consider = [&](Walk& w, int p, bool once) {
    const RValue* item = w.l ? w.l->GetItem(p) : nullptr;
    if (item && (item->m_kind & kDsMarkBits) == 0 && shapeOf.own()) {
      if (const colmesh::RegionBoxes::Entry* packed = w.boxes ? w.boxes->at(item, p) : nullptr; packed && ownTest.of(packed->mesh)) {
        const kfl::Ref entry(item);
        if (!colmesh::mesh_check_box(packed->box, box)) return asked.note(entry, packed->mesh);
        if (once && kfl::fast::list_has(f, temp, entry)) return;
        asked.note(entry, packed->mesh);
        f.builtin("ds_list_add"_b, temp, entry);
        return;
      }
    }
    if (w.l && !w.boxes) colmesh::prefetch_entries(w.l, p);
    if (item && (item->m_kind & kDsMarkBits) == 0 && shapeOf.own() && ownTest(kfl::Ref(item))) {
      const kfl::Ref entry(item);
      double t[9];
      colmesh::reals(entry, t, 9);
      if (!colmesh::mesh_check_aabb(t, box)) return asked.note(entry);
      if (once && kfl::fast::list_has(f, temp, entry)) return;
      asked.note(entry);
      f.builtin("ds_list_add"_b, temp, entry);
      return;
    }
    // A shape whose own box test is known from its numbers is tested in place: no call runs.
    if (bool accepted; item && (item->m_kind & kDsMarkBits) == 0 && (item->m_kind & kKindMask) == VALUE_OBJECT &&
                       shapeOf.own() && kfl::fast::shape_check_aabb(item->m_pObj, box, &accepted)) {
      const kfl::Ref entry(item);
      if (accepted && !(once && kfl::fast::list_has(f, temp, entry))) f.builtin("ds_list_add"_b, temp, entry);
      return;
    }
    asked.write();
    const kfl::Value entry = kfl::fast::list_value(f, w.list, p);
    if (!(once && kfl::fast::list_has(f, temp, entry)) &&
        kfl::truthy(f.call_on(shapeOf(entry), "check_aabb"_v, box[0], box[1], box[2], box[3], box[4], box[5])))
      f.builtin("ds_list_add"_b, temp, entry);
    w.look(w.boxes != nullptr);
  };
  const kfl::Value hash = f["sp_hash"_v];
  if (kfl::lt(hash, 0.0)) {
    const kfl::Value shapes = f["shape_list"_v];
    Walk w{shapes, nullptr, nullptr};
    w.look(false);
    for (int p = kfl::fast::list_size(f, shapes) - 1; p >= 0; --p) consider(w, p, false);
    asked.write();
    return f.ret(temp);
  }
  double range[6];
  Colmesh_Grid(self).cells(box, range);
  Colmesh_each_cell(range, [&](double i, double j, double k) {
    asked.write();
    const kfl::Value list = colmesh::RegionCells::find(f, hash, i, j, k, [&] { return Colmesh_key(i, j, k); });
    if (kfl::is_undefined(list)) return;
    Walk w{list, nullptr, nullptr};
    w.look(shapeOf.own());
    for (int p = kfl::fast::list_size(f, list) - 1; p >= 0; --p) {
      // The refused triangles of a run first, as consider would refuse them.
      if (w.boxes && (p = w.boxes->refuse_run(w.l, p, box, ownTest, asked)) < 0) break;
      consider(w, p, true);
    }
  });
  asked.write();
  return f.ret(temp);
}

// intersects_cube(hsize, x, y, z), for a world held as a shape: whether some entry meets the
// cube; with a hash only the entries of the cells the cube covers are asked
// C++ numbers: collision is the hot path
KFL_METHOD(Colmesh, Colmesh, intersects_cube, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref hsize = a[0];
  kfl::Ref x = a[1];
  kfl::Ref y = a[2];
  kfl::Ref z = a[3];
  const colmesh::ShapeOf shapeOf(f, self);
  auto meets = [&](kfl::Ref list) {
    for (int p = kfl::to_int(f.builtin("ds_list_size"_b, list)) - 1; p >= 0; --p) {
      if (kfl::truthy(f.call_on(shapeOf(f.builtin("ds_list_find_value"_b, list, p)), "intersects_cube"_v, hsize, x, y, z)))
        return true;
    }
    return false;
  };
  const kfl::Value hash = f["sp_hash"_v];
  if (kfl::lt(hash, 0.0)) return f.ret(meets(f["shape_list"_v]));
  // ruling 15.4: with a hash the world answers by the region lists the cube covers
  double c[4], box[6], range[6];
  for (int k = 0; k < 4; ++k) c[k] = kfl::real(a[k]);
  for (int k = 0; k < 3; ++k) {
    box[k] = c[1 + k] - c[0];
    box[3 + k] = c[1 + k] + c[0];
  }
  Colmesh_Grid(self).cells(box, range);
  bool found = false;
  Colmesh_each_cell(range, [&](double i, double j, double k) {
    if (found) return;
    const kfl::Value list = kfl::fast::map_value(f, hash, Colmesh_key(i, j, k));
    if (!kfl::is_undefined(list)) found = meets(list);
  });
  return f.ret(found);
}

// get_min_max(): the world's bounds, in one array every world shares
// C++ numbers: collision is the hot path
KFL_METHOD(Colmesh, Colmesh, get_min_max, 10) {
  kfl::Frame f(code, self, other, result);
  if (f.first_run()) {
    f.set_static("minMax"_v, f.builtin("array_create"_b, 6.0));
    f.mark_bound();
  }
  const kfl::Ref minMax = colmesh::static_var(f, "minMax"_v);
  const kfl::Ref minimum = colmesh::member(self, "minimum"_v);
  const kfl::Ref maximum = colmesh::member(self, "maximum"_v);
  for (int k = 0; k < 3; ++k) {
    kfl::set_direct(minMax, k, colmesh::element(minimum, k));
  }
  for (int k = 0; k < 3; ++k) {
    kfl::set_direct(minMax, 3 + k, colmesh::element(maximum, k));
  }
  return f.ret(kfl::Value(minMax));
}

// _add_shape(entry): a mesh adds its triangles (placed by its matrix) and counts a placement;
// anything else widens the box, is listed and filed, and counted
// C++ numbers: collision is the hot path
KFL_METHOD(Colmesh, Colmesh, _add_shape, 11) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (a[0].kind() == VALUE_OBJECT) {
    const kfl::Value type = f.get(a[0], "type"_v);
    if (kfl::eq(type, 0.0)) {
      const kfl::Value triangles = f.get(a[0], "triangles"_v);
      const int n = kfl::to_int(f.builtin("array_length"_b, triangles));
      for (int i = 0; i < n; ++i) {
        kfl::Value tri = colmesh::element(triangles, i);
        const kfl::Value matrix = f.get(a[0], "matrix"_v);
        if (kfl::truthy(f.builtin("is_array"_b, matrix))) {
          kfl::Value placed = f.builtin("array_create"_b, 9.0);
          for (int j = 0; j < 3; ++j) {
            const kfl::Value v = f.builtin("matrix_transform_vertex"_b, matrix, colmesh::element(tri, 3 * j),
                                                 colmesh::element(tri, 3 * j + 1), colmesh::element(tri, 3 * j + 2));
            f.builtin("array_copy"_b, placed, 3.0 * j, v, 0.0, 3.0);
          }
          tri = std::move(placed);
        }
        f.call_on(self, "add_triangle"_v, tri, a[0]);
      }
      f.set(a[0], "submeshes"_v, f.get(a[0], "submeshes"_v) + 1.0);
      return f.ret(kfl::Value(a[0]));
    }
    if (kfl::eq(type, 7.0)) f.set(a[0], "colmesh"_v, f.self_value());
  }
  f.call_on(self, "expand_boundaries"_v, f.call_on(colmesh::ShapeOf(f, self)(a[0]), "get_min_max"_v));
  f.builtin("ds_list_add"_b, colmesh::member(self, "shape_list"_v), a[0]);
  f.call_on(self, "add_shape_to_subdiv"_v, a[0]);
  f["shape_num"_v] += 1.0;
  return f.ret(kfl::Value(a[0]));
}

// add_dynamic(shape, matrix)
KFL_METHOD(Colmesh, Colmesh, add_dynamic, 12) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.call_on(self, "_add_shape"_v, Colmesh_dynamic(f, a[0], a[1])));
}

// add_shape(shape, solid = true, dynamic = false, trigger = false, ray_trigger = false, matrix,
// col_func, ray_func): the group bits are set once the shape is in the world
KFL_METHOD(Colmesh, Colmesh, add_shape, 13) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref shape_ = a[0];
  kfl::Ref solid_ = a[1];
  kfl::Ref dynamic_ = a[2];
  kfl::Ref trigger_ = a[3];
  kfl::Ref ray_trigger = a[4];
  kfl::Ref matrix = a[5];
  kfl::Ref col_func = a[6];
  kfl::Ref ray_func = a[7];
  auto flag = [](kfl::Ref v, bool otherwise) { return kfl::is_undefined(v) ? otherwise : kfl::truthy(v); };
  const bool solid = flag(solid_, true), dynamic = flag(dynamic_, false), trigger = flag(trigger_, false),  // C++ numbers: collision is the hot path
             rayTrigger = flag(ray_trigger, false);
  if (dynamic && kfl::is_undefined(matrix)) kfl::throw_value("Dynamic shapes require a transformation matrix!"_s);
  kfl::Value shape = dynamic ? Colmesh_dynamic(f, shape_, matrix) : kfl::Value(shape_);
  f.call_on(self, "_add_shape"_v, shape);
  f.call_on(shape, "set_solid"_v, solid);
  if (trigger) f.call_on(shape, "set_trigger"_v, col_func);
  if (rayTrigger) f.call_on(shape, "set_ray_trigger"_v, ray_func);
  return f.ret(shape);
}

// ---------------------------------------------------------------- filling the world

// add_mesh(mesh, matrix, group): a mesh struct takes the matrix (none clears it); anything else
// is model data for a new mesh named after it
KFL_METHOD(Colmesh, Colmesh, add_mesh, 14) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref mesh_ = a[0];
  kfl::Ref matrix = a[1];
  kfl::Ref group = a[2];
  if (mesh_.kind() == VALUE_OBJECT) {
    f.set(mesh_, "matrix"_v, matrix);
    return f.ret(f.call_on(self, "_add_shape"_v, mesh_));
  }
  const kfl::Value name = mesh_.kind() == VALUE_STRING ? f.builtin("filename_name"_b, mesh_) : kfl::Value(mesh_);
  const kfl::Value mesh = f.make(kfl_Script_ColmeshMesh_code, name, mesh_, matrix, group);
  return f.ret(f.call_on(self, "_add_shape"_v, mesh));
}

// add_triangle(triangle, parent = ColMeshDefaultParent): a new 13-element entry with the unit
// normal of (B - A) x (C - A); false when that cross product is too short to measure
// C++ numbers: collision is the hot path
KFL_METHOD(Colmesh, Colmesh, add_triangle, 15) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, [&] { return f.global("ColMeshDefaultParent"_v); });
  double t[9];
  colmesh::reals(a[0], t, 9);
  const colmesh::Vec A = colmesh::vec(t);
  const colmesh::Vec n = colmesh::cross(colmesh::vec(t + 3) - A, colmesh::vec(t + 6) - A);
  const double l = kfl::real(kfl::fast::point_distance_3d(f, 0.0, 0.0, 0.0, n.x, n.y, n.z));
  if (!colmesh::gt(l, 0.0)) return f.ret(false);
  kfl::Value entry = f.builtin("array_create"_b, 13.0);
  f.builtin("array_copy"_b, entry, 0.0, a[0], 0.0, 9.0);
  kfl::set_direct(entry, 9, n.x / l);
  kfl::set_direct(entry, 10, n.y / l);
  kfl::set_direct(entry, 11, n.z / l);
  kfl::set_direct(entry, 12, a[1]);
  f.call_on(self, "_add_shape"_v, entry);
  return f.ret(entry);
}

// remove_shape(entry): the first place of the entry goes from the list and the hash; the box
// stays
KFL_METHOD(Colmesh, Colmesh, remove_shape, 16) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  const kfl::Value shapes = f["shape_list"_v];
  if (!kfl::truthy(f.builtin("ds_exists"_b, shapes, kfl::enums::ds_type_list))) return f.ret(false);
  const kfl::Value p = f.builtin("ds_list_find_index"_b, shapes, a[0]);
  if (kfl::lt(p, 0.0)) return f.ret(false);
  f.call_on(self, "remove_shape_from_subdiv"_v, a[0]);
  f.builtin("ds_list_delete"_b, shapes, p);
  f["shape_num"_v] -= 1.0;
  return f.ret(true);
}

// ---------------------------------------------------------------- capsule and point queries

// capsule_collision(x, y, z, xup, yup, zup, radius, height): the entries near the capsule's box
KFL_METHOD(Colmesh, Colmesh, capsule_collision, 17) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  kfl::Ref xup = a[3];
  kfl::Ref yup = a[4];
  kfl::Ref zup = a[5];
  kfl::Ref radius = a[6];
  kfl::Ref height = a[7];
  const kfl::Value box = f.script(kfl_Script_colmesh_capsule_get_aabb, x, y, z, xup, yup, zup, radius, height);
  const kfl::Value region = f.call_on(self, "get_region"_v, box);
  return f.ret(f.script(kfl_Script_colmesh_region_capsule_collision, region, x, y, z, xup, yup, zup, radius, height));
}

// region_capsule_collision(region, x, y, z, xup, yup, zup, radius, height)
KFL_METHOD(Colmesh, Colmesh, region_capsule_collision, 18) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref region = a[0];
  kfl::Ref x = a[1];
  kfl::Ref y = a[2];
  kfl::Ref z = a[3];
  kfl::Ref xup = a[4];
  kfl::Ref yup = a[5];
  kfl::Ref zup = a[6];
  kfl::Ref radius = a[7];
  kfl::Ref height = a[8];
  return f.ret(f.script(kfl_Script_colmesh_region_capsule_collision, region, x, y, z, xup, yup, zup, radius, height));
}

// get_nearest_point(x, y, z): over the entries whose box test accepts the point itself
KFL_METHOD(Colmesh, Colmesh, get_nearest_point, 19) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  const kfl::Value box = f.script(kfl_Script_colmesh_capsule_get_aabb, x, y, z, 0.0, 0.0, 1.0, 0.0, 0.0);
  const kfl::Value region = f.call_on(self, "get_region"_v, box);
  return f.ret(f.call_on(self, "region_get_nearest_point"_v, region, x, y, z));
}

// region_get_nearest_point(region, x, y, z): the nearest of the entries' closest points within
// the search threshold (the point itself when none is), in the method's one array
// C++ numbers: collision is the hot path
KFL_METHOD(Colmesh, Colmesh, region_get_nearest_point, 20) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref region = a[0];
  kfl::Ref x_ = a[1];
  kfl::Ref y_ = a[2];
  kfl::Ref z_ = a[3];
  if (f.first_run()) {
    f.set_static("ret"_v, f.builtin("array_create"_b, 3.0));
    f.mark_bound();
  }
  const kfl::Ref ret = colmesh::static_var(f, "ret"_v);
  if (kfl::is_undefined(region) || kfl::lt(region, 0.0)) return f.ret(false);
  const int n = kfl::to_int(f.builtin("ds_list_size"_b, region));
  if (n == 0) return f.ret(false);
  double best = 9999999.0;
  for (int k = 0; k < 3; ++k) {
    kfl::set_direct(ret, k, a[1 + k]);
  }
  const double x = kfl::real(x_), y = kfl::real(y_), z = kfl::real(z_);
  const colmesh::ShapeOf shapeOf(f, self);
  for (int i = n - 1; i >= 0; --i) {
    const kfl::Value shape = shapeOf(f.builtin("ds_list_find_value"_b, region, i));
    const kfl::Value p = f.call_on(shape, "get_closest_point"_v, x_, y_, z_);
    double q[3];
    colmesh::reals(p, q, 3);
    const colmesh::Vec d{q[0] - x, q[1] - y, q[2] - z};
    const double square = colmesh::dot(d, d);
    if (colmesh::lt(square, best)) {
      best = square;
      for (int k = 0; k < 3; ++k) {
        kfl::set_direct(ret, k, q[k]);
      }
    }
  }
  return f.ret(kfl::Value(ret));
}

// ---------------------------------------------------------------- rays and the world's box

// For cast_ray_ext: a region's list read in place, the boxes and the packed triangles kept
// beside it, looked up again after anything else has run (a hit taken, a shape's own cast).
struct Colmesh_RayWalk {
  CDS_List* list = nullptr;
  colmesh::RegionBoxes* boxes = nullptr;
  kfl::fast::RegionRays* rays = nullptr;
  bool stale = true;
  void look(CDS_List* l, bool packed) {
    list = l;
    stale = false;
    boxes = packed && l ? colmesh::RegionBoxes::of(l) : nullptr;
    rays = nullptr;
    if (!boxes) return;
    if (!boxes->m_beside) boxes->m_beside = std::make_unique<kfl::fast::RegionRays>();
    rays = boxes->m_beside.get();
  }
  // The items a ray within one column may hit, when every item is a triangle of a mesh that
  // keeps its own cast and is solid or outside the mask (so that the walk calls nothing out).
  const std::vector<kfl::fast::RegionRays::Candidate>* column(CDS_List* l, bool packed, colmesh::OwnTriangle& ownCast,
                                                             int64_t bits, const double* reach) {
    if (l != list || stale) look(l, packed);
    const std::vector<kfl::fast::RegionRays::Candidate>* items = rays ? rays->candidates(l, reach) : nullptr;
    if (!items) return nullptr;
    for (const auto& [mesh, last] : rays->meshes()) {
      if (!ownCast.of(mesh)) return nullptr;
      const kfl::Ref group = colmesh::member(mesh, "group"_v);
      if (group.kind() != VALUE_REAL && group.kind() != VALUE_BOOL && group.kind() != VALUE_INT64) return nullptr;
      const int64_t bitsOf = Colmesh_bits(group);
      if ((bitsOf & bits) != 0 && (bitsOf & 1) == 0) return nullptr;
    }
    return items;
  }
  // The mesh's own cast of the triangle at p (its array, when packed here): from the packed
  // numbers, or none when its hits lie outside the ray's reach; else read from the entry.
  bool cast(int p, RefArray* packed, kfl::Ref entry, const double* r, const double* reach, double* hit) {
    if (packed && rays) {
      const kfl::fast::RegionRays::Slot& s = rays->at(p, packed);
      if (s.numbers) {
        if (s.bounded && reach && !kfl::fast::boxes_meet(s.reach, reach)) return false;
        return colmesh::mesh_cast_ray(rays->triangle(p), r, hit);
      }
    }
    double tri[12];
    colmesh::reals(entry, tri, 12);
    return colmesh::mesh_cast_ray(tri, r, hit);
  }
};

// cast_ray_ext(x1, y1, z1, x2, y2, z2, mask = 1): the regions along the clipped ray in the
// order it passes them; each entry cast once, through the cache of this nesting depth; the
// walk ends after the first region whose stretch holds a solid hit
// C++ numbers: collision is the hot path
KFL_METHOD(Colmesh, Colmesh, cast_ray_ext, 21) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& x1 = a[0];
  kfl::Value& y1 = a[1];
  kfl::Value& z1 = a[2];
  kfl::Value& x2 = a[3];
  kfl::Value& y2 = a[4];
  kfl::Value& z2 = a[5];
  kfl::Value& mask = a[6];
  a.default_to(6, 1.0);
  const kfl::Value hash = f["sp_hash"_v];
  if (kfl::lt(hash, 0.0)) {
    return f.ret(f.call_on(self, "region_cast_ray"_v, colmesh::member(self, "shape_list"_v), f.array(x1, y1, z1, x2, y2, z2), mask));
  }
  const kfl::Value out = Colmesh_miss(f, x2, y2, z2);
  const kfl::Value ray = f.array(x1, y1, z1, x2, y2, z2);
  if (!kfl::truthy(f.call_on(self, "constrain_ray"_v, ray))) return f.ret(out);
  // A cast nested past the last cache slot meets nothing.
  const int depth = kfl::to_int(colmesh::Nesting::depth());
  if (depth < 0 || depth > 7) return f.ret(out);
  const kfl::Ref maps = colmesh::member(self, "ray_map"_v);
  kfl::Value map = colmesh::element(maps, depth);
  if (kfl::lt(map, 0.0)) {
    map = f.builtin("ds_map_create"_b);
    kfl::set_direct(maps, depth, map);
  }
  double r[6];
  colmesh::reals(ray, r, 6);
  // Where a hit along the ray can lie: triangles whose hits lie elsewhere are not cast.
  double reach[6];
  const bool reaches = kfl::fast::ray_reach(r, g_CompareEpsilon, reach);
  const Colmesh_Grid grid(self);
  // Without a positive region size the walk would never leave its first region.
  if (!(grid.size > 0.0) || !std::isfinite(grid.size)) return f.ret(out);
  double d[3], inv[3], step[3], start[3], pos[3];
  for (int k = 0; k < 3; ++k) {
    d[k] = r[3 + k] - r[k];
    inv[k] = colmesh::eq(d[k], 0.0) ? 0.0 : 1.0 / d[k];
    step[k] = colmesh::eq(inv[k], 0.0) ? std::fabs(inv[k]) + 1.0 : std::fabs(inv[k]);
    start[k] = pos[k] = (r[k] - grid.origin[k]) / grid.size;
  }
  // The distance in s to the next boundary on each axis from the current position.
  auto to_boundary = [&](int k) {
    double t = -(pos[k] - std::trunc(pos[k])) * inv[k];
    if (colmesh::le(t, 0.0)) t += step[k];
    return t;
  };
  // ruling 15.2: a ray that starts on a boundary (or so near it that the walk's first step takes it for one)
  // and moves down that axis first crosses the region below it: that region is tested first.
  double cell[3];
  for (int k = 0; k < 3; ++k) {
    cell[k] = std::floor(pos[k]);
    if (colmesh::lt(d[k], 0.0) && colmesh::le((pos[k] - cell[k]) * std::fabs(inv[k]), 0.0)) cell[k] -= 1.0;
  }
  const colmesh::ShapeOf shapeOf(f, self);
  colmesh::OwnTriangle ownCast("cast_ray"_v, ColmeshMesh_cast_ray);
  // get_shape points a triangle's mesh at the triangle; in place, only each mesh's last one is
  // written, before anything else may read it. The group of the last mesh met is kept while
  // nothing but this loop runs.
  colmesh::LastTriangles asked(shapeOf);
  const ZQObjectBase* groupOf = nullptr;
  int64_t meshGroup = 0;
  const int64_t bits = Colmesh_bits(mask);
  double t = 0.0, s = 0.0;
  while (colmesh::lt(t, 1.0)) {
    const double tx = to_boundary(0), ty = to_boundary(1), tz = to_boundary(2);
    int axis;
    if (colmesh::lt(tx, ty))
      axis = colmesh::lt(tx, tz) ? 0 : 2;
    else
      axis = colmesh::lt(ty, tz) ? 1 : 2;
    s += axis == 0 ? tx : (axis == 1 ? ty : tz);
    for (int k = 0; k < 3; ++k) {
      pos[k] = start[k] + d[k] * s;
      if (k == axis) pos[k] = std::round(pos[k]);
    }
    double next[3];
    for (int k = 0; k < 3; ++k) next[k] = k == axis ? pos[k] - (colmesh::lt(d[k], 0.0) ? 1.0 : 0.0) : std::floor(pos[k]);
    t = std::min(1.0, s * grid.size);
    // The region of the cell the walk is in; its key text made only when no kept answer holds.
    const kfl::Value region = colmesh::RegionCells::find(f, hash, cell[0], cell[1], cell[2],
                                                         [&] { return Colmesh_walk_key(cell[0], cell[1], cell[2]); });
    for (int k = 0; k < 3; ++k) cell[k] = next[k];
    if (kfl::is_undefined(region)) continue;
    bool solid = false;
    Colmesh_RayWalk w;
    auto visit = [&](int i) {
      // A solid triangle of a mesh that keeps its own cast is read in place and cast in place,
      // again in each region that lists it: the answer the cache would give, without the cache.
      CDS_List* l = kfl::fast::list_of(region);
      if (l != w.list || w.stale) w.look(l, shapeOf.own());
      const RValue* item = l ? l->GetItem(i) : nullptr;
      const colmesh::RegionBoxes::Entry* packed = item && w.boxes ? w.boxes->at(item, i) : nullptr;
      if (l && !packed) colmesh::prefetch_entries(l, i);
      if (item && (item->m_kind & kDsMarkBits) == 0 && shapeOf.own() &&
          (packed ? ownCast.of(packed->mesh) : ownCast(kfl::Ref(item)))) {
        const kfl::Ref entry(item);
        ZQObjectBase* mesh = packed ? packed->mesh : item->m_pArray->m_pElements[12].m_pObj;
        asked.note(entry, mesh);
        if (mesh != groupOf) {
          groupOf = mesh;
          meshGroup = Colmesh_bits(colmesh::member(mesh, "group"_v));
        }
        const int64_t group = meshGroup;
        if ((group & bits) == 0) return;
        if ((group & 1) != 0) {
          double h[7];
          if (!w.cast(i, packed ? item->m_pArray : nullptr, entry, r, reaches ? reach : nullptr, h) ||
              colmesh::gt(h[6], t))
            return;
          asked.write();
          w.stale = true;
          const kfl::Value record = f.array(h[0], h[1], h[2], h[3], h[4], h[5], entry, h[6]);
          Colmesh_take_hit(f, out, entry, colmesh::element(entry, 12), group, record);
          t = h[6];
          solid = true;
          return;
        }
      }
      asked.write();
      w.stale = true;
      groupOf = nullptr;
      const kfl::Value entry = kfl::fast::list_value(f, region, i);
      const kfl::Value shape = shapeOf(entry);
      const int64_t group = Colmesh_bits(colmesh::member(shape, "group"_v));
      if ((group & bits) == 0) return;
      kfl::Value hit = kfl::fast::map_value(f, map, entry);
      if (kfl::is_undefined(hit)) {
        hit = f.call_on(shape, "cast_ray"_v, ray, mask);
        f.builtin("ds_map_set"_b, map, entry, hit);
      }
      if (hit.kind() != VALUE_ARRAY) return;
      const double ht = kfl::real(colmesh::element(hit, 7));
      if (colmesh::gt(ht, t)) return;
      if (Colmesh_take_hit(f, out, entry, shape, group, hit)) {
        t = ht;
        solid = true;
      } else {
        // Listed once while the bound stays below 1: the record itself now says so.
        kfl::set_direct(hit, 7, 1.0);
      }
    };
    // A ray within one column of a region whose triangles are all cast in place walks only the
    // triangles whose boxes reach that column, and leaves each mesh on its last one, as the whole
    // walk would.
    CDS_List* items = kfl::fast::list_of(region);
    // Until a hit calls out, a candidate whose packed reach misses the ray's is only noted, as
    // its visit would leave it (masked out or its cast refused on its reach).
    if (const auto* column = reaches ? w.column(items, shapeOf.own(), ownCast, bits, reach) : nullptr) {
      const auto& meshes = w.rays->meshes();
      for (const kfl::fast::RegionRays::Candidate& c : *column) {
        if (!solid && !c.meets(reach)) {
          asked.note(kfl::Ref(items->GetItem(c.p)), meshes[c.mesh].first);
          continue;
        }
        visit(c.p);
      }
      for (const auto& [mesh, last] : w.rays->meshes()) asked.note(kfl::Ref(items->GetItem(last)), mesh);
    } else {
      for (int i = kfl::fast::list_size(f, region) - 1; i >= 0; --i) visit(i);
    }
    if (solid) break;
  }
  asked.write();
  f.builtin("ds_map_clear"_b, map);
  return f.ret(out);
}

// is_ray_intersection(x1, y1, z1, x2, y2, z2): whether a solid shape is hit
KFL_METHOD(Colmesh, Colmesh, is_ray_intersection, 22) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x1 = a[0];
  kfl::Ref y1 = a[1];
  kfl::Ref z1 = a[2];
  kfl::Ref x2 = a[3];
  kfl::Ref y2 = a[4];
  kfl::Ref z2 = a[5];
  const kfl::Value out = f.call_on(self, "cast_ray_ext"_v, x1, y1, z1, x2, y2, z2);
  return f.ret(f.get(out, "is_hit"_v));
}

// region_cast_ray(region, ray, mask = 1, out_result = a new miss): every masked entry of the
// list cast against the ray, which each solid hit shortens, so the nearest solid hit wins
// C++ numbers: collision is the hot path
KFL_METHOD(Colmesh, Colmesh, region_cast_ray, 23) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& region = a[0];
  kfl::Value& ray = a[1];
  kfl::Value& mask = a[2];
  kfl::Value& out_result = a[3];
  a.default_to(2, 1.0);
  a.default_to(3, [&] { return Colmesh_miss(f, colmesh::element(ray, 3), colmesh::element(ray, 4), colmesh::element(ray, 5)); });
  if (kfl::is_undefined(region)) return f.ret(out_result);
  double r[6];
  colmesh::reals(ray, r, 6);
  if (colmesh::eq(r[0], r[3]) && colmesh::eq(r[1], r[4]) && colmesh::eq(r[2], r[5])) return f.ret(out_result);
  const colmesh::ShapeOf shapeOf(f, self);
  const int64_t bits = Colmesh_bits(mask);
  for (int i = kfl::fast::list_size(f, region) - 1; i >= 0; --i) {
    const kfl::Value entry = kfl::fast::list_value(f, region, i);
    const kfl::Value shape = shapeOf(entry);
    const int64_t group = Colmesh_bits(colmesh::member(shape, "group"_v));
    if ((group & bits) == 0) continue;
    const kfl::Value hit = f.call_on(shape, "cast_ray"_v, ray, mask);
    if (hit.kind() != VALUE_ARRAY) continue;
    if (Colmesh_take_hit(f, out_result, entry, shape, group, hit)) f.builtin("array_copy"_b, ray, 3.0, hit, 0.0, 3.0);
  }
  return f.ret(out_result);
}

// expand_boundaries(box): the first entry sets the bounds, later ones only widen them
// C++ numbers: collision is the hot path
KFL_METHOD(Colmesh, Colmesh, expand_boundaries, 24) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  const kfl::Ref minimum = colmesh::member(self, "minimum"_v);
  const kfl::Ref maximum = colmesh::member(self, "maximum"_v);
  if (kfl::eq(colmesh::member(self, "shape_num"_v), 0.0)) {
    for (int k = 0; k < 3; ++k) {
      kfl::set_direct(minimum, k, colmesh::element(a[0], k));
      kfl::set_direct(maximum, k, colmesh::element(a[0], 3 + k));
    }
    return f.ret();
  }
  for (int k = 0; k < 3; ++k) {
    kfl::set_direct(minimum, k, f.builtin("min"_b, colmesh::element(minimum, k), colmesh::element(a[0], k)));
    kfl::set_direct(maximum, k, f.builtin("max"_b, colmesh::element(maximum, k), colmesh::element(a[0], 3 + k)));
  }
  return f.ret();
}

// get_shape(entry): a triangle becomes its mesh, answering for that triangle; anything else
// stands for itself
KFL_METHOD(Colmesh, Colmesh, get_shape, 25) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (a[0].kind() != VALUE_ARRAY) return f.ret(kfl::Value(a[0]));
  const kfl::Ref mesh = colmesh::element(a[0], 12);
  f.set(mesh, "triangle"_v, a[0]);
  return f.ret(kfl::Value(mesh));
}

// constrain_ray(ray): the ray clipped in place to the world's box, worked in coordinates where
// the box is the cube from -1 to 1; false when it lies wholly beyond one face. An axis on which
// the box has no size is measured from its plane unscaled and never clipped.
// C++ numbers: collision is the hot path
KFL_METHOD(Colmesh, Colmesh, constrain_ray, 26) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  double lo[3], hi[3], r[6];
  colmesh::reals(colmesh::member(self, "minimum"_v), lo, 3);
  colmesh::reals(colmesh::member(self, "maximum"_v), hi, 3);
  colmesh::reals(a[0], r, 6);
  double half[3], centre[3], p1[3], p2[3];
  bool flat[3];
  for (int k = 0; k < 3; ++k) {
    half[k] = (hi[k] - lo[k]) * 0.5;
    centre[k] = (hi[k] + lo[k]) * 0.5;
    // ruling 15.4: an axis of no size is never clipped
    flat[k] = half[k] == 0.0;
    const double scale = flat[k] ? 1.0 : half[k];
    p1[k] = (r[k] - centre[k]) / scale;
    p2[k] = (r[3 + k] - centre[k]) / scale;
  }
  bool inside = true;
  for (int k = 0; k < 3; ++k) {
    if (flat[k]) {
      inside = inside && colmesh::eq(p1[k], 0.0) && colmesh::eq(p2[k], 0.0);
      continue;
    }
    inside = inside && !colmesh::lt(std::min(p1[k], p2[k]), -1.0) && !colmesh::gt(std::max(p1[k], p2[k]), 1.0);
  }
  if (inside) return f.ret(true);
  // A flat axis's face is its plane: beyond it means on one side of it.
  for (int k = 0; k < 3; ++k) {
    const double face = flat[k] ? 0.0 : -1.0;
    if (colmesh::lt(p1[k], face) && colmesh::lt(p2[k], face)) return f.ret(false);
  }
  for (int k = 0; k < 3; ++k) {
    const double face = flat[k] ? 0.0 : 1.0;
    if (colmesh::gt(p1[k], face) && colmesh::gt(p2[k], face)) return f.ret(false);
  }
  auto on_face = [&](int k, double v) { return flat[k] || !(std::fabs(v) - 1.0 > 0.00001); };
  for (int ax = 0; ax < 3; ++ax) {
    if (flat[ax]) continue;
    const int b = ax == 0 ? 1 : 0, c = ax == 2 ? 1 : 2;
    double dd = p2[ax] - p1[ax];
    if (colmesh::eq(dd, 0.0)) continue;
    const double s = kfl::real(kfl::fast::sign(f, dd));
    double u = (-s - p1[ax]) / dd;
    if (!colmesh::lt(u, 0.0) && !colmesh::gt(u, 1.0)) {
      const double bu = p1[b] + (p2[b] - p1[b]) * u, cu = p1[c] + (p2[c] - p1[c]) * u;
      if (on_face(b, bu) && on_face(c, cu)) {
        p1[ax] = -s;
        p1[b] = bu;
        p1[c] = cu;
        dd = p2[ax] - p1[ax];
      }
    }
    u = (s - p1[ax]) / dd;
    if (!colmesh::lt(u, 0.0) && !colmesh::gt(u, 1.0)) {
      const double bu = p1[b] + (p2[b] - p1[b]) * u, cu = p1[c] + (p2[c] - p1[c]) * u;
      if (on_face(b, bu) && on_face(c, cu)) {
        p2[ax] = s;
        p2[b] = bu;
        p2[c] = cu;
      }
    }
  }
  for (int k = 0; k < 3; ++k) {
    const double scale = flat[k] ? 1.0 : half[k];
    kfl::set_direct(a[0], k, p1[k] * scale + centre[k]);
    kfl::set_direct(a[0], 3 + k, p2[k] * scale + centre[k]);
  }
  return f.ret(true);
}

// ---------------------------------------------------------------- the cache's records

// The bytes of a record of each type code, its type byte included.
static const int kColmeshRecordSize[9] = {41, 21, 37, 37, 37, 29, 53, 1, 1};

// The matrix elements a block's record stores.
static const int kColmeshBlockElements[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};

// Whether `count` more bytes can be read from the buffer's position.
// Serves: Colmesh._read_from_buffer.
static bool Colmesh_can_read(kfl::Frame& f, kfl::Ref buffer, double count) {
  return kfl::truthy(f.script(kfl_Script_scr_can_read_from_buffer, buffer, count));
}

// The bytes from the buffer's position to its end.
// Serves: Colmesh._read_from_buffer.
static double Colmesh_bytes_left(kfl::Frame& f, kfl::Ref buffer) {
  return kfl::real(f.builtin("buffer_get_size"_b, buffer)) - kfl::real(f.builtin("buffer_tell"_b, buffer));
}

// The most cells the walk of a file's spatial hash may take.
constexpr double kColmeshMostCells = 1 << 20;

// The cells that subdivide(size) would walk for the world's shapes: on each axis of each shape's
// box, from one below floor to ceil about the centre of the world's box (the origin subdivide
// takes); a side that is not finite is walked by no one, nor an empty one. Counted until past
// kColmeshMostCells.
// Serves: Colmesh._read_from_buffer.
static double Colmesh_hash_cells(kfl::Frame& f, CInstance* self, double size) {
  double low[3], high[3];
  colmesh::reals(colmesh::member(self, "minimum"_v), low, 3);
  colmesh::reals(colmesh::member(self, "maximum"_v), high, 3);
  const kfl::Value shapes = f["shape_list"_v];
  const colmesh::ShapeOf shapeOf(f, self);
  const int n = kfl::to_int(f.builtin("ds_list_size"_b, shapes));
  double cells = 0.0;
  for (int i = 0; i < n && cells <= kColmeshMostCells; ++i) {
    double box[6], walked = 1.0;
    colmesh::reals(f.call_on(shapeOf(kfl::fast::list_value(f, shapes, i)), "get_min_max"_v), box, 6);
    for (int k = 0; k < 3 && walked > 0.0; ++k) {
      const double origin = 0.5 * (low[k] + high[k]);
      const double from = std::floor((box[k] - origin) / size) - 1.0, to = std::ceil((box[3 + k] - origin) / size);
      if (!std::isfinite(from) || !std::isfinite(to)) {
        walked = 0.0;
      } else {
        // A cell number this large is not stepped by one: the walk would never end.
        walked = std::max(std::fabs(from), std::fabs(to)) < 0x1p31 ? walked * std::max(0.0, to - from) : INFINITY;
      }
    }
    cells += walked;
  }
  return cells;
}

// A diagnostic handed to the library's hook.
// Serves: Colmesh.save, Colmesh.load, Colmesh._write_to_buffer, Colmesh._read_from_buffer.
static void Colmesh_report(kfl::Frame& f, kfl::Ref text) {
  f.script(kfl_Script_colmesh_debug_message, text);
}

// Members of a shape written as f32, in order.
// Serves: Colmesh._write_to_buffer.
static void Colmesh_write_reals(kfl::Frame& f, kfl::Ref body, kfl::Ref shape, std::initializer_list<const kfl::Var*> names) {
  for (const kfl::Var* name : names) {
    f.builtin("buffer_write"_b, body, kfl::enums::buffer_f32, f.get(shape, *name));
  }
}

// ---------------------------------------------------------------- debug drawing

// debug_draw(region, tex = -1): the region's triangles in one batch of the top-level call, every
// other entry through its own debug_draw with the nesting depth raised; -1 draws the whole world
// C++ numbers: collision is the hot path
KFL_METHOD(Colmesh, Colmesh, debug_draw, 27) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, -1.0);
  if (kfl::is_undefined(a[0])) return f.ret();
  kfl::Value region = kfl::lt(a[0], 0.0) ? f["shape_list"_v] : kfl::Value(a[0]);
  kfl::Value batch = kfl::at(f.global("colmesh_debug_shapes"_v), 0);
  if (kfl::lt(batch, 0.0)) {
    batch = f.builtin("vertex_create_buffer"_b);
    kfl::set_direct(colmesh::member(g_pGlobal, "colmesh_debug_shapes"_v), 0, batch);
  }
  const bool top = kfl::eq(colmesh::Nesting::depth(), 0.0);
  if (top) {
    f.builtin("vertex_begin"_b, batch, f.global("render_vertex_format"_v));
  }
  const kfl::Value shader = f.builtin("shader_current"_b);
  const kfl::Value debug = kfl::asset::sh_debug;
  f.builtin("shader_set"_b, debug);
  const int n = kfl::to_int(f.builtin("ds_list_size"_b, region));
  const kfl::Value world = f.builtin("matrix_get"_b, 2.0);  // matrix_world
  const kfl::Value shapes = f["shape_list"_v];
  for (int i = 0; i < n; ++i) {
    const kfl::Value entry = f.builtin("ds_list_find_value"_b, region, i);
    const kfl::Value p = f.builtin("ds_list_find_index"_b, shapes, entry);
    const kfl::Value colour =
        f.builtin("make_color_hsv"_b, p * 10.0 % 255.0, 255.0, kfl::lt(p, 0.0) ? 127.5 : 255.0);
    if (entry.kind() == VALUE_ARRAY) {
      double corners[9], normal[3];
      colmesh::reals(entry, corners, 9);
      for (int k = 0; k < 3; ++k) {
        normal[k] = kfl::real(colmesh::element(entry, 9 + k));
      }
      kfl::Value v[3], nrm = f.array(normal[0], normal[1], normal[2]);
      for (int c = 0; c < 3; ++c) v[c] = f.array(corners[3 * c], corners[3 * c + 1], corners[3 * c + 2]);
      if (!kfl::eq(colmesh::Nesting::depth(), 0.0)) {
        for (int c = 0; c < 3; ++c) {
          v[c] = f.builtin("matrix_transform_vertex"_b, world, corners[3 * c], corners[3 * c + 1], corners[3 * c + 2]);
        }
        nrm = f.script(kfl_Script_scr_matrix_transform_vector, world, normal[0], normal[1], normal[2]);
      }
      const double uv[3][2] = {{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}};
      for (int c = 0; c < 3; ++c) {
        f.builtin("vertex_position_3d"_b, batch, kfl::at(v[c], 0), kfl::at(v[c], 1), kfl::at(v[c], 2));
        f.builtin("vertex_normal"_b, batch, kfl::at(nrm, 0), kfl::at(nrm, 1), kfl::at(nrm, 2));
        f.builtin("vertex_texcoord"_b, batch, uv[c][0], uv[c][1]);
        f.builtin("vertex_colour"_b, batch, colour, 1.0);
      }
      continue;
    }
    // ruling 16.2: an entry that cannot draw itself (the empty shape) is passed over.
    if (!kfl::truthy(f.builtin("is_method"_b, colmesh::member(entry, "debug_draw"_v)))) continue;
    f.builtin("shader_set_uniform_f"_b, f.builtin("shader_get_uniform"_b, debug, "u_colour"_s),
                    f.builtin("colour_get_red"_b, colour) / 255.0, f.builtin("colour_get_green"_b, colour) / 255.0,
                    f.builtin("colour_get_blue"_b, colour) / 255.0, 1.0);
    // ruling 15.4: a scope guard lowers the recursion counter on every exit
    const colmesh::Nesting nesting;
    f.call_on(entry, "debug_draw"_v, a[1]);
  }
  if (!top) return f.ret();
  f.builtin("matrix_set"_b, 2.0, world);
  f.builtin("shader_set_uniform_f"_b, f.builtin("shader_get_uniform"_b, debug, "u_radius"_s), 0.0);
  // Mend: the batch's colour is "u_color" alone; the debug shader keeps the "u_colour" a shape
  // set, in this draw or an earlier one, which would tint a region of triangles only.
  f.builtin("shader_set_uniform_f"_b, f.builtin("shader_get_uniform"_b, debug, "u_colour"_s), 1.0, 1.0, 1.0, 1.0);
  f.builtin("shader_set_uniform_f"_b, f.builtin("shader_get_uniform"_b, debug, "u_color"_s), 1.0, 1.0, 1.0, 1.0);
  f.builtin("vertex_end"_b, batch);
  f.builtin("vertex_submit"_b, batch, kfl::enums::pr_trianglelist, a[1]);
  f.builtin("shader_set"_b, shader);
  return f.ret();
}

// ---------------------------------------------------------------- saving and loading

// save(path, keep_triggers = false, overwrite = false): the world's bytes into the file; an
// existing file is replaced only when asked. Every failure answers false.
KFL_METHOD(Colmesh, Colmesh, save, 28) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& path = a[0];
  kfl::Value& keep_triggers = a[1];
  kfl::Value& overwrite = a[2];
  a.default_to(1, false);
  a.default_to(2, false);
  Colmesh_report(f, "INFO Colmesh.save: Starting to save a colmesh cache..."_s);
  kfl::Value buffer = -1.0;
  kfl::Value done = false;
  kfl::Try t;
  try {
    if (!kfl::truthy(f.builtin("is_string"_b, path))) {
      kfl::throw_value(f.builtin("string"_b, "ERROR Colmesh.save: Path is required and must be a string, you provided: {0}"_s, path));
    }
    bool write = true;  // C++ numbers: collision is the hot path
    if (kfl::truthy(f.builtin("file_exists"_b, path))) {
      Colmesh_report(f, "INFO Colmesh.save: File with given path already exists: "_s + path);
      if (!kfl::truthy(overwrite)) {
        Colmesh_report(f, "INFO Colmesh.save: Not overwriting existing file with path: "_s + path);
        write = false;
      }
    }
    if (write) {
      const kfl::Value started = f.game_variable("current_time"_v);
      buffer = f.builtin("buffer_create"_b, 1.0, kfl::enums::buffer_grow, 1.0);
      f.call_on(self, "_write_to_buffer"_v, buffer, keep_triggers);
      const kfl::Value size = f.builtin("buffer_get_size"_b, buffer);
      if (!kfl::gt(size, 0.0)) kfl::throw_value(f.builtin("string"_b, "ERROR Colmesh.save: Buffer {0} is empty"_s, buffer));
      if (kfl::truthy(f.builtin("file_exists"_b, path)) && kfl::truthy(overwrite)) {
        if (kfl::truthy(f.builtin("file_delete"_b, path))) {
          Colmesh_report(f, "INFO Colmesh.save: Deleting existing file with path: "_s + path);
        } else {
          Colmesh_report(f, "WARN Colmesh.save: Failed to delete existing file with path: "_s + path);
        }
      }
      f.builtin("buffer_resize"_b, buffer, f.builtin("buffer_tell"_b, buffer));
      f.builtin("buffer_save"_b, buffer, path);
      done = true;
      Colmesh_report(f,
                     f.builtin("string"_b, "INFO Colmesh.save: Saved a colmesh cache with path: '{0}', size: {1} bytes, in {2} ms"_s,
                               path, size, f.game_variable("current_time"_v) - started));
    }
  } catch (const ZQKFLException& ex) {
    kfl::Value e = t.caught(ex);
    Colmesh_report(f, f.builtin("string"_b, "ERROR Colmesh.save: {0}"_s, e));
  }
  if (kfl::truthy(f.builtin("buffer_exists"_b, buffer))) f.builtin("buffer_delete"_b, buffer);
  return f.ret(done);
}

// load(path): the world rebuilt from the file; a file that does not rebuild it is deleted
KFL_METHOD(Colmesh, Colmesh, load, 29) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value done = false;
  kfl::Value buffer = -1.0;
  if (kfl::is_undefined(a[0])) {
    Colmesh_report(f, "WARN Colmesh.load: File path arg is required to load colmesh!"_s);
    return f.ret(false);
  }
  if (!kfl::truthy(f.builtin("file_exists"_b, a[0]))) {
    Colmesh_report(f, "WARN Colmesh.load: Could not find file: "_s + f.builtin("string"_b, a[0]));
    return f.ret(false);
  }
  kfl::Try t;
  try {
    buffer = f.builtin("buffer_load"_b, a[0]);
    if (kfl::truthy(f.builtin("buffer_exists"_b, buffer))) {
      done = f.call_on(self, "_read_from_buffer"_v, buffer);
    } else {
      Colmesh_report(f, "WARN Colmesh.load: Could not load buffer from file: "_s + f.builtin("string"_b, a[0]));
    }
  } catch (const ZQKFLException& ex) {
    kfl::Value e = t.caught(ex);
    Colmesh_report(f,
                   f.builtin("string"_b, "ERROR Colmesh.load: Caught an exception loading buffer from file: {0}, exception: {1}"_s, a[0], e));
    done = false;
    f.call_on(self, "clear"_v);
  }
  if (kfl::truthy(f.builtin("buffer_exists"_b, buffer))) f.builtin("buffer_delete"_b, buffer);
  if (kfl::truthy(done)) {
    Colmesh_report(f, f.builtin("string"_b, "Colmesh successfully loaded from save file: {0}"_s, a[0]));
  } else {
    if (kfl::truthy(f.builtin("file_delete"_b, a[0]))) {
      Colmesh_report(f, "WARN Colmesh.load: Deleted invalid cache file: "_s + f.builtin("string"_b, a[0]));
    } else {
      Colmesh_report(f, "WARN Colmesh.load: Failed to delete invalid cache file: "_s + f.builtin("string"_b, a[0]));
    }
  }
  return f.ret(done);
}

// _write_to_buffer(buffer = -1, keep_triggers = false): the tag, the names of the meshes whose
// triangles the world lists, the body's size, then the body: every entry by its type code (a
// trigger as the placeholder unless kept) and the spatial hash's regions
// C++ numbers: collision is the hot path
KFL_METHOD(Colmesh, Colmesh, _write_to_buffer, 30) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, -1.0);
  a.default_to(1, false);
  if (!kfl::truthy(f.builtin("buffer_exists"_b, a[0]))) {
    kfl::throw_value(f.builtin("string"_b, "ERROR Colmesh._write_to_buffer: Invalid buffer provided: {0}"_s, a[0]));
  }
  const kfl::Value started = f.game_variable("current_time"_v);
  const kfl::Value body = f.builtin("buffer_create"_b, 1.0, kfl::enums::buffer_grow, 1.0);
  const kfl::Value indices = f.builtin("ds_map_create"_b);
  const kfl::Value names = f.array();
  kfl::Try t;
  try {
    const kfl::Value shapes = f["shape_list"_v];
    const kfl::Value count = f.builtin("ds_list_size"_b, shapes);
    const kfl::Value triangles = f.builtin("array_length"_b, f["triangles"_v]);
    f.builtin("buffer_write"_b, body, kfl::enums::buffer_u32, count);
    f.builtin("buffer_write"_b, body, kfl::enums::buffer_u32, triangles);
    const bool keep = kfl::truthy(a[1]);
    const colmesh::ShapeOf shapeOf(f, self);
    const int n = kfl::to_int(count);
    for (int i = 0; i < n; ++i) {
      const kfl::Value shape = shapeOf(kfl::fast::list_value(f, shapes, i));
      const int64_t group = Colmesh_bits(f.get(shape, "group"_v));
      if ((group & 6) != 0 && !keep) {
        f.builtin("buffer_write"_b, body, kfl::enums::buffer_u8, 8.0);
        continue;
      }
      const kfl::Value type = f.get(shape, "type"_v);
      f.builtin("buffer_write"_b, body, kfl::enums::buffer_u8, type);
      const int64_t kind = RValueToInt64(type.raw());
      if (kind == 0) {
        const kfl::Value name = f.get(shape, "name"_v);
        kfl::Value index = f.builtin("ds_map_find_value"_b, indices, name);
        if (kfl::is_undefined(index)) {
          index = f.builtin("ds_map_size"_b, indices);
          f.builtin("ds_map_set"_b, indices, name, index);
          f.builtin("array_push"_b, names, name);
        }
        Colmesh_report(f, f.builtin("string"_b, "DEBUG: Writing mesh index {0} to buffer"_s, index));
        f.builtin("buffer_write"_b, body, kfl::enums::buffer_u32, index);
        const kfl::Value triangle = f.get(shape, "triangle"_v);
        for (int k = 0; k < 9; ++k) {
          f.builtin("buffer_write"_b, body, kfl::enums::buffer_f32, colmesh::element(triangle, k));
        }
        continue;
      }
      if (kind < 1 || kind > 6) continue;
      f.builtin("buffer_write"_b, body, kfl::enums::buffer_u32, f.get(shape, "group"_v));
      switch (kind) {
        case 1:
          Colmesh_write_reals(f, body, shape, {&"x"_v, &"y"_v, &"z"_v, &"R"_v});
          break;
        case 2:
        case 3:
          Colmesh_write_reals(f, body, shape, {&"x"_v, &"y"_v, &"z"_v, &"xup"_v, &"yup"_v, &"zup"_v, &"R"_v, &"H"_v});
          break;
        case 4:
          Colmesh_write_reals(f, body, shape, {&"x"_v, &"y"_v, &"z"_v, &"xup"_v, &"yup"_v, &"zup"_v, &"R"_v, &"r"_v});
          break;
        case 5:
          Colmesh_write_reals(f, body, shape, {&"x"_v, &"y"_v, &"z"_v, &"halfX"_v, &"halfY"_v, &"halfZ"_v});
          break;
        default: {
          const kfl::Value m = f.get(shape, "M"_v);
          for (int k : kColmeshBlockElements) {
            f.builtin("buffer_write"_b, body, kfl::enums::buffer_f32, colmesh::element(m, k));
          }
        }
      }
    }
    const kfl::Value hash = f["sp_hash"_v];
    if (kfl::truthy(f.builtin("ds_exists"_b, hash, kfl::enums::ds_type_map))) {
      f.builtin("buffer_write"_b, body, kfl::enums::buffer_u32, f.builtin("ds_map_size"_b, hash));
      for (const kfl::Var* member : {&"region_size"_v, &"origin_x"_v, &"origin_y"_v, &"origin_z"_v}) {
        f.builtin("buffer_write"_b, body, kfl::enums::buffer_f32, f[*member]);
      }
      // Mend: the positions come from one index of shape_list made here, not from a search of
      // the whole list for each entry of each region (the same positions, in linear time).
      const kfl::fast::ListPositions positions(f, shapes);
      kfl::Value key = f.builtin("ds_map_find_first"_b, hash);
      while (!kfl::is_undefined(key)) {
        const kfl::Value list = f.builtin("ds_map_find_value"_b, hash, key);
        f.builtin("buffer_write"_b, body, kfl::enums::buffer_u64, key);
        const int entries = kfl::to_int(f.builtin("ds_list_size"_b, list));
        f.builtin("buffer_write"_b, body, kfl::enums::buffer_u32, static_cast<double>(entries));
        for (int k = entries - 1; k >= 0; --k) {
          f.builtin("buffer_write"_b, body, kfl::enums::buffer_u32, positions.find(f.builtin("ds_list_find_value"_b, list, k)));
        }
        key = f.builtin("ds_map_find_next"_b, hash, key);
      }
    } else {
      f.builtin("buffer_write"_b, body, kfl::enums::buffer_u32, 0.0);
    }
    const kfl::Value size = f.builtin("buffer_tell"_b, body);
    f.builtin("buffer_write"_b, a[0], kfl::enums::buffer_string, "ColMesh v4"_s);
    const kfl::Value meshes = f.builtin("ds_map_size"_b, indices);
    f.builtin("buffer_write"_b, a[0], kfl::enums::buffer_u32, meshes);
    const int m = kfl::to_int(meshes);
    for (int i = 0; i < m; ++i) {
      const kfl::Value name = colmesh::element(names, i);
      f.builtin("buffer_write"_b, a[0], kfl::enums::buffer_string, name);
      f.builtin("buffer_write"_b, a[0], kfl::enums::buffer_u32,
                      f.get(f.builtin("ds_map_find_value"_b, f.global("ColMeshMeshMap"_v), name), "group"_v));
    }
    f.builtin("buffer_write"_b, a[0], kfl::enums::buffer_u64, size);
    f.builtin("buffer_copy"_b, body, 0.0, size, a[0], f.builtin("buffer_tell"_b, a[0]));
    f.builtin("buffer_seek"_b, a[0], kfl::enums::buffer_seek_relative, size);
    Colmesh_report(f,
                   f.builtin("string"_b,
                             "INFO Colmesh._write_to_buffer: Wrote colmesh to buffer (size {0} bytes) in {1} ms with {2} submeshes, {3} triangles, {4} shapes"_s,
                             f.builtin("buffer_get_size"_b, a[0]), f.game_variable("current_time"_v) - started, meshes, triangles, count));
  } catch (const ZQKFLException& ex) {
    kfl::Value e = t.caught(ex);
    f.builtin("ds_map_destroy"_b, indices);
    f.builtin("buffer_delete"_b, body);
    kfl::throw_value(e);
  }
  f.builtin("ds_map_destroy"_b, indices);
  f.builtin("buffer_delete"_b, body);
  return f.ret();
}

// _read_from_buffer(buffer): the world cleared and refilled from the buffer's position, its hash
// built anew with the stored region size. A file is taken as it is only as far as it holds:
// counts and sizes past its end, or a region size that is not a positive number, refuse it;
// a body that ends after a region count of 0 is a world without a hash.
// C++ numbers: collision is the hot path
KFL_METHOD(Colmesh, Colmesh, _read_from_buffer, 31) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::is_undefined(a[0]) || !kfl::truthy(f.builtin("buffer_exists"_b, a[0]))) {
    Colmesh_report(f, "ERROR Colmesh._read_from_buffer: Invalid buffer provided"_s);
    return f.ret(false);
  }
  if (!kfl::gt(f.builtin("buffer_get_size"_b, a[0]), 0.0)) {
    Colmesh_report(f, f.builtin("string"_b, "ERROR Colmesh._read_from_buffer: Buffer {0} is empty"_s, a[0]));
    return f.ret(false);
  }
  const kfl::Value started = f.game_variable("current_time"_v);
  f.call_on(self, "clear"_v);
  const kfl::Value beyond = "ERROR: Attempting to read beyond buffer size."_s;
  if (!Colmesh_can_read(f, a[0], kfl::real(f.script(kfl_Script_scr_string_buffer_size, "ColMesh v4"_s)))) {
    Colmesh_report(f, beyond);
    return f.ret(false);
  }
  if (kfl::ne(f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_string), "ColMesh v4"_s)) {
    Colmesh_report(f, "Error in script readFromBuffer: Trying to load deprecated version cache"_s);
    return f.ret(false);
  }
  // ruling 15.3: each mesh entry takes 5 bytes at least, the body size 8.
  if (!Colmesh_can_read(f, a[0], 4.0)) {
    Colmesh_report(f, beyond);
    return f.ret(false);
  }
  const kfl::Value meshes = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_u32);
  if (kfl::gt(meshes * 5.0 + 8.0, Colmesh_bytes_left(f, a[0]))) {
    Colmesh_report(f, beyond);
    return f.ret(false);
  }
  const int m = kfl::to_int(meshes);
  const kfl::Value names = f.builtin("array_create"_b, meshes);
  kfl::Value text = m > 0 ? "INFO Colmesh._read_from_buffer: Mesh names: "_s : "INFO Colmesh._read_from_buffer: No submeshes found"_s;
  for (int i = 0; i < m; ++i) {
    const kfl::Value name = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_string);
    if (!Colmesh_can_read(f, a[0], 4.0)) {
      Colmesh_report(f, beyond);
      return f.ret(false);
    }
    const kfl::Value group = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_u32);
    f.make(kfl_Script_ColmeshMesh_code, name, kfl::undefined(), kfl::undefined(), group);
    kfl::set_direct(names, i, name);
    text += name;
    if (i < m - 1) {
      text += ", "_s;
    }
  }
  Colmesh_report(f, text);
  if (!Colmesh_can_read(f, a[0], 8.0)) {
    Colmesh_report(f, beyond);
    return f.ret(false);
  }
  const kfl::Value size = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_u64);
  // ruling 15.3: the body holds its two counts and a region count at least.
  if (kfl::lt(size, 12.0) || kfl::gt(size, Colmesh_bytes_left(f, a[0]))) {
    Colmesh_report(f, beyond);
    return f.ret(false);
  }
  const kfl::Value body = f.builtin("buffer_create"_b, size, kfl::enums::buffer_fixed, 1.0);
  kfl::Value done = false;
  kfl::Try t;
  try {
    f.builtin("buffer_copy"_b, a[0], f.builtin("buffer_tell"_b, a[0]), size, body, 0.0);
    f.builtin("buffer_seek"_b, a[0], kfl::enums::buffer_seek_relative, size);
    const kfl::Value count = f.builtin("buffer_read"_b, body, kfl::enums::buffer_u32);
    f.builtin("buffer_read"_b, body, kfl::enums::buffer_u32);  // the triangle count
    // ruling 15.3: every record takes a byte at least.
    const bool fits = !kfl::gt(count, Colmesh_bytes_left(f, body));
    const int n = fits ? kfl::to_int(count) : 0;
    bool readable = fits;
    for (int i = 0; readable && i < n; ++i) {
      const kfl::Value type = f.builtin("buffer_read"_b, body, kfl::enums::buffer_u8);
      const int kind = kfl::to_int(type);
      if (kind < 0 || kind > 8) {
        f.builtin("buffer_delete"_b, body);
        kfl::throw_value(f.builtin("string"_b, "ERROR Colmesh._read_from_buffer: Encountered unknown shape type: {0}"_s, type));
      }
      readable = Colmesh_can_read(f, body, kColmeshRecordSize[kind] - 1.0);
      if (!readable) break;
      if (kind == 0) {
        const kfl::Value index = f.builtin("buffer_read"_b, body, kfl::enums::buffer_u32);
        Colmesh_report(f, f.builtin("string"_b, "DEBUG: Reading mesh index {0} from buffer"_s, index));
        if (kfl::lt(index, 0.0) || !kfl::lt(index, f.builtin("array_length"_b, names))) {
          Colmesh_report(f,
                         f.builtin("string"_b, "ERROR: Invalid index for mesh_names array: {0} / {1}"_s, index,
                                   f.builtin("array_length"_b, names) - 1.0));
          f.builtin("buffer_delete"_b, body);
          return f.ret(false);
        }
        const kfl::Value mesh = f.builtin("ds_map_find_value"_b, f.global("ColMeshMeshMap"_v), colmesh::element(names, kfl::to_int(index)));
        const kfl::Value corners = f.builtin("array_create"_b, 9.0);
        for (int k = 0; k < 9; ++k) {
          kfl::set_direct(corners, k, f.builtin("buffer_read"_b, body, kfl::enums::buffer_f32));
        }
        f.call_on(self, "add_triangle"_v, corners, mesh);
        continue;
      }
      if (kind >= 7) {
        f.call_on(self, "_add_shape"_v, f.make(kfl_Script_ColmeshNone_code));
        continue;
      }
      const kfl::Value group = f.builtin("buffer_read"_b, body, kfl::enums::buffer_u32);
      kfl::Value p[12];
      const int values = kind == 1 ? 4 : kind == 5 ? 6 : kind == 6 ? 12 : 8;
      for (int k = 0; k < values; ++k) {
        p[k] = f.builtin("buffer_read"_b, body, kfl::enums::buffer_f32);
      }
      kfl::Value shape;
      switch (kind) {
        case 1:
          shape = f.make(kfl_Script_ColmeshSphere_code, p[0], p[1], p[2], p[3], group);
          break;
        case 2:
          shape = f.make(kfl_Script_ColmeshCapsule_code, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], group);
          break;
        case 3:
          shape = f.make(kfl_Script_ColmeshCylinder_code, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], group);
          break;
        case 4:
          shape = f.make(kfl_Script_ColmeshTorus_code, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], group);
          break;
        case 5:
          shape = f.make(kfl_Script_ColmeshCube_code, p[0], p[1], p[2], p[3] * 2.0, p[4] * 2.0, p[5] * 2.0, group);
          break;
        default: {
          const kfl::Value matrix = f.builtin("array_create"_b, 16.0, 0.0);
          for (int k = 0; k < 12; ++k) {
            kfl::set_direct(matrix, kColmeshBlockElements[k], p[k]);
          }
          kfl::set_direct(matrix, 15, 1.0);
          shape = f.make(kfl_Script_ColmeshBlock_code, matrix, group);
        }
      }
      f.call_on(self, "_add_shape"_v, shape);
    }
    if (readable) readable = Colmesh_can_read(f, body, 4.0);
    if (readable) {
      const kfl::Value regions = f.builtin("buffer_read"_b, body, kfl::enums::buffer_u32);
      // ruling 15.3: a body that ends after a region count of 0 is a world without a hash
      const bool unhashed = kfl::eq(regions, 0.0) && Colmesh_bytes_left(f, body) == 0.0;
      if (!unhashed) {
        readable = Colmesh_can_read(f, body, 16.0);
        if (readable) {
          for (const kfl::Var* member : {&"region_size"_v, &"origin_x"_v, &"origin_y"_v, &"origin_z"_v}) {
            f[*member] = f.builtin("buffer_read"_b, body, kfl::enums::buffer_f32);
          }
          const double cell = colmesh::real_member(self, "region_size"_v);
          // ruling 15.3: a region size that is not finite and above 0 refuses the file
          if (!(cell > 0.0) || !std::isfinite(cell)) {
            Colmesh_report(f,
                           f.builtin("string"_b, "ERROR Colmesh._read_from_buffer: Invalid region size: {0}"_s, f["region_size"_v]));
            f.builtin("buffer_delete"_b, body);
            return f.ret(false);
          }
          // ruling 15.3: shapes that would spread over more cells than a hash is built in (a damaged
          // size, coordinate or radius: walking them would not end) refuse the file.
          if (!(Colmesh_hash_cells(f, self, cell) <= kColmeshMostCells)) {
            Colmesh_report(f,
                           f.builtin("string"_b, "ERROR Colmesh._read_from_buffer: The shapes span too many regions of size {0}"_s,
                                     f["region_size"_v]));
            f.builtin("buffer_delete"_b, body);
            return f.ret(false);
          }
          f.call_on(self, "subdivide"_v, f["region_size"_v]);
        }
      }
    }
    if (!readable) {
      Colmesh_report(f, beyond);
    } else {
      Colmesh_report(f,
                     f.builtin("string"_b, "INFO Colmesh._read_from_buffer: Read colmesh of size {0} bytes from buffer in {1} ms with {2} shapes, {3} mesh names"_s,
                               size, f.builtin("string"_b, f.game_variable("current_time"_v) - started), count, meshes));
      done = true;
    }
  } catch (const ZQKFLException& ex) {
    kfl::Value e = t.caught(ex);
    if (kfl::truthy(f.builtin("buffer_exists"_b, body))) f.builtin("buffer_delete"_b, body);
    kfl::throw_value(e);
  }
  f.builtin("buffer_delete"_b, body);
  return f.ret(done);
}

// ---------------------------------------------------------------- the constructor

// move(...): a world is never re-filed as a shape
KFL_METHOD(Colmesh, Colmesh, move, 32) {
  kfl::Frame f(code, self, other, result);
  return f.ret(false);
}

// get_regions(box): the box's cell range, in the method's one array
// C++ numbers: collision is the hot path
KFL_METHOD(Colmesh, Colmesh, get_regions, 33) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (f.first_run()) {
    f.set_static("regions"_v, f.builtin("array_create"_b, 6.0));
    f.mark_bound();
  }
  const kfl::Ref regions = colmesh::static_var(f, "regions"_v);
  double box[6], range[6];
  colmesh::reals(a[0], box, 6);
  Colmesh_Grid(self).cells(box, range);
  for (int k = 0; k < 6; ++k) {
    kfl::set_direct(regions, k, range[k]);
  }
  return f.ret(kfl::Value(regions));
}

// Colmesh(): a mesh without a model, then the world's own members.
KFL_CONSTRUCTOR(Colmesh, Colmesh) {
  kfl::Frame f(code, self, other, result);
  f.script(kfl_Script_ColmeshMesh, kfl::undefined(), kfl::undefined(), kfl::undefined(), kfl::undefined());
  f.inherit();
  f.bind_methods();
  f["type"_v] = kfl::int64(13);
  f["sp_hash"_v] = -1.0;
  f["origin_x"_v] = 0.0;
  f["origin_y"_v] = 0.0;
  f["origin_z"_v] = 0.0;
  f["region_size"_v] = 0.0;
  f["temp_list"_v] = f.builtin("ds_list_create"_b);
  f["shape_num"_v] = 0.0;
  f["minimum"_v] = f.builtin("array_create"_b, 3.0, 0.0);
  f["maximum"_v] = f.builtin("array_create"_b, 3.0, 0.0);
  f["priority"_v] = f.builtin("array_create"_b, 8.0, -1.0);
  f["ray_map"_v] = f.builtin("array_create"_b, 8.0, -1.0);
  return f.ret();
}

// The library's globals; the default parent enters the mesh map, which exists by then. The
// debug drawing's start-up, later, replaces colmesh_debug_shapes with its filled array.
