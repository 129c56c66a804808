// libFuzzer target: the players' input records over any definitions and any bytes. Input:
// one byte of switches (1: runtime errors are thrown, 2: a sync test, so mock inputs apply),
// the definition and a mock definition for player 1, each a member count byte and per member
// a form byte (0: a real, 1: an array of reals, 2: an array with a string, 3: a string) with
// up to four 32-bit codes; a player count byte; then frames, each its players' records and
// the devices' readings. A record never outgrows a session's input, and every player's record
// is read where the session wrote it. Build with clang (the fuzz preset).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "rollback/RollbackFuzzWorldTestSupport.h"
#include "rollback/RollbackLibrary.h"
#include "testing/FuzzSeeds.h"

namespace {

constexpr uint8_t kThrow = 1, kSyncTest = 2;

// The devices read the current frame's bytes.
fuzzseed::Reader* g_devices = nullptr;
uint8_t DeviceByte() { return g_devices ? g_devices->Byte() : 0; }
bool Key(int32_t, int) { return DeviceByte() & 1; }
bool Wheel(bool) { return DeviceByte() & 1; }
bool PadPresent() { return DeviceByte() & 1; }
float Analogue(int32_t) { return static_cast<float>(static_cast<int8_t>(DeviceByte())) / 64.0f; }
void WindowMouse(int32_t* x, int32_t* y) {
  *x = static_cast<int16_t>(DeviceByte() << 8 | DeviceByte());
  *y = static_cast<int16_t>(DeviceByte() << 8 | DeviceByte());
}
void WindowToRoom(double wx, double wy, double* rx, double* ry) {
  *rx = wx * 3 - 7;
  *ry = wy * 3 - 7;
}
const RollbackInputDevices kDevices{Key, Key, Wheel, PadPresent, Key, Analogue, Analogue, WindowMouse, WindowToRoom};

uint32_t Word(fuzzseed::Reader& in) {
  uint32_t v = 0;
  for (int b = 0; b < 4; ++b) v |= uint32_t(in.Byte()) << (8 * b);
  return v;
}

// A definition struct from the bytes: labels "k0" to "k15".
ZQObjectBase* Definition(rollbackfuzz::World& w, fuzzseed::Reader& in) {
  ZQObjectBase* d = w.Struct();
  const int members = in.Byte() % 17;
  for (int m = 0; m < members; ++m) {
    const std::string label = "k" + std::to_string(m);
    const uint8_t form = in.Byte();
    const int codes = 1 + (form >> 4) % 4;
    if (form % 4 == 3) {
      rollbackfuzz::World::Set(d, label.c_str(), valuetest::Text("w"));
      continue;
    }
    if (form % 4 == 0) {
      rollbackfuzz::World::Set(d, label.c_str(), valuetest::Real(static_cast<int32_t>(Word(in))));
      continue;
    }
    RValue list = valuetest::Make(VALUE_ARRAY, 0);
    list.m_pArray = w.Array({});
    for (int c = 0; c < codes; ++c) valuetest::ArrayPush(list.m_pArray, valuetest::Real(static_cast<int32_t>(Word(in))));
    if (form % 4 == 2) valuetest::ArrayPush(list.m_pArray, valuetest::Text("w"));
    rollbackfuzz::World::Set(d, label.c_str(), list);
  }
  return d;
}

std::string Code(uint32_t code) { return fuzzseed::U32(code); }

// Every player's one-bit inputs read back from where the session wrote them: bytes i x S on.
void CheckRecords(rollbackfuzz::World& w, int32_t players, int32_t S) {
  const std::vector<InputDefinition>& entries = RollbackInput_Definitions();
  std::map<std::string, int> uses;
  for (const InputDefinition& e : entries) ++uses[e.label];
  const InputBytes& synced = RollbackInput_SyncedRecords();
  for (int32_t p = 0; p < players; ++p) {
    RValueHolder input;
    if (!w.Guard([&] { RollbackInput_GetInputStruct(p, false, input.Get()); })) continue;
    int32_t bit = 0;
    for (const InputDefinition& e : entries) {
      const int32_t width = RollbackInput_Width(e.keycode);
      if (bit + width > S * 8) break;
      if (width == 1 && uses[e.label] == 1) {
        const bool expected = (synced.data[size_t(p * S + bit / 8)] >> (bit % 8)) & 1;
        const RValue* held = input->m_pObj->FindSlotByName(e.label.c_str());
        if (!held || held->m_real != double(expected)) std::abort();
      }
      bit += width;
    }
  }
}

}  // namespace

std::vector<std::string> FuzzSeeds() {
  // Three members: a key, an array of a stick and the room mouse x, a trigger; a mock of one
  // key for player 1; two players; two frames.
  const std::string definition = std::string(1, '\3') + '\0' + Code(87) + char(0x11) + Code(32785) + Code(40960) +
                                 '\0' + Code(32775);
  const std::string mock = std::string(1, '\1') + '\0' + Code(65);
  const std::string frames = std::string(8, '\x5a') + std::string(12, '\x01') + std::string(8, '\xff');
  const std::string wide = std::string(1, '\2') + char(0x31) + Code(40960) + Code(40961) + Code(40962) + Code(40963) +
                           char(0x32) + Code(32776) + Code(32786) + Code(1) + Code(40964);
  // Eight 32-bit inputs: 32 bytes, more than a player's input holds.
  std::string tooWide = std::string(1, '\x8');
  for (int m = 0; m < 8; ++m) tooWide += '\0' + Code(40960 + m % 2);
  return {
      std::string(1, '\0') + definition + mock + '\2' + frames,
      std::string(1, char(kSyncTest)) + definition + mock + '\2' + frames,
      std::string(1, char(kThrow)) + wide + mock + '\4' + frames + frames,
      std::string(1, '\0') + tooWide + std::string(1, '\0') + '\3' + frames,
      std::string(1, char(kSyncTest)) + std::string(1, '\0') + mock + '\1' + frames,
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzzseed::Reader in(data, size);
  const uint8_t switches = in.Byte();
  rollbackfuzz::World w((switches & kThrow) != 0);
  RollbackInput_SetDevices(&kDevices);
  RollbackInput_Free();
  ZQObjectBase* definition = Definition(w, in);
  ZQObjectBase* mock = Definition(w, in);
  w.Guard([&] { RollbackInput_Define(definition); });
  w.Guard([&] { RollbackInput_DefineMock(1, mock); });
  RollbackInput_UseDefaultIfEmpty();
  const int32_t S = RollbackInput_InputSize();
  if (S < 0 || S > kGameInputMaxBytes) std::abort();
  const int32_t players = in.Byte() % 5;
  RollbackInput_Allocate(players);
  for (int frame = 0; frame < 4 && in.Left() > 0; ++frame) {
    InputBytes& synced = RollbackInput_SyncedRecords();
    if (synced.Size() != players * S) std::abort();
    const std::string records = in.Take(size_t(players * S));
    if (!records.empty()) std::memcpy(synced.data.data(), records.data(), records.size());
    RollbackInput_Advance();
    g_devices = &in;
    if (RollbackInput_GatherLocal().Size() != S) std::abort();
    for (int32_t p = -1; p <= players; ++p) {
      RValueHolder input;
      w.Guard([&] { RollbackInput_GetInputStruct(p, (switches & kSyncTest) != 0, input.Get()); });
    }
    g_devices = nullptr;
    CheckRecords(w, players, S);
  }
  RollbackInput_SetDevices(nullptr);
  RollbackInput_Free();
  return 0;
}
