#include "library/ds/SecureMap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "library/buffer/BufferFiles.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "runtime/memory/MemoryManager.h"

namespace {

const char* MachineA() { return "0123456789abcdef0123456789abcdef"; }
const char* MachineB() { return "fedcba9876543210fedcba9876543210"; }

class SecureMaps : public ::testing::Test {
 protected:
  void SetUp() override { DsSecure_SetMachineIdSource(MachineA); }
  void TearDown() override {
    DsSecure_SetMachineIdSource(nullptr);
    std::remove(kFile);
    Buffer_FreeAll();
    DsAll_Destroy();
  }
  static int32_t SampleMap() {
    const int32_t map = DsMap_Create();
    DsMap_Get(map)->AddString("name", 0, "hero");
    DsMap_Get(map)->AddString("gold", 250, nullptr);
    return map;
  }
  static std::string Value(int32_t map, const char* key) {
    RValueHolder k;
    RValue_SetString(k.Get(), key);
    const DsMapEntry* e = DsMap_Get(map) ? DsMap_Get(map)->Find(k.Get()) : nullptr;
    if (!e) return "<none>";
    return RValue_GetKind(&e->m_value) == VALUE_STRING ? e->m_value.m_pString->m_text
                                                        : std::to_string(static_cast<int>(e->m_value.m_real));
  }
  // One file per test: ctest runs the tests side by side.
  const std::string m_file =
      std::string("secure_map_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dat";
  const char* kFile = m_file.c_str();
};

TEST_F(SecureMaps, KeyIsEightyHexCharactersPerMachine) {
  char* a = DsSecure_DeriveKey();
  ASSERT_EQ(std::strlen(a), 80u);
  EXPECT_EQ(std::strspn(a, "0123456789abcdef"), 80u);
  EXPECT_TRUE(DsSecure_CheckDigest(a));
  DsSecure_SetMachineIdSource(MachineB);
  char* b = DsSecure_DeriveKey();
  EXPECT_STRNE(a, b);
  EXPECT_FALSE(DsSecure_CheckDigest(a));
  MemFree(a);
  MemFree(b);
  DsSecure_SetMachineIdSource(nullptr);  // the system's identifier (or its fallback)
  char* own = DsSecure_DeriveKey();
  EXPECT_EQ(std::strlen(own), 80u);
  MemFree(own);
}

TEST_F(SecureMaps, FileRoundTripOnlyOnTheWritingMachine) {
  EXPECT_EQ(DsSecure_SaveFile(SampleMap(), kFile), 0);
  int32_t size = 0;
  uint8_t* raw = BufferFile_ReadSave(kFile, &size);
  ASSERT_NE(raw, nullptr);
  char* key = DsSecure_DeriveKey();
  EXPECT_EQ(std::memcmp(raw, key, 80), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw) + 80).find("{"), std::string::npos);  // base64, not JSON
  MemFree(key);
  MemFree(raw);

  const int32_t loaded = DsSecure_LoadFile(kFile);
  ASSERT_GE(loaded, 0);
  EXPECT_EQ(Value(loaded, "name"), "hero");
  EXPECT_EQ(Value(loaded, "gold"), "250");

  DsSecure_SetMachineIdSource(MachineB);
  EXPECT_EQ(DsSecure_LoadFile(kFile), -2);
  EXPECT_EQ(DsSecure_LoadFile("no_such_secure_file.dat"), -2);
}

TEST_F(SecureMaps, BufferFormsAndDamage) {
  const int32_t buffer = Buffer_Create(16, eBuffer_Grow, 1);
  EXPECT_EQ(DsSecure_SaveBuffer(SampleMap(), buffer), 0);
  IBuffer* b = Buffer_Get(buffer);
  b->Resize(b->m_usedSize);
  b->m_position = 0;
  const int32_t loaded = DsSecure_LoadBuffer(buffer);
  ASSERT_GE(loaded, 0);
  EXPECT_EQ(Value(loaded, "name"), "hero");
  EXPECT_EQ(DsSecure_LoadBuffer(buffer + 50), -2);

  // Key intact, base64 damaged: a map ref with the index -1.
  int32_t length = 0;
  char* form = DsSecure_MakeForm(SampleMap(), &length);
  std::memset(form + 80, '!', 4);
  EXPECT_EQ(DsSecure_ReadForm(reinterpret_cast<uint8_t*>(form), length), -1);
  EXPECT_EQ(DsSecure_ReadForm(reinterpret_cast<uint8_t*>(form), 40), -2);
  MemFree(form);

  // A freed map is written as "{ }", which reads back as an empty map.
  form = DsSecure_MakeForm(9999, &length);
  const int32_t empty = DsSecure_ReadForm(reinterpret_cast<uint8_t*>(form), length);
  ASSERT_GE(empty, 0);
  EXPECT_EQ(DsMap_Get(empty)->Size(), 0);
  MemFree(form);
}

}  // namespace
