/*
 * Checks the mapping text, the search by GUID and the reads of standard inputs, then sends real
 * device GUIDs through CGamepad. Short helpers turn literals into GUID bytes, an owned record or a
 * read with its counts, so a case fits on one line. The database outlives a single test, so the
 * fixture empties it before and after each one, and a test that wants the built-in rows calls
 * GamepadMappings_Init itself. Records from Parse stay outside the database and belong to a smart
 * pointer; a search returns a pointer the test must not delete.
 */
#include "input/gamepad/GamepadMapping.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "input/gamepad/Gamepad.h"
#include "input/gamepad/GamepadTestSupport.h"
#include "library/buffer/BufferFiles.h"

namespace {

// GUID text to bytes.
void Bytes(const char* text, uint8_t out[16]) {
  for (int i = 0; i < 16; ++i) {
    unsigned v = 0;
    // Two hex digits make one byte, so the text must hold 32 of them: "0300..." gives 3, then 0.
    // Digits that do not parse leave v at 0.
    std::sscanf(text + 2 * i, "%2x", &v);
    out[i] = static_cast<uint8_t>(v);
  }
}

const GamepadMapping* Find(const char* guid) {
  uint8_t b[16];
  Bytes(guid, b);
  return FindGamepadMapping(b);
}

std::unique_ptr<GamepadMapping> Parse(const char* text) { return std::unique_ptr<GamepadMapping>(ParseGamepadMapping(text)); }

// A list left out arrives with a count of 0, which is how a case describes a device without
// buttons or hats. The lists live until the call ends, so their begin pointers hold for the whole
// read.
float Read(const GamepadMapping& m, int32_t input, std::initializer_list<float> axes, std::initializer_list<float> buttons = {},
           std::initializer_list<int32_t> hats = {}) {
  return getMappedPadValueForMappingInput(&m, input, axes.begin(), static_cast<int32_t>(axes.size()), buttons.begin(),
                                          static_cast<int32_t>(buttons.size()), hats.begin(),
                                          static_cast<int32_t>(hats.size()));
}

class GamepadMappings : public ::testing::Test {
 protected:
  void SetUp() override { GamepadMappings_Clear(); }
  void TearDown() override { GamepadMappings_Clear(); }
  padtest::Recorders m_recorders;
};

TEST_F(GamepadMappings, ManyLinesWithAnyLineEndsCommentsAndPlatforms) {
  const std::string text =
      "# a comment\r\n"
      "00000000000000000000000000000001,One,a:b0,platform:Linux,\r\n\r\n"
      "00000000000000000000000000000002,Two,a:b1,platform:Mac OS X,\n"
      "00000000000000000000000000000002,Two any,a:b2\r"
      "only one comma,x\n"
      "00000000000000000000000000000003,Three,a:b3,platform:linux";
  // The four are One, Two, Two any and Three. The Mac row counts as added although a search skips
  // it, while the comment and the blank line add nothing. The last row has no line end, so the
  // length alone must finish it.
  EXPECT_EQ(ParseGamepadMappings(text.data(), static_cast<int64_t>(text.size())), 4);
  EXPECT_TRUE(padtest::Logged("Unable to parse mapping string - only one comma,x"));
  ASSERT_NE(Find("00000000000000000000000000000001"), nullptr);
  // Its platform is written in small letters, as ToString writes it, so the comparison must not
  // depend on case.
  ASSERT_NE(Find("00000000000000000000000000000003"), nullptr);
  // A row without a platform field is ours; the Mac one is kept but never found.
  const GamepadMapping* two = Find("00000000000000000000000000000002");
  ASSERT_NE(two, nullptr);
  EXPECT_STREQ(two->name, "Two any");
  EXPECT_EQ(Find("000000000000000000000000000000ff"), nullptr);
}

TEST_F(GamepadMappings, ValuesUnknownKeysAndLetters) {
  // A sign before the value picks half of the source, so "-a3" gives axis 3 with flag 2; a sign
  // before the key picks another entry, so "+lefty:+a5" lands in kMapLeftYPos. "h1.4" is hat 1
  // with mask 4. The unknown key misc1 is passed over, and both the unknown letter in "q1" and the
  // empty value of x leave their entries unbound.
  auto m = Parse("0a,Pad,a:b2,leftx:a1~,lefttrigger:-a3,dpup:h1.4,righty:a12~,misc1:b9,b:q1,x:,+lefty:+a5,platform:Linux,");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->platform, kPlatformLinux);
  struct Case {
    int32_t input, type, index, mask, flags;
  } cases[] = {{kMapA, 2, 2, -1, 0},         {kMapLeftX, 1, 1, -1, 4},  {kMapLeftTrigger, 1, 3, -1, 2},
               {kMapDpUp, 3, 1, 4, 0},       {kMapRightY, 1, 12, -1, 4}, {kMapB, 0, -1, -1, 0},
               {kMapX, 0, -1, -1, 0},        {kMapLeftYPos, 1, 5, -1, 1}};
  for (const Case& c : cases) {
    const MappingEntry& e = m->entries[c.input];
    EXPECT_EQ(e.type, c.type) << c.input;
    EXPECT_EQ(e.index, c.index) << c.input;
    EXPECT_EQ(e.hatMask, c.mask) << c.input;
    EXPECT_EQ(e.flags, c.flags) << c.input;
  }
  EXPECT_TRUE(padtest::Logged("Unable to parse gamepad mapping value - q1"));
  EXPECT_EQ(Parse("no commas"), nullptr);
  char* text = m->ToString();
  // Entries come out in the order of the enum, not of the line that was read: lefttrigger (6)
  // stands before leftx (16), and unbound ones are left out.
  EXPECT_EQ(std::string(text), "0a,Pad,platform:linux,a:b2,lefttrigger:a3,dpup:h1.4,leftx:a1,+lefty:a5,righty:a12,");
  delete[] text;
}

TEST_F(GamepadMappings, MappedReadsOfAxesHalvesButtonsAndHats) {
  auto m = Parse("0a,Pad,lefttrigger:a2,dpdown:+a1,dpup:-a1,leftx:a0,+leftx:b3,righty:a4~,dpleft:h0.8,"
                 "+rightx:b0,-rightx:b1,platform:Linux,");
  ASSERT_NE(m, nullptr);
  // A trigger on a whole axis is moved from -1..1 to 0..1, so an axis at 0 reads 0.5. A half axis
  // counts on its own side only: with "-a1", -0.8 reads 0.8 and 0.5 reads 0.
  struct Case {
    int32_t input;
    float axis1, axis2, expected;
  } cases[] = {{kMapLeftTrigger, 0, -1, 0},  {kMapLeftTrigger, 0, 0, 0.5f}, {kMapLeftTrigger, 0, 1, 1},
               {kMapDpDown, -0.5f, 0, 0},    {kMapDpDown, 0.8f, 0, 0.8f},   {kMapDpUp, 0, 0, 0},
               {kMapDpUp, -0.8f, 0, 0.8f},   {kMapDpUp, 0.5f, 0, 0}};
  for (const Case& c : cases)
    EXPECT_NEAR(Read(*m, c.input, {0.3f, c.axis1, c.axis2, 0, 0}), c.expected, 1e-5) << c.input << " " << c.axis1;
  // The bound half wins over the whole axis: only button 3 drives leftx.
  EXPECT_FLOAT_EQ(Read(*m, kMapLeftX, {0.3f}, {0, 0, 0, 1}), 1.0f);
  // With button 3 up the answer is 0 and not the 0.3 of axis 0, so the half shuts out the whole
  // axis even at rest.
  EXPECT_FLOAT_EQ(Read(*m, kMapLeftX, {0.3f}, {0, 0, 0, 0}), 0.0f);
  // "~" leaves the axis as it is.
  EXPECT_FLOAT_EQ(Read(*m, kMapRightY, {0, 0, 0, 0, 0.5f}), 0.5f);
  // Two buttons form one signed axis: b1 on the minus half gives -1, b0 on the plus half gives 1.
  EXPECT_FLOAT_EQ(Read(*m, kMapRightX, {}, {0, 1}), -1.0f);
  EXPECT_FLOAT_EQ(Read(*m, kMapRightX, {}, {1, 0}), 1.0f);
  // Hat value 9 is up (1) and left (8) together. The mask 8 picks out left, so a diagonal still
  // presses it, while 4 (down) does not.
  EXPECT_FLOAT_EQ(Read(*m, kMapDpLeft, {}, {}, {9}), 1.0f);
  EXPECT_FLOAT_EQ(Read(*m, kMapDpLeft, {}, {}, {4}), 0.0f);
  EXPECT_FLOAT_EQ(Read(*m, kMapDpLeft, {}, {}, {}), 0.0f);  // hat 0 not there
  // Left unset on purpose of the check: the call must write zeros as well as ones. Axis 0 is
  // marked although the halves of leftx win the read, and axes 3 and 5 stay 0 because no entry
  // names them.
  uint8_t marks[6];
  MarkMappedAxes(m.get(), marks, 6);
  EXPECT_EQ(std::string(marks, marks + 6), std::string("\1\1\1\0\1\0", 6));
}

TEST_F(GamepadMappings, NewerRowsWinAndFilesLoadFromTheBundle) {
  const std::string row = "03000000790000000600000000000000,Later Pad,a:b5,platform:Linux,";
  GamepadMappings_Init();
  const GamepadMapping* builtin = Find("03000000790000000600000000000000");
  ASSERT_NE(builtin, nullptr);
  EXPECT_STREQ(builtin->name, "Generic USB Gamepad");
  AddGamepadMapping(ParseGamepadMapping(row.c_str()));
  EXPECT_STREQ(Find("03000000790000000600000000000000")->name, "Later Pad");
  const auto dir = std::filesystem::temp_directory_path() / "kf_gamepad_mappings";
  std::filesystem::create_directories(dir);
  BufferFile_AllowSaveDirectory(dir.c_str());
  const auto path = dir / "pads.txt";
  // Binary mode keeps "\r\n" as written on every platform. The second row ends without a line
  // break and must still be counted.
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fputs("03000000aa0000000100000000000000,File Pad,b:b1,platform:Linux,\r\n"
               "03000000aa0000000200000000000000,File Pad 2,b:b1,platform:Linux,",
               f);
    std::fclose(f);
  }
  EXPECT_EQ(LoadGamepadMappingsFromFile(path.c_str()), 2);
  EXPECT_EQ(LoadGamepadMappingsFromFile("no such file.txt"), 0);
  std::filesystem::remove_all(dir);
  // The directory is already gone, so the row must come from memory and not from the file.
  EXPECT_STREQ(Find("03000000aa0000000200000000000000")->name, "File Pad 2");
}

TEST_F(GamepadMappings, CommonPadsFindTheirBuiltinRowWhateverTheDriverVersion) {
  GamepadMappings_Init();
  // GUIDs as the joystick layer reports them, with a driver version; one raw button pressed.
  const struct {
    const char* guid;
    const char* name;
    int rawButton;
    int32_t standard;
  } pads[] = {
      {"030000005e0400008e02000014010000", "Xbox 360 Controller", 3, kMapY},
      {"030000005e040000ea02000001030000", "Xbox One S Controller", 8, kMapGuide},
      {"030000004c0500006802000011810000", "PS3 Controller", 13, kMapDpUp},
      {"050000004c050000cc09000000810000", "PS4 Controller", 3, kMapX},
      {"030000004c050000e60c000011810000", "PS5 Controller", 2, kMapY},
      {"030000007e0500000920000011810000", "Nintendo Switch Pro Controller", 0, kMapA},
      {"050000007e0500000920000001800000", "Nintendo Switch Pro Controller", 11, kMapGuide},
      {"03000000c82d00000161000000010000", "8BitDo SN30 Pro+", 1, kMapA},
      {"03000000c82d00000631000014010000", "8BitDo Ultimate Controller (X-input)", 0, kMapA},
      {"030000006d04000016c2000011010000", "Logitech Dual Action", 1, kMapA},
  };
  for (const auto& p : pads) {
    CGamepad pad(0, 0);
    uint8_t guid[16];
    Bytes(p.guid, guid);
    pad.SetGUID(guid);
    ASSERT_NE(pad.GetMapping(), nullptr) << p.guid;
    EXPECT_STREQ(pad.GetMapping()->name, p.name);
    EXPECT_STREQ(pad.GetGUID(), p.guid);  // the device's own GUID stays
    float buttons[17] = {};
    buttons[p.rawButton] = 1;
    const float axes[6] = {-1, -1, -1, -1, -1, -1};  // whole-axis triggers rest at -1
    // One press must give 1 on its own input and exactly 0 on the other fifteen, which also
    // catches two swapped buttons. No hats are passed, so a D-pad bound to a hat reads 0. kMapBack
    // lies outside this range and is not read.
    for (int32_t input = kMapA; input <= kMapDpRight; ++input)
      EXPECT_EQ(getMappedPadValueForMappingInput(pad.GetMapping(), input, axes, 6, buttons, 17, nullptr, 0),
                input == p.standard ? 1.0f : 0.0f)
          << p.name << " input " << input;
  }
  // The row for the XInput interface is there by name; no device's GUID text equals it.
  const GamepadMapping* m = GamepadMappings_Head();
  while (m && std::string(m->guid) != "xinput") m = m->next;
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->name, "XInput Controller");
}

}  // namespace

TEST_F(GamepadMappings, ANewRecordIsUnboundAndKeepsItsOwnTexts) {
  const GamepadMapping fresh;
  EXPECT_EQ(fresh.next, nullptr);
  EXPECT_EQ(fresh.guid, nullptr);
  EXPECT_EQ(fresh.name, nullptr);
  EXPECT_EQ(fresh.platform, kRunningPlatform);
  EXPECT_FALSE(fresh.inDatabase);
  for (const MappingEntry& e : fresh.entries) {
    EXPECT_EQ(e.type, 0);
    EXPECT_EQ(e.index, -1);
    EXPECT_EQ(e.hatMask, -1);
    EXPECT_EQ(e.flags, 0);
  }
  // The texts are the record's copies: the line they came from can change or go.
  std::string line = "0b,Pad Two,a:b1";
  auto m = Parse(line.c_str());
  ASSERT_NE(m, nullptr);
  // The new text has the same length, so it overwrites the old characters in place; a record that
  // still pointed into the line would now read "z".
  line.assign(line.size(), 'z');
  EXPECT_STREQ(m->guid, "0b");
  EXPECT_STREQ(m->name, "Pad Two");
  // Numbers are written in decimal, the extremes whole: "back" last, after the stick axes.
  m->entries[kMapA] = {2, 0, -1, 0};
  // The lowest value is written as a subtraction because 2147483648 does not fit in an int. It
  // also has no positive counterpart, so a writer that simply negates it would overflow.
  m->entries[kMapDpUp] = {3, 2147483647, -2147483647 - 1, 0};
  m->entries[kMapBack] = {2, 7, -1, 0};
  m->entries[kMapLeftX] = {1, 42, -1, 0};
  char* text = m->ToString();
  EXPECT_EQ(std::string(text), "0b,Pad Two,platform:linux,a:b0,dpup:h2147483647.-2147483648,leftx:a42,back:b7,");
  delete[] text;
}
