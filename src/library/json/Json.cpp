/*
 * Converts script values to json-c trees and back, in two families that differ in what a JSON
 * object or array turns into. Going out, FromValue is the hub: it passes containers to their own
 * functions, which call it again for the contents, while one thread-local Walk follows the
 * recursion to stop cycles and excess depth. Coming in, ToValue builds structs and arrays,
 * ToDsValue builds ds_maps and ds_lists, and both leave plain values to ScalarToValue. The public
 * functions that touch ds structures take the ds lock; the helpers in the unnamed namespace expect
 * it to be held already.
 */
#include "library/json/Json.h"

#include <json-c/json.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "library/ds/CDS_List.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "library/json/JsonPtr.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/GCOwnerStack.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/objects/ZQObject.h"

namespace {

// What is being converted right now (cycles become null) and how deep.
struct Walk {
  // Holds the containers open on the current path, not all those seen: a list that appears twice
  // side by side is written twice, while one inside itself becomes null.
  std::unordered_set<const void*> visited;
  int depth = 0;
};
// Points into the outermost WalkScope on this thread, and is null while no conversion runs.
thread_local Walk* t_walk = nullptr;

// Enters a container for the walk; false when it is already open or too deep.
class Visit {
 public:
  Visit(Walk& w, const void* what) : m_walk(w), m_what(what) {
    // Depth is tested first, so a container refused at the limit is not inserted. With 512
    // containers open, the next one is refused.
    m_ok = w.depth < kJsonMaxDepth && w.visited.insert(what).second;
    if (m_ok) ++w.depth;
  }
  ~Visit() {
    // A refused visit undoes nothing: its address, if present, belongs to the outer visit, and
    // erasing it would let the cycle go round again.
    if (m_ok) {
      m_walk.visited.erase(m_what);
      --m_walk.depth;
    }
  }
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;
  bool ok() const { return m_ok; }

 private:
  Walk& m_walk;
  const void* m_what;
  bool m_ok;
};

// The walk of one top-level conversion, shared by nested ones.
class WalkScope {
 public:
  // A scope opened while another is live leaves its own m_walk unused and joins the outer one, so
  // a nested conversion still recognises a struct that is already being written.
  WalkScope() : m_owner(t_walk == nullptr) {
    if (m_owner) t_walk = &m_walk;
  }
  ~WalkScope() {
    if (m_owner) t_walk = nullptr;
  }
  WalkScope(const WalkScope&) = delete;
  WalkScope& operator=(const WalkScope&) = delete;
  Walk& walk() { return *t_walk; }

 private:
  Walk m_walk;
  bool m_owner;
};

double NumberOf(const RValue* v) {
  switch (RValue_GetKind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return v->m_real;
    case VALUE_INT32:
    case VALUE_REF:
      return v->m_i32;
    case VALUE_INT64:
      return static_cast<double>(v->m_i64);
    default:
      return -1;
  }
}

int32_t IndexOf(const RValue* v) {
  const double d = NumberOf(v);
  // The range is checked before the cast, since casting a double that does not fit int32_t is
  // undefined. 7.9 gives 7; -1, 2147483648 and NaN give -1, NaN because its comparison is false.
  return d >= 0 && d < 2147483648.0 ? static_cast<int32_t>(d) : -1;
}

json_object* FromValue(const RValue* value, Walk& w);

json_object* FromList(const CDS_List* list, Walk& w) {
  Visit visit(w, list);
  if (!visit.ok()) return nullptr;
  JsonPtr array(json_object_new_array());
  // The array takes over each element's reference. A null from FromValue is stored as a JSON null,
  // so positions keep matching the list.
  for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(array.get(), FromValue(list->GetItem(i), w));
  return array.release();
}

json_object* FromMap(const CDS_Map* map, Walk& w) {
  Visit visit(w, map);
  if (!visit.ok()) return nullptr;
  JsonPtr object(json_object_new_object());
  for (HashNode* n = map->FirstNode(); n; n = map->NextNode(n)) {
    const DsMapEntry* e = static_cast<const DsMapEntry*>(n->m_pData);
    JsonPtr member(FromValue(&e->m_value, w));
    if (RValue_GetKind(&e->m_key) == VALUE_STRING) {
      const char* key = e->m_key.m_pString && e->m_key.m_pString->m_text ? e->m_key.m_pString->m_text : "";
      json_object_object_add(object.get(), key, member.release());
    } else {
      // JSON keys are strings, so a key of another kind is written as its text. If two keys give
      // the same text, the one visited later replaces the earlier.
      CTextForm text;
      text.Append(&e->m_key);
      json_object_object_add(object.get(), text.Text(), member.release());
    }
  }
  return object.release();
}

json_object* FromArray(const RefArray* array, Walk& w) {
  Visit visit(w, array);
  if (!visit.ok()) return nullptr;
  JsonPtr out(json_object_new_array());
  for (int32_t i = 0; i < array->Length(); ++i) json_object_array_add(out.get(), FromValue(array->At(i), w));
  return out.release();
}

// Carries the target object and the walk through the void pointer that AddMember receives. It owns
// neither.
struct MemberSink {
  json_object* object;
  Walk* walk;
};

void AddMember(void* user, const char* name, const RValue* value) {
  MemberSink* sink = static_cast<MemberSink*>(user);
  json_object_object_add(sink->object, name, FromValue(value, *sink->walk));
}

json_object* FromStruct(ZQObjectBase* object, Walk& w) {
  Visit visit(w, object);
  if (!visit.ok()) return nullptr;
  JsonPtr out(json_object_new_object());
  MemberSink sink{out.get(), &w};
  Struct_ForEachJsonMember(object, AddMember, &sink);
  return out.release();
}

// Picks the first form that holds v exactly: a JSON int, a double, then a marker string. 2^40
// becomes the double 1099511627776.0; 2^53 + 1 would round to 2^53, so it becomes
// @i64@20000000000001$i64$.
json_object* FromInt64(int64_t v) {
  if (v >= -2147483647LL && v <= 2147483646LL) return json_object_new_int(static_cast<int32_t>(v));
  const double d = static_cast<double>(v);
  // The bounds come before the cast back, because INT64_MAX rounds up to 2^63, which int64_t
  // cannot hold. INT64_MAX and INT64_MIN both fail them and become markers.
  if (d > -9223372036854775808.0 && d < 9223372036854775808.0 && static_cast<int64_t>(d) == v)
    return json_object_new_double(d);
  char text[40];
  std::snprintf(text, sizeof text, "@i64@%llx$i64$", static_cast<unsigned long long>(v));
  return json_object_new_string(text);
}

json_object* FromValue(const RValue* value, Walk& w) {
  // The marks are tested ahead of the kind because a marked value is otherwise a plain number, the
  // index of its structure. An index that no longer finds a structure is written as null.
  if (value->m_kind & DsMapMarkBit) {
    const CDS_Map* map = DsMap_Get(IndexOf(value));
    return map ? FromMap(map, w) : nullptr;
  }
  if (value->m_kind & DsListMarkBit) {
    const CDS_List* list = DsList_Get(IndexOf(value));
    return list ? FromList(list, w) : nullptr;
  }
  switch (RValue_GetKind(value)) {
    case VALUE_INT32:
    case VALUE_REF:
      return json_object_new_int(value->m_i32);
    case VALUE_REAL: {
      const double d = value->m_real;
      if (std::isnan(d)) return json_object_new_string("@@nan$$");
      if (std::isinf(d)) return json_object_new_string(d > 0 ? "@@infinity$$" : "@@-infinity$$");
      return json_object_new_double(d);
    }
    case VALUE_STRING:
      return json_object_new_string(value->m_pString && value->m_pString->m_text ? value->m_pString->m_text : "");
    case VALUE_ARRAY:
      return value->m_pArray ? FromArray(value->m_pArray, w) : nullptr;
    case VALUE_PTR: {
      if (!value->m_ptr) return nullptr;
      char text[32];
      // This form is one-way: FromMarker does not recognise it, so it is read back as a string.
      std::snprintf(text, sizeof text, "%p", value->m_ptr);
      return json_object_new_string(text);
    }
    case VALUE_OBJECT:
      return value->m_pObj ? FromStruct(value->m_pObj, w) : nullptr;
    case VALUE_INT64:
      return FromInt64(value->m_i64);
    case VALUE_BOOL:
      return json_object_new_boolean(value->m_real != 0 || std::isnan(value->m_real));
    default:
      return nullptr;
  }
}

// The marker strings back to their values; false for an ordinary string.
bool FromMarker(const char* s, size_t length, RValue* out) {
  // The prefix and suffix take five characters each, so more than ten leaves at least one digit.
  // For @i64@ff$i64$ the length is 12, n is 2 and the value is 255.
  if (length > 10 && std::strncmp(s, "@i64@", 5) == 0 && std::strcmp(s + length - 5, "$i64$") == 0) {
    char digits[32];
    const size_t n = length - 10;
    if (n >= sizeof digits) return false;
    std::memcpy(digits, s + 5, n);
    digits[n] = 0;
    char* end = nullptr;
    const unsigned long long bits = std::strtoull(digits, &end, 16);
    // The digits must be used up completely; @i64@xyz$i64$ stops at the x and stays an ordinary
    // string.
    if (end != digits + n) return false;
    // The digits are the unsigned bit pattern, so ffffffffffffffff becomes -1 here.
    out->m_i64 = static_cast<int64_t>(bits);
    out->m_flags = 0;
    out->m_kind = VALUE_INT64;
    return true;
  }
  double d;
  if (std::strcmp(s, "@@nan$$") == 0)
    d = std::nan("");
  else if (std::strcmp(s, "@@infinity$$") == 0)
    d = INFINITY;
  else if (std::strcmp(s, "@@-infinity$$") == 0)
    d = -INFINITY;
  else
    return false;
  RValue_SetReal(out, d);
  return true;
}

void SetNullPointer(RValue* out) {
  out->m_ptr = nullptr;
  out->m_flags = 0;
  out->m_kind = VALUE_PTR;
}

// Scalars shared by both families; out is released storage. int32Only: the ds rule.
void ScalarToValue(json_object* json, RValue* out, bool int32Only) {
  switch (json_object_get_type(json)) {
    case json_type_boolean:
      RValue_SetReal(out, json_object_get_boolean(json) ? 1.0 : 0.0);
      return;
    case json_type_double:
      RValue_SetReal(out, json_object_get_double(json));
      return;
    case json_type_int: {
      // json_object_get_int clamps to the int32_t range, so in the ds family 5000000000 becomes
      // 2147483647.
      if (int32Only) {
        RValue_SetReal(out, json_object_get_int(json));
        return;
      }
      const int64_t i = json_object_get_int64(json);
      // Within this range the result is a real, outside it an int64, so 5000000000 keeps its exact
      // value. -2147483648 already falls on the int64 side.
      if (i > 2147483647LL || i < -2147483647LL) {
        out->m_i64 = i;
        out->m_flags = 0;
        out->m_kind = VALUE_INT64;
      } else {
        RValue_SetReal(out, static_cast<double>(i));
      }
      return;
    }
    case json_type_string: {
      const char* s = json_object_get_string(json);
      if (!FromMarker(s, static_cast<size_t>(json_object_get_string_len(json)), out)) RValue_ConstructString(out, s);
      return;
    }
    default:
      SetNullPointer(out);
      return;
  }
}

void ToValue(json_object* json, RValue* out);

void ToStruct(json_object* json, RValue* out) {
  ZQObjectBase* o = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  out->m_pObj = o;
  out->m_flags = 0;
  out->m_kind = VALUE_OBJECT;
  // This call works on the value, so out must already hold the new object with its kind set.
  Struct_InitPlainObject(out);
  ZQObjectBase::SetClassName(o, "___struct___");
  json_object_object_foreach(json, key, member) {
    RValueHolder v;
    ToValue(member, v.Get());
    o->AddValue(key, v.Get(), kRVEnumerable | kRVConfigurable | kRVWritable);
  }
}

void ToArray(json_object* json, RValue* out) {
  RefArray* a = RefArray_Create();
  out->m_pArray = a;
  out->m_flags = 0;
  out->m_kind = VALUE_ARRAY;
  GCOwnerScope scope(a->m_pCollector);
  const int32_t n = static_cast<int32_t>(json_object_array_length(json));
  if (n == 0) return;
  a->m_pElements = static_cast<RValue*>(MemAlloc(sizeof(RValue) * static_cast<size_t>(n), __FILE__, __LINE__, true));
  // The raw storage becomes valid values before m_length exposes it, because filling it creates
  // further objects while the array can already be reached through out.
  for (int32_t i = 0; i < n; ++i) RValue_SetUndefined(&a->m_pElements[i]);
  a->m_length = n;
  // Filled from the last element down; both sides use the same index, so the order of the elements
  // is unchanged.
  for (int32_t i = n - 1; i >= 0; --i) ToValue(json_object_array_get_idx(json, static_cast<size_t>(i)), a->At(i));
}

// out is released storage.
void ToValue(json_object* json, RValue* out) {
  if (!json) {
    SetNullPointer(out);
    return;
  }
  switch (json_object_get_type(json)) {
    case json_type_object:
      ToStruct(json, out);
      return;
    case json_type_array:
      ToArray(json, out);
      return;
    default:
      ScalarToValue(json, out, false);
      return;
  }
}

// A value of the data-structure family: nested objects and arrays become marked structures.
void ToDsValue(json_object* json, RValue* out, bool inList);

// Keeps using map while ToDsValue creates nested structures, so a map's address must not change
// when the registry grows. NewListFrom relies on the same for its list.
void FillMap(CDS_Map* map, json_object* json) {
  json_object_object_foreach(json, key, member) {
    RValueHolder k;
    RValue_ConstructString(k.Get(), key);
    RValueHolder v;
    ToDsValue(member, v.Get(), false);
    // A repeated key: the nested structure made for it has no holder.
    if (!map->Add(k.Get(), v.Get()) && (v->m_kind & kDsMarkBits)) Ds_DestroyNested(v.Get());
  }
}

int32_t NewListFrom(json_object* array) {
  const int32_t index = DsList_Create();
  CDS_List* list = DsList_Get(index);
  const int32_t n = static_cast<int32_t>(json_object_array_length(array));
  for (int32_t i = 0; i < n; ++i) {
    RValueHolder v;
    ToDsValue(json_object_array_get_idx(array, static_cast<size_t>(i)), v.Get(), true);
    list->Add(v.Get());  // the marks travel with the value
  }
  return index;
}

int32_t NewMapFrom(json_object* object) {
  const int32_t index = DsMap_Create();
  FillMap(DsMap_Get(index), object);
  return index;
}

// A JSON null depends on its holder: undefined inside a list, a null pointer inside a map.
void ToDsValue(json_object* json, RValue* out, bool inList) {
  if (!json) {
    if (inList)
      RValue_SetUndefined(out);
    else
      SetNullPointer(out);
    return;
  }
  switch (json_object_get_type(json)) {
    case json_type_object:
      RValue_SetReal(out, NewMapFrom(json));
      // The mark is added after RValue_SetReal, which sets the kind. A nested map with index 3 is
      // the real 3 plus the map mark, and FromValue gets the 3 back through IndexOf.
      out->m_kind |= DsMapMarkBit;
      return;
    case json_type_array:
      RValue_SetReal(out, NewListFrom(json));
      out->m_kind |= DsListMarkBit;
      return;
    default:
      ScalarToValue(json, out, true);
      return;
  }
}

}  // namespace

json_object* Json_FromRValue(const RValue* value) {
  // Held for the whole walk, since marked values can lead to ds structures at any depth.
  DsMutexScope ds;
  WalkScope scope;
  return FromValue(value, scope.walk());
}

json_object* Struct_ToJsonObject(ZQObjectBase* object) {
  if (!object) return nullptr;
  DsMutexScope ds;
  WalkScope scope;
  return FromStruct(object, scope.walk());
}

json_object* Json_FromDsMap(const CDS_Map* map) {
  if (!map) return nullptr;
  // Json_EncodeDsMapText calls this with the lock already held, so the lock has to be re-entrant.
  DsMutexScope ds;
  WalkScope scope;
  return FromMap(map, scope.walk());
}

// Reads json without taking over its reference; the caller still has to put it.
void Json_ToRValue(json_object* json, RValue* out) {
  RValue_Destroy(out);
  ToValue(json, out);
}

json_object* Json_Parse(const char* text, bool* ok) {
  *ok = false;
  if (!text) return nullptr;
  json_tokener* tok = json_tokener_new_ex(kJsonMaxDepth);
  if (!tok) return nullptr;
  // With length -1 json-c reads through the terminating NUL, which is what ends a bare number such
  // as 5. Text that stops midway, such as [1, leaves the tokener waiting for more, which is not
  // success.
  json_object* json = json_tokener_parse_ex(tok, text, -1);
  const bool parsed = json_tokener_get_error(tok) == json_tokener_success;
  json_tokener_free(tok);
  if (!parsed) {
    if (json) json_object_put(json);
    return nullptr;
  }
  *ok = true;
  return json;
}

// out is released before text is read, so text must not point into the string that out holds.
bool Json_ParseToRValue(RValue* out, const char* text) {
  RValue_Destroy(out);
  RValue_SetUndefined(out);
  if (!text) return true;
  bool ok = false;
  JsonPtr json(Json_Parse(text, &ok));
  if (!ok || !json) return false;  // the text null parses to the absent object
  ToValue(json.get(), out);
  return true;
}

const char* Json_Text(json_object* json, bool pretty) {
  // The buffer belongs to json, and another call on the same object rewrites it. Slashes are
  // escaped, so a/b comes out as a\/b.
  return json_object_to_json_string_ext(json, pretty ? JSON_C_TO_STRING_PRETTY : JSON_C_TO_STRING_PLAIN);
}

bool Json_EncodeDsMapText(int32_t map, char** textSlot) {
  DsMutexScope ds;
  const CDS_Map* m = DsMap_Get(map);
  if (!m) return false;
  JsonPtr json(Json_FromDsMap(m));
  // The text is copied while json still owns it, and the old slot text is freed after the new one
  // exists.
  char* text = MemStrDup(Json_Text(json.get(), false));
  if (*textSlot) MemFree(*textSlot);
  *textSlot = text;
  return true;
}

// -1 is returned both for a failure and after filling an existing map, so it tells a caller
// nothing unless map was negative.
int32_t Json_DecodeIntoDsMap(const char* text, int32_t map) {
  bool ok = false;
  JsonPtr json(Json_Parse(text, &ok));
  if (!ok || !json || json_object_get_type(json.get()) != json_type_object) return -1;
  DsMutexScope ds;
  if (map < 0) return NewMapFrom(json.get());
  CDS_Map* m = DsMap_Get(map);
  if (m) FillMap(m, json.get());
  return -1;
}

int32_t Json_ToDsMap(json_object* json) {
  DsMutexScope ds;
  const int32_t index = DsMap_Create();
  if (json && json_object_get_type(json) == json_type_object) FillMap(DsMap_Get(index), json);
  return index;
}

int32_t Json_ToDsList(json_object* json, const char* key) {
  DsMutexScope ds;
  json_object* array = json;
  // With a key, the array is that member of json and remains owned by it; without one, json itself
  // is the array. A missing member or another type gives an empty list.
  if (key && json && !json_object_object_get_ex(json, key, &array)) array = nullptr;
  if (!array || json_object_get_type(array) != json_type_array) return DsList_Create();
  return NewListFrom(array);
}
