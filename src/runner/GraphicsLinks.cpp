// What the graphics layer reads of the runner: the current room's size and views for the
// window-to-room mapping; and what it reads of the input layer.
#include "graphics/DisplayModes.h"
#include "graphics/ViewMapping.h"
#include "input/IO.h"
#include "runner/RoomLists.h"
#include "runner/Runner.h"

namespace {
bool Input_MouseWindow(int device, int* x, int* y) {
  if (device < 0 || device >= kIOMouseDevices) return false;
  *x = IO_State().deviceX[device];
  *y = IO_State().deviceY[device];
  return true;
}
}  // namespace

void Runner_LinkGraphics() {
  ViewMappingHooks hooks;
  hooks.room = [](MappingRoom* out) {
    const CRoomInstanceLists* room = Room_Current();
    if (!room) return false;
    out->width = room->m_width;
    out->height = room->m_height;
    for (int i = 0; i < 8; ++i) {
      out->viewVisible[i] = room->m_viewsEnabled && room->m_views[i].visible;
      out->viewSurface[i] = -1;  // views draw to the application surface
    }
    return true;
  };
  hooks.mouseWindow = Input_MouseWindow;
  View_SetMappingHooks(hooks);
  WindowInputHooks input;
  input.mouseWindow = Input_MouseWindow;
  input.mouseDelta = [](int* dx, int* dy) {
    *dx = IO_GetMouseDeltaX();
    *dy = IO_GetMouseDeltaY();
  };
  // Called as the lock is about to change: the input layer's lock follows.
  input.setMouseSettle = [](int frames) {
    IO_SetMouseLock(!Window_GetMouseLocked());
    IO_State().mouseLockSkipFrames = frames;
  };
  Window_SetInputHooks(input);
}
