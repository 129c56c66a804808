/*
 * Turns a GameData into the bytes of a data file made of tagged chunks. DataFile_Write first
 * numbers the code names in a CCodeTable and settles the instance ids, because scripts, objects,
 * rooms and timelines refer to code by index and rooms store the ids. It then adds the chunks in
 * kWriteOrder and fills CODE before the variable and function lists, which point at the byte code
 * positions WriteCode returns. Most writers share one pattern: reserve a table of offsets, then
 * patch a slot when its record is about to be written. Several kinds of bad input stop the write
 * with CWriteError.
 */
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "datafile/Format.h"
#include "datafile/FormWriter.h"
#include "datafile/GameData.h"

namespace DataFile {
// SOND, AGRP and AUDO (WriteSounds.cpp).
void WriteSounds(CFormWriter& form, const GameData& game);

namespace {

// Gives a code name its index in the CODE chunk. The constructor walks the game in a fixed order
// and a name takes the next free index when first seen, so two events that share a name share an
// index. Entries of game.code come first, so their indices equal their positions there. WriteCode
// writes the names in this same order, which is what makes the indices valid; changing the walk
// renumbers the code in the file.
class CCodeTable {
 public:
  explicit CCodeTable(const GameData& game) {
    for (const CodeEntry& c : game.code) {
      // Add ignores empty names, so without this check the entry and its bytes would be dropped
      // without notice.
      if (c.name.empty()) throw CWriteError("a code entry has no name");
      // Add would also skip a second entry of the same name and its bytes would be lost. For names
      // that come from scripts, events or rooms a repeat is normal and means shared code.
      if (m_index.count(c.name)) throw CWriteError("code \"" + c.name + "\" is listed twice");
      Add(c.name);
    }
    for (const ScriptDef& s : game.scripts)
      if (s.present) Add(s.code);
    for (const std::string& n : game.globalScripts) Add(n);
    for (const std::string& n : game.gameEndScripts) Add(n);
    for (const ObjectDef& o : game.objects) {
      if (!o.present) continue;
      // Events are visited by type and not in list order: an object that lists Step before Create
      // gets its Create code numbered first. An event whose type is out of range adds no name
      // here; WriteObject refuses it.
      for (int32_t type = 0; type < int32_t(Objt::kEventTypeCount); ++type)
        for (const Event& e : o.events)
          if (e.type == type) Add(e.code);
    }
    for (const RoomDef& r : game.rooms) {
      if (!r.present) continue;
      Add(r.creationCode);
      for (const Instance& i : r.instances) {
        Add(i.creationCode);
        Add(i.preCreateCode);
      }
    }
    for (const TimelineDef& t : game.timelines) {
      if (!t.present) continue;
      for (const Moment& m : t.moments) Add(m.code);
    }
  }

  // An empty name gives -1, which the records store for no code. A name the constructor did not
  // collect makes at() throw std::out_of_range, not CWriteError, so a writer that uses a new
  // source of code names needs that source walked in the constructor too.
  int32_t Index(const std::string& name) const {
    if (name.empty()) return -1;
    return m_index.at(name);
  }
  const std::vector<std::string>& Names() const { return m_names; }

 private:
  // Keeps m_names and m_index in step. The index is the size of m_names before the push, so the
  // first name gets 0 and the second 1; swapping the two lines would shift the indices by one.
  void Add(const std::string& name) {
    if (name.empty() || m_index.count(name)) return;
    m_index.emplace(name, int32_t(m_names.size()));
    m_names.push_back(name);
  }
  std::vector<std::string> m_names;
  std::unordered_map<std::string, int32_t> m_index;
};

// A flag takes a full 32-bit word in the records.
void WriteBool(CChunk& c, bool v) { c.U32(v ? 1 : 0); }

// A "count, then count offsets" list whose entries are written by `entry` right after it.
template <typename T, typename F>
void WriteList(CChunk& c, const std::vector<T>& items, F&& entry) {
  c.U32(uint32_t(items.size()));
  size_t table = c.Table(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    // Patched before entry() runs, while c.Size() is still the start of the item. With three items
    // the slots lie at table, table + 4 and table + 8.
    c.PatchOffset(table + 4 * i, c.Size());
    entry(items[i]);
  }
}

// Writes the header words up to the room order, whose place depends on the format version, then
// the order and the trailing fields. The lambdas drop a word that would reach past that place, so
// one sequence serves different versions: with the order at 128 the 32 words fit, with it at 124
// value31 is left out. Sizes are compared with orderAt directly, so the chunk must be empty on
// entry.
void WriteGen8(CChunk& c, const GameData& game, uint32_t nextInstanceId) {
  const Header& h = game.header;
  // The version shares the first word with the debug byte and starts at bit 8: version 17 with
  // debug disabled gives 0x1101.
  if (h.formatVersion > 255) throw CWriteError("the format version must fit in one byte");
  // Older versions keep the room order earlier; the words it would cover are not theirs.
  const size_t orderAt = Gen8::RoomOrderOffset(h.formatVersion);
  auto fits = [&](size_t width) { return c.Size() + width <= orderAt; };
  auto u32 = [&](uint32_t v) { if (fits(4)) c.U32(v); };
  auto str = [&](const std::string& s) { if (fits(4)) c.StringRef(s); };

  u32(uint32_t(h.debugDisabled ? 1 : 0) | uint32_t(h.formatVersion) << 8);
  u32(0);
  str(h.configName);
  u32(nextInstanceId);
  u32(h.nextElementId);
  u32(h.gameId);
  // Packs the 16 guid bytes four to a word, the first one lowest: 01 02 03 04 becomes 0x04030201.
  for (size_t w = 0; w < 4; ++w)
    u32(uint32_t(h.guid[4 * w]) | uint32_t(h.guid[4 * w + 1]) << 8 |
        uint32_t(h.guid[4 * w + 2]) << 16 | uint32_t(h.guid[4 * w + 3]) << 24);
  str(h.gameName);
  u32(h.majorVersion);
  for (int i = 0; i < 3; ++i) u32(0);
  u32(h.windowWidth);
  u32(h.windowHeight);
  u32(h.windowFlags);
  for (int i = 0; i < 7; ++i) u32(0);
  str(h.displayName);
  if (fits(8)) c.U64(h.value26);
  if (fits(8)) c.U64(h.featureMask);
  u32(h.value30);
  u32(h.value31);
  // Guards the list of writes above: a word removed there would leave the room count short of the
  // offset that belongs to this version.
  if (c.Size() != orderAt) throw CWriteError("GEN8 layout does not meet the room order");

  std::vector<int32_t> order = h.roomOrder;
  // Without a given order the present rooms follow by index, so with room 1 a hole the result is
  // 0, 2. A given order is written as it stands, repeats included.
  if (!h.roomOrderGiven)
    for (size_t i = 0; i < game.rooms.size(); ++i)
      if (game.rooms[i].present) order.push_back(int32_t(i));
  c.U32(uint32_t(order.size()));
  for (int32_t r : order) c.I32(r);
  c.Zeros(Gen8::kReservedAfterRoomOrder);
  if (h.formatVersion >= kVersionGameSpeed && h.majorVersion > 1) c.F32(h.gameSpeed);
}

// Writes one of two layouts. The new one goes front to back with its gaps zeroed; the old one is
// laid down as a zeroed block whose words are then patched. In both, the constants come last, as
// name and value pairs behind their count.
void WriteOptions(CChunk& c, const Options& o) {
  auto constants = [&] {
    for (const auto& [name, value] : o.constants) {
      c.StringRef(name);
      c.StringRef(value);
    }
  };
  // No text is a zero word, not a reference to an empty string.
  auto text = [&] {
    if (o.text.empty())
      c.U32(0);
    else
      c.StringRef(o.text);
  };
  if (!o.oldLayout) {
    c.I32(Optn::kNewMarker);
    c.I32(Optn::kLayoutVersion);
    c.U64(o.bits);
    c.I32(o.scale);
    c.U32(o.windowColour);
    // Fills the gap between the window colour and value36; the 4 is the width of the colour word
    // just written.
    c.Zeros(Optn::kOffValue36 - Optn::kOffWindowColour - 4);
    c.I32(o.value36);
    c.I32(o.value40);
    c.Zeros(Optn::kOffText - Optn::kOffValue40 - 4);
    text();
    WriteBool(c, o.flag56);
    c.U32(uint32_t(o.constants.size()));
    constants();
    return;
  }
  // Old layout: a block of i32 options, the references patched in at their offsets.
  c.Zeros(Optn::kOldOffConstantCount);
  // An option that is one bit of o.bits becomes a whole word holding 0 or 1. The zeroed block must
  // be there first, since a patch overwrites bytes that already exist.
  for (const Optn::OldOption& opt : Optn::kOldOptions)
    c.PatchU32(opt.offset, uint32_t((o.bits >> opt.bit) & 1));
  c.PatchU32(Optn::kOldOffScale, uint32_t(o.scale));
  c.PatchU32(Optn::kOldOffWindowColour, o.windowColour);
  c.PatchU32(Optn::kOldOffValue36, uint32_t(o.value36));
  c.PatchU32(Optn::kOldOffValue40, uint32_t(o.value40));
  c.PatchU32(Optn::kOldOffFlag56, o.flag56 ? 1 : 0);
  // Appended right behind the zeroed block, so the count falls on kOldOffConstantCount.
  c.U32(uint32_t(o.constants.size()));
  constants();
  // The text word lies inside the zeroed block, so leaving it unpatched already means no text.
  if (!o.text.empty()) c.PatchStringRef(Optn::kOldOffText, o.text);
}

// A hole keeps its slot in the table, unpatched, so the numbers of later scripts do not shift.
// Code index and constructor mark share one word: a constructor whose code has index 1 is stored
// as 1 | kConstructorBit.
void WriteScripts(CChunk& c, const GameData& game, const CCodeTable& code) {
  c.U32(uint32_t(game.scripts.size()));
  size_t table = c.Table(game.scripts.size());
  for (size_t i = 0; i < game.scripts.size(); ++i) {
    const ScriptDef& s = game.scripts[i];
    if (!s.present) continue;
    c.PatchOffset(table + 4 * i, c.Size());
    c.StringRef(s.name);
    uint32_t index = uint32_t(code.Index(s.code));
    if (s.constructor) index |= Scpt::kConstructorBit;
    c.U32(index);
  }
}

void WriteCodeList(CChunk& c, const std::vector<std::string>& names, const CCodeTable& code) {
  c.U32(uint32_t(names.size()));
  for (const std::string& n : names) {
    // Index() would answer -1 here and the list would hold an entry that leads to no code.
    if (n.empty()) throw CWriteError("a script list names no code");
    c.I32(code.Index(n));
  }
}

// The record is zero except for the code index. Its start has to be taken before Zeros grows the
// chunk.
void WriteAction(CChunk& c, int32_t codeIndex) {
  size_t at = c.Size();
  c.Zeros(Objt::kActionSize);
  c.PatchU32(at + Objt::kActionOffCodeIndex, uint32_t(codeIndex));
}

// The record grows with the format version: physics words from kVersionPhysics, three more from
// kVersionFriction. The vertex count stands before those three and the vertices after them, so
// count and data are not adjacent. The event lists follow the fixed part.
void WriteObject(CChunk& c, const ObjectDef& o, unsigned version, const CCodeTable& code) {
  c.StringRef(o.name);
  c.I32(o.sprite);
  WriteBool(c, o.visible);
  WriteBool(c, o.managed);
  WriteBool(c, o.solid);
  c.I32(o.depth);
  WriteBool(c, o.persistent);
  c.I32(o.parent);
  c.I32(o.mask);
  if (version >= kVersionPhysics) {
    WriteBool(c, o.usesPhysics);
    WriteBool(c, o.sensor);
    c.U32(o.shape);
    c.F32(o.density);
    c.F32(o.restitution);
    c.U32(o.collisionGroup);
    c.F32(o.linearDamping);
    c.F32(o.angularDamping);
    c.U32(uint32_t(o.vertices.size()));
    if (version >= kVersionFriction) {
      c.F32(o.friction);
      WriteBool(c, o.awake);
      WriteBool(c, o.kinematic);
    }
    for (const Vertex& v : o.vertices) {
      c.F32(v.x);
      c.F32(v.y);
    }
  } else if (!o.vertices.empty() || o.usesPhysics) {
    // An older record has no place for these fields, so they are refused instead of being lost.
    throw CWriteError("object \"" + o.name + "\": physics needs format version 6 or later");
  }

  // An event with a type out of range would match no pass of the loop below and vanish from the
  // file. Type 11 lies inside the range but is refused as well.
  for (const Event& e : o.events)
    if (e.type < 0 || e.type >= int32_t(Objt::kEventTypeCount) || e.type == 11)
      throw CWriteError("object \"" + o.name + "\": event type " + std::to_string(e.type) +
                        " does not exist");
  c.U32(uint32_t(Objt::kEventTypeCount));
  size_t types = c.Table(Objt::kEventTypeCount);
  // A type without events still gets a slot leading to a list with count 0, so the type number
  // indexes the table directly. Within a type the events keep their order in o.events.
  for (int32_t type = 0; type < int32_t(Objt::kEventTypeCount); ++type) {
    std::vector<const Event*> list;
    for (const Event& e : o.events)
      if (e.type == type) list.push_back(&e);
    c.PatchOffset(types + 4 * size_t(type), c.Size());
    WriteList(c, list, [&](const Event* e) {
      c.U32(e->subtype);
      c.U32(1);  // one action: the event's code
      // Refers to the action record right behind this word. c.Size() is where the word itself
      // goes, so a word at 200 refers to 204.
      c.OffsetRef(c.Size() + 4);
      WriteAction(c, code.Index(e->code));
    });
  }
}

void WriteObjects(CChunk& c, const GameData& game, const CCodeTable& code) {
  c.U32(uint32_t(game.objects.size()));
  size_t table = c.Table(game.objects.size());
  for (size_t i = 0; i < game.objects.size(); ++i) {
    if (!game.objects[i].present) continue;
    c.PatchOffset(table + 4 * i, c.Size());
    WriteObject(c, game.objects[i], game.header.formatVersion, code);
  }
}

// Writes a table of steps and event offsets, then the event records, patching an offset when its
// record is reached. Absent timelines keep an unpatched slot.
void WriteTimelines(CChunk& c, const GameData& game, const CCodeTable& code) {
  c.U32(uint32_t(game.timelines.size()));
  size_t table = c.Table(game.timelines.size());
  for (size_t i = 0; i < game.timelines.size(); ++i) {
    const TimelineDef& t = game.timelines[i];
    if (!t.present) continue;
    // Steps 0, 10, 20 pass and 0, 10, 10 throws. Starting at 1 lets a timeline with no moment or a
    // single one through.
    for (size_t k = 1; k < t.moments.size(); ++k)
      if (t.moments[k].step <= t.moments[k - 1].step)
        throw CWriteError("timeline \"" + t.name + "\": moments must have ascending steps without repeats");
    c.PatchOffset(table + 4 * i, c.Size());
    if (t.name.empty())
      c.U32(0);
    else
      c.StringRef(t.name);
    c.U32(uint32_t(t.moments.size()));
    size_t moments = c.Size();
    for (const Moment& m : t.moments) {
      c.I32(m.step);
      c.U32(0);  // event record offset, patched below
    }
    for (size_t k = 0; k < t.moments.size(); ++k) {
      c.PatchOffset(moments + Tmln::kMomentSize * k + Tmln::kMomentOffEvent, c.Size());
      c.U32(0);  // not read
      c.OffsetRef(c.Size() + 4);
      WriteAction(c, code.Index(t.moments[k].code));
    }
  }
}

// Instance ids: explicit ones are kept (and must be unique), the others count up from 100001
// past every id in use. Returns the ids per room and instance.
std::vector<std::vector<uint32_t>> AssignInstanceIds(const GameData& game, uint32_t& highest) {
  // Collects the explicit ids of the present rooms before handing out new ones, so an automatic id
  // in an early room cannot take one fixed in a later room.
  std::unordered_set<uint32_t> used;
  for (const RoomDef& r : game.rooms)
    for (const Instance& i : r.instances)
      if (r.present && i.id != 0 && !used.insert(i.id).second)
        throw CWriteError("instance id " + std::to_string(i.id) + " is used twice");
  // One inner vector per room, left empty for holes, so the result can be indexed by room number.
  std::vector<std::vector<uint32_t>> ids(game.rooms.size());
  uint32_t next = Room::kFirstInstanceId;
  highest = 0;
  for (size_t r = 0; r < game.rooms.size(); ++r) {
    if (!game.rooms[r].present) continue;
    for (const Instance& i : game.rooms[r].instances) {
      uint32_t id = i.id;
      // With 100001 taken, the first automatic id is 100002 and next becomes 100003. Automatic ids
      // need not go into used, because next has already moved past them.
      if (id == 0) {
        while (used.count(next)) ++next;
        id = next++;
      }
      ids[r].push_back(id);
      highest = std::max(highest, id);
    }
  }
  return ids;
}

// Lays down the fixed record with zeroed offsets, then appends the lists and patches their offsets
// relative to record. ids must hold one id per instance of this room, in the same order.
void WriteRoom(CChunk& c, const RoomDef& r, const std::vector<uint32_t>& ids, const CCodeTable& code) {
  if (r.backgrounds.size() > Room::kMaxBackgrounds || r.views.size() > Room::kMaxViews)
    throw CWriteError("room \"" + r.name + "\": at most 8 backgrounds and 8 views");
  size_t record = c.Size();
  c.StringRef(r.name);
  c.StringRef(r.caption);
  c.I32(r.width);
  c.I32(r.height);
  c.I32(r.speed);
  WriteBool(c, r.persistent);
  c.U32(r.colour);
  WriteBool(c, r.showColour);
  c.I32(code.Index(r.creationCode));
  // The level is 3 with sequences, else 2 with layers, else 1, so a room that has both gets 3.
  uint32_t flags = uint32_t(!r.sequences.empty() ? 3 : r.layers.empty() ? 1 : 2) << Room::kFlagLevelShift;
  if (r.viewsEnabled) flags |= Room::kFlagViewsEnabled;
  if (r.clearBeforeViews) flags |= Room::kFlagClearBeforeViews;
  // Stored inverted: the bit is set when the buffer is not cleared.
  if (!r.clearDisplayBuffer) flags |= Room::kFlagKeepDisplayBuffer;
  c.U32(flags);
  c.Zeros(4 * 4);  // list offsets, patched below
  WriteBool(c, r.physicsWorld);
  c.Zeros(4 * 4);
  c.F32(r.gravityX);
  c.F32(r.gravityY);
  c.F32(r.pixelsToMetres);
  c.U32(0);  // layers
  c.U32(0);  // sequences

  c.PatchOffset(record + Room::kOffBackgrounds, c.Size());
  WriteList(c, r.backgrounds, [&](const Background& b) {
    WriteBool(c, b.visible);
    WriteBool(c, b.foreground);
    c.I32(b.index);
    c.I32(b.x);
    c.I32(b.y);
    WriteBool(c, b.tileX);
    WriteBool(c, b.tileY);
    c.I32(b.speedX);
    c.I32(b.speedY);
    WriteBool(c, b.stretch);
  });
  c.PatchOffset(record + Room::kOffViews, c.Size());
  WriteList(c, r.views, [&](const View& v) {
    WriteBool(c, v.visible);
    for (int32_t w : {v.viewX, v.viewY, v.viewWidth, v.viewHeight, v.portX, v.portY, v.portWidth,
                      v.portHeight, v.borderX, v.borderY, v.speedX, v.speedY, v.follow})
      c.I32(w);
  });
  c.PatchOffset(record + Room::kOffInstances, c.Size());
  // Counts along with WriteList, which visits the instances in order, so that ids[n] belongs to
  // the instance being written.
  size_t n = 0;
  WriteList(c, r.instances, [&](const Instance& i) {
    c.I32(i.x);
    c.I32(i.y);
    c.I32(i.object);
    c.U32(ids[n++]);
    c.I32(code.Index(i.creationCode));
    c.F32(i.scaleX);
    c.F32(i.scaleY);
    c.F32(i.imageSpeed);
    c.I32(i.imageIndex);
    c.U32(i.colour);
    c.F32(i.angle);
    c.I32(code.Index(i.preCreateCode));
  });
  c.PatchOffset(record + Room::kOffTiles, c.Size());
  // A tile list without entries: the offset just patched leads to a count of 0.
  c.U32(0);
  // The argument is evaluated first, so the layers are in the chunk before their offset is
  // patched. Without layers or sequences the matching word stays 0.
  if (!r.layers.empty()) c.PatchOffset(record + Room::kOffLayers, DataFile_WriteRoomLayers(c, r, ids));
  if (!r.sequences.empty()) {
    c.PatchOffset(record + Room::kOffSequences, c.Size());
    c.U32(uint32_t(r.sequences.size()));
    for (int32_t index : r.sequences) c.I32(index);
  }
}

void WriteRooms(CChunk& c, const GameData& game, const CCodeTable& code,
                const std::vector<std::vector<uint32_t>>& ids) {
  c.U32(uint32_t(game.rooms.size()));
  size_t table = c.Table(game.rooms.size());
  for (size_t i = 0; i < game.rooms.size(); ++i) {
    if (!game.rooms[i].present) continue;
    c.PatchOffset(table + 4 * i, c.Size());
    WriteRoom(c, game.rooms[i], ids[i], code);
  }
}

// Returns, per code index, the data position of its byte code in the CODE chunk.
std::vector<size_t> WriteCode(CChunk& c, const GameData& game, const CCodeTable& code) {
  // Points into game.code, which must stay unchanged meanwhile. Names are unique here because
  // CCodeTable has refused repeats.
  std::unordered_map<std::string, const CodeEntry*> bodies;
  for (const CodeEntry& e : game.code) bodies.emplace(e.name, &e);
  const std::vector<std::string>& names = code.Names();
  std::vector<size_t> bodyPos(names.size());
  c.U32(uint32_t(names.size()));
  size_t table = c.Table(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    c.PatchOffset(table + 4 * i, c.Size());
    c.StringRef(names[i]);
    auto it = bodies.find(names[i]);
    // A name without an entry in game.code is still written, with length 0, so that its index
    // exists in the file.
    const std::vector<uint8_t>* bytes = it == bodies.end() ? nullptr : &it->second->byteCode;
    c.U32(bytes ? uint32_t(bytes->size()) : 0);
    bodyPos[i] = c.Size();
    if (bytes) c.Bytes(bytes->data(), bytes->size());
    // The length written above leaves out the padding: 6 bytes of code have length 6 and 2 bytes
    // of padding.
    c.Align(4);
  }
  return bodyPos;
}

// Turns a CodePlace, a code name with an offset into its byte code, into a file offset for the
// variable and function lists. It holds references only, so chunk, game, table and bodyPos must
// outlive it, and WriteCode must have filled bodyPos.
struct CodePlaces {
  const CChunk& chunk;
  const GameData& game;
  const CCodeTable& table;
  const std::vector<size_t>& bodyPos;

  // Writes the file offset of `place`, or 0 when nothing occurs.
  // `span`: bytes from the occurrence that the loader rewrites (its chained word).
  void Write(CChunk& c, const CodePlace& place, uint32_t occurrences, size_t span,
             const std::string& what) const {
    // A place that names code is checked and written even with 0 occurrences. Occurrences without
    // a code name go on and are refused as unknown code, since no entry has an empty name.
    if (occurrences == 0 && place.code.empty()) {
      c.U32(0);
      return;
    }
    // Searches game.code and not the table, which also knows names that have no byte code to point
    // into.
    auto it = std::find_if(game.code.begin(), game.code.end(),
                           [&](const CodeEntry& e) { return e.name == place.code; });
    if (it == game.code.end())
      throw CWriteError(what + ": its first occurrence names unknown code \"" + place.code + "\"");
    // The rewritten bytes must fit whole. In 8 bytes of code, offset 4 with span 4 ends at 8 and
    // passes; with span 8 it ends at 12 and throws.
    if (size_t(place.offset) + span > it->byteCode.size())
      throw CWriteError(what + ": offset " + std::to_string(place.offset) +
                        " lies outside the byte code of \"" + place.code + "\"");
    c.OffsetRef(chunk, bodyPos[size_t(table.Index(place.code))] + place.offset);
  }
};

}  // namespace

// Writes a curve without its name, which WriteCurves puts in front. Defined outside the unnamed
// namespace, so other sources can link to it. A point takes six floats, 24 bytes.
void DataFile_WriteCurveBody(CChunk& c, const CurveDef& curve) {
  c.U32(0);
  c.U32(uint32_t(curve.channels.size()));
  for (const CurveChannel& ch : curve.channels) {
    if (ch.name.empty()) c.U32(0); else c.StringRef(ch.name);
    c.I32(ch.type);
    c.I32(ch.iterations);
    c.U32(uint32_t(ch.points.size()));
    for (const CurvePoint& p : ch.points)
      for (float v : {p.x, p.y, p.beforeX, p.beforeY, p.afterX, p.afterY}) c.F32(v);
  }
}

namespace {

void WriteCurves(CChunk& c, const GameData& game) {
  c.U32(0);
  c.U32(uint32_t(game.curves.size()));
  size_t table = c.Table(game.curves.size());
  for (size_t i = 0; i < game.curves.size(); ++i) {
    const CurveDef& curve = game.curves[i];
    if (!curve.present) continue;
    c.PatchOffset(table + 4 * i, c.Size());
    if (curve.name.empty()) c.U32(0); else c.StringRef(curve.name);
    DataFile_WriteCurveBody(c, curve);
  }
}

// Writes the distinct tag names in order of first use, then a record per asset. Tags a, b on one
// asset and b, c on the next give a, b, c. The records refer to the tag strings, not to positions
// in that list.
void WriteTags(CChunk& c, const GameData& game) {
  std::vector<std::string> names;
  for (const AssetTagsDef& a : game.tags)
    for (const std::string& t : a.tags)
      if (std::find(names.begin(), names.end(), t) == names.end()) names.push_back(t);
  c.U32(1);  // version
  c.U32(uint32_t(names.size()));
  for (const std::string& t : names) c.StringRef(t);
  c.U32(uint32_t(game.tags.size()));
  size_t table = c.Table(game.tags.size());
  for (size_t i = 0; i < game.tags.size(); ++i) {
    const AssetTagsDef& a = game.tags[i];
    // The kind takes the top 8 bits and the index the low 24; larger values would run into each
    // other. Kind 1 with index 5 becomes 0x01000005.
    if (a.kind < 0 || a.kind > 0xFF || a.index < 0 || a.index > 0xFFFFFF)
      throw CWriteError("tags[" + std::to_string(i) + "]: asset kind or index out of range");
    c.PatchOffset(table + 4 * i, c.Size());
    c.I32(int32_t(uint32_t(a.kind) << 24 | uint32_t(a.index)));
    c.U32(uint32_t(a.tags.size()));
    for (const std::string& t : a.tags) c.StringRef(t);
  }
}

// Text e of a language belongs to entry e. A language with too few texts is filled up with zero
// words, which keeps the rows equally long; surplus texts are left out.
void WriteLanguages(CChunk& c, const GameData& game) {
  c.U32(1);
  c.U32(uint32_t(game.languages.size()));
  c.U32(uint32_t(game.languageEntries.size()));
  auto text = [&c](const std::string& t) {
    if (t.empty()) c.U32(0); else c.StringRef(t);
  };
  for (const std::string& e : game.languageEntries) text(e);
  for (const LanguageDef& l : game.languages) {
    text(l.headers[0]);
    text(l.headers[1]);
    for (size_t e = 0; e < game.languageEntries.size(); ++e)
      text(e < l.texts.size() ? l.texts[e] : std::string());
  }
}

// From kVersionByteCode15 on there is a header of three counts, entries have five words and a
// zeroed entry ends the list. Before that an entry is just name, occurrences and place.
void WriteVariables(CChunk& c, const GameData& game, const CodePlaces& places) {
  bool newLayout = game.header.formatVersion >= kVersionByteCode15;
  if (newLayout) {
    c.U32(game.globalCount);
    c.U32(game.instanceCount);
    c.U32(game.maxLocalCount);
  }
  for (const Variable& v : game.variables) {
    if (v.name.empty()) throw CWriteError("a variable has no name");
    c.StringRef(v.name);
    if (newLayout) {
      c.I32(v.instanceType);
      c.I32(v.id);
    }
    c.U32(v.occurrences);
    places.Write(c, v.first, v.occurrences, 8, "variable \"" + v.name + "\"");
  }
  if (newLayout) c.Zeros(Vari::kEntrySize);  // ends the list
}

// The new layout puts a count in front and the code locals behind; the old one is the bare
// entries, so it has no place for locals and refuses them.
void WriteFunctions(CChunk& c, const GameData& game, const CodePlaces& places) {
  bool newLayout = game.header.formatVersion >= kVersionByteCode15;
  if (newLayout) c.U32(uint32_t(game.functions.size()));
  for (const Function& f : game.functions) {
    if (f.name.empty()) throw CWriteError("a function has no name");
    c.StringRef(f.name);
    c.U32(f.occurrences);
    places.Write(c, f.first, f.occurrences, 4, "function \"" + f.name + "\"");
  }
  if (!newLayout) {
    if (!game.codeLocals.empty())
      throw CWriteError("code locals need format version 15 or later");
    return;
  }
  c.U32(uint32_t(game.codeLocals.size()));
  for (const CodeLocals& l : game.codeLocals) {
    c.U32(uint32_t(l.locals.size()));
    c.StringRef(l.code);
    for (const auto& [index, name] : l.locals) {
      c.U32(index);
      c.StringRef(name);
    }
  }
}

}  // namespace

void DataFile_WriteShaders(CChunk& c, const GameData& game);  // WriteShaders.cpp
void DataFile_WriteBackgrounds(CChunk& c, const CChunk& tpag, const std::vector<size_t>& entries,
                               const GameData& game);  // WriteBackgrounds.cpp

// Builds a fresh table, so a caller can learn the index DataFile_Write gives a name, its position
// in the result, without writing a file.
std::vector<std::string> DataFile_CodeNames(const GameData& game) {
  return CCodeTable(game).Names();
}

std::vector<uint8_t> DataFile_Write(const GameData& game) {
  CCodeTable code(game);
  uint32_t highestId = 0;
  std::vector<std::vector<uint32_t>> ids = AssignInstanceIds(game, highestId);
  // Holds the highest id in use, not the one after it: ids 100001 and 100002 give 100002. A larger
  // header value wins, and without instances the result is at least 100000.
  uint32_t nextInstanceId = std::max({game.header.nextInstanceId, highestId,
                                      Room::kFirstInstanceId - 1});

  CFormWriter form;
  // The chunks are added up front, so their order in the file comes from kWriteOrder and not from
  // the calls below. A chunk whose writer is skipped stays in the file with size 0.
  for (uint32_t tag : kWriteOrder) form.AddChunk(tag);
  CChunk& codeChunk = *form.Find(Tag::CODE);
  std::vector<size_t> bodyPos = WriteCode(codeChunk, game, code);
  CodePlaces places{codeChunk, game, code, bodyPos};

  WriteGen8(*form.Find(Tag::GEN8), game, nextInstanceId);
  WriteOptions(*form.Find(Tag::OPTN), game.options);
  WriteScripts(*form.Find(Tag::SCPT), game, code);
  WriteCodeList(*form.Find(Tag::GLOB), game.globalScripts, code);
  WriteCodeList(*form.Find(Tag::KFEN), game.gameEndScripts, code);
  WriteSounds(form, game);
  WriteObjects(*form.Find(Tag::OBJT), game, code);
  WriteRooms(*form.Find(Tag::ROOM), game, code, ids);
  WriteTimelines(*form.Find(Tag::TMLN), game, code);
  // These two depend on a flag, not on a filled list: in the new layout they write a header even
  // without entries.
  if (game.hasVariables) WriteVariables(*form.Find(Tag::VARI), game, places);
  if (game.hasFunctions) WriteFunctions(*form.Find(Tag::FUNC), game, places);
  if (!game.curves.empty()) WriteCurves(*form.Find(Tag::ACRV), game);
  if (!game.sequences.empty()) DataFile_WriteSequences(*form.Find(Tag::SEQN), game);
  if (!game.extensions.empty()) DataFile_WriteExtensions(*form.Find(Tag::EXTN), game);
  if (!game.tags.empty()) WriteTags(*form.Find(Tag::TAGS), game);
  if (!game.languages.empty()) WriteLanguages(*form.Find(Tag::LANG), game);
  if (!game.shaders.empty()) DataFile_WriteShaders(*form.Find(Tag::SHDR), game);
  // The font, sprite and background writers below take these entries, so the texture chunks have
  // to be written first.
  const std::vector<size_t> entries = WriteTextureChunks(form, game);
  if (!game.fonts.empty()) DataFile_WriteFonts(*form.Find(Tag::FONT), *form.Find(Tag::TPAG), entries, game);
  if (!game.sprites.empty()) DataFile_WriteSprites(*form.Find(Tag::SPRT), *form.Find(Tag::TPAG), entries, game);
  if (!game.paths.empty()) DataFile_WritePaths(*form.Find(Tag::PATH), game);
  if (!game.effects.empty()) DataFile_WriteEffects(*form.Find(Tag::FEDS), game);
  if (!game.particleEmitters.empty() || !game.particleSystems.empty())
    DataFile_WriteParticles(*form.Find(Tag::PSEM), *form.Find(Tag::PSYS), game);
  if (!game.backgrounds.empty())
    DataFile_WriteBackgrounds(*form.Find(Tag::BGND), *form.Find(Tag::TPAG), entries, game);
  return form.Finish();
}

}  // namespace DataFile
