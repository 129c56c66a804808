/*
 * Feeds JSON descriptions to the parser and checks what comes out: the fields of the resulting
 * GameData, or the text of the CDescriptionError for a bad one. The first test goes further,
 * writing the sample description to data file bytes and reading them back through TestFile, so
 * parser and writer are checked together. The other tests stop at the parsed data. Good input goes
 * straight to the parser, where an error would fail the test as an uncaught exception, while bad
 * text goes through ErrorOf.
 */
#include "datafile/Description.h"

#include <gtest/gtest.h>

#include "datafile/Format.h"
#include "datafile/WrittenFileTestSupport.h"

using namespace DataFile;

namespace {

// Accepted input gives a marker that holds none of the expected messages, so a description that
// should fail but parses shows up as a mismatch. Checks that only need some error compare against
// this exact text.
std::string ErrorOf(const std::string& text) {
  try {
    Description_Parse(text, "game.json");
  } catch (const CDescriptionError& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

TEST(Description, SampleRoundTripsToTheFile) {
  GameData g = Description_Load(KF_SAMPLE_DESCRIPTION);
  ASSERT_EQ(g.objects.size(), 2u);
  EXPECT_EQ(g.objects[1].name, "obj_sample_mover");
  EXPECT_EQ(g.objects[1].parent, 0);
  ASSERT_EQ(g.rooms.size(), 1u);
  ASSERT_EQ(g.rooms[0].instances.size(), 3u);

  TestFile f(DataFile_Write(g));
  std::vector<std::string> names;
  size_t code = f.Data(Tag::CODE);
  for (size_t i = 0; i < f.U32(code); ++i) names.push_back(f.StrAt(f.Entry(code, i)));
  // Code is referred to by its position in CODE, the order in which the names were collected. An
  // index outside the list gives "-", so a missing reference fails with a readable name instead of
  // reading past the vector.
  auto codeName = [&](int32_t index) {
    return index >= 0 && size_t(index) < names.size() ? names[size_t(index)] : std::string("-");
  };

  // Every object's Create and Step event names its compiled function.
  size_t objt = f.Data(Tag::OBJT);
  ASSERT_EQ(f.U32(objt), 2u);
  for (size_t i = 0; i < 2; ++i) {
    size_t rec = f.Entry(objt, i);
    std::string name = f.StrAt(rec);
    EXPECT_EQ(name, g.objects[i].name);
    // The table of event types starts right after the four-byte kinematic field. From there the
    // path is type, event list, event, action, and the action holds the code index compared below.
    size_t types = rec + Objt::kOffKinematic + 4;
    for (auto [type, event] : {std::pair{Objt::kEventCreate, "Create"}, {Objt::kEventStep, "Step"}}) {
      size_t list = f.Entry(types, size_t(type));
      ASSERT_EQ(f.U32(list), 1u) << name << " " << event;
      size_t action = f.U32(f.Entry(list, 0) + Objt::kEventOffActions);
      EXPECT_EQ(codeName(f.I32(action + Objt::kActionOffCodeIndex)),
                "kfl_Object_" + name + "_" + event + "_0");
    }
  }

  size_t room = f.Entry(f.Data(Tag::ROOM), 0);
  EXPECT_EQ(f.StrAt(room + Room::kOffName), "rm_sample");
  EXPECT_EQ(f.U32(room + Room::kOffColour), 0x402010u);
  EXPECT_EQ(codeName(f.I32(room + Room::kOffCreationCode)), "kfl_RoomCC_rm_sample_Create");
  size_t insts = f.U32(room + Room::kOffInstances);
  ASSERT_EQ(f.U32(insts), 3u);
  // The expected object of each instance, in file order. Ids run on in the same order, so the
  // three are 100001, 100002 and 100003.
  int32_t objects[] = {0, 1, 1};
  for (size_t i = 0; i < 3; ++i) {
    size_t inst = f.Entry(insts, i);
    EXPECT_EQ(f.I32(inst + Room::kInstOffObject), objects[i]);
    EXPECT_EQ(f.U32(inst + Room::kInstOffId), 100001u + i);
  }
  EXPECT_EQ(codeName(f.I32(f.Entry(insts, 2) + Room::kInstOffCreationCode)),
            "kfl_RoomCC_rm_sample_inst_mover_2");
  EXPECT_EQ(f.F32(f.Entry(insts, 1) + Room::kInstOffScaleX), 2.0f);

  size_t optn = f.Data(Tag::OPTN);
  EXPECT_EQ(f.StrAt(optn + Optn::kOffConstants), "@@SleepMargin");
  // The shift binds tighter than &, so this moves the flag down to bit 0 and masks it; the sample
  // has it off.
  EXPECT_EQ(f.U64(optn + Optn::kOffBits) >> Optn::kBitArrayCopyOnWrite & 1, 0u);
  EXPECT_EQ(f.StrAt(f.Data(Tag::GEN8) + 4 * Gen8::kWordDisplayName), "Sample");
}

// Mixes the ways a description can point at things: by name, by number and by place in the list.
TEST(Description, IndicesNamesAndReferences) {
  GameData g = Description_Parse(R"({
    "objects": [
      { "name": "obj_wall", "index": 2 },
      { "name": "obj_player", "parent": 2,
        "events": [ { "type": "Collision", "subtype": "obj_wall", "code": "kfl_hit" },
                    { "type": 7, "subtype": 4, "code": "kfl_other" } ] }
    ],
    "rooms": [ { "name": "rm_b", "index": 1 }, { "name": "rm_a", "index": 0 } ],
    "header": { "room_order": ["rm_a", "rm_b"], "feature_mask": "0x4", "guid": "000102030405060708090a0b0c0d0e0f" },
    "scripts": [ { "name": "scr_a", "code": "kfl_Script_scr_a", "constructor": true } ],
    "code": [ { "name": "kfl_bc", "bytecode": "0a0b 0c0d" } ]
  })", "game.json");
  // Index 2 is given and the next object takes 3, so the list grows to four, with 0 and 1 as
  // filler entries marked not present.
  ASSERT_EQ(g.objects.size(), 4u);
  EXPECT_FALSE(g.objects[0].present);
  EXPECT_FALSE(g.objects[1].present);
  EXPECT_EQ(g.objects[3].name, "obj_player") << "one past the previous index";
  EXPECT_EQ(g.objects[3].parent, 2);
  ASSERT_EQ(g.objects[3].events.size(), 2u);
  // The collision subtype was written as a name and becomes that object's index, 2, not its place
  // in the list, 0.
  EXPECT_EQ(g.objects[3].events[0].subtype, 2u);
  EXPECT_EQ(g.objects[3].events[1].type, Objt::kEventOther);
  EXPECT_EQ(g.rooms[1].name, "rm_b");
  // Room order is stored as room indices: rm_a has 0 and rm_b has 1, although the list gives rm_b
  // first.
  EXPECT_EQ(g.header.roomOrder, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(g.header.featureMask, 4u);
  EXPECT_EQ(g.header.guid[15], 0x0f);
  EXPECT_TRUE(g.scripts[0].constructor);
  EXPECT_EQ(g.code[0].byteCode, (std::vector<uint8_t>{0x0a, 0x0b, 0x0c, 0x0d}));
}

TEST(Description, BadDescriptionsNameFileAndPlace) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"{\n  \"rooms\": [ }", "game.json:2:14: invalid JSON"},
      {"{ \"rooms\": [", "game.json:1:13: the description ends too early"},
      {"{} []", "game.json:1:4: unexpected text after the description"},
      {"[]", "game.json: (top level): expected an object"},
      {R"({"objetcs": []})", "game.json: objetcs: unknown key"},
      {R"({"objects": [{"name": "a", "parent": "b"}]})", "objects[0].parent: no object is named \"b\""},
      {R"({"objects": [{"name": "a"}, {"name": "a"}]})", "objects[1].name: another object is named \"a\""},
      {R"({"objects": [{"name": "a", "index": 3}, {"name": "b", "index": 3}]})",
       "objects[1]: index 3 is already used by objects[0]"},
      {R"({"objects": [{"name": "a", "depth": "deep"}]})", "objects[0].depth: \"deep\" is not"},
      {R"({"objects": [{"name": "a", "depth": 1.5}]})", "objects[0].depth: expected an integer"},
      {R"({"objects": [{"name": "a", "visible": 1}]})", "objects[0].visible: expected true or false"},
      {R"({"objects": [{"name": "a", "events": [{"type": "Creat", "code": "f"}]}]})",
       "objects[0].events[0].type: unknown event type \"Creat\""},
      {R"({"objects": [{"name": "a", "events": [{"type": "Create"}]}]})",
       "objects[0].events[0]: missing key \"code\""},
      {R"({"objects": [{"name": "a", "events": [{"type": "Step", "code": "f"}, {"type": 3, "code": "g"}]}]})",
       "objects[0].events[1]: the same event as objects[0].events[0]"},
      {R"({"rooms": [{"name": "r", "creation_code": "kfl bad"}]})",
       "rooms[0].creation_code: \"kfl bad\" is not a function name"},
      {R"({"rooms": [{"name": "r", "width": 4294967296}]})", "rooms[0].width: value 4294967296 is outside"},
      {R"({"rooms": [{"name": "r", "instances": [{"x": 1}]}]})",
       "rooms[0].instances[0]: missing key \"object\""},
      {R"({"objects": [{"name": "a"}], "rooms": [{"name": "r", "instances": [{"object": 1}]}]})",
       "rooms[0].instances[0].object: no object has index 1"},
      {R"({"header": {"room_order": ["nowhere"]}})", "header.room_order[0]: no room is named \"nowhere\""},
      {R"({"code": [{"name": "f", "bytecode": "abc"}]})", "code[0].bytecode: expected pairs"},
  };
  // Many rows give only a fragment of the message, hence the search. The second check holds each
  // error to starting with the file name.
  for (const Case& c : cases) {
    std::string error = ErrorOf(c.text);
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << "\n  gave: " << error;
    EXPECT_EQ(error.rfind("game.json", 0), 0u) << error;
  }
  // Empty text counts as cut short, not as an empty description.
  EXPECT_NE(ErrorOf("").find("ends too early"), std::string::npos);

  // Without ADD_FAILURE, a load that throws nothing would pass unnoticed.
  try {
    Description_Load("/nonexistent/desc.json");
    ADD_FAILURE() << "no error for a missing file";
  } catch (const CDescriptionError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/desc.json: cannot open"), std::string::npos);
  }
}

// A tag entry can name its object, which resolves to kind 0 and the object's index, or give kind
// and index as numbers. The second form is accepted with index 4 although the description lists
// nothing that far.
TEST(Description, TagsAndLanguages) {
  GameData g = Description_Parse(R"({
    "objects": [{"name": "obj_a"}, {"name": "obj_b"}],
    "tags": [{"object": "obj_b", "tags": ["enemy"]}, {"kind": 1, "index": 4, "tags": ["x", "y"]}],
    "languages": {"entries": ["title"], "list": [{"headers": ["English", "en"], "texts": ["Hi"]}]}
  })", "game.json");
  ASSERT_EQ(g.tags.size(), 2u);
  EXPECT_EQ(g.tags[0].kind, 0);
  EXPECT_EQ(g.tags[0].index, 1);
  EXPECT_EQ(g.tags[1].tags, (std::vector<std::string>{"x", "y"}));
  ASSERT_EQ(g.languages.size(), 1u);
  EXPECT_EQ(g.languages[0].headers[1], "en");

  EXPECT_EQ(ErrorOf(R"({"tags": [{"object": "nope", "tags": []}]})"),
            "game.json: tags[0].object: no object is named \"nope\"");
  // One text against an empty entry list is already too many.
  EXPECT_EQ(ErrorOf(R"({"languages": {"entries": [], "list": [{"texts": ["a"]}]}})"),
            "game.json: languages.list[0].texts: more texts than entries");
}

// Each page is a pair, width first, and the pages keep their order. A list of one number is
// refused at its own place.
TEST(Description, SkeletalSpritePages) {
  GameData g = Description_Parse(R"({"sprites": [{"name": "spr_rig", "kind": 2, "skeleton": "{}", "atlas": "p",
                                                  "skeleton_pages": [[64, 32], [16, 8]]}]})",
                                 "game.json");
  ASSERT_EQ(g.sprites.size(), 1u);
  EXPECT_EQ(g.sprites[0].skeletonPages, (std::vector<std::pair<uint32_t, uint32_t>>{{64, 32}, {16, 8}}));
  EXPECT_EQ(ErrorOf(R"({"sprites": [{"name": "s", "skeleton_pages": [[1]]}]})"),
            "game.json: sprites[0].skeleton_pages[0]: expected [width, height]");
}

// Having a "physics" object sets usesPhysics on the object and physicsWorld on the room, with no
// separate switch in the description; obj_plain has none and stays off.
TEST(Description, PhysicsObjectsAndRooms) {
  GameData g = Description_Parse(R"({
    "objects": [
      { "name": "obj_plain" },
      { "name": "obj_body", "physics": { "sensor": true, "shape": 2, "density": 2.5, "group": -3,
                                         "friction": 0.5, "kinematic": true,
                                         "vertices": [ { "x": 1, "y": 2 }, { "x": 3, "y": -4 } ] } }
    ],
    "rooms": [ { "name": "rm", "physics": { "gravity_x": 0, "gravity_y": 20, "pixels_to_metres": 0.05 } } ]
  })", "game.json");
  EXPECT_FALSE(g.objects[0].usesPhysics);
  const ObjectDef& o = g.objects[1];
  EXPECT_TRUE(o.usesPhysics);
  EXPECT_TRUE(o.sensor);
  EXPECT_EQ(o.shape, 2u);
  EXPECT_FLOAT_EQ(o.density, 2.5f);
  // The cast reads the low 16 bits as a signed number, so the check holds even if the field keeps
  // -3 as 65533.
  EXPECT_EQ(int16_t(o.collisionGroup), -3);
  EXPECT_FLOAT_EQ(o.friction, 0.5f);
  EXPECT_FLOAT_EQ(o.restitution, 0.1f);  // defaults stay
  EXPECT_TRUE(o.kinematic);
  ASSERT_EQ(o.vertices.size(), 2u);
  EXPECT_FLOAT_EQ(o.vertices[1].y, -4.0f);
  EXPECT_TRUE(g.rooms[0].physicsWorld);
  EXPECT_FLOAT_EQ(g.rooms[0].gravityY, 20.0f);
  // Shape 7 and the key "mass" must each be refused; only the fact of an error is checked, not its
  // wording.
  EXPECT_NE(ErrorOf(R"({ "objects": [ { "name": "o", "physics": { "shape": 7 } } ] })"), "(no error)");
  EXPECT_NE(ErrorOf(R"({ "objects": [ { "name": "o", "physics": { "mass": 1 } } ] })"), "(no error)");
}
