#pragma once
// Registers the run-time sprite built-ins once per test binary; a scratch game bundle and
// save area on the null graphics device; calling a built-in by name for its raw result.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "drawing/sprites/CSprite.h"
#include "drawing/sprites/SpriteBuiltins.h"
#include "graphics/Graphics.h"
#include "graphics/display/Display.h"
#include "graphics/texture/TextureLoadManager.h"
#include "library/file/LoadSave.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"

inline void RegisterSpriteRuntimeOnce() {
  static const bool registered = [] {
    Builtins_Register_SpriteRuntime();
    return true;
  }();
  (void)registered;
}

// root/game is the bundle and root/save the save area of a game named `game`, one per test;
// graphics run on the null device.
class SpriteFileSandbox {
 public:
  bool Open(const char* game) {
    root_ = std::filesystem::temp_directory_path() /
            (std::string("kf_") + game + "_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "game");
    std::filesystem::create_directories(root_ / "save");
    ::setenv("KILNFORGE_SAVE_DIR", (root_ / "save").c_str(), 1);
    LoadSave_SetGameDirectory((root_ / "game").c_str());
    LoadSave_SetGame(game, false, false);
    SavePrePend_Reset();
    Display_SetDeviceChoice(DisplayDeviceChoice::kNull);
    return Graphics_Init(nullptr, 64, 48, 0);
  }
  void Close() {
    Sprite_Reset();
    Texture_FreeEverything();
    Graphics_Shutdown();
    Display_SetDeviceChoice(DisplayDeviceChoice::kOpenGL);
    ::unsetenv("KILNFORGE_SAVE_DIR");
    SavePrePend_Reset();
    std::filesystem::remove_all(root_);
  }
  const std::filesystem::path& Root() const { return root_; }

 private:
  std::filesystem::path root_;
};

// The raw result of a built-in called with these arguments (released afterwards).
inline RValue CallSpriteBuiltin(const char* name, std::vector<RValue> args) {
  const char* n = nullptr;
  TRoutine f = nullptr;
  int32_t count = 0;
  Function_GetInfo(Function_FindBuiltin(name), &n, &f, &count);
  RValue result;
  RValue_SetUndefined(&result);
  EXPECT_NE(f, nullptr) << name;
  if (f) f(result, nullptr, nullptr, int(args.size()), args.data());
  for (RValue& a : args) RValue_Destroy(&a);
  return result;
}
