// The overlay frame: windows, main menu bar, the audio window and the screen-space debug
// text and rectangles.
#include "input/overlay/DebugOverlay.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/GraphicsHooks.h"
#include "graphics/display/DisplayModes.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/state/RenderState.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/vertex/VertexBatch.h"
#include "input/overlay/DebugOverlayInternal.h"
#include "input/overlay/Plot.h"
#include "library/MiscBuiltins.h"
#include "library/file/LoadSave.h"
#include "os/Timing.h"
#include "runtime/memory/MemoryManager.h"
#include "script/Console.h"

namespace {

// Builds the overlay's frame and draws plain text and rectangles in screen space.
// DebugOverlay_Init makes the Dear ImGui contexts once and a fresh list of windows on each call.
// DebugOverlay_BeginFrame opens the profiler's root section and a Dear ImGui frame;
// DebugOverlay_EndFrame closes both, runs the menu bar and the open windows, renders, then lets
// the group hooks draw between DebugDraw_Begin and DebugDraw_End. Which windows are open or folded
// lives in the shared DebugOverlay_State() words: the windows read them before they draw and write
// them back afterwards.
KFDebugWindowBase* g_windows = nullptr;
// 1 from NewFrame until Render, else 0. When the overlay flags are zero nothing is rendered, so
// the frame stays open and the next DebugOverlay_BeginFrame must not start a second one.
int g_imguiFrames = 0;
bool g_frameBegun = false;
float g_frameRate = 0;
uint32_t g_frameCount = 0;
float g_lineHeight = 14;
// Range of the samples plotted so far, shared by all blocks and channels so their plots have one
// vertical scale. It only widens until a new audio window resets it.
float g_audioMin = 3.40282347e38f, g_audioMax = 1.17549435e-38f;

// Debug text glyphs, taken from Dear ImGui's default font in its atlas.
struct Glyph {
  // Corners in the font atlas; the x and y fields below are offsets from the pen and the top of
  // the line, in unscaled font pixels.
  float u0, v0, u1, v1;
  float x0, y0, x1, y1;
  float advance;
  // False for a code the font lacks: drawing and measuring then skip it without moving the pen.
  bool present;
};
// The table holds 105 entries, but BuildGlyphs asks the font only for codes below 127, so 127 to
// 136 stay absent.
constexpr int kFirstGlyph = 32, kLastGlyph = 136;
Glyph g_glyphs[kLastGlyph - kFirstGlyph + 1];
bool g_haveGlyphs = false;

constexpr const char* kLayoutFile = "debug_overlay.ini";

// Dear ImGui reads a layout in time that grows with the square of its windows: a file much
// larger than any layout it writes is left unread rather than holding up the start.
void LoadLayout() {
  if (!SavePrePend_Init()[0]) return;
  char path[4096];
  LoadSave_SavePath(path, sizeof path, kLayoutFile);
  struct stat st;
  // The size is taken from the file system first, so that an oversized file is not even loaded.
  if (!path[0] || ::stat(path, &st) != 0) return;
  // Used on the size on disk and again on the size really read, since the file may change in
  // between. Exactly 262144 bytes still pass; 262145 do not.
  const auto tooLarge = [&path](long long bytes) {
    if (bytes <= kDebugOverlayLayoutMaxBytes) return false;
    DiagnosticConsole_Printf("WARN The debug overlay's layout '%s' is not read: %lld bytes, more than %d\n", path,
                             bytes, kDebugOverlayLayoutMaxBytes);
    return true;
  };
  if (tooLarge(static_cast<long long>(st.st_size))) return;
  int32_t size = 0;
  if (uint8_t* text = LoadSave_ReadSaveFile(kLayoutFile, &size)) {
    if (!tooLarge(size)) ImGui::LoadIniSettingsFromMemory(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
    // The buffer is released here whether or not its text was accepted.
    MemFree(text);
  }
}

// Dear ImGui asks for this a few seconds after a window was moved, resized or folded.
void SaveLayoutWhenChanged() {
  ImGuiIO& io = ImGui::GetIO();
  if (!io.WantSaveIniSettings) return;
  // With IniFilename null Dear ImGui only raises this flag and leaves clearing it to the program.
  // It is cleared before the save area is checked, so without one the request does not come back
  // each frame.
  io.WantSaveIniSettings = false;
  if (!SavePrePend_Init()[0]) return;
  size_t size = 0;
  // The text belongs to Dear ImGui and stays valid until the next such call, so it is written at
  // once and not freed.
  const char* text = ImGui::SaveIniSettingsToMemory(&size);
  LoadSave_WriteSaveFile(kLayoutFile, text, static_cast<int32_t>(size));
}

void BuildGlyphs() {
  // Called from both Init and BeginFrame: while the back end or the font is not there yet it
  // returns without setting g_haveGlyphs, and a later frame tries again.
  if (g_haveGlyphs || !ImGuiBackend_Ready()) return;
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  // Called for its side effect: it builds the atlas if that has not happened, and the glyph
  // coordinates exist only after that. The pixels themselves are not used.
  atlas->GetTexDataAsRGBA32(&px, &w, &h);
  ImFont* font = atlas->Fonts.Size > 0 ? atlas->Fonts[0] : nullptr;
  if (!font) return;
  for (int c = kFirstGlyph; c <= kLastGlyph; ++c) {
    Glyph& g = g_glyphs[c - kFirstGlyph];
    // The lookup without fallback gives null for a missing glyph, where the ordinary one would
    // give the font's replacement character.
    const ImFontGlyph* f = c < 127 ? font->FindGlyphNoFallback(ImWchar(c)) : nullptr;
    g.present = f != nullptr;
    if (!f) continue;
    g = {f->U0, f->V0, f->U1, f->V1, f->X0, f->Y0, f->X1, f->Y1, f->AdvanceX, true};
  }
  // The line box of the font (its glyph boxes hold only the ink), plus 2.
  g_lineHeight = font->FontSize + 2;
  g_haveGlyphs = true;
}

// The unsigned parameter keeps bytes above 127 from becoming negative indices. 'A' (65) is entry
// 33.
const Glyph* GlyphOf(unsigned char c) {
  if (!g_haveGlyphs || c < kFirstGlyph || c > kLastGlyph) return nullptr;
  const Glyph& g = g_glyphs[c - kFirstGlyph];
  return g.present ? &g : nullptr;
}

// The atlas's texture id is taken to be a DeviceTexture pointer, so the back end has to store one
// there.
DeviceTexture* FontTexture() { return static_cast<DeviceTexture*>(ImGuiBackend_Ready() ? ImGui::GetIO().Fonts->TexID : nullptr); }

struct DebugDrawSaved {
  uint32_t states[4];
  Matrix view, projection;
};
// There is one saved set, so DebugDraw_Begin and DebugDraw_End must alternate: a nested Begin
// would overwrite what the outer End has to restore.
DebugDrawSaved g_drawSaved;
constexpr int kDrawStates[4] = {1, 8, 21, 13};

// ---------------------------------------------------------------- Audio window.
class KFAudioWindow final : public KFDebugWindowBase {
 public:
  KFAudioWindow() : KFDebugWindowBase("Audio", kOverlayOpenBit | kOverlayAudioBit) {
    g_audioMin = 3.40282347e38f;
    g_audioMax = 1.17549435e-38f;
  }
  void Draw() override;
};

struct BlockPlot {
  const DebugMixBlock* block;
  int channel;
};

// Plot callback for frame k of one channel. Samples are interleaved: frame 10 of channel 1 in a
// 16-bit stereo block is at (10 * 2 + 1) * 2 = byte 42.
ImPlot::ImPlotPoint SamplePoint(int k, void* user) {
  const auto* p = static_cast<const BlockPlot*>(user);
  const DebugMixBlock& b = *p->block;
  const size_t offset = (size_t(k) * size_t(b.channels) + size_t(p->channel)) * size_t(b.bytesPerSample);
  double y = 0;
  // A sample that does not lie wholly inside the block is plotted as 0, as is one of a size other
  // than 2 or 4 bytes.
  if (offset + size_t(b.bytesPerSample) <= size_t(b.frames) * size_t(b.channels) * size_t(b.bytesPerSample)) {
    const auto* at = static_cast<const uint8_t*>(b.data) + offset;
    if (b.bytesPerSample == 2) {
      int16_t s;
      // Copied rather than read through a cast pointer, as the block's bytes need not be aligned
      // for the sample type.
      std::memcpy(&s, at, 2);
      // Maps 16-bit samples to -1 up to just under 1: 16384 gives 0.5. Four-byte samples are
      // floats and are taken as they are.
      y = s / 32768.0;
    } else if (b.bytesPerSample == 4) {
      float f;
      std::memcpy(&f, at, 4);
      y = f;
    }
  }
  // The axis limits were set before this callback runs, so a new extreme widens the next plot, not
  // the current one.
  if (float(y) < g_audioMin) g_audioMin = float(y);
  if (float(y) > g_audioMax) g_audioMax = float(y);
  return {double(k), y};
}

void DrawBlock(const DebugMixBlock& b, int i, void*) {
  if (!b.data || b.channels <= 0) return;
  char header[32];
  std::snprintf(header, sizeof header, "mix%d", i);
  if (!ImGui::CollapsingHeader(header, ImGuiTreeNodeFlags_DefaultOpen)) return;
  char plot[32];
  // The "##" keeps the text out of sight while the number still gives each plot its own identity.
  std::snprintf(plot, sizeof plot, "##mix%d", i);
  if (!ImPlot::BeginPlot(plot, ImVec2(-1, 200))) return;
  ImPlot::SetupLegend(ImPlot::ImPlotLocation_NorthEast, ImPlot::ImPlotLegendFlags_Horizontal);
  ImPlot::SetupAxes(nullptr, nullptr, ImPlot::ImPlotAxisFlags_NoHighlight, ImPlot::ImPlotAxisFlags_NoHighlight);
  // Applied on each draw, so the axes follow the shared range and the block length rather than the
  // user's panning or zooming.
  ImPlot::SetupAxisLimits(ImPlot::ImAxis_Y1, g_audioMin, g_audioMax, ImPlot::ImPlotCond_Always);
  ImPlot::SetupAxisLimits(ImPlot::ImAxis_X1, 0, b.frames, ImPlot::ImPlotCond_Always);
  ImPlot::SetNextFillStyle(ImPlot::IMPLOT_AUTO_COL, 0.5f);
  for (int c = 0; c < b.channels; ++c) {
    char name[16];
    std::snprintf(name, sizeof name, "ch%d", c);
    // Lives on the stack: the plot call reads it through SamplePoint before it returns.
    BlockPlot p{&b, c};
    ImPlot::PlotLineG(name, SamplePoint, &p, b.frames);
  }
  ImPlot::EndPlot();
}

void SourceRow(const DebugAudioSource& s, void*) {
  ImU32 colour;
  // A source in another state gets no row. The return comes before the style push, so the push and
  // pop stay balanced.
  switch (s.state) {
    // In Dear ImGui's default packing red is the lowest byte, so the three states show as white,
    // yellow and red.
    case 1: colour = 0xFFFFFFFFu; break;
    case 2: colour = 0xFF00FFFFu; break;
    case 3: colour = 0xFF0000FFu; break;
    default: return;
  }
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TableNextRow();
  const int ints[5] = {s.id, s.buffer, s.numProcessed, s.numQueued, s.gain};
  for (int v : ints) {
    ImGui::TableNextColumn();
    ImGui::Text("%d", v);
  }
  ImGui::TableNextColumn();
  ImGui::Text("%-10s", s.name ? s.name : "none");
  ImGui::TableNextColumn();
  ImGui::Text("%08x", unsigned(s.position));
  ImGui::PopStyleColor();
}

void KFAudioWindow::Draw() {
  ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_Once);
  if (ImGui::Begin("Audio", &m_open)) {
    ImGui::BeginChild("##Audio");
    if (auto visit = DebugOverlay_Hooks().visitMixBlocks) visit(DrawBlock, nullptr);
    if (ImGui::BeginTable("##AudioTable", 8, 0)) {
      const char* names[7] = {"source", "buffer", "numProcessed", "numQueued", "gain", "name", "pos"};
      // The 0 lets the name column fit its contents.
      const float widths[7] = {50, 50, 50, 50, 50, 0, 100};
      for (int i = 0; i < 7; ++i) ImGui::TableSetupColumn(names[i], ImGuiTableColumnFlags_WidthFixed, widths[i]);
      ImGui::TableHeadersRow();
      if (auto visit = DebugOverlay_Hooks().visitSources) visit(SourceRow, nullptr);
      ImGui::EndTable();
    }
    ImGui::EndChild();
  }
  // Has to come between Begin and End, since it asks about the current window. It also runs when
  // Begin returned false, which is how a folded window gets recorded; End is due in that case too.
  StoreCollapsedState();
  ImGui::End();
}

void FreeWindows() {
  while (g_windows) {
    // The link is read before its owner is deleted. The list ends up empty, so a repeated call
    // does nothing.
    KFDebugWindowBase* next = g_windows->m_next;
    delete g_windows;
    g_windows = next;
  }
}

void MenuBar() {
  DebugOverlayState& o = DebugOverlay_State();
  if (!ImGui::BeginMainMenuBar()) return;
  if (ImGui::BeginMenu("Debug")) {
    // A click flips m_open alone. TakeOpenState has already run in this frame, so the change takes
    // effect in the drawing that follows, and StoreOpenState then carries it into the flags.
    for (KFDebugWindowBase* w = g_windows; w; w = w->m_next)
      if (ImGui::MenuItem(w->m_name, nullptr, w->m_open)) w->m_open = !w->m_open;
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Views")) {
    DebugViews_MenuItems();
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("System")) {
    if (ImGui::BeginMenu("Scale")) {
      if (ImGui::MenuItem("x0.5", nullptr, o.scale <= 0.5f)) o.scale = 0.5f;
      const char* labels[4] = {"x1", "x2", "x3", "x4"};
      // The factors 1 to 4 are exact floats, so comparing with == marks the chosen entry reliably.
      for (int i = 0; i < 4; ++i)
        if (ImGui::MenuItem(labels[i], nullptr, o.scale == float(i + 1))) o.scale = float(i + 1);
      ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Alpha")) {
      if (ImGui::MenuItem("0.5", nullptr, o.alpha <= 0.5f)) o.alpha = 0.5f;
      if (ImGui::MenuItem("0.8", nullptr, o.alpha == 0.8f)) o.alpha = 0.8f;
      if (ImGui::MenuItem("1.0", nullptr, o.alpha == 1.0f)) o.alpha = 1.0f;
      ImGui::EndMenu();
    }
    ImGui::EndMenu();
  }
  ImGui::SameLine(ImGui::GetWindowWidth() - 400);
  ImGui::Text("Kilnforge v%d.%d.%d.%d", 2023, 8, 1, 148);
  if (auto version = DebugOverlay_Hooks().gameVersionText) {
    if (const char* text = version()) {
      ImGui::SameLine();
      // Printed unformatted, so that a percent sign in the game's text is not taken for a format.
      ImGui::TextUnformatted(text);
    }
  }
  ImGui::EndMainMenuBar();
}

}  // namespace

// ---------------------------------------------------------------- Window base.
KFDebugWindowBase::KFDebugWindowBase(const char* name, uint32_t bits) : m_name(strdup(name)), m_bits(bits) {}
// The name is the window's own strdup copy, hence free rather than delete.
KFDebugWindowBase::~KFDebugWindowBase() { std::free(m_name); }

void KFDebugWindowBase::TakeOpenState() {
  // The open bit is common to several windows and says nothing about this one, so it is masked
  // out: with flags 0x40000002 the FPS window is open and the log window closed. A window without
  // bits keeps its own m_open.
  if (m_bits) m_open = (m_bits & DebugOverlay_State().flags & ~kOverlayOpenBit) != 0;
}

void KFDebugWindowBase::BeforeDraw() {
  // These settings apply to the next Begin, so this must run directly before the window's Draw.
  ImGui::SetNextWindowCollapsed((m_bits & DebugOverlay_State().collapsed & ~kOverlayOpenBit) != 0);
  ImGui::SetNextWindowBgAlpha(DebugOverlay_State().alpha);
}

void KFDebugWindowBase::StoreCollapsedState() {
  // Folding may also set the shared open bit in this word; that is harmless because BeforeDraw
  // masks it out when reading.
  uint32_t& c = DebugOverlay_State().collapsed;
  if (ImGui::IsWindowCollapsed())
    c |= m_bits;
  else
    c &= ~(m_bits & ~kOverlayOpenBit);
}

void KFDebugWindowBase::StoreOpenState() {
  if (!m_bits) return;
  // Closing clears the window's own bit but leaves the shared one: 0x40000012 becomes 0x40000002
  // when the audio window closes. The flags thus stay non-zero after the last window is closed,
  // and the menu bar remains to open one again.
  uint32_t& f = DebugOverlay_State().flags;
  if (m_open)
    f |= m_bits;
  else
    f &= ~(m_bits & ~kOverlayOpenBit);
}

// ---------------------------------------------------------------- Services.
DebugOverlayHooks& DebugOverlay_Hooks() {
  static DebugOverlayHooks hooks;
  return hooks;
}

bool DebugOverlay_FrameBegun() { return g_frameBegun; }
float DebugOverlay_FrameRate() { return g_frameRate; }
uint32_t DebugOverlay_FrameCount() { return g_frameCount; }
float DebugOverlay_Scale() {
  const float s = DebugOverlay_State().scale;
  // A scale of zero or less counts as 1.
  return s > 0 ? s : 1.0f;
}
float DebugOverlay_Alpha() { return DebugOverlay_State().alpha; }
float DebugText_LineHeight() { return g_lineHeight; }

void DebugOverlay_WindowSize(int* width, int* height) {
  int w = Window_GetClientWidth(), h = Window_GetClientHeight();
  if (w <= 0 || h <= 0) {  // no window of our own (headless): the back buffer stands in
    w = Display_GetTargetWidth();
    h = Display_GetTargetHeight();
  }
  *width = w;
  *height = h;
}

void DebugOverlay_SetScreenSpace() {
  int w = 0, h = 0;
  DebugOverlay_WindowSize(&w, &h);
  // Without a size the current matrices stay in force; the lines below divide by both values.
  if (w <= 0 || h <= 0) return;
  Matrix view, projection;
  Matrix_Identity(&view);
  // Moves pixel (0, 0) to the top-left corner. For 1280 by 720 the offsets are -640 - 1/1280 and
  // -360 + 1/720; the halves are integer divisions, so a width of 1281 also gives 640.
  view.m[12] = -float(w / 2) - 1.0f / float(w);
  view.m[13] = -float(h / 2) + 1.0f / float(h);
  // Puts depth 0 about midway between the near plane at 1 and the far plane at 32000.
  view.m[14] = 16000.0f;
  // The negative height turns the vertical axis over, so y grows downwards.
  Matrix_BuildOrtho(&projection, float(w), -float(h), 1.0f, 32000.0f);
  Graphics_SetViewProjection(view, projection);
}

void DebugOverlay_InstallHooks() {
  GraphicsHooks& h = Graphics_Hooks();
  h.overlayInit = DebugOverlay_Init;
  h.overlayBeginFrame = DebugOverlay_BeginFrame;
  h.overlayEndFrame = DebugOverlay_EndFrame;
}

void DebugOverlay_Init() {
  DebugSection_ResetDepth();
  g_frameBegun = false;
  // Init may run again: the contexts, the layout and the log hook are set up once, while the
  // windows below are replaced each time.
  if (!ImGuiBackend_Ready()) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImPlot::CreateContext();
    // The layout is kept in the save area, through its whole-file writes; none is read or
    // written when there is no save area.
    ImGui::GetIO().IniFilename = nullptr;
    // Needs the context made above, and comes before the first frame so that the windows open in
    // their stored places.
    LoadLayout();
    ImGui::StyleColorsDark();
    ImGuiBackend_Setup();
    Console_SetLogHook(DebugConsole_LogHook);
  }
  BuildGlyphs();
  FreeWindows();
  KFDebugWindowBase* fps = DebugOverlay_CreateFPSWindow();
  KFDebugWindowBase* log = DebugOverlay_CreateLogWindow();
  KFDebugWindowBase* audio = new KFAudioWindow();
  KFDebugWindowBase* views = DebugOverlay_CreateViewWindow();
  // This order is the order in the Debug menu and the order of drawing.
  fps->m_next = log;
  log->m_next = audio;
  audio->m_next = views;
  g_windows = fps;
}

void DebugOverlay_BeginFrame() {
  g_frameBegun = true;
  const int64_t now = Timing_GetTime();
  DebugSection_ResetFrame(now);
  VertexBuilder_ResetStats();
  if (ImGuiBackend_Ready() && g_imguiFrames == 0) {
    ImGuiBackend_NewFrameInput();
    BuildGlyphs();
    ImGui::NewFrame();
    ++g_imguiFrames;
  }
  // The root section. DebugOverlay_EndFrame takes record 0 for it, so no section may begin between
  // the reset above and this call.
  DebugSection_Begin(0xFF000080u, "Total");
}

void DebugOverlay_EndFrame() {
  // An end without a begin starts the frame itself, so there is a root section to close.
  if (!g_frameBegun) DebugOverlay_BeginFrame();
  DebugSection_CloseInnermost();
  DebugSection_ResetDepth();
  ++g_frameCount;
  if (DebugSection_Count() > 0) {
    const DebugSectionRecord& root = DebugSection_Records()[0];
    const int64_t d = root.end - root.start;
    // The times are in microseconds: 16667 gives about 60. The span runs from the begin to the end
    // of the root section, so time spent between frames is not counted.
    g_frameRate = d > 0 ? float(1000000.0 / double(d)) : 0.0f;
  }
  DebugOverlayState& o = DebugOverlay_State();
  if (ImGuiBackend_Ready() && o.flags != 0 && g_imguiFrames > 0) {
    ImGui::GetIO().DisplayFramebufferScale = ImVec2(DebugOverlay_Scale(), DebugOverlay_Scale());
    // Code outside the windows can change the flags, so they are read anew before the menu; the
    // result is stored only after drawing, when menu clicks and close buttons have had their say.
    for (KFDebugWindowBase* w = g_windows; w; w = w->m_next) w->TakeOpenState();
    MenuBar();
    for (KFDebugWindowBase* w = g_windows; w; w = w->m_next) {
      if (!w->m_open) continue;
      w->BeforeDraw();
      w->Draw();
      w->AfterDraw();
    }
    ImGui::Render();
    g_imguiFrames = 0;
    SaveLayoutWhenChanged();
    ImGuiBackend_RenderDrawData(ImGui::GetDrawData());
    for (KFDebugWindowBase* w = g_windows; w; w = w->m_next) w->StoreOpenState();
  }
  // Comes after the Dear ImGui rendering, so the group displays lie on top of the windows.
  DebugDraw_Begin();
  if ((o.flags & kOverlaySyncGroupBit) && DebugOverlay_Hooks().drawSyncGroup) DebugOverlay_Hooks().drawSyncGroup();
  if ((o.flags & kOverlayTextureGroupBit) && DebugOverlay_Hooks().drawTextureGroups)
    DebugOverlay_Hooks().drawTextureGroups();
  DebugDraw_End();
  g_frameBegun = false;
}

// ---------------------------------------------------------------- Screen-space debug drawing.
void DebugDraw_Begin() {
  // Geometry already batched must be drawn with the states and matrices it was made for, before
  // these change.
  VertexBuilder_Flush();
  RenderStates().PushStates();
  for (int i = 0; i < 4; ++i) g_drawSaved.states[i] = RenderStates().GetRenderState(kDrawStates[i]);
  Graphics_GetMatrix(kMatrixView, &g_drawSaved.view);
  Graphics_GetMatrix(kMatrixProjection, &g_drawSaved.projection);
  DebugOverlay_SetScreenSpace();
  // The four states are switched off for debug drawing, after their values were saved above.
  for (int s : kDrawStates) RenderStates().SetRenderState(s, 0);
  RenderStates().SetRenderState(12, 1);
}

void DebugDraw_End() {
  // Draws the debug geometry while the screen-space matrices and its own states still hold.
  VertexBuilder_Flush();
  for (int i = 0; i < 4; ++i) RenderStates().SetRenderState(kDrawStates[i], g_drawSaved.states[i]);
  RenderStates().SetRenderState(12, 1);
  Graphics_SetViewProjection(g_drawSaved.view, g_drawSaved.projection);
  RenderStates().PopStates(false);
}

int32_t DebugText_Draw(float x, float y, float xscale, float yscale, uint32_t colour, const char* text, int32_t limit) {
  if (!text) return 0;
  const int32_t len = int32_t(std::strlen(text));
  // At most `limit` bytes are drawn; a negative limit draws nothing.
  const int32_t n = limit < len ? (limit > 0 ? limit : 0) : len;
  if (n == 0) return 0;
  DeviceTexture* tex = FontTexture();
  // Reserves six vertices per byte, the most the text can need, as it is not yet known which bytes
  // have a visible glyph.
  auto* v = static_cast<VertexTextured*>(VertexBuilder_Alloc(kPrimTriangleList, tex, kVertexTextured, 6 * n));
  if (!v) return 0;
  int used = 0;
  // The start is cut to a whole pixel, 10.7 to 10, while the returned width is measured from the
  // uncut x.
  float pen = float(int(x));
  const float top = float(int(y));
  for (int32_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\t') {
      const int p = int(pen);
      // Tab stops lie at multiples of 64 in window pixels, not relative to the text's start: a pen
      // at 70 goes to 128, and one at 128 stays.
      if (p % 64 != 0) pen = float((p / 64 + 1) * 64);
      continue;
    }
    const Glyph* g = GlyphOf(c);
    if (!g) continue;
    // A space moves the pen but needs no quad.
    if (c != ' ') {
      const float x0 = pen + g->x0 * xscale, x1 = pen + g->x1 * xscale;
      const float y0 = top + g->y0 * yscale, y1 = top + g->y1 * yscale;
      VertexTextured* q = v + used;
      // Two triangles share the diagonal from the top-left to the bottom-right corner, so q[3] and
      // q[5] repeat those corners.
      q[0] = {g->u0, g->v0, colour, x0, y0, 0.7f};
      q[1] = {g->u1, g->v0, colour, x1, y0, 0.7f};
      q[2] = {g->u1, g->v1, colour, x1, y1, 0.7f};
      q[3] = q[2];
      q[4] = {g->u0, g->v1, colour, x0, y1, 0.7f};
      q[5] = q[0];
      used += 6;
    }
    pen += g->advance * xscale;
  }
  // Takes back the reserved vertices that were not filled. "A B" reserves 18 and fills 12, so 6
  // are returned.
  if (used < 6 * n) VertexBuilder_DiscountBatches(6 * n - used);
  return int32_t(pen - x);
}

int32_t DebugText_DrawOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
  if (!format) return 0;
  char buffer[2048];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 2047 bytes and still ends in a zero.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  const int32_t limit = int32_t(sizeof buffer);
  // Four copies, each one pixel off along a diagonal, form the outline. They come first so that
  // the text itself lies over them; the 2 added to the width makes room for both edges.
  DebugText_Draw(x - 1, y - 1, 1, 1, outline, buffer, limit);
  DebugText_Draw(x + 1, y - 1, 1, 1, outline, buffer, limit);
  DebugText_Draw(x - 1, y + 1, 1, 1, outline, buffer, limit);
  DebugText_Draw(x + 1, y + 1, 1, 1, outline, buffer, limit);
  return DebugText_Draw(x, y, 1, 1, colour, buffer, limit) + 2;
}

// Unscaled width, and 0 until the glyphs are built. A tab adds nothing here, although
// DebugText_Draw moves the pen for it.
int32_t DebugText_Width(const char* text, int32_t limit) {
  if (!text) return 0;
  float w = 0;
  for (int32_t i = 0; i < limit && text[i]; ++i)
    if (const Glyph* g = GlyphOf(static_cast<unsigned char>(text[i]))) w += g->advance;
  return int32_t(w);
}

void DebugDraw_FilledRect(float x, float y, float width, float height, uint32_t colour) {
  auto* v = static_cast<VertexPlain*>(VertexBuilder_Alloc(kPrimTriangleStrip, nullptr, kVertexPlain, 4));
  if (!v) return;
  // Strip order: bottom-left, top-left, bottom-right, top-right, giving two triangles that share
  // the middle pair.
  v[0] = {x, y + height, 0, colour};
  v[1] = {x, y, 0, colour};
  v[2] = {x + width, y + height, 0, colour};
  v[3] = {x + width, y, 0, colour};
}
