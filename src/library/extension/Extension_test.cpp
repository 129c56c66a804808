/*
 * Writes package definitions into an in-memory data file, loads its EXTN chunk and calls the
 * native test library through the packages. Load keeps the written file in the fixture, so a test
 * can later patch its bytes and load them again. The counters inside the test library show which
 * init and final functions ran, so tests that share a process rely on the library being unloaded
 * between them. Two tests go without a package: one builds a chunk by hand, one uses the service
 * table directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "datafile/GameData.h"
#include "datafile/WrittenFileTestSupport.h"
#include "library/buffer/BufferTable.h"
#include "library/extension/ExtensionTestSupport.h"
#include "library/buffer/IBuffer.h"
#include "library/extension/RunnerInterface.h"
#include "os/Mutex.h"
#include "runtime/objects/ZQObject.h"
#include "script/FunctionTable.h"
#include "script/Code.h"
#include "script/CompiledCode.h"
#include "script/ScriptCall.h"

using namespace valuetest;
using DataFile::ExtensionDef;
using DataFile::ExtensionFileDef;
using DataFile::ExtensionFunctionDef;

namespace {

// Type codes are 1 for a text and 2 for a number, for arguments and result alike: tl_join takes
// {1, 2, 1} and returns 1. They must match the C signature in the test library, as the native call
// is shaped by them.
ExtensionFunctionDef Fn(const char* name, int32_t id, const char* external, std::vector<int32_t> args, int32_t ret = 2) {
  ExtensionFunctionDef f;
  f.name = name;
  f.id = id;
  f.externalName = external;
  f.argumentTypes = std::move(args);
  f.returnType = ret;
  return f;
}

// The test library as one package, with its init and final functions.
ExtensionDef TestPackage() {
  ExtensionDef p;
  p.folderName = "TestExt";
  p.name = "TestExt";
  p.version = "1.2.3";
  ExtensionFileDef file;
  file.fileName = exttest::TestLibrary();
  file.initFunction = "ext_init";
  file.finalFunction = "ext_final";
  // Ids are free choices, unrelated to the position in the list; the tests call by these numbers,
  // so changing one here means changing its CallId uses too.
  file.functions = {Fn("ext_add", 3, "tl_add", {2, 2}),
                    Fn("ext_join", 7, "tl_join", {1, 2, 1}, 1),
                    Fn("ext_builtin", 5, "tl_builtin", {2}),
                    Fn("ext_init", 10, "tl_init", {}),
                    Fn("ext_final", 11, "tl_final", {}),
                    Fn("ext_counts", 12, "tl_counts", {}),
                    Fn("ext_has_runner", 13, "tl_has_runner", {}),
                    Fn("ext_fill", 14, "tl_fill_buffer_threaded", {2, 2}),
                    Fn("ext_sum", 15, "tl_buffer_sum", {2}),
                    Fn("ext_option", 16, "tl_option", {1, 1})};
  p.files.push_back(file);
  // Each option probes one parsing rule: only "True" reads as true, text after a number is
  // ignored, kind 7 is no known type, and "title" appears twice because single lookups and the
  // options struct settle duplicates differently.
  p.options = {{true, "flag", "True", 0}, {true, "lower", "true", 0}, {true, "speed", "-1.5e2xyz", 1},
               {true, "title", "Kiln", 2},  {true, "odd", "x", 7},        {true, "title", "Forge", 2}};
  return p;
}

// Fixture that owns the written data file. The views it hands out point into that file's bytes, so
// they hold only until the next Load replaces it.
class Extensions : public exttest::ExtensionTest {
 protected:
  // Writes the packages into a data file and loads its EXTN chunk.
  bool Load(const std::vector<ExtensionDef>& packages, std::string* error = nullptr) {
    DataFile::GameData game;
    game.extensions = packages;
    m_file = std::make_unique<TestFile>(DataFile::DataFile_Write(game));
    const TestFile::Chunk& c = m_file->Find(DataFile::Tag::EXTN);
    std::string e;
    // Binding follows only a successful parse. Without a caller's string the message goes to a
    // local one and only the false result remains.
    const bool ok = Extension_LoadChunk(View(c.data, c.data + c.size), error ? error : &e);
    if (ok) Extension_LoadPackages();
    return ok;
  }
  // Both bounds are offsets from the file's first byte, not from the chunk. The null resolver
  // makes the loader read texts as NUL-terminated bytes in the file.
  ExtensionChunkView View(size_t begin, size_t end) {
    return {m_file->bytes.data(), m_file->bytes.size(), begin, end, nullptr, nullptr};
  }
  // For bound ids with a number result only: it expects the call to succeed and returns m_real,
  // which means nothing for a text.
  double CallId(int32_t id, std::vector<RValue> args) {
    m_results.emplace_back();
    RValue& r = m_results.back();
    RValue_SetUndefined(&r);
    EXPECT_TRUE(Extension_CallFunction(nullptr, nullptr, id, int32_t(args.size()), args.data(), &r)) << id;
    return r.m_real;
  }
  std::unique_ptr<TestFile> m_file;
};

TEST_F(Extensions, PackageFunctionsBindByIdAndRunInitAndFinal) {
  ASSERT_TRUE(Load({TestPackage()}));
  // tl_has_runner answers 1 only if the table came with exactly the size the library was compiled
  // with; a size mismatch is ignored there and shows up here as 0.
  EXPECT_EQ(CallId(13, {}), 1) << "the library received the service table";
  EXPECT_EQ(CallId(3, {Real(2), Real(40)}), 42);
  // Called without CallId, since the text itself has to be read from the result.
  m_results.emplace_back();
  RValue& text = m_results.back();
  RValue_SetUndefined(&text);
  std::vector<RValue> args{Text("x"), Real(5), Text("y")};
  ASSERT_TRUE(Extension_CallFunction(nullptr, nullptr, 7, 3, args.data(), &text));
  EXPECT_STREQ(text.m_pString->Text(), "x5y");
  RValue none = Undefined();
  EXPECT_FALSE(Extension_CallFunction(nullptr, nullptr, 99, 0, nullptr, &none));
  EXPECT_FALSE(Extension_CallFunction(nullptr, nullptr, -1, 0, nullptr, &none));
  EXPECT_EQ(RValue_GetKind(&none), VALUE_UNDEFINED) << "an unbound id leaves the result as preset";

  // Scripts reach them by name at 500000 + id, and call them through the built-in path.
  Extension_InstallScriptHooks();
  int32_t index = -1;
  ASSERT_TRUE(Code_Function_Find("ext_add", &index));
  EXPECT_EQ(index, 500003);
  RValue a = Real(1), b = Real(2);
  // This path takes an array of pointers to the arguments, where Extension_CallFunction takes the
  // values in one contiguous array.
  RValue* pointers[] = {&a, &b};
  RValue result = Undefined();
  CallBuiltinByIndex(nullptr, nullptr, &result, 2, index, pointers);
  EXPECT_EQ(result.m_real, 3);
  // The script hooks are global and ExtensionTest::TearDown has no step for them, so they are
  // taken out here before other tests look up names.
  Function_SetExtensionFinder(nullptr);
  Function_SetExtensionCaller(nullptr);

  EXPECT_TRUE(Extension_CallInitFunctions());
  EXPECT_TRUE(Extension_CallFinalFunctions());
  // tl_counts packs both counters into one number, inits * 100 + finals, so 1 * 100 + 1 = 101.
  EXPECT_EQ(CallId(12, {}), 101) << "one init call, one final call";
}

TEST_F(Extensions, MakerPackagesScriptFilesAndBrokenInitFunctions) {
  ExtensionDef maker = TestPackage();
  maker.folderName = "ZoqoGames";
  maker.name = "Maker";
  // Shifted ids keep this copy apart from the second TestPackage in the same load: ext_add is 1003
  // here and 3 there, so each can be asked for on its own.
  for (auto& f : maker.files[0].functions) f.id += 1000;
  maker.files[0].initFunction = "ext_counts";  // its own, unbound: runs nothing
  ExtensionDef scripts;
  scripts.name = "Scripts";
  ExtensionFileDef kfl;
  kfl.fileName = "helpers.kfl";
  kfl.functions = {Fn("kfl_fn", 20, "tl_add", {2, 2})};
  ExtensionFileDef bare;
  bare.fileName = "nolibrary";  // no '.': a library, which fails to load
  bare.functions = {Fn("bare_fn", 21, "tl_add", {2, 2})};
  scripts.files = {kfl, bare};
  ExtensionDef broken;
  broken.name = "Broken";
  ExtensionFileDef missing;
  missing.initFunction = "nothere";
  // Holds a working init function. Had the walk gone on past the missing one, the init count would
  // be 2 and tl_counts would give 200.
  ExtensionFileDef after = TestPackage().files[0];
  broken.files = {missing, after};
  ExtensionDef hole;
  // An absent package still takes its table slot, so the indexes of the packages after it do not
  // move: five slots, with null at index 1.
  hole.present = false;
  ASSERT_TRUE(Load({maker, hole, scripts, TestPackage(), broken}));
  EXPECT_EQ(Extension_PackageCount(), 5);
  EXPECT_EQ(Extension_GetPackage(1), nullptr);
  RValue r = Undefined();
  EXPECT_FALSE(Extension_CallFunction(nullptr, nullptr, 1003, 2, nullptr, &r)) << "maker packages are not bound";
  EXPECT_FALSE(Extension_CallFunction(nullptr, nullptr, 20, 2, nullptr, &r)) << "script files are not bound";
  // Unlike the two ids above, this one is bound, so the call itself succeeds (CallId expects true)
  // and only the value shows that no library is behind it.
  EXPECT_EQ(CallId(21, {Real(1), Real(2)}), 0) << "bound to no library: the real 0";
  EXPECT_NE(LineWith("dlopen(\"nolibrary\")"), "");
  // The name lookup covers packages whose functions are not bound: 1003 is found by name although
  // calling it was refused above.
  EXPECT_EQ(Extension_FindFunctionId("ext_add"), 1003) << "the first package in table order answers";
  EXPECT_EQ(Extension_FindFunctionId("absent"), -1);

  EXPECT_FALSE(Extension_CallInitFunctions());
  EXPECT_EQ(m_errors.Last(), "Could not locate initialization function nothere");
  EXPECT_EQ(CallId(12, {}), 100) << "the walk ran TestExt's init, then stopped before Broken's second file";
}

TEST_F(Extensions, OptionsAndQueryBuiltins) {
  ASSERT_TRUE(Load({TestPackage()}));
  EXPECT_EQ(Num("extension_exists", {Text("TestExt")}), 1);
  EXPECT_EQ(Num("extension_exists", {Text("testext")}), 0);
  EXPECT_EQ(Str("extension_get_version", {Text("TestExt")}), "1.2.3");
  EXPECT_EQ(Num("extension_get_option_count", {Text("TestExt")}), 6);
  // An unknown package gives undefined rather than 0, so a script can tell it from a package
  // without options.
  EXPECT_EQ(RValue_GetKind(&Call("extension_get_option_count", {Text("Nope")})), VALUE_UNDEFINED);
  EXPECT_EQ(Texts(Call("extension_get_option_names", {Text("TestExt")})),
            (std::vector<std::string>{"flag", "lower", "speed", "title", "odd", "title"}));
  struct Case {
    const char* option;
    uint32_t kind;
    double real;
    const char* text;
  };
  // The real field also holds a bool's value, so "flag" expects 1 and "lower" 0. "title" expects
  // "Kiln", the first of the two entries of that name.
  const Case cases[] = {{"flag", VALUE_BOOL, 1, nullptr},    {"lower", VALUE_BOOL, 0, nullptr},
                        {"speed", VALUE_REAL, -150, nullptr}, {"title", VALUE_STRING, 0, "Kiln"},
                        {"odd", VALUE_UNDEFINED, 0, nullptr}, {"absent", VALUE_UNDEFINED, 0, nullptr}};
  for (const Case& c : cases) {
    const RValue& v = Call("extension_get_option_value", {Text("TestExt"), Text(c.option)});
    EXPECT_EQ(RValue_GetKind(&v), c.kind) << c.option;
    if (c.text) {
      EXPECT_STREQ(v.m_pString->Text(), c.text);
    } else if (c.kind != VALUE_UNDEFINED) {
      EXPECT_EQ(v.m_real, c.real) << c.option;
    }
  }
  const RValue& options = Call("extension_get_options", {Text("TestExt")});
  ASSERT_EQ(RValue_GetKind(&options), VALUE_OBJECT);
  const RValue* title = options.m_pObj->FindSlotByName("title");
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title->m_pString->Text(), "Forge") << "a later option of the same name overwrites";
  // Libraries read them through the service table.
  EXPECT_EQ(CallId(16, {Text("TestExt"), Text("flag")}), 1);
  // The library side gets plain doubles: a true bool arrives as 1, and an absent option as 0,
  // which it cannot tell from a stored zero.
  EXPECT_EQ(CallId(16, {Text("TestExt"), Text("speed")}), -150);
  EXPECT_EQ(CallId(16, {Text("TestExt"), Text("absent")}), 0);
  // The text form is made from the parsed number, not from the stored text: "-1.5e2xyz" reads as
  // -150 and comes back as "-150".
  EXPECT_STREQ(Extension_OptionString("TestExt", "speed"), "-150");
  // Wrong argument counts report and leave the result as preset.
  const std::pair<const char*, const char*> wrong[] = {
      {"extension_exists", "extension_exists() - requires one argument to be passed in"},
      {"extension_get_options", "extension_get_options() - requires one argument to be passed in"},
      {"extension_get_option_value", "extension_get_option_value() - requires two arguments to be passed in"}};
  for (const auto& [name, message] : wrong) {
    EXPECT_EQ(RValue_GetKind(&Call(name, {})), VALUE_UNDEFINED);
    EXPECT_EQ(m_errors.Last(), message);
  }
}

TEST_F(Extensions, CorruptChunksEndTheLoadWithAMessage) {
  ASSERT_TRUE(Load({TestPackage()}));
  const TestFile::Chunk c = m_file->Find(DataFile::Tag::EXTN);
  // Each case patches one word of a fresh copy, so the damage of one case cannot hide or cause the
  // failure of the next.
  std::vector<uint8_t> original = m_file->bytes;
  auto put = [&](size_t at, uint32_t v) { std::memcpy(&m_file->bytes[at], &v, 4); };
  // The chunk starts with a package count followed by record offsets, so the word at +4 locates
  // the first package. The word at +16 of that record locates its file list.
  const size_t package = m_file->U32(c.data + 4);
  const size_t files = m_file->U32(package + 16);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    size_t end;  // chunk end, 0: unchanged
  };
  // The count 0x40000000 times 4 bytes is 2^32, which wraps to 0 in 32-bit arithmetic, so the size
  // check has to be made in a wider type. The last case leaves 6 bytes: the count can be read, but
  // its one table entry would need 8.
  const Case cases[] = {
      {"package table", c.data, 0x40000000u, 0},
      {"record", c.data + 4, uint32_t(m_file->bytes.size() + 100), 0},
      {"file list", files, 0x7FFFFFFFu, 0},
      {"text reference", package + 4, uint32_t(m_file->bytes.size() + 10), 0},
      {"package table", c.data, 1, c.data + 6},
  };
  for (const Case& k : cases) {
    m_file->bytes = original;
    put(k.at, k.value);
    std::string error;
    EXPECT_FALSE(Extension_LoadChunk(View(c.data, k.end ? k.end : c.data + c.size), &error)) << k.what;
    EXPECT_NE(error.find(std::string("the ") + k.what + " at file offset"), std::string::npos) << error;
    // A package was loaded before the loop, so zero also shows that a failed load does not leave
    // the earlier table in place.
    EXPECT_EQ(Extension_PackageCount(), 0);
  }
}

// Tables whose entries all name one record cannot multiply the work beyond the chunk's size.
TEST_F(Extensions, SharedRecordsCannotMultiplyTheLoad) {
  std::vector<uint32_t> words(2, 0);  // the container header
  auto table = [&](uint32_t count, uint32_t target) {
    words.push_back(count);
    for (uint32_t i = 0; i < count; ++i) words.push_back(target);
  };
  // With k = 4 the offsets are package 28, file list 52, file 72 and function 108. The function
  // table sits inside the file record after four words, hence 20 + 4 * k: 16 bytes of fields, 4 of
  // count and 16 of entries.
  const uint32_t k = 4, begin = 8;
  const uint32_t package = begin + 4 * (1 + k), files = package + 24, file = files + 4 * (1 + k);
  const uint32_t function = file + 20 + 4 * k;
  table(k, package);
  for (uint32_t w : {0u, 0u, 0u, 0u, files, 0u}) words.push_back(w);
  table(k, file);
  for (uint32_t w : {0u, 0u, 0u, 0u}) words.push_back(w);
  table(k, function);
  for (uint32_t w : {0u, 1u, 0u, 0u, 0u, 0u}) words.push_back(w);
  // Guards the hand-made layout: 108 + 24 = 132 bytes, or 33 words. An added or missing word would
  // move a record away from the offset computed for it.
  ASSERT_EQ(words.size() * 4, size_t(function) + 24);
  std::vector<uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  std::string error;
  // Followed naively, the 124-byte chunk unfolds into 4 * 4 * 4 = 64 functions of 24 bytes each,
  // 1536 bytes of records.
  EXPECT_FALSE(Extension_LoadChunk({bytes.data(), bytes.size(), begin, bytes.size(), nullptr, nullptr}, &error));
  EXPECT_NE(error.find("more records than the chunk can hold"), std::string::npos) << error;
}

TEST_F(Extensions, ServiceTableEntries) {
  ZQRunnerInterface t;
  RunnerInterface_Fill(&t);
  // Reads the table as a plain array of pointers. The null expected at entry 31 alone ties the
  // test to the member order, so a member inserted before it fails here.
  auto* entries = reinterpret_cast<void**>(&t);
  for (int i = 0; i < 99; ++i) EXPECT_EQ(entries[i] == nullptr, i == 31) << "entry " << i;
  EXPECT_FALSE(*t.RunnerFlag);
  // The message box is the runner's once it installs one.
  static std::string shown;
  // The hook is a plain function pointer and its lambda cannot capture, which is why the text it
  // records lives in a static.
  RunnerInterface_SetMessageBox([](const char* text) {
    shown = text;
    return 1;
  });
  EXPECT_EQ(t.ShowMessage("saved"), 1);
  EXPECT_EQ(shown, "saved");
  RunnerInterface_SetMessageBox(nullptr);
  char out[16];
  // Three bytes encode to 4 characters and a NUL, yet 7 bytes of room are refused and 8 accepted:
  // the room demanded is larger than the text itself.
  EXPECT_FALSE(t.Base64Encode("abc", 3, out, 7));
  EXPECT_TRUE(t.Base64Encode("abc", 3, out, 8));
  EXPECT_STREQ(out, "YWJj");
  // Structs, arrays and members.
  RValue s = Undefined();
  t.StructCreate(&s);
  t.StructAddReal(&s, "speed", 2.5);
  t.StructAddString(&s, "title", "kiln");
  t.StructAddInt64(&s, "flag", int64_t(1) << 40);
  const char* names[2] = {};
  int32_t count = 2;
  // The return value is the number of members, while `count` goes in as the room in `names` and
  // comes out as the number written: 3 members, 2 names.
  EXPECT_EQ(t.StructGetKeys(&s, names, &count), 3);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(t.StructGetMember(&s, "speed")->m_real, 2.5);
  EXPECT_EQ(t.StructGetMember(&s, "absent"), nullptr);
  RValue args[2] = {Real(1), s};
  EXPECT_EQ(t.ArgStruct(args, 1), &args[1]);
  EXPECT_EQ(t.ArgStruct(args, 0), nullptr);
  EXPECT_EQ(m_errors.Last().find("argument 1 incorrect type (number) expecting a struct (object)") != std::string::npos, true)
      << m_errors.Last();
  const double values[3] = {1, 2, 3};
  RValue array = Undefined();
  t.CreateRealArray(&array, 3, values);
  EXPECT_EQ(t.ArrayLength(&array), 3);
  EXPECT_EQ(t.ArrayLength(&s), -1);
  t.FreeValue(&array);
  t.FreeValue(&s);
  void* mutex = t.MutexCreate("ext");
  t.MutexLock(mutex);
  t.MutexUnlock(mutex);
  t.MutexDestroy(mutex);
  t.MutexDestroy(nullptr);
}

// A library thread reaches buffer contents only under "g_pBufferMutex", which the main thread
// holds for the whole frame step.
TEST_F(Extensions, BufferServicesWaitForTheFrameLockThreaded) {
  Builtins_Register_Buffers();
  ASSERT_TRUE(Load({TestPackage()}));
  Mutex* frameLock = nullptr;
  Mutex_Create(&frameLock, "g_pBufferMutex");
  RunnerInterface_SetBufferMutex(frameLock);
  const int32_t buffer = Buffer_Create(8, 1, 1);
  ASSERT_GE(buffer, 0);
  // Taken before the library thread starts, so the worker's write has to wait however the threads
  // are scheduled.
  Mutex_Lock(frameLock);
  std::vector<RValue> args{Real(buffer), Real(3)};
  RValue filled = Undefined();
  // The call needs a thread of its own: tl_fill_buffer_threaded joins its worker, and that worker
  // waits for the frame lock. Made on this thread, which holds the lock, the call would never
  // return.
  std::thread library([&] { Extension_CallFunction(nullptr, nullptr, 14, 2, args.data(), &filled); });
  // Still inside the frame: nothing can have been written.
  const uint8_t* data = Buffer_Get(buffer)->Data();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(data[i], 0);
  Mutex_Unlock(frameLock);
  // Has to come after the unlock, or both threads would wait for each other; it must also precede
  // the reads of `filled` and the data.
  library.join();
  EXPECT_GE(filled.m_real, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(data[i], 3);
  // Eight bytes of 3 add up to 24. The service takes the frame lock too, so this call on the main
  // thread needs it released first.
  EXPECT_EQ(CallId(15, {Real(buffer)}), 24);
  EXPECT_EQ(CallId(15, {Real(buffer + 100)}), -1);
  Buffer_Free(buffer);
  // The service table's mutex is withdrawn before it is destroyed, so no later buffer service can
  // lock a dead one.
  RunnerInterface_SetBufferMutex(nullptr);
  Mutex_Destroy(frameLock);
}

}  // namespace

namespace {

// Does nothing on purpose: the library's init counter then stays at 0 if this ran in its place.
RValue* ScriptInit(CInstance*, CInstance*, RValue* result, int, RValue**) { return result; }

// An init name that is also a script of the game goes to the script (Script_Perform), not to
// the package's library function of that name.
TEST_F(Extensions, ScriptsTakeInitNamesBeforeLibraryFunctions) {
  // The script is registered with the prefix "kfl_Script_", while the package names its init
  // function plain "ext_init"; the two have to be matched for the script to win.
  CCompiledRegistration init("kfl_Script_ext_init", ScriptInit);
  ASSERT_TRUE(Code_LoadTableFromRegistry());
  // Needs the compiled code table loaded first, since the entry stores an index into it.
  ScriptLoadEntry entry{"kfl_Script_ext_init", CompiledCode_IndexOf("kfl_Script_ext_init"), false};
  ASSERT_TRUE(Script_Load(&entry, 1));
  ASSERT_TRUE(Script_Prepare());
  ASSERT_TRUE(Load({TestPackage()}));
  EXPECT_TRUE(Extension_CallInitFunctions());
  EXPECT_TRUE(m_errors.Messages().empty()) << m_errors.Last();
  EXPECT_EQ(CallId(12, {}), 0) << "the library's init did not run";
  Script_Free();
  Code_FreeTable();
}

}  // namespace
