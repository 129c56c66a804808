#pragma once
// Layer effects: effect infos (from the FEDS chunk, from "<name>_info" globals holding JSON or
// from naming rules), effect instances that layers and the fx_* built-ins hold, the filter
// host that runs a filter shader over a layer, and the pool of temporary surfaces that filters
// borrow. Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/matrix/Matrix.h"
#include "runtime/objects/ZQObject.h"

struct Shader;

enum EffectKind : int32_t { kEffectKindNone = 0, kEffectKindFilter = 1, kEffectKindScripted = 2 };
enum EffectParamType : int32_t {
  kEffectParamOther = 0,
  kEffectParamFloat = 1,
  kEffectParamInt = 2,
  kEffectParamBool = 3,
  kEffectParamSampler = 4,
};
constexpr int32_t kObjectKindFilterHost = 21;
constexpr int32_t kObjectKindEffectInstance = 22;
constexpr const char* kEffectSingleLayerMember = "kfAffectsSingleLayerOnly";

// n = elements x (array size or 1) values each; floats stored as float, ints as int32, bools
// as 0/1, samplers as sprite names (in `texts`). Empty when the JSON gave none.
struct EffectValues {
  std::vector<double> numbers;
  std::vector<std::string> texts;
  bool Empty() const { return numbers.empty() && texts.empty(); }
};

struct EffectParam {
  std::string name, displayName;
  int32_t type = kEffectParamOther;
  int32_t elements = 0;
  int32_t arraySize = 0;
  EffectValues defaults, minimum, maximum;
  bool repeat = false, filter = false;
  // Values per parameter; 0 for counts that are negative or do not fit.
  int32_t Count() const {
    const int64_t n = int64_t(arraySize ? arraySize : 1) * elements;
    return n > 0 && n <= (1 << 20) ? int32_t(n) : 0;
  }
};

struct EffectInfo {
  std::string name, displayName, target;
  int32_t kind = kEffectKindNone;
  std::vector<EffectParam> params;
};

// What the effects need of the modules above graphics; every entry may stay null.
struct EffectsHooks {
  int32_t (*spriteFind)(const char* name) = nullptr;
  // A bitmap sprite's frame-0 texture value and size; false for none or a non-bitmap sprite.
  bool (*spriteTexture)(int32_t sprite, int64_t* texture, int* width, int* height) = nullptr;
  bool (*inDrawEvent)() = nullptr;  // Draw event, subtype 0
  bool (*cameraOffset)(float* x, float* y) = nullptr;  // the current camera's view position
  int32_t (*findScript)(const char* name) = nullptr;    // script value (index + 100000), -1
  // Builds a struct with script value `index` as its constructor and `self` as self.
  bool (*construct)(int32_t index, ZQObjectBase* self, RValue* out) = nullptr;
};
void Effects_SetHooks(const EffectsHooks& hooks);

// ---------------------------------------------------------------- Infos.
void EffectInfo_Parse(EffectInfo* info, const char* json);
// Never null: the table's, an "_info" global's, or a default from the name.
EffectInfo* Effects_GetInfo(const char* name);
// Takes ownership; an entry of the same name is replaced.
void Effects_InsertInfo(const char* name, EffectInfo* info);
EffectInfo* Effects_FindInfo(const char* name);
void Effects_ClearInfos();
// The FEDS chunk at [begin, end) of the image; offsets are from the image start. False (with
// `error`) when a table or text does not fit.
bool FEDS_Load(const uint8_t* image, size_t imageSize, size_t begin, size_t end, std::string* error);

// ---------------------------------------------------------------- Managed classes.
class EffectInstance : public ZQObjectBase {
 public:
  EffectInstance(ZQObjectBase* script, EffectInfo* info);
  ~EffectInstance() override;
  bool MarkForGC(uint32_t* bitmap, int bitmapBits) override;
  void PreFree() override;

  ZQObjectBase* m_pScript = nullptr;
  EffectInfo* m_pInfo = nullptr;
  int32_t m_serial = 0;
  int32_t m_lastStep = -1;

  void ApplyDefaults();
  void SetParameterFromData(const char* name, int32_t type, int32_t count, const void* values);
  bool GetParameterNames(RValue* result) const;
  RValue* GetParameter(const char* name) const;
  bool GetParameters(RValue* result) const;
  bool SetParameter(const char* name, const RValue* value);
  bool SetParameters(ZQObjectBase* values);
  RValue* GetMember(const char* name) const;
  void SetMemberInt(const char* name, int32_t value);
};

class FilterHost : public ZQObjectBase {
 public:
  FilterHost(Shader* shader, EffectInfo* info);
  ~FilterHost() override;
  void Free() override;

  void Step();
  void RoomEnd();
  void LayerBegin();
  void LayerEnd();
  // Unwinding out of a layer: what LayerBegin pushed comes off without drawing. Never throws.
  void AbandonLayer() noexcept;

  Shader* m_pShader = nullptr;
  EffectInfo* m_pInfo = nullptr;
  int32_t m_tempSurface = -1;
  int64_t m_startTime = -1, m_elapsed = 0;
  int32_t m_builtin[6] = {-1, -1, -1, -1, -1, -1};
  std::vector<int32_t> m_paramHandle, m_paramDimensions, m_paramTexelSize;
  Matrix m_savedWorld{}, m_savedView{}, m_savedProjection{};
};

bool IsEffectInstanceValue(const RValue* value);
EffectInstance* EffectInstance_FromValue(const RValue* value);
ZQObjectBase* EffectInstance_GetFilterObject(const RValue* value);
// Calls the object's member `name` when it is a function object, with the object as self.
void Effect_CallMethod(ZQObjectBase* object, const char* name, int argc, RValue* args);
RValue* Struct_FindMember(ZQObjectBase* object, const char* name, bool* found);

// ---------------------------------------------------------------- The manager.
void Effects_InitHost();  // the constructors' self; a collector root
void Effects_Shutdown();  // infos stay; temporary surfaces and the host go
EffectInstance* Effects_CreateEffectInstance(const char* name);
void Effects_AgeTempSurfaces();  // the second half of the frame step; advances the frame
int32_t Effects_FrameCounter();
int32_t Effects_GetTempSurface(int width, int height);
void Effects_ReleaseTempSurface(int32_t surface);
int Effects_TempSurfaceCount();
