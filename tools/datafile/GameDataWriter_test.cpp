/*
 * Writes a small game with DataFile_Write and reads the bytes back through TestFile, checking
 * offsets and values field by field. SmallGame is the shared starting point; tests change their
 * copy and write again to reach older format versions, the old options layout or a refusal. Code
 * indices are looked up with CodeIndex, which trusts DataFile_CodeNames, and one test pins that
 * order down name by name. Fields that SmallGame leaves alone, such as the room height of 480, are
 * checked against their defaults.
 */
#include <gtest/gtest.h>

#include "datafile/Format.h"
#include "datafile/FormWriter.h"
#include "datafile/GameData.h"
#include "datafile/WrittenFileTestSupport.h"

using namespace DataFile;

namespace {

// Objects 0 and 2 (1 is a hole), one room with two instances, a script, byte code for one entry.
GameData SmallGame() {
  GameData g;
  g.header.gameName = "small";
  g.header.displayName = "Small Game";
  g.header.gameId = 77;
  g.header.nextElementId = 5000;
  g.header.windowWidth = 1024;
  g.header.windowHeight = 768;
  g.header.windowFlags = Gen8::kWindowResizable;
  // The length of 8 matters to the link table tests: a function place at 4 and a variable place at
  // 0 just fit, a variable place at 4 does not.
  g.code.push_back({"kfl_Bytes", {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}});
  ScriptDef s;
  s.name = "scr_make";
  s.code = "kfl_Script_scr_make";
  s.constructor = true;
  g.scripts.push_back(s);
  g.globalScripts = {"kfl_GlobalScript_main"};
  // Repeats the code name of the script, so it must come out as index 1 and not as a new entry.
  g.gameEndScripts = {"kfl_Script_scr_make"};

  ObjectDef base;
  base.name = "obj_base";
  base.sprite = 4;
  base.depth = -7;
  // Step is listed before Create, yet Create must get the lower index because code is numbered by
  // event type.
  base.events = {{Objt::kEventStep, 0, "kfl_Object_obj_base_Step_0"},
                 {Objt::kEventCreate, 0, "kfl_Object_obj_base_Create_0"}};
  ObjectDef child;
  child.name = "obj_child";
  child.parent = 0;
  child.solid = true;
  child.visible = false;
  // The Step event uses the code name of the base object, so both objects must end up with the
  // same index.
  child.events = {{Objt::kEventCollision, 0, "kfl_Object_obj_child_Collision_obj_base"},
                  {Objt::kEventStep, 0, "kfl_Object_obj_base_Step_0"}};
  ObjectDef hole;
  hole.present = false;
  // The hole takes index 1, which puts the child at 2, the number that instance b and the view's
  // follow field use.
  g.objects = {base, hole, child};

  RoomDef r;
  r.name = "rm_one";
  r.caption = "One";
  r.width = 800;
  r.speed = 60;
  r.colour = 0x123456;
  r.viewsEnabled = true;
  r.clearDisplayBuffer = false;
  r.creationCode = "kfl_RoomCC_rm_one";
  View v;
  v.visible = true;
  v.follow = 2;
  r.views.push_back(v);
  // Instance a has no id, so it takes an automatic one.
  Instance a;
  a.x = 10;
  a.y = -20;
  a.object = 0;
  a.creationCode = "kfl_RoomCC_rm_one_inst_a";
  Instance b;
  b.object = 2;
  b.id = 100001;  // explicit: the first automatic id skips it
  b.scaleX = 2;
  b.colour = 0x80FF0000;
  b.preCreateCode = "kfl_Bytes";
  r.instances = {a, b};
  g.rooms.push_back(r);
  return g;
}

// Answers -1 for an unknown name. The file holds the same value where there is no code, so a
// misspelt name in a check would match a field without code.
int32_t CodeIndex(const GameData& g, const std::string& name) {
  std::vector<std::string> names = DataFile_CodeNames(g);
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return int32_t(i);
  return -1;
}

}  // namespace

TEST(GameDataWriter, ChunksInWriteOrderWithEmptyOnesSkippable) {
  TestFile f(DataFile_Write(SmallGame()));
  // Skipped chunks are counted too, as the writer adds the whole of kWriteOrder before filling
  // anything.
  ASSERT_EQ(f.chunks.size(), std::size(kWriteOrder));
  for (size_t i = 0; i < f.chunks.size(); ++i) {
    EXPECT_EQ(f.chunks[i].tag, kWriteOrder[i]) << i;
    EXPECT_EQ(f.chunks[i].data % 4, 0u);
  }
  // SmallGame has no data for these, or leaves their flag off, so the chunk is there with nothing
  // in it.
  for (uint32_t empty : {Tag::LANG, Tag::SPRT, Tag::TXTR, Tag::FUNC, Tag::VARI})
    EXPECT_EQ(f.Find(empty).size, 0u) << DataFile_TagText(empty);
}

TEST(GameDataWriter, CodeIndicesFollowTheWrittenNames) {
  GameData g = SmallGame();
  // The walk goes through code entries, scripts, global scripts, game end scripts, objects and
  // rooms. The game end script adds nothing, and neither does kfl_Bytes when instance b names it
  // again.
  std::vector<std::string> expected = {
      "kfl_Bytes", "kfl_Script_scr_make", "kfl_GlobalScript_main",
      "kfl_Object_obj_base_Create_0", "kfl_Object_obj_base_Step_0",  // types in order, shared once
      "kfl_Object_obj_child_Collision_obj_base", "kfl_RoomCC_rm_one", "kfl_RoomCC_rm_one_inst_a"};
  EXPECT_EQ(DataFile_CodeNames(g), expected);

  TestFile f(DataFile_Write(g));
  size_t code = f.Data(Tag::CODE);
  ASSERT_EQ(f.U32(code), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    size_t entry = f.Entry(code, i);
    EXPECT_EQ(f.StrAt(entry + Code::kOffName), expected[i]);
    EXPECT_EQ(f.U32(entry + Code::kOffLength), i == 0 ? 8u : 0u) << "compiled entries are empty";
  }
  size_t bytes = f.Entry(code, 0) + Code::kOffBytes;
  // Read as a little-endian number, so the first byte of the code, 0x01, is the lowest.
  EXPECT_EQ(f.U64(bytes), 0x0807060504030201ull);

  size_t glob = f.Data(Tag::GLOB), kfen = f.Data(Tag::KFEN);
  EXPECT_EQ(f.U32(glob), 1u);
  // The word after the count is a code index: kfl_GlobalScript_main is third in the list, so 2.
  // The game end list below holds 1, the code of the script.
  EXPECT_EQ(f.I32(glob + 4), 2);
  EXPECT_EQ(f.U32(kfen), 1u);
  EXPECT_EQ(f.I32(kfen + 4), 1);
  size_t scpt = f.Data(Tag::SCPT);
  ASSERT_EQ(f.U32(scpt), 1u);
  size_t script = f.Entry(scpt, 0);
  EXPECT_EQ(f.StrAt(script + Scpt::kOffName), "scr_make");
  EXPECT_EQ(f.U32(script + Scpt::kOffCodeIndex), 1u | Scpt::kConstructorBit);
}

TEST(GameDataWriter, HeaderWordsRoomOrderAndGameSpeed) {
  GameData g = SmallGame();
  g.header.debugDisabled = true;
  TestFile f(DataFile_Write(g));
  size_t gen8 = f.Data(Tag::GEN8);
  // Reads header word w, so word 32 is at byte 128.
  auto word = [&](size_t w) { return f.U32(gen8 + 4 * w); };
  EXPECT_EQ(word(Gen8::kWordVersion), 0x1101u) << "format version 17, debug byte";
  EXPECT_EQ(f.StrAt(gen8 + 4 * Gen8::kWordConfigName), "Default");
  // Instance b has 100001 and a is given 100002, so the header carries 100002.
  EXPECT_EQ(word(Gen8::kWordNextInstanceId), 100002u) << "highest id written";
  EXPECT_EQ(word(Gen8::kWordNextElementId), 5000u);
  EXPECT_EQ(word(Gen8::kWordGameId), 77u);
  EXPECT_EQ(f.StrAt(gen8 + 4 * Gen8::kWordGameName), "small");
  EXPECT_EQ(word(Gen8::kWordMajorVersion), 2u);
  EXPECT_EQ(word(Gen8::kWordWindowWidth), 1024u);
  EXPECT_EQ(word(Gen8::kWordWindowHeight), 768u);
  EXPECT_EQ(word(Gen8::kWordWindowFlags), 0x40u);
  EXPECT_EQ(f.StrAt(gen8 + 4 * Gen8::kWordDisplayName), "Small Game");
  EXPECT_EQ(f.U64(gen8 + 4 * Gen8::kWordFeatureMask), ~uint64_t(0));
  // For version 17 the room order starts at byte 128: a count of 1, then room 0. No order was
  // given, so it was built from the present rooms.
  ASSERT_EQ(word(32), 1u);
  EXPECT_EQ(word(33), 0u);
  // 128 bytes of header, 8 for the count and one room, 40 reserved, then the speed at 176.
  EXPECT_EQ(f.F32(gen8 + 128 + 8 + 40), 60.0f);
  EXPECT_EQ(f.Find(Tag::GEN8).size, 128u + 8 + 40 + 4);

  // Version 13: the room order moves to 124 and no game speed follows.
  g.header.formatVersion = 13;
  // A given order is not checked for repeats: naming room 0 twice yields two entries.
  g.header.roomOrderGiven = true;
  g.header.roomOrder = {0, 0};
  TestFile old(DataFile_Write(g));
  size_t at = old.Data(Tag::GEN8);
  EXPECT_EQ(old.U32(at + Gen8::RoomOrderOffset(13)), 2u);
  // 124 bytes of header, 12 for the count and two rooms, 40 reserved, 176 together. A game speed
  // would add 4.
  EXPECT_EQ(old.Find(Tag::GEN8).size, 124u + 12 + 40);
}

TEST(GameDataWriter, ObjectRecordsEventListsAndActions) {
  GameData g = SmallGame();
  TestFile f(DataFile_Write(g));
  size_t objt = f.Data(Tag::OBJT);
  ASSERT_EQ(f.U32(objt), 3u);
  // An absent object leaves its table slot at 0 while the object after it keeps index 2.
  EXPECT_EQ(f.Entry(objt, 1), 0u) << "hole";

  size_t base = f.Entry(objt, 0);
  EXPECT_EQ(f.StrAt(base + Objt::kOffName), "obj_base");
  EXPECT_EQ(f.I32(base + Objt::kOffSprite), 4);
  EXPECT_EQ(f.U32(base + Objt::kOffVisible), 1u);
  EXPECT_EQ(f.I32(base + Objt::kOffDepth), -7);
  EXPECT_EQ(f.I32(base + Objt::kOffParent), -1);
  EXPECT_EQ(f.I32(base + Objt::kOffMask), -1);
  EXPECT_EQ(f.F32(base + Objt::kOffFriction), 0.2f);
  EXPECT_EQ(f.U32(base + Objt::kOffAwake), 1u);

  size_t child = f.Entry(objt, 2);
  EXPECT_EQ(f.U32(child + Objt::kOffVisible), 0u);
  EXPECT_EQ(f.U32(child + Objt::kOffSolid), 1u);
  EXPECT_EQ(f.I32(child + Objt::kOffParent), 0);
  // No vertices: the event type table follows the kinematic word.
  size_t types = child + Objt::kOffKinematic + 4;
  // The type table has the same shape as other lists, a count and then offsets, so Entry can find
  // the list of a type by its number.
  ASSERT_EQ(f.U32(types), Objt::kEventTypeCount);
  // The child has events of two types only; the Create and PreCreate rows check that types without
  // events still lead to a list with count 0.
  struct Case {
    int32_t type;
    uint32_t count;
    const char* code;
  } cases[] = {{Objt::kEventCreate, 0, nullptr},
               {Objt::kEventStep, 1, "kfl_Object_obj_base_Step_0"},
               {Objt::kEventCollision, 1, "kfl_Object_obj_child_Collision_obj_base"},
               {Objt::kEventPreCreate, 0, nullptr}};
  for (const Case& c : cases) {
    size_t list = f.Entry(types, size_t(c.type));
    ASSERT_EQ(f.U32(list), c.count) << c.type;
    if (!c.count) continue;
    size_t entry = f.Entry(list, 0);
    EXPECT_EQ(f.U32(entry + Objt::kEventOffSubtype), 0u);
    ASSERT_EQ(f.U32(entry + Objt::kEventOffActionCount), 1u);
    // The entry holds the offset of its action record, so one more step is needed to reach the
    // code index.
    size_t action = f.U32(entry + Objt::kEventOffActions);
    EXPECT_EQ(f.I32(action + Objt::kActionOffCodeIndex), CodeIndex(g, c.code)) << c.type;
  }

  // Before format 6 the event lists follow the mask directly.
  g.header.formatVersion = 5;
  TestFile old(DataFile_Write(g));
  size_t rec = old.Entry(old.Data(Tag::OBJT), 0);
  // Without the physics words the event type count moves up to where usesPhysics would be, right
  // behind the nine words that end with the mask.
  EXPECT_EQ(old.U32(rec + Objt::kOffUsesPhysics), Objt::kEventTypeCount);
}

TEST(GameDataWriter, RoomRecordViewsAndInstances) {
  GameData g = SmallGame();
  TestFile f(DataFile_Write(g));
  size_t rooms = f.Data(Tag::ROOM);
  ASSERT_EQ(f.U32(rooms), 1u);
  size_t r = f.Entry(rooms, 0);
  EXPECT_EQ(f.StrAt(r + Room::kOffName), "rm_one");
  EXPECT_EQ(f.StrAt(r + Room::kOffCaption), "One");
  EXPECT_EQ(f.I32(r + Room::kOffWidth), 800);
  EXPECT_EQ(f.I32(r + Room::kOffHeight), 480);
  EXPECT_EQ(f.I32(r + Room::kOffSpeed), 60);
  EXPECT_EQ(f.U32(r + Room::kOffColour), 0x123456u);
  EXPECT_EQ(f.U32(r + Room::kOffShowColour), 1u);
  EXPECT_EQ(f.I32(r + Room::kOffCreationCode), CodeIndex(g, "kfl_RoomCC_rm_one"));
  // No layers or sequences means level 1, which gives 0x10000; the two flags set by SmallGame add
  // 5.
  EXPECT_EQ(f.U32(r + Room::kOffFlags), 0x10005u) << "level 1, views, keep display buffer";
  EXPECT_EQ(f.U32(r + Room::kOffLayers), 0u);
  // The record holds the offset of the list and the list starts with its count, hence the double
  // read. The tile list is reached the same way.
  EXPECT_EQ(f.U32(f.U32(r + Room::kOffBackgrounds)), 0u);
  EXPECT_EQ(f.U32(f.U32(r + Room::kOffTiles)), 0u);

  size_t views = f.U32(r + Room::kOffViews);
  ASSERT_EQ(f.U32(views), 1u);
  size_t view = f.Entry(views, 0);
  EXPECT_EQ(f.U32(view), 1u);
  // A view is the visible word and then 13 numbers. The height is word 4, at byte 16; the border
  // is word 9, at 36; the object to follow is word 13, at 52.
  EXPECT_EQ(f.I32(view + 16), 480) << "view height";
  EXPECT_EQ(f.I32(view + 36), 32) << "horizontal border";
  EXPECT_EQ(f.I32(view + 52), 2) << "object to follow";
  // The instance list starts straight after the only view, so this also checks the size of a view
  // record.
  EXPECT_EQ(f.Entry(views, 0) + Room::kViewSize, f.U32(r + Room::kOffInstances));

  size_t insts = f.U32(r + Room::kOffInstances);
  ASSERT_EQ(f.U32(insts), 2u);
  size_t a = f.Entry(insts, 0), b = f.Entry(insts, 1);
  // Instances are written back to back, so the distance between two of them is the record size.
  EXPECT_EQ(b - a, Room::kInstanceSize);
  EXPECT_EQ(f.I32(a + Room::kInstOffX), 10);
  EXPECT_EQ(f.I32(a + Room::kInstOffY), -20);
  EXPECT_EQ(f.I32(a + Room::kInstOffObject), 0);
  EXPECT_EQ(f.U32(a + Room::kInstOffId), 100002u) << "skips the explicit id";
  EXPECT_EQ(f.I32(a + Room::kInstOffCreationCode), CodeIndex(g, "kfl_RoomCC_rm_one_inst_a"));
  EXPECT_EQ(f.I32(a + Room::kInstOffPreCreateCode), -1);
  EXPECT_EQ(f.F32(a + Room::kInstOffScaleX), 1.0f);
  EXPECT_EQ(f.F32(a + Room::kInstOffImageSpeed), 1.0f);
  EXPECT_EQ(f.U32(a + Room::kInstOffColour), 0xFFFFFFFFu);
  EXPECT_EQ(f.U32(b + Room::kInstOffId), 100001u);
  EXPECT_EQ(f.I32(b + Room::kInstOffObject), 2);
  EXPECT_EQ(f.F32(b + Room::kInstOffScaleX), 2.0f);
  EXPECT_EQ(f.U32(b + Room::kInstOffColour), 0x80FF0000u);
  EXPECT_EQ(f.I32(b + Room::kInstOffCreationCode), -1);
  // 0 is a real index, that of kfl_Bytes, and differs from the -1 that stands for no code.
  EXPECT_EQ(f.I32(b + Room::kInstOffPreCreateCode), 0);
}

TEST(GameDataWriter, OptionsInBothLayouts) {
  GameData g = SmallGame();
  // Sets one more bit on top of the defaults, so both layouts are checked with bits that are set
  // and bits that are not.
  g.options.bits |= uint64_t(1) << Optn::kBitEndOnError;
  g.options.scale = -1;
  g.options.windowColour = 0xABCDEF;
  g.options.constants = {{"@@SleepMargin", "4"}, {"@@DrawColour", "0xFF"}};
  TestFile f(DataFile_Write(g));
  size_t o = f.Data(Tag::OPTN);
  EXPECT_EQ(f.I32(o + Optn::kOffMarker), Optn::kNewMarker);
  EXPECT_EQ(f.I32(o + Optn::kOffVersion), 2);
  EXPECT_EQ(f.U64(o + Optn::kOffBits), 0x210u | (1u << 21));
  EXPECT_EQ(f.I32(o + Optn::kOffScale), -1);
  EXPECT_EQ(f.U32(o + Optn::kOffWindowColour), 0xABCDEFu);
  EXPECT_EQ(f.U32(o + Optn::kOffText), 0u);
  ASSERT_EQ(f.U32(o + Optn::kOffConstantCount), 2u);
  EXPECT_EQ(f.StrAt(o + Optn::kOffConstants), "@@SleepMargin");
  EXPECT_EQ(f.StrAt(o + Optn::kOffConstants + 4), "4");
  // A constant takes two words, name and value, so the value of the second one is 12 bytes in.
  EXPECT_EQ(f.StrAt(o + Optn::kOffConstants + 12), "0xFF");

  g.options.oldLayout = true;
  g.options.text = "note";
  TestFile old(DataFile_Write(g));
  o = old.Data(Tag::OPTN);
  // The new layout opens with kNewMarker instead, so the first word tells the two apart.
  EXPECT_GE(old.I32(o), 0) << "old layout starts non-negative";
  struct {
    size_t offset;
    // In the old layout an option is a word of its own, 0 or 1. The scale of -1 reads back as
    // 0xFFFFFFFF because it is compared unsigned.
    uint32_t value;
  } words[] = {{0, 0}, {16, 1}, {60, 1}, {128, 1}, {88, 0}, {Optn::kOldOffScale, 0xFFFFFFFFu},
               {Optn::kOldOffWindowColour, 0xABCDEF}, {Optn::kOldOffConstantCount, 2}};
  for (const auto& w : words) EXPECT_EQ(old.U32(o + w.offset), w.value) << w.offset;
  EXPECT_EQ(old.StrAt(o + Optn::kOldOffText), "note");
  EXPECT_EQ(old.StrAt(o + Optn::kOldOffConstants + 8), "@@DrawColour");
}

TEST(GameDataWriter, ByteCodeLinkTablesPointIntoCode) {
  GameData g = SmallGame();
  g.hasFunctions = true;
  // Offset 4 plus the 4 bytes a function occurrence needs ends exactly at the 8 bytes of
  // kfl_Bytes.
  g.functions = {{"array_push", 2, {"kfl_Bytes", 4}}};
  g.codeLocals = {{"kfl_Bytes", {{0, "i"}, {1, "j"}}}};
  g.hasVariables = true;
  g.globalCount = 3;
  // Offset 0 plus the 8 bytes a variable occurrence needs also uses up the code exactly.
  g.variables = {{"score", -5, 0, 1, {"kfl_Bytes", 0}}};
  TestFile f(DataFile_Write(g));
  size_t body = f.Entry(f.Data(Tag::CODE), 0) + Code::kOffBytes;

  size_t func = f.Data(Tag::FUNC);
  EXPECT_EQ(f.U32(func), 1u);
  EXPECT_EQ(f.StrAt(func + 4), "array_push");
  EXPECT_EQ(f.U32(func + 8), 2u);
  // The stored place is an offset in the file, not in the code chunk: the body of kfl_Bytes plus
  // 4.
  EXPECT_EQ(f.U32(func + 12), body + 4);
  // The code locals start behind the function count and one entry. In their record the number of
  // locals comes before the code name, then index and name pairs follow, which puts the second
  // pair at 20 and 24.
  size_t locals = func + 4 + Func::kEntrySize;
  EXPECT_EQ(f.U32(locals), 1u);
  EXPECT_EQ(f.U32(locals + 4), 2u);
  EXPECT_EQ(f.StrAt(locals + 8), "kfl_Bytes");
  EXPECT_EQ(f.U32(locals + 20), 1u);
  EXPECT_EQ(f.StrAt(locals + 24), "j");

  size_t vari = f.Data(Tag::VARI);
  EXPECT_EQ(f.U32(vari), 3u);
  size_t e = vari + Vari::kHeaderSize;
  EXPECT_EQ(f.StrAt(e), "score");
  EXPECT_EQ(f.I32(e + 4), -5);
  // The place is the fifth word of a variable entry, after name, instance type, id and
  // occurrences.
  EXPECT_EQ(f.U32(e + 16), body);
  EXPECT_EQ(f.U32(e + Vari::kEntrySize), 0u) << "end entry";
  EXPECT_GE(f.Find(Tag::VARI).size, Vari::kMinChunkSize);
}

TEST(GameDataWriter, RefusesBadData) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*change)(GameData&);
  } cases[] = {
      {"duplicate instance id", [](GameData& g) { g.rooms[0].instances[0].id = 100001; }},
      {"event type 11", [](GameData& g) { g.objects[0].events[0].type = 11; }},
      {"nine views", [](GameData& g) { g.rooms[0].views.resize(9); }},
      {"code listed twice", [](GameData& g) { g.code.push_back(g.code[0]); }},
      {"occurrence in unknown code",
       [](GameData& g) {
         g.hasFunctions = true;
         g.functions = {{"f", 1, {"kfl_Missing", 0}}};
       }},
      {"occurrence past the byte code",
       [](GameData& g) {
         g.hasVariables = true;
         g.variables = {{"v", 0, 0, 1, {"kfl_Bytes", 4}}};  // operand word would be at 8
       }},
  };
  for (const Case& c : cases) {
    // A fresh game per case, so that the exception can only come from the one change made here.
    GameData g = SmallGame();
    c.change(g);
    EXPECT_THROW(DataFile_Write(g), CWriteError) << c.what;
  }
}
