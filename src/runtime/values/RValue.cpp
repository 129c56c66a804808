#include "runtime/values/RValue.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RefStringJoin.h"
#include "runtime/values/RefTypes.h"
#include "runtime/objects/ZQObject.h"

const char g_EmptyText[1] = {'\0'};
ZQObjectBase* g_pCurrentArrayOwner = nullptr;

namespace {
std::atomic<int64_t> g_liveStrings{0};

RefString* NewRecord(size_t textBytes = 0) {
  auto* r = static_cast<RefString*>(MemAlloc(sizeof(RefString) + textBytes, "Files/Code/VM_Exec", __LINE__, false));
  if (r) g_liveStrings.fetch_add(1, std::memory_order_relaxed);
  return r;
}

// A copied text lives in the record's own block, right after it: one allocation a string.
const char* InlineText(const RefString* r) { return reinterpret_cast<const char*>(r + 1); }

int32_t TextLength(const char* text) {
  size_t n = std::strlen(text);
  return n > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(n);
}
}  // namespace

int64_t RefString_LiveCount() { return g_liveStrings.load(std::memory_order_relaxed); }

// The count is atomic and only the release that takes it to zero frees, so no lock is taken: a
// recursive system mutex here was taken on every string value dropped.
void RefString_Release(RefString* record) {
  if (!record) return;
  if (__atomic_sub_fetch(&record->m_refCount, 1, __ATOMIC_ACQ_REL) == 0) {
    if (!record->IsConstant() && record->m_text && record->m_text != InlineText(record))
      MemFree(const_cast<char*>(record->m_text));
    record->m_text = nullptr;
    record->m_length = 0;
    MemFree(record);
    g_liveStrings.fetch_sub(1, std::memory_order_relaxed);
  }
}

RefString* RefString_CreateConst(const char* text) {
  RefString* r = NewRecord();
  if (!r) return nullptr;
  r->m_text = text;
  r->m_refCount = 1;
  r->m_length = text ? static_cast<int32_t>(static_cast<uint32_t>(TextLength(text)) | RefString::kConstantBit) : 0;
  return r;
}

RefString* RefString_CreateCopy(const char* text) {
  if (!text) {
    RefString* r = NewRecord();
    if (!r) return nullptr;
    r->m_refCount = 1;
    r->m_text = nullptr;
    r->m_length = 0;
    return r;
  }
  return RefString_CreateCopyN(text, static_cast<size_t>(TextLength(text)));
}

RefString* RefString_CreateCopyN(const char* bytes, size_t n) { return RefString_CreateJoined(bytes, n, "", 0); }

RefString* RefString_CreateJoined(const char* first, size_t n1, const char* second, size_t n2) {
  constexpr size_t kMax = 0x7FFFFFFFu;
  n1 = strnlen(first, std::min(n1, kMax));
  n2 = strnlen(second, std::min(n2, kMax - n1));
  RefString* r = NewRecord(n1 + n2 + 1);
  if (!r) return nullptr;
  auto* copy = reinterpret_cast<char*>(r + 1);
  if (n1 > 0) std::memcpy(copy, first, n1);
  if (n2 > 0) std::memcpy(copy + n1, second, n2);
  copy[n1 + n2] = '\0';
  r->m_refCount = 1;
  r->m_text = copy;
  r->m_length = static_cast<int32_t>(n1 + n2);
  return r;
}

void SetConstStringValue(RValue* v, const char* text) {
  v->m_pString = RefString_CreateConst(text);
  v->m_kind = VALUE_STRING;
}

void RValue_ConstructString(RValue* v, const char* text) {
  RValue_SetUndefined(v);
  if (RefString* r = RefString_CreateCopy(text)) {
    v->m_pString = r;
    v->m_kind = VALUE_STRING;
  }
}

void RValue_SetStringBytes(RValue* v, const char* bytes, size_t n) {
  // Copied before the old value goes: the bytes may be its own text.
  RefString* r = RefString_CreateCopyN(bytes, n);
  RValue_FreeRefPre(v);
  RValue_SetUndefined(v);
  if (r) {
    v->m_pString = r;
    v->m_kind = VALUE_STRING;
  }
}

void RValue_SetString(RValue* v, const char* text) {
  RValue_FreeRefPre(v);
  RValue_ConstructString(v, text);
}

void RValue_SetStringRecord(RValue* v, RefString* record) {
  // Take the new reference first: the record may be the one being released.
  if (record) RefString_AddRef(record);
  RValue_FreeRefPre(v);
  v->m_pString = record;
  v->m_flags = 0;
  v->m_kind = VALUE_STRING;
}

const char* KindName(uint32_t kindWord) {
  static const char* const kNames[] = {"number", "string", "array", "ptr", "vec3", "undefined",
                                       "struct", "int32", "vec4", "vec44", "int64", "accessor",
                                       "null", "bool", "iterator", "ref"};
  uint32_t k = kindWord & kKindMask;
  return k < 16 ? kNames[k] : "unknown";
}

const char* KindName(const RValue* v) {
  if (RValue_GetKind(v) == VALUE_OBJECT && v->m_pObj && v->m_pObj->m_kind == OBJECT_KIND_SCRIPTREF) return "method";
  return KindName(v->m_kind);
}

const char* RefTypeName(uint32_t typeCode) {
  struct Entry {
    uint32_t code;
    const char* name;
  };
  static const Entry kTypes[] = {
      {kRefObject, "object"},
      {kRefSprite, "sprite"},
      {kRefSound, "sound"},
      {kRefRoom, "room"},
      {kRefBackground, "background"},
      {kRefPath, "path"},
      {kRefScript, "script"},
      {kRefFont, "font"},
      {kRefTimeline, "timeline"},
      {AssetRefType(kAssetTiles), "tiles"},
      {AssetRefType(kAssetShader), "shader"},
      {kRefSequence, "sequence"},
      {kRefAnimCurve, "animcurve"},
      {kRefParticleAsset, "particle system resource"},
      {kDsRefList, "ds_list"},
      {kDsRefMap, "ds_map"},
      {kDsRefGrid, "ds_grid"},
      {kDsRefQueue, "ds_queue"},
      {kDsRefStack, "ds_stack"},
      {kDsRefPriority, "ds_priority"},
      {kRefInstance, "instance"},
      {kRefDebugView, "dbgref"},
      {kRefParticleSystem, "particle system instance"},
      {kRefParticleEmitter, "particle emitter"},
      {kRefParticleType, "particle type"},
  };
  for (const Entry& e : kTypes)
    if (e.code == typeCode) return e.name;
  return "unknown";
}

const void* RValue_ReadTyped(RValue* v, int type, const void* slot) {
  const auto* p = static_cast<const uint8_t*>(slot);
  switch (type) {
    case 0: {
      double d;
      std::memcpy(&d, p, 8);
      v->m_real = d;
      v->m_kind = VALUE_REAL;
      return p + 8;
    }
    case 1: {
      float f;
      std::memcpy(&f, p, 4);
      v->m_real = f;
      v->m_kind = VALUE_REAL;
      return p + 4;
    }
    case 2: {
      int32_t i;
      std::memcpy(&i, p, 4);
      v->m_real = i;
      v->m_kind = VALUE_REAL;
      return p + 4;
    }
    case 3: {
      int64_t i;
      std::memcpy(&i, p, 8);
      v->m_real = static_cast<double>(i);
      v->m_kind = VALUE_REAL;
      return p + 8;
    }
    case 4: {
      int32_t i;
      std::memcpy(&i, p, 4);
      v->m_real = i;
      v->m_kind = VALUE_BOOL;
      return p + 4;
    }
    case 5:
      std::memcpy(static_cast<void*>(v), p, sizeof(RValue));
      return p + sizeof(RValue);
    case 6: {
      RefString* r;
      std::memcpy(&r, p, sizeof r);
      v->m_pString = r;
      v->m_kind = VALUE_STRING;
      return p + 8;
    }
    case 9:
      v->m_bits = 0;
      v->m_kind = VALUE_UNDEFINED;
      return slot;
    default:
      return slot;
  }
}
