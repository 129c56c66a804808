// Vertex formats: ids, elements and offsets, the built-ins' messages, the registry and its
// cache, and the byte-order swap. No device is needed.
#include "graphics/GraphicsDevice.h"
#include "graphics/vertex/VertexFormat.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace VertexFormat_test {

namespace {

// The sink lambda captures nothing, so the messages have to go to a variable with static lifetime.
std::vector<std::string> g_errors;

class VertexFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_errors.clear();
    RuntimeError_SetSink([](const char* t) { g_errors.emplace_back(t); });
    // The static local makes registration run once per process, in the first SetUp; later tests
    // reuse the registered built-ins.
    static const bool registered = [] {
      InitVertexFormatFunctions();
      return true;
    }();
    (void)registered;
  }
  void TearDown() override {
    // The pending format is global state. If a test stops in the middle of a build, ending it here
    // keeps the next test's begin from failing.
    if (VertexFormat_IsBuilding()) VertexFormat_End();
    RuntimeError_SetSink(nullptr);
  }

  // Calls a registered built-in; returns its result.
  static RValue Call(const char* name, std::vector<double> args = {}) {
    const int32_t index = Function_FindBuiltin(name);
    EXPECT_GE(index, 0) << name;
    const char* n = nullptr;
    TRoutine f = nullptr;
    int32_t argCount = 0;
    Function_GetInfo(index, &n, &f, &argCount);
    RValue result;
    // Starting as undefined lets a test see that a built-in left its result unwritten, which the
    // misuse table checks for.
    RValue_SetUndefined(&result);
    std::vector<RValue> a(args.size());
    for (size_t i = 0; i < args.size(); ++i) RValue_SetReal(&a[i], args[i]);
    f(result, nullptr, nullptr, static_cast<int>(a.size()), a.data());
    return result;
  }
  static std::string LastError() { return g_errors.empty() ? "" : g_errors.back(); }
};

// The id counter is shared by all tests in the process, so ids are compared with the first one
// obtained here and not with fixed values.
TEST_F(VertexFormatTest, IdsCountUpFromBit24AndAreNeverReused) {
  // A successful begin also yields -1, so success shows only in the absence of an error message.
  EXPECT_EQ(Call("vertex_format_begin").m_real, -1.0);
  Call("vertex_format_add_position");
  const double first = Call("vertex_format_end").m_real;
  // 16777216 is 0x1000000, the bit that every format id carries.
  EXPECT_GE(first, 16777216.0);
  // This format gets no elements, yet ending it still registers it and uses up an id.
  Call("vertex_format_begin");
  const double second = Call("vertex_format_end").m_real;
  EXPECT_EQ(second, first + 1);
  Call("vertex_format_delete", {first});
  EXPECT_EQ(VertexFormat_Get(static_cast<int>(first)), nullptr);
  Call("vertex_format_begin");
  EXPECT_EQ(Call("vertex_format_end").m_real, second + 1);
  EXPECT_TRUE(g_errors.empty()) << LastError();
}

TEST_F(VertexFormatTest, ElementsGetOffsetsStrideUsageMaskAndSemanticIndices) {
  Call("vertex_format_begin");
  Call("vertex_format_add_position_3d");
  Call("vertex_format_add_color");
  Call("vertex_format_add_texcoord");
  Call("vertex_format_add_textcoord");
  const int id = static_cast<int>(Call("vertex_format_end").m_real);
  const VertexFormat* f = VertexFormat_Get(id);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->elementCount, 4);
  // Three floats take 12 bytes, the colour 4 and each texture coordinate 8, giving offsets 0, 12,
  // 16, 24 and a stride of 32.
  const int offsets[] = {0, 12, 16, 24}, types[] = {3, 5, 2, 2}, indices[] = {0, 0, 0, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(f->elements[i].offset, offsets[i]);
    EXPECT_EQ(f->elements[i].type, types[i]);
    EXPECT_EQ(f->elements[i].bit, 1u << i);
    EXPECT_EQ(f->elementDescs[i].semanticIndex, indices[i]);
    EXPECT_EQ(f->elementDescs[i].offset, static_cast<uint32_t>(offsets[i]));
  }
  EXPECT_EQ(f->stride, 32);
  // Bits 1, 2 and 4 for position, colour and texture coordinate: 2 + 4 + 16. The second texture
  // coordinate sets the same bit again.
  EXPECT_EQ(f->usageMask, 22u);
  EXPECT_EQ(f->elementMask, 15u);
  EXPECT_TRUE(VertexFormat_HasPositionAndColour(f->usageMask));
  EXPECT_FALSE(VertexFormat_HasPositionAndColour(2u | 16u));
  // Normal and the custom add; blend weights and indices are stored as texture coordinates.
  Call("vertex_format_begin");
  Call("vertex_format_add_normal");
  Call("vertex_format_add_custom", {6, 5});
  Call("vertex_format_add_custom", {1, 6});
  const VertexFormat* g = VertexFormat_Get(static_cast<int>(Call("vertex_format_end").m_real));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->elements[1].type, 6);
  EXPECT_EQ(g->elements[1].usage, 4);
  EXPECT_EQ(g->elements[2].usage, 4);
  // Usages 5 and 6 were both stored as 4, so the last element is the second texture coordinate and
  // gets index 1.
  EXPECT_EQ(g->elementDescs[2].semanticIndex, 1);
  EXPECT_EQ(g->stride, 12 + 4 + 4);
  EXPECT_STREQ(VertexFormat_UsageName(4), "TEXCOORD");
  EXPECT_STREQ(VertexFormat_UsageName(99), "INVALID");
  EXPECT_TRUE(g_errors.empty()) << LastError();
}

TEST_F(VertexFormatTest, MisuseIsReportedWithTheBuiltInsMessages) {
  struct Case {
    const char* name;
    std::vector<double> args;
    const char* message;
  };
  // The color and texcoord spellings report under the colour and textcoord names. The rows with
  // bad types or usages run without a started format, which shows that the range checks come
  // first.
  const Case notStarted[] = {
      {"vertex_format_add_position", {}, "vertex_format_add_position(): haven't started a new format."},
      {"vertex_format_add_position_3d", {}, "vertex_format_add_position_3d(): haven't started a new format."},
      {"vertex_format_add_colour", {}, "vertex_format_add_colour(): haven't started a new format."},
      {"vertex_format_add_color", {}, "vertex_format_add_colour(): haven't started a new format."},
      {"vertex_format_add_normal", {}, "vertex_format_add_normal(): haven't started a new format."},
      {"vertex_format_add_textcoord", {}, "vertex_format_add_textcoord(): haven't started a new format."},
      {"vertex_format_add_texcoord", {}, "vertex_format_add_textcoord(): haven't started a new format."},
      {"vertex_format_add_custom", {1, 1}, "vertex_format_add_custom(): haven't started a new format."},
      {"vertex_format_add_custom", {0, 1}, "vertex_format_add_custom(): illegal types"},
      {"vertex_format_add_custom", {7, 1}, "vertex_format_add_custom(): illegal types"},
      {"vertex_format_add_custom", {1, 0}, "vertex_format_add_custom(): illegal usage"},
      {"vertex_format_add_custom", {1, 15}, "vertex_format_add_custom(): illegal usage"},
      {"vertex_format_end", {}, "vertex_format_end(): Can't end format, you haven't started one yet."},
  };
  for (const Case& c : notStarted) {
    // Cleared for each row so that LastError can only return a message from this call.
    g_errors.clear();
    const RValue r = Call(c.name, c.args);
    EXPECT_EQ(LastError(), c.message) << c.name;
    EXPECT_EQ(RValue_GetKind(&r), static_cast<uint32_t>(VALUE_UNDEFINED)) << c.name;
    EXPECT_FALSE(VertexFormat_IsBuilding());
  }
  g_errors.clear();
  const int32_t begin = Function_FindBuiltin("vertex_format_begin");
  const char* name = nullptr;
  TRoutine f = nullptr;
  int32_t argCount = 0;
  Function_GetInfo(begin, &name, &f, &argCount);
  EXPECT_EQ(argCount, 0);
  RValue result, arg;
  RValue_SetReal(&arg, 1);
  // Calling the routine directly with one argument shows that the built-in itself checks the count
  // it is handed.
  f(result, nullptr, nullptr, 1, &arg);
  EXPECT_EQ(LastError(), "vertex_format_begin(): Illegal argument count");
  EXPECT_EQ(result.m_real, -1.0);
  EXPECT_FALSE(VertexFormat_IsBuilding());

  Call("vertex_format_begin");
  // The refused begin leaves the first build open, and the adds below go into that one.
  EXPECT_EQ(Call("vertex_format_begin").m_real, -1.0);
  EXPECT_EQ(LastError(), "vertex_format_begin(): Can't start a new format, still creating another one.");
  // 32 elements fit; the 33rd is refused and changes nothing; the custom add has no limit.
  for (int i = 0; i < 32; ++i) Call("vertex_format_add_colour");
  g_errors.clear();
  Call("vertex_format_add_normal");
  EXPECT_EQ(LastError(), "vertex_format_add_normal(): Too many elements");
  g_errors.clear();
  Call("vertex_format_add_custom", {1, 1});
  EXPECT_TRUE(g_errors.empty());
  const VertexFormat* full = VertexFormat_Get(static_cast<int>(Call("vertex_format_end").m_real));
  ASSERT_NE(full, nullptr);
  // The 32 colours plus the custom element; the refused normal is not counted.
  EXPECT_EQ(full->elementCount, 33);
  EXPECT_EQ(full->elementMask, 0xFFFFFFFFu);
  // The mask bit was shifted out after the 32nd element, so this one carries 0 and elementMask
  // stays full.
  EXPECT_EQ(full->elements[32].bit, 0u);
  EXPECT_EQ(full->stride, 33 * 4);
}

TEST_F(VertexFormatTest, LookupCacheForgetsDeletedFormatsAndUnknownDeletesDoNothing) {
  VertexFormat_Begin();
  VertexFormat_Add("vertex_format_add_position", 2, 1);
  const int id = VertexFormat_End();
  ASSERT_NE(VertexFormat_Get(id), nullptr);
  EXPECT_EQ(VertexFormat_Get(id), VertexFormat_Get(id));
  VertexFormat_Delete(0x1000000u + 0xFFFFFu);
  // Id 5 lacks bit 24 but falls in the same bucket as 0x1000005, so only the full id comparison
  // keeps such a format from being deleted.
  VertexFormat_Delete(5);
  EXPECT_NE(VertexFormat_Get(id), nullptr);
  VertexFormat_Delete(static_cast<uint32_t>(id));
  EXPECT_EQ(VertexFormat_Get(id), nullptr);
  // Adding 128 selects the same bucket, so this lookup also has to fail on the id itself.
  EXPECT_EQ(VertexFormat_Get(id + 128), nullptr);
  // Formats sharing a bucket stay apart.
  std::vector<int> ids;
  // 130 consecutive ids over 128 buckets make two pairs share a bucket: entries 0 and 128, and
  // entries 1 and 129.
  for (int i = 0; i < 130; ++i) {
    VertexFormat_Begin();
    // One to three elements of 8 bytes. Entries 0 and 128 get strides 8 and 24, entries 1 and 129
    // get 16 and 8, so a mix-up within a bucket would show.
    for (int k = 0; k <= i % 3; ++k) VertexFormat_Add("vertex_format_add_position", 2, 1);
    ids.push_back(VertexFormat_End());
  }
  for (int i = 0; i < 130; ++i) ASSERT_EQ(VertexFormat_Get(ids[i])->stride, 8 * (i % 3 + 1));
  // Entry 1 was appended before entry 129, so this removes a node ahead of it in the chain, and
  // entry 129 must stay reachable.
  VertexFormat_Delete(static_cast<uint32_t>(ids[1]));
  EXPECT_EQ(VertexFormat_Get(ids[129])->id, ids[129]);
  EXPECT_EQ(VertexFormat_Get(ids[1]), nullptr);
  VertexFormat_FreeAll();
  EXPECT_EQ(VertexFormat_Get(ids[0]), nullptr);
  EXPECT_TRUE(g_errors.empty()) << LastError();
}

TEST_F(VertexFormatTest, SwapEndianReversesEachFourByteUnitInRange) {
  VertexFormat_Begin();
  VertexFormat_Add("vertex_format_add_position", 2, 1);
  VertexFormat_Add("vertex_format_add_colour", 5, 2);
  const VertexFormat* f = VertexFormat_Get(VertexFormat_End());
  ASSERT_EQ(f->stride, 12);
  std::vector<uint8_t> data(36);
  // Each byte holds its own index, so after a swap the value tells where the byte came from.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  // Three vertices asked from byte 12 of 36: only two fit.
  VertexData_SwapEndian(f, data.data(), 3, 12, 36, false);
  // Byte 0 lies before the start and stays as it was; bytes 12 to 15 and 32 to 35 are the first
  // and last units reversed.
  EXPECT_EQ(data[0], 0);
  EXPECT_EQ(data[12], 15);
  EXPECT_EQ(data[15], 12);
  EXPECT_EQ(data[35], 32);
  // Circular: two vertices from byte 30 wrap to the start.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  VertexData_SwapEndian(f, data.data(), 2, 30, 36, true);
  EXPECT_EQ(data[30], 33);
  EXPECT_EQ(data[34], 1);  // unit 34, 35, 0, 1
  EXPECT_EQ(data[1], 34);
  // The two vertices cover bytes 30 to 35 and then 0 to 17, so the last unit is 14 to 17.
  EXPECT_EQ(data[17], 14);
  // Nothing for absent data or a negative size with wrap.
  VertexData_SwapEndian(f, nullptr, 2, 0, 36, false);
  // The size check has to return before the start is reduced modulo the size.
  VertexData_SwapEndian(f, data.data(), 2, 0, -1, true);
}

}  // namespace

}  // namespace VertexFormat_test
