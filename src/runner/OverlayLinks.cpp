// What the debug overlay draws from other modules: the mixer's log, the audio sources, the
// frame interval and the object names.
#include <cstdio>

#include "audio/AudioEngine.h"
#include "audio/AudioSystem.h"
#include "audio/al/Mixer.h"
#include "input/DebugOverlay.h"
#include "library/MiscBuiltins.h"
#include "runtime/RValue.h"
#include "runner/CObjectClass.h"
#include "runner/DataFile.h"
#include "runner/EventPasses.h"
#include "runner/GameStep.h"
#include "runner/Runner.h"

namespace {

struct BlockVisit {
  void (*visit)(const DebugMixBlock& block, int index, void* user);
  void* user;
};

void VisitMixBlocks(void (*visit)(const DebugMixBlock&, int, void*), void* user) {
  BlockVisit v{visit, user};
  MixBlockLog_Visit(
      [](const MixBlockRecord& r, int32_t i, void* u) {
        const auto* bv = static_cast<const BlockVisit*>(u);
        bv->visit({r.block, r.frames, r.channels, r.bytesPerSample}, i, bv->user);
      },
      &v);
}

void VisitSources(void (*visit)(const DebugAudioSource&, void*), void* user) {
  int32_t count = 0;
  AudioSourceInfo* records = Audio_GetSourceSnapshot(&count);
  for (int32_t i = 0; i < count; ++i) {
    const AudioSourceInfo& s = records[i];
    visit({s.sourceId, s.bufferId, s.bufferName, s.buffersProcessed, s.buffersQueued, s.gain, s.sampleOffset,
           s.state},
          user);
  }
  FreeHeldBlock(&records);
}

const char* ObjectName(int32_t index) {
  if (index < 0 || index >= Object_Count()) return nullptr;
  return Object_Exists(index) ? Object_GetName(index) : "";
}

const char* GameVersionText() {
  const LoadedGameData& game = DataFile_Game();
  if (!game.header.loaded) return nullptr;
  static char text[256];
  const int32_t* v = game.options.version;  // major, minor, build, revision
  std::snprintf(text, sizeof text, " - v%d.%d.%d.%d %s", v[0], v[1], v[3], v[2],
                game.header.gameName ? game.header.gameName : "");
  return text;
}

// The game data file's strings, for the console's completion.
const char* DataString(int32_t index) {
  const auto& strings = DataFile_Game().strings;
  if (index < 0 || size_t(index) >= strings.size()) return nullptr;
  return strings[size_t(index)].text ? strings[size_t(index)].text : "";
}

}  // namespace

void Runner_LinkOverlay(uint32_t optionFlags) {
  DebugOverlay_InstallHooks();
  DebugOverlayHooks& h = DebugOverlay_Hooks();
  h.visitMixBlocks = VisitMixBlocks;
  h.visitSources = VisitSources;
  h.objectName = ObjectName;
  h.dataString = DataString;
  h.gameVersionText = GameVersionText;
  // A debug button's function runs in the next asynchronous-event pass, on the global struct.
  h.deferCall = [](const RValue* callable) {
    RValue none;
    RValue_SetUndefined(&none);
    Async_QueueMethodCall(callable, &none);
  };
  h.frameIntervalMicros = Game_DeltaTime;
  // -debug opens the FPS window, collapsed; -audiodebug adds the audio window.
  if (optionFlags) {
    DebugOverlayState& o = DebugOverlay_State();
    if (optionFlags & 0x2u) o.flags = 0x40000002u, o.collapsed = 0x40000002u;
    o.flags |= optionFlags;
  }
}
