// libFuzzer target: both loader passes over arbitrary bytes. Build with clang (see CMakeLists).
#include <cstddef>
#include <cstdint>

#include "runner/datafile/DataFile.h"
#include "script/RuntimeError.h"

namespace {
void Quiet(const char*) {}
void QuietLog(LoadConsole, const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RuntimeError_SetSink(Quiet);
  DataFile_SetLogSink(QuietLog);
  DataFile_SetImage(data, size);
  if (DataFile_LoadHeader()) LoadGameData();
  Game_FreeLoadedData();
  return 0;
}
