/*
 * Checks the debugger host table by calling its entries as the debugger would. The fixture
 * installs the table before each test, and the tests fetch it through Debug_Host and compare the
 * written words or copied values with a small world, stack or buffer they build. The record checks
 * address fields by word number, so a field added or moved in the instance record breaks them.
 */
#include "runner/links/DebuggerHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "library/buffer/BufferTable.h"
#include "library/ds/CDS_Stack.h"
#include "library/ds/DS_Registry.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/ObjectsWorldTestSupport.h"
#include "runtime/values/RValue.h"
#include "script/DebugWire.h"
#include "script/Debugger.h"

namespace {

// Counts in 4-byte words, so word 34 starts at byte 136. The copy avoids an unaligned read; the
// caller must keep the index within the written data.
uint32_t WordAt(const DebugWriter& w, size_t word) {
  uint32_t v = 0;
  std::memcpy(&v, w.Data() + 4 * word, 4);
  return v;
}
float FloatAt(const DebugWriter& w, size_t word) {
  float v = 0;
  std::memcpy(&v, w.Data() + 4 * word, 4);
  return v;
}

struct HostTest : ::testing::Test {
  void SetUp() override { Runner_InstallDebuggerHost(); }
  // An empty table replaces the installed one, so no hooks carry over into later tests.
  void TearDown() override { Debug_SetHost(DebuggerHost{}); }
};

TEST_F(HostTest, InstanceRecordWithoutPathOrTimeline) {
  objtest::World w;
  ASSERT_TRUE(w.Prepare());
  w.Object(0, "obj_a");
  w.Load();
  CInstance* i = w.Make(0, 10, 20);
  const DebuggerHost& host = Debug_Host();
  DebugWriter out;
  EXPECT_FALSE(host.writeInstance(123, out));
  // A failed lookup must not leave a partial record behind.
  EXPECT_EQ(out.Size(), 0u);
  ASSERT_TRUE(host.writeInstance(i->m_id, out));
  EXPECT_EQ(WordAt(out, 0), static_cast<uint32_t>(i->m_id));
  EXPECT_EQ(FloatAt(out, 2), 10.0f);
  EXPECT_EQ(FloatAt(out, 3), 20.0f);
  // 34 is 2 id words, 11 motion floats, 9 sprite and image fields and 12 alarms.
  EXPECT_EQ(WordAt(out, 34), 0xFFFFFFFFu);  // path_index
  EXPECT_EQ(FloatAt(out, 38), 1.0f);        // path_scale
  EXPECT_EQ(FloatAt(out, 76), -1.0f);       // timeline_speed
  EXPECT_EQ(WordAt(out, 80), static_cast<uint32_t>(VALUE_UNDEFINED));  // sequence_instance
  EXPECT_EQ(out.Size(), 4u * 82);           // and an empty variable list

  // The objects section: one object, its fields and name, fifteen empty event lists.
  DebugWriter objects;
  host.writeObjects(objects);
  DebugReader r(objects.Data(), objects.Size());
  std::vector<std::string> names;
  for (uint32_t n = r.U32(); n > 0 && !r.Failed(); --n) {
    const uint32_t index = r.U32();
    // Skips flags, sprite, mask, depth and parent.
    for (int k = 0; k < 5; ++k) r.U32();
    names.push_back(std::to_string(index) + ":" + r.String());
    for (int type = 0; type <= 14; ++type) EXPECT_EQ(r.U32(), 0u);
  }
  EXPECT_EQ(names.front(), "0:obj_a");
  EXPECT_FALSE(r.Failed());
  // Nothing left over shows that the reader and writer agree on the length of the section.
  EXPECT_EQ(r.Remaining(), 0u);
}

TEST_F(HostTest, StacksListFromTheTopAndBuffersStayInBounds) {
  const int32_t s = DsStack_Create();
  for (double v : {1.0, 2.0, 3.0}) {
    RValue value;
    RValue_SetReal(&value, v);
    DsStack_Get(s)->Push(&value);
  }
  const DebuggerHost& host = Debug_Host();
  int32_t size = 0, width = 0, height = 0;
  ASSERT_TRUE(host.dsSize(2, s, &size, &width, &height));
  EXPECT_EQ(size, 3);
  for (int32_t i = 0; i < 3; ++i) {
    RValue value;
    RValue_SetUndefined(&value);
    ASSERT_TRUE(host.dsRead(2, s, i, 0, nullptr, &value, nullptr));
    // The last value pushed, 3, comes back at index 0.
    EXPECT_EQ(value.m_real, 3.0 - i);
  }
  RValue none;
  RValue_SetUndefined(&none);
  EXPECT_FALSE(host.dsRead(2, s, 3, 0, nullptr, &none, nullptr));
  EXPECT_FALSE(host.dsSize(2, s + 100, &size, &width, &height));
  DsStack_Destroy(s);

  const int32_t b = Buffer_Create(2500, 1, 1);
  uint32_t bsize = 0, type = 0, alignment = 0, position = 0;
  ASSERT_TRUE(host.bufferInfo(b, &bsize, &type, &alignment, &position));
  EXPECT_EQ(bsize, 2500u);
  uint8_t bytes[1024];
  // 2048 + 452 ends exactly at 2500; one byte more must be refused.
  EXPECT_TRUE(host.bufferCopy(b, 2048, 452, bytes));
  EXPECT_FALSE(host.bufferCopy(b, 2048, 453, bytes));
  EXPECT_FALSE(host.bufferInfo(b + 100, &bsize, &type, &alignment, &position));
  Buffer_Free(b);
}

}  // namespace
