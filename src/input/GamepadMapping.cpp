// Game-pad mappings: parser, database, writer and the mapped read.
#include "input/GamepadMapping.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/Gamepad.h"
#include "library/BufferFiles.h"
#include "runtime/MemoryManager.h"
#include "script/Console.h"
#include "script/ScriptCall.h"

namespace {

struct MappingKey {
  const char* name;
  int32_t index;
};

// Key names of the text format with their slots in a mapping's entries. Each stick axis takes
// three slots in a row, whole, positive half, negative half, and getMappedPadValueForMappingInput
// reaches the halves as input + 1 and input + 2, so that order must stay. The null name ends the
// loops over the table.
constexpr MappingKey MappingKeyTable[] = {
    {"a", 0},          {"b", 1},          {"x", 2},           {"y", 3},         {"leftshoulder", 4},
    {"rightshoulder", 5}, {"lefttrigger", 6}, {"righttrigger", 7}, {"guide", 8},  {"start", 9},
    {"leftstick", 10}, {"rightstick", 11}, {"dpup", 12},      {"dpdown", 13},   {"dpleft", 14},
    {"dpright", 15},   {"leftx", 16},     {"+leftx", 17},     {"-leftx", 18},   {"lefty", 19},
    {"+lefty", 20},    {"-lefty", 21},    {"rightx", 22},     {"+rightx", 23},  {"-rightx", 24},
    {"righty", 25},    {"+righty", 26},   {"-righty", 27},    {"back", 28},     {nullptr, kMappingEntryCount},
};

// Rows for common pads as the Linux joystick layer reports them (bus 3, vendor, product,
// version). Rows added later (the file, the environment, the built-ins) win over these.
constexpr const char kBuiltinMappings[] =
    "# Linux\n"
    "03000000790000000600000010010000,Generic USB Gamepad,a:b2,b:b1,back:b8,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b11,"
    "righttrigger:b7,rightx:a3,righty:a4,start:b9,x:b3,y:b0,platform:Linux,\n"
    "030000006d04000016c2000011010000,Logitech Dual Action,a:b1,b:b2,back:b8,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b11,"
    "righttrigger:b7,rightx:a2,righty:a3,start:b9,x:b0,y:b3,platform:Linux,\n"
    "030000004c0500006802000011010000,PS3 Controller,a:b0,b:b1,back:b8,dpdown:b14,dpleft:b15,dpright:b16,dpup:b13,"
    "guide:b10,leftshoulder:b4,leftstick:b11,lefttrigger:a2,leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b12,"
    "righttrigger:a5,rightx:a3,righty:a4,start:b9,x:b3,y:b2,platform:Linux,\n"
    "030000004c050000c405000011010000,PS4 Controller,a:b0,b:b1,back:b8,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "dpup:h0.1,guide:b10,leftshoulder:b4,leftstick:b11,lefttrigger:a2,leftx:a0,lefty:a1,rightshoulder:b5,"
    "rightstick:b12,righttrigger:a5,rightx:a3,righty:a4,start:b9,x:b3,y:b2,platform:Linux,\n"
    "030000005e0400008e02000014010000,Xbox 360 Controller,a:b0,b:b1,back:b6,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "dpup:h0.1,guide:b8,leftshoulder:b4,leftstick:b9,lefttrigger:a2,leftx:a0,lefty:a1,rightshoulder:b5,"
    "rightstick:b10,righttrigger:a5,rightx:a3,righty:a4,start:b7,x:b2,y:b3,platform:Linux,\n"
    "030000007e0500000920000011810000,Nintendo Switch Pro Controller,a:b1,b:b0,back:b9,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,guide:b11,leftshoulder:b5,leftstick:b12,lefttrigger:b7,leftx:a0,lefty:a1,"
    "rightshoulder:b6,rightstick:b13,righttrigger:b8,rightx:a2,righty:a3,start:b10,x:b3,y:b2,platform:Linux,\n";

// Head of a linked list that owns its records. New records go in front, so a search meets the
// latest one first.
GamepadMapping* g_database = nullptr;

char* Dup(const char* s, size_t n) {
  char* out = new char[n + 1];
  std::memcpy(out, s, n);
  out[n] = 0;
  return out;
}

// Letter case is ignored, and a value that matches none of the names falls back to Windows, as
// PlatformName does for a code it doesn't list.
int32_t PlatformCode(const char* value) {
  if (strcasecmp(value, "windows") == 0) return kPlatformWindows;
  if (strcasecmp(value, "mac os x") == 0) return kPlatformMac;
  if (strcasecmp(value, "linux") == 0) return kPlatformLinux;
  if (strcasecmp(value, "android") == 0) return kPlatformAndroid;
  return kPlatformWindows;
}

const char* PlatformName(int32_t code) {
  switch (code) {
    case kPlatformMac: return "Mac OS X";
    case kPlatformAndroid: return "android";
    case kPlatformLinux: return "linux";
    default: return "Windows";
  }
}

int32_t KeyIndex(const char* key) {
  for (const MappingKey* k = MappingKeyTable; k->name; ++k)
    if (strcasecmp(k->name, key) == 0) return k->index;
  return -1;
}

// A signed decimal number; no digits read as 0. Stops at the end of the text.
int32_t ReadNumber(const char* s) { return static_cast<int32_t>(std::strtol(s, nullptr, 10)); }

// Reads one value: an optional sign, a letter for the source, then its number. The flags are 1 for
// the positive half, 2 for the negative half and 4 for an inverted axis, so "-a2~" gives type 1,
// index 2 and flags 2 | 4 = 6. An unknown letter is reported and leaves the entry as it was.
void ParseValue(MappingEntry& entry, const char* value) {
  const char* p = value;
  int32_t flags = 0;
  if (*p == '+') flags = 1, ++p;
  else if (*p == '-') flags = 2, ++p;
  const char letter = *p;
  const size_t rest = std::strlen(p);
  switch (letter) {
    case 'a':
      entry.type = 1;
      entry.index = ReadNumber(p + 1);
      // "~" after the number marks an inverted axis.
      if (rest >= 3 && p[2] == '~') flags |= 4;
      else if (rest >= 4 && p[3] == '~') flags |= 4;
      entry.hatMask = -1;
      entry.flags = flags;
      break;
    case 'b':
      entry.type = 2;
      entry.index = ReadNumber(p + 1);
      entry.hatMask = -1;
      entry.flags = flags;
      break;
    case 'h': {
      entry.type = 3;
      entry.index = ReadNumber(p + 1);
      // "h0.4" gives index 0 and mask 4. Without a dot the mask is 0, which no hat position can
      // match in CandidateFraction.
      const char* dot = std::strchr(p + 1, '.');
      entry.hatMask = dot ? ReadNumber(dot + 1) : 0;
      entry.flags = flags;
      break;
    }
    default:
      DebugConsolePrintf("Unable to parse gamepad mapping value - %s", value);
      break;
  }
}

// f in 0..1 for one candidate; false when the candidate is skipped.
bool CandidateFraction(const MappingEntry& e, const float* axes, int32_t axisCount, const float* buttons,
                       int32_t buttonCount, const int32_t* hats, int32_t hatCount, float* f) {
  switch (e.type) {
    case 0: return false;
    case 1: {
      if (e.index < 0 || e.index >= axisCount) return *f = 0.0f, true;
      float v = axes[e.index];
      // Inversion comes before the half is chosen, so an inverted positive half answers to the raw
      // negative side: -0.5 becomes 0.5 and passes.
      if (e.flags & 4) v = -v;
      // A half pushed to the wrong side of the centre is skipped, not read as 0. A whole axis is
      // squeezed from -1..1 into 0..1, so its centre gives 0.5.
      if (e.flags & 1) {
        if (v < 0.0f) return false;
        *f = v;
      } else if (e.flags & 2) {
        // The negative half grows from the centre, as the positive one does.
        if (v > 0.0f) return false;
        *f = -v;
      } else {
        *f = (v + 1.0f) / 2.0f;
      }
      return true;
    }
    case 2:
      *f = e.index >= 0 && e.index < buttonCount ? buttons[e.index] : 0.0f;
      return true;
    case 3:
      *f = e.index >= 0 && e.index < hatCount && (hats[e.index] & e.hatMask) ? 1.0f : 0.0f;
      return true;
    default:
      OutputConsole_Printf("Unhandled pEntry->type (%d) in getMappedPadValueForMappingInput()\n", e.type);
      return false;
  }
}

// The marks are cleared first, so without a mapping they all read as unmapped. Entries whose index
// is outside the array are passed over.
void MarkMapped(const GamepadMapping* mapping, int32_t type, uint8_t* marks, int32_t length) {
  if (length > 0) std::memset(marks, 0, static_cast<size_t>(length));
  if (!mapping) return;
  for (const MappingEntry& e : mapping->entries)
    if (e.type == type && e.index >= 0 && e.index < length) marks[e.index] = 1;
}

}  // namespace

GamepadMapping::~GamepadMapping() {
  delete[] guid;
  delete[] name;
}

char* GamepadMapping::ToString() const {
  std::string s;
  s += guid ? guid : "";
  s += ',';
  s += name ? name : "";
  s += ",platform:";
  s += PlatformName(platform);
  s += ',';
  for (const MappingKey* k = MappingKeyTable; k->name; ++k) {
    const MappingEntry& e = entries[k->index];
    char value[48];
    if (e.type == 1) std::snprintf(value, sizeof value, "a%d", e.index);
    else if (e.type == 2) std::snprintf(value, sizeof value, "b%d", e.index);
    else if (e.type == 3) std::snprintf(value, sizeof value, "h%d.%d", e.index, e.hatMask);
    else continue;
    s += k->name;
    s += ':';
    s += value;
    s += ',';
  }
  return Dup(s.data(), s.size());
}

// The id and the name end at the first two commas, and text without both gives null. The rest is
// key:value fields. Unknown keys and empty values are skipped, but a field with no colon ends the
// reading, and what was bound so far is kept. The caller owns the record until AddGamepadMapping
// takes it.
GamepadMapping* ParseGamepadMapping(const char* text) {
  if (!text) return nullptr;
  std::string work(text);
  const size_t c1 = work.find(',');
  const size_t c2 = c1 == std::string::npos ? c1 : work.find(',', c1 + 1);
  if (c2 == std::string::npos) return nullptr;
  auto* m = new GamepadMapping;
  m->guid = Dup(work.data(), c1);
  m->name = Dup(work.data() + c1 + 1, c2 - c1 - 1);
  size_t pos = c2 + 1;
  while (pos < work.size()) {
    size_t end = work.find(',', pos);
    if (end == std::string::npos) end = work.size();
    std::string field = work.substr(pos, end - pos);
    pos = end + 1;
    const size_t colon = field.find(':');
    if (colon == std::string::npos) break;
    const std::string key = field.substr(0, colon);
    const std::string value = field.substr(colon + 1);
    if (strcasecmp(key.c_str(), "platform") == 0) {
      m->platform = PlatformCode(value.c_str());
      continue;
    }
    if (value.empty()) continue;
    const int32_t index = KeyIndex(key.c_str());
    if (index < 0) continue;
    ParseValue(m->entries[index], value.c_str());
  }
  return m;
}

// Takes ownership and puts the record at the head, without looking for an older one with the same
// id. A null is ignored, so GamepadMappings_Init can pass on a failed parse directly.
void AddGamepadMapping(GamepadMapping* record) {
  if (!record) return;
  record->inDatabase = true;
  record->next = g_database;
  g_database = record;
}

// Splits the buffer at carriage returns, line feeds and zero bytes, and works by length, so the
// buffer needs no terminator. A run of these counts as one break, and lines that start with # are
// comments. A bad line is reported and the rest still load. Returns the number of mappings added.
int32_t ParseGamepadMappings(const char* buffer, int64_t length) {
  if (!buffer || length <= 0) return 0;
  int32_t added = 0;
  const char* p = buffer;
  const char* end = buffer + length;
  while (p < end) {
    const char* lineEnd = p;
    while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n' && *lineEnd != 0) ++lineEnd;
    std::string line(p, lineEnd);
    p = lineEnd;
    while (p < end && (*p == '\r' || *p == '\n' || *p == 0)) ++p;
    if (line.empty() || line[0] == '#') continue;
    GamepadMapping* m = ParseGamepadMapping(line.c_str());
    if (m) {
      AddGamepadMapping(m);
      ++added;
    } else {
      OutputConsole_Printf("Unable to parse mapping string - %s\n", line.c_str());
    }
  }
  return added;
}

int32_t LoadGamepadMappingsFromFile(const char* fileName) {
  if (!fileName || !*fileName) return 0;
  int32_t size = 0;
  // A copy in the save area wins; the bundle is tried when there is none or when reading it gives
  // nothing.
  uint8_t* text = BufferFile_ExistsInSave(fileName) ? BufferFile_ReadSave(fileName, &size) : nullptr;
  if (!text && BufferFile_ExistsInBundle(fileName)) text = BufferFile_ReadBundle(fileName, &size);
  if (!text) return 0;
  const int32_t added = ParseGamepadMappings(reinterpret_cast<const char*>(text), size);
  MemFree(text);
  return added;
}

// Ids are compared as text, so the 16 bytes are first written as 32 hex digits, and the last
// snprintf puts its zero in text[32]. Rows for other platforms stay in the list but are never
// returned here.
const GamepadMapping* FindGamepadMapping(const uint8_t bytes[16]) {
  char text[33];
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
  for (const GamepadMapping* m = g_database; m; m = m->next)
    if (m->platform == kRunningPlatform && m->guid && strcasecmp(m->guid, text) == 0) return m;
  return nullptr;
}

const GamepadMapping* GamepadMappings_Head() { return g_database; }
const char* GamepadMappings_BuiltinText() { return kBuiltinMappings; }

// Pointers obtained from FindGamepadMapping or GamepadMappings_Head are dangling after this, so
// holders must drop them first.
void GamepadMappings_Clear() {
  while (g_database) {
    GamepadMapping* next = g_database->next;
    delete g_database;
    g_database = next;
  }
}

// The order sets the priority, because the latest record is found first: the environment beats the
// file, and the file beats the built-in rows.
void GamepadMappings_Init() {
  ParseGamepadMappings(kBuiltinMappings, static_cast<int64_t>(sizeof kBuiltinMappings - 1));
  LoadGamepadMappingsFromFile("gamecontrollerdb.txt");
  if (const char* env = std::getenv("SDL_GAMECONTROLLERCONFIG"); env && *env) AddGamepadMapping(ParseGamepadMapping(env));
  XInput_Load();
}

// Reads one mapped input from the pad's raw arrays. For raw values in their normal range, whole
// stick axes give -1 to 1, their negative halves -1 to 0, and the other inputs 0 to 1. A missing
// mapping, an input outside the table or an unbound entry gives 0.
float getMappedPadValueForMappingInput(const GamepadMapping* mapping, int32_t input, const float* axes, int32_t axisCount,
                                       const float* buttons, int32_t buttonCount, const int32_t* hats, int32_t hatCount) {
  if (!mapping || input < 0 || input >= kMappingEntryCount) return 0.0f;
  auto read = [&](int32_t c, float* f) {
    return CandidateFraction(mapping->entries[c], axes, axisCount, buttons, buttonCount, hats, hatCount, f);
  };
  float f = 0.0f;
  if (input == kMapLeftX || input == kMapLeftY || input == kMapRightX || input == kMapRightY) {
    // Bound halves win over the whole axis; both halves together make the full range, so a
    // hat or two buttons can drive a stick both ways.
    const MappingEntry& pos = mapping->entries[input + 1];
    const MappingEntry& neg = mapping->entries[input + 2];
    // With the halves on two buttons, the positive one alone gives 1, the negative one alone -1,
    // and both together 1 - 1 = 0.
    if (pos.type != 0 || neg.type != 0) {
      float value = 0.0f;
      if (read(input + 1, &f)) value += f;
      if (read(input + 2, &f)) value -= f;
      return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
    }
    // Undoes the scaling of a whole axis: a raw 0.5 was turned into 0.75 and comes back as -1 +
    // 1.5 = 0.5.
    return read(input, &f) ? -1.0f + 2.0f * f : 0.0f;
  }
  if (input == kMapLeftXNeg || input == kMapLeftYNeg || input == kMapRightXNeg || input == kMapRightYNeg)
    return read(input, &f) ? -f : 0.0f;
  return read(input, &f) ? f : 0.0f;
}

void MarkMappedAxes(const GamepadMapping* mapping, uint8_t* marks, int32_t length) { MarkMapped(mapping, 1, marks, length); }
void MarkMappedButtons(const GamepadMapping* mapping, uint8_t* marks, int32_t length) {
  MarkMapped(mapping, 2, marks, length);
}
