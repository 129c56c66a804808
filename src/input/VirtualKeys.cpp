#include "input/VirtualKeys.h"

#include <bitset>
#include <cstring>
#include <memory>

#include "graphics/display/Display.h"
#include "graphics/display/DisplayModes.h"
#include "graphics/display/ViewMapping.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/vertex/VertexBatch.h"
#include "input/IO.h"
#include "input/OSServices.h"
#include "library/buffer/IBuffer.h"
#include "library/file/SaveRecords.h"
#include "runtime/values/Conversions.h"
#include "runtime/values/RValue.h"

namespace {

VirtualKey g_keys[kVirtualKeyCount];
std::bitset<kVirtualKeyCount> g_hits;  // slots touched in the previous update
float g_windowToGui[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Sets one of the three flag sets of a key or of a button of device 0.
void Apply(const VirtualKey& k, bool hit, bool changed) {
  InputState& s = IO_State();
  uint8_t* pressed = nullptr;
  uint8_t* down = nullptr;
  uint8_t* released = nullptr;
  if (k.key != 0) {
    if (k.key < 0 || k.key >= kIOKeyCount) return;
    pressed = &s.keyPressed[k.key];
    down = &s.keyDown[k.key];
    released = &s.keyReleased[k.key];
  } else {
    if (k.button < 1 || k.button > kIOMouseButtons) return;
    pressed = &s.mousePressed[0][k.button - 1];
    down = &s.mouseDown[0][k.button - 1];
    released = &s.mouseReleased[0][k.button - 1];
  }
  if (hit && changed) *pressed = 1;
  else if (hit) *down = 1;
  else if (changed) *released = 1;
}

}  // namespace

VirtualKey* VirtualKey_Get(int32_t slot) {
  return slot >= 0 && slot < kVirtualKeyCount ? &g_keys[slot] : nullptr;
}

int32_t VirtualKey_FindFree() {
  for (int32_t i = 0; i < kVirtualKeyCount; ++i)
    if (g_keys[i].flags == 0) return i;
  return -1;
}

int32_t VirtualKey_Add(int32_t x, int32_t y, int32_t w, int32_t h, int32_t key) {
  const int32_t i = VirtualKey_FindFree();
  if (i < 0) return -1;
  VirtualKey& k = g_keys[i];
  k = VirtualKey{};
  k.flags = kVirtualKeyInUse;
  k.index = static_cast<int16_t>(i);
  k.left = x;
  k.top = y;
  k.right = x + w;
  k.bottom = y + h;
  k.width = w;
  k.height = h;
  k.key = key;
  return i + 1;
}

void VirtualKey_Delete(int32_t slot) {
  if (VirtualKey* k = VirtualKey_Get(slot)) k->flags = 0;
}

void VirtualKey_DeleteAll() {
  for (VirtualKey& k : g_keys) k.flags = 0;
}

void VirtualKeys_Reset() {
  for (int32_t i = 0; i < kVirtualKeyCount; ++i) g_keys[i] = VirtualKey{0, static_cast<int16_t>(i)};
  g_hits.reset();
}

void VirtualKeys_Update() {
  std::bitset<kVirtualKeyCount> hits;
  TouchSlot* touches = const_cast<TouchSlot*>(IO_FrameTouchTable());
  for (int t = 0; t < kIOTouchSlots; ++t) {
    TouchSlot& touch = touches[t];
    if (touch.state >= 0) continue;
    float fx = 0, fy = 0;
    Display_WindowToGui(static_cast<float>(touch.x), static_cast<float>(touch.y), &fx, &fy);
    const int32_t gx = static_cast<int32_t>(fx), gy = static_cast<int32_t>(fy);
    for (int32_t i = 0; i < kVirtualKeyCount; ++i) {
      const VirtualKey& k = g_keys[i];
      if ((k.flags & kVirtualKeyInUse) && gx >= k.left && gx < k.right && gy >= k.top && gy < k.bottom) hits.set(i);
    }
    touch.state = 0;  // each touch counts once per frame
  }
  const std::bitset<kVirtualKeyCount> changed = hits ^ g_hits;
  for (int32_t i = 0; i < kVirtualKeyCount; ++i)
    if (g_keys[i].flags & kVirtualKeyInUse) Apply(g_keys[i], hits[i], changed[i]);
  g_hits = hits;
}

// Window space: a 2D view over the window's pixels, the caller's matrices kept.
class WindowSpaceScope {
 public:
  WindowSpaceScope(float w, float h) {
    VertexBuilder_Flush();
    for (int k = 0; k < kMatrixKindCount; ++k) Graphics_GetMatrix(k, &m_saved[k]);
    Matrix view, projection, world;
    Matrix_BuildLookAt(&view, {w / 2, h / 2, -16000.0f}, {w / 2, h / 2, 0.0f}, {0.0f, 1.0f, 0.0f});
    Matrix_BuildOrtho(&projection, w, -h, 1.0f, 32000.0f);
    Matrix_Identity(&world);
    Graphics_SetMatrix(kMatrixWorld, world);
    Graphics_SetViewProjection(view, projection);
  }
  ~WindowSpaceScope() {
    VertexBuilder_Flush();
    for (int k = 0; k < kMatrixKindCount; ++k) Graphics_SetMatrix(k, m_saved[k]);
  }
  WindowSpaceScope(const WindowSpaceScope&) = delete;
  WindowSpaceScope& operator=(const WindowSpaceScope&) = delete;

 private:
  Matrix m_saved[kMatrixKindCount];
};

void VirtualKeys_Draw() {
  int visible = 0;
  for (const VirtualKey& k : g_keys)
    if (k.flags & kVirtualKeyVisible) ++visible;
  if (visible == 0 || !Display_GetDevice()) return;
  int ww = Window_GetClientWidth(), wh = Window_GetClientHeight();
  if (ww <= 0 || wh <= 0) {  // no window of our own (headless): the back buffer stands in
    ww = Display_GetTargetWidth();
    wh = Display_GetTargetHeight();
  }
  const GUISettings& gui = GUI_Settings();
  const float gw = static_cast<float>(gui.width > 0 ? gui.width : ww);
  const float gh = static_cast<float>(gui.height > 0 ? gui.height : wh);
  int xo = 0, yo = 0;
  Graphics_GetAppSurfaceOffsets(&xo, &yo);
  const float sx = static_cast<float>(ww - 2 * xo) / gw, sy = static_cast<float>(wh - 2 * yo) / gh;
  WindowSpaceScope scope(static_cast<float>(ww), static_cast<float>(wh));
  auto* v = static_cast<VertexPlain*>(VertexBuilder_Alloc(kPrimTriangleList, nullptr, kVertexPlain, 6 * visible));
  if (!v) return;
  constexpr uint32_t kWhite = 0xFFFFFFFFu;
  for (const VirtualKey& k : g_keys) {
    if (!(k.flags & kVirtualKeyVisible)) continue;
    const float x0 = k.left * sx + xo, y0 = k.top * sy + yo;
    const float x1 = k.right * sx + xo, y1 = k.bottom * sy + yo;
    *v++ = {x0, y0, 0, kWhite};
    *v++ = {x1, y0, 0, kWhite};
    *v++ = {x0, y1, 0, kWhite};
    *v++ = {x0, y1, 0, kWhite};
    *v++ = {x1, y0, 0, kWhite};
    *v++ = {x1, y1, 0, kWhite};
  }
}

void VirtualKeys_Save(IBuffer* buffer) {
  SaveWriter out(buffer);
  out.S32(kVirtualKeySaveMarker);
  out.S32(kVirtualKeyCount);
  for (const VirtualKey& k : g_keys) {
    out.U16(k.flags);
    out.U16(static_cast<uint16_t>(k.index));
    for (int32_t v : {k.left, k.top, k.right, k.bottom, k.width, k.height, k.reserved1, k.reserved2, k.key, k.button})
      out.S32(v);
  }
}

bool IO_ReadState(IBuffer* buffer, IOSavedState* staged) {
  SaveReader in(buffer);
  if (in.S32() != kVirtualKeySaveMarker || !in.Ok()) return false;
  const int32_t count = in.S32();
  if (!in.Ok()) return false;
  // The table never grows: the file's count is clamped to its capacity (a negative one
  // reads none), so a hostile count can neither overrun it nor spin through the buffer.
  const int32_t total = count < 0 ? 0 : count > kVirtualKeyCount ? kVirtualKeyCount : count;
  for (int32_t i = 0; i < total; ++i) {
    VirtualKey& k = staged->keys[i];
    k.flags = in.U16();
    k.index = static_cast<int16_t>(in.U16());
    for (int32_t* field : {&k.left, &k.top, &k.right, &k.bottom, &k.width, &k.height, &k.reserved1, &k.reserved2,
                           &k.key, &k.button})
      *field = in.S32();
    if (!in.Ok()) return false;
  }
  staged->count = total;
  return true;
}

void IO_ApplyState(const IOSavedState& staged) {
  for (int32_t i = 0; i < staged.count && i < kVirtualKeyCount; ++i) g_keys[i] = staged.keys[i];
}

void IO_SaveState(IBuffer* buffer) { VirtualKeys_Save(buffer); }

bool IO_LoadState(IBuffer* buffer) {
  // Staged first: a block cut short leaves the table as it was.
  auto staged = std::make_unique<IOSavedState>();
  if (!IO_ReadState(buffer, staged.get())) return false;
  IO_ApplyState(*staged);
  return true;
}

bool VirtualKeys_Load(IBuffer* buffer) { return IO_LoadState(buffer); }

void GUI_SetWindowToGuiMatrix(const float m[16]) { std::memcpy(g_windowToGui, m, sizeof g_windowToGui); }
const float* GUI_GetWindowToGuiMatrix() { return g_windowToGui; }

void Display_WindowToGui(float x, float y, float* gx, float* gy) {
  const float* m = g_windowToGui;
  *gx = x * m[0] + y * m[4] + m[12];
  *gy = x * m[1] + y * m[5] + m[13];
}

int32_t IO_GetDeviceWindowX(int32_t d) { return d >= 0 && d < kIOMouseDevices ? IO_State().deviceX[d] : 0; }
int32_t IO_GetDeviceWindowY(int32_t d) { return d >= 0 && d < kIOMouseDevices ? IO_State().deviceY[d] : 0; }
