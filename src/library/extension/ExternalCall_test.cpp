#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library/extension/ExtensionTestSupport.h"
#include "library/extension/RunnerInterface.h"
#include "library/file/FileTestSupport.h"
#include "library/file/LoadSave.h"

using namespace valuetest;

namespace {

class ExternalCalls : public exttest::ExtensionTest {
 protected:
  // external_call(index, args...)
  const RValue& Ext(double index, std::vector<RValue> args) {
    args.insert(args.begin(), Real(index));
    return CallV("external_call", args);
  }
  static std::string Resolved(const std::string& name) { return DLL_ResolvePath(name.c_str()); }
  // Hands the test library the service table, as a package binding would.
  static void InitialiseTestLibrary() {
    const int32_t index = DLL_Define(exttest::TestLibrary(), "_Z21ZQExtensionInitialisePK17ZQRunnerInterfacem", 0, 0,
                                     nullptr, false);
    ASSERT_GE(index, 0);
    ZQRunnerInterface table;
    RunnerInterface_Fill(&table);
    ZQExtensionInitialiseFn fn;
    void* address = DLL_FunctionAddress(index);
    std::memcpy(&fn, &address, sizeof fn);
    fn(&table, sizeof table);
  }
  std::string TempDir() {
    std::string dir = ::testing::TempDir() + "kf_external_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir);
    return dir;
  }
};

TEST_F(ExternalCalls, ShapesPassArgumentsInTheirPositions) {
  const std::string lib = exttest::TestLibrary();
  struct Case {
    const char* name;
    int result;
    std::vector<int> types;
    std::vector<RValue> args;
    double number;
    const char* text;
  };
  const Case cases[] = {
      {"tl_zero", 0, {}, {}, 42, nullptr},
      {"tl_add", 0, {0, 0}, {Real(2), Int32(3)}, 5, nullptr},
      {"tl_len", 0, {1}, {Text("hello")}, 5, nullptr},
      {"tl_mixed", 0, {0, 1, 0, 1}, {Real(1), Text("ab"), Bool(1), Text("xyz")}, 1213, nullptr},
      // A number where a text is expected passes no text.
      {"tl_mixed", 0, {0, 1, 0, 1}, {Real(4), Real(9), Real(5), Text("")}, 4000 - 100 + 50, nullptr},
      {"tl_join", 1, {1, 0, 1}, {Text("a"), Int64(2), Text("b")}, 0, "a2b"},
      {"tl_null_text", 1, {}, {}, 0, ""},
      {"tl_sum5", 0, {0, 0, 0, 0, 0}, {Real(1), Real(2), Real(3), Real(4), Real(5)}, 54321, nullptr},
      {"tl_sum16", 0, std::vector<int>(16, 0), std::vector<RValue>(16, Real(1)), 136, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double index = Define(lib, c.name, c.result, c.types);
    ASSERT_GE(index, 0);
    const RValue& r = Ext(index, c.args);
    if (c.text) {
      ASSERT_EQ(RValue_GetKind(&r), VALUE_STRING);
      EXPECT_STREQ(r.m_pString->Text(), c.text);
    } else {
      ASSERT_EQ(RValue_GetKind(&r), VALUE_REAL);
      EXPECT_EQ(r.m_real, c.number);
    }
  }
  EXPECT_TRUE(m_errors.Messages().empty());
}

TEST_F(ExternalCalls, RefusedShapesAndCountsReportTheirErrors) {
  const std::string lib = exttest::TestLibrary();
  struct Case {
    std::vector<RValue> args;
    const char* error;
  };
  std::vector<RValue> seventeen{Text(lib.c_str()), Text("tl_sum16"), Real(0), Real(0), Real(17)};
  seventeen.resize(22, Real(0));
  std::vector<RValue> textSixth{Text(lib.c_str()), Text("tl_sum5"), Real(0), Real(0), Real(6)};
  for (int i = 0; i < 5; ++i) textSixth.push_back(Real(0));
  textSixth.push_back(Real(1));
  std::vector<Case> cases = {
      {{Text(lib.c_str()), Text("tl_len"), Real(0), Real(0), Real(1)}, "Wrong number of arguments to external_define()"},
      {{Text(lib.c_str()), Text("tl_len"), Real(0), Real(0)}, "Wrong number of arguments to external_define()"},
      {seventeen, "DLL functions can have at most 16 arguments"},
      {textSixth, "DLL functions with more than 4 arguments cannot have string arguments"},
      {{Text(lib.c_str()), Text("tl_missing"), Real(0), Real(0), Real(1), Real(1)}, "Error defining an external function."},
  };
  for (Case& c : cases) {
    m_errors.Clear();
    const RValue& r = CallV("external_define", c.args);
    EXPECT_EQ(r.m_real, -1);
    EXPECT_EQ(m_errors.Last(), c.error);
  }
  EXPECT_EQ(LineWith("Could not find function"),
            "Could not find function \"tl_missing\" in \"" + Resolved(lib) + "\" with argument types [1].\n");
  // Straight to the definition (as packages do): console lines instead of runtime errors.
  const int32_t flags[17] = {};
  EXPECT_EQ(DLL_Define(lib.c_str(), "tl_sum16", 1, 17, flags, false), -1);
  EXPECT_EQ(LineWith("too many"), "ERROR :: DLL_Define :: function tl_sum16 has too many parameters (limit 16) - has 17\n");
  const int32_t mixed[6] = {0, 0, 0, 0, 0, 1};
  EXPECT_EQ(DLL_Define(lib.c_str(), "tl_sum5", 1, 6, mixed, false), -1);
  EXPECT_NE(LineWith("has more than 4 parameters and they are not all numbers"), "");
}

TEST_F(ExternalCalls, TableIndexesRedefinitionFreeAndTheSwitch) {
  const std::string lib = exttest::TestLibrary();
  const double add = Define(lib, "tl_add", 0, {0, 0});
  EXPECT_EQ(Define(lib, "tl_add", 0, {0, 0}), add) << "same file and name: same entry";
  EXPECT_EQ(Ext(-1, {}).m_real, -1);
  EXPECT_EQ(Ext(999, {}).m_real, 0);
  EXPECT_EQ(Ext(add, {Real(1)}).m_real, 0) << "a call with another argument count is ignored";
  DLL_SetCallsDisabled(true);
  EXPECT_EQ(Ext(add, {Real(1), Real(2)}).m_real, 0);
  DLL_SetCallsDisabled(false);
  EXPECT_EQ(Ext(add, {Real(1), Real(2)}).m_real, 3);
  // The built-in signature receives the values themselves, also under the switch.
  InitialiseTestLibrary();
  const double builtin = Define(lib, "tl_builtin", 1, {0});
  ASSERT_GE(builtin, 0);
  EXPECT_EQ(Define(lib, "tl_has_runner", 0, {}), builtin + 1);
  DLL_SetCallsDisabled(true);
  const RValue& r = Ext(builtin, {Real(2), Real(3)});
  ASSERT_EQ(RValue_GetKind(&r), VALUE_STRING);
  EXPECT_STREQ(r.m_pString->Text(), "positive");
  DLL_SetCallsDisabled(false);
  // Freed by a name that is not the resolved path: nothing happens; by the path: calls do nothing.
  Call("external_free", {Text("libnothing.so")});
  EXPECT_EQ(Ext(add, {Real(1), Real(2)}).m_real, 3);
  const std::string resolved = Resolved(lib);
  Call("external_free", {Text(resolved.c_str())});
  EXPECT_EQ(Ext(add, {Real(1), Real(2)}).m_real, 0);
  EXPECT_EQ(RValue_GetKind(&Ext(builtin, {Real(1)})), VALUE_REAL);
  // Defined again after the free: the library is loaded anew and the entry works again.
  EXPECT_EQ(Define(lib, "tl_add", 0, {0, 0}), add);
  EXPECT_EQ(Ext(add, {Real(1), Real(2)}).m_real, 3);
}

TEST_F(ExternalCalls, FallbackNamesAreTriedInTheLibraryFolder) {
  const std::string dir = TempDir();
  std::filesystem::copy_file(exttest::TestLibrary(), dir + "libplugin_x64.so",
                             std::filesystem::copy_options::overwrite_existing);
  const double index = Define(dir + "plugin.dll", "tl_add", 0, {0, 0});
  ASSERT_GE(index, 0);
  EXPECT_EQ(Ext(index, {Real(20), Real(22)}).m_real, 42);
  std::filesystem::remove_all(dir);
}

TEST_F(ExternalCalls, LoadFailuresAreDiagnosed) {
  const std::string dir = TempDir();
  auto write = [&](const char* name, std::vector<uint8_t> bytes) {
    bytes.resize(std::max<size_t>(bytes.size(), 128), 0);
    std::ofstream(dir + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return dir + name;
  };
  // A 32-bit x86 ELF header: class 1, little-endian, machine 3.
  std::vector<uint8_t> elf32 = {0x7F, 'E', 'L', 'F', 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 3, 0};
  std::vector<uint8_t> riscv = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 243, 0};
  std::ofstream(dir + "empty.so").close();
  std::ofstream(dir + "small.so") << "tiny";
  struct Case {
    std::string path;
    std::string diagnosis;
  };
  const Case cases[] = {
      {dir + "absent.so", "File doesn't exist."},
      {dir, "Path points to a directory, not a file."},
      {dir + "empty.so", "The file is empty."},
      {dir + "small.so", "The file is too small to be a valid shared library."},
      {write("archive.so", {0x50, 0x4B, 3, 4}),
       "The file is not a valid shared library (expected a 0x464c457f signature, got 0x04034b50)."},
      {write("windows.so", {'M', 'Z', 0x90, 0}),
       "The file is not a valid shared library (expected a 0x464c457f signature, got 0x00905a4d). Looks like a "
       "Windows binary (DLL)."},
      {write("mac.so", {0xCF, 0xFA, 0xED, 0xFE}),
       "The file is not a valid shared library (expected a 0x464c457f signature, got 0xfeedfacf). Looks like a Mac "
       "binary (DyLib)."},
      {write("x86.so", elf32), "Machine type mismatch - library is type 3 (x86/I386, 32-bit), game is type 62 (x64/AMD64)."},
      {write("riscv.so", riscv), "Possible machine type mismatch - library is type 243 (RISCV), game is type 62 (x64/AMD64)."},
      {exttest::TestLibrary(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DLL_DiagnoseLoadFailure(c.path.c_str()), c.diagnosis) << c.path;
  // The load failure line carries the diagnosis.
  EXPECT_LT(Define(dir + "x86.so", "tl_add", 0, {0, 0}), 0);
  const std::string line = LineWith("dlopen(\"" + dir + "x86.so\") for function \"tl_add\" failed with error");
  EXPECT_NE(line.find(". Machine type mismatch - library is type 3"), std::string::npos) << line;
  std::filesystem::remove_all(dir);
}

// A library that is a FIFO or a device is refused with one line naming it, never waited on; a
// link to a regular library loads.
TEST_F(ExternalCalls, ALibraryThatIsNotARegularFileIsRefusedWithOneLine) {
  const std::string dir = TempDir();
  ASSERT_EQ(::mkfifo((dir + "fifo.so").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/null", (dir + "device.so").c_str()), 0);
  ASSERT_EQ(::symlink(exttest::TestLibrary(), (dir + "linked.so").c_str()), 0);
  const struct {
    const char* name;
    bool loads;
  } cases[] = {{"fifo.so", false}, {"device.so", false}, {"linked.so", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exttest::ConsoleLines().clear();
    const std::string path = dir + c.name;
    const double index = Define(path, "tl_add", 0, {0, 0});
    EXPECT_EQ(index >= 0, c.loads);
    const std::string refused = "WARN Could not read file '" + path + "': it is not a regular file\n";
    const std::vector<std::string>& lines = exttest::ConsoleLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), refused), c.loads ? 0 : 1);
    if (c.loads) {
      EXPECT_EQ(Ext(index, {Real(20), Real(22)}).m_real, 42);
    }
  }
  std::filesystem::remove_all(dir);
}

TEST_F(ExternalCalls, PreGraphicsCallTakesTheFirstFileThatExists) {
  const std::string dir = TempDir();
  std::filesystem::copy_file(exttest::TestLibrary(), dir + "pre.so", std::filesystem::copy_options::overwrite_existing);
  LoadSave_SetGameDirectory(dir.c_str());
  DLL_CallFirstAvailable("|missing.so||pre.so|", "PreGraphicsInitialisation", "fast");
  const double last = Define(dir + "pre.so", "tl_last_text", 1, {});
  EXPECT_STREQ(Ext(last, {}).m_pString->Text(), "pre:fast");
  EXPECT_EQ(DLL_CallWithText("pre.so", "NoSuchEntry", ""), -1);
  DLL_CallFirstAvailable("a.so|b.so", "PreGraphicsInitialisation", "");
  EXPECT_EQ(LineWith("Failed to initialized"), "Failed to initialized extension, tried files: a.so|b.so.\n");
  LoadSave_SetGameDirectory("");
  std::filesystem::remove_all(dir);
}

// A library the game ships with is never replaced by a file of the same name in the save area.
TEST_F(ExternalCalls, TheGameFolderWinsOverTheSaveArea) {
  filetest::GameFolders folders;
  std::filesystem::create_directories(folders.save);
  std::ofstream(folders.game + "/plugin.so") << "bundled";
  std::ofstream(folders.save + "/plugin.so") << "downloaded";
  EXPECT_EQ(Resolved("plugin.so"), folders.game + "/plugin.so");
  std::filesystem::remove(folders.game + "/plugin.so");
  EXPECT_EQ(Resolved("plugin.so"), folders.save + "/plugin.so");
}

}  // namespace
