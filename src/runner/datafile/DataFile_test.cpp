/*
 * Checks the loader from end to end: a small game is built in memory, turned into file bytes by
 * DataFile_Write, often damaged or extended at a known offset, loaded, and then compared with the
 * records, the log and the last error. TestFile finds the offsets in the written bytes, so the
 * tests follow the writer's layout instead of fixed positions. A load has two passes over one
 * image, the header pass and then the main pass, which some tests call by themselves. Parameters
 * and chunk loaders have to be set before the load they are meant for.
 */
#include "runner/datafile/DataFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "datafile/WrittenFileTestSupport.h"
#include "library/file/IniFile.h"
#include "library/file/LoadSave.h"
#include "script/Console.h"
#include "runner/datafile/DataFileGameTestSupport.h"

using namespace DataFile;
using testgame::Harness;

namespace {

// Looks up a code entry by name, because the records refer to code by its position in the writer's
// list. An unknown name gives -1, the same value a record holds when it has no code.
int32_t CodeIndex(const GameData& g, const std::string& name) {
  std::vector<std::string> names = DataFile_CodeNames(g);
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return int32_t(i);
  return -1;
}

// Overwrites four bytes in little-endian order without growing the vector, so at + 4 must not pass
// its end. The value 0x102 is stored as 02 01 00 00.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
}

// Building a std::string from a null pointer is undefined, so a missing text becomes a visible
// marker that fails the comparison with a readable message.
std::string Str(const char* text) { return text ? text : "<null>"; }

// Appends a chunk to a finished file and fixes the FORM size.
void AppendChunk(std::vector<uint8_t>& bytes, uint32_t tag, const std::vector<uint8_t>& data) {
  // The old end of the file is where the new chunk starts: tag at at, size at at + 4, data from at
  // + 8. The resize has to come before the writes, which do not grow the vector.
  size_t at = bytes.size();
  bytes.resize(at + 8 + data.size());
  PutU32(bytes, at, tag);
  PutU32(bytes, at + 4, uint32_t(data.size()));
  std::copy(data.begin(), data.end(), bytes.begin() + long(at + 8));
  // The FORM size leaves out the 8 bytes of its own tag and size. A chunk with 4 data bytes makes
  // the file 12 bytes longer, and this field grows by the same 12.
  PutU32(bytes, 4, uint32_t(bytes.size() - 8));
}

}  // namespace

TEST(DataFile, LoadsEveryRecordOfAWrittenGame) {
  Harness h;
  GameData g = testgame::Game();
  // An assertion and not an expectation: the checks below index into the records, which are there
  // after a successful load.
  ASSERT_TRUE(h.Load(DataFile_Write(g))) << DataFile_LastError();
  const LoadedGameData& d = DataFile_Game();
  EXPECT_TRUE(h.Errors().empty());

  const GameHeaderRecord& hd = d.header;
  EXPECT_TRUE(hd.loaded);
  EXPECT_EQ(hd.formatVersion, 17u);
  EXPECT_TRUE(hd.newFormat);
  EXPECT_TRUE(hd.version15);
  EXPECT_EQ(Str(hd.configName), "Release");
  EXPECT_EQ(Str(hd.gameName), "small");
  EXPECT_EQ(Str(hd.displayName), "Small Game");
  EXPECT_EQ(hd.gameId, 77u);
  EXPECT_EQ(hd.nextInstanceId, 100002u);
  EXPECT_EQ(hd.nextElementId, 5000u);
  EXPECT_EQ(hd.windowWidth, 1024u);
  EXPECT_EQ(hd.windowFlags, Gen8::kWindowResizable | Gen8::kWindowFullScreen);
  EXPECT_EQ(hd.featureMask, 0x0123456789ABCDEFull);
  // Room 0 is an absent entry in this game, so the order names room 1 alone.
  EXPECT_EQ(hd.roomOrder, std::vector<int32_t>{1});
  EXPECT_TRUE(hd.hasGameSpeed);
  EXPECT_FLOAT_EQ(hd.gameSpeed, 50.0f);

  const GameOptionsRecord& o = d.options;
  EXPECT_TRUE(o.Bit(Optn::kBitFullScreen));
  EXPECT_TRUE(o.Bit(Optn::kBitEndOnError));
  EXPECT_TRUE(o.Bit(Optn::kBitShowCursor));
  EXPECT_EQ(o.scale, 90);
  EXPECT_EQ(o.windowColour, 0x102030u);
  EXPECT_EQ(Str(o.text), "options text");
  EXPECT_TRUE(o.hasSleepMargin);
  EXPECT_EQ(o.sleepMargin, 12);
  EXPECT_TRUE(o.hasDrawColour);
  EXPECT_EQ(o.drawColour, 0xFF8040u);
  EXPECT_EQ(o.version[0], 3);
  ASSERT_EQ(o.constants.size(), 1u);
  EXPECT_EQ(Str(o.constants[0].first), "custom");
  EXPECT_EQ(Str(o.constants[0].second), "value");

  std::vector<std::string> names = DataFile_CodeNames(g);
  // The sizes must agree before the loop below uses the indices of one list in the other.
  ASSERT_EQ(d.code.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(Str(d.code[i].name), names[i]);
  EXPECT_EQ(d.code[0].length, 16u);
  ASSERT_NE(d.code[0].byteCode, nullptr);
  // Byte 3 is the top byte of the first little-endian instruction word and holds the opcode. The
  // same code in a version 14 file is loaded as 0x49.
  EXPECT_EQ(d.code[0].byteCode[3], 0x45);  // version 15 and later: not renumbered
  // An entry without byte code keeps its place in the list with a null pointer, and hasByteCode
  // stays true because of entry 0.
  EXPECT_EQ(d.code[1].byteCode, nullptr);
  EXPECT_TRUE(d.hasByteCode);
  EXPECT_FALSE(d.strings.empty());

  ASSERT_EQ(d.scripts.size(), 2u);
  EXPECT_TRUE(d.scripts[0].present);
  EXPECT_TRUE(d.scripts[0].constructor);
  EXPECT_EQ(Str(d.scripts[0].name), "scr_make");
  EXPECT_EQ(d.scripts[0].codeIndex, CodeIndex(g, "kfl_Script_scr_make"));
  // An absent script still takes up a slot, as do the absent object 1 and room 0 below. Dropping
  // them would shift the indices that other records use, such as a child's parent.
  EXPECT_FALSE(d.scripts[1].present);
  EXPECT_EQ(d.globalScripts, std::vector<int32_t>{CodeIndex(g, "kfl_GlobalScript_main")});
  EXPECT_EQ(d.gameEndScripts, std::vector<int32_t>{CodeIndex(g, "kfl_Script_scr_make")});

  ASSERT_EQ(d.objects.size(), 3u);
  EXPECT_FALSE(d.objects[1].present);
  const ObjectRecord& base = d.objects[0];
  EXPECT_EQ(Str(base.name), "obj_base");
  EXPECT_EQ(base.sprite, 4);
  EXPECT_EQ(base.depth, -7);
  EXPECT_TRUE(base.managed);
  EXPECT_TRUE(base.visible);
  ASSERT_EQ(base.events.size(), 2u);  // by type: Create before Step
  EXPECT_EQ(base.events[0].type, Objt::kEventCreate);
  EXPECT_EQ(base.events[0].codeIndex, CodeIndex(g, "kfl_Object_obj_base_Create_0"));
  EXPECT_EQ(base.events[1].type, Objt::kEventStep);
  const ObjectRecord& child = d.objects[2];
  EXPECT_EQ(child.parent, 0);
  EXPECT_TRUE(child.solid);
  EXPECT_FALSE(child.visible);
  EXPECT_TRUE(child.usesPhysics);
  EXPECT_FLOAT_EQ(child.friction, 0.75f);
  ASSERT_EQ(child.vertices.size(), 2u);
  EXPECT_FLOAT_EQ(child.vertices[1].second, 4.0f);
  ASSERT_EQ(child.events.size(), 2u);
  EXPECT_EQ(child.events[0].type, Objt::kEventAlarm);
  EXPECT_EQ(child.events[0].subtype, 3u);
  EXPECT_EQ(child.events[1].type, Objt::kEventCollision);

  ASSERT_EQ(d.rooms.size(), 2u);
  EXPECT_FALSE(d.rooms[0].present);
  const RoomRecord& r = d.rooms[1];
  EXPECT_EQ(Str(r.name), "rm_one");
  EXPECT_EQ(Str(r.caption), "One");
  EXPECT_EQ(r.width, 800);
  EXPECT_EQ(r.speed, 60);
  EXPECT_EQ(r.colour, 0x123456u);
  EXPECT_TRUE(r.viewsEnabled);
  EXPECT_FALSE(r.clearDisplayBuffer);
  EXPECT_EQ(r.level, 1);
  EXPECT_TRUE(r.physicsWorld);
  EXPECT_EQ(r.gravityX, -2);  // truncated towards zero
  EXPECT_EQ(r.gravityY, 10);
  EXPECT_EQ(r.creationCode, CodeIndex(g, "kfl_RoomCC_rm_one"));
  ASSERT_EQ(r.views.size(), 1u);
  EXPECT_EQ(r.views[0].follow, 2);
  EXPECT_EQ(r.views[0].portWidth, 320);
  ASSERT_EQ(r.backgrounds.size(), 1u);
  EXPECT_EQ(r.backgrounds[0].index, 3);
  EXPECT_EQ(r.backgrounds[0].speedX, -1);
  ASSERT_EQ(r.instances.size(), 2u);
  EXPECT_EQ(r.instances[0].x, 10);
  EXPECT_EQ(r.instances[0].id, 100002);  // 100001 was taken explicitly
  EXPECT_EQ(r.instances[0].creationCode, CodeIndex(g, "kfl_RoomCC_rm_one_inst_a"));
  EXPECT_EQ(r.instances[0].preCreateCode, -1);
  EXPECT_EQ(r.instances[1].id, 100001);
  EXPECT_FLOAT_EQ(r.instances[1].scaleX, 2.0f);
  EXPECT_EQ(r.instances[1].colour, 0x80FF0000u);
  EXPECT_EQ(r.instances[1].preCreateCode, CodeIndex(g, "kfl_Bytes"));
  EXPECT_TRUE(r.tiles.empty());

  // Byte-code links: the chains point into kfl_Bytes's code.
  TestFile f(DataFile_Write(g));
  // The game is written a second time to find the offsets. This relies on the writer giving the
  // same bytes for the same game, so that they also hold for the loaded image. body is where the
  // first code entry's instructions start.
  const size_t body = f.Entry(f.Data(Tag::CODE), 0) + Code::kOffBytes;
  ASSERT_EQ(d.functions.size(), 1u);
  EXPECT_EQ(Str(d.functions[0].name), "array_push");
  // Chain entries are offsets from the start of the file, not from the start of the code: the
  // call's operand word at byte 12 of the code is stored as body + 12.
  EXPECT_EQ(d.functions[0].chain, std::vector<uint32_t>{uint32_t(body + 12)});
  ASSERT_EQ(d.codeLocals.size(), 1u);
  EXPECT_EQ(Str(d.codeLocals[0].codeName), "kfl_Bytes");
  ASSERT_EQ(d.codeLocals[0].locals.size(), 2u);
  EXPECT_EQ(Str(d.codeLocals[0].locals[1].second), "j");
  const VariableTableRecord& vt = d.variables;
  EXPECT_TRUE(vt.loaded);
  EXPECT_TRUE(vt.newLayout);
  EXPECT_EQ(vt.globalCount, 1u);
  EXPECT_EQ(vt.instanceCount, 2u);  // 0 reads as 2
  EXPECT_EQ(vt.maxLocalCount, 2u);
  ASSERT_EQ(vt.variables.size(), 3u);
  EXPECT_EQ(Str(vt.variables[0].name), "score");
  EXPECT_EQ(vt.variables[0].instanceType, -5);
  EXPECT_EQ(vt.variables[0].chain, std::vector<uint32_t>{uint32_t(body + 4)});
  EXPECT_EQ(vt.variables[2].id, 2);

  EXPECT_TRUE(h.Logged("Get Header Information\n"));
  EXPECT_TRUE(h.Logged("InitKFLFunctions\n"));
  EXPECT_TRUE(h.Logged("LoadGameData()\n"));
  // The expected size comes from the written chunk, so a change to the header's contents does not
  // break this line.
  EXPECT_TRUE(h.Logged("Process Chunk: GEN8   " + std::to_string(f.Find(Tag::GEN8).size) +
                       "  (0.00MB)\n"));
}

// Runs one game through several format versions and checks which header fields are read. A field
// the version lacks must show its default, and the fields after it must still be read from the
// right place.
TEST(DataFile, HeaderFollowsTheFormatVersion) {
  struct Case {
    unsigned version;
    uint32_t major;
    bool window, displayName, gameSpeed, version15;
    // The test game stores 0x0123456789ABCDEF. The cases up to version 10 have no such field and
    // must read as all bits set, not as zero.
    uint64_t featureMask;
  } cases[] = {
      {7, 2, false, false, false, false, ~uint64_t(0)},
      {8, 2, true, false, false, false, ~uint64_t(0)},
      {10, 2, true, true, false, false, ~uint64_t(0)},
      {12, 2, true, true, false, false, 0x0123456789ABCDEFull},
      {14, 1, true, true, false, false, 0x0123456789ABCDEFull},  // old format: no game speed
      {14, 2, true, true, true, false, 0x0123456789ABCDEFull},
      {15, 2, true, true, true, true, 0x0123456789ABCDEFull},
  };
  for (const Case& c : cases) {
    Harness h;
    GameData g = testgame::Game(c.version, c.major);
    ASSERT_TRUE(h.Load(DataFile_Write(g))) << c.version << ": " << DataFile_LastError();
    const GameHeaderRecord& hd = DataFile_Game().header;
    // The trace is set after the load check, which is why that check prints the version itself.
    SCOPED_TRACE(c.version);
    EXPECT_EQ(hd.formatVersion, c.version);
    EXPECT_EQ(hd.hasWindow, c.window);
    EXPECT_EQ(hd.windowWidth, c.window ? 1024u : 0u);
    EXPECT_EQ(hd.displayName != nullptr, c.displayName);
    EXPECT_EQ(hd.featureMask, c.featureMask);
    EXPECT_EQ(hd.hasGameSpeed, c.gameSpeed);
    EXPECT_EQ(hd.version15, c.version15);
    // Both conditions count: version 7 with major 2 is old by its version, version 14 with major 1
    // is old by its major number, and version 8 with major 2 is new.
    EXPECT_EQ(hd.newFormat, c.version >= 8 && c.major > 1);
    EXPECT_EQ(hd.roomOrder, std::vector<int32_t>{1});
    // Layouts that change with the version: physics, the variable table.
    EXPECT_EQ(DataFile_Game().objects[2].vertices.size(), c.version >= kVersionPhysics ? 2u : 0u);
    // Both table layouts must give the same three variables, so the count below does not depend on
    // the version.
    EXPECT_EQ(DataFile_Game().variables.newLayout, c.version15);
    EXPECT_EQ(DataFile_Game().variables.variables.size(), 3u);
  }
}

// Byte code from before version 15 uses other opcode numbers, which the load translates. The words
// are compared whole, to show that the operand bits around the opcode are left as they were.
TEST(DataFile, OldByteCodeIsRenumberedOnce) {
  Harness h;
  std::vector<uint8_t> bytes = DataFile_Write(testgame::Game(14));
  ASSERT_TRUE(h.Load(bytes)) << DataFile_LastError();
  const uint8_t* code = DataFile_Game().code[0].byteCode;
  // Captures code by reference, so after the pointer is set to a new load's byte code further
  // down, word reads from there without being defined again.
  auto word = [&](size_t at) {
    return uint32_t(code[at]) | uint32_t(code[at + 1]) << 8 | uint32_t(code[at + 2]) << 16 |
           uint32_t(code[at + 3]) << 24;
  };
  EXPECT_EQ(word(0), 0x49050000u);  // opcode 0x45: handler 5 becomes 9, operand bit kept
  EXPECT_EQ(word(8), 0x18000000u);  // 25 becomes 24
  // The second pass must notice that this image is already translated. Otherwise the new numbers
  // would be taken for old ones and mapped again.
  ASSERT_TRUE(LoadGameData());      // a second pass over the same image changes nothing
  EXPECT_EQ(word(0), 0x49050000u);

  // Comparisons take the comparison kind in bits 8-15.
  GameData g = testgame::Game(14);
  // The bytes form the word 0x13000000. Its opcode 0x13 becomes 0x15 and the comparison kind 3
  // goes into the second byte, which gives 0x15000300.
  g.code[0].byteCode = {0, 0, 0, 0x13};
  // The shared game's variable score occurs at byte 4 of the code, which this four-byte
  // replacement does not have. With the variables kept, that chain would lie outside the byte
  // code.
  g.hasVariables = false;
  ASSERT_TRUE(h.Load(DataFile_Write(g))) << DataFile_LastError();
  code = DataFile_Game().code[0].byteCode;
  EXPECT_EQ(word(0), 0x15000300u);

  // The first four bytes are an instruction that needs an 8-byte double after it, but 2 bytes are
  // left in the entry.
  g.code[0].byteCode = {0, 0, 0x00, 0x40, 1, 2};  // a double operand cut off
  EXPECT_FALSE(h.Load(DataFile_Write(g)));
  EXPECT_NE(std::string(DataFile_LastError()).find("operand runs past"), std::string::npos);
}

TEST(DataFile, OptionLayoutsAndVersionRules) {
  struct Case {
    const char* what;
    bool oldLayout;
    unsigned version;
    bool inAWindow;
  } cases[] = {{"new", false, 17, false}, {"old", true, 17, false}, {"old v4", true, 4, false},
               {"new v4", false, 4, false}, {"in a window", false, 17, true},
               {"old in a window", true, 17, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    // The window setting is a parameter of the run and not part of the file, so it has to be set
    // before the load that applies it.
    DataFileParams params;
    params.inAWindow = c.inAWindow;
    DataFile_SetParams(params);
    GameData g = testgame::Game(c.version);
    g.options.oldLayout = c.oldLayout;
    // The three bits follow different rules: bit 0 is cleared when the game runs in a window, bit
    // 15 is kept in all six cases, and bit 23 is dropped for files older than version 5.
    g.options.bits = uint64_t(1) << 0 | uint64_t(1) << 15 | uint64_t(1) << 23;
    ASSERT_TRUE(h.Load(DataFile_Write(g))) << DataFile_LastError();
    const GameOptionsRecord& o = DataFile_Game().options;
    EXPECT_EQ(o.Bit(0), !c.inAWindow);
    EXPECT_TRUE(o.Bit(15));
    EXPECT_EQ(o.Bit(23), c.version >= 5);
    EXPECT_FALSE(o.Bit(Optn::kBitShowCursor));
    EXPECT_EQ(o.Bit(Optn::kBitArrayCopyOnWrite), c.oldLayout);  // the old layout keeps it
    EXPECT_EQ(o.scale, 90);
    EXPECT_EQ(o.windowColour, 0x102030u);
    EXPECT_EQ(Str(o.text), "options text");
    EXPECT_EQ(o.drawColour, 0xFF8040u);
    EXPECT_EQ(o.constants.size(), 1u);
    // The version 4 cases have no window fields in the header, so there are no flags to compare.
    if (c.version >= kVersionWindow) {
      // Running in a window clears the full-screen flag in the header as well as bit 0 of the
      // options, so the two cannot disagree.
      EXPECT_EQ(DataFile_Game().header.windowFlags & Gen8::kWindowFullScreen, c.inAWindow ? 0u : 1u);
    }
  }
}

// An options chunk of the new layout with another version number does not end the load. It is
// marked as rejected and none of its values are taken over.
TEST(DataFile, NewOptionsOfAnotherVersionKeepTheDefaults) {
  Harness h;
  std::vector<uint8_t> bytes = DataFile_Write(testgame::Game());
  TestFile f(bytes);
  PutU32(bytes, f.Data(Tag::OPTN) + Optn::kOffVersion, 3);
  ASSERT_TRUE(h.Load(bytes)) << DataFile_LastError();
  const GameOptionsRecord& o = DataFile_Game().options;
  // A default-constructed record gives the expected bits, while the literal numbers below also pin
  // the defaults themselves.
  const GameOptionsRecord defaults;
  EXPECT_TRUE(o.rejected);
  EXPECT_EQ(o.bits, defaults.bits);
  EXPECT_EQ(o.scale, 100);
  EXPECT_EQ(o.windowColour, 0xFFFFFFu);
  EXPECT_EQ(o.flag56, 255);
  EXPECT_TRUE(o.constants.empty());
}

// Damages the outer structure of the file, before any record is read. The whole message is
// compared, since it is what tells a user where the file is broken.
TEST(DataFile, ContainerFailures) {
  const std::vector<uint8_t> good = DataFile_Write(testgame::Game());
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  std::vector<Case> cases;
  {
    std::vector<uint8_t> b = good;
    // The message prints the stored field as szFORM: size - 8 + 1, which is the size - 7 expected
    // below.
    PutU32(b, 4, uint32_t(b.size() - 8 + 1));
    cases.push_back({"FORM size off by one", b,
                     "Error attempting to load wad file with unexpected size " +
                         std::to_string(b.size()) + " szFORM " + std::to_string(b.size() - 7) +
                         "\n"});
  }
  {
    std::vector<uint8_t> b = good;
    b[0] = 'X';
    cases.push_back({"no FORM", b, "the game data file does not start with FORM"});
  }
  cases.push_back({"empty", {}, "the game data file is too small to be one (0 bytes)"});
  {
    std::vector<uint8_t> b = good;
    // The FORM header takes 8 bytes, so GEN8's tag is at offset 8 and its size at 12. 0x7FFFFFF0
    // is the 2147483632 in the message.
    PutU32(b, 12, 0x7FFFFFF0);  // GEN8's size
    cases.push_back({"chunk past the end", b,
                     "GEN8 at offset 8: chunk size 2147483632 runs past the end of the file (" +
                         std::to_string(b.size()) + " bytes)"});
  }
  {
    std::vector<uint8_t> b = good;
    // Four spare bytes are counted in the FORM size, so the size check passes. The chunk walk then
    // finds 4 bytes where a chunk header needs 8.
    b.resize(b.size() + 4);
    PutU32(b, 4, uint32_t(b.size() - 8));
    cases.push_back({"cut-off chunk header", b,
                     "chunk header at offset " + std::to_string(good.size()) +
                         " is cut off by the end of the file"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    EXPECT_FALSE(h.Load(c.bytes));
    EXPECT_EQ(DataFile_LastError(), c.message);
    // One failure must be reported once, although the load has two passes that could both meet it.
    ASSERT_EQ(h.Errors().size(), 1u);
    EXPECT_EQ(h.Errors()[0], c.message);
    // The main pass alone fails the same way and loads nothing.
    EXPECT_FALSE(LoadGameData());
    EXPECT_TRUE(DataFile_Game().objects.empty());
    EXPECT_TRUE(DataFile_Game().rooms.empty());
    EXPECT_FALSE(DataFile_Game().header.loaded);
  }
}

TEST(DataFile, UnknownChunkFailsTheLoadButTheRestLoads) {
  Harness h;
  std::vector<uint8_t> bytes = DataFile_Write(testgame::Game());
  AppendChunk(bytes, MakeTag("ZZZZ"), {1, 2, 3, 4});
  // An unknown tag is remembered as an error but does not stop the walk, so the load returns false
  // with the three objects in place. A chunk loader that fails leaves no records instead.
  EXPECT_FALSE(h.Load(bytes));
  EXPECT_TRUE(h.Logged("diag: unknown Chunk ZZZZ:" + std::to_string(int(MakeTag("ZZZZ"))) + "\n"));
  EXPECT_EQ(std::string(DataFile_LastError()), "unknown Chunk ZZZZ");
  EXPECT_EQ(DataFile_Game().objects.size(), 3u);

  // The container tag may come in reversed byte order.
  bytes = DataFile_Write(testgame::Game());
  std::memcpy(bytes.data(), "MROF", 4);
  EXPECT_TRUE(h.Load(bytes)) << DataFile_LastError();

  // An empty chunk of any tag is skipped before its tag is looked at.
  Harness h2;
  bytes = DataFile_Write(testgame::Game());
  AppendChunk(bytes, MakeTag("ZZZZ"), {});
  // This tag is known but has no loader. Its four data bytes keep it from being skipped as empty,
  // and the result is a log line and a successful load.
  AppendChunk(bytes, Tag::NINE, {0, 0, 0, 0});
  EXPECT_TRUE(h2.Load(bytes)) << DataFile_LastError();
  EXPECT_TRUE(h2.Logged("diag: Nine-slice resource type not handled yet\n"));
}

namespace {
// The loader callbacks receive nothing but the chunk and the game data, so the counts are kept in
// globals. A test that uses them sets g_spriteCalls back to zero first.
int g_spriteCalls = 0;
size_t g_spriteSize = 0;
bool CountSprites(CChunkReader& chunk, LoadedGameData&) {
  ++g_spriteCalls;
  g_spriteSize = chunk.Size();
  return true;
}
// The first argument of Fail is a position within the chunk's data. The error reports it as a file
// offset, so 2 becomes the start of OBJT's data plus 2.
bool FailingObjects(CChunkReader& chunk, LoadedGameData&) {
  return chunk.Fail(2, "object %d is broken", 5);
}
}  // namespace

TEST(DataFile, RegisteredLoadersTakeTheirChunks) {
  Harness h;
  std::vector<uint8_t> bytes = DataFile_Write(testgame::Game());  // SPRT is written empty
  g_spriteCalls = 0;
  DataFile_RegisterChunkLoader(Tag::SPRT, CountSprites);
  ASSERT_TRUE(h.Load(bytes));
  EXPECT_EQ(g_spriteCalls, 0) << "an empty chunk never reaches its loader";

  TestFile f(bytes);
  std::vector<uint8_t> withSprites = bytes;
  // The file now holds two SPRT chunks, the empty one from the writer and this one. One call with
  // size 8 shows that the empty one was passed over.
  AppendChunk(withSprites, Tag::SPRT, {9, 9, 9, 9, 9, 9, 9, 9});
  ASSERT_TRUE(h.Load(withSprites));
  EXPECT_EQ(g_spriteCalls, 1);
  EXPECT_EQ(g_spriteSize, 8u);

  // Registering for a tag that the loader handles itself replaces the built-in loader, so valid
  // object data now fails.
  DataFile_RegisterChunkLoader(Tag::OBJT, FailingObjects);
  EXPECT_FALSE(h.Load(bytes));
  EXPECT_EQ(std::string(DataFile_LastError()),
            "OBJT at offset " + std::to_string(f.Data(Tag::OBJT) + 2) + ": object 5 is broken");
  EXPECT_TRUE(DataFile_Game().rooms.empty()) << "a failed pass keeps no records";
}

// Overwrites one word per case and expects the exact message. The count 0x40000000 matters because
// times 4 bytes it is 2^32, which wraps to 0 in 32 bits and would pass a careless size check. The
// parent case gives object 0 the parent 2, whose own parent is 0, so the chain runs 0, 2, 0. Code
// index -2 is refused although -1 stands for no code.
TEST(DataFile, CorruptRecordsAreRejectedWithChunkAndOffset) {
  const GameData g = testgame::Game();
  const std::vector<uint8_t> good = DataFile_Write(g);
  TestFile f(good);
  const size_t objt = f.Data(Tag::OBJT), room = f.Data(Tag::ROOM), scpt = f.Data(Tag::SCPT);
  const size_t strg = f.Data(Tag::STRG);
  // Object 2 and room 1 are used because the entries before them, object 1 and room 0, are absent
  // and have no record to damage.
  const size_t child = f.Entry(objt, 2);
  const size_t rec = f.Entry(room, 1);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    std::string message;
  } cases[] = {
      {"object record outside the chunk", objt + 4, 4,
       "OBJT at offset " + std::to_string(objt) + ": offset 4 points outside the chunk (" +
           std::to_string(objt) + " to " + std::to_string(objt + f.Find(Tag::OBJT).size) + ")"},
      {"object count too large", objt, 0x40000000,
       "OBJT at offset " + std::to_string(objt + 4) +
           ": 1073741824 entries of 4 bytes do not fit in the chunk"},
      {"name outside STRG", child + Objt::kOffName, uint32_t(objt),
       "OBJT at offset " + std::to_string(child) + ": text offset " + std::to_string(objt) +
           " lies outside the STRG chunk"},
      {"unterminated text", f.U32(child + Objt::kOffName) - 4, 1000,
       "STRG at offset " + std::to_string(strg) + ": text at offset " +
           std::to_string(f.U32(child + Objt::kOffName)) + " does not end within the STRG chunk"},
      {"parent loop", f.Entry(objt, 0) + Objt::kOffParent, 2,
       "OBJT: the parent chain of object 0 loops"},
      {"script code index", f.Entry(scpt, 0) + Scpt::kOffCodeIndex, 999,
       "SCPT: script 0 names code index 999, outside the " +
           std::to_string(DataFile_CodeNames(g).size()) + " code entries"},
      {"instance list", rec + Room::kOffInstances, uint32_t(room + f.Find(Tag::ROOM).size),
       "ROOM at offset " + std::to_string(room + f.Find(Tag::ROOM).size) +
           ": reading 4 bytes runs past the end of the chunk (0 bytes from " +
           std::to_string(room + f.Find(Tag::ROOM).size) + ")"},
      {"room creation code", rec + Room::kOffCreationCode, uint32_t(-2),
       "ROOM: room 1 names code index -2, outside the " +
           std::to_string(DataFile_CodeNames(g).size()) + " code entries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    // A new copy for each case keeps the damage of one from hiding that of the next.
    std::vector<uint8_t> bytes = good;
    PutU32(bytes, c.at, c.value);
    EXPECT_FALSE(h.Load(bytes));
    EXPECT_EQ(std::string(DataFile_LastError()), c.message);
    ASSERT_EQ(h.Errors().size(), 1u);
    EXPECT_TRUE(DataFile_Game().objects.empty());
  }
}

// The chains lead from one operand word to the next, so a bad start or count would make the loader
// read and store offsets outside the byte code. The chains must be checked against the code
// itself: the start of the CODE chunk's data is refused too, as it lies before the instructions.
TEST(DataFile, ByteCodeChainsStayInsideTheCode) {
  const GameData g = testgame::Game();
  const std::vector<uint8_t> good = DataFile_Write(g);
  TestFile f(good);
  const size_t vari = f.Data(Tag::VARI), func = f.Data(Tag::FUNC);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    const char* part;
  } cases[] = {
      {"variable first occurrence outside", vari + Vari::kHeaderSize + 16, 8, "lies outside the byte code"},
      {"variable occurrence count", vari + Vari::kHeaderSize + 12, 0x10000, "more entries than it can hold"},
      {"function chain outside", func + 4 + 8, uint32_t(f.Data(Tag::CODE)), "lies outside the byte code"},
      {"function count", func, 1000, "do not fit in the chunk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    std::vector<uint8_t> bytes = good;
    PutU32(bytes, c.at, c.value);
    EXPECT_FALSE(h.Load(bytes));
    EXPECT_NE(std::string(DataFile_LastError()).find(c.part), std::string::npos)
        << DataFile_LastError();
  }

  // A variable chain of two links follows the distance in the operand word.
  Harness h;
  GameData two = g;
  // The distance counts from the operand word that holds it: 4 + 8 = 12, so the second occurrence
  // is at body + 12. The occurrence count of 2 ends the chain there.
  two.code[0].byteCode[4] = 8;  // the operand word at 4: next occurrence 8 bytes on
  two.variables[0].occurrences = 2;
  std::vector<uint8_t> bytes = DataFile_Write(two);
  ASSERT_TRUE(h.Load(bytes)) << DataFile_LastError();
  TestFile tf(bytes);
  const uint32_t body = uint32_t(tf.Entry(tf.Data(Tag::CODE), 0) + Code::kOffBytes);
  EXPECT_EQ(DataFile_Game().variables.variables[0].chain,
            (std::vector<uint32_t>{body + 4, body + 12}));
}

TEST(DataFile, SmallVariableChunkIsRejectedQuietly) {
  Harness h;
  GameData g = testgame::Game(14);
  // An old-layout record takes 12 bytes. Two make 24, below the limit of 32, while the usual three
  // make 36 and are loaded by the other version 14 tests.
  g.variables.resize(2);  // 24 bytes in the old layout: under 32
  ASSERT_TRUE(h.Load(DataFile_Write(g))) << DataFile_LastError();
  // The load itself succeeds, so this flag is how a caller can tell that the table was left out.
  EXPECT_FALSE(DataFile_Game().variables.loaded);
  EXPECT_TRUE(DataFile_Game().variables.variables.empty());
}

// Reads the options from text in memory, without a game file. A negative margin is raised to 0 but
// still counts as given, while a margin from the command line keeps the file's value from being
// taken at all.
TEST(DataFile, RunnerOptionsFile) {
  struct Case {
    const char* what;
    const char* ini;
    bool sleepMarginGiven;
    bool hasSleepMargin;
    int32_t sleepMargin;
  } cases[] = {
      {"negative margin", "[Windows]\nSleepMargin=-5\n", false, true, 0},
      {"margin", "[Windows]\nSleepMargin=7\n", false, true, 7},
      {"command line wins", "[Windows]\nSleepMargin=7\n", true, false, 0},
      {"other section", "[Other]\nSleepMargin=7\n", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    DataFileParams p;
    p.sleepMarginGiven = c.sleepMarginGiven;
    DataFile_SetParams(p);
    IniFile ini;
    ini.LoadFromString(c.ini, std::strlen(c.ini));
    LoadedGameData game;
    Options_ReadIni(ini, game);
    EXPECT_EQ(game.ini.hasSleepMargin, c.hasSleepMargin);
    EXPECT_EQ(game.ini.sleepMargin, c.sleepMargin);
  }

  const char* text =
      "[DEFAULT]\nOrientLandscape=True\nOrientPortrait=1\nOrientPortraitFlipped=TrueTrue\n"
      "OrientLandscapeFlipped=0\nDebug=1\nTrace=0\n"
      "[Windows]\nVertexBufferMethod=2\nAlternateSyncMethod=1\n"
      "[Lib]\nPreGraphicsInitFile=libpre.so\nPreGraphicsInitArg=fast\n[Lib2]\nPreGraphicsInitFile=b\n";
  IniFile ini;
  ini.LoadFromString(text, std::strlen(text));
  LoadedGameData game;
  Options_ReadIni(ini, game);
  const RunnerIniRecord& r = game.ini;
  EXPECT_TRUE(r.orientation[0]);
  // The array does not follow the order of the text: index 1 is OrientLandscapeFlipped and index 3
  // is OrientPortraitFlipped. Both True and 1 count as set.
  EXPECT_FALSE(r.orientation[1]);
  EXPECT_TRUE(r.orientation[2]);
  EXPECT_FALSE(r.orientation[3]);  // longer than 5 characters
  EXPECT_TRUE(r.hasDebug && r.debug);
  // Trace=0 is present and false, which has to stay distinct from a key that is missing.
  EXPECT_TRUE(r.hasTrace && !r.trace);
  EXPECT_EQ(r.vertexBufferMethod, 2);
  EXPECT_TRUE(r.manualVSync);
  // Each section that names a file gives one entry. A section without an argument, like Lib2, gets
  // an empty string.
  ASSERT_EQ(r.preGraphicsInit.size(), 2u);
  EXPECT_EQ(r.preGraphicsInit[0].file, "libpre.so");
  EXPECT_EQ(r.preGraphicsInit[0].argument, "fast");
  EXPECT_EQ(r.preGraphicsInit[1].section, "Lib2");
  EXPECT_EQ(r.preGraphicsInit[1].argument, "");
}

TEST(DataFile, RunnerLoadGameReadsTheFileItsOptionsAndSideFile) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test runs at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("kf_loader_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::vector<uint8_t> bytes = DataFile_Write(testgame::Game());
  auto write = [&](const fs::path& p, const void* data, size_t size) {
    std::ofstream out(p, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
  };
  write(dir / "game.win", bytes.data(), bytes.size());
  const char ini[] = "[Windows]\nSleepMargin=3\n";
  // The terminating zero of the array is left out, so the file holds nothing but the text.
  write(dir / "options.ini", ini, sizeof ini - 1);
  // A complete small container of 20 bytes. The FORM size 12 is the chunk's 8-byte header plus its
  // 4 data bytes.
  std::vector<uint8_t> side = {'F', 'O', 'R', 'M', 12, 0, 0, 0, 'D', 'B', 'G', 'I', 4, 0, 0, 0, 0, 0, 0, 0};
  write(dir / "game.zqdebug", side.data(), side.size());

  {
    Harness h;
    const std::string path = (dir / "game.win").string();
    ASSERT_TRUE(RunnerLoadGame(path.c_str())) << DataFile_LastError();
    EXPECT_TRUE(h.Logged("INIFile " + (dir / "options.ini").string() + " Exists, loading....\n"));
    EXPECT_TRUE(h.Logged("IFF wad found\n"));
    EXPECT_TRUE(h.Logged("Process Chunk: DBGI   4\n"));
    EXPECT_EQ(DataFile_Game().debugFile, side);
    // RunnerLoadGame finds and reads the files, and the two passes still have to follow, header
    // first. The margin from options.ini must be there after both.
    ASSERT_TRUE(DataFile_LoadHeader() && LoadGameData()) << DataFile_LastError();
    EXPECT_EQ(DataFile_Game().ini.sleepMargin, 3);
    EXPECT_EQ(DataFile_Game().rooms.size(), 2u);
  }
  {
    Harness h;
    const std::string missing = (dir / "none.win").string();
    EXPECT_FALSE(RunnerLoadGame(missing.c_str()));
    EXPECT_EQ(std::string(DataFile_LastError()), "Unable to find game!!: " + missing);
    EXPECT_TRUE(h.Logged("FAILED to load File " + missing + "\n"));
  }
  {
    // A FIFO, a device or a socket as the game file is refused with one line naming it, at once.
    Harness h;
    const std::string fifo = (dir / "fifo.win").string();
    // Opening a FIFO for reading normally blocks until something opens it for writing. A loader
    // that simply opened the path would hang here instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Static, so that the lambda below can use it without a capture. It is cleared because a
    // static keeps its lines when the test is repeated in one process.
    static std::vector<std::string> warned;
    warned.clear();
    Console_SetLogHook([](const char* line) {
      if (std::string(line).rfind("WARN", 0) == 0) warned.push_back(line);
    });
    EXPECT_FALSE(RunnerLoadGame(fifo.c_str()));
    // The hook is removed before the checks, so later log lines no longer reach the list.
    Console_SetLogHook(nullptr);
    EXPECT_EQ(std::string(DataFile_LastError()), "Unable to find game!!: " + fifo);
    EXPECT_EQ(warned, std::vector<std::string>{"WARN Could not read file '" + fifo + "': it is not a regular file\n"});
  }
  // A name the game folder holds is read from there; one it does not is read from the save area.
  fs::create_directories(dir / "save");
  write(dir / "save" / "saved.win", bytes.data(), bytes.size());
  ::setenv("KILNFORGE_SAVE_DIR", (dir / "save").c_str(), 1);
  // The reset follows the change of the environment variable, here and in the cleanup below, so
  // that the save folder is worked out from the new value.
  SavePrePend_Reset();
  LoadSave_SetGameDirectory(dir.c_str());
  for (const char* name : {"game.win", "saved.win"}) {
    Harness h;
    ASSERT_TRUE(RunnerLoadGame(name)) << name << ": " << DataFile_LastError();
    // game.win lies in the game folder and saved.win in the save folder alone, so the fallback
    // line must appear for the second name and not for the first.
    EXPECT_EQ(h.Logged("not in bundle\n"), std::string(name) == "saved.win") << name;
    EXPECT_TRUE(h.Logged("Loaded File " + std::string(name) + "(" + std::to_string(bytes.size()) + ")\n")) << name;
  }
  {
    Harness h;
    EXPECT_FALSE(RunnerLoadGame("neither.win"));
    EXPECT_TRUE(h.Logged("not in bundle\n"));
  }
  LoadSave_SetGameDirectory("");
  ::unsetenv("KILNFORGE_SAVE_DIR");
  SavePrePend_Reset();
  fs::remove_all(dir);
}

TEST(DataFile, FeatureNamesAndRoomLevels) {
  const std::vector<uint8_t> good = DataFile_Write(testgame::Game());
  TestFile f(good);
  // The text offset of an existing name is borrowed, so the FEAT chunk can point at real text
  // without changing STRG.
  const uint32_t objName = f.U32(f.Entry(f.Data(Tag::OBJT), 0) + Objt::kOffName);
  const size_t room = f.Data(Tag::ROOM), rec = f.Entry(room, 1);
  {
    Harness h;
    std::vector<uint8_t> bytes = good;
    std::vector<uint8_t> feat(12, 0);
    feat[0] = 2;
    // Writes the same offset into both entries, at bytes 4 to 7 and 8 to 11, after the count of 2
    // in the first four bytes.
    for (int i = 0; i < 4; ++i) feat[4 + i] = feat[8 + i] = uint8_t(objName >> (8 * i));
    AppendChunk(bytes, Tag::FEAT, feat);
    ASSERT_TRUE(h.Load(bytes)) << DataFile_LastError();
    ASSERT_EQ(DataFile_Game().features.size(), 2u);
    EXPECT_EQ(Str(DataFile_Game().features[1]), "obj_base");
    // A second FEAT chunk with one entry whose text offset is 0, which means no text and is
    // refused for a feature.
    AppendChunk(bytes, Tag::FEAT, {1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_FALSE(h.Load(bytes));
    EXPECT_NE(std::string(DataFile_LastError()).find("feature 0 has no name"), std::string::npos);
  }
  // The level decides which list offsets are looked at: none at level 1, the layers at level 2,
  // the sequences as well at level 3. The offset room - 8 is the chunk's own header, just outside
  // its data, so a case that succeeds with it shows that the field was not checked.
  struct Case {
    const char* what;
    uint16_t level;
    uint32_t layers, sequences;
    bool ok;
  } cases[] = {
      {"level 1 reads no lists", 1, uint32_t(room - 8), uint32_t(room - 8), true},
      {"level 2 reads the layers", 2, uint32_t(rec), uint32_t(room - 8), true},
      {"level 2 layers outside", 2, uint32_t(room - 8), 0, false},
      {"level 3 reads both", 3, uint32_t(rec), uint32_t(rec + 4), true},
      {"level 3 sequences outside", 3, uint32_t(rec), 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    std::vector<uint8_t> bytes = good;
    // The level is in the upper 16 bits of the flags word, so the lower 16 bits are carried over
    // from the written file.
    PutU32(bytes, rec + Room::kOffFlags,
           (f.U32(rec + Room::kOffFlags) & 0xFFFF) | uint32_t(c.level) << Room::kFlagLevelShift);
    PutU32(bytes, rec + Room::kOffLayers, c.layers);
    PutU32(bytes, rec + Room::kOffSequences, c.sequences);
    ASSERT_EQ(h.Load(bytes), c.ok) << DataFile_LastError();
    if (!c.ok) continue;
    const RoomRecord& r = DataFile_Game().rooms[1];
    EXPECT_EQ(r.level, int16_t(c.level));
    // An offset that the level does not use is stored as 0 and not as the file's value, so later
    // code cannot follow it by mistake.
    EXPECT_EQ(r.layerList, c.level >= 2 ? c.layers : 0u);
    EXPECT_EQ(r.sequenceList, c.level >= 3 ? c.sequences : 0u);
  }
}

namespace {
int g_initCalls = 0;
}

TEST(DataFile, HeaderPassRunsTheRegistrationHookAndHeaderLoaders) {
  Harness h;
  g_initCalls = 0;
  DataFileParams p;
  p.initFunctions = [] { ++g_initCalls; };
  DataFile_SetParams(p);
  g_spriteCalls = 0;
  // Loaders for the header pass are registered apart from those for the main pass. CountSprites
  // serves here as a plain call counter for another tag.
  DataFile_RegisterHeaderLoader(Tag::EXTN, CountSprites);
  std::vector<uint8_t> bytes = DataFile_Write(testgame::Game());
  AppendChunk(bytes, Tag::EXTN, {1, 2, 3, 4});
  // The image is set by hand and the passes are called one at a time, so the state between them
  // can be checked.
  DataFile_SetImage(bytes.data(), bytes.size());
  ASSERT_TRUE(DataFile_LoadHeader()) << DataFile_LastError();
  EXPECT_EQ(g_initCalls, 1);
  EXPECT_EQ(g_spriteCalls, 1);
  EXPECT_EQ(Str(DataFile_Game().header.gameName), "small");
  EXPECT_FALSE(DataFile_Game().header.loaded) << "the main pass has not run";
  // The variable table is filled by the header pass, before the main pass has run.
  EXPECT_TRUE(DataFile_Game().variables.loaded);
  ASSERT_TRUE(LoadGameData());
  EXPECT_EQ(g_spriteCalls, 1) << "the main pass skips EXTN";
  EXPECT_TRUE(DataFile_Game().header.loaded);
}
