// Nine-slice settings as a script struct: its class and the whole-array write of the tile modes.
// builtins_nineslice_properties.cpp reads and writes its properties; builtins_nineslice.cpp makes,
// reads and attaches the settings.
#include <cstdint>
#include <span>

#include "drawing/nineslice/CNineSliceData.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"

namespace {

ZQObjectBase* g_prototype = nullptr;
int g_prototypeIndex = -1;

}  // namespace

CNineSliceData::CNineSliceData() : ZQObjectBase(0, VALUE_UNSET) {
  RegisterWithCollector();
  m_kind = kObjectKindNineSlice;
  // A collector shutdown frees the prototype with everything else; only pointers are compared.
  if (g_prototype && GC_ObjectTable_Get(g_prototypeIndex) != g_prototype) g_prototype = nullptr;
  const std::span<const NativeClassMethod> properties = NineSlice_Properties();
  SetupNativeClass(&g_prototype, "NineSlice", "NineSlicePrototype", properties.data(), int(properties.size()));
  g_prototypeIndex = g_prototype->m_tableIndex;
}

CNineSliceData::~CNineSliceData() = default;

void CNineSliceData::SetTileModes(const RValue* value) {
  if (!value || RValue_GetKind(value) != VALUE_ARRAY || !value->m_pArray) return;
  const RefArray* a = value->m_pArray;
  if (a->m_length > 0 && !a->m_pElements) {
    ReportRuntimeError("Invalid array passed to tilemode property");
    return;
  }
  if (a->m_length < kNineSliceModes) {
    ReportRuntimeError("Array passed to tilemode property is too small - should have %d elements", kNineSliceModes);
    return;
  }
  for (int i = 0; i < kNineSliceModes; ++i) {
    int32_t mode = RValueToInt32(&a->m_pElements[i]);
    if (uint32_t(mode) > 4) {
      DebugConsolePrintf("Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n",
                         mode);
      mode = 0;
    }
    tileModes[i] = mode;
  }
  changed = true;
}
