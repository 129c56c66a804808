/*
 * Turns a view rectangle, angle or follow target into view and projection matrices and hands them
 * to the renderer. The manager's slot table owns its cameras and finds them by id; the active,
 * fallback and per-view pointers only borrow from it, so DestroyCamera clears them before freeing.
 * Changes flow from Update or RebuildMatrices through a Build method into the matrix setters,
 * which refresh the products and inverses, and ApplyToRenderer passes on the result.
 * Camera_SetupForRect drives a camera straight from a rectangle and reuses matrices from a small
 * cache. Camera_SetHooks has to run before following, view refresh or script instances can work.
 */
#include "animation/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "graphics/Graphics.h"
#include "graphics/surface/Surface.h"
#include "runtime/values/ValueGet.h"
#include "runtime/values/Compare.h"
#include "runtime/memory/GCOwnerStack.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/objects/ZQObject.h"
#include "script/Code.h"
#include "script/RuntimeError.h"

int32_t g_DefaultCameraId = -1;

// Holds a camera's method scripts for the collector; lives until the collector frees it
// after the camera is gone.
class Camera_GCProxy : public ZQObjectBase {
 public:
  explicit Camera_GCProxy(CCamera* camera) : ZQObjectBase(0, VALUE_UNSET), m_pCamera(camera) {
    m_kind = OBJECT_KIND_CONTAINER;
    RegisterWithCollector();
  }
  ~Camera_GCProxy() override {
    // Either side may go first: this clears the camera's pointer, and the camera's destructor
    // clears m_pCamera.
    if (m_pCamera) m_pCamera->m_pProxy = nullptr;
  }
  Camera_GCProxy(const Camera_GCProxy&) = delete;
  Camera_GCProxy& operator=(const Camera_GCProxy&) = delete;

  bool MarkForGC(uint32_t* bitmap, int bitmapBits) override {
    if (!ZQObjectBase::MarkForGC(bitmap, bitmapBits)) return false;
    // Null once the camera has been destroyed; there are no scripts left to mark then.
    if (m_pCamera) {
      RValue_MarkForGC(&m_pCamera->m_beginScript, this);
      RValue_MarkForGC(&m_pCamera->m_endScript, this);
      RValue_MarkForGC(&m_pCamera->m_updateScript, this);
    }
    return true;
  }

  CCamera* m_pCamera;
};

namespace {

constexpr float kDegToRad = 0.017453292f;

CameraHooks g_hooks;
bool g_viewsUseCameras = false;

void SetIdentity(Matrix* m) { Matrix_Identity(m); }

// The renderer takes y growing down the screen; cameras keep their projection unflipped.
Matrix FlipY(const Matrix& p) {
  Matrix f;
  Matrix_Identity(&f);
  // Multiplying by this after the projection negates projected y and leaves x and depth alone.
  f.m[5] = -1;
  Matrix out;
  Matrix_Multiply(&out, p, f);
  return out;
}

// Sets event_object for the length of a scope and puts the previous value back on every way out,
// so nested camera scripts unwind in order. Does nothing without the hook.
struct EventObjectScope {
  explicit EventObjectScope(int32_t value) {
    if (g_hooks.exchangeEventObject) saved = g_hooks.exchangeEventObject(value);
  }
  ~EventObjectScope() {
    if (g_hooks.exchangeEventObject) g_hooks.exchangeEventObject(saved);
  }
  EventObjectScope(const EventObjectScope&) = delete;
  EventObjectScope& operator=(const EventObjectScope&) = delete;
  int32_t saved = 0;
};

struct CacheSlot {
  CCamera* camera = nullptr;  // a copy, owned
  // -1 marks a slot never filled; otherwise the g_cacheClock value of its last use, so the
  // smallest stamp is the least recently used.
  int64_t stamp = -1;
};
CacheSlot g_cache[16];
int64_t g_cacheClock = 0;

// Compares as doubles within the runtime's epsilon. NaN is near nothing, so a rectangle containing
// one never matches a cached entry.
bool Near(float a, float b) { return std::fabs(double(a) - double(b)) <= g_CompareEpsilon; }

}  // namespace

void Camera_SetHooks(const CameraHooks& hooks) { g_hooks = hooks; }

// With x 0, w 320, border 32 and target 300, the target needs room up to 332, so the view starts
// at 12. A target already inside both borders leaves x unchanged.
float View_FollowAxis(float x, float w, float border, float target) {
  if (w <= 2 * border) return target - w * 0.5f;
  if (x > target - border) return target - border;
  if (target + border > x + w) return target + border - w;
  return x;
}

// A negative speed means no limit and 0 holds the view where it is. From 100 to 130 at speed 4
// gives 104; a move shorter than the speed arrives exactly.
float View_LimitSpeed(float from, float to, float speed) {
  if (speed < 0) return to;
  if (from > to && from - to > speed) to = from - speed;
  if (to > from && to - from > speed) to = from + speed;
  return to;
}

bool Camera_TargetPosition(int32_t target, float* x, float* y) {
  return g_hooks.targetPosition && g_hooks.targetPosition(target, x, y);
}
void Camera_SetViewsUseCameras(bool on) { g_viewsUseCameras = on; }
bool Camera_ViewsUseCameras() { return g_viewsUseCameras; }

// ---------------------------------------------------------------- CCamera

CCamera::CCamera() {
  for (Matrix* m : {&m_proj, &m_view, &m_viewProj, &m_invProj, &m_invView, &m_invViewProj}) SetIdentity(m);
  // -1 is the number RunScript reads as "no script".
  RValue_SetReal(&m_beginScript, -1);
  RValue_SetReal(&m_endScript, -1);
  RValue_SetReal(&m_updateScript, -1);
}

CCamera::~CCamera() {
  if (m_pProxy) {
    // Must come before the proxy is let go: it outlives this camera, and both its marking and its
    // destructor would otherwise follow a dangling pointer. Dropping the root leaves the proxy for
    // the collector, so it is not deleted here.
    m_pProxy->m_pCamera = nullptr;
    GC_RemoveRoot(m_pProxy);
    m_pProxy = nullptr;
  }
  for (RValue* v : {&m_beginScript, &m_endScript, &m_updateScript}) {
    RValue_Destroy(v);
    RValue_SetUndefined(v);
  }
}

// The eye sits 16000 in front of z = 0 and the depth range is 32000 long, so z from -16000 to
// 16000 is covered. The angle turns only the up vector: 0 gives (0, 1), 90 gives (-1, 0).
void CCamera::BuildView2D(float cx, float cy) {
  const float a = -m_angle * kDegToRad;
  Matrix v, p;
  Matrix_BuildLookAt(&v, {cx, cy, -16000.0f}, {cx, cy, 0.0f}, {std::sin(a), std::cos(a), 0.0f});
  // An orthographic matrix divides by both sizes, so an empty view gets the identity instead.
  if (m_viewWidth == 0 || m_viewHeight == 0)
    Matrix_Identity(&p);
  else
    Matrix_BuildOrtho(&p, m_viewWidth, m_viewHeight, 0.0f, 32000.0f);
  // The first setter briefly combines the new view with the old projection; the second one brings
  // the products into agreement.
  SetViewMat(v);
  SetProjMat(p);
  m_dirty = false;
}

// The eye stands one view width away from z = 0, so the distance scales with the view. A 640 by
// 360 view passes -0.5625 as the projection height; a zero width would divide by zero and takes
// the identity.
void CCamera::BuildViewPerspective(float cx, float cy) {
  const float a = -m_angle * kDegToRad;
  Matrix v, p;
  Matrix_BuildLookAt(&v, {cx, cy, -m_viewWidth}, {cx, cy, 0.0f}, {std::sin(a), std::cos(a), 0.0f});
  if (m_viewWidth == 0)
    Matrix_Identity(&p);
  else
    Matrix_BuildPerspective(&p, 1.0f, -m_viewHeight / m_viewWidth, 1.0f, 32000.0f);
  SetViewMat(v);
  SetProjMat(p);
  m_dirty = false;
}

void CCamera::RebuildMatrices() {
  const float cx = m_viewX + m_viewWidth * 0.5f, cy = m_viewY + m_viewHeight * 0.5f;
  // Element 11 is what makes a projection divide by depth, so the current matrix decides which
  // kind is rebuilt. A custom projection given to SetProjMat is replaced here by one built from
  // the rectangle.
  if (m_proj.m[11] == 0.0f)
    BuildView2D(cx, cy);
  else
    BuildViewPerspective(cx, cy);
}

namespace {
// Both matrix setters end here, which keeps the product, its inverse and the 2D flag in step with
// m_view and m_proj. Writing those two fields directly skips this.
void Derive(CCamera& c) {
  Matrix_Multiply(&c.m_viewProj, c.m_view, c.m_proj);
  c.m_invViewProj = c.m_viewProj;
  Matrix_Invert(&c.m_invViewProj);
  c.UpdateIs2D();
}
}  // namespace

void CCamera::SetViewMat(const Matrix& m) {
  m_view = m;
  m_invView = m;
  Matrix_Invert(&m_invView);
  Derive(*this);
}

void CCamera::SetProjMat(const Matrix& m) {
  m_proj = m;
  m_invProj = m;
  Matrix_Invert(&m_invProj);
  Derive(*this);
}

// True when x, y and depth do not mix in the projection, nothing divides by depth, and the view
// does not tilt x or y into z. A turn about the z axis still counts as 2D. The tests are exact,
// without an epsilon.
void CCamera::UpdateIs2D() {
  const float* p = m_proj.m;
  m_is2D = p[1] == 0 && p[2] == 0 && p[4] == 0 && p[6] == 0 && p[8] == 0 && p[9] == 0 && p[11] == 0 &&
           m_view.m[2] == 0 && m_view.m[6] == 0;
}

void CCamera::ApplyToRenderer() {
  if (m_dirty) RebuildMatrices();
  // The extents take the unflipped projection; only the renderer call below gets the flipped one.
  Graphics_UpdateViewExtents(m_view, m_proj, &m_invView, &m_invViewProj);
  Graphics_SetViewProjection(m_view, FlipY(m_proj));
}

// An update script replaces the built-in following: the target is looked at only when RunScript
// reports that none is set.
void CCamera::Update() {
  if (!RunScript(m_updateScript) && m_target >= 0) {
    float ix = 0, iy = 0;
    if (g_hooks.targetPosition && g_hooks.targetPosition(m_target, &ix, &iy)) {
      const float hw = m_viewWidth * 0.5f, hh = m_viewHeight * 0.5f;
      const float tx = std::floor(ix), ty = std::floor(iy);
      float nx = View_FollowAxis(m_viewX, m_viewWidth, m_borderX, tx);
      float ny = View_FollowAxis(m_viewY, m_viewHeight, m_borderY, ty);
      // The start is held at 0 first and the far room edge is applied after it, so the far edge
      // decides when the two disagree.
      nx = std::max(0.0f, nx);
      ny = std::max(0.0f, ny);
      int rw = 0, rh = 0;
      if (g_hooks.roomSize && g_hooks.roomSize(&rw, &rh)) {
        if (nx + m_viewWidth > float(rw)) nx = float(rw) - m_viewWidth;
        if (ny + m_viewHeight > float(rh)) ny = float(rh) - m_viewHeight;
      }
      // Limited after the room clamp and measured from the old position, so a view outside the
      // room glides back at its speed rather than jumping. m_viewX and m_viewY must keep their old
      // values until here.
      nx = View_LimitSpeed(m_viewX, nx, m_speedX);
      ny = View_LimitSpeed(m_viewY, ny, m_speedY);
      m_viewX = nx;
      m_viewY = ny;
      if (m_proj.m[11] == 0.0f)
        BuildView2D(nx + hw, ny + hh);
      else
        BuildViewPerspective(nx + hw, ny + hh);
    }
  }
  // Catches what a script or caller marked dirty when following did not rebuild. The SetView
  // setters change their fields without raising the flag, so MarkDirty has to be called as well.
  if (m_dirty) RebuildMatrices();
}

// The result tells whether a script is set, not whether it ran: an index with no script instance
// to run on still returns true. event_object holds this camera's id during the call, and the
// script's own result is dropped.
bool CCamera::RunScript(const RValue& value) {
  EventObjectScope scope(m_id);
  CCameraManager& mgr = Camera_Manager();
  if (RValue_GetKind(&value) == VALUE_OBJECT) {
    RValueHolder result;
    CallFunctionValueOnSelf(mgr.ScriptObject(), result.Get(), &value, 0, nullptr);
    return true;
  }
  const int32_t index = ValueGetInt32(&value);
  if (index == -1) return false;
  if (mgr.ScriptInstance()) {
    RValueHolder result;
    Script_Perform(index, mgr.ScriptInstance(), mgr.ScriptInstance(), 0, result.Get(), nullptr);
  }
  return true;
}

// Numbers pass by kind alone; whether the index names an existing script is not checked here.
bool CheckScriptReferenceArg(const RValue* value, const char* name) {
  switch (RValue_GetKind(value)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: return true;
    case VALUE_OBJECT:
      if (ZQObjectBase::IsFunction(value->m_pObj)) return true;
      break;
    default: break;
  }
  ReportRuntimeError("%s :: invalid script reference", name);
  return false;
}

void CCamera::SetScript(RValue* slot, const RValue& value, const char* name) {
  if (!CheckScriptReferenceArg(&value, name)) return;
  // Numbers need no marking, so the proxy appears with the first function object and then stays
  // until the camera is destroyed. It must exist before the assignment, which runs with it as the
  // owner.
  if (RValue_GetKind(&value) == VALUE_OBJECT && !m_pProxy) {
    m_pProxy = new Camera_GCProxy(this);
    GC_AddRoot(m_pProxy);
  }
  GCOwnerScope owner(m_pProxy);
  RValue_Assign(slot, &value);
}

// Takes only matrices, rectangle and angle. Id, target, speeds, borders, scripts and the 2D and
// dirty flags stay as they were, so a caller has to settle the two flags itself.
void CCamera::CopyFrom(const CCamera& o) {
  m_proj = o.m_proj;
  m_view = o.m_view;
  m_viewProj = o.m_viewProj;
  m_invProj = o.m_invProj;
  m_invView = o.m_invView;
  m_invViewProj = o.m_invViewProj;
  m_viewX = o.m_viewX;
  m_viewY = o.m_viewY;
  m_viewWidth = o.m_viewWidth;
  m_viewHeight = o.m_viewHeight;
  m_angle = o.m_angle;
}

// ---------------------------------------------------------------- CCameraManager

// Never destroyed: cameras may hold collector roots, and the collector is gone at exit.
CCameraManager& Camera_Manager() {
  static CCameraManager* manager = new CCameraManager();
  return *manager;
}

// Starting with one slot keeps the capacity above zero, which the doubling in FreeSlot and
// InsertCamera relies on.
CCameraManager::CCameraManager() { Grow(1); }

CCameraManager::~CCameraManager() {
  FreeAll();
  std::free(m_pSlots);
}

void CCameraManager::Grow(int32_t capacity) {
  if (capacity <= m_capacity) return;
  auto* slots = static_cast<CCamera**>(std::realloc(m_pSlots, sizeof(CCamera*) * size_t(capacity)));
  if (!slots) std::abort();
  // realloc leaves the added part uninitialised, and null is what marks a slot as free. Only the
  // pointer array moves, so CCamera pointers held elsewhere stay valid.
  for (int32_t i = m_capacity; i < capacity; ++i) slots[i] = nullptr;
  m_pSlots = slots;
  m_capacity = capacity;
}

// Slots below m_firstDynamic are never handed out, which leaves them to explicit indices. With
// capacity 4 and first dynamic slot 10, the table grows to 11 and slot 10 is returned; a full
// table of 4 starting at 0 grows to 8 and returns 4.
int32_t CCameraManager::FreeSlot() {
  for (int32_t i = m_firstDynamic; i < m_capacity; ++i)
    if (!m_pSlots[i]) return i;
  const int32_t old = m_capacity;
  Grow(std::max(old * 2, m_firstDynamic + 1));
  return std::max(old, m_firstDynamic);
}

CCamera* CCameraManager::CreateCamera() {
  auto* c = new CCamera();
  const int32_t slot = FreeSlot();
  m_pSlots[slot] = c;
  c->m_id = slot;
  m_lastFound = slot;
  return c;
}

// Takes ownership of the camera. Index -1 picks a free slot, and any other negative index deletes
// the camera, so the caller must not use it afterwards.
void CCameraManager::InsertCamera(CCamera* camera, int32_t index) {
  if (!camera) return;
  if (index == -1) {
    const int32_t slot = FreeSlot();
    m_pSlots[slot] = camera;
    camera->m_id = slot;
    m_lastFound = slot;
    return;
  }
  if (index < 0) {
    delete camera;
    return;
  }
  if (index >= m_capacity) {
    int32_t cap = m_capacity * 2;
    // Capacity 4 and index 5 gives 8; index 40 is beyond doubling and gives 56.
    if (cap <= index) cap = index + 16;
    Grow(cap);
  }
  // The previous occupant goes through DestroyCamera so that no borrowed pointer to it survives.
  if (m_pSlots[index] && m_pSlots[index] != camera) DestroyCamera(m_pSlots[index]->m_id);
  m_pSlots[index] = camera;
  camera->m_id = index;
}

// Tries the last hit, then the cameras of the room's views, and only then scans the table. A hit
// among the views leaves m_lastFound alone because its slot is not known.
CCamera* CCameraManager::GetCamera(int32_t id) {
  if (m_lastFound >= 0 && m_lastFound < m_capacity && m_pSlots[m_lastFound] && m_pSlots[m_lastFound]->m_id == id)
    return m_pSlots[m_lastFound];
  for (CCamera* c : m_viewCameras)
    if (c && c->m_id == id) return c;
  if (id == -1) return nullptr;
  for (int32_t i = 0; i < m_capacity; ++i)
    if (m_pSlots[i] && m_pSlots[i]->m_id == id) {
      m_lastFound = i;
      return m_pSlots[i];
    }
  return nullptr;
}

int32_t CCameraManager::FindIndex(int32_t id) {
  if (id == -1) return -1;
  if (m_lastFound >= 0 && m_lastFound < m_capacity && m_pSlots[m_lastFound] && m_pSlots[m_lastFound]->m_id == id)
    return m_lastFound;
  for (int32_t i = 0; i < m_capacity; ++i)
    if (m_pSlots[i] && m_pSlots[i]->m_id == id) return m_lastFound = i;
  return -1;
}

// An unknown id does nothing. The borrowed pointers are cleared while the camera is still alive,
// and the view list is refilled only after its slot is empty, so the lookup cannot find it again.
void CCameraManager::DestroyCamera(int32_t id) {
  const int32_t slot = FindIndex(id);
  if (slot < 0) return;
  CCamera* c = m_pSlots[slot];
  if (m_pActive == c) m_pActive = nullptr;
  if (m_pFallback == c) m_pFallback = nullptr;
  Surface_StackForgetCamera(c->m_id);
  for (CCamera*& v : m_viewCameras)
    if (v == c) v = nullptr;
  delete c;
  m_pSlots[slot] = nullptr;
  m_lastFound = -1;
  RefreshViewCameras();
}

// An id that finds nothing leaves no camera active.
CCamera* CCameraManager::SetActiveCamera(int32_t id) { return m_pActive = GetCamera(id); }

// The fallback takes an ordinary slot in the table; after it is destroyed, the next call makes
// another.
CCamera* CCameraManager::GetDefaultCamera() {
  if (!m_pFallback) m_pFallback = CreateCamera();
  return m_pFallback;
}

// The copy gets its own id. Scripts go through the setters so that the copy has its own proxy for
// function objects, and the matrix setters recompute products and inverses.
CCamera* CCameraManager::CloneCamera(int32_t id) {
  CCamera* src = GetCamera(id);
  if (!src) return nullptr;
  CCamera* c = CreateCamera();
  c->m_viewX = src->m_viewX;
  c->m_viewY = src->m_viewY;
  c->m_viewWidth = src->m_viewWidth;
  c->m_viewHeight = src->m_viewHeight;
  c->m_speedX = src->m_speedX;
  c->m_speedY = src->m_speedY;
  c->m_borderX = src->m_borderX;
  c->m_borderY = src->m_borderY;
  c->m_angle = src->m_angle;
  c->m_target = src->m_target;
  c->SetBeginScript(src->m_beginScript);
  c->SetEndScript(src->m_endScript);
  c->SetUpdateScript(src->m_updateScript);
  c->SetViewMat(src->m_view);
  c->SetProjMat(src->m_proj);
  // Lets DestroyRoomCameras remove the copy unless the persistent flag came along from the source.
  c->m_roomOwned = true;
  c->m_roomPersistent = src->m_roomPersistent;
  return c;
}

CCamera* CCameraManager::CreateCameraFromRoomView(const CameraViewDefinition* v) {
  if (!v) return nullptr;
  CCamera* c = CreateCamera();
  c->m_viewX = float(v->x);
  c->m_viewY = float(v->y);
  c->m_viewWidth = float(v->width);
  c->m_viewHeight = float(v->height);
  c->m_speedX = float(v->speedX);
  c->m_speedY = float(v->speedY);
  c->m_borderX = float(v->borderX);
  c->m_borderY = float(v->borderY);
  c->m_target = v->object;
  c->m_angle = 0;
  c->BuildView2D(c->m_viewX + c->m_viewWidth * 0.5f, c->m_viewY + c->m_viewHeight * 0.5f);
  return c;
}

// Entry 0 is the default camera and 1 to 8 are the room's views. Without a current room the list
// stays as it was.
void CCameraManager::RefreshViewCameras() {
  int32_t ids[8];
  if (!g_hooks.roomViewCameras || !g_hooks.roomViewCameras(ids)) return;
  const int32_t saved = m_lastFound;
  // Searches the slots directly, since GetCamera would consult the very list being refilled.
  auto find = [&](int32_t id) -> CCamera* {
    if (id == -1) return nullptr;
    for (int32_t i = 0; i < m_capacity; ++i)
      if (m_pSlots[i] && m_pSlots[i]->m_id == id) return m_pSlots[i];
    return nullptr;
  };
  m_viewCameras[0] = find(g_DefaultCameraId);
  for (int i = 0; i < 8; ++i) m_viewCameras[i + 1] = find(ids[i]);
  m_lastFound = saved;
}

void CCameraManager::CreateScriptInstance() {
  // Made once and kept until DestroyRoomCameras or FreeAll; further calls only refresh the views.
  if (!m_pScriptInstance && g_hooks.createScriptInstance) {
    const CameraScriptInstance made = g_hooks.createScriptInstance();
    m_pScriptInstance = made.instance;
    m_pScriptObject = made.object;
  }
  RefreshViewCameras();
}

void CCameraManager::DestroyRoomCameras() {
  if (m_pScriptInstance && g_hooks.dropScriptInstance) g_hooks.dropScriptInstance(m_pScriptInstance);
  m_pScriptInstance = nullptr;
  m_pScriptObject = nullptr;
  for (int32_t i = m_firstDynamic; i < m_capacity; ++i) {
    CCamera* c = m_pSlots[i];
    if (c && c->m_roomOwned && !c->m_roomPersistent) DestroyCamera(c->m_id);
  }
  // Comes last because each DestroyCamera above may have filled the list again from the room.
  for (CCamera*& v : m_viewCameras) v = nullptr;
}

void CCameraManager::FreeAll() {
  for (int32_t i = 0; i < m_capacity; ++i) {
    delete m_pSlots[i];
    m_pSlots[i] = nullptr;
  }
  for (CCamera*& v : m_viewCameras) v = nullptr;
  m_pActive = nullptr;
  m_pFallback = nullptr;
  if (m_pScriptInstance && g_hooks.dropScriptInstance) g_hooks.dropScriptInstance(m_pScriptInstance);
  m_pScriptInstance = nullptr;
  m_pScriptObject = nullptr;
  m_lastFound = -1;
  g_DefaultCameraId = -1;  // it named one of them; a reused slot must not become the default
}

// ---------------------------------------------------------------- room drawing's rectangle cameras

CCamera* Camera_GetDefault() {
  CCameraManager& m = Camera_Manager();
  CCamera* c = m.GetCamera(g_DefaultCameraId);
  return c ? c : m.GetDefaultCamera();
}

// A camera that is not 2D gets fresh perspective matrices every time and bypasses the cache; its
// own rectangle fields stay unchanged. A 2D camera takes over the rectangle and is served from the
// cache where possible.
void Camera_SetupForRect(float x, float y, float w, float h, float angle, CCamera* camera) {
  if (!camera) return;
  if (!camera->Is2D()) {
    const float a = -angle * kDegToRad;
    const float cx = x + w / 2, cy = y + h / 2;
    Matrix v, p;
    Matrix_BuildLookAt(&v, {cx, cy, -w}, {cx, cy, 0}, {std::sin(a), std::cos(a), 0});
    Matrix_BuildPerspective(&p, 1, w != 0 ? -h / w : 0, 1, 32000);
    camera->SetViewMat(v);
    camera->SetProjMat(p);
    camera->ApplyToRenderer();
    Graphics_UpdateViewBounds(x, y, w, h, angle);
    return;
  }
  const int64_t stamp = ++g_cacheClock;
  for (CacheSlot& s : g_cache) {
    if (s.stamp < 0) continue;
    const CCamera& c = *s.camera;
    if (Near(c.m_viewHeight, h) && Near(c.m_viewWidth, w) && Near(c.m_viewX, x) && Near(c.m_viewY, y) &&
        Near(c.m_angle, angle)) {
      s.stamp = stamp;
      camera->CopyFrom(c);
      // A set flag would make ApplyToRenderer rebuild over the matrices just copied. The 2D flag
      // is recomputed because CopyFrom does not carry it.
      camera->m_dirty = false;
      camera->UpdateIs2D();
      camera->ApplyToRenderer();
      return;
    }
  }
  camera->m_viewX = x;
  camera->m_viewY = y;
  camera->m_viewWidth = w;
  camera->m_viewHeight = h;
  camera->m_angle = angle;
  camera->BuildView2D(x + w / 2, y + h / 2);
  camera->ApplyToRenderer();
  CacheSlot* slot = nullptr;
  for (CacheSlot& s : g_cache)
    if (s.stamp < 0) {
      slot = &s;
      break;
    }
  // With every slot in use the oldest stamp gives way: of stamps 5, 9 and 3, the slot with 3 is
  // refilled. Its camera object is reused, so each slot allocates at most once.
  if (!slot) {
    slot = &g_cache[0];
    for (CacheSlot& s : g_cache)
      if (s.stamp < slot->stamp) slot = &s;
  }
  if (!slot->camera) slot->camera = new CCamera();
  slot->camera->CopyFrom(*camera);
  slot->stamp = stamp;
}

CCamera* Camera_ApplyDefaultForRect(float x, float y, float w, float h, float angle) {
  CCameraManager& m = Camera_Manager();
  // Read before the switch below so the caller can restore it; null when no camera was active.
  CCamera* before = m.GetActiveCamera();
  CCamera* c = Camera_GetDefault();
  Camera_SetupForRect(x, y, w, h, angle, c);
  m.SetActiveCamera(c->GetID());
  return before;
}

// ---------------------------------------------------------------- colours

uint8_t ColourComponentToByte(float f) {
  f = std::max(std::min(f, 1.0f), 0.0f);
  return static_cast<uint8_t>(f * 255.0f);
}

// Blends the three low bytes separately and rounds, so 0x00 and 0xFF at 0.5 give 0x80. The top
// byte of the result is 0 whatever the inputs hold.
uint32_t MergeColour(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
    const auto c = static_cast<uint32_t>(std::lround(ca * (1.0f - t) + cb * t)) & 0xFF;
    out |= c << shift;
  }
  return out;
}

// Replaces whatever the top byte held: 0xFF102030 with alpha 0x80 gives 0x80102030. Alpha bits
// above the low eight are shifted out.
uint32_t MakeColourWithAlpha(uint32_t colour, uint32_t alpha) { return (alpha << 24) | (colour & 0xFFFFFF); }
