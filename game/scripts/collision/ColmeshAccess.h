#pragma once
// What the collision scripts share on their hot paths: members and array elements read in
// place (borrowed, no counted copy), reals compared with the scripts' epsilon without making
// values, the worlds' tests of whether a shape's own maths may run in place (the fast paths'
// switch turns them off), and the nesting counter of collision queries held by a scope guard.
// Everything falls back to the general value routines for kinds other than reals, so the
// answers and the errors are those of the script operators.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

#include "game/support/FastLists.h"
#include "game/support/FastRays.h"
#include "library/ds/CDS_List.h"
#include "library/ds/CDS_Map.h"
#include "runtime/values/RefArray.h"
#include "runtime/objects/ZQObject.h"
#include "script/Variables.h"

KFL_DECLARE_METHOD(Colmesh, get_shape);

namespace colmesh {

inline ZQObjectBase* object_of(CInstance* p) { return reinterpret_cast<ZQObjectBase*>(p); }

// A member of a struct (through its prototype chain), borrowed: undefined when it has none.
inline kfl::Ref member(ZQObjectBase* o, const kfl::Var& v) {
  const RValue* slot = o ? ZQObject_FindMemberAt(o, v.id(), &v.site) : nullptr;
  return kfl::Ref(slot ? slot : &g_ScriptUndefinedArgument);
}
inline kfl::Ref member(CInstance* o, const kfl::Var& v) { return member(object_of(o), v); }
inline kfl::Ref member(kfl::Ref structValue, const kfl::Var& v) {
  return member(structValue.kind() == VALUE_OBJECT ? structValue.raw()->m_pObj : nullptr, v);
}

// An element of an array, borrowed; a non-array or a bad index is the runtime's error.
inline kfl::Ref element(kfl::Ref array, int32_t index) { return kfl::Ref(RValue_ArrayElement(array.raw(), index)); }

// The first `count` elements of an array as reals, read in place; any other value (not an
// array, too short, an element of another kind) goes through the checked element read and
// the runtime's conversion, with their errors.
// The slow part of reals, apart so that the reals' loop stays small enough to inline.
[[gnu::noinline, gnu::cold]] inline void reals_checked(kfl::Ref array, double* out, int32_t count) {
  const RValue* v = array.raw();
  if ((v->m_kind & kKindMask) == VALUE_ARRAY && v->m_pArray && v->m_pArray->m_length >= count) {
    const RValue* e = v->m_pArray->m_pElements;
    for (int32_t i = 0; i < count; ++i) out[i] = (e[i].m_kind & kKindMask) == VALUE_REAL ? e[i].m_real : kfl::real(kfl::Ref(&e[i]));
    return;
  }
  for (int32_t i = 0; i < count; ++i) out[i] = kfl::real(element(array, i));
}
[[gnu::always_inline]] inline void reals(kfl::Ref array, double* out, int32_t count) {
  const RValue* v = array.raw();
  if ((v->m_kind & kKindMask) == VALUE_ARRAY && v->m_pArray && v->m_pArray->m_length >= count) {
    const RValue* e = v->m_pArray->m_pElements;
    uint32_t kinds = 0;
    for (int32_t i = 0; i < count; ++i) {
      kinds |= e[i].m_kind & kKindMask;
      out[i] = e[i].m_real;
    }
    if (kinds == VALUE_REAL) return;
  }
  reals_checked(array, out, count);
}

// A static variable of the running function, borrowed (statics are members of its statics).
inline kfl::Ref static_var(const kfl::Frame& f, const kfl::Var& v) { return member(f.statics(), v); }

// Script comparisons of a C++ real with a value: one subtraction while both are reals.
inline bool lt(double a, kfl::Ref b) {
  if (b.kind() == VALUE_REAL) {
    const double d = a - b.raw()->m_real;
    if (d == d) return d < -g_CompareEpsilon;
  }
  return kfl::lt(kfl::Value(a), b);
}
inline bool gt(double a, kfl::Ref b) {
  if (b.kind() == VALUE_REAL) {
    const double d = a - b.raw()->m_real;
    if (d == d) return d > g_CompareEpsilon;
  }
  return kfl::gt(kfl::Value(a), b);
}

// Script comparisons of two C++ reals: one subtraction against the epsilon; NaN takes the
// operators' own path, kept out of line so that the comparisons inline.
[[gnu::noinline, gnu::cold]] inline bool lt_nan(double a, double b) { return kfl::lt(kfl::Value(a), kfl::Value(b)); }
[[gnu::noinline, gnu::cold]] inline bool gt_nan(double a, double b) { return kfl::gt(kfl::Value(a), kfl::Value(b)); }
[[gnu::noinline, gnu::cold]] inline bool eq_nan(double a, double b) { return kfl::eq(kfl::Value(a), kfl::Value(b)); }
[[gnu::noinline, gnu::cold]] inline bool le_nan(double a, double b) { return kfl::le(kfl::Value(a), kfl::Value(b)); }
[[gnu::always_inline]] inline bool lt(double a, double b) {
  const double d = a - b;
  return d == d ? d < -g_CompareEpsilon : lt_nan(a, b);
}
[[gnu::always_inline]] inline bool gt(double a, double b) {
  const double d = a - b;
  return d == d ? d > g_CompareEpsilon : gt_nan(a, b);
}
[[gnu::always_inline]] inline bool eq(double a, double b) {
  const double d = a - b;
  return d == d ? std::fabs(d) <= g_CompareEpsilon : eq_nan(a, b);
}
[[gnu::always_inline]] inline bool le(double a, double b) {
  const double d = a - b;
  return d == d ? d <= g_CompareEpsilon : le_nan(a, b);
}

// Three-component vectors of the per-triangle maths.
struct Vec {
  double x, y, z;
};
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec operator*(Vec a, double k) { return {a.x * k, a.y * k, a.z * k}; }
inline double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline Vec vec(const double* p) { return {p[0], p[1], p[2]}; }

// The mesh's own box tests and ray cast of one triangle, on reals, for the world's loops to run
// in place while a mesh keeps them (the script methods answer the same).
// check_aabb: strict on every axis. cast_ray: hit holds the point, the normal turned towards
// the ray's start and t.
bool mesh_check_aabb(const double* triangle9, const double* box);
// The same test in two halves: a triangle's box (its smallest then largest corner, each the
// min or max of the three corners' values), then that box against the box asked.
void mesh_box(const double* triangle9, double* box6);
[[gnu::always_inline]] inline bool mesh_check_box(const double* t, const double* box) {
  for (int k = 0; k < 3; ++k)
    if (!lt(t[k], box[3 + k])) return false;
  for (int k = 0; k < 3; ++k)
    if (!gt(t[3 + k], box[k])) return false;
  return true;
}
bool mesh_cast_ray(const double* triangle12, const double* ray, double* hit7);
// intersects_cube: the separating-axis test of the triangle with the cube of half size h.
bool mesh_intersects_cube(const double* triangle12, double h, const double* centre3);

// A member read as a real (the runtime's conversion for other kinds).
inline double real_member(CInstance* o, const kfl::Var& v) { return kfl::real(member(o, v)); }

// A world's get_shape: run in place while it is the world's own (a triangle entry sets its
// mesh's `triangle` and answers the mesh), called when a world overrides it.
class ShapeOf {
 public:
  ShapeOf(kfl::Frame& f, CInstance* world)
      : m_f(f),
        m_getShape(f.get(world, "get_shape"_v)),
        m_own(kfl::fast::own(m_getShape, Colmesh_get_shape)) {}
  bool own() const { return m_own; }
  kfl::Value operator()(kfl::Ref entry) const {
    if (!m_own) return m_f.call(m_getShape, entry);
    if (entry.kind() != VALUE_ARRAY) return kfl::Value(entry);
    return kfl::Value(select(entry));
  }
  // What the world's own get_shape does with a triangle entry, the mesh borrowed.
  kfl::Ref select(kfl::Ref triangle) const {
    const kfl::Ref mesh = element(triangle, 12);
    m_f.set(mesh, "triangle"_v, triangle);
    return mesh;
  }
  // The same for a triangle whose mesh (its element 12) was read before: not read again. A mesh
  // already holding that triangle, claimed, is left as it is: the assignment would change no
  // count, owner or flag, and the reference it would announce to the collector is known to it.
  void select(kfl::Ref triangle, const ZQObjectBase* mesh) const {
    const RValue* t = triangle.raw();
    if (const RValue* held = mesh->FindSlot("triangle"_v.id());
        held && held->m_kind == VALUE_ARRAY && t->m_kind == VALUE_ARRAY && held->m_pArray == t->m_pArray &&
        held->m_flags == t->m_flags && t->m_pArray && t->m_pArray->m_pOwner)
      return;
    m_f.set(Script_AsInstance(const_cast<ZQObjectBase*>(mesh)), "triangle"_v, triangle);
  }

 private:
  kfl::Frame& m_f;
  kfl::Value m_getShape;
  bool m_own;
};

// A world's loops walk a list from its end; the triangles they read are arrays of their own,
// so the next entries are fetched ahead, far enough for a miss to main memory to end before the
// loop comes to them (a box test takes far less): the header eight steps ahead, the numbers and
// the mesh slot four ahead (their header fetched four steps before). Hints only: nothing is read.
inline void prefetch_entries(const CDS_List* list, int p) {
  if (const RValue* later = list->GetItem(p - 8); later && (later->m_kind & kKindMask) == VALUE_ARRAY)
    __builtin_prefetch(later->m_pArray);
  if (const RValue* next = list->GetItem(p - 4); next && (next->m_kind & kKindMask) == VALUE_ARRAY && next->m_pArray) {
    const char* e = reinterpret_cast<const char*>(next->m_pArray->m_pElements);
    for (int line = 0; line < 13 * int(sizeof(RValue)); line += 64) __builtin_prefetch(e + line);
  }
}

// The triangles a world's loop asked its own get_shape for, in place: each mesh's last one,
// written into the mesh by `write` (at once when the loop may call out, else at its end).
// The entries are borrowed from lists that nothing changes while the loop runs.
class LastTriangles {
 public:
  explicit LastTriangles(const ShapeOf& shapeOf) : m_shapeOf(shapeOf) {}
  LastTriangles(const LastTriangles&) = delete;
  LastTriangles& operator=(const LastTriangles&) = delete;
  void note(kfl::Ref triangle) { note(triangle, triangle.raw()->m_pArray->m_pElements[12].m_pObj); }
  void note(kfl::Ref triangle, const ZQObjectBase* mesh) {
    for (size_t i = 0; i < m_count; ++i)
      if (m_first[i].first == mesh) {
        m_first[i].second = triangle.raw();
        return;
      }
    for (auto& [m, t] : m_more)
      if (m == mesh) {
        t = triangle.raw();
        return;
      }
    if (m_count < kFirst)
      m_first[m_count++] = {mesh, triangle.raw()};
    else
      m_more.emplace_back(mesh, triangle.raw());
  }
  void write() {
    for (size_t i = 0; i < m_count; ++i) m_shapeOf.select(kfl::Ref(m_first[i].second), m_first[i].first);
    for (const auto& [m, t] : m_more) m_shapeOf.select(kfl::Ref(t), m);
    m_count = 0;
    m_more.clear();
  }

 private:
  using Last = std::pair<const ZQObjectBase*, const RValue*>;
  // A cast meets a few meshes: those are kept without a heap block, once per cast.
  static constexpr size_t kFirst = 8;
  const ShapeOf& m_shapeOf;
  Last m_first[kFirst];
  size_t m_count = 0;
  std::vector<Last> m_more;
};

// Whether an entry is a triangle whose mesh still has its own version of one method, so that a
// world's loop may run that method's maths in place; the answer is kept for the last mesh met.
class OwnTriangle {
 public:
  OwnTriangle(const kfl::Var& method, ScriptFunction own) : m_method(method), m_function(own) {}
  bool operator()(kfl::Ref entry) {
    const RValue* e = entry.raw();
    if ((e->m_kind & kKindMask) != VALUE_ARRAY || !e->m_pArray || e->m_pArray->m_length < 13) return false;
    const RValue* mesh = &e->m_pArray->m_pElements[12];
    if ((mesh->m_kind & kKindMask) != VALUE_OBJECT) return false;
    return of(mesh->m_pObj);
  }
  // The same for a triangle whose mesh is known.
  bool of(ZQObjectBase* mesh) {
    if (mesh != m_mesh) {
      m_mesh = mesh;
      m_own = kfl::fast::own(member(m_mesh, m_method), m_function);
    }
    return m_own;
  }

 private:
  const kfl::Var& m_method;
  ScriptFunction m_function;
  ZQObjectBase* m_mesh = nullptr;
  bool m_own = false;
};

// The box of each triangle of a region's list, kept beside the list so that a world's region
// lookup tests a triangle without reading its array. An entry holds while the list still has
// its array at its place and no watched array has changed since the boxes were made (the
// triangles' arrays are watched from then on); a list of another size is packed again.
class RegionBoxes final : public CDS_ListAside {
 public:
  // One cache line each: the walk reads one entry per item, mostly to refuse it.
  struct alignas(64) Entry {
    const void* item;    // what the item held (its array or struct), to find it again
    ZQObjectBase* mesh;  // its element 12; null: not a triangle with a box here, its item is read instead
    double box[6];       // mesh_box of its first nine elements
    const RefArray* array() const { return mesh ? static_cast<const RefArray*>(item) : nullptr; }
  };
  // The list's boxes, one per item, made again when stale; null with the fast paths off or
  // when the list keeps something else beside it.
  static RegionBoxes* of(CDS_List* list) {
    if constexpr (!kfl::fast::kOn) return nullptr;
    const uint64_t now = g_WatchedArrayChanges.load(std::memory_order_relaxed);
    // A final class: its type compared (the same object first), cheaper than a cast's search.
    CDS_ListAside* aside = list->m_pAside.get();
    const std::type_info* type = aside ? &typeid(*aside) : nullptr;
    auto* boxes = type && (type == &typeid(RegionBoxes) || *type == typeid(RegionBoxes)) ? static_cast<RegionBoxes*>(aside)
                                                                                          : nullptr;
    if (!boxes) {
      if (list->m_pAside) return nullptr;
      list->m_pAside = std::make_unique<RegionBoxes>();
      boxes = static_cast<RegionBoxes*>(list->m_pAside.get());
    } else if (boxes->m_stamp == now && !boxes->m_stale && boxes->m_entries.size() == size_t(list->Size())) {
      return boxes;
    }
    boxes->pack(list, now);
    return boxes;
  }
  // The entry of the item at p when it is the array packed there; else null, and the boxes are
  // made again at the next look.
  const Entry* at(const RValue* item, int p) {
    const Entry& e = m_entries[size_t(p)];
    if (e.array() && (item->m_kind & kKindMask) == VALUE_ARRAY && item->m_pArray == e.array()) return &e;
    if (e.array()) m_stale = true;
    return nullptr;
  }
  // From p down, the items that the region walk refuses on their packed box alone: an unmarked
  // item still holding the array packed at its place, whose mesh keeps its own box test (`own`),
  // its box beside `box`. Each is noted as asked (a run of one mesh as its last item). Answers
  // the first position not settled here, or -1; the walk takes that one itself.
  int refuse_run(const CDS_List* list, int p, const double* box, OwnTriangle& own, LastTriangles& asked) const {
    if (p >= list->Size() || size_t(p) >= m_entries.size()) return p;
    const RValue* items = list->m_pItems;
    const RValue* run = nullptr;
    const ZQObjectBase* runMesh = nullptr;
    for (; p >= 0; --p) {
      // The item and its entry, some steps ahead: both are cold in a large world.
      if (p >= 16) {
        __builtin_prefetch(items + p - 16);
        __builtin_prefetch(&m_entries[size_t(p) - 6]);
      }
      const RValue* item = &items[p];
      const Entry& e = m_entries[size_t(p)];
      if ((item->m_kind & kDsMarkBits) || (item->m_kind & kKindMask) != VALUE_ARRAY || !e.mesh ||
          item->m_pArray != e.item || !own.of(e.mesh) || mesh_check_box(e.box, box))
        break;
      if (e.mesh != runMesh && run) asked.note(kfl::Ref(run), runMesh);
      run = item;
      runMesh = e.mesh;
    }
    if (run) asked.note(kfl::Ref(run), runMesh);
    return p;
  }

 private:
  // With no watched array changed since, the boxes of the arrays still listed are kept (a
  // list changes by an item added, taken out or replaced, so the old entries are met in order)
  // and only new items are read.
  [[gnu::noinline]] void pack(const CDS_List* list, uint64_t stamp) {
    std::vector<Entry> old;
    if (m_stamp == stamp) old.swap(m_entries);
    m_entries.assign(size_t(list->Size()), Entry{nullptr, nullptr, {}});
    size_t next = 0;
    for (int32_t i = 0; i < list->Size(); ++i) {
      const RValue* item = list->GetItem(i);
      Entry& e = m_entries[size_t(i)];
      e.item = item->m_ptr;
      size_t k = next;
      while (k < old.size() && k < next + 2 && old[k].item != e.item) ++k;
      const bool met = k < old.size() && k < next + 2;
      if (met) next = k + 1;
      if ((item->m_kind & kDsMarkBits) || (item->m_kind & kKindMask) != VALUE_ARRAY || !item->m_pArray) continue;
      RefArray* a = item->m_pArray;
      if (met && old[k].array() == a) {
        e = old[k];
        continue;
      }
      if (a->m_length < 13) continue;
      const RValue* v = a->m_pElements;
      double t[9];
      uint32_t kinds = 0;
      for (int k2 = 0; k2 < 9; ++k2) {
        kinds |= v[k2].m_kind & kKindMask;
        t[k2] = v[k2].m_real;
      }
      if (kinds != VALUE_REAL || (v[12].m_kind & kKindMask) != VALUE_OBJECT) continue;
      mesh_box(t, e.box);
      e.mesh = v[12].m_pObj;
      a->m_flags |= RefArray::kFlagWatched;
    }
    m_stamp = stamp;
    m_stale = false;
  }
  std::vector<Entry> m_entries;
  uint64_t m_stamp = 0;
  bool m_stale = false;

 public:
  // Another reader's data on the same items (the ray cast's packed triangles), which tells for
  // itself whether it still holds; dropped with the boxes.
  std::unique_ptr<kfl::fast::RegionRays> m_beside;
};

// What ds_map_find_value answers for a region's key in a world's hash, kept by cell for the
// cells whose key is made from whole numbers and whose answer is a list reference, a plain real
// or nothing. A change of the map lets go of the cells of the keys it changed, when the map
// still keeps those keys' hashes, and of every cell otherwise. Anything else, a value that
// names no map, and every lookup with the fast paths off, asks the built-in with the key.
class RegionCells {
 public:
  // `key` makes the cell's key text, asked only when the answer is not kept.
  template <class Key>
  static kfl::Value find(const kfl::FrameBase& f, kfl::Ref hash, double i, double j, double k, Key key,
                         int32_t line = __builtin_LINE()) {
    if constexpr (kfl::fast::kOn) {
      int64_t cell;
      int32_t index;
      if (pack(i, j, k, &cell) && map_index(hash, &index)) {
        DsMutexScope lock;
        if (CDS_Map* map = DsMap_Get(index)) return of(map).find(map, cell, key);
      }
    }
    return f.builtin(kfl::FnAt("ds_map_find_value"_b, line), hash, key());
  }

 private:
  enum : uint8_t { kFree, kValue, kNoEntry, kDropped };
  struct Slot {
    int64_t cell;
    RValue value;      // a plain copy: a real or a reference, nothing counted
    uint32_t keyHash;  // the map's hash of the cell's key, to let it go when that key changes
    uint8_t state;
  };
  // The map a value names as the list reads take a list's: a map reference, or a whole real.
  static bool map_index(kfl::Ref hash, int32_t* index) {
    if (hash.kind() == VALUE_REAL && hash.raw()->m_real != std::trunc(hash.raw()->m_real)) return false;
    return kfl::fast::ds_index(hash, kDsRefMap, index);
  }
  // Each cell number within 2^20 of 0, as 21 bits each.
  static bool pack(double i, double j, double k, int64_t* cell) {
    constexpr double limit = 1048576.0;
    const double n[3] = {i, j, k};
    int64_t c = 0;
    for (double x : n) {
      if (!(x > -limit && x < limit) || x != std::trunc(x)) return false;
      c = (c << 21) | ((static_cast<int64_t>(x) + 1048576) & 0x1FFFFF);
    }
    *cell = c;
    return true;
  }
  // One table per map, for the last few maps asked.
  static RegionCells& of(const CDS_Map* map) {
    static RegionCells tables[4];
    static unsigned next = 0;
    for (RegionCells& t : tables)
      if (t.m_map == map) return t;
    RegionCells& t = tables[next++ % 4];
    t.m_map = map;
    t.m_stamp = 0;
    return t;
  }
  template <class Key>
  kfl::Value find(const CDS_Map* map, int64_t cell, Key key) {
    if (m_stamp != map->ChangeStamp() || m_slots.empty()) follow(map);
    const size_t mask = m_slots.size() - 1;
    size_t at = home(cell), reuse = SIZE_MAX;
    for (;; at = (at + 1) & mask) {
      const Slot& s = m_slots[at];
      if (s.state == kFree) break;
      if (s.state == kDropped) {
        if (reuse == SIZE_MAX) reuse = at;
      } else if (s.cell == cell) {
        return s.state == kValue ? kfl::Value(kfl::Ref(&s.value)) : kfl::Value();
      }
    }
    kfl::Value found;
    const kfl::Value text = key();
    const DsMapEntry* e = map->Find(text.raw());
    if (e) DsValue_CopyOut(found.raw(), &e->m_value);
    // Kept only when unmarked and of a kind copied without counting.
    if (e && e->m_value.m_kind != VALUE_REAL && e->m_value.m_kind != VALUE_REF) return found;
    // A dropped slot on the way is taken again: the cell is in none further on.
    if (reuse != SIZE_MAX) at = reuse;
    Slot& s = m_slots[at];
    s.cell = cell;
    s.keyHash = CDS_Map::KeyHash(text.raw());
    s.state = e ? kValue : kNoEntry;
    if (e) s.value = e->m_value;
    if (reuse == SIZE_MAX && 2 * ++m_used > m_slots.size()) rebuild();
    return found;
  }
  // The map has changed since the stamp: the slots of the keys it changed are dropped, or all.
  [[gnu::noinline]] void follow(const CDS_Map* map) {
    m_changed.clear();
    uint64_t filter = 0;
    const bool known = !m_slots.empty() && map->ChangedKeysSince(m_stamp, [&](uint32_t h) {
      m_changed.push_back(h);
      filter |= uint64_t{1} << (h & 63);
    });
    m_stamp = map->ChangeStamp();
    if (!known) {
      m_slots.assign(m_slots.empty() ? 64 : m_slots.size(), Slot{});
      m_used = 0;
      return;
    }
    // A bit per hash's low bits first: most slots are not among the few keys changed.
    for (Slot& s : m_slots)
      if ((s.state == kValue || s.state == kNoEntry) && (filter >> (s.keyHash & 63) & 1) &&
          std::find(m_changed.begin(), m_changed.end(), s.keyHash) != m_changed.end())
        s.state = kDropped;
  }
  size_t home(int64_t cell) const {
    return size_t((uint64_t(cell) * 0x9E3779B97F4A7C15ull) >> 40) & (m_slots.size() - 1);
  }
  // The kept slots again without the dropped ones, in a table twice as large unless most
  // of those taken were dropped.
  void rebuild() {
    const size_t kept = size_t(std::count_if(m_slots.begin(), m_slots.end(),
                                             [](const Slot& s) { return s.state == kValue || s.state == kNoEntry; }));
    std::vector<Slot> old(4 * kept <= m_slots.size() ? m_slots.size() : m_slots.size() * 2, Slot{});
    old.swap(m_slots);
    m_used = 0;
    for (const Slot& s : old) {
      if (s.state != kValue && s.state != kNoEntry) continue;
      size_t at = home(s.cell);
      while (m_slots[at].state) at = (at + 1) & (m_slots.size() - 1);
      m_slots[at] = s;
      ++m_used;
    }
  }
  const CDS_Map* m_map = nullptr;
  uint64_t m_stamp = 0;
  size_t m_used = 0;  // the slots not free, dropped ones included
  std::vector<Slot> m_slots;
  std::vector<uint32_t> m_changed;
};

// The global ColMeshRecursionCounter raised by one for the guard's life: lowered again on
// every exit, a script exception caught further out included, so the depth never stays
// raised. The slot is looked up at each change (a nested query may add globals and move it).
class Nesting {
 public:
  Nesting() { Add(1.0); }
  ~Nesting() { Add(-1.0); }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;
  static kfl::Ref depth() { return member(g_pGlobal, counter()); }

 private:
  static kfl::Var& counter() { return "ColMeshRecursionCounter"_v; }
  static void Add(double n) {
    RValue* slot = ZQObjectBase_CallGetOrCreateSlotRef(g_pGlobal, counter().id());
    if ((slot->m_kind & kKindMask) == VALUE_REAL)
      slot->m_real += n;
    else
      RValue_AddAssignReal(slot, n);
  }
};

}  // namespace colmesh
