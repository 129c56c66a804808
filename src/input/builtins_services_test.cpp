/*
 * Runs the script builtins for digests, base64, web addresses, cloud saves and analytics by name
 * and judges them by return value, by the latest script error and by the console lines they log.
 * The fixture registers the builtins once and routes console output into a vector that belongs to
 * the running test. Tests that need files create a GameFolders first and write into its game or
 * save folder. The address tests change PATH, so that either a recording script or nothing at all
 * is found as the desktop's handler, and put it back afterwards.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input/ServiceBuiltins.h"
#include "library/AsyncRequests.h"
#include "library/LibraryTestSupport.h"
#include "library/file/FileTestSupport.h"
#include "script/Console.h"

namespace builtins_services_test {
namespace {

using valuetest::Real;
using valuetest::Text;

// The log hook is a plain function without a user argument, so it reaches the running test's
// vector through this pointer. RecordLine does not check it for null.
std::vector<std::string>* g_lines = nullptr;
void RecordLine(const char* text) { g_lines->push_back(text); }

class ServiceBuiltins : public libtest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    // A static local is initialised once per process, so the builtins are registered by the first
    // test and found in place by the later ones.
    static const bool registered = [] {
      Builtins_Register_Services();
      return true;
    }();
    (void)registered;
    // The error list outlives a single test; without clearing it, LastError could report an error
    // of the test before.
    valuetest::Errors().clear();
    // Set before the hook goes in, because the first logged line already goes through the pointer.
    g_lines = &m_lines;
    Console_SetLogHook(RecordLine);
  }
  void TearDown() override {
    // The hook goes first: m_lines dies with the fixture, and a line logged after that would be
    // pushed into a dead vector.
    Console_SetLogHook(nullptr);
    BuiltinTest::TearDown();
  }
  // Gives an empty string when nothing was reported, so comparing with "" checks that no error
  // occurred.
  std::string LastError() const {
    return valuetest::Errors().empty() ? std::string() : valuetest::Errors().back();
  }
  std::vector<std::string> m_lines;
};

// The digests for the empty string and for "abc" are the standard ones, which shows that the utf8
// builtins hash the characters without a terminating zero.
TEST_F(ServiceBuiltins, DigestsOfStrings) {
  struct Case {
    const char* builtin;
    const char* text;
    const char* digest;
  } cases[] = {
      {"md5_string_utf8", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"sha1_string_utf8", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"md5_string_unicode", "A", "8214d1003f68a7d9b0356c0cbd7eee1a"},           // 41 00
      {"md5_string_unicode", "\xF0\x9F\x98\x80", "3a027bf5e5541e10f98dc576cc42b991"},  // 00 F6 01 00
      {"sha1_string_unicode", "A", "ef420abfddbda7b9ee665d85ef62e4a437554003"},
  };
  for (const Case& c : cases) EXPECT_EQ(Str(c.builtin, {Text(c.text)}), c.digest) << c.builtin << " " << c.text;
}

TEST_F(ServiceBuiltins, Base64RoundTripAndZeroByte) {
  // Eleven bytes make three full groups of three and a rest of two, hence sixteen characters of
  // which the last is one "=".
  EXPECT_EQ(Str("base64_encode", {Text("Marrowkeel!")}), "TWFycm93a2VlbCE=");
  EXPECT_EQ(Str("base64_decode", {Text("TWFycm93a2VlbCE=")}), "Marrowkeel!");
  EXPECT_EQ(Str("base64_decode", {Text("YQBi")}), "a");  // "a\0b" ends at the zero
  EXPECT_EQ(Str("base64_encode", {Text("")}), "");
}

TEST_F(ServiceBuiltins, DigestsOfFilesPreferTheSaveArea) {
  // The order matters: the first digest is taken while just the game folder has both.txt, the
  // second after a different text under the same name lies in the save folder.
  filetest::GameFolders folders;
  { std::ofstream(folders.game + "/both.txt") << "hello file"; }
  EXPECT_EQ(Str("md5_file", {Text("both.txt")}), "cf0be5077e7ed25a944c353d77df0f10");
  // An ofstream does not create folders, so the save folder is made before the copy is written.
  Directory_CreateTree(folders.save.c_str());
  { std::ofstream(folders.save + "/both.txt") << "save copy"; }
  EXPECT_EQ(Str("sha1_file", {Text("both.txt")}), "0390d8cb720695eeed6646a5639c5af504f93499");
  // A file found in neither folder gives an empty string instead of a digest.
  EXPECT_EQ(Str("md5_file", {Text("missing.txt")}), "");
}

// A stand-in for the desktop's handler on PATH that records its arguments.
class FakeOpener {
 public:
  // Writes an executable script named xdg-open into its own folder and puts that folder at the
  // front of PATH, so a lookup by name finds it before a real one.
  explicit FakeOpener(const std::string& folder) : m_log(folder + "/opened.txt") {
    const std::string bin = folder + "/bin";
    Directory_CreateTree(bin.c_str());
    const std::string script = bin + "/xdg-open";
    {
      std::ofstream out(script);
      // Appends one line per argument, so several launches add to the same log instead of
      // replacing it.
      out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << m_log << "'; done\n";
    }
    ::chmod(script.c_str(), 0755);
    // The value is copied into m_previousPath because the setenv below may invalidate the pointer
    // that getenv returned.
    const char* path = std::getenv("PATH");
    m_previousPath = path ? path : "";
    ::setenv("PATH", (bin + ":" + m_previousPath).c_str(), 1);
  }
  ~FakeOpener() { ::setenv("PATH", m_previousPath.c_str(), 1); }
  // Every argument the handler got so far; waits for the detached handler to write.
  std::vector<std::string> Opened(size_t expected) const {
    std::vector<std::string> lines;
    // Up to 500 tries with 10 ms between them, about five seconds. After that it returns what has
    // arrived, so the caller's comparison fails instead of the test hanging.
    for (int tries = 0; tries < 500 && lines.size() < expected; ++tries) {
      // Each try reads the log from its start; without clearing, earlier lines would count twice
      // and end the wait too soon.
      lines.clear();
      std::ifstream in(m_log);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() < expected) ::usleep(10000);
    }
    return lines;
  }

 private:
  std::string m_log;
  std::string m_previousPath;
};

TEST_F(ServiceBuiltins, UrlOpenHandsTheCleanedAddressToTheHandler) {
  filetest::GameFolders folders;
  FakeOpener opener(folders.root);
  Directory_CreateTree(folders.save.c_str());
  { std::ofstream(folders.save + "/manual.html") << "x"; }

  // Backslashes turn into slashes and runs of slashes shrink to one, except for the pair after
  // "https:". So "//a\b///c" arrives as "/a/b/c".
  EXPECT_EQ(Num("url_open", {Text("https://example.com//a\\b///c")}), 0.0);
  EXPECT_EQ(Num("url_open_ext", {Text("mailto:crew@example.com"), Text("_blank")}), 0.0);
  EXPECT_EQ(Num("url_open", {Text("manual.html")}), 0.0);
  EXPECT_EQ(LastError(), "");
  // Each handler runs detached, so they may write in any order.
  std::vector<std::string> opened = opener.Opened(3);
  // The save folder's own leading slash is cut because "file:/" already ends in one: "/tmp/s"
  // gives "file:/tmp/s/manual.html".
  std::vector<std::string> expected = {"https://example.com/a/b/c", "mailto:crew@example.com",
                                       "file:/" + folders.save.substr(1) + "/manual.html"};
  std::sort(opened.begin(), opened.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(opened, expected);
}

TEST_F(ServiceBuiltins, UrlOpenRefusals) {
  filetest::GameFolders folders;
  struct Case {
    std::vector<RValue> args;
    const char* builtin;
    const char* error;
  } cases[] = {
      {{Text("nowhere.txt")}, "url_open",
       "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file."},
      {{Text("FILE:/etc/passwd")}, "url_open", "Requested URI protocol is not supported."},
      {{Text("JavaScript:alert(1)")}, "url_open", "Requested URI protocol is not supported."},
      {{Text("http://a"), Text("b")}, "url_open", "Illegal argument count"},
      {{Real(3)}, "url_open", "Illegal argument type"},
      {{}, "url_open_full", "Illegal argument count"},
  };
  for (Case& c : cases) {
    // Cleared for each case, so the message checked below must come from this call and not from
    // the case before.
    valuetest::Errors().clear();
    const RValue& r = CallV(c.builtin, c.args);
    EXPECT_EQ(r.m_real, 0.0);
    EXPECT_EQ(LastError(), c.error) << c.builtin;
  }
}

TEST_F(ServiceBuiltins, UrlOpenWithoutAHandlerAnswersOne) {
  const char* path = std::getenv("PATH");
  // Copied before PATH changes, since setenv may invalidate the pointer from getenv.
  const std::string previous = path ? path : "";
  ::setenv("PATH", "/nonexistent", 1);
  // With no handler to be found the call answers 1, where a successful launch answers 0.
  EXPECT_EQ(Num("url_open", {Text("https://example.com")}), 1.0);
  ::setenv("PATH", previous.c_str(), 1);
  // Stops the test before back() would be called on an empty vector. PATH is already restored
  // here, so leaving early does not affect later tests.
  ASSERT_FALSE(m_lines.empty());
  EXPECT_EQ(m_lines.back(), "OpenURL: ShellExecute failed.\n");
}

TEST_F(ServiceBuiltins, CloudAndAnalyticsChecks) {
  filetest::GameFolders folders;
  EXPECT_EQ(Num("cloud_string_save", {Real(1), Real(2)}), 0.0);
  EXPECT_EQ(LastError(), "Illegal argument type");
  EXPECT_EQ(Num("cloud_file_save", {Text("none.sav"), Text("d")}), 0.0);
  ASSERT_FALSE(m_lines.empty());
  EXPECT_EQ(m_lines.back(), "ERROR!!! :: Failed to open file: none.sav\n");
  // Called without arguments, it still hands back the id of the current asynchronous request.
  EXPECT_EQ(Num("cloud_synchronise", {}), Async_CurrentRequestId());

  valuetest::Errors().clear();
  // After the event name come pairs of key and value. A last key without a value is tolerated and
  // reports no error.
  Call("analytics_event_ext", {Text("e"), Text("k"), Real(1), Text("lone")});
  EXPECT_EQ(LastError(), "");
  // Here the pair is the wrong way round, a number where the key belongs, and that is reported.
  Call("analytics_event_ext", {Text("e"), Real(1), Text("k")});
  EXPECT_EQ(LastError(), "malformed analytics parameter must be string, number pair");
}

}  // namespace
}  // namespace builtins_services_test
