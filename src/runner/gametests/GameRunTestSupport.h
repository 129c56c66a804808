#pragma once
// Whole games in tests: a game description written to a data file, and the runner run on it
// as the executable would be ("marrowkeel" followed by the arguments).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "datafile/GameData.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/surface/PixelTransfer.h"
#include "graphics/surface/Surface.h"
#include "runner/Runner.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"

namespace gametest {

// "<temp>/kf_<stem>_<pid>.win": distinct per test process. A death test's child names its
// parent's file: a threadsafe one runs the test again up to the statement and ends inside it, so a
// file of its own would never be removed.
inline std::filesystem::path TempGamePath(const std::string& stem) {
  const pid_t owner = ::testing::internal::InDeathTestChild() ? getppid() : getpid();
  return std::filesystem::temp_directory_path() / ("kf_" + stem + "_" + std::to_string(owner) + ".win");
}

inline std::string WriteGameFile(const DataFile::GameData& game, const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = DataFile::DataFile_Write(game);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

// A newer-rules game (format 17) of one room "rm_start" whose layer "Instances" holds one
// instance of "obj_probe", an object with the given events.
inline DataFile::GameData OneProbeGame(const char* gameName, std::vector<DataFile::Event> events) {
  DataFile::GameData g;
  g.header.formatVersion = 17;
  g.header.majorVersion = 2;
  g.header.gameName = gameName;
  DataFile::ObjectDef probe;
  probe.name = "obj_probe";
  probe.events = std::move(events);
  g.objects = {probe};
  DataFile::RoomDef room;
  room.name = "rm_start";
  room.instances.resize(1);
  room.instances[0].object = 0;
  DataFile::LayerDef layer;
  layer.name = "Instances";
  layer.instances = {0};
  room.layers = {layer};
  g.rooms = {room};
  return g;
}

// Runner_Main over "marrowkeel" and `args`; its exit code.
inline int RunRunner(std::vector<std::string> args) {
  args.insert(args.begin(), "marrowkeel");
  std::vector<char*> argv;
  for (std::string& s : args) argv.push_back(s.data());
  return Runner_Main(static_cast<int>(argv.size()), argv.data());
}

// Calls the built-in `name` as a game's script on `self` would, taking the arguments; its result.
inline RValue CallAs(CInstance* self, const char* name, std::vector<RValue> args) {
  TRoutine fn = nullptr;
  const char* found = nullptr;
  int32_t argc = 0;
  Function_GetInfo(Function_FindBuiltin(name), &found, &fn, &argc);
  EXPECT_NE(fn, nullptr) << name;
  RValue result;
  RValue_SetUndefined(&result);
  if (fn) fn(result, self, nullptr, int(args.size()), args.data());
  for (RValue& a : args) RValue_Destroy(&a);
  return result;
}
inline RValue Call(const char* name, std::vector<RValue> args) { return CallAs(nullptr, name, std::move(args)); }

// A built-in without arguments whose result does not matter (game_end, game_restart).
inline void CallBuiltin(const char* name) {
  RValue r = Call(name, {});
  RValue_Destroy(&r);
}

inline RValue Real(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}
inline RValue Text(const char* text) {
  RValue v;
  RValue_ConstructString(&v, text);
  return v;
}

// The top-left w x h RGBA pixels of the application surface; empty when it has no texture.
inline std::vector<uint8_t> ReadApplicationSurface(int w, int h) {
  std::vector<uint8_t> pixels;
  if (DeviceTexture* t = Surface_GetDeviceTexture(Surface_GetApplicationSurface()))
    if (uint8_t* p = Texture_ReadPixelsRect(t, 0, 0, w, h)) {
      pixels.assign(p, p + size_t(w) * size_t(h) * 4);
      MemFree(p);
    }
  return pixels;
}

// The top-left w x h RGBA pixels of the back buffer (the screen target a frame is drawn into)
// with their alpha, which -capture makes opaque; empty without one.
inline std::vector<uint8_t> ReadBackBuffer(int w, int h) {
  std::vector<uint8_t> pixels;
  int format = 0;
  if (uint8_t* p = Graphics_GrabScreen(0, 0, w, h, &format)) {
    if (format == kGpuFormatRGBA8) pixels.assign(p, p + size_t(w) * size_t(h) * 4);
    MemFree(p);
  }
  return pixels;
}

}  // namespace gametest
