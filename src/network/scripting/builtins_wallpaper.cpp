// wallpaper_set_config: checks that it was given an array and hands it to the settings.
#include "network/scripting/Wallpaper.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

void F_WallpaperSetConfig(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1 || RValue_GetKind(args) != VALUE_ARRAY || !args->m_pArray) {
    ReportRuntimeErrorText("Error in LiveWallpaper config definition. Expected array.");
    return;
  }
  Wallpaper_SetConfig(args->m_pArray);
}

}  // namespace

void InitWallpaperFunctions() { Function_Add("wallpaper_set_config", F_WallpaperSetConfig, 1); }
