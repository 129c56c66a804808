/*
 * Builds small files with CFormWriter and reads them back through TestFile, checking headers,
 * shared strings, resolved references and refusals. References in a finished file count from its
 * start, so expected values are built from where a chunk's data begins plus the position inside
 * it.
 */
#include "datafile/FormWriter.h"

#include <gtest/gtest.h>

#include "datafile/Format.h"
#include "datafile/WrittenFileTestSupport.h"

using namespace DataFile;

TEST(FormWriter, ContainerHeaderChunkOrderAndPadding) {
  CFormWriter form;
  form.AddChunk(Tag::GEN8).U32(0x11223344);
  form.AddChunk(Tag::LANG);                         // empty: size 0
  form.AddChunk(Tag::OBJT).Bytes("\x01\x02\x03", 3);  // padded to 4
  TestFile f(form.Finish());

  ASSERT_GE(f.bytes.size(), 8u);
  EXPECT_EQ(0, std::memcmp(f.bytes.data(), "FORM", 4));
  EXPECT_EQ(f.U32(4), f.bytes.size() - 8);
  ASSERT_EQ(f.chunks.size(), 3u);
  EXPECT_EQ(f.chunks[0].tag, Tag::GEN8);
  EXPECT_EQ(0, std::memcmp(&f.bytes[8], "GEN8", 4));
  EXPECT_EQ(f.chunks[0].size, 4u);
  // The FORM header and the chunk's own header, 8 bytes each, come before the first data.
  EXPECT_EQ(f.chunks[0].data, 16u);
  EXPECT_EQ(f.U32(16), 0x11223344u);
  EXPECT_EQ(f.bytes[16], 0x44);  // little-endian
  EXPECT_EQ(f.chunks[1].tag, Tag::LANG);
  EXPECT_EQ(f.chunks[1].size, 0u);
  EXPECT_EQ(f.chunks[2].size, 4u);
  EXPECT_EQ(f.bytes[f.chunks[2].data + 3], 0);
}

TEST(FormWriter, StringPoolSharesEqualTextsAndFillsStrg) {
  CFormWriter form;
  CChunk& a = form.AddChunk(Tag::OBJT);
  CChunk& b = form.AddChunk(Tag::ROOM);
  form.AddChunk(Tag::STRG);
  a.StringRef("obj_player");
  a.StringRef("");
  b.StringRef("obj_player");
  b.StringRef("rm_start");
  EXPECT_EQ(form.Strings().Count(), 3u);
  // Adding a known text returns its index: "obj_player" took 0, the empty text 1.
  EXPECT_EQ(form.Strings().Add("rm_start"), 2u);
  TestFile f(form.Finish());

  size_t objt = f.Data(Tag::OBJT), room = f.Data(Tag::ROOM), strg = f.Data(Tag::STRG);
  EXPECT_EQ(f.U32(objt), f.U32(room)) << "equal texts share one entry";
  EXPECT_EQ(f.StrAt(objt), "obj_player");
  EXPECT_EQ(f.StrAt(objt + 4), "");
  EXPECT_EQ(f.StrAt(room + 4), "rm_start");
  // STRG: count, entry offsets; an entry is the length word, then the text.
  ASSERT_EQ(f.U32(strg), 3u);
  for (size_t i = 0; i < 3; ++i) {
    size_t entry = f.Entry(strg, i);
    EXPECT_EQ(entry % 4, 0u);
    EXPECT_EQ(f.Str(entry + Strg::kEntryTextOffset), form.Strings().Text(uint32_t(i)));
  }
  // The reference skips the four-byte length word and points at the text itself.
  EXPECT_EQ(f.Entry(strg, 0) + 4, f.U32(objt));
}

TEST(FormWriter, OffsetsResolveToFilePositions) {
  CFormWriter form;
  CChunk& first = form.AddChunk(Tag::CODE);
  CChunk& second = form.AddChunk(Tag::FUNC);
  first.U32(7);
  first.U32(8);
  // The words 7 and 8 fill bytes 0 to 7, so the slot lies at 8 and is patched to point back at the
  // second word.
  size_t slot = first.Table(1);
  first.PatchOffset(slot, 4);        // forward table entry to this chunk's word 1
  second.OffsetRef(first, 0);        // into another chunk
  // Size() is evaluated before the placeholder is written, so the word ends up holding its own
  // file position.
  second.OffsetRef(second.Size());   // to itself
  TestFile f(form.Finish());

  size_t code = f.Data(Tag::CODE), func = f.Data(Tag::FUNC);
  EXPECT_EQ(f.U32(code + 8), code + 4);
  EXPECT_EQ(f.U32(f.U32(code + 8)), 8u);
  EXPECT_EQ(f.U32(func), code);
  EXPECT_EQ(f.U32(func + 4), func + 4);
}

TEST(FormWriter, RefusesWhatItCannotWrite) {
  {
    CFormWriter form;
    form.AddChunk(Tag::OBJT).StringRef("name");
    EXPECT_THROW(form.Finish(), CWriteError) << "strings without STRG";
  }
  {
    CFormWriter form;
    // The explicit length keeps the NUL inside the view; a plain literal would end at it.
    EXPECT_THROW(form.AddChunk(Tag::STRG).StringRef(std::string_view("a\0b", 3)), CWriteError);
  }
  {
    CFormWriter form;
    CChunk& c = form.AddChunk(Tag::OBJT);
    c.U32(0);
    // The chunk holds four bytes, so a patch at 2 has only two left. It throws at once and records
    // nothing, which leaves the failure of Finish below to OffsetRef alone.
    EXPECT_THROW(c.PatchOffset(2, 0), CWriteError) << "placeholder outside the data";
    // Accepted here because the range is checked only in Finish, when the chunk's size is final.
    c.OffsetRef(100);
    EXPECT_THROW(form.Finish(), CWriteError) << "target outside the chunk";
  }
}
