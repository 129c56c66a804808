// The file-name scripts in the running game: names joined from folder, name and extension,
// and the check's rules in their order with their texts, over the real file built-ins of a
// throw-away save area; a file outside the save area counts as missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/settings/SaveAreaRunTestSupport.h"

namespace scr_construct_filename_test {

using kfl::Value;
using settings_testing::Str;

// Runs the two file-name scripts over tables of cases and compares both the outcome and the exact
// log lines. Logged wraps each call and hands back the lines written meanwhile, while Script gives
// the returned value and Thrown the thrown message. The joining test needs no files; the checking
// test first writes one file inside the save area and one outside it, because its existence cases
// depend on them.
struct NoOptions {
  static std::vector<std::string> Get(const std::filesystem::path&) { return {}; }
};

class FileNames : public settings_testing::SaveAreaRun<NoOptions> {};

TEST_F(FileNames, NamesAreJoinedFromFolderNameAndExtension) {
  struct Case {
    // Leaving out the third argument makes the script use its empty default folder.
    std::vector<Value> args;
    const char* name;
  };
  // In the second case the directories go first, leaving shot.txt, then the extension is swapped
  // to give shot.png, and the folder and a slash are put in front. A folder that already ends in a
  // slash therefore yields two.
  const Case cases[] = {
      {{Str("shot"), Str(".png"), Str("screenshots")}, "screenshots/shot.png"},
      {{Str("old/dir/shot.txt"), Str(".png"), Str("screenshots")}, "screenshots/shot.png"},
      {{Str("shot"), Str(".png")}, "/shot.png"},  // the separator is always added
      {{Str("island"), Str(".obj"), Str("/save/")}, "/save//island.obj"},
  };
  for (const Case& c : cases) {
    Value got;
    // The result is captured by reference because Logged itself returns the lines, not the
    // script's value.
    const std::vector<std::string> lines = Logged([&] { got = Script("scr_construct_filename", c.args); });
    EXPECT_EQ(Show(got), c.name);
    EXPECT_EQ(lines, std::vector<std::string>{std::string("INFO scr_construct_filename: Constructed file name: ") + c.name});
  }
}

TEST_F(FileNames, TheCheckThrowsTheFirstRuleANameBreaks) {
  // Both files really exist on disk, so the outside cases prove that location alone makes a file
  // count as missing. Each temporary stream closes at the end of its statement, so the contents
  // are written before a script looks.
  std::ofstream(SaveArea() / "found.obj") << "v 0 0 0\n";
  std::ofstream(Root() / "outside.obj") << "v 0 0 0\n";
  const std::string outside = (Root() / "outside.obj").string();
  const Value u = kfl::undefined();
  const std::string e = "ERROR scr_validate_filename: ";
  struct Case {
    // An undefined expected skips both rules about the expected extension, and an undefined
    // must_exist falls back to false.
    Value file, expected, must_exist;
    std::string thrown;  // "": the name passes
    bool refused = false;  // the runner refuses a path outside its folders, with a line of its own
  };
  // Several names sit at the edge between two rules. For "model" the extension is empty and fails
  // the leading-dot rule; for "model." it is a lone dot, which passes that rule but fails on its
  // length of 1. An expected "obj" is rejected for its own shape before it is compared with
  // ".obj".
  const Case cases[] = {
      {Str("model.obj"), Str(".obj"), false, ""},
      {Str("my.model.obj"), Str(".obj"), false, ""},  // the base is my.model
      {Str("some dir/model.obj"), Str(".obj"), false, ""},  // directories are not checked
      {Str("model.txt"), u, u, ""},
      {Str("found.obj"), Str(".obj"), true, ""},
      {12.0, u, u, e + "File name must be a string, you gave: 12"},
      {Str("absent"), Str(".obj"), true, e + "File with name does not exist: absent"},  // before the extension
      {Str(outside), Str(".obj"), true, e + "File with name does not exist: " + outside, true},
      {Str("../outside.obj"), Str(".obj"), true, e + "File with name does not exist: ../outside.obj", true},
      {Str("model"), u, u, e + "File extension must include leading dot, you gave: "},
      {Str("model."), u, u, e + "Invalid file extension - must be a least one character, you gave: ."},
      {Str("model.obj"), Str("obj"), u,
       e + "Expected file extension must be a string, at least one character long, and include a leading dot, you "
           "gave: obj"},
      {Str("model.obj"), Str("."), u,
       e + "Expected file extension must be a string, at least one character long, and include a leading dot, you "
           "gave: ."},
      {Str("model.obj"), 3.0, u,
       e + "Expected file extension must be a string, at least one character long, and include a leading dot, you "
           "gave: 3"},
      {Str("model.OBJ"), Str(".obj"), u, e + "File's extension does not match the expected extension: '.OBJ' does "
                                             "not match: '.obj'"},
      {Str("my model.obj"), Str(".obj"), u, e + "File name must not include final a special character, you gave: my model"},
      {Str("a*b.obj"), u, u, e + "File name must not include final a special character, you gave: a*b"},
      {Str("a\nb.obj"), u, u, e + "File name must not include final a special character, you gave: a\nb"},
      {Str("a:b.obj"), u, u, e + "File name must not include final a special character, you gave: a:b"},
  };
  for (const Case& c : cases) {
    const std::string what = Show(c.file);
    std::vector<std::string> lines;
    if (c.thrown.empty()) {
      // A passing check returns undefined, so the closing log line is the other sign that every
      // rule was reached.
      lines = Logged([&] { EXPECT_EQ(Show(Script("scr_validate_filename", {c.file, c.expected, c.must_exist})), "undefined"); });
      EXPECT_EQ(lines, (std::vector<std::string>{"INFO scr_validate_filename: Starting to validate file name...",
                                                 "INFO scr_validate_filename: Finished validating file name: " + what}))
          << what;
      continue;
    }
    lines = Logged([&] { EXPECT_EQ(Thrown("scr_validate_filename", {c.file, c.expected, c.must_exist}), c.thrown) << what; });
    // Only the missing file is logged as well as thrown.
    std::vector<std::string> expected = {"INFO scr_validate_filename: Starting to validate file name..."};
    // The runner's refusal line is accepted when present but not demanded. The size is tested
    // before lines[1] is read, and rfind from position 0 matches only the start of the line, since
    // the rest varies with the path.
    if (c.refused && lines.size() == 3 && lines[1].rfind("Error! not allowing file operation with filename '", 0) == 0)
      expected.push_back(lines[1]);
    // Added after any refusal line because the comparison is ordered: start, refusal, then the
    // script's own error.
    if (c.thrown.find("does not exist") != std::string::npos) expected.push_back(c.thrown);
    // Exact equality also proves that the finishing line is not logged once a rule has thrown.
    EXPECT_EQ(lines, expected) << what;
  }
}

}  // namespace scr_construct_filename_test
