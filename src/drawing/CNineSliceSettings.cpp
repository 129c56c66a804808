// Writes of the nine-slice settings that need checking.
#include "drawing/CSprite.h"
#include "runtime/ArgGet.h"
#include "runtime/RValue.h"
#include "runtime/RefArray.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"

void CNineSliceData::SetTileModes(const RValue* value) {
  if (!value || RValue_GetKind(value) != VALUE_ARRAY || !value->m_pArray) return;
  const RefArray* a = value->m_pArray;
  if (a->m_length > 0 && !a->m_pElements) {
    ReportRuntimeError("Invalid array passed to tilemode property");
    return;
  }
  constexpr int kModes = 5;
  if (a->m_length < kModes) {
    ReportRuntimeError("Array passed to tilemode property is too small - should have %d elements", kModes);
    return;
  }
  for (int i = 0; i < kModes; ++i) {
    int32_t mode = ArgGetInt32(a->m_pElements, i);
    if (uint32_t(mode) > 4) {
      DebugConsolePrintf("Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n",
                         mode);
      mode = 0;
    }
    tileModes[i] = mode;
  }
  changed = true;
}
