/*
 * Packs each player's input for a frame into S bytes and unpacks it into a script struct. A
 * definition becomes a list of labels and codes sorted by code, and that list fixes the bit layout
 * for both gathering and reading. GatherLocal fills the local record from the device table; the
 * synced buffer holds the players' records side by side, Advance splits it into current and
 * previous per player, and GetInputStruct compares the two. S follows from the definitions, so
 * they come first, then Allocate, then the frames. Everything works on one shared state.
 */
#include "rollback/RollbackInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "graphics/display/DisplayModes.h"
#include "graphics/display/ViewMapping.h"
#include "input/gamepad/Gamepad.h"
#include "input/IO.h"
#include "rollback/RollbackLibrary.h"
#include "runtime/values/Conversions.h"
#include "runtime/objects/ZQObject.h"
#include "script/Console.h"
#include "script/RuntimeError.h"
#include "script/VariableNames.h"

namespace {

// Bits needed for the largest packed value: how often it halves before reaching 0.
constexpr int32_t BitsFor(uint32_t largest) {
  int32_t n = 0;
  // 500 halves to 250, 125, 62, 31, 15, 7, 3, 1 and 0: nine steps, so a stick takes 9 bits.
  for (; largest; largest >>= 1) ++n;
  return n;
}
constexpr int32_t kTriggerBits = BitsFor(250);
constexpr int32_t kStickBits = BitsFor(500);
constexpr int32_t kWindowBits = BitsFor(16000);
static_assert(kTriggerBits == 8 && kStickBits == 9 && kWindowBits == 14, "packed input widths");

constexpr int32_t kTriggerLeft = 32775, kTriggerRight = 32776;
constexpr int32_t kStickFirst = 32785, kStickLast = 32788;
constexpr int32_t kRoomMouseX = 40960, kRoomMouseY = 40961, kWindowMouseX = 40962, kWindowMouseY = 40963;
constexpr int32_t kWheelUp = 40964, kWheelDown = 40965;

// Members made here are plain script members: enumerable, configurable and writable.
constexpr uint32_t kInputMemberFlags = kRVEnumerable | kRVConfigurable | kRVWritable;
bool IsMouseButton(int32_t code) { return code >= 1 && code <= 5; }
bool IsPadButton(int32_t code) { return (code >= 32769 && code <= 32774) || (code >= 32777 && code <= 32784); }
bool IsTrigger(int32_t code) { return code == kTriggerLeft || code == kTriggerRight; }
bool IsStick(int32_t code) { return code >= kStickFirst && code <= kStickLast; }
bool IsMouseCoordinate(int32_t code) { return code >= kRoomMouseX && code <= kWindowMouseY; }

// ---------------------------------------------------------------- the runner's devices

const CGamepad* Pad0() { return GamepadSlotCount > 0 ? Gamepad_Slot(0) : nullptr; }

bool RunnerKey(int32_t key, int which) {
  return which == 0 ? IO_KeyDown(key) : which == 1 ? IO_KeyPressed(key) : IO_KeyReleased(key);
}
bool RunnerMouseButton(int32_t button, int which) {
  return which == 0   ? IO_MouseButtonDown(button, 0)
         : which == 1 ? IO_MouseButtonPressed(button, 0)
                      : IO_MouseButtonReleased(button, 0);
}
bool RunnerWheel(bool up) { return up ? IO_WheelUp(0) : IO_WheelDown(0); }
bool RunnerPadPresent() { return GamepadSlotCount > 0; }
bool RunnerPadButton(int32_t code, int which) {
  const CGamepad* pad = Pad0();
  if (!pad) return false;
  const int32_t c = Gamepad_TranslateButtonCode(0, code);
  return which == 0 ? pad->ButtonCheck(c) : which == 1 ? pad->ButtonCheckPressed(c) : pad->ButtonCheckReleased(c);
}
float RunnerPadButtonValue(int32_t code) {
  const CGamepad* pad = Pad0();
  return pad ? pad->GetButtonValue(Gamepad_TranslateButtonCode(0, code)) : 0.0f;
}
float RunnerPadAxis(int32_t code) {
  const CGamepad* pad = Pad0();
  return pad ? pad->GetAxisValue(Gamepad_TranslateAxisCode(0, code)) : 0.0f;
}
void RunnerWindowMouse(int32_t* x, int32_t* y) {
  *x = Window_GetMouseX();
  *y = Window_GetMouseY();
}

// Filled by position, so the order has to follow the struct's fields. The key, mouse button and
// pad button readers share one signature, as do the two float readers, and a swap among them would
// still compile.
const RollbackInputDevices kRunnerDevices{RunnerKey,         RunnerMouseButton,    RunnerWheel,
                                          RunnerPadPresent,  RunnerPadButton,      RunnerPadButtonValue,
                                          RunnerPadAxis,     RunnerWindowMouse,    Window_ToRoomPosition};

// ---------------------------------------------------------------- state

struct RollbackInputState {
  const RollbackInputDevices* devices = &kRunnerDevices;
  std::vector<InputDefinition> definitions;
  int32_t size = 0;  // S: bytes per player record
  int32_t players = 0;
  // The local record has S bytes; the two synced buffers hold all players end to end, with player
  // i starting at byte i x S.
  InputBytes local, synced, previousSynced;
  std::vector<InputBytes> current, previous;  // per player
  std::map<uint32_t, std::vector<InputDefinition>> mocks;
};

RollbackInputState& State() {
  static RollbackInputState s;
  return s;
}

// Keycodes are reals truncated toward zero; values beyond int32 saturate.
int32_t KeycodeOf(double d) {
  // NaN and values out of range are dealt with before the cast, which is undefined for them in
  // C++. 87.9 gives 87, -0.5 gives 0 and 1e12 gives 2147483647.
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return 2147483647;
  if (d <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(d);
}

// A device reading packed into the code's width: values wider keep their low bits.
uint32_t Quantise(double scaled) {
  // Casting a negative double straight to uint32_t is undefined, so the value goes through
  // int64_t, where the clamp keeps it in range, and the last cast wraps modulo 2^32. NaN and
  // infinities become 0.
  if (!std::isfinite(scaled)) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(std::trunc(std::clamp(scaled, -4.0e18, 4.0e18))));
}

void RoomMouse(int32_t* rx, int32_t* ry) {
  const RollbackInputDevices* d = State().devices;
  int32_t wx = 0, wy = 0;
  d->windowMouse(&wx, &wy);
  double x = 0, y = 0;
  d->windowToRoom(wx, wy, &x, &y);
  *rx = KeycodeOf(x);
  *ry = KeycodeOf(y);
}

uint32_t GatherOne(int32_t code) {
  const RollbackInputDevices* d = State().devices;
  // Tested before the keyboard line at the end, because codes 1 to 5 also lie within 0 to 255 and
  // would otherwise be read as keys.
  if (IsMouseButton(code)) return d->mouseButton(code, 0) ? 1 : 0;
  if (IsPadButton(code)) return d->padPresent() && d->padButton(code, 0) ? 1 : 0;
  if (IsTrigger(code)) return d->padPresent() ? Quantise(d->padButtonValue(code) * 250.0f) : 0;
  // An axis runs from -1 to 1 and is shifted so that it packs without a sign: -1 gives 0, the
  // centre 250 and 1 gives 500. Triggers need no shift: half pulled is 125, read back as 125 / 250
  // = 0.5.
  if (IsStick(code)) return d->padPresent() ? Quantise((d->padAxis(code) + 1.0f) * 500.0f * 0.5f) : 0;
  if (IsMouseCoordinate(code)) {
    int32_t wx = 0, wy = 0;
    d->windowMouse(&wx, &wy);
    double rx = 0, ry = 0;
    if (code == kRoomMouseX) {
      d->windowToRoom(wx, 0, &rx, &ry);
      // The sign survives as a bit pattern: -7 is stored as 4294967289 in 32 bits, and
      // GetInputStruct casts it back through int32_t.
      return static_cast<uint32_t>(KeycodeOf(rx));
    }
    if (code == kRoomMouseY) {
      d->windowToRoom(0, wy, &rx, &ry);
      return static_cast<uint32_t>(KeycodeOf(ry));
    }
    return static_cast<uint32_t>(code == kWindowMouseX ? wx : wy);
  }
  if (code == kWheelUp || code == kWheelDown) return d->wheel(code == kWheelUp) ? 1 : 0;
  return code >= 0 && code <= 255 && d->key(code, 0) ? 1 : 0;
}

bool Bit(const InputBytes& record, int32_t bit) {
  // Bit 10 is byte 1, mask 4. A bit past the record's end reads as 0, so an empty record means
  // nothing is held.
  const int32_t byte = bit / 8;
  return byte < record.Size() && ((record.data[static_cast<size_t>(byte)] >> (bit % 8)) & 1) != 0;
}

// The members one call of the input struct has set, so that among codes sharing a label the
// first non-zero value wins and a 1 is never overwritten by a 0.
class InputStructWriter {
 public:
  explicit InputStructWriter(ZQObjectBase* object) : m_object(object) {}
  void Set(const std::string& name, double value) {
    auto it = m_set.find(name);
    // With one label on two keys, a 0 from the first gives way to a 1 from the second, while a 1
    // from the first makes the second call return here.
    if (it != m_set.end() && it->second != 0) return;
    m_set[name] = value;
    m_object->AddReal(name.c_str(), value, kInputMemberFlags);
  }
  void SetDigital(const std::string& label, bool held, bool wasHeld) {
    Set(label, held);
    // The edges come from two records and not from a device, so they follow from the synced bytes
    // alone: 1 after 0 is a press, 0 after 1 a release, and equal bits are neither.
    Set(label + "_pressed", held && !wasHeld);
    Set(label + "_released", wasHeld && !held);
  }

 private:
  ZQObjectBase* m_object;
  std::map<std::string, double> m_set;
};

// Mock entries read the local devices straight into the struct, overwriting.
void ApplyMock(ZQObjectBase* o, const std::vector<InputDefinition>& mock) {
  const RollbackInputDevices* d = State().devices;
  auto three = [o](const std::string& label, bool (*read)(int32_t, int), int32_t code) {
    o->AddBool(label.c_str(), read(code, 0), kInputMemberFlags);
    o->AddBool((label + "_pressed").c_str(), read(code, 1), kInputMemberFlags);
    o->AddBool((label + "_released").c_str(), read(code, 2), kInputMemberFlags);
  };
  for (const InputDefinition& e : mock) {
    const int32_t code = e.keycode;
    if (IsMouseButton(code)) {
      three(e.label, d->mouseButton, code);
    } else if (IsPadButton(code)) {
      // Without a pad nothing is written, here or for triggers and sticks, so a member already set
      // from the player's record keeps that value.
      if (d->padPresent()) three(e.label, d->padButton, code);
    } else if (IsTrigger(code)) {
      if (d->padPresent()) o->AddReal(e.label.c_str(), d->padButtonValue(code), kInputMemberFlags);
    } else if (IsStick(code)) {
      if (d->padPresent()) o->AddReal(e.label.c_str(), d->padAxis(code), kInputMemberFlags);
    } else if (code == kRoomMouseX || code == kRoomMouseY) {
      int32_t rx, ry;
      RoomMouse(&rx, &ry);
      o->AddReal(e.label.c_str(), code == kRoomMouseX ? rx : ry, kInputMemberFlags);
    } else if (code == kWindowMouseX || code == kWindowMouseY) {
      int32_t wx = 0, wy = 0;
      d->windowMouse(&wx, &wy);
      o->AddReal(e.label.c_str(), code == kWindowMouseX ? wx : wy, kInputMemberFlags);
    } else {
      // The lambda adds the range test and may capture nothing, or it wouldn't convert to the
      // function pointer the helper takes; that is why it fetches the devices through State() and
      // not from d.
      three(e.label, [](int32_t k, int which) { return k >= 0 && k <= 255 && State().devices->key(k, which); },
            code);
    }
  }
}

// Members of a definition struct in the order of its member table.
template <class F>
void ForEachMember(ZQObjectBase* object, F&& visit) {
  object->m_pMembers->ForEach([&](const CMemberMap::Element& e) {
    // The visitor gets pointers into the definition struct, not copies, so the struct has to stay
    // alive and unchanged while they are in use.
    if (e.value && e.value->m_kind != VALUE_UNSET) visit(Code_Variable_GetName(e.key), e.value);
  });
}

}  // namespace

void InputBytes::Resize(int32_t n) {
  if (n < 0) n = 0;
  if (Size() != n) data.assign(static_cast<size_t>(n), 0);
}

int32_t RollbackInput_Width(int32_t keycode) {
  if (IsTrigger(keycode)) return kTriggerBits;
  if (IsStick(keycode)) return kStickBits;
  if (keycode == kRoomMouseX || keycode == kRoomMouseY) return 32;
  if (keycode == kWindowMouseX || keycode == kWindowMouseY) return kWindowBits;
  return 1;
}

// Works in three passes: collect the codes, add up their bits, rebuild the list. Only the last
// changes the shared state, so an empty or oversized definition leaves the old one in force.
void RollbackInput_Define(ZQObjectBase* definition) {
  RollbackInputState& s = State();
  if (!definition || !definition->m_pMembers) {
    ReportRuntimeError("Empty input definition.");
    return;
  }
  std::set<int32_t> seen;
  int32_t total = 0;
  // Taken first: an error thrown from a report must not leave a walk half done.
  std::vector<std::pair<std::string, std::vector<const RValue*>>> members;
  ForEachMember(definition, [&](const char* name, const RValue* v) {
    std::vector<const RValue*> codes;
    if (RValue_GetKind(v) == VALUE_ARRAY && v->m_pArray) {
      for (int32_t i = 0; i < v->m_pArray->m_length; ++i) codes.push_back(v->m_pArray->At(i));
    } else if (RValue_GetKind(v) != VALUE_ARRAY) {
      codes.push_back(v);
    }
    members.emplace_back(name ? name : "", std::move(codes));
  });
  // A record larger than a session's input record would stop the game at its first frame: the
  // definition is refused whole and the old one stays.
  int32_t bits = 0;
  for (const auto& member : members)
    for (const RValue* code : member.second)
      if (RValue_GetKind(code) == VALUE_REAL) bits += RollbackInput_Width(KeycodeOf(code->m_real));
  if ((bits + 7) / 8 > kGameInputMaxBytes) {
    ReportRuntimeError("Input definition of %d bytes is larger than the %d bytes of a player's input.", (bits + 7) / 8,
                       kGameInputMaxBytes);
    return;
  }
  s.definitions.clear();
  for (const auto& [label, codes] : members) {
    for (const RValue* code : codes) {
      if (RValue_GetKind(code) != VALUE_REAL) {
        ReportRuntimeError("Input definition with label %s is not a real value or array of reals.", label.c_str());
        continue;
      }
      const int32_t keycode = KeycodeOf(code->m_real);
      if (!seen.insert(keycode).second)
        ReportRuntimeError("Input definition contains constant %d twice which is not allowed.", keycode);
      total += RollbackInput_Width(keycode);
      OutputConsole_Printf("Pushing '%s' with keycode '%d' to input definition, size %d bits.\n", label.c_str(),
                           keycode, total);
      s.definitions.push_back({label, keycode});
      // Kept in step with each push, so that a report which throws at a later entry leaves a size
      // covering the codes already in the list.
      s.size = (total + 7) / 8;
    }
  }
  RollbackInput_SortDefinitions();
  s.size = (total + 7) / 8;
}

void RollbackInput_DefineMock(uint32_t playerId, ZQObjectBase* definition) {
  if (!definition || !definition->m_pMembers) {
    ReportRuntimeError("Empty mock input definition for player_id %d.", static_cast<int32_t>(playerId));
    return;
  }
  std::vector<std::pair<std::string, const RValue*>> members;
  ForEachMember(definition, [&](const char* name, const RValue* v) { members.emplace_back(name ? name : "", v); });
  std::vector<InputDefinition> mock;
  for (const auto& [label, v] : members) {
    if (RValue_GetKind(v) != VALUE_REAL) ReportRuntimeError("Mock definition contains non-real value.");
    const int32_t keycode = KeycodeOf(RValue_GetKind(v) == VALUE_REAL ? v->m_real : RValueToReal(v));
    OutputConsole_Printf("Pushing '%s' with keycode '%d' to mock input definition for player_id %d.\n",
                         label.c_str(), keycode, static_cast<int32_t>(playerId));
    mock.push_back({label, keycode});
  }
  // Stored last, so an error thrown above leaves this player's earlier mock in place.
  State().mocks[playerId] = std::move(mock);
}

void RollbackInput_UseDefaultIfEmpty() {
  RollbackInputState& s = State();
  if (!s.definitions.empty()) return;
  s.definitions = {{"w", 87},     {"a", 65},    {"s", 83},    {"d", 68},    {"z", 90},    {"x", 88},
                   {"c", 67},     {"space", 32}, {"up", 38},   {"left", 37}, {"down", 40}, {"right", 39}};
  // The twelve keys take one bit each, so S becomes 2 bytes. After the sort space, code 32, has
  // bit 0 and left, code 37, has bit 1.
  RollbackInput_SortDefinitions();
  int32_t total = 0;
  for (const InputDefinition& e : s.definitions) total += RollbackInput_Width(e.keycode);
  s.size = (total + 7) / 8;
}

void RollbackInput_SortDefinitions() {
  std::vector<InputDefinition>& d = State().definitions;
  // List order is bit order. Sorting by code frees the layout from the order of the struct's
  // members: codes 65 and 87 alone take bits 0 and 1 whichever was listed first.
  std::sort(d.begin(), d.end(),
            [](const InputDefinition& a, const InputDefinition& b) { return a.keycode < b.keycode; });
}

const std::vector<InputDefinition>& RollbackInput_Definitions() { return State().definitions; }
int32_t RollbackInput_InputSize() { return State().size; }

void RollbackInput_Allocate(int32_t players) {
  RollbackInputState& s = State();
  if (players < 0) players = 0;
  s.players = players;
  // Takes the size as it stands, so the definitions must be settled before. Buffers that already
  // have the right length keep their bytes.
  s.local.Resize(s.size);
  s.current.resize(static_cast<size_t>(players));
  s.previous.resize(static_cast<size_t>(players));
  for (InputBytes& r : s.current) r.Resize(s.size);
  for (InputBytes& r : s.previous) r.Resize(s.size);
  s.synced.Resize(players * s.size);
  s.previousSynced.Resize(players * s.size);
}

InputBytes& RollbackInput_GatherLocal() {
  RollbackInputState& s = State();
  s.local.Resize(s.size);
  // Resize leaves a record of the right length as it was. The fill also zeroes the spare bits
  // after the last entry, which WriteBits doesn't reach: with 12 bits in 2 bytes, bits 12 to 15.
  std::fill(s.local.data.begin(), s.local.data.end(), 0);
  int32_t bit = 0;
  for (const InputDefinition& e : s.definitions)
    RollbackInput_WriteBits(s.local.data.data(), e.keycode, GatherOne(e.keycode), &bit);
  return s.local;
}

InputBytes& RollbackInput_SyncedRecords() { return State().synced; }
InputBytes& RollbackInput_PreviousRecords() { return State().previousSynced; }

void RollbackInput_Advance() {
  RollbackInputState& s = State();
  const size_t S = static_cast<size_t>(s.size);
  for (size_t i = 0; i < s.current.size(); ++i) {
    s.previous[i].Resize(s.size);
    s.current[i].Resize(s.size);
    // With S = 2, player 1 has bytes 2 and 3. If the buffer is too short for the slice, the copy
    // is skipped rather than reading past its end.
    if ((i + 1) * S <= s.previousSynced.data.size())
      std::memcpy(s.previous[i].data.data(), s.previousSynced.data.data() + i * S, S);
    if ((i + 1) * S <= s.synced.data.size()) std::memcpy(s.current[i].data.data(), s.synced.data.data() + i * S, S);
  }
  // Has to follow the loop: done earlier, previous would equal current and no press or release
  // would show.
  s.previousSynced.data = s.synced.data;
}

void RollbackInput_Reset() {
  RollbackInputState& s = State();
  s.mocks.clear();
  s.current.clear();
  s.previous.clear();
  // With no players, GetInputStruct reports the id as out of range until Allocate runs again.
  // Definitions, S and the synced buffers stay.
  s.players = 0;
}

void RollbackInput_Free() {
  // The device table is carried over, so one set through SetDevices outlives this call.
  const RollbackInputDevices* devices = State().devices;
  State() = RollbackInputState();
  State().devices = devices;
}

uint32_t RollbackInput_ReadBits(const uint8_t* record, int32_t keycode, int32_t* bit) {
  const int32_t width = RollbackInput_Width(keycode);
  uint32_t value = 0;
  // Bytes fill from their lowest bit up, while a value goes highest bit first. A trigger's 125,
  // binary 01111101, written at bit 0 makes the byte 190, and the shifts here rebuild 125. The
  // length isn't checked, so the caller must know the entry fits.
  for (int32_t i = 0; i < width; ++i, ++*bit) value = (value << 1) | ((record[*bit / 8] >> (*bit % 8)) & 1u);
  return value;
}

void RollbackInput_WriteBits(uint8_t* record, int32_t keycode, uint32_t value, int32_t* bit) {
  const int32_t width = RollbackInput_Width(keycode);
  // Clears bits as well as setting them, so an entry can be written over old data. Bits of the
  // value above the width are not looked at: 600 in a stick's 9 bits is stored as 88.
  for (int32_t i = width - 1; i >= 0; --i, ++*bit) {
    const uint8_t mask = static_cast<uint8_t>(1u << (*bit % 8));
    if ((value >> i) & 1u)
      record[*bit / 8] |= mask;
    else
      record[*bit / 8] &= static_cast<uint8_t>(~mask);
  }
}

void RollbackInput_GetInputStruct(int32_t playerId, bool syncTest, RValue* out) {
  RollbackInputState& s = State();
  ZQObjectBase* o = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  // The caller's old value is released and replaced by an empty struct before the id is checked,
  // so a reported error still leaves an object in place.
  RValue_Destroy(out);
  out->m_pObj = o;
  out->m_flags = 0;
  out->m_kind = VALUE_OBJECT;
  if (playerId < 0 || playerId >= s.players || static_cast<size_t>(playerId) >= s.current.size()) {
    ReportRuntimeError("Input player_id %d is out of range.", playerId);
    return;
  }
  const InputBytes& cur = s.current[static_cast<size_t>(playerId)];
  const InputBytes& prev = s.previous[static_cast<size_t>(playerId)];
  InputStructWriter w(o);
  int32_t bit = 0;
  for (const InputDefinition& e : s.definitions) {
    const int32_t code = e.keycode;
    if (bit + RollbackInput_Width(code) > cur.Size() * 8) break;  // a record shorter than its definitions
    if (IsMouseCoordinate(code)) {
      const uint32_t v = RollbackInput_ReadBits(cur.data.data(), code, &bit);
      // Only the 32-bit room coordinates are read as signed; a window coordinate is the plain
      // 14-bit number, 0 to 16383.
      w.Set(e.label, RollbackInput_Width(code) == 32 ? static_cast<double>(static_cast<int32_t>(v)) : v);
    } else if (IsTrigger(code)) {
      w.Set(e.label, static_cast<float>(RollbackInput_ReadBits(cur.data.data(), code, &bit)) / 250.0f);
    } else if (IsStick(code)) {
      w.Set(e.label, static_cast<float>(RollbackInput_ReadBits(cur.data.data(), code, &bit)) / 500.0f * 2.0f - 1.0f);
    } else {
      w.SetDigital(e.label, Bit(cur, bit), Bit(prev, bit));
      ++bit;
    }
  }
  if (!syncTest) return;
  auto mock = s.mocks.find(static_cast<uint32_t>(playerId));
  if (mock != s.mocks.end()) ApplyMock(o, mock->second);
}

void RollbackInput_SetDevices(const RollbackInputDevices* devices) {
  State().devices = devices ? devices : &kRunnerDevices;
}
