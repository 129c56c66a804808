// A small game in the sample game's shape (a controller, movers on an instance layer, a
// scrolling background layer and a tilemap) is saved mid-play into a buffer, runs on, and is
// loaded again: what the game logs after the load must repeat what it logged after the save.
// The same save cut at every length is refused with nothing changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "graphics/surface/Surface.h"
#include "graphics/display/ViewMapping.h"
#include "layers/Layers.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "os/Timing.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/builtins/BuiltinVariables.h"
#include "runner/instances/CInstance.h"
#include "runner/rooms/CRoom.h"
#include "runner/datafile/DataFile.h"
#include "runner/loop/GameStep.h"
#include "runner/rooms/RoomLists.h"
#include "runner/Runner.h"
#include "library/file/SaveRecords.h"
#include "runner/saves/SaveGame.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/values/RefString.h"
#include "script/CompiledCode.h"
#include "script/Console.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "script/Variables.h"

namespace SaveGame_test {

namespace fs = std::filesystem;

namespace {

constexpr int kSaveFrame = 5;
constexpr int kLoadFrame = 10;

std::vector<std::string> g_log;
std::vector<std::string> g_errors;
std::function<void(int frame)> g_endStep;  // the controller's End Step, after its counter moved
int32_t g_buffer = -1;

RValue* Var(CInstance* self, const char* name) { return self->GetOrCreateSlotByName(name); }
double Num(CInstance* self, const char* name) {
  const RValue* v = Var(self, name);
  return RValue_GetKind(v) == VALUE_REAL ? v->m_real : -1;
}
void SetNum(CInstance* self, const char* name, double d) { RValue_SetReal(Var(self, name), d); }

// Everything of the running game the log and the refusal checks look at. Elements read from a
// save take new ids, so the element counter is only part of the refusal checks.
std::string Fingerprint(bool elementCounter = false) {
  std::string s = "room " + std::to_string(Room_CurrentIndex()) + " score " + std::to_string(Game_Globals().score) +
                  " next " + std::to_string(Instance_PeekNextId());
  if (elementCounter) s += " elements " + std::to_string(LayerManager_PeekElementId());
  if (g_pGlobal && g_pGlobal->m_pSlots) {
    const RValue* g0 = &g_pGlobal->m_pSlots[0];
    if (RValue_GetKind(g0) == VALUE_STRING) s += " global '" + std::string(g0->m_pString->Text()) + "'";
    if (RValue_GetKind(g0) == VALUE_REAL) s += " global " + std::to_string(g0->m_real);
  }
  CRoomInstanceLists* room = Room_Current();
  if (!room) return s;
  for (CInstance* i = room->m_active.m_pFirst; i; i = i->m_pNextInstance)
    s += " [" + std::to_string(i->m_id) + " o" + std::to_string(i->m_objectIndex) + " " + std::to_string(i->m_x) + "," +
         std::to_string(i->m_y) + " a" + std::to_string(i->GetAlarm(0)) + " n" + std::to_string(Num(i, "n")) +
         " L" + std::to_string(i->m_layer) + "]";
  for (const CLayer* l = room->Layers()->m_pFirst; l; l = l->m_pNext) {
    s += " {" + std::string(l->m_pName ? l->m_pName : "") + " x" + std::to_string(l->m_x) + " e" +
         std::to_string(l->m_elementCount);
    for (const LayerElement* e = l->m_pFirstElement; e; e = e->m_pNext)
      if (e->m_type == kLayerElementTilemap) {
        const auto* t = static_cast<const LayerTilemapElement*>(e);
        s += " cells " + std::to_string(t->m_width) + "x" + std::to_string(t->m_height) + ":" +
             std::to_string(t->m_pCells ? t->m_pCells[3] : 0);
      }
    s += "}";
  }
  return s;
}

// A tilemap made at run time on the "Tiles" layer.
void AddTilemap() {
  CLayerRoom* layers = Room_Current()->Layers();
  CLayer* layer = LayerManager_FindLayerByName(layers, "Tiles");
  ASSERT_NE(layer, nullptr);
  auto* map = static_cast<LayerTilemapElement*>(ElementPool_Alloc(kLayerElementTilemap));
  LayerTilemap_Resize(map, 2, 2);
  const uint32_t cells[4] = {1, 2, 3, 0x10000004};
  std::memcpy(map->m_pCells, cells, sizeof cells);
  LayerManager_AddNewElement(layers, layer, map, true);
}

void C_Create(CInstance* self, CInstance*) {
  SetNum(self, "f", 0);
  AddTilemap();
}
void C_EndStep(CInstance* self, CInstance*) {
  const int f = int(Num(self, "f")) + 1;
  SetNum(self, "f", f);
  ++Game_Globals().score;
  if (g_pGlobal && g_pGlobal->m_pSlots) RValue_SetString(&g_pGlobal->m_pSlots[0], ("frame " + std::to_string(f)).c_str());
  g_log.push_back("frame " + std::to_string(f) + " " + Fingerprint());
  if (g_endStep) g_endStep(f);
}
void M_Create(CInstance* self, CInstance*) {
  self->SetHspeed(2);
  self->SetAlarm(0, 7);
  SetNum(self, "n", 0);
}
void M_Step(CInstance* self, CInstance*) {
  SetNum(self, "n", Num(self, "n") + 1);
  if (self->m_x > 400) self->SetVspeed(1);
}
void M_Alarm(CInstance* self, CInstance*) { self->SetAlarm(0, 4); }

CCompiledRegistration g_r1("kfl_Save_c_Create", C_Create);
CCompiledRegistration g_r2("kfl_Save_c_EndStep", C_EndStep);
CCompiledRegistration g_r3("kfl_Save_m_Create", M_Create);
CCompiledRegistration g_r4("kfl_Save_m_Step", M_Step);
CCompiledRegistration g_r5("kfl_Save_m_Alarm", M_Alarm);

std::string WriteGame(const fs::path& dir, bool persistentRoom = false) {
  using namespace DataFile;
  GameData g;
  g.header.formatVersion = 17;
  g.header.majorVersion = 2;
  g.header.gameName = "savegame";
  g.header.gameId = 77;
  g.hasVariables = true;
  g.globalCount = 2;
  ObjectDef ctrl;
  ctrl.name = "obj_control";
  ctrl.events = {{Objt::kEventCreate, 0, "kfl_Save_c_Create"}, {Objt::kEventStep, 2, "kfl_Save_c_EndStep"}};
  ctrl.persistent = persistentRoom;
  ObjectDef mover;
  mover.name = "obj_mover";
  mover.events = {{Objt::kEventCreate, 0, "kfl_Save_m_Create"},
                  {Objt::kEventStep, 0, "kfl_Save_m_Step"},
                  {Objt::kEventAlarm, 0, "kfl_Save_m_Alarm"}};
  g.objects = {ctrl, mover};
  RoomDef room;
  room.name = "rm_main";
  room.width = 800;
  room.height = 600;
  room.persistent = persistentRoom;
  room.instances.resize(3);
  room.instances[0].object = 0;
  room.instances[1] = {320, 240, 1};
  room.instances[2] = {380, 100, 1};
  LayerDef instances;
  instances.name = "Instances";
  instances.instances = {0, 1, 2};
  LayerDef background;
  background.name = "Background";
  background.type = 1;
  background.depth = 100;
  background.hspeed = 1.5f;
  LayerDef tiles;
  tiles.name = "Tiles";
  tiles.type = 3;
  tiles.depth = 50;
  room.layers = {instances, tiles, background};
  RoomDef other;  // not entered unless a test goes there: its slot is then saved as not present
  other.name = "rm_other";
  other.physicsWorld = true;
  other.width = 320;
  other.height = 240;
  g.rooms = {room, other};
  g.header.roomOrder = {0, 1};
  return gametest::WriteGameFile(g, dir / "savegame.win");
}

int RunGame(const std::string& game, int frames) {
  return gametest::RunRunner({"-game", game, "-frames", std::to_string(frames)});
}

// The save made in the End Step of frame `frame`, as bytes.
std::vector<uint8_t> SaveNow() {
  Buffer_Standard buffer(1024, eBuffer_Grow, 1);
  EXPECT_TRUE(GameSave_ToBuffer(&buffer));
  return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.m_position);
}

class SaveGame : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("kf_savegame_" + std::to_string(getpid()));
    fs::create_directories(m_dir);
    g_log.clear();
    g_errors.clear();
    RuntimeError_SetSink([](const char* text) { g_errors.push_back(text); });
  }
  void TearDown() override {
    RuntimeError_SetSink(nullptr);
    g_endStep = nullptr;
    fs::remove_all(m_dir);
  }
  fs::path m_dir;
};

TEST_F(SaveGame, ALoadMidPlayRestoresTheGameAsItWasSaved) {
  size_t savedAt = 0;
  int32_t extraId = -1;
  bool loaded = false;
  g_endStep = [&](int f) {
    if (loaded) return;
    if (f == kSaveFrame) {
      g_buffer = Buffer_Create(1024, eBuffer_Grow, 1);
      ASSERT_TRUE(GameSave_ToBuffer(Buffer_Get(g_buffer)));
      savedAt = g_log.size();
    }
    if (f == kLoadFrame) {
      loaded = true;
      extraId = Instance_Create(10, 10, 1)->m_id;  // made after the save: gone after the load
      ASSERT_TRUE(GameLoad_QueueBuffer(g_buffer));
      EXPECT_TRUE(GameLoad_IsQueued());
      g_log.push_back("queued " + Fingerprint());  // nothing changes before the next frame step
    }
  };
  const int frames = kLoadFrame + (kLoadFrame - kSaveFrame);
  ASSERT_EQ(RunGame(WriteGame(m_dir), frames), 0);
  EXPECT_TRUE(g_errors.empty()) << g_errors[0];
  ASSERT_EQ(g_log.size(), size_t(frames) + 1);
  // Frames kSaveFrame+1 .. kLoadFrame ran twice; the second time after the load.
  const std::vector<std::string> first(g_log.begin() + std::ptrdiff_t(savedAt),
                                       g_log.begin() + std::ptrdiff_t(savedAt + kLoadFrame - kSaveFrame));
  const std::vector<std::string> again(g_log.begin() + std::ptrdiff_t(savedAt + kLoadFrame - kSaveFrame + 1),
                                       g_log.end());
  ASSERT_EQ(again.size(), first.size());
  for (size_t k = 0; k < first.size(); ++k) {
    // The frame counter of the game itself goes on; everything else repeats.
    EXPECT_EQ(again[k], first[k]) << k;
  }
  EXPECT_GT(extraId, 0);
  EXPECT_EQ(again.back().find("[" + std::to_string(extraId) + " "), std::string::npos);
  // The layers' contents came back (tilemap cells, the scrolled background).
  EXPECT_NE(again[0].find("cells 2x2:268435460"), std::string::npos) << again[0];
  EXPECT_NE(again[0].find("{Background x"), std::string::npos) << again[0];
}

TEST_F(SaveGame, EveryCutShortSaveIsRefusedWithNothingChanged) {
  std::vector<uint8_t> save;
  size_t refused = 0, prefixes = 0;
  std::string before, after, notASave;
  g_endStep = [&](int f) {
    if (f == kSaveFrame) save = SaveNow();
    if (f != kSaveFrame + 2) return;
    before = Fingerprint(true);
    for (size_t n = 0; n < save.size(); ++n) {
      Buffer_Standard cut(int32_t(n > 0 ? n : 1), eBuffer_Fixed, 1);
      if (n > 0) std::memcpy(cut.Data(), save.data(), n);
      if (n == 0) cut.Data()[0] = 0x54;  // one byte: not even a version
      ++prefixes;
      g_errors.clear();
      if (!GameLoad_FromBuffer(&cut)) ++refused;
      if (g_errors.size() != 1 || g_errors[0] != "Save game format has changed") {
        ADD_FAILURE() << "prefix " << n << ": " << (g_errors.empty() ? "no error" : g_errors[0]);
        break;
      }
    }
    after = Fingerprint(true);
    // A buffer that is not a save is passed over without a word.
    std::vector<uint8_t> other = save;
    other[0] = 0x53;  // version 851
    Buffer_Standard wrong(int32_t(other.size()), eBuffer_Fixed, 1);
    std::memcpy(wrong.Data(), other.data(), other.size());
    g_errors.clear();
    EXPECT_FALSE(GameLoad_FromBuffer(&wrong));
    EXPECT_TRUE(g_errors.empty());
    notASave = Fingerprint(true);
    // A queued buffer that the game frees before the next frame step is not loaded.
    const int32_t index = Buffer_Create(int32_t(save.size()), eBuffer_Grow, 1);
    std::memcpy(Buffer_Get(index)->Data(), save.data(), save.size());
    EXPECT_TRUE(GameLoad_QueueBuffer(index));
    Buffer_Free(index);
  };
  ASSERT_EQ(RunGame(WriteGame(m_dir), kSaveFrame + 3), 0);
  ASSERT_GT(save.size(), 100u);
  ASSERT_EQ(g_log.size(), size_t(kSaveFrame + 3));
  EXPECT_EQ(g_log.back().rfind("frame " + std::to_string(kSaveFrame + 3) + " ", 0), 0u) << g_log.back();
  EXPECT_EQ(refused, prefixes);
  EXPECT_EQ(prefixes, save.size());
  EXPECT_EQ(after, before);
  EXPECT_EQ(notASave, before);
}

TEST_F(SaveGame, TheSaveStartsWithTheVersionAndTheCurrentRoom) {
  std::vector<uint8_t> save;
  g_endStep = [&](int f) {
    if (f == 1) save = SaveNow();
  };
  ASSERT_EQ(RunGame(WriteGame(m_dir), 2), 0);
  ASSERT_GT(save.size(), 16u);
  int32_t version = 0, room = -1;
  std::memcpy(&version, save.data(), 4);
  std::memcpy(&room, save.data() + 8, 4);
  EXPECT_EQ(version, 852);
  EXPECT_EQ(room, 0);
  // The score caption was never set by the game: its default text follows the show flags.
  const std::string bytes(save.begin(), save.end());
  EXPECT_NE(bytes.find(std::string("Score: \0", 8)), std::string::npos);
}

// The camera module's writer and reader: the list is staged with the rest, applied only when
// the whole save is good, and a refused list stops the load.
int g_cameraApplied = 0, g_cameraDiscarded = 0;
const SaveGameCameraRecords kTestCameras{
    [](IBuffer* b) {
      SaveWriter w(b);
      w.S32(77);
    },
    [](IBuffer* b) -> void* {
      SaveReader r(b);
      static int staged;
      staged = r.S32();
      return r.Ok() && staged == 77 ? &staged : nullptr;
    },
    [](void* staged) { g_cameraApplied = *static_cast<int*>(staged); },
    [](void*) { ++g_cameraDiscarded; }};

TEST_F(SaveGame, TheCameraListGoesThroughTheInstalledRecords) {
  std::vector<uint8_t> withCameras, without;
  std::string before, after;
  g_cameraApplied = g_cameraDiscarded = 0;
  g_endStep = [&](int f) {
    if (f != 2) return;
    without = SaveNow();  // the runner's own camera table
    SaveGame_SetCameraRecords(&kTestCameras);
    withCameras = SaveNow();
    before = Fingerprint(true);
    Buffer_Standard a(int32_t(without.size()), eBuffer_Fixed, 1);
    std::memcpy(a.Data(), without.data(), without.size());
    EXPECT_FALSE(GameLoad_FromBuffer(&a));
    EXPECT_EQ(g_cameraApplied, 0);
    after = Fingerprint(true);
    // A good save is applied by the next frame step.
    g_buffer = Buffer_Create(int32_t(withCameras.size()), eBuffer_Grow, 1);
    std::memcpy(Buffer_Get(g_buffer)->Data(), withCameras.data(), withCameras.size());
    EXPECT_TRUE(GameLoad_QueueBuffer(g_buffer));
  };
  ASSERT_EQ(RunGame(WriteGame(m_dir), 3), 0);
  SaveGame_SetCameraRecords(nullptr);
  EXPECT_EQ(after, before);
  EXPECT_EQ(g_cameraApplied, 77);
  EXPECT_EQ(g_cameraDiscarded, 1);
  ASSERT_EQ(g_errors.size(), 1u);
  // The runner's table holds the game's cameras; the test writer's list is one number.
  EXPECT_GT(without.size(), withCameras.size());
}

// The load of the next frame step comes after that step measured delta_time: the camera list,
// applied with the load, sees the step's own delta_time.
int64_t g_deltaAtLoad = -1;
int g_frameOfLoad = -1, g_frameNow = 0;
const SaveGameCameraRecords kDeltaCameras{kTestCameras.write, kTestCameras.read,
                                          [](void*) {
                                            g_deltaAtLoad = Game_DeltaTime();
                                            g_frameOfLoad = g_frameNow;
                                          },
                                          kTestCameras.discard};

TEST_F(SaveGame, AQueuedLoadIsAppliedInTheNextFrameOnceItsDeltaTimeIsMeasured) {
  constexpr int64_t kLongFrame = 5000000;
  g_deltaAtLoad = g_frameOfLoad = -1;
  g_endStep = [&](int f) {
    g_frameNow = f;
    if (f != 2) return;
    SaveGame_SetCameraRecords(&kDeltaCameras);
    const std::vector<uint8_t> save = SaveNow();
    g_buffer = Buffer_Create(int32_t(save.size()), eBuffer_Grow, 1);
    std::memcpy(Buffer_Get(g_buffer)->Data(), save.data(), save.size());
    EXPECT_TRUE(GameLoad_QueueBuffer(g_buffer));
    // The next step starts five seconds after this one did, as far as its delta_time knows.
    Game_SetLastStepStart(GameClock_Now() - kLongFrame);
  };
  ASSERT_EQ(RunGame(WriteGame(m_dir), 4), 0);
  SaveGame_SetCameraRecords(nullptr);
  EXPECT_TRUE(g_errors.empty()) << g_errors[0];
  // Applied before frame 3's End Step (the game's own counter came back with the load).
  EXPECT_EQ(g_frameOfLoad, 2);
  EXPECT_GE(g_deltaAtLoad, kLongFrame);
}

TEST_F(SaveGame, APersistentRoomLeftEarlierComesBackWithItsInstances) {
  bool loaded = false, loadedRoomKept = false;
  std::string whenLeft;
  g_endStep = [&](int f) {
    if (f == 2 && !loaded) {
      whenLeft = g_log.back();
      Game_SetPendingRoom(1);
    }
    if (f == 3 && !loaded) {
      g_buffer = Buffer_Create(1024, eBuffer_Grow, 1);
      ASSERT_TRUE(GameSave_ToBuffer(Buffer_Get(g_buffer)));
    }
    if (f == 4 && !loaded) {
      loaded = true;
      ASSERT_TRUE(GameLoad_QueueBuffer(g_buffer));
    } else if (f == 4) {
      loadedRoomKept = Room_HasRuntimeCopy(0) && Room_CurrentIndex() == 1;
      Game_SetPendingRoom(0);
    }
  };
  ASSERT_EQ(RunGame(WriteGame(m_dir, true), 7), 0);
  // The save was made in the room with a physics world: reported, and written all the same.
  EXPECT_EQ(g_errors, (std::vector<std::string>{"ERROR: game_save unavailable for rooms using physics"}));
  EXPECT_TRUE(loadedRoomKept);
  // Back in the kept room after the load: the movers stepped once more since they were left.
  ASSERT_EQ(g_log.size(), 7u);
  const std::string& back = g_log[5];
  EXPECT_EQ(back.rfind("frame 5 room 0 ", 0), 0u) << back;
  for (const char* mover : {"[100002 o1 ", "[100003 o1 "}) {
    const size_t at = whenLeft.find(mover), again = back.find(mover);
    ASSERT_NE(at, std::string::npos) << whenLeft;
    ASSERT_NE(again, std::string::npos) << back;
  }
  EXPECT_NE(back.find("n3.000000"), std::string::npos) << back;
}

// rm_main is 800 x 600 (the null display's 640 x 480 at most), rm_other 320 x 240: the load
// brings the window back to the saved room's size, and the save's game id (here another
// game's) becomes the game's. The controller is persistent, so it steps in both rooms.
TEST_F(SaveGame, ALoadSizesTheWindowForTheLoadedRoomAndTakesTheSavedGameId) {
  struct Size {
    int w = 0, h = 0;
    bool operator==(const Size&) const = default;
  };
  auto created = [] {
    Size s;
    Surface_GetApplicationSurfaceSize(&s.w, &s.h);
    return s;
  };
  auto requested = [] {
    Size s;
    Graphics_GetAppSurfaceRequestedSize(&s.w, &s.h);
    return s;
  };
  bool loaded = false;
  Size inMain, inOther, afterLoad, drawnAfterLoad;
  uint32_t idBefore = 0, idAfter = 0;
  int32_t roomAfter = -1;
  g_endStep = [&](int f) {
    if (!loaded && f == 2) {
      inMain = created();
      std::vector<uint8_t> save = SaveNow();
      const int32_t otherGame = 4242;
      std::memcpy(save.data() + 4, &otherGame, 4);
      g_buffer = Buffer_Create(int32_t(save.size()), eBuffer_Grow, 1);
      std::memcpy(Buffer_Get(g_buffer)->Data(), save.data(), save.size());
      Game_SetPendingRoom(1);
    } else if (!loaded && f == 4) {
      inOther = created();
      idBefore = DataFile_Game().header.gameId;
      loaded = true;
      ASSERT_TRUE(GameLoad_QueueBuffer(g_buffer));
    } else if (loaded && f == 3) {  // the first frame after the load: drawn at the new size
      afterLoad = requested();
      idAfter = DataFile_Game().header.gameId;
      roomAfter = Room_CurrentIndex();
    } else if (loaded && f == 4) {
      drawnAfterLoad = created();
    }
  };
  ASSERT_EQ(RunGame(WriteGame(m_dir, true), 7), 0);
  EXPECT_EQ(inMain, (Size{640, 480}));
  EXPECT_EQ(inOther, (Size{320, 240}));
  EXPECT_EQ(roomAfter, 0);
  EXPECT_EQ(afterLoad, (Size{640, 480}));
  EXPECT_EQ(drawnAfterLoad, (Size{640, 480}));
  EXPECT_EQ(idBefore, 77u);
  EXPECT_EQ(idAfter, 4242u);
}

TEST_F(SaveGame, AFileLoadIsQueuedOnceAndBlocksFurtherLoads) {
  const fs::path saveDir = m_dir / "save";
  fs::create_directories(saveDir);
  ::setenv("KILNFORGE_SAVE_DIR", saveDir.c_str(), 1);
  static std::vector<std::string> lines;
  lines.clear();
  bool loaded = false;
  g_endStep = [&](int f) {
    // Installed once the runner is up: its start-up puts in a hook of its own.
    if (f == 1) Console_SetLogHook([](const char* text) { lines.emplace_back(text); });
    if (loaded) return;
    if (f == 2) {
      EXPECT_TRUE(GameSave_ToFile("slot.sav"));
    }
    if (f == 4) {
      loaded = true;
      GameLoad_QueueFile("missing.sav");
      EXPECT_FALSE(GameLoad_IsQueued());
      GameLoad_QueueFile("slot.sav");
      GameLoad_QueueFile("slot.sav");
      const int32_t other = Buffer_Create(16, eBuffer_Grow, 1);
      EXPECT_FALSE(GameLoad_QueueBuffer(other));
      Buffer_Free(other);
    }
  };
  ASSERT_EQ(RunGame(WriteGame(m_dir), 6), 0);
  Console_SetLogHook(nullptr);
  ::unsetenv("KILNFORGE_SAVE_DIR");
  EXPECT_TRUE(fs::exists(saveDir / "slot.sav"));
  auto count = [](const std::string& start) {
    size_t n = 0;
    for (const std::string& l : lines) n += l.rfind(start, 0) == 0;
    return n;
  };
  EXPECT_EQ(count("WARNING: Game load failed, "), 1u);
  EXPECT_EQ(count("WARNING: Load game being ignored due to load game already queued\n"), 2u);
  EXPECT_EQ(count("Load game\n"), 1u);
  // Frames 1 to 4, then 3 and 4 again from the save made at the end of frame 2.
  std::vector<std::string> frames;
  for (const std::string& l : g_log) frames.push_back(l.substr(0, l.find(' ', 6)));
  EXPECT_EQ(frames, (std::vector<std::string>{"frame 1", "frame 2", "frame 3", "frame 4", "frame 3", "frame 4"}));
}

}  // namespace

}  // namespace SaveGame_test

namespace SaveGame_test {

namespace {

RValue* DoNothing(CInstance*, CInstance*, RValue* result, int, RValue**) { return result; }

CInstance* Controller() {
  for (CInstance* i = Room_Current()->m_active.m_pFirst; i; i = i->m_pNextInstance)
    if (i->m_objectIndex == 0) return i;
  return nullptr;
}

}  // namespace

// Saved-game records own their saved values, over what a plain read-back would give: a struct or a
// method held in a variable, also inside an array, comes back undefined, not as a null object.
TEST_F(SaveGame, StructsAndMethodsOfASavedInstanceComeBackUndefined) {
  bool queued = false, checked = false;
  std::vector<uint8_t> save;
  g_endStep = [&](int f) {
    CInstance* c = Controller();
    ASSERT_NE(c, nullptr);
    if (!queued && f == 2) {
      RValue s;
      JS_NewObject(&s);
      RValue_Destroy(Var(c, "s"));
      RValue_CopyConstruct(Var(c, "s"), &s);
      RValue_Destroy(Var(c, "m"));
      MakeMethodValue(Var(c, "m"), DoNothing, nullptr);
      RValue_Destroy(Var(c, "a"));
      RValue_SetUndefined(Var(c, "a"));
      ArraySetValue(Var(c, "a"), &s, nullptr, 0);
      RValue_Destroy(&s);
      ASSERT_EQ(RValue_GetKind(Var(c, "s")), uint32_t(VALUE_OBJECT));
      ASSERT_EQ(RValue_GetKind(Var(c, "m")), uint32_t(VALUE_OBJECT));
      g_buffer = Buffer_Create(1024, eBuffer_Grow, 1);
      ASSERT_TRUE(GameSave_ToBuffer(Buffer_Get(g_buffer)));
    } else if (!queued && f == 3) {
      queued = true;
      ASSERT_TRUE(GameLoad_QueueBuffer(g_buffer));
    } else if (queued && !checked) {
      checked = true;
      EXPECT_EQ(RValue_GetKind(Var(c, "s")), uint32_t(VALUE_UNDEFINED));
      EXPECT_EQ(RValue_GetKind(Var(c, "m")), uint32_t(VALUE_UNDEFINED));
      const RValue* a = Var(c, "a");
      ASSERT_EQ(RValue_GetKind(a), uint32_t(VALUE_ARRAY));
      ASSERT_EQ(a->m_pArray->Length(), 1);
      EXPECT_EQ(RValue_GetKind(a->m_pArray->At(0)), uint32_t(VALUE_UNDEFINED));
    }
  };
  ASSERT_EQ(RunGame(WriteGame(m_dir), 6), 0);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(g_errors.empty()) << g_errors[0];
}

}  // namespace SaveGame_test
