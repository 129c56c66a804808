#include "runner/Runner.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "animation/AnimCurve.h"
#include "animation/AnimationBuiltins.h"
#include "animation/AssetLookup.h"
#include "animation/Camera.h"
#include "animation/MotionGrid.h"
#include "animation/Path.h"
#include "animation/Sequence.h"
#include "drawing/fonts/Font.h"
#include "drawing/fonts/TextLayout.h"
#include "drawing/fonts/FontBuiltins.h"
#include "layers/LayerBuiltins.h"
#include "layers/Particles.h"
#include "physics/PhysicsBuiltins.h"
#include "network/NetworkServices.h"
#include "network/ReliableUdp.h"
#include "network/SocketTable.h"
#include "network/scripting/NetworkBuiltins.h"
#include "network/scripting/Wallpaper.h"
#include "runner/datafile/CodeLinks.h"
#include "runner/datafile/ParticleChunks.h"
#include "animation/TimeSource.h"
#include "audio/AudioSystem.h"
#include "audio/video/Video.h"
#include "graphics/texture/TextureDraw.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/gl/GLDevice.h"
#include "drawing/sprites/CSprite.h"
#include "drawing/DrawBuiltins.h"
#include "drawing/sprites/SpriteBuiltins.h"
#include "runner/builtins/ObjectRoomBuiltins.h"
#include "runner/links/SkeletonLinks.h"
#include "runner/datafile/SpriteChunk.h"
#include "runner/datafile/FontChunks.h"
#include "layers/Background.h"
#include "runner/datafile/BackgroundChunk.h"
#include "runner/datafile/TextureChunks.h"
#include "runner/datafile/SequenceChunk.h"
#include "runner/sequence/SequenceBuiltins.h"
#include "runner/sequence/SequenceDriven.h"
#include "runner/StopSignals.h"
#include "runner/links/DebuggerHost.h"
#include "script/DebugInfo.h"
#include "script/Debugger.h"
#include "graphics/display/Display.h"
#include "graphics/shader/Effects.h"
#include "graphics/display/DisplayModes.h"
#include "graphics/image/GifRecord.h"
#include "graphics/Graphics.h"
#include "graphics/state/RenderState.h"
#include "graphics/vertex/Primitives2D.h"
#include "graphics/GraphicsBuiltins.h"
#include "graphics/surface/Surface.h"
#include "datafile/Format.h"
#include "graphics/shader/Shader.h"
#include "graphics/vertex/VertexBatch.h"
#include "graphics/vertex/VertexBuffer.h"
#include "graphics/vertex/VertexFormat.h"
#include "graphics/display/ViewMapping.h"
#include "input/EmbeddedImages.h"
#include "input/dialogs/ErrorDialog.h"
#include "input/overlay/DebugOverlay.h"
#include "input/dialogs/Dialogs.h"
#include "input/gamepad/Gamepad.h"
#include "input/Gestures.h"
#include "input/KeyboardBuiltins.h"
#include "input/VirtualKeys.h"
#include "input/IO.h"
#include "input/OSServices.h"
#include "input/ServiceBuiltins.h"
#include "library/AsyncRequests.h"
#include "library/extension/Extension.h"
#include "library/extension/ExternalCall.h"
#include "library/values/MethodValues.h"
#include "library/file/FileBuiltins.h"
#include "library/buffer/BufferTable.h"
#include "library/ds/DS_Registry.h"
#include "library/http/Http.h"
#include "library/LibraryConsole.h"
#include "library/LibraryBuiltins.h"
#include "library/file/LoadSave.h"
#include "library/MiscBuiltins.h"
#include "library/extension/RunnerInterface.h"
#include "os/HostWindow.h"
#include "os/Timing.h"
#include "runner/builtins/BuiltinVariables.h"
#include "runner/builtins/GameBuiltins.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/rooms/CRoom.h"
#include "runner/collision/Collision.h"
#include "runner/CommandLine.h"
#include "runner/Crash.h"
#include "runner/datafile/DataFile.h"
#include "runner/events/EventDispatch.h"
#include "runner/loop/FrameWatchdog.h"
#include "runner/loop/GameStep.h"
#include "runner/loop/InputStages.h"
#include "runner/saves/Highscore.h"
#include "runner/loop/MainLoop.h"
#include "runner/loop/MainWindow.h"
#include "runner/ManagedRollback.h"
#include "runner/PlatformSupport.h"
#include "runner/loop/RecordedRun.h"
#include "runner/rooms/RoomDraw.h"
#include "runner/rooms/RoomLists.h"
#include "runner/loop/RunCommands.h"
#include "runner/saves/SaveGame.h"
#include "runner/Splash.h"
#include "runner/events/Timeline.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/JobManager.h"
#include "runtime/RuntimeHooks.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/objects/ZQObject.h"
#include "script/Code.h"
#include "script/CompiledCode.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/InstanceDirectory.h"
#include "script/LanguageRuntime.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RefArray.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "script/Profiler.h"
#include "script/ScriptException.h"
#include "script/VM.h"
#include "script/VariableNames.h"
#include "script/Variables.h"

namespace {

constexpr int kVersionMajor = 1, kVersionMinor = 0, kVersionBuild = 0, kVersionRevision = 0;

// A graphics device that cannot start on this machine's driver ends the process with this code.
constexpr int32_t kExitNoGraphicsDevice = 4;

int32_t g_exitCode = 0;
bool g_headless = false;
bool g_endProcess = false;  // the pass cannot go on (no game file while headless)
HostWindow* g_window = nullptr;
bool g_gameLoaded = false;
int64_t g_startWallClock = 0;
bool g_extensionsStarted = false;  // init functions run once per game, not again on a restart

void LogSink(LoadConsole console, const char* text) {
  switch (console) {
    case LoadConsole::Loader: LoaderConsole_Printf("%s", text); break;
    case LoadConsole::Diagnostic: DiagnosticConsole_Write(text); break;
    case LoadConsole::Output: OutputConsole_Write(text); break;
  }
}

void ReportText(const char* text) { ReportRuntimeErrorText(text); }

// The running room's speed, which room_speed may have changed.
int32_t CurrentRoomSpeed() {
  const CRoomInstanceLists* room = Room_Current();
  return room ? room->m_speed : 0;
}

// The library's built-ins reach events and the frame timer through these.
void InstallLibraryHooks() {
  static const MiscEventHooks events{
      [](CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
        if (objectIndex < 0)
          Event_Perform(self, other, type, subtype);
        else
          Event_PerformAsObject(self, other, objectIndex, type, subtype);
      },
      [](int32_t* objectIndex, int32_t* type, int32_t* subtype) {
        if (g_CurrentEventType < 0) return false;
        *objectIndex = g_CurrentEventObject;
        *type = g_CurrentEventType;
        *subtype = g_CurrentEventSubtype;
        return true;
      },
      [](int32_t objectIndex) { return Object_Exists(objectIndex); },
      [](int32_t objectIndex) {
        const CObjectClass* o = Object_Find(objectIndex);
        return o ? o->m_parentIndex : -1;
      },
      [](CInstance* self, int32_t n) { return self && self->m_kind == OBJECT_KIND_INSTANCE ? self->GetAlarm(n) : -1; },
      [](CInstance* self, int32_t n, int32_t value) {
        if (self && self->m_kind == OBJECT_KIND_INSTANCE) self->SetAlarm(n, value);
      }};
  Misc_SetEventHooks(&events);
  Misc_SetFrameTimerHooks([](double fps) { FrameTimer_SetRate(Game_SpeedTimer(), fps); },
                          [] { return FrameTimer_GetFps(Game_SpeedTimer()); });
  // What debug_event("ResourceCounts") reports of the modules the library does not link.
  Misc_SetResourceStats("mpGrid", MPGrid_Count);
  Misc_SetResourceCounter("surfaceCount", [] { return static_cast<int32_t>(Surface_Count()); });
  Misc_SetResourceCounter("timeSourceCount", [] { return static_cast<int32_t>(TimeSource_Count()); });
  Misc_SetResourceCounter("spriteCount", Sprite_CountUsed);
  Misc_SetResourceCounter("pathCount", Path_Count);
  Misc_SetResourceCounter("fontCount", [] {
    int32_t live = 0;
    for (int32_t i = 0; i < Font_Count(); ++i) live += Font_Exists(i) ? 1 : 0;
    return live;
  });
  Misc_SetResourceCounter("roomCount", [] { return static_cast<int32_t>(DataFile_Game().rooms.size()); });
  Misc_SetResourceCounter("timelineCount", TimeLine_CountExisting);
}

// What the sprite drawing built-ins read of the calling instance and the room.
static void Runner_InstallDrawAccess() {
  DrawInstanceAccess access;
  access.instance = [](CInstance* self, int32_t* sprite, SpriteInstanceDraw* d) {
    if (reinterpret_cast<ZQObjectBase*>(self)->m_kind != OBJECT_KIND_INSTANCE) return false;
    *sprite = self->m_spriteIndex;
    *d = {self->m_x, self->m_y, self->m_imageXscale, self->m_imageYscale, self->m_imageAngle, self->m_imageBlend,
          self->m_imageAlpha, self->GetImageIndex()};
    return true;
  };
  access.roomSize = [](int32_t* w, int32_t* h) {
    const CRoomInstanceLists* room = Room_Current();
    if (!room) return false;
    *w = room->m_width, *h = room->m_height;
    return true;
  };
  access.currentView = [] { return Room_CurrentView(); };
  Draw_SetInstanceAccess(access);
}

// Binds the loaded records to the code, variable and script tables, and makes the global
// object and the collector's roots.
bool LinkLoadedGame() {
  const LoadedGameData& game = DataFile_Game();
  std::vector<CodeLoadEntry> code;
  code.reserve(game.code.size());
  for (const CodeRecord& c : game.code) code.push_back({c.name, c.byteCode, c.length});
  bool ok = Code_LoadTable(code.data(), static_cast<int32_t>(code.size()));
  const int32_t globals = std::max<int32_t>(16, static_cast<int32_t>(game.variables.globalCount));
  const int32_t members = std::max<int32_t>(64, static_cast<int32_t>(game.variables.instanceCount));
  GC_Init();
  GC_SetNewObjectGeneration(4);
  Code_Variable_Init(globals, members);
  Code_Variable_InstallResolver();
  Script_SetMemberCount(members);
  GC_InitRoots(Variable_CreateGlobalObject(globals));
  // Swept objects are freed on their own thread from here on, not inside the frame.
  GC_StartThread();
  GC_SetNewObjectGeneration(0);
  Script_InstallRuntimeHooks();
  ScriptObject_Init();
  TimeSource_Init();
  if (!AnimCurve_Load(game.curves.data(), static_cast<int32_t>(game.curves.size()))) ok = false;
  Script_SetGenericMethodInvoker(ScriptObject_InvokeMethod);
  ZQObject_SetMemberNameResolver(Code_Variable_GetName);
  Instance_InstallDirectory();
  InstallLibraryHooks();
  Instance_SetNextId(static_cast<int32_t>(game.header.nextInstanceId));
  OS_SetConfigName(game.header.configName);
  GUI_ResetSettings();
  ok = Object_Load(game) && ok;
  TimeLine_Init();
  ok = TimeLine_Load(game) && ok;
  std::vector<ScriptLoadEntry> scripts;
  scripts.reserve(game.scripts.size());
  for (const ScriptRecord& s : game.scripts)
    scripts.push_back({s.present ? s.name : nullptr, s.codeIndex, s.constructor});
  ok = Script_Load(scripts.data(), static_cast<int32_t>(scripts.size())) && ok;
  ok = Sequence_LoadGame(game) && Sequence_LoadSpriteSequences(game) && ok;
  Script_SetGlobalScripts(game.globalScripts.data(), static_cast<int32_t>(game.globalScripts.size()));
  Code_ResolveVariableRecords();
  Code_ResolveRecords();
  ok = DataFile_ApplyCodeLinks(game) && ok;
  Room_PrepareCodeTable(game);
  if (game.options.hasSleepMargin && !Runner_Options().sleepMarginGiven)
    Timing_SetSleepMargin(game.options.sleepMargin);
  if (game.ini.hasSleepMargin) Timing_SetSleepMargin(game.ini.sleepMargin);
  if (game.options.hasDrawColour) Draw_SetStartColour(game.options.drawColour);
  Game_SetStopWhenInactive(game.options.Bit(15), [] { return Window_GetSharedBlock().windowActive != 0; });
  Collision_SetCompatibility(game.options.Bit(27));
  // The objects are this game's: an earlier game's query of every instance put none of them in
  // the collision tree, nor keeps their moves there.
  RTree_SetAllInTree(false);
  Error_SetAbortOnAllErrors(game.options.Bit(21));
  g_fCopyOnWrite = game.options.Bit(29);
  Collision_Install();
  Sprite_Install();
  Runner_InstallDrawAccess();
  return ok;
}

void EndGameFromError() { Game_SetPendingRoom(-400); }

// An unhandled script error ends the process where it stands, below frames that never return:
// what the game wrote reaches its files, and nothing is taken apart (the statics' destructors
// would free textures and rooms that the stopped frames still hold).
void ExitAfterUnhandledError(int code) {
  File_CloseAll();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

// EXTN in the header pre-pass: the packages are read and their libraries bound and
// initialised before the window exists.
bool LoadExtensionChunk(CChunkReader& chunk, LoadedGameData& game) {
  ExtensionChunkView view{game.image, game.size, chunk.FileOffset(0), chunk.FileOffset(chunk.Size()),
                          [](void* reader, uint32_t offset) { return static_cast<CChunkReader*>(reader)->Text(offset); },
                          &chunk};
  std::string error;
  if (!Extension_LoadChunk(view, &error)) return chunk.Failed() ? false : chunk.Fail(0, "%s", error.c_str());
  Extension_LoadPackages();
  return true;
}

// The temporary self of init and final functions, freed once the function returns.
const ExtensionInstanceHooks kExtensionInstances{
    [](bool internalObject) -> CInstance* {
      return new CInstance(0, 0, 0, internalObject ? Object_InternalIndex() : 0, false);
    },
    [](CInstance* instance) { GC_FreeObject(instance); }};

void RegisterExtensionBuiltins() {
  if (!DataFile_Game().header.noNativeCalls && !Runner_Options().steam) Builtins_Register_External();
  Builtins_Register_Extensions();
}

}  // namespace

int32_t Runner_GetExitCode() { return g_exitCode; }
void Runner_SetExitCode(int32_t code) { g_exitCode = code; }
bool Runner_IsHeadless() { return g_headless; }

void Runner_AudioUpdate() {
  Audio_Update();
  RecordedRun_AudioFrame();
}
void Runner_InputEndFrame() {
  IO_EndFrame();
  VirtualKeys_Draw();
}

void Runner_ResetRunState() {
  Runner_SetRunning(false);
  Game_SetFrameCount(0);
  Game_SetPendingRoom(-1);
  Game_ResetEndCode();
  g_CurrentEventObject = static_cast<int32_t>(0xFEEEDEAD);
  g_CurrentEventType = -1;
  g_CurrentEventSubtype = -1;
}

bool Runner_InitModules() {
  bool ok = true;
  Exception_Guard([&] {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Sanitizer builds keep every block on the heap, where the tools watch each one.
    MemoryManager_EnableBuckets();
#endif
    MemoryManager_SetFailureHook([](const char* text) { ReportRuntimeError("%s", text); });
    RegisterEmbeddedImages();
    Runtime_SetErrorReporter(ReportText);
    Timing_Init();
    RegisterBuiltinVariables();
    Game_ResetGlobals();
    Console_InstallHooks();
    ErrorDialog_Install();
    DataFile_SetLogSink(LogSink);
    const RunnerOptions& o = Runner_Options();
    if (!o.output.empty()) Console_SetOutputLog(o.output.c_str());
    if (!o.debugOutput.empty()) Console_SetDebugOutputLog(o.debugOutput.c_str());
    Console_SetDebugStringMirror(o.outputDebugString);
    Error_SetHeadless(g_headless);
    // A game that ended in an error before, in this process, does not silence this one's.
    Error_ClearAborting();
    Error_SetSuppressed(false);
    Error_SetDialogsEnabled(!o.noErrors && !g_headless);
    Code_SetOldExec(o.oldExec);
    Code_SetQuitQuery([] { return Game_PendingRoom() == -100; });
    Audio_SetDisabled(o.noAudio);
    GC_SetHeadless(o.headless);
    if (o.sleepMarginGiven) Timing_SetSleepMargin(o.sleepMargin);
    ErrorHost host = Error_GetHost();
    host.endGame = EndGameFromError;
    Exception_SetProcessExit(ExitAfterUnhandledError);
    host.roomName = Room_GetName;
    host.messageBox = [](const char* caption, const char* text) { ShowMessageModal(caption, text); };
    Error_SetHost(host);
    Runner_ResetRunState();
    // Drawing starts from the primitives' defaults: a game run before in this process left its
    // colour, its circle precision and the depth of the last layer it drew.
    Draw_ResetState();
    Highscore_Clear();
    Path_ResetTable();
    Game_SetStageRunner(nullptr);
    BufferMutex_Create();
    RunnerInterface_SetBufferMutex(g_pBufferMutex);
    DLL_SetCallsDisabled(o.extTrace);
    Extension_InstallScriptHooks();
    Extension_SetInstanceHooks(&kExtensionInstances);
    // The library's lines reach the runner's console, its logs and the debugger.
    LibraryConsole_SetSink(OutputConsole_Write);
    DsConsole_SetSink(OutputConsole_Write);
    // Extensions' message boxes: modal, titled with the window's caption.
    RunnerInterface_SetMessageBox([](const char* text) -> int32_t {
      return ShowMessageModal(Window_GetCaption(), text) ? 1 : 0;
    });
    ok = true;
  });
  return ok;
}

// Particle system assets have no lookups of their own: a slot inside the table that holds an
// asset, found by a linear search in index order.
static bool ParticleAsset_Exists(int32_t index) {
  const auto& table = Particle_Resources();
  return index >= 0 && size_t(index) < table.size() && table[size_t(index)];
}
static const char* ParticleAsset_GetName(int32_t index) {
  return ParticleAsset_Exists(index) ? Particle_Resources()[size_t(index)]->name : nullptr;
}
static int32_t ParticleAsset_FindByName(const char* name) {
  const auto& table = Particle_Resources();
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i] && table[i]->name && strcmp(table[i]->name, name) == 0) return int32_t(i);
  return -1;
}

// Every asset table answers the resource lookups by name and by index.
static void Runner_InstallAssetLookups() {
  Asset_SetDataFormatV2(DataFile_Game().header.majorVersion > 1);
  Asset_RegisterKind(kAssetObject, {Object_Exists, Object_GetName, Object_FindByName});
  Asset_RegisterKind(kAssetSprite, {Sprite_Exists, Sprite_GetName, Sprite_FindByName});
  Asset_RegisterKind(kAssetBackground, {Background_Exists, Background_GetName, Background_FindByName});
  Asset_RegisterKind(kAssetFont, {Font_Exists, Font_GetName, Font_FindByName});
  Asset_RegisterKind(kAssetSequence, {Sequence_Exists, Sequence_GetName, Sequence_FindByName});
  Asset_RegisterKind(kAssetParticleSystem, {ParticleAsset_Exists, ParticleAsset_GetName, ParticleAsset_FindByName});
  Asset_RegisterKind(kAssetRoom, {Room_Exists, Room_GetName, Room_FindByName});
  Asset_RegisterKind(kAssetScript, {Script_Exists, Script_GetName, Script_FindByName});
  Asset_RegisterKind(kAssetPath, {Path_Exists, Path_GetName, Path_FindByName});
  Asset_RegisterKind(kAssetTimeline, {TimeLine_Exists, TimeLine_GetName, TimeLine_FindByName});
  Asset_RegisterKind(kAssetSound, {Audio_Exists, Audio_GetName, Audio_FindSoundByName});
  Asset_RegisterKind(kAssetAnimCurve, {AnimCurveTable_Exists, AnimCurveTable_GetName, AnimCurveTable_FindByName});
  Asset_RegisterKind(kAssetShader, {Shader_Exists, Shader_GetName, Shader_FindByName});
}

// The graphics layer owns the shader table; the loader hands it the chunk's place in the image.
static bool Runner_LoadShaders(CChunkReader& chunk, LoadedGameData& game) {
  std::string error;
  if (SHDR_Load(game.image, game.size, chunk.FileOffset(0), chunk.FileOffset(chunk.Size()), &error)) return true;
  return chunk.Fail(0, "%s", error.c_str());
}
static void Runner_InstallShaderChunk() { DataFile_RegisterChunkLoader(DataFile::Tag::SHDR, Runner_LoadShaders); }

void InitKFLFunctions() {
  struct Group {
    const char* label;
    void (*registerFns[16])();
  };
  const Group groups[] = {
      {"HighScore..", {Builtins_Register_Highscore, Highscore_Load}},
      {"Game..", {Runner_RegisterGameFunctions, Runner_RegisterRuntimeRoomFunctions, Runner_RegisterSaveGameFunctions}},
      {"Math..", {Builtins_Register_Math}},
      {"Graphic..",
       {InitVertexFormatFunctions, InitVertexFunctions,
        [] {
          const auto& header = DataFile_Game().header;
          InitGraphicsStateFunctions(header.majorVersion, header.debugDisabled == 0);
        },
        Builtins_Register_Fonts, RegisterLayerFunctions, RegisterGraphicsFunctions,
        Camera_RegisterBuiltins,
        Builtins_Register_Debug, Runner_InstallSkeletons,
        [] {
          Texture_RegisterChunkLoaders();
          Font_RegisterChunkLoader();
          Sprite_RegisterChunkLoader();
          Background_RegisterChunkLoader();
          Builtins_Register_SpriteBoxes();
          Sprite_SetBBoxRefresher(Sprite_RefreshInstanceBoxes);
          Texture_InstallPrimitiveLookup();
          const auto& header = DataFile_Game().header;
          if (header.majorVersion > 1) Builtins_Register_Texture();
          Builtins_SetSurfaceLog(header.majorVersion > 1 && header.debugDisabled == 0);
        }}},
      {"Action..", {}},
      {"File..", {Builtins_Register_Files, Builtins_Register_Zip}},
      {"Resource..",
       {[] {
          if (DataFile_Game().header.majorVersion > 1) Builtins_Register_AnimCurves();
        },
        Builtins_Register_Resources, Runner_InstallAssetLookups,
        [] { Builtins_Register_ObjectsRooms(DataFile_Game().header.majorVersion); }, Builtins_Register_Scripts,
        Builtins_Register_Paths, Builtins_Register_Timelines,
        [] { Builtins_Register_SpriteAssets(DataFile_Game().header.majorVersion > 1); },
        Builtins_Register_SpriteRuntime,
        Builtins_Register_FontAssets, Runner_InstallEffects, Sequence_RegisterChunkLoader, SequenceDriven_Install,
        [] { Builtins_Register_Sequences(DataFile_Game().header.majorVersion > 1); }}},
      {"Interaction..",
       {[] { RegisterInteractionFunctions(DataFile_Game().header.majorVersion); },
        [] {
          const auto& header = DataFile_Game().header;
          RegisterDialogFunctions(header.displayName, header.majorVersion > 1 && !header.debugDisabled);
        }}},
      {"3D..", {}},
      {"Particle..", {InitParticleFunctions, Runner_InstallParticleChunks}},
      {"Misc..",
       {Builtins_Register_Strings, Builtins_Register_Arrays, Builtins_Register_Types, Builtins_Register_Json,
        [] {
          const auto& header = DataFile_Game().header;
          Builtins_Register_Misc(header.majorVersion, header.debugDisabled == 0);
        }, Builtins_Register_WindowClipboard,
        RegisterExtensionBuiltins, [] {
          if (DataFile_Game().header.majorVersion > 1) Builtins_Register_Gif();
        }}},
      {"Time..", {Builtins_Register_Dates, Builtins_Register_TimeSources}},
      {"DS..", {Builtins_Register_DataStructures}},
      {"Sound..", {InitSoundFunctions, InitEmitterFunctions}},
      {"Physics..", {InitPhysicsWorldFunctions, Runner_InstallPhysics}},
      {"Gamepad..",
       {InitGamepadFunctions,
        [] { Gamepad_Init(Runner_Options().noDirectInput, (DataFile_Game().header.featureMask & 4) != 0); }}},
      {"Buffers..", {Builtins_Register_Buffers}},
      {"Networking..",
       {Builtins_Register_Http, InitNetworkFunctions, [] { g_network_debug = Runner_Options().networkDebug; },
        InitWallpaperFunctions,
        [] { Wallpaper_SetEventFire([] { Event_PerformAll(EVENT_OTHER, kWallpaperConfigSubtype); }); }}},
      {"Shaders..", {Builtins_Register_Shaders, Runner_InstallShaderChunk}},
      {"Zoqo..", {RegisterLanguageFunctions, RegisterScriptExceptionFunctions, Builtins_Register_Random,
                  Builtins_Register_Services, Builtins_Register_OS, Builtins_Register_DeviceMouse, Builtins_Register_PlatformNames, Builtins_Register_Video,
                  Builtins_Register_LiveTiles}},
      {"Multiplayer..", {Runner_RegisterMultiplayerFunctions}},
  };
  for (const Group& g : groups) {
    LoaderConsole_Printf("%s", g.label);
    for (void (*fn)() : g.registerFns)
      if (fn) fn();
  }
  Runner_ChainReleaseMode();
  LoaderConsole_Printf("Fini\n");
}

void Game_Prepare() {
  const LoadedGameData& game = DataFile_Game();
  if (game.header.majorVersion > 1) {
    const double speed = game.header.hasGameSpeed ? game.header.gameSpeed : 0.0;
    FrameTimer_SetRate(Game_SpeedTimer(), speed);
    GameSpeed_SetStartRate(speed);
  }
  Game_SetFrameCount(0);
  if (game.options.hasDrawColour) Draw_SetColour(game.options.drawColour);
  DebugInfo_Load(game.debugFile.data(), game.debugFile.size());
  const int32_t port = Runner_Options().debuggerPort;
  if (port >= 0 && port <= 65535 && !Debug_HasServer()) {
    Runner_InstallDebuggerHost();
    Debug_SetNewerDataFormat(game.header.majorVersion > 1);
    Debug_SetSideFile(game.debugFile.data(), static_cast<uint32_t>(game.debugFile.size()));
    Debug_CreateServer("", static_cast<uint16_t>(port), Runner_Options().debuggerWait, true);
  }
}

bool PrepareGame() {
  OutputConsole_Printf("Audio_Init()\n");
  Audio_Init();
  OutputConsole_Printf("Game_Prepare()\n");
  Game_Prepare();
  OutputConsole_Printf("Script_Prepare() \n");
  if (!Script_Prepare()) {
    OutputConsole_Printf("Failed to compile the scripts.\n");
    ShowMessageModal(Window_GetCaption(), "Failed to compile the scripts.");
    return false;
  }
  OutputConsole_Printf("TimeLine_Prepare() \n");
  if (!TimeLine_Prepare()) {
    OutputConsole_Printf("Failed to compile the actions in the time lines.\n");
    return false;
  }
  OutputConsole_Printf("Object_Prepare() \n");
  Object_Prepare();
  OutputConsole_Printf("Room_Prepare() \n");
  // The event and moment methods bind to the scripts' functions, which exist only now.
  if (!Sequence_PrepareAll()) {
    OutputConsole_Printf("Failed to prepare Sequences\n");
    return false;
  }
  Audio_PrepareGame();
  OutputConsole_Printf("Finished PrepareGame() \n");
  return true;
}

void Run_StartFirstRoom() {
  Effects_InitHost();
  OutputConsole_Printf("Done g_EffectsManager.Init()\n");
  // A restarted game starts from the drawing defaults, with nothing left on the state stack.
  RenderState_Reset();
  // The defaults filter linearly; the game's interpolation option chooses the filter.
  Graphics_SetInterpolation(Display_GetInterpolation());
  OutputConsole_Printf("Done RenderStateManager\n");
  ObjectLists_Build();
  OutputConsole_Printf("Done ObjectLists\n");
  if (!g_extensionsStarted) {
    g_extensionsStarted = true;
    Exception_Guard([] { Extension_CallInitFunctions(); });
  }
  OutputConsole_Printf("Done Extension_Initialize\n");
  Room_SizeRuntimeTable();
  if (Room_CarriedCount() > 0) {
    OutputConsole_Printf("Doing Persistent Instances\n");
    Room_FreeCarried();
    OutputConsole_Printf("Done Persistent Instances\n");
  }
  int32_t pending = Game_PendingRoom();
  if (pending == -400 || pending == -100) {
    DiagnosticConsole_Printf("Game ended before loading first room\n");
    Runner_SetRunning(false);
    return;
  }
  if (pending == -200 || pending == -1) pending = Room_First();
  Game_SetPendingRoom(-1);
  OutputConsole_Printf("About to startroom\n");
  if (!Room_Start(pending, true)) {
    DiagnosticConsole_Printf("Unable to enter the first room (%d)\n", pending);
    Runner_SetRunning(false);
    return;
  }
  if (Game_PendingRoom() >= 0) {
    const int32_t next = Game_PendingRoom();
    Game_SetPendingRoom(-1);
    Room_Switch(next);
  }
  MemReportTotals(nullptr, nullptr, false);
}

// The byte-code machine's string operands index the STRG table.
static const char* GameStringAt(int32_t index) {
  const auto& strings = DataFile_Game().strings;
  return index >= 0 && static_cast<size_t>(index) < strings.size() ? strings[static_cast<size_t>(index)].text : nullptr;
}

// -profiledump FILE SECONDS writes reports into the save area; without it the debugger may ask.
static void StartProfiler() {
  const RunnerOptions& o = Runner_Options();
  Profiler_SetGameFile(Runner_GameFile().c_str());
  Profiler_SetSaveDirectory(SavePrePend_Init());
  Profiler_SetOlderDataFormat(DataFile_Game().header.majorVersion < 2);
  Profiler_Start(o.profileDump.c_str(), o.profileInterval);
}

void Run_Start() {
  if (!Runner_IsRunning()) {
    Runner_SetRunning(true);
    Run_StartFirstRoom();
  }
  Debug_SetPaused(false);
  MainLoop_ResetTiming();
  OutputConsole_Printf("**********************************.\n");
  OutputConsole_Printf("Entering main loop.\n");
  OutputConsole_Printf("**********************************.\n");
  Game_SetLastStepStart(GameClock_Now());
  if (!DataFile_Game().header.debugDisabled) StartProfiler();
  // Still waiting (the script preparation's wait gave up): the game holds until the debugger
  // resumes it. Without a server nothing could resume it.
  if (Debug_HasServer() && Debug_WaitingForDebugger()) {
    Debug_SetPaused(true);
    OutputConsole_Printf("...Waiting for debugger to connect...\n");
  }
}

// The options file's Debug key, read with the game file after the command line: it sets the
// debug-mode switch either way and, when on, opens the overlay (not collapsed, as -debug does).
// The command line's own overlay windows (-audiodebug) stay open.
static void ApplyOptionsFileDebug() {
  const RunnerIniRecord& ini = DataFile_Game().ini;
  if (!ini.hasDebug) return;
  Runner_Options().debug = ini.debug;
  if (ini.debug) DebugOverlay_State().flags |= 0x40000002u;
}

// One line naming the file and why it did not load; the process ends with `code`.
static void EndOnLoadFailure(const std::string& gameFile, int32_t code) {
  const char* reason = DataFile_LastError();
  OutputConsole_Printf("Failed to load the game %s: %s\n", gameFile.c_str(),
                       reason && *reason ? reason : "the game could not be set up");
  g_exitCode = code;
  g_endProcess = true;
}

// One runtime error sums up the skeletons of this game that did not read; the game goes on.
// A game file picked in the open-file dialog: the game and program folders are its own.
static void Runner_SetChosenGameFile(const std::string& path) {
  std::error_code ec;
  const auto full = std::filesystem::absolute(path, ec);
  Runner_GameFile() = ec ? path : full.string();
  Runner_ResetGameDirectory();
  LoadSave_SetGameDirectory(Runner_GameDirectory());
  LoadSave_SetProgramDirectory(Runner_GameDirectory());
}

// A surface still set as the target at shut-down: the error is told, and the target stacks
// are emptied so that every texture still goes and no later step is skipped.
static void ReleasePushedSurfaces() {
  bool held = Surface_StackCount() > 0;
  for (int slot = 0; slot < 4; ++slot) held = held || Surface_GetTargetExt(slot) >= 0;
  if (!held) return;
  Error_Report("Cannot free this surface - call surface_reset_target before calling surface_free\n", false, true);
  Surface_DropTargetStack();
}

static void ReportSkeletonErrors(int32_t before) {
  const int32_t count = Sprite_SkeletonErrorCount() - before;
  if (count <= 0) return;
  char text[1024];
  std::snprintf(text, sizeof text,
                "Spine Errors Detected: %d errors found - last error:\n%s\n see console output for further errors",
                count, Sprite_LastSkeletonError());
  Error_Report(text, false, true);
}

void InitGame() {
  const RunnerOptions& o = Runner_Options();
  const int32_t skeletonErrors = Sprite_SkeletonErrorCount();
  LoaderConsole_Printf("Create Error Form\n");
  if (!g_pJobManager) {
    g_pJobManager = new JobManager();
    g_pJobManager->Init();
    g_pJobManager->StartThreads();
  }
  TextureLoadManager::Init();
  LoaderConsole_Printf("\n***************************************\n*     Zoqo Games Runner v%d.%d(%d)[r%d]    *\n"
                       "***************************************\t \n",
                       kVersionMajor, kVersionMinor, kVersionBuild, kVersionRevision);
  if (Runner_GameFile().empty() && !g_headless) {
    // The player picks the game; cancelling, or no display to ask on, ends as no file does.
    std::string chosen;
    if (GetOpenFileNameDialog("All Files (*.*)|*.*|", "", "", "", &chosen)) Runner_SetChosenGameFile(chosen);
  }
  const std::string& gameFile = Runner_GameFile();
  if (gameFile.empty()) {
    OutputConsole_Printf("No game data file: give one with -game <file>\n");
    g_exitCode = 1;
    g_endProcess = true;
    return;
  }
  DataFileParams params;
  params.inAWindow = o.inAWindow;
  params.sleepMarginGiven = o.sleepMarginGiven;
  params.manualVSyncGiven = o.manualVSync;
  params.vertexBufferGiven = o.vertexBufferGiven;
  params.initFunctions = InitKFLFunctions;
  DataFile_RegisterHeaderLoader(DataFile::Tag::EXTN, LoadExtensionChunk);
  DataFile_SetParams(params);
  if (!RunnerLoadGame(gameFile.c_str())) {
    // A file that is not there keeps the code of a missing game file.
    EndOnLoadFailure(gameFile, LoadSave_Exists(gameFile.c_str()) ? 2 : 1);
    return;
  }
  g_startWallClock = static_cast<int64_t>(std::time(nullptr));
  LoaderConsole_Printf("Get Resolution\n");
  if (!DataFile_LoadHeader()) {
    EndOnLoadFailure(gameFile, 2);
    return;
  }
  const GameHeaderRecord& header = DataFile_Game().header;
  // The save area: $XDG_DATA_HOME/<game name>/, or the roaming folder when the header asks.
  LoadSave_SetGame(header.gameName ? header.gameName : "", (header.windowFlags & 0x2000) != 0,
                   DataFile_Game().options.Bit(28));
  RunnerInterface_SetExtensionFlag(header.extensionFlag);
  for (const auto& pre : DataFile_Game().ini.preGraphicsInit)
    DLL_CallFirstAvailable(pre.file.c_str(), "PreGraphicsInitialisation", pre.argument.c_str());
  const int width = header.windowWidth ? static_cast<int>(header.windowWidth) : 640;
  const int height = header.windowHeight ? static_cast<int>(header.windowHeight) : 480;
  uint32_t flags = header.windowFlags;
  if (Runner_StartsFullscreen()) flags |= 1u;  // the runner that started this one was in full screen
  if (o.inAWindow) flags &= ~1u;
  LoaderConsole_Printf("Create Window\n");
  // A counted run has no window unless it is to draw for real (then EGL where no display is).
  const bool realGraphics = o.frames < 0 || RecordedRun_RealGraphics();
  if (!g_headless && realGraphics && Host_HasDisplay()) {
    const char* caption = header.displayName ? header.displayName : (header.gameName ? header.gameName : "");
    MainWindowOptions wo;
    wo.headerFlags = flags;
    wo.showCursor = DataFile_Game().options.Bit(4);  // the show-cursor option
    wo.wallpaper = o.wallpaper;
    g_window = Window_Create(caption, width, height, wo);
  }
  if (!g_window)
    Display_SetDeviceChoice(!g_headless && realGraphics ? DisplayDeviceChoice::kOpenGL : DisplayDeviceChoice::kNull);
  else if (o.frames >= 0)
    Display_SetDeviceChoice(DisplayDeviceChoice::kOpenGL);  // asked for: an earlier pass may have chosen none
  // A counted run has no window, yet its recorded or fed mouse still raises mouse events.
  InputStages_SetWindowVisibleQuery(g_window ? nullptr : +[] { return true; });
  LoaderConsole_Printf("Init Graphics\n");
  LoaderConsole_Printf("GR_D3D_Init()\n");
  Runner_LinkOverlay(Runner_Options().overlayFlags);
  ApplyOptionsFileDebug();
  if (!Graphics_Init(g_window, width, height, flags)) {
    // The device has said in one line what it could not start on; nothing else runs, and the
    // process ends with a code of its own instead of as a game that ended.
    g_exitCode = kExitNoGraphicsDevice;
    g_endProcess = true;
    return;
  }
  VertexBuilder_InstallHooks();
  Surface_InstallHooks();
  Window_InitViewMappings();
  Window_InitDisplayModes(g_window, width, height, (flags & 0x4000u) != 0, (flags & 1u) != 0);
  // window_set_cursor shows and changes cursors only when the game's options allow one.
  Window_SetCursorAllowed(DataFile_Game().options.Bit(4));
  Runner_LinkGraphics();
  LoaderConsole_Printf("Background_InitTextures()\n");
  LoaderConsole_Printf("Sprite_InitTextures()\n");
  Sprite_InitTextures();
  LoaderConsole_Printf("IO Init\n");
  RecordedRun_BeforeInput();
  IO_Init(g_window, o.record.c_str(), o.playback.c_str());
  LoaderConsole_Printf("Process Messages\n");
  Window_ProcessMessages();
  LoaderConsole_Printf("Splash!\n");
  if (!g_headless) Splash_Run(Window_ProcessMessages);
  LoaderConsole_Printf("Start Frame\n");
  LoaderConsole_Printf("Part Create Textures\n");
  LoaderConsole_Printf("Debug Init Remote Interface\n");
  LoaderConsole_Printf("VM Init\n");
  if (o.wallpaper) LoaderConsole_Printf("Wallpaper Network\n");
  LoaderConsole_Printf("Create Load Form\n");
  LoaderConsole_Printf("Do The Work\n");
  std::srand(static_cast<unsigned>(g_startWallClock));
  Runner_RegisterAudioChunks();
  if (!LoadGameData() || !LinkLoadedGame()) {
    EndOnLoadFailure(gameFile, 2);
    return;
  }
  g_gameLoaded = true;
  Error_SetGameLoaded(true);
  VM_Init();
  VM_SetTrace(o.trace || DataFile_Game().ini.trace);
  VM_SetDataMajorVersion(static_cast<int32_t>(header.majorVersion));
  VM_SetStringLookup(GameStringAt);
  VM_SetExtensionCaller([](int32_t id, CInstance* self, CInstance* other, int argc, RValue* args, RValue* result) {
    if (!Extension_CallFunction(self, other, id, argc, args, result))
      ReportRuntimeError("DoCall :: extension function %d is not available", id);
  });
  OutputConsole_Printf("Variable_Global_Init()\n");
  Variable_Global_Init();
  OutputConsole_Printf("PrepareGame()\n");
  bool prepared = false;
  Exception_Guard([&] { prepared = PrepareGame(); });
  if (!prepared) return ReportSkeletonErrors(skeletonErrors);
  Runner_StartCameras(header.majorVersion > 1);
  MainLoop_SetNewFormat(header.majorVersion > 1);
  MainLoop_SetRoomSpeedQuery(CurrentRoomSpeed);
  RecordedRun_AfterLoad();
  MainLoop_SetFrameLimit(o.frames);
  OutputConsole_Printf("Run_Start\n");
  Exception_Guard([] { Run_Start(); });
  Audio_PostSystemStatus();
  ReportSkeletonErrors(skeletonErrors);
}

bool Game_HandleRoomChange() {
  const int32_t pending = Game_PendingRoom();
  if (pending == -400 || pending == -100) {
    Exception_Guard([] { Game_RunEndCode(); });
    Runner_SetRunning(false);
    return true;
  }
  if (pending == -1) return false;
  Game_SetPendingRoom(-1);
  if (pending == -200) {
    Game_End();
    Run_StartFirstRoom();
    Debug_ArmAfterRoomChange();
    Gamepad_AnnounceConnected();
    return false;
  }
  Room_Switch(pending);
  Debug_ArmAfterRoomChange();
  return false;
}

void Game_End() {
  Profiler_DumpAtEnd();
  GameLoad_ClearQueue();
  Exception_Guard([] {
    Room_End(true);
    Audio_StopAll();
  });
  Effects_Shutdown();
  Gestures_Shutdown();
  Text_Reset();
}

void Runner_Shutdown() {
  Debug_DestroyServer();
  FreeAllSockets();
  Rely_Reset();
  Profiler_Free();
  if (g_extensionsStarted) Exception_Guard([] { Extension_CallFinalFunctions(); });
  g_extensionsStarted = false;
  Http_Shutdown();
  Async_FreeAll();
  File_CloseAll();
  IO_Shutdown();
}

void Runner_FreeAll() {
  Exception_Guard([] {
    // What the collector thread was handed is freed before the modules it may reach go;
    // from here on the game's objects are freed on this thread.
    GC_StopThread();
    Highscore_Save();
    Room_End(true);
    // Keyed by the game image's address: a later game's image may be given the same one.
    Room_FreeAssetLayers();
    Camera_Manager().FreeAll();
    Layer_DropScriptInstance();
    Particle_FreeAll();
    MPGrid_FreeAll();
    ObjectLists_Free();
    TimeLine_Free();  // its names point into the game image
    Object_Free();
    Script_SetInstanceDirectory(nullptr);
    if (g_gameLoaded) {
      Script_Free();
      Code_FreeTable();
    }
    Variable_FreeBuiltins();
    // After the room's end, whose events call built-ins should a game reach here unended.
    Function_FreeTable();
    // Structures and buffers must not outlive the game: a game loaded next starts empty.
    DsAll_Destroy();
    Buffer_FreeAll();
    VertexBuffer_DeleteAll();  // the game's frozen meshes live until here
    // Sound buffers play straight from the game file's image: nothing may mix from it once freed.
    Audio_StopAll();
    // Page textures may decode from the file image: they go before it.
    Font_FreeGame();
    Sprite_Reset();  // sprites point into the image and may own textures
    ReleasePushedSurfaces();
    Texture_FreeGame();
    Background_FreeAll();
    Game_FreeLoadedData();
    Extension_Free();
    Video_Reset();
    Audio_Quit();
    Graphics_Shutdown();
    Window_Forget();
    if (g_window) HostWindow_Destroy(g_window);
    g_window = nullptr;
    if (g_gameLoaded) {
      Code_Variable_Free();
      Wallpaper_Reset();
      GC_ReleaseGlobalRoots();
      Variable_ReleaseGlobalObject();
      TimeSource_Shutdown();
      Sequence_ForgetSpriteSequences();
      SequenceDriven_Uninstall();  // the instances and the audio engine are gone already
      Sequence_FreeAll();
      AnimCurveTable_FreeAll();
      Shader_FreeAll();
      MethodCache_Forget();  // its values die with this collector
      GC_Shutdown();
    }
  });
}

void Runner_ReleasePass() {
  Runner_GameFile().clear();
  Runner_ResetGameDirectory();
  g_CurrentEventObject = static_cast<int32_t>(0xFEEEDEAD);
  g_CurrentEventType = -1;
  g_CurrentEventSubtype = -1;
  Error_SetGameLoaded(false);
  g_gameLoaded = false;
  if (g_pJobManager) {
    delete g_pJobManager;
    g_pJobManager = nullptr;
  }
  // No worker is left to report: loads the game ended in the middle of go now.
  TextureLoadManager::Shutdown();
}

int Runner_Main(int argc, char** argv) {
  StandardStreams_KeepOpen();
  StopSignals_Install();  // before the first line is printed
  GLDevice_PrepareEnvironment();  // writes the environment: before any thread of ours starts
  g_exitCode = 0;
  Runner_CommandLine() = Runner_BuildCommandLine(argc, argv);
  RecordedRun_WatchFromLaunch();  // after the environment is written: it starts a thread
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd)) Runner_MoveAtFiles(cwd);
  std::string programDirectory;
  do {
    Runner_ClearRestart();
    g_endProcess = false;
    Runner_GameFile().clear();
    if (const char* exe = Runner_GetExecutablePath(); exe && *exe) {
      const std::string dataWin = (std::filesystem::path(exe).parent_path() / "data.win").string();
      if (LoadSave_Exists(dataWin.c_str())) Runner_GameFile() = dataWin;
    }
    ParseCommandLine(Runner_CommandLine().c_str());
    {
      // parameter_count and parameter_string see the token list.
      std::vector<const char*> tokens;
      for (int32_t i = 0; i < Runner_ParameterCount(); ++i) tokens.push_back(Runner_ParameterString(i));
      Parameter_Set(static_cast<int>(tokens.size()), tokens.data());
    }
    RunnerOptions& o = Runner_Options();
    // No display and no frame count: as -headless, so nothing waits for a window.
    g_headless = o.headless || (o.frames < 0 && !Host_HasDisplay());
    if (o.miniDump || o.fullMiniDump || o.headless) {
      if (o.headless) Crash_SetHeadless(true);
      Crash_SetMiniDump(o.fullMiniDump);
      if (!o.miniDumpDir.empty()) Crash_SetMiniDumpDir(o.miniDumpDir.c_str());
      Crash_InstallHandlers();
    }
    if (!Runner_GameFile().empty()) {
      std::error_code ec;
      const auto full = std::filesystem::absolute(Runner_GameFile(), ec);
      if (!ec) Runner_GameFile() = full.string();
    }
    LoadSave_SetGameDirectory(Runner_GameDirectory());
    // The folder of the first game this process was given; a game changed to keeps it.
    if (programDirectory.empty() && !Runner_GameFile().empty()) programDirectory = Runner_GameDirectory();
    LoadSave_SetProgramDirectory(programDirectory.c_str());
    StopSignals_Install();
    if (!Runner_InitModules()) {
      FrameWatchdog_Stop();
      return 0;
    }
    if (g_headless && !o.headless) DiagnosticConsole_Printf("No display: running without a main loop\n");
    if (RecordedRun_Prepare()) {
      InitGame();
      FrameWatchdog_StartEnd();
    } else {
      g_exitCode = 2;
      g_endProcess = true;
    }
    StopSignals_Install();  // a window back end may have put its own in place
    if (!g_headless && !g_endProcess) {
      while (Runner_IsRunning()) {
        if (StopSignals_Pending()) {
          Window_RequestClose();
          g_endProcess = true;
          break;
        }
        IO_CopyToPrevious();
        MainLoop_Tick();
        Window_ProcessMessages();
      }
    }
    // A game that ran without its main loop ends here as the loop's end would end it: its Room
    // End and Game End events and the game end's teardown run before the modules they use go.
    if (!Runner_IsRunning() || g_headless) Game_End();
    Runner_Shutdown();
    Runner_FreeAll();
    RecordedRun_Finish();
    if (Runner_LastChangedGameProcess() > 0) {
      // The chain of changed games ends when its last runner does.
      Runner_WaitForChangedGame();
      g_exitCode = 0;
      Runner_ReleasePass();
      break;
    }
    if (g_endProcess) {
      Runner_ReleasePass();
      break;
    }
    Runner_PrepareRestart();
    Runner_ReleasePass();
  } while (Runner_RestartPending());
  return g_exitCode;
}
