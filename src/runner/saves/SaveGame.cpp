/*
 * Writes the running game into a buffer and brings it back from one. Saving puts down the header,
 * global variables, cameras, rooms and input state in a fixed order, and ReadGame takes them in
 * that same order, so a change to one side needs the same change on the other. Loading has two
 * stages: ReadGame fills a SavedGame without touching the game, and Apply replaces the running
 * state only when all of it was accepted. A load asked for by the game waits in a queue of one
 * until GameLoad_ProcessQueued runs it.
 */
#include "runner/saves/SaveGame.h"

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "drawing/DrawBuiltins.h"
#include "input/VirtualKeys.h"
#include "layers/Layers.h"
#include "library/buffer/BufferFiles.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "library/file/SaveRecords.h"
#include "runner/builtins/BuiltinVariables.h"
#include "runner/instances/CInstance.h"
#include "runner/rooms/CRoom.h"
#include "runner/collision/Collision.h"
#include "runner/loop/GameStep.h"
#include "runner/rooms/RoomDraw.h"
#include "runner/saves/SaveGameRecords.h"
#include "runner/datafile/DataFile.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/memory/GCOwnerStack.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "script/Console.h"
#include "script/RuntimeError.h"
#include "script/Variables.h"

namespace {

// ---------------------------------------------------------------- Cameras: the camera module installs its writer and reader; until then the list is empty.

// Slot flag, id, six matrices, nine floats, target, three scripts, two flags.
constexpr int32_t kCameraRecordBytes = 4 + 6 * 16 * 4 + 9 * 4 + 4 + 3 * 4 + 2 * 4;

// A count of zero is the whole camera section, and SkipCameras accepts it as such.
void WriteNoCameras(IBuffer* buffer) {
  SaveWriter out(buffer);
  out.S32(0);
}

// Steps over the camera records of a save without keeping them. An empty slot is just its flag; a
// used one is followed by the rest of its record.
void* SkipCameras(IBuffer* buffer) {
  SaveReader in(buffer);
  const int32_t capacity = in.Count(4);
  for (int32_t i = 0; i < capacity && in.Ok(); ++i) {
    if (!in.S32()) continue;
    // The record size counts the slot flag, which has been read already, so 448 - 4 = 444 bytes
    // are left to skip. They must be there before the seek is made.
    if (in.Remaining() < kCameraRecordBytes - 4) in.Fail();
    if (in.Ok()) buffer->Seek(eSeek_Relative, kCameraRecordBytes - 4);
  }
  // ReadGame takes a null result as a broken save, so success needs some non-null pointer. Nothing
  // is stored behind it, and the matching apply and discard do nothing.
  static int staged;
  return in.Ok() ? &staged : nullptr;
}

const SaveGameCameraRecords kNoCameras{WriteNoCameras, SkipCameras, [](void*) {}, [](void*) {}};
SaveGameCameraRecords g_cameras = kNoCameras;

// ---------------------------------------------------------------- The queue: the table index of the buffer to load, so a buffer the game frees before the
// next frame step is simply not there any more.
int32_t g_queuedIndex = -1;
bool g_queuedFromFile = false;  // made by game_load, freed after loading

// Only decides here whether "Save game" and "Load game" are printed to the console; the saved
// bytes are the same either way.
bool NewFormatGame() { return DataFile_Game().header.majorVersion >= 2; }

// Everything a save holds, read and checked before any of it is applied.
struct SavedGame {
  // Holds the script values read from the save. The globals refer to them by index, which stays
  // right while the table grows, as a pointer might not.
  SavedValues values;
  int32_t gameId = 0, room = -1, pendingRoom = -1, transitionKind = 0;
  int32_t score = 0, lives = 0, cursorSprite = -1, frameCount = 0;
  bool showScore = false, showScoreAssigned = false, showLives = false, showHealth = false, drawEvent = true;
  std::string captions[3];
  double health = 0;
  std::vector<int32_t> globals;  // indices in `values`
  std::vector<int32_t> globalBytes;
  void* cameras = nullptr;
  int32_t nextInstanceId = 0, nextElementId = 0;
  std::vector<std::unique_ptr<SavedRoom>> rooms;  // null: slot not present
  IOSavedState input;
  // Releases the staged cameras of a save that is refused after they were read. Apply sets the
  // pointer to null once it has discarded them, so they are not released twice.
  ~SavedGame() {
    if (cameras) g_cameras.discard(cameras);
  }
};

// ReadHeader reads these fields back in exactly this order. The version goes first so that foreign
// data is recognised before anything else is interpreted.
void WriteHeader(SaveWriter& out) {
  const GameGlobals& g = Game_Globals();
  out.S32(kSaveGameVersion);
  out.S32(static_cast<int32_t>(DataFile_Game().header.gameId));
  out.S32(Room_CurrentIndex());
  out.S32(Game_PendingRoom());
  out.S32(g.transitionKind);
  out.S32(g.score);
  out.Bool(g.showScore);
  out.Bool(g.showScoreAssigned);
  out.Str(Game_CaptionText(0));
  out.S32(g.lives);
  out.Bool(g.showLives);
  out.Str(Game_CaptionText(1));
  out.F64(g.health);
  out.Bool(g.showHealth);
  out.Str(Game_CaptionText(2));
  out.S32(g.cursorSprite);
  out.S32(static_cast<int32_t>(Game_FrameCount()));
  out.Bool(Draw_GetDrawEventEnabled());
}

void WriteGlobals(SaveWriter& out) {
  const int32_t n = Variable_GlobalSlotCount();
  out.S32(n);
  for (int32_t i = 0; i < n; ++i) {
    // Without slot storage every global is still written, as undefined, so the number of values
    // always matches the count in front of them.
    const RValue* slot = g_pGlobal && g_pGlobal->m_pSlots ? &g_pGlobal->m_pSlots[i] : nullptr;
    RValue undefined;
    RValue_SetUndefined(&undefined);
    RValue_WriteToBuffer(slot ? slot : &undefined, out);
  }
  out.S32(0);  // the global-variable byte table: this runner keeps none
}

// False: not a save (wrong version); the reader fails on anything cut short.
bool ReadHeader(SaveReader& in, SavedGame& g) {
  // Only the version is checked here. A header cut short further on is noticed by ReadGame at its
  // next check of the reader, after the slot count.
  if (in.S32() != kSaveGameVersion || !in.Ok()) return false;
  g.gameId = in.S32();
  g.room = in.S32();
  g.pendingRoom = in.S32();
  g.transitionKind = in.S32();
  g.score = in.S32();
  g.showScore = in.Bool();
  g.showScoreAssigned = in.Bool();
  g.captions[0] = in.Str();
  g.lives = in.S32();
  g.showLives = in.Bool();
  g.captions[1] = in.Str();
  g.health = in.F64();
  g.showHealth = in.Bool();
  g.captions[2] = in.Str();
  g.cursorSprite = in.S32();
  g.frameCount = in.S32();
  g.drawEvent = in.Bool();
  return true;
}

enum class ReadResult { Ok, NotASave, FormatChanged, Broken };

ReadResult ReadGame(IBuffer* buffer, SavedGame& g) {
  SaveReader in(buffer);
  // Tells the two failures apart: with the reader still good the version was wrong, which is
  // NotASave and stays silent; otherwise the data ended too early, which is reported.
  if (!ReadHeader(in, g)) return in.Ok() ? ReadResult::NotASave : ReadResult::Broken;
  const int32_t slots = in.Count(4);
  if (!in.Ok()) return ReadResult::Broken;
  // Globals are matched purely by slot position, so a save with another number of slots cannot be
  // assigned to this game's variables.
  if (slots != Variable_GlobalSlotCount()) return ReadResult::FormatChanged;
  for (int32_t i = 0; i < slots && in.Ok(); ++i) g.globals.push_back(g.values.Read(in));
  const int32_t bytes = in.Count(4);
  for (int32_t i = 0; i < bytes && in.Ok(); ++i) g.globalBytes.push_back(in.S32());
  if (!in.Ok()) return ReadResult::Broken;
  // The camera reader works on the buffer itself, not on `in`, and has to leave it exactly behind
  // its section, where the room count follows.
  g.cameras = g_cameras.read(buffer);
  if (!g.cameras) return ReadResult::Broken;
  const int32_t rooms = in.Count(4);
  g.nextInstanceId = in.S32();
  g.nextElementId = in.S32();
  // The current room must be one of the save's own rooms.
  if (!in.Ok() || g.room < -1 || g.room >= rooms) return ReadResult::Broken;
  for (int32_t r = 0; r < rooms && in.Ok(); ++r) {
    if (!in.Bool()) {
      // An absent room keeps its place as a null entry, so a room's index here remains its room
      // number. Flags 1, 0, 1 give a room 0, a null and a room 2.
      g.rooms.emplace_back();
      continue;
    }
    auto room = std::make_unique<SavedRoom>();
    if (!CRoom_ReadRecord(in, g.values, room.get())) break;
    g.rooms.push_back(std::move(room));
  }
  if (!in.Ok()) return ReadResult::Broken;
  // The current room must have a record, because Apply dereferences it without a further test.
  // Room -1 means there is none and is accepted.
  if (g.room >= 0 && !g.rooms[size_t(g.room)]) return ReadResult::Broken;
  if (!IO_ReadState(buffer, &g.input)) return ReadResult::Broken;
  return ReadResult::Ok;
}

// Has no way to report failure or go back, so it relies on ReadGame having accepted the save. The
// order matters: the old rooms are freed before the saved ones are built, and the instances are
// registered after the rooms are installed.
void Apply(SavedGame& g) {
  GameGlobals& globals = Game_Globals();
  // The save's game id becomes the game's, also for a save made by another game.
  DataFile_MutableGame().header.gameId = static_cast<uint32_t>(g.gameId);
  Game_SetPendingRoom(g.pendingRoom);
  globals.transitionKind = g.transitionKind;
  globals.score = g.score;
  globals.showScore = g.showScore;
  globals.showScoreAssigned = g.showScoreAssigned;
  globals.lives = g.lives;
  globals.showLives = g.showLives;
  globals.health = g.health;
  globals.showHealth = g.showHealth;
  globals.cursorSprite = g.cursorSprite;
  for (int c = 0; c < 3; ++c) Game_SetCaptionText(c, g.captions[c].c_str());
  Game_SetFrameCount(g.frameCount);
  Draw_SetDrawEventEnabled(g.drawEvent);
  if (g_pGlobal && g_pGlobal->m_pSlots) {
    GCOwnerScope owner(g_pGlobal);
    // Needs no bounds check on the slots, because ReadGame refused any save whose slot count
    // differs from the game's.
    for (size_t i = 0; i < g.globals.size(); ++i) {
      RValue* slot = &g_pGlobal->m_pSlots[i];
      // The old value is released and the slot marked unset first, so the assignment starts from a
      // slot that holds nothing. The owner scope around the loop names the global object as owner
      // of what is stored.
      RValue_Destroy(slot);
      RValue_SetUnset(slot);
      ArraySetValue(slot, g.values.At(g.globals[i]), g_pGlobal, kNoArrayIndex);
    }
  }
  g_cameras.apply(g.cameras);
  g_cameras.discard(g.cameras);
  // Keeps the destructor of SavedGame from discarding the same cameras again.
  g.cameras = nullptr;
  // Rooms: what runs now is freed first, then the saved rooms take its place.
  Room_FreeRunningGame();
  // Both id counters continue from where the save left them, so what is created after the load
  // does not start over at ids the saved instances and layer elements already use.
  Instance_SetNextId(g.nextInstanceId);
  LayerManager_SetNextElementId(g.nextElementId);
  // Starts with a null for every slot; those of rooms absent from the save stay null, which keeps
  // the indices equal to the room numbers.
  std::vector<CRoomInstanceLists*> rooms(g.rooms.size(), nullptr);
  // The current room is made first so its instances claim their ids in the id map.
  if (g.room >= 0) rooms[size_t(g.room)] = CRoom_Deserialise(*g.rooms[size_t(g.room)], g.values, true);
  for (size_t r = 0; r < g.rooms.size(); ++r)
    if (g.rooms[r] && int32_t(r) != g.room) rooms[r] = CRoom_Deserialise(*g.rooms[r], g.values, false);
  // Fetched now because the next statement moves the vector away.
  CRoomInstanceLists* current = g.room >= 0 ? rooms[size_t(g.room)] : nullptr;
  Room_InstallRuntimeRooms(std::move(rooms), g.room);
  // As at room start: the window and application surface follow the loaded room.
  Room_ApplyWindowSize();
  if (current) {
    // Deactivated instances keep their ids too: activation finds them by id.
    CLayerRoom* layers = current->Layers();
    // Walks both chains of the current room; the other rooms are left out of this registration.
    for (CInstanceChain* chain : {&current->m_active, &current->m_deactivated})
      for (CInstance* i = chain->m_pFirst; i; i = i->m_pNextInstance) {
        Instance_AddToIdMap(i);
        LayerManager_AddInstance(layers, i);
      }
    // Comes after the loop, when all instances of the loaded room are in place.
    RTree_Rebuild(false);
  }
  IO_ApplyState(g.input);
}

// Reads and applies; the runtime errors of a refused save are reported here.
bool LoadFrom(IBuffer* buffer) {
  // Owned by the pointer, so values, rooms and staged cameras are released on every way out,
  // whether the save is applied or refused.
  auto g = std::make_unique<SavedGame>();
  switch (ReadGame(buffer, *g)) {
    case ReadResult::Ok:
      Apply(*g);
      return true;
    case ReadResult::NotASave:
      return false;
    case ReadResult::FormatChanged:
      ReportRuntimeError("Save game format has changed");
      return false;
    case ReadResult::Broken:
      // A cut-short or inconsistent save is refused whole.
      ReportRuntimeError("Save game format has changed");
      return false;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------- Values and rooms.

SavedValues::~SavedValues() {
  for (RValue& v : m_values) RValue_Destroy(&v);
}

// Returns the index of the stored value, or -1 when it could not be read. The local is destroyed
// only on failure; after success the entry in the table is the one to release, which the
// destructor does.
int32_t SavedValues::Read(SaveReader& in) {
  RValue v;
  RValue_SetUndefined(&v);
  if (!RValue_ReadFromBuffer(in, &v)) {
    RValue_Destroy(&v);
    return -1;
  }
  m_values.push_back(v);
  return static_cast<int32_t>(m_values.size()) - 1;
}

// Writes one room in the field order that CRoom_ReadRecord expects. Nothing in the record names
// its fields, so adding or moving one here shifts everything behind it for the reader.
void CRoom_Serialise(CRoomInstanceLists* room, SaveWriter& out) {
  out.Str(room->m_caption.c_str());
  out.S32(room->m_width);
  out.S32(room->m_height);
  out.S32(room->m_speed);
  out.Bool(room->m_persistent);
  out.U32(room->m_colour);
  out.Bool(room->m_showColour);
  out.Str("");  // creation code lives in the compiled scripts, not as text
  for (const CRoomBackgroundState& b : room->m_backgrounds) {
    out.Bool(b.visible);
    out.Bool(b.foreground);
    out.S32(b.index);
    out.F32(b.x);
    out.F32(b.y);
    out.Bool(b.tileX);
    out.Bool(b.tileY);
    for (float f : {b.hspeed, b.vspeed, b.xscale, b.yscale}) out.F32(f);
    out.S32(static_cast<int32_t>(b.blend));
    out.F32(b.alpha);
  }
  out.Bool(room->m_viewsEnabled);
  for (const CRoomViewState& v : room->m_views) {
    out.Bool(v.visible);
    // View position and size are floats in the room but whole numbers in the save: an x of 12.75
    // is written as 12 and comes back as 12.0.
    for (float f : {v.x, v.y, v.width, v.height}) out.S32(static_cast<int32_t>(f));
    for (int32_t p : {v.portX, v.portY, v.portWidth, v.portHeight}) out.S32(p);
    out.F32(v.angle);
    // The literal 0 fills a position that the reader takes into `reserved` and drops; without it
    // the camera would be read from the wrong place.
    for (int32_t p : {v.borderX, v.borderY, v.speedX, v.speedY, v.follow, 0, v.camera}) out.S32(p);
  }
  out.S32(0);  // legacy tiles: rooms of this runner keep theirs on layers
  CLayerRoom* layers = room->m_pLayers;
  // A room without a layer structure is written like one with no layers.
  out.S32(layers ? layers->m_count : 0);
  if (layers)
    for (const CLayer* l = layers->m_pFirst; l; l = l->m_pNext) LayerManager_WriteLayer(out, l);
  for (const CInstanceChain* chain : {&room->m_active, &room->m_deactivated}) {
    // The reader sizes its list by this count, so it has to equal the number of instances the loop
    // below writes. The active chain goes first, then the deactivated one.
    out.S32(chain->m_count);
    for (CInstance* i = chain->m_pFirst; i; i = i->m_pNextInstance) CInstance_Serialise(i, out);
  }
}

// Fills plain data only and creates no live room, layer or instance, so a record that turns out
// bad can simply be dropped. Script values of the instances go into `values`, which must be passed
// to CRoom_Deserialise later.
bool CRoom_ReadRecord(SaveReader& in, SavedValues& values, SavedRoom* s) {
  s->caption = in.Str();
  s->width = in.S32();
  s->height = in.S32();
  s->speed = in.S32();
  s->persistent = in.Bool();
  s->colour = in.U32();
  s->showColour = in.Bool();
  s->creationCode = in.Str();
  for (CRoomBackgroundState& b : s->backgrounds) {
    b.visible = in.Bool();
    b.foreground = in.Bool();
    b.index = in.S32();
    b.x = in.F32();
    b.y = in.F32();
    b.tileX = in.Bool();
    b.tileY = in.Bool();
    for (float* f : {&b.hspeed, &b.vspeed, &b.xscale, &b.yscale}) *f = in.F32();
    b.blend = static_cast<uint32_t>(in.S32());
    b.alpha = in.F32();
  }
  s->viewsEnabled = in.Bool();
  for (CRoomViewState& v : s->views) {
    v.visible = in.Bool();
    for (float* f : {&v.x, &v.y, &v.width, &v.height}) *f = static_cast<float>(in.S32());
    for (int32_t* p : {&v.portX, &v.portY, &v.portWidth, &v.portHeight}) *p = in.S32();
    v.angle = in.F32();
    int32_t reserved = 0;
    for (int32_t* p : {&v.borderX, &v.borderY, &v.speedX, &v.speedY, &v.follow, &reserved, &v.camera}) *p = in.S32();
  }
  // The 14 * 4 = 56 bytes are the fourteen four-byte fields read for each tile below. Tiles are
  // parsed although CRoom_Serialise writes a count of zero.
  s->tiles.resize(size_t(in.Count(14 * 4)));
  for (SavedLegacyTile& t : s->tiles) {
    t.x = in.F32();
    t.y = in.F32();
    for (int32_t* p : {&t.background, &t.left, &t.top, &t.width, &t.height}) *p = in.S32();
    t.depth = in.F32();
    t.id = in.S32();
    t.xscale = in.F32();
    t.yscale = in.F32();
    t.blend = in.S32();
    t.alpha = in.F32();
    t.visible = in.S32();
  }
  s->layers.resize(size_t(in.Count(13 * 4)));
  for (SavedLayer& l : s->layers)
    if (!LayerManager_ReadLayerRecord(in, &l)) return false;
  for (std::vector<SavedInstance>* list : {&s->active, &s->deactivated}) {
    list->resize(size_t(in.Count(60 * 4)));
    for (SavedInstance& i : *list)
      if (!CInstance_ReadRecord(in, values, &i)) return false;
  }
  // The plain fields above are not checked one by one; this answers for all of them.
  return in.Ok();
}

// Builds the live room from a record that was read earlier. The result is a raw pointer the caller
// must take over; Apply hands it to Room_InstallRuntimeRooms.
CRoomInstanceLists* CRoom_Deserialise(const SavedRoom& s, const SavedValues& values, bool currentRoom) {
  auto* room = new CRoomInstanceLists();
  room->m_caption = s.caption;
  room->m_width = s.width;
  room->m_height = s.height;
  room->m_speed = s.speed;
  room->m_persistent = s.persistent;
  room->m_colour = s.colour;
  room->m_showColour = s.showColour;
  for (int b = 0; b < 8; ++b) room->m_backgrounds[b] = s.backgrounds[b];
  room->m_viewsEnabled = s.viewsEnabled;
  for (int v = 0; v < 8; ++v) room->m_views[v] = s.views[v];
  CLayerRoom* layers = room->Layers();
  for (const SavedLayer& l : s.layers) LayerManager_ReadLayer(layers, l, currentRoom);
  using List = std::tuple<const std::vector<SavedInstance>*, CInstanceChain*, uint8_t>;
  // Pairs each saved list with its chain and the number stored in m_roomList: 1 for active, 2 for
  // deactivated.
  for (auto [list, chain, which] : {List{&s.active, &room->m_active, 1}, List{&s.deactivated, &room->m_deactivated, 2}})
    for (const SavedInstance& saved : *list) {
      CInstance* i = CInstance_Deserialise(saved, values, currentRoom);
      // As a root the instance is kept by the garbage collector even while no script value refers
      // to it.
      GC_AddRoot(i);
      chain->Append(i);
      i->m_roomList = which;
      i->m_pRoomLists = room;
    }
  return room;
}

// ---------------------------------------------------------------- Saving.

bool GameSave_ToBuffer(IBuffer* buffer) {
  if (!buffer) return false;
  SaveWriter out(buffer);
  WriteHeader(out);
  WriteGlobals(out);
  g_cameras.write(buffer);
  const int32_t rooms = Room_RuntimeRoomCount();
  out.S32(rooms);
  out.S32(Instance_PeekNextId());
  out.S32(LayerManager_PeekElementId());
  for (int32_t r = 0; r < rooms; ++r) {
    CRoomInstanceLists* room = Room_RuntimeRoom(r);
    // The flag is written for an empty slot too, so the reader can keep the room numbers.
    out.Bool(room != nullptr);
    if (!room) continue;
    // Physics counts when a world is running or when the game file asks for one. The size test
    // protects the lookup for a runtime room whose number lies beyond the file's list.
    const auto& records = DataFile_Game().rooms;
    if (room->m_pPhysicsWorld || (size_t(r) < records.size() && records[size_t(r)].physicsWorld))
      ReportRuntimeError("ERROR: game_save unavailable for rooms using physics");
    CRoom_Serialise(room, out);
  }
  IO_SaveState(buffer);
  if (NewFormatGame()) OutputConsole_Printf("Save game\n");
  return out.Ok();
}

bool GameSave_ToFile(const char* name) {
  if (!name) return false;
  Buffer_Standard buffer(131072, eBuffer_Grow, 1);
  if (!GameSave_ToBuffer(&buffer)) return false;
  // Only the bytes up to the write position go to the file; the buffer starts with 131072 and
  // usually has unused space behind them.
  return BufferFile_WriteSave(name, buffer.Data(), buffer.m_position);
}

// ---------------------------------------------------------------- Loading.

void GameLoad_QueueFile(const char* name) {
  if (!name) {
    OutputConsole_Printf("WARNING: Game load failed, null filename passed\n");
    return;
  }
  int32_t size = 0;
  // The save area is tried first; the bundle serves when the file is missing there or its read
  // gives nothing.
  uint8_t* bytes = BufferFile_ExistsInSave(name) ? BufferFile_ReadSave(name, &size) : nullptr;
  if (!bytes && BufferFile_ExistsInBundle(name)) bytes = BufferFile_ReadBundle(name, &size);
  if (!bytes) {
    char path[1024] = {};
    // The path is only needed for the message, so when none can be built the bare name is printed.
    if (!BufferFile_SavePath(path, sizeof path, name)) std::snprintf(path, sizeof path, "%s", name);
    OutputConsole_Printf("WARNING: Game load failed, %s not found\n", path);
    return;
  }
  // The bytes have been read by now, so turning the request down has to free them. Any queued load
  // blocks a file, whether it came from a file or from a buffer.
  if (g_queuedIndex >= 0) {
    OutputConsole_Printf("WARNING: Load game being ignored due to load game already queued\n");
    MemFree(bytes);
    return;
  }
  const int32_t index = Buffer_CreateFromData(bytes, size, true, eBuffer_Grow, 1);
  // With no buffer to hold them the bytes are still this function's to free. After success they
  // are left to the buffer, which is freed once the load has run.
  if (!Buffer_Get(index)) {
    MemFree(bytes);
    return;
  }
  g_queuedIndex = index;
  g_queuedFromFile = true;
  if (NewFormatGame()) OutputConsole_Printf("Load game\n");
}

bool GameLoad_QueueBuffer(int32_t index) {
  // Only a load queued from a file blocks this one. A buffer queued earlier is replaced, which
  // leaks nothing because the queue does not own the game's buffers.
  if (g_queuedIndex >= 0 && g_queuedFromFile) {
    OutputConsole_Printf("WARNING: Load game being ignored due to load game already queued\n");
    return false;
  }
  if (!Buffer_Get(index)) {
    OutputConsole_Printf("WARNING: No buffer available for %d\n", index);
    return false;
  }
  g_queuedIndex = index;
  g_queuedFromFile = false;
  if (NewFormatGame()) OutputConsole_Printf("Load game\n");
  return true;
}

bool GameLoad_IsQueued() { return g_queuedIndex >= 0; }

void GameLoad_ClearQueue() {
  // A buffer queued by the game stays alive, since the game may go on using it; only the one made
  // for a file is freed.
  if (g_queuedIndex >= 0 && g_queuedFromFile) Buffer_Free(g_queuedIndex);
  g_queuedIndex = -1;
  g_queuedFromFile = false;
}

// Loads at once from the buffer's current position, without rewinding it as GameLoad_ProcessQueued
// does. A null buffer gives false.
bool GameLoad_FromBuffer(IBuffer* buffer) { return buffer && LoadFrom(buffer); }

// Gives true only when a save was applied; an empty queue, a buffer that is gone and a refused
// save all give false.
bool GameLoad_ProcessQueued() {
  if (g_queuedIndex < 0) return false;
  const int32_t index = g_queuedIndex;
  const bool fromFile = g_queuedFromFile;
  // The queue is emptied before loading, so a request made while this load runs is accepted and
  // kept for the next call.
  g_queuedIndex = -1;
  g_queuedFromFile = false;
  // The buffer made by game_load goes in every case, also when the load is refused.
  struct FreeAfter {
    int32_t index;
    ~FreeAfter() {
      if (index >= 0) Buffer_Free(index);
    }
  } freeAfter{fromFile ? index : -1};
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) return false;
  // A buffer the game has just saved into stands behind its data, so reading has to start over
  // from the beginning.
  buffer->Seek(eSeek_Start, 0);
  return LoadFrom(buffer);
}

// The struct is copied, so the caller's need not outlive the call. Null brings back the default
// set, which writes no cameras and skips those in a save.
void SaveGame_SetCameraRecords(const SaveGameCameraRecords* records) { g_cameras = records ? *records : kNoCameras; }
