#pragma once
// Cameras: a view and a projection matrix with their products and inverses, rebuilt lazily from
// a 2D view rectangle and angle; a follow target with borders and speed limits; begin, end and
// update scripts. One global table addresses them by id; rooms keep camera ids in their views.
// What a camera needs of instances and rooms comes through CameraHooks. Main thread only.
#include <cstdint>

#include "graphics/matrix/Matrix.h"
#include "runtime/values/RValue.h"

class CInstance;
class ZQObjectBase;
class Camera_GCProxy;
class IBuffer;

class CCamera {
 public:
  CCamera();
  ~CCamera();
  CCamera(const CCamera&) = delete;
  CCamera& operator=(const CCamera&) = delete;

  void BuildView2D(float cx, float cy);
  void BuildViewPerspective(float cx, float cy);
  void RebuildMatrices();
  void ApplyToRenderer();
  void Update();
  bool RunScript(const RValue& value);
  bool RunBeginScript() { return RunScript(m_beginScript); }
  bool RunEndScript() { return RunScript(m_endScript); }
  void SetViewMat(const Matrix& m);
  void SetProjMat(const Matrix& m);
  // Raise "<name> :: invalid script reference" for a value that names no script.
  void SetBeginScript(const RValue& value) { SetScript(&m_beginScript, value, "camera_set_begin_script"); }
  void SetEndScript(const RValue& value) { SetScript(&m_endScript, value, "camera_set_end_script"); }
  void SetUpdateScript(const RValue& value) { SetScript(&m_updateScript, value, "camera_set_update_script"); }
  void CopyFrom(const CCamera& other);
  void UpdateIs2D();
  void MarkDirty() { m_dirty = true; }

  int32_t GetID() const { return m_id; }
  float GetViewX() const { return m_viewX; }
  float GetViewY() const { return m_viewY; }
  float GetViewWidth() const { return m_viewWidth; }
  float GetViewHeight() const { return m_viewHeight; }
  float GetViewAngle() const { return m_angle; }
  bool Is2D() const { return m_is2D; }
  bool IsDirty() const { return m_dirty; }
  const Matrix& GetViewMatrix() const { return m_view; }
  const Matrix& GetProjMatrix() const { return m_proj; }
  const Matrix& GetViewProjMatrix() const { return m_viewProj; }
  const Matrix& GetInverseViewProjMatrix() const { return m_invViewProj; }
  void SetViewX(float v) { m_viewX = v; }
  void SetViewY(float v) { m_viewY = v; }
  void SetViewWidth(float v) { m_viewWidth = v; }
  void SetViewHeight(float v) { m_viewHeight = v; }
  void SetViewAngle(float v) { m_angle = v; }

  Camera_GCProxy* m_pProxy = nullptr;
  Matrix m_proj, m_view, m_viewProj, m_invProj, m_invView, m_invViewProj;
  float m_viewX = 0, m_viewY = 0, m_viewWidth = 0, m_viewHeight = 0;
  float m_speedX = 0, m_speedY = 0, m_borderX = 0, m_borderY = 0;
  float m_angle = 0;
  int32_t m_target = -1;
  int32_t m_id = -1;
  RValue m_beginScript, m_endScript, m_updateScript;
  bool m_is2D = true;
  bool m_dirty = false;
  bool m_roomOwned = false;
  bool m_roomPersistent = false;

 private:
  void SetScript(RValue* slot, const RValue& value, const char* name);
};

// A room view definition as the game data holds it.
struct CameraViewDefinition {
  int32_t x, y, width, height;
  int32_t borderX, borderY, speedX, speedY;
  int32_t object;
};

class CCameraManager {
 public:
  CCameraManager();
  ~CCameraManager();
  CCameraManager(const CCameraManager&) = delete;
  CCameraManager& operator=(const CCameraManager&) = delete;

  CCamera* CreateCamera();
  void InsertCamera(CCamera* camera, int32_t index);
  CCamera* GetCamera(int32_t id);
  int32_t FindIndex(int32_t id);
  void DestroyCamera(int32_t id);
  CCamera* SetActiveCamera(int32_t id);
  CCamera* GetActiveCamera() const { return m_pActive; }
  CCamera* GetDefaultCamera();
  CCamera* CloneCamera(int32_t id);
  CCamera* CreateCameraFromRoomView(const CameraViewDefinition* view);
  void RefreshViewCameras();
  void CreateScriptInstance();
  void DestroyRoomCameras();
  void FreeAll();
  // The table in a saved game's state (CameraSave.cpp). ReadStaged reads a whole table
  // without touching this one (null: cut short, out of range or a repeated id); ApplyStaged
  // replaces every camera with its cameras, DiscardStaged frees it (after ApplyStaged too).
  // Load is both: false changes nothing.
  void Save(IBuffer* buffer);
  void* ReadStaged(IBuffer* buffer);
  void ApplyStaged(void* staged);
  static void DiscardStaged(void* staged);
  bool Load(IBuffer* buffer);
  void SetFirstDynamicSlot(int32_t slot) { m_firstDynamic = slot < 0 ? 0 : slot; }
  int32_t LastFoundIndex() const { return m_lastFound; }
  int32_t Capacity() const { return m_capacity; }
  CInstance* ScriptInstance() const { return m_pScriptInstance; }
  ZQObjectBase* ScriptObject() const { return m_pScriptObject; }

 private:
  int32_t FreeSlot();
  void Grow(int32_t capacity);

  CCamera* m_pActive = nullptr;
  CInstance* m_pScriptInstance = nullptr;
  ZQObjectBase* m_pScriptObject = nullptr;  // the same instance seen as a managed object
  CCamera** m_pSlots = nullptr;
  CCamera* m_viewCameras[9] = {};
  int32_t m_capacity = 0;
  int32_t m_firstDynamic = 0;
  int32_t m_lastFound = -1;
  CCamera* m_pFallback = nullptr;
};

CCameraManager& Camera_Manager();
extern int32_t g_DefaultCameraId;

// What cameras read of the runner; every entry may stay null (no instances, no room).
struct CameraScriptInstance {
  CInstance* instance;
  ZQObjectBase* object;
};
struct CameraHooks {
  // Position of the followed instance (object index or instance id), its box brought up to
  // date; false when none is alive and active.
  bool (*targetPosition)(int32_t target, float* x, float* y) = nullptr;
  bool (*roomSize)(int* width, int* height) = nullptr;  // false without a current room
  // The camera ids of the current room's 8 views; false without a current room.
  bool (*roomViewCameras)(int32_t out[8]) = nullptr;
  CameraScriptInstance (*createScriptInstance)() = nullptr;
  void (*dropScriptInstance)(CInstance* instance) = nullptr;
  // Sets event_object and returns the previous value.
  int32_t (*exchangeEventObject)(int32_t value) = nullptr;
};
void Camera_SetHooks(const CameraHooks& hooks);
// The followed instance's position through the hooks; false when none is alive and active.
bool Camera_TargetPosition(int32_t target, float* x, float* y);

// One axis of view following: the view's start x and size w keep `border` between the target
// and its edges (centred on it when the view is too small for the borders), then a speed of
// 0 or more limits how far it moves at once.
float View_FollowAxis(float x, float w, float border, float target);
float View_LimitSpeed(float from, float to, float speed);

// Whether room views use cameras (game data of major version 2 and up).
void Camera_SetViewsUseCameras(bool on);
bool Camera_ViewsUseCameras();

// Accepts numbers, bools and function objects; otherwise "<name> :: invalid script reference".
// False after the error when the error reporter returns.
bool CheckScriptReferenceArg(const RValue* value, const char* name);

// Room drawing's camera over a plain rectangle, cached by rectangle.
void Camera_SetupForRect(float x, float y, float w, float h, float angle, CCamera* camera);
// The default camera over the rectangle, made active; returns the camera active before.
CCamera* Camera_ApplyDefaultForRect(float x, float y, float w, float h, float angle);
// The camera of g_DefaultCameraId, else the fallback camera.
CCamera* Camera_GetDefault();


uint8_t ColourComponentToByte(float f);
uint32_t MergeColour(uint32_t a, uint32_t b, float t);
uint32_t MakeColourWithAlpha(uint32_t colour, uint32_t alpha);

// camera_* and view_*.
void Camera_RegisterBuiltins();
