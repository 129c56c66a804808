// What the debugger's replies hold: values, variable lists, data-structure pages, buffers,
// the status and runtime state, and the game description.
#include <malloc.h>

#include <cstring>
#include <unordered_set>

#include "network/DebugServer.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ZQObject.h"
#include "runtime/objects/ObjectMaps.h"
#include "script/Code.h"
#include "script/Console.h"
#include "script/Debugger.h"
#include "script/DebuggerInternal.h"
#include "script/FunctionTable.h"
#include "script/Profiler.h"
#include "script/ScriptTypes.h"
#include "script/VMInternal.h"
#include "script/VariableNames.h"
#include "script/Variables.h"
#include "script/InstanceDirectory.h"

namespace debugger {

namespace {

// First variable id that the debugger has not been told a name for. WriteGameData raises it after
// listing the names; Debug_WriteInstanceVariables sends ids below it as bare numbers and spells
// out the rest. Until a game description has been written, member ids from kMemberIdBase up go by
// name.
int32_t g_memberIdLimit = kMemberIdBase;
constexpr int32_t kPageSize = 50;
// A grid of 20 by 20 (400 cells) still goes whole on a first look; one of 20 by 21 sends only its
// dimensions.
constexpr int32_t kGridCellLimit = 400;
constexpr uint32_t kBufferPage = 1024;

// Releases a value the host filled in.
struct HeldValue {
  // The value is valid from the start, so the destructor can release it even when the host never
  // filled it in.
  HeldValue() { RValue_SetUndefined(&v); }
  ~HeldValue() { RValue_Destroy(&v); }
  // A copy would release the same value twice.
  HeldValue(const HeldValue&) = delete;
  HeldValue& operator=(const HeldValue&) = delete;
  RValue v;
};

void WriteMemoryFigures(DebugWriter& w) {
  const struct mallinfo2 info = mallinfo2();
  w.U32(static_cast<uint32_t>(info.uordblks));
  w.U64(0);  // the bucket allocators are not counted apart from the heap
}

// Reading the figures resets them, so a reply covers the time since the previous one. The two
// formats differ in layout: a list of samples plus the current rate, or one average.
void WriteFrameRate(DebugWriter& w) {
  State& s = S();
  const DebuggerHost& host = Debug_Host();
  if (s.newerFormat) {
    w.U32(static_cast<uint32_t>(s.fpsSamples.size()));
    for (float f : s.fpsSamples) w.F32(f);
    s.fpsSamples.clear();
    w.S32(host.fps ? host.fps() : 0);
  } else {
    // The average is truncated: a total of 179 over 3 frames gives 59. Without a frame the
    // division is skipped and 0 sent.
    w.S32(s.fpsCount ? static_cast<int32_t>(s.fpsTotal / static_cast<float>(s.fpsCount)) : 0);
    s.fpsTotal = 0;
    s.fpsCount = 0;
  }
}

// The field order is the wire layout. Samples, messages and log text are handed over once and
// emptied here, so a second status reply does not repeat them. The request's tag is echoed
// unchanged.
void WriteStatus(DebugWriter& w, DebugReader& r) {
  State& s = S();
  const uint32_t tag = r.U32();
  const int32_t flags = r.S32();
  w.U32(s.paused);
  w.U32(tag);
  WriteFrameRate(w);
  WriteMemoryFigures(w);
  if (s.newerFormat) {
    w.U16(static_cast<uint16_t>(s.messages.size()));
    for (const Message& m : s.messages) {
      w.U16(m.kind);
      w.String(m.text.c_str());
    }
    s.messages.clear();
    s.messageOverflow = false;
  }
  WriteLog(w);
  // The two bits work in opposite senses: bit 0 turns the profiler on, bit 1 turns timing off.
  // Flags 0 therefore mean profiler off and timing on, and each status request sets both again.
  Profiler_SetEnabled((flags & 1) != 0);
  if (Debug_Host().setTimingEnabled) Debug_Host().setTimingEnabled((flags & 2) == 0);
  Profiler_WriteDebugRecord(w.Bytes());
}

// An instance is one word, its id. Anything else is 0xFFFFFFFF followed by a full value, so the
// receiver must test the first word to know whether more follows. A null object goes out as an
// unset value.
void WriteSelfOrOther(DebugWriter& w, CInstance* object) {
  auto* base = Script_AsObject(object);
  if (base && base->m_kind == OBJECT_KIND_INSTANCE && Script_GetInstanceDirectory()) {
    w.U32(static_cast<uint32_t>(Script_GetInstanceDirectory()->InstanceId(base)));
    return;
  }
  w.U32(0xFFFFFFFFu);
  RValue v;
  if (base) {
    // The value only borrows the object: it is filled in by hand and never passed to
    // RValue_Destroy, so no reference is given up.
    v.m_pObj = base;
    v.m_flags = 0;
    v.m_kind = VALUE_OBJECT;
  } else {
    RValue_SetUnset(&v);
  }
  WriteRValue(w, &v);
}

// The count is known only after the walk, so its place is reserved first and patched last. The
// early return leaves what Placeholder() put there, with no entries behind it.
void WriteFrameVariables(DebugWriter& w, ZQObjectBase* locals, bool flag) {
  const size_t at = w.Placeholder();
  if (!flag || !locals || !locals->m_pMembers) return;
  uint32_t count = 0;
  locals->m_pMembers->ForEach([&](const CMemberMap::Element& e) {
    w.S32(e.key);
    WriteRValue(w, e.value);
    ++count;
  });
  w.Patch(at, count);
}

// Global ids go out relative to kMemberIdBase: the global with id kMemberIdBase + 5 is sent as 5.
// Locals and instance variables keep their full ids, as does the name list in WriteGameData.
void WriteGlobals(DebugWriter& w, bool flag) {
  const size_t at = w.Placeholder();
  ZQObjectBase* global = g_pGlobal;
  if (!flag || !global || !global->m_pMembers) return;
  uint32_t count = 0;
  global->m_pMembers->ForEach([&](const CMemberMap::Element& e) {
    const RValue* v = e.value;
    // Ids below the base would turn negative in the subtraction further down, so they are left out
    // together with unset globals.
    if (!v || RValue_GetKind(v) == VALUE_UNSET || e.key < kMemberIdBase) return;
    if (RValue_GetKind(v) == VALUE_OBJECT && v->m_pObj &&
        (v->m_pObj->m_kind == OBJECT_KIND_SCRIPTREF || v->m_pObj->m_kind == OBJECT_KIND_CONTAINER))
      return;
    w.S32(e.key - kMemberIdBase);
    WriteRValue(w, v);
    ++count;
  });
  w.Patch(at, count);
}

// The order is list, stack, map, queue, priority, grid, which is not the order of the kind
// numbers: stack and map change places. Without a host function six zeros are sent.
void WriteDsCounts(DebugWriter& w) {
  uint32_t counts[6] = {};
  if (Debug_Host().dsCounts) Debug_Host().dsCounts(counts);
  for (uint32_t c : counts) w.U32(c);
}

void WriteInstanceList(DebugWriter& w, bool flag) {
  const size_t at = w.Placeholder();
  // The host appends the pairs behind the placeholder and returns how many it wrote; three
  // instances give the count 3 and six words.
  if (flag && Debug_Host().writeInstanceList) w.Patch(at, Debug_Host().writeInstanceList(w));
}

// When the stack was not asked for, 0xFFFFFFFF stands where the argument count would be and
// nothing follows it.
void WriteCallStack(DebugWriter& w, const VMExec* stopped, bool flag) {
  if (!flag) {
    w.U32(0xFFFFFFFFu);
    return;
  }
  w.U32(static_cast<uint32_t>(stopped->argc));
  for (int32_t i = 0; i < stopped->argc && stopped->args; ++i) WriteRValue(w, &stopped->args[i]);
  // The activations outside the stopped one; nested call frames are not kept in a form
  // that can be listed, so each activation is one record.
  const size_t at = w.Placeholder();
  uint32_t count = 0;
  // The walk starts one activation out because WriteState has already written the stopped one.
  for (const VMExec* ctx = stopped->outer; ctx; ctx = ctx->outer) {
    w.U64(reinterpret_cast<uintptr_t>(ctx->bytes));
    w.U32(static_cast<uint32_t>(ctx->current));
    WriteSelfOrOther(w, ctx->self);
    WriteSelfOrOther(w, ctx->other);
    w.U32(static_cast<uint32_t>(ctx->argc));
    for (int32_t i = 0; i < ctx->argc && ctx->args; ++i) WriteRValue(w, &ctx->args[i]);
    WriteFrameVariables(w, ctx->locals, true);
    ++count;
  }
  w.Patch(at, count);
}

// Flag bits pick the costly sections: 1 instance list, 8 globals, 16 locals, 32 the full record of
// self, 64 arguments and call stack. Flags 24 thus give globals and locals. A section not picked
// still sends its short form, which keeps the later fields in place.
void WriteState(DebugWriter& w, int32_t flags) {
  State& s = S();
  if (const VMExec* ctx = s.stopped) {
    w.U64(reinterpret_cast<uintptr_t>(ctx->bytes));
    w.U32(static_cast<uint32_t>(ctx->current));
    WriteSelfOrOther(w, ctx->self);
    WriteSelfOrOther(w, ctx->other);
    WriteFrameVariables(w, ctx->locals, (flags & 16) != 0);
    auto* self = Script_AsObject(ctx->self);
    const bool isInstance = self && self->m_kind == OBJECT_KIND_INSTANCE && Script_GetInstanceDirectory();
    if ((flags & 32) && isInstance && Debug_Host().writeInstance) {
      w.U32(1);
      // The position just past the flag word, so at - 4 is the flag itself; it falls back to 0
      // when the host finds no such instance.
      const size_t at = w.Size();
      if (!Debug_Host().writeInstance(Script_GetInstanceDirectory()->InstanceId(self), w)) w.Patch(at - 4, 0);
    } else {
      w.U32(0);
    }
    WriteCallStack(w, ctx, (flags & 64) != 0);
  } else {
    // Stands where the code address would be and tells the receiver that no frame is stopped; the
    // self, variable and stack fields are then absent.
    w.U64(~0ull);
  }
  WriteGlobals(w, (flags & 8) != 0);
  // This empties the same log that the status reply sends, so a piece of text arrives in whichever
  // reply is built first.
  WriteLog(w);
  WriteDsCounts(w);
  WriteInstanceList(w, (flags & 1) != 0);
  w.U32(0);  // render state: not kept by this graphics layer
  w.U32(0);  // textures and surfaces
  w.U32(0);
  w.String(s.pendingError.c_str());
  s.pendingError.clear();
}

// The paused word selects the layout that follows. While the game runs, the log and the pending
// error are not touched and wait for a later reply.
void WriteRuntimeState(DebugWriter& w, DebugReader& r) {
  const int32_t flags = r.S32();
  w.U32(S().paused);
  if (S().paused) {
    WriteMemoryFigures(w);
    WriteState(w, flags);
  } else {
    WriteGlobals(w, (flags & 8) != 0);
    WriteDsCounts(w);
    WriteInstanceList(w, (flags & 1) != 0);
  }
}

// A list request: the item count, then the items. Each item reads its fields and answers
// false when they were not all there; the reply's count is the number of items answered,
// so a request cut short still gets a well-formed reply.
template <typename Item>
void ForEachItem(DebugWriter& w, DebugReader& r, Item&& item) {
  // The announced count only bounds the loop. A request that says 5 but holds 2 complete items
  // yields a reply count of 2. This works because an item reads all its fields before it writes;
  // output from an item that then answered false would sit in the reply uncounted.
  const uint32_t n = r.U32();
  const size_t at = w.Placeholder();
  uint32_t done = 0;
  for (uint32_t i = 0; i < n && !r.Failed() && item(); ++i) ++done;
  w.Patch(at, done);
}

void WriteInstances(DebugWriter& w, DebugReader& r) {
  ForEachItem(w, r, [&] {
    const uint32_t id = r.U32();
    if (r.Failed()) return false;
    w.U32(id);
    w.U32(1);
    // The flag is written as 1 before the record because the record follows it directly, and is
    // patched to 0 afterwards if the host has none. The host must therefore write nothing when it
    // answers false.
    const size_t flagAt = w.Size() - 4;
    const DebuggerHost& host = Debug_Host();
    if (!host.writeInstance || !host.writeInstance(static_cast<int32_t>(id), w)) w.Patch(flagAt, 0);
    return true;
  });
}

// Handles are addresses from earlier replies: only those the collector's object table holds
// are followed, anything else is answered as missing.
std::unordered_set<const void*> LiveObjects() {
  std::unordered_set<const void*> live;
  const int count = GC_ObjectTable_LiveCount();
  // The table has holes, so the index runs until as many objects were found as are counted live.
  // With 100 live objects, the first empty slot past index 1424 ends the search if the count is
  // never reached.
  for (int i = 0; static_cast<int>(live.size()) < count; ++i) {
    ZQObjectBase* o = GC_ObjectTable_Get(i);
    if (!o && i > count * 4 + 1024) break;  // the table is sparse but never this sparse
    if (o) live.insert(o);
  }
  return live;
}

// Lists the object's own members, then those along its prototype chain. A name present on both
// levels is sent twice, the nearer one first. The limit of 64 levels ends the walk even if the
// chain loops.
void WriteMembers(DebugWriter& w, ZQObjectBase* object) {
  const size_t at = w.Placeholder();
  uint32_t count = 0;
  int depth = 0;
  for (ZQObjectBase* o = object; o && depth < 64; o = o->m_pPrototype, ++depth) {
    if (!o->m_pMembers) continue;
    // Only the members of such an object are passed over; the walk still goes on to its prototype.
    if (o->m_className && (std::strcmp(o->m_className, "[[Instance]]") == 0 ||
                           std::strcmp(o->m_className, "[[Method]]") == 0))
      continue;
    o->m_pMembers->ForEach([&](const CMemberMap::Element& e) {
      if (!e.value || RValue_GetKind(e.value) == VALUE_UNSET) return;
      w.String(Code_Variable_GetName(e.key));
      WriteRValue(w, e.value);
      ++count;
    });
  }
  w.Patch(at, count);
}

void WriteObjects(DebugWriter& w, DebugReader& r) {
  std::unordered_set<const void*> live;
  bool scanned = false;
  ForEachItem(w, r, [&] {
    const uint64_t handle = r.U64();
    if (r.Failed()) return false;
    // The scan runs at the first item and is shared by the others, so an empty request costs
    // nothing and a long one scans once.
    if (!scanned) live = LiveObjects(), scanned = true;
    w.U64(handle);
    const void* p = reinterpret_cast<const void*>(static_cast<uintptr_t>(handle));
    if (handle && live.count(p)) {
      w.U32(1);
      // Objects and arrays among the members go out as handles, not contents. The debugger opens
      // one level per request, so objects that refer to each other cause no endless reply.
      WriteMembers(w, static_cast<ZQObjectBase*>(const_cast<void*>(p)));
    } else {
      w.U32(0);
    }
    return true;
  });
}

// An array handle is the address of the RefArray inside a value, not of a collected object. The
// known addresses are therefore gathered from the live array objects, and a handle is compared
// with them before it is followed.
void WriteArrays(DebugWriter& w, DebugReader& r) {
  std::unordered_set<const void*> arrays;
  bool scanned = false;
  ForEachItem(w, r, [&] {
    const uint64_t handle = r.U64();
    // Read only to keep the reader in step; the whole array is sent whatever this field says.
    r.S32();
    if (r.Failed()) return false;
    if (!scanned) {
      for (const void* o : LiveObjects()) {
        const auto* object = static_cast<const ZQObjectBase*>(o);
        if (object->m_kind == OBJECT_KIND_ARRAY) arrays.insert(static_cast<const GCArrayThing*>(object)->m_pArray);
      }
      scanned = true;
    }
    w.U64(handle);
    const auto* array = reinterpret_cast<const RefArray*>(static_cast<uintptr_t>(handle));
    const bool known = handle && arrays.count(array);
    const uint32_t e = known && array->m_pElements ? static_cast<uint32_t>(array->Length()) : 0;
    // An unknown handle gives length 0, so it looks the same as an empty array.
    w.U32(e);
    w.U32(0);
    w.U32(e);
    for (uint32_t k = 0; k < e; ++k) WriteRValue(w, &array->m_pElements[k]);
    return true;
  });
}

// The extent of an expression blob, found by reading it through; false when cut short.
bool SkipBlob(DebugReader& r) {
  r.String();
  r.Bytes(r.U32());
  for (uint32_t g = 0, v = r.U32(); g < v && !r.Failed(); ++g) {
    r.String();
    // The count is widened before multiplying: 0x20000000 entries of 8 bytes would wrap to 0 in 32
    // bits and the blob would seem to end too early.
    r.Bytes(static_cast<size_t>(r.U32()) * 8);
  }
  for (uint32_t g = 0, f = r.U32(); g < f && !r.Failed(); ++g) {
    r.String();
    r.Bytes(static_cast<size_t>(r.U32()) * 4);
  }
  for (uint32_t g = 0, c = r.U32(); g < c && !r.Failed(); ++g) r.String();
  r.Bytes(static_cast<size_t>(r.U32()) * 4);
  return !r.Failed();
}

void WriteExpressions(DebugWriter& w, DebugReader& r) {
  ForEachItem(w, r, [&] {
    const uint32_t id = r.U32();
    const size_t before = r.Remaining();
    // Asking for zero bytes yields the current position without moving on. SkipBlob then advances
    // over the blob, and the drop in Remaining() is its length.
    const uint8_t* blob = r.Bytes(0);
    if (!blob || !SkipBlob(r)) return false;
    HeldValue result;
    // A blob that cannot be evaluated still counts as answered: its result is a text value. Only
    // one cut short ends the list.
    if (!Debug_EvaluateBlob(blob, static_cast<uint32_t>(before - r.Remaining()), false, &result.v))
      RValue_SetString(&result.v, "Unable to evaluate");
    w.U32(id);
    WriteRValue(w, &result.v);
    return true;
  });
}

// u32 total, u32 n; n is what this page sends.
int32_t WriteCountAndPage(DebugWriter& w, int32_t total, int32_t* start) {
  // A negative start is a first look: 50 elements go whole, 51 send just the total with n = 0.
  // Otherwise start 100 of 120 gives 20 elements, and start 130 gives -10, raised to 0. The
  // caller's start is set to 0 in the first case, since its loop begins there.
  int32_t n;
  if (*start < 0) {
    *start = 0;
    n = total <= kPageSize ? total : 0;
  } else {
    n = total - *start;
    if (n > kPageSize) n = kPageSize;
    if (n < 0) n = 0;
  }
  w.U32(static_cast<uint32_t>(total));
  w.U32(static_cast<uint32_t>(n));
  return n;
}

void WriteDsPage(DebugWriter& w, int32_t kind, int32_t index, int32_t start) {
  const DebuggerHost& host = Debug_Host();
  int32_t size = 0, width = 0, height = 0;
  if (kind < 0 || kind > 5 || !host.dsSize || !host.dsRead || !host.dsSize(kind, index, &size, &width, &height)) {
    // Takes the place of the total, or of a grid's width, for a structure that is missing or
    // cannot be read.
    w.U32(0xFFFFFFFFu);
    return;
  }
  if (kind == 5) {
    w.U32(static_cast<uint32_t>(width));
    w.U32(static_cast<uint32_t>(height));
    int32_t columns;
    // Grids are paged by column, so start is a column number here and a page is a single column,
    // unless a first look finds the grid small enough to send whole. The product is taken in 64
    // bits since a large width times height can exceed 32.
    if (start < 0) {
      start = 0;
      columns = static_cast<int64_t>(width) * height <= kGridCellLimit ? width : 0;
    } else {
      columns = start < width ? 1 : 0;
    }
    w.U32(static_cast<uint32_t>(columns));
    for (int32_t x = start; x < start + columns; ++x) {
      for (int32_t y = 0; y < height; ++y) {
        HeldValue v;
        // The result is not tested: a cell goes out either way, so a column always has exactly
        // height values.
        host.dsRead(kind, index, x, y, nullptr, &v.v, nullptr);
        WriteRValue(w, &v.v);
      }
    }
    return;
  }
  const int32_t n = WriteCountAndPage(w, size, &start);
  for (int32_t i = start; i < start + n; ++i) {
    HeldValue key, value;
    double priority = 0;
    const bool found = host.dsRead(kind, index, i, 0, &key.v, &value.v, &priority);
    if (kind == 1) {
      if (!found) {
        DiagnosticConsole.Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, start, n);
        continue;
      }
      WriteRValue(w, &key.v);
      WriteRValue(w, &value.v);
    } else {
      WriteRValue(w, &value.v);
      if (kind == 4) w.F64(priority);
    }
  }
}

void WriteDsContents(DebugWriter& w, DebugReader& r) {
  ForEachItem(w, r, [&] {
    const uint32_t kind = r.U32();
    const uint32_t index = r.U32();
    const int32_t start = r.S32();
    if (r.Failed()) return false;
    w.U32(kind);
    w.U32(index);
    // The reply names the start actually used, while the raw value is passed on because a negative
    // one has its own meaning there.
    w.U32(start < 0 ? 0 : static_cast<uint32_t>(start));
    WriteDsPage(w, static_cast<int32_t>(kind), static_cast<int32_t>(index), start);
    return true;
  });
}

void WriteBuffers(DebugWriter& w, DebugReader& r) {
  const DebuggerHost& host = Debug_Host();
  ForEachItem(w, r, [&] {
    const int32_t index = r.S32();
    const uint32_t page = r.U32();
    if (r.Failed()) return false;
    w.U32(static_cast<uint32_t>(index));
    uint32_t size = 0, type = 0, alignment = 0, position = 0;
    if (!host.bufferInfo || !host.bufferInfo(index, &size, &type, &alignment, &position)) {
      w.U32(0xFFFFFFFFu);
      return true;
    }
    // Computed in 64 bits: page 0x400000 times 1024 would wrap to 0 in 32 bits and show the first
    // page.
    uint64_t offset = static_cast<uint64_t>(page) * kBufferPage;
    // A page past the end becomes the last one: for size 2500 and page 9 the offset is 2499 / 1024
    // * 1024 = 2048, leaving 452 bytes. An empty buffer gives offset 0 and no bytes.
    if (offset >= size) offset = size ? (size - 1) / kBufferPage * kBufferPage : 0;
    uint32_t m = size - static_cast<uint32_t>(offset);
    if (m > kBufferPage) m = kBufferPage;
    std::vector<uint8_t> bytes(m);
    if (m && (!host.bufferCopy || !host.bufferCopy(index, static_cast<uint32_t>(offset), m, bytes.data())))
      std::fill(bytes.begin(), bytes.end(), 0);
    // The offset is the corrected one, so the debugger can see which page it was given.
    for (uint32_t word : {size, type, alignment, position, static_cast<uint32_t>(offset), m}) w.U32(word);
    w.Raw(bytes.data(), m);
    return true;
  });
}

// A single change with no item count. Type 1 reads a string, any other type a real. The value is
// released on return, so the host has to take whatever it keeps.
void SetDsElement(DebugWriter& w, DebugReader& r) {
  const uint32_t kind = r.U32();
  const uint32_t index = r.U32();
  const uint32_t position = r.U32();
  const uint32_t row = r.U32();
  const uint32_t type = r.U32();
  HeldValue value;
  if (type == 1) {
    const std::string text = r.String();
    RValue_SetString(&value.v, text.c_str());
  } else {
    RValue_SetReal(&value.v, r.F64());
  }
  const DebuggerHost& host = Debug_Host();
  // Failed() is tested before the host is called, so a request cut short changes nothing and is
  // answered with 0.
  const bool done = !r.Failed() && kind <= 5 && host.dsWrite &&
                    host.dsWrite(static_cast<int32_t>(kind), static_cast<int32_t>(index), static_cast<int32_t>(position),
                                 static_cast<int32_t>(row), &value.v);
  w.U32(done ? 1 : 0);
}

// Surfaces and textures: this device keeps no read-back path for the debugger.
void WritePixels(DebugWriter& w, DebugReader& r) {
  ForEachItem(w, r, [&] {
    r.U32();
    r.U32();
    if (r.Failed()) return false;
    w.S32(-1);
    return true;
  });
}

}  // namespace

void WriteLog(DebugWriter& w) {
  State& s = S();
  w.String(s.log.c_str());
  s.log.clear();
}

// The kind word is sent as stored, while the switch ignores its top four bits; a receiver must
// mask them too before deciding what follows. Kinds without a case, such as unset, have no
// payload.
void WriteRValue(DebugWriter& w, const RValue* v) {
  w.U32(v->m_kind);
  switch (v->m_kind & 0x0FFFFFFFu) {
    case VALUE_REAL:
    case VALUE_BOOL: w.F64(v->m_real); break;
    case VALUE_STRING: w.String(v->m_pString ? v->m_pString->Text() : nullptr); break;
    // These share one form, the raw 64 bits. For an array they are the handle that WriteArrays
    // looks up.
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF: w.U64(v->m_bits); break;
    case VALUE_OBJECT:
      // The address is the handle that WriteObjects accepts later.
      w.U64(reinterpret_cast<uintptr_t>(v->m_pObj));
      w.S32(v->m_pObj ? v->m_pObj->m_kind : 0);
      break;
    case VALUE_INT32: w.S32(v->m_i32); break;
    default: break;
  }
}

bool ReadCommand(int32_t command, DebugWriter& w, DebugReader& r) {
  switch (command) {
    case 1: WriteStatus(w, r); return true;
    case 7: WriteInstances(w, r); return true;
    case 8: WriteObjects(w, r); return true;
    case 10: WriteExpressions(w, r); return true;
    case 11: WriteRuntimeState(w, r); return true;
    case 12: WriteArrays(w, r); return true;
    case 13: WriteDsContents(w, r); return true;
    case 15: w.U32(static_cast<uint32_t>(S().pickedId)); return true;
    case 16: WriteBuffers(w, r); return true;
    case 17: SetDsElement(w, r); return true;
    case 18: WritePixels(w, r); return true;
    default: return false;
  }
}

namespace {
// The first letter lands in the highest byte: "VER_" becomes 0x5645525F. The array size of 5
// counts the closing zero, so a tag of another length does not compile.
constexpr uint32_t Tag(const char (&name)[5]) {
  return static_cast<uint32_t>(name[0]) << 24 | static_cast<uint32_t>(name[1]) << 16 |
         static_cast<uint32_t>(name[2]) << 8 | static_cast<uint32_t>(name[3]);
}
uint64_t Address(const CCode* code) { return code ? reinterpret_cast<uintptr_t>(code->m_pByteCode) : 0; }
}  // namespace

// Sections follow each other in a fixed order, each behind its tag. Writing them also settles
// g_memberIdLimit, which decides how later instance records name their variables.
void WriteGameData(DebugWriter& w) {
  const DebuggerHost& host = Debug_Host();
  w.U32(Tag("VER_"));
  w.U32(17);
  w.U32(0);

  w.U32(Tag("CODE"));
  const size_t codeAt = w.Placeholder();
  uint32_t codes = 0;
  for (CCode* code = Code_FirstObject(); code; code = code->m_pNext) {
    w.U32(static_cast<uint32_t>(code->m_index));
    w.String(code->m_name);
    ++codes;
  }
  w.Patch(codeAt, codes);
  DiagnosticConsole.Output("%d code buffers added (%d)\n", static_cast<int>(codes), Code_ObjectCount());

  w.U32(Tag("OBJ_"));
  const size_t objAt = w.Placeholder();
  if (host.writeObjects) {
    const size_t before = w.Size();
    host.writeObjects(w);
    // The host writes its own count first; move it into the placeholder.
    if (w.Size() >= before + 4) {
      uint32_t count;
      // Example: with the placeholder at 96 the host's count lies at bytes 100 to 103. It is read,
      // those four bytes are removed so the records close up, and the count is patched in at 96.
      std::memcpy(&count, w.Data() + before, 4);
      w.Bytes().erase(w.Bytes().begin() + static_cast<std::ptrdiff_t>(before),
                      w.Bytes().begin() + static_cast<std::ptrdiff_t>(before + 4));
      w.Patch(objAt, count);
    }
  }

  w.U32(Tag("SCRT"));
  const int32_t scripts = Script_GetCount();
  w.U32(static_cast<uint32_t>(scripts > 0 ? scripts : 0));
  for (int32_t i = 0; i < scripts; ++i) {
    CScript* script = Script_GetByIndex(i);
    CCode* code = script ? script->GetCode() : nullptr;
    if (!code || !code->m_pByteCode) {
      // A script without byte code sends this word and its name, with no addresses between.
      w.U32(0xFFFFFFFFu);
    } else {
      // Clearing the top bit keeps a real index from ever equalling the 0xFFFFFFFF marker.
      w.U32(static_cast<uint32_t>(script->m_codeIndex) & 0x7FFFFFFFu);
      w.U64(Address(code));
      w.U64(Address(code));  // scripts enter their code at its start
    }
    w.String(script ? script->m_name : nullptr);
  }

  w.U32(Tag("FUNC"));
  const int32_t functions = Function_Count();
  w.U32(static_cast<uint32_t>(functions));
  for (int32_t i = 0; i < functions; ++i) {
    const char* name = nullptr;
    TRoutine routine = nullptr;
    int32_t argCount = 0;
    Function_GetInfo(i, &name, &routine, &argCount);
    w.String(name);
  }
  const size_t memberAt = w.Placeholder();
  int32_t members = 0;
  // There is no count to ask for, so ids are tried upwards until one has no name. The bound of
  // 1048576 ends the loop in any case.
  for (; members < (1 << 20); ++members) {
    const char* name = Code_Variable_GetName(kMemberIdBase + members);
    if (!name || std::strcmp(name, "<unknown variable>") == 0) break;
    w.S32(kMemberIdBase + members);
    w.String(name);
  }
  w.Patch(memberAt, static_cast<uint32_t>(members));
  // With 300 names sent, ids below kMemberIdBase + 300 may go out as numbers; a variable first
  // named later is beyond the limit.
  g_memberIdLimit = kMemberIdBase + members;

  w.U32(Tag("CCOD"));
  if (host.writeRooms) {
    std::vector<const char*> names;
    // The pointers borrow from the stored strings and are good only while that list stays
    // unchanged, which covers the call below.
    for (const std::string& n : S().instanceNames) names.push_back(n.c_str());
    host.writeRooms(w, names.data(), static_cast<uint32_t>(names.size()));
  } else {
    w.U32(0);
  }

  w.U32(Tag("TMLN"));
  if (host.writeTimelines) host.writeTimelines(w);
  else w.U32(0);
}

}  // namespace debugger

// Writes the count, then id and value for each variable that is set. An id the debugger was not
// told is replaced by -1 and the name, so the receiver must check for -1 before reading the value.
void Debug_WriteInstanceVariables(ZQObjectBase* object, DebugWriter& w) {
  const size_t at = w.Placeholder();
  if (!object || !object->m_pMembers) return;
  uint32_t count = 0;
  object->m_pMembers->ForEach([&](const CMemberMap::Element& e) {
    if (!e.value || RValue_GetKind(e.value) == VALUE_UNSET) return;
    if (e.key < debugger::g_memberIdLimit) {
      w.S32(e.key);
    } else {
      w.S32(-1);
      w.String(Code_Variable_GetName(e.key));
    }
    debugger::WriteRValue(w, e.value);
    ++count;
  });
  w.Patch(at, count);
}

void Debug_WriteValue(DebugWriter& w, const RValue* v) { debugger::WriteRValue(w, v); }
