#pragma once
// The reader of rollback data (RollbackSerializer.h). Every field is checked against the
// buffer: a truncated or malformed buffer is refused with a runtime error and leaves the
// values and instances it was read into as they were. One reader per buffer; main thread only.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

struct RValue;
class IBuffer;
class CInstance;
class ZQObjectBase;
class CAnimCurve;
class CAnimCurveChannel;
class CCurvePoint;
struct RollbackInstanceRecord;

class RollbackDeserializer {
 public:
  // `ids[i]` is the instance id that the saved index i stands for. Empty: references are ids.
  explicit RollbackDeserializer(std::vector<int32_t> ids = {});
  ~RollbackDeserializer();
  RollbackDeserializer(const RollbackDeserializer&) = delete;
  RollbackDeserializer& operator=(const RollbackDeserializer&) = delete;

  // Reads one value into `value` (released first) only when the whole value reads. `root` is
  // the instance whose record is being read, `owner` the object that will hold the value.
  bool ReadValue(IBuffer* buffer, CInstance* root, ZQObjectBase* owner, RValue* value);
  // One member name and value, stored into `object`.
  bool ReadMember(IBuffer* buffer, CInstance* root, ZQObjectBase* object);
  // One instance record into `instance`; `setObject` applies the saved object index. The
  // record is read whole before anything of the instance changes.
  bool ReadInstance(IBuffer* buffer, CInstance* instance, bool setObject);
  // Stores the instances that values named before they existed; once, after the last record.
  void ResolvePendingInstances();
  // Takes back the curves this reader made (a trial read whose values are thrown away).
  void DiscardMadeCurves();

  // Makes an object of a kind the format can create, stores it in `place` and records it
  // under `owner`; null for other kinds.
  ZQObjectBase* CreateObjectOfKind(RValue* place, int32_t kind, ZQObjectBase* owner);

 private:
  struct Pending {
    RValue* place;
    ZQObjectBase* owner;
    int32_t id;
    int32_t objectIndex;
  };
  class Attempt;

  // The internal steps read into fresh storage (`out` holds nothing of value).
  bool Value(CInstance* root, ZQObjectBase* owner, RValue* out);
  bool Array(CInstance* root, ZQObjectBase* owner, RValue* out);
  bool Object(CInstance* root, ZQObjectBase* owner, RValue* out);
  // 1: the object is complete; 0: its body follows; -1: refused.
  int ReferenceHeader(CInstance* root, ZQObjectBase* owner, RValue* out, int32_t kind);
  // The method's function and bound self; `refID` (-1: none) names it before its bound self.
  bool Method(CInstance* root, ZQObjectBase* owner, RValue* out, int32_t refID);
  bool Members(CInstance* root, ZQObjectBase* object);
  bool Member(CInstance* root, ZQObjectBase* object);
  bool Curve(CAnimCurve* curve);
  bool CurveChannel(CAnimCurveChannel* channel);
  bool CurvePoint(CCurvePoint* point);
  bool InstanceRecord(CInstance* instance, RollbackInstanceRecord* record);
  // Pending references that name `from` now name `to` (or are dropped when it is null).
  void MovePending(size_t since, const RValue* from, RValue* to, ZQObjectBase* owner);

  // Fields of the buffer being read; false, reported once, when it ends too early.
  bool Need(int32_t count);
  bool GetU8(uint8_t* v);
  bool GetI16(int16_t* v);
  bool GetU32(uint32_t* v);
  bool GetI32(int32_t* v);
  bool GetF32(float* v);
  bool GetU64(uint64_t* v);
  // The text at the position (valid while the buffer is), or null.
  const char* GetText();
  // A count of entries each at least `entryBytes` long; refuses negative and impossible ones.
  bool GetCount(int32_t* count, int32_t entryBytes);
  bool Refuse(const char* text);

  IBuffer* m_buffer = nullptr;
  std::vector<int32_t> m_ids;
  std::unordered_map<int32_t, ZQObjectBase*> m_objects;  // RefID -> object (arrays: collector object)
  std::vector<Pending> m_pending;
  std::vector<CAnimCurve*> m_curves;  // made by this reader: taken back when a read is refused
  int32_t m_depth = 0;
  bool m_refused = false;
};
