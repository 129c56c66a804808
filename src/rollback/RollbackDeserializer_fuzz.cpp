// libFuzzer target: the rollback value reader over any bytes, one value after another from
// one buffer as a state holds them. Input: one byte of switches (1: runtime errors are thrown,
// 2: saved indices map to the room's instances, 4: the values belong to an instance's record),
// then the buffer. A read value must write again and read back; a refused read must leave the
// buffer's position and the value as they were. Build with clang (the fuzz preset).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "library/buffer/IBuffer.h"
#include "rollback/RollbackDeserializer.h"
#include "rollback/RollbackFuzzWorldTestSupport.h"
#include "rollback/RollbackSerializer.h"
#include "runtime/values/RefTypes.h"
#include "testing/FuzzSeeds.h"

namespace {

constexpr uint8_t kThrow = 1, kMapped = 2, kRooted = 4;

struct Room {
  CInstance* a;
  CInstance* b;
  std::vector<CInstance*> saved;
  std::vector<int32_t> ids;
};
Room MakeRoom(rollbackfuzz::World& w) {
  Room r{w.Make(0, 1, 2), w.Make(0, 3, 4), {}, {}};
  r.saved = {r.a, r.b};
  r.ids = {r.a->m_id, r.b->m_id, 424242};  // the last names no instance
  return r;
}

std::string Write(const RValue& v, const std::vector<CInstance*>& saved, CInstance* root) {
  Buffer_Standard buffer(0, eBuffer_Grow, 1);
  RollbackSerializer writer(saved);
  if (!writer.WriteValue(&buffer, root, &v)) return {};
  return std::string(reinterpret_cast<const char*>(buffer.Data()), size_t(buffer.m_position));
}

// Reads values from `bytes` until the buffer ends or a read is refused.
void ReadAll(rollbackfuzz::World& w, uint8_t switches, const uint8_t* bytes, size_t size) {
  Room room = MakeRoom(w);
  CInstance* root = (switches & kRooted) ? room.a : nullptr;
  std::vector<uint8_t> copy(bytes, bytes + size);
  copy.push_back(0);  // a buffer is never empty
  Buffer_Standard buffer(copy.data(), static_cast<int32_t>(size), eBuffer_Fixed, 1, false);
  RollbackDeserializer reader((switches & kMapped) ? room.ids : std::vector<int32_t>{});
  const std::vector<CInstance*> saved = (switches & kMapped) ? room.saved : std::vector<CInstance*>{};
  // The values live until their pending instance references are settled.
  std::deque<RValueHolder> values;
  while (buffer.m_position < buffer.m_size) {
    const int32_t at = buffer.m_position;
    RValueHolder& value = values.emplace_back();
    RValue_SetReal(value.Get(), 7);
    bool read = false;
    if (!w.Guard([&] { read = reader.ReadValue(&buffer, root, root, value.Get()); })) break;
    if (!read) {
      if (buffer.m_position != at || RValue_GetKind(value.Get()) != VALUE_REAL || value->m_real != 7) std::abort();
      break;
    }
    if (buffer.m_position <= at) std::abort();
    if (w.ErrorsThrow()) continue;
    // What was read writes again, and that reads back whole.
    const std::string again = Write(*value.Get(), saved, root);
    if (again.empty()) std::abort();
    Buffer_Standard back(reinterpret_cast<uint8_t*>(const_cast<char*>(again.data())),
                         static_cast<int32_t>(again.size()), eBuffer_Fixed, 1, false);
    RollbackDeserializer second((switches & kMapped) ? room.ids : std::vector<int32_t>{});
    RValueHolder copyBack;
    if (!second.ReadValue(&back, root, root, copyBack.Get()) || back.m_position != back.m_size) std::abort();
    second.DiscardMadeCurves();
  }
  w.Guard([&] { reader.ResolvePendingInstances(); });
  reader.DiscardMadeCurves();
}

}  // namespace

std::vector<std::string> FuzzSeeds() {
  rollbackfuzz::World w(false);
  Room room = MakeRoom(w);
  using valuetest::Object;
  using valuetest::Real;
  ZQObjectBase* shared = w.Struct();
  rollbackfuzz::World::Set(shared, "hp", Real(3));
  rollbackfuzz::World::Set(shared, "name", valuetest::Text("crab"));
  ZQObjectBase* outer = w.Struct();
  rollbackfuzz::World::Set(outer, "left", Object(shared));
  rollbackfuzz::World::Set(outer, "right", Object(shared));
  rollbackfuzz::World::Set(outer, "self", Object(outer));
  rollbackfuzz::World::Set(outer, "call", w.Method(shared));
  rollbackfuzz::World::Set(outer, "loose", w.Method(nullptr));
  rollbackfuzz::World::Set(outer, "who", Object(room.b));
  RefArray* inner = w.Array({Real(1), valuetest::Int64(-5), valuetest::Bool(1)});
  RValue innerValue = valuetest::Make(VALUE_ARRAY, 0);
  innerValue.m_pArray = inner;
  RefArray* list = w.Array({innerValue, innerValue, Object(outer), valuetest::Int32(9)});
  RValue listValue = valuetest::Make(VALUE_ARRAY, 0);
  listValue.m_pArray = list;
  RValue ref;
  RValue_SetRef(&ref, kRefInstance, room.b->m_id);
  const std::string map = std::string(1, char(kMapped));
  const std::string rooted = std::string(1, char(kRooted));
  return {
      std::string(1, '\0') + Write(Real(2.5), {}, nullptr) + Write(valuetest::Text("ab"), {}, nullptr) +
          Write(valuetest::Make(VALUE_UNDEFINED, 0), {}, nullptr) + Write(valuetest::Make(VALUE_PTR, ~0ull), {}, nullptr),
      std::string(1, '\0') + Write(listValue, {}, nullptr),
      std::string(1, char(kThrow)) + Write(Object(outer), {}, nullptr),
      map + Write(listValue, room.saved, nullptr) + Write(ref, room.saved, nullptr),
      rooted + Write(Object(room.a), {}, room.a) + Write(Object(outer), {}, room.a),
      std::string(1, '\0') + Write(Object(rollbackfuzz::World::Curve()), {}, nullptr),
      std::string(1, '\0') + Write(valuetest::Make(VALUE_ARRAY, 0), {}, nullptr) +
          Write(valuetest::Make(VALUE_VEC3, 0), {}, nullptr),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  rollbackfuzz::World w((data[0] & kThrow) != 0);
  ReadAll(w, data[0], data + 1, size - 1);
  return 0;
}
