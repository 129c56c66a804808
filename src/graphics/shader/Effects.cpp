// Effect instances and their parameters, the creation of filters and scripted effects from
// their infos, and the temporary surfaces that filters borrow for a few frames.
#include "graphics/shader/Effects.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include "graphics/GraphicsLog.h"
#include "graphics/shader/Shader.h"
#include "graphics/surface/Surface.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/memory/GCOwnerStack.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RefArray.h"
#include "runtime/objects/ScriptObject.h"

namespace {

// Turns a named effect info into a live EffectInstance and keeps the pool of surfaces that filters
// borrow. Effects_CreateEffectInstance builds either a FilterHost around a shader or a struct from
// a script constructor, wraps it in an instance and writes the info's defaults into it. Parameter
// values live as members of that inner object, so the getters and setters work on the same slots
// the effect itself sees. Hooks must be set before creation, because scripts and default sprite
// names are resolved then. The pool runs apart from the instances: Effects_AgeTempSurfaces frees
// idle surfaces and advances the frame count they are aged by.
EffectsHooks g_hooks;
ZQObjectBase* g_host = nullptr;
int32_t g_serial = 0;
int32_t g_frame = 0;

// One pooled surface. `released` is the frame of the last release and counts only while `inUse` is
// false; a new entry starts out borrowed.
struct TempSurface {
  int32_t width, height, surface;
  int32_t released = -1;
  bool inUse = true;
};
std::vector<TempSurface> g_temps;

ZQObjectBase* g_parameterPrototype = nullptr;
ZQObjectBase* g_hostPrototype = nullptr;
ZQObjectBase* g_disposePrototype = nullptr;

// Serials run from 0 and go back to 0 after 2147483647, so the signed counter cannot overflow.
// They are unique only until that wrap.
int32_t NextSerial() {
  const int32_t s = g_serial;
  g_serial = g_serial == 2147483647 ? 0 : g_serial + 1;
  return s;
}

// Overwrites the fields without releasing an earlier value, so `out` must be fresh or already
// destroyed.
void SetObjectValue(RValue* out, ZQObjectBase* object) {
  out->m_pObj = object;
  out->m_flags = 0;
  out->m_kind = VALUE_OBJECT;
}

// Raises the count for the reference that `out` holds; destroying the value gives it back. An
// earlier value in `out` is not released here.
void NewArray(RValue* out) {
  RefArray* a = RefArray_Create();
  ++a->m_refCount;
  out->m_pArray = a;
  out->m_flags = 0;
  out->m_kind = VALUE_ARRAY;
}

ZQObjectBase* NewPlainStruct() {
  RValue made;
  JS_NewObject(&made);
  return made.m_pObj;
}

// Stores `value` in the member `name` of `object`, with the object as the collector owner.
void StoreMember(ZQObjectBase* object, const char* name, const RValue* value) {
  RValue* slot = object->GetOrCreateSlotByName(name);
  if (!slot) return;
  GCOwnerScope owner(object);
  RValue_Assign(slot, value);
}

// A prototype (kind 29) of class `className` holding native methods; a collector root.
ZQObjectBase* MakeMethodPrototype(const char* className, const std::vector<std::pair<const char*, NativeEntry>>& methods,
                                  int argc) {
  ZQObjectBase* proto = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PROTOTYPE, false);
  proto->m_getOwnProperty = JS_DefaultGetOwnProperty;
  proto->m_deleteProperty = JS_DeleteProperty;
  proto->m_defineOwnProperty = JS_DefineOwnProperty;
  ZQObjectBase::SetPrototype(proto, ZQObject_StandardObjectPrototype());
  proto->m_className = className;
  for (const auto& [name, entry] : methods) {
    RValue fn;
    SetObjectValue(&fn, JS_NewBuiltinFunction(entry, argc, false));
    StoreMember(proto, name, &fn);
  }
  // At this point no other object refers to the prototype, so the root keeps it alive.
  // Effects_Shutdown removes the root again.
  GC_AddRoot(proto);
  return proto;
}

// ---------------------------------------------------------------- Values from infos and room data.

void ScalarValue(RValue* out, int32_t type, double number, const std::string* text) {
  // An int drops its fraction while a bool tests for non-zero: 0.5 becomes 0 as an int but 1 as a
  // bool. A sampler ignores `number` and stores the sprite index found for `text`, or -1 without a
  // text or a hook. Other types become undefined.
  switch (type) {
    case kEffectParamFloat: RValue_SetReal(out, number); break;
    case kEffectParamInt:
    case kEffectParamBool:
      out->m_i32 = type == kEffectParamBool ? (number != 0 ? 1 : 0) : int32_t(number);
      out->m_flags = 0;
      out->m_kind = VALUE_INT32;
      break;
    case kEffectParamSampler:
      out->m_i32 = text && g_hooks.spriteFind ? g_hooks.spriteFind(text->c_str()) : -1;
      out->m_flags = 0;
      out->m_kind = VALUE_INT32;
      break;
    default: RValue_SetUndefined(out); break;
  }
}

// The member for n values read through `at`: a scalar when n < 2, else a new array.
template <typename At>
void StoreValues(ZQObjectBase* object, const char* name, int32_t n, At at) {
  RValue* slot = object->GetOrCreateSlotByName(name);
  if (!slot) return;
  GCOwnerScope owner(object);
  // The old value is released first because `at` may write the slot's fields directly, as
  // ScalarValue does for ints. Undefined keeps the slot valid while an array is being filled.
  RValue_Destroy(slot);
  RValue_SetUndefined(slot);
  // Index 0 is read even when n is 0, so `at` must cope with having no data behind it.
  if (n < 2) {
    at(0, slot);
    return;
  }
  RValue array;
  NewArray(&array);
  for (int32_t i = 0; i < n; ++i) {
    RValue v;
    at(i, &v);
    RefArray_SetElement(&array, &v, object, i);
    RValue_Destroy(&v);
  }
  // The slot takes its own reference to the array before the local one is given up; the other
  // order would drop the array too early.
  RValue_Assign(slot, &array);
  RValue_Destroy(&array);
}

// ---------------------------------------------------------------- Filter host methods (self is the host).

FilterHost* HostOf(CInstance* self) {
  // The self passed in need not be a host. The kind is checked before the cast, and a null result
  // turns the calling method into a no-op.
  auto* o = reinterpret_cast<ZQObjectBase*>(self);
  return o && o->m_kind == kObjectKindFilterHost ? static_cast<FilterHost*>(o) : nullptr;
}
void M_Cleanup(RValue&, CInstance* self, CInstance*, int, RValue*) {
  if (FilterHost* h = HostOf(self)) h->m_tempSurface = -1;
}
void M_Step(RValue&, CInstance* self, CInstance*, int, RValue*) {
  if (FilterHost* h = HostOf(self)) h->Step();
}
void M_LayerBegin(RValue&, CInstance* self, CInstance*, int, RValue*) {
  if (FilterHost* h = HostOf(self)) h->LayerBegin();
}
void M_LayerEnd(RValue&, CInstance* self, CInstance*, int, RValue*) {
  if (FilterHost* h = HostOf(self)) h->LayerEnd();
}
// Stands behind room_start, so a caller finds a function there although a filter does no work at
// that point.
void M_Nothing(RValue&, CInstance*, CInstance*, int, RValue*) {}
void M_RoomEnd(RValue&, CInstance* self, CInstance*, int, RValue*) {
  if (FilterHost* h = HostOf(self)) h->RoomEnd();
}
// A scripted effect's dispose runs its cleanup.
void M_DisposeStruct(RValue&, CInstance* self, CInstance*, int, RValue*) {
  // A struct without a cleanup function is allowed: Effect_CallMethod then returns without calling
  // anything.
  Effect_CallMethod(reinterpret_cast<ZQObjectBase*>(self), "cleanup", 0, nullptr);
}

ZQObjectBase* HostPrototype() {
  // Built on first use and shared by the hosts. Effects_Shutdown sets the pointer back to null,
  // which makes the next host build a new one.
  if (!g_hostPrototype)
    g_hostPrototype = MakeMethodPrototype("FilterHostPrototype",
                                          {{"cleanup", M_Cleanup},
                                           {"step", M_Step},
                                           {"layer_begin", M_LayerBegin},
                                           {"layer_end", M_LayerEnd},
                                           {"room_start", M_Nothing},
                                           {"room_end", M_RoomEnd},
                                           {"@@Dispose@@", M_Cleanup}},
                                          0);
  return g_hostPrototype;
}

// "toString" of a parameter struct: its class name.
void M_ParameterToString(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_SetString(&result, "EffectParameterObject");
}

}  // namespace

// Copies the whole table, so entries left null in `hooks` also clear what was set before.
void Effects_SetHooks(const EffectsHooks& hooks) { g_hooks = hooks; }
const EffectsHooks& Effects_Hooks();
const EffectsHooks& Effects_Hooks() { return g_hooks; }

// ---------------------------------------------------------------- EffectInstance.

EffectInstance::EffectInstance(ZQObjectBase* script, EffectInfo* info)
    : ZQObjectBase(0, VALUE_UNSET), m_pScript(script), m_pInfo(info), m_serial(NextSerial()) {
  m_kind = kObjectKindEffectInstance;
  RegisterWithCollector();
  m_getOwnProperty = JS_DefaultGetOwnProperty;
  m_className = "EffectInstance";
  // The initializer stored `script` without telling the collector, so the new reference is
  // reported here.
  GC_WriteBarrier(this, script);
}

EffectInstance::~EffectInstance() = default;

bool EffectInstance::MarkForGC(uint32_t* bitmap, int bitmapBits) {
  // When the base declines the object, marking ends here and the script is not pushed.
  if (!ZQObjectBase::MarkForGC(bitmap, bitmapBits)) return false;
  // This is what keeps the inner object alive for as long as the instance is reachable. The info
  // is a plain borrowed pointer and takes no part in marking.
  if (m_pScript) GC_MarkStackPush(m_pScript, false);
  return true;
}

void EffectInstance::PreFree() {
  // With the pointer cleared, the parameter methods take their early exits instead of touching an
  // object that may be freed in the same collection.
  m_pScript = nullptr;
  ZQObjectBase::PreFree();
}

void EffectInstance::ApplyDefaults() {
  if (!m_pScript || !m_pInfo) return;
  for (const EffectParam& p : m_pInfo->params) {
    // Parameters without a default keep whatever a script constructor gave them.
    if (p.name.empty() || p.defaults.Empty()) continue;
    // A default list shorter than the count is padded. With elements 4, array size 0 and numbers
    // {1, 0.5}, Count gives 1 * 4 = 4 and the member becomes [1, 0.5, 0, 0]. Sampler entries past
    // the end of the texts become -1.
    const int32_t n = p.Count();
    StoreValues(m_pScript, p.name.c_str(), n, [&p](int32_t i, RValue* out) {
      const size_t at = size_t(i);
      const double number = at < p.defaults.numbers.size() ? p.defaults.numbers[at] : 0;
      const std::string* text = at < p.defaults.texts.size() ? &p.defaults.texts[at] : nullptr;
      ScalarValue(out, p.type, number, text);
    });
  }
}

void EffectInstance::SetParameterFromData(const char* name, int32_t type, int32_t count, const void* values) {
  // Null `values` are accepted only with a count of 0. The name is not checked against the info,
  // unlike in SetParameter.
  if (!m_pScript || !name || count < 0 || (count > 0 && !values)) return;
  StoreValues(m_pScript, name, count, [type, count, values](int32_t i, RValue* out) {
    // Reached when count is 0, since StoreValues still asks for index 0; the member then becomes
    // undefined.
    if (i >= count) {
      RValue_SetUndefined(out);
      return;
    }
    double number = 0;
    std::string text;
    if (type == kEffectParamFloat) {
      float f;
      // Copied bytewise because the data need not be aligned for a float; the int branch does the
      // same.
      std::memcpy(&f, static_cast<const uint8_t*>(values) + 4 * size_t(i), 4);
      number = f;
    } else if (type == kEffectParamInt || type == kEffectParamBool) {
      int32_t v;
      std::memcpy(&v, static_cast<const uint8_t*>(values) + 4 * size_t(i), 4);
      number = v;
    } else if (type == kEffectParamSampler) {
      // Sampler data is an array of string pointers, so the step is the size of a pointer and not
      // 4 bytes.
      const char* t = static_cast<const char* const*>(values)[i];
      text = t ? t : "";
    }
    ScalarValue(out, type, number, &text);
  });
}

bool EffectInstance::GetParameterNames(RValue* result) const {
  // On false, `result` keeps its old value, because it is destroyed only after this check.
  if (!m_pScript || !m_pInfo || m_pInfo->params.empty()) return false;
  RValue_Destroy(result);
  NewArray(result);
  int32_t i = 0;
  for (const EffectParam& p : m_pInfo->params) {
    RValue name;
    RValue_ConstructString(&name, p.name.c_str());
    RefArray_SetElement(result, &name, nullptr, i++);
    RValue_Destroy(&name);
  }
  return true;
}

// Returns the live slot, not a copy. Null means that the name is not declared in the info or that
// the object has no such member.
RValue* EffectInstance::GetParameter(const char* name) const {
  if (!m_pScript || !m_pInfo || !name) return nullptr;
  for (const EffectParam& p : m_pInfo->params)
    if (p.name == name) return m_pScript->FindSlotByName(name);
  return nullptr;
}

bool EffectInstance::GetParameters(RValue* result) const {
  if (!m_pScript || !m_pInfo || m_pInfo->params.empty()) return false;
  if (!g_parameterPrototype) {
    g_parameterPrototype =
        MakeMethodPrototype("[[EffectParameterObject]]", {{"toString", M_ParameterToString}}, 0);
  }
  // The caller gets a separate struct, so setting one of its members does not set the effect's
  // parameter; SetParameters carries changes back.
  ZQObjectBase* s = NewPlainStruct();
  ZQObjectBase::SetPrototype(s, g_parameterPrototype);
  ZQObjectBase::SetClassName(s, "EffectParameterObject");
  RValue_Destroy(result);
  SetObjectValue(result, s);
  for (const EffectParam& p : m_pInfo->params)
    if (const RValue* v = m_pScript->FindSlotByName(p.name.c_str()); v && RValue_GetKind(v) != VALUE_UNSET)
      StoreMember(s, p.name.c_str(), v);
  return true;
}

// True means that the info declares `name`. An undeclared name is refused and creates no member.
bool EffectInstance::SetParameter(const char* name, const RValue* value) {
  if (!m_pScript || !m_pInfo || !name || !value) return false;
  for (const EffectParam& p : m_pInfo->params)
    if (p.name == name) {
      StoreMember(m_pScript, name, value);
      return true;
    }
  return false;
}

// Works as a merge: declared parameters missing from `values` keep their current value, and
// members the info does not declare are ignored. The result is true even if nothing matched.
bool EffectInstance::SetParameters(ZQObjectBase* values) {
  if (!m_pScript || !m_pInfo || m_pInfo->params.empty() || !values) return false;
  for (const EffectParam& p : m_pInfo->params)
    if (const RValue* v = values->FindSlotByName(p.name.c_str()); v && RValue_GetKind(v) != VALUE_UNSET)
      StoreMember(m_pScript, p.name.c_str(), v);
  return true;
}

// Unlike GetParameter this ignores the info, so it also reaches members that are not parameters.
RValue* EffectInstance::GetMember(const char* name) const {
  return m_pScript && name ? m_pScript->FindSlotByName(name) : nullptr;
}

// Bypasses the check for declared names, which lets it write control members such as
// kEffectSingleLayerMember.
void EffectInstance::SetMemberInt(const char* name, int32_t value) {
  if (!m_pScript) return;
  RValue v;
  v.m_i32 = value;
  v.m_flags = 0;
  v.m_kind = VALUE_INT32;
  StoreMember(m_pScript, name, &v);
}

// ---------------------------------------------------------------- FilterHost.

FilterHost::FilterHost(Shader* shader, EffectInfo* info) : ZQObjectBase(0, VALUE_UNSET), m_pShader(shader), m_pInfo(info) {
  m_kind = kObjectKindFilterHost;
  RegisterWithCollector();
  m_flags |= kObjExtensible;
  m_getOwnProperty = JS_DefaultGetOwnProperty;
  m_deleteProperty = JS_DeleteProperty;
  m_defineOwnProperty = JS_DefineOwnProperty;
  m_className = "FilterHost";
  ZQObjectBase::SetPrototype(this, HostPrototype());
  Matrix_Identity(&m_savedWorld);
  Matrix_Identity(&m_savedView);
  Matrix_Identity(&m_savedProjection);
  // The position in this list is the index into m_builtin: 0 is kf_vTime and 5 is
  // kf_pPreMultiplyAlpha. Reordering the names would shift the handles.
  static const char* const kBuiltins[6] = {"kf_vTime",          "kf_pTime",      "kf_pSurfaceDimensions",
                                           "kf_pSurfaceTexelSize", "kf_pCamOffset", "kf_pPreMultiplyAlpha"};
  if (shader)
    for (int i = 0; i < 6; ++i) m_builtin[i] = Shader_GetUniformIndex(shader, kBuiltins[i]);
  const size_t n = info ? info->params.size() : 0;
  // The three lists run parallel to info->params by index, so that list must not change while the
  // host lives. -1 stands for no handle and stays everywhere when there is no shader.
  m_paramHandle.assign(n, -1);
  m_paramDimensions.assign(n, -1);
  m_paramTexelSize.assign(n, -1);
  if (!shader) return;
  for (size_t i = 0; i < n; ++i) {
    const EffectParam& p = info->params[i];
    if (p.type == kEffectParamSampler) {
      m_paramHandle[i] = Shader_GetSamplerIndex(shader, p.name.c_str());
      // A sampler has two companion uniforms named after it: g_Overlay also looks for
      // g_OverlayDimensions and g_OverlayTexelSize.
      m_paramDimensions[i] = Shader_GetUniformIndex(shader, (p.name + "Dimensions").c_str());
      m_paramTexelSize[i] = Shader_GetUniformIndex(shader, (p.name + "TexelSize").c_str());
    } else {
      m_paramHandle[i] = Shader_GetUniformIndex(shader, p.name.c_str());
    }
  }
}

FilterHost::~FilterHost() = default;

void FilterHost::Free() { ZQObjectBase::Free(); }


void FilterHost::RoomEnd() {
  // A negative id means nothing is held, so a repeated call does not free twice.
  if (m_tempSurface < 0) return;
  Surface_Free(m_tempSurface, false);
  m_tempSurface = -1;
}

// ---------------------------------------------------------------- Values and calls.

bool IsEffectInstanceValue(const RValue* value) {
  // The value's kind is tested before m_pObj is read, and the object's kind last; that final test
  // is what makes the cast in EffectInstance_FromValue valid.
  return value && RValue_GetKind(value) == VALUE_OBJECT && value->m_pObj &&
         value->m_pObj->m_kind == kObjectKindEffectInstance;
}

EffectInstance* EffectInstance_FromValue(const RValue* value) {
  return IsEffectInstanceValue(value) ? static_cast<EffectInstance*>(value->m_pObj) : nullptr;
}

// Gives the inner object, which is a FilterHost for a filter and the constructed struct for a
// scripted effect.
ZQObjectBase* EffectInstance_GetFilterObject(const RValue* value) {
  EffectInstance* e = EffectInstance_FromValue(value);
  return e ? e->m_pScript : nullptr;
}

RValue* Struct_FindMember(ZQObjectBase* object, const char* name, bool* found) {
  RValue* slot = object && name ? object->FindSlotByName(name) : nullptr;
  // A slot can exist and still be unset; callers see that as a missing member.
  if (slot && RValue_GetKind(slot) == VALUE_UNSET) slot = nullptr;
  if (found) *found = slot != nullptr;
  return slot;
}

void Effect_CallMethod(ZQObjectBase* object, const char* name, int argc, RValue* args) {
  if (!object || !name) return;
  RValueHolder method;
  // The lookup has to follow the prototype chain, because a filter host's own methods sit on its
  // shared prototype.
  JS_GetValue(object, method.Get(), name);
  if (RValue_GetKind(method.Get()) != VALUE_OBJECT || !ZQObjectBase::IsFunction(method->m_pObj)) return;
  RValueHolder result;
  CallFunctionValueOnSelf(object, result.Get(), method.Get(), argc, args);
}

// ---------------------------------------------------------------- The manager.

void Effects_InitHost() {
  // A repeated call replaces the host, so the old one gives up its root first.
  if (g_host) GC_RemoveRoot(g_host);
  g_host = NewPlainStruct();
  GC_AddRoot(g_host);
}

EffectInstance* Effects_CreateEffectInstance(const char* name) {
  // The target is a script name for a scripted effect and a shader name for a filter. A target
  // that cannot be resolved gives null.
  EffectInfo* info = Effects_GetInfo(name);
  ZQObjectBase* script = nullptr;
  if (info->kind == kEffectKindScripted) {
    const int32_t index = g_hooks.findScript ? g_hooks.findScript(info->target.c_str()) : -1;
    if (index < 0 || !g_hooks.construct) return nullptr;
    // The host must exist before the constructor runs, since it is passed as self.
    if (!g_host) Effects_InitHost();
    RValueHolder made;
    if (!g_hooks.construct(index, g_host, made.Get()) || RValue_GetKind(made.Get()) != VALUE_OBJECT || !made->m_pObj)
      return nullptr;
    script = made->m_pObj;
    // This prototype only stores the function. Dispose is copied onto the struct itself, so the
    // prototype its constructor gave it stays in place.
    if (!g_disposePrototype) g_disposePrototype = MakeMethodPrototype("", {{"@@Dispose@@", M_DisposeStruct}}, 0);
    RValueHolder dispose;
    JS_GetValue(g_disposePrototype, dispose.Get(), "@@Dispose@@");
    StoreMember(script, "@@Dispose@@", dispose.Get());
  } else if (info->kind == kEffectKindFilter) {
    const int32_t index = Shader_FindByName(info->target.c_str());
    Shader* shader = index >= 0 ? Shader_Get(index) : nullptr;
    if (!shader) return nullptr;
    script = new FilterHost(shader, info);
  } else {
    return nullptr;
  }
  auto* instance = new EffectInstance(script, info);
  // Runs after the constructor, so declared defaults win over values the script set for the same
  // names.
  instance->ApplyDefaults();
  // Written last, so a new effect starts in all-layers mode even if a default used this name.
  instance->SetMemberInt(kEffectSingleLayerMember, 0);
  return instance;
}

void Effects_Shutdown() {
  // The shared prototypes go with the game too; the next one makes its own.
  for (ZQObjectBase** root : {&g_host, &g_hostPrototype, &g_parameterPrototype, &g_disposePrototype}) {
    if (*root) GC_RemoveRoot(*root);
    *root = nullptr;
  }
  // A surface may have been freed elsewhere in the meantime, so its existence is checked first.
  for (const TempSurface& t : g_temps)
    if (Surface_Exists(t.surface)) Surface_Free(t.surface, false);
  g_temps.clear();
  g_temps.shrink_to_fit();
}

int32_t Effects_FrameCounter() { return g_frame; }
int Effects_TempSurfaceCount() { return int(g_temps.size()); }

void Effects_AgeTempSurfaces() {
  for (size_t i = 0; i < g_temps.size();) {
    TempSurface& t = g_temps[i];
    // An entry whose surface has vanished is dropped even while it is marked as in use.
    const bool gone = !Surface_Exists(t.surface);
    // A surface released in frame 10 has an age of 0 in that frame's call and 1 in the next; the
    // third call sees 12 - 10 = 2 and frees it.
    if (gone || (!t.inUse && g_frame - t.released > 1)) {
      if (!gone) Surface_Free(t.surface, false);
      // The last entry fills the gap, so `i` stays put and the moved entry is examined next. The
      // order of the pool has no meaning.
      t = g_temps.back();
      g_temps.pop_back();
      continue;
    }
    ++i;
  }
  // Advanced after the check, so a release made during this frame counts as age 0 above.
  ++g_frame;
}

int32_t Effects_GetTempSurface(int width, int height) {
  // Only an exact size match is reused. The surface is not cleared here, so the borrower may find
  // earlier contents in it.
  for (TempSurface& t : g_temps)
    if (!t.inUse && t.width == width && t.height == height && Surface_Exists(t.surface)) {
      t.inUse = true;
      return t.surface;
    }
  const int32_t id = Surface_Create(width, height, -1, 6);
  // A failed creation adds no entry to the pool.
  if (id < 0) return -1;
  g_temps.push_back({width, height, id});
  return id;
}

void Effects_ReleaseTempSurface(int32_t surface) {
  for (TempSurface& t : g_temps) {
    if (t.surface != surface) continue;
    // A second release only logs and keeps the first release frame, so it does not prolong the
    // surface's life. An id that is not in the pool is ignored.
    if (t.inUse) {
      t.inUse = false;
      t.released = g_frame;
    } else {
      Graphics_Log("Temporary surface %d is not in use\n", int(surface));
    }
  }
}
