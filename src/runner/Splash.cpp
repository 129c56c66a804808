/*
 * Shows a PNG, scaled to keep its aspect, over a short run of start-up frames. Splash_Run drives
 * it: each pass starts a frame, clears it to black, has Splash_ShowFrame draw and ends it, and a
 * last call with -1 frees what was loaded. The file is read and made a texture on the first draw,
 * and the outcome stays in the namespace's globals until Release, so a broken image is reported
 * once, not on every frame.
 */
#include "runner/Splash.h"

#include <cstdint>

#include "graphics/Graphics.h"
#include "graphics/image/ImageDecode.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/state/RenderState.h"
#include "graphics/texture/TextureDraw.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/Primitives2D.h"
#include "graphics/vertex/VertexBatch.h"
#include "library/file/LoadSave.h"
#include "os/Timing.h"
#include "runtime/memory/MemoryManager.h"
#include "script/Console.h"

namespace {

constexpr const char* kSplashFile = "splash.png";

uint8_t* g_bytes = nullptr;
int32_t g_size = 0;
int g_texture = -1;
int g_width = 0, g_height = 0;
bool g_tried = false;  // read and texture made once, failed or not
int g_framesDrawn = 0;

bool Load() {
  if (g_tried) return g_texture >= 0;
  g_tried = true;
  g_bytes = LoadSave_ReadBundleFile(kSplashFile, &g_size);
  // Both sizes must be above zero here, because Splash_ShowFrame divides by them to get its
  // scales.
  if (!g_bytes || !PNG_GetSize(g_bytes, static_cast<size_t>(g_size), &g_width, &g_height) || g_width <= 0 ||
      g_height <= 0) {
    OutputConsole_Printf("Splash: \"%s\" could not be read as a PNG image; no splash\n", kSplashFile);
    return false;
  }
  g_texture = Texture_AddFromImageData(g_bytes, static_cast<size_t>(g_size));
  if (g_texture < 0) OutputConsole_Printf("Splash: no texture could be made of \"%s\"; no splash\n", kSplashFile);
  return g_texture >= 0;
}

void Release() {
  if (g_texture >= 0) Texture_Free(g_texture);
  if (g_bytes) MemFree(g_bytes);
  g_bytes = nullptr;
  g_size = 0;
  g_texture = -1;
  g_tried = false;
  g_framesDrawn = 0;
}

}  // namespace

bool Splash_Exists() { return LoadSave_BundlePathWide(kSplashFile); }

SplashRect Splash_Letterbox(float W, float H, float w, float h) {
  SplashRect r{0, 0, W, H};
  if (H == 0 || h == 0) return r;
  const float window = W / H, image = w / h;
  if (window > image) {
    // The bar's share of the window: 1280 x 720 with a square image gives (1 - 1 / 1.7778) / 2 =
    // 0.21875, so left is 280 and right 1000.
    const float m = (1 - image / window) / 2;
    r.left = W * m;
    r.right = W * (1 - m);
  } else if (window < image) {
    const float m = (1 - window / image) / 2;
    r.top = H * m;
    r.bottom = H * (1 - m);
  }
  return r;
}

void Splash_ShowFrame(int frame) {
  if (frame < 0) {
    Release();
    return;
  }
  if (!Splash_Exists() || !Load()) return;
  int W = 0, H = 0;
  Graphics_GetRenderSize(&W, &H);
  const SplashRect r = Splash_Letterbox(float(W), float(H), float(g_width), float(g_height));
  Graphics_SetViewArea(0, 0, float(W), float(H), 0);
  Texture_DrawStretchedExt(g_texture, 0, 0, r.left, r.top, (r.right - r.left) / float(g_width),
                           (r.bottom - r.top) / float(g_height), 0, 0xFFFFFFu, 1.0f);
  // Half a second in microseconds. The count restarts in Release, so the first frame after a
  // release does not wait.
  if (g_framesDrawn > 0) Timing_Sleep(500000, false);
  ++g_framesDrawn;
}

void Splash_Run(void (*processMessages)()) {
  if (!Splash_Exists()) return;
  const bool interpolation = Graphics_GetInterpolation();
  Graphics_SetInterpolation(true);
  for (int i = 0; i < 5; ++i) {
    if (!Start_Frame()) break;
    Draw_Clear(0xFF000000u);
    Splash_ShowFrame(i);
    End_Frame(true);
    if (processMessages) processMessages();
    VertexBuilder_Flush();
  }
  // Reached after a break too, so a frame that could not start still restores the setting and
  // releases the image.
  Graphics_SetInterpolation(interpolation);
  Splash_ShowFrame(-1);
}
