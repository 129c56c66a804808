/*
 * Runs the zip built-ins as a script would call them and checks the archives, extracted files,
 * console lines and asynchronous events that come out. The base fixture points two global
 * recorders at its own vectors, and ProcessHttpEvents drives each save or extraction to its event.
 * The derived fixtures replace g_pJobManager: with running workers, with a single worker, or with
 * a manager without workers whose queue the test empties by hand. They put the previous manager
 * back before the base fixture frees requests and buffers. Saved archives are also checked with
 * the unzip command, so that must be installed.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "library/AsyncRequests.h"
#include "library/LibraryConsole.h"
#include "library/LibraryTestSupport.h"
#include "library/buffer/BufferAsync.h"
#include "library/buffer/BufferFiles.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "library/zip/Zip.h"
#include "runtime/JobManager.h"
#include "runtime/memory/MemoryManager.h"

namespace {

using valuetest::Real;
using valuetest::Text;

// What one asynchronous event carried, copied out when it fired so that a test can look at it
// afterwards.
struct ZipEvent {
  int subtype;
  double id;
  double status;
};
// The event and console hooks are plain function pointers and cannot capture the fixture, so they
// reach the running test's vectors through these two globals.
std::vector<ZipEvent>* g_zipEvents = nullptr;
std::vector<std::string>* g_lines = nullptr;

// A missing key gives -99, which is neither a success (0) nor a failure (-1), so an event without
// the field fails the comparison instead of passing by chance.
double Field(const char* key) {
  RValueHolder k;
  RValue_SetString(k.Get(), key);
  const CDS_Map* m = DsMap_Get(Async_GetLoadMap());
  const DsMapEntry* e = m ? m->Find(k.Get()) : nullptr;
  return e ? e->m_value.m_real : -99;
}
// The fields are read inside the callback, while the load map describes this event.
void RecordZip(int32_t subtype) { g_zipEvents->push_back({subtype, Field("id"), Field("status")}); }
void RecordLine(const char* text) { g_lines->push_back(text); }

// One folder per test: ctest runs the tests of this file side by side.
std::string TestDir() {
  // The suite's name is not part of the folder, so test names must differ between the fixtures
  // too, or two tests running at once would delete each other's files.
  return std::string("zip_test_area_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

class ZipBuiltins : public libtest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    // SetUp runs for each test, but the static initialiser registers the built-ins once per
    // process.
    static const bool registered = [] {
      Builtins_Register_Zip();
      return true;
    }();
    (void)registered;
    // The recorders are set before the hooks are installed, since a hook that fired earlier would
    // write through a null pointer.
    g_zipEvents = &m_events;
    g_lines = &m_lines;
    Async_SetEventFire(RecordZip);
    LibraryConsole_SetSink(RecordLine);
    // A run that was broken off may have left its folder behind, and old output could make an
    // existence check pass.
    std::filesystem::remove_all(TestDir());
    std::filesystem::create_directories(TestDir() + "/in");
    Write("in/a.txt", "alpha alpha alpha alpha");
    // 5000 equal bytes shrink well, which the check for a deflated entry relies on.
    Write("in/b.bin", std::string(5000, 'b'));
  }
  void TearDown() override {
    // Requests go before the buffers they may refer to, and the hooks are removed while the
    // vectors they write to still exist.
    Async_FreeAll();
    Async_SetEventFire(nullptr);
    LibraryConsole_SetSink(nullptr);
    Buffer_FreeAll();
    DsAll_Destroy();
    std::filesystem::remove_all(TestDir());
    BuiltinTest::TearDown();
  }
  static std::string P(const std::string& name) { return TestDir() + "/" + name; }
  static void Write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, so the file is flushed and closed by the end of the statement and
    // can be read at once.
    std::ofstream(P(name), std::ios::binary) << bytes;
  }
  // Uses EXPECT because the ASSERT macros return without a value and do not compile in a function
  // that returns one.
  RValue NewZip(std::initializer_list<RValue> args = {}) {
    const RValue& z = Call("zip_create", args);
    EXPECT_EQ(RValue_GetKind(&z), VALUE_OBJECT);
    return z;
  }
  double Add(const RValue& zip, const char* destination, const std::string& source) {
    return Num("zip_add_file", {zip, Text(destination), Text(source.c_str())});
  }
  // Makes at most 50 passes without sleeping and stops at the first event. It does not fail by
  // itself: the caller must check the number of events, and must clear old ones first or no pass
  // is made.
  void Pump() {
    for (int i = 0; i < 50 && m_events.empty(); ++i) ProcessHttpEvents();
  }
  // In a pipeline the shell gives the status of the last command, so with a trailing grep -q a 0
  // means that the text was found.
  static int Shell(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()); }

  std::vector<ZipEvent> m_events;
  std::vector<std::string> m_lines;
};

TEST_F(ZipBuiltins, SavedArchivePassesUnzipTest) {
  RValue zip = NewZip();
  EXPECT_EQ(Add(zip, "docs/a.txt", P("in/a.txt")), 0);
  EXPECT_EQ(Add(zip, "b.bin", P("in/b.bin")), 0);
  const double id = Num("zip_save", {zip, Text(P("out.zip").c_str())});
  ASSERT_GE(id, 0);
  // No asynchronous pass has run since zip_save, so the save is still pending here.
  EXPECT_NE(Add(zip, "late.txt", P("in/a.txt")), 0);  // refused while saving
  EXPECT_NE(m_errors.Last().find("currently being saved"), std::string::npos);
  Pump();
  ASSERT_EQ(m_events.size(), 1u);
  EXPECT_EQ(m_events[0].subtype, 72);
  EXPECT_EQ(m_events[0].id, id);
  EXPECT_EQ(m_events[0].status, 0);
  ASSERT_TRUE(std::filesystem::exists(P("out.zip")));
  EXPECT_EQ(Shell("unzip -t " + P("out.zip")), 0);
  EXPECT_EQ(Shell("unzip -l " + P("out.zip") + " | grep -q docs/a.txt"), 0);
  // The verbose listing names the method of each entry; Defl shows that b.bin was compressed and
  // not merely stored.
  EXPECT_EQ(Shell("unzip -v " + P("out.zip") + " | grep b.bin | grep -q Defl"), 0);
  EXPECT_EQ(Shell("unzip -p " + P("out.zip") + " docs/a.txt | grep -qx 'alpha alpha alpha alpha'"), 0);

  // Idle again: adding and saving work, and the archive can be extracted.
  EXPECT_EQ(Add(zip, "sub/c.txt", P("in/a.txt")), 0);
  // Without this, Pump would find the first save's event and return before doing anything.
  m_events.clear();
  ASSERT_GE(Num("zip_save", {zip, Text(P("again.zip").c_str())}), 0);
  Pump();
  ASSERT_EQ(m_events.size(), 1u);
  EXPECT_EQ(m_events[0].status, 0);
  // Three entries: docs/a.txt and b.bin from before the first save and sub/c.txt added after it. A
  // save does not empty the entry list.
  EXPECT_EQ(Num("zip_unzip", {Text(P("again.zip").c_str()), Text(P("x").c_str())}), 3);
  std::ifstream in(P("x/sub/c.txt"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "alpha alpha alpha alpha");
}

// With a job manager the archive is built on a worker; the asynchronous pass waits for it,
// then writes the archive through the buffers' asynchronous save.
class ZipSaveThreaded : public ZipBuiltins {
 protected:
  void SetUp() override {
    ZipBuiltins::SetUp();
    // The threads are running before the manager is made global, so no task is handed to it too
    // early.
    m_jobs.Init(2);
    m_jobs.StartThreads();
    m_previous = g_pJobManager;
    g_pJobManager = &m_jobs;
  }
  void TearDown() override {
    // The workers stop before the base fixture frees requests and buffers, which a running job
    // could still be using.
    m_jobs.StopThreads();
    g_pJobManager = m_previous;
    ZipBuiltins::TearDown();
  }
  // Sleeps 2 ms between passes to let the workers get on. Without an event it gives up after 2000
  // passes, at least four seconds.
  void PumpUntilEvent() {
    for (int i = 0; i < 2000 && m_events.empty(); ++i) {
      ProcessHttpEvents();
      if (m_events.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  JobManager m_jobs;
  JobManager* m_previous = nullptr;
};

TEST_F(ZipSaveThreaded, TheArchiveIsBuiltOnAWorkerAndWrittenOnce) {
  RValue zip = NewZip();
  Add(zip, "docs/a.txt", P("in/a.txt"));
  Add(zip, "b.bin", P("in/b.bin"));
  // The second round saves the same object to the same path, which works only if the first save
  // has cleared its saving state.
  for (int round = 0; round < 2; ++round) {
    m_events.clear();
    const double id = Num("zip_save", {zip, Text(P("worker.zip").c_str())});
    ASSERT_GE(id, 0);
    PumpUntilEvent();
    ASSERT_EQ(m_events.size(), 1u) << round;
    EXPECT_EQ(m_events[0].id, id);
    EXPECT_EQ(m_events[0].status, 0);
    EXPECT_EQ(Shell("unzip -t " + P("worker.zip")), 0);
    EXPECT_EQ(Shell("unzip -p " + P("worker.zip") + " docs/a.txt | grep -qx 'alpha alpha alpha alpha'"), 0);
    // Extra passes give a second, unwanted event the chance to arrive.
    for (int i = 0; i < 5; ++i) ProcessHttpEvents();
    EXPECT_EQ(m_events.size(), 1u);  // the inner save's own event is not delivered
  }
  EXPECT_EQ(Async_CountRecords(), 0);
  int32_t highest = -1, length = 0;
  EXPECT_EQ(Buffer_CountLive(&highest, &length), 0);  // load and archive buffers all gone
}

TEST_F(ZipBuiltins, MissingSourceFailsAndWritesNothing) {
  RValue zip = NewZip();
  Add(zip, "a.txt", P("in/a.txt"));
  Add(zip, "gone.txt", P("in/nothing-here.txt"));
  // The call itself succeeds and returns an id. The missing source is found while the archive is
  // being built, so the failure comes as status -1 in the event.
  ASSERT_GE(Num("zip_save", {zip, Text(P("bad.zip").c_str())}), 0);
  Pump();
  ASSERT_EQ(m_events.size(), 1u);
  EXPECT_EQ(m_events[0].status, -1);
  // One unreadable source drops the whole archive, although in/a.txt could be read.
  EXPECT_FALSE(std::filesystem::exists(P("bad.zip")));
  bool logged = false;
  for (const std::string& l : m_lines) logged = logged || l.find("Couldn't load file:") != std::string::npos;
  EXPECT_TRUE(logged);

  // A zip without entries is refused at the call: the result is -1 and no event follows, so the
  // count stays at the one from above.
  RValue empty = NewZip();
  EXPECT_EQ(Num("zip_save", {empty, Text(P("empty.zip").c_str())}), -1);
  for (int i = 0; i < 5; ++i) ProcessHttpEvents();
  EXPECT_EQ(m_events.size(), 1u);
}

TEST_F(ZipBuiltins, ArgumentErrors) {
  // NewZip also checks that an object comes back, so this shows that level 12 gives a warning and
  // not a failure.
  RValue zip = NewZip({Real(12)});
  ASSERT_FALSE(m_lines.empty());
  EXPECT_NE(m_lines.back().find("compression level must be between 0 and 9"), std::string::npos);
  struct Case {
    const char* builtin;
    std::vector<RValue> args;
    // Looked for as a part of the reported error, so it may leave out the start of the text.
    const char* message;
  };
  std::vector<Case> cases = {
      {"zip_add_file", {zip, Text("a")}, "zip_add_file() - wrong number of arguments passed to function"},
      {"zip_add_file", {Real(1), Text("a"), Text("b")}, "zip_add_file() - first argument should be zip file object"},
      {"zip_add_file", {zip, Real(1), Text("b")}, "second argument should be path to destination"},
      {"zip_add_file", {zip, Text("a"), Real(2)}, "third argument should be path to source file"},
      {"zip_save", {zip}, "zip_save() - wrong number of arguments passed to function"},
      {"zip_save", {Real(0), Text("o.zip")}, "zip_save() - first argument should be zip file object"},
      {"zip_save", {zip, Real(3)}, "zip_save() - second argument should be output path"},
  };
  for (Case& c : cases) {
    // Cleared for each case, or the previous case's error could satisfy the check.
    m_errors.Clear();
    EXPECT_EQ(CallV(c.builtin, c.args).m_real, -1) << c.message;
    EXPECT_NE(m_errors.Last().find(c.message), std::string::npos) << m_errors.Last();
  }
}

TEST_F(ZipBuiltins, ExtractionStaysInsideTheDestination) {
  // The first name stays inside. The others climb out directly, are absolute, climb out after
  // entering a folder, or start with a drive. For a/../../up.txt under dest, the first .. leads
  // back to dest and the second to the test folder, which is where up.txt is looked for below.
  const char* names[] = {"ok/inside.txt", "../escape.txt", "/abs.txt", "a/../../up.txt", "C:evil.txt"};
  std::vector<ZipMember> members;
  for (const char* n : names) members.push_back({n, reinterpret_cast<const uint8_t*>("data"), 4});
  IBuffer archive(0, eBuffer_Grow, 1);
  std::string error;
  // The builder takes these names as they are, so the refusal being tested has to come from the
  // extraction.
  ASSERT_TRUE(Zip_BuildInBuffer(&archive, members.data(), static_cast<int32_t>(members.size()), &error)) << error;
  Write("evil.zip", std::string(reinterpret_cast<const char*>(archive.Data()), archive.m_usedSize));
  EXPECT_EQ(Shell("unzip -t " + P("evil.zip")), 0);
  // The count covers refused entries too: five names in the archive give 5, though not all of them
  // were written.
  EXPECT_EQ(Num("zip_unzip", {Text(P("evil.zip").c_str()), Text(P("dest").c_str())}), 5);
  EXPECT_TRUE(std::filesystem::exists(P("dest/ok/inside.txt")));
  EXPECT_FALSE(std::filesystem::exists(P("escape.txt")));
  EXPECT_FALSE(std::filesystem::exists(P("up.txt")));
  EXPECT_FALSE(std::filesystem::exists("/abs.txt"));

  Write("junk.zip", "not an archive at all");
  // The extraction's negative count does not reach the script, which sees 0 and a console line.
  EXPECT_EQ(Num("zip_unzip", {Text(P("junk.zip").c_str()), Text(P("dest").c_str())}), 0);
  EXPECT_NE(m_lines.back().find("Unable to open"), std::string::npos);
  // An empty name, a bare .., a path that ends one level above its start and a leading backslash
  // are all refused.
  for (const char* bad : {"", "..", "x/../..", "\\x"}) EXPECT_FALSE(Zip_IsSafeEntryName(bad)) << bad;
  // Two dots within a longer name are ordinary characters; they climb only when they are the whole
  // path component.
  EXPECT_TRUE(Zip_IsSafeEntryName("a/b..c/d.txt"));
}

TEST_F(ZipBuiltins, AsyncUnzipExtractsAndEndsWithOneEvent) {
  const char* names[] = {"top.txt", "deep/er/file.txt", "folder/", "../escape.txt", "/abs2.txt"};
  std::vector<ZipMember> members;
  for (const char* n : names) {
    // A name ending in a slash stands for a folder, which has no content, hence the length 0.
    const bool folder = n[std::strlen(n) - 1] == '/';
    members.push_back({n, reinterpret_cast<const uint8_t*>("data"), folder ? 0 : 4});
  }
  IBuffer archive(0, eBuffer_Grow, 1);
  std::string error;
  ASSERT_TRUE(Zip_BuildInBuffer(&archive, members.data(), static_cast<int32_t>(members.size()), &error)) << error;
  Write("set.zip", std::string(reinterpret_cast<const char*>(archive.Data()), archive.m_usedSize));

  const double id = Num("zip_unzip_async", {Text(P("set.zip").c_str()), Text(P("out").c_str())});
  ASSERT_GE(id, 0);
  EXPECT_FALSE(std::filesystem::exists(P("out/top.txt")));  // nothing before the pass
  Pump();
  ASSERT_EQ(m_events.size(), 1u);
  EXPECT_EQ(m_events[0].subtype, 72);
  EXPECT_EQ(m_events[0].id, id);
  EXPECT_EQ(m_events[0].status, 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(P("out/top.txt")));
  EXPECT_TRUE(std::filesystem::is_regular_file(P("out/deep/er/file.txt")));
  EXPECT_TRUE(std::filesystem::is_directory(P("out/folder")));
  EXPECT_FALSE(std::filesystem::exists(P("escape.txt")));
  EXPECT_FALSE(std::filesystem::exists("/abs2.txt"));
  int refused = 0;
  // The comparison binds before the +=, so each matching line adds one.
  for (const std::string& line : m_lines) refused += line.find("would leave the destination") != std::string::npos;
  // The two are ../escape.txt and /abs2.txt. The status above is still 0, so refused names do not
  // make the extraction fail.
  EXPECT_EQ(refused, 2);
  for (int i = 0; i < 5; ++i) ProcessHttpEvents();
  EXPECT_EQ(m_events.size(), 1u);  // one event only
}

TEST_F(ZipBuiltins, AsyncUnzipFailuresGiveStatusMinusOne) {
  Write("junk.zip", "not an archive");
  struct Case {
    const char* what;
    std::string archive;
    // When set, the buffers are freed between the call and the first pass, so the load finds its
    // target gone.
    bool dropBuffers;
    const char* line;
  };
  const Case cases[] = {
      {"missing archive", P("none.zip"), false, "Couldn't load zip file: "},
      {"not an archive", P("junk.zip"), false, "Unable to open "},
      {"buffer deleted before the load ends", P("junk.zip"), true, "no longer exists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_events.clear();
    m_lines.clear();
    const double id = Num("zip_unzip_async", {Text(c.archive.c_str()), Text(P("out").c_str())});
    // Even a missing archive gets an id: these failures are found in the later passes and reported
    // by the event, not by the result.
    ASSERT_GE(id, 0);
    if (c.dropBuffers) Buffer_FreeAll();
    Pump();
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].id, id);
    EXPECT_EQ(m_events[0].status, -1);
    ASSERT_FALSE(m_lines.empty());
    EXPECT_NE(m_lines.back().find(c.line), std::string::npos) << m_lines.back();
  }
  // The open group makes the call fail at once with -1. The reset afterwards closes it, so that it
  // does not stay open for a later test.
  BufferAsync_GroupBegin("g");
  m_errors.Clear();
  EXPECT_EQ(Num("zip_unzip_async", {Text(P("junk.zip").c_str()), Text(P("out").c_str())}), -1);
  EXPECT_NE(m_errors.Last().find("zip_unzip_async() not supported within buffer_async_group_begin()"), std::string::npos);
  BufferAsync_Reset();
}

// Test archives and the state an extraction must leave behind.
struct ArchiveMember {
  // Owns its name and bytes, whereas the ZipMember built from it merely points at them.
  std::string name;
  std::string bytes;
};
// The list holds pointers into members, which must therefore stay unchanged until the archive is
// built. The result is a copy, because the buffer is destroyed on return.
std::string ArchiveBytes(const std::vector<ArchiveMember>& members) {
  std::vector<ZipMember> list;
  for (const ArchiveMember& m : members)
    list.push_back(
        {m.name.c_str(), reinterpret_cast<const uint8_t*>(m.bytes.data()), static_cast<int32_t>(m.bytes.size())});
  IBuffer archive(0, eBuffer_Grow, 1);
  std::string error;
  EXPECT_TRUE(Zip_BuildInBuffer(&archive, list.data(), static_cast<int32_t>(list.size()), &error)) << error;
  return std::string(reinterpret_cast<const char*>(archive.Data()), static_cast<size_t>(archive.m_usedSize));
}
// Text that deflates, but not to nothing: lines with their numbers.
std::string NumberedLines(int count) {
  std::string text;
  // Multiplying before the remainder scatters the numbers: i = 0, 1, 2 give 0, 7919, 15838, and i
  // = 13 gives 102947 - 100003 = 2944. The largest count used here, 12000, keeps the product near
  // 95 million, well within an int.
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i * 7919 % 100003) + "\n";
  return text;
}
// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// Counts lines that contain the text, not occurrences: a line with it twice counts once.
int CountLines(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const std::string& l : lines) n += l.find(text) != std::string::npos;
  return n;
}
// b.txt, whose compressed bytes are damaged, then a sound a.txt ("alpha").
std::string CorruptArchive() {
  // The damaged entry comes first, so finding a.txt extracted shows that the loop went on after
  // the failure.
  std::string bytes = ArchiveBytes({{"b.txt", NumberedLines(3000)}, {"a.txt", "alpha"}});
  // Past the first local header: 30 bytes, the name, the extra field.
  const size_t data = 30 + static_cast<uint8_t>(bytes[26]) + static_cast<uint8_t>(bytes[28]);
  // Inverts some bits in 20 bytes, starting 40 bytes into the compressed data. With the 5-byte
  // name and no extra field, data is 35 and bytes 75 to 94 change. The headers and the directory
  // at the end stay whole, so the archive still opens and the error appears only while b.txt is
  // read. Just the low byte of each length is used, which is enough below 256.
  for (size_t i = data + 40; i < data + 60; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  return bytes;
}
// Called at the end of a test or case: a request or buffer still alive here was leaked by one of
// the stages.
void ExpectNothingLeft() {
  EXPECT_EQ(Async_CountRecords(), 0);
  int32_t highest = -1, length = 0;
  EXPECT_EQ(Buffer_CountLive(&highest, &length), 0);
}

TEST_F(ZipBuiltins, AShortReadIsReportedAndTheRestExtracted) {
  Write("corrupt.zip", CorruptArchive());
  // The damaged entry is counted as well, so both entries give 2, and the printed line is the sign
  // of the short read.
  EXPECT_EQ(Num("zip_unzip", {Text(P("corrupt.zip").c_str()), Text(P("out").c_str())}), 2);
  EXPECT_EQ(CountLines(m_lines, "read underflow detected"), 1);
  EXPECT_EQ(ReadAll(P("out/a.txt")), "alpha");
  EXPECT_TRUE(std::filesystem::exists(P("out/b.txt")));  // as far as it could be read
}

// Decompression and the write stage run on a worker. One worker only: libzip's time
// conversions go through glibc's time zone state, whose lock the race detector cannot see,
// so two archives read at once would be reported falsely.
class ZipUnzipThreaded : public ZipSaveThreaded {
 protected:
  void SetUp() override {
    // The base SetUp runs first because it saves the previous manager. Its own two workers stay
    // idle, as the global then points to the manager with one.
    ZipSaveThreaded::SetUp();
    m_oneWorker.Init(1);
    m_oneWorker.StartThreads();
    g_pJobManager = &m_oneWorker;
  }
  void TearDown() override {
    // This manager's worker stops first; the base then stops its own threads and restores the
    // manager it saved.
    m_oneWorker.StopThreads();
    ZipSaveThreaded::TearDown();
  }
  JobManager m_oneWorker;
};

TEST_F(ZipUnzipThreaded, FilesAreExtractedOnAWorkerEachArchiveWithOneEvent) {
  // About 130 KB of text, compared in full below, so a lost or swapped piece would show.
  const std::string big = NumberedLines(12000);  // more than one read piece
  Write("one.zip", ArchiveBytes({{"top.txt", "top"},
                                 {"deep/er/big.txt", big},
                                 {"folder/", ""},
                                 {"../escape.txt", "x"},
                                 {"/abs3.txt", "x"}}));
  Write("two.zip", ArchiveBytes({{"only.txt", "only"}}));
  const double first = Num("zip_unzip_async", {Text(P("one.zip").c_str()), Text(P("out1").c_str())});
  const double second = Num("zip_unzip_async", {Text(P("two.zip").c_str()), Text(P("out2").c_str())});
  ASSERT_GE(first, 0);
  ASSERT_GT(second, first);
  // Waits for two events, which PumpUntilEvent cannot do because it stops at the first.
  for (int i = 0; i < 2000 && m_events.size() < 2; ++i) {
    ProcessHttpEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (int i = 0; i < 5; ++i) ProcessHttpEvents();
  ASSERT_EQ(m_events.size(), 2u);  // one each, and the inner saves' own are not delivered
  for (const ZipEvent& e : m_events) {
    EXPECT_EQ(e.subtype, 72);
    // The order in which the two extractions end is not fixed, so either id is accepted here and
    // the check below makes sure that they differ.
    EXPECT_TRUE(e.id == first || e.id == second) << e.id;
    EXPECT_EQ(e.status, 0);
  }
  EXPECT_NE(m_events[0].id, m_events[1].id);
  EXPECT_EQ(ReadAll(P("out1/top.txt")), "top");
  EXPECT_EQ(ReadAll(P("out1/deep/er/big.txt")), big);
  EXPECT_TRUE(std::filesystem::is_directory(P("out1/folder")));
  EXPECT_EQ(ReadAll(P("out2/only.txt")), "only");
  EXPECT_FALSE(std::filesystem::exists(P("escape.txt")));
  EXPECT_FALSE(std::filesystem::exists("/abs3.txt"));
  EXPECT_EQ(CountLines(m_lines, "would leave the destination"), 2);
  ExpectNothingLeft();
}

TEST_F(ZipUnzipThreaded, BadArchivesEndWithTheirLine) {
  // A zip keeps its directory at the end, so the first half alone has none and cannot be opened.
  const std::string whole = ArchiveBytes({{"a.txt", "alpha"}, {"b.txt", NumberedLines(3000)}});
  const std::string corrupt = CorruptArchive();
  struct Case {
    const char* what;
    std::string bytes;
    double status;
    const char* line;  // null: none expected
    const char* kept;  // a file that must still be written, or null
  };
  const Case cases[] = {
      {"truncated", whole.substr(0, whole.size() / 2), -1, "Unable to open ", nullptr},
      {"not an archive", "PK junk", -1, "Unable to open ", nullptr},
      {"corrupt entry", corrupt, -1, "read underflow detected", "a.txt"},
      {"folders only", ArchiveBytes({{"only/", ""}}), 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_events.clear();
    m_lines.clear();
    // Output from the previous case must not pass for this one's.
    std::filesystem::remove_all(P("out"));
    Write("case.zip", c.bytes);
    const double id = Num("zip_unzip_async", {Text(P("case.zip").c_str()), Text(P("out").c_str())});
    ASSERT_GE(id, 0);
    PumpUntilEvent();
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].id, id);
    EXPECT_EQ(m_events[0].status, c.status);
    if (c.line) {
      EXPECT_EQ(CountLines(m_lines, c.line), 1);
    } else {
      // The one case without a line has no file to save, yet it must still create its folder and
      // end with an event of status 0.
      EXPECT_TRUE(std::filesystem::is_directory(P("out/only")));
    }
    if (c.kept) {
      // Status -1 does not mean that nothing was written: the sound entry is kept beside the
      // damaged one.
      EXPECT_EQ(ReadAll(P(std::string("out/") + c.kept)), "alpha");
    }
    ExpectNothingLeft();
  }
}

// A job manager with no workers: the test runs each stage itself, one task at a time, and
// can end the game or meddle between any two of them.
class ZipUnzipStages : public ZipBuiltins {
 protected:
  void SetUp() override {
    ZipBuiltins::SetUp();
    // With no workers and no threads started, tasks wait in the queue until the test runs them.
    m_jobs.Init(0);
    m_previous = g_pJobManager;
    g_pJobManager = &m_jobs;
    Write("set.zip", ArchiveBytes({{"a.txt", "alpha"}, {"sub/b.txt", "beta"}}));
  }
  void TearDown() override {
    g_pJobManager = m_previous;
    ZipBuiltins::TearDown();
  }
  // Starts the extraction and runs the asynchronous pass that sees the archive loaded.
  double StartAndLoad() {
    // The returned id is checked without stopping, as the function has to return a value.
    const double id = Num("zip_unzip_async", {Text(P("set.zip").c_str()), Text(P("out").c_str())});
    EXPECT_GE(id, 0);
    ProcessHttpEvents();
    return id;
  }
  void RunStages(int count) {
    // Each call with 0 takes one task. After StartAndLoad, a count of 1 runs the decompression and
    // 2 also the step that queues the saves.
    for (int i = 0; i < count; ++i) m_jobs.RunMainQueue(0);
  }
  void RunToTheEnd() {
    // Tasks and asynchronous passes alternate because each can leave work for the other, such as a
    // finished save that the next pass has to notice.
    for (int i = 0; i < 10; ++i) {
      m_jobs.RunMainQueue(1000000);
      ProcessHttpEvents();
    }
  }
  JobManager m_jobs;
  JobManager* m_previous = nullptr;
};

TEST_F(ZipUnzipStages, TheGameEndingAtAnyStageWritesNothingAndFreesEverything) {
  const char* stages[] = {"before decompression", "between decompression and writing", "with the saves queued"};
  // done is both the number of stages already run and the index of the matching text, from 0 to 2.
  for (int done = 0; done < 3; ++done) {
    SCOPED_TRACE(stages[done]);
    StartAndLoad();
    RunStages(done);
    Async_FreeAll();  // as the game's end does, in this order
    Buffer_FreeAll();
    // Tasks queued before the end still run here, and must cope with their request and buffers
    // being gone.
    RunToTheEnd();
    EXPECT_TRUE(m_events.empty());
    // Not even the destination folder may have been created.
    EXPECT_FALSE(std::filesystem::exists(P("out")));
    ExpectNothingLeft();
  }
}

TEST_F(ZipUnzipStages, AnEntryBufferDeletedMidWayIsStillWritten) {
  for (int done = 1; done <= 2; ++done) {  // after decompression; after the saves are queued
    SCOPED_TRACE(done);
    m_events.clear();
    m_lines.clear();
    std::filesystem::remove_all(P("out"));
    const double id = StartAndLoad();
    RunStages(done);
    int32_t highest = -1, length = 0;
    // One buffer each for a.txt and sub/b.txt, so the one that held the archive is already gone.
    // The highest number belongs to sub/b.txt, as the line expected below shows.
    ASSERT_EQ(Buffer_CountLive(&highest, &length), 2);  // one per file
    Buffer_Free(highest);
    std::vector<int32_t> others;  // until one takes the freed number
    // Taking the freed number again is the point of the test: the extraction must not mistake the
    // new buffer for its own. It stops at four, and the assertion below then fails if none got the
    // number.
    while (others.size() < 4 && (others.empty() || others.back() != highest))
      others.push_back(Buffer_Create(0, eBuffer_Grow, 1));
    ASSERT_EQ(others.back(), highest);
    RunToTheEnd();
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].id, id);
    EXPECT_EQ(m_events[0].status, 0);
    EXPECT_EQ(CountLines(m_lines, "written, but buffer " + std::to_string(highest) + " no longer exists"), 1)
        << "sub/b.txt";
    EXPECT_EQ(ReadAll(P("out/a.txt")), "alpha");
    EXPECT_EQ(ReadAll(P("out/sub/b.txt")), "beta");
    for (int32_t other : others) {
      EXPECT_NE(Buffer_Get(other), nullptr);  // newcomers are left alone
      // The test's own buffers must go before the next check, which expects no live buffer.
      Buffer_Free(other);
    }
    ExpectNothingLeft();
  }
}

TEST_F(ZipUnzipStages, AStageThatCannotStartFailsTheExtraction) {
  JobManager refusing;  // never initialised: it takes no task
  struct Case {
    const char* what;
    // With -1 the refusing manager is in place before the load pass, so the decompression cannot
    // start. With 0 the decompression is queued normally and the write stage is the one refused.
    int stagesFirst;
    const char* line;
  };
  const Case cases[] = {{"decompression", -1, nullptr},
                        {"writing", 0, "Unable to start job to write files from zip "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_events.clear();
    m_lines.clear();
    if (c.stagesFirst < 0) g_pJobManager = &refusing;
    const double id = StartAndLoad();
    g_pJobManager = &refusing;
    // RunStages works on m_jobs whatever the global points to. The queued decompression therefore
    // still runs, while the task it tries to start goes to the refusing manager.
    RunStages(1);
    // The normal manager is back before the remaining passes, and before refusing goes out of
    // scope.
    g_pJobManager = &m_jobs;
    RunToTheEnd();
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].id, id);
    EXPECT_EQ(m_events[0].status, -1);
    if (c.line) {
      EXPECT_EQ(CountLines(m_lines, c.line), 1);
    }
    EXPECT_FALSE(std::filesystem::exists(P("out/a.txt")));
    ExpectNothingLeft();
  }
}

}  // namespace
