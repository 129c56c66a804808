// What the debug overlay draws from other modules: the mixer's log, the audio sources, the
// frame interval and the object names.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/AudioEngine.h"
#include "audio/AudioSystem.h"
#include "audio/OggAudio.h"
#include "audio/al/Mixer.h"
#include "graphics/texture/TextureLoadManager.h"
#include "input/overlay/DebugOverlay.h"
#include "library/MiscBuiltins.h"
#include "runtime/values/RValue.h"
#include "runner/instances/CObjectClass.h"
#include "runner/datafile/DataFile.h"
#include "runner/events/EventPasses.h"
#include "runner/loop/GameStep.h"
#include "runner/Runner.h"

namespace {

// Packs the overlay's callback and its user pointer into one object, because the mixer's log
// passes a single void* through to its visitor.
struct BlockVisit {
  void (*visit)(const DebugMixBlock& block, int index, void* user);
  void* user;
};

// Wraps the caller's visitor in a second one that turns each log record into the overlay's own
// block type. The pair lives on this stack frame, so the visits have to happen before
// MixBlockLog_Visit returns.
void VisitMixBlocks(void (*visit)(const DebugMixBlock&, int, void*), void* user) {
  BlockVisit v{visit, user};
  MixBlockLog_Visit(
      [](const MixBlockRecord& r, int32_t i, void* u) {
        const auto* bv = static_cast<const BlockVisit*>(u);
        // The block is a temporary, so a visitor must copy what it wants to keep.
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
  // The snapshot is released here, after the last visit; an early return from the loop would have
  // to release it too.
  FreeHeldBlock(&records);
}

// Null means the index is out of range and an empty string means a gap. With five slots and number
// 3 missing, 3 gives "" and 5 gives null, so a caller can walk upwards until null without stopping
// at gaps.
const char* ObjectName(int32_t index) {
  if (index < 0 || index >= Object_Count()) return nullptr;
  return Object_Exists(index) ? Object_GetName(index) : "";
}

const char* GameVersionText() {
  const LoadedGameData& game = DataFile_Game();
  if (!game.header.loaded) return nullptr;
  // One static buffer serves all calls: the returned pointer stays valid, but the next call
  // rewrites its text. snprintf cuts a long game name to fit.
  static char text[256];
  const int32_t* v = game.options.version;  // major, minor, build, revision
  std::snprintf(text, sizeof text, " - v%d.%d.%d.%d %s", v[0], v[1], v[3], v[2],
                game.header.gameName ? game.header.gameName : "");
  return text;
}

// The game data file's strings, for the console's completion.
const char* DataString(int32_t index) {
  // Follows ObjectName's convention: null past either end, "" for an entry without text. The sign
  // is tested before the cast, since a negative index would turn into a huge size_t.
  const auto& strings = DataFile_Game().strings;
  if (index < 0 || size_t(index) >= strings.size()) return nullptr;
  return strings[size_t(index)].text ? strings[size_t(index)].text : "";
}

constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

}  // namespace

void Audio_DrawSyncGroupDebug() {
  if (Audio_IsDisabled() || !Audio_IsInitialised()) return;
  const float h = DebugText_LineHeight();
  // A negative count is raised to 0 first, as converting it to size_t would ask for an enormous
  // vector.
  std::vector<SyncGroupDebugTrack> tracks(size_t(std::max(ZQAL_SyncGroupDebugTrackCount(), 0)));
  SyncGroupDebugInfo info{};
  // A non-zero result means there are no details to show, so only the group count is drawn; info
  // starts zeroed, which keeps that count defined even if the call fills nothing in.
  if (ZQAL_SyncGroupDebugInfo(&info, tracks.data(), int32_t(tracks.size())) != 0) {
    DebugText_DrawOutlined(10, 100, kBlack, kWhite, "Audio Sync Count %d", info.groupCount);
    return;
  }
  DebugText_DrawOutlined(10, 100, kBlack, kWhite, "Audio Sync Count %d Debug %d, %d channels, %d fails",
                         info.groupCount, info.index, info.trackCount, info.restarts);
  float y = 100 + 2 * h;
  for (int32_t i = 0; i < info.queued; ++i) {
    // Boxes are 100 wide with a gap of 5, so the third (i = 2) starts at x 220.
    const float x = 10 + 105.0f * float(i);
    DebugDraw_FilledRect(x, y, 100, h, kWhite);
    // The marker runs across the first box only: progress 0.25 puts it at x 35, and the clamp
    // keeps it between 10 and 110.
    if (i == 0) DebugDraw_FilledRect(10 + 100 * std::clamp(info.progress, 0.0f, 1.0f), y, 1, h, 0xFF0000FFu);
  }
  DebugText_DrawOutlined(10, y, kBlack, kWhite, "%d buffers queued", info.queued);
  y += 2 * h;
  // The reported track count need not match the size the vector was given, so the smaller one
  // bounds the loop.
  const int32_t shown = std::min<int32_t>(info.trackCount, int32_t(tracks.size()));
  for (int32_t j = 0; j < shown; ++j) {
    const SyncGroupDebugTrack& t = tracks[size_t(j)];
    uint32_t colour = kWhite;
    // The state belongs to the whole group, so rows can differ in colour only in state 1, where
    // each track's own total decides. Other values stay white.
    switch (info.sourceState) {
      case 0: colour = 0xFF00FFFFu; break;
      case 1: colour = t.total > 0 ? 0xFF00FF00u : 0xFF0000FFu; break;  // ready once its decoder has data
      case 2: colour = 0xFFFF0000u; break;
      case 3: colour = 0xFFFF00FFu; break;
    }
    DebugText_DrawOutlined(10, y, kBlack, colour, "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)",
                           t.index, t.name ? t.name : "NULL", static_cast<long long>(t.total), t.channels, t.rate,
                           static_cast<long long>(t.length), static_cast<long long>(info.position));
    y += h;
  }
}

// Measures the names first and draws second, so that the status column clears the widest one. A
// widest name of 250 gives a column of 270 and statuses at x 280; short names leave it at 200.
void TextureGroup_DrawDebugInfo() {
  const float h = DebugText_LineHeight();
  const int count = TextureGroup_Count();
  int32_t column = 200;
  for (int i = 0; i < count; ++i)
    column = std::max(column, DebugText_Width(TextureGroup_Get(i)->name.c_str(), -1) + 20);
  DebugText_DrawOutlined(10, 100, kBlack, kWhite, "Texture Group Info");
  float y = 100 + 2 * h;
  DebugText_DrawOutlined(10, y, kBlack, kWhite, "Name:");
  DebugText_DrawOutlined(float(column + 10), y, kBlack, kWhite, "Status:");
  for (int i = 0; i < count; ++i) {
    const TextureGroup* g = TextureGroup_Get(i);
    // rfind from position 0 matches only at the start of the name. The skip comes before y
    // advances, so a hidden group leaves no blank row.
    if (g->name.rfind("__ZQ__", 0) == 0) continue;
    static const char* const kStatus[] = {"Unloaded", "Loading", "Loaded", "Fetched"};
    const int status = TextureGroup_GetStatus(i);
    y += h;
    DebugText_DrawOutlined(10, y, kBlack, kWhite, "%s", g->name.c_str());
    // The range check guards the four-entry table against any other status.
    DebugText_DrawOutlined(float(column + 10), y, kBlack, kWhite, "%s",
                           status >= 0 && status <= 3 ? kStatus[status] : "Unknown");
  }
}

// Installs the overlay's own hooks first, then fills in these entries through a reference to the
// live table, so they are in force at once.
void Runner_LinkOverlay(uint32_t optionFlags) {
  DebugOverlay_InstallHooks();
  DebugOverlayHooks& h = DebugOverlay_Hooks();
  h.visitMixBlocks = VisitMixBlocks;
  h.visitSources = VisitSources;
  h.drawSyncGroup = Audio_DrawSyncGroupDebug;
  h.drawTextureGroups = TextureGroup_DrawDebugInfo;
  h.objectName = ObjectName;
  h.dataString = DataString;
  h.gameVersionText = GameVersionText;
  // A debug button's function runs in the next asynchronous-event pass, on the global struct.
  h.deferCall = [](const RValue* callable) {
    RValue zero;  // a button's call has no argument text: it gets 0
    RValue_SetReal(&zero, 0);
    Async_QueueMethodCall(callable, &zero);
  };
  h.frameIntervalMicros = Game_DeltaTime;
  // Has to come before the option flags are applied below, or the reset would discard them.
  DebugOverlay_ResetState();  // nothing carries over from an earlier run in this process
  // -debug opens the FPS window, collapsed; -audiodebug adds the audio window.
  if (optionFlags) {
    DebugOverlayState& o = DebugOverlay_State();
    // Assigns the starting windows, then the next line adds every option bit. With options 0x3,
    // flags becomes 0x40000003 while collapsed stays 0x40000002, so the added bit is not marked
    // collapsed.
    if (optionFlags & 0x2u) o.flags = 0x40000002u, o.collapsed = 0x40000002u;
    o.flags |= optionFlags;
  }
}
