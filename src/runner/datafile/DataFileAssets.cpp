// OBJT, ROOM and TMLN, read into plain records for the object and room modules.
#include <algorithm>
#include <cmath>
#include <limits>

#include "datafile/Format.h"
#include "runner/datafile/DataFileInternal.h"

using namespace DataFile;

namespace {

// Physics gravity is stored as floats and kept as integers, truncated towards zero.
int32_t TruncateToInt(float f) {
  // NaN compares false with everything, so it would pass both range tests and reach the cast,
  // where converting it to an integer is undefined.
  if (std::isnan(f)) return 0;
  // As a float this constant rounds to 2147483648, so >= is needed: the largest float below it is
  // 2147483520, which fits. With the two clamps, 9.8 gives 9, -9.8 gives -9 and 1e10 gives the
  // largest int32.
  if (f >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (f <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return int32_t(f);
}

// Follows offsets from event type to event list to event to actions, and appends one record per
// event, in type order and then list order. The position of a slot in the first table is the event
// type. On failure, events already appended stay in the object.
bool ReadEvents(CChunkReader& chunk, CChunkReader& r, size_t at, ObjectRecord& o,
                CWorkBudget& budget) {
  const uint32_t types = r.U32(at);
  if (!r.Fits(at + 4, types, 4)) return false;
  for (uint32_t type = 0; type < types; ++type) {
    // The index is widened before the multiplication, so where size_t has 64 bits a large index
    // cannot wrap in 32.
    const uint32_t listOffset = r.U32(at + 4 + 4 * size_t(type));
    // Types without events have a zero offset. Skipping them does not shift the numbers of later
    // types.
    if (listOffset == 0) continue;
    CChunkReader list = chunk.At(listOffset);
    const uint32_t count = list.U32(0);
    // Several offsets may point at the same list, so fitting in the chunk does not limit the total
    // work. The budget is shared by all objects of the chunk and is charged before the loop runs.
    if (!list.Fits(4, count, 4) || !budget.Take(list, 0, count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      CChunkReader e = chunk.At(list.U32(4 + 4 * size_t(i)));
      // The code index stays -1 when the event has no actions.
      EventRecord ev{int32_t(type), e.U32(Objt::kEventOffSubtype), -1};
      const uint32_t actions = e.U32(Objt::kEventOffActionCount);
      if (!e.Fits(Objt::kEventOffActions, actions, 4) || !budget.Take(e, 0, actions)) return false;
      for (uint32_t a = 0; a < actions; ++a) {
        CChunkReader action = chunk.At(e.U32(Objt::kEventOffActions + 4 * size_t(a)));
        if (!action.Fits(0, 1, Objt::kActionSize)) return false;
        // Only the first action supplies the code index. Later actions are still checked for their
        // full size, so a bad offset among them rejects the object.
        if (a == 0) ev.codeIndex = action.I32(Objt::kActionOffCodeIndex);
      }
      if (chunk.Failed()) return false;
      o.events.push_back(ev);
    }
  }
  return !chunk.Failed();
}

// Reads the fixed fields, then the physics block if the format has one, and leaves `at` on the
// event table for ReadEvents. The caller marks the object present only when this succeeds.
bool ReadObject(CChunkReader& chunk, CChunkReader& r, unsigned version, ObjectRecord& o,
                CWorkBudget& budget) {
  o.name = r.String(Objt::kOffName);
  o.sprite = r.I32(Objt::kOffSprite);
  // If bits 28 to 30 are clear, the top bit is dropped, so 0x80000005 becomes 5. A stored -1 has
  // those bits set and stays -1.
  if ((uint32_t(o.sprite) & 0x70000000u) == 0) o.sprite = int32_t(uint32_t(o.sprite) & 0x7FFFFFFFu);
  o.visible = r.Bool(Objt::kOffVisible);
  o.managed = r.Bool(Objt::kOffManaged);
  o.solid = r.Bool(Objt::kOffSolid);
  o.depth = r.I32(Objt::kOffDepth);
  o.persistent = r.Bool(Objt::kOffPersistent);
  o.parent = r.I32(Objt::kOffParent);
  o.mask = r.I32(Objt::kOffMask);
  // Without the physics block, the event table starts where that block would have begun.
  size_t at = Objt::kOffUsesPhysics;
  if (version >= kVersionPhysics) {
    o.usesPhysics = r.Bool(Objt::kOffUsesPhysics);
    o.sensor = r.Bool(Objt::kOffSensor);
    o.shape = r.U32(Objt::kOffShape);
    o.density = r.F32(Objt::kOffDensity);
    o.restitution = r.F32(Objt::kOffRestitution);
    o.collisionGroup = r.U32(Objt::kOffCollisionGroup);
    o.linearDamping = r.F32(Objt::kOffLinearDamping);
    o.angularDamping = r.F32(Objt::kOffAngularDamping);
    const uint32_t vertices = r.U32(Objt::kOffVertexCount);
    // Formats with physics but without the friction fields put the vertices directly in their
    // place, so the start moves only when those fields exist.
    at = Objt::kOffFriction;
    if (version >= kVersionFriction) {
      o.friction = r.F32(Objt::kOffFriction);
      o.awake = r.Bool(Objt::kOffAwake);
      o.kinematic = r.Bool(Objt::kOffKinematic);
      at = Objt::kOffKinematic + 4;
    }
    // The count must pass before the reserve below, or a damaged file could ask for a huge
    // allocation.
    if (!r.Fits(at, vertices, Objt::kVertexSize) || !budget.Take(r, at, vertices)) return false;
    o.vertices.reserve(vertices);
    // After the loop `at` is the first byte behind the vertices, which is the event table. With no
    // vertices it does not move.
    for (uint32_t v = 0; v < vertices; ++v, at += Objt::kVertexSize)
      o.vertices.emplace_back(r.F32(at), r.F32(at + 4));
  }
  if (r.Failed()) return false;
  return ReadEvents(chunk, r, at, o, budget);
}

// A room list: u32 count, count x u32 entry offsets; at most `limit` entries are read.
template <typename Entry>
bool ReadList(CChunkReader& chunk, uint32_t offset, size_t limit, size_t entrySize,
              CWorkBudget& budget, Entry entry) {
  // A zero offset is an empty list, not an error.
  if (offset == 0) return true;
  CChunkReader list = chunk.At(offset);
  // Entries beyond the limit are ignored without failing: a count of 20 with a limit of 8 reads
  // the first 8.
  const size_t count = std::min<size_t>(list.U32(0), limit);
  if (!list.Fits(4, count, 4) || !budget.Take(list, 0, count)) return false;
  for (size_t i = 0; i < count; ++i) {
    CChunkReader e = chunk.At(list.U32(4 + 4 * i));
    // Checking the whole entry here lets the callback read its fields at fixed offsets without
    // tests of its own.
    if (!e.Fits(0, 1, entrySize)) return false;
    entry(e);
  }
  return !chunk.Failed();
}

// Collects the list offsets with the fixed fields, stops if any of those reads failed, and only
// then walks the lists. The first list that fails keeps the later ones from being read.
bool ReadRoom(CChunkReader& chunk, CChunkReader& r, unsigned version, RoomRecord& room,
              CWorkBudget& budget) {
  room.name = r.String(Room::kOffName);
  room.caption = r.String(Room::kOffCaption);
  room.width = r.I32(Room::kOffWidth);
  room.height = r.I32(Room::kOffHeight);
  room.speed = r.I32(Room::kOffSpeed);
  room.persistent = r.Bool(Room::kOffPersistent);
  room.colour = r.U32(Room::kOffColour);
  room.showColour = r.Bool(Room::kOffShowColour);
  room.creationCode = r.I32(Room::kOffCreationCode);
  const uint32_t flags = r.U32(Room::kOffFlags);
  room.viewsEnabled = (flags & Room::kFlagViewsEnabled) != 0;
  room.clearBeforeViews = (flags & Room::kFlagClearBeforeViews) != 0;
  // The stored flag means keep, the record field means clear, so the test is inverted.
  room.clearDisplayBuffer = (flags & Room::kFlagKeepDisplayBuffer) == 0;
  // Takes the 16 bits above the shift as a signed number. 0xFFFF becomes -1, which is below both
  // level tests further down, so no layer or sequence offset is read.
  room.level = int16_t(uint16_t(flags >> Room::kFlagLevelShift));
  const uint32_t backgrounds = r.U32(Room::kOffBackgrounds);
  const uint32_t views = r.U32(Room::kOffViews);
  const uint32_t instances = r.U32(Room::kOffInstances);
  const uint32_t tiles = r.U32(Room::kOffTiles);
  if (version >= kVersionPhysics) {
    room.physicsWorld = r.Bool(Room::kOffPhysicsWorld);
    room.gravityX = TruncateToInt(r.F32(Room::kOffGravityX));
    room.gravityY = TruncateToInt(r.F32(Room::kOffGravityY));
    room.pixelsToMetres = r.F32(Room::kOffPixelsToMetres);
  }
  if (room.level >= 2) {
    room.layerList = r.U32(Room::kOffLayers);
    // The reader is discarded: the call only checks the offset. The list itself is not parsed
    // here, and the record keeps its offset.
    if (room.layerList) chunk.At(room.layerList);
  }
  if (room.level >= 3) {
    room.sequenceList = r.U32(Room::kOffSequences);
    if (room.sequenceList) chunk.At(room.sequenceList);
  }
  if (r.Failed()) return false;

  bool ok = ReadList(chunk, backgrounds, Room::kMaxBackgrounds, Room::kBackgroundSize, budget,
                     [&](CChunkReader& e) {
                       // The values are positional, so their order must match the field order of
                       // the record.
                       room.backgrounds.push_back({e.Bool(0), e.Bool(4), e.I32(8), e.I32(12),
                                                   e.I32(16), e.Bool(20), e.Bool(24), e.I32(28),
                                                   e.I32(32), e.Bool(36)});
                     });
  ok = ok && ReadList(chunk, views, Room::kMaxViews, Room::kViewSize, budget, [&](CChunkReader& e) {
    room.views.push_back({e.Bool(0), e.I32(4), e.I32(8), e.I32(12), e.I32(16), e.I32(20),
                          e.I32(24), e.I32(28), e.I32(32), e.I32(36), e.I32(40), e.I32(44),
                          e.I32(48), e.I32(52)});
  });
  // Instances and tiles have no fixed limit; their counts are held only by the chunk size and the
  // budget.
  ok = ok && ReadList(chunk, instances, std::numeric_limits<size_t>::max(), Room::kInstanceSize,
                      budget, [&](CChunkReader& e) {
                        room.instances.push_back(
                            {e.I32(Room::kInstOffX), e.I32(Room::kInstOffY),
                             e.I32(Room::kInstOffObject), e.I32(Room::kInstOffId),
                             e.I32(Room::kInstOffCreationCode), e.F32(Room::kInstOffScaleX),
                             e.F32(Room::kInstOffScaleY), e.F32(Room::kInstOffImageSpeed),
                             e.I32(Room::kInstOffImageIndex), e.U32(Room::kInstOffColour),
                             e.F32(Room::kInstOffAngle), e.I32(Room::kInstOffPreCreateCode),
                             e.FileOffset(0)});
                      });
  ok = ok && ReadList(chunk, tiles, std::numeric_limits<size_t>::max(), Room::kTileSize, budget,
                      [&](CChunkReader& e) {
                        room.tiles.push_back({e.I32(0), e.I32(4), e.U32(8), e.U32(12), e.U32(16),
                                              e.U32(20), e.U32(24), e.I32(28), e.U32(32),
                                              e.F32(36), e.F32(40), e.U32(44)});
                      });
  return ok && !chunk.Failed();
}

}  // namespace

// The table slot is the object index. Offsets {100, 0, 200} give three records, with index 1 left
// not present, so references by number still hold.
bool DataFile_ReadObjects(CChunkReader& chunk, LoadedGameData& game) {
  game.objects.clear();
  const uint32_t count = chunk.U32(0);
  if (!chunk.Fits(4, count, 4)) return false;
  // One budget serves the whole chunk; a new one per object would not bound the total.
  CWorkBudget budget(chunk.Size());
  game.objects.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = chunk.U32(4 + 4 * size_t(i));
    if (offset == 0) continue;
    CChunkReader r = chunk.At(offset);
    ObjectRecord& o = game.objects[i];
    if (!budget.Take(r, 0) || !ReadObject(chunk, r, game.header.formatVersion, o, budget))
      return false;
    // Set last, so a record whose reading failed is not marked present.
    o.present = true;
  }
  return true;
}

// Keeps empty slots as the object reader does. The format version comes from the header record, so
// the header has to be loaded first.
bool DataFile_ReadRooms(CChunkReader& chunk, LoadedGameData& game) {
  game.rooms.clear();
  const uint32_t count = chunk.U32(0);
  if (!chunk.Fits(4, count, 4)) return false;
  CWorkBudget budget(chunk.Size());
  game.rooms.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = chunk.U32(4 + 4 * size_t(i));
    if (offset == 0) continue;
    CChunkReader r = chunk.At(offset);
    RoomRecord& room = game.rooms[i];
    room.fileOffset = offset;
    if (!budget.Take(r, 0) || !ReadRoom(chunk, r, game.header.formatVersion, room, budget))
      return false;
    room.present = true;
  }
  return true;
}

// Each moment leads through an event to a single action, whose code index is kept beside the step.
// Unused slots stay as records that are not present.
bool DataFile_ReadTimelines(CChunkReader& chunk, LoadedGameData& game) {
  game.timelines.clear();
  const uint32_t count = chunk.U32(0);
  if (!chunk.Fits(4, count, 4)) return false;
  CWorkBudget budget(chunk.Size());
  game.timelines.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = chunk.U32(4 + 4 * size_t(i));
    if (offset == 0) continue;
    CChunkReader r = chunk.At(offset);
    TimelineRecord& t = game.timelines[i];
    t.name = r.String(Tmln::kOffName);
    const uint32_t moments = r.U32(Tmln::kOffMomentCount);
    // The extra one charges for the timeline itself, so empty timelines cost something too. The
    // sum is made in size_t, because 0xFFFFFFFF + 1 would be 0 in 32 bits.
    if (!r.Fits(Tmln::kOffMoments, moments, Tmln::kMomentSize) || !budget.Take(r, 0, size_t(moments) + 1))
      return false;
    t.moments.reserve(moments);
    for (uint32_t k = 0; k < moments; ++k) {
      const size_t at = Tmln::kOffMoments + Tmln::kMomentSize * k;
      TimelineMomentRecord m{r.I32(at + Tmln::kMomentOffStep), -1};
      // A zero event or action offset leaves the moment without code.
      if (const uint32_t eventOffset = r.U32(at + Tmln::kMomentOffEvent)) {
        CChunkReader e = chunk.At(eventOffset);
        if (!e.Fits(0, 1, Tmln::kEventSize)) return false;
        if (const uint32_t actionOffset = e.U32(Tmln::kEventOffAction)) {
          CChunkReader action = chunk.At(actionOffset);
          if (!action.Fits(0, 1, Objt::kActionSize)) return false;
          m.codeIndex = action.I32(Objt::kActionOffCodeIndex);
        }
      }
      if (chunk.Failed()) return false;
      t.moments.push_back(m);
    }
    t.present = true;
  }
  return !chunk.Failed();
}
