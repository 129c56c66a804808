// The video built-ins: each reads its arguments and hands them to the player.
#include "audio/video/Video.h"
#include "runtime/ArgGet.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"

namespace {

// The shared signature of the function table. Only result and args have names, and either may go
// unused in a given body.
#define BUILTIN(name) \
  void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, int, [[maybe_unused]] RValue* args)

BUILTIN(F_Open) {
  const char* name = ArgGetString(args, 0);
  Video_Open(name);
  // The result is 0 even when the open failed; a script learns the outcome from video_get_status
  // or the events.
  RValue_ResultReal(result, 0);
}
BUILTIN(F_Close) {
  Video_Close();
  RValue_ResultReal(result, 0);
}
BUILTIN(F_Draw) {
  // The player fills plain doubles first; they are then copied into the three elements of the
  // result array: status, surface and a third value.
  double values[3];
  Video_Draw(values);
  RValue* out = RValue_ResultRealArray(result, 3);
  for (int i = 0; i < 3; ++i) RValue_SetReal(&out[i], values[i]);
}
BUILTIN(F_Pause) {
  Video_Pause();
  RValue_ResultReal(result, 0);
}
BUILTIN(F_Resume) {
  Video_Resume();
  RValue_ResultReal(result, 0);
}
BUILTIN(F_SeekTo) {
  // The position is in milliseconds.
  Video_SeekTo(ArgGetReal(args, 0));
  RValue_ResultReal(result, 0);
}
BUILTIN(F_SetVolume) {
  Video_SetVolume(ArgGetReal(args, 0));
  RValue_ResultReal(result, 0);
}
BUILTIN(F_GetVolume) { RValue_ResultReal(result, Video_GetVolume()); }
BUILTIN(F_EnableLoop) {
  // Strictly above 0.5 is true, so 0.5 itself turns looping off and 0.6 turns it on.
  Video_EnableLoop(ArgGetReal(args, 0) > 0.5);
  RValue_ResultReal(result, 0);
}
BUILTIN(F_IsLooping) { RValue_ResultReal(result, Video_IsLooping() ? 1 : 0); }
BUILTIN(F_GetDuration) { RValue_ResultReal(result, Video_GetDuration()); }
BUILTIN(F_GetPosition) { RValue_ResultReal(result, Video_GetPosition()); }
BUILTIN(F_GetStatus) { RValue_ResultReal(result, Video_GetStatus()); }
// A constant that does not depend on the player or on an open file.
BUILTIN(F_GetFormat) { RValue_ResultReal(result, 0); }

}  // namespace

// The last number is the argument count. It must be 1 for each function that reads args[0].
void Builtins_Register_Video() {
  Function_Add("video_open", F_Open, 1);
  Function_Add("video_close", F_Close, 0);
  Function_Add("video_draw", F_Draw, 0);
  Function_Add("video_pause", F_Pause, 0);
  Function_Add("video_resume", F_Resume, 0);
  Function_Add("video_get_duration", F_GetDuration, 0);
  Function_Add("video_get_position", F_GetPosition, 0);
  Function_Add("video_get_status", F_GetStatus, 0);
  Function_Add("video_get_format", F_GetFormat, 0);
  Function_Add("video_is_looping", F_IsLooping, 0);
  Function_Add("video_get_volume", F_GetVolume, 0);
  Function_Add("video_set_volume", F_SetVolume, 1);
  Function_Add("video_enable_loop", F_EnableLoop, 1);
  Function_Add("video_seek_to", F_SeekTo, 1);
}
