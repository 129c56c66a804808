/*
 * Drives the rollback input code with made-up devices and checks the packed bits, the structs read
 * back from them and the error messages. What is held lives in the global g_devices, which the
 * input code sees through the function table kDevices. A test defines the inputs, allocates for a
 * number of players, then per frame gathers the local record, puts it in the synced records and
 * advances; member values are read after that. The last test runs a real sync-test session in
 * place of the plain copy that Frame() makes.
 */
#include "rollback/RollbackInput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "rollback/RollbackBackend.h"
#include "rollback/RollbackWorldTestSupport.h"
#include "rollback/SessionListener.h"
#include "runtime/values/ValueTestSupport.h"

using rollbacktest::World;
using valuetest::Real;

namespace RollbackInput_test {

// The devices of these tests: what is held now and what was held in the frame before.
struct Devices {
  // keysBefore moves on only in Frame(), so a test that gathers by hand still compares with the
  // older set.
  std::set<int32_t> keys, keysBefore, buttons;
  bool pad = false;
  std::map<int32_t, float> padValues;  // triggers and axes
  int32_t windowX = 0, windowY = 0;
};
Devices g_devices;

// `which` chooses the question: 0 is held, 1 is pressed since the frame before, anything else is
// released since then. With 38 in `now` and not in `before`, the answers are true, true and false.
bool Held(const std::set<int32_t>& now, const std::set<int32_t>& before, int32_t code, int which) {
  const bool h = now.count(code) != 0, was = before.count(code) != 0;
  return which == 0 ? h : which == 1 ? h && !was : was && !h;
}
// The lambdas look at g_devices when they are called, so a test moves a device just by assigning
// to it. Reading padValues with [] adds a 0 for a code that was not set, so an untouched axis is
// centred and an untouched trigger is up.
const RollbackInputDevices kDevices{
    [](int32_t k, int which) { return Held(g_devices.keys, g_devices.keysBefore, k, which); },
    [](int32_t b, int which) { return which == 0 && g_devices.buttons.count(b) != 0; },
    [](bool) { return false; },
    [] { return g_devices.pad; },
    [](int32_t code, int which) { return which == 0 && g_devices.padValues[code] >= 0.5f; },
    [](int32_t code) { return g_devices.padValues[code]; },
    [](int32_t code) { return g_devices.padValues[code]; },
    [](int32_t* x, int32_t* y) {
      *x = g_devices.windowX;
      *y = g_devices.windowY;
    },
    // The room is the window shifted by 10 to the left and up.
    [](double wx, double wy, double* rx, double* ry) {
      *rx = wx - 10;
      *ry = wy - 10;
    }};

class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    g_devices = Devices();
    // The input definitions and records live outside the fixture, so they are freed before and
    // after each test; otherwise a definition could reach the next one.
    RollbackInput_Free();
    RollbackInput_SetDevices(&kDevices);
  }
  void TearDown() override {
    RollbackInput_Free();
    RollbackInput_SetDevices(nullptr);
  }
  // A definition struct: label -> keycode, or label -> array of keycodes.
  ZQObjectBase* Definition(std::initializer_list<std::pair<const char*, std::vector<double>>> entries) {
    ZQObjectBase* s = m_world.Struct();
    for (const auto& [label, codes] : entries) {
      if (codes.size() == 1) {
        World::Set(s, label, Real(codes[0]));
      } else {
        // A list of two or more codes comes here, as {32, 38} does, and so would an empty list,
        // which gives an empty array.
        RefArray* a = RefArray_Create();
        for (double c : codes) valuetest::ArrayPush(a, Real(c));
        World::Set(s, label, valuetest::Array(a));
      }
    }
    return s;
  }
  // One frame of a one-player game: gather, synchronise, advance.
  void Frame() {
    const InputBytes& local = RollbackInput_GatherLocal();
    // The plain copy stands in for the session and holds for one player only: the synced records
    // have one record of RollbackInput_InputSize() bytes per player.
    RollbackInput_SyncedRecords().data = local.data;
    RollbackInput_Advance();
    // Comes last, so that during the gather a key added since the last frame still counts as
    // pressed and not just as held.
    g_devices.keysBefore = g_devices.keys;
  }
  // Builds a new struct on each call, so it shows the state at that moment. A missing member fails
  // the test and gives -999, which avoids reading through a null pointer.
  double Member(int32_t player, const char* name, bool syncTest = false) {
    RValue& v = m_world.Hold();
    RollbackInput_GetInputStruct(player, syncTest, &v);
    const RValue* m = World::Get(v.m_pObj, name);
    EXPECT_NE(m, nullptr) << name;
    return m ? m->m_real : -999;
  }

  // `keys` one-bit keys, codes 0 up.
  ZQObjectBase* Keys(int32_t keys) {
    // Label k<n> has code n and takes bit n % 8 of byte n / 8; the tests of 240 keys count on this
    // order.
    ZQObjectBase* s = m_world.Struct();
    for (int32_t k = 0; k < keys; ++k) World::Set(s, ("k" + std::to_string(k)).c_str(), Real(k));
    return s;
  }

  World m_world;
};

// A game whose state is nothing but what a sync test needs to keep: one byte a frame.
struct EmptyGame : SessionListener {
  // Both pointers must be set before the session starts, as AdvanceFrame() uses them without a
  // check.
  RollbackSession* session = nullptr;
  std::vector<uint8_t>* inputs = nullptr;
  // The state is one zero byte and not an empty one, because Sync::LoadFrame asserts a non-null
  // state of non-zero size. It comes from calloc since FreeBuffer gives it back with free.
  bool SaveState(uint8_t** state, int32_t* size, uint8_t** ids, int32_t* idsSize) override {
    *state = static_cast<uint8_t*>(std::calloc(1, 1));
    *size = 1;
    *ids = nullptr;
    *idsSize = 0;
    return true;
  }
  bool CompressState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
  bool LoadState(const uint8_t*, int32_t, const uint8_t*, int32_t) override { return true; }
  bool DecompressState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
  bool LogState(const char*, const uint8_t*, int32_t) override { return false; }
  bool CompareStates(const uint8_t*, int32_t, const uint8_t*, int32_t) override { return false; }
  uint8_t* AllocateBuffer(int32_t size) override { return static_cast<uint8_t*>(std::malloc(size_t(size))); }
  void FreeBuffer(uint8_t* block) override { std::free(block); }
  // The replay of a frame: the same synchronise and advance as the live frame.
  bool AdvanceFrame() override {
    // The replay writes into the same synced records as the live frame, so a test looks at its
    // frame's input before it advances the session.
    RollbackSession_SynchronizeInput(session, inputs->data(), int32_t(inputs->size()), nullptr);
    RollbackSession_AdvanceFrame(session);
    return true;
  }
  bool OnEvent(const SessionEvent&) override { return true; }
  bool PlayersReady() override { return true; }
};

}  // namespace RollbackInput_test

using RollbackInput_test::EmptyGame;
using RollbackInput_test::g_devices;
using RollbackInput_test::Input;

TEST_F(Input, TheDefaultIsTwelveKeysInTwoBytes) {
  RollbackInput_UseDefaultIfEmpty();
  // Twelve one-bit keys are 12 bits, rounded up to 2 bytes.
  EXPECT_EQ(RollbackInput_InputSize(), 2);
  std::string order;
  // The order matters beyond the labels: a key's place in the list is its bit in the record.
  for (const InputDefinition& e : RollbackInput_Definitions()) order += e.label + " ";
  EXPECT_EQ(order, "space left up right down a c d s w x z ");
  RollbackInput_Allocate(1);
  // w is the tenth label, so it has bit 9: byte 9 / 8 = 1, bit 9 % 8 = 1, which is the 0x02
  // expected below.
  g_devices.keys = {87};  // W
  const InputBytes& local = RollbackInput_GatherLocal();
  ASSERT_EQ(local.Size(), 2);
  EXPECT_EQ(local.data[0], 0);
  EXPECT_EQ(local.data[1], 0x02);  // bit 9
}

TEST_F(Input, AnalogueAndCoordinateInputsPackAndReadBack) {
  struct Case {
    const char* what;
    int32_t code;
    float device;      // the pad's value, or the window coordinate
    uint32_t packed;
    double readBack;
  };
  // In these rows a stick packs as (v + 1) * 250, so -1, 0 and 1 give 0, 250 and 500, and a
  // trigger as v * 250, so 0.5 gives 125. Room x is 7 - 10 = -3, kept as a 32-bit two's complement
  // value. Window x keeps 14 bits: 16500 - 16384 = 116.
  const Case cases[] = {
      {"stick fully left", 32785, -1, 0, -1},
      {"stick centred", 32786, 0, 250, 0},
      {"stick fully right", 32787, 1, 500, 1},
      {"trigger half way", 32775, 0.5f, 125, 0.5},
      {"room x of window x 7", 40960, 7, static_cast<uint32_t>(-3), -3},
      {"window x beyond 14 bits", 40962, 16500, 116, 116},
  };
  g_devices.pad = true;
  for (const Case& c : cases) {
    // Each case starts from nothing with a single input, so its value begins at bit 0 of the
    // record.
    RollbackInput_Free();
    RollbackInput_Define(Definition({{"in", {double(c.code)}}}));
    RollbackInput_Allocate(1);
    g_devices.padValues[c.code] = c.device;
    // The stick and trigger rows set a window coordinate too, which does no harm as their codes do
    // not read it.
    g_devices.windowX = static_cast<int32_t>(c.device);
    const InputBytes& local = RollbackInput_GatherLocal();
    // ReadBits moves `bit` past what it read, so from 0 it must end at the width of the code.
    int32_t bit = 0;
    EXPECT_EQ(RollbackInput_ReadBits(local.data.data(), c.code, &bit), c.packed) << c.what;
    EXPECT_EQ(bit, RollbackInput_Width(c.code)) << c.what;
    // Gathers the same devices again and takes the record through the synced records, so the next
    // check covers the way back to a script value.
    Frame();
    EXPECT_FLOAT_EQ(Member(0, "in"), c.readBack) << c.what;
  }
  // Without a gamepad slot, gamepad inputs pack as 0.
  g_devices.pad = false;
  RollbackInput_Free();
  RollbackInput_Define(Definition({{"stick", {32785}}}));
  RollbackInput_Allocate(1);
  // With a pad this would pack as 500, and a centred stick as 250, so the 0 below shows that the
  // axis was not read at all.
  g_devices.padValues[32785] = 1;
  int32_t bit = 0;
  EXPECT_EQ(RollbackInput_ReadBits(RollbackInput_GatherLocal().data.data(), 32785, &bit), 0u);
}

TEST_F(Input, MultiBitValuesAreStoredMostSignificantBitFirst) {
  uint8_t record[4] = {};
  // Starting at bit 1 makes the eight bits cross a byte border: seven go into byte 0 and the last
  // into bit 0 of byte 1.
  int32_t bit = 1;
  RollbackInput_WriteBits(record, 32775, 0x81, &bit);  // 8 bits from bit 1
  EXPECT_EQ(bit, 9);
  EXPECT_EQ(record[0], 0x02);  // bit 7 of the value at bit 1
  EXPECT_EQ(record[1], 0x01);  // bit 0 of the value at bit 8
  bit = 1;
  EXPECT_EQ(RollbackInput_ReadBits(record, 32775, &bit), 0x81u);
}

TEST_F(Input, PressedAndReleasedFollowTheFrames) {
  RollbackInput_Define(Definition({{"jump", {32, 38}}, {"fire", {70}}}));
  EXPECT_EQ(RollbackInput_InputSize(), 1);
  RollbackInput_Allocate(1);
  g_devices.keys = {38};  // up: one of jump's keys
  Frame();
  EXPECT_EQ(Member(0, "jump"), 1);
  EXPECT_EQ(Member(0, "jump_pressed"), 1);
  EXPECT_EQ(Member(0, "fire"), 0);
  Frame();  // still held
  EXPECT_EQ(Member(0, "jump"), 1);
  EXPECT_EQ(Member(0, "jump_pressed"), 0);
  g_devices.keys = {};
  Frame();
  EXPECT_EQ(Member(0, "jump"), 0);
  EXPECT_EQ(Member(0, "jump_released"), 1);

  // Going back to a frame's saved records gives its "_pressed" again.
  g_devices.keys = {32};
  Frame();
  // After an advance the previous records are those of the frame just played, here the frame of
  // the press.
  const std::vector<uint8_t> previous = RollbackInput_PreviousRecords().data;
  // A second frame with the key still held ends "_pressed", so the 1 expected at the end can come
  // only from the restored records.
  Frame();
  EXPECT_EQ(Member(0, "jump_pressed"), 0);
  RollbackInput_PreviousRecords().data = {0};  // the state before the press, as a load restores it
  RollbackInput_SyncedRecords().data = previous;
  // Advance compares the synced records with the previous ones, so both must be in place first: 0
  // before and the bit set now is a press.
  RollbackInput_Advance();
  EXPECT_EQ(Member(0, "jump_pressed"), 1);
}

TEST_F(Input, DefinitionErrorsHaveTheirMessages) {
  RollbackInput_Define(Definition({{"a", {65}}, {"b", {65}}}));
  ASSERT_FALSE(m_world.Errors().empty());
  EXPECT_EQ(m_world.Errors().back(), "Input definition contains constant 65 twice which is not allowed.");
  EXPECT_EQ(RollbackInput_Definitions().size(), 2u);  // added all the same

  ZQObjectBase* bad = m_world.Struct();
  World::Set(bad, "name", valuetest::Text("x"));
  RollbackInput_Define(bad);
  EXPECT_EQ(m_world.Errors().back(), "Input definition with label name is not a real value or array of reals.");
  // A member of a wrong type also drops the older definitions, here a and b. A definition that is
  // too large leaves them, as a later test shows.
  EXPECT_TRUE(RollbackInput_Definitions().empty());

  RollbackInput_Define(ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false));
  EXPECT_EQ(m_world.Errors().back(), "Empty input definition.");

  RollbackInput_Define(Definition({{"a", {65}}}));
  RollbackInput_Allocate(2);
  RValue& out = m_world.Hold();
  // Two players have the ids 0 and 1. The call still sets `out` to a struct without members, whose
  // member map may not exist yet; hence the null check below.
  RollbackInput_GetInputStruct(4, false, &out);
  EXPECT_EQ(m_world.Errors().back(), "Input player_id 4 is out of range.");
  ASSERT_EQ(RValue_GetKind(&out), VALUE_OBJECT);
  EXPECT_TRUE(!out.m_pObj->m_pMembers || out.m_pObj->m_pMembers->Count() == 0);
}

TEST_F(Input, ASyncTestDrivesAnotherPlayerFromItsMockDefinition) {
  RollbackInput_Define(Definition({{"left", {37}}}));
  RollbackInput_DefineMock(1, Definition({{"left", {65}}}));  // player 1 plays on A
  RollbackInput_Allocate(2);
  // No frame runs in this test, so player 1's record stays zero and a 1 can come only from the
  // mock reading the devices directly.
  g_devices.keys = {65};
  EXPECT_EQ(Member(1, "left", true), 1);
  // keysBefore is still empty, so A counts as pressed as well as held.
  EXPECT_EQ(Member(1, "left_pressed", true), 1);
  EXPECT_EQ(Member(1, "left", false), 0);  // not a sync test: the record holds nothing
  RollbackInput_Reset();
  RollbackInput_Allocate(2);
  // A is still held and "left" is still a member, so the reset kept the definition and dropped
  // only the mock.
  EXPECT_EQ(Member(1, "left", true), 0);  // the reset forgot the mock
}

TEST_F(Input, ADefinitionLargerThanAPlayersInputIsRefusedAndTheOldOneStays) {
  RollbackInput_Define(Keys(240));  // 30 bytes: the most a player's input holds
  EXPECT_TRUE(m_world.Errors().empty());
  EXPECT_EQ(RollbackInput_InputSize(), 30);
  // A small definition that must outlive both refusals below.
  RollbackInput_Define(Definition({{"fire", {70}}}));
  struct Big {
    const char* what;
    ZQObjectBase* definition;
    int32_t bytes;
  };
  // Room coordinates take 32 bits each: eight of them are 32 bytes.
  ZQObjectBase* coordinates = m_world.Struct();
  // The eight labels share two codes, yet the test expects the size message alone and none about a
  // constant used twice.
  for (int32_t k = 0; k < 8; ++k) World::Set(coordinates, ("c" + std::to_string(k)).c_str(), Real(40960 + k % 2));
  const Big big[] = {{"241 keys", Keys(241), 31}, {"eight room coordinates", coordinates, 32}};
  for (const Big& c : big) {
    // Cleared for each case, so the count of one error belongs to this definition only.
    m_world.Harness().ClearErrors();
    RollbackInput_Define(c.definition);
    ASSERT_EQ(m_world.Errors().size(), 1u) << c.what;
    EXPECT_EQ(m_world.Errors()[0], "Input definition of " + std::to_string(c.bytes) +
                                       " bytes is larger than the 30 bytes of a player's input.")
        << c.what;
    ASSERT_EQ(RollbackInput_Definitions().size(), 1u) << c.what;
    EXPECT_EQ(RollbackInput_Definitions()[0].label, "fire") << c.what;
    EXPECT_EQ(RollbackInput_InputSize(), 1) << c.what;
  }
}

TEST_F(Input, ATwoPlayerSyncTestOfThirtyBytesReadsEachPlayerAtItsOffset) {
  RollbackInput_Define(Keys(240));
  RollbackInput_DefineMock(1, Definition({{"mock", {300}}}));  // a code no key reaches: never held
  const int32_t S = RollbackInput_InputSize();
  ASSERT_EQ(S, 30);
  EmptyGame game;
  RollbackSession session;
  RollbackSession_Init(&session);
  game.session = &session;
  // Points at the vector and not at its bytes, so it can be taken before RollbackInput_Allocate
  // gives the records their size.
  game.inputs = &RollbackInput_SyncedRecords().data;
  ASSERT_EQ(RollbackSession_StartSyncTest(&session, &game, "game", 2, S, false, false), kRollbackOk);
  RollbackSession_Idle(&session);
  RollbackInput_Allocate(2);
  g_devices.keys = {0, 9, 239};  // player 0 holds the first, a middle and the last key
  // A fixed seed makes every use of std::rand repeat from run to run.
  std::srand(7);
  for (int frame = 0; frame < 3; ++frame) {
    const InputBytes& local = RollbackInput_GatherLocal();
    // Only player 0's input is added here. What the session supplies for player 1 is not assumed:
    // the checks compare with the synced bytes.
    ASSERT_EQ(RollbackSession_AddLocalInput(&session, 0, local.data.data(), local.Size()), kRollbackOk);
    InputBytes& synced = RollbackInput_SyncedRecords();
    ASSERT_EQ(synced.Size(), 2 * S);
    ASSERT_EQ(RollbackSession_SynchronizeInput(&session, synced.data.data(), synced.Size(), nullptr), kRollbackOk);
    const std::vector<uint8_t> bytes = synced.data;
    RollbackInput_Advance();
    for (int32_t player = 0; player < 2; ++player) {
      RValue& input = m_world.Hold();
      RollbackInput_GetInputStruct(player, true, &input);
      for (int32_t k = 0; k < 240; ++k) {
        // Player p's record starts at byte p * 30, so key 239 of player 1 is bit 7 of byte 30 + 29
        // = 59.
        const int32_t bit = (bytes[size_t(player * S + k / 8)] >> (k % 8)) & 1;
        const RValue* m = World::Get(input.m_pObj, ("k" + std::to_string(k)).c_str());
        ASSERT_NE(m, nullptr) << k;
        ASSERT_EQ(m->m_real, bit) << "player " << player << " key " << k << " frame " << frame;
      }
    }
    // Key 0 is bit 0 of byte 0, key 9 is bit 1 of byte 1 and key 239 is bit 7 of byte 29.
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0x02);
    EXPECT_EQ(bytes[29], 0x80);
    EXPECT_EQ(Member(1, "mock", true), 0);  // the mock is applied over player 1's record
    testing::internal::CaptureStderr();
    RollbackSession_AdvanceFrame(&session);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << frame;  // the replay matched
  }
}
