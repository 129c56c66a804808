// PNG files of 32-bit pixels through libpng: to the save area, or to a plain path (frame capture).
#include "graphics/GraphicsLog.h"
#include "graphics/surface/PixelTransfer.h"
#include "library/file/FileHandle.h"
#include "library/file/LoadSave.h"
#include "os/FileSystem.h"
#include "runtime/memory/MemoryManager.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>

namespace {

void WriteBlock(png_structp png, png_bytep data, png_size_t length) {
  File_Write(data, 1, length, static_cast<FileHandle*>(png_get_io_ptr(png)));
}
void WritePlainBlock(png_structp png, png_bytep data, png_size_t length) {
  if (std::fwrite(data, 1, length, static_cast<std::FILE*>(png_get_io_ptr(png))) != length) png_error(png, "short write");
}
void FlushNothing(png_structp) {}

// libpng leaves a failing stage by a long jump back here, so nothing in this frame may
// need a destructor; what must be freed is freed after the jump target.
int WriteStages(png_structp png, png_infop info, void* file, png_rw_ptr write, const uint8_t* pixels, int width,
                int height, png_bytep* rows) {
  static const char* const kStageMessages[] = {
      "[write_png_file] Error during init_io\n",
      "[write_png_file] Error during writing header\n",
      "[write_png_file] Error during writing bytes",
      "[write_png_file] Error during end of write",
  };
  volatile int stage = 0;
  if (setjmp(png_jmpbuf(png))) {
    Graphics_Log("%s", kStageMessages[stage]);
    return 0;
  }
  png_set_write_fn(png, file, write, FlushNothing);
  stage = 1;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  stage = 2;
  for (int row = 0; row < height; ++row)
    rows[row] = const_cast<png_bytep>(pixels) + static_cast<size_t>(row) * static_cast<size_t>(width) * 4;
  png_write_image(png, rows);
  stage = 3;
  png_write_end(png, nullptr);
  return 1;
}

// libpng's two structures around one write; 1 on success.
int WritePng(void* file, png_rw_ptr write, const uint8_t* pixels, int width, int height) {
  // The installed library's own version: libpng refuses a structure made for another.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) {
    Graphics_Log("[write_png_file] png_create_write_struct failed\n");
    return 0;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    Graphics_Log("[write_png_file] png_create_info_struct failed\n");
    png_destroy_write_struct(&png, nullptr);
    return 0;
  }
  auto* rows = static_cast<png_bytep*>(MemAlloc(sizeof(png_bytep) * static_cast<size_t>(height), __FILE__, __LINE__, true));
  const int ok = rows ? WriteStages(png, info, file, write, pixels, width, height, rows) : 0;
  MemFree(rows);
  png_destroy_write_struct(&png, &info);
  return ok;
}

// PNG sizes stop at 2^31 - 1; rows are addressed in one block.
bool PngSizeOk(const uint8_t* pixels, int width, int height) {
  return pixels && width >= 1 && height >= 1 && static_cast<int64_t>(width) * height <= (int64_t{1} << 28);
}

}  // namespace

int write_png_file(const char* path, const uint8_t* pixels, int width, int height) {
  if (!path || !PngSizeOk(pixels, width, height)) return 0;
  char full[2048];
  LoadSave_SavePath(full, sizeof full, path);
  if (!full[0]) return 0;
  File_CreatePathDirectories(full);
  // The handle resolves the name again when it writes the file back.
  FileHandle* file = File_Open(path, "wb");
  if (!file) return 0;
  const int ok = WritePng(file, WriteBlock, pixels, width, height);
  const bool closed = File_Close(file);
  return ok && closed ? 1 : 0;
}

int write_png_path(const char* path, const uint8_t* pixels, int width, int height) {
  if (!path || !PngSizeOk(pixels, width, height)) return 0;
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return 0;
  const int ok = WritePng(file, WritePlainBlock, pixels, width, height);
  const bool closed = std::fclose(file) == 0;
  return ok && closed ? 1 : 0;
}
