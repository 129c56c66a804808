/*
 * Pins down the byte buffers' behaviour to exact bytes, positions, used sizes and return codes. A
 * case usually builds a fresh buffer through Make, passes values in and out through the owning
 * Value wrapper, then inspects the block with Bytes or Data() and the public fields. Storing
 * through Data() moves neither m_position nor m_usedSize, so tests set the used size by hand where
 * they need the block to count as written. The only state the cases share is g_console together
 * with the console sink, which one test installs and removes again.
 */
#include "library/buffer/IBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "library/LibraryConsole.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"

namespace ibuffer_test {
namespace {

// At namespace scope because the sink lambda captures nothing and could not reach a local string.
std::string g_console;

// Owns one RValue and destroys it at scope end, so a string result is released even when an ASSERT
// leaves the test early. Copying is deleted because two wrappers would destroy the same value.
struct Value {
  RValue v;
  explicit Value(double d) { RValue_SetReal(&v, d); }
  explicit Value(const char* s) { RValue_ConstructString(&v, s); }
  Value() { RValue_SetUndefined(&v); }
  ~Value() { RValue_Destroy(&v); }
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  // Overloaded so that &v on a wrapper gives the const RValue* that Write, Poke, Fill and
  // RValue_GetKind take. Output parameters need a mutable pointer and go through Ptr(). Inside
  // this class &v is still the plain address of the member.
  const RValue* operator&() const { return &v; }
  RValue* Ptr() { return &v; }
  // The marker text makes a wrong kind show up as a failed comparison instead of following
  // m_pString on a value that holds no string.
  std::string Str() const { return RValue_GetKind(&v) == VALUE_STRING ? v.m_pString->Text() : "<not a string>"; }
};

// The class has to match the kind: the byte-only rules live in the overrides of Buffer_Fast, not
// in the kind number. The other kinds share Buffer_Standard.
std::unique_ptr<IBuffer> Make(int32_t size, int32_t kind, int32_t align) {
  if (kind == eBuffer_Fast) return std::make_unique<Buffer_Fast>(size, kind, align);
  return std::make_unique<Buffer_Standard>(size, kind, align);
}

int32_t WriteReal(IBuffer* b, int32_t type, double d) {
  Value v(d);
  return b->Write(type, &v);
}

// Does no range check of its own, so from and from + n must stay inside the block.
std::vector<uint8_t> Bytes(const IBuffer* b, int32_t from, int32_t n) {
  return std::vector<uint8_t>(b->Data() + from, b->Data() + from + n);
}

TEST(IBuffer, ConstructionAndAlignedStart) {
  // Covers both clamps and the rounding up: 0 becomes 1, 3 becomes 4, 5 becomes 8, 100 becomes 128
  // and 5000 is cut to 1024.
  for (int32_t req : {0, 1, 2, 3, 5, 16, 100, 1024, 5000}) {
    auto b = Make(10, eBuffer_Fixed, req);
    const int32_t a = b->m_alignment;
    // Clearing the lowest set bit leaves zero only for a power of two or for zero itself; the
    // lower bound on the next line rules out zero.
    EXPECT_EQ(a & (a - 1), 0) << req;
    EXPECT_GE(a, req < 1 ? 1 : (req > 1024 ? 1024 : req));
    EXPECT_LE(a, 1024);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b->Data()) % static_cast<uintptr_t>(a), 0u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(b->Data()[i], 0);
  }
  Buffer_Standard empty;
  EXPECT_EQ(empty.m_size, 0);
  EXPECT_EQ(empty.m_kind, eBuffer_Grow);
  EXPECT_EQ(empty.m_alignment, 1);
  EXPECT_EQ(WriteReal(&empty, eBuffer_U8, 9), 0);
  // One byte is stored, but growth from nothing starts at 4, not at the size needed.
  EXPECT_EQ(empty.m_size, 4);
}

// Each type written and read back, with its exact little-endian bytes.
TEST(IBuffer, TypedValuesAreLittleEndianAndReadBackAsTheTableSays) {
  struct Case {
    int32_t type;
    double in;
    std::vector<uint8_t> bytes;
    uint32_t kind;
    double out;
  };
  // 300 is 0x12C, so a U8 keeps only 0x2C, which is 44. U32 reads back as VALUE_INT64 because
  // 4000000000 does not fit a signed 32-bit integer. 1099511627776 is 2 to the power 40, which
  // sets only the lowest bit of byte 5.
  const Case cases[] = {
      {eBuffer_U8, 300, {0x2C}, VALUE_INT32, 44},
      {eBuffer_S8, -2, {0xFE}, VALUE_INT32, -2},
      {eBuffer_U16, 0xABCD, {0xCD, 0xAB}, VALUE_INT32, 0xABCD},
      {eBuffer_S16, -2, {0xFE, 0xFF}, VALUE_INT32, -2},
      {eBuffer_U32, 4000000000.0, {0x00, 0x28, 0x6B, 0xEE}, VALUE_INT64, 4000000000.0},
      {eBuffer_S32, -123456, {0xC0, 0x1D, 0xFE, 0xFF}, VALUE_INT32, -123456},
      {eBuffer_F16, 1.5, {0x00, 0x3E}, VALUE_REAL, 1.5},
      {eBuffer_F32, 0.25, {0x00, 0x00, 0x80, 0x3E}, VALUE_REAL, 0.25},
      {eBuffer_F64, 1.0, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, VALUE_REAL, 1.0},
      {eBuffer_Bool, 1, {0x01}, VALUE_INT32, 1},
      {eBuffer_U64, 1099511627776.0, {0, 0, 0, 0, 0, 1, 0, 0}, VALUE_INT64, 1099511627776.0},
  };
  for (const Case& c : cases) {
    auto b = Make(16, eBuffer_Fixed, 1);
    ASSERT_EQ(WriteReal(b.get(), c.type, c.in), 0) << c.type;
    // Position and used size equal the bare type size only because the alignment is 1 and no
    // padding comes in.
    EXPECT_EQ(b->m_position, Buffer_TypeSize(c.type));
    EXPECT_EQ(b->m_usedSize, Buffer_TypeSize(c.type));
    EXPECT_EQ(Bytes(b.get(), 0, static_cast<int32_t>(c.bytes.size())), c.bytes) << c.type;
    b->Seek(eSeek_Start, 0);
    Value out;
    ASSERT_EQ(b->Read(c.type, out.Ptr()), 0);
    EXPECT_EQ(RValue_GetKind(&out), c.kind) << c.type;
    // The number sits in a different member for each kind, so the expected kind picks the one to
    // compare. Going through double loses nothing here, as the table's values are all exact in it.
    const double got = c.kind == VALUE_INT32 ? out.v.m_i32 : c.kind == VALUE_INT64 ? double(out.v.m_i64) : out.v.m_real;
    EXPECT_EQ(got, c.out) << c.type;
    Value peeked;
    b->Peek(0, c.type, peeked.Ptr());
    EXPECT_EQ(RValue_GetKind(&peeked), c.kind);
  }
}

TEST(IBuffer, Int64KeepsAllBitsAndStringsAreCopies) {
  auto b = Make(32, eBuffer_Fixed, 1);
  // Filled in by hand because the double constructor would round: this pattern needs 64
  // significant bits and a double has 53.
  RValue big;
  big.m_i64 = static_cast<int64_t>(0x8123456789ABCDEFull);
  big.m_flags = 0;
  big.m_kind = VALUE_INT64;
  ASSERT_EQ(b->Write(eBuffer_U64, &big), 0);
  Value hi("hi");
  ASSERT_EQ(b->Write(eBuffer_String, &hi), 0);
  // 8 bytes for the integer, then 'h', 'i' and the terminating zero.
  EXPECT_EQ(b->m_position, 11);
  b->Seek(eSeek_Start, 0);
  Value out;
  ASSERT_EQ(b->Read(eBuffer_U64, out.Ptr()), 0);
  EXPECT_EQ(out.v.m_i64, big.m_i64);
  ASSERT_EQ(b->Read(eBuffer_String, out.Ptr()), 0);
  EXPECT_EQ(out.Str(), "hi");
  EXPECT_EQ(b->m_position, 11);
}

TEST(IBuffer, TextWithoutTerminatorRunsOnIntoFollowingBytes) {
  auto b = Make(8, eBuffer_Fixed, 1);
  Value ab("ab"), cd("cdefgh");
  ASSERT_EQ(b->Write(eBuffer_Text, &ab), 0);
  ASSERT_EQ(b->Write(eBuffer_Text, &cd), 0);  // fills the block, no zero anywhere
  b->Seek(eSeek_Start, 0);
  Value out;
  ASSERT_EQ(b->Read(eBuffer_String, out.Ptr()), 0);
  EXPECT_EQ(out.Str(), "abcdefgh");  // stops at the end of the block
  // The read steps over a terminator that is not there: 8 characters plus one gives 9, past the
  // block of 8. The two writes below are refused from that position.
  EXPECT_EQ(b->m_position, 9);
  Value none;
  EXPECT_EQ(b->Write(eBuffer_Text, &ab), -2);
  EXPECT_EQ(b->Write(99, &ab), -2);  // position past the end comes first
  // Back inside the block, so that the type check is reached. 0 and 14 sit just outside the valid
  // types 1 to 13.
  b->Seek(eSeek_Start, 0);
  EXPECT_EQ(b->Write(0, &ab), -1);
  EXPECT_EQ(b->Write(14, &ab), -1);
}

TEST(IBuffer, FixedBufferRefusalsAndAlignment) {
  auto b = Make(8, eBuffer_Fixed, 4);
  b->Seek(eSeek_Start, 6);
  EXPECT_EQ(WriteReal(b.get(), eBuffer_S32, 1), -2);
  // Alignment moves the position from 6 to 8 before the room check, and the refused write does not
  // move it back.
  EXPECT_EQ(b->m_position, 8);
  b->Seek(eSeek_Start, 6);
  Value out;
  b->m_alignment = 1;  // read at 6 unaligned: 4 bytes do not fit
  EXPECT_EQ(b->Read(eBuffer_S32, out.Ptr()), -1);
  EXPECT_EQ(out.v.m_real, -3.0);
  // A preset value shows that a Peek outside the block leaves the output untouched, whereas the
  // failed Read above stored -3.0.
  Value preset(42.0);
  b->Peek(6, eBuffer_S32, preset.Ptr());
  EXPECT_EQ(preset.v.m_real, 42.0);
  b->Peek(-1, eBuffer_U8, preset.Ptr());
  EXPECT_EQ(preset.v.m_real, 42.0);
  // Alignment 4: a byte then an int lands at 4.
  auto c = Make(16, eBuffer_Fixed, 4);
  WriteReal(c.get(), eBuffer_U8, 1);
  WriteReal(c.get(), eBuffer_S32, 7);
  EXPECT_EQ(c->m_position, 8);
  EXPECT_EQ(c->Data()[4], 7);
  EXPECT_EQ(c->m_usedSize, 8);
}

TEST(IBuffer, GrowBufferDoubles) {
  auto b = Make(0, eBuffer_Grow, 1);
  ASSERT_EQ(WriteReal(b.get(), eBuffer_U8, 1), 0);
  EXPECT_EQ(b->m_size, 4);
  Value text("0123456789abcdef");
  ASSERT_EQ(b->Write(eBuffer_Text, &text), 0);
  // Text at position 1 needs 17 bytes, so the size doubles from 4 through 8 and 16 to 32.
  EXPECT_EQ(b->m_size, 32);
  EXPECT_EQ(b->Data()[0], 1);
  EXPECT_EQ(std::memcmp(b->Data() + 1, "0123456789abcdef", 16), 0);

  auto c = Make(8, eBuffer_Grow, 1);
  // Seeking past the end does not grow the block; the write does. Byte 100 needs 101 bytes, so 8
  // doubles up to 128, while the used size rises only to 101.
  c->Seek(eSeek_Start, 100);
  ASSERT_EQ(WriteReal(c.get(), eBuffer_U8, 5), 0);
  EXPECT_EQ(c->m_size, 128);
  EXPECT_EQ(c->Data()[100], 5);
  EXPECT_EQ(c->m_usedSize, 101);
}

TEST(IBuffer, WrapBufferKeepsTheStreamGrid) {
  auto b = Make(10, eBuffer_Wrap, 4);
  // The third value starts at 8 and runs over the end: two bytes land at 8 and 9, two at 0 and 1,
  // overwriting half of the first value.
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(WriteReal(b.get(), eBuffer_S32, 0x01010101 * i), 0);
  EXPECT_EQ(Bytes(b.get(), 0, 10), (std::vector<uint8_t>{3, 3, 1, 1, 2, 2, 2, 2, 3, 3}));
  // The stream is at 12, a multiple of 4, but the block position is 2. The offset of 2 makes up
  // the difference (2 + 2 = 4), so the next value goes to 2 without padding. Without it, alignment
  // would skip to 4.
  EXPECT_EQ(b->m_alignOffset, 2);
  EXPECT_EQ(b->m_position, 2);
  ASSERT_EQ(WriteReal(b.get(), eBuffer_S32, 0x04040404), 0);
  EXPECT_EQ(Bytes(b.get(), 2, 4), (std::vector<uint8_t>{4, 4, 4, 4}));
  EXPECT_EQ(b->m_position, 6);

  auto w = Make(4, eBuffer_Wrap, 1);
  w->Seek(eSeek_Start, 3);
  WriteReal(w.get(), eBuffer_U8, 9);
  // A one-byte write that ends exactly at the end leaves the position at the size, while the
  // two-byte write below, ending at the same place, brings it back to 0.
  EXPECT_EQ(w->m_position, 4);
  w->Seek(eSeek_Start, 2);
  WriteReal(w.get(), eBuffer_U16, 0x0102);
  EXPECT_EQ(w->m_position, 0);
  EXPECT_EQ(w->m_usedSize, 4);

  // Reading across the end wraps too.
  w->Seek(eSeek_Start, 3);
  Value out;
  ASSERT_EQ(w->Read(eBuffer_U16, out.Ptr()), 0);
  // The low byte comes from offset 3 and the high byte from offset 0; the position goes from 5
  // round to 1.
  EXPECT_EQ(out.v.m_i32, 0x0000 | (w->Data()[0] << 8) | w->Data()[3]);
  EXPECT_EQ(w->m_position, 1);

  // Peek takes the offset modulo the size.
  auto p = Make(10, eBuffer_Wrap, 1);
  p->Data()[3] = 77;
  Value peeked;
  p->Peek(13, eBuffer_U8, peeked.Ptr());
  EXPECT_EQ(peeked.v.m_i32, 77);
  // A position far past the end wraps without looping once per size.
  p->Seek(eSeek_Start, 2000000003);
  ASSERT_EQ(p->Read(eBuffer_U8, out.Ptr()), 0);
  EXPECT_EQ(out.v.m_i32, 77);
}

TEST(IBuffer, WrapBufferOfSizeZeroAndNegativeResizeAreHarmless) {
  // Wrapping reduces offsets modulo the size, which is undefined for zero, so the calls here have
  // to turn back before that step.
  auto w = Make(0, eBuffer_Wrap, 4);
  Value out, v(5.0);
  EXPECT_EQ(w->Write(eBuffer_S32, &v), -2);
  EXPECT_EQ(w->Read(eBuffer_S32, out.Ptr()), -1);
  w->Peek(3, eBuffer_U8, out.Ptr());
  w->Poke(3, eBuffer_S32, &v);
  EXPECT_EQ(w->Seek(eSeek_Relative, -5), 0);
  w->Fill(0, 10, eBuffer_U8, &v, -1, true);
  w->GetMD5(out.Ptr(), 0, 10);
  w->GetCRC32(out.Ptr(), 0, 10);
  EXPECT_EQ(out.v.m_real, 4294967295.0);
  EXPECT_EQ(w->WriteBytes("ab", 2, 1), 0);
  char dst[4];
  EXPECT_EQ(w->ReadBytes(dst, 4, 1), 0);
  auto f = Make(16, eBuffer_Fixed, 1);
  f->m_usedSize = 8;
  // The refused resize returns the unchanged used size, 8, and not an error code.
  EXPECT_EQ(f->Resize(-1), 8);
  EXPECT_EQ(f->m_size, 16);
}

TEST(IBuffer, SeekTable) {
  struct Case {
    int32_t kind, size, start, base, offset, want;
  };
  // An offset from the end counts backwards: 3 gives 10 - 3 = 7, and -3 would give 13 but is held
  // at 10. Wrap buffers reduce modulo the size: 2 - 25 = -23 becomes 7, and 27 becomes 7 as well.
  // Fixed buffers stop at 0 below but have no upper limit for start and relative seeks, hence 100
  // and 400. The unknown base 7 leaves the position at 4.
  const Case cases[] = {
      {eBuffer_Fixed, 10, 0, eSeek_End, 3, 7},      {eBuffer_Fixed, 10, 0, eSeek_End, -3, 10},
      {eBuffer_Fixed, 10, 0, eSeek_End, 50, 0},     {eBuffer_Wrap, 10, 2, eSeek_Relative, -25, 7},
      {eBuffer_Wrap, 10, 2, eSeek_Relative, 25, 7}, {eBuffer_Fixed, 10, 2, eSeek_Relative, -25, 0},
      {eBuffer_Fixed, 10, 2, eSeek_Relative, 98, 100}, {eBuffer_Fixed, 10, 0, eSeek_Start, -4, 0},
      {eBuffer_Fixed, 10, 0, eSeek_Start, 400, 400}, {eBuffer_Fixed, 10, 4, 7, 1, 4},
  };
  for (const Case& c : cases) {
    auto b = Make(c.size, c.kind, 1);
    b->m_position = c.start;
    EXPECT_EQ(b->Seek(c.base, c.offset), c.want) << c.kind << " " << c.base << " " << c.offset;
  }
  // Relative seeks in a wrap buffer shift the alignment grid like writes do.
  auto w = Make(10, eBuffer_Wrap, 4);
  // Passing the end once shifts the grid by 10 modulo 4, which is 2. Seeking back from 2 by 4
  // crosses the start to 8 and undoes the shift.
  w->Seek(eSeek_Relative, 12);
  EXPECT_EQ(w->m_position, 2);
  EXPECT_EQ(w->m_alignOffset, 2);
  w->Seek(eSeek_Relative, -4);
  EXPECT_EQ(w->m_position, 8);
  EXPECT_EQ(w->m_alignOffset, 0);
}

TEST(IBuffer, PokeAndPeekLeaveThePositionAlone) {
  auto b = Make(8, eBuffer_Fixed, 4);
  Value v(0x11223344);
  // Poke ignores the buffer's alignment of 4 and stores at offset 1 exactly, raising the used size
  // to 1 + 4 = 5.
  b->Poke(1, eBuffer_S32, &v);
  EXPECT_EQ(b->m_position, 0);
  EXPECT_EQ(b->m_usedSize, 5);
  EXPECT_EQ(Bytes(b.get(), 1, 4), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
  b->Poke(5, eBuffer_S32, &v);  // does not fit: nothing
  EXPECT_EQ(b->m_usedSize, 5);
  // Offset 8 is the first one outside, -1 lies before the block and 14 is no type. None of the
  // three may raise the used size.
  b->Poke(8, eBuffer_U8, &v);
  b->Poke(-1, eBuffer_U8, &v);
  b->Poke(0, 14, &v);
  EXPECT_EQ(b->m_usedSize, 5);
  auto w = Make(4, eBuffer_Wrap, 1);
  w->Poke(3, eBuffer_U16, &v);  // wraps: byte 3 then byte 0
  EXPECT_EQ(w->Data()[3], 0x44);
  EXPECT_EQ(w->Data()[0], 0x33);
  Value out;
  w->Peek(3, eBuffer_U16, out.Ptr());
  EXPECT_EQ(out.v.m_i32, 0x3344);
  b->Peek(0, 0, out.Ptr());  // bad type inside the block: real 0
  EXPECT_EQ(RValue_GetKind(&out), VALUE_REAL);
  EXPECT_EQ(out.v.m_real, 0.0);
}

TEST(IBuffer, ResizeKeepsAndClears) {
  auto b = Make(100, eBuffer_Grow, 1);
  for (int i = 0; i < 100; ++i) b->Data()[i] = static_cast<uint8_t>(i + 1);
  b->m_usedSize = 90;
  b->m_position = 80;
  // Shrinking cuts the used size from 90 to 50 and sends the position, 80 and now outside, to 0.
  EXPECT_EQ(b->Resize(50), 50);
  EXPECT_EQ(b->m_position, 0);
  EXPECT_EQ(b->Data()[49], 50);
  EXPECT_EQ(b->Resize(60), 50);
  // Byte 55 held 56 before the shrink; growing again must show zero there, not the old content.
  // The used size stays at 50.
  EXPECT_EQ(b->Data()[55], 0);
}

TEST(IBuffer, WriteBlockAndRawBytes) {
  auto b = Make(4, eBuffer_Grow, 1);
  EXPECT_EQ(b->WriteBlock(2, "abc", 3), -4);
  ASSERT_EQ(b->WriteBlock(1, "abcdef", 6), 0);
  EXPECT_EQ(b->m_size, 8);  // twice the size beats position + count
  ASSERT_EQ(b->WriteBlock(1, "ghijklmnopq", 11), 0);
  // Position 6 plus 11 is 17, more than twice the size of 8, so this time the exact need decides.
  EXPECT_EQ(b->m_size, 17);
  auto f = Make(4, eBuffer_Wrap, 1);
  // WriteBlock does not wrap even in a wrap buffer: 6 bytes into 4 are refused whole. WriteBytes
  // below takes the same bytes and goes round.
  EXPECT_EQ(f->WriteBlock(1, "abcdef", 6), -2);
  EXPECT_EQ(f->WriteBytes("abcdef", 3, 2), 6);  // wraps while copying
  // 'e' and 'f' overwrite 'a' and 'b'. The read that follows starts at 2, which is why it begins
  // with "cd".
  EXPECT_EQ(std::memcmp(f->Data(), "efcd", 4), 0);
  EXPECT_EQ(f->m_position, 2);
  char out[6] = {};
  EXPECT_EQ(f->ReadBytes(out, 6, 1), 6);
  EXPECT_EQ(std::memcmp(out, "cdefcd", 6), 0);
  auto x = Make(4, eBuffer_Fixed, 1);
  // A fixed buffer takes what fits and returns that count, so a short write is not an error code;
  // a full one returns 0.
  EXPECT_EQ(x->WriteBytes("abcdef", 6, 1), 4);
  EXPECT_EQ(x->WriteBytes("abcdef", 6, 1), 0);
  x->Seek(eSeek_Start, 2);
  EXPECT_EQ(x->ReadBytes(out, 6, 1), 2);
  auto g = Make(0, eBuffer_Grow, 1);
  g->Seek(eSeek_Start, 3);
  EXPECT_EQ(g->WriteBytes("ab", 2, 1), 2);
  // WriteBytes grows to exactly 3 + 2 = 5, without the doubling that Write does.
  EXPECT_EQ(g->m_size, 5);
}

TEST(IBuffer, StringHelpers) {
  auto b = Make(0, eBuffer_Grow, 1);
  EXPECT_EQ(b->WriteString("hello"), 0);
  // The member value must be empty again after the call, or the buffer would go on holding the
  // text.
  EXPECT_EQ(RValue_GetKind(&b->m_scratch), VALUE_UNDEFINED);
  b->Seek(eSeek_Start, 0);
  char* s = b->ReadString();
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "hello");
  MemFree(s);
  b->Seek(eSeek_Start, 100);
  // Null tells a position outside the block apart from an empty string.
  EXPECT_EQ(b->ReadString(), nullptr);
}

TEST(IBuffer, CopyRegion) {
  auto g = Make(0, eBuffer_Grow, 1);
  const uint8_t src[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(IBuffer_CopyRegion(g.get(), src, 10, 0, 10, 6, true, false, false), 16);
  EXPECT_EQ(g->m_size, 16);
  EXPECT_EQ(g->m_usedSize, 16);
  auto w = Make(4, eBuffer_Wrap, 1);
  // With wrapping on both sides, source offset -1 means 9 and destination offset -1 means 3. The
  // result is (3 + 6) modulo 4 = 1. The sixth byte, 5, replaces the 1 already stored at offset 0.
  EXPECT_EQ(IBuffer_CopyRegion(w.get(), src, 10, -1, 6, -1, true, true, true), 1);
  // source from 9: 10,1,2,3,4,5 into 3,0,1,2,3,0
  EXPECT_EQ(Bytes(w.get(), 0, 4), (std::vector<uint8_t>{5, 2, 3, 4}));
  auto f = Make(4, eBuffer_Fixed, 1);
  // A count of -1 from offset 8 leaves two source bytes, but the block has room for one at 3.
  // Allowing growth does not help, since the kind is fixed.
  EXPECT_EQ(IBuffer_CopyRegion(f.get(), src, 10, 8, -1, 3, true, false, false), 4);  // one byte fits
  EXPECT_EQ(f->Data()[3], 9);
  EXPECT_EQ(IBuffer_CopyRegion(f.get(), src, 10, 0, 1, 4, true, false, false), -1);
  EXPECT_EQ(IBuffer_CopyRegion(f.get(), src, 0, 0, 1, 0, true, false, false), -1);
  EXPECT_EQ(IBuffer_CopyRegion(nullptr, src, 10, 0, 1, 0, true, false, false), -1);
  // CopyTo: nothing from an unused source.
  auto a = Make(8, eBuffer_Fixed, 1), d = Make(8, eBuffer_Fixed, 1);
  // Stored directly, so the used size stays 0 and CopyTo treats the source as having nothing to
  // give.
  a->Data()[0] = 5;
  a->CopyTo(0, -1, d.get(), 0);
  EXPECT_EQ(d->Data()[0], 0);
  a->m_usedSize = 1;
  a->CopyTo(0, -1, d.get(), 2);  // the whole size of the source, cut to the room left
  EXPECT_EQ(d->Data()[2], 5);
  EXPECT_EQ(d->m_usedSize, 8);
}

TEST(IBuffer, Fill) {
  auto b = Make(12, eBuffer_Fixed, 4);
  std::memset(b->Data(), 0xEE, 12);
  Value seven(7.0);
  b->Fill(1, 8, eBuffer_U8, &seven, -1, true);
  // The range covers offsets 1 to 8. Alignment puts the values at 4 and 8, and zeroPad clears the
  // gaps 1 to 3 and 5 to 7. Byte 0 and the bytes from 9 on keep 0xEE.
  EXPECT_EQ(Bytes(b.get(), 0, 12), (std::vector<uint8_t>{0xEE, 0, 0, 0, 7, 0, 0, 0, 7, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(b->m_position, 0);
  EXPECT_EQ(b->m_usedSize, 9);
  // A stride: the value cut to it, the rest of each stride padding (left alone here).
  auto s = Make(8, eBuffer_Fixed, 1);
  std::memset(s->Data(), 0xEE, 8);
  Value v(0x0201);
  s->Fill(0, -1, eBuffer_U16, &v, 3, false);
  EXPECT_EQ(Bytes(s.get(), 0, 8), (std::vector<uint8_t>{1, 2, 0xEE, 1, 2, 0xEE, 1, 2}));
  // A value longer than what is left ends the fill.
  auto t = Make(7, eBuffer_Fixed, 1);
  Value big(0x04030201);
  // The second value would need bytes 4 to 7 and the block ends at 6, so no part of it is written
  // and the rest is zeroed.
  t->Fill(0, -1, eBuffer_S32, &big, -1, true);
  EXPECT_EQ(Bytes(t.get(), 0, 7), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 0}));
  // Wrap: the range goes past the end and continues at the start.
  auto w = Make(5, eBuffer_Wrap, 1);
  // Four bytes from 3 land at 3, 4, 0 and 1, so only byte 2 keeps its zero.
  w->Fill(3, 4, eBuffer_U8, &seven, -1, true);
  EXPECT_EQ(Bytes(w.get(), 0, 5), (std::vector<uint8_t>{7, 7, 0, 7, 7}));
  // Outside the block: nothing.
  auto f = Make(4, eBuffer_Fixed, 1);
  f->Fill(4, 4, eBuffer_U8, &seven, -1, true);
  f->Fill(-1, 4, eBuffer_U8, &seven, -1, true);
  f->Fill(0, 4, 0, &seven, -1, true);
  EXPECT_EQ(f->m_usedSize, 0);
  Value empty("");
  f->Fill(0, 4, eBuffer_Text, &empty, -1, true);  // an empty value ends at once
}

TEST(IBuffer, DigestsOverRanges) {
  auto b = Make(3, eBuffer_Fixed, 1);
  std::memcpy(b->Data(), "abc", 3);
  Value out;
  // A size of -1 takes the whole block, not the used part: the used size is still 0 here.
  b->GetMD5(out.Ptr(), 0, -1);
  EXPECT_EQ(out.Str(), "900150983cd24fb0d6963f7d28e17f72");
  b->GetSHA1(out.Ptr(), -5, 100);  // clamped to the block
  EXPECT_EQ(out.Str(), "a9993e364706816aba3e25717850c26c9cd0d89d");
  b->GetCRC32(out.Ptr(), 0, -1);
  // This is the usual CRC-32 of "abc", 891568578, with all bits inverted: the final inversion is
  // not applied. For the same reason an empty range gives the starting value 4294967295.
  EXPECT_EQ(out.v.m_real, 3403398717.0);
  b->GetCRC32(out.Ptr(), 0, 0);
  EXPECT_EQ(out.v.m_real, 4294967295.0);
  // A wrap buffer's range goes round, here twice over "bca".
  auto w = Make(3, eBuffer_Wrap, 1);
  std::memcpy(w->Data(), "abc", 3);
  w->GetMD5(out.Ptr(), -2, 6);
  auto ref = Make(6, eBuffer_Fixed, 1);
  std::memcpy(ref->Data(), "bcabca", 6);
  Value want;
  ref->GetMD5(want.Ptr(), 0, -1);
  EXPECT_EQ(out.Str(), want.Str());
  // On an empty buffer MD5 writes no result, so the preset real survives, while SHA1 below stores
  // the digest of empty input.
  Value untouched(1.0);
  Buffer_Standard empty;
  empty.GetMD5(untouched.Ptr(), 0, -1);
  EXPECT_EQ(RValue_GetKind(&untouched), VALUE_REAL);
  empty.GetSHA1(out.Ptr(), 0, -1);
  EXPECT_EQ(out.Str(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(IBuffer, Base64RoundTrip) {
  auto b = Make(5, eBuffer_Fixed, 1);
  std::memcpy(b->Data(), "hello", 5);
  b->m_usedSize = 5;
  Value out;
  b->Base64Encode(out.Ptr(), 0, -1);
  EXPECT_EQ(out.Str(), "aGVsbG8=");
  b->Base64Encode(out.Ptr(), 1, 2);
  EXPECT_EQ(out.Str(), "ZWw=");
  Buffer_Standard g;
  EXPECT_TRUE(g.Base64Decode("aGVsbG8=", 0, -1));
  EXPECT_EQ(g.m_size, 5);
  EXPECT_EQ(std::memcmp(g.Data(), "hello", 5), 0);
  EXPECT_FALSE(g.Base64Decode("", 0, -1));
  // A lone padding sign decodes to no bytes, which is reported as failure, as is a null text.
  EXPECT_FALSE(g.Base64Decode("=", 0, -1));
  EXPECT_FALSE(g.Base64Decode(nullptr, 0, -1));
}

TEST(IBuffer, CompressAndDecompress) {
  auto b = Make(1000, eBuffer_Fixed, 1);
  // A short repeating pattern, so that the compressed size is sure to come out below 1000.
  for (int i = 0; i < 1000; ++i) b->Data()[i] = static_cast<uint8_t>(i % 7);
  b->m_usedSize = 1000;
  int32_t n = 0;
  uint8_t* z = b->Compress(0, -1, &n);
  ASSERT_NE(z, nullptr);
  EXPECT_LT(n, 1000);
  EXPECT_EQ(z[0], 0x78);  // zlib header
  // Passing true for owns hands z to this buffer, so the test must not MemFree it. The block
  // returned by Decompress stays with the caller.
  Buffer_Standard c(z, n, eBuffer_Grow, 1, true);
  c.m_usedSize = n;
  int32_t m = 0;
  uint8_t* back = c.Decompress(&m);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(m, 1000);
  EXPECT_EQ(std::memcmp(back, b->Data(), 1000), 0);
  MemFree(back);
  // Output larger than many steps of the first block.
  auto big = Make(100000, eBuffer_Fixed, 1);
  big->m_usedSize = 100000;
  uint8_t* bz = big->Compress(0, -1, &n);
  Buffer_Standard bc(bz, n, eBuffer_Grow, 1, true);
  bc.m_usedSize = n;
  uint8_t* bb = bc.Decompress(&m);
  ASSERT_NE(bb, nullptr);
  EXPECT_EQ(m, 100000);
  MemFree(bb);
  // Not a zlib stream.
  auto junk = Make(16, eBuffer_Fixed, 1);
  // Read as a two-byte zlib header, 0x4141 is not a multiple of 31, so inflate stops at the header
  // check with its data error, -3.
  std::memset(junk->Data(), 0x41, 16);
  junk->m_usedSize = 16;
  g_console.clear();
  LibraryConsole_SetSink([](const char* t) { g_console += t; });
  EXPECT_EQ(junk->Decompress(&m), nullptr);
  // Taken out again so that output from later tests does not end up in g_console.
  LibraryConsole_SetSink(nullptr);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(g_console, "inflate failed with error:-3 incorrect header check\n");
  Buffer_Standard none;
  EXPECT_EQ(none.Compress(0, -1, &n), nullptr);
  EXPECT_EQ(none.Decompress(&m), nullptr);
}

TEST(IBuffer, FastBufferHandlesBytesOnly) {
  // The alignment of 64 does not affect access: the two writes below land at 0 and 1 and fill the
  // block. 258 is 0x102, so the stored byte is 2.
  auto f = Make(2, eBuffer_Fast, 64);
  Value v(258.0), out;
  EXPECT_EQ(f->Write(eBuffer_U16, &v), -4);
  EXPECT_EQ(f->Write(eBuffer_U8, &v), 0);
  EXPECT_EQ(f->Write(eBuffer_U8, &v), 0);
  EXPECT_EQ(f->Write(eBuffer_U8, &v), -2);
  EXPECT_EQ(f->m_usedSize, 2);
  f->Seek(eSeek_Start, 0);
  EXPECT_EQ(f->Read(eBuffer_U8, out.Ptr()), 0);
  // A fast buffer gives bytes back as reals, where the standard one gives VALUE_INT32.
  EXPECT_EQ(RValue_GetKind(&out), VALUE_REAL);
  EXPECT_EQ(out.v.m_real, 2.0);
  // Signed bytes are refused too, although they are one byte wide.
  EXPECT_EQ(f->Read(eBuffer_S8, out.Ptr()), -4);
  f->Seek(eSeek_Start, 5);
  // Failure differs from the standard buffer: -2 with the real 0.0 instead of -1 with -3.0. A Peek
  // outside also stores 0.0 instead of leaving the output alone.
  EXPECT_EQ(f->Read(eBuffer_U8, out.Ptr()), -2);
  EXPECT_EQ(out.v.m_real, 0.0);
  f->Peek(1, eBuffer_U8, out.Ptr());
  EXPECT_EQ(out.v.m_real, 2.0);
  f->Peek(2, eBuffer_U8, out.Ptr());
  EXPECT_EQ(out.v.m_real, 0.0);
  Value nine(9.0);
  f->Poke(1, eBuffer_U8, &nine);
  f->Poke(2, eBuffer_U8, &nine);
  EXPECT_EQ(f->Data()[1], 9);
}

TEST(HalfFloat, PublishedCases) {
  struct Case {
    double in;
    uint16_t want;
  };
  // Ties round up in magnitude, not to even: 1.00048828125 lies halfway between 0x3C00 and 0x3C01,
  // 2049 halfway between 2048 and 2050, and 65520 goes on to infinity. The exception is 2 to the
  // power -25, half of the smallest subnormal, which becomes zero. 2 to the power -14 is the
  // smallest normal value.
  const Case cases[] = {
      {65504, 0x7BFF},     {65520, 0x7C00},         {100000, 0x7C00}, {1.00048828125, 0x3C01},
      {2049, 0x6801},      {std::ldexp(1.0, -24), 0x0001}, {std::ldexp(1.0, -25), 0x0000}, {NAN, 0x7E00},
      {-INFINITY, 0xFC00}, {-0.0, 0x8000},          {1.0, 0x3C00},    {-2.0, 0xC000},
      {std::ldexp(1.0, -14), 0x0400},
  };
  for (const Case& c : cases) EXPECT_EQ(Float_ToHalf(c.in), c.want) << c.in;
}

TEST(HalfFloat, EveryPatternReadsBackExactly) {
  for (uint32_t h = 0; h < 65536; ++h) {
    const float f = Half_ToFloat(static_cast<uint16_t>(h));
    const uint32_t e = (h >> 10) & 0x1F, m = h & 0x3FF;
    double want;
    if (e == 31)
      want = m ? NAN : INFINITY;
    else if (e == 0)
      want = std::ldexp(static_cast<double>(m), -24);
    else
      want = std::ldexp(1.0 + m / 1024.0, static_cast<int>(e) - 15);
    if (h & 0x8000) want = -want;
    // NaN never compares equal, so the bits are checked. The 10 mantissa bits must arrive at the
    // top of the float's 23, but converting back keeps only the sign: 0x7C01 returns as 0x7E00.
    if (e == 31 && m) {
      ASSERT_TRUE(std::isnan(f)) << h;
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      ASSERT_EQ((bits >> 13) & 0x3FF, m) << h;
      ASSERT_EQ(Float_ToHalf(f), (h & 0x8000) | 0x7E00) << h;
      continue;
    }
    ASSERT_EQ(static_cast<double>(f), want) << h;
    // Needed for zero: -0.0 equals 0.0, so the comparison above cannot see a lost sign.
    ASSERT_EQ(std::signbit(f), (h & 0x8000) != 0) << h;
    ASSERT_EQ(Float_ToHalf(f), h) << h;
    // And through a buffer.
  }
  auto b = Make(2, eBuffer_Fixed, 1);
  // A subnormal half, 16 times 2 to the power -24, which only survives the buffer if the subnormal
  // path works both ways.
  Value v(std::ldexp(1.0, -20)), out;
  ASSERT_EQ(b->Write(eBuffer_F16, &v), 0);
  b->Seek(eSeek_Start, 0);
  ASSERT_EQ(b->Read(eBuffer_F16, out.Ptr()), 0);
  EXPECT_EQ(out.v.m_real, std::ldexp(1.0, -20));
}

TEST(IBuffer, SurfaceFormatsAndMissingSurfaces) {
  struct Case {
    int32_t format, bytes;
  };
  for (Case c : {Case{6, 4}, Case{10, 4}, Case{9, 2}, Case{11, 2}, Case{13, 2}, Case{14, 8}, Case{15, 16},
                 Case{12, 1}, Case{99, 1}})
    EXPECT_EQ(Surface_FormatBytesPerPixel(c.format), c.bytes);
  // No hooks are installed in these tests, so no surface exists and the two calls below must
  // return without changing the buffer.
  EXPECT_FALSE(Buffer_SurfaceExists(0));
  auto b = Make(4, eBuffer_Grow, 1);
  b->GetSurface(0);
  b->SetSurface(0, -1);
  EXPECT_EQ(b->m_size, 4);
}

}  // namespace
}  // namespace ibuffer_test
