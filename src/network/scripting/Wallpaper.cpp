/*
 * Turns the script's array of setting items into a struct of plain values and keeps it as the
 * current config. A declaration is first built aside; only when every item has been accepted is it
 * wrapped, stored in g_config and announced through the callback. Readers get the "value" member
 * of that wrapper. The stored wrapper is a collector root for as long as it is current, so
 * replacing or resetting it must also drop the root.
 */
#include "network/scripting/Wallpaper.h"

#include <string_view>

#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/objects/ZQObject.h"
#include "script/RuntimeError.h"

namespace {

// The config struct {type: "config", value: the values struct}; rooted while it is current.
ZQObjectBase* g_config = nullptr;
// Null until a callback is set; a declaration is then stored without raising anything.
void (*g_fire)() = nullptr;

constexpr uint32_t kMemberFlags = kRVEnumerable | kRVConfigurable | kRVWritable;

ZQObjectBase* NewStruct() {
  RValue v;
  ZQObjectBase* o = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  v.m_pObj = o;
  v.m_flags = 0;
  v.m_kind = VALUE_OBJECT;
  Struct_InitPlainObject(&v);
  ZQObjectBase::SetClassName(o, "___struct___");
  return o;
}

// Accepts null, so the result of a member lookup can be passed in directly.
bool IsStruct(const RValue* v) { return v && RValue_GetKind(v) == VALUE_OBJECT && v->m_pObj; }

// Calls itself for sections. On a bad item it reports the error and returns false at once, which
// leaves `target` partly filled, so the caller must discard it.
bool BuildConfig(ZQObjectBase* target, const RefArray* items) {
  for (int32_t i = 0; i < items->Length(); ++i) {
    const RValue* item = items->At(i);
    if (!IsStruct(item)) {
      ReportRuntimeErrorText("Error in LiveWallpaper config definition. Array members should be objects.");
      return false;
    }
    ZQObjectBase* o = item->m_pObj;
    if (!o->m_pMembers) continue;
    const RValue* type = o->FindSlotByName("type");
    const RValue* name = o->FindSlotByName("name");
    const RValue* value = o->FindSlotByName("value");
    const RValue* children = o->FindSlotByName("children");
    // Only the exact text "section" counts. Any other type, such as "slider", is handled as an
    // ordinary named value.
    const bool section = type && RValue_GetKind(type) == VALUE_STRING && type->m_pString &&
                         type->m_pString->m_text && std::string_view(type->m_pString->m_text) == "section";
    const char* memberName = name && RValue_GetKind(name) == VALUE_STRING && name->m_pString
                                 ? name->m_pString->m_text
                                 : nullptr;
    // A section whose children are absent or undefined is not an error: it falls through and is
    // treated like an ordinary item.
    if (section && children && RValue_GetKind(children) != VALUE_UNSET) {
      if (RValue_GetKind(children) != VALUE_ARRAY || !children->m_pArray) {
        ReportRuntimeErrorText(
            "Error in LiveWallpaper config definition. Expected array in children property in section.");
        return false;
      }
      // Attached before it is filled, so that it is reachable while it grows. A section
      // without a name has nowhere to go in the values; it is still checked.
      ZQObjectBase* nested = NewStruct();
      if (memberName) target->AddObject(memberName, nested, kMemberFlags);
      if (!BuildConfig(nested, children->m_pArray)) return false;
      continue;
    }
    // An item with no name or no value declares nothing and is skipped without an error, for
    // example {"value":5}.
    if (!memberName || !value || RValue_GetKind(value) == VALUE_UNSET) continue;
    switch (RValue_GetKind(value)) {
      case VALUE_REAL: target->AddReal(memberName, value->m_real, kMemberFlags); break;
      // Booleans are stored as reals, so true reads back as 1.0.
      case VALUE_BOOL: target->AddReal(memberName, value->m_real != 0 ? 1.0 : 0.0, kMemberFlags); break;
      case VALUE_STRING: target->AddString(memberName, value->m_pString ? value->m_pString->m_text : "", kMemberFlags); break;
      case VALUE_INT32: target->AddInt(memberName, value->m_i32, kMemberFlags); break;
      case VALUE_INT64: target->AddInt64(memberName, value->m_i64, kMemberFlags); break;
      // Arrays and structs end up here. One such value refuses the whole declaration, even from
      // inside a nested section.
      default:
        ReportRuntimeError(
            "Error in LiveWallpaper config definition. Unsupported value of property '%s' of kind '%i'.", memberName,
            static_cast<int>(RValue_GetKind(value)));
        return false;
    }
  }
  return true;
}

}  // namespace

void Wallpaper_SetConfig(const RefArray* items) {
  ZQObjectBase* values = NewStruct();
  // Rooted while it is filled: a runtime error unwinds out of the fill and leaves it to the
  // collector.
  GC_AddRoot(values);
  bool built = false;
  try {
    built = BuildConfig(values, items);
  } catch (...) {
    // The root has to go on this path too, or the abandoned struct would never be collected. The
    // error itself is passed on.
    GC_RemoveRoot(values);
    throw;
  }
  GC_RemoveRoot(values);
  if (!built) {
    // Follows the specific message from the fill, so a refused item gives two reports. Returning
    // here keeps the old config and raises no event.
    ReportRuntimeErrorText("Error parsing LiveWallpaper initial config.");
    return;
  }
  ZQObjectBase* config = NewStruct();
  config->AddString("type", "config", kMemberFlags);
  config->AddObject("value", values, kMemberFlags);
  if (g_config) GC_RemoveRoot(g_config);
  g_config = config;
  GC_AddRoot(g_config);
  // Comes last, so that a handler reading the config during the event already gets the new values.
  if (g_fire) g_fire();
}

bool Wallpaper_GetConfig(CInstance*, int32_t, RValue* out) {
  // When there is nothing to read, `out` is left untouched.
  if (!g_config) return false;
  const RValue* value = g_config->FindSlotByName("value");
  if (!IsStruct(value)) return false;
  RValue_Copy(out, value);
  return true;
}

void Wallpaper_SetEventFire(void (*fire)()) { g_fire = fire; }

// Can be called repeatedly. The callback stays set, so a later declaration still fires.
void Wallpaper_Reset() {
  if (g_config) GC_RemoveRoot(g_config);
  g_config = nullptr;
}
