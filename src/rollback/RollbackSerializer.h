#pragma once
// The writer of rollback data: script values and whole instances in one binary format, read
// back by RollbackDeserializer. An object reached twice in one buffer is written once and
// named by its RefID afterwards, so sharing survives and cycles end; instances are never
// embedded. One writer per buffer; main thread only.
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

struct RValue;
class IBuffer;
class CInstance;
class ZQObjectBase;
class CAnimCurveChannel;
class CCurvePoint;

// Written ahead of every struct, method, array and other non-instance object.
enum RollbackReferenceKind : uint8_t {
  kRefFirst = 0,     // int32 RefID, then the body
  kRefEarlier = 1,   // int32 RefID of an object written before
  kRefRoot = 2,      // the instance whose record is being written
  kRefNoRefID = 3,   // a body without a RefID
};

// How deep values may nest inside one another, in writing and reading.
constexpr int32_t kRollbackMaxDepth = 1024;

class RollbackSerializer {
 public:
  // `instances` are the instances whose records the buffer will hold: a reference to the
  // instance at position i is written as i. Empty: references keep their ids.
  explicit RollbackSerializer(const std::vector<CInstance*>& instances = {});

  // False when a nested write failed or the buffer is full. `root` is the instance whose
  // record is being written, or null.
  bool WriteValue(IBuffer* buffer, CInstance* root, const RValue* value);
  // The body of an object value.
  bool WriteObject(IBuffer* buffer, CInstance* root, ZQObjectBase* object);
  // The members of an object, ascending by member id; `count` is how many were written.
  bool WriteMembers(IBuffer* buffer, CInstance* root, ZQObjectBase* object, int32_t* count);
  // The record of one instance: its built-in state, then its variables.
  bool WriteInstance(IBuffer* buffer, CInstance* instance);

 private:
  // True when the header says all (root or an earlier object), false when the body follows.
  bool WriteReferenceHeader(IBuffer* buffer, CInstance* root, ZQObjectBase* object);
  bool WriteArray(IBuffer* buffer, CInstance* root, const RValue* value);
  bool WriteCurveChannel(IBuffer* buffer, CAnimCurveChannel* channel);
  void WriteCurvePoint(IBuffer* buffer, CCurvePoint* point);

  bool Put(IBuffer* buffer, const void* bytes, int32_t count);
  bool PutU8(IBuffer* buffer, uint8_t v) { return Put(buffer, &v, 1); }
  bool PutI16(IBuffer* buffer, int16_t v);
  bool PutU32(IBuffer* buffer, uint32_t v);
  bool PutI32(IBuffer* buffer, int32_t v) { return PutU32(buffer, static_cast<uint32_t>(v)); }
  bool PutF32(IBuffer* buffer, float v);
  bool PutU64(IBuffer* buffer, uint64_t v);
  bool PutText(IBuffer* buffer, const char* text);
  // Stores a count over the int32 placeholder written at `position`.
  void PatchI32(IBuffer* buffer, int32_t position, int32_t v);

  int32_t m_nextRefID = 0;
  std::unordered_map<const ZQObjectBase*, int32_t> m_objects;
  std::map<int32_t, int32_t> m_instanceIndex;  // instance id -> position in the saved list
  int32_t m_depth = 0;
  bool m_full = false;  // a fixed buffer ran out of room: said once
  std::vector<std::pair<int32_t, const RValue*>> m_memberScratch;
};
