/*
 * Starts the runner in-process from a command line built here, ticks its main loop frame by frame,
 * and lets a test enter compiled scripts and built-ins directly. The constructor sets process-wide
 * runner, audio and clock state that the destructor takes down again, so one run must end before
 * the next begins. Script exceptions are caught at this edge and become non-fatal gtest failures,
 * so the calling test carries on and learns the outcome from Loaded, Step or the returned value.
 */
#include "testing/GameRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>

#include "audio/AudioSystem.h"
#include "audio/al/Device.h"
#include "input/IO.h"
#include "library/file/LoadSave.h"
#include "os/Timing.h"
#include "runner/CommandLine.h"
#include "runner/Runner.h"
#include "runner/loop/MainLoop.h"
#include "runner/loop/RecordedRun.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/objects/ZQObject.h"
#include "script/Code.h"
#include "script/CompiledCode.h"
#include "script/FunctionTable.h"
#include "script/InstanceDirectory.h"
#include "script/ScriptCall.h"
#include "script/ScriptException.h"
#include "script/Variables.h"

namespace {

CGameRun* g_running = nullptr;

// Sound is mixed (audio groups load and play as in a real run) but goes nowhere.
ALCdevice_struct* NullOutput() { return new ALCdevice_null(); }

// A script may throw a plain value as well as an error struct; the struct gives its message,
// another value its text form.
std::string ExceptionText(const ZQKFLException& e) {
  if (e.IsErrorStruct()) return e.MemberText("message");
  CTextForm text;
  text.Append(e.Value());
  return text.Text();
}

// Read once per process: setting the variable later has no effect, and an empty value still counts
// as on, since only its presence is tested.
bool CollectEveryFrame() {
  static const bool on = std::getenv("KF_TEST_COLLECT_EVERY_FRAME") != nullptr;
  return on;
}
}  // namespace

// The early returns below leave m_loaded false, and the destructor still does the full teardown,
// because the constructor has completed.
CGameRun::CGameRun(const std::string& dataFile, const std::vector<std::string>& options) {
  if (g_running) ADD_FAILURE() << "only one CGameRun may exist at a time";
  g_running = this;
  // As the executable's pass would run it; the frame limit lies beyond any test.
  std::vector<std::string> args = {"marrowkeel", "-game", std::filesystem::absolute(dataFile).string(), "-frames",
                                   "1000000000"};
  args.insert(args.end(), options.begin(), options.end());
  // The pointers lead into the strings of args, so they are taken only after the last insert;
  // growing args later would leave them dangling.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  Runner_CommandLine() = Runner_BuildCommandLine(static_cast<int>(argv.size()), argv.data());
  // Restart and game file state is process-wide, so it is cleared before parsing lest an earlier
  // run's values show through.
  Runner_ClearRestart();
  Runner_GameFile().clear();
  ParseCommandLine(Runner_CommandLine().c_str());
  LoadSave_SetGameDirectory(Runner_GameDirectory());
  Audio_SetDeviceFactory(NullOutput);
  if (!Runner_InitModules()) {
    ADD_FAILURE() << "the runner's modules did not start";
    return;
  }
  // The clock, capture and recording options apply as they would in a real run.
  if (!RecordedRun_Prepare()) {
    ADD_FAILURE() << "the runner refused the options of this run";
    return;
  }
  InitGame();
  m_loaded = Runner_IsRunning();
  EXPECT_TRUE(m_loaded) << dataFile << " did not get to its first room";
}

// The game ends before the modules it runs on. The device factory and both fixed clocks are reset
// too, or the next run in this process would inherit them.
CGameRun::~CGameRun() {
  Game_End();
  Runner_Shutdown();
  Runner_FreeAll();
  Runner_ReleasePass();
  Audio_SetDeviceFactory(nullptr);
  GameClock_SetFixed(false);
  Audio_SetFixedClock(false);
  g_running = nullptr;
}

// m_frames counts completed frames, so it is also the zero-based number of the frame in progress:
// after three good frames, an exception in the fourth is reported as frame 3. A count of zero runs
// nothing and answers true.
bool CGameRun::Step(int frames) {
  for (int i = 0; i < frames; ++i) {
    // Tested before each frame, so a game that ends during the last requested frame is noticed by
    // the next Step.
    if (!Runner_IsRunning()) {
      ADD_FAILURE() << "the game has ended after " << m_frames << " frames";
      return false;
    }
    // The unguarded tick lets script exceptions out to this handler; C++ exceptions of other types
    // pass through to the test.
    try {
      IO_CopyToPrevious();
      MainLoop_TickUnguarded();
      // By hand: everything no root holds is freed at each frame's end, so that a test keeping a
      // struct only in a C++ value across frames fails every time, not when the collector's
      // thread happens to sweep first.
      if (CollectEveryFrame()) GC_CollectAll();
    } catch (const ZQKFLException& e) {
      // The long message names the event and object; the call stack follows it.
      ADD_FAILURE() << "a script exception escaped frame " << m_frames << ": " << ExceptionText(e)
                    << (e.IsErrorStruct() ? std::string("\n") + e.MemberText("longMessage") : std::string());
      return false;
    }
    ++m_frames;
  }
  return true;
}

CHeldValue CGameRun::Call(const char* name, std::vector<RValue> args, ZQObjectBase* self) {
  CHeldValue result;
  CScript* script = Script_GetByIndex(Script_FindIndexByName(name));
  if (!script || !script->m_pCompiled || !script->m_pCompiled->m_script) {
    ADD_FAILURE() << "the game has no compiled script " << name;
    return result;
  }
  // Compiled code takes an array of pointers to its arguments; args must not grow while these are
  // in use.
  std::vector<RValue*> pointers;
  for (RValue& a : args) pointers.push_back(&a);
  auto* s = reinterpret_cast<CInstance*>(self ? self : g_pGlobal);
  try {
    script->m_pCompiled->m_script(s, s, result.Get(), static_cast<int>(pointers.size()), pointers.data());
  } catch (const ZQKFLException& e) {
    ADD_FAILURE() << "a script exception escaped " << name << ": " << ExceptionText(e);
  }
  // Reached after a caught script exception too, so the arguments are released whether or not the
  // script finished.
  for (RValue& a : args) RValue_Destroy(&a);
  return result;
}

// Self and other are both the global object. An unknown name skips the call but still reaches the
// release of the arguments.
CHeldValue CGameRun::Builtin(const char* name, std::vector<RValue> args) {
  CHeldValue result;
  const int32_t index = Function_FindBuiltin(name);
  if (index < 0) {
    ADD_FAILURE() << "no built-in " << name;
  } else {
    try {
      std::vector<RValue*> pointers;
      for (RValue& a : args) pointers.push_back(&a);
      auto* global = reinterpret_cast<CInstance*>(g_pGlobal);
      CallBuiltinByIndex(global, global, result.Get(), static_cast<int>(pointers.size()), index, pointers.data());
    } catch (const ZQKFLException& e) {
      ADD_FAILURE() << "a script exception escaped " << name << "(): " << ExceptionText(e);
    }
  }
  for (RValue& a : args) RValue_Destroy(&a);
  return result;
}

// A slot can exist for a name that holds no value yet; its kind is then VALUE_UNSET and the answer
// is null. The pointer is the global object's own slot, not a copy, so the caller must not destroy
// it.
const RValue* CGameRun::Global(const char* name) const {
  if (!g_pGlobal) return nullptr;
  const RValue* slot = g_pGlobal->FindSlotByName(name);
  return slot && RValue_GetKind(slot) != VALUE_UNSET ? slot : nullptr;
}

std::vector<ZQObjectBase*> CGameRun::Instances(const char* objectName) const {
  IInstanceDirectory* directory = Script_GetInstanceDirectory();
  if (!directory) return {};
  int32_t object = -1;
  // An index without a name is passed over rather than ending the search. The first match stops
  // the loop, so the lowest index wins; with no match object stays -1 and the result is empty.
  for (int32_t o = 0; o < kScriptIndexBase && object < 0; ++o) {
    const char* n = directory->ObjectName(o);
    if (n && std::strcmp(n, objectName) == 0) object = o;
  }
  // The visitor is a plain function pointer, so its lambda cannot capture; what it needs travels
  // through the user pointer.
  struct Search {
    IInstanceDirectory* directory;
    std::vector<ZQObjectBase*> found;
  } search{directory, {}};
  if (object >= 0)
    directory->ForEachObjectInstance(
        object,
        [](void* user, ZQObjectBase* instance) {
          auto* s = static_cast<Search*>(user);
          // An instance counts as live when none of the mask's bits is set.
          if (!(s->directory->InstanceFlags(instance) & kInstanceAliveMask)) s->found.push_back(instance);
          return true;
        },
        &search);
  return search.found;
}
