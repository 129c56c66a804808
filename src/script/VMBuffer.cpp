// Byte-code buffers: preparation (a handler per instruction), the listing, and source lines.
#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/containers/HashMap.h"
#include "runtime/memory/MemoryManager.h"
#include "script/Code.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/VMInternal.h"
#include "script/VariableNames.h"

using namespace vm;

namespace {

// Lives for the whole run: buffers of static code objects unregister during exit.
CHashMap<const void*, VMBuffer*>& PreparedMap() {
  // The key is the address of the code bytes, not their content, and the value is the buffer that
  // built the tables. Two buffers therefore share only when they point at the same memory.
  static auto* map = new CHashMap<const void*, VMBuffer*>(8);
  return *map;
}

// Handler slot of an instruction word.
VMHandler HandlerFor(uint32_t op, bool hasOperand, const uint8_t* operand) {
  // The low five bits of the opcode choose the slot, so opcodes that differ in the upper three
  // bits share one: pop (0x45) and popv (0x05) both land in slot 5. The tests below look at more
  // of the word to tell such cases apart.
  const int slot = static_cast<int>((op >> 24) & 31);
  if (slot == 5 && T1(op) == VMT_VAR && T2(op) == VMT_VAR && Imm(op) == -7 && hasOperand) return VM_PopLocalFast;
  // 0x52 holds both type fields at once: 2 (int) as the first type in the low half, 5 (var) as the
  // second in the high half.
  if (slot == 7 && ((op >> 16) & 0xFF) == 0x52 && Nibble(op) == 0) return DoConvIntToVar;
  if (slot == 25 && T1(op) == VMT_INT && hasOperand) {
    const int32_t index = Rd<int32_t>(operand);
    // The callable index is fixed in the code, so the kind of call is settled once here instead of
    // on each run. Indexes outside both ranges go to the general DoCall.
    if (index >= 0 && index < kScriptIndexBase) return DoCallBuiltin;
    if (index >= kScriptIndexBase && index <= kExtensionIndexBase && index != 499999) return DoCallScript;
    return DoCall;
  }
  if ((op >> 24) == 0xFF) return DoPopNull;
  return g_dispatch[slot];
}

// The first type decides the operand width: a push.d takes 4 + 8 = 12 bytes, a push.b 4 + 4 = 8.
// Each walk over the code steps by this size, so it must agree with what the handlers consume.
int32_t InstructionSize(uint32_t op) { return 4 + (HasOperand(op) ? OperandWidth(T1(op)) : 0); }

bool RealOrVar(int type) { return type == VMT_DOUBLE || type == VMT_VAR; }

// The fast loop's form of a whole instruction at offset o; branches are decided later, once
// every instruction start is known.
FastKind FastKindFor(uint32_t op, const uint8_t* operand, VMHandler handler) {
  const int32_t size = InstructionSize(op);
  const int t1 = T1(op), t2 = T2(op);
  const uint32_t opcode = op >> 24;
  // One form serves several types because a push here is a plain copy of 8 or 4 operand bytes,
  // whatever they mean.
  if (handler == Push && HasOperand(op)) {
    if ((t1 == VMT_DOUBLE || t1 == VMT_LONG) && size == 12) return kFastPush8;
    if ((t1 == VMT_FLOAT || t1 == VMT_INT || t1 == VMT_BOOL) && size == 8) return kFastPush4;
  }
  if ((handler == Push && t1 == VMT_INT16 && size == 4) || (handler == DoPushInt16 && size == 4)) return kFastPushImm;
  if (handler == DoPushLocal && size == 8) return kFastPushLocal;
  // Plain local operands: a slot of scope -7 named in the word, no index on the stack.
  const bool plainLocal = size == 8 && t1 == VMT_VAR && Imm(op) == -7 && HasOperand(op) &&
                          (Rd<uint32_t>(operand) & 0xF0000000u) == 0xA0000000u;
  // The operand's top four bits must be 0xA, as in 0xA0000005 for slot 5. Other reference forms,
  // such as array accesses, keep the table handler.
  if (handler == Push && plainLocal) return kFastPushVarLocal;
  if (handler == VM_PopLocalFast && plainLocal && t2 == VMT_VAR) return kFastPopLocal;
  // The forms below are bare four-byte words, so an instruction that carries an operand leaves
  // here.
  if (size != 4) return kFastNone;
  if (handler == DoConvIntToVar) return kFastConvIV;
  if (handler == DoConv && Nibble(op) == 0) {
    if (t1 == VMT_DOUBLE && t2 == VMT_VAR) return kFastConvDV;
    if (t1 == VMT_BOOL && t2 == VMT_VAR) return kFastConvBV;
    if (t1 == VMT_VAR && t2 == VMT_BOOL) return kFastConvVB;
    if (t1 == VMT_VAR && t2 == VMT_DOUBLE) return kFastConvVD;
  }
  // Arithmetic has a fast form just for double and var operands. An int or string operand, or a
  // nibble other than 0, stays with the handler.
  if (Nibble(op) == 0 && RealOrVar(t1) && RealOrVar(t2)) {
    if (handler == DoAdd) return kFastAdd;
    if (handler == DoSub) return kFastSub;
    if (handler == DoMul) return kFastMul;
    if (handler == DoDiv) return kFastDiv;
  }
  if (handler == DoSet && Nibble(op) >= 1 && Nibble(op) <= 6 && RealOrVar(t1) && RealOrVar(t2)) return kFastCompare;
  // The handler alone does not prove the opcode, since 0x36 shares slot 22 with b (0xB6).
  // Requiring both 0x80 and 0x20 keeps such words out.
  if ((opcode & 0xA0u) == 0xA0u) {
    if (handler == DoBranch) return kFastBranch;
    if (handler == DoBranchTrue) return kFastBranchTrue;
    if (handler == DoBranchFalse) return kFastBranchFalse;
  }
  if (handler == DoPopNull && opcode != 0xFF) {
    // The forms differ by how much stack the value takes: 8 bytes, 4 bytes, or a whole 16-byte
    // var.
    if (t1 == VMT_DOUBLE || t1 == VMT_LONG) return kFastPopz8;
    if (t1 == VMT_FLOAT || t1 == VMT_INT || t1 == VMT_BOOL) return kFastPopz4;
    if (t1 == VMT_VAR) return kFastPopzV;
  }
  return kFastNone;
}

bool IsBranchKind(uint8_t kind) { return kind == kFastBranch || kind == kFastBranchTrue || kind == kFastBranchFalse; }

}  // namespace

// The size is cut to whole code words, so 10 becomes 8 and a negative size becomes 0. With
// ownsBytes set, the bytes must come from MemAlloc, because the destructor hands them to MemFree.
// The tables stay null until VMBuffer_Prepare runs.
VMBuffer::VMBuffer(const uint8_t* bytes, int32_t size, bool ownsBytes)
    : m_size(size < 0 ? 0 : size & ~3), m_pBytes(bytes), m_ownsBytes(ownsBytes) {}

VMBuffer::~VMBuffer() {
  // This must come before the bytes are freed: the map is keyed by their address, and a later
  // allocation at the same address would otherwise find the old entry.
  Unregister();
  if (m_ownsBytes) MemFree(const_cast<uint8_t*>(m_pBytes));
}

void VMBuffer::Unregister() {
  // The tables belong to the buffer registered in the map, and that one alone frees them. A
  // sharing buffer just drops its pointers. Sharers must not use their tables once the registered
  // buffer has gone through here.
  VMBuffer** owner = PreparedMap().FindValue(m_pBytes);
  if (owner && *owner == this) {
    PreparedMap().Remove(m_pBytes);
    MemFree(m_pHandlers);
    MemFree(m_pWordIndex);
    MemFree(m_pFastKinds);
  }
  m_pHandlers = nullptr;
  m_pWordIndex = nullptr;
  m_pFastKinds = nullptr;
}

// Works in three passes: count the instructions to size the handler table, fill the tables, then
// decide which branches the fast loop may take. A second call on a prepared buffer returns at
// once.
void VMBuffer_Prepare(VMBuffer* buffer) {
  if (!buffer || buffer->m_pHandlers) return;
  // The tables were sized from the first buffer's m_size, so a sharer is expected to cover the
  // same code. It copies the pointers and leaves m_ownsTables false.
  if (VMBuffer** other = PreparedMap().FindValue(buffer->m_pBytes)) {
    buffer->m_pHandlers = (*other)->m_pHandlers;
    buffer->m_pWordIndex = (*other)->m_pWordIndex;
    buffer->m_pFastKinds = (*other)->m_pFastKinds;
    buffer->m_localCount = (*other)->m_localCount;
    return;
  }
  PreparedMap().Insert(buffer->m_pBytes, buffer);
  const uint8_t* code = buffer->m_pBytes;
  const int32_t size = buffer->m_size;
  int32_t count = 0;
  // An instruction whose operand is cut off by the end still counts as one, which matches the
  // second pass below.
  for (int32_t o = 0; o < size; o += InstructionSize(Rd<uint32_t>(code + o))) ++count;
  buffer->m_pHandlers = static_cast<VMHandler*>(
      MemAlloc(sizeof(VMHandler) * static_cast<size_t>(count + 1), "Files/Code/VM_Buffer", __LINE__, true));
  // One entry more than the code has words, so that the offset just past the end has an entry too.
  // It keeps -1, as no instruction starts there.
  const size_t words = static_cast<size_t>(size / 4 + 1);
  buffer->m_pWordIndex = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * words, "Files/Code/VM_Buffer", __LINE__, false));
  for (size_t w = 0; w < words; ++w) buffer->m_pWordIndex[w] = -1;
  buffer->m_pFastKinds = static_cast<uint8_t*>(MemAlloc(words, "Files/Code/VM_Buffer", __LINE__, true));
  int32_t locals = 0;
  int32_t n = 0;
  for (int32_t o = 0; o < size;) {
    const uint32_t op = Rd<uint32_t>(code + o);
    const int32_t step = InstructionSize(op);
    // Four operand bytes are enough for this test, because the code below reads no more than a
    // 32-bit word of the operand.
    const bool hasOperand = HasOperand(op) && o + 8 <= size;
    buffer->m_pWordIndex[o / 4] = n;
    // A last instruction that does not fit becomes DoIllegal, so running it cannot read an operand
    // beyond the buffer.
    buffer->m_pHandlers[n] = o + step <= size ? HandlerFor(op, hasOperand, code + o + 4) : DoIllegal;
    if (o + step <= size && op < 0xFF000000u)
      buffer->m_pFastKinds[o / 4] = FastKindFor(op, code + o + 4, buffer->m_pHandlers[n]);
    // Locals the code names: push.l, and pushes and pops of scope -7.
    if (hasOperand && T1(op) == VMT_VAR) {
      // The low 27 bits are the slot number. A pop.v.v to -7:2 names slot 2 and raises the count
      // to 3. push.l needs no scope check because its opcode already means a local, and slots from
      // 65536 up do not raise the count.
      const uint32_t operand = Rd<uint32_t>(code + o + 4);
      const uint32_t opcode = op >> 24;
      if (opcode == 0xC1 || ((opcode == 0xC0 || opcode == 0x45) && Imm(op) == -7 && (operand & 0x20000000u))) {
        const int32_t slot = static_cast<int32_t>(operand & 0x07FFFFFFu);
        if (slot + 1 > locals && slot < 65536) locals = slot + 1;
      }
    }
    ++n;
    o += step;
  }
  // A branch runs in the fast loop only when its target is a valid position.
  for (int32_t o = 0; o < size; o += 4) {
    if (!IsBranchKind(buffer->m_pFastKinds[o / 4])) continue;
    // Branch offsets count code words from the branch itself: offset 1 at 0x38 leads to 0x3c. A
    // target on an operand word has -1 in the word map and loses the fast form; a target equal to
    // size is accepted.
    const int32_t target = o + BranchOffset(Rd<uint32_t>(code + o)) * 4;
    if (target < 0 || target > size || (target < size && buffer->m_pWordIndex[target / 4] < 0))
      buffer->m_pFastKinds[o / 4] = kFastNone;
  }
  // n now equals count, so this fills the spare entry, and execution that falls off the last
  // instruction meets DoIllegal.
  buffer->m_pHandlers[n] = DoIllegal;
  buffer->m_localCount = locals;
  buffer->m_ownsTables = true;
}

// Gives null for a code object without byte code. The new buffer borrows the code object's bytes,
// which must stay in place, and it is not yet prepared: a caller that needs the tables runs
// VMBuffer_Prepare first.
VMBuffer* VMBuffer_OfCode(CCode* code) {
  if (!code || !code->m_pByteCode || code->m_byteCodeLength == 0) return nullptr;
  if (!code->m_pVMBuffer)
    code->m_pVMBuffer = new VMBuffer(code->m_pByteCode, static_cast<int32_t>(code->m_byteCodeLength), false);
  return code->m_pVMBuffer;
}

void VMBuffer_Delete(VMBuffer* buffer) { delete buffer; }

// ---------------------------------------------------------------- listing

int32_t VM_OperandSize(int32_t type) {
  // Strings and variables take 4 bytes because the operand is an index or a reference word. An
  // int16 sits inside the instruction word itself and so takes 0.
  switch (type) {
    case 0: case 3: return 8;
    case 1: case 2: case 4: case 5: case 6: return 4;
    default: return 0;
  }
}

const char* VM_OpcodeName(uint32_t op) {
  const uint32_t opcode = op >> 24;
  switch (opcode) {
    case 5: return "popv";
    case 7: return "conv";
    case 8: return "mul";
    case 9: return "div";
    case 10: return "rem";
    case 11: return "mod";
    case 12: return "add";
    case 13: return "sub";
    case 14: return "and";
    case 15: return "or";
    case 16: return "xor";
    case 17: return "neg";
    case 18: return "not";
    case 19: return "shl";
    case 20: return "shr";
    case 21: return "set";
    case 69: return "pop";
    case 128: return "pushv";
    case 132: return "push.i";
    case 134: return "dup";
    case 153: case 217: return "call";
    case 156: return "ret";
    case 157: return "exit";
    case 158: return "popz";
    case 182: return "b";
    case 183: return "bt";
    case 184: return "bf";
    case 186: return "pushenv";
    case 187: return "popenv";
    case 192: return "push";
    case 193: return "push.l";
    case 194: return "push.g";
    case 195: return "push.b";
    case 255:
      // Opcode 255 is a family told apart by the low 16 bits read as a signed number: 0xFF0FFFFF
      // ends in 0xFFFF, which is -1, chkindex.
      switch (static_cast<int16_t>(op & 0xFFFF)) {
        case -11: return "pushref";
        case -10: return "isnullish";
        case -9: return "restorearef";
        case -8: return "savearef";
        case -7: return "setstatic";
        case -6: return "isstaticok";
        case -5: return "setowner";
        case -4: return "pushac";
        case -3: return "popaf";
        case -2: return "pushaf";
        case -1: return "chkindex";
        default: return "break";
      }
    default: return "unknown";
  }
}

namespace {

// Indexed by a 4-bit type, so 16 entries cover every value; the unassigned types 10 to 14 print
// nothing.
const char* const kSuffix[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds", ".~", ".u", "", "", "", "", "", ".e"};

// A growable text from the system allocator.
struct TextBuilder {
  char* bytes = nullptr;
  int32_t capacity = 0;
  int32_t used = 0;
  ~TextBuilder() { std::free(bytes); }
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

void TextBuilder::Printf(const char* format, ...) {
  char piece[4096];
  va_list args;
  va_start(args, format);
  const int len = std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, so a longer piece is counted as the
  // 4095 characters that were kept, and an error as 0.
  const int32_t n = len < 0 ? 0 : (len >= static_cast<int>(sizeof piece) ? static_cast<int32_t>(sizeof piece) - 1 : len);
  if (n + 1 > capacity - used - 1) {
    const int32_t request = n + 1;
    // Grows by half, or by more when one piece needs it. The first piece of a listing line has 22
    // characters, so request is 23 and the capacity becomes 34.
    int32_t grown = (capacity ? capacity : request) * 3 / 2;
    if (grown < used + request) grown = (used + request) * 3 / 2;
    auto* b = static_cast<char*>(std::malloc(static_cast<size_t>(grown)));
    // Out of memory drops this piece and leaves the text gathered so far intact and terminated.
    if (!b) return;
    if (bytes) std::memcpy(b, bytes, static_cast<size_t>(used));
    std::free(bytes);
    bytes = b;
    capacity = grown;
  }
  std::memcpy(bytes + used, piece, static_cast<size_t>(n));
  used += n;
  bytes[used] = 0;
}

}  // namespace

namespace {

// One line; an operand that would run past limit (the buffer's end) is not read.
int32_t Disassemble(const uint8_t* code, int32_t offset, int32_t limit, tagIConsole* console) {
  const uint32_t op = Rd<uint32_t>(code + offset);
  const uint32_t opcode = op >> 24;
  const int t1 = T1(op), t2 = T2(op);
  const int32_t size = InstructionSize(op);
  const bool whole = offset + size <= limit;
  TextBuilder t;
  t.Printf("[%08x] %08x : ", static_cast<uint32_t>(offset), op);
  int width = 0;
  for (int32_t i = 0; i < (whole ? size : 4); ++i, width += 2) t.Printf("%02x", code[offset + i]);
  // The longest instruction is 12 bytes, or 24 hex digits, so a width of 25 leaves at least one
  // space before the name.
  for (; width < 25; ++width) t.Printf(" ");
  const char* name = VM_OpcodeName(op);
  t.Printf("%s", name);
  int field = static_cast<int>(std::strlen(name));
  // Bits 0x80 and 0x20 decide how many types are shown: one for push (0xC0), two for conv (0x07),
  // none for branches such as bf (0xB8).
  if ((opcode & 0x80) && !(opcode & 0x20)) {
    t.Printf("%s", kSuffix[t1]);
    field += 2;
  } else if (!(opcode & 0x80) && !(opcode & 0x20)) {
    t.Printf("%s%s", kSuffix[t1], kSuffix[t2]);
    field += 4;
  }
  for (; field < 10; ++field) t.Printf(" ");
  const uint8_t* operand = code + offset + 4;
  if (opcode == 0x84) {
    t.Printf("%d", Imm(op));
  } else if (HasOperand(op) && whole) {
    switch (t1) {
      case 0: t.Printf("%f", Rd<double>(operand)); break;
      case 1: t.Printf("%f", static_cast<double>(Rd<float>(operand))); break;
      case 2: {
        const int32_t v = Rd<int32_t>(operand);
        // Just call with opcode 217 and an index in the builtin range gets a name; other int
        // operands are printed as numbers.
        const BuiltinFunctionEntry* e = opcode == 217 && v >= 0 && v < kScriptIndexBase ? Function_Entry(v) : nullptr;
        if (e && e->name)
          t.Printf("%s", e->name);
        else
          t.Printf("%d", v);
        break;
      }
      case 3: t.Printf("%" PRId64, Rd<int64_t>(operand)); break;
      case 4: t.Printf("%s", Rd<int32_t>(operand) == 1 ? "true" : "false"); break;
      case 5: {
        // Bit 0x20000000 marks a reference whose low 27 bits are a variable number: 0xA0000005
        // prints the name of variable 5, while 0x00000005 prints $unknown$.
        const uint32_t ref = Rd<uint32_t>(operand);
        if (ref & 0x20000000u)
          t.Printf("$%s$", Code_Variable_GetName(static_cast<int32_t>(ref & 0x07FFFFFFu)));
        else
          t.Printf("$unknown$");
        break;
      }
      case 6: {
        const char* s = GameString(Rd<int32_t>(operand));
        t.Printf("\"%s\"", s ? s : "");
        break;
      }
      case 7: t.Printf("\"\""); break;
      case 15: t.Printf("%d", Imm(op)); break;
      default: break;
    }
  } else if (!HasOperand(op) && (opcode & 0x20)) {
    t.Printf("0x%08x", static_cast<uint32_t>(offset + BranchOffset(op) * 4));
  }
  t.Printf("\n");
  if (console && t.bytes) console->Output("%s", t.bytes);
  // The result can lie past limit after a cut-off instruction; the loop in VM_Disassemble then
  // ends.
  return offset + size;
}

}  // namespace

int32_t VM_DisassembleInstruction(const char*, const uint8_t* code, int32_t offset, tagIConsole* console) {
  // With no buffer size to check against, the cut-off test is switched off, so the caller must
  // make sure the whole instruction is readable.
  return Disassemble(code, offset, INT32_MAX, console);
}

void VM_Disassemble(const char*, const VMBuffer* buffer, tagIConsole* console) {
  if (!buffer) return;
  for (int32_t o = 0; o + 4 <= buffer->m_size;) o = Disassemble(buffer->m_pBytes, o, buffer->m_size, console);
}

// ---------------------------------------------------------------- source lines

namespace {

struct LineRecord {
  int32_t position;
  int32_t line;
  std::shared_ptr<std::string> file;
};
using LineMap = std::vector<LineRecord>;

std::unordered_map<const char*, LineMap>& LineMaps() {
  static auto* maps = new std::unordered_map<const char*, LineMap>();
  return *maps;
}

// Decodes one UTF-8 code point; the next byte.
const char* NextCodePoint(const char* p, uint32_t* cp) {
  const auto c = static_cast<unsigned char>(*p);
  // The lead byte gives the number of continuation bytes. A stray continuation byte or an invalid
  // lead counts as one code point of its own.
  int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 0;
  uint32_t v = extra == 0 ? c : c & (0x3Fu >> extra);
  ++p;
  // Stops at the first byte that is not a continuation, the terminator included, so a sequence cut
  // short does not run past the text. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
  for (; extra > 0 && (static_cast<unsigned char>(*p) & 0xC0) == 0x80; --extra, ++p) v = (v << 6) | (*p & 0x3F);
  *cp = v;
  return p;
}

const LineMap& LineMapOf(const char* source) {
  auto it = LineMaps().find(source);
  if (it != LineMaps().end()) return it->second;
  LineMap map;
  // Covers the positions before the first newline. Each later record starts at the position of a
  // newline and holds the number of the line after it.
  map.push_back(LineRecord{0, 1, nullptr});
  int32_t a = 1;
  int32_t index = 0;
  std::shared_ptr<std::string> file;
  for (const char* p = source; *p; ++index) {
    uint32_t cp;
    p = NextCodePoint(p, &cp);
    if (cp != '\n') continue;
    if (std::strncmp(p, "#line ", 6) == 0) {
      const char* q = p + 6;
      while (*q == ' ') ++q;
      const char* e = q;
      while (*e && *e != ' ' && *e != '\n') ++e;
      const char* num = e;
      while (*num == ' ') ++num;
      if (*num >= '0' && *num <= '9') {
        file = std::make_shared<std::string>(q, static_cast<size_t>(e - q));
        // One less than the number given, because the record below stores a + 1: "#line x 10" sets
        // a to 9, and the directive's own line becomes 10.
        a = std::atoi(num) - 1;
      }
    }
    map.push_back(LineRecord{index, a + 1, file});
    ++a;
  }
  // The closing record marks the end of the text as an upper bound for the search. It has no file,
  // so lookups at or past the end step back to the record before it.
  map.push_back(LineRecord{index, a, nullptr});
  // References into an unordered_map survive later insertions, so the result stays valid until
  // Code_ForgetLineMaps clears the maps.
  return LineMaps().emplace(source, std::move(map)).first->second;
}

int32_t CodePointCount(const char* s) {
  int32_t n = 0;
  for (uint32_t cp; *s; ++n) s = NextCodePoint(s, &cp);
  return n;
}

}  // namespace

void Code_ForgetLineMaps() { LineMaps().clear(); }

const VMLineEntry* Code_FindLineEntry(const VMLineEntry* table, int32_t count, int32_t codeOffset) {
  if (!table || count <= 0 || table[0].codeOffset > codeOffset) return nullptr;
  const VMLineEntry* found = nullptr;
  // The table is sorted, so the scan can stop at the first entry beyond the offset; the last one
  // passed covers it.
  for (int32_t i = 0; i < count && table[i].codeOffset <= codeOffset; ++i) found = &table[i];
  return found;
}

int32_t Code_GetLineNumber(const VMLineEntry* entry, const char* source, char** fileName) {
  if (fileName) *fileName = nullptr;
  if (!entry || !source) return -1;
  const LineMap& map = LineMapOf(source);
  const int32_t pos = entry->sourcePosition;
  size_t lo = 0, hi = map.size() - 1;  // find r with r.position <= pos < next.position
  if (pos < map[0].position) return -1;
  if (pos >= map[hi].position) {
    lo = hi > 0 ? hi - 1 : 0;  // the end of the text: its last line
  } else {
    // Keeps map[lo].position <= pos < map[hi].position. With positions 0, 5, 24, 31, 37 and pos
    // 26, lo moves to 2, then hi to 3, and record 2 is the answer.
    while (hi - lo > 1) {
      const size_t mid = (lo + hi) / 2;
      if (map[mid].position <= pos)
        lo = mid;
      else
        hi = mid;
    }
  }
  // Several records may share a position (a newline at the very start); take the last one.
  const LineRecord& r = map[lo];
  if (fileName && r.file) *fileName = MemStrDup(r.file->c_str());
  return r.line;
}

const char* Code_GetSourceLine(const VMLineEntry* entry, const char* source) {
  // The result lives in this one buffer, so the next call overwrites it, and a line is cut at 255
  // bytes.
  static char line[256];
  if (!entry || !source) return "<unknown source line>";
  int32_t pos = entry->sourcePosition;
  const int32_t count = CodePointCount(source);
  // A position beyond the text moves to its last code point. For an empty text the count is 0, pos
  // goes to -1 and then to 0, and the result is an empty line.
  if (pos > count - 1) pos = count - 1;
  if (pos < 0) pos = 0;
  const char* p = source;
  const char* lineStart = source;
  for (int32_t i = 0; i < pos && *p; ++i) {
    uint32_t cp;
    p = NextCodePoint(p, &cp);
    if (cp == '\n') lineStart = p;
  }
  if (*p == '\n' && p > source && pos > 0) {
    // The position is the newline itself: it belongs to the line it ends.
  }
  size_t n = 0;
  for (const char* q = lineStart; *q && *q != '\n' && n < sizeof line - 1; ++q) line[n++] = *q;
  line[n] = 0;
  return line;
}
