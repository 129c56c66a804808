// What cameras read of the runner (followed instances, the current room's size and view
// cameras, the camera script instance, event_object), what the surface stack, the window
// mapping and tiled drawing read of cameras, and the cameras of a game's rooms.
#include "animation/Camera.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsHooks.h"
#include "graphics/display/ViewMapping.h"
#include "graphics/surface/Surface.h"
#include "graphics/texture/TextureDraw.h"
#include "runner/Runner.h"
#include "runner/datafile/DataFile.h"
#include "runner/datafile/LoadRecords.h"
#include "runner/events/EventDispatch.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/rooms/RoomDraw.h"
#include "runner/rooms/RoomLists.h"
#include "runner/saves/SaveGame.h"
#include "runtime/memory/GarbageCollector.h"

namespace {

constexpr int kCameraScratchRoot = 1;
// An instance with any one of these flags set is passed over as a camera target.
constexpr uint32_t kNotFollowed = kInstDestroyed | kInstDeactivated | kInstDestroyDeferred;

// Targets from 100000 up are looked up as instance ids, smaller ones as object indexes. For an
// object, the first eligible instance in its recursive list is used. On false, x and y are left
// unwritten.
bool TargetPosition(int32_t target, float* x, float* y) {
  CInstance* found = nullptr;
  if (target >= 100000) {
    CInstance* i = Instance_FindById(target);
    if (i && !(i->m_instFlags & kNotFollowed)) found = i;
  } else if (CObjectClass* c = Object_Find(target)) {
    for (auto* n = c->m_instancesRecursive.First(); n && n->element; n = n->next)
      if (!(n->element->m_instFlags & kNotFollowed)) {
        found = n->element;
        break;
      }
  }
  if (!found) return false;
  if (found->m_instFlags & kInstBBoxDirty) found->ComputeBoundingBox();
  *x = found->m_x;
  *y = found->m_y;
  return true;
}

// Without a current room the outputs stay untouched, so callers must check the result.
bool RoomSize(int* w, int* h) {
  const CRoomInstanceLists* room = Room_Current();
  if (!room) return false;
  *w = room->m_width;
  *h = room->m_height;
  return true;
}

bool RoomViewCameras(int32_t out[8]) {
  const CRoomInstanceLists* room = Room_Current();
  if (!room) return false;
  for (int i = 0; i < 8; ++i) out[i] = room->m_views[i].camera;
  return true;
}

// The new instance is made a scratch root at once so that the collector keeps it. There is one
// root slot for it: creating a second instance before dropping the first would leave the first
// without this root.
CameraScriptInstance CreateScriptInstance() {
  auto* i = new CInstance(0, 0, 0, Object_InternalIndex(), false);
  GC_SetScratchRoot(kCameraScratchRoot, i);
  return {i, i};
}

// Out of its object's lists now; the collector frees it once it is no longer a root.
void DropScriptInstance(CInstance* instance) {
  // Unlinked while still rooted, so the instance cannot be collected while its object's lists
  // still refer to it.
  instance->Unlink();
  GC_SetScratchRoot(kCameraScratchRoot, nullptr);
}

// Handing back the old value lets a caller set the event object and later restore it with the same
// function.
int32_t ExchangeEventObject(int32_t value) {
  const int32_t old = g_CurrentEventObject;
  g_CurrentEventObject = value;
  return old;
}

// Corners top-left, top-right, bottom-right, bottom-left from the inverse view x projection.
bool CameraCorners(int32_t id, float corners[8]) {
  CCamera* c = Camera_Manager().GetCamera(id);
  if (!c) return false;
  // A dirty camera is updated first, otherwise the inverse matrix would describe an earlier view.
  if (c->IsDirty()) c->Update();
  const Matrix& inv = c->GetInverseViewProjMatrix();
  const float clip[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int k = 0; k < 4; ++k) {
    // Each clip corner is transformed at depth 0 and only x and y are kept, so corner k = 2, the
    // bottom right, lands in corners[4] and corners[5].
    const Vec3 p = Matrix_TransformPoint(inv, {clip[k][0], clip[k][1], 0});
    corners[2 * k] = p.x;
    corners[2 * k + 1] = p.y;
  }
  return true;
}

// Fills view with x, y, width, height and angle, the order RestoreView and SetSurfaceView expect
// back. Without an active camera it returns -1 and writes nothing.
int32_t ActiveCamera(float view[5], Matrix* viewMatrix, Matrix* projection) {
  CCamera* c = Camera_Manager().GetActiveCamera();
  if (!c) return -1;
  view[0] = c->GetViewX(), view[1] = c->GetViewY(), view[2] = c->GetViewWidth(), view[3] = c->GetViewHeight();
  view[4] = c->GetViewAngle();
  *viewMatrix = c->GetViewMatrix();
  *projection = c->GetProjMatrix();
  return c->GetID();
}

void ApplyCamera(int32_t id) {
  if (CCamera* c = Camera_Manager().SetActiveCamera(id)) c->ApplyToRenderer();
}

// Gives -1 when there is no room, when views are off or when the current view index lies outside 0
// to 7.
int32_t CurrentViewCamera() {
  const CRoomInstanceLists* room = Room_Current();
  const int32_t v = Room_CurrentView();
  if (!room || !room->m_viewsEnabled || v < 0 || v >= 8) return -1;
  return room->m_views[v].camera;
}

// Sets the rectangle up on the active camera when there is one, and through the default path
// otherwise.
void RestoreView(const float view[5]) {
  CCamera* c = Camera_Manager().GetActiveCamera();
  if (c)
    Camera_SetupForRect(view[0], view[1], view[2], view[3], view[4], c);
  else
    Camera_ApplyDefaultForRect(view[0], view[1], view[2], view[3], view[4]);
}

// Uses the default path even while a camera is active, unlike RestoreView.
void SetSurfaceView(const float view[5]) { Camera_ApplyDefaultForRect(view[0], view[1], view[2], view[3], view[4]); }

bool CameraMatrix(int32_t id, bool inverse, Matrix* out) {
  CCamera* c = Camera_Manager().GetCamera(id);
  if (!c) return false;
  // The matrices are cached in the camera, so a dirty one rebuilds them before either is copied
  // out.
  if (c->IsDirty()) c->RebuildMatrices();
  *out = inverse ? c->GetInverseViewProjMatrix() : c->GetViewProjMatrix();
  return true;
}

// The camera table inside saved games.
const SaveGameCameraRecords kSavedCameras{
    [](IBuffer* buffer) { Camera_Manager().Save(buffer); },
    [](IBuffer* buffer) { return Camera_Manager().ReadStaged(buffer); },
    [](void* staged) { Camera_Manager().ApplyStaged(staged); },
    CCameraManager::DiscardStaged,
};

}  // namespace

void Runner_LinkCameras(ViewMappingHooks* mapping) {
  // The table is passed by address, which stays valid because it has static storage.
  SaveGame_SetCameraRecords(&kSavedCameras);
  CameraHooks hooks;
  hooks.targetPosition = TargetPosition;
  hooks.roomSize = RoomSize;
  hooks.roomViewCameras = RoomViewCameras;
  hooks.createScriptInstance = CreateScriptInstance;
  hooks.dropScriptInstance = DropScriptInstance;
  hooks.exchangeEventObject = ExchangeEventObject;
  Camera_SetHooks(hooks);
  Room_SetCameraCornerQuery(CameraCorners);

  SurfaceViewHooks surface;
  surface.cameraMode = Camera_ViewsUseCameras;
  surface.activeCamera = ActiveCamera;
  surface.cameraExists = [](int32_t id) { return Camera_Manager().GetCamera(id) != nullptr; };
  surface.applyCamera = ApplyCamera;
  surface.currentViewCamera = CurrentViewCamera;
  surface.restoreView = RestoreView;
  surface.setSurfaceView = SetSurfaceView;
  surface.drawingAppSurface = Room_InGui;
  surface.restoreAppSurfaceView = Graphics_RestoreGUIMatrices;
  Surface_SetViewHooks(surface);
  // The surface stack, the graphics hooks and the window mapping all ask the same function, so
  // they cannot disagree about the camera mode.
  Graphics_Hooks().cameraMode = Camera_ViewsUseCameras;
  TextureDraw_Set3DViewQuery([] {
    const CCamera* c = Camera_Manager().GetActiveCamera();
    // False without an active camera, so drawing then counts as 2D.
    return c && !c->Is2D();
  });
  mapping->cameraMode = Camera_ViewsUseCameras;
  mapping->cameraMatrix = CameraMatrix;
}

// The mode and the room format follow the same flag. With it off, existing cameras are left alone.
// With it on, the camera table is emptied and rebuilt: the default camera first, then one for each
// view record of each room, so two rooms of eight views give 1 + 16 = 17 cameras.
void Runner_StartCameras(bool viewsUseCameras) {
  Camera_SetViewsUseCameras(viewsUseCameras);
  Room_SetNewFormat(viewsUseCameras);
  if (!viewsUseCameras) return;
  CCameraManager& m = Camera_Manager();
  m.FreeAll();
  m.SetFirstDynamicSlot(0);
  g_DefaultCameraId = m.CreateCamera()->GetID();
  for (RoomRecord& room : DataFile_MutableGame().rooms) {
    for (RoomViewRecord& v : room.views) {
      const CameraViewDefinition def{v.viewX,   v.viewY,   v.viewWidth, v.viewHeight, v.borderX,
                                     v.borderY, v.speedX, v.speedY,    v.follow};
      // The new id is stored in the game's room record, which is how a view finds its camera.
      v.camera = m.CreateCameraFromRoomView(&def)->GetID();
    }
  }
  // A negative last index is clamped to slot 0.
  m.SetFirstDynamicSlot(m.LastFoundIndex() < 0 ? 0 : m.LastFoundIndex());
}
