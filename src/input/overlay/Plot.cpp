// The overlay's plotting layer: each line is drawn as soon as it is given, against the axis
// limits set for the plot; the legend follows at the end of the plot.
#include "input/overlay/Plot.h"

#include <string>
#include <vector>

namespace ImPlot {
namespace {

struct Colormap {
  std::string name;
  std::vector<ImU32> colours;
};

// BeginPlot replaces the whole struct, so limits and legend settings count only when given after
// it. min and max start as the item's rectangle and shrink to the inner plot area once the plot is
// visible.
struct PlotState {
  bool active = false;
  ImVec2 min, max;
  double xmin = 0, xmax = 1, ymin = 0, ymax = 1;
  bool horizontalLegend = false;
  int lines = 0;
  std::vector<std::pair<std::string, ImU32>> legend;
  bool nextFill = false;
};

PlotState g_plot;
std::vector<Colormap> g_colormaps;
// Holds indices into g_colormaps. PushColormap checks them and colormaps are never removed, which
// lets LineColour index without a check.
std::vector<int> g_colormapStack;
// Each entry is a colour slot and the value it had before the push.
std::vector<std::pair<int, ImVec4>> g_styleStack;
ImVec4 g_style[ImPlotCol_COUNT] = {ImVec4(0.1f, 0.1f, 0.1f, 1.0f), ImVec4(0.05f, 0.05f, 0.05f, 1.0f)};
int g_lastLines = 0;

constexpr ImU32 kDefaultColours[] = {0xFFE8A030u, 0xFF30A0E8u, 0xFF40C040u, 0xFF4040E0u,
                                     0xFFC040C0u, 0xFF40C0C0u, 0xFFC0C040u, 0xFFA0A0A0u};

ImU32 LineColour(int line) {
  if (!g_colormapStack.empty()) {
    const Colormap& m = g_colormaps[size_t(g_colormapStack.back())];
    if (!m.colours.empty()) return m.colours[size_t(line) % m.colours.size()];
  }
  return kDefaultColours[line % int(sizeof(kDefaultColours) / sizeof(kDefaultColours[0]))];
}

// Turns plot values into screen pixels, with y flipped because screen y grows downwards. For
// limits 0 to 10 across pixels 100 to 300, x = 2.5 lands on 150. A zero range gives fraction 0,
// the left or bottom edge, instead of dividing by zero. Values outside the limits are not clamped;
// DrawLine's clip rectangle cuts them off.
ImVec2 Map(double x, double y) {
  const double w = g_plot.xmax - g_plot.xmin, h = g_plot.ymax - g_plot.ymin;
  const double fx = w != 0 ? (x - g_plot.xmin) / w : 0, fy = h != 0 ? (y - g_plot.ymin) / h : 0;
  return ImVec2(g_plot.min.x + float(fx) * (g_plot.max.x - g_plot.min.x),
                g_plot.max.y - float(fy) * (g_plot.max.y - g_plot.min.y));
}

// Shared by both line functions. A series with fewer than two points draws no segment but still
// takes a colour and a legend entry. Inner points are fetched twice, once as the end of a segment
// and once as the start of the next: four points mean six calls of at.
template <typename PointAt>
void DrawLine(const char* label, int count, PointAt at) {
  if (!g_plot.active) return;
  const ImU32 colour = LineColour(g_plot.lines++);
  g_plot.nextFill = false;
  g_plot.legend.emplace_back(label ? label : "", colour);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PushClipRect(g_plot.min, g_plot.max, true);
  for (int k = 1; k < count; ++k) {
    const ImPlotPoint a = at(k - 1), b = at(k);
    dl->AddLine(Map(a.x, a.y), Map(b.x, b.y), colour, 1.0f);
  }
  dl->PopClipRect();
}

}  // namespace

void CreateContext() {}

bool BeginPlot(const char* title, const ImVec2& size) {
  ImVec2 avail = ImGui::GetContentRegionAvail();
  // A size of zero or less means the space available, then at least one pixel, since
  // InvisibleButton does not accept a zero size.
  ImVec2 s(size.x > 0 ? size.x : avail.x, size.y > 0 ? size.y : avail.y);
  if (s.x < 1) s.x = 1;
  if (s.y < 1) s.y = 1;
  ImGui::InvisibleButton(title, s);
  // Resetting before the visibility test leaves active false for a hidden plot, so later line
  // calls and EndPlot do nothing.
  g_plot = PlotState{};
  g_plot.min = ImGui::GetItemRectMin();
  g_plot.max = ImGui::GetItemRectMax();
  if (!ImGui::IsItemVisible()) return false;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(g_plot.min, g_plot.max, ImGui::GetColorU32(g_style[ImPlotCol_FrameBg]));
  const ImVec2 inset(g_plot.min.x + 4, g_plot.min.y + 4), inset2(g_plot.max.x - 4, g_plot.max.y - 4);
  dl->AddRectFilled(inset, inset2, ImGui::GetColorU32(g_style[ImPlotCol_PlotBg]));
  g_plot.min = inset;
  g_plot.max = inset2;
  g_plot.active = true;
  return true;
}

void EndPlot() {
  if (!g_plot.active) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Legend in the top-right corner.
  const float lh = ImGui::GetTextLineHeight();
  float x = g_plot.max.x - 4, y = g_plot.min.y + 2;
  // Walks backwards because a horizontal legend grows leftwards from the right edge; the first
  // line ends up leftmost. In a vertical legend the last line is on top.
  for (auto it = g_plot.legend.rbegin(); it != g_plot.legend.rend(); ++it) {
    // An entry is a swatch, the text starting lh from its left, and a gap of 4: with lh 13 and
    // text 40 wide it takes 57 pixels.
    const float w = ImGui::CalcTextSize(it->first.c_str()).x + lh + 4;
    if (g_plot.horizontalLegend) x -= w;
    const float lx = g_plot.horizontalLegend ? x : g_plot.max.x - 4 - w;
    dl->AddRectFilled(ImVec2(lx, y + 2), ImVec2(lx + lh - 4, y + lh - 2), it->second);
    dl->AddText(ImVec2(lx + lh, y), 0xFFFFFFFFu, it->first.c_str());
    if (!g_plot.horizontalLegend) y += lh;
  }
  g_lastLines = g_plot.lines;
  g_plot.active = false;
}

void SetupLegend(int, int flags) { g_plot.horizontalLegend = (flags & ImPlotLegendFlags_Horizontal) != 0; }
void SetupAxes(const char*, const char*, int, int) {}

// Every axis value other than ImAxis_X1 sets the y limits.
void SetupAxisLimits(int axis, double minimum, double maximum, int) {
  if (axis == ImAxis_X1) {
    g_plot.xmin = minimum;
    g_plot.xmax = maximum;
  } else {
    g_plot.ymin = minimum;
    g_plot.ymax = maximum;
  }
}

void SetNextFillStyle(const ImVec4&, float) { g_plot.nextFill = true; }

void PlotLine(const char* label, const float* xs, const float* ys, int count, int offset, int strideBytes) {
  // An empty series still uses up a colour, so the lines after it keep theirs from frame to frame.
  if (count <= 0) {
    DrawLine(label, 0, [](int) { return ImPlotPoint{0, 0}; });
    return;
  }
  // Reads the arrays as a ring: with count 4 and offset 2, k = 0 to 3 visits elements 2, 3, 0, 1.
  // The stride is in bytes, hence the char pointers.
  const auto at = [&](int k) {
    const size_t i = size_t((offset + k) % count) * size_t(strideBytes);
    const auto* xb = reinterpret_cast<const char*>(xs) + i;
    const auto* yb = reinterpret_cast<const char*>(ys) + i;
    return ImPlotPoint{*reinterpret_cast<const float*>(xb), *reinterpret_cast<const float*>(yb)};
  };
  DrawLine(label, count, at);
}

void PlotLineG(const char* label, ImPlotGetter getter, void* user, int count) {
  DrawLine(label, count, [&](int k) { return getter(k, user); });
}

// The returned id is the position in g_colormaps and stays valid. A repeated name adds another
// entry.
int AddColormap(const char* name, const ImU32* colours, int count, bool) {
  g_colormaps.push_back({name ? name : "", std::vector<ImU32>(colours, colours + (count > 0 ? count : 0))});
  return int(g_colormaps.size()) - 1;
}

// An unknown id pushes nothing, so it must not be paired with a PopColormap.
void PushColormap(int id) {
  if (id >= 0 && id < int(g_colormaps.size())) g_colormapStack.push_back(id);
}

void PopColormap() {
  if (!g_colormapStack.empty()) g_colormapStack.pop_back();
}

void PushStyleColor(int index, const ImVec4& colour) {
  if (index < 0 || index >= ImPlotCol_COUNT) return;
  g_styleStack.emplace_back(index, g_style[index]);
  g_style[index] = colour;
}

// Undoes the newest push first, so nested changes to one slot unwind to its earliest value. A
// count beyond the stack's depth stops when it is empty.
void PopStyleColor(int count) {
  for (; count > 0 && !g_styleStack.empty(); --count) {
    g_style[g_styleStack.back().first] = g_styleStack.back().second;
    g_styleStack.pop_back();
  }
}

// Counts lines so far while a plot is active, otherwise the total stored by the last EndPlot that
// closed an active plot.
int LastPlotLineCount() { return g_plot.active ? g_plot.lines : g_lastLines; }

}  // namespace ImPlot
