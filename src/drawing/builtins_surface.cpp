// Surface, texture-scale and screenshot built-ins.
#include "drawing/sprites/CSprite.h"
#include "drawing/DrawBuiltins.h"
#include "graphics/display/Display.h"
#include "graphics/display/DisplayModes.h"
#include "graphics/display/ViewMapping.h"
#include "graphics/image/ImageDecode.h"
#include "graphics/state/RenderState.h"
#include "graphics/surface/PixelTransfer.h"
#include "graphics/surface/Surface.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/texture/TextureTable.h"
#include "runtime/ArgGet.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RefTypes.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr const char* kNoSurface = "Trying to use non-existing surface.";
// Default format of surface_create and the one format that the PNG writers below accept.
constexpr int kRgba8 = 6;
// Largest side surface_resize takes: 8192 passes and 8193 is refused.
constexpr int kMaxSurfaceSide = 8192;
// Held in the positive sense, while the script functions speak of disabling; both of them
// therefore invert it.
bool g_depthBuffers = true;

// Frees a device read-back block however the built-in ends.
struct Pixels {
  uint8_t* p;
  explicit Pixels(uint8_t* block) : p(block) {}
  ~Pixels() {
    if (p) MemFree(p);
  }
  // A copy would free the same block twice.
  Pixels(const Pixels&) = delete;
  Pixels& operator=(const Pixels&) = delete;
};

// Widens a 16-bit half float: 1 sign bit, 5 exponent bits with bias 15, 10 mantissa bits. Exponent
// 0 holds zero and the subnormals, which lack the implied leading bit, and 31 holds infinity or
// NaN. Otherwise 0x400 restores the leading bit and the shift of 25 is the bias plus the 10
// mantissa bits: 0x3800 has exponent 14, so 1024 * 2^-11 = 0.5.
float HalfToFloat(uint16_t h) {
  const int sign = (h >> 15) & 1, exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
  float v;
  if (exponent == 0) v = std::ldexp(static_cast<float>(mantissa), -24);
  else if (exponent == 31) v = mantissa ? NAN : INFINITY;
  else v = std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
  return sign ? -v : v;
}

// Returns a texture value with pointer kind, whether it is a table index or the address of a page
// entry. The old value is released before its fields are overwritten, since afterwards it could no
// longer be reached.
void ResultPtr(RValue& result, int64_t value) {
  RValue_Destroy(&result);
  result.m_ptr = reinterpret_cast<void*>(static_cast<intptr_t>(value));
  result.m_flags = 0;
  result.m_kind = VALUE_PTR;
}

int32_t I(const RValue* args, int i) { return ArgGetInt32(args, i); }

bool g_logSurfaces = false;

// Gives the handlers one shared signature. The instances are unnamed, so a handler that needs the
// calling instance, such as F_SpriteTexture, is written out in full.
#define BUILTIN(name) \
  void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, [[maybe_unused]] int argc, \
            [[maybe_unused]] RValue* args)

BUILTIN(F_SurfaceCreate) {
  // This handler takes a variable number of arguments, so it checks argc before each read. A
  // missing size counts as 0 and is refused below.
  const int w = argc > 0 ? I(args, 0) : 0, h = argc > 1 ? I(args, 1) : 0;
  // Set before the checks so that each refusal returns 0.
  RValue_ResultReal(result, 0);
  if (w <= 0 || h <= 0) {
    ReportRuntimeError("Can't create a surface with either a width or height with a value less than or equal to zero");
    return;
  }
  const int format = argc > 2 ? I(args, 2) : kRgba8;
  if (!Surface_FormatIsValid(format)) {
    ReportRuntimeError("Surface can't be created with format %d\n", format);
    return;
  }
  // Asked after the validity test, so an unknown number and a known format the device lacks give
  // different messages.
  if (!Graphics_CheckFormatSupport(format)) {
    ReportRuntimeError("Platform doesn't support surface created with format %d\n", format);
    return;
  }
  const int32_t id = Surface_Create(w, h, -1, format);
  RValue_ResultReal(result, id);
  if (g_logSurfaces) DiagnosticConsole_Printf("Create %ix%i surface (id %i)\n", w, h, id);
}
BUILTIN(F_SurfaceCreateExt) {
  RValue_ResultReal(result, -1);
  ReportRuntimeError("surface_create_ext() not supported");
}
BUILTIN(F_SurfaceFree) {
  const int32_t id = I(args, 0);
  // A negative id is ignored without an error.
  if (id < 0) return;
  // A surface on the target stack is still being drawn to, so it is kept until
  // surface_reset_target takes it off.
  if (Surface_IsTarget(id)) {
    ReportRuntimeError(
        "Surface in use via surface_set_target(). It can not be freed until it has been removed from the surface "
        "stack.");
    return;
  }
  Surface_Free(id, false);
  if (g_logSurfaces) DiagnosticConsole_Printf("Free surface (id %i)\n", id);
}
BUILTIN(F_SurfaceExists) {
  // A reference of another kind never names a surface.
  RValue_ResultReal(result, RValue_GetKind(&args[0]) != VALUE_REF && Surface_Exists(I(args, 0)) ? 1 : 0);
}
BUILTIN(F_FormatSupported) {
  const int format = I(args, 0);
  // The validity test comes first, so the device is not asked about a number that is no format.
  RValue_ResultReal(result, Surface_FormatIsValid(format) && Graphics_CheckFormatSupport(format) ? 1 : 0);
}
// A missing surface gives 0 here, whereas the size getters pass on whatever the surface code
// returns.
BUILTIN(F_GetFormat) { RValue_ResultReal(result, Surface_Exists(I(args, 0)) ? Surface_GetFormat(I(args, 0)) : 0); }
BUILTIN(F_GetWidth) { RValue_ResultReal(result, Surface_GetWidth(I(args, 0))); }
BUILTIN(F_GetHeight) { RValue_ResultReal(result, Surface_GetHeight(I(args, 0))); }
BUILTIN(F_GetTexture) { ResultPtr(result, Surface_GetTexture(I(args, 0))); }
BUILTIN(F_Resize) {
  const int32_t id = I(args, 0);
  const int w = I(args, 1), h = I(args, 2);
  // The size is checked before the surface is looked up, so a bad size on a missing surface
  // reports the size. Each refusal in this function leaves the result unset; success gives 1.
  if (w < 1 || h < 1 || w > kMaxSurfaceSide || h > kMaxSurfaceSide) {
    ReportRuntimeError("Invalid surface dimensions");
    return;
  }
  // The application surface is not resized on the spot: the size is passed on as a request, and
  // the call reports 1 straight away.
  if (id == Surface_GetApplicationSurface()) {
    Graphics_SetAppSurfaceRequestedSize(w, h);
    RValue_ResultReal(result, 1);
    return;
  }
  if (!Surface_Exists(id)) {
    ReportRuntimeError("Surface does not exist");
    return;
  }
  if (!Surface_Resize(id, w, h)) return;
  RValue_ResultReal(result, 1);
  if (g_logSurfaces) DiagnosticConsole_Printf("Resize surface to %ix%i (id %i)\n", w, h, id);
}
BUILTIN(F_SetTarget) { RValue_ResultReal(result, Surface_PushTarget(0, I(args, 0)) ? 1 : 0); }
BUILTIN(F_SetTargetExt) {
  const int slot = I(args, 0);
  // Slots 0 to 3 are accepted. Another slot gives 0 without touching the target stack.
  RValue_ResultReal(result, slot >= 0 && slot < 4 && Surface_PushTarget(slot, I(args, 1)) ? 1 : 0);
}
BUILTIN(F_GetTarget) { RValue_ResultReal(result, Surface_GetTarget()); }
BUILTIN(F_GetTargetExt) { RValue_ResultReal(result, Surface_GetTargetExt(I(args, 0))); }
BUILTIN(F_ResetTarget) { RValue_ResultReal(result, Surface_PopTarget() ? 1 : 0); }
BUILTIN(F_DepthDisable) {
  // The flag is kept here for surface_get_depth_disable and also handed to the texture code, so
  // both must change together.
  g_depthBuffers = !ArgGetBool(args, 0);
  Texture_SetSurfaceDepth(g_depthBuffers);
}
BUILTIN(F_GetDepthDisable) { RValue_ResultReal(result, g_depthBuffers ? 0 : 1); }

// The pixel at (x, y) of an existing surface as its format gives it; false when refused.
bool PixelValue(RValue& result, const RValue* args) {
  // The result starts as 0, so a refused read still returns a number to the script.
  RValue_ResultReal(result, 0);
  const int32_t id = I(args, 0);
  DeviceTexture* t = Surface_Exists(id) ? Surface_GetDeviceTexture(id) : nullptr;
  if (!t) {
    ReportRuntimeErrorText(kNoSurface);
    return false;
  }
  int format = 0;
  // Reads a block of one pixel and learns its format. The guard frees the block on the early
  // returns as well.
  Pixels px(Texture_ReadPixels(t, I(args, 1), I(args, 2), 1, 1, &format));
  if (!px.p) return false;
  if (Surface_PixelToValue(px.p, format, &result) < 0) {
    ReportRuntimeError("F_SurfaceGetPixelExt trying to get pixel from surface with unsupported format %s",
                       Surface_FormatName(format));
    return false;
  }
  return true;
}
BUILTIN(F_GetPixelExt) { PixelValue(result, args); }
BUILTIN(F_GetPixel) {
  // After a refusal the result keeps the 0 set by PixelValue and is not converted.
  if (!PixelValue(result, args)) return;
  Surface_ValueToColour(&result);
}

// Both ids are checked before anything is drawn, so a bad source leaves the destination and the
// target stack as they were.
bool BothSurfaces(int32_t a, int32_t b) {
  if (Surface_Exists(a) && Surface_Exists(b)) return true;
  ReportRuntimeErrorText(kNoSurface);
  return false;
}
// Makes dest the target in slot 0, copies with the depth test off, then undoes both in reverse
// order. The states and the target are each pushed once and popped once, so a return added between
// them would leave the script drawing to the wrong surface. If the target cannot be pushed,
// nothing has changed and nothing is copied.
void CopyRegion(int32_t dest, int x, int y, int32_t source, int left, int top, int w, int h) {
  if (!Surface_PushTarget(0, dest)) return;
  RenderStateManager& states = RenderStates();
  states.PushStates();
  states.SetRenderState(kRsZTestEnable, 0);
  Graphics_CopyTextureRegion(Surface_GetDeviceTexture(dest), x, y, Surface_GetDeviceTexture(source), left, top, w, h);
  states.PopStates(true);
  Surface_PopTarget();
}
BUILTIN(F_Copy) {
  const int32_t dest = I(args, 0), source = I(args, 3);
  if (!BothSurfaces(dest, source)) return;
  // The whole source is the region, so its current size is looked up at the time of the call.
  CopyRegion(dest, I(args, 1), I(args, 2), source, 0, 0, Surface_GetWidth(source), Surface_GetHeight(source));
}
BUILTIN(F_CopyPart) {
  const int32_t dest = I(args, 0), source = I(args, 3);
  if (!BothSurfaces(dest, source)) return;
  CopyRegion(dest, I(args, 1), I(args, 2), source, I(args, 4), I(args, 5), I(args, 6), I(args, 7));
}

// Shared body of surface_save and surface_save_part; who names the caller in the error text. With
// part set, the rectangle comes from arguments 2 to 5, otherwise it is the whole surface. The
// alpha is written as stored, unlike in the screen saves.
void Save(const RValue* args, const char* who, bool part) {
  const int32_t id = I(args, 0);
  DeviceTexture* t = Surface_Exists(id) ? Surface_GetDeviceTexture(id) : nullptr;
  if (!t) {
    ReportRuntimeErrorText(kNoSurface);
    return;
  }
  const int format = Surface_GetFormat(id);
  // The PNG writer gets the block as it was read, at four bytes a pixel, so other formats are
  // refused rather than converted.
  if (format != kRgba8) {
    ReportRuntimeError("%s: surface format is %s but must be %s", who, Surface_FormatName(format),
                       "surface_rgba8unorm");
    return;
  }
  const char* name = ArgGetString(args, 1);
  const int x = part ? I(args, 2) : 0, y = part ? I(args, 3) : 0;
  const int w = part ? I(args, 4) : Surface_GetWidth(id), h = part ? I(args, 5) : Surface_GetHeight(id);
  if (w < 1 || h < 1) return;
  Pixels px(Texture_ReadPixelsRect(t, x, y, w, h));
  if (px.p) write_png_file(name, px.p, w, h);
}
BUILTIN(F_Save) { Save(args, "F_SurfaceSave", false); }
BUILTIN(F_SavePart) { Save(args, "F_SurfaceSavePart", true); }

BUILTIN(F_GlobalScale) {
  const double scale = ArgGetReal(args, 0);
  // The range test comes first, which keeps the casts to int64_t within bounds and also rejects
  // NaN. The floor test removes fractions such as 2.5. A power of two shares no bit with the
  // number below it: 8 & 7 is 0, while 3 & 2 is 2.
  const bool powerOfTwo = scale >= 1 && scale <= 1 << 30 && scale == std::floor(scale) &&
                          (static_cast<int64_t>(scale) & (static_cast<int64_t>(scale) - 1)) == 0;
  if (!powerOfTwo) {
    ReportRuntimeError("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
    return;
  }
  ImageDecode_SetGlobalTextureScale(static_cast<int>(scale));
}

// Reads the window rectangle, makes it opaque and writes it.
void SaveScreen(const char* name, int x, int y, int w, int h, const char* who) {
  int format = 0;
  Pixels px(Graphics_GrabScreen(x, y, w, h, &format));
  if (!px.p) return;
  // The format is known only after the read, and the alpha loop below relies on four bytes a
  // pixel.
  if (format != kRgba8) {
    ReportRuntimeError("%s trying to save screen from surface with unsupported format %s", who,
                       Surface_FormatName(format));
    return;
  }
  // The fourth byte of each pixel is its alpha. Without this, areas cleared to transparent would
  // be see-through in the file. The count is a size_t so that w * h is not computed as an int.
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) px.p[i * 4 + 3] = 255;
  write_png_file(name, px.p, w, h);
}
BUILTIN(F_ScreenSave) {
  const AppSurfaceRect r = Graphics_GetAppSurfaceDrawRect();
  const int w = r.right - r.left, h = r.bottom - r.top;
  // An empty draw rectangle writes no file and reports nothing.
  if (w > 0 && h > 0) SaveScreen(ArgGetString(args, 0), r.left, r.top, w, h, "screen_save()");
}
BUILTIN(F_ScreenSavePart) {
  int x = I(args, 1), y = I(args, 2), w = I(args, 3), h = I(args, 4);
  // The part left of the window is cut off the width before x moves to 0; in the other order the
  // width would stay too large. With x -10 and w 20, this gives x 0 and w 10.
  if (x < 0) w += x, x = 0;
  if (y < 0) h += y, y = 0;
  int clientW = Window_GetClientWidth(), clientH = Window_GetClientHeight();
  // Headless there is no window: the back buffer itself bounds the rectangle.
  if (clientW <= 0 || clientH <= 0) clientW = Display_GetSwapChainWidth(), clientH = Display_GetSwapChainHeight();
  // Since x is now at least 0, this trims the right side. A rectangle starting beyond the window
  // gets a width of 0 or less and is dropped below.
  w = std::min(w, clientW - x);
  h = std::min(h, clientH - y);
  if (w <= 0 || h <= 0) return;
  SaveScreen(ArgGetString(args, 0), x, y, w, h, "screen_save_part()");
}

// Texture coordinates of a page entry on its page, or the defaults without one.
void ResultUVs(RValue& result, const TPE* tpe) {
  double uv[8];
  TPE_GetUVs(tpe, uv);
  Builtins_ResultReals(result, uv, 8);
}
// A texture value above the table is a page entry, read only when it is one the runner knows.
const TPE* EntryValue(int64_t value) {
  // Stays null for -1, for a table index and for a value that is not recognised; ResultUVs then
  // returns the default coordinates.
  const TPE* tpe = nullptr;
  if (value != -1 && value >= Texture_Count()) Texture_HandleToIndex(value, &tpe);
  return tpe;
}
// A texture value as a table index; -1 for anything else (never a cut-down page entry address).
int IndexValue(int64_t value) { return value >= 0 && value < Texture_Count() ? static_cast<int>(value) : -1; }

BUILTIN(F_TextureWidth) { RValue_ResultReal(result, Texture_GetUsedWidth(ArgGetPtrOrInt(args, 0))); }
BUILTIN(F_TextureHeight) { RValue_ResultReal(result, Texture_GetUsedHeight(ArgGetPtrOrInt(args, 0))); }
BUILTIN(F_TextureUVs) { ResultUVs(result, EntryValue(ArgGetPtrOrInt(args, 0))); }
// A page entry becomes -1 here, as it does for the priority call, so both act on table indices.
BUILTIN(F_TexturePreload) { Texture_Touch(IndexValue(ArgGetPtrOrInt(args, 0))); }
BUILTIN(F_TexturePriority) { Texture_SetPriority(IndexValue(ArgGetPtrOrInt(args, 0)), I(args, 1)); }

// Reports the error itself and returns null, so callers just return and leave the result unset.
CSprite* TextureSprite(const RValue* args) {
  CSprite* s = Sprite_Get(ArgGetRef(args, 0, kRefSprite, Sprite_Count(), nullptr, false));
  if (!s) ReportRuntimeError("Trying to get texture from non-existing sprite.");
  return s;
}
// A negative subimage means the current image of the calling instance, rounded down. Without an
// instance, without the access hook, or when the hook refuses, frame 0 is used. The value can
// still be negative, as an image index of -0.5 rounds to -1, so callers wrap it.
int32_t TextureSub(CInstance* self, const RValue* args) {
  const int32_t sub = I(args, 1);
  if (sub >= 0) return sub;
  const DrawInstanceAccess& access = Draw_GetInstanceAccess();
  int32_t sprite = -1;
  SpriteInstanceDraw d{};
  return self && access.instance && access.instance(self, &sprite, &d) ? static_cast<int32_t>(std::floor(d.imageIndex))
                                                                       : 0;
}
void F_SpriteTexture(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  const int32_t sub = TextureSub(self, args);
  CSprite* s = TextureSprite(args);
  if (!s) return;
  if (s->m_kind != SPRITE_BITMAP) {
    ReportRuntimeError("sprite_get_texture: not supported for %s",
                       s->m_kind == SPRITE_VECTOR ? "vector sprites" : "skeleton based sprites");
    RValue_ResultReal(result, -1);
    return;
  }
  // The % of a negative number is negative or zero in C++, so the count is added and the remainder
  // taken again: with 3 frames, -1 gives 2 and 4 gives 1. A sprite without frames uses 0, which
  // also avoids dividing by zero.
  const int32_t frame = s->m_frameCount > 0 ? ((sub % s->m_frameCount) + s->m_frameCount) % s->m_frameCount : 0;
  // A frame on a texture page returns the address of its entry, another frame its own texture.
  // EntryValue and IndexValue later tell the two apart by comparing the value with
  // Texture_Count().
  if (TPE* tpe = s->GetTPE(frame)) ResultPtr(result, reinterpret_cast<intptr_t>(tpe));
  else ResultPtr(result, s->FrameTexture(frame));
}
void F_SpriteUVs(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  const int32_t sub = TextureSub(self, args);
  CSprite* s = TextureSprite(args);
  if (!s) return;
  if (s->m_kind != SPRITE_BITMAP) {
    ReportRuntimeError("sprite_get_uvs: not supported for vector sprites");
    return;
  }
  const int32_t frame = s->m_frameCount > 0 ? ((sub % s->m_frameCount) + s->m_frameCount) % s->m_frameCount : 0;
  ResultUVs(result, s->GetTPE(frame));
}

#undef BUILTIN

// Script name, handler and argument count. The -1 goes with F_SurfaceCreate, the one handler that
// reads argc; the others index args directly, so their counts must cover the highest index they
// use.
const BuiltinEntry kEntries[] = {
    {"surface_create", F_SurfaceCreate, -1},
    {"surface_create_ext", F_SurfaceCreateExt, 3},
    {"surface_free", F_SurfaceFree, 1},
    {"surface_exists", F_SurfaceExists, 1},
    {"surface_format_is_supported", F_FormatSupported, 1},
    {"surface_get_format", F_GetFormat, 1},
    {"surface_get_width", F_GetWidth, 1},
    {"surface_get_height", F_GetHeight, 1},
    {"surface_get_texture", F_GetTexture, 1},
    {"surface_resize", F_Resize, 3},
    {"surface_set_target", F_SetTarget, 1},
    {"surface_set_target_ext", F_SetTargetExt, 2},
    {"surface_get_target", F_GetTarget, 0},
    {"surface_get_target_ext", F_GetTargetExt, 1},
    {"surface_reset_target", F_ResetTarget, 0},
    {"surface_depth_disable", F_DepthDisable, 1},
    {"surface_get_depth_disable", F_GetDepthDisable, 0},
    {"surface_getpixel_ext", F_GetPixelExt, 3},
    {"surface_getpixel", F_GetPixel, 3},
    {"surface_copy", F_Copy, 4},
    {"surface_copy_part", F_CopyPart, 8},
    {"surface_save", F_Save, 2},
    {"surface_save_part", F_SavePart, 6},
    {"texture_global_scale", F_GlobalScale, 1},
    {"texture_get_width", F_TextureWidth, 1},
    {"texture_get_height", F_TextureHeight, 1},
    {"texture_get_uvs", F_TextureUVs, 1},
    {"texture_preload", F_TexturePreload, 1},
    {"texture_set_priority", F_TexturePriority, 2},
    {"sprite_get_texture", F_SpriteTexture, 2},
    {"sprite_get_uvs", F_SpriteUVs, 2},
    {"screen_save", F_ScreenSave, 1},
    {"screen_save_part", F_ScreenSavePart, 5},
};

}  // namespace

// Turns the bytes of one pixel into a script value: a number for the packed formats, an array of
// four reals for the float ones. Returns 1, or -1 for a format it does not know, in which case the
// result is untouched. Multi-byte values are copied with memcpy because p need not be aligned for
// them.
int Surface_PixelToValue(const uint8_t* p, int format, RValue* result) {
  uint32_t word = 0;
  double v[4] = {0, 0, 0, 0};
  switch (format) {
    case 6:
      std::memcpy(&word, p, 4);
      RValue_ResultReal(*result, word);
      return 1;
    case 11: {
      uint16_t t;
      std::memcpy(&t, p, 2);
      // Widens the four bits at shift to a byte, so 0 stays 0 and 15 becomes 255.
      auto ch = [&](int shift) { return std::min(255u, static_cast<uint32_t>(((t >> shift) & 0xF) / 15.0 * 255.0)); };
      // Reorders the channels so that the lowest four bits land in the third byte and the highest
      // four in the top one: 0xF00F becomes 0xFFFF0000.
      RValue_ResultReal(*result, ch(8) | (ch(4) << 8) | (ch(0) << 16) | (ch(12) << 24));
      return 1;
    }
    case 12:
      RValue_ResultReal(*result, p[0]);
      return 1;
    case 13:
      // Low byte first: 0x11, 0x22 gives 0x2211.
      RValue_ResultReal(*result, p[0] | (p[1] << 8));
      return 1;
    case 9:
    case 14:
      // Format 9 stores one half float and 14 stores four. Channels that are not stored keep the 0
      // from v, so scripts get four elements either way.
      for (int i = 0; i < (format == 9 ? 1 : 4); ++i) {
        uint16_t hbits;
        std::memcpy(&hbits, p + 2 * i, 2);
        v[i] = HalfToFloat(hbits);
      }
      Builtins_ResultReals(*result, v, 4);
      return 1;
    case 10:
    case 15:
      for (int i = 0; i < (format == 10 ? 1 : 4); ++i) {
        float f;
        std::memcpy(&f, p + 4 * i, 4);
        v[i] = f;
      }
      Builtins_ResultReals(*result, v, 4);
      return 1;
    default:
      return -1;
  }
}

// Removes the alpha from a pixel value. A packed number keeps its low 24 bits, so 0x80123456
// becomes 0x123456, and an array of four is cut to three. The fourth element is a plain real that
// owns nothing, so shortening the length is enough.
void Surface_ValueToColour(RValue* value) {
  if (RValue_GetKind(value) == VALUE_REAL) {
    value->m_real = static_cast<double>(static_cast<uint32_t>(static_cast<int64_t>(value->m_real)) & 0xFFFFFFu);
  } else if (RValue_GetKind(value) == VALUE_ARRAY && value->m_pArray && value->m_pArray->m_length > 3) {
    value->m_pArray->m_length = 3;
  }
}

// Replaces the result with a new array of n reals. The allocation has room for at least one
// element, so n of 0 does not ask for an empty block. The old result is released once the array is
// filled, just before its fields are overwritten.
void Builtins_ResultReals(RValue& result, const double* values, int n) {
  RefArray* array = RefArray_Create();
  array->m_pOwner = g_pCurrentArrayOwner;
  array->m_pElements = static_cast<RValue*>(MemAlloc(sizeof(RValue) * (n > 0 ? n : 1), __FILE__, __LINE__, false));
  array->m_length = n;
  for (int i = 0; i < n; ++i) RValue_SetReal(array->m_pElements + i, values[i]);
  RValue_Destroy(&result);
  result.m_pArray = array;
  result.m_flags = 0;
  result.m_kind = VALUE_ARRAY;
}

bool Surface_GetDepthBuffers() { return g_depthBuffers; }

// Switches the console lines for creating, resizing and freeing surfaces, which are off at the
// start.
void Builtins_SetSurfaceLog(bool on) { g_logSurfaces = on; }

void Builtins_Register_Surface() {
  Builtins_AddAll(kEntries, sizeof kEntries / sizeof kEntries[0]);
}
