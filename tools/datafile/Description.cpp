/*
 * Turns a JSON description into a GameData and stops at the first mistake with an error that names
 * the file and the path inside it. json-c parses the text into a tree, sections and list elements
 * given as file names are replaced in that tree by the parsed files, and one CReader then walks
 * the result section by section. Object, room and timeline names are gathered before any section
 * is read, so a reference may point at an entry further down. The current file name is shared
 * state: a scope object swaps it while an included part is read, and both messages and relative
 * shader file names depend on it.
 */
#include "datafile/Description.h"

#include <json-c/json.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <type_traits>

#include "datafile/Assembler.h"
#include "datafile/DescriptionReader.h"
#include "datafile/DescriptionTextures.h"
#include "datafile/Format.h"

namespace DataFile {

// DescriptionLayers.cpp.
void Description_ReadLayers(json_object* layers, const std::string& file, const std::string& path, RoomDef& room);
// DescriptionSounds.cpp.
void Description_ReadSounds(json_object* sounds, json_object* groups, const std::string& file, GameData& game);
// DescriptionSprites.cpp.
void Description_ReadSprites(json_object* sprites, const std::string& file, GameData& game);
void Description_ReadEffects(json_object* effects, const std::string& file, GameData& game);
// DescriptionParticles.cpp.
void Description_ReadParticles(json_object* emitters, json_object* systems, const std::string& file, GameData& game);
// DescriptionSequences.cpp.
void Description_ReadSequences(json_object* sequences, const std::string& file, GameData& game);

namespace {

using Json = json_object;

// Pairs the text accepted for an event's "type" with the number stored for it. ReadObject and
// Description_EventType both scan this table and compare exactly, so "create" does not match
// "Create", and a name added here works in both.
struct EventName {
  const char* name;
  int32_t type;
};
constexpr EventName kEventNames[] = {
    {"Create", Objt::kEventCreate},   {"Destroy", Objt::kEventDestroy},
    {"Alarm", Objt::kEventAlarm},     {"Step", Objt::kEventStep},
    {"Collision", Objt::kEventCollision}, {"Keyboard", Objt::kEventKeyboard},
    {"Mouse", Objt::kEventMouse},     {"Other", Objt::kEventOther},
    {"Draw", Objt::kEventDraw},       {"KeyPress", Objt::kEventKeyPress},
    {"KeyRelease", Objt::kEventKeyRelease}, {"CleanUp", Objt::kEventCleanUp},
    {"Gesture", Objt::kEventGesture}, {"PreCreate", Objt::kEventPreCreate},
};

// `bit` is a position and not a mask: ReadOptions shifts a 64-bit one by it.
struct OptionName {
  const char* name;
  unsigned bit;
};
// A new entry also needs its name in the key list that ReadOptions hands to Object.
constexpr OptionName kOptionNames[] = {
    {"fullscreen", Optn::kBitFullScreen},
    {"show_cursor", Optn::kBitShowCursor},
    {"alt_enter_fullscreen", Optn::kBitAltEnterFullScreen},
    {"freeze_when_inactive", Optn::kBitFreezeWhenInactive},
    {"end_on_error", Optn::kBitEndOnError},
    {"collision_compat", Optn::kBitCollisionCompat},
    {"sandbox_off", Optn::kBitSandboxOff},
    {"array_copy_on_write", Optn::kBitArrayCopyOnWrite},
};

// Holds the state of one read: the name tables, the files that sections and elements came from
// and, through the base class, the current file name. Use a new reader for each description,
// because the name tables are not cleared and a second Read would report the first one's names as
// repeated.
class CReader : public CJsonReader {
 public:
  using CJsonReader::CJsonReader;

  GameData Read(Json* root);

 private:
  // ---------------------------------------------------------------- values
  bool Has(Json* o, const char* key) const { return Get(o, key) != nullptr; }

  // Takes a JSON integer or a string of digits and checks it against the inclusive bounds, so
  // callers can narrow the result with a plain cast. A string cannot carry a sign, so a negative
  // number has to be a JSON integer: -5 is read, "-5" is refused.
  int64_t Int(Json* v, const std::string& path, int64_t lo, int64_t hi) const {
    int64_t n = 0;
    if (json_object_is_type(v, json_type_int)) {
      // json-c clamps an integer above INT64_MAX when it is read as signed, so INT64_MAX may be
      // the true value or a clamped one. The unsigned read tells them apart: for
      // 9223372036854775808 it gives one more than INT64_MAX.
      if (json_object_get_int64(v) == INT64_MAX && json_object_get_uint64(v) > uint64_t(INT64_MAX))
        Fail(path, "number out of range");
      n = json_object_get_int64(v);
    } else if (json_object_is_type(v, json_type_string)) {
      uint64_t u = ParseUnsigned(v, path);
      // Without this test "0xFFFFFFFFFFFFFFFF" would turn into -1 in the cast below and pass a
      // range that allows -1.
      if (u > uint64_t(INT64_MAX)) Fail(path, "number out of range");
      n = int64_t(u);
    } else {
      Fail(path, "expected an integer");
    }
    if (n < lo || n > hi)
      Fail(path, "value " + std::to_string(n) + " is outside " + std::to_string(lo) + " to " +
                     std::to_string(hi));
    return n;
  }

  // "0x..." hexadecimal or decimal digits in a string, for values wider than JSON numbers hold.
  uint64_t ParseUnsigned(Json* v, const std::string& path) const {
    const char* s = json_object_get_string(v);
    // For an empty string s[0] is the NUL, so the test stops before s[1].
    bool hex = s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const char* digits = hex ? s + 2 : s;
    // Catches both "" and a bare "0x", which the loop below would let through since it has no
    // character to look at.
    if (*digits == '\0') Fail(path, "expected an integer");
    // strtoull would skip leading spaces, take a sign and stop quietly at trailing text, so each
    // character is tested first. The casts keep the ctype calls defined for bytes above 127.
    for (const char* p = digits; *p; ++p)
      if (!(hex ? std::isxdigit(uint8_t(*p)) : std::isdigit(uint8_t(*p))))
        Fail(path, "\"" + std::string(s) + "\" is not a decimal or 0x hexadecimal integer");
    // strtoull sets errno only when it fails, so a leftover ERANGE from an earlier call would
    // otherwise refuse a good number.
    errno = 0;
    uint64_t u = std::strtoull(digits, nullptr, hex ? 16 : 10);
    if (errno == ERANGE) Fail(path, "number out of range");
    return u;
  }

  // Covers the full 64-bit range, which Int cannot return. 18446744073709551615 written as a JSON
  // integer passes the sign test because its signed reading is clamped to INT64_MAX, and it is
  // then read again as unsigned.
  uint64_t U64(Json* v, const std::string& path) const {
    if (json_object_is_type(v, json_type_string)) return ParseUnsigned(v, path);
    if (json_object_is_type(v, json_type_int) && json_object_get_int64(v) >= 0)
      return json_object_get_uint64(v);
    Fail(path, "expected a non-negative integer");
  }

  // Slots and Lookup both go through here, so "" neither enters a name table nor is searched for.
  std::string Name(Json* v, const std::string& path) const {
    std::string s = String(v, path);
    if (s.empty()) Fail(path, "the name is empty");
    return s;
  }

  // A compiled function name: an identifier.
  std::string CodeName(Json* v, const std::string& path) const {
    // "kfl_a" and "_2" pass; "2nd", "a-b" and "" do not.
    std::string s = String(v, path);
    bool ok = !s.empty() && !std::isdigit(uint8_t(s[0]));
    for (char ch : s) ok = ok && (std::isalnum(uint8_t(ch)) || ch == '_');
    if (!ok) Fail(path, "\"" + s + "\" is not a function name");
    return s;
  }

  // A missing key leaves `out` alone, so the default is whatever the record was initialised with.
  // The limits of T are the accepted range and have to fit in int64_t: for uint32_t 4294967295
  // passes and -1 is refused, for int32_t it is the other way round.
  template <typename T>
  void OptInt(Json* o, const std::string& path, const char* key, T& out) const {
    if (Json* v = Get(o, key))
      out = T(Int(v, Join(path, key), std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
  }
  void OptCode(Json* o, const std::string& path, const char* key, std::string& out) const {
    if (Json* v = Get(o, key)) out = CodeName(v, Join(path, key));
  }

  // ---------------------------------------------------------------- named tables
  struct Names {
    // Kind of entry, used in messages only, as in "no room is named ...".
    const char* what;
    // Name to slot, not to position in the list; the two differ as soon as an "index" leaves a
    // gap.
    std::map<std::string, int32_t> index;
  };

  // Slot of each entry: its "index" when given, else one past the previous entry's. Fills the
  // name table of `names` and returns the slots.
  std::vector<int32_t> Slots(Json* list, const std::string& path, Names& names) {
    size_t n = Array(list, path);
    std::vector<int32_t> slots(n);
    // Slot to list position, kept so that a clash can name the entry that had the slot first.
    std::map<int32_t, size_t> taken;
    int32_t next = 0;
    for (size_t i = 0; i < n; ++i) {
      Json* e = json_object_array_get_idx(list, i);
      std::string p = At(path, i);
      // The path doubles as the section key. That works because Slots is called with the bare
      // names of top-level sections, such as "objects", which are also the keys of the two file
      // maps.
      CFileScope scope(*this, ElementFile(path, i));
      if (!json_object_is_type(e, json_type_object)) Fail(p, "expected an object");
      // Three entries of which only the second has an "index", 5, get the slots 0, 5 and 6. A
      // given index may also go back to a lower free slot; only a slot already in use is refused.
      int32_t slot = next;
      // The upper bound also limits how far Place can grow a table: to 100000 entries at most.
      if (Json* v = Get(e, "index")) slot = int32_t(Int(v, Join(p, "index"), 0, 99999));
      // emplace keeps the first holder when the slot is taken, so `it` then points at the earlier
      // entry and the message can give its position and its file.
      auto [it, fresh] = taken.emplace(slot, i);
      if (!fresh)
        Fail(p, "index " + std::to_string(slot) + " is already used by " + At(path, it->second) +
                    (ElementFile(path, it->second).empty() ? "" : " (" + ElementFile(path, it->second) + ")"));
      Json* nv = Get(e, "name");
      if (!nv) Fail(p, "missing key \"name\"");
      std::string name = Name(nv, Join(p, "name"));
      // A name has to be unique within its kind, since a reference by name could otherwise mean
      // two slots.
      if (!names.index.emplace(name, slot).second)
        Fail(Join(p, "name"), std::string("another ") + names.what + " is named \"" + name + "\"");
      slots[i] = slot;
      next = slot + 1;
    }
    return slots;
  }

  // Finds only what Slots has already put in the table, so the table must be filled before the
  // first reference is read. The result is the slot, ready to be stored as an index.
  int32_t Lookup(const Names& names, Json* v, const std::string& path) const {
    std::string name = Name(v, path);
    auto it = names.index.find(name);
    if (it == names.index.end()) Fail(path, std::string("no ") + names.what + " is named \"" + name + "\"");
    return it->second;
  }

  // An object by name, or by index (negative: none).
  int32_t ObjectRef(Json* v, const std::string& path) const {
    // A string is always a name here, even if it consists of digits: "12" looks for an object
    // called 12, while 12 means the slot.
    if (json_object_is_type(v, json_type_string)) return Lookup(m_objects, v, path);
    int32_t index = int32_t(Int(v, path, INT32_MIN, INT32_MAX));
    // Any negative number passes and is returned as given, not folded into one value.
    bool exists = index < 0;
    // The table is keyed by name, so an index is looked for among its values one by one. A number
    // that falls on a hole is refused, although it may lie below the highest slot in use.
    for (const auto& entry : m_objects.index) exists = exists || entry.second == index;
    if (!exists) Fail(path, "no object has index " + std::to_string(index));
    return index;
  }

  // ---------------------------------------------------------------- manifests in files of their own
  // A section given as a file name ("objects": "objects.json") is read from that file, relative
  // to the description; so is a list element given as one ("rooms": ["rooms/boot.json"]). Errors
  // in it name that file.
  void Include(Json* root) {
    // Changes the tree in place, so the readers that follow see parsed values and need not know
    // which parts came from files.
    json_object_object_foreach(root, key, value) {
      // A string at the top level is taken as a file name whatever its key. A value goes through
      // one branch only, so a list that was itself read from a file is not searched for element
      // file names.
      if (json_object_is_type(value, json_type_string)) {
        // The name has to be recorded before the next line, which releases the string it is taken
        // from. Adding under a key that exists replaces the value within its entry, so the loop
        // over the entries can go on.
        m_sectionFiles[key] = Beside(json_object_get_string(value));
        json_object_object_add(root, key, ParseFile(m_sectionFiles[key]));
      } else if (json_object_is_type(value, json_type_array) &&
                 (std::strcmp(key, "rooms") == 0 || std::strcmp(key, "objects") == 0 ||
                  std::strcmp(key, "timelines") == 0)) {
        // Elements are replaced one for one, so their positions and the length stay the same. A
        // list may mix file names and objects written in place.
        for (size_t i = 0; i < json_object_array_length(value); ++i) {
          Json* e = json_object_array_get_idx(value, i);
          if (!json_object_is_type(e, json_type_string)) continue;
          // Copied out before json_object_array_put_idx releases the string element that holds the
          // name.
          std::string file = Beside(json_object_get_string(e));
          m_elementFiles[std::string(key)][i] = file;
          json_object_array_put_idx(value, i, ParseFile(file));
        }
      }
    }
  }
  // Returns a reference that the caller owns. Include gives it to the tree, which frees it
  // together with the root.
  static Json* ParseFile(const std::string& file);
  // An empty result means that the section stands in the description itself; CFileScope takes that
  // as "keep the current name".
  std::string SectionFile(const std::string& key) const {
    auto it = m_sectionFiles.find(key);
    return it == m_sectionFiles.end() ? std::string() : it->second;
  }
  // The most exact file known: the element's own, else the one its section was read from, else an
  // empty string.
  std::string ElementFile(const std::string& key, size_t i) const {
    auto it = m_elementFiles.find(key);
    if (it != m_elementFiles.end()) {
      auto e = it->second.find(i);
      if (e != it->second.end()) return e->second;
    }
    return SectionFile(key);
  }
  // Errors while it lives name `file` (none: the description's own).
  class CFileScope {
   public:
    // The old name is saved even if `file` is empty, so the destructor can restore it without a
    // test. Scopes may nest: for "scripts", Slots opens one per entry inside the one opened for
    // the section.
    CFileScope(CReader& r, const std::string& file) : m_r(r), m_saved(r.m_file) {
      if (!file.empty()) r.m_file = file;
    }
    // Also runs while an error passes through, after Fail has made its message with the inner
    // name.
    ~CFileScope() { m_r.m_file = m_saved; }
    // A copy would write the saved name back a second time, at the end of its own life.
    CFileScope(const CFileScope&) = delete;
    CFileScope& operator=(const CFileScope&) = delete;

   private:
    CReader& m_r;
    std::string m_saved;
  };
  // Top-level key to the file that the section was read from; filled by Include.
  std::map<std::string, std::string> m_sectionFiles;
  // Section key, then position in the list, to the element's file. Positions are used because they
  // are known before any name or slot has been read.
  std::map<std::string, std::map<size_t, std::string>> m_elementFiles;

  // Puts `item` at its slot; slots skipped on the way stay holes.
  template <typename T>
  static void Place(std::vector<T>& table, int32_t slot, T item) {
    // Slots may arrive in any order. Slot 3 put into an empty table makes four entries with 0 to 2
    // absent, and a later slot 1 fills its hole without a resize.
    size_t old = table.size();
    if (old <= size_t(slot)) {
      table.resize(size_t(slot) + 1);
      // New entries start with the record's own initial value of `present`, so each is marked
      // absent here. The one at `slot` is marked too, but is overwritten below.
      for (size_t k = old; k < table.size(); ++k) table[k].present = false;
    }
    item.present = true;
    table[size_t(slot)] = std::move(item);
  }

  void ReadHeader(Json* o, const std::string& path, Header& h);
  void ReadOptions(Json* o, const std::string& path, Options& opt);
  void ReadCode(Json* list, const std::string& path, GameData& game);
  void ReadAssembly(Json* v, const std::string& path, CodeEntry& code);
  void ReadScripts(Json* list, const std::string& path, GameData& game);
  void ReadObject(Json* o, const std::string& path, ObjectDef& obj);
  void ReadRoom(Json* o, const std::string& path, RoomDef& room);
  void ReadInstance(Json* o, const std::string& path, Instance& inst);
  void ReadTimeline(Json* o, const std::string& path, TimelineDef& timeline);
  CodePlace ReadPlace(Json* o, const std::string& path);
  void ReadFunctions(Json* root, GameData& game);
  void ReadVariables(Json* o, const std::string& path, GameData& game);
  void ReadCurves(Json* list, const std::string& path, GameData& game);
  void ReadExtensions(Json* list, const std::string& path, GameData& game);
  void ReadTags(Json* list, const std::string& path, GameData& game);
  void ReadLanguages(Json* o, const std::string& path, GameData& game);
  std::vector<std::string> Strings(Json* list, const std::string& path) const {
    std::vector<std::string> out;
    size_t n = Array(list, path);
    for (size_t i = 0; i < n; ++i) out.push_back(String(json_object_array_get_idx(list, i), At(path, i)));
    return out;
  }
  void ReadShaders(Json* list, const std::string& path, GameData& game);
  std::string ShaderSource(Json* e, const std::string& path, const char* inlineKey, const char* fileKey) const;
  void ReadPaths(Json* list, const std::string& path, GameData& game);
  // Differs from Strings in that each element has to pass as a function name.
  std::vector<std::string> CodeList(Json* list, const std::string& path) const {
    std::vector<std::string> out;
    size_t n = Array(list, path);
    for (size_t i = 0; i < n; ++i) out.push_back(CodeName(json_object_array_get_idx(list, i), At(path, i)));
    return out;
  }

  Names m_objects{"object", {}};
  Names m_rooms{"room", {}};
  // Slots fills this table and m_timelines to refuse repeated names; references are looked up in
  // the object and room tables.
  Names m_scripts{"script", {}};
  Names m_timelines{"timeline", {}};
};

// Runs before the rooms are read, yet can turn the names in "room_order" into slots because Read
// has filled m_rooms by then. Keys that are not given leave the Header's initial values.
void CReader::ReadHeader(Json* o, const std::string& path, Header& h) {
  Object(o, path, {"format_version", "major_version", "debug_disabled", "config_name", "game_name",
                   "display_name", "game_id", "guid", "next_instance_id", "next_element_id",
                   "window_width", "window_height", "window_flags", "feature_mask", "room_order",
                   "game_speed"});
  if (Json* v = Get(o, "format_version")) h.formatVersion = unsigned(Int(v, Join(path, "format_version"), 1, 255));
  OptInt(o, path, "major_version", h.majorVersion);
  Bool(o, path, "debug_disabled", h.debugDisabled);
  String(o, path, "config_name", h.configName);
  String(o, path, "game_name", h.gameName);
  String(o, path, "display_name", h.displayName);
  OptInt(o, path, "game_id", h.gameId);
  if (Json* v = Get(o, "guid")) {
    std::string p = Join(path, "guid");
    std::string s = String(v, p);
    // Checked before the loop, whose last pair reads the characters 30 and 31.
    if (s.size() != 32) Fail(p, "expected 32 hexadecimal digits");
    for (size_t i = 0; i < 16; ++i) {
      // Bytes are stored in the order written, with no swapping of groups: a text starting "0A1B"
      // gives guid[0] = 0x0A and guid[1] = 0x1B. Both characters are tested because strtoul alone
      // would also take a pair such as "+5".
      char pair[3] = {s[2 * i], s[2 * i + 1], 0};
      if (!std::isxdigit(uint8_t(pair[0])) || !std::isxdigit(uint8_t(pair[1])))
        Fail(p, "expected 32 hexadecimal digits");
      h.guid[i] = uint8_t(std::strtoul(pair, nullptr, 16));
    }
  }
  OptInt(o, path, "next_instance_id", h.nextInstanceId);
  OptInt(o, path, "next_element_id", h.nextElementId);
  OptInt(o, path, "window_width", h.windowWidth);
  OptInt(o, path, "window_height", h.windowHeight);
  OptInt(o, path, "window_flags", h.windowFlags);
  if (Json* v = Get(o, "feature_mask")) h.featureMask = U64(v, Join(path, "feature_mask"));
  if (Json* v = Get(o, "room_order")) {
    std::string p = Join(path, "room_order");
    size_t n = Array(v, p);
    // Set for an empty list too, which tells "no rooms in the order" from "no order given".
    h.roomOrderGiven = true;
    // The list order is kept and a room may occur more than once.
    for (size_t i = 0; i < n; ++i) h.roomOrder.push_back(Lookup(m_rooms, json_object_array_get_idx(v, i), At(p, i)));
  }
  Float(o, path, "game_speed", h.gameSpeed);
}

void CReader::ReadOptions(Json* o, const std::string& path, Options& opt) {
  Object(o, path, {"layout", "bits", "scale", "window_colour", "constants", "fullscreen",
                   "show_cursor", "alt_enter_fullscreen", "freeze_when_inactive", "end_on_error",
                   "collision_compat", "sandbox_off", "array_copy_on_write"});
  if (Json* v = Get(o, "layout")) {
    std::string layout = String(v, Join(path, "layout"));
    if (layout != "new" && layout != "old") Fail(Join(path, "layout"), "expected \"new\" or \"old\"");
    opt.oldLayout = layout == "old";
  }
  // "bits" sets the whole mask first and the named switches then change single bits of it, so a
  // named switch wins. With "bits" at 0 and one switch true just that bit is set; a switch given
  // as false clears its bit, and one not given leaves it as "bits" had it.
  if (Json* v = Get(o, "bits")) opt.bits = U64(v, Join(path, "bits"));
  for (const OptionName& n : kOptionNames)
    if (Json* v = Get(o, n.name)) {
      // Widened before the shift, so that positions of 32 and above work as well.
      uint64_t bit = uint64_t(1) << n.bit;
      opt.bits = Bool(v, Join(path, n.name)) ? opt.bits | bit : opt.bits & ~bit;
    }
  OptInt(o, path, "scale", opt.scale);
  OptInt(o, path, "window_colour", opt.windowColour);
  if (Json* v = Get(o, "constants")) {
    std::string p = Join(path, "constants");
    if (!json_object_is_type(v, json_type_object)) Fail(p, "expected an object of name: text");
    // json-c walks the keys in the order they were inserted, so the constants keep the order of
    // the text.
    json_object_object_foreach(v, key, value) opt.constants.emplace_back(key, String(value, Join(p, key)));
  }
}

void CReader::ReadCode(Json* list, const std::string& path, GameData& game) {
  size_t n = Array(list, path);
  // Scripts and events refer to code by name, so a name may be listed once only.
  std::set<std::string> seen;
  for (size_t i = 0; i < n; ++i) {
    Json* e = json_object_array_get_idx(list, i);
    std::string p = At(path, i);
    Object(e, p, {"name", "bytecode", "asm"});
    CodeEntry c;
    c.name = CodeName(Required(e, p, "name"), Join(p, "name"));
    if (!seen.insert(c.name).second) Fail(Join(p, "name"), "code \"" + c.name + "\" is listed twice");
    if (Json* v = Get(e, "bytecode")) {
      std::string bp = Join(p, "bytecode");
      std::string hex = String(v, bp);
      std::string digits;
      // White space is dropped before pairs are formed, so it may stand anywhere, even within a
      // pair: "0 0" is the one byte 00.
      for (char ch : hex)
        if (!std::isspace(uint8_t(ch))) digits += ch;
      // The loop below takes two digits at a time and relies on an even count.
      if (digits.size() % 2 != 0) Fail(bp, "expected pairs of hexadecimal digits");
      for (size_t k = 0; k < digits.size(); k += 2) {
        char pair[3] = {digits[k], digits[k + 1], 0};
        if (!std::isxdigit(uint8_t(pair[0])) || !std::isxdigit(uint8_t(pair[1])))
          Fail(bp, "expected pairs of hexadecimal digits");
        c.byteCode.push_back(uint8_t(std::strtoul(pair, nullptr, 16)));
      }
    }
    // Has to follow the "bytecode" part, because ReadAssembly appends to the bytes already there.
    // With neither key the entry is kept with no bytes.
    if (Json* v = Get(e, "asm")) ReadAssembly(v, Join(p, "asm"), c);
    game.code.push_back(std::move(c));
  }
}

// "asm": one text or an array of lines, assembled after any "bytecode" bytes.
void CReader::ReadAssembly(Json* v, const std::string& path, CodeEntry& code) {
  std::string text;
  if (json_object_is_type(v, json_type_array)) {
    size_t n = Array(v, path);
    // The newline ends each element, so element k of the array is line k + 1 in the assembler's
    // messages, as long as no element holds a newline itself.
    for (size_t k = 0; k < n; ++k) text += String(json_object_array_get_idx(v, k), At(path, k)) + "\n";
  } else {
    text = String(v, path);
  }
  // Assembled into a vector of its own, so label offsets count from the start of this text,
  // whatever "bytecode" put in front.
  std::vector<uint8_t> bytes;
  std::string error;
  if (!Assemble(text, &bytes, &error)) Fail(path, error);
  code.byteCode.insert(code.byteCode.end(), bytes.begin(), bytes.end());
}

void CReader::ReadScripts(Json* list, const std::string& path, GameData& game) {
  // Yields one slot per list element, in list order, so the loop can use the same index for both.
  // It has also checked that each element is an object with a name.
  std::vector<int32_t> slots = Slots(list, path, m_scripts);
  for (size_t i = 0; i < slots.size(); ++i) {
    Json* e = json_object_array_get_idx(list, i);
    std::string p = At(path, i);
    Object(e, p, {"name", "index", "code", "constructor"});
    ScriptDef s;
    // Get is enough here, without Required, because Slots has already refused an entry that lacks
    // the name.
    s.name = String(Get(e, "name"), Join(p, "name"));
    s.code = CodeName(Required(e, p, "code"), Join(p, "code"));
    Bool(e, p, "constructor", s.constructor);
    // The table is ordered by slot and not by position in the list.
    Place(game.scripts, slots[i], std::move(s));
  }
}

void CReader::ReadPaths(Json* list, const std::string& path, GameData& game) {
  size_t n = Array(list, path);
  for (size_t i = 0; i < n; ++i) {
    Json* e = json_object_array_get_idx(list, i);
    std::string p = At(path, i);
    PathDef def;
    // The position in this list is the path's index, so an empty slot is pushed as well; dropping
    // it would move each later path down by one.
    if (!e) {  // null: an empty slot
      def.present = false;
      game.paths.push_back(std::move(def));
      continue;
    }
    Object(e, p, {"name", "smooth", "closed", "precision", "points"});
    String(e, p, "name", def.name);
    bool smooth = false;
    Bool(e, p, "smooth", smooth);
    // The yes or no of the description is stored as a number, 1 for smooth and 0 otherwise.
    def.kind = smooth ? 1 : 0;
    Bool(e, p, "closed", def.closed);
    OptInt(e, p, "precision", def.precision);
    if (Json* pts = Get(e, "points")) {
      std::string pp = Join(p, "points");
      size_t pn = Array(pts, pp);
      for (size_t j = 0; j < pn; ++j) {
        Json* pe = json_object_array_get_idx(pts, j);
        std::string jp = At(pp, j);
        Object(pe, jp, {"x", "y", "speed"});
        PathPointDef pt;
        Float(pe, jp, "x", pt.x);
        Float(pe, jp, "y", pt.y);
        Float(pe, jp, "speed", pt.speed);
        def.points.push_back(pt);
      }
    }
    game.paths.push_back(std::move(def));
  }
}

void CReader::ReadCurves(Json* list, const std::string& path, GameData& game) {
  size_t n = Array(list, path);
  for (size_t i = 0; i < n; ++i) {
    Json* e = json_object_array_get_idx(list, i);
    std::string p = At(path, i);
    CurveDef curve;
    // Kept as an absent record for the sake of the indexes: with [A, null, B], B stays at 2.
    if (!e) {  // null: a hole in the curve list
      curve.present = false;
      game.curves.push_back(std::move(curve));
      continue;
    }
    Object(e, p, {"name", "channels"});
    String(e, p, "name", curve.name);
    if (Json* chs = Get(e, "channels")) {
      std::string cp = Join(p, "channels");
      size_t cn = Array(chs, cp);
      for (size_t k = 0; k < cn; ++k) {
        Json* ce = json_object_array_get_idx(chs, k);
        std::string kp = At(cp, k);
        Object(ce, kp, {"name", "type", "iterations", "points"});
        CurveChannel ch;
        String(ce, kp, "name", ch.name);
        OptInt(ce, kp, "type", ch.type);
        OptInt(ce, kp, "iterations", ch.iterations);
        if (Json* pts = Get(ce, "points")) {
          std::string pp = Join(kp, "points");
          size_t pn = Array(pts, pp);
          for (size_t j = 0; j < pn; ++j) {
            Json* pe = json_object_array_get_idx(pts, j);
            std::string jp = At(pp, j);
            Object(pe, jp, {"x", "y", "before_x", "before_y", "after_x", "after_y"});
            CurvePoint pt;
            Float(pe, jp, "x", pt.x);
            Float(pe, jp, "y", pt.y);
            Float(pe, jp, "before_x", pt.beforeX);
            Float(pe, jp, "before_y", pt.beforeY);
            Float(pe, jp, "after_x", pt.afterX);
            Float(pe, jp, "after_y", pt.afterY);
            ch.points.push_back(pt);
          }
        }
        curve.channels.push_back(std::move(ch));
      }
    }
    game.curves.push_back(std::move(curve));
  }
}

// Extension packages; null entries are empty slots (packages, files, options).
void CReader::ReadExtensions(Json* list, const std::string& path, GameData& game) {
  // Each entry of a list that may hold nulls: null keeps a record with `present` false.
  auto slots = [this](Json* v, const std::string& p, auto& out, auto&& read) {
    // Serves packages, files and options alike, with `read` filling one record. The position in
    // the list is the index, so nulls take up a place.
    for (size_t i = 0, n = Array(v, p); i < n; ++i) {
      Json* e = json_object_array_get_idx(v, i);
      // The record is added first and filled in place. The reference passed to `read` stays valid
      // meanwhile, because the nested calls add to the record's own lists and not to `out`.
      out.emplace_back();
      out.back().present = e != nullptr;
      if (e) read(e, At(p, i), out.back());
    }
  };
  slots(list, path, game.extensions, [&](Json* e, const std::string& p, ExtensionDef& ext) {
    Object(e, p, {"folder", "name", "version", "label", "files", "options"});
    String(e, p, "folder", ext.folderName);
    String(e, p, "name", ext.name);
    String(e, p, "version", ext.version);
    String(e, p, "label", ext.label);
    if (Json* files = Get(e, "files"))
      slots(files, Join(p, "files"), ext.files, [&](Json* fe, const std::string& kp, ExtensionFileDef& file) {
        Object(fe, kp, {"file", "init", "final", "kind", "functions"});
        String(fe, kp, "file", file.fileName);
        String(fe, kp, "init", file.initFunction);
        String(fe, kp, "final", file.finalFunction);
        OptInt(fe, kp, "kind", file.kind);
        Json* fns = Get(fe, "functions");
        const std::string np = Join(kp, "functions");
        // Without "functions" the count is 0 and Array is not called on a null node; the argument
        // loop below does the same.
        for (size_t j = 0, count = fns ? Array(fns, np) : 0; j < count; ++j) {
          Json* f = json_object_array_get_idx(fns, j);
          const std::string jp = At(np, j);
          Object(f, jp, {"name", "id", "kind", "external", "returns", "arguments"});
          ExtensionFunctionDef def;
          def.name = String(Required(f, jp, "name"), Join(jp, "name"));
          // The external name starts out equal to the function's own, and "external" replaces it
          // on the next line if it is given.
          def.externalName = def.name;
          String(f, jp, "external", def.externalName);
          OptInt(f, jp, "id", def.id);
          OptInt(f, jp, "kind", def.kind);
          OptInt(f, jp, "returns", def.returnType);
          Json* args = Get(f, "arguments");
          const std::string ap = Join(jp, "arguments");
          for (size_t a = 0, an = args ? Array(args, ap) : 0; a < an; ++a)
            def.argumentTypes.push_back(int32_t(Int(json_object_array_get_idx(args, a), At(ap, a), INT32_MIN, INT32_MAX)));
          file.functions.push_back(std::move(def));
        }
      });
    if (Json* options = Get(e, "options"))
      slots(options, Join(p, "options"), ext.options, [&](Json* oe, const std::string& kp, ExtensionOptionDef& option) {
        Object(oe, kp, {"name", "value", "kind"});
        String(oe, kp, "name", option.name);
        String(oe, kp, "value", option.value);
        OptInt(oe, kp, "kind", option.kind);
      });
  });
}

// [{"kind": 0, "index": 3, "tags": ["enemy", "boss"]}]; an object or room may be named instead
// of kind and index ({"object": "obj_crab", "tags": [...]}).
void CReader::ReadTags(Json* list, const std::string& path, GameData& game) {
  size_t n = Array(list, path);
  for (size_t i = 0; i < n; ++i) {
    Json* e = json_object_array_get_idx(list, i);
    std::string p = At(path, i);
    Object(e, p, {"kind", "index", "object", "room", "tags"});
    AssetTagsDef a;
    // The first key found decides: "object", then "room", then the pair "kind" and "index". With
    // "object" given, the others are accepted but not read.
    if (Json* v = Get(e, "object")) {
      a.kind = 0;
      a.index = Lookup(m_objects, v, Join(p, "object"));
    } else if (Json* r = Get(e, "room")) {
      a.kind = 3;
      a.index = Lookup(m_rooms, r, Join(p, "room"));
    } else {
      // The bounds hold the kind to 8 bits and the index to 24. Indexes found by name are slots,
      // and those stay below 100000.
      a.kind = int32_t(Int(Required(e, p, "kind"), Join(p, "kind"), 0, 0xFF));
      a.index = int32_t(Int(Required(e, p, "index"), Join(p, "index"), 0, 0xFFFFFF));
    }
    a.tags = Strings(Required(e, p, "tags"), Join(p, "tags"));
    game.tags.push_back(std::move(a));
  }
}

// {"entries": ["title", ...], "list": [{"headers": ["English", "en"], "texts": ["Title", ...]}]}
void CReader::ReadLanguages(Json* o, const std::string& path, GameData& game) {
  Object(o, path, {"entries", "list"});
  // Has to come before the list, whose text counts are checked against it. Without "entries" that
  // count is 0, so a language with even one text is refused.
  if (Json* v = Get(o, "entries")) game.languageEntries = Strings(v, Join(path, "entries"));
  Json* list = Required(o, path, "list");
  std::string lp = Join(path, "list");
  size_t n = Array(list, lp);
  for (size_t i = 0; i < n; ++i) {
    Json* e = json_object_array_get_idx(list, i);
    std::string p = At(lp, i);
    Object(e, p, {"headers", "texts"});
    LanguageDef l;
    if (Json* h = Get(e, "headers")) {
      std::vector<std::string> hs = Strings(h, Join(p, "headers"));
      // Checked before the copy, which writes l.headers[k] for each text given. One header or none
      // is accepted and leaves the rest as initialised.
      if (hs.size() > 2) Fail(Join(p, "headers"), "a language has two header texts at most");
      for (size_t k = 0; k < hs.size(); ++k) l.headers[k] = hs[k];
    }
    if (Json* t = Get(e, "texts")) l.texts = Strings(t, Join(p, "texts"));
    // Fewer texts than entries are allowed; the list is then simply shorter and is not filled up
    // here.
    if (l.texts.size() > game.languageEntries.size())
      Fail(Join(p, "texts"), "more texts than entries");
    game.languages.push_back(std::move(l));
  }
}

// GLSL given inline or as a file next to the description.
std::string CReader::ShaderSource(Json* e, const std::string& path, const char* inlineKey,
                                  const char* fileKey) const {
  std::string text, file;
  String(e, path, inlineKey, text);
  String(e, path, fileKey, file);
  // With neither key given the result is an empty string and no error. An empty file name counts
  // as not given.
  if (file.empty()) return text;
  if (!text.empty()) Fail(Join(path, fileKey), std::string("give either ") + inlineKey + " or " + fileKey);
  // A relative name is joined to the folder of the current file, which is the included one if
  // "shaders" came from a file: with "data/shaders.json", "a.vert" opens "data/a.vert". The slash
  // is kept by the + 1. If the current name has no folder part, the file name is used as it
  // stands.
  const size_t slash = m_file.find_last_of('/');
  const std::string full = file[0] == '/' || slash == std::string::npos ? file : m_file.substr(0, slash + 1) + file;
  // Binary mode keeps the line ends as they are in the file.
  std::ifstream in(full, std::ios::binary);
  if (!in) Fail(Join(path, fileKey), "cannot open \"" + full + "\": " + std::strerror(errno));
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void CReader::ReadShaders(Json* list, const std::string& path, GameData& game) {
  size_t n = Array(list, path);
  for (size_t i = 0; i < n; ++i) {
    Json* e = json_object_array_get_idx(list, i);
    std::string p = At(path, i);
    ShaderDef shader;
    if (!e) {  // null: a hole in the shader list
      shader.present = false;
      game.shaders.push_back(std::move(shader));
      continue;
    }
    Object(e, p, {"name", "index", "type", "vertex", "fragment", "vertex_file", "fragment_file"});
    shader.name = String(Required(e, p, "name"), Join(p, "name"));
    OptInt(e, p, "type", shader.type);
    shader.vertex = ShaderSource(e, p, "vertex", "vertex_file");
    shader.fragment = ShaderSource(e, p, "fragment", "fragment_file");
    // Without "index" a shader goes to the next free position.
    int32_t index = int32_t(game.shaders.size());
    OptInt(e, p, "index", index);
    // An index may skip forward but not go back, since the shader is appended after the resize and
    // must land exactly at `index`.
    if (index < int32_t(game.shaders.size()) || index > 100000) Fail(Join(p, "index"), "out of order or too large");
    // With two entries and an index of 5, positions 2 to 4 are added as gaps and the push below
    // lands at 5.
    game.shaders.resize(size_t(index));
    // Gaps are recognised by their empty name, which null entries and the slots just added by the
    // resize have in common.
    for (ShaderDef& hole : game.shaders)
      if (hole.name.empty()) hole.present = false;
    game.shaders.push_back(std::move(shader));
  }
}

void CReader::ReadObject(Json* o, const std::string& path, ObjectDef& obj) {
  Object(o, path, {"name", "index", "parent", "sprite", "mask", "visible", "solid", "persistent",
                   "managed", "depth", "physics", "events"});
  // "name" and "index" were checked by Slots in the first pass. "index" is listed above only as an
  // accepted key; its value reaches the table through the slot.
  obj.name = String(Get(o, "name"), Join(path, "name"));
  // May name an object listed further down, as the name table is complete by now. The parent is
  // stored as a slot, or as the negative number given.
  if (Json* v = Get(o, "parent")) obj.parent = ObjectRef(v, Join(path, "parent"));
  OptInt(o, path, "sprite", obj.sprite);
  OptInt(o, path, "mask", obj.mask);
  Bool(o, path, "visible", obj.visible);
  Bool(o, path, "solid", obj.solid);
  Bool(o, path, "persistent", obj.persistent);
  Bool(o, path, "managed", obj.managed);
  OptInt(o, path, "depth", obj.depth);
  if (Json* v = Get(o, "physics")) {
    std::string p = Join(path, "physics");
    Object(v, p, {"sensor", "shape", "density", "restitution", "group", "linear_damping", "angular_damping",
                  "friction", "awake", "kinematic", "vertices"});
    // The presence of the key is the switch: an empty "physics": {} turns it on with the initial
    // values of the record.
    obj.usesPhysics = true;
    Bool(v, p, "sensor", obj.sensor);
    if (Json* sv = Get(v, "shape")) obj.shape = uint32_t(Int(sv, Join(p, "shape"), 0, 2));
    Float(v, p, "density", obj.density);
    Float(v, p, "restitution", obj.restitution);
    // Signed in the description but stored in an unsigned field, so -1 becomes 0xFFFFFFFF.
    if (Json* gv = Get(v, "group")) obj.collisionGroup = uint32_t(Int(gv, Join(p, "group"), INT16_MIN, INT16_MAX));
    Float(v, p, "linear_damping", obj.linearDamping);
    Float(v, p, "angular_damping", obj.angularDamping);
    Float(v, p, "friction", obj.friction);
    Bool(v, p, "awake", obj.awake);
    Bool(v, p, "kinematic", obj.kinematic);
    if (Json* list = Get(v, "vertices")) {
      std::string lp = Join(p, "vertices");
      size_t n = Array(list, lp);
      for (size_t i = 0; i < n; ++i) {
        Json* e = json_object_array_get_idx(list, i);
        std::string ep = At(lp, i);
        Object(e, ep, {"x", "y"});
        Vertex vert;
        Float(e, ep, "x", vert.x);
        Float(e, ep, "y", vert.y);
        obj.vertices.push_back(vert);
      }
    }
  }
  Json* events = Get(o, "events");
  if (!events) return;
  std::string ep = Join(path, "events");
  size_t n = Array(events, ep);
  // Type and subtype together to list position, so that a repeat can name the earlier event.
  std::map<std::pair<int32_t, uint32_t>, size_t> seen;
  for (size_t i = 0; i < n; ++i) {
    Json* e = json_object_array_get_idx(events, i);
    std::string p = At(ep, i);
    Object(e, p, {"type", "subtype", "code"});
    Event ev;
    Json* tv = Required(e, p, "type");
    std::string tp = Join(p, "type");
    if (json_object_is_type(tv, json_type_string)) {
      std::string t = String(tv, tp);
      bool found = false;
      for (const EventName& n2 : kEventNames)
        if (t == n2.name) {
          ev.type = n2.type;
          found = true;
        }
      if (!found) Fail(tp, "unknown event type \"" + t + "\"");
    } else {
      // A number may be given for types within the table's range. 11 lies inside that range but is
      // refused on the next line.
      ev.type = int32_t(Int(tv, tp, 0, int64_t(Objt::kEventTypeCount) - 1));
      if (ev.type == 11) Fail(tp, "event type 11 does not exist");
    }
    if (Json* sv = Get(e, "subtype")) {
      std::string sp = Join(p, "subtype");
      // For a collision the subtype is the other object, so text is looked up as a name and stored
      // as a slot. For other types text goes to Int, which accepts digits only.
      if (ev.type == Objt::kEventCollision && json_object_is_type(sv, json_type_string))
        ev.subtype = uint32_t(Lookup(m_objects, sv, sp));
      else
        ev.subtype = uint32_t(Int(sv, sp, 0, INT32_MAX));
    }
    ev.code = CodeName(Required(e, p, "code"), Join(p, "code"));
    // Runs after names have become numbers, so a collision given once by object name and once by
    // its index counts as the same event. An event without "subtype" is compared with the initial
    // value of that field.
    auto [it, fresh] = seen.emplace(std::make_pair(ev.type, ev.subtype), i);
    if (!fresh) Fail(p, "the same event as " + At(ep, it->second));
    obj.events.push_back(std::move(ev));
  }
}

void CReader::ReadTimeline(Json* o, const std::string& path, TimelineDef& timeline) {
  Object(o, path, {"name", "index", "moments"});
  timeline.name = String(Get(o, "name"), Join(path, "name"));
  Json* moments = Get(o, "moments");
  if (!moments) return;
  std::string mp = Join(path, "moments");
  size_t n = Array(moments, mp);
  for (size_t i = 0; i < n; ++i) {
    Json* e = json_object_array_get_idx(moments, i);
    std::string p = At(mp, i);
    Object(e, p, {"step", "code"});
    Moment m;
    m.step = int32_t(Int(Required(e, p, "step"), Join(p, "step"), INT32_MIN, INT32_MAX));
    // Comparing with the last moment is enough to keep the whole list sorted and free of repeats:
    // after step 10 both 10 and 5 are refused. The first step may be any value, including a
    // negative one.
    if (!timeline.moments.empty() && m.step <= timeline.moments.back().step)
      Fail(Join(p, "step"), "moments must have ascending steps without repeats");
    m.code = CodeName(Required(e, p, "code"), Join(p, "code"));
    timeline.moments.push_back(std::move(m));
  }
}

void CReader::ReadInstance(Json* o, const std::string& path, Instance& inst) {
  Object(o, path, {"object", "x", "y", "id", "creation_code", "precreate_code", "scale_x", "scale_y",
                   "image_speed", "image_index", "colour", "angle"});
  // The key is required, but its value may be negative, which ObjectRef accepts as no object.
  inst.object = ObjectRef(Required(o, path, "object"), Join(path, "object"));
  OptInt(o, path, "x", inst.x);
  OptInt(o, path, "y", inst.y);
  // Leaving "id" out keeps the initial value; writing 0 is not the same and is refused, since
  // given ids start at 100001.
  if (Json* v = Get(o, "id")) inst.id = uint32_t(Int(v, Join(path, "id"), 100001, UINT32_MAX));
  OptCode(o, path, "creation_code", inst.creationCode);
  OptCode(o, path, "precreate_code", inst.preCreateCode);
  Float(o, path, "scale_x", inst.scaleX);
  Float(o, path, "scale_y", inst.scaleY);
  Float(o, path, "image_speed", inst.imageSpeed);
  OptInt(o, path, "image_index", inst.imageIndex);
  OptInt(o, path, "colour", inst.colour);
  Float(o, path, "angle", inst.angle);
}

// Fills one room that the caller then places at its slot. Each key that is left out keeps the
// initial value of the RoomDef, and lists that are left out stay empty.
void CReader::ReadRoom(Json* o, const std::string& path, RoomDef& room) {
  Object(o, path, {"name", "index", "caption", "width", "height", "speed", "persistent", "colour",
                   "show_colour", "creation_code", "views_enabled", "clear_before_views",
                   "clear_display_buffer", "physics", "backgrounds", "views", "instances", "layers",
                   "sequences"});
  room.name = String(Get(o, "name"), Join(path, "name"));
  String(o, path, "caption", room.caption);
  OptInt(o, path, "width", room.width);
  OptInt(o, path, "height", room.height);
  OptInt(o, path, "speed", room.speed);
  Bool(o, path, "persistent", room.persistent);
  OptInt(o, path, "colour", room.colour);
  Bool(o, path, "show_colour", room.showColour);
  OptCode(o, path, "creation_code", room.creationCode);
  Bool(o, path, "views_enabled", room.viewsEnabled);
  Bool(o, path, "clear_before_views", room.clearBeforeViews);
  Bool(o, path, "clear_display_buffer", room.clearDisplayBuffer);
  if (Json* v = Get(o, "physics")) {
    std::string p = Join(path, "physics");
    Object(v, p, {"gravity_x", "gravity_y", "pixels_to_metres"});
    // As with objects, the key alone turns the physics world on, even with nothing in it.
    room.physicsWorld = true;
    Float(v, p, "gravity_x", room.gravityX);
    Float(v, p, "gravity_y", room.gravityY);
    Float(v, p, "pixels_to_metres", room.pixelsToMetres);
  }
  if (Json* list = Get(o, "backgrounds")) {
    std::string lp = Join(path, "backgrounds");
    size_t n = Array(list, lp);
    // The message repeats the limit as text, so it has to change together with kMaxBackgrounds;
    // the same goes for the views below.
    if (n > Room::kMaxBackgrounds) Fail(lp, "a room has at most 8 backgrounds");
    for (size_t i = 0; i < n; ++i) {
      Json* e = json_object_array_get_idx(list, i);
      std::string p = At(lp, i);
      Object(e, p, {"visible", "foreground", "index", "x", "y", "tile_x", "tile_y", "speed_x",
                    "speed_y", "stretch"});
      Background b;
      Bool(e, p, "visible", b.visible);
      Bool(e, p, "foreground", b.foreground);
      OptInt(e, p, "index", b.index);
      OptInt(e, p, "x", b.x);
      OptInt(e, p, "y", b.y);
      Bool(e, p, "tile_x", b.tileX);
      Bool(e, p, "tile_y", b.tileY);
      OptInt(e, p, "speed_x", b.speedX);
      OptInt(e, p, "speed_y", b.speedY);
      Bool(e, p, "stretch", b.stretch);
      room.backgrounds.push_back(b);
    }
  }
  if (Json* list = Get(o, "views")) {
    std::string lp = Join(path, "views");
    size_t n = Array(list, lp);
    if (n > Room::kMaxViews) Fail(lp, "a room has at most 8 views");
    for (size_t i = 0; i < n; ++i) {
      Json* e = json_object_array_get_idx(list, i);
      std::string p = At(lp, i);
      Object(e, p, {"visible", "view_x", "view_y", "view_width", "view_height", "port_x", "port_y",
                    "port_width", "port_height", "border_x", "border_y", "speed_x", "speed_y",
                    "follow"});
      View w;
      Bool(e, p, "visible", w.visible);
      OptInt(e, p, "view_x", w.viewX);
      OptInt(e, p, "view_y", w.viewY);
      OptInt(e, p, "view_width", w.viewWidth);
      OptInt(e, p, "view_height", w.viewHeight);
      OptInt(e, p, "port_x", w.portX);
      OptInt(e, p, "port_y", w.portY);
      OptInt(e, p, "port_width", w.portWidth);
      OptInt(e, p, "port_height", w.portHeight);
      OptInt(e, p, "border_x", w.borderX);
      OptInt(e, p, "border_y", w.borderY);
      OptInt(e, p, "speed_x", w.speedX);
      OptInt(e, p, "speed_y", w.speedY);
      // Stored as an object slot; a negative number is accepted and means that nothing is
      // followed.
      if (Json* f = Get(e, "follow")) w.follow = ObjectRef(f, Join(p, "follow"));
      room.views.push_back(w);
    }
  }
  if (Json* list = Get(o, "instances")) {
    std::string lp = Join(path, "instances");
    size_t n = Array(list, lp);
    for (size_t i = 0; i < n; ++i) {
      Instance inst;
      ReadInstance(json_object_array_get_idx(list, i), At(lp, i), inst);
      room.instances.push_back(std::move(inst));
    }
  }
  // Called even without "layers", then with a null node. It comes after the instances, so the room
  // handed over already holds them, and it gets the current file name because it makes its own
  // messages.
  Description_ReadLayers(Get(o, "layers"), m_file, Join(path, "layers"), room);
  if (Json* list = Get(o, "sequences")) {
    const std::string p = Join(path, "sequences");
    for (size_t i = 0, n = Array(list, p); i < n; ++i)
      room.sequences.push_back(int32_t(Int(json_object_array_get_idx(list, i), At(p, i), 0, INT32_MAX)));
  }
}

CodePlace CReader::ReadPlace(Json* o, const std::string& path) {
  Object(o, path, {"code", "offset"});
  CodePlace place;
  place.code = CodeName(Required(o, path, "code"), Join(path, "code"));
  // Only the code name is required; without "offset" the initial value of the field stays.
  OptInt(o, path, "offset", place.offset);
  return place;
}

// Takes the root and not one section, because two top-level keys, "functions" and "code_locals",
// fill the same part of the game. Either may be given without the other.
void CReader::ReadFunctions(Json* root, GameData& game) {
  if (Json* list = Get(root, "functions")) {
    // An empty list sets the flag too, so it records that the key was given and not that there are
    // entries.
    game.hasFunctions = true;
    size_t n = Array(list, "functions");
    for (size_t i = 0; i < n; ++i) {
      Json* e = json_object_array_get_idx(list, i);
      std::string p = At("functions", i);
      Object(e, p, {"name", "occurrences", "first"});
      Function f;
      f.name = Name(Required(e, p, "name"), Join(p, "name"));
      OptInt(e, p, "occurrences", f.occurrences);
      if (Json* v = Get(e, "first")) f.first = ReadPlace(v, Join(p, "first"));
      game.functions.push_back(std::move(f));
    }
  }
  if (Json* list = Get(root, "code_locals")) {
    game.hasFunctions = true;
    size_t n = Array(list, "code_locals");
    for (size_t i = 0; i < n; ++i) {
      Json* e = json_object_array_get_idx(list, i);
      std::string p = At("code_locals", i);
      Object(e, p, {"code", "locals"});
      CodeLocals l;
      l.code = CodeName(Required(e, p, "code"), Join(p, "code"));
      if (Json* names = Get(e, "locals")) {
        std::string lp = Join(p, "locals");
        size_t m = Array(names, lp);
        // A local's number is its position in the list, so the third name gets 2; the order of the
        // names therefore matters.
        for (size_t k = 0; k < m; ++k)
          l.locals.emplace_back(uint32_t(k), Name(json_object_array_get_idx(names, k), At(lp, k)));
      }
      game.codeLocals.push_back(std::move(l));
    }
  }
}

void CReader::ReadVariables(Json* o, const std::string& path, GameData& game) {
  Object(o, path, {"globals", "instances", "max_locals", "entries"});
  // Set as soon as the section exists, even if it holds just the counts and no "entries".
  game.hasVariables = true;
  OptInt(o, path, "globals", game.globalCount);
  OptInt(o, path, "instances", game.instanceCount);
  OptInt(o, path, "max_locals", game.maxLocalCount);
  Json* list = Get(o, "entries");
  if (!list) return;
  std::string lp = Join(path, "entries");
  size_t n = Array(list, lp);
  for (size_t i = 0; i < n; ++i) {
    Json* e = json_object_array_get_idx(list, i);
    std::string p = At(lp, i);
    Object(e, p, {"name", "instance_type", "id", "occurrences", "first"});
    Variable v;
    v.name = Name(Required(e, p, "name"), Join(p, "name"));
    OptInt(e, p, "instance_type", v.instanceType);
    OptInt(e, p, "id", v.id);
    OptInt(e, p, "occurrences", v.occurrences);
    if (Json* f = Get(e, "first")) v.first = ReadPlace(f, Join(p, "first"));
    game.variables.push_back(std::move(v));
  }
}

GameData CReader::Read(Json* root) {
  Object(root, "", {"header", "options", "code", "scripts", "global_scripts", "game_end_scripts",
                    "objects", "rooms", "timelines", "functions", "code_locals", "variables", "curves",
                    "extensions", "tags", "languages", "shaders", "sounds", "audio_groups", "textures",
                    "paths", "fonts", "sprites", "effects", "particle_emitters", "particle_systems", "sequences",
                    "backgrounds"});
  // Must come before any section is looked at, as until then a section or list element may still
  // be a string with a file name.
  Include(root);
  GameData game;
  // Each section's errors name the file it came from.
  auto section = [&](const char* key, auto&& read) {
    if (Json* v = Get(root, key)) {
      // The scope lasts just for this read, so the next section starts with the description's own
      // name again. A section that is not given is skipped and leaves the GameData as initialised.
      CFileScope scope(*this, SectionFile(key));
      read(v);
    }
  };
  // Names first, so that references may point forwards.
  std::vector<int32_t> objectSlots, roomSlots, timelineSlots;
  // Slots is called directly, as it opens a scope for each entry itself. A missing section leaves
  // its slot list empty, and the loops further down then do nothing.
  if (Json* v = Get(root, "objects")) objectSlots = Slots(v, "objects", m_objects);
  if (Json* v = Get(root, "rooms")) roomSlots = Slots(v, "rooms", m_rooms);
  if (Json* v = Get(root, "timelines")) timelineSlots = Slots(v, "timelines", m_timelines);

  section("header", [&](Json* v) { ReadHeader(v, "header", game.header); });
  section("options", [&](Json* v) { ReadOptions(v, "options", game.options); });
  section("code", [&](Json* v) { ReadCode(v, "code", game); });
  section("scripts", [&](Json* v) { ReadScripts(v, "scripts", game); });
  section("curves", [&](Json* v) { ReadCurves(v, "curves", game); });
  section("extensions", [&](Json* v) { ReadExtensions(v, "extensions", game); });
  section("shaders", [&](Json* v) { ReadShaders(v, "shaders", game); });
  {
    // Sounds and their groups are read in one call that takes one file name, so messages use the
    // file of "sounds" if that is given, else that of "audio_groups". Either node may be null.
    CFileScope scope(*this, SectionFile(Get(root, "sounds") ? "sounds" : "audio_groups"));
    // m_file is read after the scope has changed it, so the function gets the included file's
    // name.
    Description_ReadSounds(Get(root, "sounds"), Get(root, "audio_groups"), m_file, game);
  }
  section("paths", [&](Json* v) { ReadPaths(v, "paths", game); });
  section("global_scripts", [&](Json* v) { game.globalScripts = CodeList(v, "global_scripts"); });
  section("game_end_scripts", [&](Json* v) { game.gameEndScripts = CodeList(v, "game_end_scripts"); });
  // Objects, rooms and timelines: each entry's errors name the file it came from.
  auto entries = [&](const char* key, const std::vector<int32_t>& slots, auto& table, auto&& read) {
    // Walks the list in its written order while Place puts each item at its slot. Needs the slots
    // from the first pass: slots[i] belongs to element i. With no slots the loop body never runs,
    // so a missing section is not touched.
    for (size_t i = 0; i < slots.size(); ++i) {
      CFileScope scope(*this, ElementFile(key, i));
      // A fresh record of the table's element type for each entry, so nothing carries over from
      // the one before.
      typename std::remove_reference_t<decltype(table)>::value_type item;
      read(json_object_array_get_idx(Get(root, key), i), At(key, i), item);
      Place(table, slots[i], std::move(item));
    }
  };
  entries("objects", objectSlots, game.objects, [&](Json* o, const std::string& p, ObjectDef& obj) { ReadObject(o, p, obj); });
  entries("rooms", roomSlots, game.rooms, [&](Json* o, const std::string& p, RoomDef& room) { ReadRoom(o, p, room); });
  entries("timelines", timelineSlots, game.timelines,
          [&](Json* o, const std::string& p, TimelineDef& timeline) { ReadTimeline(o, p, timeline); });
  ReadFunctions(root, game);
  section("variables", [&](Json* v) { ReadVariables(v, "variables", game); });
  section("tags", [&](Json* v) { ReadTags(v, "tags", game); });
  section("languages", [&](Json* v) { ReadLanguages(v, "languages", game); });
  section("textures", [&](Json* v) { Description_ReadTextures(v, m_file, game); });
  section("fonts", [&](Json* v) { Description_ReadFonts(v, m_file, game); });
  // Written out instead of using section() because the reader wants the root and not the section's
  // own value.
  if (Get(root, "backgrounds")) {
    CFileScope scope(*this, SectionFile("backgrounds"));
    Description_ReadBackgrounds(root, m_file, game);
  }
  section("sprites", [&](Json* v) { Description_ReadSprites(v, m_file, game); });
  section("effects", [&](Json* v) { Description_ReadEffects(v, m_file, game); });
  // Called even if both keys are missing, then with two null nodes.
  Description_ReadParticles(Get(root, "particle_emitters"), Get(root, "particle_systems"), m_file, game);
  section("sequences", [&](Json* v) { Description_ReadSequences(v, m_file, game); });
  return game;
}


// Parses one JSON text; errors name the file with line and column.
Json* ParseJson(std::string_view text, const std::string& fileName) {
  // json-c takes the length as an int, and the terminating NUL is counted as well, so size + 1 has
  // to fit.
  if (text.size() >= size_t(INT_MAX)) throw CDescriptionError(fileName + ": the file is too large");
  std::string buffer(text);  // parsed with its terminating NUL, so the last value is complete
  std::unique_ptr<json_tokener, void (*)(json_tokener*)> tok(json_tokener_new(), json_tokener_free);
  if (!tok) throw CDescriptionError(fileName + ": out of memory");
  Json* parsed = json_tokener_parse_ex(tok.get(), buffer.c_str(), int(buffer.size()) + 1);
  // Owns the tree until the end of the function, so each throw below frees it. json_object_put
  // accepts the null that a failed parse leaves.
  std::unique_ptr<Json, int (*)(Json*)> root(parsed, json_object_put);
  json_tokener_error err = json_tokener_get_error(tok.get());
  size_t end = json_tokener_get_parse_end(tok.get());
  // Turns a byte position into a line and column that both start at 1, counting bytes and not
  // characters. In "{", newline, two spaces, "x", the x is at position 4 and gives 2:3.
  auto where = [&](size_t pos) {
    // The parser also reads the NUL, so its end may lie one past the text.
    pos = std::min(pos, text.size());
    size_t line = 1, column = 1;
    for (size_t i = 0; i < pos; ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return fileName + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
  };
  // A text that is just null parses with success but yields no object, so the pointer is tested
  // too.
  if (err != json_tokener_success || !root) {
    if (err == json_tokener_continue || err == json_tokener_success ||
        err == json_tokener_error_parse_eof)
      throw CDescriptionError(where(text.size()) + "the description ends too early");
    throw CDescriptionError(where(end) + "invalid JSON: " + json_tokener_error_desc(err));
  }
  // The parser stops after the first complete value. White space and NUL bytes may follow;
  // anything else is reported at its own position.
  for (size_t i = end; i < text.size(); ++i)
    if (!std::isspace(uint8_t(text[i])) && text[i] != '\0')
      throw CDescriptionError(where(i) + "unexpected text after the description");
  // The caller now owns the reference and must release it with json_object_put or add it to a
  // tree.
  return root.release();
}

// Reads the bytes unchanged. An empty file gives an empty string, which ParseJson then refuses as
// ending too early.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CDescriptionError(path + ": cannot open: " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  // Opening may succeed while reading fails, so the stream is tested again after the copy.
  if (in.bad()) throw CDescriptionError(path + ": cannot read: " + std::strerror(errno));
  return text.str();
}

Json* CReader::ParseFile(const std::string& file) { return ParseJson(ReadWholeFile(file), file); }

}  // namespace

GameData Description_Parse(std::string_view text, const std::string& fileName) {
  // Keeps the tree alive while the reader walks it, since the reader holds plain pointers into it.
  // It is freed on return and also if Read throws.
  std::unique_ptr<Json, int (*)(Json*)> root(ParseJson(text, fileName), json_object_put);
  // The name is used for more than messages: shader files with relative names are looked for in
  // its folder. A text from memory with a bare name such as "game.json" therefore uses the working
  // directory.
  CReader reader(fileName);
  return reader.Read(root.get());
}

GameData Description_Load(const std::string& path) { return Description_Parse(ReadWholeFile(path), path); }

// Compares exactly and with case. On false `type` is left as it was, so the caller has to test the
// result before using it.
bool Description_EventType(const std::string& name, int32_t& type) {
  for (const EventName& e : kEventNames)
    if (name == e.name) return type = e.type, true;
  return false;
}

// The caller owns the returned tree and has to release it with json_object_put. File names inside
// it are left as strings, since only CReader replaces them.
json_object* Description_ParseJsonFile(const std::string& path) { return ParseJson(ReadWholeFile(path), path); }

}  // namespace DataFile
