#pragma once
// The runner's debug overlay: tool windows drawn with Dear ImGui over the game (FPS and frame
// profiler, the log console, the audio window, the game's own debug views), the frame
// profiler sections and the screen-space debug text. Main thread, except DebugConsole_LogHook.
// The flags word is DebugOverlay_State() of the library (MiscBuiltins.h).
#include <cstdint>
#include <string>

#include "runtime/values/RefTypes.h"

class ZQObjectBase;
struct RValue;

// Overlay flag bits.
enum : uint32_t {
  kOverlayOpenBit = 0x40000000u,
  kOverlayFPSBit = 0x2u,
  kOverlayLogBit = 0x4u,
  kOverlayAudioBit = 0x10u,
  kOverlaySyncGroupBit = 0x20u,
  kOverlayTextureGroupBit = 0x80u,
  kOverlayDebugViewBit = 0x100u,
};

// The largest layout file (debug_overlay.ini) the overlay reads when it starts; a written layout
// holds a few hundred bytes per window.
constexpr int kDebugOverlayLayoutMaxBytes = 256 * 1024;

// ---------------------------------------------------------------- Frame (the graphics layer's overlay hooks call these; DebugOverlay_InstallHooks sets them).
void DebugOverlay_InstallHooks();
void DebugOverlay_Init();
void DebugOverlay_BeginFrame();
void DebugOverlay_EndFrame();
// Frame rate of the last frame and the count of end-of-frame calls.
float DebugOverlay_FrameRate();
uint32_t DebugOverlay_FrameCount();

// Services of other modules the overlay draws from; an unset entry shows nothing.
struct DebugMixBlock {  // one mixed block, copied out of the mixer's log
  const void* data;
  int32_t frames, channels, bytesPerSample;
};
struct DebugAudioSource {
  int32_t id, buffer;
  const char* name;
  int32_t numProcessed, numQueued, gain, position, state;
};
struct DebugOverlayHooks {
  // Calls `visit` once per logged block while the mixer cannot change the log.
  void (*visitMixBlocks)(void (*visit)(const DebugMixBlock& block, int index, void* user), void* user) = nullptr;
  // Calls `visit` per audio source of the current snapshot.
  void (*visitSources)(void (*visit)(const DebugAudioSource& source, void* user), void* user) = nullptr;
  void (*drawSyncGroup)() = nullptr;
  void (*drawTextureGroups)() = nullptr;
  // The version text after the runner's own (" - v1.2.3.4 name"), or null without a game.
  const char* (*gameVersionText)() = nullptr;
  // Object class names by index (null past the end), for the console's completion.
  const char* (*objectName)(int32_t index) = nullptr;
  // The game data file's strings by index (null past the end).
  const char* (*dataString)(int32_t index) = nullptr;
  // Queues a call of `callable` for the next asynchronous-event pass.
  void (*deferCall)(const RValue* callable) = nullptr;
  // Time since the previous frame, microseconds.
  int64_t (*frameIntervalMicros)() = nullptr;
};
DebugOverlayHooks& DebugOverlay_Hooks();

// ---------------------------------------------------------------- Frame profiler. `name` must outlive the frame (constant texts).
void DebugSection_Begin(uint32_t colour, const char* name);
void DebugSection_End();
struct DebugSectionRecord {
  int64_t start, end;
  uint32_t colour;
  const char* name;
};
int32_t DebugSection_Count();
const DebugSectionRecord* DebugSection_Records();

// RAII bracket for a profiler section.
class DebugSectionScope {
 public:
  DebugSectionScope(uint32_t colour, const char* name) { DebugSection_Begin(colour, name); }
  ~DebugSectionScope() { DebugSection_End(); }
  DebugSectionScope(const DebugSectionScope&) = delete;
  DebugSectionScope& operator=(const DebugSectionScope&) = delete;
};

// ---------------------------------------------------------------- Screen-space debug drawing (pixel (0, 0) is the window's top-left corner).
void DebugDraw_Begin();
void DebugDraw_End();
int32_t DebugText_Draw(float x, float y, float xscale, float yscale, uint32_t colour, const char* text, int32_t limit);
int32_t DebugText_DrawOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
int32_t DebugText_Width(const char* text, int32_t limit);
void DebugDraw_FilledRect(float x, float y, float width, float height, uint32_t colour);
float DebugText_LineHeight();

// ---------------------------------------------------------------- Console (the "Log" window).
void DebugConsole_LogHook(const char* text);
// The log text as it stands (a copy).
void DebugConsole_CopyLog(char* out, int32_t capacity);
void DebugConsole_ClearLog();
void DebugConsole_Execute(int argc, char** argv, bool quiet);
// Splits `line` in place; the caller frees *argv with free(). Returns the token count.
int DebugConsole_Tokenize(char* line, int32_t length, int* argc, char*** argv);
int32_t DebugConsole_HistoryCount();

// ---------------------------------------------------------------- Dear ImGui back end.
void ImGuiBackend_AddInputCharacter(uint32_t code);

// ---------------------------------------------------------------- Debug references and views.
constexpr int32_t kDebugRefNoIndex = int32_t(0x80000000u);
int32_t DebugRef_Create(const char* name, ZQObjectBase* target, int32_t variableId, int32_t arrayIndex);
int32_t DebugRef_CreateWithIndexRef(const char* name, ZQObjectBase* target, int32_t variableId, int32_t indexRef);
int32_t DebugRef_CreateElement(int32_t baseRef, int32_t arrayIndex);
int32_t DebugRef_CreateElementByRef(int32_t baseRef, int32_t indexRef);
int32_t DebugRef_Count();
const char* DebugRef_Name(int32_t ref);
// `out` is overwritten (released first); false when the reference cannot be evaluated.
bool DebugRef_ReadIndex(int32_t ref, RValue* out);
bool DebugRef_WriteIndex(int32_t ref, const RValue* value);
// What a watch or text line shows: the value as text, or "Unable to evaluate".
std::string DebugRef_Text(int32_t ref);

class DBGView;
class DBGSection;
void DebugOverlay_AddButton(const char* label, int32_t ref, int32_t width, int32_t height);
void DebugOverlay_AddCheckBox(const char* label, int32_t ref);
void DebugOverlay_AddColour(const char* label, int32_t ref);
void DebugOverlay_AddDropDown(const char* label, int32_t ref, const char* specifier);
void DebugOverlay_AddDropDownValues(const char* label, int32_t ref, int32_t count, const char* const* names,
                                    const RValue* values);
void DebugOverlay_AddSameLine();
DBGSection* DebugOverlay_AddSection(const char* name);
void DebugOverlay_AddSlider(const char* label, int32_t ref, double minimum, double maximum);
void DebugOverlay_AddSliderInt(const char* label, int32_t ref, int32_t minimum, int32_t maximum);
void DebugOverlay_AddSprite(const char* label, int32_t spriteRef, int32_t frameRef);
void DebugOverlay_AddText(const char* label, int32_t ref);
void DebugOverlay_AddTextInput(const char* label, int32_t ref);
DBGView* DebugOverlay_AddView(const char* name, bool visible, int32_t x, int32_t y, int32_t width, int32_t height);
void DebugOverlay_AddWatch(const char* label, int32_t ref);
bool DebugOverlay_DeleteSection(DBGSection* section);
bool DebugOverlay_DeleteView(DBGView* view);
// Number of views, and of controls in the last section of the last view (for tests and menus).
int32_t DebugOverlay_ViewCount();
int32_t DebugOverlay_LastSectionControlCount();
// Drops every view (a new game run).
void DebugOverlay_ClearViews();

// The dbg_* and ref_create built-ins (builtins_debug.cpp).
void Builtins_Register_Debug();
