// libFuzzer target: the frame state reader on a small room, followed by one `random` call.
// Input: one byte of switches (1: runtime errors are thrown, 2: an id list is given, 4: the
// state's summary is printed too, 8: a saved instance has gone before the load, 16: a newer
// managed instance exists), a length byte and that many bytes of id list, then the state.
// After a load the generator's index must name one of its words, and the room's state must
// save and load again. Build with clang (the fuzz preset).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "library/math/Random.h"
#include "rollback/RollbackFrameState.h"
#include "rollback/RollbackFuzzWorldTestSupport.h"
#include "runner/loop/RunCommands.h"
#include "testing/FuzzSeeds.h"

namespace {

constexpr int kThrow = 1, kWithIds = 2, kSummary = 4, kOneGone = 8, kNewer = 16;

// Three managed instances holding a shared struct, an array, each other and a method; one
// instance that is not managed; two players' inputs.
void MakeRoom(rollbackfuzz::World& w) {
  using valuetest::Object;
  CInstance* a = w.Make(0, 10, 20);
  CInstance* b = w.Make(0, 30, 40);
  CInstance* c = w.Make(0, 50, 60);
  w.Make(1, 5, 5);
  ZQObjectBase* shared = w.Struct();
  rollbackfuzz::World::Set(shared, "hp", valuetest::Real(3));
  rollbackfuzz::World::Set(a, "stats", Object(shared));
  rollbackfuzz::World::Set(b, "stats", Object(shared));
  rollbackfuzz::World::Set(a, "friend", Object(c));
  rollbackfuzz::World::Set(c, "friend", Object(a));
  rollbackfuzz::World::Set(b, "path", Object(rollbackfuzz::World::Curve()));
  RValue list = valuetest::Make(VALUE_ARRAY, 0);
  list.m_pArray = w.Array({valuetest::Real(1), valuetest::Text("two"), Object(b)});
  rollbackfuzz::World::Set(c, "list", list);
  rollbackfuzz::World::Set(c, "act", w.Method(c));
  RollbackInput_UseDefaultIfEmpty();
  RollbackInput_Allocate(2);
  RollbackInput_PreviousRecords().data[0] = 0x5A;
  Rollback_State().currentFrame = 12;
  Run_SetRollbackFrame(12);
  Random_SetSeed(77);
}

struct Saved {
  std::vector<uint8_t> blob, ids;
};
Saved Save() {
  Saved s;
  if (!RollbackState_Save(&s.blob, &s.ids)) std::abort();
  return s;
}

std::string Input(uint8_t switches, const Saved& s) {
  std::string out(1, char(switches));
  const size_t ids = (switches & kWithIds) ? std::min<size_t>(s.ids.size(), 255) : 0;
  out += char(ids);
  out.append(s.ids.begin(), s.ids.begin() + std::ptrdiff_t(ids));
  out.append(s.blob.begin(), s.blob.end());
  return out;
}

void CallRandom() {
  const int32_t entry = Function_FindBuiltin("random");
  if (entry < 0) std::abort();
  RValue args[1];
  RValue_SetReal(&args[0], 100);
  RValueHolder result;
  Function_Entry(entry)->function(*result.Get(), nullptr, nullptr, 1, args);
}

}  // namespace

std::vector<std::string> FuzzSeeds() {
  std::vector<std::string> seeds;
  {
    rollbackfuzz::World w(false);
    MakeRoom(w);
    const Saved s = Save();
    for (int switches : {kWithIds, 0, kWithIds | kOneGone | kNewer, kThrow | kWithIds | kSummary, kNewer})
      seeds.push_back(Input(uint8_t(switches), s));
  }
  {
    rollbackfuzz::World w(false);  // a room without managed instances
    RollbackInput_UseDefaultIfEmpty();
    RollbackInput_Allocate(2);
    seeds.push_back(Input(kWithIds, Save()));
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t switches = data[0];
  size_t idsSize = (switches & kWithIds) ? data[1] : 0;
  if (idsSize > size - 2) idsSize = size - 2;
  const uint8_t* ids = data + 2;
  const uint8_t* state = ids + idsSize;
  const auto stateSize = static_cast<int32_t>(size - 2 - idsSize);

  rollbackfuzz::World w((switches & kThrow) != 0);
  MakeRoom(w);
  if (switches & kOneGone) {
    Instance_Destroy(Rollback_SavedInstances()[1]);
    w.Room().RemoveDestroyedInstances();
  }
  if (switches & kNewer) w.Make(0, 70, 80);
  if (switches & kSummary) w.Guard([&] { Rollback_LogStateSummary(state, stateSize); });
  bool loaded = false;
  w.Guard([&] {
    loaded = RollbackState_Load(state, stateSize, (switches & kWithIds) ? ids : nullptr, int32_t(idsSize));
  });
  if (!loaded) return 0;
  w.Guard(CallRandom);
  RandomState random;
  Random_SaveState(&random);
  if (random.index >= 16) std::abort();
  // What a load put in the room saves and loads again.
  Saved again;
  bool saved = false;
  if (!w.Guard([&] { saved = RollbackState_Save(&again.blob, &again.ids); })) return 0;
  if (!saved) std::abort();
  bool reloaded = false;
  if (!w.Guard([&] {
        reloaded = RollbackState_Load(again.blob.data(), int32_t(again.blob.size()), again.ids.data(),
                                      int32_t(again.ids.size()));
      }))
    return 0;
  if (!reloaded) std::abort();
  return 0;
}
