// The overlay's Dear ImGui back end: input from the runner's input state, draw lists through
// the graphics layer's vertex batch under the overlay's screen-space projection.
#include <imgui.h>

#include <cstring>

#include "graphics/matrix/Matrix.h"
#include "graphics/state/RenderState.h"
#include "graphics/surface/PixelTransfer.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/vertex/VertexBatch.h"
#include "input/overlay/DebugOverlay.h"
#include "input/overlay/DebugOverlayInternal.h"
#include "input/IO.h"

namespace {

// Only the address of this byte is used, giving Dear ImGui a non-null platform pointer.
uint8_t g_platformData = 0;
// Null until ImGuiBackend_NewFrameInput builds the font atlas. ImGuiBackend_Setup nulls it again,
// so the next frame builds a new one.
DeviceTexture* g_fontTexture = nullptr;
bool g_ready = false;

// Render states the overlay changes and puts back.
constexpr int kStateDepth = 1, kStateCull = 8, kStateLighting = 21, kStateFog = 13, kStateBlend = 12;
// Position i here pairs with g_saved.states[i], so both loops below must walk the same order.
// Blend is not listed because setup and restore both write 1 to it.
constexpr int kSavedStates[4] = {kStateDepth, kStateCull, kStateLighting, kStateFog};

struct SavedView {
  uint32_t states[4];
  Matrix view, projection;
};
SavedView g_saved;

// Named keys on the runner's virtual-key codes.
struct KeyMapping {
  ImGuiKey key;
  int vk;
};
// Each code must stay below 256, because it becomes an index into io.KeysDown: the left arrow
// stores 37 in io.KeyMap, and Dear ImGui then reads io.KeysDown[37].
constexpr KeyMapping kKeyMap[] = {
    {ImGuiKey_Tab, 9},        {ImGuiKey_LeftArrow, 37}, {ImGuiKey_RightArrow, 39}, {ImGuiKey_UpArrow, 38},
    {ImGuiKey_DownArrow, 40}, {ImGuiKey_PageUp, 33},    {ImGuiKey_PageDown, 34},   {ImGuiKey_Home, 36},
    {ImGuiKey_End, 35},       {ImGuiKey_Insert, 45},    {ImGuiKey_Delete, 46},     {ImGuiKey_Backspace, 8},
    {ImGuiKey_Space, 32},     {ImGuiKey_Enter, 13},     {ImGuiKey_Escape, 27},     {ImGuiKey_A, 65},
    {ImGuiKey_C, 67},         {ImGuiKey_V, 86},         {ImGuiKey_X, 88},          {ImGuiKey_Y, 89},
    {ImGuiKey_Z, 90},
};

// Has to run before ImGuiBackend_SetupRenderState zeroes these states, or the zeros would be what
// gets restored.
void RememberStates() {
  for (int i = 0; i < 4; ++i) g_saved.states[i] = RenderStates().GetRenderState(kSavedStates[i]);
}

void RestoreStates() {
  for (int i = 0; i < 4; ++i) RenderStates().SetRenderState(kSavedStates[i], g_saved.states[i]);
  RenderStates().SetRenderState(kStateBlend, 1);
  Graphics_SetViewProjection(g_saved.view, g_saved.projection);
}

}  // namespace

bool ImGuiBackend_Ready() { return g_ready; }

// Needs a current Dear ImGui context, since GetIO reads from it. The RendererHasVtxOffset flag is
// a promise kept in ImGuiBackend_RenderDrawData, which adds cmd.VtxOffset to each index; without
// that sum, large lists would pick the wrong vertices.
void ImGuiBackend_Setup() {
  ImGuiIO& io = ImGui::GetIO();
  io.BackendPlatformUserData = &g_platformData;
  io.BackendPlatformName = "imgui_impl_KF";
  io.BackendRendererName = "imgui_impl_kf_gfx";
  io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors | ImGuiBackendFlags_RendererHasVtxOffset;
  // A negative entry marks a key as unmapped, so keys missing from kKeyMap read as not pressed.
  for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = -1;
  for (const KeyMapping& m : kKeyMap) io.KeyMap[m.key] = m.vk;
  io.KeyMap[ImGuiKey_KeyPadEnter] = -1;
  g_fontTexture = nullptr;
  g_ready = true;
}

void ImGuiBackend_AddInputCharacter(uint32_t code) {
  if (!g_ready || code == 0) return;
  ImGui::GetIO().AddInputCharacter(code);
}

// Belongs before ImGui::NewFrame, which consumes the size, time step and input set here. Window
// pixels are divided by the overlay scale, so a 1920 x 1080 window at scale 2 becomes a 960 x 540
// display, and the mouse is divided alike to stay under the pointer.
void ImGuiBackend_NewFrameInput() {
  ImGuiIO& io = ImGui::GetIO();
  const float s = DebugOverlay_Scale();
  int w = 0, h = 0;
  DebugOverlay_WindowSize(&w, &h);
  io.DisplaySize = ImVec2(float(w) / s, float(h) / s);
  // 16667 microseconds give a step of about 0.0167 seconds; a missing hook counts as 0 and falls
  // back to 1/60.
  const int64_t micros = DebugOverlay_Hooks().frameIntervalMicros ? DebugOverlay_Hooks().frameIntervalMicros() : 0;
  // Dear ImGui refuses a zero step.
  io.DeltaTime = micros > 0 ? float(double(micros) / 1000000.0) : 1.0f / 60.0f;
  const InputState& in = IO_State();
  io.MousePos = ImVec2(float(in.mouseWindowX) / s, float(in.mouseWindowY) / s);
  io.MouseDown[0] = IO_MouseButtonDown(1, 0);
  io.MouseDown[1] = IO_MouseButtonDown(2, 0);
  io.MouseDown[2] = IO_MouseButtonDown(3, 0);
  // Every key and modifier every frame, so a key released between frames never stays held.
  for (int vk = 0; vk < 256; ++vk) io.KeysDown[vk] = IO_KeyDown(vk);
  io.KeyCtrl = IO_KeyDown(17);
  io.KeyShift = IO_KeyDown(16);
  io.KeyAlt = IO_KeyDown(18);
  io.KeySuper = IO_KeyDown(91) || IO_KeyDown(92);
  // Runs on the first frame after setup and is tried again on later frames while the texture is
  // null. The size passed is four bytes per pixel, so a 512 x 64 atlas is 131072 bytes. The id set
  // here comes back as cmd.TextureId and is cast to DeviceTexture* when drawing.
  if (!g_fontTexture) {
    unsigned char* pixels = nullptr;
    int fw = 0, fh = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &fw, &fh);
    g_fontTexture = DeviceTexture_CreateFromPixels(pixels, size_t(fw) * fh * 4, fw, fh, nullptr, 6);
    io.Fonts->SetTexID(static_cast<ImTextureID>(g_fontTexture));
  }
}

void ImGuiBackend_SetupRenderState(ImDrawData*, int, int) {
  Graphics_GetMatrix(kMatrixView, &g_saved.view);
  Graphics_GetMatrix(kMatrixProjection, &g_saved.projection);
  DebugOverlay_SetScreenSpace();
  for (int s : kSavedStates) RenderStates().SetRenderState(s, 0);
  RenderStates().SetRenderState(kStateBlend, 1);
}

void ImGuiBackend_RenderDrawData(ImDrawData* data) {
  if (!data) return;
  const int fbw = int(data->DisplaySize.x * data->FramebufferScale.x);
  const int fbh = int(data->DisplaySize.y * data->FramebufferScale.y);
  if (fbw <= 0 || fbh <= 0) return;
  // Geometry already batched must go out under its own states before the overlay changes them.
  VertexBuilder_Flush();
  RenderStates().PushStates();
  RememberStates();
  ImGuiBackend_SetupRenderState(data, fbw, fbh);
  const ImVec2 pos = data->DisplayPos, scale = data->FramebufferScale;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      // A callback command carries no triangles. The reset marker is a special value and not a
      // callable function, so it has to be compared before any call.
      if (cmd.UserCallback) {
        if (cmd.UserCallback == ImDrawCallback_ResetRenderState)
          ImGuiBackend_SetupRenderState(data, fbw, fbh);
        else
          cmd.UserCallback(list, &cmd);
        continue;
      }
      // Clip rectangles hold two corners in display units. With pos.x 10 and scale.x 2, corners at
      // 110 and 210 become 200 and 400, a scissor 200 wide. Empty or inverted rectangles are
      // skipped.
      const float x0 = (cmd.ClipRect.x - pos.x) * scale.x, y0 = (cmd.ClipRect.y - pos.y) * scale.y;
      const float x1 = (cmd.ClipRect.z - pos.x) * scale.x, y1 = (cmd.ClipRect.w - pos.y) * scale.y;
      if (x1 <= x0 || y1 <= y0) continue;
      // The scissor applies to whatever is flushed later, so the previous command's triangles must
      // leave before it changes.
      VertexBuilder_Flush();
      GR_D3D_SetScissor(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
      const int n = int(cmd.ElemCount);
      auto* out = static_cast<VertexTextured*>(
          VertexBuilder_Alloc(kPrimTriangleList, static_cast<DeviceTexture*>(cmd.TextureId), kVertexTextured, n));
      if (!out) continue;
      const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
      const int vcount = list->VtxBuffer.Size;
      for (int i = 0; i < n; ++i) {
        // Indices are resolved here because the batch takes a plain triangle list: each index
        // yields one full vertex, and shared corners are written again.
        const int vi = int(cmd.VtxOffset) + idx[i];
        if (vi >= vcount) {  // never read past the list; give the rest back
          // With n = 6 and a bad index at i = 4, the two unwritten vertices are returned.
          VertexBuilder_DiscountBatches(n - i);
          break;
        }
        const ImDrawVert& v = list->VtxBuffer.Data[vi];
        out[i] = {v.uv.x, v.uv.y, v.col, v.pos.x * scale.x, v.pos.y * scale.y, 0.0f};
      }
    }
  }
  RestoreStates();
  RenderStates().PopStates(false);
  VertexBuilder_Flush();
  int w = 0, h = 0;
  DebugOverlay_WindowSize(&w, &h);
  // Opens the scissor to the whole window again, so the last command's clip does not cut later
  // drawing.
  GR_D3D_SetScissor(0, 0, w, h);
}
