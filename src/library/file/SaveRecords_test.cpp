/*
 * Round-trip and refusal checks for the saved-value records. Most tests write into a growing
 * buffer through SaveWriter, copy the written bytes into a fixed buffer and read them back with
 * SaveReader; the refusal test hands the reader bytes built by hand. Reading from a buffer of
 * exactly the written size lets Remaining() show that reader and writer agree on each record's
 * length. The nesting test also compares the raw bytes, so a change of the saved format shows
 * there even when both sides still agree with each other.
 */
#include "library/file/SaveRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "library/LibraryTestSupport.h"
#include "library/buffer/IBuffer.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RefString.h"

namespace {

// The bytes as a fixed buffer, read from the start.
std::unique_ptr<Buffer_Standard> Reading(const std::vector<uint8_t>& bytes) {
  auto b = std::make_unique<Buffer_Standard>(int32_t(bytes.size()), eBuffer_Fixed, 1);
  if (!bytes.empty()) std::memcpy(b->Data(), bytes.data(), bytes.size());
  return b;
}

// The bytes up to the write position only: a growing buffer can be larger than what was written to
// it.
std::vector<uint8_t> Bytes(const IBuffer& b) { return std::vector<uint8_t>(b.Data(), b.Data() + b.m_position); }

// Four records are written back to back and read in the same order. A record read too short or too
// long would shift those after it, and the final Remaining() check catches a wrong length in the
// last one.
TEST(SaveRecords, ValuesComeBackWithTheirKindsAndNestedArrays) {
  Buffer_Standard out(64, eBuffer_Grow, 1);
  SaveWriter w(&out);
  RValueHolder text, inner, outer, i32, undefined;
  RValue_SetString(text.Get(), "caf\xc3\xa9");
  RValue one;
  RValue_SetReal(&one, 1.5);
  ArraySetValue(inner.Get(), &one, nullptr, 0);
  ArraySetValue(inner.Get(), text.Get(), nullptr, 1);
  ArraySetValue(outer.Get(), inner.Get(), nullptr, 0);
  // The fields are set directly so that the value has the int32 kind and not the real kind; the
  // test expects that kind to survive.
  i32->m_i32 = -7;
  i32->m_kind = VALUE_INT32;
  for (const RValue* v : {text.Get(), outer.Get(), i32.Get(), undefined.Get()}) RValue_WriteToBuffer(v, w);
  ASSERT_TRUE(w.Ok());
  auto in = Reading(Bytes(out));
  SaveReader r(in.get());
  RValueHolder a, b, c, d;
  ASSERT_TRUE(RValue_ReadFromBuffer(r, a.Get()));
  ASSERT_TRUE(RValue_ReadFromBuffer(r, b.Get()));
  ASSERT_TRUE(RValue_ReadFromBuffer(r, c.Get()));
  ASSERT_TRUE(RValue_ReadFromBuffer(r, d.Get()));
  EXPECT_STREQ(a->m_pString->Text(), "caf\xc3\xa9");
  ASSERT_EQ(RValue_GetKind(b.Get()), uint32_t(VALUE_ARRAY));
  const RValue* nested = b->m_pArray->At(0);
  ASSERT_EQ(RValue_GetKind(nested), uint32_t(VALUE_ARRAY));
  ASSERT_EQ(nested->m_pArray->Length(), 2);
  EXPECT_EQ(nested->m_pArray->At(0)->m_real, 1.5);
  EXPECT_STREQ(nested->m_pArray->At(1)->m_pString->Text(), "caf\xc3\xa9");
  EXPECT_EQ(RValue_GetKind(c.Get()), uint32_t(VALUE_INT32));
  EXPECT_EQ(c->m_i32, -7);
  EXPECT_EQ(RValue_GetKind(d.Get()), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(r.Remaining(), 0);
}

// Each record must fail the read, leave the reader failed and leave the output undefined, so a
// caller can't pick up a half-read value.
TEST(SaveRecords, HostileRecordsAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> deep;
  // 200 levels of 8 bytes make 1600 bytes. Each count of one fits the bytes that follow it, so a
  // check of the counts alone would let the nesting through.
  for (int k = 0; k < 200; ++k) deep.insert(deep.end(), {2, 0, 0, 0, 1, 0, 0, 0});  // array of one array...
  const Case cases[] = {
      {"array count beyond the bytes", {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"negative array count", {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"text without its zero byte", {1, 0, 0, 0, 'a', 'b'}},
      {"real cut short", {0, 0, 0, 0, 1, 2, 3}},
      {"kind cut short", {0, 0}},
      {"nesting too deep", deep},
  };
  for (const Case& c : cases) {
    auto in = Reading(c.bytes);
    SaveReader r(in.get());
    RValueHolder v;
    EXPECT_FALSE(RValue_ReadFromBuffer(r, v.Get())) << c.what;
    EXPECT_FALSE(r.Ok()) << c.what;
    EXPECT_EQ(RValue_GetKind(v.Get()), uint32_t(VALUE_UNDEFINED)) << c.what;
  }
}

// The fixture supplies m_errors, where the reported runtime errors are collected.
class SaveRecordsNesting : public libtest::BuiltinTest {};

// An array inside itself, or inside 64 arrays, is saved as undefined and reported, so the
// record still reads; to the limit an array is saved as it always was.
TEST_F(SaveRecordsNesting, ArraysHoldingThemselvesOrNestedPastTheLimitSaveAsUndefined) {
  using libtest::kRecordNesting;
  // An array level is 8 bytes, its kind and a count of one, while undefined is its 4-byte kind
  // alone. With the limit of 64, the array at the limit takes 64 * 8 + 12 = 524 bytes and each
  // deeper one 64 * 8 + 4 = 516, whatever its true depth.
  const std::vector<uint8_t> level = {2, 0, 0, 0, 1, 0, 0, 0}, undefined = {5, 0, 0, 0};
  const std::vector<uint8_t> seven = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1C, 0x40};
  std::vector<uint8_t> levels;
  for (int i = 0; i < kRecordNesting; ++i) levels.insert(levels.end(), level.begin(), level.end());
  const auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // A null `error` means that nothing may be reported for the case.
  struct Case {
    const char* what;
    RefArray* value;
    std::vector<uint8_t> bytes;
    const char* error;
    int depth;  // of nested arrays, 0 for the array inside itself
  } cases[] = {
      {"holds itself", libtest::HoldingItself({7}), join(join({2, 0, 0, 0, 2, 0, 0, 0}, seven), undefined),
       "recursive array found", 0},
      {"at the limit", libtest::NestedArrays(kRecordNesting), join(levels, seven), nullptr, kRecordNesting},
      {"one past the limit", libtest::NestedArrays(kRecordNesting + 1), join(levels, undefined), "nesting too deep",
       kRecordNesting + 1},
      {"ten thousand deep", libtest::NestedArrays(10000), join(levels, undefined), "nesting too deep", 10000},
      {"a million deep", libtest::NestedArrays(1000000), join(levels, undefined), "nesting too deep", 1000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The messages outlast a loop turn, and the count below is for this case alone.
    m_errors.Clear();
    Buffer_Standard out(64, eBuffer_Grow, 1);
    SaveWriter w(&out);
    const RValue value = valuetest::Array(c.value);
    RValue_WriteToBuffer(&value, w);
    // Cutting an array short is reported but is no write failure, so the writer stays Ok.
    EXPECT_TRUE(w.Ok());
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and not hundreds of bytes.
    EXPECT_TRUE(Bytes(out) == c.bytes) << Bytes(out).size() << " bytes";
    ASSERT_EQ(m_errors.Messages().size(), c.error ? 1u : 0u);
    if (c.error) {
      EXPECT_EQ(m_errors.Last(), std::string("game_save :: ") + c.error + ", written as undefined");
    }
    auto in = Reading(Bytes(out));
    SaveReader r(in.get());
    RValueHolder back;
    ASSERT_TRUE(RValue_ReadFromBuffer(r, back.Get()));
    EXPECT_EQ(r.Remaining(), 0);
    if (c.depth > 0) {
      libtest::ExpectNestedOrCut(back.Get(), c.depth);
      continue;
    }
    ASSERT_EQ(RValue_GetKind(back.Get()), uint32_t(VALUE_ARRAY));
    ASSERT_EQ(back->m_pArray->Length(), 2);
    EXPECT_EQ(back->m_pArray->At(0)->m_real, 7);
    EXPECT_EQ(RValue_GetKind(back->m_pArray->At(1)), uint32_t(VALUE_UNDEFINED));
  }
}

TEST(SaveRecords, AMissingTextIsWrittenAsTheMarkerText) {
  Buffer_Standard out(8, eBuffer_Grow, 1);
  SaveWriter w(&out);
  w.Str(nullptr);
  EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{4, 0}));
  auto in = Reading(Bytes(out));
  SaveReader r(in.get());
  // This read uses up both bytes, so the S32 after it has nothing left and is the first read to
  // fail.
  EXPECT_EQ(r.Str(), "\x04");
  // Every read after the first failure gives 0 and keeps the reader failed.
  EXPECT_EQ(r.S32(), 0);
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.Str(), "");
}

}  // namespace
