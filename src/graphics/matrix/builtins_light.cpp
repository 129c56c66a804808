// The draw_light_* built-ins and the lighting switch.
#include "graphics/GraphicsBuiltins.h"
#include "graphics/matrix/Lights.h"
#include "graphics/state/RenderState.h"
#include "runtime/ArgGet.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

#include <cmath>
#include <cstring>

namespace {

// The script-side copy, written by the built-ins next to the device block. All zeros means that
// every light starts as a disabled, black directional one.
ScriptLights g_table = {};
// Kept exactly as the script passed it; full alpha is added only on the way to the device.
uint32_t g_ambient = 0xFFFFFFFFu;
bool g_lighting = false;

constexpr const char* kIndexMessage = "Light index out of range - must be between 0 and 7 (inclusive)";

// The device keeps colours with full alpha.
uint32_t DeviceColour(uint32_t word) { return word | 0xFF000000u; }

// Red is the lowest byte and the top byte is ignored, as alpha is always 1. 0x204060 gives 96/255,
// 64/255 and 32/255.
void SetColour(int i, uint32_t word) {
  float* c = g_table.colour + i * 4;
  c[0] = static_cast<float>(word & 0xFF) / 255.0f;
  c[1] = static_cast<float>((word >> 8) & 0xFF) / 255.0f;
  c[2] = static_cast<float>((word >> 16) & 0xFF) / 255.0f;
  c[3] = 1.0f;
}

// With no arguments the index becomes -1, so a missing index is reported like one out of range.
// `index` is written only on success, and callers must return on false before touching the table.
bool IndexArg(int argc, const RValue* args, int* index) {
  const int i = argc >= 1 ? ArgGetInt32(args, 0) : -1;
  if (i < 0 || i > 7) {
    ReportRuntimeError("%s", kIndexMessage);
    return false;
  }
  *index = i;
  return true;
}

// Arguments left out at the end count as 0, as they do for colours below.
float FloatArg(int argc, const RValue* args, int i) { return i < argc ? ArgGetFloat(args, i) : 0.0f; }
uint32_t ColourArg(int argc, const RValue* args, int i) { return i < argc ? ArgGetUint32(args, i) : 0u; }

void F_DefineDirection(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  int i;
  if (!IndexArg(argc, args, &i)) return;
  float x = FloatArg(argc, args, 1), y = FloatArg(argc, args, 2), z = FloatArg(argc, args, 3);
  const uint32_t col = ColourArg(argc, args, 4);
  // A zero vector has no direction: it is kept as zero rather than divided into NaNs.
  const float len = std::sqrt(x * x + y * y + z * z);
  if (len > 0.0f) x /= len, y /= len, z /= len;
  float* d = g_table.direction + i * 4;
  // The table takes the negated vector, while the device call below gets the normalised one as it
  // is.
  d[0] = -x, d[1] = -y, d[2] = -z, d[3] = 1.0f;
  // A light holds data of one kind only, so the slot of the other kind is cleared whenever a light
  // is defined. Its enabled flag is left alone.
  std::memset(g_table.posRange + i * 4, 0, 4 * sizeof(float));
  g_table.type[i] = 0;
  SetColour(i, col);
  GR_D3D_SetLightDirectional(i, x, y, z, col);
}

void F_DefinePoint(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  int i;
  if (!IndexArg(argc, args, &i)) return;
  const float x = FloatArg(argc, args, 1), y = FloatArg(argc, args, 2), z = FloatArg(argc, args, 3);
  const float range = FloatArg(argc, args, 4);
  const uint32_t col = ColourArg(argc, args, 5);
  std::memset(g_table.direction + i * 4, 0, 4 * sizeof(float));
  float* p = g_table.posRange + i * 4;
  p[0] = x, p[1] = y, p[2] = z, p[3] = range;
  g_table.type[i] = 1;
  SetColour(i, col);
  GR_D3D_SetLightPoint(i, x, y, z, range, col);
}

void F_Enable(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  int i;
  if (!IndexArg(argc, args, &i)) return;
  // A missing second argument switches the light off; otherwise 0.5 is the threshold.
  const bool on = argc >= 2 && ArgGetReal(args, 1) >= 0.5;
  g_table.enabled[i] = on ? 1.0f : 0.0f;
  GR_D3D_EnableLight(i, on);
}

void F_DefineAmbient(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  // After 0x204060 the script reads back 0x204060, while the device block holds 0xFF204060.
  g_ambient = ColourArg(argc, args, 0);
  GR_D3D_SetAmbient(g_ambient);
}

void F_GetAmbient(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_SetReal(&result, static_cast<double>(g_ambient));
}

void F_SetLighting(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  g_lighting = argc >= 1 && ArgGetReal(args, 0) >= 0.5;
  Graphics_SetLighting(g_lighting);
}

void F_GetLighting(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_SetReal(&result, g_lighting ? 1.0 : 0.0);
}

uint32_t Byte(float f) { return static_cast<uint32_t>(static_cast<int>(f * 255.0f)) & 0xFF; }

void F_Get(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc != 1) {
    ReportRuntimeError("draw_light_get() - wrong number of arguments - should take light index");
    return;
  }
  const int i = ArgGetInt32(args, 0);
  if (i < 0 || i > 7) {
    ReportRuntimeError("draw_light_get() - light index out of range");
    return;
  }
  // Both error paths have returned by now, so `result` is changed only once the index is known to
  // be valid. The seven elements are enabled, type, four vector values and the colour word.
  RefArray* array = RefArray_Create();
  array->m_pOwner = g_pCurrentArrayOwner;
  array->m_pElements = static_cast<RValue*>(MemAlloc(sizeof(RValue) * 7, __FILE__, __LINE__, false));
  array->m_length = 7;
  // The previous value has to be released before its pointer and kind are overwritten, or it could
  // no longer be reached.
  RValue_Destroy(&result);
  result.m_pArray = array;
  result.m_flags = 0;
  result.m_kind = VALUE_ARRAY;
  RValue* e = array->m_pElements;
  // The type chooses which table to read: direction and w for 0, position and range for 1.
  const float* v = (g_table.type[i] == 0 ? g_table.direction : g_table.posRange) + i * 4;
  const float* c = g_table.colour + i * 4;
  RValue_SetReal(e + 0, g_table.enabled[i]);
  RValue_SetReal(e + 1, g_table.type[i]);
  for (int k = 0; k < 4; ++k) RValue_SetReal(e + 2 + k, v[k]);
  // Packs red into the lowest byte and alpha into the highest. Pure red gives 0xFF0000FF; the word
  // is unsigned, so the double stays positive.
  const uint32_t word = Byte(c[0]) | Byte(c[1]) << 8 | Byte(c[2]) << 16 | Byte(c[3]) << 24;
  RValue_SetReal(e + 6, static_cast<double>(word));
}

// Returns a copy of the whole block. Each GR_D3D_* function below edits its copy and hands it back
// in full, which leaves the other lights unchanged.
BatchLights DeviceLights() { return RenderState_GetLights(); }

}  // namespace

const ScriptLights& Lights_GetScriptTable() { return g_table; }
uint32_t Lights_GetAmbientColour() { return g_ambient; }
bool Lights_GetLightingEnabled() { return g_lighting; }

// Resets the script side only; the device block keeps its lights until the render state is reset
// as well.
void Lights_Reset() {
  g_table = ScriptLights{};
  g_ambient = 0xFFFFFFFFu;
  g_lighting = false;
}

void GR_D3D_SetLightDirectional(int index, float x, float y, float z, uint32_t colour) {
  // An index out of range is ignored without an error here; the built-ins have already reported it
  // through IndexArg.
  if (index < 0 || index > 7) return;
  BatchLights l = DeviceLights();
  BatchLight& d = l.lights[index];
  // The enabled flag and the range keep their previous values; only kind, vector and colour are
  // replaced.
  d.point = false;
  d.x = x, d.y = y, d.z = z;
  d.colour = DeviceColour(colour);
  RenderState_SetLights(l);
}

void GR_D3D_SetLightPoint(int index, float x, float y, float z, float range, uint32_t colour) {
  if (index < 0 || index > 7) return;
  BatchLights l = DeviceLights();
  BatchLight& d = l.lights[index];
  d.point = true;
  d.x = x, d.y = y, d.z = z;
  d.range = range;
  d.colour = DeviceColour(colour);
  RenderState_SetLights(l);
}

void GR_D3D_EnableLight(int index, bool enabled) {
  if (index < 0 || index > 7) return;
  BatchLights l = DeviceLights();
  l.lights[index].enabled = enabled;
  RenderState_SetLights(l);
}

void GR_D3D_SetAmbient(uint32_t colour) {
  BatchLights l = DeviceLights();
  l.ambientColour = DeviceColour(colour);
  RenderState_SetLights(l);
}

// The last number matches how many arguments each handler reads. The handlers still check argc
// themselves and fall back to defaults or report an error.
void Builtins_Register_Lights() {
  Function_Add("draw_light_define_ambient", F_DefineAmbient, 1);
  Function_Add("draw_light_define_direction", F_DefineDirection, 5);
  Function_Add("draw_light_define_point", F_DefinePoint, 6);
  Function_Add("draw_light_enable", F_Enable, 2);
  Function_Add("draw_set_lighting", F_SetLighting, 1);
  Function_Add("draw_light_get_ambient", F_GetAmbient, 0);
  Function_Add("draw_light_get", F_Get, 1);
  Function_Add("draw_get_lighting", F_GetLighting, 0);
}
