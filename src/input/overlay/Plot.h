#pragma once
// A small plotting layer over Dear ImGui: line plots with fixed axis limits, a legend and
// colormaps, enough for the overlay's FPS history and audio blocks. Only the overlay's
// sources include it (it needs imgui.h).
#include <imgui.h>

#include <cstdint>

namespace ImPlot {

enum ImPlotCol_ { ImPlotCol_FrameBg = 0, ImPlotCol_PlotBg = 1, ImPlotCol_COUNT = 2 };
enum ImPlotLocation_ { ImPlotLocation_NorthEast = 0 };
enum ImPlotLegendFlags_ { ImPlotLegendFlags_None = 0, ImPlotLegendFlags_Horizontal = 1 };
enum ImPlotAxisFlags_ { ImPlotAxisFlags_None = 0, ImPlotAxisFlags_NoHighlight = 1 };
enum ImAxis_ { ImAxis_X1 = 0, ImAxis_Y1 = 1 };
enum ImPlotCond_ { ImPlotCond_Once = 0, ImPlotCond_Always = 1 };
constexpr float IMPLOT_AUTO = -1.0f;
const ImVec4 IMPLOT_AUTO_COL(0, 0, 0, -1);

struct ImPlotPoint {
  double x, y;
};
using ImPlotGetter = ImPlotPoint (*)(int index, void* user);

void CreateContext();
bool BeginPlot(const char* title, const ImVec2& size);
void EndPlot();
void SetupLegend(int location, int flags);
void SetupAxes(const char* xLabel, const char* yLabel, int xFlags, int yFlags);
void SetupAxisLimits(int axis, double minimum, double maximum, int cond);
void SetNextFillStyle(const ImVec4& colour, float alpha);
// Points (xs[(offset + k) % count * stride], ys[...]) for k = 0 .. count - 1, oldest first.
void PlotLine(const char* label, const float* xs, const float* ys, int count, int offset, int strideBytes);
void PlotLineG(const char* label, ImPlotGetter getter, void* user, int count);
int AddColormap(const char* name, const ImU32* colours, int count, bool qualitative);
void PushColormap(int id);
void PopColormap();
void PushStyleColor(int index, const ImVec4& colour);
void PopStyleColor(int count);
// Lines drawn by the plot in progress or the last one (tests).
int LastPlotLineCount();

}  // namespace ImPlot
