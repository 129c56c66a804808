/*
 * Parses a JSON description, writes a complete data file from it and reads the extension chunk
 * back through the format's field offsets. Each offset found leads to the next level: chunk,
 * package, file, function, and then the option list beside the files. This ties the parser, the
 * writer and the offset constants together, so a field moved in one of them shows up here. Null
 * entries at three levels check that absent records keep their index.
 */
#include <gtest/gtest.h>

#include "datafile/Description.h"
#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "datafile/WrittenFileTestSupport.h"

using namespace DataFile;

namespace {

TEST(WriteExtensions, DescriptionBecomesTheChunkTheLoaderReads) {
  const char* text = R"({"extensions": [
    {"folder": "Steamy", "name": "Steamy", "version": "2.0", "label": "l",
     "files": [{"file": "steamy.so", "init": "st_init", "final": "st_final",
                "functions": [{"name": "st_add", "id": 4, "kind": 12, "returns": 1, "arguments": [2, 1, 2]},
                              {"name": "st_init", "id": 5}]},
               null],
     "options": [{"name": "on", "value": "True", "kind": 0}, null]},
    null]})";
  GameData game = Description_Parse(text, "ext.json");
  // Sizes are asserted, not just expected, because the following lines index into the lists.
  ASSERT_EQ(game.extensions.size(), 2u);
  EXPECT_FALSE(game.extensions[1].present);
  EXPECT_EQ(game.extensions[0].files[0].functions[1].externalName, "st_init") << "the external name defaults to the name";
  TestFile f(DataFile_Write(game));
  const size_t data = f.Data(Tag::EXTN);
  ASSERT_EQ(f.U32(data), 2u);
  EXPECT_EQ(f.Entry(data, 1), 0u);
  const size_t pkg = f.Entry(data, 0);
  EXPECT_EQ(f.StrAt(pkg + Extn::kPackageFolder), "Steamy");
  EXPECT_EQ(f.StrAt(pkg + Extn::kPackageVersion), "2.0");
  const size_t files = f.U32(pkg + Extn::kPackageFiles);
  ASSERT_EQ(f.U32(files), 2u);
  EXPECT_EQ(f.Entry(files, 1), 0u);
  const size_t file = f.Entry(files, 0);
  EXPECT_EQ(f.StrAt(file + Extn::kFileName), "steamy.so");
  EXPECT_EQ(f.StrAt(file + Extn::kFileFinal), "st_final");
  EXPECT_EQ(f.StrAt(file + Extn::kFileInit), "st_init");
  ASSERT_EQ(f.U32(file + Extn::kFileFunctionCount), 2u);
  // This word is the first entry of the file's function table, so fn is the record of st_add
  // itself.
  const size_t fn = f.U32(file + Extn::kFileFunctions);
  EXPECT_EQ(f.StrAt(fn + Extn::kFunctionName), "st_add");
  EXPECT_EQ(f.I32(fn + Extn::kFunctionId), 4);
  EXPECT_EQ(f.I32(fn + Extn::kFunctionKind), 12);
  EXPECT_EQ(f.I32(fn + Extn::kFunctionReturn), 1);
  ASSERT_EQ(f.U32(fn + Extn::kFunctionArgCount), 3u);
  // Four bytes on is the second argument type, the 1 in 2, 1, 2, which differs from both
  // neighbours and so exposes a wrong stride.
  EXPECT_EQ(f.I32(fn + Extn::kFunctionArgTypes + 4), 1);
  const size_t options = f.U32(pkg + Extn::kPackageOptions);
  ASSERT_EQ(f.U32(options), 2u);
  EXPECT_EQ(f.Entry(options, 1), 0u);
  const size_t option = f.Entry(options, 0);
  EXPECT_EQ(f.StrAt(option + Extn::kOptionValue), "VHJ1ZQ==") << "values are stored as base64";
  // The function gives an id but no name, and the parser has to refuse the description with its
  // own error type.
  EXPECT_THROW(Description_Parse(R"({"extensions": [{"files": [{"functions": [{"id": 1}]}]}]})", "x.json"),
               CDescriptionError);
}

}  // namespace
