#pragma once
// Shared by the overlay's own sources only: the window base and the Dear ImGui back end.
#include <imgui.h>

#include <cstdint>

class KFDebugWindowBase {
 public:
  KFDebugWindowBase(const char* name, uint32_t bits);
  KFDebugWindowBase(const KFDebugWindowBase&) = delete;
  KFDebugWindowBase& operator=(const KFDebugWindowBase&) = delete;
  virtual ~KFDebugWindowBase();

  virtual void TakeOpenState();
  virtual void BeforeDraw();
  virtual void Draw() = 0;
  virtual void AfterDraw() {}
  virtual void StoreCollapsedState();
  virtual void StoreOpenState();

  KFDebugWindowBase* m_next = nullptr;
  char* m_name;
  bool m_open = false;
  uint32_t m_bits;
};

KFDebugWindowBase* DebugOverlay_CreateFPSWindow();
KFDebugWindowBase* DebugOverlay_CreateLogWindow();
KFDebugWindowBase* DebugOverlay_CreateViewWindow();
// The "Views" menu's items: one toggle per debug view.
void DebugViews_MenuItems();
// Profiler frame state, reset by the overlay's begin of frame.
void DebugSection_ResetFrame(int64_t frameStart);
int64_t DebugSection_FrameStart();
void DebugSection_CloseInnermost();
void DebugSection_ResetDepth();
bool DebugOverlay_FrameBegun();

// Window client size in pixels (the back buffer when there is no window of our own).
void DebugOverlay_WindowSize(int* width, int* height);
float DebugOverlay_Scale();
float DebugOverlay_Alpha();
// The screen-space projection both the debug drawing and the ImGui renderer use.
void DebugOverlay_SetScreenSpace();

void ImGuiBackend_Setup();
void ImGuiBackend_NewFrameInput();
void ImGuiBackend_RenderDrawData(ImDrawData* data);
void ImGuiBackend_SetupRenderState(ImDrawData* data, int fbWidth, int fbHeight);
bool ImGuiBackend_Ready();
