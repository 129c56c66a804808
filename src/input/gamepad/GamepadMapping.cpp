// Game-pad mappings: parser, database, writer and the mapped read.
#include "input/gamepad/GamepadMapping.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/gamepad/Gamepad.h"
#include "library/buffer/BufferFiles.h"
#include "runtime/memory/MemoryManager.h"
#include "script/Console.h"
#include "script/ScriptCall.h"

namespace {

// Ties a key of the mapping text to its place in GamepadMapping::entries.
struct MappingKey {
  const char* name;
  int32_t index;
};

// Each stick axis takes three places in a row: whole, positive half, negative half (leftx 16,
// +leftx 17, -leftx 18). The mapped read finds the halves at input + 1 and input + 2, so this
// order must hold. The null name at the end stops the loops in KeyIndex and ToString.
constexpr MappingKey MappingKeyTable[] = {
    {"a", 0},          {"b", 1},          {"x", 2},           {"y", 3},         {"leftshoulder", 4},
    {"rightshoulder", 5}, {"lefttrigger", 6}, {"righttrigger", 7}, {"guide", 8},  {"start", 9},
    {"leftstick", 10}, {"rightstick", 11}, {"dpup", 12},      {"dpdown", 13},   {"dpleft", 14},
    {"dpright", 15},   {"leftx", 16},     {"+leftx", 17},     {"-leftx", 18},   {"lefty", 19},
    {"+lefty", 20},    {"-lefty", 21},    {"rightx", 22},     {"+rightx", 23},  {"-rightx", 24},
    {"righty", 25},    {"+righty", 26},   {"-righty", 27},    {"back", 28},     {nullptr, kMappingEntryCount},
};

// The built-in rows, made from the button and axis order each Linux driver family reports
// through the joystick interface (keys in character order); rows added later, from the file
// or the environment, win over them. Standard inputs are by position: "a" is the bottom face
// button, whatever its label.
struct PadLayout {
  // Must end with a comma, since "platform:Linux" is appended straight after it.
  const char* bindings;
};
// xpad: Xbox 360, One and Series pads, and pads that speak their protocol.
constexpr PadLayout kXboxLayout = {
    "a:b0,b:b1,back:b6,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b8,leftshoulder:b4,leftstick:b9,"
    "lefttrigger:a2,leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b10,righttrigger:a5,rightx:a3,righty:a4,start:b7,"
    "x:b2,y:b3,"};
// PlayStation 4 and 5 pads: cross, circle, triangle, square, then L1 R1 L2 R2 share options PS L3 R3.
constexpr PadLayout kPlayStationLayout = {
    "a:b0,b:b1,back:b8,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b10,leftshoulder:b4,leftstick:b11,"
    "lefttrigger:a2,leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b12,righttrigger:a5,rightx:a3,righty:a4,start:b9,"
    "x:b3,y:b2,"};
// PlayStation 3 pads: as above with the d-pad as four buttons after R3.
constexpr PadLayout kPlayStation3Layout = {
    "a:b0,b:b1,back:b8,dpdown:b14,dpleft:b15,dpright:b16,dpup:b13,guide:b10,leftshoulder:b4,leftstick:b11,"
    "lefttrigger:a2,leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b12,righttrigger:a5,rightx:a3,righty:a4,start:b9,"
    "x:b3,y:b2,"};
// Switch Pro pads (and pads in their mode): B A X Y capture L R ZL ZR minus plus home L3 R3;
// digital triggers, right stick on axes 2 and 3.
constexpr PadLayout kSwitchProLayout = {
    "a:b0,b:b1,back:b9,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b11,leftshoulder:b5,leftstick:b12,"
    "lefttrigger:b7,leftx:a0,lefty:a1,rightshoulder:b6,rightstick:b13,righttrigger:b8,rightx:a2,righty:a3,start:b10,"
    "x:b3,y:b2,"};
// 8BitDo pads in their direct-input mode: HID buttons A B (C) X Y (Z) L R L2 R2 select start
// home L3 R3, A on the right; right stick on axes 2 and 3, analogue triggers after it.
constexpr PadLayout k8BitDoLayout = {
    "a:b1,b:b0,back:b10,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b12,leftshoulder:b6,leftstick:b13,"
    "lefttrigger:a5,leftx:a0,lefty:a1,rightshoulder:b7,rightstick:b14,righttrigger:a4,rightx:a2,righty:a3,start:b11,"
    "x:b4,y:b3,"};
// Generic USB pads and Logitech pads in their direct-input mode.
constexpr PadLayout kGenericLayout = {
    "a:b2,b:b1,back:b8,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,"
    "leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a3,righty:a4,start:b9,x:b3,y:b0,"};
// Differs from the generic layout in the order of the face buttons and in the right stick, which
// is on axes 2 and 3 instead of 3 and 4.
constexpr PadLayout kLogitechLayout = {
    "a:b1,b:b2,back:b8,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,"
    "leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a2,righty:a3,start:b9,x:b0,y:b3,"};

// Bus numbers as Linux input devices report them. The bus is part of the GUID, so a pad that
// connects both ways needs a row for each.
constexpr uint16_t kUsb = 0x03, kBluetooth = 0x05;
// The name is written between commas in the mapping text, so it must not contain one itself.
struct PadRow {
  uint16_t bus, vendor, product;
  const char* name;
  const PadLayout* layout;
};
constexpr PadRow kPadRows[] = {
    {kUsb, 0x045e, 0x028e, "Xbox 360 Controller", &kXboxLayout},
    {kUsb, 0x045e, 0x028f, "Xbox 360 Controller", &kXboxLayout},
    {kUsb, 0x045e, 0x0719, "Xbox 360 Wireless Receiver", &kXboxLayout},
    {kUsb, 0x045e, 0x02d1, "Xbox One Controller", &kXboxLayout},
    {kUsb, 0x045e, 0x02dd, "Xbox One Controller", &kXboxLayout},
    {kUsb, 0x045e, 0x02e3, "Xbox One Elite Controller", &kXboxLayout},
    {kUsb, 0x045e, 0x02ea, "Xbox One S Controller", &kXboxLayout},
    {kUsb, 0x045e, 0x0b00, "Xbox One Elite 2 Controller", &kXboxLayout},
    {kUsb, 0x045e, 0x0b12, "Xbox Series X Controller", &kXboxLayout},
    {kUsb, 0x046d, 0xc21d, "Logitech F310 Gamepad (XInput)", &kXboxLayout},
    {kUsb, 0x046d, 0xc21e, "Logitech F510 Gamepad (XInput)", &kXboxLayout},
    {kUsb, 0x046d, 0xc21f, "Logitech F710 Gamepad (XInput)", &kXboxLayout},
    {kUsb, 0x2dc8, 0x3106, "8BitDo Ultimate Controller (X-input)", &kXboxLayout},
    {kUsb, 0x054c, 0x0268, "PS3 Controller", &kPlayStation3Layout},
    {kBluetooth, 0x054c, 0x0268, "PS3 Controller", &kPlayStation3Layout},
    {kUsb, 0x054c, 0x05c4, "PS4 Controller", &kPlayStationLayout},
    {kBluetooth, 0x054c, 0x05c4, "PS4 Controller", &kPlayStationLayout},
    {kUsb, 0x054c, 0x09cc, "PS4 Controller", &kPlayStationLayout},
    {kBluetooth, 0x054c, 0x09cc, "PS4 Controller", &kPlayStationLayout},
    {kUsb, 0x054c, 0x0ba0, "PS4 Controller (wireless adapter)", &kPlayStationLayout},
    {kUsb, 0x054c, 0x0ce6, "PS5 Controller", &kPlayStationLayout},
    {kBluetooth, 0x054c, 0x0ce6, "PS5 Controller", &kPlayStationLayout},
    {kUsb, 0x054c, 0x0df2, "PS5 Edge Controller", &kPlayStationLayout},
    {kBluetooth, 0x054c, 0x0df2, "PS5 Edge Controller", &kPlayStationLayout},
    {kUsb, 0x057e, 0x2009, "Nintendo Switch Pro Controller", &kSwitchProLayout},
    {kBluetooth, 0x057e, 0x2009, "Nintendo Switch Pro Controller", &kSwitchProLayout},
    {kUsb, 0x2dc8, 0x6001, "8BitDo SN30 Pro", &k8BitDoLayout},
    {kBluetooth, 0x2dc8, 0x6001, "8BitDo SN30 Pro", &k8BitDoLayout},
    {kUsb, 0x2dc8, 0x6101, "8BitDo SN30 Pro+", &k8BitDoLayout},
    {kBluetooth, 0x2dc8, 0x6101, "8BitDo SN30 Pro+", &k8BitDoLayout},
    {kUsb, 0x2dc8, 0x6002, "8BitDo SN30 Pro 2", &k8BitDoLayout},
    {kBluetooth, 0x2dc8, 0x6002, "8BitDo SN30 Pro 2", &k8BitDoLayout},
    {kUsb, 0x0079, 0x0006, "Generic USB Gamepad", &kGenericLayout},
    {kUsb, 0x046d, 0xc216, "Logitech Dual Action", &kLogitechLayout},
    {kUsb, 0x046d, 0xc218, "Logitech RumblePad 2", &kLogitechLayout},
    {kUsb, 0x046d, 0xc219, "Logitech Cordless RumblePad 2", &kLogitechLayout},
};

// GUIDs in the joystick layout (bus, vendor, product, each little-endian in 32 bits) with the
// version left zero; a device's version is not needed to find its row.
std::string BuildBuiltinMappings() {
  std::string text = "# Linux\n";
  // This row has the word "xinput" in place of a GUID, so FindGamepadMapping, which compares 32
  // hex digits, never returns it.
  text += "xinput,XInput Controller,";
  text += kXboxLayout.bindings;
  text += "platform:Linux,\n";
  for (const PadRow& r : kPadRows) {
    char guid[40];
    // The low byte goes first: bus 0x03, vendor 0x045e, product 0x028e give
    // 030000005e0400008e02000000000000. That is 32 digits and a terminator, which fits in the 40
    // bytes.
    std::snprintf(guid, sizeof guid, "%02x%02x0000%02x%02x0000%02x%02x000000000000", r.bus & 0xFF, r.bus >> 8,
                  r.vendor & 0xFF, r.vendor >> 8, r.product & 0xFF, r.product >> 8);
    text += guid;
    text += ",";
    text += r.name;
    text += ",";
    text += r.layout->bindings;
    text += "platform:Linux,\n";
  }
  return text;
}

const std::string& BuiltinMappings() {
  // Built on the first call and kept until the program ends, so the pointer
  // GamepadMappings_BuiltinText returns stays valid.
  static const std::string text = BuildBuiltinMappings();
  return text;
}

// Head of a singly linked list that owns its records, newest first.
GamepadMapping* g_database = nullptr;

// Copies exactly n bytes and adds the terminator, so it also works on a slice from the middle of a
// text. Release the result with delete[].
char* Dup(const char* s, size_t n) {
  char* out = new char[n + 1];
  std::memcpy(out, s, n);
  out[n] = 0;
  return out;
}

// An unknown name counts as Windows rather than making the row fail.
int32_t PlatformCode(const char* value) {
  if (strcasecmp(value, "windows") == 0) return kPlatformWindows;
  if (strcasecmp(value, "mac os x") == 0) return kPlatformMac;
  if (strcasecmp(value, "linux") == 0) return kPlatformLinux;
  if (strcasecmp(value, "android") == 0) return kPlatformAndroid;
  return kPlatformWindows;
}

// Each name reads back to the same code through PlatformCode, which ignores case.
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

// Reads an optional sign, a letter and a number. "b7" gives type 2, index 7; "-a1" gives type 1,
// index 1, flags 2; "h0.4" gives type 3, index 0, hatMask 4. Flag bit 1 stands for the positive
// half, bit 2 for the negative half and bit 4 for the tilde.
void ParseValue(MappingEntry& entry, const char* value) {
  const char* p = value;
  int32_t flags = 0;
  // The sign is stepped over, so the positions used below count from the letter.
  if (*p == '+') flags = 1, ++p;
  else if (*p == '-') flags = 2, ++p;
  const char letter = *p;
  const size_t rest = std::strlen(p);
  switch (letter) {
    case 'a':
      entry.type = 1;
      // The number ends at the first character that is not a digit, so "a12~" gives 12; the tilde
      // is then looked for behind one digit or two.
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
      const char* dot = std::strchr(p + 1, '.');
      // Without a dot the mask is 0, and such a hat entry never reads as pressed.
      entry.hatMask = dot ? ReadNumber(dot + 1) : 0;
      entry.flags = flags;
      break;
    }
    default:
      // The entry is left as it was, and the caller goes on with the row's next field.
      DebugConsolePrintf("Unable to parse gamepad mapping value - %s", value);
      break;
  }
}

// f in 0..1 for one candidate; false when the candidate is skipped.
bool CandidateFraction(const MappingEntry& e, const float* axes, int32_t axisCount, const float* buttons,
                       int32_t buttonCount, const int32_t* hats, int32_t hatCount, float* f) {
  // Brings every kind of source to one scale. False means the candidate has nothing to say, either
  // because it is unbound or because the axis is on the other half, and the caller then uses its
  // own rest value.
  switch (e.type) {
    case 0: return false;
    case 1: {
      if (e.index < 0 || e.index >= axisCount) return *f = 0.0f, true;
      // "~" is kept on the entry but does not turn the axis round.
      const float v = axes[e.index];
      // A signed axis covers one half: "+a0" at 0.4 gives 0.4 and at -0.4 is skipped. An unsigned
      // one maps its whole travel, so -1, 0 and 1 become 0, 0.5 and 1, and a trigger that rests at
      // -1 reads 0.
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
    // A hat value can hold two directions at once: 6 is right (2) plus down (4), so "h0.4" and
    // "h0.2" both read 1.
    case 3:
      *f = e.index >= 0 && e.index < hatCount && (hats[e.index] & e.hatMask) ? 1.0f : 0.0f;
      return true;
    default:
      OutputConsole_Printf("Unhandled pEntry->type (%d) in getMappedPadValueForMappingInput()\n", e.type);
      return false;
  }
}

void MarkMapped(const GamepadMapping* mapping, int32_t type, uint8_t* marks, int32_t length) {
  // Clearing comes before the null check, so without a mapping the marks are all 0 and not left
  // over from earlier.
  if (length > 0) std::memset(marks, 0, static_cast<size_t>(length));
  if (!mapping) return;
  for (const MappingEntry& e : mapping->entries)
    if (e.type == type && e.index >= 0 && e.index < length) marks[e.index] = 1;
}

}  // namespace

// Frees its own strings only; the record behind next belongs to the database, whose walk deletes
// it.
GamepadMapping::~GamepadMapping() {
  delete[] guid;
  delete[] name;
}

// Writes the form that ParseGamepadMapping reads, with the platform right after the name and the
// bindings in table order. An unbound entry is left out; a dpdown entry of type 3, index 0,
// hatMask 4 becomes "dpdown:h0.4,". The caller releases the text with delete[].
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
    // The longest value is a hat with two 11-character numbers: 25 bytes with the letter, dot and
    // terminator.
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

// The text before the first comma is the GUID, up to the second the name, and the rest are
// key:value fields. Null is returned when there are fewer than two commas; otherwise the caller
// owns the new record until it hands it to AddGamepadMapping.
GamepadMapping* ParseGamepadMapping(const char* text) {
  if (!text) return nullptr;
  std::string work(text);
  const size_t c1 = work.find(',');
  // The test matters because npos + 1 wraps to 0, and the search would then start again from the
  // beginning.
  const size_t c2 = c1 == std::string::npos ? c1 : work.find(',', c1 + 1);
  if (c2 == std::string::npos) return nullptr;
  auto* m = new GamepadMapping;
  m->guid = Dup(work.data(), c1);
  m->name = Dup(work.data() + c1 + 1, c2 - c1 - 1);
  size_t pos = c2 + 1;
  while (pos < work.size()) {
    size_t end = work.find(',', pos);
    // The last field needs no comma after it. When there is one, pos reaches the end and the loop
    // stops without an empty field.
    if (end == std::string::npos) end = work.size();
    std::string field = work.substr(pos, end - pos);
    pos = end + 1;
    const size_t colon = field.find(':');
    // A field without a colon ends the row; what was read before it is kept.
    if (colon == std::string::npos) break;
    const std::string key = field.substr(0, colon);
    const std::string value = field.substr(colon + 1);
    if (strcasecmp(key.c_str(), "platform") == 0) {
      m->platform = PlatformCode(value.c_str());
      continue;
    }
    if (value.empty()) continue;
    const int32_t index = KeyIndex(key.c_str());
    // Unknown keys are passed over, so a row with keys this table lacks still loads. If a key is
    // repeated, the later value overwrites the earlier one.
    if (index < 0) continue;
    ParseValue(m->entries[index], value.c_str());
  }
  return m;
}

// Takes ownership of the record, which must not be in the list yet. It goes to the front, so a
// later row hides an earlier one with the same GUID. Null is accepted, so a failed parse can be
// passed straight in.
void AddGamepadMapping(GamepadMapping* record) {
  if (!record) return;
  record->inDatabase = true;
  record->next = g_database;
  g_database = record;
}

// Reads one mapping per line and returns how many were added. The length bounds the scan, so the
// buffer needs no terminator; a zero byte ends a line just as CR or LF does, and a run of them
// counts as one break. A line that fails to parse is logged and the rest still load.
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
    // Only a # in the very first column makes a comment line.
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
  // The save area wins over the bundle, which is tried when the save has no such file or reading
  // it gave null. Either buffer is released with MemFree.
  uint8_t* text = BufferFile_ExistsInSave(fileName) ? BufferFile_ReadSave(fileName, &size) : nullptr;
  if (!text && BufferFile_ExistsInBundle(fileName)) text = BufferFile_ReadBundle(fileName, &size);
  if (!text) return 0;
  const int32_t added = ParseGamepadMappings(reinterpret_cast<const char*>(text), size);
  MemFree(text);
  return added;
}

// Writes the bytes as 32 lower-case hex digits and returns the first match for the running
// platform, which is the row added last. The record stays the database's; the caller must not
// delete it.
const GamepadMapping* FindGamepadMapping(const uint8_t bytes[16]) {
  char text[33];
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
  for (const GamepadMapping* m = g_database; m; m = m->next)
    if (m->platform == kRunningPlatform && m->guid && strcasecmp(m->guid, text) == 0) return m;
  return nullptr;
}

const GamepadMapping* GamepadMappings_Head() { return g_database; }
const char* GamepadMappings_BuiltinText() { return BuiltinMappings().c_str(); }

// The next pointer is read before its record is deleted. Pads borrow records from this list, so a
// mapping found earlier must not be used after this call.
void GamepadMappings_Clear() {
  while (g_database) {
    GamepadMapping* next = g_database->next;
    delete g_database;
    g_database = next;
  }
}

// The order sets the priority, because each row goes to the front of the list: the environment
// beats the file, and the file beats the built-in rows.
void GamepadMappings_Init() {
  ParseGamepadMappings(BuiltinMappings().data(), static_cast<int64_t>(BuiltinMappings().size()));
  LoadGamepadMappingsFromFile("gamecontrollerdb.txt");
  if (const char* env = std::getenv("SDL_GAMECONTROLLERCONFIG"); env && *env) AddGamepadMapping(ParseGamepadMapping(env));
  XInput_Load();
}

float getMappedPadValueForMappingInput(const GamepadMapping* mapping, int32_t input, const float* axes, int32_t axisCount,
                                       const float* buttons, int32_t buttonCount, const int32_t* hats, int32_t hatCount) {
  // The range check also guards the entries array, which is indexed with input below.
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
    // With +leftx on one button and -leftx on another, pressing the first gives 1, the second -1,
    // and both 0. A half that is skipped adds nothing, and the clamp holds the sum to the stick's
    // range.
    if (pos.type != 0 || neg.type != 0) {
      float value = 0.0f;
      if (read(input + 1, &f)) value += f;
      if (read(input + 2, &f)) value -= f;
      return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
    }
    // Undoes the 0 to 1 scaling of a whole axis: 0.5 was read as 0.75, and -1 + 2 * 0.75 is 0.5
    // again. An unbound stick gives 0, its centre, rather than -1.
    return read(input, &f) ? -1.0f + 2.0f * f : 0.0f;
  }
  // A negative half asked for on its own is returned below zero, matching its direction on the
  // stick.
  if (input == kMapLeftXNeg || input == kMapLeftYNeg || input == kMapRightXNeg || input == kMapRightYNeg)
    return read(input, &f) ? -f : 0.0f;
  // Everything else, triggers and buttons included, stays on the 0 to 1 scale, so a trigger on a
  // whole axis reads 0.5 at raw 0.
  return read(input, &f) ? f : 0.0f;
}

// Type 1 is an axis entry and type 2, used below, a button entry, as ParseValue sets them. The
// marks array must hold length bytes.
void MarkMappedAxes(const GamepadMapping* mapping, uint8_t* marks, int32_t length) { MarkMapped(mapping, 1, marks, length); }
void MarkMappedButtons(const GamepadMapping* mapping, uint8_t* marks, int32_t length) {
  MarkMapped(mapping, 2, marks, length);
}
