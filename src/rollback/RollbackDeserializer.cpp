/*
 * Restores values, struct members and whole instance records from a little-endian byte buffer.
 * Each public read runs inside an Attempt, which rewinds the buffer on failure and marks the
 * reader as refused, so that later reads return false at once. Below that, Value switches on a
 * kind word and recurses through arrays, objects and methods, while m_objects maps RefIDs to made
 * objects so that shared references and cycles come back as one object. References to instances
 * that do not exist yet wait in m_pending by the address of their place. Moving a waiting value
 * therefore needs MovePending, and ResolvePendingInstances must run after the last record, while
 * those places are still alive.
 */
#include "rollback/RollbackDeserializer.h"

#include <cstring>
#include <deque>
#include <string>

#include "animation/AnimCurve.h"
#include "library/buffer/IBuffer.h"
#include "rollback/RollbackSerializer.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runtime/memory/GCOwnerStack.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RefString.h"
#include "runtime/values/RefTypes.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/objects/ZQObject.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

// The built-in state of one instance record, held until the whole record has read.
struct RollbackInstanceRecord {
  struct Member {
    std::string name;
    // The holder releases the value when the record is dropped, whether or not it was applied.
    RValueHolder value;
  };
  uint32_t flags = 0;
  int32_t objectIndex = 0, spriteIndex = 0, maskIndex = 0;
  float seqPos = 0, seqPrevPos = 0, seqSpeed = 0;
  float imageIndex = 0, imageSpeed = 0, imageXscale = 0, imageYscale = 0, imageAngle = 0, imageAlpha = 0;
  uint32_t imageBlend = 0;
  float depth = 0;
  float x = 0, y = 0, xstart = 0, ystart = 0, xprevious = 0, yprevious = 0;
  float direction = 0, speed = 0, friction = 0, gravityDirection = 0, gravity = 0, hspeed = 0, vspeed = 0;
  float bboxLeft = 0, bboxRight = 0, bboxTop = 0, bboxBottom = 0;
  int32_t persistent = 0;
  int32_t alarms[kAlarmCount] = {};
  // Nonzero when a path and timeline block follows in the buffer; otherwise `path` keeps its
  // defaults and is not applied.
  int32_t hasPath = 0;
  InstancePathTimeline path;
  int16_t mouseOver = 0;
  float lastImageNumber = 0;
  std::deque<Member> members;  // a deque: pending references keep the members' addresses
};

namespace {

// Puts n bytes together, lowest first, whatever the byte order of the machine: the bytes 34 12
// give 0x1234, because the loop starts from the last byte. At most eight bytes fit the result.
uint64_t LoadLE(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Moves a value into fresh storage; the source is left undefined.
void MoveValue(RValue* to, RValue* from) {
  *to = *from;
  // Ownership moves without a change of reference counts, so the source must not release the value
  // as well.
  RValue_SetUndefined(from);
}

// Overwrites the value without releasing what it held and without a write barrier; callers add the
// barrier where there is an owner. A null object is allowed and gives an object value that points
// at nothing.
void SetObjectValue(RValue* v, ZQObjectBase* object) {
  v->m_pObj = object;
  v->m_flags = 0;
  v->m_kind = VALUE_OBJECT;
}

// Members made here are plain script members: enumerable, configurable and writable.
constexpr uint32_t kRestoredMemberFlags = kRVEnumerable | kRVConfigurable | kRVWritable;
// The instance type code that every restored reference carries.
// Fewest bytes an element (a kind word) and a member (an empty name and a kind word) take.
constexpr int32_t kMinValueBytes = 4;
constexpr int32_t kMinMemberBytes = 5;
// Six floats of four bytes each, as CurvePoint reads them.
constexpr int32_t kCurvePointBytes = 24;
// An empty name takes 1 byte, and the type, the iterations and the point count take 4 each: 1 + 12
// = 13.
constexpr int32_t kMinChannelBytes = 13;

}  // namespace

// One top-level read: when it does not succeed (refused or unwound by a thrown error) the
// buffer position goes back, and what the read made for later settling is taken back.
class RollbackDeserializer::Attempt {
 public:
  // Notes the buffer position and the sizes of the two lists, so that a failure undoes just what
  // this read added and leaves the results of earlier reads alone.
  explicit Attempt(RollbackDeserializer* reader, IBuffer* buffer)
      : m_reader(reader), m_position(buffer->m_position), m_pending(reader->m_pending.size()),
        m_curves(reader->m_curves.size()) {
    reader->m_buffer = buffer;
    // A thrown error skips the decrements of the depth, so each top-level read starts again from
    // zero.
    reader->m_depth = 0;
  }
  ~Attempt() {
    if (m_ok) return;
    m_reader->m_refused = true;  // the rest of the buffer cannot be trusted
    m_reader->m_buffer->m_position = m_position;
    // Entries added by this read point into values that are being thrown away, so they must not be
    // settled later. m_objects is not trimmed; m_refused keeps the public reads from using it
    // again.
    m_reader->m_pending.resize(m_pending);
    while (m_reader->m_curves.size() > m_curves) {
      CAnimCurve* curve = m_reader->m_curves.back();
      m_reader->m_curves.pop_back();
      // The table is asked first because a curve may have been destroyed since it was made.
      if (AnimCurveTable_Contains(curve)) AnimCurveTable_Destroy(curve);
    }
  }
  Attempt(const Attempt&) = delete;
  Attempt& operator=(const Attempt&) = delete;
  // Passes `ok` through so that a caller can test it in the same expression. If this is not
  // reached, the destructor treats the read as failed.
  bool Done(bool ok) { return m_ok = ok; }
  size_t PendingMark() const { return m_pending; }

 private:
  RollbackDeserializer* m_reader;
  int32_t m_position;
  size_t m_pending, m_curves;
  bool m_ok = false;
};

// The ids turn the indices stored for instance references into instance ids; an empty list
// switches this mapping off.
RollbackDeserializer::RollbackDeserializer(std::vector<int32_t> ids) : m_ids(std::move(ids)) {}
RollbackDeserializer::~RollbackDeserializer() = default;

// ---------------------------------------------------------------- fields

bool RollbackDeserializer::Refuse(const char* text) {
  // Set before the report, because reporting may throw and not come back here.
  m_refused = true;
  ReportRuntimeErrorText(text);
  return false;
}

// Checks that `count` more bytes are there and does not move the position. The sum is made in 64
// bits so that it cannot overflow: at byte 10 of 12, a wish for 4 gives 14 and is refused. A
// negative position is refused too.
bool RollbackDeserializer::Need(int32_t count) {
  const int64_t at = m_buffer->m_position;
  if (at >= 0 && at + count <= m_buffer->m_size) return true;
  m_refused = true;
  ReportRuntimeError("Rollback data ends early: %d bytes wanted at byte %d of %d (malformed input?).", count,
                     m_buffer->m_position, m_buffer->m_size);
  return false;
}

bool RollbackDeserializer::GetU8(uint8_t* v) {
  if (!Need(1)) return false;
  *v = m_buffer->Data()[m_buffer->m_position++];
  return true;
}

bool RollbackDeserializer::GetI16(int16_t* v) {
  if (!Need(2)) return false;
  *v = static_cast<int16_t>(LoadLE(m_buffer->Data() + m_buffer->m_position, 2));
  m_buffer->m_position += 2;
  return true;
}

bool RollbackDeserializer::GetU32(uint32_t* v) {
  if (!Need(4)) return false;
  *v = static_cast<uint32_t>(LoadLE(m_buffer->Data() + m_buffer->m_position, 4));
  m_buffer->m_position += 4;
  return true;
}

bool RollbackDeserializer::GetI32(int32_t* v) {
  uint32_t u;
  if (!GetU32(&u)) return false;
  *v = static_cast<int32_t>(u);
  return true;
}

bool RollbackDeserializer::GetF32(float* v) {
  uint32_t u;
  if (!GetU32(&u)) return false;
  // The four bytes are copied as they are, so the float comes back bit for bit.
  std::memcpy(v, &u, 4);
  return true;
}

bool RollbackDeserializer::GetU64(uint64_t* v) {
  if (!Need(8)) return false;
  *v = LoadLE(m_buffer->Data() + m_buffer->m_position, 8);
  m_buffer->m_position += 8;
  return true;
}

// Returns a pointer into the buffer, not a copy, and moves past the closing zero: "ab" advances
// the position by 3. Callers that keep the text must copy it.
const char* RollbackDeserializer::GetText() {
  const int32_t at = m_buffer->m_position;
  if (at < 0 || at >= m_buffer->m_size) {
    // Called for its report and its refusal; at this position it cannot succeed.
    Need(1);
    return nullptr;
  }
  const char* start = reinterpret_cast<const char*>(m_buffer->Data() + at);
  const void* zero = std::memchr(start, 0, static_cast<size_t>(m_buffer->m_size - at));
  if (!zero) {
    Refuse("Rollback data ends inside a text (malformed input?).");
    return nullptr;
  }
  m_buffer->m_position += static_cast<int32_t>(static_cast<const char*>(zero) - start) + 1;
  return start;
}

// Reads a count and refuses one that the rest of the buffer cannot hold, before a caller allocates
// for it. `entryBytes` is the least an entry can take: 100 values need at least 400 bytes, so with
// 120 left the count is refused. Zero passes.
bool RollbackDeserializer::GetCount(int32_t* count, int32_t entryBytes) {
  if (!GetI32(count)) return false;
  if (*count < 0) {
    m_refused = true;
    ReportRuntimeError("Negative count %d in rollback data (malformed input?).", *count);
    return false;
  }
  const int64_t left = static_cast<int64_t>(m_buffer->m_size) - m_buffer->m_position;
  if (static_cast<int64_t>(*count) * entryBytes > left) {
    m_refused = true;
    ReportRuntimeError("Count %d in rollback data is more than the %d bytes left hold (malformed input?).", *count,
                       static_cast<int32_t>(left));
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- values

bool RollbackDeserializer::ReadValue(IBuffer* buffer, CInstance* root, ZQObjectBase* owner, RValue* value) {
  if (m_refused) return false;
  Attempt attempt(this, buffer);
  // The value is read into a temporary, so `value` keeps its old content when the read fails.
  RValueHolder read;
  if (!attempt.Done(Value(root, owner, read.Get()))) return false;
  RValue_Destroy(value);
  MoveValue(value, read.Get());
  // A waiting instance reference was noted under the temporary's address. It has to follow the
  // value, or it would later be written into a local that is gone.
  MovePending(attempt.PendingMark(), read.Get(), value, owner);
  return true;
}

bool RollbackDeserializer::ReadMember(IBuffer* buffer, CInstance* root, ZQObjectBase* object) {
  if (m_refused) return false;
  Attempt attempt(this, buffer);
  return attempt.Done(Member(root, object));
}

// Reads one kind word and what belongs to it. `out` is overwritten without being released, so it
// must be fresh or undefined. After a false return it may be partly filled, and the caller throws
// it away.
bool RollbackDeserializer::Value(CInstance* root, ZQObjectBase* owner, RValue* out) {
  RValue_SetUndefined(out);
  uint32_t word;
  if (!GetU32(&word)) return false;
  const uint32_t kind = word & kKindMask;
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_PTR:
    case VALUE_INT64: {
      // These four kinds share one form: eight raw bytes copied into the value's bits, with no
      // conversion.
      uint64_t bits;
      if (!GetU64(&bits)) return false;
      out->m_bits = bits;
      out->m_kind = kind;
      return true;
    }
    case VALUE_STRING: {
      const char* text = GetText();
      if (!text) return false;
      RValue_SetString(out, text);
      return true;
    }
    case VALUE_ARRAY:
      return Array(root, owner, out);
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      // The kind word is the whole value here; no further bytes follow.
      out->m_kind = kind;
      return true;
    case VALUE_OBJECT:
      return Object(root, owner, out);
    case VALUE_INT32:
      if (!GetI32(&out->m_i32)) return false;
      out->m_kind = VALUE_INT32;
      return true;
    case VALUE_REF: {
      int32_t index;
      if (!GetI32(&index)) return false;
      int32_t id = index;
      // With the ids {100, 205}, index 1 becomes id 205. Index 2 is reported and, if reading goes
      // on, is used as the id itself.
      if (!m_ids.empty()) {
        const int32_t size = static_cast<int32_t>(m_ids.size());
        if (index >= 0 && index < size)
          id = m_ids[static_cast<size_t>(index)];
        else
          ReportRuntimeError(
              "Instance mapping is enabled but we tried to deserialise an out of range index. %d is not in [0, %d].",
              index, size);
      }
      RValue_SetRef(out, kRefInstance, id);
      return true;
    }
    default:
      // The writer leaves kinds it cannot write as a bare kind word: the value stays undefined.
      ReportRuntimeError("Invalid RValue in deserialisation.");
      return true;
  }
}

bool RollbackDeserializer::Array(CInstance* root, ZQObjectBase* owner, RValue* out) {
  // Zero means a new array whose elements follow. A positive result is an array already complete,
  // or undefined for an unknown RefID, and has nothing more to read.
  const int header = ReferenceHeader(root, owner, out, OBJECT_KIND_ARRAY);
  if (header != 0) return header > 0;
  int32_t n;
  if (!GetCount(&n, kMinValueBytes)) return false;
  if (m_depth >= kRollbackMaxDepth) return Refuse("Rollback data nests values too deeply (malformed input?).");
  RefArray* a = out->m_pArray;
  if (!RefArray_SetLength(a, n)) return Refuse("Out of memory reading an array of rollback data.");
  // Each element gets a defined value first, so an array left half read by a failure can still be
  // released.
  for (int32_t i = 0; i < n; ++i) RValue_SetUndefined(a->At(i));
  ++m_depth;
  bool ok = true;
  // Elements belong to the array's collector object, not to the outer owner. The length is set
  // once before this loop, so the addresses noted for waiting instances stay good while it runs.
  for (int32_t i = 0; ok && i < n; ++i) ok = Value(root, a->m_pCollector, a->At(i));
  --m_depth;
  return ok;
}

bool RollbackDeserializer::Object(CInstance* root, ZQObjectBase* owner, RValue* out) {
  int32_t none, kind;
  if (!GetI32(&none)) return false;
  SetObjectValue(out, nullptr);
  // A nonzero word stands for a null object and ends the value; `out` was set to that just above.
  if (none) return true;
  if (!GetI32(&kind)) return false;
  if (kind == OBJECT_KIND_INSTANCE) {
    int32_t id, objectIndex;
    if (!GetI32(&id) || !GetI32(&objectIndex)) return false;
    // The id -1 stands for the instance being read, passed down as `root`.
    if (id == -1) {
      SetObjectValue(out, root);
    } else if (CInstance* instance = Instance_FindById(id)) {
      SetObjectValue(out, instance);
    } else {
      // `out` stays a null object meanwhile, which is how ResolvePendingInstances recognises a
      // place that still waits.
      m_pending.push_back({out, owner, id, objectIndex});  // settled after the last record
      return true;
    }
    if (owner && out->m_pObj) GC_WriteBarrier(owner, out->m_pObj);
    return true;
  }
  if (kind == OBJECT_KIND_ARRAY)
    return Refuse("An array stands where an object must be in rollback data (malformed input?).");
  const int header = ReferenceHeader(root, owner, out, kind);
  if (header != 0) return header > 0;
  if (m_depth >= kRollbackMaxDepth) return Refuse("Rollback data nests values too deeply (malformed input?).");
  ++m_depth;
  ZQObjectBase* object = out->m_pObj;
  bool ok = true;
  // Curve kinds have a body of their own in front of the general members, so it must be read first
  // to stay in step with the buffer.
  if (kind == kObjectKindAnimCurve && object)
    ok = Curve(static_cast<CAnimCurve*>(object));
  else if (kind == kObjectKindCurveChannel && object)
    ok = CurveChannel(static_cast<CAnimCurveChannel*>(object));
  else if (kind == kObjectKindCurvePoint && object)
    ok = CurvePoint(static_cast<CCurvePoint*>(object));
  if (ok && object) {
    ok = Members(root, object);
  } else if (ok) {
    // A kind that cannot be made: its members are read into a struct nobody keeps.
    RValueHolder scratch;
    JS_NewObject(scratch.Get());
    ok = Members(root, scratch->m_pObj);
  }
  --m_depth;
  return ok;
}

// Reads the reference byte that stands before arrays and objects. Returns -1 on failure, 0 when
// `out` is new and its content still follows, and 1 when nothing more belongs to this value. For a
// method, 0 means that the function and bound self are already read and the members come next.
int RollbackDeserializer::ReferenceHeader(CInstance* root, ZQObjectBase* owner, RValue* out, int32_t kind) {
  uint8_t reference;
  if (!GetU8(&reference)) return -1;
  const bool array = kind == OBJECT_KIND_ARRAY;
  switch (reference) {
    case kRefFirst: {
      int32_t refID;
      if (!GetI32(&refID)) return -1;
      if (kind == OBJECT_KIND_SCRIPTREF) return Method(root, owner, out, refID) ? 0 : -1;
      CreateObjectOfKind(out, kind, owner);
      // Registered before the content is read, so that a cycle inside it finds this same object. A
      // kind that could not be made is not registered.
      if (ZQObjectBase* made = array ? out->m_pArray->m_pCollector : out->m_pObj) m_objects[refID] = made;
      return 0;
    }
    case kRefEarlier: {
      int32_t refID;
      if (!GetI32(&refID)) return -1;
      auto it = m_objects.find(refID);
      if (it == m_objects.end()) {
        // Reported but not refused: the RefID has been read completely, so the reader is still in
        // step. The place becomes undefined for an array and stays a null object otherwise.
        ReportRuntimeError("RefID %d has no object (malformed input?).", refID);
        if (array) RValue_SetUndefined(out);
        return 1;
      }
      ZQObjectBase* earlier = it->second;
      // The static_cast below relies on this check, since an array's entry in m_objects is its
      // collector, not a plain object.
      if (array != (earlier->m_kind == OBJECT_KIND_ARRAY)) {
        m_refused = true;
        ReportRuntimeError("RefID %d names an object of another kind (malformed input?).", refID);
        return -1;
      }
      RValue shared;
      if (array) {
        shared.m_pArray = static_cast<GCArrayThing*>(earlier)->m_pArray;
        shared.m_flags = 0;
        shared.m_kind = VALUE_ARRAY;
      } else {
        SetObjectValue(&shared, earlier);
      }
      // The copy shares the earlier object or array rather than duplicating it, and is made with
      // `owner` as the current garbage-collection owner.
      GCOwnerScope scope(owner);
      RValue_CopyConstruct(out, &shared);
      return 1;
    }
    case kRefRoot:
      if (array || !root) {
        Refuse("The root instance stands where it cannot be in rollback data (malformed input?).");
        return -1;
      }
      SetObjectValue(out, root);
      return 1;
    case kRefNoRefID:
      // -1 means no RefID, so the method is not registered and later values cannot refer back to
      // it.
      if (kind == OBJECT_KIND_SCRIPTREF) return Method(root, owner, out, -1) ? 0 : -1;
      CreateObjectOfKind(out, kind, owner);
      return 0;
    default:
      m_refused = true;
      ReportRuntimeError("Invalid ReferenceKind %d (malformed input?).", reference);
      return -1;
  }
}

// Reads a function index, a flag and, when the flag is nonzero, the bound self. An index that
// names no function is reported, but the rest is still read so that the buffer stays in step.
bool RollbackDeserializer::Method(CInstance* root, ZQObjectBase* owner, RValue* out, int32_t refID) {
  int32_t function, bound;
  if (!GetI32(&function)) return false;
  // The `method` built-in makes it unbound; the bound self read below is the whole binding.
  // A private copy is bound, never the built-in's cached unbound value.
  RValueHolder made;
  const int32_t entry = Function_FindBuiltin("method");
  if (entry >= 0) {
    RValue args[2];
    RValue_SetUndefined(&args[0]);
    RValue_SetReal(&args[1], function);
    Function_Entry(entry)->function(*made.Get(), nullptr, nullptr, 2, args);
  }
  CScriptRef* method = nullptr;
  if (RValue_GetKind(made.Get()) == VALUE_OBJECT && made->m_pObj && made->m_pObj->m_kind == OBJECT_KIND_SCRIPTREF) {
    method = ScriptRef_CopyBoundTo(static_cast<CScriptRef*>(made->m_pObj), nullptr);
    // Unset means not bound. It stays so unless a bound self follows.
    RValue_SetUnset(&method->m_boundSelf);
    SetObjectValue(out, method);
    if (owner) GC_WriteBarrier(owner, method);
    if (refID >= 0) m_objects[refID] = method;  // before its bound self, which may name it
  } else {
    ReportRuntimeError("Method function index %d names no function (malformed input?).", function);
  }
  if (!GetI32(&bound)) return false;
  if (!bound) return true;
  if (!method) {
    RValueHolder dropped;  // read to stay in step, then forgotten
    return Value(root, nullptr, dropped.Get());
  }
  // The bound self is read straight into the method, whose address does not change, so a waiting
  // instance needs no MovePending here. Such an instance is a null object for now and passes the
  // check below.
  const bool read = Value(root, method, &method->m_boundSelf);
  // Calls take a bound self as an object: anything else the writer never wrote.
  if (read && RValue_GetKind(&method->m_boundSelf) == VALUE_OBJECT) return true;
  // A bound self that failed or has the wrong kind is taken out again, so the method is not left
  // half bound.
  RValue_Destroy(&method->m_boundSelf);
  RValue_SetUnset(&method->m_boundSelf);
  return read ? Refuse("A method's bound self is not an object in rollback data (malformed input?).") : false;
}

// Makes an empty object of the kind, puts it into `place` and links it to the owner. For an array
// it returns the collector object, which is what m_objects stores. An unknown kind is reported,
// gives a null object and lets the reading go on.
ZQObjectBase* RollbackDeserializer::CreateObjectOfKind(RValue* place, int32_t kind, ZQObjectBase* owner) {
  ZQObjectBase* made = nullptr;
  switch (kind) {
    case OBJECT_KIND_PLAIN:
      made = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
      // The value is set first because Struct_InitPlainObject works on the value, not on the
      // object pointer.
      SetObjectValue(place, made);
      Struct_InitPlainObject(place);
      ZQObjectBase::SetClassName(made, "___struct___");
      break;
    case OBJECT_KIND_ARRAY: {
      RefArray* a = RefArray_Create();
      a->m_pOwner = owner;
      place->m_pArray = a;
      place->m_flags = 0;
      place->m_kind = VALUE_ARRAY;
      if (owner) GC_WriteBarrier(owner, a->m_pCollector);
      return a->m_pCollector;
    }
    case kObjectKindAnimCurve: {
      CAnimCurve* curve = AnimCurveTable_Create();
      // Curves are held in a global table, so they are noted here for a failed read or
      // DiscardMadeCurves to destroy.
      if (curve) m_curves.push_back(curve);
      made = curve;
      SetObjectValue(place, made);
      break;
    }
    case kObjectKindCurveChannel:
      made = new CAnimCurveChannel();
      SetObjectValue(place, made);
      break;
    case kObjectKindCurvePoint:
      made = new CCurvePoint();
      SetObjectValue(place, made);
      break;
    default:
      ReportRuntimeError("No idea how to create OBJECT_KIND=%d.", kind);
      SetObjectValue(place, nullptr);
      return nullptr;
  }
  if (owner && made) GC_WriteBarrier(owner, made);
  return made;
}

bool RollbackDeserializer::Members(CInstance* root, ZQObjectBase* object) {
  int32_t m;
  if (!GetCount(&m, kMinMemberBytes)) return false;
  for (int32_t i = 0; i < m; ++i)
    if (!Member(root, object)) return false;
  return true;
}

bool RollbackDeserializer::Member(CInstance* root, ZQObjectBase* object) {
  const char* name = GetText();
  if (!name) return false;
  // The name still points into the buffer, so a copy is kept for use after the value has been
  // read.
  const std::string kept(name);
  const size_t mark = m_pending.size();
  RValueHolder value;
  if (!Value(root, object, value.Get())) return false;
  object->AddValue(kept.c_str(), value.Get(), kRestoredMemberFlags);
  // AddValue stores the value in a slot of the object while a waiting reference still names the
  // local holder, so it is aimed at the slot. An object that takes no new members gives null here,
  // which drops the entry.
  MovePending(mark, value.Get(), object->IsExtensible() ? object->FindSlotByName(kept.c_str()) : nullptr, object);
  return true;
}

// Re-aims entries that wait for `from` itself at `to`, or drops them when `to` is null; entries
// for places deeper inside the value keep their addresses. It compacts in place from `since` on:
// if entry 3 of 2, 3 and 4 is dropped, entry 4 moves to 3 and the list ends at 4.
void RollbackDeserializer::MovePending(size_t since, const RValue* from, RValue* to, ZQObjectBase* owner) {
  size_t kept = since;
  for (size_t i = since; i < m_pending.size(); ++i) {
    Pending p = m_pending[i];
    if (p.place == from) {
      if (!to) continue;  // the value was not stored: nothing will hold the instance
      p.place = to;
      p.owner = owner;
    }
    m_pending[kept++] = p;
  }
  m_pending.resize(kept);
}

// ---------------------------------------------------------------- animation curves

bool RollbackDeserializer::Curve(CAnimCurve* curve) {
  const char* name = GetText();
  int32_t count, flag;
  // The whole header is read before the curve is changed, so a short buffer here leaves its old
  // name and channels.
  if (!name || !GetCount(&count, kMinChannelBytes) || !GetI32(&flag)) return false;
  MemFree(curve->m_name);
  curve->m_name = AnimCurve_CopyText(name);
  curve->m_fromGameData = flag != 0;
  curve->SetChannels(nullptr, count);
  for (int32_t c = 0; c < count; ++c) {
    auto* channel = new CAnimCurveChannel();
    // The channel is attached before its content is read, so one that fails halfway already
    // belongs to the curve.
    curve->m_pChannels[c] = channel;
    GC_WriteBarrier(curve, channel);
    if (!CurveChannel(channel)) return false;
  }
  curve->MarkChanged();
  return true;
}

bool RollbackDeserializer::CurveChannel(CAnimCurveChannel* channel) {
  const char* name = GetText();
  int32_t type, iterations, count;
  if (!name || !GetI32(&type) || !GetI32(&iterations) || !GetCount(&count, kCurvePointBytes)) return false;
  MemFree(channel->m_name);
  channel->m_name = AnimCurve_CopyText(name);
  channel->m_type = type;
  channel->m_iterations = iterations;
  channel->SetPoints(nullptr, count);
  for (int32_t p = 0; p < count; ++p) {
    auto* point = new CCurvePoint();
    channel->m_pPoints[p] = point;
    GC_WriteBarrier(channel, point);
    if (!CurvePoint(point)) return false;
  }
  // Samples worked out from earlier points would no longer fit the new ones.
  channel->InvalidateSamples();
  return true;
}

bool RollbackDeserializer::CurvePoint(CCurvePoint* point) {
  // The order of the list is the order in the buffer, so it must not be changed on its own.
  for (float* f : {&point->m_x, &point->m_y, &point->m_beforeX, &point->m_beforeY, &point->m_afterX, &point->m_afterY})
    if (!GetF32(f)) return false;
  return true;
}

// ---------------------------------------------------------------- instance records

bool RollbackDeserializer::ReadInstance(IBuffer* buffer, CInstance* instance, bool setObject) {
  if (m_refused || !instance) return false;
  Attempt attempt(this, buffer);
  RollbackInstanceRecord r;
  // The record is read completely before the first field is applied, so a failed read leaves the
  // instance's fields as they were.
  if (!attempt.Done(InstanceRecord(instance, &r))) return false;

  const uint32_t kept = kInstLayerManaged | kInstInCollisionTree;  // the runner's own bookkeeping
  // The two kept bits come from the live instance and the others from the record, so a restore
  // does not disturb its layer or collision tree membership.
  instance->m_instFlags = (r.flags & ~kept) | (instance->m_instFlags & kept);
  // Done before the fields are copied, so the record's sprite, mask and position have the last
  // word over what the object change sets.
  if (setObject) instance->SetObjectIndex(r.objectIndex, (r.flags & kInstDeactivated) == 0);
  instance->m_spriteIndex = r.spriteIndex;
  instance->m_spriteSeqPos = r.seqPos;
  instance->m_spriteSeqPrevPos = r.seqPrevPos;
  instance->m_spriteSeqSpeed = r.seqSpeed;
  instance->m_imageIndex = r.imageIndex;
  instance->m_imageSpeed = r.imageSpeed;
  instance->m_imageXscale = r.imageXscale;
  instance->m_imageYscale = r.imageYscale;
  instance->m_imageAngle = r.imageAngle;
  instance->m_imageAlpha = r.imageAlpha;
  instance->m_imageBlend = r.imageBlend;
  instance->m_maskIndex = r.maskIndex;
  instance->m_depth = r.depth;
  instance->m_x = r.x;
  instance->m_y = r.y;
  instance->m_xstart = r.xstart;
  instance->m_ystart = r.ystart;
  instance->m_xprevious = r.xprevious;
  instance->m_yprevious = r.yprevious;
  instance->m_direction = r.direction;
  instance->m_speed = r.speed;
  instance->m_friction = r.friction;
  instance->m_gravityDirection = r.gravityDirection;
  instance->m_gravity = r.gravity;
  instance->m_hspeed = r.hspeed;
  instance->m_vspeed = r.vspeed;
  instance->m_bboxLeft = r.bboxLeft;
  instance->m_bboxRight = r.bboxRight;
  instance->m_bboxTop = r.bboxTop;
  instance->m_bboxBottom = r.bboxBottom;
  // The record carries persistence apart from the flags, and this value wins over the bit copied
  // above.
  if (r.persistent)
    instance->m_instFlags |= kInstPersistent;
  else
    instance->m_instFlags &= ~kInstPersistent;
  std::memcpy(instance->m_alarms, r.alarms, sizeof r.alarms);
  // Without a path block, path data that the instance already has stays as it is.
  if (r.hasPath) {
    InstancePathTimeline* pt = instance->PathTimeline();
    pt->pathIndex = r.path.pathIndex;
    instance->SetPathPosition(r.path.pathPosition);
    instance->SetPathPositionPrevious(r.path.pathPositionPrevious);
    pt->pathSpeed = r.path.pathSpeed;
    pt->pathScale = r.path.pathScale;
    pt->pathOrientation = r.path.pathOrientation;
    pt->pathEndAction = r.path.pathEndAction;
    pt->pathOriginX = r.path.pathOriginX;
    pt->pathOriginY = r.path.pathOriginY;
    pt->timelineIndex = r.path.timelineIndex;
    pt->timelinePrevious = r.path.timelinePrevious;
    pt->timelinePosition = r.path.timelinePosition;
    pt->timelineSpeed = r.path.timelineSpeed;
  }
  instance->m_unnamed16 = r.mouseOver;
  instance->m_lastFrameCount = r.lastImageNumber;
  for (RollbackInstanceRecord::Member& m : r.members) {
    // Members that the instance has but the record lacks are left alone.
    instance->AddValue(m.name.c_str(), m.value.Get(), kRestoredMemberFlags);
    // The record and its member values die when this function returns, so waiting references must
    // move to the instance's own slots first.
    MovePending(attempt.PendingMark(), m.value.Get(), instance->FindSlotByName(m.name.c_str()), instance);
  }
  return true;
}

// Reads the fields in buffer order into `r` alone. The `ok &&` chains stop reading at the first
// failure, so later fields take no bytes and add no further reports.
bool RollbackDeserializer::InstanceRecord(CInstance* instance, RollbackInstanceRecord* r) {
  bool ok = GetU32(&r->flags) && GetI32(&r->objectIndex) && GetI32(&r->spriteIndex);
  for (float* f : {&r->seqPos, &r->seqPrevPos, &r->seqSpeed, &r->imageIndex, &r->imageSpeed, &r->imageXscale,
                   &r->imageYscale, &r->imageAngle, &r->imageAlpha})
    ok = ok && GetF32(f);
  ok = ok && GetU32(&r->imageBlend) && GetI32(&r->maskIndex) && GetF32(&r->depth);
  for (float* f : {&r->x, &r->y, &r->xstart, &r->ystart, &r->xprevious, &r->yprevious, &r->direction, &r->speed,
                   &r->friction, &r->gravityDirection, &r->gravity, &r->hspeed, &r->vspeed, &r->bboxLeft,
                   &r->bboxRight, &r->bboxTop, &r->bboxBottom})
    ok = ok && GetF32(f);
  ok = ok && GetI32(&r->persistent);
  for (int32_t& a : r->alarms) ok = ok && GetI32(&a);
  ok = ok && GetI32(&r->hasPath);
  if (ok && r->hasPath) {
    InstancePathTimeline& p = r->path;
    ok = GetI32(&p.pathIndex) && GetF32(&p.pathPosition) && GetF32(&p.pathPositionPrevious) &&
         GetF32(&p.pathSpeed) && GetF32(&p.pathScale) && GetF32(&p.pathOrientation) && GetI32(&p.pathEndAction) &&
         GetF32(&p.pathOriginX) && GetF32(&p.pathOriginY) && GetI32(&p.timelineIndex) &&
         GetF32(&p.timelinePrevious) && GetF32(&p.timelinePosition) && GetF32(&p.timelineSpeed);
  }
  ok = ok && GetI16(&r->mouseOver) && GetF32(&r->lastImageNumber);
  int32_t m = 0;
  ok = ok && GetCount(&m, kMinMemberBytes);
  for (int32_t i = 0; ok && i < m; ++i) {
    const char* name = GetText();
    if (!name) return false;
    RollbackInstanceRecord::Member& member = r->members.emplace_back();
    member.name = name;
    // The instance is both root and owner, so a root reference inside its members leads back to
    // this instance.
    ok = Value(instance, instance, member.value.Get());
  }
  return ok;
}

// Destroys the curves made by this reader that are still in the table, including those of reads
// that succeeded, so restored values must no longer use them.
void RollbackDeserializer::DiscardMadeCurves() {
  for (CAnimCurve* curve : m_curves)
    if (AnimCurveTable_Contains(curve)) AnimCurveTable_Destroy(curve);
  m_curves.clear();
}

void RollbackDeserializer::ResolvePendingInstances() {
  std::vector<Pending> pending;
  // The list is emptied before the settling starts, so entries are not handled a second time if a
  // report throws halfway.
  pending.swap(m_pending);
  for (const Pending& p : pending) {
    CInstance* instance = Instance_FindById(p.id);
    // A place written again since (a later member of the same name) keeps what it holds now.
    const bool waiting = p.place->m_kind == VALUE_OBJECT && !p.place->m_pObj;
    if (instance && waiting) {
      SetObjectValue(p.place, instance);
      if (p.owner) GC_WriteBarrier(p.owner, instance);
      continue;
    }
    // The place stays a null object when the instance is still missing; one that was overwritten
    // in the meantime is passed over without a report.
    if (waiting)
      ReportRuntimeError("Couldn't find instance %d of object %d (%s) referenced in rollback data.", p.id,
                       p.objectIndex, Object_GetName(p.objectIndex));
  }
}
