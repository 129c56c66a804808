// The GIF recording built-ins: each reads its arguments and calls GifRecord.cpp.
#include "graphics/image/GifRecord.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

void F_GifOpen(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  // Set first, so that every early return yields -1.
  RValue_SetReal(&r, -1.0);
  if (argc < 2) {
    ReportRuntimeError("gif_open: must specify dimensions for gif");
    return;
  }
  const int width = ArgGetInt32(args, 0), height = ArgGetInt32(args, 1);
  if (!Gif_SizeFits(width, height)) return;
  int background = 0;
  if (argc >= 3) {
    const int32_t c = ArgGetInt32(args, 2);
    // The lowest byte is passed first: 0x102030 becomes 0x30, 0x20, 0x10. Without a third argument
    // the index stays 0.
    background = Gif_FixedIndex(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  }
  RValue_SetReal(&r, Gif_Open(width, height, background));
}

void F_GifAddSurface(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&r, -1.0);
  if (argc < 3) return;
  const int32_t index = ArgGetInt32(args, 0);
  const int32_t surface = ArgGetInt32(args, 1);
  const int delay = ArgGetInt32(args, 2);
  int xOffset = 0, yOffset = 0;
  // The offsets count only as a pair; with four arguments the fourth is ignored and both stay 0.
  if (argc >= 5) {
    xOffset = ArgGetInt32(args, 3);
    yOffset = ArgGetInt32(args, 4);
  }
  // Quantising is on unless a sixth argument is given and reads as 0.
  const bool quantise = argc >= 6 ? ArgGetInt32(args, 5) != 0 : true;
  RValue_SetReal(&r, Gif_AddSurface(index, surface, delay, xOffset, yOffset, quantise));
}

void F_GifSave(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&r, -1.0);
  if (argc < 2) return;
  const char* name = ArgGetString(args, 1);
  RValue_SetReal(&r, Gif_Save(ArgGetInt32(args, 0), name));
}

void F_GifSaveBuffer(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  // Takes no file name: the result of Gif_Finish goes straight back to the script, or -1 without
  // an index.
  RValue_SetReal(&r, argc >= 1 ? Gif_Finish(ArgGetInt32(args, 0)) : -1);
}

}  // namespace

void Builtins_Register_Gif() {
  // The two entries registered with -1 have optional arguments and branch on argc themselves; the
  // other two take a fixed number.
  Function_Add("gif_open", F_GifOpen, -1);
  Function_Add("gif_add_surface", F_GifAddSurface, -1);
  Function_Add("gif_save", F_GifSave, 2);
  Function_Add("gif_save_buffer", F_GifSaveBuffer, 1);
}
