// The frame profiler's sections and the FPS window that shows them as a bar and a history.
#include <cmath>
#include <cstdio>
#include <vector>

#include "graphics/vertex/VertexBatch.h"
#include "input/overlay/DebugOverlay.h"
#include "input/overlay/DebugOverlayInternal.h"
#include "input/overlay/Plot.h"
#include "os/Timing.h"

namespace {

// At most 1024 sections per frame are recorded, in the order they begin, and g_stack holds the
// record indices of those still open. Record 0 is treated as the whole frame: the window plots it
// as "FrameTime" and leaves it out of the bar and the sums.
constexpr int kMaxSections = 1024;
DebugSectionRecord g_records[kMaxSections];
int32_t g_count = 0;
int32_t g_stack[kMaxSections];
int32_t g_depth = 0;
int64_t g_frameStart = 0;
float g_barScale = 66666.664f;

// Ring buffer of plot points. It grows to capacity, then overwrites the oldest: point 2001 lands
// in slot 0 and offset becomes 1, which is where PlotLine starts reading.
struct History {
  int32_t capacity = 2000;
  int32_t offset = 0;
  std::vector<ImVec2> points;
  void Add(float x, float y) {
    if (int32_t(points.size()) < capacity) {
      points.emplace_back(x, y);
    } else {
      points[size_t(offset)] = ImVec2(x, y);
      offset = (offset + 1) % capacity;
    }
  }
  void Plot(const char* name) const {
    ImPlot::PlotLine(name, &points.data()->x, &points.data()->y, int(points.size()), offset, int(sizeof(ImVec2)));
  }
};

class KFFPSWindow final : public KFDebugWindowBase {
 public:
  KFFPSWindow() : KFDebugWindowBase("FPS", kOverlayOpenBit | kOverlayFPSBit) {}
  void Draw() override;

 private:
  std::vector<History> m_history;
  double m_yMax = 0;
  float m_time = 0;
  float m_length = 10;
  bool m_stacked = false;
  int32_t m_skip = 5;
  int32_t m_bufferCount = 0;
  int32_t m_colormap = -1;
};

void KFFPSWindow::Draw() {
  if (m_skip > 0) {
    --m_skip;
    return;
  }
  const int n = g_count;
  // Histories are matched to sections by position alone, so a changed section count discards them
  // all and starts again.
  if (m_history.empty() || m_bufferCount != n) {
    m_history.assign(size_t(n), History{});
    for (History& h : m_history) h.points.reserve(2000);
    m_bufferCount = n;
    if (m_colormap < 0 && n > 1) {
      std::vector<ImU32> colours;
      for (int i = 1; i < n; ++i) colours.push_back(g_records[i].colour);
      m_colormap = ImPlot::AddColormap("FPS", colours.data(), int(colours.size()), true);
    }
  }
  m_time += ImGui::GetIO().DeltaTime;
  if (n > 0) m_history[0].Add(m_time, float(double(g_records[0].end - g_records[0].start) / 1000000.0));
  // Each history stores the running total, so the curves stack: sections of 2 ms and 3 ms are
  // added as 0.002 and 0.005.
  float sum = 0;
  for (int i = 1; i < n; ++i) {
    sum += float(double(g_records[i].end - g_records[i].start) / 1000000.0);
    m_history[size_t(i)].Add(m_time, sum);
  }
  // The axis limit rises to the next power of ten and never shrinks: a sum of 0.004 s has a log of
  // about -2.4, rounded up to -2, giving 0.01. Sums of 1/30 s or more leave it alone.
  if (sum > 0 && sum < 1.0f / 30.0f) {
    const double candidate = std::pow(10.0f, std::ceil(std::log10(sum)));
    if (candidate > m_yMax) m_yMax = candidate;
  }
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowSize(ImVec2(0.8f * display.x, -1), ImGuiCond_FirstUseEver);
  char title[256];
  const VertexBuilderStats& stats = VertexBuilder_GetStats();
  // Dear ImGui takes the window's identity from the part after ###, so the changing numbers do not
  // make a new window each frame.
  std::snprintf(title, sizeof title, "FPS - tswaps=%d, vbatches=%d, %dfps###%s", int(stats.textureSwaps),
                int(stats.batches), int(DebugOverlay_FrameRate()), m_name);
  ImGui::Begin(title, &m_open);
  // The bar: each section of this frame on a 1/15-second scale.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
  // Passing false replaces the current clip rectangle instead of intersecting with it, which lets
  // the bar be drawn up in the title bar.
  dl->PushClipRect(wp, ImVec2(wp.x + ws.x, wp.y + ws.y), false);
  const ImVec2 ts = ImGui::CalcTextSize(title, nullptr, true);
  // The text width is rounded to a step of 50 so the bar does not jitter as digits change: 212
  // gives 262 / 50 * 50 = 250.
  const int t = (int(ts.x) + 50) / 50 * 50;
  const int c = int(ws.x - 50 - float(t));
  const float x0 = float(int(wp.x + float(t))), y0 = wp.y + ImGui::GetStyle().FramePadding.y;
  const float h = float(int(ts.y));
  for (int i = 1; i < n; ++i) {
    const float a = x0 + float(double(g_records[i].start - g_frameStart) / g_barScale) * float(c);
    const float b = x0 + float(double(g_records[i].end - g_frameStart) / g_barScale) * float(c);
    dl->AddRectFilled(ImVec2(a, y0), ImVec2(b, y0 + h), g_records[i].colour);
  }
  // Five ticks cut the scale into quarters of 1/60 second.
  for (int k = 0; k <= 4; ++k) {
    const float x = x0 + float(k * (c / 4));
    dl->AddLine(ImVec2(x, y0), ImVec2(x, y0 + h), 0xFFFFFFFFu, 1.0f);
  }
  dl->PopClipRect();
  if (!ImGui::IsWindowCollapsed()) {
    ImGui::BeginGroup();
    ImGui::Checkbox("Stacked", &m_stacked);
    ImGui::SameLine();
    ImGui::TextUnformatted("       ");
    ImGui::SameLine();
    ImGui::SliderFloat("History", &m_length, 1, 30, "%.1f s");
    ImGui::EndGroup();
    const float alpha = DebugOverlay_Alpha();
    ImPlot::PushStyleColor(ImPlot::ImPlotCol_FrameBg, ImVec4(0.2f, 0.2f, 0.2f, alpha));
    ImPlot::PushStyleColor(ImPlot::ImPlotCol_PlotBg, ImVec4(0.2f, 0.2f, 0.2f, alpha));
    if (ImPlot::BeginPlot("##Scrolling", ImVec2(-1, 200))) {
      ImPlot::SetupLegend(ImPlot::ImPlotLocation_NorthEast, ImPlot::ImPlotLegendFlags_Horizontal);
      ImPlot::SetupAxes(nullptr, nullptr, ImPlot::ImPlotAxisFlags_NoHighlight, ImPlot::ImPlotAxisFlags_NoHighlight);
      // The limits are forced every frame, so the plot scrolls with m_time at its right edge.
      ImPlot::SetupAxisLimits(ImPlot::ImAxis_X1, m_time - m_length, m_time, ImPlot::ImPlotCond_Always);
      ImPlot::SetupAxisLimits(ImPlot::ImAxis_Y1, 0, m_yMax, ImPlot::ImPlotCond_Always);
      ImPlot::SetNextFillStyle(ImPlot::IMPLOT_AUTO_COL, 0.5f);
      if (m_stacked) {
        ImPlot::PushColormap(m_colormap);
        for (int i = 1; i < n; ++i) m_history[size_t(i)].Plot(g_records[i].name);
        ImPlot::PopColormap();
      }
      if (n > 0) m_history[0].Plot("FrameTime");
      ImPlot::EndPlot();
    }
    ImPlot::PopStyleColor(2);
  }
  StoreCollapsedState();
  ImGui::End();
}

}  // namespace

KFDebugWindowBase* DebugOverlay_CreateFPSWindow() { return new KFFPSWindow(); }

void DebugSection_ResetFrame(int64_t frameStart) {
  g_frameStart = frameStart;
  g_count = 0;
  g_depth = 0;
  g_barScale = 66666.664f;
}

int64_t DebugSection_FrameStart() { return g_frameStart; }
void DebugSection_ResetDepth() { g_depth = 0; }
void DebugSection_CloseInnermost() { DebugSection_End(); }

void DebugSection_Begin(uint32_t colour, const char* name) {
  // This must come before a slot is taken, because beginning a frame resets g_count and g_depth.
  if (!DebugOverlay_FrameBegun()) DebugOverlay_BeginFrame();
  if (g_count >= kMaxSections) return;
  const int32_t i = g_count++;
  g_stack[g_depth++] = i;
  // The name is kept as a pointer, so the string must outlive the drawing of this record.
  g_records[i] = {Timing_GetTime(), 0, colour, name};
}

void DebugSection_End() {
  // An end with no open section is ignored.
  if (g_depth == 0) return;
  g_records[g_stack[--g_depth]].end = Timing_GetTime();
}

int32_t DebugSection_Count() { return g_count; }
const DebugSectionRecord* DebugSection_Records() { return g_records; }
