/*
 * Tests the buffer table, the script built-ins over it and the default path rules, partly by
 * direct C++ calls and partly by calling built-ins by name. Fixture tests that expect exact
 * indices or live counts need to start with no live buffers, though the table may keep a capacity
 * grown earlier. Runtime errors and console lines are collected, and taking them also clears them,
 * so each check covers only what happened since the previous one. The threaded test and the path
 * test run without the fixture and arrange their own state.
 */
#include "library/buffer/BufferTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "library/buffer/BufferFiles.h"
#include "library/buffer/BufferTestSupport.h"
#include "library/buffer/IBuffer.h"
#include "runtime/memory/MemoryManager.h"

using namespace buffertest;

namespace {

using BufferTable = BufferFixture;
using BufferBuiltins = BufferFixture;

// Goes through the script call, so sizes and indices travel as doubles and the built-in's argument
// checks run before Buffer_Create.
double Create(double size, double kind, double align) { return CallReal("buffer_create", Args().N(size).N(kind).N(align)); }

TEST_F(BufferTable, SlotsAreReusedLowestFirstAndTheTableDoubles) {
  EXPECT_EQ(Create(8, eBuffer_Fixed, 1), 0);
  EXPECT_EQ(Create(8, eBuffer_Grow, 1), 1);
  EXPECT_EQ(Create(8, eBuffer_Wrap, 1), 2);
  // Opens a hole at 1 below the live index 2; the next creation must fill it instead of taking 3.
  CallReal("buffer_delete", Args().N(1));
  EXPECT_EQ(Create(8, eBuffer_Fast, 1), 1);
  int32_t highest = 0, count = 0;
  EXPECT_EQ(Buffer_CountLive(&highest, &count), 3);
  EXPECT_EQ(highest, 2);
  // 32 slots at first; freeing every buffer keeps the table as an earlier test left it.
  EXPECT_GE(count, 32);
  // Clearing the lowest set bit leaves zero only for a power of two, which holds as long as
  // capacity starts at 32 and doubles.
  EXPECT_EQ(count & (count - 1), 0) << count;
  const int32_t full = count;
  // Indices 0 to 2 are live, so this fills the rest exactly. With a capacity of 32 it makes 29
  // buffers, 3 to 31; the next creation gets 32 and grows the table to 64.
  for (int i = 3; i < full; ++i) Create(1, eBuffer_Fixed, 1);
  EXPECT_EQ(Create(1, eBuffer_Fixed, 1), full);
  Buffer_CountLive(&highest, &count);
  EXPECT_EQ(count, 2 * full);
  EXPECT_EQ(highest, full);
  EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(BufferTable, ReservedSlotsAreEmptyForLookupsAndTakenForAllocation) {
  const int32_t a = Buffer_AllocSlot();
  EXPECT_EQ(Buffer_Get(a), nullptr);
  // The first slot still holds no buffer, yet it must not be handed out twice.
  const int32_t b = Buffer_AllocSlot();
  EXPECT_NE(a, b);
  Buffer_StoreSlot(a, new Buffer_Standard(4, eBuffer_Fixed, 1));
  EXPECT_NE(Buffer_Get(a), nullptr);
  // Storing null gives the reserved number back, so the test leaves no slot taken for good.
  Buffer_StoreSlot(b, nullptr);
  EXPECT_EQ(Buffer_Get(-1), nullptr);
  // Far above kByteBufferEnd, so this is out of range however much the table has grown.
  EXPECT_EQ(Buffer_Get(1 << 30), nullptr);
  Buffer_Free(1 << 30);  // outside the table: ignored
}

TEST_F(BufferTable, CreateFromDataAndDirectWrites) {
  // Ownership passes to the buffer below, so the block has to come from the allocator that the
  // buffer frees with.
  uint8_t* block = static_cast<uint8_t*>(MemAlloc(4, __FILE__, __LINE__, false));
  std::memcpy(block, "wxyz", 4);
  const int32_t s = Buffer_CreateFromData(block, 4, true, eBuffer_Grow, 1);
  IBuffer* b = Buffer_Get(s);
  ASSERT_NE(b, nullptr);
  // Same address: the standard kinds adopt the block and do not copy it.
  EXPECT_EQ(b->Data(), block);
  EXPECT_EQ(b->m_usedSize, 4);
  EXPECT_EQ(b->m_position, 0);
  const int32_t f = Buffer_CreateFromData(const_cast<char*>("ab"), 2, false, eBuffer_Fast, 1);
  // A fast buffer is filled by a block write, so its position ends at 2, while the adopted block
  // above starts at 0.
  EXPECT_EQ(Buffer_Get(f)->m_position, 2);
  EXPECT_EQ(Buffer_Get(f)->m_usedSize, 2);
  RValue v;
  RValue_SetReal(&v, 65);
  // Writes 'A' (65) over 'w' and moves to position 1. The block write then replaces 'x' and 'y',
  // and 'z' stays, giving "AQRz".
  EXPECT_EQ(Buffer_WriteByIndex(s, eBuffer_U8, &v), 0);
  EXPECT_EQ(Buffer_WriteBlockByIndex(s, "QR", 2), 0);
  EXPECT_EQ(std::memcmp(b->Data(), "AQRz", 4), 0);
  EXPECT_EQ(Buffer_WriteByIndex(99, eBuffer_U8, &v), -1);
  EXPECT_EQ(Buffer_WriteBlockByIndex(99, "a", 1), -1);
  EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"Illegal Buffer Index 99", "Illegal Buffer Index 99"}));
}

TEST_F(BufferBuiltins, CreateChecksItsArguments) {
  EXPECT_EQ(Create(-1, 0, 1), -1);
  EXPECT_EQ(Create(16, 0, 0), -1);
  EXPECT_EQ(Create(16, 0, 1025), -1);
  // Kind 7 passes the built-in's own checks and fails only in Buffer_Create, which returns the
  // reserved index after emptying its slot. The result is therefore not negative, yet no buffer
  // exists there.
  const double bad = Create(16, 7, 1);
  EXPECT_GE(bad, 0);
  EXPECT_EQ(CallReal("buffer_exists", Args().N(bad)), 0);
  EXPECT_EQ(TakeErrors(),
            (std::vector<std::string>{
                "buffer_create: Illegal size -1", "buffer_create: Illegal alignment size 0",
                "buffer_create: Illegal alignment size 1025",
                "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                "buffer_vbuffer"}));
  // An index slot left empty by a bad kind is reused.
  EXPECT_EQ(Create(4, 0, 1), bad);
}

TEST_F(BufferBuiltins, InvalidIndicesReportAndReturnTheirFallback) {
  struct Case {
    const char* name;
    int args;
    double fallback;  // -12345: left undefined
  };
  // `args` counts the buffer index too. Each entry gives the full argument count of its built-in
  // and the value it must return for a bad index.
  const Case cases[] = {
      {"buffer_write", 3, -1},  {"buffer_read", 2, 0},        {"buffer_seek", 3, -1},
      {"buffer_save", 2, 0},    {"buffer_get_size", 1, -1},   {"buffer_tell", 1, -1},
      {"buffer_peek", 3, -12345}, {"buffer_md5", 3, -12345},  {"buffer_fill", 5, -12345},
      {"buffer_save_async", 4, -1}, {"buffer_load_async", 4, -1},
  };
  for (const Case& c : cases) {
    Args a;
    a.N(77);
    // Fills the remaining arguments with 1, so the unused index 77 is what each call reports.
    for (int i = 1; i < c.args; ++i) a.N(1);
    Result r;
    Call(c.name, a, &r);
    EXPECT_EQ(r.Real(), c.fallback) << c.name;
    // Taking the errors inside the loop proves that each built-in reports exactly once and ties a
    // failure to its name.
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{"Illegal Buffer Index 77"}) << c.name;
  }
  // The quiet ones.
  CallReal("buffer_delete", Args().N(77));
  EXPECT_EQ(CallReal("buffer_get_type", Args().N(77)), -1);
  EXPECT_EQ(CallReal("buffer_get_alignment", Args().N(-1)), -1);
  EXPECT_TRUE(TakeErrors().empty());
  // These two put their own name in the message and leave out the index, so they do not fit the
  // table above.
  EXPECT_EQ(CallReal("buffer_compress", Args().N(77).N(0).N(-1)), -1);
  EXPECT_EQ(CallReal("buffer_decompress", Args().N(77)), -1);
  EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"Error in buffer_compress(): Illegal Buffer Index",
                                                    "Error in buffer_decompress(): Illegal Buffer Index"}));
}

TEST_F(BufferBuiltins, ExistsLooksAtTheValueKind) {
  const double b = Create(4, eBuffer_Grow, 4);
  Result r;
  Args a;
  a.N(b);
  Call("buffer_exists", a, &r);
  EXPECT_EQ(r.Kind(), VALUE_BOOL);
  EXPECT_EQ(r.Real(), 1);
  // The string converts to index 0, which is the buffer just made, since the fixture starts with
  // no live buffers.
  EXPECT_EQ(CallReal("buffer_exists", Args().S("0")), 1);
  RValue ref;
  // A reference carries the index in its low 32 bits and a tag in the upper half. The lookup has
  // to drop the tag, because the whole 64-bit value lies far outside the table.
  ref.m_i64 = (int64_t{0x02000001} << 32) | static_cast<int64_t>(b);
  ref.m_flags = 0;
  ref.m_kind = VALUE_REF;
  EXPECT_EQ(CallReal("buffer_exists", Args().Value(ref)), 1);
  RValue undef;
  RValue_SetUndefined(&undef);
  EXPECT_EQ(CallReal("buffer_exists", Args().Value(undef)), 0);
  EXPECT_EQ(CallReal("buffer_exists", Args().N(-1)), 0);
  EXPECT_EQ(CallReal("buffer_exists", Args().S("not a number")), 0);
  // Too large for any integer index; converting it unchecked would be undefined behaviour in C++,
  // so it has to be turned away beforehand.
  EXPECT_EQ(CallReal("buffer_exists", Args().N(1e300)), 0);
  EXPECT_EQ(CallReal("buffer_get_type", Args().N(b)), eBuffer_Grow);
  EXPECT_EQ(CallReal("buffer_get_alignment", Args().N(b)), 4);
  CallReal("buffer_delete", Args().N(b));
  EXPECT_EQ(CallReal("buffer_exists", Args().N(b)), 0);
  EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(BufferBuiltins, WriteReadSeekTellPeekPoke) {
  const double b = Create(0, eBuffer_Grow, 1);
  EXPECT_EQ(CallReal("buffer_write", Args().N(b).N(eBuffer_S32).N(-5)), 0);
  EXPECT_EQ(CallReal("buffer_write", Args().N(b).N(eBuffer_String).S("hey")), 0);
  // Four bytes for the integer plus "hey" and its closing zero make 8. The buffer began at size 0,
  // so its size of 8 also shows that it grew to fit.
  EXPECT_EQ(CallReal("buffer_tell", Args().N(b)), 8);
  EXPECT_EQ(CallReal("buffer_get_size", Args().N(b)), 8);
  EXPECT_EQ(CallReal("buffer_seek", Args().N(b).N(eSeek_Start).N(0)), 0);
  EXPECT_EQ(CallReal("buffer_read", Args().N(b).N(eBuffer_S32)), -5);
  Result s;
  Args ra;
  ra.N(b).N(eBuffer_String);
  Call("buffer_read", ra, &s);
  EXPECT_EQ(s.Str(), "hey");
  CallReal("buffer_poke", Args().N(b).N(0).N(eBuffer_U8).N(200));
  // 200 does not fit a signed byte, so this also shows that the value is read back as unsigned.
  EXPECT_EQ(CallReal("buffer_peek", Args().N(b).N(0).N(eBuffer_U8)), 200);
  Result outside;
  Args pa;
  pa.N(b).N(100).N(eBuffer_U8);
  Call("buffer_peek", pa, &outside);
  // A peek outside the buffer gives undefined with no error, unlike the out-of-range read of a
  // fixed buffer below.
  EXPECT_EQ(outside.Kind(), VALUE_UNDEFINED);
  // Reading past the end of a fixed buffer reports; of a fast buffer it does not.
  const double f = Create(1, eBuffer_Fixed, 1);
  EXPECT_EQ(CallReal("buffer_read", Args().N(f).N(eBuffer_S32)), 0);
  EXPECT_EQ(TakeErrors(), std::vector<std::string>{"Attempting to read from outside the buffer, returning 0"});
  const double fast = Create(1, eBuffer_Fast, 1);
  // Position 5 lies beyond the single byte of this buffer.
  CallReal("buffer_seek", Args().N(fast).N(eSeek_Start).N(5));
  EXPECT_EQ(CallReal("buffer_read", Args().N(fast).N(eBuffer_U8)), 0);
  EXPECT_TRUE(TakeErrors().empty());
  EXPECT_EQ(CallReal("buffer_sizeof", Args().N(eBuffer_F64)), 8);
  // Text has no fixed width, so it reports 0, the same as an unknown type number.
  EXPECT_EQ(CallReal("buffer_sizeof", Args().N(eBuffer_String)), 0);
  EXPECT_EQ(CallReal("buffer_sizeof", Args().N(99)), 0);
}

TEST_F(BufferBuiltins, UsedSizeCopyFillResizeAndAddress) {
  const double a = Create(8, eBuffer_Fixed, 1);
  // Stored low byte first as 0x41 0x42, which is "AB"; the copy check further down relies on that
  // order. The used size becomes 2.
  CallReal("buffer_write", Args().N(a).N(eBuffer_U16).N(0x4241));
  CallReal("buffer_set_used_size", Args().N(a).N(1));  // never lowered
  EXPECT_EQ(Buffer_Get(static_cast<int32_t>(a))->m_usedSize, 2);
  CallReal("buffer_set_used_size", Args().N(a).N(100));
  // A request of 100 is cut to the buffer's size of 8.
  EXPECT_EQ(Buffer_Get(static_cast<int32_t>(a))->m_usedSize, 8);
  CallReal("buffer_set_used_size", Args().N(a).N(-1));
  EXPECT_EQ(TakeErrors(), std::vector<std::string>{"Illegal size passed to buffer_set_used_size -1"});
  CallReal("buffer_copy", Args().N(a).N(0).N(2).N(a).N(4));
  EXPECT_EQ(TakeErrors(), std::vector<std::string>{"Source and Destination buffers can't be the same"});
  const double d = Create(4, eBuffer_Grow, 1);
  CallReal("buffer_copy", Args().N(a).N(0).N(2).N(d).N(3));
  // Two bytes written at offset 3 end at 5, so the 4-byte grow buffer is enlarged by one.
  EXPECT_EQ(CallReal("buffer_get_size", Args().N(d)), 5);
  EXPECT_EQ(std::memcmp(Buffer_Get(static_cast<int32_t>(d))->Data() + 3, "AB", 2), 0);
  CallReal("buffer_copy", Args().N(55).N(0).N(2).N(d).N(3));
  CallReal("buffer_copy", Args().N(a).N(0).N(2).N(56).N(3));
  EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"Illegal Source Buffer Index 55",
                                                    "Illegal Destination Buffer Index 56"}));
  CallReal("buffer_fill", Args().N(a).N(0).N(eBuffer_U8).N(9).N(-1));
  // A count of -1 fills to the end, so the last byte, at offset 7, must hold the value too.
  EXPECT_EQ(CallReal("buffer_peek", Args().N(a).N(7).N(eBuffer_U8)), 9);
  CallReal("buffer_resize", Args().N(a).N(-5));  // refused
  EXPECT_EQ(CallReal("buffer_get_size", Args().N(a)), 8);
  CallReal("buffer_resize", Args().N(a).N(3));
  EXPECT_EQ(CallReal("buffer_get_size", Args().N(a)), 3);
  Result addr;
  Args aa;
  aa.N(a);
  Call("buffer_get_address", aa, &addr);
  EXPECT_EQ(addr.Kind(), VALUE_PTR);
  // The built-in hands out the live storage and not a copy.
  EXPECT_EQ(addr.r.m_ptr, Buffer_Get(static_cast<int32_t>(a))->Data());
  CallReal("buffer_get_surface", Args().N(a).N(3).N(0));
  CallReal("buffer_set_surface", Args().N(a).N(3).N(0));
  EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"surface does not exist 3", "surface does not exist 3"}));
}

TEST_F(BufferBuiltins, DigestsAndBase64) {
  const double b = Create(0, eBuffer_Grow, 1);
  // The text type writes no closing zero, so exactly three bytes are there to digest.
  CallReal("buffer_write", Args().N(b).N(eBuffer_Text).S("abc"));
  Result md5, sha1, crc, text;
  Args a1, a2, a3, a4;
  a1.N(b).N(0).N(3);
  a2.N(b).N(0).N(3);
  a3.N(b).N(0).N(3);
  a4.N(b).N(0).N(-1);
  Call("buffer_md5", a1, &md5);
  Call("buffer_sha1", a2, &sha1);
  Call("buffer_crc32", a3, &crc);
  Call("buffer_base64_encode", a4, &text);
  EXPECT_EQ(md5.Str(), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(sha1.Str(), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // The usual CRC-32 of "abc" is 891568578. The expected number is its bitwise complement,
  // 4294967295 - 891568578, so the built-in returns the checksum without the customary final
  // inversion.
  EXPECT_EQ(crc.Real(), 3403398717.0);
  EXPECT_EQ(text.Str(), "YWJj");
  const double d = CallReal("buffer_base64_decode", Args().S("YWJj"));
  ASSERT_GE(d, 0);
  EXPECT_EQ(CallReal("buffer_get_type", Args().N(d)), eBuffer_Grow);
  EXPECT_EQ(CallReal("buffer_get_size", Args().N(d)), 3);
  EXPECT_EQ(CallReal("buffer_base64_decode", Args().S("!!")), -1);
  int32_t highest = 0;
  const int32_t live = Buffer_CountLive(&highest, nullptr);
  // Only the source and the decoded buffer are live: the failed decode left nothing in the table.
  EXPECT_EQ(live, 2);
  // "eHl6" decodes to "xyz". Written at offset 2 it replaces 'c' and extends the 3-byte buffer to
  // 5 bytes, "abxyz".
  CallReal("buffer_base64_decode_ext", Args().N(d).S("eHl6").N(2));
  EXPECT_EQ(std::memcmp(Buffer_Get(static_cast<int32_t>(d))->Data(), "abxyz", 5), 0);
  EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(BufferBuiltins, CompressKeepsTheKind) {
  const double g = Create(0, eBuffer_Grow, 1);
  for (int i = 0; i < 64; ++i) CallReal("buffer_write", Args().N(g).N(eBuffer_U8).N(i % 3));
  const double z = CallReal("buffer_compress", Args().N(g).N(0).N(-1));
  ASSERT_GE(z, 0);
  EXPECT_EQ(CallReal("buffer_get_type", Args().N(z)), eBuffer_Grow);
  // A compressed grow buffer starts at position 0 and a fast one at its end, as the check further
  // down shows; Buffer_CreateFromData makes the same difference.
  EXPECT_EQ(CallReal("buffer_tell", Args().N(z)), 0);
  const double back = CallReal("buffer_decompress", Args().N(z));
  ASSERT_GE(back, 0);
  EXPECT_EQ(CallReal("buffer_get_size", Args().N(back)), 64);
  // The bytes repeat 0, 1, 2, so offset 5 holds 5 % 3 = 2.
  EXPECT_EQ(CallReal("buffer_peek", Args().N(back).N(5).N(eBuffer_U8)), 2);

  const double fast = Create(64, eBuffer_Fast, 1);
  for (int i = 0; i < 64; ++i) CallReal("buffer_write", Args().N(fast).N(eBuffer_U8).N(7));
  const double fz = CallReal("buffer_compress", Args().N(fast).N(0).N(-1));
  ASSERT_GE(fz, 0);
  EXPECT_EQ(CallReal("buffer_get_type", Args().N(fz)), eBuffer_Fast);
  EXPECT_EQ(CallReal("buffer_tell", Args().N(fz)), CallReal("buffer_get_size", Args().N(fz)));
  EXPECT_EQ(CallReal("buffer_decompress", Args().N(g)), -1);  // not a zlib stream
  // The failed decompression leaves one console line, not a runtime error.
  EXPECT_EQ(TakeConsole().size(), 1u);
}

TEST_F(BufferBuiltins, FilesThroughTheSaveAreaAndBundle) {
  const double b = Create(0, eBuffer_Grow, 1);
  CallReal("buffer_write", Args().N(b).N(eBuffer_Text).S("0123456789"));
  // The "out" folder is not made by the test; saving has to create it.
  EXPECT_EQ(CallReal("buffer_save", Args().N(b).S("out/whole.bin")), 0);
  EXPECT_EQ(ReadFile(SavePath("out/whole.bin")), "0123456789");
  CallReal("buffer_save_ext", Args().N(b).S("part.bin").N(4).N(3));
  // Offset 4 and length 3 of "0123456789" select "456".
  EXPECT_EQ(ReadFile(SavePath("part.bin")), "456");
  CallReal("buffer_save_ext", Args().N(b).S("past.bin").N(40).N(3));
  EXPECT_EQ(ReadFile(SavePath("past.bin")), "9");  // an offset past the end saves the last byte
  // Names that climb out of the save area are refused.
  CallReal("buffer_save", Args().N(b).S("../escape.bin"));
  EXPECT_FALSE(std::filesystem::exists(m_root / "escape.bin"));
  CallReal("buffer_save", Args().N(b).S("/tmp/kf_absolute_escape.bin"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/kf_absolute_escape.bin"));

  WriteFile(BundlePath("data.bin"), "bundled!");
  const double l = CallReal("buffer_load", Args().S("data.bin"));
  ASSERT_GE(l, 0);
  EXPECT_EQ(CallReal("buffer_get_size", Args().N(l)), 8);
  EXPECT_EQ(Buffer_Get(static_cast<int32_t>(l))->m_usedSize, 8);
  // The save area wins over the bundle.
  WriteFile(SavePath("data.bin"), "saved");
  const double s = CallReal("buffer_load", Args().S("data.bin"));
  EXPECT_EQ(CallReal("buffer_get_size", Args().N(s)), 5);
  EXPECT_EQ(CallReal("buffer_load", Args().S("missing.bin")), -1);
  EXPECT_EQ(TakeConsole(), std::vector<std::string>{"ERROR!!! :: Failed to open file: missing.bin for buffer_load()\n"});
  int32_t highest = 0;
  // The source and the two successful loads; the missing file must not leave a slot in use.
  EXPECT_EQ(Buffer_CountLive(&highest, nullptr), 3);
  // Partial loads: a fixed buffer takes what fits; a wrap buffer wraps.
  const double f = Create(4, eBuffer_Fixed, 1);
  CallReal("buffer_load_partial", Args().N(f).S("out/whole.bin").N(2).N(100).N(1));
  // From file offset 2 there are eight bytes, but only three fit after destination offset 1, and
  // byte 0 stays zero. The literal is split because "\0234" would be read as one octal escape
  // followed by '4'.
  EXPECT_EQ(std::memcmp(Buffer_Get(static_cast<int32_t>(f))->Data(), "\0" "234", 4), 0);
  const double w = Create(4, eBuffer_Wrap, 1);
  CallReal("buffer_load_ext", Args().N(w).S("part.bin").N(3));
  // "456" goes in at offset 3 of 4: '4' lands last, '5' and '6' wrap to offsets 0 and 1, and
  // offset 2 keeps its zero.
  EXPECT_EQ(std::memcmp(Buffer_Get(static_cast<int32_t>(w))->Data(), "56\0" "4", 4), 0);
  IBuffer* raw = Buffer_Get(static_cast<int32_t>(w));
  // A web address is not a file name here: the load returns false and raises no runtime error.
  EXPECT_FALSE(raw->LoadFromFile("https://example.invalid/x", 0, -1, 0));
  EXPECT_TRUE(TakeErrors().empty());
}

TEST(BufferTableThreaded, CreateAndFreeFromSeveralThreads) {
  std::vector<std::thread> threads;
  // Each thread holds one buffer at a time, so at most four slots are in use. This exercises
  // reservation and reuse under contention, not repeated growth.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 200; ++i) {
        const int32_t index = Buffer_Create(16, eBuffer_Grow, 1);
        IBuffer* b = Buffer_Get(index);
        // ASSERT returns only from this lambda, which gtest permits because it returns void; the
        // other threads carry on.
        ASSERT_NE(b, nullptr);
        b->WriteBlock(1, "abcd", 4);
        Buffer_Free(index);
      }
    });
  }
  // Counting takes no lock and Buffer_FreeAll releases retired arrays, so both must wait until the
  // workers have ended.
  for (std::thread& t : threads) t.join();
  int32_t highest = 0;
  EXPECT_EQ(Buffer_CountLive(&highest, nullptr), 0);
  Buffer_FreeAll();
}

}  // namespace

namespace {

TEST(BufferFiles, SafeRelativePaths) {
  BufferFile_SetHooks(nullptr);  // the plain rules, whatever file built-ins were registered before
  struct Case {
    const char* name;
    bool ok;
  };
  // Depth decides the ".." cases. "sub/../a.txt" goes 1, 0, 1 and passes, while "sub/../../x" goes
  // 1, 0, -1 and is refused. Backslashes count as separators, and a colon in second place marks a
  // name as absolute.
  const Case cases[] = {
      {"a.txt", true},        {"sub/b.txt", true},      {"sub/../a.txt", true}, {"./a", true},
      {"../outside.txt", false}, {"sub/../../x", false}, {"..\\outside.txt", false}, {"/etc/passwd", false},
      {"\\\\?\\C:\\x", false}, {"C:/x", false},         {"", false},
  };
  for (const Case& c : cases) {
    // Filled beforehand so that the check below proves a refused name empties the output.
    char out[64] = "junk";
    EXPECT_EQ(BufferFile_SafeRelativePath(out, sizeof out, c.name), c.ok) << c.name;
    EXPECT_EQ(std::string(out), c.ok ? std::string(c.name) : std::string()) << c.name;
  }
  char small[4];
  // Eight characters and the closing zero need 9 bytes, so a capacity of 4 is refused outright and
  // nothing is cut short.
  EXPECT_FALSE(BufferFile_SafeRelativePath(small, sizeof small, "long.txt"));
  EXPECT_FALSE(BufferFile_SafeRelativePath(small, sizeof small, nullptr));
  // An allowed folder admits absolute names inside it, but not a climb out of it.
  BufferFile_AllowSaveDirectory("/kf_allowed/dir/");
  char out[64];
  // The allowed folder is kept in a process-wide list, so it stays in force for tests that run
  // later in the same process.
  EXPECT_TRUE(BufferFile_SafeRelativePath(out, sizeof out, "/kf_allowed/dir/f.bin"));
  // The folder prefix is compared without regard to case.
  EXPECT_TRUE(BufferFile_SafeRelativePath(out, sizeof out, "/KF_ALLOWED/dir/f.bin"));
  // Inside an allowed folder the depth starts at 1 with a floor of 1, so a single ".." already
  // falls below it.
  EXPECT_FALSE(BufferFile_SafeRelativePath(out, sizeof out, "/kf_allowed/dir/../f.bin"));
  EXPECT_FALSE(BufferFile_SafeRelativePath(out, sizeof out, "/kf_allowed/other.bin"));
}

TEST_F(BufferBuiltins, FoldersAreNotFiles) {
  std::filesystem::create_directories(SavePath("folder"));
  // The name exists on disk, so this passes only if the loader checks what kind of entry it is.
  EXPECT_EQ(CallReal("buffer_load", Args().S("folder")), -1);
  EXPECT_EQ(TakeConsole().size(), 1u);
}

}  // namespace
